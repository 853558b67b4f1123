// kolmcheck -r ewni over every test font, DejaVu Sans and fonts damaged on purpose: each run
// must end within its time bound, without a crash or a sanitizer report, with status 0 (1 for a
// damaged file that could not be read as a font file at all). The
// damaged fonts run in this process (a sanitizer report ends it); the sound ones through the
// built program. Every table test registered in kolmcheck's test table runs in each case.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AatFixtures.h"
#include "CaseTimer.h"
#include "CheckSettings.h"
#include "Checks.h"
#include "CommandLine.h"
#include "Damage.h"
#include "GlyfTestFonts.h"
#include "../kolmcheck/KolmCheckRun.h"
#include "MetamorphosisFixtures.h"
#include "RunProgram.h"
#include "SbitFixtures.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using hostile::DamagedFont;

const std::string kKolmcheck = KOLM_BINARY_DIR "/kolmcheck/kolmcheck";

// Runs kolmcheck -r ewni on each damaged font in this process, its report thrown away.
void CheckAll(const std::string& name, const std::vector<DamagedFont>& cases) {
  ASSERT_FALSE(cases.empty()) << name;
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("damaged.ttf");
  FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  for (const DamagedFont& damaged : cases) {
    ASSERT_TRUE(kolmtest::WriteFile(path, damaged.bytes));
    kolmcheck::ResetSettings();
    kolmcheck::Settings().output = sink;
    const char* argv[] = {"kolmcheck", "-r", "ewni", path.c_str()};
    hostile::SharedCaseTimer().Start(name + " " + damaged.what + ": kolmcheck -r ewni");
    // 1 only for a file that could not be read as a font file at all; findings leave 0.
    const int status = kolmcheck::RunKolmCheck(4, argv);
    EXPECT_TRUE(status == 0 || status == 1) << name << " " << damaged.what << ": " << status;
    hostile::SharedCaseTimer().Stop();
  }
  kolmcheck::ResetSettings();
  std::fclose(sink);
}

// Cut short, directory fields at extremes and table lengths cut; with fieldBytes, the fields of
// each table's first fieldBytes bytes at extremes too.
void CheckEveryDamage(const std::string& name, const std::vector<uint8_t>& font, size_t fieldBytes) {
  const size_t step = font.size() / 24 + 1;
  CheckAll(name, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 32, step)));
  CheckAll(name, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, step), true));
  CheckAll(name, hostile::DirectoryExtremes(font));
  CheckAll(name, hostile::TableLengthCuts(font));
  if (fieldBytes != 0) CheckAll(name, hostile::TableFieldExtremes(font, fieldBytes));
}

// A bitmap-only font: 'bloc', 'bdat' and 'bhed' in place of outlines.
std::vector<uint8_t> BitmapOnlyFont() {
  sbittest::BitmapTables bitmaps = sbittest::BuildBitmapTables(sbittest::EveryFormat());
  return kolmtest::BuildSfnt({{kolm::tag::bdat, bitmaps.data},
                              {kolm::tag::bhed, kolmtest::HeadTable(1000)},
                              {kolm::tag::bloc, bitmaps.location},
                              {kolm::tag::maxp, kolmtest::MaxpTable(14)}});
}

TEST(DamagedFontsCheck, TestFontsDamaged) {
  // The fonts with the most kinds of table get their fields at extremes too.
  for (const char* name : {"TestGLYFOne.ttf", "aat-feat.ttf", "TestCMAP14.otf", "TestGVARFour.ttf"}) {
    CheckEveryDamage(name, hostile::TestFont(name), 48);
  }
  for (const char* name : {"TestKERNOne.otf", "TestCMAPMacTurkish.ttf", "TestMORXTwo.ttf", "TestAVAR.ttf",
                           "TestCVARGVAROne.ttf", "TRAK.ttf", "prop-sample.ttf"}) {
    CheckEveryDamage(name, hostile::TestFont(name), 0);
  }
  for (const char* name : {"TestGLYFOne.ttf", "TestMORXTwo.ttf"}) {
    CheckAll(name, hostile::SwappedTables(hostile::TestFont(name)));
  }
}

