// What the 'FOND' dump's writer and reader share: the labels, the style letters, the 4.12 value
// comments and the names' character sets (Mac Roman in the resource, UTF-8 in the dump).
#ifndef KOLMFAMILY_TEXT_H
#define KOLMFAMILY_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KolmReader.h"

namespace kolmfamily {

inline constexpr int32_t kDumpFormatVersion = 3;
// Resources of this version and below hold an unused width and two international words where
// later ones hold a language code and an 'itl5' offset.
inline constexpr int16_t kLastClassicVersion = 3;
inline constexpr size_t kStyleIndexCount = 48;
inline constexpr size_t kMaxNameBytes = 255;

struct FlagLabel {
  uint16_t mask;
  const char* label;
};
// The family flags shown, in dump order; the other bits are dropped.
inline constexpr FlagLabel kFamilyFlags[] = {
    {0x8000, "Font is monospaced:"},
    {0x4000, "Width table not used:"},
    {0x2000, "Use integer widths for stylistic variations:"},
    {0x1000, "Ignore FractEnable for stylistic width extras:"},
};
// The font class bits shown, bit 0 first; bits 11 to 15 are dropped.
inline constexpr const char* kFontClassLabels[] = {
    "Font name needs coordinating:",
    "Font requires Mac vector reencoding:",
    "Font is outlinable by setting PaintType 2:",
    "No smear and whiteout outlining simulation:",
    "No smear bolding simulation:",
    "Simulate bold by increasing pointsize:",
    "No obliquing for italic simulation:",
    "No simulation of condensed style:",
    "No simulation of expanded style:",
    "Font requires non-Mac reencoding:",
    "No additional interchar spacing other than space char:",
};
// The header's 4.12 words from offset 8 (ascent to maximum width), then from offset 28 (the
// eight extra widths), in dump order.
inline constexpr const char* kHeaderMetricLabels[] = {
    "1-point ascent:", "1-point descent:", "1-point leading:", "1-point max. width:",
};
inline constexpr const char* kExtraWidthLabels[] = {
    "1-point extra plain width:",     "1-point extra bold width:",
    "1-point extra italic width:",    "1-point extra underline width:",
    "1-point extra outline width:",   "1-point extra shadow width:",
    "1-point extra condensed width:", "1-point extra extended width:",
};
inline constexpr const char* kBoxLabels[] = {"1-point left:", "1-point bottom:", "1-point right:",
                                             "1-point top:"};

// A style word: "-" for 0, else B I U O S C E for the bits 0x01 to 0x40 that are set.
std::string StyleLetters(uint16_t style);
// Letters in any order, "-" first for none; false for any other character or an empty token.
bool ParseStyleLetters(std::string_view token, uint16_t& style);
// A style index 0 to 47 (bold 1, italic 2, outline 4, shadow 8, width 1 condensed or 2 extended
// in bits 4 and 5): "-" for 0, else B I O S, then C or E.
std::string StyleIndexLetters(size_t index);
bool ParseStyleIndexLetters(std::string_view token, size_t& index);

// Which side of the sign-and-magnitude threshold a 4.12 word is read with: header and bounding
// box values below -16384, widths and kerning values below -8192, are sign and magnitude.
enum class FixedKind { kMetric, kWidth };
// "0x%04X  /* %.4f, %d at 12-pt" without the comment's end, so that a kerning line can add to it.
std::string FixedValueText(uint16_t word, FixedKind kind);

// The width table at offset in a 'FOND': where each entry starts and how long one is (its style,
// a width per character from the header's first to last, the missing character's width and one
// word the dump does not show). False when the header or the table runs past the resource.
struct WidthEntries {
  size_t size = 0;
  size_t characters = 0;
  std::vector<size_t> starts;
};
bool FindWidthEntries(kolm::ByteView fond, uint32_t offset, WidthEntries& entries);

std::string MacRomanToUtf8(std::string_view bytes);
// False when a character has no Mac Roman byte or the text is not UTF-8.
bool Utf8ToMacRoman(std::string_view text, std::string& bytes);

}  // namespace kolmfamily

#endif
