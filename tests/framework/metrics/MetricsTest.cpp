// Header and metrics tables: 'head' flags and date, long metrics, the extrema of added glyphs,
// the caret slope, the slant of the colon and 'fdsc'.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "FontTestSupport.h"
#include "GlyfTestFonts.h"
#include "TestSupport.h"

namespace {

using namespace glyftest;
using kolmtest::SfntTable;

// One degree as a 16.16 fixed-point number, so 12 * kDegree is 0x000C0000.
constexpr KolmFixed kDegree = 0x10000;

// Big-endian, as font tables are. The first byte is widened before the shift, since a value of
// 0x80 or more shifted by 24 would overflow a signed int.
uint32_t U32At(const Bytes& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}

using fonttest::TableOf;

// The handle points to a pointer to the record. Tests use the flag to show that a call which had
// nothing to do stored nothing.
bool Modified(KmemHandle font) { return reinterpret_cast<KolmFontRecord*>(*font)->modified; }

// 'hhea' or 'vhea' with the given long-metrics count and extrema.
Bytes MetricsHeader(uint16_t longCount, uint16_t advanceMax = 0, int16_t minLeft = 0,
                    int16_t minRight = 0, int16_t maxExtent = 0, size_t size = 36) {
  BigEndian h;
  // Ten bytes come before the extrema, which puts the largest advance at offset 10, the smallest
  // bearings at 12 and 14 and the extent at 16. Rise and run follow at 18 and 20, and the
  // long-metrics count fills the last two bytes, 34 and 35.
  h.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0);
  h.U16(advanceMax).U16(uint16_t(minLeft)).U16(uint16_t(minRight)).U16(uint16_t(maxExtent));
  h.U16(1).U16(0).Zeros(12).U16(longCount);
  Bytes bytes = h;
  // A size of 35 cuts the count in half, which makes the header one byte too short.
  bytes.resize(size, 0);
  return bytes;
}

// Long metrics (advance, bearing) followed by bare bearings.
Bytes LongMetrics(const std::vector<std::pair<uint16_t, int16_t>>& longs,
                  const std::vector<int16_t>& bearings) {
  // A long metric takes four bytes and a bare bearing two. The number of long ones is not stored
  // here, so it has to match the count given to MetricsHeader unless a test wants them to
  // disagree.
  BigEndian m;
  for (auto [advance, bearing] : longs) m.U16(advance).U16(uint16_t(bearing));
  for (int16_t bearing : bearings) m.U16(uint16_t(bearing));
  return m;
}

Bytes OS2(uint16_t version, uint16_t weight, uint16_t width, uint8_t familyType, size_t size) {
  BigEndian t;
  t.U16(version).U16(500).U16(weight).U16(width).Zeros(24).U8(familyType);
  // 33 bytes are written, with weight at 4, width at 6 and the PANOSE family at 32. The resize
  // pads with zeros to the size wanted.
  Bytes bytes = t;
  bytes.resize(size, 0);
  return bytes;
}

// An 8-byte header and five pairs of tag and value, 48 bytes in all. Five pairs are written
// whatever count is given, so a test can make the count disagree with the data.
Bytes Fdsc(KolmFixed slant, uint32_t count = 5) {
  BigEndian t;
  t.U32(0x00010000).U32(count);
  t.U32(Tag("wght")).U32(0x10000).U32(Tag("wdth")).U32(0x10000);
  t.U32(Tag("slnt")).U32(uint32_t(slant)).U32(Tag("opsz")).U32(0xC0000);
  t.U32(Tag("nalf")).U32(0);
  return t;
}

struct FdscValues {
  KolmFixed weight, width, slant, opticalSize;
  uint32_t nonAlphabetic;
};

