// Small fonts for shapebench's tests: glyphs f, i and the ligature fi drawn as filled boxes as
// wide as their advances, a Unicode 'cmap' for f, i and the space, and a 'morx': in the ligature
// font one whose default "Common Ligatures" setting (type 1, selector 2) makes fi of f i, with
// its 'feat'; in the growth font one whose insertion subtables each put nine more f after every
// f, so that a run would grow tenfold a subtable without a bound.
#ifndef KOLM_TEST_SHAPING_FIXTURE_H
#define KOLM_TEST_SHAPING_FIXTURE_H

#include <cstdint>
#include <vector>

namespace shapingfixture {

inline constexpr char kPostScriptName[] = "BenchLigatures-Regular";
inline constexpr char kGrowthPostScriptName[] = "BenchGrowth-Regular";
inline constexpr int kGrowthSubtables = 8;
inline constexpr uint16_t kUnitsPerEm = 1000;
enum : uint16_t { kF = 1, kI = 2, kFI = 3, kSpace = 4 };
// Advances in font units, by glyph; a box fills its glyph's advance, from the baseline up.
inline constexpr uint16_t kAdvances[] = {500, 1000, 600, 1600, 300};

std::vector<uint8_t> LigatureFont();
std::vector<uint8_t> GrowthFont();

}  // namespace shapingfixture

#endif
