// 'fdsc', the AAT font descriptors: weight and width from 'OS/2', the slant measured on the
// colon glyph, and the slant read back.
#include <algorithm>
#include <array>
#include <vector>

#include "GlyphoraOutlines.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmMath.h"
#include "KolmMetrics.h"
#include "KolmPOST.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"

KOLM_SOURCE_FILE("Sources/GlyphoraFDSC");

namespace {

using namespace kolm::outline;

constexpr size_t kFdscSize = 48;
constexpr uint32_t kDescriptorCount = 5;

constexpr KolmFixed kOne = 0x10000;
constexpr KolmFixed kRightAngle = 90 * kOne;
// Slants within 3 degrees of upright are taken as upright.
constexpr KolmFixed kUprightTolerance = 0x2FFFF;
constexpr KolmFixed kDefaultOpticalSize = 12 * kOne;
constexpr KolmFixed kWiderWithoutOS2 = 0x00012000;  // 1.125

// 'fdsc' weights and widths for the 'OS/2' classes 1 to 9.
constexpr std::array<KolmFixed, 9> kClassValues = {0x00008000, 0x0000A000, 0x0000C000,
                                                   0x0000E000, 0x00010000, 0x00012000,
                                                   0x00014000, 0x00018000, 0x00020000};

using kolm::layout::kOS2;
using kolm::layout::OffsetOf;
// The first version-0 tables ended where sTypoAscender now begins.
constexpr size_t kOS2MinimumSize = OffsetOf(kOS2, "sTypoAscender");
constexpr size_t kOS2WeightClassOffset = OffsetOf(kOS2, "usWeightClass");
constexpr size_t kOS2WidthClassOffset = OffsetOf(kOS2, "usWidthClass");
constexpr size_t kOS2FamilyTypeOffset = OffsetOf(kOS2, "familyType");
constexpr uint8_t kPanosePictorial = 5;

struct Descriptors {
  KolmFixed weight = kOne;
  KolmFixed width = kOne;
  KolmFixed slant = 0;
  KolmFixed opticalSize = kDefaultOpticalSize;
  uint32_t nonAlphabetic = 0;
};

// A class of 0 is the normal class 5 and classes past 9 are 9.
KolmFixed ClassValue(uint32_t fontClass) {
  if (fontClass == 0) fontClass = 5;
  return kClassValues[std::min<uint32_t>(fontClass, 9) - 1];
}

// Weight classes on the usual 100-900 scale count in hundreds (400 is class 4).
uint32_t WeightClass(uint16_t weightClass) {
  return weightClass >= 100 ? weightClass / 100u : weightClass;
}

// Fills weight, width and non-alphabetic from a version 0 'OS/2'; true when it did. Any table of
// at least the version 0 length is read, so that later versions do not fail.
bool ProcessOS2Table(KmemHandle font, Descriptors& descriptors, USNBlock* usn) {
  std::vector<uint8_t> os2;
  if (!ReadWholeTable(font, kolm::tag::OS_2, os2, usn) || os2.empty()) return false;
  if (os2.size() < kOS2MinimumSize) {
    KOLM_FAIL_EXTRA(usn, kErrBadFdsc, "('OS/2')");
    return false;
  }
  if (kolm::LoadU16(&os2[0]) != 0) return false;
  descriptors.weight = ClassValue(WeightClass(kolm::LoadU16(&os2[kOS2WeightClassOffset])));
  descriptors.width = ClassValue(kolm::LoadU16(&os2[kOS2WidthClassOffset]));
  if (os2[kOS2FamilyTypeOffset] == kPanosePictorial) descriptors.nonAlphabetic = 1;
  return true;
}

std::vector<uint8_t> EncodeFdsc(const Descriptors& d) {
  std::vector<uint8_t> table(kFdscSize);
  uint8_t* p = table.data();
  const uint32_t words[12] = {
      0x00010000,      kDescriptorCount,        kolm::tag::wght, uint32_t(d.weight),
      kolm::tag::wdth, uint32_t(d.width),       kolm::tag::slnt, uint32_t(d.slant),
      kolm::tag::opsz, uint32_t(d.opticalSize), kolm::tag::nalf, d.nonAlphabetic};
  for (uint32_t word : words) {
    kolm::StoreU32(p, word);
    p += 4;
  }
  return table;
}

struct ColonPoints {
  KolmPoint first{0, 0};
  KolmPoint second{0, 0};
};

// The leftmost point of each of the two contours, the lower one breaking ties.
ColonPoints LeftmostPoints(const SimpleGlyph& colon) {
  ColonPoints result;
  KolmPoint* best[2] = {&result.first, &result.second};
  bool found[2] = {false, false};
  size_t contour = 0;
  for (size_t i = 0; i < colon.x.size() && contour < 2; ++i) {
    const KolmPoint point = {colon.x[i], colon.y[i]};
    KolmPoint& current = *best[contour];
    if (!found[contour] || point.x < current.x || (point.x == current.x && point.y < current.y)) {
      current = point;
      found[contour] = true;
    }
    if (i == colon.endPoints[contour]) ++contour;
  }
  return result;
}

// The colon's two dots, or false when its shape gives none (the font is then upright).
bool FindColonDots(const std::vector<uint8_t>& bytes, ColonPoints& dots) {
  kolm::ByteView data(bytes.data(), bytes.size());
  int16_t contourCount = 0;
  if (!data.S16(0, contourCount)) return false;
  if (contourCount == -1) {
    std::vector<Component> components;
    if (ReadComponents(data, components) || components.size() < 2) return false;
    dots.first = {components[0].first, components[0].second};
    dots.second = {components[1].first, components[1].second};
    return true;
  }
  SimpleGlyph colon;
  if (contourCount != 2 || DecodeSimpleGlyph(data, colon)) return false;
  dots = LeftmostPoints(colon);
  return true;
}

}  // namespace

