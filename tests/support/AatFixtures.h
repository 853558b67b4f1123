// Small AAT table fixtures shared by the dump tests and the damaged-input set.
#ifndef KOLM_TEST_AAT_FIXTURES_H
#define KOLM_TEST_AAT_FIXTURES_H

#include <cstdint>
#include <vector>

#include "SfntBuilder.h"

namespace kolmtest {

// A horizontal direction at 10 whose lookup gives glyph 5 the width-delta cluster at 0 (one
// record, justification class 1) and glyphs 3, 7 and 9 the cluster at 28 (two records, classes 2
// and 3); the cluster table at clusterOffset (48 where it really is).
inline std::vector<uint8_t> JustTable(uint16_t clusterOffset) {
  return BigEndian()
      .U32(0x00010000).U16(0).U16(10).U16(0)
      .U16(0).U16(clusterOffset).U16(0)
      .U16(6).U16(4).U16(5).U16(16).U16(2).U16(4)
      .U16(3).U16(28).U16(5).U16(0).U16(7).U16(28).U16(9).U16(28).U16(0xFFFF).U16(0)
      .U32(1)
      .U32(1).U32(0x00018000).U32(0xFFFE0000).U32(0).U32(0).U16(0x1002).U16(0x0003)
      .U32(2)
      .U32(2).U32(0).U32(0).U32(0).U32(0).U16(0).U16(0x0001)
      .U32(3).U32(0x00010000).U32(0).U32(0x00020000).U32(0).U16(0x0002).U16(0);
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

// One glyph's record in an 'opbd' table.
struct OpticalBoundsRecord {
  uint16_t glyph;
  int16_t left, top, right, bottom;
};

// An 'opbd' of the format (0: distances, 1: control points) whose records, in glyph order, lie
// behind a format 8 lookup from the first listed glyph to the last (0 for the glyphs between):
// the table the fuse builds for such glyphs.
inline std::vector<uint8_t> OpticalBoundsTable(uint16_t format,
                                               const std::vector<OpticalBoundsRecord>& records) {
  const uint16_t first = records.front().glyph;
  const uint16_t count = static_cast<uint16_t>(records.back().glyph - first + 1);
  BigEndian table;
  table.U32(0x00010000).U16(format).U16(8).U16(first).U16(count);
  uint16_t offset = static_cast<uint16_t>(12 + 2 * count);
  size_t next = 0;
  for (uint16_t glyph = first; glyph < first + count; ++glyph) {
    const bool listed = records[next].glyph == glyph;
    table.U16(listed ? offset : 0);
    if (listed) {
      offset = static_cast<uint16_t>(offset + 8);
      ++next;
    }
  }
  for (const OpticalBoundsRecord& r : records) {
    for (int16_t side : {r.left, r.top, r.right, r.bottom}) table.U16(static_cast<uint16_t>(side));
  }
  return table;
}

// A 'trak' with horizontal tracks -1 and 0 at sizes 12 and 24 pt.
inline std::vector<uint8_t> TrackingTable() {
  return BigEndian()
      .U32(0x00010000).U16(0).U16(12).U16(0).U16(0)
      .U16(2).U16(2).U32(36).U32(0xFFFF0000).U16(256).U16(44).U32(0).U16(257).U16(48)
      .U32(0x000C0000).U32(0x00180000).U16(0xFFFE).U16(0xFFFF).U16(0).U16(0);
}

// A 'prop' whose format 4 lookup gives glyphs 1 and 2 a pair of floating brackets.
inline std::vector<uint8_t> PropertiesTable() {
  return BigEndian()
      .U32(0x00020000).U16(1).U16(0)
      .U16(4).U16(6).U16(1).U16(6).U16(0).U16(0).U16(2).U16(1).U16(24).U16(0xFFFF).U16(0xFFFF).U16(0)
      .U16(0x810B).U16(0x8F0B);
}

struct FeatureSetting {
  uint16_t selector;
  int16_t nameIndex;
};

struct FeatureNameRecord {
  uint16_t type;
  uint16_t flags;
  uint16_t nameIndex;
  std::vector<FeatureSetting> settings;
};

// A 'feat' of the records, their setting tables after the records.
inline std::vector<uint8_t> FeatureNameTable(const std::vector<FeatureNameRecord>& records) {
  BigEndian table;
  table.U32(0x00010000).U16(uint16_t(records.size())).U16(0).U32(0);
  uint32_t offset = uint32_t(12 + 12 * records.size());
  for (const FeatureNameRecord& r : records) {
    table.U16(r.type).U16(uint16_t(r.settings.size())).U32(offset).U16(r.flags).U16(r.nameIndex);
    offset += uint32_t(4 * r.settings.size());
  }
  for (const FeatureNameRecord& r : records) {
    for (const FeatureSetting& s : r.settings) table.U16(s.selector).U16(uint16_t(s.nameIndex));
  }
  return table;
}

}  // namespace kolmtest

#endif
