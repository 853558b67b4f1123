// 'hhea': ascent, descent and line gap against the em, the recomputed extremes, the caret slope
// against 'post' and 'fdsc', reserved words and the long-metric count.
#include "FontFacts.h"
#include "MetricExtremes.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// Applied to the font header that TestHhea passes along, not to 'hhea' itself.
constexpr size_t kUnitsPerEmOffset = kolm::layout::OffsetOf(kolm::layout::kHead, "unitsPerEm");
constexpr size_t kItalicAngleOffset = kolm::layout::OffsetOf(kolm::layout::kPostHeader, "italicAngle");
constexpr uint32_t kHheaVersion = 0x00010000;
constexpr KolmFixed kFixedOne = 0x00010000;
// 90 degrees in 16.16 fixed point, 0x005A0000.
constexpr KolmFixed kRightAngle = 90 * kFixedOne;

// Adds one half and shifts, so ties go upward: 1.5 (0x00018000) gives 2 and -1.5 gives -1. The sum
// is taken in 64 bits because adding 0x8000 near the top of the 32-bit range would overflow.
int16_t RoundFixed(int32_t value) { return int16_t((int64_t(value) + 0x8000) >> 16); }

// The fields of the table in host form. ReadHhea may leave it partly filled, so its values count
// only when that function returns true.
struct Hhea {
  uint32_t version = 0;
  int16_t ascent = 0, descent = 0, lineGap = 0;
  uint16_t advanceWidthMax = 0;
  int16_t minLeftSideBearing = 0, minRightSideBearing = 0, xMaxExtent = 0, caretSlopeRise = 0, caretSlopeRun = 0;
  uint16_t reserved[4] = {};
  int16_t metricDataFormat = 0;
  uint16_t numberOfHMetrics = 0;
};

// False when the table is too short for the fields.
bool ReadHhea(const kolm::ByteView& view, Hhea& h) {
  using kolm::layout::kHhea;
  using kolm::layout::OffsetOf;
  bool inside = view.U32(OffsetOf(kHhea, "version"), h.version) && view.S16(OffsetOf(kHhea, "ascender"), h.ascent) &&
                view.S16(OffsetOf(kHhea, "descender"), h.descent) && view.S16(OffsetOf(kHhea, "lineGap"), h.lineGap) &&
                view.U16(OffsetOf(kHhea, "advanceWidthMax"), h.advanceWidthMax) &&
                view.S16(OffsetOf(kHhea, "minLeftSideBearing"), h.minLeftSideBearing) &&
                view.S16(OffsetOf(kHhea, "minRightSideBearing"), h.minRightSideBearing) &&
                view.S16(OffsetOf(kHhea, "xMaxExtent"), h.xMaxExtent) &&
                view.S16(OffsetOf(kHhea, "caretSlopeRise"), h.caretSlopeRise) &&
                view.S16(OffsetOf(kHhea, "caretSlopeRun"), h.caretSlopeRun);
  // The four reserved words follow one another, two bytes each, so the last lies 6 bytes past
  // reserved1. Testing inside first keeps an earlier failure from being lost.
  for (size_t i = 0; i < 4; ++i) inside = inside && view.U16(OffsetOf(kHhea, "reserved1") + 2 * i, h.reserved[i]);
  return inside && view.S16(OffsetOf(kHhea, "metricDataFormat"), h.metricDataFormat) &&
         view.U16(OffsetOf(kHhea, "numberOfHMetrics"), h.numberOfHMetrics);
}

void CheckExtremes(KmemHandle font, const Hhea& h, USNBlock* usn) {
  MetricExtremes computed;
  // Without computed extremes none of the stored ones is judged, not even an advance of zero.
  if (!ComputeMetricExtremes(font, false, computed, usn)) return;
  if (h.advanceWidthMax == 0) ReportMessage(kError, "  advanceMax is equal to zero");
  // The unsigned field is compared as a signed 16-bit value, so 40000 takes part as -25536, while
  // the message prints the stored 40000.
  if (int16_t(h.advanceWidthMax) != computed.advanceMax) {
    ReportMessage(kError, "  advanceMax (%d) is wrong, it should be %d", int(h.advanceWidthMax), int(computed.advanceMax));
  }
  if (h.minLeftSideBearing != computed.sideBearingMin) {
    ReportMessage(kError, "  sideBearingMin (%d) is wrong, it should be %d", int(h.minLeftSideBearing),
                  int(computed.sideBearingMin));
  }
  if (h.minRightSideBearing != computed.otherSideBearingMin) {
    ReportMessage(kError, "  otherSideBearingMin (%d) is wrong, it should be %d", int(h.minRightSideBearing),
                  int(computed.otherSideBearingMin));
  }
  if (h.xMaxExtent != computed.extentMax) {
    ReportMessage(kError, "  extentMax (%d) is wrong, it should be %d", int(h.xMaxExtent), int(computed.extentMax));
  }
}

