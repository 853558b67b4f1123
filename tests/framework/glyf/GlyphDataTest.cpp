// The steps that read a glyph's data: point flags under both repeat rules, coordinates, component
// records, and where each stops when the data ends.
#include <gtest/gtest.h>

#include <vector>

#include "KolmGlyphData.h"

namespace {

using kolm::outline::ReadPointFlags;
using kolm::outline::RepeatPastEnd;
using Bytes = std::vector<uint8_t>;

TEST(GlyphData, PointFlagsAndRepeats) {
  struct Case {
    Bytes data;
    uint32_t points;
    RepeatPastEnd rule;
    bool ok;
    Bytes flags;
  } cases[] = {
      {{0x01, 0x09, 2, 0x00}, 4, RepeatPastEnd::kFails, true, {0x01, 0x09, 0x09, 0x09}},
      {{0x09, 5}, 3, RepeatPastEnd::kFails, false, {}},                  // a run past the last point
      {{0x09, 5}, 3, RepeatPastEnd::kStops, true, {0x09, 0x09, 0x09}},   // ends at the last point
      {{0x01}, 2, RepeatPastEnd::kStops, false, {0x01}},                 // the data ends at a flag
      {{0x01, 0x09}, 3, RepeatPastEnd::kStops, false, {0x01, 0x09}},     // ... at a repeat count
      {{}, 0, RepeatPastEnd::kFails, true, {}},
  };
  for (const Case& c : cases) {
    kolm::Cursor cursor(kolm::ByteView(c.data.data(), c.data.size()));
    std::vector<uint8_t> flags = {0xEE};
    EXPECT_EQ(ReadPointFlags(cursor, c.points, c.rule, flags), c.ok) << c.data.size() << " " << c.points;
    EXPECT_EQ(flags, c.flags) << c.data.size() << " " << c.points;
  }
}

TEST(GlyphData, CoordinatesWrapAndStopWhereTheDataEnds) {
  using namespace kolm::outline;
  // x: a word (+300), short positive (+5), short negative (-7), the same; then a word that wraps.
  const std::vector<uint8_t> flags = {0x00, kXShort | kXSameOrPositive, kXShort, kXSameOrPositive, 0x00};
  const Bytes data = {0x01, 0x2C, 5, 7, 0x7F, 0xFF};
  kolm::Cursor cursor(kolm::ByteView(data.data(), data.size()));
  std::vector<int16_t> x(5, 99);
  ReadCoordinates(cursor, flags, kXShort, kXSameOrPositive, x.data());
  EXPECT_TRUE(cursor.ok());
  EXPECT_EQ(x, (std::vector<int16_t>{300, 305, 298, 298, int16_t(298 + 0x7FFF)}));

  const Bytes cut = {0x01, 0x2C, 5};  // runs out at the third point
  kolm::Cursor cutCursor(kolm::ByteView(cut.data(), cut.size()));
  std::vector<int16_t> partial(5, 99);
  ReadCoordinates(cutCursor, flags, kXShort, kXSameOrPositive, partial.data());
  EXPECT_FALSE(cutCursor.ok());
  EXPECT_EQ(partial, (std::vector<int16_t>{300, 305, 305, 99, 99}));
}

TEST(GlyphData, ComponentRecords) {
  using namespace kolm::outline;
  struct Case {
    Bytes data;
    bool ok;
    uint16_t argument1, argument2;
    uint8_t scaleCount;
    int16_t firstScale;
  } cases[] = {
      {{0x00, 0x02, 0, 7, 0xFF, 0x01}, true, 0xFF, 0x01, 0, 0},                          // bytes as stored
      {{0x00, 0x01, 0, 7, 0x12, 0x34, 0xFF, 0xFE}, true, 0x1234, 0xFFFE, 0, 0},          // words
      {{0x00, 0x08, 0, 7, 1, 2, 0x20, 0x00}, true, 1, 2, 1, 0x2000},                     // one scale
      {{0x00, 0x48, 0, 7, 1, 2, 0x40, 0, 0x20, 0}, true, 1, 2, 2, 0x4000},               // x and y over one
      {{0x00, 0xC8, 0, 7, 1, 2, 0x40, 0, 0, 0, 0, 0, 0x40, 0}, true, 1, 2, 4, 0x4000},   // two by two over both
      {{0x00, 0x80, 0, 7, 1, 2, 0x40, 0, 0, 0}, false, 1, 2, 4, 0x4000},                 // the matrix cut short
      {{0x00, 0x01, 0, 7, 0x12}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    kolm::Cursor cursor(kolm::ByteView(c.data.data(), c.data.size()));
    ComponentRecordFields fields;
    EXPECT_EQ(ReadComponentRecord(cursor, fields), c.ok) << c.data.size();
    EXPECT_EQ(fields.glyph, 7) << c.data.size();
    if (!c.ok) continue;
    EXPECT_EQ(fields.argument1, c.argument1);
    EXPECT_EQ(fields.argument2, c.argument2);
    EXPECT_EQ(fields.scaleCount, c.scaleCount);
    EXPECT_EQ(fields.scales[0], c.firstScale);
  }
}

}  // namespace