// Insists on the five pairs in this fixed order. Each pair takes 8 bytes from offset 8 on, so the
// values stand at 12, 20, 28, 36 and 44.
FdscValues ReadFdsc(const Bytes& fdsc) {
  EXPECT_EQ(fdsc.size(), 48u);
  EXPECT_EQ(U32At(fdsc, 0), 0x00010000u);
  EXPECT_EQ(U32At(fdsc, 4), 5u);
  const char* tags[] = {"wght", "wdth", "slnt", "opsz", "nalf"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(U32At(fdsc, 8 + 8 * i),
              (uint32_t(uint8_t(tags[i][0])) << 24 | uint8_t(tags[i][1]) << 16 |
               uint8_t(tags[i][2]) << 8 | uint8_t(tags[i][3])));
  }
  return {KolmFixed(U32At(fdsc, 12)), KolmFixed(U32At(fdsc, 20)), KolmFixed(U32At(fdsc, 28)),
          KolmFixed(U32At(fdsc, 36)), U32At(fdsc, 44)};
}

// A square dot of 100 units with its lower-left corner at (x, y), as one contour.
std::vector<Point> Dot(int16_t x, int16_t y) {
  return {{x, y, true},
          {x, int16_t(y + 100), true},
          {int16_t(x + 100), int16_t(y + 100), true},
          {int16_t(x + 100), y, true}};
}

// The upper dot is written first, 400 units above the lower one. Moving it sideways by 85 gives a
// slant of atan(85 / 400), about 12 degrees. The end points 3 and 7 close the two contours of four
// points each.
Bytes ColonGlyph(int16_t upperShift) {
  std::vector<Point> points = Dot(int16_t(100 + upperShift), 400);
  std::vector<Point> lower = Dot(100, 0);
  points.insert(points.end(), lower.begin(), lower.end());
  return SimpleGlyph({3, 7}, points);
}

// 'post' 2.0 naming glyph 1 "colon" (a standard name).
Bytes PostWithColon() {
  BigEndian p;
  // The zeros complete the 32-byte header. Two glyphs follow with name indices 0 and 29, and 29 is
  // "colon" in the standard Macintosh order.
  p.U32(0x00020000).Zeros(28).U16(2).U16(0).U16(29);
  return p;
}

Bytes ColonFont(const Bytes& colon, std::vector<SfntTable> extra = {}) {
  extra.push_back({Tag("post"), PostWithColon()});
  // The colon has to be glyph 1, because that is the glyph PostWithColon names.
  return GlyphFont({Bytes{}, colon}, 0, extra);
}

TEST(MetricsHMTX, GlyphsPastTheLongMetricsShareTheLastAdvance) {
  MemoryFont f(
      GlyphFont({}, 0,
                {{Tag("hhea"), MetricsHeader(3)},
                 {Tag("hmtx"), LongMetrics({{500, 10}, {600, 20}, {700, 30}}, {40, 50, -60})}}));
  kolmtest::RecordingUSN r;
  // Three long metrics, so glyph 2 is the last with its own advance. Glyph 5 takes that advance,
  // 700, and the bare bearing at 5 - 3 = 2, which is -60.
  struct Case {
    uint32_t glyph;
    uint16_t advance;
    int16_t bearing;
  } cases[] = {{0, 500, 10}, {2, 700, 30}, {3, 700, 40}, {5, 700, -60}};
  for (const Case& c : cases) {
    KolmLongMetrics m = {0, 0};
    KolmGetHMTXMetrics(f.font(), c.glyph, &m, &r);
    EXPECT_EQ(m.advance, c.advance) << c.glyph;
    EXPECT_EQ(m.sideBearing, c.bearing) << c.glyph;
  }
  EXPECT_EQ(r.usn.code, 0);
  KolmLongMetrics m;
  // Glyph 6 would need a fourth bare bearing, and the table holds three.
  KolmGetHMTXMetrics(f.font(), 6, &m, &r);
  EXPECT_EQ(r.usn.code, -32);
  EXPECT_EQ(r.errors.size(), 1u);
}

