// The glyph, header, metrics, bitmap and instruction table tests, on small fonts made in code and
// on DejaVu Sans.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlyfTestFonts.h"
#include "KolmCheckRun.h"
#include "KolmReader.h"
#include "TestSupport.h"

namespace {

using checktest::Count;
using checktest::RunCheck;
using glyftest::BigEndian;
using glyftest::Bytes;
using glyftest::GlyphFont;
using glyftest::Point;
using glyftest::SimpleGlyph;
using kolmtest::Tag;

// Builds small TrueType fonts in memory, spoils chosen fields, runs the checker over the resulting
// file and counts expected lines in the text it prints. The helpers return raw table or glyph
// bytes, GlyphFont and BuildSfnt assemble them into a font, and Patched then changes fields by
// their offset in a table. A built font has to be written to a scratch folder before RunCheck,
// which takes its path as the last argument. The other tests read installed fonts at fixed system
// paths or stored test fonts, so their exact counts depend on those font files.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Overwrites bytes of a table in a built font.
Bytes Patched(Bytes font, uint32_t tag, size_t offset, const Bytes& bytes) {
  // The table count is the big-endian 16-bit field at byte 4 of the font. Directory entries start
  // at byte 12 and take 16 bytes each, so the third one is at 12 + 16 * 2 = 44.
  const size_t count = size_t(font[4]) << 8 | font[5];
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = 12 + 16 * i;
    if (kolm::LoadU32(&font[entry]) == tag) {
      // Bytes 8 to 11 of an entry give the table's position in the file. The copy overwrites in
      // place and checks no bounds, so offset plus the patch length must stay inside the font. The
      // entry's checksum and length keep their old values.
      const size_t at = kolm::LoadU32(&font[entry + 8]) + offset;
      std::copy(bytes.begin(), bytes.end(), font.begin() + at);
      return font;
    }
  }
  // Marks the test as failed without stopping it; the caller gets the font back unpatched.
  ADD_FAILURE() << "no such table";
  return font;
}

// Eight bytes in the order that both a glyph header (from byte 2) and 'head' (from byte 36) store
// their box, so one helper serves both. The casts keep the two's complement bits of negative
// coordinates.
Bytes Box(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax) {
  return BigEndian().U16(uint16_t(xMin)).U16(uint16_t(yMin)).U16(uint16_t(xMax)).U16(uint16_t(yMax));
}

// A triangle lying above the baseline, its header box set.
Bytes Triangle() {
  Bytes glyph = SimpleGlyph({2}, {{10, 100, true}, {300, 100, true}, {150, 300, true}});
  // The box repeats the extremes of the three points: x runs from 10 to 300, y from 100 to 300. It
  // goes in at byte 2, behind the contour count. Change the points and this box has to follow, as
  // do the 'head' boxes in the font box test.
  const Bytes box = Box(10, 100, 300, 300);
  std::copy(box.begin(), box.end(), glyph.begin() + 2);
  return glyph;
}

// 'hhea' with the long-metric count and 'hmtx' with that many long metrics.
std::vector<kolmtest::SfntTable> HorizontalMetrics(uint16_t longMetrics) {
  // The long-metric count lands at byte 34, the last field of the 36-byte 'hhea', which is where a
  // case below patches it. A long metric is 4 bytes, an advance of 500 and a side bearing of 0, so
  // HorizontalMetrics(3) gives a 12-byte 'hmtx'.
  BigEndian hhea;
  hhea.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(500).Zeros(6).U16(1).U16(0).Zeros(12).U16(longMetrics);
  BigEndian hmtx;
  for (uint16_t i = 0; i < longMetrics; ++i) hmtx.U16(500).U16(0);
  return {{Tag("hhea"), hhea}, {Tag("hmtx"), hmtx}};
}

// A 'bloc' of one strike for the glyph range, sound otherwise (16 pixels, ascender 12, descender -4).
Bytes BlocStrike(uint16_t start, uint16_t end) {
  BigEndian bloc;
  // The 8-byte header and the 48-byte strike record end at byte 56, the offset stored here for the
  // strike's index data. That data is the 8 zero bytes appended last, matching the stored size of
  // 8.
  bloc.U32(0x00020000).U32(1).U32(56).U32(8).U32(1).U32(0);
  bloc.U8(12).U8(uint8_t(-4)).U8(16).U8(1).U8(0).Zeros(7);
  bloc.U8(12).U8(uint8_t(-4)).U8(16).U8(0).U8(1).Zeros(7);
  bloc.U16(start).U16(end).U8(16).U8(16).U8(1).U8(0);
  bloc.Zeros(8);
  return bloc;
}