void CheckCaret(KmemHandle font, const Hhea& h, USNBlock* usn) {
  // Widened to int so that the product below is exact: even -32768 times -32768 is 2^30, which
  // fits.
  const int rise = h.caretSlopeRise, run = h.caretSlopeRun;
  if (rise == 0 && run == 0) ReportMessage(kError, "  both caretSlopeRise and caretSlopeRun are zero");
  // The product is negative only when the signs differ, as with rise 1 and run -1; a zero in
  // either field leaves this test quiet.
  if (rise * run < 0) {
    ReportMessage(kWarning, "  caretSlopeRise (%d) and caretSlopeRun (%d) will cause backward slanted caret", rise, run);
  }
  if (rise == 0 && run > 0) {
    ReportMessage(kWarning, "  caretSlopeRise (%d) and caretSlopeRun (%d) will cause 0 degree caret", rise, run);
  }
  // Both fields zero are also equal, but that case already has its own error above.
  if (rise == run && rise != 0) ReportMessage(kWarning, "  caretSlopeRun (%d) will cause 45 degree caret", run);
  ClearUSN(usn);
  if (!(rise == 0 && run == 0)) {
    BlockOwner post(GetTableCopy(font, tag::post, usn));
    uint32_t italicAngle = 1;
    // Only one direction is tested: an upright 'post' with a slanted caret. With italicAngle 0, a
    // slope of 10/2 is an error and 1/0 is not. The angle is needed only as zero or nonzero, so
    // its sign and fraction are not decoded, and a 'post' too short for the field is passed over.
    if (post != nullptr && BlockView(post.get()).U32(kItalicAngleOffset, italicAngle) && italicAngle == 0 && run != 0) {
      ReportMessage(kError, "  The caret slope (%d/%d) is non-vertical, 'post' table indicates it should be vertical",
                    rise, run);
    }
  }
  ClearUSN(usn);
  if (KolmFontHasTable(font, tag::fdsc, usn)) {
    ClearUSN(usn);
    // Turning the 'fdsc' angle by 90 degrees makes a slant of zero point straight up. The radius
    // is 1.0, so after rounding each expected component is -1, 0 or 1.
    const KolmPolar polar{kFixedOne, KolmGetFDSCAngle(font, usn) + kRightAngle};
    KolmPoint point{0, 0};
    KolmPolarToPoint(&polar, &point, usn);
    const int16_t expectedRise = RoundFixed(point.y);
    // The sign changes after rounding, and the order matters for ties: x of -0.5 rounds to 0 and
    // gives a run of 0, while negating first would give 1.
    const int16_t expectedRun = int16_t(-RoundFixed(point.x));
    if (h.caretSlopeRise != expectedRise) ReportMessage(kError, "  caretSlopeRise is %d and should be %d", rise, int(expectedRise));
    if (h.caretSlopeRun != expectedRun) ReportMessage(kError, "  caretSlopeRun is %d and should be %d", run, int(expectedRun));
  }
}

