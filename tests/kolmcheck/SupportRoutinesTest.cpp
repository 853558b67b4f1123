// The support routines: glyph metrics from the long metrics and the side-bearing array, units
// per em by format, block editing, the sorted offset collection and the assertion aid.
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "KolmCheckRun.h"
#include "SfntBuilder.h"
#include "SupportRoutines.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;
using namespace kolmcheck;

// The sink lambda in SetUp captures nothing, so the messages it collects need a static home that
// both it and the tests can reach.
std::vector<std::string>& DebugMessages() {
  static std::vector<std::string> messages;
  return messages;
}

// Every test starts with an empty message list and its own sink, which TearDown takes away again
// so that later tests do not write into the list.
class SupportRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugMessages().clear();
    SetDebugMessageSink([](const char* message) { DebugMessages().push_back(message); });
  }
  void TearDown() override { SetDebugMessageSink(nullptr); }
};

// 'hhea' with numberOfHMetrics 3; 'hmtx' with advances 100, 200, 300 (bearings 1, 2, 3) and the
// side bearings -4 and -5 of glyphs 3 and 4.
std::vector<uint8_t> MetricsFont(uint16_t longMetrics = 3, bool withHmtx = true) {
  // The version and 30 zero bytes put the long metric count at offset 34, the last field of the
  // 36-byte table.
  std::vector<uint8_t> hhea = BigEndian().U32(0x00010000).Zeros(30).U16(longMetrics);
  std::vector<kolmtest::SfntTable> tables = {{Tag("head"), kolmtest::HeadTable(2048)},
                                             {Tag("hhea"), hhea},
                                             {Tag("maxp"), kolmtest::MaxpTable(5)}};
  if (withHmtx) {
    // Three long metrics take 12 bytes and the two bearings 4 more; 0xFFFC and 0xFFFB are -4 and
    // -5 as signed 16-bit values.
    tables.push_back({Tag("hmtx"), BigEndian().U16(100).U16(1).U16(200).U16(2).U16(300).U16(3)
                                       .U16(0xFFFC).U16(0xFFFB)});
  }
  return kolmtest::BuildSfnt(tables);
}

// Glyph 4 has index 3, just past the three long metrics: it keeps the last advance, 300, and takes
// bearing 3 - 3 = 0 of the array, -4. Glyph 6 would need a third bearing, which would start at
// byte 16, where the table ends.
TEST_F(SupportRoutines, GlyphMetrics) {
  struct Case {
    uint32_t glyphNumber;
    bool read;
    uint16_t advance;
    int16_t sideBearing;
  } cases[] = {
      {1, true, 100, 1}, {3, true, 300, 3},   // a long metric as it stands
      {4, true, 300, -4}, {5, true, 300, -5},  // the last advance, a bearing of the array
      {6, false, 0, 0}, {0, false, 0, 0},      // past the array; numbering starts at 1
  };
  fonttest::MemoryFont font(MetricsFont());
  ASSERT_NE(font.font(), nullptr);
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    // Starting from 9 shows that a failed read sets both fields to 0 and does not leave them as
    // they were.
    GlyphMetric metric{9, 9};
    EXPECT_EQ(GetGlyphMetric(font.font(), c.glyphNumber, kolm::tag::hhea, metric, &usn), c.read) << c.glyphNumber;
    EXPECT_EQ(metric.advance, c.advance) << c.glyphNumber;
    EXPECT_EQ(metric.sideBearing, c.sideBearing) << c.glyphNumber;
  }
}

TEST_F(SupportRoutines, GlyphMetricsWithoutTheirTables) {
  // Two ways to have no horizontal metrics: an 'hmtx' with a long metric count of 0, and a count
  // of 3 with no 'hmtx' at all.
  for (auto [longMetrics, withHmtx] : {std::pair{uint16_t(0), true}, std::pair{uint16_t(3), false}}) {
    fonttest::MemoryFont font(MetricsFont(longMetrics, withHmtx));
    USNBlock usn;
    ClearUSN(&usn);
    GlyphMetric horizontal{9, 9}, vertical{9, 9};
    EXPECT_FALSE(ReadGlyphMetrics(font.font(), 1, &horizontal, &vertical, &usn));
    EXPECT_EQ(horizontal.advance, 0);
    EXPECT_EQ(vertical.advance, 0);  // the font has no 'vhea'
  }
}

TEST_F(SupportRoutines, UnitsPerEmByFormat) {
  checktest::CapturedOutput output;
  // The line about an unknown format is an information finding, so its switch must be on before
  // the calls.
  Settings().showInformation = true;
  USNBlock usn;
  ClearUSN(&usn);
  fonttest::MemoryFont trueType(MetricsFont());
  EXPECT_EQ(GetUnitsPerEm(trueType.font(), &usn), 2048u);
  // 'OTTO' needs no 'head'.
  fonttest::MemoryFont postScript(kolmtest::BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1)}}, Tag("OTTO")));
  EXPECT_EQ(GetUnitsPerEm(postScript.font(), &usn), 1000u);
  fonttest::MemoryFont other(kolmtest::BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1)}}, Tag("abcd")));
  // The font may not open with this unknown format tag; the checks then do not apply. The tag's
  // four letters are the hex bytes 61 62 63 64 in the message.
  if (other.font() != nullptr) {
    EXPECT_EQ(GetUnitsPerEm(other.font(), &usn), 0u);
    EXPECT_EQ(output.Text(), "    Information: unknown font format 0x61626364\n");
  }
}