// A composite glyph of one component with the flags and byte arguments given.
Bytes Component(uint16_t flags, uint8_t first, uint8_t second) {
  // The arguments are single bytes, so flags must leave the word-argument bit 0x0001 clear. Two
  // 2.14 scale values of 1.0 (0x4000) follow, enough for separate x and y scales. The component
  // refers to glyph 0.
  return BigEndian().U16(0xFFFF).Zeros(8).U16(flags).U16(0).U8(first).U8(second).U16(0x4000).U16(0x4000);
}

// 'mort' with one chain enabling features by default (0x00000001) and one feature entry.
Bytes MortOneFeature(uint32_t enableFlags) {
  // The chain length of 24 covers its 12-byte header and the one 12-byte feature entry. With
  // enableFlags 1 the entry shares a bit with the chain's default flags, which makes the feature a
  // default one.
  return BigEndian().U32(0x00010000).U32(1).U32(1).U32(24).U16(1).U16(0).U16(1).U16(0).U32(enableFlags).U32(0);
}

// One row of the table test. The lines are given without their newline and need not be the whole
// output: other findings do not fail a row, but a listed line printed twice does.
struct Case {
  const char* what;
  Bytes font;
  std::vector<std::string> options;
  std::vector<std::string> lines;  // each printed once
};

