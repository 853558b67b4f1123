// Fixture 'morx' and 'mort' tables made in code: one chain with one subtable of every type
// (rearrangement, contextual, ligature, an unknown type 3, noncontextual, insertion), each
// state table with two states and three entries, and a font of 8 named glyphs to hold them.
// The positions of the fields that damaged variants change are given by name.
#ifndef KOLM_TEST_METAMORPHOSIS_FIXTURES_H
#define KOLM_TEST_METAMORPHOSIS_FIXTURES_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SfntBuilder.h"

namespace kolmtest {

struct MetamorphosisFixture {
  std::vector<uint8_t> table;
  // Byte positions in table: "chain length", "subtable 0 length" (to 5), "rearrangement state
  // size" ('mort': the class count in its low byte), "rearrangement entry 2 new state",
  // "ligature component offset".
  std::map<std::string, size_t> at;
};

// The table with every subtable kind; extended: 'morx', else 'mort'.
MetamorphosisFixture FixtureMetamorphosis(bool extended);
// The same with the coverage of one subtable (0 to 5; the ligature subtable is 2) replaced.
MetamorphosisFixture FixtureWithCoverage(bool extended, size_t subtable, uint32_t coverage);
// A table header with no chains.
std::vector<uint8_t> EmptyMetamorphosis(uint32_t version);
// The glyph count of FixtureFont.
constexpr uint16_t kFixtureGlyphCount = 8;
// A font of kFixtureGlyphCount glyphs whose 'post' (format 2) names glyph 5 "A<alt>" and glyph
// 6 "\x81ngstr" (Mac Roman for "Ångstr"), holding the table under the tag and the extra tables.
std::vector<uint8_t> FixtureFont(uint32_t tag, const std::vector<uint8_t>& table,
                                 std::vector<SfntTable> extra = {});

}  // namespace kolmtest

#endif