KolmFixed KolmCalculateFontAngle(KmemHandle font, uint8_t* angleKnown, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  const uint16_t colon = KolmFindGlyphIndexFromPSName(font, "colon", usn);
  if (KOLM_FAILED(usn)) return 0;
  KolmFixed angle = 0;
  std::vector<uint8_t> bytes;
  ColonPoints dots;
  if (colon != 0 && colon != 0xFFFF) {
    if (!ReadGlyph(font, colon, bytes, usn)) return 0;
    if (FindColonDots(bytes, dots)) {
      const bool firstIsUpper = dots.first.y >= dots.second.y;
      const KolmPoint& upper = firstIsUpper ? dots.first : dots.second;
      const KolmPoint& lower = firstIsUpper ? dots.second : dots.first;
      const KolmPoint vector = {upper.x - lower.x, upper.y - lower.y};
      KolmPolar polar = {0, 0};
      KolmPointToPolar(&vector, &polar, usn);
      if (KOLM_FAILED(usn)) return 0;
      angle = kRightAngle - polar.angle;
      if (angle >= -kUprightTolerance && angle <= kUprightTolerance) angle = 0;
    }
  }
  if (angleKnown) *angleKnown = 1;
  return angle;
}

KolmFixed KolmGetFDSCAngle(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> fdsc;
  if (!ReadWholeTable(font, kolm::tag::fdsc, fdsc, usn)) return 0;
  if (fdsc.size() != kFdscSize) {
    KOLM_FAIL(usn, kErrBadFdsc);
    return 0;
  }
  // Only the pairs that fit in the table are read, whatever its count says.
  const uint32_t count = std::min<uint32_t>(kolm::LoadU32(&fdsc[4]), kDescriptorCount);
  for (uint32_t i = 0; i < count; ++i) {
    if (kolm::LoadU32(&fdsc[8 + 8 * i]) == kolm::tag::slnt)
      return static_cast<KolmFixed>(kolm::LoadU32(&fdsc[12 + 8 * i]));
  }
  return 0;
}

uint8_t KolmMakeFdscTable(KmemHandle font, KolmFixed* angle, uint8_t* angleKnown, uint32_t options,
                          USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  Descriptors descriptors;
  const bool usedOS2 = ProcessOS2Table(font, descriptors, usn);
  if (KOLM_FAILED(usn)) return 0;
  if ((options & kKolmFdscWiderWhenNoOS2) && !usedOS2)
    descriptors.weight = descriptors.width = kWiderWithoutOS2;
  if (!(options & kKolmFdscAlphabetic)) {
    descriptors.nonAlphabetic = 1;
  } else {
    uint8_t known = angleKnown ? *angleKnown : 0;
    KolmFixed slant = angle ? *angle : 0;
    if (!known) {
      slant = KolmCalculateFontAngle(font, &known, usn);
      if (KOLM_FAILED(usn)) return 0;
      if (angle) *angle = slant;
      if (angleKnown) *angleKnown = known;
    }
    descriptors.slant = slant;
  }
  const std::vector<uint8_t> table = EncodeFdsc(descriptors);
  return KolmSetFontTable(font, 0, kolm::tag::fdsc, kFdscSize, table.data(), nullptr, usn);
}
