// The Morph Input File parser and the whole compiler fed damaged texts made from a sound one: cut
// at every line end, lines dropped or repeated, tokens set to hostile values. Each parse must
// either succeed with an analysis its offsets describe, or fail with a code and a delivered
// message; each compilation must store 'morx' and 'feat' that read back, or neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Checks.h"
#include "HostileInput.h"
#include "TestSupport.h"

namespace {

struct Damaged {
  std::string what;
  std::string text;
};

// A test font and its font map, for the whole test program.
struct MapFont {
  std::vector<uint8_t> bytes = hostile::TestFont("TestGLYFOne.ttf");
  hostile::FontFromBytes font{bytes};
  KolmFontMapData* map = nullptr;
  MapFont() {
    USNBlock usn;
    ClearUSN(&usn);
    if (font.font()) map = KolmNewFontMap(font.font(), nullptr, 0, &usn);
  }
};

MapFont& Font() {
  static MapFont font;
  return font;
}

std::string SoundText() {
  std::vector<uint8_t> bytes = kolmtest::ReadFile(kolmtest::DataPath("morph/AllKinds.mif"));
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end + 1 - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

void CheckAll(const std::vector<Damaged>& cases) {
  MapFont& font = Font();
  ASSERT_NE(font.map, nullptr);
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const Damaged& damaged : cases) {
    timer.Start(damaged.what);
    hostile::MorphTextResult result = hostile::AnalyzeMorphText(font.font.font(), font.map, damaged.text);
    EXPECT_TRUE(result.consistent) << damaged.what;
    if (result.code != 0) EXPECT_TRUE(result.reported) << damaged.what << ": code " << result.code;
    // A text the parser refuses stops the compilation at the same place: only the texts it
    // takes reach the emitters.
    if (result.code == 0) {
      hostile::MorphTextResult compiled =
          hostile::CompileMorphText(font.bytes, font.map, damaged.text);
      EXPECT_TRUE(compiled.consistent) << damaged.what << " compiled: code " << compiled.code;
      if (compiled.code != 0)
        EXPECT_TRUE(compiled.reported) << damaged.what << " compiled: code " << compiled.code;
    }
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedMorphTexts, SoundTextParsesAndCompiles) {
  MapFont& font = Font();
  ASSERT_NE(font.map, nullptr);
  EXPECT_EQ(hostile::AnalyzeMorphText(font.font.font(), font.map, SoundText()).code, 0);
  hostile::MorphTextResult compiled = hostile::CompileMorphText(font.bytes, font.map, SoundText());
  EXPECT_EQ(compiled.code, 0);
  EXPECT_TRUE(compiled.consistent);
}

TEST(DamagedMorphTexts, CutAtEveryLineEnd) {
  const std::string text = SoundText();
  std::vector<Damaged> cases;
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    cases.push_back({"cut before the line end at " + std::to_string(at), text.substr(0, at)});
    cases.push_back({"cut after the line end at " + std::to_string(at), text.substr(0, at + 1)});
  }
  CheckAll(cases);
}

TEST(DamagedMorphTexts, LinesDroppedOrRepeated) {
  const std::vector<std::string> lines = Lines(SoundText());
  std::vector<Damaged> cases;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::vector<std::string> dropped = lines, repeated = lines;
    dropped.erase(dropped.begin() + long(i));
    repeated.insert(repeated.begin() + long(i), lines[i]);
    cases.push_back({"line " + std::to_string(i + 1) + " dropped", Join(dropped)});
    cases.push_back({"line " + std::to_string(i + 1) + " repeated", Join(repeated)});
  }
  CheckAll(cases);
}

TEST(DamagedMorphTexts, TokensAtHostileValues) {
  const std::string text = SoundText();
  const std::vector<std::string> values = {
      "", "0", "65535", "65536", "4294967296", "-", "DEL", "U+110000", "none", "StartText",
      "+", "\t", std::string(300, '7')};
  std::vector<Damaged> cases;
  size_t token = 0;
  for (size_t at = 0; at < text.size();) {
    size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    // Every third token, each value once, keeps the run short and still reaches every section.
    if (token++ % 3 == 0)
      for (const std::string& value : values)
        cases.push_back({"token at " + std::to_string(start) + " set to \"" + value.substr(0, 20) + "\"",
                         text.substr(0, start) + value + text.substr(end)});
    at = end;
  }
  CheckAll(cases);
}

TEST(DamagedMorphTexts, PseudoglyphBoundAtItsLimit) {
  MapFont& font = Font();
  ASSERT_NE(font.map, nullptr);
  font.map->pseudoglyphBound = 0xFFFF;
  hostile::MorphTextResult result = hostile::AnalyzeMorphText(font.font.font(), font.map, "");
  font.map->pseudoglyphBound = 0;
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(result.consistent);
}

}  // namespace
