// Glyph outlines: locations through 'loca', part counts, simple-glyph decoding and re-encoding,
// component arguments, bounds, long 'loca' and glyph resizing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GlyfTestFonts.h"
#include "TestSupport.h"

namespace {

using namespace glyftest;

// (0,0) (100,0) (50,200), all on the curve: one repeated flag and word deltas.
Bytes Triangle() { return SimpleGlyph({2}, {{0, 0, true}, {100, 0, true}, {50, 200, true}}); }

// Three points written with the byte and same-value flags: (5,7) (2,7) (2,-2); 22 bytes with
// the padding.
Bytes ShortDeltas() {
  // Flag 0x37 sets on-curve, byte x, byte y and both positive signs. In 0x23 the y bit 0x20
  // appears without the byte bit and so means "same y", while x is a byte with a negative sign.
  // 0x15 is the reverse: same x and a negative byte y. The x bytes 5, 3 and the y bytes 7, 9
  // follow, and one zero makes the length even: 14 + 3 + 4 + 1 = 22.
  BigEndian g;
  g.U16(1).Zeros(8).U16(2).U16(0);
  g.U8(0x37).U8(0x23).U8(0x15);  // x +5, y +7 | x -3, y same | x same, y -9
  g.U8(5).U8(3);
  g.U8(7).U8(9);
  g.U8(0);
  return g;
}

// Rising byte values let a test see which part of the glyph was kept after a resize. The data is
// no valid outline and must not be decoded.
Bytes Opaque(size_t size, uint8_t first) {
  Bytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

// 0 triangle (28 bytes), 1 short deltas (22), 2 empty, 3 composite of 0, 1, 2 (32), 4 twelve
// opaque bytes, 5 triangle.
std::vector<Bytes> SampleGlyphs() {
  return {Triangle(),
          ShortDeltas(),
          {},
          CompositeGlyph({{0, 10, 20, true}, {1, -300, 400, true}, {2, -2, 5, false}}),
          Opaque(12, 0x40),
          Triangle()};
}

// The two vectors run in parallel: contours[i] is the number of the contour that points[i] belongs
// to.
struct Decoded {
  std::vector<Point> points;
  std::vector<uint32_t> contours;
};

// The points block of glyph data, or nothing with the status block's code set.
Decoded DecodePoints(const void* data, USNBlock* usn) {
  // The block is big-endian: a 4-byte count, then 14 bytes per point, holding x and y as 16.16
  // numbers, a 4-byte contour number and a 2-byte on-curve flag. Glyph coordinates are whole, so
  // the low halves must be zero, and shifting the signed value by 16 keeps negative coordinates
  // intact.
  Decoded out;
  KmemPtr block = KolmExtractGLYFPoints(data, usn);
  if (!block) return out;
  uint32_t count = (uint32_t(block[0]) << 24) | (block[1] << 16) | (block[2] << 8) | block[3];
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = block + 4 + 14 * i;
    auto word = [&](int at) {
      return (uint32_t(p[at]) << 24) | (p[at + 1] << 16) | (p[at + 2] << 8) | p[at + 3];
    };
    EXPECT_EQ(word(0) & 0xFFFF, 0u);
    EXPECT_EQ(word(4) & 0xFFFF, 0u);
    out.points.push_back({int16_t(int32_t(word(0)) >> 16), int16_t(int32_t(word(4)) >> 16),
                          ((p[12] << 8) | p[13]) != 0});
    out.contours.push_back(word(8));
  }
  KmemDisposePtr(block, usn);
  return out;
}

// The handle has exactly the data's size, and the caller disposes of it. Merging coordinates can
// change that size, so callers dereference the handle again afterwards instead of keeping an old
// pointer.
KmemHandle HandleOf(const void* data, uint32_t size, USNBlock* usn) {
  KmemHandle h = KmemNewHandle(size, usn);
  std::memcpy(*h, data, size);
  return h;
}

TEST(GlyfLocation, ShortLocaEntriesDoubleInTheLongForm) {
  BigEndian loca;
  // Short entries hold half the offset, so 0x1234 becomes 0x2468. The font has no 'maxp', so the
  // number of entries has to come from the table's own length: 4 bytes make 2 entries and 8 bytes
  // of output.
  loca.U16(0).U16(0x1234);
  MemoryFont f(kolmtest::BuildSfnt({{Tag("head"), Head(0)}, {Tag("loca"), loca}}));
  kolmtest::RecordingUSN r;
  KmemPtr longLoca = KolmMakeLongLOCA(f.font(), &r);
  ASSERT_NE(longLoca, nullptr);
  EXPECT_EQ(KmemGetPtrSize(longLoca, &r), 8u);
  EXPECT_EQ(Bytes(longLoca, longLoca + 8), (Bytes{0, 0, 0, 0, 0, 0, 0x24, 0x68}));
  KmemDisposePtr(longLoca, &r);
  EXPECT_EQ(r.usn.code, 0);
}

TEST(GlyfLocation, LastGlyphEndsAtTheFinalEntryAndTheCountIsOutOfRange) {
  for (int16_t format : {0, 1}) {
    MemoryFont f(GlyphFont(SampleGlyphs(), format));
    kolmtest::RecordingUSN r;
    uint32_t length = 0;
    // Glyph 5 starts at 94 and ends at the extra seventh 'loca' entry, 122, which gives its length
    // of 28.
    EXPECT_EQ(KolmGetGlyphLocation(f.font(), 5, &length, &r), 28u + 22 + 0 + 32 + 12);
    EXPECT_EQ(length, 28u);
    EXPECT_EQ(r.usn.code, 0);
    // Index 6 equals the glyph count. It has a 'loca' entry as the end of glyph 5 but is no glyph
    // itself, and it must raise exactly one error.
    EXPECT_EQ(KolmGetGlyphLocation(f.font(), 6, &length, &r), 0u);
    EXPECT_EQ(r.usn.code, -49);
    EXPECT_EQ(r.errors.size(), 1u);
  }
}

TEST(GlyfLocation, BadHeaderFormatAndBadLocaEntriesAreRefused) {
  Bytes font = GlyphFont(SampleGlyphs());
  {
    // A 'loca' format of 2 in 'head' is neither short nor long, so no entry can be read.
    MemoryFont f(kolmtest::BuildSfnt({{Tag("head"), Head(2)}, {Tag("loca"), Bytes(4)}}));
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmMakeLongLOCA(f.font(), &usn), nullptr);
    EXPECT_EQ(usn.code, -27);
  }
  // The last entry points past the end of 'glyf'.
  BigEndian loca;
  // The entries double to 0, 28 and 400, while 'glyf' has 28 bytes. Glyph 0 fits exactly and must
  // still be readable; only glyph 1, from 28 to 400, is refused.
  loca.U16(0).U16(14).U16(200);
  MemoryFont f(kolmtest::BuildSfnt({{Tag("glyf"), Triangle()},
                                    {Tag("head"), Head(0)},
                                    {Tag("loca"), loca},
                                    {Tag("maxp"), kolmtest::MaxpTable(2)}}));
  USNBlock usn;
  ClearUSN(&usn);
  KmemPtr first = KolmGetTTGlyphData(f.font(), 0, &usn);
  ASSERT_NE(first, nullptr);
  KmemDisposePtr(first, &usn);
  EXPECT_EQ(KolmGetTTGlyphData(f.font(), 1, &usn), nullptr);
  EXPECT_EQ(usn.code, -30);
}

