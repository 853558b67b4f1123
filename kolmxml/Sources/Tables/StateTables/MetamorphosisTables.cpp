// The 'morx' and 'mort' dumps: the chains, their feature entries and subtables, the state-table
// subtables through their writers and the noncontextual ones as lookup tables. Every length is
// checked against its parent before it is followed.
#include "MetamorphosisTables.h"

#include <string>
#include <vector>

#include "GlyphTables.h"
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

constexpr char kSourceFile[] = "Sources/MetamorphosisTables";
constexpr uint32_t kTableHeaderSize = 8;   // version, number of chains
constexpr uint32_t kFeatureEntrySize = 12;
constexpr uint32_t kTypeMask = 0x0000000F;
constexpr uint32_t kNoncontextualType = 4;

// What tells the two layouts apart: 'morx' has 32-bit counts and subtable lengths and
// coverages, 'mort' 16-bit ones.
struct MetamorphosisFormat {
  uint32_t tag;
  const char* prefix;  // of the root, chain, feature and subtable elements
  std::span<const char* const> dtd;
  bool extended;
  uint32_t chainHeaderSize;
  uint32_t subtableHeaderSize;
};

const MetamorphosisFormat kMorx{kolm::tag::morx, "morx", kMorxDTD, true, 16, 12};
const MetamorphosisFormat kMort{kolm::tag::mort, "mort", kMortDTD, false, 12, 8};

void Write(const std::string& text) { WriteStateText(text, kSourceFile, __LINE__); }

// The element that holds a subtable of the type, or null for a type that has none.
const char* SubtableElement(uint32_t type) {
  switch (type) {
    case 0: return "rearrangementSubtable";
    case 1: return "contextualSubtable";
    case 2: return "ligatureSubtable";
    case kNoncontextualType: return "noncontextualSubtable";
    case 5: return "insertionSubtable";
    default: return nullptr;
  }
}

void DumpSubtableData(KmemHandle font, const MetamorphosisFormat& format, uint32_t type,
                      const StrictView& data, USNBlock* usn) {
  const char* element = SubtableElement(type);
  if (element == nullptr) return;  // a type without a form of its own: only its frame is written
  Write(Format("\t\t\t<%s>\n", element));
  if (type == kNoncontextualType) {
    OutputNoncontextualLookupTable(font, data.data(), static_cast<uint32_t>(data.size()), true, usn);
  } else {
    std::unique_ptr<TStateTable> writer = CreateStateTable(type, font, data.data(),
                                                           static_cast<uint32_t>(data.size()), format.tag);
    if (!writer) ThrowMalformed(__LINE__);
    writer->OutputToFile(4, usn);
  }
  if (usn->code != 0) throw StateTableStop{ToolCode::kAlreadyReported, kSourceFile, __LINE__, true};
  Write(Format("\t\t\t</%s>\n", element));
}

// The subtables follow the chain's header and feature entries; each one's length takes it to
// the next, and none may reach past the chain.
void DumpChain(KmemHandle font, const MetamorphosisFormat& format, uint32_t index, const StrictView& table,
               uint64_t start, USNBlock* usn) {
  const uint32_t flags = table.U32(start);
  const uint32_t length = table.U32(start + 4);
  const uint32_t features = format.extended ? table.U32(start + 8) : table.U16(start + 8);
  const uint32_t subtables = format.extended ? table.U32(start + 12) : table.U16(start + 10);
  if (length < format.chainHeaderSize) ThrowMalformed(__LINE__);
  const StrictView chain = table.Sub(start, length);
  Write(Format("\t<%sChain chainIndex=\"%u\" defaultFlags=\"0x%08X\"", format.prefix, index, flags) +
        Format(" chainLength=\"%u\" nFeatureEntries=\"%u\" nSubtables=\"%u\" >\n", length, features, subtables));

  chain.Require(format.chainHeaderSize, uint64_t{features} * kFeatureEntrySize);
  std::string text;
  for (uint32_t f = 0; f < features; ++f) {
    const uint64_t at = format.chainHeaderSize + uint64_t{f} * kFeatureEntrySize;
    text += Format("\t\t<%sFeatureSubtable featureType=\"%u\"", format.prefix, chain.U16(at)) +
            Format(" featureSetting=\"%u\" enableFlags=\"0x%08X\" disableFlags=\"0x%08X\" />\n",
                   chain.U16(at + 2), chain.U32(at + 4), chain.U32(at + 8));
  }
  Write(text);

  uint64_t at = format.chainHeaderSize + uint64_t{features} * kFeatureEntrySize;
  for (uint32_t s = 0; s < subtables; ++s) {
    const uint32_t subtableLength = format.extended ? chain.U32(at) : chain.U16(at);
    const uint32_t coverage = format.extended ? chain.U32(at + 4) : chain.U16(at + 2);
    const uint32_t subFeatureFlags = format.extended ? chain.U32(at + 8) : chain.U32(at + 4);
    if (subtableLength < format.subtableHeaderSize) ThrowMalformed(__LINE__);
    const StrictView subtable = chain.Sub(at, subtableLength);
    const uint32_t type = coverage & kTypeMask;
    Write(Format("\t\t<%sSubtable subtableIndex=\"%u\" length=\"%u\"", format.prefix, s, subtableLength) +
          Format(" coverage=\"0x%08X\" subtableType=\"%u\" subFeatureFlags=\"0x%08X\" >\n", coverage, type,
                 subFeatureFlags));
    DumpSubtableData(font, format, type, subtable.From(format.subtableHeaderSize), usn);
    Write(Format("\t\t</%sSubtable>\n", format.prefix));
    at += subtableLength;
  }
  Write(Format("\t</%sChain>\n", format.prefix));
}

void DumpBody(KmemHandle font, const MetamorphosisFormat& format, const StrictView& table, USNBlock* usn) {
  // The version is a 16.16 number, written rounded to a whole one.
  const int64_t version = (int64_t{static_cast<int32_t>(table.U32(0))} + 0x8000) >> 16;
  const uint32_t chains = table.U32(4);
  Write(Format("<%sTable version=\"%lld.0\" nChains=\"%u\" >\n", format.prefix, (long long)version, chains));
  uint64_t start = kTableHeaderSize;
  for (uint32_t c = 0; c < chains; ++c) {
    DumpChain(font, format, c, table, start, usn);
    start += table.U32(start + 4);
  }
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
    DumpBody(font, format, StrictView(table.get(), length), usn);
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
