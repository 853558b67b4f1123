// The dumps of 'mort' and 'morx': chains, feature entries and subtable headers, with the state
// table of each ligature subtable. The metamorphosis model reads the table: chains and subtables
// are dumped as far as it read them whole, and a state table only as far as it could be opened.
#include "KolmMorph.h"
#include "TableDumpers.h"

namespace kolmcompare {
namespace {

namespace morph = kolm::morph;

// The count must not be negative: the cast would turn -1 into a huge length and the string
// constructor would throw.
std::string Tabs(int count) { return std::string(static_cast<size_t>(count), '\t'); }

// The chain header and feature entries common to both tables; false when the chain does not hold
// all of its feature entries, which ends the chain's dump there.
bool PutChainHeader(TTableDumper& out, const morph::Chain& chain, bool extended) {
  // These two fields are printed alike for both formats; the counts further down depend on
  // extended, being 32 bits wide in 'morx' and 16 in 'mort'.
  out.PutLongField(2, "Default flags for this chain", static_cast<int32_t>(chain.defaultFlags), true, true);
  out.PutLongField(2, "Byte length of this chain", static_cast<int32_t>(chain.length), true, true);
  if (extended) {
    out.PutULongField(2, "Number of feature entries", static_cast<uint32_t>(chain.featureCount), false);
  } else {
    out.PutUShortField(2, "Number of feature entries", static_cast<uint16_t>(chain.featureCount), false);
  }
  for (const morph::FeatureEntry& entry : chain.features) {
    out.PutUShortField(3, "Feature type", entry.type, false);
    out.PutUShortField(3, "Feature selector", entry.setting, false);
    out.PutLongField(3, "Enable flags", static_cast<int32_t>(entry.enableFlags), true, true);
    out.PutLongField(3, "Disable flags", static_cast<int32_t>(entry.disableFlags), true, true);
  }
  // The features vector holds the entries that were really read. If the header promises 5 and 3
  // were read, those 3 are printed and the subtable count is left out.
  if (chain.features.size() < chain.featureCount) return false;
  if (extended) {
    out.PutULongField(2, "Number of subtables", static_cast<uint32_t>(chain.subtableCount), false);
  } else {
    out.PutUShortField(2, "Number of subtables", static_cast<uint16_t>(chain.subtableCount), false);
  }
  return true;
}

// Walks every chain, handing each whole subtable to visit.
template <typename Visit>
void WalkChains(TTableDumper& out, kolm::ByteView bytes, morph::Format format, Visit visit) {
  // The table is parsed completely before anything is printed. The count line shows what the
  // header claims, while the loop runs over the chains that were read, so the two can differ in a
  // damaged table.
  morph::Table table;
  morph::ReadTable(bytes, format, table);
  out.PutVersionField(1, "Version", table.version);
  out.PutULongField(1, "Number of chains", static_cast<uint32_t>(table.chainCount), false);
  for (const morph::Chain& chain : table.chains) {
    // An incomplete chain is given up on its own; the chains after it are still dumped.
    if (!PutChainHeader(out, chain, format == morph::Format::kMorx)) continue;
    for (const morph::Subtable& subtable : chain.subtables) {
      // The first subtable that is not whole ends this chain, so visit may count on the bytes it
      // is handed being complete. The outer loop then goes on with the next chain.
      if (subtable.extent != morph::Extent::kWhole) break;
      visit(subtable);
    }
  }
}

}  // namespace

// WalkChains prints the version and chain headers and calls the lambda for each whole subtable;
// the lambda adds the subtable's own fields. Length and coverage are 16 bits wide in 'mort', hence
// the casts and the short field calls, where the 'morx' dump uses long ones.
int32_t TMORTTableDumper::DumpTableBody() {
  if (GetTableHandle() == nullptr || GetOutputFile() == nullptr) return 1;
  WalkChains(*this, kolm::HandleBytes(GetTableHandle()), morph::Format::kMort, [&](const morph::Subtable& subtable) {
    PutUShortField(3, "Length", static_cast<uint16_t>(subtable.length), true);
    PutUShortField(3, "Coverage", static_cast<uint16_t>(subtable.coverage), true);
    PutUShortField(4, "Type", static_cast<uint16_t>(subtable.type), false);
    PutLongField(3, "Flags", static_cast<int32_t>(subtable.subFeatureFlags), true, true);
    // Ligature subtables alone get their state table shown; other types end with the flags line.
    // The header size is passed on so that the state table can be found behind the subtable
    // header.
    if (subtable.type == morph::kLigature) {
      PutLigatureSubtable(3, subtable.bytes, morph::kMortLayout.subtableHeaderSize);
    }
  });
  return 0;
}

// Writes the heading and leaves the content to PutStateTable one level deeper. The heading appears
// even when the state table behind it cannot be read.
void TMORTTableDumper::PutLigatureSubtable(int indent, kolm::ByteView subtable, size_t header) {
  PutText(Tabs(indent) + "Ligature subtable:", true);
  PutStateTable(indent + 1, subtable, header);
}

// The rows written are the states the model finds in use; a state table it cannot open ends the
// dump after its class table.
void TMORTTableDumper::PutStateTable(int n, kolm::ByteView subtable, size_t header) {
  // The offsets in the state table header count from the start of the state table, not of the
  // subtable, so later reads go through this narrowed view.
  const kolm::ByteView states = subtable.From(header);
  morph::StateHeader fields;
  // Filled in by the model when a read fails. The dump does not print it; each failure simply
  // returns with the lines written so far.
  morph::Stop stop;
  if (!morph::ReadStateHeader(states, morph::Format::kMort, 0, fields, stop)) return;
  PutText(Tabs(n) + "State table header:", true);
  PutUShortField(n + 1, "Number of classes", static_cast<uint16_t>(fields.classCount), false);
  PutUShortField(n + 1, "Offset to class table", static_cast<uint16_t>(fields.classTable), true);
  PutUShortField(n + 1, "Offset to state array table", static_cast<uint16_t>(fields.stateArray), true);
  PutUShortField(n + 1, "Offset to entry table", static_cast<uint16_t>(fields.entryTable), true);
  PutText(Tabs(n + 1) + "Class table:", true);
  morph::ClassArray classes;
  // The heading is already out at this point, so an unreadable class array leaves an empty "Class
  // table:" section.
  if (!morph::ReadClassArray(states, fields.classTable, classes, stop)) return;
  PutUShortField(n + 2, "First glyph", classes.firstGlyph, false);
  PutUShortField(n + 2, "Number of glyph", classes.glyphCount, false);
  for (uint16_t i = 0; i < classes.glyphCount; ++i) {
    // The array is indexed from the first glyph: with a first glyph of 36, entry 4 belongs to
    // glyph 40. The bytes are taken without a bounds test, which relies on ReadClassArray having
    // succeeded for all glyphCount entries.
    PutIndexedByte(n + 2, classes.firstGlyph + i, classes.classes.data()[i], false);
  }
  PutText(Tabs(n + 1) + "State table:", true);
  morph::StateFrame frame;
  // Opening the frame gives the number of states and classes that bound the loops below, so Cell
  // is asked just for rows and columns inside the frame.
  if (!morph::OpenStateFrame(states, morph::Format::kMort, morph::kLigature, frame, stop)) return;
  PutULongField(n + 3, "State count", static_cast<uint32_t>(frame.stateCount), false);
  std::string row = Tabs(n + 4);
  for (uint32_t c = 0; c < frame.classCount(); ++c) row += Format("\t%d", c);
  PutText(row, false);
  for (uint32_t s = 0; s < frame.stateCount; ++s) {
    // Each state becomes one line built up in full before it is written: its label, then one tab
    // and cell value for every class. State 0 with cells 0, 0 and 2 reads s0, 0, 0, 2, with tabs
    // between.
    std::string line = Tabs(n + 3) + Format("s%d", s);
    for (uint32_t c = 0; c < frame.classCount(); ++c) line += Format("\t%d", frame.Cell(s, c));
    PutText(line + "\n", false);
  }
}

// Follows the same walk as the 'mort' dump with the 'morx' layout. The coverage word is shown
// whole and then split into its direction bits, using the masks of the layout rather than
// literals, so a change there reaches this dump.
int32_t TMORXTableDumper::DumpTableBody() {
  if (GetTableHandle() == nullptr || GetOutputFile() == nullptr) return 1;
  const morph::FormatLayout& layout = morph::kMorxLayout;
  WalkChains(*this, kolm::HandleBytes(GetTableHandle()), morph::Format::kMorx, [&](const morph::Subtable& subtable) {
    const uint32_t coverage = subtable.coverage;
    PutLongField(3, "Length", static_cast<int32_t>(subtable.length), true, true);
    PutLongField(3, "Coverage", static_cast<int32_t>(coverage), true, true);
    PutBooleanField(3, "Vertical only", coverage & layout.vertical);
    PutBooleanField(3, "Descending order", coverage & layout.descending);
    PutBooleanField(3, "Ignore vertical", coverage & layout.allDirections);
    PutLongField(4, "Type", static_cast<int32_t>(subtable.type), false, true);
    PutLongField(3, "Flags", static_cast<int32_t>(subtable.subFeatureFlags), true, true);
    // The subtable header is longer than in 'mort', so its size must come from the 'morx' layout;
    // the other size would place the state table at the wrong byte.
    if (subtable.type == morph::kLigature) PutLigatureSubtable(3, subtable.bytes, layout.subtableHeaderSize);
  });
  return 0;
}

// Same shape as the 'mort' version, but it goes no further than the state table's header: neither
// the glyph classes nor the state rows are listed.
void TMORXTableDumper::PutLigatureSubtable(int indent, kolm::ByteView subtable, size_t header) {
  PutText(Tabs(indent) + "Ligature subtable:", true);
  PutStateTableHeader(indent + 1, subtable, header);
}

void TMORXTableDumper::PutStateTableHeader(int n, kolm::ByteView subtable, size_t header) {
  // As in 'mort', the class table offset read below is relative to this view, which is why the
  // format is read from states and not from subtable.
  const kolm::ByteView states = subtable.From(header);
  morph::StateHeader fields;
  morph::Stop stop;
  if (!morph::ReadStateHeader(states, morph::Format::kMorx, 0, fields, stop)) return;
  PutText(Tabs(n) + "State table header:", true);
  PutULongField(n + 1, "Number of classes", static_cast<uint32_t>(fields.classCount), false);
  PutLongField(n + 1, "Offset to class table", static_cast<int32_t>(fields.classTable), true, true);
  PutLongField(n + 1, "Offset to state array table", static_cast<int32_t>(fields.stateArray), true, true);
  PutLongField(n + 1, "Offset to entry table", static_cast<int32_t>(fields.entryTable), true, true);
  // The class table is an AAT lookup; its first word is the lookup's format.
  uint16_t format = 0;
  // A class table offset that points outside the view makes the read fail, and the format line is
  // then left out while the header fields above stay.
  if (states.U16(fields.classTable, format)) PutUShortField(n + 1, "Format", format, false);
}

}  // namespace kolmcompare