TEST(GlyfParts, CompositeOfTwoSimpleGlyphsAndAnEmptyOne) {
  MemoryFont f(GlyphFont(SampleGlyphs()));
  kolmtest::RecordingUSN r;
  uint32_t points = 99, contours = 99, components = 99;
  // The two simple glyphs give 3 points and 1 contour each, and the empty one adds nothing but
  // still counts as a component. The starting 99s show that the results are set, not added to.
  EXPECT_EQ(KolmCountTTGlyphParts(f.font(), 3, &points, &contours, &components, &r), 1u);
  EXPECT_EQ(points, 6u);
  EXPECT_EQ(contours, 2u);
  EXPECT_EQ(components, 3u);
  EXPECT_EQ(KolmCountTTGlyphParts(f.font(), 0, &points, &contours, &components, &r), 0u);
  EXPECT_EQ(points, 3u);
  EXPECT_EQ(contours, 1u);
  EXPECT_EQ(components, 0u);
  EXPECT_EQ(r.usn.code, 0);
}

TEST(GlyfParts, EmptyGlyphHasNoDataNoPartsAndBoundsAtTheOffsets) {
  MemoryFont f(GlyphFont(SampleGlyphs()));
  kolmtest::RecordingUSN r;
  // Null without an error code means an empty glyph; a failure returns null with the code set.
  // Callers need both to tell the cases apart.
  EXPECT_EQ(KolmGetTTGlyphData(f.font(), 2, &r), nullptr);
  uint32_t points = 9, contours = 9, components = 9;
  EXPECT_EQ(KolmCountTTGlyphParts(f.font(), 2, &points, &contours, &components, &r), 0u);
  EXPECT_EQ(points + contours + components, 0u);
  int16_t bounds[4] = {1, 1, 1, 1};
  KolmGetTTGlyphBounds(f.font(), 2, -7, 9, bounds, &r);
  EXPECT_EQ(bounds[0], -7);
  EXPECT_EQ(bounds[1], 9);
  EXPECT_EQ(bounds[2], -7);
  EXPECT_EQ(bounds[3], 9);
  EXPECT_EQ(r.usn.code, 0);
}

