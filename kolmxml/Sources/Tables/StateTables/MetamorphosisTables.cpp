// The 'morx' and 'mort' dumps: the chains, their feature entries and subtables, the state-table
// subtables through their writers and the noncontextual ones as lookup tables. The metamorphosis
// model reads the table; where it stopped, the dump stops with -90.
#include "MetamorphosisTables.h"

#include <string>
#include <vector>

#include "GlyphTables.h"
#include "KolmMorph.h"
#include "KolmPOST.h"
#include "KolmTags.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "StateTable.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"

namespace {

using namespace kolmxml;
namespace morph = kolm::morph;

constexpr char kSourceFile[] = "Sources/MetamorphosisTables";

struct MetamorphosisFormat {
  uint32_t tag;
  const char* prefix;  // of the root, chain, feature and subtable elements
  std::span<const char* const> dtd;
  morph::Format layout;
};

const MetamorphosisFormat kMorx{kolm::tag::morx, "morx", kMorxDTD, morph::Format::kMorx};
const MetamorphosisFormat kMort{kolm::tag::mort, "mort", kMortDTD, morph::Format::kMort};

void Write(const std::string& text) { WriteStateText(text, kSourceFile, __LINE__); }

// The element that holds a subtable of the type, or null for a type that has none.
const char* SubtableElement(uint32_t type) {
  switch (type) {
    case morph::kRearrangement: return "rearrangementSubtable";
    case morph::kContextual: return "contextualSubtable";
    case morph::kLigature: return "ligatureSubtable";
    case morph::kNoncontextual: return "noncontextualSubtable";
    case morph::kInsertion: return "insertionSubtable";
    default: return nullptr;
  }
}

void DumpSubtableData(KmemHandle font, const MetamorphosisFormat& format, const morph::Subtable& subtable,
                      USNBlock* usn) {
  const char* element = SubtableElement(subtable.type);
  if (element == nullptr) return;  // a type without a form of its own: only its frame is written
  Write(Format("\t\t\t<%s>\n", element));
  const kolm::ByteView& data = subtable.body;
  if (subtable.type == morph::kNoncontextual) {
    OutputNoncontextualLookupTable(font, data.data(), static_cast<uint32_t>(data.size()), true, usn);
  } else {
    std::unique_ptr<TStateTable> writer = CreateStateTable(subtable.type, font, data.data(),
                                                           static_cast<uint32_t>(data.size()), format.tag);
    if (!writer) ThrowMalformed(__LINE__);
    writer->OutputToFile(4, usn);
  }
  if (usn->code != 0) throw StateTableStop{ToolCode::kAlreadyReported, kSourceFile, __LINE__, true};
  Write(Format("\t\t\t</%s>\n", element));
}

// The chain's feature entries and subtables as far as the model read them; where it stopped, so
// does the dump.
void DumpChain(KmemHandle font, const MetamorphosisFormat& format, uint32_t index, const morph::Chain& chain,
               USNBlock* usn) {
  Write(Format("\t<%sChain chainIndex=\"%u\" defaultFlags=\"0x%08X\"", format.prefix, index, chain.defaultFlags) +
        Format(" chainLength=\"%u\" nFeatureEntries=\"%u\" nSubtables=\"%u\" >\n", chain.length,
               chain.featureCount, chain.subtableCount));

  if (chain.features.size() < chain.featureCount) ThrowMalformed(__LINE__);
  std::string text;
  for (const morph::FeatureEntry& feature : chain.features) {
    text += Format("\t\t<%sFeatureSubtable featureType=\"%u\"", format.prefix, feature.type) +
            Format(" featureSetting=\"%u\" enableFlags=\"0x%08X\" disableFlags=\"0x%08X\" />\n", feature.setting,
                   feature.enableFlags, feature.disableFlags);
  }
  Write(text);

  for (size_t s = 0; s < chain.subtables.size(); ++s) {
    const morph::Subtable& subtable = chain.subtables[s];
    if (subtable.extent != morph::Extent::kWhole) ThrowMalformed(__LINE__);
    // The document's subtableType is the low four bits of the coverage, whatever the layout's rule.
    Write(Format("\t\t<%sSubtable subtableIndex=\"%zu\" length=\"%u\"", format.prefix, s, subtable.length) +
          Format(" coverage=\"0x%08X\" subtableType=\"%u\" subFeatureFlags=\"0x%08X\" >\n", subtable.coverage,
                 subtable.coverage & 0x0F, subtable.subFeatureFlags));
    DumpSubtableData(font, format, subtable, usn);
    Write(Format("\t\t</%sSubtable>\n", format.prefix));
  }
  if (chain.stop) ThrowMalformed(__LINE__);
  Write(Format("\t</%sChain>\n", format.prefix));
}

void DumpBody(KmemHandle font, const MetamorphosisFormat& format, kolm::ByteView bytes, USNBlock* usn) {
  morph::Table table;
  morph::ReadTable(bytes, format.layout, table);
  // A table too short for its header writes nothing.
  if (table.stop && table.stop.offset < morph::kTableHeaderSize) ThrowMalformed(__LINE__);
  // The version is a 16.16 number, written rounded to a whole one.
  const int64_t version = (int64_t{static_cast<int32_t>(table.version)} + 0x8000) >> 16;
  Write(Format("<%sTable version=\"%lld.0\" nChains=\"%u\" >\n", format.prefix, (long long)version,
               table.chainCount));
  for (size_t c = 0; c < table.chains.size(); ++c) DumpChain(font, format, uint32_t(c), table.chains[c], usn);
  if (table.stop) ThrowMalformed(__LINE__);
  Write(Format("</%sTable>\n\n", format.prefix));
}

void DumpMetamorphosis(KmemHandle font, const MetamorphosisFormat& format, USNBlock* usn) {
  if (!BeginTableDocument(std::vector<std::string>(format.dtd.begin(), format.dtd.end()), usn)) return;
  SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  FrameworkPtr table(KolmGetFontTablePtr(font, format.tag, &length, usn));
  if (FrameworkCallFailed(usn)) return;
  if (!table) return FailAndReport(usn, ToolCode::kRequiredTableMissing, kSourceFile, __LINE__);
  try {
    DumpBody(font, format, kolm::ByteView(table.get(), length), usn);
  } catch (const StateTableStop& stop) {
    ReportStop(stop, usn);
  }
}

// The glyph names of -p; none available without -p or when the table has no names.
struct LookupNames {
  GlyphNameTable table;
  bool available = false;
};

void OpenLookupNames(KmemHandle font, LookupNames& names, USNBlock* usn) {
  if (!gIncludePSNames) return;
  SetSourceLocation(usn, kSourceFile, __LINE__);
  names.table.Open(font, usn);
  ThrowIfFrameworkFailed(usn, kSourceFile, __LINE__);
  if (!names.table.HasPost()) throw StateTableStop{ToolCode::kNoPostTable, kSourceFile, __LINE__};
  names.available = names.table.HoldsNames();
}

void AppendPostName(const LookupNames& names, const char* attribute, uint16_t glyph, std::string& line,
                    USNBlock* usn) {
  char name[256] = "";
  SetSourceLocation(usn, kSourceFile, __LINE__);
  names.table.Name(glyph, name, usn);
  ThrowIfFrameworkFailed(usn, kSourceFile, __LINE__);
  AppendNameAttribute(attribute, name, line);
}

}  // namespace

