// The per-table dumpers: the factory's choice, the lines of a few dumps, and every dumper on every
// table of the test fonts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "EveryDumper.h"
#include "FontTestSupport.h"
#include "GlyfTestFonts.h"
#include "MetamorphosisFixtures.h"
#include "SfntBuilder.h"
#include "TableDumpers.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;
using Bytes = std::vector<uint8_t>;

// What the dumper's Report writes.
std::string Report(kolmcompare::TTableDumper& dumper, FILE* out, char*& buffer, size_t& size) {
  // The buffer and size come in by reference because open_memstream stores into the caller's own
  // variables, and their values count only once the stream is flushed or closed. So the order is
  // fixed: report, close, copy, free. The dumper still exists when the stream closes, so all its
  // text must be out when Report returns.
  dumper.Report();
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Lets the factory pick the dumper for one table of the font. The parameter type takes four
// characters and the closing zero, so a short tag must be padded, as in "cvt ".
std::string Dump(KmemHandle font, const char (&tag)[5]) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  std::unique_ptr<kolmcompare::TTableDumper> dumper = kolmcompare::MakeTableDumper(font, Tag(tag), out);
  // Without a dumper, Report is not called to close the stream, so that is done here; the buffer
  // may be freed only after the close.
  if (dumper == nullptr) {
    std::fclose(out);
    std::free(buffer);
    return "(no dumper)";
  }
  return Report(*dumper, out, buffer, size);
}

// The values are read as signed 16-bit numbers: 0xFFFF prints as -1 and 0x8000 as -32768. Five
// values of two bytes give the 10 bytes in the heading.
TEST(Dumpers, ControlValuesOneLineEach) {
  Bytes cvt = BigEndian().U16(1).U16(0xFFFF).U16(300).U16(0).U16(0x8000);
  fonttest::MemoryFont font(kolmtest::BuildSfnt({{Tag("cvt "), cvt},
                                                {Tag("head"), kolmtest::HeadTable(1000)},
                                                {Tag("maxp"), kolmtest::MaxpTable(1)}}),
                           true);
  EXPECT_EQ(Dump(font.font(), "cvt "),
            "##### Table 'cvt ' (10 bytes in the modified font)\n"
            "\tNumber of control values:\t5\n\t\t0:\t1\n\t\t1:\t-1\n\t\t2:\t300\n\t\t3:\t0\n\t\t4:\t-32768\n"
            "\n#####\n End table\n\n\n");
  EXPECT_EQ(Dump(font.font(), "kern"), "(no dumper)");
}

// 'hhea' and 'vhea' dump one header layout: every reserved word labelled "Reserved", the vertical
// header's version read packed (1.1 is 0x00011000).
TEST(Dumpers, MetricsHeadersShareOneLayout) {
  // Sixteen words after the 4-byte version make a 36-byte header. 0xFF38 is -200 and 0xFFF6 is
  // -10; the reserved words 7, 0, 0, 9 have different ends, so a reversed order would show.
  const Bytes header = BigEndian().U32(0x00011000).U16(800).U16(0xFF38).U16(90).U16(1000).U16(0xFFF6).U16(20)
                           .U16(950).U16(1).U16(0).U16(0).U16(7).U16(0).U16(0).U16(9).U16(0).U16(5);
  fonttest::MemoryFont font(kolmtest::BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)},
                                                {Tag("hhea"), header},
                                                {Tag("maxp"), kolmtest::MaxpTable(5)}}),
                           true);
  const std::string fields =
      "\tAscent:\t800\n\tDescent:\t-200\n\tLine gap:\t90\n\tAdvance width maximum:\t1000\n"
      "\tMinimum left-side bearing:\t-10\n\tMinimum right-side bearing:\t20\n\tMaximum X-extent:\t950\n"
      "\tCaret slope rise:\t1\n\tCaret slope run:\t0\n\tCaret offset:\t0\n\tReserved:\t7\n\tReserved:\t0\n"
      "\tReserved:\t0\n\tReserved:\t9\n\tMetric data format:\t0\n\tNumber of long horizontal metrics:\t5\n";
  // Here the version's low half prints as a plain decimal number, 0x1000 being 4096, so the same
  // four bytes read 1.4096 in 'hhea' and 1.1 in 'vhea'.
  const std::string horizontal = Dump(font.font(), "hhea");
  EXPECT_NE(horizontal.find("\tVersion:\t1.4096\n" + fields), std::string::npos) << horizontal;

  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  kolmcompare::TVHEATableDumper dumper(fonttest::HandleWith(header), out, font.font());
  dumper.SetTableTag(Tag("vhea"));
  const std::string vertical = Report(dumper, out, buffer, size);
  EXPECT_NE(vertical.find("\tVersion:\t1.1\n" + fields), std::string::npos) << vertical;
}

// The contour count 1 must show as raw bytes, and "Glyph ID", which TGLYFTableDumper writes, must
// be missing.
TEST(Dumpers, GlyfFromTheFactoryIsTheHexDump) {
  Bytes glyph = glyftest::SimpleGlyph({0}, {{1, 2, true}});
  fonttest::MemoryFont font(glyftest::GlyphFont({glyph}), true);
  std::string dump = Dump(font.font(), "glyf");
  EXPECT_EQ(dump.find("##### Table 'glyf' ("), 0u) << dump;
  EXPECT_NE(dump.find("00 01 00 00 00 00 00 00 "), std::string::npos) << dump;
  EXPECT_EQ(dump.find("Glyph ID"), std::string::npos) << dump;
}

