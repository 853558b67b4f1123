// 'bsln' and 'opbd' routines: the format-0 baseline table, and optical bounds of listed, unlisted
// and out-of-range glyphs, with a font without 'opbd' and with a damaged one.
#include <gtest/gtest.h>

#include "AatFixtures.h"

namespace {

using namespace aattest;

// Checks the baseline table byte for byte, then reads optical bounds back from hand-built 'opbd'
// tables. Opbd() lays out a table with one listed glyph, FontWith() wraps it in a font, and
// BoundsOf() opens that font and asks for one glyph. The same tables go through the single-glyph
// call and the whole-array call, which have to agree on what is missing and what is damaged.
TEST(Baseline, FiveNamedDeltasThenZeros) {
  USNBlock usn;
  ClearUSN(&usn);
  const Bytes table = TakeHandle(KolmMakeFormat0BaselineTable(0, 40, -120, 700, 300, &usn));
  Bytes expected = {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x28, 0xFF, 0x88, 0x02, 0xBC, 0x01, 0x2C};
  // 8 bytes of header and 32 deltas of 2 bytes make 72. The five given fill the first slots
  // (0x0028 is 40, 0xFF88 is -120) and the other 27 stay 0.
  expected.resize(72, 0);
  EXPECT_EQ(table, expected);
  EXPECT_EQ(usn.code, 0);
}

// An 'opbd' whose lookup (format 6) lists glyph 1 with its record at recordOffset.
Bytes Opbd(uint16_t format, uint16_t recordOffset) {
  BigEndian opbd;
  opbd.U32(0x00010000).U16(format);
  opbd.U16(6).U16(4).U16(1).U16(4).U16(0).U16(0);  // lookup format 6, one entry
  // The lookup starts at 6, its header takes 12 bytes and its two entries 8, so the record lies at
  // 26 and the table ends at 34. The offset counts from the start of the table, not of the lookup.
  opbd.U16(1).U16(recordOffset).U16(0xFFFF).U16(0);
  opbd.U16(uint16_t(-30)).U16(5).U16(40).U16(uint16_t(-2));
  return opbd;
}
constexpr uint16_t kRecordAt = 26;

std::vector<int16_t> BoundsOf(const Bytes& fontBytes, uint16_t glyph, int32_t* code = nullptr) {
  MemoryFont font(fontBytes);
  USNBlock usn;
  ClearUSN(&usn);
  // The sevens show whether the bounds were written: a call that fails has to leave them as they
  // are.
  KolmOpticalBounds b{7, 7, 7, 7};
  KolmGetGlyphOpticalBounds(font.font(), glyph, &b, &usn);
  if (code) *code = usn.code;
  else EXPECT_EQ(usn.code, 0);
  return {b.left, b.top, b.right, b.bottom};
}

TEST(OpticalBounds, ListedAndUnlistedGlyphsOfBothFormats) {
  for (uint16_t format : {0, 1}) {
    const Bytes font = FontWith(3, {{Tag("opbd"), Opbd(format, kRecordAt)}});
    EXPECT_EQ(BoundsOf(font, 1), (std::vector<int16_t>{-30, 5, 40, -2})) << format;
    // In format 1 the values are control point numbers, where 0 is a real point, so a missing one
    // is -1; in format 0 they are distances, and 0 means no shift.
    const int16_t missing = format == 1 ? -1 : 0;
    EXPECT_EQ(BoundsOf(font, 2), std::vector<int16_t>(4, missing)) << format;
    USNBlock usn;
    ClearUSN(&usn);
    MemoryFont opened(font);
    uint16_t read = 9;
    EXPECT_EQ(KolmGetOpticalBoundsFormat(opened.font(), &read, &usn), 1);
    EXPECT_EQ(read, format);
    KolmOpticalBounds* array = KolmCreateOpticalBoundsArray(opened.font(), &usn);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(KmemGetPtrSize(array, &usn), 3 * sizeof(KolmOpticalBounds));
    EXPECT_EQ(array[1].right, 40);
    EXPECT_EQ(array[2].left, missing);
    KmemDisposePtr(array, &usn);
    EXPECT_EQ(usn.code, 0);
  }
}

// A format 8 lookup over glyphs 0 to 2 lists only glyph 2: glyph 1 carries the value 0, which
// would point at the header.
TEST(OpticalBounds, LookupValueZeroIsNoRecord) {
  for (uint16_t format : {0, 1}) {
    BigEndian opbd;
    opbd.U32(0x00010000).U16(format);
    // The values for glyphs 0 to 2 are 0, 0 and 18; 18 is the 6-byte header plus this 12-byte
    // lookup, where the record starts.
    opbd.U16(8).U16(0).U16(3).U16(0).U16(0).U16(18);
    opbd.U16(1).U16(2).U16(3).U16(4);
    const Bytes font = FontWith(3, {{Tag("opbd"), opbd}});
    const int16_t missing = format == 1 ? -1 : 0;
    EXPECT_EQ(BoundsOf(font, 1), std::vector<int16_t>(4, missing)) << format;
    EXPECT_EQ(BoundsOf(font, 2), (std::vector<int16_t>{1, 2, 3, 4})) << format;
  }
}

TEST(OpticalBounds, NoTableGlyphOutOfRangeAndOffsetPastTheTable) {
  const Bytes plain = FontWith(3, {});
  EXPECT_EQ(BoundsOf(plain, 2), std::vector<int16_t>(4, 0));
  MemoryFont font(plain);
  USNBlock usn;
  ClearUSN(&usn);
  uint16_t format = 9;
  EXPECT_EQ(KolmGetOpticalBoundsFormat(font.font(), &format, &usn), 0);
  EXPECT_EQ(format, 9);
  EXPECT_EQ(KolmCreateOpticalBoundsArray(font.font(), &usn), nullptr);
  EXPECT_EQ(usn.code, 0);

  int32_t code = 0;
  const Bytes good = FontWith(3, {{Tag("opbd"), Opbd(0, kRecordAt)}});
  EXPECT_EQ(BoundsOf(good, 3, &code), std::vector<int16_t>(4, 7));
  EXPECT_EQ(code, -49);
  // A record is 8 bytes and the table ends at 34, so one at 28 runs two bytes over, and 0xFFF0
  // starts far past the end.
  for (uint16_t offset : {uint16_t(kRecordAt + 2), uint16_t(0xFFF0)}) {
    const Bytes damaged = FontWith(3, {{Tag("opbd"), Opbd(1, offset)}});
    EXPECT_EQ(BoundsOf(damaged, 1, &code), std::vector<int16_t>(4, 7));
    EXPECT_EQ(code, -40) << offset;
    MemoryFont opened(damaged);
    USNBlock one;
    ClearUSN(&one);
    // One bad record refuses the whole array, not just that glyph's bounds.
    EXPECT_EQ(KolmCreateOpticalBoundsArray(opened.font(), &one), nullptr);
    EXPECT_EQ(one.code, -40);
  }
}

}  // namespace
