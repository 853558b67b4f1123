// The blocks of Unicode 4.0 and the lookup of the block that holds a code point.
#ifndef KOLMINSPECT_UNICODE_BLOCKS_H
#define KOLMINSPECT_UNICODE_BLOCKS_H

#include <cstdint>

namespace kolminspect {

struct UnicodeBlock {
  uint32_t first, last;
  const char* name;
};

// In code-point order, ended by a row whose first code point is 0xFFFF.
extern const UnicodeBlock kUnicodeBlocks[];

// The index of the block that holds the code point; -1 in a gap or past U+10FFFF.
int32_t FindUnicodeBlockName(uint32_t codePoint);

}  // namespace kolminspect

#endif
