// The bidirectional algorithm against Unicode's own conformance data: every case of
// BidiCharacterTest.txt (Debian's unicode-data), its paragraph level, resolved levels and visual
// order; and a paragraph broken into lines, each line ordered as the whole paragraph resolved it.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TextLayout.h"

namespace {

using kolm::platform::BidiText;
using kolm::platform::DirectionalRun;
using kolm::platform::TextDirection;

const char kConformanceData[] = "/usr/share/unicode/BidiCharacterTest.txt";

// The characters rule X9 removes have no level and no place in the order the file gives.
bool RemovedByX9(UChar32 c) {
  switch (u_charDirection(c)) {
    case U_BOUNDARY_NEUTRAL: case U_LEFT_TO_RIGHT_EMBEDDING: case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING: case U_RIGHT_TO_LEFT_OVERRIDE: case U_POP_DIRECTIONAL_FORMAT:
      return true;
    default:
      return false;
  }
}

struct Outcome {
  std::string paragraphLevel, levels, order;
};

// The file's fields 2 to 4 as the code gives them for the characters, the paragraph's direction
// as field 1 asks (0 left to right, 1 right to left, 2 from the text), the text one line.
Outcome Resolve(const std::vector<UChar32>& characters, int direction) {
  std::u16string text;
  std::vector<size_t> characterOf;  // per unit
  for (size_t i = 0; i < characters.size(); ++i) {
    UChar units[2];
    int32_t count = 0;
    U16_APPEND_UNSAFE(units, count, characters[i]);
    for (int32_t u = 0; u < count; ++u) {
      text.push_back(char16_t(units[u]));
      characterOf.push_back(i);
    }
  }
  const BidiText bidi(text, direction == 0   ? TextDirection::kLeftToRight
                            : direction == 1 ? TextDirection::kRightToLeft
                                             : TextDirection::kFromText);
  Outcome outcome;
  outcome.paragraphLevel = bidi.ParagraphAt(0) == TextDirection::kRightToLeft ? "1" : "0";
  const std::vector<uint8_t> levels = bidi.LineLevels(0, text.size());
  for (size_t u = 0; u < text.size(); ++u) {
    if (U16_IS_TRAIL(text[u])) continue;
    if (!outcome.levels.empty()) outcome.levels += ' ';
    const UChar32 c = characters[characterOf[u]];
    outcome.levels += RemovedByX9(c) ? "x" : std::to_string(levels[u]);
  }
  for (const DirectionalRun& run : bidi.LineRuns(0, text.size())) {
    std::vector<size_t> shown;
    for (size_t u = run.start; u < run.start + run.length; ++u) {
      if (!U16_IS_TRAIL(text[u]) && !RemovedByX9(characters[characterOf[u]]))
        shown.push_back(characterOf[u]);
    }
    if (run.rightToLeft) std::reverse(shown.begin(), shown.end());
    for (size_t i : shown) {
      if (!outcome.order.empty()) outcome.order += ' ';
      outcome.order += std::to_string(i);
    }
  }
  return outcome;
}

std::string Trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(BidiText, AgreesWithEveryConformanceCase) {
  std::ifstream data(kConformanceData);
  if (!data) GTEST_SKIP() << kConformanceData << " is not installed (unicode-data)";
  size_t cases = 0, failed = 0;
  for (std::string line; std::getline(data, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 5u) << line;
    std::vector<UChar32> characters;
    std::istringstream points(fields[0]);
    for (unsigned c; points >> std::hex >> c;) characters.push_back(UChar32(c));
    const Outcome got = Resolve(characters, std::stoi(fields[1]));
    ++cases;
    const bool agrees = got.paragraphLevel == fields[2] && got.levels == Trimmed(fields[3]) &&
                        got.order == Trimmed(fields[4]);
    if (!agrees && ++failed <= 10) {
      ADD_FAILURE() << fields[0] << " (direction " << fields[1] << "): level "
                    << got.paragraphLevel << ", levels [" << got.levels << "], order ["
                    << got.order << "]; the file: " << fields[2] << ", [" << Trimmed(fields[3])
                    << "], [" << Trimmed(fields[4]) << "]";
    }
  }
  EXPECT_GT(cases, 90000u);
  EXPECT_EQ(failed, 0u) << "of " << cases;
}

// The unit offsets of a line in visual order.
std::vector<size_t> Order(const BidiText& bidi, size_t start, size_t end) {
  std::vector<size_t> order;
  for (const DirectionalRun& run : bidi.LineRuns(start, end)) {
    std::vector<size_t> units;
    for (size_t u = 0; u < run.length; ++u) units.push_back(start + run.start + u);
    if (run.rightToLeft) std::reverse(units.begin(), units.end());
    order.insert(order.end(), units.begin(), units.end());
  }
  return order;
}

// The colon between two Hebrew words is right to left over the paragraph, though the first line
// alone would hold it between Hebrew and nothing; the blank that ends the line goes to its end
// (rule L1).
TEST(BidiText, LinesOrderedAsTheirParagraphResolvedThem) {
  const std::u16string text = u"abc \u05D0\u05D1\u05D2 : \u05D3\u05D4\u05D5";
  const BidiText bidi(text);
  EXPECT_EQ(Order(bidi, 0, 10), (std::vector<size_t>{0, 1, 2, 3, 8, 7, 6, 5, 4, 9}));
  EXPECT_EQ(Order(bidi, 10, 13), (std::vector<size_t>{12, 11, 10}));
  // The first line alone, as a paragraph of its own, ends in a colon between Hebrew and the
  // line's end: left to right.
  const BidiText alone(text.substr(0, 10));
  EXPECT_EQ(Order(alone, 0, 10), (std::vector<size_t>{0, 1, 2, 3, 6, 5, 4, 7, 8, 9}));
  // A line across two paragraphs orders each in its own direction, the first first (its
  // separator at its paragraph's level, at the left end of a right-to-left one).
  const std::u16string two = u"\u05D0 b\n c \u05D1";
  const BidiText paragraphs(two);
  EXPECT_EQ(paragraphs.ParagraphAt(0), TextDirection::kRightToLeft);
  EXPECT_EQ(paragraphs.ParagraphAt(5), TextDirection::kLeftToRight);
  EXPECT_EQ(Order(paragraphs, 0, two.size()), (std::vector<size_t>{3, 2, 1, 0, 4, 5, 6, 7}));
  EXPECT_TRUE(BidiText(u"").LineRuns(0, 0).empty());
  EXPECT_EQ(BidiText(u"").ParagraphAt(0), TextDirection::kLeftToRight);
}

}  // namespace
