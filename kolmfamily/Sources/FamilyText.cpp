// The labels' value forms shared by the 'FOND' dump's writer and reader.
#include "FamilyText.h"

#include <cstdio>

#include "FondLayout.h"
#include "TextEncodings.h"

namespace kolmfamily {
namespace {

// A letter's position is its bit number, so StyleLetters and ParseStyleLetters both depend on this
// order.
constexpr char kStyleLetters[] = "BIUOSCE";  // bits 0x01 to 0x40
constexpr char kIndexLetters[] = "BIOS";     // bits 1 to 8 of a style index
constexpr size_t kWidthShift = 4;
constexpr size_t kCondensedWidth = 1, kExtendedWidth = 2;
constexpr uint32_t kMacRomanScript = 0;

}  // namespace

// With characters 32 to 126 there are 95 widths and an entry takes 2 + 190 + 4 = 196 bytes; a
// count field of 1 then gives two entries, starting at offset + 2 and offset + 198.
bool FindWidthEntries(kolm::ByteView fond, uint32_t offset, WidthEntries& entries) {
  uint16_t first = 0, last = 0;
  int16_t countField = 0;
  if (!fond.U16(4, first) || !fond.U16(6, last) || !fond.S16(offset, countField)) return false;
  // A last character below the first would make the difference negative, so it counts as no
  // characters.
  entries.characters = last >= first ? size_t(last - first + 1) : 0;
  entries.size = 2 + 2 * entries.characters + 4;
  // The field holds the number of entries less one: 0 means one entry, and -1 or lower means none.
  const size_t count = countField < 0 ? 0 : size_t(countField) + 1;
  // The whole table is checked before starts is touched, so a failure here leaves the old starts
  // beside the new size and characters.
  if (!fond.Has(size_t(offset) + 2, count * entries.size)) return false;
  entries.starts.clear();
  for (size_t k = 0; k < count; ++k) entries.starts.push_back(size_t(offset) + 2 + k * entries.size);
  return true;
}

std::string StyleLetters(uint16_t style) {
  if (style == 0) return "-";
  std::string letters;
  for (size_t bit = 0; kStyleLetters[bit] != '\0'; ++bit) {
    if (style & (1u << bit)) letters += kStyleLetters[bit];
  }
  return letters;
}

bool ParseStyleLetters(std::string_view token, uint16_t& style) {
  style = 0;
  if (token.empty()) return false;
  // Only a leading dash is dropped; a lone "-" leaves no letters and so gives 0, while a dash
  // further on is refused.
  if (token.front() == '-') token.remove_prefix(1);
  for (char c : token) {
    // The length leaves out the terminating zero, so a zero byte in the token cannot match.
    const char* at = std::char_traits<char>::find(kStyleLetters, sizeof kStyleLetters - 1, c);
    if (at == nullptr) return false;
    style |= uint16_t(1u << (at - kStyleLetters));
  }
  return true;
}

std::string StyleIndexLetters(size_t index) {
  if (index == 0) return "-";
  std::string letters;
  for (size_t bit = 0; kIndexLetters[bit] != '\0'; ++bit) {
    if (index & (1u << bit)) letters += kIndexLetters[bit];
  }
  const size_t width = index >> kWidthShift;
  if (width == kCondensedWidth) letters += 'C';
  if (width == kExtendedWidth) letters += 'E';
  return letters;
}

bool ParseStyleIndexLetters(std::string_view token, size_t& index) {
  index = 0;
  if (token.empty()) return false;
  if (token.front() == '-') token.remove_prefix(1);
  // The width is a number and not a set of bits, so it is kept apart until the end; if both C and
  // E occur, the later one wins.
  size_t width = 0;
  for (char c : token) {
    if (c == 'C') {
      width = kCondensedWidth;
    } else if (c == 'E') {
      width = kExtendedWidth;
    } else {
      const char* at = std::char_traits<char>::find(kIndexLetters, sizeof kIndexLetters - 1, c);
      if (at == nullptr) return false;
      index |= size_t(1) << (at - kIndexLetters);
    }
  }
  index |= width << kWidthShift;
  return true;
}

std::string FixedValueText(uint16_t word, FixedKind kind) {
  const int32_t signedWord = int16_t(word);
  // The comparison is strict, so a word equal to the threshold is still two's complement. 0xD000
  // is -12288: as a metric it reads -3.0, but as a width it is below -8192 and becomes -0x5000, or
  // -5.0.
  const int32_t threshold = kind == FixedKind::kMetric ? -16384 : -8192;
  const int32_t value = signedWord < threshold ? -int32_t(word & 0x7FFF) : signedWord;
  char text[64];
  std::snprintf(text, sizeof text, "0x%04X  /* %.4f, %d at 12-pt", word, value / 4096.0,
                kolm::tools::ScaleOnePointValue(value, 12));
  return text;
}

std::string MacRomanToUtf8(std::string_view bytes) {
  std::u16string units;
  std::string text;
  if (!kolm::platform::MacScriptToUTF16(kMacRomanScript,
                                        reinterpret_cast<const uint8_t*>(bytes.data()),
                                        bytes.size(), units) ||
      !kolm::platform::UTF16ToUTF8(units.data(), units.size(), text)) {
    return std::string(bytes);  // Mac Roman has a character for every byte; never reached
  }
  return text;
}

bool Utf8ToMacRoman(std::string_view text, std::string& bytes) {
  std::u16string units;
  // The second conversion runs only if the first succeeded, so units is never used after a failed
  // decoding.
  return kolm::platform::UTF8ToUTF16(text.data(), text.size(), units) &&
         kolm::platform::UTF16ToMacScript(kMacRomanScript, units.data(), units.size(), bytes);
}

}  // namespace kolmfamily