TEST(GlyphTables, FindingsOnSmallFonts) {
  const Bytes empty;
  // 1 January 2050, past the 32-bit count of seconds since 1904.
  const Bytes date2050 = BigEndian().U32(1).U32(0x12A02680);
  // Patch offsets count from the start of the table: in 'head' 18 is the units per em and 20 the
  // created date. The date is 2^32 + 0x12A02680 = 4607452800 seconds, or 53327 whole days after 1
  // January 1904. In the two-scale row, 0x0048 joins the single-scale bit 0x0008 with the
  // x-and-y-scale bit 0x0040. The strike's ends, 6000 and 6010, are the 0x1770 and 0x177A of its
  // warnings.
  const Case cases[] = {
      {"empty glyph 0", GlyphFont({empty, Triangle()}), {"-r", "wn", "-t", "glyf"},
       {"    Warning: Glyph 0 has no visual appearance", "    Notice: glyph (0) has 0 contours"}},
      {"unsorted loca",
       Patched(GlyphFont({Triangle(), empty, empty}), Tag("loca"), 0, BigEndian().U16(0).U16(0x10).U16(0x0C)),
       {"-r", "e", "-t", "loca"},
       {"    Error: 'loca' table is unsorted (glyphs 1 [0x00000010] > 2 [0x0000000C])"}},
      // Long offsets address any byte: an odd length is a missed padding byte.
      {"odd 'glyf' length, long 'loca'", GlyphFont({[] { Bytes g = Triangle(); g.push_back(0); return g; }()}, 1),
       {"-r", "en", "-t", "glyf"}, {"    Notice: 'glyf' table has an odd number of bytes (29)"}},
      {"units per em 15", Patched(GlyphFont({Triangle()}), Tag("head"), 18, BigEndian().U16(15)),
       {"-r", "e", "-t", "head"}, {"    Error: 'head': bad unitsPerEm: 15 (16 to 16384 expected)"}},
      {"dates past 2040", Patched(GlyphFont({Triangle()}), Tag("head"), 20, date2050), {"-r", "i", "-t", "head"},
       {"    Information: created date - 01/01/2050"}},
      {"three long metrics, two glyphs", GlyphFont({Triangle(), empty}, 0, HorizontalMetrics(3)),
       {"-r", "e", "-t", "hhea"},
       {"    Error:   numberLongMetrics (3) is greater than number of glyphs in the font (2)"}},
      {"'hmtx' too short", Patched(GlyphFont({Triangle(), empty}, 0, HorizontalMetrics(1)), Tag("hhea"), 34, BigEndian().U16(2)),
       {"-r", "ewn", "-t", "hhea"},
       {"    Error: 'hmtx' table is too short: 4 bytes, 8 needed for 2 long metrics and 0 side bearings",
        "    Notice: 'hhea' metric extremes not checked: 'hmtx' is too short for the metrics of the 2 glyphs"}},
      {"two scale flags", GlyphFont({Triangle(), {}, Component(0x0048, 0, 0)}), {"-r", "e", "-t", "glyf"},
       {"    Error: multiple component scaling flags set in glyph (2)"}},
      {"negative point number", GlyphFont({Triangle(), {}, BigEndian().U16(0xFFFF).Zeros(8).U16(0x0001).U16(0).U16(0xFFFF).U16(3)}),
       {"-r", "e", "-t", "glyf"}, {"    Error: component glyph reference out of range in glyph (2)"}},
      {"default features, flag clear", GlyphFont({Triangle()}, 0, {{Tag("mort"), MortOneFeature(1)}}), {"-r", "w", "-t", "head"},
       {"    Warning: Font has default features but default feature flag is clear"}},
      {"advances of glyphs 0 and 1",
       Patched(GlyphFont({Triangle(), {}}, 0, HorizontalMetrics(2)), Tag("hmtx"), 0, BigEndian().U16(0).U16(0).U16(500)),
       {"-r", "en", "-t", "hmtx"},
       {"    Error:  Glyph 0 (missing glyph) has zero advance width", "    Notice:  Glyph 1 (NULL glyph) has non-zero advance width"}},
      {"'fpgm' outside a definition", GlyphFont({Triangle()}, 0, {{Tag("fpgm"), {0x20}}}), {"-r", "w", "-t", "fpgm"},
       {"    Warning: 'fpgm': Opcode 20 not allowed outside an FDEF/IDEF for font program"}},
      {"strike of glyphs 6000 to 6010", GlyphFont({Triangle()}, 0, {{Tag("bloc"), BlocStrike(6000, 6010)}}),
       {"-r", "w", "-t", "bloc"},
       {"    Warning: the startGlyphIndex and endGlyphIndex are inconsistent 0x00001770",
        "    Warning: the startGlyphIndex and endGlyphIndex are inconsistent 0x0000177A"}},
  };
  kolmtest::ScratchDir folder;
  for (const Case& c : cases) {
    // Each row overwrites the same file, so a failed write has to stop the test, or the next check
    // would read the previous row's font.
    const std::string path = folder.File("font.ttf");
    ASSERT_TRUE(kolmtest::WriteFile(path, c.font));
    std::vector<std::string> arguments = c.options;
    arguments.push_back(path);
    const std::string text = RunCheck(arguments);
    // The newline is part of the search, so a line that merely begins with the expected text does
    // not count.
    for (const std::string& line : c.lines) EXPECT_EQ(Count(text, line + "\n"), 1u) << c.what << "\n" << text;
  }
}

// Glyph 0 is empty and the only outline lies above the baseline: the font box is the outline's.
TEST(GlyphTables, FontBoxIsTheUnionOfTheGlyphsWithOutlines) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.ttf");
  // The patch at byte 36 sets the four box fields of 'head' to the triangle's own box. Had the
  // empty glyph 0 counted as a box of zeros, the expected xMin and yMin would be 0 and this font
  // would be reported.
  ASSERT_TRUE(kolmtest::WriteFile(path, Patched(GlyphFont({{}, Triangle()}), Tag("head"), 36, Box(10, 100, 300, 300))));
  EXPECT_EQ(Count(RunCheck({"-r", "e", "-t", "head", path}), "bad bounding box"), 0u);
  ASSERT_TRUE(kolmtest::WriteFile(path, Patched(GlyphFont({{}, Triangle()}), Tag("head"), 36, Box(10, 0, 300, 300))));
  EXPECT_EQ(Count(RunCheck({"-r", "e", "-t", "head", path}), "    Error: bad bounding box entry yMin, expected: 100, actual: 0\n"), 1u);
}

