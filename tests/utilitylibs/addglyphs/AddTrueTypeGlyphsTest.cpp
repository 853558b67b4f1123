// AddTrueTypeGlyphs on real test fonts and SfntBuilder fixtures: the composite written and placed,
// and every table that follows the glyph count, the outlines or the metrics; a failure part-way
// leaves the font as it was.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include "AddGlyphsFixture.h"

using namespace addglyphs;
using kolmtest::Tag;

namespace {

Bytes GlyphBytes(const FontFile& file, uint16_t glyph) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemPtr data = KolmGetTTGlyphData(file.font(), glyph, &usn);
  if (!data) return {};
  Bytes bytes(data, data + KmemGetPtrSize(data, &usn));
  KmemDisposePtr(data, &usn);
  return bytes;
}

KolmLongMetrics Metrics(const FontFile& file, uint32_t glyph, bool vertical = false) {
  USNBlock usn;
  ClearUSN(&usn);
  KolmLongMetrics m{};
  vertical ? KolmGetVMTXMetrics(file.font(), glyph, &m, &usn)
           : KolmGetHMTXMetrics(file.font(), glyph, &m, &usn);
  return m;
}

std::string GlyphName(const FontFile& file, uint16_t glyph) {
  USNBlock usn;
  ClearUSN(&usn);
  char name[256] = "";
  KolmGetGlyphName(file.font(), glyph, name, &usn);
  return name;
}

// The unscaled control box of the glyph as FreeType reads it from the file; empty when FreeType
// cannot open the font or load the glyph.
std::vector<long> FreeTypeBox(const std::string& path, unsigned glyph) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::vector<long> box;
  if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0 &&
      FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) == 0) {
    FT_BBox b;
    FT_Outline_Get_CBox(&face->glyph->outline, &b);
    box = {b.xMin, b.yMin, b.xMax, b.yMax};
  }
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
  return box;
}

TEST(AddTrueTypeGlyphs, AddsTheListedCompositeToARealFont) {
  FontFile file("TestGLYFOne.ttf");
  KolmFileRef ref{};
  std::snprintf(ref.path, sizeof ref.path, "%s", kolmtest::DataPath("adds/two-pieces.txt").c_str());
  kolmtest::RecordingUSN usn;
  List list(MakeAddsList(&ref, file.font(), &usn));
  ASSERT_TRUE(list.get()) << usn.usn.code;
  EXPECT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 0, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  file.Reopen();
  EXPECT_EQ(file.GlyphCount(), 5u);
  EXPECT_EQ(GlyphName(file, 4), "gnew");
  EXPECT_EQ(GlyphBytes(file, 4), (Bytes{0xFF, 0xFF, 0x00, 0x1E, 0xFF, 0x3D, 0x01, 0xF2, 0x02, 0xF8,
                                        0x00, 0x27, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x07, 0x00, 0x02, 0x00, 0x64, 0xFF, 0xEC}));
  EXPECT_EQ(FreeTypeBox(file.path(), 4), (std::vector<long>{30, -195, 498, 760}));
  const KolmLongMetrics m = Metrics(file, 4);
  EXPECT_EQ(m.advance, 533);
  EXPECT_EQ(m.sideBearing, 30);
  const Bytes maxp = file.Table(Tag("maxp"));
  EXPECT_EQ(U16(maxp, 10), 80);  // maxCompositePoints
  EXPECT_EQ(U16(maxp, 12), 4);   // maxCompositeContours
  EXPECT_EQ(U16(maxp, 28), 4);   // maxComponentElements
  EXPECT_EQ(U16(file.Table(Tag("head")), 50), 0);  // 'loca' stays short
}

// The resolved offsets of component k of entry 0 after adding the text.
struct Placed {
  const char* text;
  int16_t x, y;
};

