// The largest advance, smallest side bearings and largest extent of a font's glyphs, recomputed
// for the 'hhea' and 'vhea' tests.
#ifndef KOLMCHECK_METRIC_EXTREMES_H
#define KOLMCHECK_METRIC_EXTREMES_H

#include <cstdint>

#include "Kolm.h"

namespace kolmcheck {

struct MetricExtremes {
  int16_t advanceMax = 0;
  int16_t sideBearingMin = 32767;
  int16_t otherSideBearingMin = 32767;
  int16_t extentMax = -32768;
};

// Horizontal ('hmtx' and glyph widths) or vertical ('vmtx' and glyph heights). Every glyph's
// advance counts; the side bearings and extent come from the glyphs that have contours, simple
// or composite, through their header boxes. False, after a Warning, when the metrics table is
// missing or too short for a glyph: nothing is to be compared then.
bool ComputeMetricExtremes(KmemHandle font, bool vertical, MetricExtremes& extremes, USNBlock* usn);

}  // namespace kolmcheck

#endif
