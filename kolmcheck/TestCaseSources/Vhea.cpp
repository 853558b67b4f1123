// 'vhea': ascent, descent and line gap against half the em, the recomputed vertical extremes,
// the caret slope, reserved words and the long-metric count.
#include "MetricExtremes.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// The em is a field of 'head', not of 'vhea', which is why the test needs both tables.
constexpr size_t kUnitsPerEmOffset = kolm::layout::OffsetOf(kolm::layout::kHead, "unitsPerEm");

void CheckVhea(KmemHandle font, const kolm::ByteView& head, const kolm::ByteView& vhea, bool hasLoca, USNBlock* usn) {
  uint16_t unitsPerEm = 0, advanceMax = 0, longMetrics = 0;
  uint32_t version = 0;
  int16_t ascent = 0, descent = 0, lineGap = 0, topMin = 0, bottomMin = 0, extentMax = 0, rise = 0, run = 0, format = 0;
  uint16_t reserved[4] = {};
  using kolm::layout::kVhea;
  using kolm::layout::OffsetOf;
  // The reads are chained so that one failure makes the whole table count as too short. That is
  // said once, before any field is judged, and no check runs on a value left at 0 by a failed
  // read.
  bool whole = vhea.U32(OffsetOf(kVhea, "version"), version) && vhea.S16(OffsetOf(kVhea, "vertTypoAscender"), ascent) &&
               vhea.S16(OffsetOf(kVhea, "vertTypoDescender"), descent) &&
               vhea.S16(OffsetOf(kVhea, "vertTypoLineGap"), lineGap) &&
               vhea.U16(OffsetOf(kVhea, "advanceHeightMax"), advanceMax) &&
               vhea.S16(OffsetOf(kVhea, "minTopSideBearing"), topMin) &&
               vhea.S16(OffsetOf(kVhea, "minBottomSideBearing"), bottomMin) &&
               vhea.S16(OffsetOf(kVhea, "yMaxExtent"), extentMax) && vhea.S16(OffsetOf(kVhea, "caretSlopeRise"), rise) &&
               vhea.S16(OffsetOf(kVhea, "caretSlopeRun"), run);
  // The four reserved words follow one another, so they are reached by stepping 2 bytes from the
  // first.
  for (size_t i = 0; i < 4; ++i) whole = whole && vhea.U16(OffsetOf(kVhea, "reserved1") + 2 * i, reserved[i]);
  whole = whole && vhea.S16(OffsetOf(kVhea, "metricDataFormat"), format) &&
          vhea.U16(OffsetOf(kVhea, "numOfLongVerMetrics"), longMetrics);
  if (!whole) return ReportTableTooShort("vhea", vhea.size(), kVhea.size);
  // A 'head' too short for its em (its own test says so) leaves nothing to measure against.
  const bool hasEm = head.U16(kUnitsPerEmOffset, unitsPerEm);

  ReportMessage(kInformation, " version number: 0x%08lx", (unsigned long)version);
  if (ascent <= 0) ReportMessage(kError, " ascent (%d) less than or equal to zero", int(ascent));
  // With an em of 1000 the limit is 500: an ascent of 499 is warned about and 500 is not. Half the
  // em is a fraction when the em is odd, hence the comparison as double.
  if (hasEm && double(ascent) < unitsPerEm * 0.5) {
    ReportMessage(kWarning, " ascent (%d) is smaller than %.2f%% half of the em (%d)", int(ascent), 50.0, int(unitsPerEm));
  }
  if (ascent <= descent) {
    ReportMessage(kError, " ascent (%d) is smaller than or equal to descent (%d)", int(ascent), int(descent));
  }
  if (descent >= 0) ReportMessage(kError, " descent (%d) is greater than or equal to zero", int(descent));
  // The descent is normally negative, so its size is compared: with an em of 1000, -501 is warned
  // about and -500 is not.
  if (hasEm && std::abs(double(descent)) > unitsPerEm * 0.5) {
    ReportMessage(kWarning, " descent (%d) is greater than %.2f%% of half the em (%d)", int(descent), 50.0, int(unitsPerEm));
  }
  if (lineGap < 0) ReportMessage(kError, " line gap (%d) is smaller than zero", int(lineGap));
  MetricExtremes computed;
  // Without 'loca', or when the extremes can't be computed, computed holds nothing to compare
  // with. The stored maximum and minimums then go unchecked, even an advanceMax of 0.
  if (hasLoca && ComputeMetricExtremes(font, true, computed, usn)) {
    if (advanceMax == 0) ReportMessage(kError, " advanceMax is equal to zero");
    if (int16_t(advanceMax) != computed.advanceMax) {
      ReportMessage(kError, " advanceMax (%d) is wrong, it should be %d", int(advanceMax), int(computed.advanceMax));
    }
    if (topMin != computed.sideBearingMin) {
      ReportMessage(kError, " sideBearingMin (%d) is wrong, it should be %d", int(topMin), int(computed.sideBearingMin));
    }
    if (bottomMin != computed.otherSideBearingMin) {
      ReportMessage(kError, " otherSideBearingMin (%d) is wrong, it should be %d", int(bottomMin),
                    int(computed.otherSideBearingMin));
    }
    if (extentMax != computed.extentMax) {
      ReportMessage(kError, " extentMax (%d) is wrong, it should be %d", int(extentMax), int(computed.extentMax));
    }
  }
  // With both at 0 the slope has no direction at all.
  if (rise == 0 && run == 0) ReportMessage(kError, " both caretSlopeNumerator and caretSlopeDenominator are zero");
  // The product is negative exactly when the two have opposite signs, as with rise 1 and run -1.
  // It is taken as int, where the product of two 16-bit values fits.
  if (int(rise) * int(run) < 0) {
    ReportMessage(kWarning, " caretSlopeNumerator (%d) and caretSlopeDenominator (%d) will cause backward slanted caret",
                  int(rise), int(run));
  }
  if (rise > 0 && run == 0) {
    ReportMessage(kWarning, " caretSlopeNumerator (%d) and caretSlopeDenominator (%d) will cause 0 degree caret", int(rise), 0);
  }
  for (int i = 0; i < 4; ++i) {
    if (reserved[i] != 0) {
      // The number in the text counts from 0 while the layout's names count from 1, so "reserved0"
      // in a message is the field reserved1.
      const std::string text = " reserved" + std::to_string(i) + " (%d) is not zero";
      ReportMessage(kWarning, text.c_str(), int(reserved[i]));
    }
  }
  if (format != 0) ReportMessage(kWarning, " metricDataFormat (%d) is not zero", int(format));
  // Earlier calls, such as the one that computes the extremes, were given the same block. It is
  // cleared so that nothing they left is mixed up with the glyph count's result.
  ClearUSN(usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  // An equal count is fine, as each glyph may have its own long metric. With fewer, the remaining
  // glyphs share the last advance.
  if (longMetrics > glyphCount) {
    ReportMessage(kError, " numOfLongVerMetrics (%d) is greater than number of glyphs in the font (%d)", int(longMetrics),
                  int(glyphCount));
  }
}

void TestVhea(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner head(GetTableCopy(font, tag::head, usn));
  BlockOwner vhea(GetTableCopy(font, tag::vhea, usn));
  BlockOwner loca(GetTableCopy(font, tag::loca, usn));
  // Asked before the status line: a font with nothing but bitmaps needs no 'vhea', so one that is
  // there is reported as redundant and its fields are not read.
  if (IsSbitOnly(font, usn)) {
    ReportMessage(kNotice, "'vhea' table is not required for sbit only font.");
    if (vhea != nullptr) ReportMessage(kError, "'vhea' table is redundant for sbit only font and has not been checked. ");
    return;
  }
  PrintTableStatus("vhea", kTestingOptional);
  if (vhea != nullptr && head == nullptr) ReportMessage(kError, " head table is needed for the vhea test");
  // PostScript outlines have no 'loca'; their extremes are not recomputed.
  if (loca == nullptr && !HasOnlyCffOutlines(font)) {
    ReportMessage(kWarning, " loca table does not present, part of the vhea test didn't get executed.");
  }
  // 'head' must be there, but it may be short; CheckVhea then leaves out the comparisons with the
  // em. Of 'loca' just its presence is passed on.
  if (head != nullptr && vhea != nullptr) CheckVhea(font, BlockView(head.get()), BlockView(vhea.get()), loca != nullptr, usn);
  PrintTableStatus("vhea", vhea != nullptr ? kTestComplete : kNotPresent);
}

TableTestRegistration registration(tag::vhea, TestVhea);

}  // namespace
}  // namespace kolmcheck