TEST(AddTrueTypeGlyphs, PlacesComponentsByZoneLinkAndReference) {
  const Placed cases[] = {
      {"a 2\nbase 0 0\nmark 2 3 -z\n", 150, -200},        // left edges, centred
      {"a 2\nbase 0 0\nmark 5 0 -z -g\n", 700, 0},        // right of the base with the gap
      {"a 2\nbase 0 0\nmark 12 4 -z\n", 50, 100},         // between zones 1 and 2; tops
      {"a 2\nbase 0 0\nmark 1 1 -z\n", -50, -600},        // left of and below
      {"a 2\nbase 0 0\nmark 0 10 -l\n", 600, 0},          // after the base's advance
      {"a 3\nbase 0 0\nmark 0 0 -s 1\nmark 5 2 -z -r1\n", 200, 0},  // against component 1
      {"a 2\nbase 0 0\nmark 45 0 -z\n", 550, 0},          // between zones 4 and 5
  };
  for (const Placed& c : cases) {
    FontFile file(GlyfFont(ThreeGlyphs()));
    kolmtest::RecordingUSN usn;
    List list(MakeAddsListFromString(c.text, file.font(), &usn));
    ASSERT_TRUE(list.get()) << c.text;
    EXPECT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 0, &usn), 1) << c.text;
    const int k = list.entry(0).componentCount - 1;
    const int16_t x = list.entry(0).deltaX[k], y = list.entry(0).deltaY[k];
    EXPECT_EQ(x, c.x) << c.text;
    EXPECT_EQ(y, c.y) << c.text;
    // The composite record carries the same offsets.
    const Bytes glyph = GlyphBytes(file, 3);
    size_t at = 10;
    for (int j = 0; j < k; ++j) at += 8 + ((U16(glyph, at) & 0x0008) ? 2 : 0);
    EXPECT_EQ(S16(glyph, at + 4), x) << c.text;
    EXPECT_EQ(S16(glyph, at + 6), y) << c.text;
  }
}

TEST(AddTrueTypeGlyphs, SlantShiftsZonePlacementByItsHeight) {
  FontFile file(GlyfFont(ThreeGlyphs()));
  kolmtest::RecordingUSN usn;
  List list(MakeAddsListFromString("a 2\nbase 0 0\nmark 2 3 -z\n", file.font(), &usn));
  ASSERT_TRUE(list.get());
  EXPECT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 45 << 16, &usn), 1);
  // 150 + (-200) x tan 45 degrees.
  EXPECT_NEAR(list.entry(0).deltaX[1], -50, 1);
  EXPECT_EQ(list.entry(0).deltaY[1], -200);
}

TEST(AddTrueTypeGlyphs, BoundsScalesAndMaximaOfTheComposite) {
  FontFile file(GlyfFont(ThreeGlyphs()));
  int32_t code = 0;
  // The empty .notdef adds no box; the base is boxed as drawn, at half its size: 725 to 975
  // across and 20 to 370 up.
  ASSERT_EQ(AddText(file.font(), "a 3 -c\n.notdef 0 0\nbase 700 20 -s 0.5\nmark 0 0 -s 1\n", code), 1);
  ASSERT_EQ(code, 0);
  const Bytes glyph = GlyphBytes(file, 3);
  EXPECT_EQ(Bytes(glyph.begin(), glyph.begin() + 10),
            (Bytes{0xFF, 0xFF, 0xFF, 0x9C, 0x00, 0x14, 0x03, 0xCF, 0x02, 0x58}));  // -100 20 975 600
  EXPECT_EQ(U16(glyph, 18), 0x0027 | 0x0008);
  EXPECT_EQ(U16(glyph, 26), 0x2000);
  EXPECT_EQ(U16(glyph, 28), 0x0007 | 0x0008);
  const Bytes maxp = file.Table(Tag("maxp"));
  EXPECT_EQ(U16(maxp, 10), 1 + 3 + 3);  // the empty glyph counts one point
  EXPECT_EQ(U16(maxp, 12), 2);
  EXPECT_EQ(U16(maxp, 28), 3);
  EXPECT_EQ(U16(maxp, 30), 1);  // maxComponentDepth
  // Combined advance: 600 + 700 from the base; the side bearing is the box's left edge; the
  // 'hhea' maxima are those of every glyph now, and the 'head' box holds them all.
  EXPECT_EQ(Metrics(file, 3).advance, 1300);
  EXPECT_EQ(Metrics(file, 3).sideBearing, -100);
  const Bytes hhea = file.Table(Tag("hhea"));
  EXPECT_EQ(U16(hhea, 10), 1300);       // advanceWidthMax
  EXPECT_EQ(S16(hhea, 12), -100);       // minLeftSideBearing
  EXPECT_EQ(S16(hhea, 14), -100);       // minRightSideBearing: the mark's 0 + 100 - 200
  EXPECT_EQ(S16(hhea, 16), -100 + 1075);  // xMaxExtent
  const Bytes head = file.Table(Tag("head"));
  EXPECT_EQ((std::vector<int16_t>{S16(head, 36), S16(head, 38), S16(head, 40), S16(head, 42)}),
            (std::vector<int16_t>{-100, 0, 975, 700}));
  file.Close(true);
  EXPECT_EQ(FreeTypeBox(file.path(), 3), (std::vector<long>{-100, 20, 975, 600}));
  EXPECT_EQ(U16(hhea, 34), 4);
}