TEST(MetricsHMTX, BadHeadersAndTablesGiveTheirCodes) {
  // In the horizontal cases a missing or short header gives -31 and a count that does not fit the
  // metrics gives -32. A count of 2 needs 8 bytes and the table has 4, and a count of 0 leaves no
  // advance to share. The vertical cases answer -68 for both kinds of fault.
  struct Case {
    std::vector<SfntTable> tables;
    bool vertical;
    int32_t code;
  } cases[] = {
      {{{Tag("hhea"), MetricsHeader(1, 0, 0, 0, 0, 35)}, {Tag("hmtx"), LongMetrics({{1, 1}}, {})}},
       false,
       -31},
      {{{Tag("hmtx"), LongMetrics({{1, 1}}, {})}}, false, -31},
      {{{Tag("hhea"), MetricsHeader(0)}, {Tag("hmtx"), LongMetrics({{1, 1}}, {})}}, false, -32},
      {{{Tag("hhea"), MetricsHeader(2)}, {Tag("hmtx"), LongMetrics({{1, 1}}, {})}}, false, -32},
      {{{Tag("vmtx"), LongMetrics({{1, 1}}, {})}}, true, -68},
      {{{Tag("vhea"), MetricsHeader(2)}, {Tag("vmtx"), LongMetrics({{1, 1}}, {})}}, true, -68},
  };
  for (const Case& c : cases) {
    MemoryFont f(kolmtest::BuildSfnt(c.tables));
    USNBlock usn;
    ClearUSN(&usn);
    KolmLongMetrics m;
    if (c.vertical)
      KolmGetVMTXMetrics(f.font(), 1, &m, &usn);
    else
      KolmGetHMTXMetrics(f.font(), 1, &m, &usn);
    EXPECT_EQ(usn.code, c.code);
  }
}

TEST(MetricsVMTX, AdvanceHeightAndTopSideBearing) {
  MemoryFont f(kolmtest::BuildSfnt(
      {{Tag("vhea"), MetricsHeader(1)}, {Tag("vmtx"), LongMetrics({{1000, 80}}, {90})}}));
  USNBlock usn;
  ClearUSN(&usn);
  KolmLongMetrics m;
  // The only long metric belongs to glyph 0, so glyph 1 shares its advance of 1000 and takes the
  // bare bearing 90.
  KolmGetVMTXMetrics(f.font(), 1, &m, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(m.advance, 1000);
  EXPECT_EQ(m.sideBearing, 90);
}

TEST(MetricsHead, FlagsGoIntoHeadOrBhedAndNeitherIsNoError) {
  MemoryFont bhed(kolmtest::BuildSfnt({{Tag("bhed"), kolmtest::HeadTable(1000)}}));
  kolmtest::RecordingUSN r;
  EXPECT_EQ(KolmAddHeadFlags(bhed.font(), 0x0009, &r), 1);
  EXPECT_EQ(KolmAddHeadFlags(bhed.font(), 0x0100, &r), 1);
  Bytes table = TableOf(bhed.font(), "bhed");
  // The flags are at offset 16. The second call adds its bit to the first ones, 0x0009 | 0x0100 =
  // 0x0109, and does not replace them.
  EXPECT_EQ(table[16], 0x01);
  EXPECT_EQ(table[17], 0x09);

  MemoryFont neither(kolmtest::BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1)}}));
  EXPECT_EQ(KolmAddHeadFlags(neither.font(), 1, &r), 0);
  EXPECT_FALSE(Modified(neither.font()));
  EXPECT_EQ(r.usn.code, 0);

  Bytes shortHead = kolmtest::HeadTable(1000);
  // One byte short of the 54 that a 'head' table has.
  shortHead.pop_back();
  MemoryFont bad(kolmtest::BuildSfnt({{Tag("head"), shortHead}}));
  EXPECT_EQ(KolmAddHeadFlags(bad.font(), 1, &r), 0);
  EXPECT_EQ(r.usn.code, -27);
}

