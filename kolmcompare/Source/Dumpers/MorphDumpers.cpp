// The dumps of 'mort' and 'morx': chains, feature entries and subtable headers, with the state
// table of each ligature subtable. Chains and subtables are read only as far as their table and
// their own lengths hold them.
#include "TableDumpers.h"
#include "Tables/MorphChains.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kSubtableTypeMask = 0x7;
constexpr uint32_t kLigatureSubtable = 2;
constexpr size_t kMortFeatureSize = 12;
constexpr size_t kMortSubtableHeaderSize = 8;
constexpr size_t kMorxSubtableHeaderSize = 12;
constexpr uint32_t kVerticalOnly = 0x80000000;
constexpr uint32_t kDescendingOrder = 0x40000000;
constexpr uint32_t kIgnoreVertical = 0x20000000;

std::string Tabs(int count) { return std::string(static_cast<size_t>(count), '\t'); }

// The chain header and feature entries common to both tables; the offset of the first subtable.
size_t PutChainHeader(TTableDumper& out, const MorphChain& chain, bool extended) {
  out.PutLongField(2, "Default flags for this chain", static_cast<int32_t>(chain.defaultFlags), true, true);
  out.PutLongField(2, "Byte length of this chain", static_cast<int32_t>(chain.length), true, true);
  if (extended) {
    out.PutLongField(2, "Number of feature entries", static_cast<int32_t>(chain.featureCount), false, true);
  } else {
    out.PutUShortField(2, "Number of feature entries", static_cast<uint16_t>(chain.featureCount), false);
  }
  size_t offset = extended ? kMorxChainHeaderSize : kMortChainHeaderSize;
  for (uint32_t i = 0; i < chain.featureCount; ++i, offset += kMortFeatureSize) {
    kolm::Cursor entry(chain.bytes, offset);
    uint16_t type = entry.U16();
    uint16_t setting = entry.U16();
    uint32_t enable = entry.U32();
    uint32_t disable = entry.U32();
    if (!entry.ok()) return chain.bytes.size();
    out.PutUShortField(3, "Feature type", type, false);
    out.PutUShortField(3, "Feature selector", setting, false);
    out.PutLongField(3, "Enable flags", static_cast<int32_t>(enable), true, true);
    out.PutLongField(3, "Disable flags", static_cast<int32_t>(disable), true, true);
  }
  if (extended) {
    out.PutLongField(2, "Number of subtables", static_cast<int32_t>(chain.subtableCount), false, true);
  } else {
    out.PutUShortField(2, "Number of subtables", static_cast<uint16_t>(chain.subtableCount), false);
  }
  return offset;
}

// Walks every chain, handing each subtable (length, coverage, flags, bytes) to visit.
template <typename Visit>
void WalkChains(TTableDumper& out, kolm::ByteView table, bool extended, Visit visit) {
  uint32_t version = 0, count = 0;
  table.U32(0, version);
  table.U32(4, count);
  out.PutVersionField(1, "Version", version);
  out.PutLongField(1, "Number of chains", static_cast<int32_t>(count), false, true);
  bool complete = false;
  for (const MorphChain& chain : ReadMorphChains(table, extended, complete)) {
    size_t offset = PutChainHeader(out, chain, extended);
    for (uint32_t s = 0; s < chain.subtableCount; ++s) {
      kolm::Cursor header(chain.bytes, offset);
      uint32_t length = extended ? header.U32() : header.U16();
      uint32_t coverage = extended ? header.U32() : header.U16();
      uint32_t flags = header.U32();
      size_t headerSize = extended ? kMorxSubtableHeaderSize : kMortSubtableHeaderSize;
      kolm::ByteView subtable;
      if (!header.ok() || length < headerSize || !chain.bytes.Sub(offset, length, subtable)) break;
      visit(length, coverage, flags, subtable);
      offset += length;
    }
  }
}

}  // namespace

int32_t TMORTTableDumper::DumpTableBody() {
  if (GetTableHandle() == nullptr || GetOutputFile() == nullptr) return 1;
  WalkChains(*this, kolm::HandleBytes(GetTableHandle()), false,
             [&](uint32_t length, uint32_t coverage, uint32_t flags, kolm::ByteView subtable) {
               PutUShortField(3, "Length", static_cast<uint16_t>(length), true);
               PutUShortField(3, "Coverage", static_cast<uint16_t>(coverage), true);
               PutUShortField(4, "Type", static_cast<uint16_t>(coverage & kSubtableTypeMask), false);
               PutLongField(3, "Flags", static_cast<int32_t>(flags), true, true);
               if ((coverage & kSubtableTypeMask) == kLigatureSubtable) {
                 PutLigatureSubtable(3, subtable, kMortSubtableHeaderSize);
               }
             });
  return 0;
}

