// Every framework reader and every kolmxml dump over fonts damaged on purpose: cut short,
// directory and table fields at extremes, tables swapped. Each case must end with a clear error
// or well-formed XML, never a crash, a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"

namespace {

using hostile::DamagedFont;

// Small fonts take the dense damage; the larger ones bring more table kinds ('cmap' formats,
// 'name' encodings, variations, AAT tables).
const char* const kSmallFonts[] = {"TestGLYFOne.ttf", "aat-feat.ttf", "TestKERNOne.otf"};
const char* const kWiderFonts[] = {"TestCMAP14.otf",   "TestCMAPMacTurkish.ttf", "TestAVAR.ttf",
                                   "TestGVARFour.ttf", "TestMORXTwo.ttf",        "TRAK.ttf"};

std::vector<uint32_t> SoundTags(const std::vector<uint8_t>& font) {
  std::vector<uint32_t> tags;
  for (const hostile::DirectoryEntry& entry : hostile::ReadDirectory(font)) tags.push_back(entry.tag);
  return tags;
}

void CheckAll(const std::string& name, const std::vector<uint8_t>& font,
              const std::vector<DamagedFont>& cases) {
  ASSERT_FALSE(cases.empty()) << name;
  const std::vector<uint32_t> tags = SoundTags(font);
  for (size_t i = 0; i < cases.size(); ++i) {
    auto t0 = std::chrono::steady_clock::now();
    hostile::CheckDamagedFont(name, cases[i], tags, i);
    long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    if (ms > 100) printf("SLOW %lld %s %s\n", ms, name.c_str(), cases[i].what.c_str());
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedFonts, CutShortAtManyLengths) {
  for (const char* name : kSmallFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 300, 7)));
  }
  for (const char* name : kWiderFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    size_t step = font.size() / 24 + 1;
    CheckAll(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 16, step)));
  }
}

TEST(DamagedFonts, DirectoryFieldsAtExtremes) {
  for (const char* name : kSmallFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::DirectoryExtremes(font));
  }
  for (const char* name : kWiderFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::DirectoryExtremes(font));
  }
}

TEST(DamagedFonts, TableLengthsCutShort) {
  for (const char* name : kSmallFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::TableLengthCuts(font));
  }
  for (const char* name : kWiderFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::TableLengthCuts(font));
  }
}

TEST(DamagedFonts, TableFieldsAtExtremes) {
  for (const char* name : {"TestGLYFOne.ttf", "aat-feat.ttf"}) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::TableFieldExtremes(font, 32));
  }
}

TEST(DamagedFonts, TablesSwapped) {
  for (const char* name : {"TestGLYFOne.ttf", "TestCMAP14.otf", "TestMORXTwo.ttf"}) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::SwappedTables(font));
  }
}

}  // namespace
