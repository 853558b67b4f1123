// Small AAT table fixtures shared by the dump tests and the damaged-input set.
#ifndef KOLM_TEST_AAT_FIXTURES_H
#define KOLM_TEST_AAT_FIXTURES_H

#include <cstdint>
#include <vector>

#include "SfntBuilder.h"

namespace kolmtest {

// A horizontal direction at 10 whose lookup gives glyphs 3, 7 and 9 the class value 24 and
// glyph 5 the value 0; the width-delta cluster at clusterOffset (48 where it really is).
inline std::vector<uint8_t> JustTable(uint16_t clusterOffset) {
  return BigEndian()
      .U32(0x00010000).U16(0).U16(10).U16(0)
      .U16(0).U16(clusterOffset).U16(0)
      .U16(6).U16(4).U16(5).U16(16).U16(2).U16(4)
      .U16(3).U16(24).U16(5).U16(0).U16(7).U16(24).U16(9).U16(24).U16(0xFFFF).U16(0)
      .U32(2)
      .U32(1).U32(0x00018000).U32(0xFFFE0000).U32(0).U32(0).U16(0x1002).U16(0x0003)
      .U32(2).U32(0).U32(0).U32(0).U32(0).U16(0).U16(0x0001);
}

// A 'bsln' table of the format whose deltas (or control points) are -10, 1, 2, ...
inline std::vector<uint8_t> BaselineTable(uint16_t format, const std::vector<uint8_t>& lookup = {}) {
  BigEndian table;
  table.U32(0x00010000).U16(format).U16(1);
  if (format >= 2) table.U16(2);  // the standard glyph
  table.U16(0xFFF6);
  for (uint16_t i = 1; i < 32; ++i) table.U16(i);
  std::vector<uint8_t> bytes = table;
  bytes.insert(bytes.end(), lookup.begin(), lookup.end());
  return bytes;
}

// A single-table lookup giving glyph 3 the baseline class 1 and glyph 7 the class 40.
inline std::vector<uint8_t> BaselineGlyphLookup() {
  return BigEndian().U16(6).U16(4).U16(3).U16(8).U16(1).U16(4)
      .U16(3).U16(1).U16(7).U16(40).U16(0xFFFF).U16(0);
}

}  // namespace kolmtest

#endif