TEST(MetricsHead, ModifiedDateIsNowInAll64Bits) {
  MemoryFont f(kolmtest::BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)}}));
  USNBlock usn;
  ClearUSN(&usn);
  KolmUpdateHeadModifiedDate(f.font(), &usn);
  ASSERT_EQ(usn.code, 0);
  Bytes head = TableOf(f.font(), "head");
  ASSERT_EQ(head.size(), 54u);
  // The modified date is at offset 28 as a signed 64-bit number, high half first. It counts
  // seconds from 1904, and 2082844800 is the distance from there to the Unix epoch.
  const int64_t written = (int64_t(U32At(head, 28)) << 32) | U32At(head, 32);
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count() +
                      2082844800;
  // The clock is read after the call, so the stored date can't lie ahead of it. Five seconds are
  // allowed for a slow run.
  EXPECT_LE(written, now);
  EXPECT_GE(written, now - 5);
}

TEST(MetricsExtrema, SelectorOutsideTheRangeReadsNothing) {
  MemoryFont f(kolmtest::BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1)}}));
  kolmtest::RecordingUSN r;
  // 0 and 48 lie just outside the accepted range, whose ends 1 and 47 are used elsewhere in these
  // tests.
  EXPECT_EQ(KolmCheckHHEAAndMAXPTables(f.font(), 0, &r), 0);
  EXPECT_EQ(KolmCheckHHEAAndMAXPTables(f.font(), 48, &r), 0);
  EXPECT_EQ(KolmCheckHHEAAndMAXPTables(f.font(), 1, &r), 0);  // no 'addg'
  EXPECT_EQ(r.usn.code, 0);
}

// The box fills bytes 2 to 9 of a glyph, after its contour count. The glyph is taken by value, so
// the caller's bytes stay as they are.
Bytes WithBounds(Bytes glyph, int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
  int16_t values[4] = {xMin, yMin, xMax, yMax};
  for (int i = 0; i < 4; ++i) {
    glyph[2 + 2 * i] = uint8_t(uint16_t(values[i]) >> 8);
    glyph[3 + 2 * i] = uint8_t(values[i]);
  }
  return glyph;
}

TEST(MetricsExtrema, AddedGlyphsRaiseHheaAndMaxpButNeverNarrowThem) {
  Bytes triangle =
      WithBounds(SimpleGlyph({2}, {{0, 0, true}, {100, 0, true}, {50, 200, true}}), 0, 0, 100, 200);
  // The box is 150 wide although the shifted triangle is only 100. The expected numbers below use
  // 150, so they hold only if the width comes from the glyph's header and not from its points.
  Bytes composite = WithBounds(CompositeGlyph({{1, 50, 0, false}}), 50, 0, 200, 200);
  BigEndian addg;
  addg.U32(0).U16(1).U32(0).U16(2);
  // The composite is glyph 2, past the two long metrics. It shares the advance 800 and has the
  // bearing -7, the smallest of all. Its right bearing is 800 + 7 - 150 = 657, below the stored
  // 1000, and its extent is 143, above the stored 50.
  MemoryFont f(GlyphFont({Bytes{}, triangle, composite}, 0,
                         {{Tag("addg"), addg},
                          {Tag("hhea"), MetricsHeader(2, 700, 0, 1000, 50)},
                          {Tag("hmtx"), LongMetrics({{500, 0}, {800, -5}}, {-7})}}));
  kolmtest::RecordingUSN r;
  EXPECT_EQ(KolmCheckHHEAAndMAXPTables(f.font(), 1, &r), 1);
  ASSERT_EQ(r.usn.code, 0);
  Bytes hhea = TableOf(f.font(), "hhea");
  EXPECT_EQ((hhea[10] << 8) | hhea[11], 800);
  EXPECT_EQ(int16_t((hhea[12] << 8) | hhea[13]), -7);
  EXPECT_EQ(int16_t((hhea[14] << 8) | hhea[15]),
            800 + 7 - 150);  // the composite's, past the long metrics
  EXPECT_EQ(int16_t((hhea[16] << 8) | hhea[17]), -7 + 150);
  Bytes maxp = TableOf(f.font(), "maxp");
  // Offsets 10 and 12 are the limits for composite glyphs. The composite's single component is the
  // triangle, which brings 3 points and 1 contour.
  EXPECT_EQ((maxp[10] << 8) | maxp[11], 3);  // points
  EXPECT_EQ((maxp[12] << 8) | maxp[13], 1);  // contours
  EXPECT_EQ((maxp[28] << 8) | maxp[29], 1);  // components
  EXPECT_EQ(KolmCheckHHEAAndMAXPTables(f.font(), 47, &r), 0);
  EXPECT_EQ(r.usn.code, 0);
}

