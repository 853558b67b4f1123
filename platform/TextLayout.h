// Text layout through HarfBuzz over FreeType: a font at a size shapes runs of UTF-16 text into
// glyphs in visual order (directions by the Unicode bidirectional algorithm), and
// lines are broken at ICU's line-break opportunities. Values are in points as 26.6 fixed point
// (64 units a point), y upwards.
#ifndef KOLM_PLATFORM_TEXT_LAYOUT_H
#define KOLM_PLATFORM_TEXT_LAYOUT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolm::platform {

// The direction of a paragraph: as its first strong character gives it (left to right when it
// has none), or as the caller knows it.
enum class TextDirection { kFromText, kLeftToRight, kRightToLeft };

// A stretch of text of one direction: its UTF-16 offset and length.
struct DirectionalRun {
  size_t start = 0, length = 0;
  bool rightToLeft = false;
};

// The Unicode bidirectional algorithm over a whole text: each paragraph's levels resolved once,
// over the whole paragraph (rules P2 to I2), then any line of it reordered on its own (rules L1
// and L2), so that a paragraph broken into lines orders each line as the paragraph resolved it.
class BidiText {
 public:
  explicit BidiText(std::u16string_view text, TextDirection direction = TextDirection::kFromText);
  // The direction of the paragraph that holds offset (the last one past the text's end); left to
  // right for an empty text.
  TextDirection ParagraphAt(size_t offset) const;
  // The level of each unit of the line [start, end), rule L1 applied: separators, and the
  // blanks before them and at the line's end, at their paragraph's level. The characters rule X9
  // removes (embeddings, overrides, boundary neutrals) have the level of the one before them.
  std::vector<uint8_t> LineLevels(size_t start, size_t end) const;
  // The line's runs of one level in visual order from the left (rule L2), their offsets from the
  // line's start; a line that holds a paragraph's end is ordered paragraph by paragraph.
  std::vector<DirectionalRun> LineRuns(size_t start, size_t end) const;
  // Whether the whole text is left to right at level 0: any line of it is one run.
  bool AllLeftToRight() const { return levels_.empty(); }

 private:
  struct Paragraph {
    size_t limit = 0;  // the offset just past it
    uint8_t level = 0;
  };
  const Paragraph& ParagraphOf(size_t offset) const;

  size_t length_ = 0;
  std::vector<Paragraph> paragraphs_;
  // Per unit (both units of a surrogate pair alike): the resolved level before rule L1 and the
  // character's bidirectional class. Empty for a text all at level 0.
  std::vector<uint8_t> levels_, classes_;
};

// The text's runs of one direction, in visual order from the left: the text as one line of
// BidiText. An empty text has none.
std::vector<DirectionalRun> VisualRuns(std::u16string_view text,
                                       TextDirection paragraph = TextDirection::kFromText);

// The character whose glyph shows c mirrored in right-to-left text (its Bidi_Mirroring_Glyph,
// ( for ), < for >); c itself when Unicode gives it none.
uint32_t MirroredCharacter(uint32_t c);

// True for a character that is drawn with no ink and no advance unless the font's tables make
// something of it (Unicode's Default_Ignorable_Code_Point: U+00AD, U+200B–U+200F, U+202A–U+202E,
// U+2060–U+206F, variation selectors, tags …), as HarfBuzz takes them.
bool IsDefaultIgnorable(uint32_t c);

struct ShapedGlyph {
  uint32_t glyph = 0;
  uint32_t cluster = 0;  // the UTF-16 offset, within the shaped text, of the glyph's first unit
  uint32_t flags = 0;    // HarfBuzz's glyph flags (unsafe to break, …)
  int32_t xAdvance = 0, yAdvance = 0, xOffset = 0, yOffset = 0;
  int32_t penX = 0;  // the glyph's origin: the advances of the glyphs left of it
};

// A box in 26.6 points; empty when no glyph has ink.
struct InkBounds {
  int32_t left = 0, right = 0, top = 0, bottom = 0;  // top >= bottom (y upwards)
  bool empty = true;
};

// One step of a glyph outline in 26.6 points, y upwards: a move or a line to (x[0], y[0]), or a
// quadratic or cubic curve through the control points to its last point (x[1] or x[2]).
struct OutlineStep {
  enum Kind : uint8_t { kMove, kLine, kQuadratic, kCubic };
  Kind kind = kMove;
  int32_t x[3] = {}, y[3] = {};
};

struct ShapedRun {
  std::vector<ShapedGlyph> glyphs;  // in visual order, from the left
  int32_t advance = 0;  // the sum of the advances
  InkBounds ink;        // the union of the glyphs' outline boxes at their positions
};

// A font keeps its shaping buffer and the boxes of the glyphs it has drawn: one thread at a time.
class LayoutFont {
 public:
  ~LayoutFont();
  LayoutFont(const LayoutFont&) = delete;
  LayoutFont& operator=(const LayoutFont&) = delete;