TEST(GlyfParts, BoundsComeFromTheHeaderMovedByTheOffsets) {
  BigEndian glyph;
  // A bare 10-byte header with no contours is enough, since the bounds are taken from the header
  // and not from points. The order is xMin, yMin, xMax, yMax: -10 + 5, 20 - 5, 300 + 5 and 400 -
  // 5.
  glyph.U16(0).U16(uint16_t(-10)).U16(20).U16(300).U16(400);
  MemoryFont f(GlyphFont({glyph}));
  USNBlock usn;
  ClearUSN(&usn);
  int16_t bounds[4];
  KolmGetTTGlyphBounds(f.font(), 0, 5, -5, bounds, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(bounds[0], -5);
  EXPECT_EQ(bounds[1], 15);
  EXPECT_EQ(bounds[2], 305);
  EXPECT_EQ(bounds[3], 395);
}

TEST(GlyfParts, CompositeThatNamesItselfFailsInsteadOfRecursingForever) {
  MemoryFont f(GlyphFont({CompositeGlyph({{0, 0, 0, false}})}));
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t points, contours, components;
  // The glyph's only component is glyph 0, itself. The count must end with -29 and a result of 0
  // rather than exhaust the stack.
  EXPECT_EQ(KolmCountTTGlyphParts(f.font(), 0, &points, &contours, &components, &usn), 0u);
  EXPECT_EQ(usn.code, -29);
}

// The composite's 32 bytes are a 10-byte header, two 8-byte records with word arguments and one
// 6-byte record with byte arguments. The last one holds -2 in a single byte, so it must be
// sign-extended.
TEST(GlyfComponents, ArgumentsAsBytesAndWords) {
  MemoryFont f(GlyphFont(SampleGlyphs()));
  kolmtest::RecordingUSN r;
  struct Case {
    uint32_t index;
    int16_t first, second;
  } cases[] = {{0, 10, 20}, {1, -300, 400}, {2, -2, 5}};
  for (const Case& c : cases) {
    int16_t first = 0, second = 0;
    KolmGetTTComponentDeltas(f.font(), 3, c.index, &first, &second, &r);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
  EXPECT_EQ(r.usn.code, 0);
  int16_t first, second;
  // The valid indices are 0 to 2, so 3 runs past the last component. A simple glyph has no
  // components, so even index 0 fails there with the same code.
  KolmGetTTComponentDeltas(f.font(), 3, 3, &first, &second, &r);
  EXPECT_EQ(r.usn.code, -29);
  ClearUSN(&r.usn);
  KolmGetTTComponentDeltas(f.font(), 0, 0, &first, &second, &r);
  EXPECT_EQ(r.usn.code, -29);
}

// Arguments take 2 bytes, or 4 with bit 0x0001, and a nonzero head adds 4 for the flags and glyph
// index. Bits 0x0008, 0x0040 and 0x0080 add 2, 4 or 8 for a scale, but only the largest counts
// when several are set: 0x00C9 gives 4 + 4 + 8 = 16. Bit 0x0020 adds nothing.
TEST(GlyfComponents, RecordSizeFromFlags) {
  struct Case {
    uint16_t flags;
    uint8_t head;
    uint32_t size;
  } cases[] = {{0x0000, 0, 2}, {0x0001, 0, 4},  {0x0000, 1, 6},  {0x0001, 1, 8},
               {0x0008, 1, 8}, {0x0048, 1, 10}, {0x00C9, 1, 16}, {0x0021, 0, 4}};
  for (const Case& c : cases)
    EXPECT_EQ(KolmGetTTComponentSizeFromFlags(c.flags, c.head), c.size) << std::hex << c.flags;
}

TEST(GlyfCoords, DecodesByteWordAndSameValueDeltas) {
  MemoryFont f(GlyphFont(SampleGlyphs()));
  USNBlock usn;
  ClearUSN(&usn);
  KmemPtr data = KolmGetTTGlyphData(f.font(), 1, &usn);
  ASSERT_NE(data, nullptr);
  Decoded d = DecodePoints(data, &usn);
  EXPECT_EQ(d.points, (std::vector<Point>{{5, 7, true}, {2, 7, true}, {2, -2, true}}));
  EXPECT_EQ(d.contours, (std::vector<uint32_t>{0, 0, 0}));

  KmemPtr coords = KolmExtractGLYFCoords(data, &usn);
  ASSERT_NE(coords, nullptr);
  // The coordinate block is a 4-byte count and then 8 bytes per point, 4 + 3 * 8 = 28. It has no
  // contour numbers or on-curve flags, and -2 appears as 0xFFFE0000.
  EXPECT_EQ(Bytes(coords, coords + 28), (Bytes{0, 0, 0, 3, 0, 5, 0, 0, 0, 7, 0,    0,    0, 2,
                                               0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0xFF, 0xFE, 0, 0}));
  KmemDisposePtr(coords, &usn);
  KmemDisposePtr(data, &usn);
  EXPECT_EQ(usn.code, 0);
}

// The coordinate block carries no flags, so the on-curve bits, contour ends and instructions must
// all come from the glyph already in the handle. The points mix small and large steps, so byte,
// word and same-value deltas all apply.
TEST(GlyfCoords, MergingTheExtractedCoordinatesKeepsThePoints) {
  std::vector<Point> points = {{0, 0, true},     {0, 700, false},  {300, 700, true},
                               {-500, 20, true}, {-500, 21, true}, {1000, -3000, false}};
  Bytes glyph = SimpleGlyph({2, 5}, points, {0xB0, 0x01});
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = HandleOf(glyph.data(), uint32_t(glyph.size()), &usn);
  KmemPtr coords = KolmExtractGLYFCoords(*h, &usn);
  KolmMergeGLYFCoords(h, coords, &usn);
  ASSERT_EQ(usn.code, 0);
  Decoded d = DecodePoints(*h, &usn);
  EXPECT_EQ(d.points, points);
  EXPECT_EQ(d.contours, (std::vector<uint32_t>{0, 0, 0, 1, 1, 1}));
  uint32_t size = KmemGetHandleSize(h, &usn);
  EXPECT_EQ(size % 2, 0u);
  EXPECT_LT(size, glyph.size());  // byte deltas replace words
  // New bounding box; instructions kept.
  const uint8_t* p = *h;
  // The box is -500, -3000, 1000, 700. Its xMax and yMin come from the last point, which is off
  // the curve, so control points count too. The instruction length sits at 14, after the 10-byte
  // header and two 2-byte contour ends.
  EXPECT_EQ(Bytes(p + 2, p + 10), (Bytes{0xFE, 0x0C, 0xF4, 0x48, 0x03, 0xE8, 0x02, 0xBC}));
  EXPECT_EQ(Bytes(p + 14, p + 18), (Bytes{0, 2, 0xB0, 0x01}));
  KmemDisposePtr(coords, &usn);
  KmemDisposeHandle(h, &usn);
}

TEST(GlyfCoords, MergeMovesPointsToTheRoundedCoordinates) {
  Bytes glyph = Triangle();
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = HandleOf(glyph.data(), uint32_t(glyph.size()), &usn);
  BigEndian coords;
  // The first point is 1.5, -1.5 and becomes 2, -1: halves round upwards, not away from zero.
  // 0x00647FFF lies just below 100.5 and rounds down to 100.
  coords.U32(3).U32(0x00018000).U32(uint32_t(-0x00018000)).U32(0x00647FFF).U32(0).U32(0).U32(0);
  KmemPtr block = KmemNewPtr(uint32_t(coords.bytes().size()), &usn);
  std::memcpy(block, coords.bytes().data(), coords.bytes().size());
  KolmMergeGLYFCoords(h, block, &usn);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(DecodePoints(*h, &usn).points,
            (std::vector<Point>{{2, -1, true}, {100, 0, true}, {0, 0, true}}));

  // A block whose count is not the glyph's point count is refused.
  block[3] = 2;
  KolmMergeGLYFCoords(h, block, &usn);
  EXPECT_EQ(usn.code, -29);
  KmemDisposePtr(block, &usn);
  KmemDisposeHandle(h, &usn);
}

TEST(GlyfCoords, MalformedGlyphsAreRefused) {
  Bytes repeatPastEnd = SimpleGlyph({1}, {{0, 0, true}, {1, 1, true}});
  repeatPastEnd[15] = 5;  // repeat count of the one flag: 6 points for 2
  // The triangle fills its 28 bytes without padding, so dropping one byte cuts into the last y
  // delta.
  Bytes truncated = Triangle();
  truncated.resize(truncated.size() - 1);
  // A header that claims 100 contours needs 200 bytes of end points, but only 2 bytes follow it.
  Bytes endPointsPastData = {0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const Bytes& bad :
       {repeatPastEnd, truncated, endPointsPastData, CompositeGlyph({{0, 0, 0, true}})}) {
    USNBlock usn;
    ClearUSN(&usn);
    // The extract calls take no length, so the block is allocated at exactly the glyph's size:
    // that size is the only thing that shows where the data ends.
    KmemPtr data = KmemNewPtr(uint32_t(bad.size()), &usn);
    std::memcpy(data, bad.data(), bad.size());
    EXPECT_EQ(KolmExtractGLYFCoords(data, &usn), nullptr);
    EXPECT_EQ(usn.code, -29);
    ClearUSN(&usn);
    EXPECT_EQ(KolmExtractGLYFPoints(data, &usn), nullptr);
    EXPECT_EQ(usn.code, -29);
    ClearUSN(&usn);
    KmemDisposePtr(data, &usn);
  }
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmExtractGLYFCoords(nullptr, &usn), nullptr);
  EXPECT_EQ(usn.code, -29);
}

// Every glyph of one font decodes, re-encodes and decodes to the same points.
void ExpectRoundTrip(KmemHandle font, const std::string& name) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t glyphCount = KolmCountFontGlyphs(font, &usn);
  uint32_t simple = 0;
  for (uint32_t g = 0; g < glyphCount; ++g) {
    KmemPtr data = KolmGetTTGlyphData(font, uint16_t(g), &usn);
    ASSERT_EQ(usn.code, 0) << name << " glyph " << g;
    if (!data) continue;
    // The contour count is a signed big-endian word: a set top bit makes it negative, which marks
    // a composite. Extraction refuses composites, so they are skipped here.
    if (data[0] & 0x80 || (data[0] == 0 && data[1] == 0)) {  // composite, or no contours
      KmemDisposePtr(data, &usn);
      continue;
    }
    ++simple;
    Decoded before = DecodePoints(data, &usn);
    KmemHandle h = HandleOf(data, KmemGetPtrSize(data, &usn), &usn);
    KmemPtr coords = KolmExtractGLYFCoords(data, &usn);
    // The coordinates go back unchanged, so any difference in points or contours comes from the
    // re-encoding. The bytes may differ, since deltas can be packed more tightly than in the font.
    KolmMergeGLYFCoords(h, coords, &usn);
    Decoded after = DecodePoints(*h, &usn);
    ASSERT_EQ(usn.code, 0) << name << " glyph " << g;
    EXPECT_EQ(before.points, after.points) << name << " glyph " << g;
    EXPECT_EQ(before.contours, after.contours) << name << " glyph " << g;
    KmemDisposePtr(coords, &usn);
    KmemDisposeHandle(h, &usn);
    KmemDisposePtr(data, &usn);
  }
  // A font whose glyphs were all skipped would otherwise pass without a single outline being
  // tested.
  EXPECT_GT(simple, 0u) << name;
}

