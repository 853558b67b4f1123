// The 'hmtx' and 'vmtx' tables as hmtxTable / vmtxTable elements of LongMetric children; the
// fuse also updates the count of long metrics and the extreme values in 'hhea' / 'vhea'.
#include <algorithm>
#include <string>
#include <vector>

#include "GlyphTables.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"
#include "XmlWriter.h"

namespace {

constexpr char kSourceFile[] = "Sources/HMTXTable";
constexpr char kEntryName[] = "LongMetric";
constexpr uint32_t kHeaderSize = 36;
constexpr size_t kMaxAdvanceOffset = 10;
constexpr size_t kMinBearingOffset = 12;
constexpr size_t kLongMetricCountOffset = 34;

using kolmxml::ToolCode;

// What tells the twins apart.
struct MetricsKind {
  uint32_t tag;
  uint32_t headerTag;
  const char* rootName;
  std::span<const char* const> dtd;
  ToolCode noHeader;
  ToolCode badHeader;
};

const MetricsKind kHorizontal{kolm::tag::hmtx,
                              kolm::tag::hhea,
                              "hmtxTable",
                              kolmxml::kHmtxDTD,
                              ToolCode::kNoHhea,
                              ToolCode::kHheaMalformed};
const MetricsKind kVertical{kolm::tag::vmtx,
                            kolm::tag::vhea,
                            "vmtxTable",
                            kolmxml::kVmtxDTD,
                            ToolCode::kNoVhea,
                            ToolCode::kVheaMalformed};

struct Metric {
  uint16_t advance = 0;
  int16_t bearing = 0;
};

void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

// The font's header table; with requireExactSize it must be 36 bytes, else at least 36.
kolmxml::FrameworkPtr FetchHeader(const MetricsKind& kind, KmemHandle font, bool requireExactSize,
                                  USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  kolmxml::FrameworkPtr header(KolmGetFontTablePtr(font, kind.headerTag, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return nullptr;
  if (!header) {
    Fail(usn, kind.noHeader, __LINE__);
    return nullptr;
  }
  if (requireExactSize ? length != kHeaderSize : length < kHeaderSize) {
    Fail(usn, kind.badHeader, __LINE__);
    return nullptr;
  }
  return header;
}

// ---- dump ----

// Every glyph's metrics from the table, glyphs past the long metrics sharing the last advance;
// false when the table is too short for the glyph count.
bool DecodeMetrics(kolm::ByteView table, uint32_t longCount, uint32_t glyphCount,
                   std::vector<Metric>& metrics) {
  metrics.assign(glyphCount, Metric{});
  if (glyphCount == 0) return true;
  if (longCount == 0) return false;  // no advance to share
  kolm::Cursor in(table);
  uint32_t longs = std::min(longCount, glyphCount);
  for (uint32_t g = 0; g < longs; ++g) {
    metrics[g].advance = in.U16();
    metrics[g].bearing = in.S16();
  }
  in.Seek(4 * size_t{longCount});
  for (uint32_t g = longs; g < glyphCount; ++g) {
    metrics[g].advance = metrics[longs - 1].advance;
    metrics[g].bearing = in.S16();
  }
  return in.ok();
}

void DumpMetrics(const MetricsKind& kind, KmemHandle font, USNBlock* usn) {
  kolmxml::GlyphNames names;
  if (!names.Open(font, usn)) return;
  kolmxml::FrameworkPtr header = FetchHeader(kind, font, false, usn);
  if (!header) return;
  uint16_t longCount = kolm::LoadU16(header.get() + kLongMetricCountOffset);
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  uint32_t length = 0;
  kolmxml::FrameworkPtr table(KolmGetFontTablePtr(font, kind.tag, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  std::vector<Metric> metrics;
  if (!DecodeMetrics(kolm::ByteView(table.get(), length), longCount, glyphCount, metrics)) {
    return Fail(usn, kolmxml::ToolCode::kTooFewData, __LINE__);
  }
  if (!kolmxml::WriteDocumentText(std::string("<") + kind.rootName + ">\n", usn)) return;
  std::string line;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    line = "\t<LongMetric";
    kolm::xml::AppendAttribute(line, "glyphRefID", glyph);
    if (!names.AppendAttribute(glyph, line, usn)) return;
    if (glyph < longCount) kolm::xml::AppendAttribute(line, "advance", metrics[glyph].advance);
    kolm::xml::AppendAttribute(line, "bearing", metrics[glyph].bearing);
    line += " />\n";
    if (!kolmxml::WriteDocumentText(line, usn)) return;
  }
  kolmxml::WriteDocumentText(std::string("</") + kind.rootName + ">\n\n", usn);
}

// ---- fuse ----

// The number of long metrics: every trailing glyph whose advance equals the one before it
// becomes a short entry, down to a single long metric.
uint32_t CountLongMetrics(const std::vector<Metric>& metrics) {
  size_t count = metrics.size();
  while (count > 1 && metrics[count - 1].advance == metrics[count - 2].advance) --count;
  return static_cast<uint32_t>(count);
}

// Stores the header with the count of long metrics and its extreme values; the maximum advance
// is the records' own, the minimum side bearing only ever moves down.
uint32_t UpdateHeaderForMetrics(const MetricsKind& kind, KmemHandle font,
                                const std::vector<Metric>& metrics, USNBlock* usn) {
  kolmxml::FrameworkPtr header = FetchHeader(kind, font, true, usn);
  if (!header) return 0;
  uint16_t maxAdvance = 0;
  int16_t minBearing = static_cast<int16_t>(kolm::LoadU16(header.get() + kMinBearingOffset));
  for (const Metric& metric : metrics) {
    maxAdvance = std::max(maxAdvance, metric.advance);
    minBearing = std::min(minBearing, metric.bearing);
  }
  uint32_t longCount = CountLongMetrics(metrics);
  kolm::StoreU16(header.get() + kMaxAdvanceOffset, maxAdvance);
  kolm::StoreU16(header.get() + kMinBearingOffset, static_cast<uint16_t>(minBearing));
  kolm::StoreU16(header.get() + kLongMetricCountOffset, static_cast<uint16_t>(longCount));
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kind.headerTag, kHeaderSize, header.get(), nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return 0;
  return longCount;
}

bool HasAttribute(const xmlNode* element, const char* name) {
  return xmlHasProp(const_cast<xmlNode*>(element), reinterpret_cast<const xmlChar*>(name)) !=
         nullptr;
}

// Reads every LongMetric into the record of its glyphRefID; an omitted advance is the previous
// glyph's.
bool CollectMetrics(const xmlNode* element, int depth, std::vector<Metric>& metrics,
                    USNBlock* usn) {
  std::vector<bool> seen(metrics.size(), false), hasAdvance(metrics.size(), false);
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    if (child->name == nullptr) return Fail(usn, ToolCode::kXMLParse, __LINE__), false;
    kolmxml::TraceNodeName(child, depth);
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, kEntryName)) {
      return Fail(usn, ToolCode::kXMLParse, __LINE__, kolmxml::NodeName(child)), false;
    }
    uint32_t glyph = static_cast<uint32_t>(GetLongAttribute(child, "glyphRefID", usn));
    if (usn->code != 0) return false;
    if (glyph >= metrics.size()) return Fail(usn, kolmxml::ToolCode::kGlyphTooLarge, __LINE__), false;
    if (seen[glyph]) return Fail(usn, ToolCode::kXMLParse, __LINE__, "glyphRefID"), false;
    seen[glyph] = true;
    metrics[glyph].bearing = static_cast<int16_t>(GetLongAttribute(child, "bearing", usn));
    if (HasAttribute(child, "advance")) {
      metrics[glyph].advance = static_cast<uint16_t>(GetLongAttribute(child, "advance", usn));
      hasAdvance[glyph] = true;
    }
    if (usn->code != 0) return false;
  }
  if (!metrics.empty() && !hasAdvance[0]) return Fail(usn, kolmxml::ToolCode::kNoFirstAdvance, __LINE__), false;
  for (size_t glyph = 1; glyph < metrics.size(); ++glyph) {
    if (!hasAdvance[glyph]) metrics[glyph].advance = metrics[glyph - 1].advance;
  }
  return true;
}

void ParseMetricsTable(const MetricsKind& kind, KmemHandle font, const xmlNode* element,
                       int depth, USNBlock* usn) {
  if (usn->code != 0) return;
  if (element == nullptr) return Fail(usn, ToolCode::kXMLParse, __LINE__);
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (kolmxml::CountContentChildren(element) != glyphCount) {
    return Fail(usn, ToolCode::kXMLParse, __LINE__);
  }
  std::vector<Metric> metrics(glyphCount);
  if (!CollectMetrics(element, depth, metrics, usn)) return;
  uint32_t longCount = UpdateHeaderForMetrics(kind, font, metrics, usn);
  if (usn->code != 0) return;
  std::vector<uint8_t> table(2 * (size_t{glyphCount} + longCount));
  uint8_t* out = table.data();
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    if (glyph < longCount) {
      kolm::StoreU16(out, metrics[glyph].advance);
      out += 2;
    }
    kolm::StoreU16(out, static_cast<uint16_t>(metrics[glyph].bearing));
    out += 2;
  }
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kind.tag, static_cast<uint32_t>(table.size()), table.data(), nullptr,
                   usn);
  kolmxml::FrameworkCallFailed(usn);
}