TEST(AddTrueTypeGlyphs, SideBearingAndAdvanceStaySigned) {
  FontFile file(GlyfFont(ThreeGlyphs()));
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "z 1 -z\nbase 0 0\nneg 2 -c\nmark 0 0\nmark -300 0 -s 1\n", code), 1);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(Metrics(file, 3).advance, 550);
  EXPECT_EQ(Metrics(file, 3).sideBearing, 0);
  EXPECT_EQ(Metrics(file, 4).advance, 0);
}

TEST(AddTrueTypeGlyphs, ShortLocaPastItsReachBecomesLong) {
  std::vector<FixtureGlyph> glyphs = ThreeGlyphs();
  Bytes big = SimpleGlyph(0, 0, 10, 10);
  big.resize(0x1FFF0 - 30 - 30, 0);
  glyphs.push_back({"big", big, 100, 0});
  FontFile file(GlyfFont(glyphs));
  const Bytes before = file.Table(Tag("loca"));
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "a 1\nbase 0 0\nb 1\nmark 0 0\n", code), 1);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(U16(file.Table(Tag("head")), 50), 1);
  const Bytes loca = file.Table(Tag("loca"));
  ASSERT_EQ(loca.size(), 4u * 7);
  for (size_t g = 0; g < 5; ++g) EXPECT_EQ(U32(loca, 4 * g), 2u * U16(before, 2 * g)) << g;
  const uint32_t end = 2u * U16(before, 8);
  EXPECT_EQ(U32(loca, 20), end + 18);
  EXPECT_EQ(U32(loca, 24), end + 36);
  file.Reopen();
  EXPECT_EQ(GlyphBytes(file, 5).size(), 18u);
  EXPECT_EQ(FreeTypeBox(file.path(), 5), (std::vector<long>{-100, 500, 100, 600}));
}

TEST(AddTrueTypeGlyphs, NewGlyphsFollowTheLastOldGlyph) {
  // Four bytes behind the last glyph that no glyph owns: the new glyph starts where the last old
  // one ends, which keeps that glyph's length.
  std::vector<kolmtest::SfntTable> tables = GlyfFont(ThreeGlyphs());
  for (auto& t : tables)
    if (t.tag == Tag("glyf")) t.bytes.insert(t.bytes.end(), {0, 0, 0, 0});
  FontFile file(tables);
  const size_t end = file.Table(Tag("glyf")).size() - 4;
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "a 1\nbase 0 0\n", code), 1);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(file.Table(Tag("glyf")).size(), end + 18);
  const Bytes loca = file.Table(Tag("loca"));
  EXPECT_EQ(2u * U16(loca, 6), end);
  EXPECT_EQ(2u * U16(loca, 8), end + 18);
  EXPECT_EQ(GlyphBytes(file, 2).size(), 30u);
}

// A 'gvar' of 16-bit offsets whose variation data starts just below 64 KB: shared tuples of one
// axis fill the space, and glyph 2 has 4 bytes of data.
Bytes NearFullGvar() {
  constexpr uint16_t kShared = 32753;
  kolmtest::BigEndian b;
  const uint32_t arrayEnd = 20 + 2 * 4;
  b.U16(1).U16(0).U16(1).U16(kShared).U32(arrayEnd).U16(3).U16(0).U32(arrayEnd + 2 * kShared);
  b.U16(0).U16(0).U16(0).U16(2);
  for (uint16_t i = 0; i < kShared; ++i) b.U16(i);
  b.U32(0xA1B2C3D4);
  return b;
}