// A font with PostScript outlines has neither 'glyf' nor 'loca', and needs neither.
TEST(GlyphTables, PostScriptOutlinesNeedNoGlyf) {
  std::vector<kolmtest::SfntTable> tables = HorizontalMetrics(1);
  tables.push_back({Tag("CFF "), Bytes(16, 0)});
  tables.push_back({Tag("head"), kolmtest::HeadTable(1000)});
  // This short 'maxp' ends after the glyph count, so it has none of the limits for TrueType
  // outlines. The font also lacks 'vhea', whose test must stay free of errors and warnings too.
  // Notices are switched on but not counted.
  tables.push_back({Tag("maxp"), BigEndian().U32(0x00005000).U16(1)});
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.otf");
  ASSERT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt(tables, 0x4F54544F)));
  const std::string text = RunCheck({"-r", "ewn", "-t", "glyf", "-t", "loca", "-t", "head", "-t", "hhea", "-t", "vhea", path});
  EXPECT_EQ(Count(text, "    Error: "), 0u) << text;
  EXPECT_EQ(Count(text, "    Warning: "), 0u) << text;
}

TEST(GlyphTables, MaxpFieldsOfDejaVuSans) {
  const std::string text = RunCheck({"-r", "i", "-t", "maxp", kDejaVuSans});
  for (const char* line : {"    Information:  - maxp - Testing required table -\n", "    Information: version: 0x10000\n",
                           "    Information: number of glyphs in font: 6253\n", "    Information: zones: 2\n",
                           "    Information: levels of recursion: 4\n",
                           "    Information:  - maxp - Table Test Complete.\n"}) {
    EXPECT_EQ(Count(text, line), 1u) << line;
  }
  // The 17 lines are the 15 fields of a version 1.0 'maxp' plus the opening and closing lines of
  // the table test, which carry the same prefix.
  EXPECT_EQ(Count(text, "    Information: "), 17u);
}

// DejaVu Sans's composites set the unscaled-offset flag (0x1000), which is no fault; 18 of its
// stored glyph boxes are a unit off the points (as fontTools computes them too).
TEST(GlyphTables, GlyfFindingsOfDejaVuSans) {
  const std::string text = RunCheck({"-r", "ew", "-t", "glyf", kDejaVuSans});
  EXPECT_EQ(Count(text, "Bad bounding box computed for glyph "), 18u);
  // The computed box comes first and the stored one after "is": here yMax is 1521 from the points
  // but 1522 in the font.
  EXPECT_EQ(Count(text, "    Error: Bad bounding box computed for glyph 482: (201 -> 1305, -426 -> 1521), is "
                        "(201 -> 1305, -426 -> 1522) in 'glyf' table\n"), 1u);
  EXPECT_EQ(Count(text, "    Warning: contour 0 of glyph 4147 has overlapping start and end points with different onCurveness\n"), 1u);
  // As many errors as bad boxes, so the glyphs give no other kind of error; the one warning is the
  // contour of glyph 4147.
  EXPECT_EQ(Count(text, "    Error: "), 18u);
  EXPECT_EQ(Count(text, "    Warning: "), 1u);
}

// Sound fonts: banners and nothing else.
TEST(GlyphTables, SoundFontsPassQuietly) {
  struct {
    std::string path;
    std::vector<std::string> tables;
  } fonts[] = {
      {kDejaVuSans, {"head", "hhea", "hmtx", "loca", "maxp", "fpgm", "prep"}},
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf", {"head", "hhea", "hmtx", "loca", "maxp", "fpgm", "prep"}},
      {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", {"head", "hhea", "hmtx", "loca", "maxp", "fpgm", "prep"}},
      {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", {"head", "hhea", "hmtx", "loca", "maxp", "fpgm", "prep"}},
      {"/usr/share/fonts/truetype/freefont/FreeSerif.ttf", {"head", "hhea", "hmtx", "loca", "maxp", "fpgm", "prep"}},
      {kolmtest::DataPath("fonts/TestGVAROne.ttf"), {"vhea", "vmtx"}},
      {kolmtest::DataPath("fonts/TestGVARTwo.ttf"), {"vhea", "vmtx"}},
      {kolmtest::DataPath("fonts/TestGVARThree.ttf"), {"vhea", "vmtx"}},
  };
  for (const auto& font : fonts) {
    std::vector<std::string> arguments{"-r", "ew"};
    for (const std::string& table : font.tables) arguments.insert(arguments.end(), {"-t", table});
    arguments.push_back(font.path);
    const std::string text = RunCheck(arguments);
    // Findings are indented by four spaces and banners contain no such run, so a count of zero
    // means no finding of any kind.
    EXPECT_EQ(Count(text, "    "), 0u) << text;
  }
}

}  // namespace
