// The table-level comparison and the comparators, run in process on fonts made in code: which
// tables are listed as changed, the field lines of each comparator, the hex comparison, and the
// reports of failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CompareInProcess.h"
#include "FontTestSupport.h"
#include "GlyfTestFonts.h"
#include "KolmCompareErrors.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "PostFixture.h"
#include "SfntBuilder.h"
#include "TableDumper.h"
#include "ToolErrors.h"

namespace {

using comparetest::Compare;
using comparetest::Comparison;
using comparetest::IsHexComparison;
using comparetest::Section;
using kolmtest::BigEndian;
using kolmtest::SfntTable;
using kolmtest::Tag;
using Bytes = std::vector<uint8_t>;

// The 'head' section without the checksum adjustment lines (the fonts' checksums differ).
std::string HeadSection(const std::string& report) {
  std::string section = Section(report, "head");
  // The prefix ends at the opening parenthesis so that it matches the "(mod )" line and the
  // "(orig)" line alike. The loop strips lines from the front of the section alone, so a checksum
  // line that follows another changed field stays in.
  const std::string kChecksum = "\tChecksum adjustment (";
  while (section.rfind(kChecksum, 0) == 0) section.erase(0, section.find('\n') + 1);
  return section;
}

// Writes value high byte first, as font tables store it, over two bytes that must already exist;
// the table does not grow. Set16(b, 44, 0x0003) puts 0x00 at 44 and 0x03 at 45.
void Set16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

// The 36 bytes of an 'hhea': the ascent 800 lies at offset 4, the descent 0xFF38 (-200 as a signed
// value) at 6 and the count of long metrics at 34. Tests that patch or cut the table rely on these
// offsets.
Bytes Hhea(uint16_t longMetrics) {
  return BigEndian().U32(0x00010000).U16(800).U16(0xFF38).Zeros(26).U16(longMetrics);
}

// Advance 500 + 10 * glyph and bearing glyph for each glyph, all long metrics.
Bytes Hmtx(uint16_t glyphs, uint16_t changedGlyph = 0xFFFF) {
  BigEndian b;
  // The default changedGlyph, 0xFFFF, matches no glyph, since g stays below glyphs. Hmtx(12, 4)
  // gives glyph 4 the advance 541 instead of 540 and leaves its bearing at 4.
  for (uint16_t g = 0; g < glyphs; ++g) b.U16(static_cast<uint16_t>(500 + 10 * g + (g == changedGlyph ? 1 : 0))).U16(g);
  return b;
}

// A font of glyphs glyphs with horizontal metrics and a format 2 'post' naming each glyph.
std::vector<SfntTable> MetricsFont(uint16_t glyphs, Bytes hmtx, std::vector<std::string> names) {
  std::vector<uint16_t> indices;
  // In a format 2 'post' the indices 0 to 257 stand for the standard Macintosh names, so the
  // font's own names start at 258. The loop follows names, not glyphs, which lets a test name
  // fewer glyphs than 'maxp' counts.
  for (size_t i = 0; i < names.size(); ++i) indices.push_back(static_cast<uint16_t>(258 + i));
  // The order matters to callers: HmtxWithoutHheaGetsTheHexComparison removes 'hhea' by its
  // position, 1.
  return {{Tag("head"), kolmtest::HeadTable(1000)},
          {Tag("hhea"), Hhea(glyphs)},
          {Tag("hmtx"), hmtx},
          {Tag("maxp"), kolmtest::MaxpTable(glyphs)},
          {Tag("post"), postfixture::Post2(indices, names)}};
}

// Names(3) gives g0, g1 and g2. Another prefix gives the same glyphs different names, which makes
// a comparator show both names.
std::vector<std::string> Names(int count, const std::string& prefix = "g") {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

TEST(TableLists, IdenticalFontsListNothing) {
  std::vector<SfntTable> font = MetricsFont(3, Hmtx(3), Names(3));
  Comparison result = Compare(font, font);
  // The headings and closing lines appear even when their lists are empty. The text is compared
  // whole because spacing counts: "##### End tables added" has a space that the other two closing
  // lines lack.
  EXPECT_EQ(result.report,
            "##### Tables added (in modified font and not original font)\n##### End tables added\n\n"
            "##### Tables deleted (in original font but not in modified font)\n#####End tables deleted\n\n"
            "##### Tables changed\n#####End tables changed\n\n");
  EXPECT_EQ(result.code, 0);
}

TEST(TableLists, AddedAndDeletedTablesWithTheirLengths) {
  // Compare takes the original font first and the modified one second, so 'aaaa' counts as added
  // and 'zzzz' as deleted. 'head' is in both and must appear in neither list.
  Comparison result = Compare({{Tag("head"), kolmtest::HeadTable(1000)}, {Tag("zzzz"), Bytes(12, 1)}},
                              {{Tag("aaaa"), Bytes(7, 1)}, {Tag("head"), kolmtest::HeadTable(1000)}});
  EXPECT_NE(result.report.find("##### Tables added (in modified font and not original font)\n\t'aaaa' 7 bytes\n##### End"),
            std::string::npos) << result.report;
  EXPECT_NE(result.report.find("not in modified font)\n\t'zzzz' 12 bytes\n#####End tables deleted"),
            std::string::npos) << result.report;
}

// Lengths that differ only by zero padding up to a multiple of 4 are no change.
TEST(TableLists, TrailingPaddingIsNoChange) {
  struct Case {
    const char* what;
    Bytes original, modified;
    bool listed;
  };
  // Ten bytes, so two zero bytes reach the next multiple of 4. The variants each break one
  // condition: a pad byte that is not zero, a length of 14 that goes past 12, and a data byte
  // changed beside valid padding, which the padding must not hide.
  Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  Bytes padded = data;
  padded.insert(padded.end(), {0, 0});
  Bytes dirtyPad = data;
  dirtyPad.insert(dirtyPad.end(), {0, 1});
  Bytes longer = data;
  longer.insert(longer.end(), {0, 0, 0, 0});
  Bytes changedByte = padded;
  changedByte[3] = 99;
  const Case cases[] = {
      {"modified 2 bytes shorter", padded, data, false},
      {"modified 2 zero bytes longer", data, padded, false},
      {"padding not zero", data, dirtyPad, true},
      {"4 bytes longer", data, longer, true},
      {"padded, a byte changed", data, changedByte, true},
  };
  for (const Case& c : cases) {
    Comparison result = Compare({{Tag("zzzz"), c.original}}, {{Tag("zzzz"), c.modified}});
    // A table that is not among the changed ones shows up here as the text "(not listed)" in place
    // of a section.
    EXPECT_EQ(Section(result.report, "zzzz") != "(not listed)", c.listed) << c.what << "\n" << result.report;
  }
}

TEST(HexComparison, RowsSideBySideModifiedOnTheLeft) {
  // Rows hold 8 bytes. The first differs in its first byte (0x42 against 0x41); the second is
  // marked because the original goes on with 0A 0B where the modified table has ended. The short
  // side is filled with spaces to keep the columns in line.
  Bytes original = {'A', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  Bytes modified = {'B', 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Comparison result = Compare({{Tag("zzzz"), original}}, {{Tag("zzzz"), modified}});
  EXPECT_NE(result.report.find("##### Table 'zzzz' (10 bytes in the modified font)\n"
                               "                   (12 bytes in the original font)\n"),
            std::string::npos) << result.report;
  EXPECT_EQ(Section(result.report, "zzzz"),
            "==> 0x00000000\t42 01 02 03 04 05 06 07 \t|\tB¬¬¬¬¬¬¬\t||\t41 01 02 03 04 05 06 07 \t|\tA¬¬¬¬¬¬¬\n"
            "==> 0x00000008\t08 09                   \t|\t¬¬      \t||\t08 09 0A 0B             \t|\t¬¬¬¬    \n");
  EXPECT_NE(result.report.find("\n#####\n End table comparison\n\n\n\n#####\n End table\n\n\n"), std::string::npos);
}

TEST(HexComparison, EqualRowsAreNotMarked) {
  Bytes original(16, 0x41), modified(16, 0x41);
  // Byte 12 falls in the second row (offsets 8 to 15), so the first row must carry four spaces
  // where the arrow would be. Those spaces, the ten characters of the offset and a tab make the 15
  // characters compared below.
  modified[12] = 0x42;
  Comparison result = Compare({{Tag("zzzz"), original}}, {{Tag("zzzz"), modified}});
  std::string section = Section(result.report, "zzzz");
  EXPECT_EQ(section.substr(0, 15), "    0x00000000\t") << section;
  EXPECT_NE(section.find("\n==> 0x00000008\t"), std::string::npos) << section;
}

TEST(Comparators, LocaGetsOnlyItsTagLine) {
  Comparison result = Compare({{Tag("loca"), Bytes{0, 0, 0, 4}}}, {{Tag("loca"), Bytes{0, 0, 0, 8}}});
  // The closing line follows the tag line at once, so a length heading or a hex comparison in
  // between would fail the test.
  EXPECT_NE(result.report.find("##### Tables changed\n\n\t'loca'\n#####End tables changed\n"), std::string::npos)
      << result.report;
}

TEST(Comparators, MaxpFieldsModifiedFirst) {
  // The two fonts differ in two fields, and the section must hold those and no line for the fields
  // that agree.
  Comparison result = Compare({{Tag("maxp"), kolmtest::MaxpTable(10)}}, {{Tag("maxp"), kolmtest::MaxpTable(12, 7)}});
  EXPECT_EQ(Section(result.report, "maxp"),
            "\tNumber glyphs (mod ):\t12\n\tNumber glyphs (orig):\t10\n"
            "\tMaximum size of instructions (mod ):\t7\n\tMaximum size of instructions (orig):\t0\n");
}

// Tables too short for the fields a comparator reads get the hex comparison.
TEST(Comparators, ShortTablesGetTheHexComparison) {
  struct Case {
    const char* tag;
    Bytes full;
    size_t cut;
  };
  // Each cut falls inside the table: 6 bytes of 'maxp' hold just the version and the glyph count,
  // 30 bytes of 'hhea' end before the long metrics count at 34, and 16 bytes of 'post' end before
  // its memory fields.
  const Case cases[] = {{"maxp", kolmtest::MaxpTable(10), 6},
                        {"head", kolmtest::HeadTable(1000), 20},
                        {"hhea", Hhea(3), 30},
                        {"post", postfixture::PostHeader(0x00030000), 16}};
  for (const Case& c : cases) {
    Bytes shortTable(c.full.begin(), c.full.begin() + static_cast<long>(c.cut));
    uint32_t tag = KOLM_FOUR_CHAR(c.tag[0], c.tag[1], c.tag[2], c.tag[3]);
    Comparison result = Compare({{tag, c.full}}, {{tag, shortTable}});
    EXPECT_TRUE(IsHexComparison(Section(result.report, c.tag))) << c.tag << "\n" << result.report;
    // A short table is not a failure of the run; the hex comparison stands in for the field lines
    // and the code stays 0.
    EXPECT_EQ(result.code, 0) << c.tag;
  }
}

TEST(Comparators, HeadMacStyleWithItsBits) {
  Bytes original = kolmtest::HeadTable(1000), modified = original;
  // macStyle lies at offset 44, with bold in bit 0 and italic in bit 1. Only italic changes here,
  // yet all seven styles are expected for both fonts, since the field is shown whole once it
  // differs.
  Set16(original, 44, 0x0003);
  Set16(modified, 44, 0x0001);
  Comparison result = Compare({{Tag("head"), original}}, {{Tag("head"), modified}});
  EXPECT_EQ(HeadSection(result.report),
            "\tMac styles (mod ):\t0x0001\n"
            "\t\tBold:\tTRUE\n\t\tItalic:\tFALSE\n\t\tUnderline:\tFALSE\n\t\tOutline:\tFALSE\n"
            "\t\tShadow:\tFALSE\n\t\tCondense:\tFALSE\n\t\tExtend:\tFALSE\n"
            "\tMac styles (orig):\t0x0003\n"
            "\t\tBold:\tTRUE\n\t\tItalic:\tTRUE\n\t\tUnderline:\tFALSE\n\t\tOutline:\tFALSE\n"
            "\t\tShadow:\tFALSE\n\t\tCondense:\tFALSE\n\t\tExtend:\tFALSE\n");
}

// Dates are the whole 64 bits: one past 2040 differs from one before only in the high word.
TEST(Comparators, HeadDatesAndLocaFormat) {
  Bytes original = kolmtest::HeadTable(1000), modified = original;
  // Seconds since 1904-01-01: 36525 days of 86400 seconds, a hundred years with 25 leap days.
  const uint64_t kJanuary2004 = 3155760000u;                 // 2004-01-01
  // The second century has 36524 days because 2100 is no leap year. The sum, 6311433600, exceeds
  // 2^32, so a reader that kept the low 32 bits would show a date in 1967.
  const uint64_t kJanuary2104 = kJanuary2004 + 3155673600u;  // 2104-01-01, past 32 bits
  // The creation date takes bytes 20 to 27, high byte first: the shift runs from 56 down to 0. The
  // modification date after it stays equal in both fonts and so gets no line.
  for (int i = 0; i < 8; ++i) {
    original[20 + i] = static_cast<uint8_t>(kJanuary2004 >> (56 - 8 * i));
    modified[20 + i] = static_cast<uint8_t>(kJanuary2104 >> (56 - 8 * i));
  }
  // indexToLocFormat, at offset 50: 0 means short offsets and 1 long ones.
  Set16(original, 50, 0);
  Set16(modified, 50, 1);
  Comparison result = Compare({{Tag("head"), original}}, {{Tag("head"), modified}});
  EXPECT_EQ(HeadSection(result.report),
            "\tDate created (mod ):\t01/01/2104\n\tDate created (orig):\t01/01/2004\n"
            "\tIndex to the location table format (mod ):\t1\n"
            "\t\tUse short offsets:\tFALSE\n\t\tUse long offsets:\tTRUE\n"
            "\tIndex to the location table format (orig):\t0\n"
            "\t\tUse short offsets:\tTRUE\n\t\tUse long offsets:\tFALSE\n");
}

TEST(Comparators, HheaFields) {
  Bytes original = Hhea(3), modified = original;
  // The descent is signed: 0xFF00 must be shown as -256, not 65280.
  Set16(modified, 6, 0xFF00);
  Comparison result = Compare({{Tag("hhea"), original}}, {{Tag("hhea"), modified}});
  EXPECT_EQ(Section(result.report, "hhea"), "\tDescent (mod ):\t-256\n\tDescent (orig):\t-200\n");
}

TEST(Comparators, HmtxChangedGlyphWithItsNameAndNewGlyphs) {
  // Glyph 4 has the same name in both fonts, so one Name line serves, and its equal bearing is
  // left out. The two glyphs beyond the original's ten are given as a range instead of being
  // compared.
  Comparison result = Compare(MetricsFont(10, Hmtx(10), Names(10)), MetricsFont(12, Hmtx(12, 4), Names(12)));
  EXPECT_EQ(Section(result.report, "hmtx"),
            "\tGlyph:\t4\n\t\tName:\tg4\n"
            "\t\tAdvance width (mod ):\t541\n\t\tAdvance width (orig):\t540\n"
            "\nGlyphs 10 through 11 are new\n");
}

TEST(Comparators, HmtxDeletedGlyphsAndDifferentNames) {
  // The roles are reversed, so glyphs 10 and 11 count as deleted. Glyph 2 is called n2 in one font
  // and g2 in the other, which calls for two name lines; the other renamed glyphs have equal
  // metrics and are not listed.
  Comparison result = Compare(MetricsFont(12, Hmtx(12), Names(12)),
                              MetricsFont(10, Hmtx(10, 2), Names(10, "n")));
  EXPECT_EQ(Section(result.report, "hmtx"),
            "\tGlyph:\t2\n\t\tName (mod ):\tn2\n\t\tName (orig):\tg2\n"
            "\t\tAdvance width (mod ):\t521\n\t\tAdvance width (orig):\t520\n"
            "\nGlyphs 10 through 11 were deleted\n");
}

// Without 'hhea' the long-metrics count is unknown: the hex comparison serves.
TEST(Comparators, HmtxWithoutHheaGetsTheHexComparison) {
  std::vector<SfntTable> original = MetricsFont(3, Hmtx(3), Names(3));
  // The changed advance of glyph 1 is what gets 'hmtx' listed; with equal bytes there would be no
  // section to look at.
  std::vector<SfntTable> modified = MetricsFont(3, Hmtx(3, 1), Names(3));
  modified.erase(modified.begin() + 1);  // 'hhea'
  Comparison result = Compare(original, modified);
  EXPECT_TRUE(IsHexComparison(Section(result.report, "hmtx"))) << result.report;
  EXPECT_EQ(result.code, 0);
}

TEST(Comparators, PostNamesAndDeletedGlyphs) {
  // Glyph 0 keeps its name and glyph 1 goes from b to x. Glyphs 2 and 3 exist in the original
  // alone, so their names come from there.
  Comparison result = Compare(MetricsFont(4, Hmtx(4), {"a", "b", "c", "d"}),
                              MetricsFont(2, Hmtx(2), {"a", "x"}));
  std::string section = Section(result.report, "post");
  EXPECT_NE(section.find("\tGlyph:\t1\n\t\tname (mod ):\tx\n\t\tname (orig):\tb\n"
                         "\t### Deleted glyphs:\n\tGlyph:\t2\tc\n\tGlyph:\t3\td\n"),
            std::string::npos) << section;
}

// A format 2 'post' naming fewer glyphs than the font has shows empty names and goes on.
TEST(Comparators, PostNamingTooFewGlyphs) {
  std::vector<SfntTable> original = MetricsFont(3, Hmtx(3), {"a", "b", "c"});
  // 'maxp' still counts three glyphs while 'post' names one, so glyph 2 has no name to read on the
  // modified side.
  std::vector<SfntTable> modified = MetricsFont(3, Hmtx(3), {"a"});
  Comparison result = Compare(original, modified);
  EXPECT_NE(Section(result.report, "post").find("\tGlyph:\t2\n\t\tname (mod ):\t\n\t\tname (orig):\tc\n"),
            std::string::npos) << result.report;
  EXPECT_EQ(result.code, 0) << result.errors;
}

// Signed 16.16 fields show their real values: the shortest decimal that reads back to the same
// value, as fontTools writes them; packed versions show major.minor.
TEST(Comparators, FixedPointFieldsShowTheirValues) {
  // 0x00020106 is 2 + 262/65536; 0.004 * 65536 is 262.1, which rounds back to 262, so "2.004" is
  // enough. For raw 1, both 0.00001 and 0.00002 round back to 1, and the one nearer to 1/65536
  // (about 0.0000153) is expected. Whole values keep their ".0".
  const struct {
    int32_t raw;
    const char* text;
  } cases[] = {{0x00058000, "5.5"}, {0x00020106, "2.004"}, {-12 * 65536, "-12.0"},
               {0x00025EB8, "2.37"}, {-0x8000, "-0.5"},     {1, "0.00002"}};
  for (const auto& c : cases) {
    Bytes head = kolmtest::HeadTable(1000), post = postfixture::PostHeader(0x00030000);
    Bytes revised = head, slanted = post;
    // The font revision in 'head' and the italic angle in 'post' are both 16.16 values at offset
    // 4, so the same two writes serve both tables. The raw value is made unsigned before the
    // shift: -12 * 65536 becomes 0xFFF4 and 0x0000.
    for (Bytes* table : {&revised, &slanted}) {
      Set16(*table, 4, static_cast<uint16_t>(static_cast<uint32_t>(c.raw) >> 16));
      Set16(*table, 6, static_cast<uint16_t>(c.raw));
    }
    Comparison result = Compare({{Tag("head"), head}, {Tag("maxp"), kolmtest::MaxpTable(0)}, {Tag("post"), post}},
                                {{Tag("head"), revised}, {Tag("maxp"), kolmtest::MaxpTable(0)}, {Tag("post"), slanted}});
    std::string revision = std::string("\tFont revision (mod ):\t") + c.text + "\n\tFont revision (orig):\t1.0\n";
    // Just the start of the section is checked, because the checksum adjustment, which differs
    // between the fonts, is shown after the revision.
    EXPECT_EQ(Section(result.report, "head").rfind(revision, 0), 0u) << c.raw << "\n" << result.report;
    EXPECT_EQ(Section(result.report, "post"),
              std::string("\tItalic angle (mod ):\t") + c.text + "\n\tItalic angle (orig):\t0.0\n")
        << c.raw;
  }
}

TEST(Comparators, PackedVersionsShowMajorAndMinor) {
  // 0x00025000 is a packed version, with the minor number in the top digit of the low half: 2.5.
  // Read as 16.16 it would come out as 2.3125. The 'maxp' version 0x00005000, written below in two
  // halves, is 0.5 in the same way.
  Bytes post = postfixture::PostHeader(0x00030000), post25 = postfixture::PostHeader(0x00025000);
  Bytes maxp = kolmtest::MaxpTable(0), maxp05 = maxp;
  Set16(maxp05, 0, 0x0000);
  Set16(maxp05, 2, 0x5000);
  Comparison result = Compare({{Tag("maxp"), maxp}, {Tag("post"), post}}, {{Tag("maxp"), maxp05}, {Tag("post"), post25}});
  EXPECT_EQ(Section(result.report, "post"), "\tFormat (mod ):\t2.5\n\tFormat (orig):\t3.0\n");
  EXPECT_EQ(Section(result.report, "maxp"), "\tVersion (mod ):\t0.5\n\tVersion (orig):\t1.0\n");
}

// A good font and its damaged builds: each damage is one the readers meet in broken builds, and
// every damaged build also changes the last table, 'zzzz'.
std::vector<SfntTable> DamagedBuild(const std::string& damaged) {
  Bytes cmap = postfixture::Cmap({{0, 3, postfixture::Format4({{0x41, 1}, {0x42, 2}})}});
  // The damaged subtable's one segment, 0x41 to 0x42 with delta 0xFFC0, still gives glyphs 1 and 2
  // (0x41 + 0xFFC0 is 1 modulo 65536), as the sound one does. The missing closing segment is thus
  // its sole fault.
  if (damaged == "cmap") {
    // A format 4 subtable whose last segment is not the closing 0xFFFF one.
    cmap = postfixture::Cmap({{0, 3, BigEndian().U16(4).U16(24).U16(0).U16(2).U16(0).U16(0).U16(0)
                                          .U16(0x42).U16(0).U16(0x41).U16(0xFFC0).U16(0)}});
  }
  // Three glyphs; the damaged 'loca' build moves glyph 1 and sends glyph 2 past the end of 'glyf'.
  std::vector<Bytes> outlines = {{},
                                 glyftest::SimpleGlyph({0}, {{static_cast<int16_t>(damaged == "loca" ? 9 : 0), 0, true}}),
                                 glyftest::SimpleGlyph({0}, {{5, 5, true}})};
  // A changed 'loca' gets no more than its tag line, so its damage can show only in the 'glyf'
  // section. That section exists only if the bytes of 'glyf' differ, which is why the "loca" build
  // also moves glyph 1.
  Bytes glyf;
  BigEndian loca;
  for (const Bytes& outline : outlines) {
    // Each offset is noted before its outline is added, so the empty glyph 0 and glyph 1 both
    // start at 0. Short offsets are stored halved, which is why an outline of odd length gets a
    // zero byte below.
    loca.U16(static_cast<uint16_t>(glyf.size() / 2));
    glyf.insert(glyf.end(), outline.begin(), outline.end());
    if (glyf.size() % 2) glyf.push_back(0);
  }
  // 'loca' has one entry more than there are glyphs, the end of the last one. 0x7FFF stands for
  // byte 65534, far past the end of this small 'glyf'.
  loca.U16(damaged == "loca" ? 0x7FFF : static_cast<uint16_t>(glyf.size() / 2));
  Bytes name = kolmtest::NameTable({{1, 0, 0, 4, "Sample"}, {1, 0, 0, 6, "Sample"}});
  // The header takes 6 bytes, and the string offset lies 10 bytes into a record. 0xFFF0 is the
  // 65520 that the expected message names, and its length 6 is that of "Sample".
  if (damaged == "name") Set16(name, 6 + 10, 0xFFF0);  // the first record's string offset
  // 260 is the third of the font's own names (258 + 2); 0x7FF0 points far beyond the three names
  // stored.
  uint16_t lastIndex = damaged == "post" ? 0x7FF0 : 260;
  // The "hmtx" build keeps one metric of 4 bytes while 'hhea' still declares three, which need 12.
  // 'zzzz' holds 1 in the sound font and 2 in the damaged ones, so it is listed as changed after
  // the faulty table.
  return {{Tag("cmap"), cmap},
          {Tag("glyf"), glyf},
          {Tag("head"), glyftest::Head(0)},
          {Tag("hhea"), Hhea(3)},
          {Tag("hmtx"), damaged == "hmtx" ? Hmtx(1) : Hmtx(3)},
          {Tag("loca"), loca},
          {Tag("maxp"), kolmtest::MaxpTable(3)},
          {Tag("name"), name},
          {Tag("post"), postfixture::Post2({258, 259, lastIndex}, Names(3))},
          {Tag("zzzz"), Bytes{static_cast<uint8_t>(damaged.empty() ? 1 : 2)}}};
}

TEST(Failures, UnreadableTableEndsOnlyItsOwnSection) {
  const struct {
    const char* damaged;
    const char* section;  // the table whose section ends with the fault
    const char* fault;
  } cases[] = {
      {"hmtx", "hmtx", "The 'hmtx' table in the specified font is badly formatted."},
      {"post", "post", "The 'post' table in the font is badly formatted."},
      {"name", "name", "in the modified font, the string of record 0 (offset 65520, length 6) lies outside the table"},
      {"loca", "glyf", "The 'loca' table in the specified font is badly formatted."},
      {"cmap", "cmap", "The 'cmap' table in the specified font is badly formatted."},
  };
  for (const auto& c : cases) {
    Comparison result = Compare(DamagedBuild(""), DamagedBuild(c.damaged));
    // Two results are kept apart: the code stays 0 because the comparison itself went through,
    // while complete turns false because a section could not be finished.
    EXPECT_EQ(result.code, 0) << c.damaged << ": " << result.errors;
    EXPECT_FALSE(result.complete) << c.damaged;
    const std::string line = std::string("##### The '") + c.section + "' table cannot be read: " + c.fault;
    EXPECT_NE(Section(result.report, c.section).find(line), std::string::npos) << c.damaged << "\n" << result.report;
    // The tables after the damaged one are still compared.
    EXPECT_TRUE(IsHexComparison(Section(result.report, "zzzz"))) << c.damaged << "\n" << result.report;
    EXPECT_TRUE(result.report.ends_with("#####End tables changed\n\n")) << c.damaged;
  }
  // The counterpart: two sound fonts must leave complete true, so the flag cannot pass the checks
  // above by being false all the time.
  Comparison sound = Compare(DamagedBuild(""), DamagedBuild(""));
  EXPECT_TRUE(sound.complete);
}

TEST(Failures, ReportErrorWritesListedCodesOnce) {
  USNBlock usn;
  ClearUSN(&usn);
  kolm::tools::SetError(&usn, kolmcompare::kFontNotFound, "Source/test", 12, "Some Font");
  ::testing::internal::CaptureStderr();
  // The first call writes the message and sets the code to kAlreadyReported; the second finds that
  // code and writes nothing, so callers further up can report the same block again without
  // doubling the message.
  kolmcompare::ReportError(&usn);
  kolmcompare::ReportError(&usn);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "##### ERROR: The requested named font was not found within one of the font files.\n"
            "\tSome Font\n\tSource file Source/test, line 12\n");
  EXPECT_EQ(usn.code, kolmcompare::kAlreadyReported);
  // Codes without a message of their own, 0 among them, must pass through silently and keep their
  // value for the caller.
  for (int32_t code : {0, 5, -11, -100}) {
    ClearUSN(&usn);
    usn.code = code;
    ::testing::internal::CaptureStderr();
    kolmcompare::ReportError(&usn);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << code;
    EXPECT_EQ(usn.code, code);
  }
}

TEST(Failures, FrameworkCodesMapOntoTheToolsCodes) {
  // Framework code first, tool code second. The code is replaced in place, and since -8 and -182
  // both become -6, the framework's own code cannot be told from the result.
  const std::pair<int32_t, int32_t> cases[] = {{-1, -1}, {-2, -2}, {-3, -4}, {-7, -5}, {-8, -6}, {-182, -6}};
  for (auto [framework, tool] : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = framework;
    kolmcompare::MapFrameworkStatus(&usn);
    EXPECT_EQ(usn.code, tool) << framework;
  }
}

TEST(Printers, DatesFromTheWhole64Bits) {
  EXPECT_EQ(kolmcompare::DateText(3155760000), "01/01/2004");
  EXPECT_EQ(kolmcompare::DateText(0), "01/01/1904");
  // 2^32 seconds are 49710 days and some hours. A 32-bit count would wrap to 0 here and give
  // 01/01/1904.
  EXPECT_EQ(kolmcompare::DateText(int64_t{1} << 32), "02/06/2040");
  // The count is signed: one day below zero is the last day of 1903.
  EXPECT_EQ(kolmcompare::DateText(-86400), "12/31/1903");
}

}  // namespace