void CheckHhea(KmemHandle font, const kolm::ByteView& header, const Hhea& h, bool hasLoca, USNBlock* usn) {
  // A header too short for its em (its own test says so) leaves nothing to measure against.
  uint16_t unitsPerEm = 0;
  const bool hasEm = header.U16(kUnitsPerEmOffset, unitsPerEm);
  if (h.version != kHheaVersion) ReportMessage(kError, " bad version number: 0x%lx", (unsigned long)h.version);
  if (h.ascent <= 0) ReportMessage(kError, "  ascent (%d) less than or equal to zero", int(h.ascent));
  // For an em of 2048 the limit is 819.2, so an ascent of 819 is warned about and 820 is not. The
  // message states the limit as a percentage.
  if (hasEm && double(h.ascent) < 0.4 * unitsPerEm) {
    ReportMessage(kWarning, "  ascent (%d) is smaller than %.2f  of the em (%d)", int(h.ascent), 40.0, int(unitsPerEm));
  }
  if (h.ascent <= h.descent) {
    ReportMessage(kError, "  ascent (%d) is smaller than or equal to descent (%d)", int(h.ascent), int(h.descent));
  }
  if (h.descent >= 0) ReportMessage(kError, "  descent (%d) is greater than or equal to zero", int(h.descent));
  // The size of the descent is what counts, whatever its sign: with an em of 1000, -700 draws the
  // warning and -500 does not.
  if (hasEm && std::abs(double(h.descent)) > 0.6 * unitsPerEm) {
    ReportMessage(kWarning, "  descent (%d) is greater than %2.0f percent of the em (%d)", int(h.descent), 60.0,
                  int(unitsPerEm));
  }
  if (h.lineGap < 0) ReportMessage(kError, "  line gap (%d) is smaller than zero", int(h.lineGap));
  // The extremes depend on glyph outlines found through 'loca'; without that table the remaining
  // fields are still checked.
  if (hasLoca) CheckExtremes(font, h, usn);
  CheckCaret(font, h, usn);
  for (int i = 0; i < 4; ++i) {
    if (h.reserved[i] != 0) {
      // Only the index is put in here; the %d stays in the text for ReportMessage to fill with the
      // value. The index counts from 0, so the field reserved1 is reported as word 0.
      const std::string text = "  Reserved word " + std::to_string(i) + " (%d) is not zero";
      ReportMessage(kWarning, text.c_str(), int(h.reserved[i]));
    }
  }
  if (h.metricDataFormat != 0) ReportMessage(kWarning, "  metricDataFormat (%d) is not zero", int(h.metricDataFormat));
  // numberOfHMetrics is judged once for every test that reads the metrics: 0, or more than the
  // glyph count, is an Error.
  ReportFault(FactsOf(font).horizontalLongMetrics);
}

// The tables do not weigh the same: without 'hhea' or the font header no field is judged, while a
// missing 'loca' only drops the extremes. A bitmap-only font leaves early, since it should have no
// 'hhea' at all.
void TestHhea(KmemHandle font, uint32_t, USNBlock* usn) {
  const int sbitOnly = IsSbitOnly(font, usn);
  BlockOwner header(GetTableCopy(font, sbitOnly ? tag::bhed : tag::head, usn));
  BlockOwner hhea(GetTableCopy(font, tag::hhea, usn));
  BlockOwner loca(GetTableCopy(font, tag::loca, usn));
  if (sbitOnly) {
    ReportMessage(kNotice, "'hhea' table is not required for sbit only font.");
    if (hhea != nullptr) ReportMessage(kError, "'hhea' table is redundant for sbit only font and has not been checked. ");
    return;
  }
  PrintTableStatus("hhea", kTestingRequired);
  if (header == nullptr) ReportMessage(kError, "'head' table is needed for 'hhea' test.");
  // PostScript outlines have no 'loca'; their extremes are not recomputed.
  if (loca == nullptr && !HasOnlyCffOutlines(font)) ReportMessage(kError, "'loca' table is needed for 'hhea' test.");
  if (header != nullptr && hhea != nullptr) {
    Hhea h;
    if (ReadHhea(BlockView(hhea.get()), h)) CheckHhea(font, BlockView(header.get()), h, loca != nullptr, usn);
    else ReportFault(FactsOf(font).horizontalLongMetrics);  // too short: a fault of the font's facts
  }
  // Completion depends only on 'hhea' being present, so it is also printed when the table was too
  // short or the font header was missing.
  if (hhea != nullptr) PrintTableStatus("hhea", kTestComplete);
  else ReportMessage(kError, "Required table(hhea) is missing.");
}

TableTestRegistration registration(tag::hhea, TestHhea);

}  // namespace
}  // namespace kolmcheck
