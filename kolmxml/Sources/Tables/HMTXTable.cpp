// The 'hmtx' and 'vmtx' tables as hmtxTable / vmtxTable elements of LongMetric children; the
// fuse also updates the count of long metrics and the extreme values in 'hhea' / 'vhea'.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "DocumentCheck.h"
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
constexpr size_t kMinTrailingBearingOffset = 14;
constexpr size_t kMaxExtentOffset = 16;
constexpr size_t kLongMetricCountOffset = 34;

using kolmxml::ToolCode;
namespace form = kolmxml::form;

// An omitted advance is the previous glyph's.
constexpr form::Attribute kMetricAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
    {"advance", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"bearing", form::Number(kolmxml::kInt16Number)},
};
constexpr form::Element kMetricForm{kEntryName, kMetricAttributes};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
constexpr form::Child kMetricsChildren[] = {{&kMetricForm, 1, form::kAnyNumber, kGlyphKey}};
constexpr form::Element kHmtxForm{"hmtxTable", {}, kMetricsChildren};
constexpr form::Element kVmtxForm{"vmtxTable", {}, kMetricsChildren};

// What tells the twins apart.
struct MetricsKind {
  uint32_t tag;
  uint32_t headerTag;
  const char* rootName;
  const form::Element& form;
  std::span<const char* const> dtd;
  ToolCode noHeader;
  ToolCode badHeader;
};

const MetricsKind kHorizontal{kolm::tag::hmtx,
                              kolm::tag::hhea,
                              "hmtxTable",
                              kHmtxForm,
                              kolmxml::kHmtxDTD,
                              ToolCode::kNoHhea,
                              ToolCode::kHheaMalformed};
const MetricsKind kVertical{kolm::tag::vmtx,
                            kolm::tag::vhea,
                            "vmtxTable",
                            kVmtxForm,
                            kolmxml::kVmtxDTD,
                            ToolCode::kNoVhea,
                            ToolCode::kVheaMalformed};