TEST(AddTrueTypeGlyphs, GvarNearItsShortReachBecomesLong) {
  const Bytes old = NearFullGvar();
  FontFile file(GlyfFont(ThreeGlyphs(), {{Tag("gvar"), old}}));
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "a 1\nbase 0 0\n", code), 1);
  ASSERT_EQ(code, 0);
  const Bytes gvar = file.Table(Tag("gvar"));
  EXPECT_EQ(U16(gvar, 12), 4);                   // glyphCount
  EXPECT_EQ(U16(gvar, 14) & 1, 1);               // long offsets
  EXPECT_EQ(U32(gvar, 8), 20u + 4 * 5);          // shared tuples behind the longer array
  EXPECT_EQ(U32(gvar, 16), U32(old, 16) + 12);
  const uint32_t offsets[] = {0, 0, 0, 4, 4};    // the new glyph repeats the last offset
  for (size_t g = 0; g < 5; ++g) EXPECT_EQ(U32(gvar, 20 + 4 * g), offsets[g]) << g;
  EXPECT_TRUE(std::equal(old.begin() + 28, old.end(), gvar.begin() + 40, gvar.end()));
}

TEST(AddTrueTypeGlyphs, MetricsBecomeFullInBothDirections) {
  FontFile file("TestGVAROne.ttf");
  ASSERT_EQ(U16(file.Table(Tag("hhea")), 34), 2);
  const uint32_t n = file.GlyphCount();
  std::vector<KolmLongMetrics> h, v;
  for (uint32_t g = 0; g < n; ++g) {
    h.push_back(Metrics(file, g));
    v.push_back(Metrics(file, g, true));
  }
  kolmtest::RecordingUSN usn;
  List list(QuickMakeAddsList("added", 0, 1, 0, 0, &usn));
  ASSERT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 0, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  file.Reopen();
  EXPECT_EQ(U16(file.Table(Tag("hhea")), 34), n + 1);
  EXPECT_EQ(U16(file.Table(Tag("vhea")), 34), n + 1);
  EXPECT_EQ(file.Table(Tag("hmtx")).size(), 4u * (n + 1));
  EXPECT_EQ(file.Table(Tag("vmtx")).size(), 4u * (n + 1));
  for (uint32_t g = 0; g < n; ++g) {
    EXPECT_EQ(Metrics(file, g).advance, h[g].advance) << g;
    EXPECT_EQ(Metrics(file, g).sideBearing, h[g].sideBearing) << g;
    EXPECT_EQ(Metrics(file, g, true).advance, v[g].advance) << g;
    EXPECT_EQ(Metrics(file, g, true).sideBearing, v[g].sideBearing) << g;
  }
  EXPECT_EQ(Metrics(file, n).advance, h[1].advance);
  EXPECT_EQ(Metrics(file, n, true).advance, v[1].advance);
}

TEST(AddTrueTypeGlyphs, VerticalMetricsDeviceHeightsAndMaxima) {
  Bytes vmtx = kolmtest::BigEndian().U16(1000).U16(100).U16(1000).U16(300).U16(1000).U16(400);
  Bytes vdmx = kolmtest::BigEndian().U16(0).U16(1).U32(8).U8(10).U8(10).U8(10).U8(10).U8(10).Zeros(3);
  FontFile file(GlyfFont(ThreeGlyphs(), {{Tag("vhea"), HheaTable(3)}, {Tag("vmtx"), vmtx},
                                         {Tag("vdmx"), vdmx}}));
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "v 2 -c\nbase 0 0\nmark 0 500 -s 1\n", code), 1);
  ASSERT_EQ(code, 0);
  // Combined advance: the mark's 1000 raised by its 500. The box spans 0 to 1100: the base's
  // vertical origin (its top 700 and bearing 300) lies 100 below the new top.
  EXPECT_EQ(Metrics(file, 3, true).advance, 1500);
  EXPECT_EQ(Metrics(file, 3, true).sideBearing, -100);
  const Bytes vhea = file.Table(Tag("vhea"));
  EXPECT_EQ(U16(vhea, 34), 4);
  EXPECT_EQ(U16(vhea, 10), 1500);        // advanceHeightMax
  EXPECT_EQ(S16(vhea, 16), -100 + 1100);  // yMaxExtent
  EXPECT_EQ(file.Table(Tag("vdmx")), (Bytes{0, 0, 0, 1, 0, 0, 0, 8, 10, 10, 10, 10, 10, 15, 0, 0}));
}

