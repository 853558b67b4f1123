// The built-in Morph Input File tables the default MIF carries with -U: each an array of lines
// (every line with its own line end) ended by an empty text.
#ifndef KOLMINSPECT_MAGIC_MIF_TABLES_H
#define KOLMINSPECT_MAGIC_MIF_TABLES_H

#include <cstdint>

namespace kolminspect {

// Fourteen subtables: private-use composites, Arabic ligatures, circled forms, canonical
// compositions, fractions, inferiors, ordinals, squared words, superiors, vertical forms.
extern const char* const kUniversalMIFTable[];
// One Contextual subtable giving Arabic letters their initial, medial and final forms.
extern const char* const kArabicMIFTable[];

inline constexpr uint32_t kHangulSyllableFirst = 0xAC00;
inline constexpr uint32_t kHangulSyllableCount = 11172;
// The Hangul table, made by its rule: one LigatureList composing every precomposed syllable
// from its conjoining jamo; the same shape as the others.
const char* const* HangulMIFTable();

}  // namespace kolminspect

#endif