void DumpMetricsTable(const MetricsKind& kind, KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginGlyphTableDocument(kind.dtd, usn)) return;
  DumpMetrics(kind, font, usn);
}

void FuseMetricsTable(const MetricsKind& kind, KmemHandle font, USNBlock* usn) {
  FuseTableDocument(
      font, kind.rootName,
      [&kind](KmemHandle target, const xmlNode* element, int depth, USNBlock* status) {
        ParseMetricsTable(kind, target, element, depth, status);
      },
      usn);
}

const kolmxml::TableRegistration kHmtxRegistration(kHorizontal.tag, ProcessHMTXDump,
                                                   ProcessHMTXFuse);
const kolmxml::TableRegistration kVmtxRegistration(kVertical.tag, ProcessVMTXDump,
                                                   ProcessVMTXFuse);

}  // namespace

void ProcessHMTXDump(KmemHandle font, USNBlock* usn) { DumpMetricsTable(kHorizontal, font, usn); }
void ProcessHMTXFuse(KmemHandle font, USNBlock* usn) { FuseMetricsTable(kHorizontal, font, usn); }
void ProcessVMTXDump(KmemHandle font, USNBlock* usn) { DumpMetricsTable(kVertical, font, usn); }
void ProcessVMTXFuse(KmemHandle font, USNBlock* usn) { FuseMetricsTable(kVertical, font, usn); }