TEST(AddTrueTypeGlyphs, NewGvarOffsetRepeatsTheLastOne) {
  FontFile file("TestGVARFour.ttf");
  const Bytes before = file.Table(Tag("gvar"));
  const uint32_t n = file.GlyphCount();
  ASSERT_EQ(U16(before, 12), n);
  const bool wide = U16(before, 14) & 1;
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "a 1\n1 0 0\n", code), 1);
  ASSERT_EQ(code, 0);
  const Bytes gvar = file.Table(Tag("gvar"));
  EXPECT_EQ(U16(gvar, 12), n + 1);
  auto offset = [&](const Bytes& t, size_t g) { return wide ? U32(t, 20 + 4 * g) : U16(t, 20 + 2 * g); };
  for (size_t g = 0; g <= n; ++g) EXPECT_EQ(offset(gvar, g), offset(before, g)) << g;
  EXPECT_EQ(offset(gvar, n + 1), offset(before, n));
}

TEST(AddTrueTypeGlyphs, DeviceWidthsGrowWithTheRecords) {
  // Two records (10 and 20 pixels) of record size 8 for three glyphs.
  Bytes hdmx = kolmtest::BigEndian()
                   .U16(0).U16(2).U32(8)
                   .U8(10).U8(7).U8(5).U8(6).U8(0).Zeros(3)
                   .U8(20).U8(13).U8(10).U8(12).U8(0).Zeros(3);
  FontFile file(GlyfFont(ThreeGlyphs(), {{Tag("hdmx"), hdmx}}));
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(),
                    "a 2 -c\nbase 0 0\nbase 325 0 -s 1\n"    // 6 + 3.25 -> 9; 12 + 6.5 -> 19
                    "b 2 -c\nmark 0 0\nmark -300 0 -s 1\n"   // below 0 -> 0
                    "c 1 -w base\nmark 0 0\n",
                    code),
            1);
  ASSERT_EQ(code, 0);
  const Bytes out = file.Table(Tag("hdmx"));
  EXPECT_EQ(U32(out, 4), (3u + 3 + 5) & ~3u);
  EXPECT_EQ(out, (Bytes{0, 0, 0, 2, 0, 0, 0, 8,
                        10, 7, 5, 6, 0, 9, 0, 6,
                        20, 13, 10, 12, 0, 19, 0, 12}));
}

// A 'Zapf' of three 12-byte records and 8 bytes of extra information.
Bytes ZapfTable(uint32_t extraInfo = 8 + 12 + 36) {
  kolmtest::BigEndian b;
  b.U32(0x00020000).U32(extraInfo);
  for (uint32_t g = 0; g < 3; ++g) b.U32(20 + 12 * g);
  for (uint32_t g = 0; g < 3; ++g) b.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(0).U16(0);
  b.U32(0x11223344).U32(0x55667788);
  return b;
}

TEST(AddTrueTypeGlyphs, ZapfGetsARecordWithTheNameAndTheSurrogatePair) {
  FontFile file(GlyfFont(ThreeGlyphs(), {{Tag("Zapf"), ZapfTable()}}));
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "smile 1 -v 128512\nbase 0 0\n", code), 1);
  ASSERT_EQ(code, 0);
  const Bytes zapf = file.Table(Tag("Zapf"));
  kolmtest::BigEndian expected;
  expected.U32(0x00020000).U32(56 + 4 + 24);
  for (uint32_t g = 0; g < 3; ++g) expected.U32(24 + 12 * g);
  expected.U32(56 + 4);
  for (uint32_t g = 0; g < 3; ++g) expected.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(0).U16(0);
  expected.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U16(2).U16(0xD83D).U16(0xDE00).U16(1);
  expected.U8(1).U8(5).Bytes("smile").U8(0);
  expected.U32(0x11223344).U32(0x55667788);
  EXPECT_EQ(zapf, Bytes(expected));

  kolmtest::RecordingUSN usn;
  List record(KolmGetZAPFGyphInfo(file.font(), 3, &usn));
  ASSERT_TRUE(record.get());
  EXPECT_EQ(KmemGetPtrSize(record.get(), &usn), 23u);
}

