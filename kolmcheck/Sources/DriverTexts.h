// The per-font driver's own texts, kept byte for byte.
#ifndef KOLMCHECK_DRIVER_TEXTS_H
#define KOLMCHECK_DRIVER_TEXTS_H

namespace kolmcheck::texts {

inline constexpr char kUnknownTable[] = "##### Unknown table: %s \n";
inline constexpr char kFontBanner[] = " ------ sfnt: %s, sfnt ID: %d ------\n";
inline constexpr char kNoHeaderTable[] = "    Something's wrong!!!";
inline constexpr char kBadChecksum[] = " %s - bad checkSumAdjustment, expected: 0x%lx, actual: 0x%lx\n";

}  // namespace kolmcheck::texts

#endif
