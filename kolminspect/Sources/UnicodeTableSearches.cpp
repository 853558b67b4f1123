// Searches of the built-in Unicode tables that several classes share.
#include "UnicodeTables.h"

namespace kolminspect {

uint16_t CombiningClassOf(uint32_t character) {
  // The table ascends; stop at the first entry not below the character, or at the end marker.
  for (const CombiningClassEntry* entry = kCombiningClasses; entry->character != kTableEnd;
       ++entry) {
    if (entry->character >= character) {
      return entry->character == character ? entry->combiningClass : 0;
    }
  }
  return 0;
}

}  // namespace kolminspect
