// The programs' file entry points on damaged fonts: kolmcompare's comparison of two font files
// with one of them damaged (either side), kolmcheck at every report level and kolmfamilyread on
// damaged .dfont resource maps. Each run ends with a status of its own within the case bound,
// without a sanitizer report, and leaves its input files as they were.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "CheckSettings.h"
#include "Checks.h"
#include "CommandLine.h"
#include "Damage.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "KolmFamilyRead.h"
#include "TestSupport.h"

namespace {

using hostile::DamagedFont;

// The cuts and extremes that reach the most code for their count; with fieldBytes, the fields
// of each table's first fieldBytes bytes at extremes too.
std::vector<DamagedFont> Damaged(const std::vector<uint8_t>& font, size_t fieldBytes) {
  std::vector<DamagedFont> cases =
      hostile::Truncations(font, hostile::TruncationLengths(font.size(), 16, font.size() / 16 + 1), true);
  for (auto* make : {hostile::DirectoryExtremes, hostile::TableLengthCuts}) {
    for (DamagedFont& damaged : make(font)) cases.push_back(std::move(damaged));
  }
  if (fieldBytes == 0) return cases;
  for (DamagedFont& damaged : hostile::TableFieldExtremes(font, fieldBytes)) cases.push_back(std::move(damaged));
  return cases;
}

KolmFSSpec SpecOf(const std::string& path) {
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  return spec;
}

TEST(DamagedProgramEntries, CompareDamagedWithSoundFile) {
  const std::string name = "TestGLYFOne.ttf";
  const std::vector<uint8_t> sound = hostile::TestFont(name);
  kolmtest::ScratchDir folder;
  const std::string good = folder.File("good.ttf");
  const std::string bad = folder.File("damaged.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(good, sound));
  FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  hostile::CapturedDiagnostics quiet;
  for (const DamagedFont& damaged : Damaged(sound, 16)) {
    ASSERT_TRUE(kolmtest::WriteFile(bad, damaged.bytes));
    for (bool damagedFirst : {true, false}) {
      kolmcompare::gOutputFile = sink;
      hostile::SharedCaseTimer().Start(name + " " + damaged.what + (damagedFirst ? " (modified)" : " (original)"));
      const int status = damagedFirst ? kolmcompare::DiffFontFiles(bad.c_str(), good.c_str())
                                      : kolmcompare::DiffFontFiles(good.c_str(), bad.c_str());
      hostile::SharedCaseTimer().Stop();
      kolmcompare::gOutputFile = stdout;
      quiet.Take();
      EXPECT_TRUE(status == kolmcompare::kDiffComplete || status == kolmcompare::kDiffFailed ||
                  status == kolmcompare::kDiffIncomplete || status == kolmcompare::kDiffUnpaired)
          << damaged.what << ": " << status;
      EXPECT_EQ(kolmtest::ReadFile(bad), damaged.bytes) << damaged.what;
      EXPECT_EQ(kolmtest::ReadFile(good), sound) << damaged.what;
    }
    if (::testing::Test::HasFailure()) break;  // one broken case says enough
  }
  std::fclose(sink);
}

// The levels only choose what is written, so the fonts are damaged in their structure alone: a
// field at an extreme (say a glyph count of 65535) costs the same walk at every level, which
// DamagedFontsCheck runs once.
TEST(DamagedProgramEntries, CheckAtEveryReportLevel) {
  const std::vector<std::vector<const char*>> levels = {
      {}, {"-r", "e"}, {"-r", "w"}, {"-r", "n"}, {"-r", "i"}, {"-r!", "e"}, {"-v", "-r", "ewni"}};
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("damaged.ttf");
  FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  for (const char* name : {"TestGLYFOne.ttf", "TestMORXTwo.ttf"}) {
    for (const DamagedFont& damaged : Damaged(hostile::TestFont(name), 0)) {
      ASSERT_TRUE(kolmtest::WriteFile(path, damaged.bytes));
      for (const std::vector<const char*>& level : levels) {
        std::vector<const char*> argv = {"kolmcheck"};
        argv.insert(argv.end(), level.begin(), level.end());
        argv.push_back(path.c_str());
        kolmcheck::ResetSettings();
        kolmcheck::Settings().output = sink;
        std::string options;
        for (const char* option : level) options += std::string(" ") + option;
        hostile::SharedCaseTimer().Start(std::string(name) + " " + damaged.what + ": kolmcheck" + options);
        // 1 only for a file that could not be read as a font file at all; findings leave 0.
        const int status = kolmcheck::RunKolmCheck(int(argv.size()), argv.data());
        EXPECT_TRUE(status == 0 || status == 1) << name << " " << damaged.what << options << ": " << status;
        hostile::SharedCaseTimer().Stop();
      }
      EXPECT_EQ(kolmtest::ReadFile(path), damaged.bytes) << name << " " << damaged.what;
      if (::testing::Test::HasFailure()) break;
    }
  }
  kolmcheck::ResetSettings();
  std::fclose(sink);
}

// A .dfont's data fork is a resource map: its header and the map's own header and type list
// with each 16-bit word at the extremes, and the file cut short.
TEST(DamagedProgramEntries, FamilyReadOfDamagedDfont) {
  const std::vector<uint8_t> sound = hostile::TestFont("DFONT.dfont");
  ASSERT_GT(sound.size(), 16u);
  const size_t mapAt = size_t(sound[4]) << 24 | size_t(sound[5]) << 16 | size_t(sound[6]) << 8 | sound[7];
  std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
  std::vector<size_t> words;
  for (size_t at = 0; at < 16; at += 2) words.push_back(at);
  for (size_t at = mapAt; at + 1 < sound.size() && at < mapAt + 64; at += 2) words.push_back(at);
  for (size_t at : words) {
    for (uint16_t value : {0x0000, 0x7FFF, 0x8000, 0xFFFF}) {
      std::vector<uint8_t> bytes = sound;
      bytes[at] = uint8_t(value >> 8);
      bytes[at + 1] = uint8_t(value);
      cases.push_back({"word at " + std::to_string(at) + " = " + std::to_string(value), bytes});
    }
  }
  for (size_t length : hostile::TruncationLengths(sound.size(), 32, sound.size() / 48 + 1)) {
    cases.push_back({"cut to " + std::to_string(length), {sound.begin(), sound.begin() + length}});
  }
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("damaged.dfont");
  FILE* sink = std::fopen("/dev/null", "w");
  ASSERT_NE(sink, nullptr);
  hostile::CapturedDiagnostics quiet;
  for (const auto& [what, bytes] : cases) {
    ASSERT_TRUE(kolmtest::WriteFile(path, bytes));
    hostile::SharedCaseTimer().Start("DFONT.dfont " + what + ": kolmfamilyread");
    const int status = kolmfamilyread::DumpAllFamilies(SpecOf(path), sink, true);
    hostile::SharedCaseTimer().Stop();
    quiet.Take();
    EXPECT_TRUE(status == 0 || status == -3) << what << ": " << status;
    EXPECT_EQ(kolmtest::ReadFile(path), bytes) << what;
    if (::testing::Test::HasFailure()) break;
  }
  std::fclose(sink);
}

}  // namespace