TEST(DamagedFontsCheck, FixturesDamaged) {
  CheckEveryDamage("bitmap-only fixture", BitmapOnlyFont(), 96);
  for (auto [tag, table] : {std::pair{kolm::tag::just, kolmtest::JustTable(48)},
                            std::pair{kolm::tag::bsln, kolmtest::BaselineTable(1, kolmtest::BaselineGlyphLookup())},
                            std::pair{kolm::tag::opbd,
                                      kolmtest::OpticalBoundsTable(0, {{2, -20, 0, 5, 0}, {6, 0, 3, 0, -1}})},
                            std::pair{kolm::tag::trak, kolmtest::TrackingTable()},
                            std::pair{kolm::tag::prop, kolmtest::PropertiesTable()},
                            std::pair{kolm::tag::fmtx, kolmtest::BigEndian().U32(0x00020000).U32(1).U32(0x00010203).U32(0x04050607).bytes()},
                            std::pair{kolm::tag::mort, kolmtest::FixtureMetamorphosis(false).table},
                            std::pair{kolm::tag::Zapf, kolmtest::SmallZapfTable()},
                            std::pair{kolm::tag::lcar, kolmtest::BigEndian().U32(0x00010000).U16(0).U16(8).U16(2).U16(3)
                                                           .U16(18).U16(22).U16(0).U16(1).U16(100).U16(2).U16(5).U16(9).bytes()}}) {
    std::vector<uint8_t> font = kolmtest::BuildSfnt({{kolm::tag::head, kolmtest::HeadTable(1000)},
                                                     {kolm::tag::maxp, kolmtest::MaxpTable(10)},
                                                     {kolm::tag::post, kolmtest::BigEndian().U32(0x00030000).Zeros(28)},
                                                     {tag, table}});
    CheckAll("AAT fixture '" + hostile::TagText(tag) + "'", hostile::TableFieldExtremes(font, 96));
  }
}