  // The face of the font file at a size in points (unhinted outlines and advances); null when
  // FreeType cannot open it or the size is not positive.
  static std::unique_ptr<LayoutFont> Open(const std::string& path, uint32_t faceIndex,
                                          int32_t pointSize);

  // Each run of one direction is shaped in that direction, with the text around it as context;
  // the runs follow each other in visual order.
  ShapedRun Shape(std::u16string_view text,
                  TextDirection paragraph = TextDirection::kFromText) const;
  // The runs given (offsets within text, in visual order) shaped one after another.
  ShapedRun Shape(std::u16string_view text, const std::vector<DirectionalRun>& runs) const;
  // The glyph the font's character map gives the code point; 0 for none.
  uint32_t NominalGlyph(uint32_t codePoint) const;
  // The glyph's horizontal advance (26.6); 0 for a glyph the font does not have.
  int32_t GlyphAdvance(uint32_t glyph) const;
  // The glyph's outline box about its origin; empty for a glyph without ink.
  InkBounds GlyphInk(uint32_t glyph) const;
  // Adds the glyph's outline box, at its place in a run, to the run's ink.
  void AddInk(const ShapedGlyph& glyph, InkBounds& ink) const;
  // The glyph's outline, unhinted, at the font's size; empty for a glyph the font does not have
  // or one without an outline.
  std::vector<OutlineStep> GlyphOutline(uint32_t glyph) const;
  // The family and PostScript names FreeType reads from the face (empty when it has none).
  std::string FamilyName() const;
  std::string PostScriptName() const;
  // Ascender (positive), descender (positive below the baseline) and line gap, 26.6.
  int32_t Ascent() const;
  int32_t Descent() const;
  int32_t LineGap() const;

 private:
  LayoutFont() = default;
  struct Impl;
  Impl* impl_ = nullptr;
};

enum class BreakKind {
  kWord = 0,       // the line ends at a line-break opportunity
  kCharacter = 1,  // no word fits: the line ends between characters
  kRestFits = 2,   // the rest of the text fits (or ends at a mandatory break)
};

struct LineBreak {
  size_t end = 0;  // the UTF-16 offset where the line ends (past trailing blanks)
  BreakKind kind = BreakKind::kRestFits;
};

// The lines of text, each one at most width (26.6) wide where a break allows it; a width of 0 or
// less sets no bound. A line holds at least one character, so a text gives at least one line
// (an empty text one empty line), and the blanks after its first word hang past the width. The
// directions are resolved over each whole paragraph of the text, and each line is shaped in the
// order they give it.
class LineBreaker {
 public:
  LineBreaker(const LayoutFont& font, std::u16string_view text);
  ~LineBreaker();
  LineBreaker(const LineBreaker&) = delete;
  LineBreaker& operator=(const LineBreaker&) = delete;

  // The line that starts at start (< the text's length).
  LineBreak Next(size_t start, int32_t width);
  // The ends of all the lines, start 0, in order (the last one is the text's length).
  std::vector<LineBreak> All(int32_t width);
  // The text from start to end shaped as a line of the text: its runs of one direction in
  // visual order; the line just measured for a break is not shaped again.
  ShapedRun Shaped(size_t start, size_t end);
  // The direction of the paragraph that holds offset.
  TextDirection ParagraphAt(size_t offset) const { return bidi_.ParagraphAt(offset); }

 private:
  int32_t Width(size_t start, size_t end);
  // Shapes the text from start to end (kept as the last shaped) and gives its width; measuring,
  // its advances are kept for the lines inside it.
  int32_t ShapeLine(size_t start, size_t end, bool measuring);
  // The index of the last of ends[lo..last] that fits on a line from start; lo when none does.
  size_t LastFitting(const std::vector<size_t>& ends, size_t start, int32_t width, size_t lo,
                     size_t last);

  // The grapheme boundaries, found when a line must be cut inside a word.
  const std::vector<size_t>& Characters();

  const LayoutFont& font_;
  std::u16string text_;
  BidiText bidi_;
  std::vector<size_t> opportunities_;  // line-break positions after 0, ascending
  std::vector<bool> mandatory_;        // per opportunity: a hard line break
  std::vector<size_t> characters_;     // grapheme boundaries after 0, ascending; found on first use
  // The last text shaped for its width.
  size_t shapedStart_ = 0, shapedEnd_ = 0;
  std::optional<ShapedRun> shaped_;
  // In a text all left to right, the advances of the last stretch shaped whole, from
  // advancesStart_: advances_[i] is the width of the units before advancesStart_ + i, and
  // breakable_[i] whether the text may be cut there without shaping either side again
  // (HarfBuzz's safe-to-break), so that a line inside the stretch is measured without shaping.
  size_t advancesStart_ = 0;
  std::vector<int32_t> advances_;
  std::vector<bool> breakable_;
  ShapedRun stretch_;  // its glyphs
};

}  // namespace kolm::platform

#endif
