// The rules for the Unicode subtables of a font's 'cmap' that the framework's 'cmap' editor and the
// coverage analyser's 'cmap' document both follow, so that a mapping added to a font and a
// mapping written for a fuse land in the same subtables. Platform and encoding are sfnt values.
#ifndef KOLM_UNICODE_SUBTABLES_H
#define KOLM_UNICODE_SUBTABLES_H

#include <cstdint>

namespace kolm::cmap {

inline constexpr uint16_t kUnicodePlatform = 0, kMicrosoftPlatform = 3;
inline constexpr uint16_t kVariationSequences = 5;  // on the Unicode platform: maps no characters
inline constexpr uint16_t kMicrosoftBMP = 1, kMicrosoftFull = 10;
inline constexpr uint32_t kLastBMPCode = 0xFFFF;

// The subtable of the whole repertoire a font is given when none of its Unicode subtables can hold
// a character beyond the BMP: Microsoft's full-repertoire encoding, which renderers read before
// the BMP one, in format 12.
inline constexpr uint16_t kFullRepertoirePlatform = kMicrosoftPlatform;
inline constexpr uint16_t kFullRepertoireEncoding = kMicrosoftFull;
inline constexpr uint16_t kFullRepertoireFormat = 12;

// A subtable of Unicode characters (not of variation sequences).
constexpr bool IsUnicodeSubtable(uint16_t platform, uint16_t encoding) {
  if (platform == kUnicodePlatform) return encoding != kVariationSequences;
  return platform == kMicrosoftPlatform && (encoding == kMicrosoftBMP || encoding == kMicrosoftFull);
}

// Codes beyond U+FFFF fit in a subtable of the format.
constexpr bool IsWideFormat(uint16_t format) {
  return format == 8 || format == 10 || format == 12 || format == 13;
}

// Whether a subtable of the format can take a mapping of the code: a code beyond the BMP belongs
// in the 32-bit subtables, and would turn a 16-bit subtable into another format.
constexpr bool Holds(uint16_t format, uint32_t code) {
  return IsWideFormat(format) || code <= kLastBMPCode;
}

// Whether a Unicode mapping whose highest code is highestCode needs the subtable of the whole
// repertoire added, given whether the font has a Unicode subtable of a 32-bit format.
constexpr bool NeedsFullRepertoire(bool hasWideUnicodeSubtable, uint32_t highestCode) {
  return !hasWideUnicodeSubtable && highestCode > kLastBMPCode;
}

}  // namespace kolm::cmap

#endif
