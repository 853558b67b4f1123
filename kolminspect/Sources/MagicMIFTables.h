// The built-in Morph Input File tables the default MIF carries with -U: the universal and Hangul
// tables, each an array of lines (every line with its own line end) ended by an empty text, and
// the parts the Arabic joining table is made of for each font.
#ifndef KOLMINSPECT_MAGIC_MIF_TABLES_H
#define KOLMINSPECT_MAGIC_MIF_TABLES_H

#include <cstdint>
#include <span>

namespace kolminspect {

// Fourteen subtables: private-use composites, Arabic ligatures, circled forms, canonical
// compositions, fractions, inferiors, ordinals, squared words, superiors, vertical forms.
extern const char* const kUniversalMIFTable[];

// The Arabic joining table: one Contextual subtable giving Arabic letters their initial, medial
// and final forms. Its header lines, and its state array and entries, as line tables.
extern const char* const kArabicJoiningHeader[];
extern const char* const kArabicJoiningStates[];

enum class Joining : uint8_t { kDual, kRight };

// A letter of the Arabic script by Unicode's joining data, or an isolated presentation-form
// ligature of letters, with its presentation forms (0 where Unicode encodes none).
struct ArabicJoiningLetter {
  uint32_t character;
  Joining joining;
  bool ligature;
  uint32_t initial, medial, final;
};
extern const std::span<const ArabicJoiningLetter> kArabicJoiningLetters;
// The characters that stand between letters without breaking their join (joining type T, and
// the directional controls), and those that join on both sides (type C).
extern const std::span<const uint32_t> kArabicTransparent;
extern const std::span<const uint32_t> kArabicJoinCausing;

inline constexpr uint32_t kHangulSyllableFirst = 0xAC00;
inline constexpr uint32_t kHangulSyllableCount = 11172;
// The Hangul table, made by its rule: one LigatureList composing every precomposed syllable
// from its conjoining jamo; the same shape as the others.
const char* const* HangulMIFTable();

}  // namespace kolminspect

#endif
