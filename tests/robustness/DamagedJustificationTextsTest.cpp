// The Justification Input File compiler fed damaged files made from a sound one: cut at every
// line end, lines dropped or repeated, tokens set to hostile values. Each compilation must either
// store a 'just' table the dump reads, or fail with a code of its domain, deliver one message and
// leave the font as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Checks.h"
#include "DamagedTexts.h"
#include "HostileInput.h"
#include "TestSupport.h"

namespace {

using Damaged = hostile::DamagedText;

std::string SoundText() {
  std::vector<uint8_t> bytes = kolmtest::ReadFile(kolmtest::DataPath("justification/AllParts.jif"));
  return std::string(bytes.begin(), bytes.end());
}

const std::vector<uint8_t>& FontBytes() {
  static const std::vector<uint8_t> bytes = hostile::TestFont("TestGLYFOne.ttf");
  return bytes;
}

hostile::JustTextResult CompileText(const kolmtest::ScratchDir& folder, const std::string& text) {
  const std::string path = folder.File("damaged.jif");
  EXPECT_TRUE(kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
  KolmFSSpec file{};
  std::snprintf(file.path, sizeof file.path, "%s", path.c_str());
  return hostile::CompileJustFile(FontBytes(), file);
}

void CheckAll(const std::vector<Damaged>& cases) {
  kolmtest::ScratchDir folder;
  hostile::CaseTimer timer(hostile::kCaseBound);
  for (const Damaged& damaged : cases) {
    timer.Start(damaged.what);
    hostile::JustTextResult result = CompileText(folder, damaged.text);
    EXPECT_TRUE(result.consistent) << damaged.what << ": code " << result.code;
    if (result.code != 0) {
      EXPECT_TRUE(result.code < 0 && result.code >= -kPJFErrorCount) << damaged.what;
      EXPECT_EQ(result.messages, 1) << damaged.what << ": code " << result.code;
    }
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedJustificationTexts, SoundTextCompiles) {
  kolmtest::ScratchDir folder;
  hostile::JustTextResult result = CompileText(folder, SoundText());
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(result.consistent);
}

TEST(DamagedJustificationTexts, CutAtEveryLineEnd) {
  CheckAll(hostile::CutAtEveryLineEnd(SoundText()));
}

TEST(DamagedJustificationTexts, LinesDroppedOrRepeated) {
  CheckAll(hostile::LinesDroppedOrRepeated(SoundText()));
}

TEST(DamagedJustificationTexts, TokensAtHostileValues) {
  const std::vector<std::string> values = {
      "", "0", "65535", "65536", "4294967296", "-", "(none)", "(all", "U+110000", "direction",
      "tablepart", "+", "\t", "99999.5", std::string(300, '7')};
  // Every other token, each value once, reaches every line of every part.
  CheckAll(hostile::TokensAtValues(SoundText(), values, 2));
}

}  // namespace