TEST(MetricsAngle, ColonSlantIsMeasuredBetweenItsDots) {
  struct Case {
    int16_t shift;
    double degrees;
  } cases[] = {{0, 0}, {14, 0}, {-14, 0}, {85, 12.0}, {-85, -12.0}};
  // A shift of 14 gives atan(14 / 400), about 2 degrees, and still counts as upright. Such a small
  // lean must come back as exactly 0 and not just near it, which the last check makes sure of.
  for (const Case& c : cases) {
    MemoryFont f(ColonFont(ColonGlyph(c.shift)));
    kolmtest::RecordingUSN r;
    uint8_t known = 0;
    KolmFixed angle = KolmCalculateFontAngle(f.font(), &known, &r);
    EXPECT_EQ(r.usn.code, 0);
    EXPECT_EQ(known, 1);
    EXPECT_NEAR(angle / 65536.0, c.degrees, 0.1) << c.shift;
    if (c.degrees == 0) {
      EXPECT_EQ(angle, 0);
    }
  }
}

TEST(MetricsAngle, CompositeColonUsesItsComponentOffsetsAndOddColonsAreUpright) {
  Bytes dot = SimpleGlyph({3}, Dot(0, 0));
  // The same dot placed twice, at (0, 0) and (85, 400), gives the slope of the simple glyph. Here
  // the lower dot comes first, and the angle still has to be positive.
  std::vector<Bytes> glyphs = {Bytes{}, CompositeGlyph({{2, 0, 0, true}, {2, 85, 400, true}}), dot};
  MemoryFont composite(GlyphFont(glyphs, 0, {{Tag("post"), PostWithColon()}}));
  USNBlock usn;
  ClearUSN(&usn);
  uint8_t known = 0;
  EXPECT_NEAR(KolmCalculateFontAngle(composite.font(), &known, &usn) / 65536.0, 12.0, 0.1);

  // One component, one contour, no glyph data, no colon at all: upright, no error.
  MemoryFont oneComponent(GlyphFont({Bytes{}, CompositeGlyph({{2, 85, 400, true}}), dot}, 0,
                                    {{Tag("post"), PostWithColon()}}));
  MemoryFont oneContour(ColonFont(dot));
  MemoryFont empty(ColonFont(Bytes{}));
  MemoryFont noPost(GlyphFont({Bytes{}, ColonGlyph(85)}));
  for (KmemHandle font : {oneComponent.font(), oneContour.font(), empty.font(), noPost.font()}) {
    // Reset for each font, so that every call has to report its angle as known, even where there
    // was nothing to measure.
    known = 0;
    EXPECT_EQ(KolmCalculateFontAngle(font, &known, &usn), 0);
    EXPECT_EQ(known, 1);
  }
  EXPECT_EQ(usn.code, 0);
}

TEST(MetricsFdsc, WeightAndWidthFromOS2Classes) {
  // Weight class 7 gives 1.25 and width class 3 gives 0.75. A class of 0 gives the normal 1.0, and
  // 12 is held at the value for 9, which is 2.0. A weight of 400 is taken as class 4, or 0.875.
  // Version 3 with weight 700 stays at 1.0.
  struct Case {
    uint16_t version, weight, width;
    size_t size;
    KolmFixed expectedWeight, expectedWidth;
  } cases[] = {
      {0, 7, 3, 78, 0x00014000, 0x0000C000},
      {0, 0, 0, 68, 0x00010000, 0x00010000},
      {0, 12, 12, 86, 0x00020000, 0x00020000},
      {0, 400, 5, 96, 0x0000E000, 0x00010000},  // the 100-900 scale counts in hundreds
      {0, 900, 9, 100, 0x00020000, 0x00020000},
      {3, 700, 5, 96, 0x00010000, 0x00010000},  // only version 0 is read
  };
  for (const Case& c : cases) {
    MemoryFont f(
        kolmtest::BuildSfnt({{Tag("OS/2"), OS2(c.version, c.weight, c.width, 2, c.size)}}));
    kolmtest::RecordingUSN r;
    KolmFixed angle = 0;
    uint8_t known = 1;
    EXPECT_EQ(KolmMakeFdscTable(f.font(), &angle, &known, kKolmFdscAlphabetic, &r), 1);
    EXPECT_EQ(r.usn.code, 0);
    FdscValues v = ReadFdsc(TableOf(f.font(), "fdsc"));
    EXPECT_EQ(v.weight, c.expectedWeight) << c.weight;
    EXPECT_EQ(v.width, c.expectedWidth) << c.width;
    EXPECT_EQ(v.slant, 0);
    EXPECT_EQ(v.opticalSize, 12 * 0x10000);
    EXPECT_EQ(v.nonAlphabetic, 0u);
  }
}