// The 'glyf' dumper itself prints each point's flag after the repeat runs are expanded.
TEST(Dumpers, GlyfDumperPointsWithExpandedFlags) {
  Bytes glyph = glyftest::SimpleGlyph({2}, {{0, 0, true}, {5, 5, true}, {9, 0, false}});
  fonttest::MemoryFont font(glyftest::GlyphFont({{}, glyph}), true);
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  // Glyph 0 is empty and takes no bytes, so glyph 1 starts at offset 0 and its bytes alone can
  // serve as the table. Unlike the other dumpers built by hand here, this one takes the font
  // before the stream.
  kolmcompare::TGLYFTableDumper dumper(fonttest::HandleWith(glyph), font.font(), out);
  dumper.SetTableTag(Tag("glyf"));
  std::string dump = Report(dumper, out, buffer, size);
  EXPECT_NE(dump.find("Glyph ID:\t0\n\tNo glyph data\nGlyph ID:\t1\n\t# contours:\t1\n"), std::string::npos) << dump;
  // Points 0 and 1 are both on the curve and share one stored flag, 0x01 with the repeat bit 0x08,
  // so point 1 shows 0x09 although it has no flag byte of its own. Point 2 is off the curve and
  // has a new flag, 0x00.
  EXPECT_NE(dump.find("\t\t\tPoint index:\t1\n\t\t\t\tIs on curve:\tTRUE\n\t\t\t\tFlags:\t0x09\n"
                      "\t\t\t\tPoint:\t( 5.0, 5.0 )\n\t\t\tPoint index:\t2\n"
                      "\t\t\t\tIs on curve:\tFALSE\n\t\t\t\tFlags:\t0x00\n"),
            std::string::npos) << dump;
}

TEST(Dumpers, EveryDumperOnEveryTableOfTheTestFonts) {
  for (const auto& entry : std::filesystem::directory_iterator(kolmtest::DataPath("fonts"))) {
    if (entry.path().extension() != ".ttf") continue;
    std::vector<uint8_t> bytes = kolmtest::ReadFile(entry.path().string());
    fonttest::MemoryFont font(bytes, true);
    ASSERT_NE(font.font(), nullptr) << entry.path();
    kolmtest::RunEveryDumper(font.font());
    // HasFailure covers the whole test so far, so once a font fails, the later ones report their
    // paths too; look at the first.
    EXPECT_FALSE(::testing::Test::HasFailure()) << entry.path();
  }
}

// The 'mort' or 'morx' dump of the metamorphosis fixture, its ligature subtable's coverage set.
std::string MorphDump(bool extended, uint32_t ligatureCoverage) {
  const kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureWithCoverage(extended, 2, ligatureCoverage);
  const uint32_t tag = extended ? Tag("morx") : Tag("mort");
  fonttest::MemoryFont font(kolmtest::FixtureFont(tag, fixture.table), true);
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  std::unique_ptr<kolmcompare::TTableDumper> dumper;
  if (extended) dumper = std::make_unique<kolmcompare::TMORXTableDumper>(fonttest::HandleWith(fixture.table), out, font.font());
  else dumper = std::make_unique<kolmcompare::TMORTTableDumper>(fonttest::HandleWith(fixture.table), out, font.font());
  dumper->SetTableTag(tag);
  return Report(*dumper, out, buffer, size);
}

// A 'mort' ligature subtable's state table shows the states in use; the type is the coverage's low
// three bits in 'mort' and its low byte in 'morx', for the Type line and the ligature dump alike.
TEST(Dumpers, MorphDumpersTakeTheTypeByEachLayoutsRule) {
  // 0x000A is binary 1010: its low three bits give 2, the ligature type, while the whole low byte
  // would give 10.
  const std::string mort = MorphDump(false, 0x000A);
  EXPECT_NE(mort.find("\t\t\tCoverage:\t0x000A\n\t\t\t\tType:\t2\n\t\t\tFlags:\t0x00000001\n"
                      "\t\t\tLigature subtable:\n\t\t\t\tState table header:\n\t\t\t\t\tNumber of classes:\t5\n"),
            std::string::npos) << mort;
  EXPECT_NE(mort.find("\t\t\t\t\tState table:\n\t\t\t\t\t\t\tState count:\t2\n"
                      "\t\t\t\t\t\t\t\t\t0\t1\t2\t3\t4"
                      "\t\t\t\t\t\t\ts0\t0\t0\t0\t0\t1\n\t\t\t\t\t\t\ts1\t0\t0\t0\t0\t2\n"),
            std::string::npos) << mort;
  // 0x12 has 2 in its low three bits but is 18 as a byte, so the 'mort' rule used here would
  // wrongly lead to a ligature dump.
  const std::string morx = MorphDump(true, 0x12);
  EXPECT_NE(morx.find("\t\t\t\tType:\t18\n"), std::string::npos) << morx;
  EXPECT_EQ(morx.find("Ligature subtable:"), std::string::npos) << morx;
  // The top bit sets only the vertical flag; the low byte is 2, so the ligature subtable is
  // dumped.
  const std::string ligature = MorphDump(true, 0x80000002);
  EXPECT_NE(ligature.find("\t\t\tVertical only:\tTRUE\n\t\t\tDescending order:\tFALSE\n"
                          "\t\t\tIgnore vertical:\tFALSE\n\t\t\t\tType:\t2\n\t\t\tFlags:\t0x00000001\n"
                          "\t\t\tLigature subtable:\n\t\t\t\tState table header:\n"),
            std::string::npos) << ligature;
  EXPECT_NE(ligature.find("\t\t\t\t\tFormat:\t8\n"), std::string::npos) << ligature;
}

}  // namespace
