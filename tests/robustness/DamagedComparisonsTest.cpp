// kolmcompare over damaged fonts: each damaged case compared with the sound font it was made
// from, both ways round. Each comparison must end with the report's closing line or a reported
// failure; never a crash, a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"
#include "KolmCompareErrors.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"

namespace {

using hostile::DamagedFont;

// Fonts with the tables the comparators read field by field ('head', 'hhea', 'hmtx', 'maxp',
// 'post') and others that get the hex comparison.
const char* const kFonts[] = {"TestGLYFOne.ttf", "aat-feat.ttf", "TestCMAPMacTurkish.ttf"};

void CompareOneWay(KmemHandle modified, KmemHandle original, const std::string& where,
                   hostile::CapturedDiagnostics& diagnostics) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* report = open_memstream(&buffer, &size);
  ASSERT_NE(report, nullptr);
  kolmcompare::gOutputFile = report;
  USNBlock usn;
  ClearUSN(&usn);
  hostile::SharedCaseTimer().Start(where);
  kolmcompare::DiffFontTables(modified, original, &usn);
  hostile::SharedCaseTimer().Stop();
  std::fclose(report);
  kolmcompare::gOutputFile = stdout;
  std::string text(buffer, size);
  std::free(buffer);
  std::string said = diagnostics.Take();
  if (usn.code != 0) {
    EXPECT_EQ(usn.code, kolmcompare::kAlreadyReported) << where;
    EXPECT_NE(said.find("##### ERROR: "), std::string::npos) << where << ": failed without a report";
  } else {
    EXPECT_TRUE(text.ends_with("#####End tables changed\n\n")) << where << "\n" << text;
  }
}

void CheckComparisons(const std::string& name, const std::vector<uint8_t>& sound,
                      const std::vector<DamagedFont>& cases) {
  ASSERT_FALSE(cases.empty()) << name;
  hostile::CapturedDiagnostics diagnostics;
  hostile::FontFromBytes original(sound);
  ASSERT_NE(original.font(), nullptr) << name;
  for (const DamagedFont& damaged : cases) {
    hostile::FontFromBytes modified(damaged.bytes);
    if (modified.font() == nullptr) continue;
    const std::string where = name + " " + damaged.what;
    CompareOneWay(modified.font(), original.font(), where + " (modified)", diagnostics);
    CompareOneWay(original.font(), modified.font(), where + " (original)", diagnostics);
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedComparisons, CutShort) {
  for (const char* name : kFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    size_t step = font.size() / 24 + 1;
    CheckComparisons(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, step), true));
  }
}

TEST(DamagedComparisons, TableLengthsCutShort) {
  for (const char* name : kFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckComparisons(name, font, hostile::TableLengthCuts(font));
  }
}

TEST(DamagedComparisons, TableFieldsAtExtremes) {
  for (const char* name : kFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckComparisons(name, font, hostile::TableFieldExtremes(font, 64));
  }
}

TEST(DamagedComparisons, TablesSwapped) {
  std::vector<uint8_t> font = hostile::TestFont("TestGLYFOne.ttf");
  CheckComparisons("TestGLYFOne.ttf", font, hostile::SwappedTables(font));
}

}  // namespace
