// The Morph Input File parser and the whole compiler fed damaged texts made from a sound one: cut
// at every line end, lines dropped or repeated, tokens set to hostile values. Each parse must
// either succeed with an analysis its offsets describe, or fail with a code and a delivered
// message; each compilation must store 'morx' and 'feat' that read back, or neither.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Checks.h"
#include "DamagedTexts.h"
#include "HostileInput.h"
#include "TestSupport.h"

namespace {

using Damaged = hostile::DamagedText;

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

void CheckAll(const std::vector<Damaged>& cases) {
  MapFont& font = Font();
  ASSERT_NE(font.map, nullptr);
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const Damaged& damaged : cases) {
    timer.Start(damaged.what);
    hostile::MorphTextResult result = hostile::AnalyzeMorphText(font.font.font(), font.map, damaged.text);
    EXPECT_TRUE(result.consistent) << damaged.what;
    if (result.code != 0) { EXPECT_TRUE(result.reported) << damaged.what << ": code " << result.code; }
    // A text the parser refuses stops the compilation at the same place: only the texts it
    // takes reach the emitters.
    if (result.code == 0) {
      hostile::MorphTextResult compiled =
          hostile::CompileMorphText(font.bytes, font.map, damaged.text);
      EXPECT_TRUE(compiled.consistent) << damaged.what << " compiled: code " << compiled.code;
      if (compiled.code != 0) {
        EXPECT_TRUE(compiled.reported) << damaged.what << " compiled: code " << compiled.code; }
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

TEST(DamagedMorphTexts, CutAtEveryLineEnd) { CheckAll(hostile::CutAtEveryLineEnd(SoundText())); }

TEST(DamagedMorphTexts, LinesDroppedOrRepeated) {
  CheckAll(hostile::LinesDroppedOrRepeated(SoundText()));
}

TEST(DamagedMorphTexts, TokensAtHostileValues) {
  const std::vector<std::string> values = {
      "", "0", "65535", "65536", "4294967296", "-", "DEL", "U+110000", "none", "StartText",
      "+", "\t", std::string(300, '7')};
  // Every third token, each value once, keeps the run short and still reaches every section.
  CheckAll(hostile::TokensAtValues(SoundText(), values, 3));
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
