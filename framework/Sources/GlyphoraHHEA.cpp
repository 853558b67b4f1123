// 'hhea' (with 'maxp'): extrema raised to cover added glyphs, and the caret slope from the
// font's slant.
#include <algorithm>
#include <vector>

#include "GlyphoraOutlines.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmGLYF.h"
#include "KolmMath.h"
#include "KolmMetrics.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"

// Brings font-wide values into line with the glyphs and the slant, in two independent passes. One
// walks the records of 'addg', gathers the metrics, bounds and part counts of their glyphs into
// one Extrema, and then raises or lowers the 'hhea' and 'maxp' fields that fall short. The other
// takes the slant from 'fdsc', making that table first if the font has none, and turns it into the
// caret rise and run. Both answer 0 on failure as well as when nothing changed, so usn tells the
// two apart.
KOLM_SOURCE_FILE("Sources/GlyphoraHHEA");

namespace {

using namespace kolm::outline;

using kolm::layout::kHhea;
using kolm::layout::kMaxp;
using kolm::layout::OffsetOf;
constexpr size_t kHheaSize = kHhea.size;
constexpr size_t kAdvanceWidthMaxOffset = OffsetOf(kHhea, "advanceWidthMax");
constexpr size_t kMinLeftSideBearingOffset = OffsetOf(kHhea, "minLeftSideBearing");
constexpr size_t kMinRightSideBearingOffset = OffsetOf(kHhea, "minRightSideBearing");
constexpr size_t kXMaxExtentOffset = OffsetOf(kHhea, "xMaxExtent");
constexpr size_t kCaretSlopeRiseOffset = OffsetOf(kHhea, "caretSlopeRise");
constexpr size_t kCaretSlopeRunOffset = OffsetOf(kHhea, "caretSlopeRun");

constexpr size_t kMaxpSize = kMaxp.size;
constexpr size_t kMaxCompositePointsOffset = OffsetOf(kMaxp, "maxComponentPoints");
constexpr size_t kMaxCompositeContoursOffset = OffsetOf(kMaxp, "maxComponentContours");
constexpr size_t kMaxComponentElementsOffset = OffsetOf(kMaxp, "maxComponentElements");

constexpr size_t kAddgRecordSize = 6;

// The starting values lie at the far end of each range, so that the first glyph can replace them
// and a value left untouched changes nothing in UpdateFontExtrema.
struct Extrema {
  uint16_t advanceWidthMax = 0;
  int16_t minLeftSideBearing = 0x7FFF;
  int16_t minRightSideBearing = 0x7FFF;
  int16_t xMaxExtent = -0x8000;
  uint16_t maxContours = 0;
  uint16_t maxPoints = 0;
  uint16_t maxComponents = 0;
};

// Counts arrive in 32 bits but the fields hold 16: 70000 becomes 65535 instead of wrapping to
// 4464.
uint16_t Clamp16(uint32_t v) { return v > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(v); }

// Widens the extrema by one glyph. Its metrics are read as KolmGetHMTXMetrics reads them, so that
// an added glyph past the long metrics gets its own bearing and the shared advance.
bool CheckGlyphExtrema(KmemHandle font, uint16_t glyph, int16_t xOffset, int16_t yOffset,
                       Extrema& extrema, USNBlock* usn) {
  KolmLongMetrics metrics;
  KolmGetHMTXMetrics(font, glyph, &metrics, usn);
  uint32_t points = 0, contours = 0, components = 0;
  KolmCountTTGlyphParts(font, glyph, &points, &contours, &components, usn);
  int16_t bounds[4] = {0, 0, 0, 0};
  KolmGetTTGlyphBounds(font, glyph, xOffset, yOffset, bounds, usn);
  // Tested before metrics is used, because KolmGetHMTXMetrics leaves it unwritten on failure.
  if (KOLM_FAILED(usn)) return false;

  // With advance 600, bearing 50 and bounds from 40 to 540, the extent is 500, the right bearing
  // 600 - 50 - 500 = 50 and the far edge 50 + 500 = 550. The edge is measured from the bearing,
  // not taken from bounds[2].
  const int16_t extent = static_cast<int16_t>(bounds[2] - bounds[0]);
  extrema.advanceWidthMax = std::max(extrema.advanceWidthMax, metrics.advance);
  extrema.minLeftSideBearing = std::min(extrema.minLeftSideBearing, metrics.sideBearing);
  extrema.minRightSideBearing =
      std::min(extrema.minRightSideBearing,
               static_cast<int16_t>(metrics.advance - metrics.sideBearing - extent));
  extrema.xMaxExtent =
      std::max(extrema.xMaxExtent, static_cast<int16_t>(metrics.sideBearing + extent));
  extrema.maxContours = std::max(extrema.maxContours, Clamp16(contours));
  extrema.maxPoints = std::max(extrema.maxPoints, Clamp16(points));
  extrema.maxComponents = std::max(extrema.maxComponents, Clamp16(components));
  return true;
}

// Raises (or, for the minima, lowers) one 16-bit field; true when it changed.
bool RaiseUnsigned(std::vector<uint8_t>& table, size_t offset, uint16_t value) {
  if (value <= kolm::LoadU16(&table[offset])) return false;
  kolm::StoreU16(&table[offset], value);
  return true;
}
bool RaiseSigned(std::vector<uint8_t>& table, size_t offset, int16_t value) {
  // The stored bits must be compared as signed: 0xFFF6 is -10, which a value of 5 raises, while
  // read as 65526 it would block the change.
  if (value <= static_cast<int16_t>(kolm::LoadU16(&table[offset]))) return false;
  kolm::StoreU16(&table[offset], static_cast<uint16_t>(value));
  return true;
}
bool LowerSigned(std::vector<uint8_t>& table, size_t offset, int16_t value) {
  if (value >= static_cast<int16_t>(kolm::LoadU16(&table[offset]))) return false;
  kolm::StoreU16(&table[offset], static_cast<uint16_t>(value));
  return true;
}

// Stores the extrema into 'hhea' and 'maxp' where they go beyond the tables' values; nothing is
// ever narrowed. The result is 1 when either table was stored.
uint8_t UpdateFontExtrema(KmemHandle font, const Extrema& extrema, USNBlock* usn) {
  std::vector<uint8_t> hhea, maxp;
  if (!ReadWholeTable(font, kolm::tag::hhea, hhea, usn) ||
      !ReadWholeTable(font, kolm::tag::maxp, maxp, usn))
    return 0;
  if (hhea.size() != kHheaSize) {
    KOLM_FAIL(usn, kErrBadHhea);
    return 0;
  }
  // A 'maxp' longer than the known layout is accepted, and its full length is written back below,
  // so the further bytes are kept.
  if (maxp.size() < kMaxpSize) {
    KOLM_FAIL_EXTRA(usn, kErrReadPastEnd, "('maxp')");
    return 0;
  }
  uint8_t changed = 0;
  bool hheaChanged = RaiseUnsigned(hhea, kAdvanceWidthMaxOffset, extrema.advanceWidthMax);
  // Joined with |=, which makes the call in any case; a short-circuit || would skip the remaining
  // fields after the first change.
  hheaChanged |= LowerSigned(hhea, kMinLeftSideBearingOffset, extrema.minLeftSideBearing);
  hheaChanged |= LowerSigned(hhea, kMinRightSideBearingOffset, extrema.minRightSideBearing);
  hheaChanged |= RaiseSigned(hhea, kXMaxExtentOffset, extrema.xMaxExtent);
  if (hheaChanged) {
    changed |= KolmSetFontTable(font, 0, kolm::tag::hhea, kHheaSize, hhea.data(), nullptr, usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  bool maxpChanged = RaiseUnsigned(maxp, kMaxCompositeContoursOffset, extrema.maxContours);
  maxpChanged |= RaiseUnsigned(maxp, kMaxCompositePointsOffset, extrema.maxPoints);
  maxpChanged |= RaiseUnsigned(maxp, kMaxComponentElementsOffset, extrema.maxComponents);
  if (maxpChanged) {
    changed |= KolmSetFontTable(font, 0, kolm::tag::maxp, static_cast<uint32_t>(maxp.size()),
                                maxp.data(), nullptr, usn);
    if (KOLM_FAILED(usn)) return 0;
  }
  return changed;
}

}  // namespace

uint8_t KolmCheckHHEAAndMAXPTables(KmemHandle font, int32_t selector, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  // A selector outside 1 to 47 gives 0 without an error; within the range its value makes no
  // further difference.
  if (selector < 1 || selector > 47) return 0;
  std::vector<uint8_t> addg;
  if (!ReadWholeTable(font, kolm::tag::addg, addg, usn)) return 0;
  // The division drops an incomplete record at the end, so the reads below stay inside the table.
  const size_t recordCount = addg.size() / kAddgRecordSize;
  if (recordCount == 0) return 0;
  Extrema extrema;
  for (size_t i = 0; i < recordCount; ++i) {
    // The glyph number fills the last two bytes of a record: for record 2 it is read at 2 * 6 + 6
    // - 2 = 16.
    const uint16_t glyph = kolm::LoadU16(&addg[i * kAddgRecordSize + kAddgRecordSize - 2]);
    if (!CheckGlyphExtrema(font, glyph, 0, 0, extrema, usn)) return 0;
  }
  return UpdateFontExtrema(font, extrema, usn);
}

// The result also covers a 'fdsc' table made on the way, so the returns that are not failures pass
// on changed even where 'hhea' stays untouched.
uint8_t KolmFixHHEAAngle(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t changed = 0;
  KolmFixed angle = 0;
  const uint8_t hasFdsc = KolmFontHasTable(font, kolm::tag::fdsc, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (!hasFdsc) {
    uint8_t angleKnown = 0;
    changed = KolmMakeFdscTable(font, &angle, &angleKnown, 0, usn);
    angle = 0;  // a table made without option bit 1 has no slant
  } else {
    angle = KolmGetFDSCAngle(font, usn);
  }
  if (KOLM_FAILED(usn)) return 0;

  std::vector<uint8_t> hhea;
  if (!ReadWholeTable(font, kolm::tag::hhea, hhea, usn)) return 0;
  if (hhea.size() != kHheaSize) return changed;

  int16_t rise = 1, run = 0;
  if (angle != 0) {
    // The caret stands at right angles to the slant; any stored angle is taken modulo a turn.
    constexpr int64_t kTurn = int64_t(360) << 16;
    // The radius is 1.0 and the angle is in 16.16 degrees. The sum is made in 64 bits so that a
    // large angle does not overflow before the remainder is taken: 300 degrees gives 390, then 30.
    const KolmPolar polar = {0x10000, KolmFixed((int64_t(angle) + (int64_t(90) << 16)) % kTurn)};
    KolmPoint point = {0, 0};
    KolmPolarToPoint(&polar, &point, usn);
    if (KOLM_FAILED(usn)) return 0;
    // Only the ratio of rise to run sets the slope, so both are halved alike.
    rise = static_cast<int16_t>(point.y / 2);
    run = static_cast<int16_t>(-point.x / 2);
  } else if (kolm::LoadU16(&hhea[kCaretSlopeRiseOffset]) == 1 &&
             kolm::LoadU16(&hhea[kCaretSlopeRunOffset]) == 0) {
    return changed;
  }
  kolm::StoreU16(&hhea[kCaretSlopeRiseOffset], static_cast<uint16_t>(rise));
  kolm::StoreU16(&hhea[kCaretSlopeRunOffset], static_cast<uint16_t>(run));
  changed |= KolmSetFontTable(font, 0, kolm::tag::hhea, kHheaSize, hhea.data(), nullptr, usn);
  return KOLM_FAILED(usn) ? 0 : changed;
}
