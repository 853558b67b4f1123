// Unicode decompositions: collapsing array entries into blocks and expanding them again.
#include <gtest/gtest.h>

#include <vector>

#include "KolmReader.h"
#include "TestSupport.h"

namespace {

// Checks that arrays of fixed-size entries collapse into one packed block and expand back
// unchanged. A block starts with 16 bytes that hold its size at 0 and its entry count at 12, and
// the entries follow, each with a character, a four-byte unit count and its units. Entry builds
// the array side and ends the units with a terminator when there is room, while BlockBytes builds
// blocks by hand so that expansion also meets malformed ones. Results of both conversions are
// released with KmemDisposePtr.
DecompositionEntry Entry(uint16_t character, std::vector<uint16_t> units) {
  DecompositionEntry e{};
  e.character = character;
  size_t i = 0;
  for (; i < units.size() && i < kKolmDecompositionUnits; ++i) e.decomposition[i] = units[i];
  if (i < kKolmDecompositionUnits) e.decomposition[i] = kKolmDecompositionEnd;
  return e;
}

// Takes a byte offset because fields can fall at places such as 18 that are not multiples of four.
uint32_t U32At(const unsigned char* p, size_t at) { return kolm::LoadU32(p + at); }

TEST(Decompositions, EntryWithoutUnitsGivesTwentyFourBytes) {
  USNBlock usn;
  ClearUSN(&usn);
  DecompositionEntry e = Entry(0x41, {});
  DecompositionBlock* block = KolmCollapseDecomposition(&e, 1, &usn);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(U32At(block, 0), 24u);
  EXPECT_EQ(U32At(block, 4), 0u);
  EXPECT_GT(U32At(block, 8), 3786825600u);  // after 2024-01-01, counted from 1904
  EXPECT_EQ(U32At(block, 12), 1u);
  EXPECT_EQ(kolm::LoadU16(block + 16), 0x41);
  EXPECT_EQ(U32At(block, 18), 0u);
  KmemDisposePtr(block, &usn);
  EXPECT_EQ(usn.code, 0);
}

TEST(Decompositions, CollapseThenExpandGivesBackTheEntries) {
  std::vector<DecompositionEntry> entries;
  for (uint16_t n = 0; n <= 9; ++n) {
    std::vector<uint16_t> units;
    // Each unit encodes its entry and position, so a mixed-up copy shows: n = 3, u = 2 gives
    // 0x332.
    for (uint16_t u = 0; u < n; ++u) units.push_back(uint16_t(0x300 + n * 16 + u));
    entries.push_back(Entry(uint16_t(0xC0 + n), units));
  }
  USNBlock usn;
  ClearUSN(&usn);
  DecompositionBlock* block = KolmCollapseDecomposition(entries.data(), uint32_t(entries.size()), &usn);
  ASSERT_NE(block, nullptr);
  // Ten entries of 8 fixed bytes, plus two bytes for each of 0 + 1 + ... + 9 = 45 units: 16 + 80 +
  // 90 = 186.
  EXPECT_EQ(U32At(block, 0), 16u + 8u * 10u + 2u * 45u);
  DecompositionEntry* back = KolmExpandDecomposition(block, &usn);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(KmemGetPtrSize(back, &usn), 22u * 10u);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(back[i].character, entries[i].character);
    // Entry i has i units, so index i is the terminator, and the inclusive bound compares it as
    // well. Slots after it are not compared.
    for (size_t u = 0; u <= i; ++u) EXPECT_EQ(back[i].decomposition[u], entries[i].decomposition[u]);
  }
  KmemDisposePtr(back, &usn);
  KmemDisposePtr(block, &usn);
  EXPECT_EQ(usn.code, 0);
}

TEST(Decompositions, CharacterVariantUsesFourByteCharacters) {
  CharDecompositionEntry e{};
  e.character = 0x1D15E;
  e.decomposition[0] = 0xD834;
  e.decomposition[1] = 0xDD57;
  e.decomposition[2] = kKolmDecompositionEnd;
  USNBlock usn;
  ClearUSN(&usn);
  DecompositionBlock* block = KolmCollapseCharDecomposition(&e, 1, &usn);
  ASSERT_NE(block, nullptr);
  // 16 for the header, 4 for the character, 4 for the count and 4 for two units. The units are
  // UTF-16, here the surrogate pair for U+1D157.
  EXPECT_EQ(U32At(block, 0), 28u);
  EXPECT_EQ(U32At(block, 16), 0x1D15Eu);
  EXPECT_EQ(U32At(block, 20), 2u);
  EXPECT_EQ(kolm::LoadU16(block + 24), 0xD834);
  EXPECT_EQ(kolm::LoadU16(block + 26), 0xDD57);
  KmemDisposePtr(block, &usn);
}

TEST(Decompositions, CollapseStopsAtTenUnits) {
  DecompositionEntry e{};
  e.character = 0x1234;
  for (uint16_t& u : e.decomposition) u = 0x41;  // no terminator at all
  USNBlock usn;
  ClearUSN(&usn);
  DecompositionBlock* block = KolmCollapseDecomposition(&e, 1, &usn);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(U32At(block, 0), 16u + 8u + 20u);
  EXPECT_EQ(U32At(block, 18), 10u);
  // Ten units leave no room for the terminator in an array entry.
  kolmtest::RecordingUSN r;
  EXPECT_EQ(KolmExpandDecomposition(block, &r), nullptr);
  EXPECT_EQ(r.usn.code, -81);
  KmemDisposePtr(block, &usn);
}

// The count is passed apart from the entries so that the header can disagree with the contents. A
// count of 2 with one single-unit entry gives 16 + 10 = 26 bytes, and the second entry would start
// right at the end. A count of 0x40000000 times 8 bytes is 2^33, which becomes 0 in 32-bit
// arithmetic.
std::vector<uint8_t> BlockBytes(uint32_t count, std::vector<std::vector<uint16_t>> entries) {
  std::vector<uint8_t> b(16);
  for (auto& units : entries) {
    size_t at = b.size();
    // Units start 6 bytes into the entry, so the 8 fixed bytes leave two zero bytes after the last
    // unit.
    b.resize(at + 8 + 2 * units.size());
    kolm::StoreU16(&b[at], 0x61);
    kolm::StoreU32(&b[at + 2], uint32_t(units.size()));
    for (size_t u = 0; u < units.size(); ++u) kolm::StoreU16(&b[at + 6 + 2 * u], units[u]);
  }
  kolm::StoreU32(&b[0], uint32_t(b.size()));
  kolm::StoreU32(&b[12], count);
  return b;
}

TEST(Decompositions, BadInputsAreRefused) {
  struct Case {
    std::vector<uint8_t> block;
    int32_t code;
  } cases[] = {
      {BlockBytes(0, {}), -50},
      {BlockBytes(1, {std::vector<uint16_t>(11, 0x41)}), -81},
      {BlockBytes(2, {{0x41}}), -50},           // the second entry lies past the block's size
      {BlockBytes(0x40000000, {{0x41}}), -50},  // a count the block cannot hold
  };
  for (const Case& c : cases) {
    kolmtest::RecordingUSN r;
    EXPECT_EQ(KolmExpandDecomposition(c.block.data(), &r), nullptr);
    EXPECT_EQ(r.usn.code, c.code);
    EXPECT_EQ(r.errors.size(), 1u);
  }
  kolmtest::RecordingUSN r;
  DecompositionEntry e = Entry(0x41, {});
  EXPECT_EQ(KolmCollapseDecomposition(&e, 0, &r), nullptr);
  EXPECT_EQ(r.usn.code, -50);
}

}  // namespace
