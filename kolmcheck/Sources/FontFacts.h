// Facts about a font that several tests read, decided once before its table tests: its glyph
// count, the format of its 'loca' offsets and its number of long horizontal metrics. A fact that
// the font's tables leave unusable is empty: its fault is reported once, as an Error, by the first
// test that needs it (or by the test of the table that holds it), and every test that depends on
// it skips what it cannot check with a Notice that says why. One fault, one finding.
#ifndef KOLMCHECK_FONT_FACTS_H
#define KOLMCHECK_FONT_FACTS_H

#include <cstdint>
#include <optional>
#include <string>

#include "Kolm.h"

namespace kolmcheck {

// A fact's value, or why it has none.
template <typename T>
struct Fact {
  std::optional<T> value;
  // The Error of a field whose value is wrong; empty when a table is missing or cut short, which
  // the table's own test reports.
  std::string fault;
  // Why there is no value, for the Notices of the checks that need it.
  std::string reason;
  bool faultReported = false;
};

struct FontFacts {
  // 'maxp' numGlyphs, 1 or more.
  Fact<uint32_t> glyphCount;
  // 'head' indexToLocFormat: true for long (1), false for short (0) offsets.
  Fact<bool> longLocaOffsets;
  // 'hhea' numberOfHMetrics, when it lies between 1 and the glyph count and 'hmtx' holds the long
  // metrics and side bearings it makes.
  Fact<uint16_t> horizontalLongMetrics;
};

// The facts as the font's tables give them now.
FontFacts DecideFontFacts(KmemHandle font);

// While a scope is open the facts of its font are decided once and each fault is reported once.
// Scopes nest.
class FontFactsScope {
 public:
  explicit FontFactsScope(KmemHandle font);
  ~FontFactsScope();
  FontFactsScope(const FontFactsScope&) = delete;
  FontFactsScope& operator=(const FontFactsScope&) = delete;

 private:
  void* previous_;
};

// The facts of the font: the open scope's for its font, else decided now.
FontFacts& FactsOf(KmemHandle font);

// Reports the fact's fault as an Error, once while the scope is open; nothing when it has none.
template <typename T>
void ReportFault(Fact<T>& fact);

// True when the fact has a value. Otherwise its fault is reported (once), a Notice says that
// unchecked is not checked and why, and the answer is false.
template <typename T>
bool Usable(Fact<T>& fact, const char* unchecked);

// Every 16-bit glyph index lies below it.
inline constexpr uint32_t kNoGlyphLimit = 0x10000;

// The glyph count that the glyph indices of a check are held against: the font's, or, when it
// has none (said through Usable, with unchecked), kNoGlyphLimit, so that no index is out of range.
uint32_t GlyphLimitFor(KmemHandle font, const char* unchecked);

}  // namespace kolmcheck

#endif