TEST(GlyfCoords, EveryGlyphOfEveryTestFontSurvivesARoundTrip) {
  int fonts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kolmtest::DataPath("fonts"))) {
    if (entry.path().extension() != ".ttf") continue;
    KolmFileRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", entry.path().c_str());
    USNBlock usn;
    ClearUSN(&usn);
    KmemHandle font = KolmNewFontFromFile(&ref, 1, &usn);
    ASSERT_NE(font, nullptr) << entry.path();
    // A .ttf file without 'glyf' has no outlines of this kind and is not counted, so the final
    // check on the number of fonts covers only those really tested.
    if (KolmFontHasTable(font, Tag("glyf"), &usn)) {
      ExpectRoundTrip(font, entry.path().filename());
      ++fonts;
    }
    KolmDisposeFont(font, 0, &usn);
  }
  EXPECT_GT(fonts, 10);
}

TEST(GlyfResize, ShrinkingMovesTheFollowingGlyphsDown) {
  for (int16_t format : {0, 1}) {
    MemoryFont f(GlyphFont(SampleGlyphs(), format));
    kolmtest::RecordingUSN r;
    uint32_t before = KolmGetGlyphLocation(f.font(), 5, nullptr, &r);
    uint32_t glyfBefore = KolmFindFontTable(f.font(), Tag("glyf"), nullptr, nullptr, &r);
    // The requested 7 bytes are rounded up to 8 in both 'loca' formats, so the 12-byte glyph gives
    // up 4 bytes. Glyph 5 moves from 94 to 90, and 'glyf' gets shorter by the same 4.
    KolmResetGlyphSize(f.font(), 4, 7, &r);
    ASSERT_EQ(r.usn.code, 0);
    uint32_t length = 0;
    EXPECT_EQ(KolmGetGlyphLocation(f.font(), 4, &length, &r), before - 12);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(KolmGetGlyphLocation(f.font(), 5, &length, &r), before - 4);
    EXPECT_EQ(length, 28u);
    EXPECT_EQ(KolmFindFontTable(f.font(), Tag("glyf"), nullptr, nullptr, &r), glyfBefore - 4);
    KmemPtr kept = KolmGetTTGlyphData(f.font(), 4, &r);
    EXPECT_EQ(Bytes(kept, kept + 8), Opaque(8, 0x40));
    KmemDisposePtr(kept, &r);
    KmemPtr moved = KolmGetTTGlyphData(f.font(), 5, &r);
    // Decoding glyph 5 checks that its bytes moved together with its 'loca' entry; a correct
    // offset alone would not show that.
    EXPECT_EQ(DecodePoints(moved, &r).points,
              (std::vector<Point>{{0, 0, true}, {100, 0, true}, {50, 200, true}}));
    KmemDisposePtr(moved, &r);
    EXPECT_EQ(r.usn.code, 0);
  }
}

