// The font's Unicode mapping in both orders: building it from a font and adding pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "CharGlyph.h"
#include "KolmInspectExceptions.h"
#include "SfntFixture.h"

namespace kolminspect {
namespace {

using fixture::Bytes;

// A format 6 subtable mapping first, first + 1, ... to the glyphs given.
Bytes TrimmedSubtable(uint16_t first, const std::vector<uint16_t>& glyphs) {
  Bytes b;
  fixture::Put16(b, 6);
  // The length is ten header bytes plus two per glyph id, so the two glyphs used in these tests
  // give 14.
  fixture::Put16(b, uint32_t(10 + 2 * glyphs.size()));
  fixture::Put16(b, 0);
  fixture::Put16(b, first);
  fixture::Put16(b, uint32_t(glyphs.size()));
  for (uint16_t g : glyphs) fixture::Put16(b, g);
  return b;
}

// The caller picks platform and encoding while the mapping stays the same: U+0041 to glyph 1 and
// U+0042 to glyph 2.
Bytes FontWithCmap(uint16_t platform, uint16_t encoding) {
  return fixture::MakeSfnt(
      {{"cmap", fixture::MakeCmap({{platform, encoding, TrimmedSubtable(0x41, {1, 2})}})},
       {"maxp", fixture::Maxp(3)}});
}

TEST(TCharGlyphArray, ReadsTheFontsUnicodeSubtable) {
  fixture::MemoryFont font(FontWithCmap(0, 3));
  ASSERT_NE(font.get(), nullptr);
  TCharGlyphArray map(font.get());
  EXPECT_EQ(map.GetCount(), 2u);
  EXPECT_EQ(map.FindGlyph(0x41), 1);
  EXPECT_EQ(map.FindGlyph(0x42), 2);
  EXPECT_EQ(map.FindCharacter(1), 0x41u);
  EXPECT_EQ(map.FindGlyph(0x43), kNoGlyph);
  // No character maps to glyph 0, so the reverse lookup must answer with the sentinel. Index 2
  // below is one past the end: GetEntry returns an empty pair there, while GetEntryRef has nothing
  // to refer to and throws.
  EXPECT_EQ(map.FindCharacter(0), kNoCharacter);
  EXPECT_EQ(map.GetEntry(2).GetGlyph(), kNoGlyph);
  EXPECT_THROW(map.GetEntryRef(2), TKolmInspectNULLException);
}

TEST(TCharGlyphArray, FailuresThrowTheirExceptions) {
  // The cast makes the null argument select the constructor that takes a font handle.
  EXPECT_THROW(TCharGlyphArray(static_cast<KmemHandle>(nullptr)), TKolmInspectNULLException);
  fixture::MemoryFont macOnly(FontWithCmap(1, 0));
  // The framework exception has its own handler ahead of the general one, so that a wrong kind of
  // failure is told apart from the expected one.
  try {
    TCharGlyphArray map(macOnly.get());
    FAIL() << "a font without a Unicode subtable was read";
  } catch (const TKolmInspectKolmException&) {
    FAIL() << "no Unicode subtable is not a framework failure";
  } catch (const TKolmInspectException&) {
  }
  // An encoding the 'cmap' does not have: the framework's -18, mapped to -10.
  fixture::MemoryFont font(FontWithCmap(0, 3));
  try {
    TCharGlyphArray map(font.get(), 5);
    FAIL() << "a missing encoding was read";
  } catch (const TKolmInspectKolmException& e) {
    EXPECT_EQ(e.GetErrorCode(), -10);
  }
}

TEST(TCharGlyphArray, AnEmptyArrayFindsNothing) {
  TCharGlyphArray map;
  EXPECT_EQ(map.FindGlyph(0x41), kNoGlyph);
  EXPECT_EQ(map.FindCharacter(1), kNoCharacter);
  EXPECT_EQ(map.GetCount(), 0u);
}

TEST(TCharGlyphArray, AddingOneAtATimeKeepsBothOrders) {
  std::vector<TCharGlyph> pairs;
  // 7 and 13 share no factor with 40, so characters 0x100 to 0x127 and glyphs 0 to 39 each occur
  // once. For i = 35 the pair is 0x105 and glyph 15.
  for (uint32_t i = 0; i < 40; ++i)
    pairs.emplace_back(0x100 + (i * 7) % 40, uint16_t((i * 13) % 40));
  pairs.emplace_back(0x105, 99);  // a second glyph for one character
  std::shuffle(pairs.begin(), pairs.end(), std::mt19937(47));
  TCharGlyphArray map;
  for (size_t n = 0; n < pairs.size(); ++n) {
    map.Add(pairs[n]);
    ASSERT_EQ(map.GetCount(), n + 1);
    // Neighbours may be equal, because 0x105 is added twice, with glyphs 15 and 99.
    for (uint32_t i = 1; i < map.GetCount(); ++i) {
      ASSERT_LE(map[i - 1].GetCharacter(), map[i].GetCharacter());
    }
    for (size_t k = 0; k <= n; ++k) {
      // Every glyph is used once; character 0x105 has two glyphs, and either may be found.
      ASSERT_EQ(map.FindCharacter(pairs[k].GetGlyph()), pairs[k].GetCharacter());
      if (pairs[k].GetCharacter() != 0x105) {
        ASSERT_EQ(map.FindGlyph(pairs[k].GetCharacter()), pairs[k].GetGlyph());
      }
    }
  }
  EXPECT_EQ(map.FindCharacter(99), 0x105u);
  // Looking up by glyph in the copy shows that assignment carries the glyph order over too, not
  // just the character order.
  TCharGlyphArray copy;
  copy = map;
  EXPECT_EQ(copy.FindCharacter(99), 0x105u);
}

TEST(TCharGlyphArray, EqualCharactersKeepTheirOrderOfAddition) {
  // The smallest character comes last, so the constructor has to sort: 0x40 moves to index 0, and
  // the two 0x41 entries follow with glyph 9 still ahead of glyph 3.
  KolmCGEntry entries[] = {{0x41, 9}, {0x41, 3}, {0x40, 5}};
  TCharGlyphArray map(3, entries);
  EXPECT_EQ(map[1].GetGlyph(), 9);
  EXPECT_EQ(map[2].GetGlyph(), 3);
}

}  // namespace
}  // namespace kolminspect
