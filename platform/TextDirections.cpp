// The directions of a text: its runs of one direction and the direction of its paragraphs, by
// the Unicode bidirectional algorithm through ICU, the mirrored characters of rule L4 and the
// default-ignorable characters. Apart from the shaping, so that a program that
// needs only the directions does not load HarfBuzz and FreeType.
#include "TextLayout.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <climits>

namespace kolm::platform {

namespace {

// ICU's bidirectional-algorithm object over a text (which must outlive it); null when ICU
// refused the text.
class Bidi {
 public:
  Bidi(std::u16string_view text, TextDirection paragraph) {
    if (text.empty() || text.size() > size_t(INT32_MAX)) return;
    bidi_ = ubidi_open();
    if (!bidi_) return;
    UBiDiLevel level = UBIDI_DEFAULT_LTR;
    if (paragraph == TextDirection::kLeftToRight) level = 0;
    if (paragraph == TextDirection::kRightToLeft) level = 1;
    UErrorCode status = U_ZERO_ERROR;
    ubidi_setPara(bidi_, reinterpret_cast<const UChar*>(text.data()), int32_t(text.size()), level,
                  nullptr, &status);
    if (U_FAILURE(status)) {
      ubidi_close(bidi_);
      bidi_ = nullptr;
    }
  }
  ~Bidi() {
    if (bidi_) ubidi_close(bidi_);
  }
  Bidi(const Bidi&) = delete;
  Bidi& operator=(const Bidi&) = delete;
  UBiDi* get() const { return bidi_; }

 private:
  UBiDi* bidi_ = nullptr;
};

}  // namespace

std::vector<DirectionalRun> VisualRuns(std::u16string_view text, TextDirection paragraph) {
  if (text.empty()) return {};
  // Below U+0590 (the Hebrew block) no character is right to left, an Arabic number or a
  // directional control: outside a right-to-left paragraph such a text is one run left to right.
  if (paragraph != TextDirection::kRightToLeft &&
      std::all_of(text.begin(), text.end(), [](char16_t unit) { return unit < 0x0590; })) {
    return {{0, text.size(), false}};
  }
  const Bidi bidi(text, paragraph);
  UErrorCode status = U_ZERO_ERROR;
  const int32_t count = bidi.get() ? ubidi_countRuns(bidi.get(), &status) : 0;
  if (U_FAILURE(status) || count <= 0) {
    return {{0, text.size(), paragraph == TextDirection::kRightToLeft}};
  }
  std::vector<DirectionalRun> runs;
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0, length = 0;
    const UBiDiDirection direction = ubidi_getVisualRun(bidi.get(), i, &start, &length);
    runs.push_back({size_t(start), size_t(length), direction == UBIDI_RTL});
  }
  return runs;
}

ParagraphDirections::ParagraphDirections(std::u16string_view text) {
  const Bidi bidi(text, TextDirection::kFromText);
  if (!bidi.get()) return;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t count = ubidi_countParagraphs(bidi.get());
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0, limit = 0;
    UBiDiLevel level = 0;
    ubidi_getParagraphByIndex(bidi.get(), i, &start, &limit, &level, &status);
    if (U_FAILURE(status)) {
      paragraphs_.clear();
      return;
    }
    paragraphs_.push_back({size_t(limit), (level & 1) != 0});
  }
}

TextDirection ParagraphDirections::At(size_t offset) const {
  if (paragraphs_.empty()) return TextDirection::kLeftToRight;
  const auto holder = std::upper_bound(
      paragraphs_.begin(), paragraphs_.end(), offset,
      [](size_t at, const Paragraph& paragraph) { return at < paragraph.limit; });
  const Paragraph& paragraph = holder == paragraphs_.end() ? paragraphs_.back() : *holder;
  return paragraph.rightToLeft ? TextDirection::kRightToLeft : TextDirection::kLeftToRight;
}

TextDirection ParagraphDirection(std::u16string_view text, size_t offset) {
  return ParagraphDirections(text).At(offset);
}

uint32_t MirroredCharacter(uint32_t c) {
  return c > 0x10FFFF ? c : uint32_t(u_charMirror(UChar32(c)));
}

bool IsDefaultIgnorable(uint32_t c) {
  // The Hangul fillers are default-ignorable, yet old Hangul is drawn with them as blanks that
  // take room: HarfBuzz leaves them as the font has them.
  switch (c) {
    case 0x115F: case 0x1160: case 0x3164: case 0xFFA0: return false;
    default: break;
  }
  return c <= 0x10FFFF && u_hasBinaryProperty(UChar32(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

}  // namespace kolm::platform
