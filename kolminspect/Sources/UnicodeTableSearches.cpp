// Searches of the built-in Unicode tables that several classes share.
#include "UnicodeTables.h"

#include <algorithm>

namespace kolminspect {

uint16_t CombiningClassOf(uint32_t character) {
  // The table ascends up to its end marker: the first entry not below the character, found by
  // halving (every character of a font's analysis asks).
  static const CombiningClassEntry* const end = [] {
    const CombiningClassEntry* entry = kCombiningClasses;
    while (entry->character != kTableEnd) ++entry;
    return entry;
  }();
  const CombiningClassEntry* entry =
      std::lower_bound(kCombiningClasses, end, character,
                       [](const CombiningClassEntry& e, uint32_t c) { return e.character < c; });
  return entry != end && entry->character == character ? entry->combiningClass : 0;
}

}  // namespace kolminspect
