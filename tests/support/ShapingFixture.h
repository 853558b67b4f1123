// Small fonts for shapebench's tests: glyphs f, i and the ligature fi drawn as filled boxes as
// wide as their advances, a Unicode 'cmap' for f, i and the space, and a 'morx': in the ligature
// font one whose default "Common Ligatures" setting (type 1, selector 2) makes fi of f i, with
// its 'feat'; in the growth font one whose insertion subtables each put nine more f after every
// f, so that a run would grow tenfold a subtable without a bound. The damaged-'feat' font is the
// ligature font with its 'feat' table cut short; the required-ligature font has its ligature off
// by its 'feat' table's default.
#ifndef KOLM_TEST_SHAPING_FIXTURE_H
#define KOLM_TEST_SHAPING_FIXTURE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace shapingfixture {

inline constexpr char kPostScriptName[] = "BenchLigatures-Regular";
inline constexpr char kGrowthPostScriptName[] = "BenchGrowth-Regular";
inline constexpr int kGrowthSubtables = 8;
inline constexpr uint16_t kUnitsPerEm = 1000;
enum : uint16_t { kF = 1, kI = 2, kFI = 3, kSpace = 4 };
// Advances in font units, by glyph; a box fills its glyph's advance, from the baseline up.
inline constexpr uint16_t kAdvances[] = {500, 1000, 600, 1600, 300};
// The boxes' heights in font units, by glyph (0: no outline).
inline constexpr uint16_t kBoxHeights[] = {0, 700, 500, 700, 0};

std::vector<uint8_t> LigatureFont();
// The ligature font under other names, its 'cmap' mapping the extra characters too.
std::vector<uint8_t> LigatureFont(const std::string& family, const std::string& postScriptName,
                                  const std::vector<std::pair<uint16_t, uint16_t>>& extraCharacters);
std::vector<uint8_t> GrowthFont();

// A font whose required ligature fi of f i (feature type 1, selector 0) is off by default: its
// chain leaves the subtable off, and its 'feat' makes type 1 exclusive with the settings 0
// "Required Ligatures On" and 1 "Required Ligatures Off", the default named by index (flags
// 0xC001: exclusive, default given, index 1). Its names: kRequiredNames.
inline constexpr char kRequiredOffPostScriptName[] = "BenchRequiredOff-Regular";
inline constexpr uint16_t kRequiredNames = 300;  // the type's name; its settings' are 301 and 302
std::vector<uint8_t> RequiredLigatureOffFont();

// The boxes font without 'morx' whose Unicode 'cmap' subtable (platform 0, encoding 3, format 4)
// holds its segments out of order: f, then the space, then i.
inline constexpr char kOutOfOrderPostScriptName[] = "BenchOutOfOrder-Regular";
std::vector<uint8_t> OutOfOrderCmapFont();

// The ligature font named kDamagedFeatPostScriptName, its 'feat' table cut short by the bytes.
inline constexpr char kDamagedFeatPostScriptName[] = "BenchDamagedFeat-Regular";
std::vector<uint8_t> DamagedFeatFont(size_t featBytesCut);

}  // namespace shapingfixture

#endif
