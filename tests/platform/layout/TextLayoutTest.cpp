// The layout layer over DejaVu Sans: shaping a run, the visual order of mixed directions, and
// breaking text into lines of a width.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TextLayout.h"

namespace {

using kolm::platform::BreakKind;
using kolm::platform::LayoutFont;
using kolm::platform::LineBreak;
using kolm::platform::LineBreaker;
using kolm::platform::TextDirection;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    font_ = LayoutFont::Open(kDejaVuSans, 0, 12);
    ASSERT_NE(font_, nullptr);
  }
  // Checks that the lines cover the text in order, each within the width unless it is one
  // character, and that only the last says the rest fits.
  void CheckLines(const std::u16string& text, int32_t width, const std::vector<LineBreak>& lines) {
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      ASSERT_GT(lines[i].end, start) << i;
      const int32_t advance =
          font_->Shape(std::u16string_view(text).substr(start, lines[i].end - start)).advance;
      if (lines[i].kind != BreakKind::kCharacter || lines[i].end - start > 2) {
        EXPECT_LE(advance, width) << i;
      }
      EXPECT_EQ(lines[i].kind == BreakKind::kRestFits, i + 1 == lines.size()) << i;
      start = lines[i].end;
    }
    EXPECT_EQ(start, text.size());
  }
  std::unique_ptr<LayoutFont> font_;
};

TEST_F(TextLayoutTest, ShapesARun) {
  const kolm::platform::ShapedRun run = font_->Shape(u"Hello");
  ASSERT_EQ(run.glyphs.size(), 5u);
  int32_t pen = 0;
  for (size_t i = 0; i < run.glyphs.size(); ++i) {
    EXPECT_EQ(run.glyphs[i].cluster, i);
    EXPECT_EQ(run.glyphs[i].glyph, font_->NominalGlyph(u"Hello"[i]));
    EXPECT_EQ(run.glyphs[i].penX, pen);
    pen += run.glyphs[i].xAdvance;
  }
  EXPECT_EQ(run.advance, pen);
  EXPECT_FALSE(run.ink.empty);
  EXPECT_GT(run.ink.top, 0);
  EXPECT_LE(run.ink.right, run.advance);
  EXPECT_EQ(font_->NominalGlyph('A'), 36u);
  EXPECT_EQ(font_->NominalGlyph(0xE000), 0u);
  EXPECT_EQ(font_->PostScriptName(), "DejaVuSans");
  EXPECT_GT(font_->Ascent(), 0);
  EXPECT_GT(font_->Descent(), 0);
}

// Runs of each direction in visual order, left to right: the glyphs' clusters (UTF-16 offsets)
// as the Unicode bidirectional algorithm orders the characters, each glyph the character's own.
TEST_F(TextLayoutTest, MixedDirectionsComeInVisualOrder) {
  struct Case {
    std::u16string text;
    TextDirection paragraph;
    std::vector<uint32_t> clusters;
  };
  const std::vector<Case> cases = {
      // A Hebrew paragraph holding Latin: the Latin word reads left to right at the left end.
      {u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD abc", TextDirection::kFromText,
       {10, 11, 12, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      // A Latin paragraph holding Hebrew.
      {u"abc \u05E9\u05DC\u05D5\u05DD", TextDirection::kFromText, {0, 1, 2, 3, 7, 6, 5, 4}},
      // Digits inside Hebrew keep their order.
      {u"\u05D0 12", TextDirection::kFromText, {2, 3, 1, 0}},
      // The paragraph's direction given: Latin first in a right-to-left paragraph goes right.
      {u"ab \u05D0", TextDirection::kRightToLeft, {3, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    const kolm::platform::ShapedRun run = font_->Shape(c.text, c.paragraph);
    std::vector<uint32_t> clusters;
    int32_t pen = 0;
    for (const kolm::platform::ShapedGlyph& g : run.glyphs) {
      clusters.push_back(g.cluster);
      EXPECT_EQ(g.glyph, font_->NominalGlyph(c.text[g.cluster]));
      EXPECT_EQ(g.penX, pen);
      pen += g.xAdvance;
    }
    EXPECT_EQ(clusters, c.clusters);
    EXPECT_EQ(run.advance, pen);
  }
  const kolm::platform::BidiText twoParagraphs(u"abc\n\u05D0\u05D1");
  EXPECT_EQ(twoParagraphs.ParagraphAt(1), TextDirection::kLeftToRight);
  EXPECT_EQ(twoParagraphs.ParagraphAt(5), TextDirection::kRightToLeft);
  EXPECT_EQ(kolm::platform::BidiText(u"123").ParagraphAt(0), TextDirection::kLeftToRight);
  EXPECT_TRUE(kolm::platform::VisualRuns(u"").empty());
}

TEST_F(TextLayoutTest, BreaksAtWordsWithinTheWidth) {
  const std::u16string text = u"The quick brown fox jumps over the lazy dog and keeps running";
  const int32_t width = 100 * 64;
  LineBreaker breaker(*font_, text);
  const std::vector<LineBreak> lines = breaker.All(width);
  ASSERT_GT(lines.size(), 2u);
  CheckLines(text, width, lines);
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].kind, BreakKind::kWord);
    EXPECT_EQ(text[lines[i].end - 1], u' ') << "a line ends after its blank";
  }
}

// The blanks after a line's first word hang past the width: a word that fits only without them
// keeps them, and no line is made of blanks alone.
TEST_F(TextLayoutTest, BlanksAfterTheFirstWordHang) {
  const std::u16string text = u"hello  hell";
  const int32_t word = font_->Shape(u"hello").advance;
  ASSERT_LT(word, font_->Shape(u"hello ").advance);
  std::vector<LineBreak> lines = LineBreaker(*font_, text).All(word);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].end, 7u);
  EXPECT_EQ(lines[0].kind, BreakKind::kWord);
  EXPECT_EQ(lines[1].end, text.size());
  // A one-character word wider than the line still takes its blank along.
  lines = LineBreaker(*font_, u"W x").All(1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].end, 2u);
}

TEST_F(TextLayoutTest, CutsAWordThatFitsNowhereBetweenCharacters) {
  // Combining accents: a character is two units and is never split.
  std::u16string text;
  for (int i = 0; i < 20; ++i) text += u"e\u0301";
  LineBreaker breaker(*font_, text);
  const std::vector<LineBreak> lines = breaker.All(30 * 64);
  ASSERT_GT(lines.size(), 1u);
  CheckLines(text, 30 * 64, lines);
  EXPECT_EQ(lines.front().kind, BreakKind::kCharacter);
  for (const LineBreak& line : lines) EXPECT_EQ(line.end % 2, 0u);
  // At a width nothing fits, each character is a line of its own.
  EXPECT_EQ(LineBreaker(*font_, text).All(1).size(), 20u);
}

TEST_F(TextLayoutTest, EdgeTexts) {
  const std::vector<LineBreak> empty = LineBreaker(*font_, u"").All(100);
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].end, 0u);
  // No width bound: one line up to each mandatory break.
  const std::vector<LineBreak> hard = LineBreaker(*font_, u"ab\ncd").All(0);
  ASSERT_EQ(hard.size(), 2u);
  EXPECT_EQ(hard[0].end, 3u);
  EXPECT_EQ(hard[1].end, 5u);
  EXPECT_EQ(hard[1].kind, BreakKind::kRestFits);
  EXPECT_EQ(LayoutFont::Open(kDejaVuSans, 0, 0), nullptr);
  EXPECT_EQ(LayoutFont::Open("/no/such/font.ttf", 0, 12), nullptr);
}

}  // namespace