TEST(MetricsFdsc, OptionsPictorialFontsAndShortOS2) {
  {
    MemoryFont f(kolmtest::BuildSfnt({{Tag("OS/2"), OS2(0, 7, 3, 5, 78)}}));
    USNBlock usn;
    ClearUSN(&usn);
    // An angle marked as known is used as it is, without a look at the colon, which this font does
    // not have.
    KolmFixed angle = 7 * kDegree;
    uint8_t known = 1;
    KolmMakeFdscTable(f.font(), &angle, &known, kKolmFdscAlphabetic, &usn);
    FdscValues v = ReadFdsc(TableOf(f.font(), "fdsc"));
    EXPECT_EQ(v.slant, 7 * kDegree);
    EXPECT_EQ(v.nonAlphabetic, 1u);  // PANOSE family 5
    // Made again without the option. The slant is now stored as 0 although the angle passed is
    // still 7 degrees, while the family type goes on deciding the non-alphabetic value.
    KolmMakeFdscTable(f.font(), &angle, &known, 0, &usn);
    v = ReadFdsc(TableOf(f.font(), "fdsc"));
    EXPECT_EQ(v.slant, 0);
    EXPECT_EQ(v.nonAlphabetic, 1u);
    EXPECT_EQ(usn.code, 0);
  }
  {
    MemoryFont f(kolmtest::BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1)}}));
    USNBlock usn;
    ClearUSN(&usn);
    KolmFixed angle = 0;
    uint8_t known = 1;
    KolmMakeFdscTable(f.font(), &angle, &known, kKolmFdscWiderWhenNoOS2 | kKolmFdscAlphabetic,
                      &usn);
    FdscValues v = ReadFdsc(TableOf(f.font(), "fdsc"));
    // 0x12000 is 1.125, used for weight and width when the option is set and there is no 'OS/2' to
    // read.
    EXPECT_EQ(v.weight, 0x00012000);
    EXPECT_EQ(v.width, 0x00012000);
    EXPECT_EQ(v.nonAlphabetic, 0u);
  }
  {
    // 60 bytes are too few, while a table of 68 is accepted in the test above. The call fails
    // before anything is stored, so no 'fdsc' appears.
    MemoryFont f(kolmtest::BuildSfnt({{Tag("OS/2"), OS2(0, 7, 3, 2, 60)}}));
    USNBlock usn;
    ClearUSN(&usn);
    KolmFixed angle = 0;
    uint8_t known = 1;
    EXPECT_EQ(KolmMakeFdscTable(f.font(), &angle, &known, 0, &usn), 0);
    EXPECT_EQ(usn.code, -28);
    EXPECT_TRUE(TableOf(f.font(), "fdsc").empty());
  }
}