// One fault a reader refuses seeded in a small sound font made in code, for each table rule: the
// table's test reports it as an Error that names the table, the field and the value.
TEST(DamagedFontsCheck, EachSeededFaultIsAnErrorNamingIt) {
  using glyftest::GlyphFont;
  using kolmtest::BigEndian;
  using kolmtest::Tag;
  const std::vector<uint8_t> triangle = glyftest::SimpleGlyph({2}, {{10, 100, true}, {300, 100, true}, {150, 300, true}});
  const std::vector<uint8_t> hmtx = BigEndian().U16(500).U16(10).U16(0).U16(0);
  auto hhea = [](uint16_t longMetrics) {
    return BigEndian().U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(500).Zeros(6).U16(1).U16(0).Zeros(12)
        .U16(longMetrics);
  };
  // The font with a table's bytes at offset replaced.
  auto patched = [](std::vector<uint8_t> font, uint32_t tag, size_t offset, const std::vector<uint8_t>& bytes) {
    for (const hostile::DirectoryEntry& entry : hostile::ReadDirectory(font)) {
      if (entry.tag == tag) std::copy(bytes.begin(), bytes.end(), font.begin() + entry.offset + offset);
    }
    return font;
  };
  const std::vector<uint8_t> sound = GlyphFont({triangle, {}}, 0, {{Tag("hhea"), hhea(2)}, {Tag("hmtx"), hmtx}});
  auto with = [&](const char (&tag)[5], const std::vector<uint8_t>& table) {
    return GlyphFont({triangle, {}}, 0, {{Tag("hhea"), hhea(2)}, {Tag("hmtx"), hmtx}, {Tag(tag), table}});
  };
  // A 'mort' chain of one feature entry and the subtable count given, behind the chain count given.
  auto mort = [](uint32_t chains, uint16_t subtables) {
    return BigEndian().U32(0x00010000).U32(chains).U32(1).U32(24).U16(1).U16(subtables).U16(0).U16(1).U32(1).U32(0);
  };
  BigEndian post;
  post.U32(0x00020000).Zeros(28).U16(2).U16(0).U16(259).U8(1).Bytes("a");
  const struct {
    const char* test;
    std::vector<uint8_t> font;
    const char* error;
  } cases[] = {
      {"head", patched(sound, Tag("head"), 18, {0, 0}), "'head': bad unitsPerEm: 0 (16 to 16384 expected)"},
      {"head", patched(sound, Tag("head"), 0, {0, 2, 0, 0}), "'head': bad tableVersion: 0x00020000 (version 1.0 expected)"},
      {"head", GlyphFont({triangle, {}}, 2), "'head': bad indexToLocFormat: 2 (0 for short or 1 for long 'loca' offsets expected)"},
      {"hhea", GlyphFont({triangle, {}}, 0, {{Tag("hhea"), hhea(0)}, {Tag("hmtx"), hmtx}}),
       "'hhea': numberOfHMetrics is 0: the 2 glyphs have no advance width (1 to 2 expected)"},
      {"kern", with("kern", BigEndian().U32(0x00010000).U32(1).U32(28).U16(0).U16(0).U16(2).U16(12).U16(1).U16(0)
                                .U16(1).U16(1).U16(5).U16(0).U16(1).U16(5)),
       "'kern' subtable 0, format 0: pair 1 (0, 1) is out of order after pair 0 (1, 1)"},
      {"kern", with("kern", BigEndian().U32(0x00010000).U32(1).U32(22).U16(0).U16(0).U16(1).U16(6).U16(0).U16(0)
                                .U16(1).U16(9).U16(5)),
       "'kern' subtable 0, format 0: pair 0 has right glyph 9, past the font's last glyph (1)"},
      {"prop", with("prop", BigEndian().U32(0x00020000).U16(1).U16(0).U16(4).U16(6).U16(1).U16(6).U16(0).U16(0)
                                .U16(1).U16(0).U16(200).U16(0xFFFF).U16(0xFFFF).U16(0)),
       "'prop': lookup segment 0 (glyphs 0 to 1): its value array at offset 200 runs past the table"},
      {"opbd", with("opbd", BigEndian().U32(0x00010000).U16(0).U16(8).U16(1).U16(1).U16(0x7000)),
       "'opbd': the record at offset 28672 (glyph 1's) runs past the table (14 bytes)"},
      {"lcar", with("lcar", BigEndian().U32(0x00010000).U16(0).U16(8).U16(1).U16(1).U16(500)),
       "'lcar': the caret record at offset 500 (glyph 1's, 0 carets) runs past the table (14 bytes)"},
      {"mort", with("mort", mort(2, 0)), "'mort': nChains is 2, but the table ends after 1 chains"},
      {"mort", with("mort", mort(1, 1)), "Morph chain 0: nSubtables is 1, but the table ends after 0 subtables"},
      {"post", with("post", post), "'post': glyphNameIndex of glyph # 1 is 259, past the last name string (the table "
                                   "holds 1, so at most 258)"},
  };
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("seeded.ttf");
  for (const auto& c : cases) {
    ASSERT_TRUE(kolmtest::WriteFile(path, c.font));
    const std::string report = checktest::RunCheck({"-r", "e", "-t", c.test, path});
    EXPECT_NE(report.find(std::string("\n    Error: ") + c.error), std::string::npos) << c.error << "\n" << report;
  }
}

// Collections and suitcases cut short: member offsets and resource maps that point past the end.
TEST(DamagedFontsCheck, CollectionsAndSuitcasesCutShort) {
  for (const char* name : {"TTC.ttc", "DFONT.dfont"}) {
    const std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 48, font.size() / 32 + 1)));
  }
}

// The built program on every sound font of tests/data and on DejaVu Sans.
TEST(DamagedFontsCheck, EverySoundFont) {
  std::vector<std::string> paths;
  for (const std::string& name : kolmtest::TestFontNames({".ttf", ".otf", ".ttc", ".dfont"})) {
    paths.push_back(kolmtest::DataPath("fonts/" + name));
  }
  paths.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  kolmtest::RunOptions options;
  options.limit = hostile::kCaseBound;
  for (const std::string& path : paths) {
    kolmtest::RunResult result = kolmtest::RunProgram(kKolmcheck, {"-r", "ewni", path}, options);
    EXPECT_EQ(result.status, 0) << path;
    EXPECT_EQ(result.err, "") << path;  // where a sanitizer would have reported
    EXPECT_NE(result.out.find(" ------ sfnt: "), std::string::npos) << path;
  }
}

}  // namespace