TEST(AddTrueTypeGlyphs, AFailureInTheLastStepLeavesTheFontAsItWas) {
  // The extra information lies past the table: the 'Zapf' step fails after every other step.
  FontFile file(GlyfFont(ThreeGlyphs(), {{Tag("Zapf"), ZapfTable(500)},
                                         {Tag("hdmx"), kolmtest::BigEndian().U16(0).U16(1).U32(8)
                                                           .U8(10).U8(7).U8(5).U8(6).U8(0).Zeros(3)}}));
  const auto before = file.AllTables();
  const Bytes fileBefore = file.FileBytes();
  int32_t code = 0;
  EXPECT_EQ(AddText(file.font(), "a 1 -c\nbase 0 0\n", code), 0);
  EXPECT_EQ(code, kATTGErrOffsetBeyondTable);
  EXPECT_EQ(file.AllTables(), before);
  file.Close(true);
  EXPECT_EQ(file.FileBytes(), fileBefore);
}

TEST(AddTrueTypeGlyphs, RefusalsBeforeAnythingChanges) {
  struct Case {
    std::vector<kolmtest::SfntTable> tables;
    int32_t code;
  };
  const Bytes cffMaxp = kolmtest::BigEndian().U32(0x00005000).U16(3);
  std::vector<Case> cases;
  cases.push_back({{{Tag("CFF "), Bytes(40, 1)}, {Tag("head"), kolmtest::HeadTable(1000)},
                    {Tag("maxp"), cffMaxp}},
                   kATTGErrBadLoca});
  cases.push_back({GlyfFont(ThreeGlyphs(), {{Tag("CFF "), Bytes(40, 1)}}), kATTGErrBadLoca});
  for (const Case& c : cases) {
    FontFile file(c.tables);
    const auto before = file.AllTables();
    kolmtest::RecordingUSN usn;
    List list(QuickMakeAddsList("a", 0, uint16_t(file.GlyphCount() - 1), 0, 0, &usn));
    EXPECT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 0, &usn), 0);
    EXPECT_EQ(usn.usn.code, c.code);
    EXPECT_FALSE(usn.errors.empty());
    EXPECT_EQ(file.AllTables(), before);
  }
  // The font as it ships, with 'CFF ' beside 'glyf'.
  FontFile mixed("TestSFNTTwo.ttf");
  int32_t code = 0;
  EXPECT_EQ(AddText(mixed.font(), "a 1\n1 0 0\n", code), 0);
  EXPECT_EQ(code, kATTGErrBadLoca);
}

TEST(AddTrueTypeGlyphs, CompositePiecesAreNested) {
  // "two" is the base with the mark 100 right and 50 up; its stored box is not its outline's.
  std::vector<FixtureGlyph> glyphs = ThreeGlyphs();
  glyphs.push_back({"two", CompositeGlyph({{1, 0, 0}, {2, 100, 50}}), 600, 50});
  FontFile file(GlyfFont(glyphs));
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "n 2\ntwo 30 0\nmark 0 0 -s 0.5\n", code), 1);
  ASSERT_EQ(code, 0);
  const Bytes glyph = GlyphBytes(file, 4);
  EXPECT_EQ(U16(glyph, 12), 3);  // the composite itself is the first piece
  // The nested outline spans 30 to 580 and 0 to 700; the halved mark -50 to 50 and 250 to 300.
  EXPECT_EQ(Bytes(glyph.begin(), glyph.begin() + 10),
            (Bytes{0xFF, 0xFF, 0xFF, 0xCE, 0x00, 0x00, 0x02, 0x44, 0x02, 0xBC}));  // -50 0 580 700
  EXPECT_EQ(Metrics(file, 4).sideBearing, -50);
  const Bytes maxp = file.Table(Tag("maxp"));
  EXPECT_EQ(U16(maxp, 10), 3 + 3 + 3);  // maxComponentPoints: every simple glyph reached
  EXPECT_EQ(U16(maxp, 12), 3);          // maxComponentContours
  EXPECT_EQ(U16(maxp, 30), 2);          // maxComponentDepth
  file.Close(true);
  EXPECT_EQ(FreeTypeBox(file.path(), 4), (std::vector<long>{-50, 0, 580, 700}));
}

TEST(AddTrueTypeGlyphs, AFanOfNestedCompositesIsRefused) {
  // Each composite names the one below it twice: the top one reaches 2^24 copies of the base,
  // within the nesting limit, and is refused instead of being drawn out.
  std::vector<FixtureGlyph> glyphs = ThreeGlyphs();
  for (int16_t below = 1; glyphs.size() < 3 + 24; below = int16_t(glyphs.size() - 1))
    glyphs.push_back({"fan" + std::to_string(glyphs.size()), CompositeGlyph({{below, 0, 0}, {below, 0, 0}}), 600, 0});
  FontFile file(GlyfFont(glyphs));
  const auto before = file.AllTables();
  int32_t code = 0;
  EXPECT_EQ(AddText(file.font(), "n 1\n" + std::to_string(glyphs.size() - 1) + " 0 0\n", code), 0);
  EXPECT_EQ(code, kATTGErrOffsetBeyondTable);
  EXPECT_EQ(file.AllTables(), before);
}