TEST(MetricsFdsc, UnknownAngleIsMeasuredAndHandedBack) {
  MemoryFont f(ColonFont(ColonGlyph(85)));
  USNBlock usn;
  ClearUSN(&usn);
  KolmFixed angle = 0;
  uint8_t known = 0;
  EXPECT_EQ(KolmMakeFdscTable(f.font(), &angle, &known, kKolmFdscAlphabetic, &usn), 1);
  EXPECT_EQ(known, 1);
  EXPECT_NEAR(angle / 65536.0, 12.0, 0.1);
  // The stored slant, the angle handed back and the one read again later must be the same number,
  // not merely close, since all three come from one measurement.
  EXPECT_EQ(ReadFdsc(TableOf(f.font(), "fdsc")).slant, angle);
  EXPECT_EQ(KolmGetFDSCAngle(f.font(), &usn), angle);
  EXPECT_EQ(usn.code, 0);
}

TEST(MetricsFdsc, SlantIsReadOnlyFromA48ByteTable) {
  // A count of 2 ends the search before 'slnt'. A count of 900 must not lead past the five pairs
  // the table holds, and 'slnt' is found among them. 47 bytes are refused, with the same code as a
  // missing table.
  struct Case {
    Bytes fdsc;
    KolmFixed angle;
    int32_t code;
  } cases[] = {{Fdsc(-5 * kDegree), -5 * kDegree, 0},
               {Fdsc(3 * kDegree, 2), 0, 0},  // 'slnt' is the third pair, past the count
               {Fdsc(3 * kDegree, 900), 3 * kDegree, 0},
               {Bytes(47), 0, -28}};
  for (const Case& c : cases) {
    MemoryFont f(kolmtest::BuildSfnt({{Tag("fdsc"), c.fdsc}}));
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmGetFDSCAngle(f.font(), &usn), c.angle);
    EXPECT_EQ(usn.code, c.code);
  }
  MemoryFont none(kolmtest::BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1)}}));
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmGetFDSCAngle(none.font(), &usn), 0);
  EXPECT_EQ(usn.code, -28);
}

TEST(MetricsCaret, UprightFontWithAnUprightCaretStoresNothing) {
  MemoryFont f(kolmtest::BuildSfnt({{Tag("fdsc"), Fdsc(0)}, {Tag("hhea"), MetricsHeader(1)}}));
  USNBlock usn;
  ClearUSN(&usn);
  // A slant of 0 and the caret 1 over 0 already agree, so the result is 0 and the font stays
  // unmodified.
  EXPECT_EQ(KolmFixHHEAAngle(f.font(), &usn), 0);
  EXPECT_EQ(usn.code, 0);
  EXPECT_FALSE(Modified(f.font()));
}

TEST(MetricsCaret, SlantSetsRiseAndRunAndAMissingFdscIsMade) {
  Bytes leaning = MetricsHeader(1);
  MemoryFont f(kolmtest::BuildSfnt({{Tag("fdsc"), Fdsc(12 * kDegree)}, {Tag("hhea"), leaning}}));
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmFixHHEAAngle(f.font(), &usn), 1);
  ASSERT_EQ(usn.code, 0);
  Bytes hhea = TableOf(f.font(), "hhea");
  const double radians = 12 * M_PI / 180;
  // Rise and run are the cosine and sine scaled by 32768. For 12 degrees that is about 32052 and
  // 6813, and the tolerance of 3 leaves room for fixed-point rounding.
  EXPECT_NEAR((hhea[18] << 8) | hhea[19], 32768 * std::cos(radians), 3);
  EXPECT_NEAR((hhea[20] << 8) | hhea[21], 32768 * std::sin(radians), 3);

  // No 'fdsc': one is made (upright), and a caret that is not upright is set upright.
  leaning[18] = 0x12;
  // The rise now reads 0x1201 with a run of 0. It has to come back as exactly 1 and 0.
  MemoryFont bare(kolmtest::BuildSfnt({{Tag("hhea"), leaning}}));
  EXPECT_EQ(KolmFixHHEAAngle(bare.font(), &usn), 1);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(ReadFdsc(TableOf(bare.font(), "fdsc")).slant, 0);
  hhea = TableOf(bare.font(), "hhea");
  EXPECT_EQ((hhea[18] << 8) | hhea[19], 1);
  EXPECT_EQ((hhea[20] << 8) | hhea[21], 0);
}

}  // namespace
