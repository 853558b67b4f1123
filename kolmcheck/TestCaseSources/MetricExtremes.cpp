// Metric extremes shared by the horizontal and vertical header tests.
#include "MetricExtremes.h"

#include "FontFacts.h"
#include "GlyphOutline.h"
#include "TableTests.h"

namespace kolmcheck {

// Walks the glyphs once and folds each one's metrics into the running extremes, taking advance and
// side bearing from the metrics table and size from the outline's box. The result is reset first,
// so a false return can leave it partly filled. If no glyph has contours, the bearings and extent
// keep their starting limits and the result is still true.
bool ComputeMetricExtremes(KmemHandle font, bool vertical, MetricExtremes& extremes, USNBlock* usn) {
  extremes = MetricExtremes();
  ClearUSN(usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  const GlyphMetricReader metrics(font, vertical ? kolm::tag::vhea : kolm::tag::hhea, usn);
  // The glyph boxes are found through 'loca'.
  FontFacts& facts = FactsOf(font);
  const char* unchecked = vertical ? "'vhea' metric extremes" : "'hhea' metric extremes";
  if (!Usable(facts.glyphCount, unchecked) || !Usable(facts.longLocaOffsets, unchecked)) return false;
  // Glyph numbers start at 1 here, so the last one equals the count.
  for (uint32_t g = 1; g <= glyphCount; ++g) {
    GlyphMetric metric;
    if (!metrics.Get(g, metric)) {
      metrics.ReportUnread(g, vertical ? "metric extremes" : "'hhea' metric extremes");
      return false;
    }
    if (int16_t(metric.advance) > extremes.advanceMax) extremes.advanceMax = int16_t(metric.advance);
    int16_t contours = 0;
    GlyphBox box;
    GlyphOutlineOut out;
    out.contourCount = &contours;
    out.box = &box;
    GetGlyphOutline(font, g, out, usn);
    // A composite's negative count passes; only zero skips the box.
    if (contours == 0) continue;
    const int16_t size = vertical ? int16_t(box.yMax - box.yMin) : int16_t(box.xMax - box.xMin);
    // Advance 600, bearing 50 and size 500 leave 50 here and give an extent of 550.
    const int16_t other = int16_t(metric.advance - metric.sideBearing - size);
    const int16_t extent = int16_t(metric.sideBearing + size);
    if (metric.sideBearing < extremes.sideBearingMin) extremes.sideBearingMin = metric.sideBearing;
    if (other < extremes.otherSideBearingMin) extremes.otherSideBearingMin = other;
    if (extent > extremes.extentMax) extremes.extentMax = extent;
  }
  return true;
}

}  // namespace kolmcheck