struct Metric {
  uint16_t advance = 0;
  int16_t bearing = 0;
  bool operator==(const Metric&) const = default;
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

// The font's table and its metrics, decoded with the header's count of long metrics; false
// when the table is too short. A framework failure is left in the block.
bool ReadCurrentMetrics(const MetricsKind& kind, KmemHandle font, const uint8_t* header,
                        uint32_t glyphCount, std::vector<Metric>& metrics, USNBlock* usn) {
  uint16_t longCount = kolm::LoadU16(header + kLongMetricCountOffset);
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  kolmxml::FrameworkPtr table(KolmGetFontTablePtr(font, kind.tag, &length, usn));
  return usn->code == 0 &&
         DecodeMetrics(kolm::ByteView(table.get(), length), longCount, glyphCount, metrics);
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
  std::vector<Metric> metrics;
  if (!ReadCurrentMetrics(kind, font, header.get(), glyphCount, metrics, usn)) {
    if (kolmxml::FrameworkCallFailed(usn)) return;
    return Fail(usn, kolmxml::ToolCode::kTooFewData, __LINE__);
  }
  if (!kolmxml::WriteDocumentText(std::string("<") + kind.rootName + ">\n", usn)) return;
  std::string line;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    line = "\t<LongMetric";
    form::AppendValue(line, form::AttributeOf(kMetricForm, "glyphRefID"), glyph);
    if (!names.AppendAttribute(glyph, line, usn)) return;
    if (glyph < longCount) {
      form::AppendValue(line, form::AttributeOf(kMetricForm, "advance"), metrics[glyph].advance);
    }
    form::AppendValue(line, form::AttributeOf(kMetricForm, "bearing"), metrics[glyph].bearing);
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

// Where a glyph's outline lies along the table's axis (x for 'hmtx', y for 'vmtx').
struct Extent {
  int16_t low = 0, high = 0;
};

// The extents of the glyphs with contours, from their 'glyf' headers; an empty glyph has none.
// False (reported) when the font's 'loca' or 'glyf' cannot be read.
bool ReadOutlineExtents(const MetricsKind& kind, KmemHandle font, uint32_t glyphCount,
                        std::vector<std::optional<Extent>>& extents, USNBlock* usn) {
  std::vector<uint32_t> offsets;
  if (!kolmxml::ReadGlyphOffsets(font, glyphCount, offsets, usn)) return false;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  kolmxml::FrameworkPtr glyf(KolmGetFontTablePtr(font, kolm::tag::glyf, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  kolm::ByteView view(glyf.get(), length);
  // The glyph header: numberOfContours, xMin, yMin, xMax, yMax.
  const size_t lowOffset = kind.tag == kolm::tag::hmtx ? 2 : 4;
  extents.assign(glyphCount, std::nullopt);
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    Extent extent;
    if (offsets[glyph + 1] == offsets[glyph] || !view.S16(offsets[glyph] + lowOffset, extent.low) ||
        !view.S16(offsets[glyph] + lowOffset + 4, extent.high)) {
      continue;
    }
    extents[glyph] = extent;
  }
  return true;
}

int16_t Clamped16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

// The header's extreme values over the glyphs with contours, as the OpenType rule counts them:
// minimum leading and trailing side bearings and maximum extent. False when no glyph has any.
bool ComputeOutlineExtremes(const std::vector<Metric>& metrics,
                            const std::vector<std::optional<Extent>>& extents, uint8_t* header) {
  int32_t minLeading = INT32_MAX, minTrailing = INT32_MAX, maxExtent = INT32_MIN;
  for (size_t glyph = 0; glyph < metrics.size(); ++glyph) {
    if (!extents[glyph]) continue;
    const int32_t reach = int32_t{metrics[glyph].bearing} + extents[glyph]->high - extents[glyph]->low;
    minLeading = std::min<int32_t>(minLeading, metrics[glyph].bearing);
    minTrailing = std::min<int32_t>(minTrailing, int32_t{metrics[glyph].advance} - reach);
    maxExtent = std::max(maxExtent, reach);
  }
  if (maxExtent == INT32_MIN) return false;
  kolm::StoreU16(header + kMinBearingOffset, static_cast<uint16_t>(Clamped16(minLeading)));
  kolm::StoreU16(header + kMinTrailingBearingOffset, static_cast<uint16_t>(Clamped16(minTrailing)));
  kolm::StoreU16(header + kMaxExtentOffset, static_cast<uint16_t>(Clamped16(maxExtent)));
  return true;
}

// Without outlines to measure, the minimum side bearing only ever moves down, and only for the
// glyphs whose bearing the document changes (an empty glyph's unchanged bearing means nothing).
int16_t LoweredMinimumBearing(int16_t stored, const std::vector<Metric>& metrics,
                              const std::optional<std::vector<Metric>>& current) {
  int16_t minimum = stored;
  for (size_t glyph = 0; glyph < metrics.size(); ++glyph) {
    if (current && (*current)[glyph].bearing == metrics[glyph].bearing) continue;
    minimum = std::min(minimum, metrics[glyph].bearing);
  }
  return minimum;
}

// Stores the header with the count of long metrics and, when the document changes any metric,
// its extreme values: the maximum advance is the records' own; where the font has 'glyf', the
// side bearings and the extent are those of the glyphs with contours, as the OpenType rule
// counts them. Metrics fused back unchanged leave the extremes as the font has them.
uint32_t UpdateHeaderForMetrics(const MetricsKind& kind, KmemHandle font,
                                const std::vector<Metric>& metrics, USNBlock* usn) {
  kolmxml::FrameworkPtr header = FetchHeader(kind, font, true, usn);
  if (!header) return 0;
  const uint32_t glyphCount = static_cast<uint32_t>(metrics.size());
  std::optional<std::vector<Metric>> current(std::in_place);
  USNBlock scratch;  // a table that cannot be read counts as changed throughout
  ClearUSN(&scratch);
  if (!ReadCurrentMetrics(kind, font, header.get(), glyphCount, *current, &scratch)) current.reset();
  if (!current || *current != metrics) {
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    bool hasGlyf = KolmFontHasTable(font, kolm::tag::glyf, usn) != 0;
    if (kolmxml::FrameworkCallFailed(usn)) return 0;
    std::vector<std::optional<Extent>> extents;
    if (hasGlyf && !ReadOutlineExtents(kind, font, glyphCount, extents, usn)) return 0;
    uint16_t maxAdvance = 0;
    for (const Metric& metric : metrics) maxAdvance = std::max(maxAdvance, metric.advance);
    kolm::StoreU16(header.get() + kMaxAdvanceOffset, maxAdvance);
    if (!hasGlyf || !ComputeOutlineExtremes(metrics, extents, header.get())) {
      int16_t stored = static_cast<int16_t>(kolm::LoadU16(header.get() + kMinBearingOffset));
      kolm::StoreU16(header.get() + kMinBearingOffset,
                     static_cast<uint16_t>(LoweredMinimumBearing(stored, metrics, current)));
    }
  }
  uint32_t longCount = CountLongMetrics(metrics);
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

// The 'hmtx' or 'vmtx' fuse, one LongMetric element at a time into the record of its
// glyphRefID; an omitted advance is the previous glyph's.
class MetricsStream : public kolmxml::GlyphEntryStream {
 public:
  explicit MetricsStream(const MetricsKind& kind) : kind_(kind) {}

  void Child(KmemHandle font, const xmlNode* child, int depth, USNBlock* usn) override {
    if (!Admit(font, child, 0, usn)) return;  // Finish refuses a wrong count first
    if (child->name == nullptr) return Fail(usn, ToolCode::kXMLParse, __LINE__);
    kolmxml::TraceNodeName(child, depth);
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, kEntryName)) {
      return Fail(usn, ToolCode::kXMLParse, __LINE__, kolmxml::NodeName(child));
    }
    uint32_t glyph = static_cast<uint32_t>(
        kolmxml::GetFormValue(child, form::AttributeOf(kMetricForm, "glyphRefID"), usn));
    if (usn->code != 0) return;
    if (glyph >= metrics_.size()) {
      return Fail(usn, kolmxml::ToolCode::kGlyphTooLarge, __LINE__,
                  kolmxml::GlyphPastCountText(child, glyph, static_cast<uint32_t>(metrics_.size())));
    }
    metrics_[glyph].bearing = static_cast<int16_t>(
        kolmxml::GetFormValue(child, form::AttributeOf(kMetricForm, "bearing"), usn));
    if (HasAttribute(child, "advance")) {
      metrics_[glyph].advance = static_cast<uint16_t>(
          kolmxml::GetFormValue(child, form::AttributeOf(kMetricForm, "advance"), usn));
      hasAdvance_[glyph] = true;
    }
  }

  void Finish(KmemHandle font, const xmlNode* element, int, const kolmxml::StreamedFailure& children,
              USNBlock* usn) override {
    uint32_t glyphCount = 0;
    if (!CountGlyphs(font, element, glyphCount, usn)) return;
    if (entries() != glyphCount) {
      // Both ways the message says which way and by how much.
      const std::string counts = std::string(kind_.rootName) + ": " + std::to_string(entries()) +
                                 " " + kEntryName + " elements for " +
                                 std::to_string(glyphCount) + " glyphs";
      return Fail(usn, entries() > glyphCount ? ToolCode::kTooManyEntries : ToolCode::kTooFewEntries,
                  __LINE__, counts);
    }
    if (children.Report(usn)) return;
    if (glyphCount == 0) Allocate(0);  // no element was read
    if (!metrics_.empty() && !hasAdvance_[0]) {
      return Fail(usn, kolmxml::ToolCode::kNoFirstAdvance, __LINE__);
    }
    for (size_t glyph = 1; glyph < metrics_.size(); ++glyph) {
      if (!hasAdvance_[glyph]) metrics_[glyph].advance = metrics_[glyph - 1].advance;
    }
    uint32_t longCount = UpdateHeaderForMetrics(kind_, font, metrics_, usn);
    if (usn->code != 0) return;
    std::vector<uint8_t> table(2 * (size_t{glyphCount} + longCount));
    uint8_t* out = table.data();
    for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
      if (glyph < longCount) {
        kolm::StoreU16(out, metrics_[glyph].advance);
        out += 2;
      }
      kolm::StoreU16(out, static_cast<uint16_t>(metrics_[glyph].bearing));
      out += 2;
    }
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    KolmSetFontTable(font, 0, kind_.tag, static_cast<uint32_t>(table.size()), table.data(),
                     nullptr, usn);
    kolmxml::FrameworkCallFailed(usn);
  }

 private:
  void Allocate(uint32_t glyphCount) override {
    metrics_.assign(glyphCount, Metric{});
    hasAdvance_.assign(glyphCount, false);
  }

  const MetricsKind& kind_;
  std::vector<Metric> metrics_;
  std::vector<bool> hasAdvance_;
};

void DumpMetricsTable(const MetricsKind& kind, KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginGlyphTableDocument(kind.dtd, usn)) return;
  DumpMetrics(kind, font, usn);
}

void FuseMetricsTable(const MetricsKind& kind, KmemHandle font, USNBlock* usn) {
  MetricsStream stream(kind);
  kolmxml::StreamGlyphDocument(font, kind.form, stream, usn);
}

const kolmxml::TableRegistration kHmtxRegistration(kHorizontal.tag, ProcessHMTXDump,
                                                   ProcessHMTXFuse, &kHmtxForm);
const kolmxml::TableRegistration kVmtxRegistration(kVertical.tag, ProcessVMTXDump,
                                                   ProcessVMTXFuse, &kVmtxForm);

}  // namespace

void ProcessHMTXDump(KmemHandle font, USNBlock* usn) { DumpMetricsTable(kHorizontal, font, usn); }
void ProcessHMTXFuse(KmemHandle font, USNBlock* usn) { FuseMetricsTable(kHorizontal, font, usn); }
void ProcessVMTXDump(KmemHandle font, USNBlock* usn) { DumpMetricsTable(kVertical, font, usn); }
void ProcessVMTXFuse(KmemHandle font, USNBlock* usn) { FuseMetricsTable(kVertical, font, usn); }