void TMORTTableDumper::PutLigatureSubtable(int indent, kolm::ByteView subtable, size_t header) {
  PutText(Tabs(indent) + "Ligature subtable:", true);
  PutStateTable(indent + 1, subtable, header);
}

void TMORTTableDumper::PutStateTable(int n, kolm::ByteView subtable, size_t header) {
  kolm::ByteView states = subtable.From(header);
  kolm::Cursor cursor(states);
  uint16_t classCount = cursor.U16();
  uint16_t classTable = cursor.U16();
  uint16_t stateArray = cursor.U16();
  uint16_t entryTable = cursor.U16();
  if (!cursor.ok()) return;
  uint8_t classes = static_cast<uint8_t>(classCount & 0xFF);
  PutText(Tabs(n) + "State table header:", true);
  PutUShortField(n + 1, "Number of classes", classes, false);
  PutUShortField(n + 1, "Offset to class table", classTable, true);
  PutUShortField(n + 1, "Offset to state array table", stateArray, true);
  PutUShortField(n + 1, "Offset to entry table", entryTable, true);
  PutText(Tabs(n + 1) + "Class table:", true);
  kolm::Cursor classCursor(states, classTable);
  uint16_t firstGlyph = classCursor.U16();
  uint16_t glyphCount = classCursor.U16();
  if (!classCursor.ok()) return;
  PutUShortField(n + 2, "First glyph", firstGlyph, false);
  PutUShortField(n + 2, "Number of glyph", glyphCount, false);
  for (uint16_t i = 0; i < glyphCount; ++i) {
    uint8_t value = classCursor.U8();
    if (!classCursor.ok()) return;
    PutIndexedByte(n + 2, firstGlyph + i, value, false);
  }
  PutText(Tabs(n + 1) + "State table:", true);
  if (classes == 0 || entryTable < stateArray) return;
  int32_t stateCount = (entryTable - stateArray) / classes;
  PutLongField(n + 3, "State count", stateCount, false, true);
  std::string row = Tabs(n + 4);
  for (uint8_t c = 0; c < classes; ++c) row += Format("\t%d", c);
  PutText(row, false);
  for (int32_t s = 0; s < stateCount; ++s) {
    kolm::ByteView bytes;
    if (!states.Sub(stateArray + size_t{classes} * static_cast<size_t>(s), classes, bytes)) break;
    std::string line = Tabs(n + 3) + Format("s%d", s);
    for (size_t c = 0; c < bytes.size(); ++c) line += Format("\t%d", bytes.data()[c]);
    PutText(line + "\n", false);
  }
}

int32_t TMORXTableDumper::DumpTableBody() {
  if (GetTableHandle() == nullptr || GetOutputFile() == nullptr) return 1;
  WalkChains(*this, kolm::HandleBytes(GetTableHandle()), true,
             [&](uint32_t length, uint32_t coverage, uint32_t flags, kolm::ByteView subtable) {
               PutLongField(3, "Length", static_cast<int32_t>(length), true, true);
               PutLongField(3, "Coverage", static_cast<int32_t>(coverage), true, true);
               PutBooleanField(3, "Vertical only", coverage & kVerticalOnly);
               PutBooleanField(3, "Descending order", coverage & kDescendingOrder);
               PutBooleanField(3, "Ignore vertical", coverage & kIgnoreVertical);
               PutLongField(4, "Type", static_cast<int32_t>(coverage & 0xFF), false, true);
               PutLongField(3, "Flags", static_cast<int32_t>(flags), true, true);
               if ((coverage & kSubtableTypeMask) == kLigatureSubtable) {
                 PutLigatureSubtable(3, subtable, kMorxSubtableHeaderSize);
               }
             });
  return 0;
}

void TMORXTableDumper::PutLigatureSubtable(int indent, kolm::ByteView subtable, size_t header) {
  PutText(Tabs(indent) + "Ligature subtable:", true);
  PutStateTableHeader(indent + 1, subtable, header);
}

void TMORXTableDumper::PutStateTableHeader(int n, kolm::ByteView subtable, size_t header) {
  kolm::ByteView states = subtable.From(header);
  kolm::Cursor cursor(states);
  uint32_t classCount = cursor.U32();
  uint32_t classTable = cursor.U32();
  uint32_t stateArray = cursor.U32();
  uint32_t entryTable = cursor.U32();
  if (!cursor.ok()) return;
  PutText(Tabs(n) + "State table header:", true);
  PutLongField(n + 1, "Number of classes", static_cast<int32_t>(classCount), false, true);
  PutLongField(n + 1, "Offset to class table", static_cast<int32_t>(classTable), true, true);
  PutLongField(n + 1, "Offset to state array table", static_cast<int32_t>(stateArray), true, true);
  PutLongField(n + 1, "Offset to entry table", static_cast<int32_t>(entryTable), true, true);
  uint16_t format = 0;
  if (states.U16(classTable, format)) PutUShortField(n + 1, "Format", format, false);
}

}  // namespace kolmcompare