TEST(GlyfResize, GrowingMovesTheFollowingGlyphsUpAndKeepsEqualSizes) {
  MemoryFont f(GlyphFont(SampleGlyphs()));
  kolmtest::RecordingUSN r;
  // Asking for the present size must leave the next glyph at 28. Growing to 40 then moves every
  // later glyph up by 12, including the empty one, whose start and end shift together.
  KolmResetGlyphSize(f.font(), 0, 28, &r);
  EXPECT_EQ(KolmGetGlyphLocation(f.font(), 1, nullptr, &r), 28u);
  KolmResetGlyphSize(f.font(), 0, 40, &r);
  uint32_t length = 0;
  EXPECT_EQ(KolmGetGlyphLocation(f.font(), 0, &length, &r), 0u);
  EXPECT_EQ(length, 40u);
  EXPECT_EQ(KolmGetGlyphLocation(f.font(), 1, nullptr, &r), 40u);
  EXPECT_EQ(KolmGetGlyphLocation(f.font(), 5, nullptr, &r), 40u + 22 + 0 + 32 + 12);
  KmemPtr data = KolmGetTTGlyphData(f.font(), 1, &r);
  EXPECT_EQ(DecodePoints(data, &r).points.size(), 3u);
  KmemDisposePtr(data, &r);
  KolmResetGlyphSize(f.font(), 6, 10, &r);
  EXPECT_EQ(r.usn.code, -49);
}