void ProcessMORXDump(KmemHandle font, USNBlock* usn) { DumpMetamorphosis(font, kMorx, usn); }

void ProcessMORTDump(KmemHandle font, USNBlock* usn) { DumpMetamorphosis(font, kMort, usn); }

// The lookup lines lie deeper than the subtable element would suggest; that is their place in
// the document.
void OutputNoncontextualLookupTable(KmemHandle font, const uint8_t* table, uint32_t length,
                                    bool valuesAreGlyphs, USNBlock* usn) {
  if (usn->code != 0) return;
  try {
    const StrictView lookup(table, length);
    LookupNames names;
    OpenLookupNames(font, names, usn);
    const uint32_t glyphCount = LookupGlyphCount(font, usn);
    std::string text = Format("\t\t\t\t\t\t<lookupTable format=\"%u\" >\n", lookup.U16(0));
    for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
      uint16_t value = 0;
      if (!LookupGlyph(lookup, static_cast<uint16_t>(glyph), value, usn)) continue;
      text += Format("\t\t\t\t\t\t\t<lookupEntry value=\"%u\"", value);
      if (valuesAreGlyphs && names.available) AppendPostName(names, "valueTag", value, text, usn);
      text += Format(" glyphRefID=\"%u\"", glyph);
      if (names.available) AppendPostName(names, "glyphName", static_cast<uint16_t>(glyph), text, usn);
      text += " />\n";
    }
    Write(text + "\t\t\t\t\t\t</lookupTable>\n");
  } catch (const StateTableStop& stop) {
    ReportStop(stop, usn);
  }
}

namespace {

const kolmxml::TableRegistration kMorxRegistration(kolm::tag::morx, ProcessMORXDump, nullptr);
const kolmxml::TableRegistration kMortRegistration(kolm::tag::mort, ProcessMORTDump, nullptr);

}  // namespace