// A later piece only scaled keeps its offsets, also flipped by a negative scale: the mark (-100
// to 100 across, 500 to 600 up) upside down at (300, 0) spans 200 to 400 and -600 to -500.
TEST(AddTrueTypeGlyphs, AFlippedLaterPieceLandsWhereItsOffsetPutsIt) {
  FontFile file(GlyfFont(ThreeGlyphs()));
  int32_t code = 0;
  ASSERT_EQ(AddText(file.font(), "f 2\nbase 0 0\nmark 300 0 -y -1\n", code), 1);
  ASSERT_EQ(code, 0);
  const Bytes glyph = GlyphBytes(file, 3);
  EXPECT_EQ((std::vector<int16_t>{S16(glyph, 2), S16(glyph, 4), S16(glyph, 6), S16(glyph, 8)}),
            (std::vector<int16_t>{50, -600, 550, 700}));
  file.Close(true);
  EXPECT_EQ(FreeTypeBox(file.path(), 3), (std::vector<long>{50, -600, 550, 700}));
}

TEST(AddTrueTypeGlyphs, ZeroSideBearingMovesTheOutlineToTheOrigin) {
  FontFile file(GlyfFont(ThreeGlyphs()));
  int32_t code = 0;
  // The mark lies 100 left of the base's origin: the glyph starts at -100 and moves to 0.
  ASSERT_EQ(AddText(file.font(), "z 2 -z\nbase 0 0\nmark 0 0 -s 1\n", code), 1);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(Metrics(file, 3).sideBearing, 0);
  EXPECT_EQ(Metrics(file, 3).advance, 700);
  const Bytes glyph = GlyphBytes(file, 3);
  EXPECT_EQ(S16(glyph, 2), 0);
  EXPECT_EQ(S16(glyph, 6), 650);
  EXPECT_EQ(S16(glyph, 14), 100);  // the base's offset
  file.Close(true);
  EXPECT_EQ(FreeTypeBox(file.path(), 3), (std::vector<long>{0, 0, 650, 700}));
}

TEST(AddTrueTypeGlyphs, ListsTheAdderCannotTakeAreRefused) {
  FontFile file(GlyfFont(ThreeGlyphs()));
  struct Case {
    void (*spoil)(AddGlyphEntry&);
    int32_t code;
  } cases[] = {
      {[](AddGlyphEntry& e) { e.componentCount = 5; }, kATTGErrBadCount},
      {[](AddGlyphEntry& e) { e.componentGlyph[0] = 3; }, kATTGErrComponentNotFound},
      {[](AddGlyphEntry& e) { e.glyphFlags = kAddGlyphWidthGlyph; e.widthGlyph = 9; }, kATTGErrGlyphNameNotFound},
      {[](AddGlyphEntry& e) {
         e.componentCount = 2;
         e.componentFlags[1] = kAddComponentLink;
         e.deltaX[1] = 1;
       }, kATTGErrBadReference},
      {[](AddGlyphEntry& e) {
         e.componentCount = 2;
         e.componentFlags[1] = 0x0400;
       }, kATTGErrBadFlag},
  };
  const auto before = file.AllTables();
  for (const auto& c : cases) {
    kolmtest::RecordingUSN usn;
    List list(QuickMakeAddsList("a", 0, 1, 0, 0, &usn));
    c.spoil(list.entry(0));
    EXPECT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 0, &usn), 0);
    EXPECT_EQ(usn.usn.code, c.code);
  }
  EXPECT_EQ(file.AllTables(), before);

  file.Close(false);
  KolmFileRef ref{};
  std::snprintf(ref.path, sizeof ref.path, "%s", file.path().c_str());
  kolmtest::RecordingUSN usn;
  KmemHandle readOnly = KolmNewFontFromFile(&ref, 1, &usn);
  List list(QuickMakeAddsList("a", 0, 1, 0, 0, &usn));
  EXPECT_EQ(AddTrueTypeGlyphs(readOnly, list.get(), 0, &usn), 0);
  EXPECT_EQ(usn.usn.code, kATTGErrReadOnly);
  ClearUSN(&usn.usn);
  KolmDisposeFont(readOnly, 0, &usn);
}