TEST(GlyfResize, DisorderedLocaIsRefusedAndNothingIsStored) {
  BigEndian loca;
  loca.U16(0).U16(14).U16(10).U16(14);  // glyph 1 would start inside glyph 0
  MemoryFont f(kolmtest::BuildSfnt({{Tag("glyf"), Triangle()},
                                    {Tag("head"), Head(0)},
                                    {Tag("loca"), loca},
                                    {Tag("maxp"), kolmtest::MaxpTable(3)}}));
  USNBlock usn;
  ClearUSN(&usn);
  // The entries double to 0, 28, 20 and 28, so glyph 1 would end before it starts. The order is
  // checked for the whole table, since the glyph being resized, 0 to 28, is itself in order.
  KolmResetGlyphSize(f.font(), 0, 20, &usn);
  EXPECT_EQ(usn.code, -30);
  EXPECT_FALSE(reinterpret_cast<KolmFontRecord*>(*f.font())->modified);
}

// A short entry reaches at most 65535 * 2 = 131070. Before the resize 'glyf' ends at 131028 and
// fits; afterwards it ends at 131050 + 28 = 131078 and does not, although the start of glyph 1
// still would.
TEST(GlyfResize, ShortLocaThatWouldOverflowBecomesLong) {
  MemoryFont f(GlyphFont({Bytes(131000, 0), Triangle()}));
  kolmtest::RecordingUSN r;
  KolmResetGlyphSize(f.font(), 0, 131050, &r);
  ASSERT_EQ(r.usn.code, 0);
  uint8_t format[2];
  // Offset 50 in 'head' is the 'loca' format, a big-endian word, so its low byte is format[1]. The
  // two glyphs need three long entries, hence 12 bytes of 'loca'.
  KolmFindFontTableParts(f.font(), Tag("head"), 50, 2, format, nullptr, &r);
  EXPECT_EQ(format[1], 1);
  EXPECT_EQ(KolmFindFontTable(f.font(), Tag("loca"), nullptr, nullptr, &r), 12u);
  uint32_t length = 0;
  EXPECT_EQ(KolmGetGlyphLocation(f.font(), 1, &length, &r), 131050u);
  EXPECT_EQ(length, 28u);
  EXPECT_EQ(r.usn.code, 0);
}

}  // namespace
