// 'hmtx': one glyph's advance width and left side bearing, with the shared-advance rule for
// glyphs past the long metrics. The same reading serves 'vmtx'.
#include "GlyphoraOutlines.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmMetrics.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"

KOLM_SOURCE_FILE("Sources/GlyphoraHMTX");

namespace kolm::outline {

namespace {

// 'hhea' and 'vhea' share the layout.
constexpr uint32_t kMetricsHeaderSize = layout::kHhea.size;
constexpr uint32_t kLongMetricsCountOffset = layout::OffsetOf(layout::kHhea, "numberOfHMetrics");

// Exactly count bytes of a table at offset, or false.
bool ReadPart(KmemHandle font, KolmFourCharCode tag, uint64_t offset, uint32_t count, uint8_t* out,
              USNBlock* usn) {
  if (offset > UINT32_MAX) return false;
  uint32_t got =
      KolmFindFontTableParts(font, tag, static_cast<uint32_t>(offset), count, out, nullptr, usn);
  return !KOLM_FAILED(usn) && got == count;
}

}  // namespace

bool ReadLongMetrics(KmemHandle font, uint32_t glyph, const MetricsTables& tables,
                     uint16_t& advance, int16_t& sideBearing, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  uint32_t headerLength = KolmFindFontTable(font, tables.header, nullptr, nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  uint8_t field[4];
  if (headerLength != kMetricsHeaderSize ||
      !ReadPart(font, tables.header, kLongMetricsCountOffset, 2, field, usn)) {
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, tables.headerError);
    return false;
  }
  const uint64_t longCount = LoadU16(field);
  bool read;
  if (glyph < longCount) {
    read = ReadPart(font, tables.metrics, 4 * uint64_t(glyph), 4, field, usn);
  } else {
    // Past the long metrics every glyph shares the last advance and has a bearing of its own.
    read =
        longCount > 0 && ReadPart(font, tables.metrics, 4 * longCount - 4, 2, field, usn) &&
        ReadPart(font, tables.metrics, 4 * longCount + 2 * (glyph - longCount), 2, field + 2, usn);
  }
  if (!read) {
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, tables.entryError);
    return false;
  }
  advance = LoadU16(field);
  sideBearing = static_cast<int16_t>(LoadU16(field + 2));
  return true;
}

}  // namespace kolm::outline

void KolmGetHMTXMetrics(KmemHandle font, uint32_t glyph, KolmLongMetrics* metrics, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  static constexpr kolm::outline::MetricsTables kHorizontal = {kolm::tag::hhea, kolm::tag::hmtx,
                                                               kErrBadHhea, kErrBadHmtx};
  uint16_t advance = 0;
  int16_t bearing = 0;
  if (!kolm::outline::ReadLongMetrics(font, glyph, kHorizontal, advance, bearing, usn)) return;
  if (metrics) *metrics = {advance, bearing};
}
