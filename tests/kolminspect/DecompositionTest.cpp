// Decomposition records and the sorted array that inserts them with their variants.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Decomposition.h"
#include "LogCapture.h"

namespace kolminspect {
namespace {

// Stands in for the font analysis: the font's glyphs of a few characters.
class StubAnalysis : public TAnalysisQueries {
 public:
  explicit StubAnalysis(std::map<uint32_t, uint16_t> glyphs) : glyphs_(std::move(glyphs)) {}
  // A missing character answers 0xFFFF, the same value that a default record holds as its glyph
  // and that Insert refuses.
  uint16_t GetGlyphForCharacter(uint32_t character) override {
    auto it = glyphs_.find(character);
    return it == glyphs_.end() ? 0xFFFF : it->second;
  }

 private:
  std::map<uint32_t, uint16_t> glyphs_;
};

TDecomposition Record(uint16_t glyph, int32_t kind, std::vector<uint16_t> pieces,
                      int16_t direction = kDirectionNeutral) {
  // The result of FromPieces is dereferenced unchecked, so callers must pass at most ten pieces;
  // with more there is no record.
  return *TDecomposition::FromPieces(glyph, pieces, kind, direction);
}

std::vector<uint16_t> PiecesOf(const TDecomposition& d) {
  return std::vector<uint16_t>(d.GetPieces(), d.GetPieces() + d.CountPieces());
}

TEST(TDecomposition, OrdersByKindThenPiecesThenGlyph) {
  // The partial record has the higher glyph and the higher second piece, so it can sort first only
  // if the kind is compared before both.
  const TDecomposition partial = Record(9, kPartialDecomposition, {0x0041, 0x0301});
  const TDecomposition full = Record(1, kFullDecomposition, {0x0041, 0x0300});
  EXPECT_TRUE(partial < full);
  EXPECT_FALSE(full < partial);
  EXPECT_TRUE(full > partial);
  // A sequence that stops earlier sorts after a longer one that continues it.
  EXPECT_TRUE(Record(1, 1, {0x41, 0x300, 0x301}) < Record(1, 1, {0x41, 0x300}));
  // Kind and pieces are equal here, which leaves the glyph to decide.
  EXPECT_TRUE(Record(1, 1, {0x41}) < Record(2, 1, {0x41}));
  // The direction takes no part in equality.
  EXPECT_TRUE(Record(1, 1, {0x41}, kDirectionRightToLeft) == Record(1, 1, {0x41}));
}

TEST(TDecomposition, PiecesInReadingOrderAndTraceForm) {
  // The index ties this test to the order of the built-in table. The pieces are stored as 05D3
  // 05B2; because the record runs right to left, reading order returns them from the end, while
  // Print keeps the stored order.
  TDecomposition hebrew(7, kNamedDecompositions[16]);  // dalethatafpatahhebrew 05D3 05B2
  EXPECT_EQ(hebrew.GetKind(), kFullDecomposition);
  EXPECT_EQ(hebrew.GetDirection(), kDirectionRightToLeft);
  EXPECT_EQ(hebrew.GetPieceInReadingOrder(0), 0x05B2);
  EXPECT_EQ(hebrew.GetPieceInReadingOrder(1), 0x05D3);
  EXPECT_EQ(hebrew.GetPiece(10), kNoPiece);
  inspecttest::StreamCapture out;
  hebrew.Print(out.file());
  EXPECT_EQ(out.Take(), "{ 7 (F) ==> U+05D3 U+05B2 }");
}

TEST(TDecomposition, MoreThanTenPiecesMakeNoRecord) {
  inspecttest::LogCapture log(true);
  EXPECT_FALSE(TDecomposition::FromPieces(3, std::vector<uint16_t>(11, 0x41), 1, 0));
  EXPECT_EQ(log.Take(), "Skipping a decomposition of 11 pieces for glyph 3: a record holds 10\n");
  EXPECT_EQ(TDecomposition::FromPieces(3, std::vector<uint16_t>(10, 0x41), 1, 0)->CountPieces(),
            10u);
}

// U+0316 has combining class 220 and U+0301 has 230, so the exchanged order is inserted as well.
// It sorts first because 0x0301 is below 0x0316. Inserting the record again finds both orders
// present, and the count stays at 2.
TEST(TDecompositionArray, InsertAddsTheReorderedMarksOnce) {
  TDecompositionArray array;
  StubAnalysis analysis({});
  const TDecomposition record = Record(5, kFullDecomposition, {0x0061, 0x0316, 0x0301});
  array.Insert(record, &analysis);
  ASSERT_EQ(array.GetCount(), 2u);
  EXPECT_EQ(PiecesOf(array[0]), (std::vector<uint16_t>{0x0061, 0x0301, 0x0316}));
  EXPECT_EQ(array[1], record);
  array.Insert(record, &analysis);
  EXPECT_EQ(array.GetCount(), 2u);
  // Marks of one class are never exchanged.
  array.Insert(Record(6, kFullDecomposition, {0x0061, 0x0300, 0x0301}), nullptr);
  // U+0300 and U+0301 are both of class 230, so this insertion adds one record and takes the count
  // from 2 to 3.
  EXPECT_EQ(array.GetCount(), 3u);
}

TEST(TDecompositionArray, EveryOrderReachableByExchangesIsAdded) {
  TDecompositionArray array;
  // Classes 1, 220, 230: six orders, of which the exchanges reach those with a lower class first
  // moved behind a higher one.
  array.Insert(Record(8, kFullDecomposition, {0x0061, 0x0334, 0x0316, 0x0301}), nullptr);
  // The marks start in rising class order, so exchanging neighbours whenever the lower class
  // stands first reaches all 3! = 6 orders.
  EXPECT_EQ(array.GetCount(), 6u);
  // A strict comparison of neighbours proves that the array is sorted and also that no order was
  // stored twice.
  for (uint32_t i = 1; i < array.GetCount(); ++i) EXPECT_TRUE(array[i - 1] < array[i]) << i;
}

TEST(TDecompositionArray, RefusesARecordWithoutAGlyph) {
  inspecttest::LogCapture log(true);
  TDecompositionArray array;
  array.Insert(Record(0xFFFF, kFullDecomposition, {0x0041, 0x0301}), nullptr);
  EXPECT_EQ(array.GetCount(), 0u);
  EXPECT_NE(log.Take().find("Invalid entry!\n"), std::string::npos);
}

TEST(TDecompositionArray, APrecomposedPrefixAddsThePartialRecord) {
  StubAnalysis analysis({{0x00C5, 20}, {0x1D15F, 30}});
  TDecompositionArray array;
  // A with ring, U+00C5, is glyph 20 in the stub, so the first two pieces collapse into it and
  // leave U+00C5 U+0301. Both marks are of class 230, so no exchanged order adds to the count of
  // 2.
  array.Insert(Record(4, kFullDecomposition, {0x0041, 0x030A, 0x0301}), &analysis);
  ASSERT_EQ(array.GetCount(), 2u);
  EXPECT_EQ(array[0].GetKind(), kPartialDecomposition);
  EXPECT_EQ(array[0].GetGlyph(), 4);
  EXPECT_EQ(PiecesOf(array[0]), (std::vector<uint16_t>{0x00C5, 0x0301}));

  // U+1D160 is U+1D15F U+1D16E: the partial record holds U+1D15F as a surrogate pair.
  TDecompositionArray music;
  // The pairs spell U+1D158 U+1D165 U+1D16E. The first two compose to U+1D15F, which the stub has
  // as glyph 30, so four code units must be replaced by two.
  music.Insert(Record(4, kFullDecomposition, {0xD834, 0xDD58, 0xD834, 0xDD65, 0xD834, 0xDD6E}),
               &analysis);
  ASSERT_EQ(music.GetCount(), 2u);
  EXPECT_EQ(PiecesOf(music[0]), (std::vector<uint16_t>{0xD834, 0xDD5F, 0xD834, 0xDD6E}));

  // Without the precomposed character in the font, nothing more.
  StubAnalysis bare({});
  TDecompositionArray plain;
  plain.Insert(Record(4, kFullDecomposition, {0x0041, 0x030A, 0x0301}), &bare);
  EXPECT_EQ(plain.GetCount(), 1u);
}

TEST(TDecompositionArray, StorageGrowsInStepsOf256) {
  TDecompositionArray array;
  EXPECT_EQ(array.GetCapacity(), 0u);
  // Each record is a single ideograph without marks, so one insertion adds exactly one record.
  // Storage grows when the array becomes full, not on the insertion after that: 255 records leave
  // 256 places, and the 256th already raises them to 512.
  for (uint16_t i = 0; i < 255; ++i) array.Insert(Record(1, 1, {uint16_t(0x4E00 + i)}), nullptr);
  EXPECT_EQ(array.GetCapacity(), 256u);
  array.Insert(Record(1, 1, {0x4F00}), nullptr);
  EXPECT_EQ(array.GetCount(), 256u);
  EXPECT_EQ(array.GetCapacity(), 512u);
  uint32_t index = 0;
  EXPECT_TRUE(array.Contains(Record(1, 1, {0x4E80}), &index));
  EXPECT_EQ(index, 0x80u);
  // On a miss the index receives the place where the record would go. Glyph 0 sorts just before
  // glyph 1 with the same piece, so that is again 0x80.
  EXPECT_FALSE(array.Contains(Record(0, 1, {0x4E80}), &index));
  EXPECT_EQ(index, 0x80u);
}

TEST(TDecompositionArray, GetEntryPastTheEndIsADefaultRecord) {
  TDecompositionArray array;
  array.Insert(Record(1, 1, {0x41}), nullptr);
  TDecomposition past = array.GetEntry(array.GetCount());
  EXPECT_EQ(past.GetKind(), kNoDecompositionKind);
  EXPECT_EQ(past.GetGlyph(), 0xFFFF);
  EXPECT_EQ(past.CountPieces(), 0u);
}

// Before Sort the array runs by kind and pieces: 0x42, 0x41, 0x43, with glyphs 2, 9, 2. Sorting by
// glyph must move glyph 9 to the end and leave 0x42 ahead of 0x43.
TEST(TDecompositionArray, SortOrdersByGlyphKeepingEqualGlyphsInOrder) {
  TDecompositionArray array;
  array.Insert(Record(9, 1, {0x41}), nullptr);
  array.Insert(Record(2, 1, {0x43}), nullptr);
  array.Insert(Record(2, 0, {0x42}), nullptr);
  array.Sort();
  std::vector<std::pair<uint16_t, uint16_t>> order;
  for (uint32_t i = 0; i < array.GetCount(); ++i)
    order.push_back({array[i].GetGlyph(), array[i][0]});
  EXPECT_EQ(order, (std::vector<std::pair<uint16_t, uint16_t>>{{2, 0x42}, {2, 0x43}, {9, 0x41}}));
}

TEST(TDecompositionArray, TracesItsWorkUnderVerbose) {
  inspecttest::LogCapture log(true);
  TDecompositionArray array;
  array.Insert(Record(5, 1, {0x41, 0x42}), nullptr);
  EXPECT_EQ(
      log.Take(),
      "Executing TDecompositionArray::Insert(), iNewEntry =={ 5 (F) ==> U+0041 U+0042 }\n"
      "Executing TDecompositionArray::Contains(), { 5 (F) ==> U+0041 U+0042 }\n"
      "\tno\t0\tAFTER END OF ARRAY\n"
      "Executing TDecompositionArray::SwapAndAdd(), iNewEntry == { 5 (F) ==> U+0041 U+0042 }\n");
  // Take has emptied the capture, so the next check sees the trace of this insertion alone. The
  // record sorts after 0x41 0x42, hence index 1.
  array.Insert(Record(5, 1, {0x43}), nullptr);
  EXPECT_NE(log.Take().find("\tat index 1\n"), std::string::npos);
}

}  // namespace
}  // namespace kolminspect