TEST(AddTrueTypeGlyphs, ShortMaxpWithoutOutlinesRaisesOnlyTheGlyphCount) {
  Bytes hmtx = kolmtest::BigEndian().U16(500).U16(0).U16(600).U16(10);
  Bytes post = kolmtest::BigEndian().U32(0x00030000).Zeros(28);
  FontFile file({{Tag("head"), kolmtest::HeadTable(1000)}, {Tag("hhea"), HheaTable(2)},
                 {Tag("hmtx"), hmtx}, {Tag("maxp"), kolmtest::BigEndian().U32(0x00005000).U16(2)},
                 {Tag("post"), post}});
  kolmtest::RecordingUSN usn;
  List list(QuickMakeAddsList("empty", kAddGlyphZeroSideBearing, 1, 0, 0, &usn));
  EXPECT_EQ(AddTrueTypeGlyphs(file.font(), list.get(), 0, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  EXPECT_EQ(file.Table(Tag("maxp")), (Bytes{0, 0, 0x50, 0, 0, 3}));
  EXPECT_EQ(Metrics(file, 2).advance, 590);
  EXPECT_FALSE(file.HasTable(Tag("glyf")));
  EXPECT_FALSE(file.HasTable(Tag("Zapf")));
}

// Every TrueType test font takes one more glyph and stays sound: FreeType opens it, fontTools
// reads every table, and every old glyph keeps its outline and its variations.
constexpr char kFontToolsCheck[] = R"(
import sys
from fontTools.ttLib import TTFont
failures = []
for before, after in zip(sys.argv[1::2], sys.argv[2::2]):
    try:
        old, new = TTFont(before), TTFont(after)
        for tag in new.keys():
            new[tag]
        names, added = old.getGlyphOrder(), new.getGlyphOrder()
        assert len(added) == len(names) + 1, "glyph count"
        if 'glyf' in old:
            for i, name in enumerate(names):
                a, b = old['glyf'][name], new['glyf'][added[i]]
                assert a.compile(old['glyf']) == b.compile(new['glyf']), "outline of " + name
        if 'gvar' in old:
            for i, name in enumerate(names):
                assert repr(old['gvar'].variations.get(name)) == repr(new['gvar'].variations.get(added[i])), "variations of " + name
            assert not new['gvar'].variations.get(added[-1]), "variations of the new glyph"
    except Exception as e:
        failures.append(after + ": " + repr(e))
print("\n".join(failures))
sys.exit(1 if failures else 0)
)";

TEST(AddTrueTypeGlyphs, EveryTestFontStaysSound) {
  kolmtest::ScratchDir dir;
  std::vector<std::string> args = {"-c", kFontToolsCheck};
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  for (const std::string& name : kolmtest::TestFontNames({".ttf"})) {
    if (name == "TestSFNTTwo.ttf") continue;  // 'CFF ' beside 'glyf': refused above
    FontFile file(name);
    ASSERT_TRUE(file.font()) << name;
    const uint32_t count = file.GlyphCount();
    int32_t code = 0;
    EXPECT_EQ(AddText(file.font(), "addedglyph 2 -c\n1 0 0\n1 100 -20 -s 1\n", code), 1) << name;
    EXPECT_EQ(code, 0) << name;
    file.Close(true);
    FT_Face face = nullptr;
    EXPECT_EQ(FT_New_Face(library, file.path().c_str(), 0, &face), 0) << name;
    if (face) {
      EXPECT_EQ(face->num_glyphs, long(count) + 1) << name;
      EXPECT_EQ(FT_Load_Glyph(face, count, FT_LOAD_NO_SCALE), 0) << name;
      FT_Done_Face(face);
    }
    const std::string copy = dir.File(name);
    kolmtest::WriteFile(copy, file.FileBytes());
    args.push_back(kolmtest::DataPath("fonts/" + name));
    args.push_back(copy);
  }
  FT_Done_FreeType(library);
  const kolmtest::RunResult result = kolmtest::RunProgram("/usr/bin/python3", args);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
}

}  // namespace
