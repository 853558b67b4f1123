// kolmcheck -r ewni over every test font, DejaVu Sans and fonts damaged on purpose: each run
// must end with status 0 within its time bound, without a crash or a sanitizer report. The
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
    EXPECT_EQ(kolmcheck::RunKolmCheck(4, argv), 0) << name << " " << damaged.what;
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
                            std::pair{kolm::tag::fmtx, kolmtest::BigEndian().U32(0x00020000).U32(1).U32(0x00010203).U32(0x04050607).bytes()}}) {
    std::vector<uint8_t> font = kolmtest::BuildSfnt({{kolm::tag::head, kolmtest::HeadTable(1000)},
                                                     {kolm::tag::maxp, kolmtest::MaxpTable(10)},
                                                     {kolm::tag::post, kolmtest::BigEndian().U32(0x00030000).Zeros(28)},
                                                     {tag, table}});
    CheckAll("AAT fixture '" + hostile::TagText(tag) + "'", hostile::TableFieldExtremes(font, 96));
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