// Copies the block's bytes, with the length taken from the block itself, so it must be called
// before the block is disposed of.
std::vector<uint8_t> Contents(const uint8_t* block) { return {block, block + GetBlockSize(block)}; }

TEST_F(SupportRoutines, BlockEditing) {
  std::vector<uint8_t> ten(10);
  std::iota(ten.begin(), ten.end(), 0);
  const uint8_t source[] = {20, 21, 22, 23, 24};

  // Three bytes from position 2 give way to five, so the size goes from 10 to 10 - 3 + 5 = 12. The
  // edit may return another address, so only the returned pointer is used from here on.
  uint8_t* block = ReplaceBlockBytes(NewBlockCopy(ten.size(), ten.data()), 2, 3, 5, source);
  EXPECT_EQ(Contents(block), (std::vector<uint8_t>{0, 1, 20, 21, 22, 23, 24, 5, 6, 7, 8, 9}));
  block = ReplaceBlockBytes(block, 2, 5, 1, source);  // shrinks
  EXPECT_EQ(Contents(block), (std::vector<uint8_t>{0, 1, 20, 5, 6, 7, 8, 9}));
  DisposeBlock(block);

  // A negative count removes bytes at the position: 10 - 4 = 6 are left.
  block = InsertBlockBytes(NewBlockCopy(ten.size(), ten.data()), 0, -4);
  EXPECT_EQ(Contents(block), (std::vector<uint8_t>{4, 5, 6, 7, 8, 9}));
  // Position 6 is the end of the block, so this appends. Only the size is checked, as the test
  // expects nothing of the new bytes' values.
  block = InsertBlockBytes(block, 6, 2);
  EXPECT_EQ(GetBlockSize(block), 8u);
  EXPECT_TRUE(DebugMessages().empty());

  // Refused edits leave the block as it was and go to the assertion aid alone.
  checktest::CapturedOutput output;
  // First a negative old length, then a range ending at 7 + 2 = 9 in a block of 8. Both return the
  // same pointer, and the caller still has to dispose of it.
  EXPECT_EQ(ReplaceBlockBytes(block, 0, -1, 2, nullptr), block);
  EXPECT_EQ(ReplaceBlockBytes(block, 7, 2, 0, nullptr), block);
  EXPECT_EQ(GetBlockSize(block), 8u);
  ASSERT_EQ(DebugMessages().size(), 2u);
  EXPECT_EQ(DebugMessages()[0], "neg legnth: 0");
  EXPECT_EQ(output.Text(), "");
  DisposeBlock(block);
}

TEST_F(SupportRoutines, BytesHelpers) {
  uint8_t bytes[4] = {1, 2, 3, 4};
  FillBytes(bytes, 2, 7);
  EXPECT_EQ(EqualBytes(bytes, "\x07\x07\x03\x04", 4), 1);
  // A length of 0 compares equal although the first bytes differ.
  EXPECT_EQ(EqualBytes(bytes, "x", 0), 1);
  // A null pointer and a negative count each write nothing and send one message; ClearBytes
  // reports in the wording of the fill routine. The first byte therefore stays 7.
  FillBytes(nullptr, 3, 0);
  ClearBytes(bytes, -2);
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(DebugMessages(), (std::vector<std::string>{"nil memfill ptr: 0", "neg memfill count: -2"}));
}

TEST_F(SupportRoutines, OffsetCollection) {
  OffsetCollection* collection = NewOffsetCollection();
  // The second 7 is dropped and the others are put in order, leaving 3, 5, 7.
  for (uint16_t value : {7, 3, 7, 5}) AddOffsetToCollection(collection, value);
  ASSERT_EQ(collection->count, 3u);
  // Only the first count entries are compared, since capacity is tracked apart from count.
  EXPECT_EQ(std::vector<uint16_t>(collection->values.begin(), collection->values.begin() + 3),
            (std::vector<uint16_t>{3, 5, 7}));
  EXPECT_EQ(collection->capacity, 50u);
  // Adds 100 down to 54, 47 new values on top of the three. Each lands before the larger ones
  // already there, and reaching exactly 50 must not grow the collection.
  for (uint16_t value = 100; collection->count < 50; value -= 1) AddOffsetToCollection(collection, value);
  EXPECT_EQ(collection->capacity, 50u);
  AddOffsetToCollection(collection, 1000);  // the 51st distinct value
  // Growth comes with the value that no longer fits, and adds 20 places.
  EXPECT_EQ(collection->capacity, 70u);
  EXPECT_TRUE(std::is_sorted(collection->values.begin(), collection->values.begin() + collection->count));
  DisposeOffsetCollection(collection);
  DisposeOffsetCollection(nullptr);
}

}  // namespace
