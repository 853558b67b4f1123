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
#include "HostileInput.h"
#include "TestSupport.h"

namespace {

struct Damaged {
  std::string what;
  std::string text;
};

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

TEST(DamagedJustificationTexts, SoundTextCompiles) {
  kolmtest::ScratchDir folder;
  hostile::JustTextResult result = CompileText(folder, SoundText());
  EXPECT_EQ(result.code, 0);
  EXPECT_TRUE(result.consistent);
}

TEST(DamagedJustificationTexts, CutAtEveryLineEnd) {
  const std::string text = SoundText();
  std::vector<Damaged> cases;
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
    cases.push_back({"cut before the line end at " + std::to_string(at), text.substr(0, at)});
    cases.push_back({"cut after the line end at " + std::to_string(at), text.substr(0, at + 1)});
  }
  CheckAll(cases);
}

TEST(DamagedJustificationTexts, LinesDroppedOrRepeated) {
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

TEST(DamagedJustificationTexts, TokensAtHostileValues) {
  const std::string text = SoundText();
  const std::vector<std::string> values = {
      "", "0", "65535", "65536", "4294967296", "-", "(none)", "(all", "U+110000", "direction",
      "tablepart", "+", "\t", "99999.5", std::string(300, '7')};
  std::vector<Damaged> cases;
  size_t token = 0;
  for (size_t at = 0; at < text.size();) {
    size_t start = text.find_first_not_of(" \t\r\n", at);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = text.size();
    // Every other token, each value once, keeps the run short and still reaches every part.
    if (token++ % 2 == 0)
      for (const std::string& value : values)
        cases.push_back({"token at " + std::to_string(start) + " set to \"" + value.substr(0, 20) + "\"",
                         text.substr(0, start) + value + text.substr(end)});
    at = end;
  }
  CheckAll(cases);
}

}  // namespace
