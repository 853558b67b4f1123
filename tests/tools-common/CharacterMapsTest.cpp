// The font's Unicode character map as the tools read it: the subtable chosen (the whole
// repertoire first), the glyphs of characters on both sides of U+FFFF, and subtables whose codes
// are out of order or overlap, which are refused with their damage named.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CharacterMaps.h"
#include "ToolErrors.h"
#include "PostFixture.h"
#include "SfntBuilder.h"
#include "SfntFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Group {
  uint32_t start, end, firstGlyph;
};

// A format 12 subtable with the groups in the order given.
Bytes Format12(const std::vector<Group>& groups) {
  kolmtest::BigEndian b;
  b.U16(12).U16(0).U32(uint32_t(16 + 12 * groups.size())).U32(0).U32(uint32_t(groups.size()));
  for (const Group& g : groups) b.U32(g.start).U32(g.end).U32(g.firstGlyph);
  return b;
}

Bytes FontWithCmap(const std::vector<postfixture::Subtable>& subtables) {
  return kolmtest::BuildSfnt({{kolmtest::Tag("cmap"), postfixture::Cmap(subtables)},
                              {kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
                              {kolmtest::Tag("maxp"), kolmtest::MaxpTable(200)}});
}

TEST(UnicodeCharacterMap, ReadsTheWholeRepertoireFirst) {
  const Bytes bmp = postfixture::Format4Segments({{'A', 'C', 10}});
  const Bytes full = Format12({{'A', 'C', 20}, {0x1D400, 0x1D401, 30}});
  struct Case {
    const char* what;
    std::vector<postfixture::Subtable> subtables;
    uint16_t a, boldA;  // the glyphs of U+0041 and U+1D400
  } cases[] = {
      {"Microsoft full repertoire after the BMP subtable", {{3, 1, bmp}, {3, 10, full}}, 20, 30},
      {"Unicode full repertoire", {{0, 3, bmp}, {0, 4, full}}, 20, 30},
      {"the BMP alone", {{0, 3, bmp}}, 10, 0},
      {"no Unicode subtable", {{1, 0, postfixture::Format4Segments({{'A', 'C', 10}})}}, 0, 0},
  };
  for (const Case& c : cases) {
    fixture::MemoryFont font(FontWithCmap(c.subtables));
    ASSERT_NE(font.get(), nullptr) << c.what;
    USNBlock usn;
    ClearUSN(&usn);
    kolm::tools::UnicodeCharacterMap map;
    ASSERT_TRUE(map.Open(font.get(), &usn)) << c.what << " " << usn.code;
    EXPECT_EQ(map.Glyph('A'), c.a) << c.what;
    EXPECT_EQ(map.Glyph(0x1D400), c.boldA) << c.what;
    EXPECT_EQ(map.Glyph('D'), 0) << c.what;
    EXPECT_EQ(map.Glyph(0x10FFFF), 0) << c.what;
    EXPECT_EQ(map.Glyph(0xFFFFFFFF), 0) << c.what;
  }
}

// A subtable whose segments or groups are out of order or overlap is refused (-18), its damage
// named: readers would disagree on its characters' glyphs (a search by halving, as renderers do,
// finds what the order happens to give). Rising ones are read whole.
TEST(UnicodeCharacterMap, CodesOutOfOrderOrOverlappingAreRefused) {
  struct Case {
    const char* what;
    postfixture::Subtable subtable;
    std::string damage;  // empty: read
  } cases[] = {
      {"format 4 segments out of order", {3, 1, postfixture::Format4Segments({{0x600, 0x6FF, 100}, {'A', 'Z', 10}})},
       "The 'cmap' subtable (platform 3, encoding 1, format 4) is damaged: its segments are out of order or overlap "
       "(segment 2, U+0041 to U+005A, does not begin after segment 1, U+0600 to U+06FF)"},
      {"format 4 segments overlapping", {3, 1, postfixture::Format4Segments({{'A', 'Z', 10}, {'M', 'P', 50}})},
       "The 'cmap' subtable (platform 3, encoding 1, format 4) is damaged: its segments are out of order or overlap "
       "(segment 2, U+004D to U+0050, does not begin after segment 1, U+0041 to U+005A)"},
      {"format 12 groups overlapping", {3, 10, Format12({{'A', 'Z', 10}, {'Z', 'b', 50}})},
       "The 'cmap' subtable (platform 3, encoding 10, format 12) is damaged: its groups are out of order or overlap "
       "(group 2, U+005A to U+0062, does not begin after group 1, U+0041 to U+005A)"},
      {"format 12 groups out of order", {0, 4, Format12({{0x1D400, 0x1D401, 30}, {'A', 'C', 20}})},
       "The 'cmap' subtable (platform 0, encoding 4, format 12) is damaged: its groups are out of order or overlap "
       "(group 2, U+0041 to U+0043, does not begin after group 1, U+1D400 to U+1D401)"},
      {"format 12 groups rising", {3, 10, Format12({{'A', 'Z', 10}, {'a', 'b', 50}})}, ""},
  };
  for (const Case& c : cases) {
    fixture::MemoryFont font(FontWithCmap({c.subtable}));
    ASSERT_NE(font.get(), nullptr) << c.what;
    USNBlock usn;
    ClearUSN(&usn);
    kolm::tools::UnicodeCharacterMap map;
    EXPECT_EQ(map.Open(font.get(), &usn), c.damage.empty()) << c.what;
    EXPECT_EQ(map.damage(), c.damage) << c.what;
    EXPECT_EQ(usn.code, c.damage.empty() ? 0 : -18) << c.what;
    EXPECT_EQ(kolm::tools::ExtraText(&usn), c.damage) << c.what;
    EXPECT_EQ(map.Glyph('A'), c.damage.empty() ? 10 : 0) << c.what;
  }
}

}  // namespace
