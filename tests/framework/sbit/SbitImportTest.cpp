// 'NFNT' bitmap fonts imported into an edit handle, and the two 'bloc' queries that need none.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "FontTestSupport.h"
#include "ResourceFork.h"
#include "SbitFixtures.h"
#include "SbitTestSupport.h"
#include "TestSupport.h"

namespace {

using namespace sbittest;
using fonttest::MemoryFont;

// Checks the import by deriving both sides from one table of characters: FixtureCharacters makes
// the table, FixtureNFNT packs it into resource bytes, and Expected works out the glyph that
// should be stored. The NFNTImport tests pass the resource to an edit handle opened in SetUp and
// read the strikes back through it. A change to the table therefore reaches the input and the
// expected result together, while the resource layout and the trimming rule are each written out
// here separately from the code under test. The final test needs no handle and queries fonts that
// already hold strikes.
constexpr int16_t kFirst = 32, kLast = 126, kAscent = 8, kDescent = 2, kKernMax = -1;
constexpr int kRows = kAscent + kDescent;
constexpr uint16_t kGlyphBase = 3;

// One character of the fixture: its columns (rows of up to 16 pixels, leftmost in bit 15),
// width in pixels, image offset from the pen and advance; absent characters have 0xFFFF.
struct Character {
  uint16_t width = 0;
  int8_t offset = 0;
  uint8_t advance = 0;
  bool absent = false;
  std::array<uint16_t, kRows> rows{};
};

std::map<int, Character> FixtureCharacters() {
  std::map<int, Character> chars;
  // Code 127, one past kLast, stands for the missing glyph. The map keeps the codes in ascending
  // order, which the location and offset/width tables depend on.
  for (int c = kFirst; c <= kLast + 1; ++c) {
    Character ch;
    // Widths run from 1 to 6 and offsets from 0 to 2. 'A' is 65, which gives width 6, offset 2 and
    // advance 7.
    ch.width = uint16_t(1 + c % 6);
    ch.offset = int8_t(c % 3);
    ch.advance = uint8_t(ch.width + 1);
    // Rows 0-1 and the last row blank: every character is trimmed top and bottom.
    for (int y = 2; y < kRows - 1; ++y) ch.rows[y] = uint16_t((0xA5C3 >> (y + c % 4)) << (16 - ch.width));
    // Setting the leftmost pixel of rows 2 and 8 fixes where trimming stops, whatever the pattern
    // leaves there: seven of the ten rows remain.
    ch.rows[2] |= 0x8000;
    ch.rows[kRows - 2] |= 0x8000;
    chars[c] = ch;
  }
  chars[' '] = Character{0, 0, 4, false, {}};  // a space: no pixels, an advance
  chars['!'].rows = {};                          // all blank: keeps every row
  // Its pixels stay in the image. Only the 0xFFFF entry in the offset/width table marks the
  // character as absent.
  chars['B'].absent = true;                      // no such character: the missing glyph
  return chars;
}

// The 'NFNT' resource of the characters, the missing glyph at kLast + 1.
kolm::platform::Resource FixtureNFNT(const std::map<int, Character>& chars) {
  uint32_t totalWidth = 0;
  for (const auto& [c, ch] : chars) totalWidth += ch.width;
  // Rows are padded to whole 16-bit words. The widths add up to 333 pixels, so a row takes 21
  // words, or 42 bytes.
  const uint16_t rowWords = uint16_t((totalWidth + 15) / 16);
  std::vector<std::vector<uint8_t>> image(kRows, std::vector<uint8_t>(rowWords * 2u, 0));
  std::vector<uint16_t> locations;
  uint32_t x = 0;
  for (const auto& [c, ch] : chars) {
    // All characters stand side by side in one wide bitmap, and an entry gives the column where
    // one starts. Its width is the distance to the next entry, hence zero for the space, and the
    // last character needs the closing entry added after the loop.
    locations.push_back(uint16_t(x));
    for (int y = 0; y < kRows; ++y)
      for (int i = 0; i < ch.width; ++i)
        if (ch.rows[y] & (0x8000 >> i)) image[y][(x + i) / 8] |= uint8_t(0x80 >> ((x + i) % 8));
    x += ch.width;
  }
  locations.push_back(uint16_t(x));
  BigEndian r;
  // 26 header bytes, 420 image bytes and 97 locations of 2 bytes put the table at byte 640. The
  // header gives this in words counted from its own field at byte 16: (640 - 16) / 2 = 312.
  const uint32_t owTableStart = 26 + rowWords * 2u * kRows + 2u * uint32_t(locations.size());
  r.U16(0x9000).U16(uint16_t(kFirst)).U16(uint16_t(kLast)).U16(8).U16(uint16_t(kKernMax));
  r.U16(uint16_t(-kDescent)).U16(6).U16(kRows).U16(uint16_t((owTableStart - 16) / 2));
  r.U16(kAscent).U16(kDescent).U16(0).U16(rowWords);
  for (const auto& row : image)
    for (uint8_t b : row) r.U8(b);
  for (uint16_t l : locations) r.U16(l);
  // The offset goes in the high byte and the advance in the low one, so 'A' gives 0x0207.
  for (const auto& [c, ch] : chars) r.U16(ch.absent ? 0xFFFF : uint16_t((uint8_t(ch.offset) << 8) | ch.advance));
  r.U16(0xFFFF);  // the table's closing entry
  kolm::platform::Resource resource;
  resource.type = kolmtest::Tag("NFNT");
  resource.id = 128;
  resource.data = r;
  return resource;
}

// The glyph the import must store for the character: blank rows trimmed top and bottom.
Glyph Expected(const Character& ch) {
  Glyph g{{0, 0, 0, 0, ch.advance, 0xFF, 0xFF, 0xFF}, {}};
  // Without columns there is no image, and the advance is the one metric that carries a value.
  if (ch.width == 0) return g;
  int top = 0, bottom = kRows - 1;
  while (top < kRows && ch.rows[top] == 0) ++top;
  // An all-blank character keeps its ten rows. The search for the bottom row must be skipped for
  // it, as it would find no pixel to stop at and run below row 0.
  if (top == kRows) {
    top = 0;
  } else {
    while (ch.rows[bottom] == 0) --bottom;
  }
  const size_t rowBytes = (ch.width + 7) / 8;
  for (int y = top; y <= bottom; ++y)
    for (size_t b = 0; b < rowBytes; ++b) g.rows.push_back(uint8_t(ch.rows[y] >> (8 - 8 * b)));
  g.metrics[0] = uint8_t(bottom - top + 1);
  g.metrics[1] = uint8_t(ch.width);
  // The font's kerning shifts the offset: 'A' gets -1 + 2 = 1. The next metric is the height of
  // the top row above the baseline, 8 - 2 = 6 for a character trimmed by two rows.
  g.metrics[2] = uint8_t(kKernMax + ch.offset);
  g.metrics[3] = uint8_t(kAscent - top);
  return g;
}

class NFNTImport : public ::testing::Test {
 protected:
  void SetUp() override {
    chars_ = FixtureCharacters();
    nfnt_ = FixtureNFNT(chars_);
    handle_ = NewSBITEditHandle(font_.font(), &r_);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when the assertion in SetUp fails, so the handle can be null here.
    if (handle_) DisposeSBITEditHandle(handle_, 0, &r_);
  }
  const Character& Missing() { return chars_[kLast + 1]; }

  MemoryFont font_{BitmapFont(140)};
  kolmtest::RecordingUSN r_;
  std::map<int, Character> chars_;
  kolm::platform::Resource nfnt_;
  SBITEditHandle handle_ = nullptr;
};

TEST_F(NFNTImport, CodesMapStraightToGlyphsWithTheMissingGlyphBelowTheFirstCode) {
  // Without a range, codes from 0 to kLast are imported and a code lands on glyph kGlyphBase +
  // code: 'A' on 3 + 65 = 68.
  SBITAddGlyphNFNT(handle_, &nfnt_, 10, kGlyphBase, 0, 0, 0, 0, &r_);
  ASSERT_EQ(r_.usn.code, 0);
  ASSERT_EQ(ReadPointSizes(handle_), std::vector<uint16_t>{10});
  const Glyph missing = Expected(Missing());
  for (int code = 0; code < kFirst; ++code)
    EXPECT_EQ(ReadGlyph(handle_, 10, uint16_t(kGlyphBase + code), &r_), missing) << code;
  for (int code = kFirst; code <= kLast; ++code) {
    // 'B' has no image of its own and must read back as the missing glyph.
    const Character& ch = chars_[code].absent ? Missing() : chars_[code];
    EXPECT_EQ(ReadGlyph(handle_, 10, uint16_t(kGlyphBase + code), &r_), Expected(ch)) << code;
  }
  // The missing glyph's own slot, 127, is not a character code, so glyph 130 gets no record.
  EXPECT_EQ(GlyphOffset(handle_, 0, kGlyphBase + kLast + 1), kSBITNoGlyphRecord);

  // Spot checks of what the table above covers: the space, a trimmed and an all-blank glyph.
  uint8_t metrics[8];
  SBITGetMetrics(handle_, 10, kGlyphBase + ' ', metrics, &r_);
  EXPECT_EQ(std::vector<uint8_t>(metrics, metrics + 5), (std::vector<uint8_t>{0, 0, 0, 0, 4}));
  SBITGetMetrics(handle_, 10, kGlyphBase + 'A', metrics, &r_);
  EXPECT_EQ(metrics[0], kRows - 3);
  EXPECT_EQ(int8_t(metrics[3]), kAscent - 2);
  SBITGetMetrics(handle_, 10, kGlyphBase + '!', metrics, &r_);
  EXPECT_EQ(metrics[0], kRows);

  const SBITStrikeRecord& strike = reinterpret_cast<const SBITEditRecord*>(*handle_)->strikes[0];
  // Read as signed bytes, 0xFE is -2, the descent below the baseline.
  EXPECT_EQ(std::vector<uint8_t>(strike.horiLineMetrics, strike.horiLineMetrics + 12),
            (std::vector<uint8_t>{8, 0xFE, 6, 1, 0, 0, 0, 0, 8, 0xFE, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(strike.vertLineMetrics, strike.vertLineMetrics + 12),
            (std::vector<uint8_t>{5, 0xFB, 10, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r_.usn.code, 0);
}

TEST_F(NFNTImport, ARangeImportsOnlyItsCodesAndReplaceStartsTheStrikeAfresh) {
  SBITAddGlyphNFNT(handle_, &nfnt_, 10, kGlyphBase, 1, 'a', 'd', 0, &r_);
  ASSERT_EQ(r_.usn.code, 0);
  // The end of the range is exclusive: 'a' to 'd' imports a, b and c. The loop looks one code
  // beyond on either side.
  for (int code = 'a' - 1; code <= 'd'; ++code)
    EXPECT_EQ(GlyphOffset(handle_, 0, uint16_t(kGlyphBase + code)) != kSBITNoGlyphRecord,
              code >= 'a' && code < 'd')
        << code;
  SBITAddGlyphNFNT(handle_, &nfnt_, 10, kGlyphBase, 1, 'x', 'y', 1, &r_);
  ASSERT_EQ(r_.usn.code, 0);
  // The second import asked for replacement, so the glyphs from the first are gone, even though
  // the new range does not touch them.
  EXPECT_EQ(GlyphOffset(handle_, 0, kGlyphBase + 'a'), kSBITNoGlyphRecord);
  EXPECT_EQ(ReadGlyph(handle_, 10, kGlyphBase + 'x', &r_), Expected(chars_['x']));
  // A glyph past the handle's glyph count stops the import there.
  SBITAddGlyphNFNT(handle_, &nfnt_, 10, 100, 1, 'A', 'Z', 0, &r_);
  // With base 100, 'A' would be glyph 165 and the handle has 140.
  EXPECT_EQ(r_.usn.code, -49);
}

TEST_F(NFNTImport, MappedGlyphsTakeTheirCodesAndUnmappedOnesOnlyWhenAsked) {
  // Indexed by glyph and holding its character code, the reverse of the straight mapping above;
  // 0xFFFF means that the glyph has no code.
  std::vector<uint16_t> codes(140, 0xFFFF);
  codes[0] = 'A';
  codes[2] = 'C';
  codes[3] = 'B';  // absent from the font
  SBITAddMappedNFNT(handle_, &nfnt_, 12, codes.data(), 0, 0, 1, 0, 3, &r_);
  ASSERT_EQ(r_.usn.code, 0);
  EXPECT_EQ(ReadGlyph(handle_, 12, 0, &r_), Expected(chars_['A']));
  EXPECT_EQ(GlyphOffset(handle_, 0, 1), kSBITNoGlyphRecord);
  EXPECT_EQ(ReadGlyph(handle_, 12, 2, &r_), Expected(chars_['C']));
  // Glyph 3 does have a code, so it gets the missing glyph without asking for unmapped ones. It
  // also shows that the end of a glyph range is inclusive, unlike that of a code range.
  EXPECT_EQ(ReadGlyph(handle_, 12, 3, &r_), Expected(Missing()));
  EXPECT_EQ(GlyphOffset(handle_, 0, 4), kSBITNoGlyphRecord);
  SBITAddMappedNFNT(handle_, &nfnt_, 12, codes.data(), 0, 1, 1, 0, 3, &r_);
  EXPECT_EQ(ReadGlyph(handle_, 12, 1, &r_), Expected(Missing()));
  // Without an array no glyph has a code: only include unmapped sets any.
  SBITAddMappedNFNT(handle_, &nfnt_, 14, nullptr, 0, 0, 0, 0, 0, &r_);
  EXPECT_EQ(GlyphOffset(handle_, 1, 0), kSBITNoGlyphRecord);
  SBITAddMappedNFNT(handle_, &nfnt_, 14, nullptr, 0, 1, 0, 0, 0, &r_);
  // Without a range the import runs to the font's last glyph, 139.
  EXPECT_EQ(ReadGlyph(handle_, 14, 139, &r_), Expected(Missing()));
  EXPECT_EQ(r_.usn.code, 0);
}

TEST_F(NFNTImport, TablesOutsideTheResourceAreRefused) {
  struct Case {
    const char* name;
    size_t at;
    uint16_t value;
  };
  // Both closing tables have 97 entries of 2 bytes, so stepping back 388 bytes from the end finds
  // the first location, at byte 446.
  const size_t locations = nfnt_.data.size() - 2 * (kLast - kFirst + 3) * 2;
  const Case cases[] = {
      {"offset/width table past the end", 16, 0x7FFF},
      {"last code before the first", 4, 0x0010},
      {"more rows than the resource holds", 14, 0x0100},
      {"a column past the row", locations + 2 * (kLast - kFirst + 2), 0xFFF0},
      {"columns going backwards", locations + 2, 0xFFFF},
  };
  for (const Case& c : cases) {
    kolm::platform::Resource damaged = nfnt_;
    // Each case overwrites one big-endian word in a copy, so the damage does not carry over to the
    // next case.
    damaged.data[c.at] = uint8_t(c.value >> 8);
    damaged.data[c.at + 1] = uint8_t(c.value);
    kolmtest::RecordingUSN r;
    SBITAddGlyphNFNT(handle_, &damaged, 10, kGlyphBase, 0, 0, 0, 0, &r);
    EXPECT_EQ(r.usn.code, -46) << c.name;
  }
  // No strike is left behind either: the tables are refused before size 10 is added to the handle.
  EXPECT_EQ(ReadPointSizes(handle_), std::vector<uint16_t>{});
}

TEST(BDATQueries, PointSizesAndAdvancesWithoutAHandle) {
  std::vector<Glyph> mono(3, Pattern(9, 4, 1, 0, 4, 10));
  // The third number of an inner entry is its first glyph, so size 13 covers glyphs 0 to 6 and 9.
  // Glyphs 8 and 11, queried below, fall outside.
  const std::vector<Strike> strikes = {
      {13,
       {{1, 1, 0, {Pattern(3, 10, 0, 1, 8, 4), Pattern(10, 3, 1, -2, 5)}},
        {2, 5, 2, mono},
        {3, 6, 5, {Pattern(12, 12, 4, 0, 12, 13, {5, 6, 7})}},
        {3, 7, 6, {Pattern(4, 4, 6, 0, 4, 50, {1, 1, 50})}},
        {1, 2, 9, {Pattern(4, 4, 6, 0, 4, 7)}}}},
      {9, {{1, 1, 0, {Pattern(2, 2, 0, 0, 2, 3)}}}}};
  MemoryFont f(BitmapFont(12, strikes));
  kolmtest::RecordingUSN r;
  KmemPtr sizes = KolmGetBDATPointSizes(f.font(), &r);
  ASSERT_NE(sizes, nullptr);
  uint32_t count = 0;
  // The block starts with a 32-bit count in the machine's own byte order, followed by one byte per
  // size in the order of the strikes. The caller has to dispose of it.
  std::memcpy(&count, sizes, 4);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(sizes[4], 13);
  EXPECT_EQ(sizes[5], 9);
  KmemDisposePtr(sizes, &r);

  // A glyph that the strike does not cover gives kSBITNoAdvance and no error. A size that the font
  // lacks gives 0 with code -36, as checked below.
  const std::pair<uint16_t, uint32_t> advances[] = {
      {0, 4}, {1, 10}, {3, 10}, {5, 13}, {6, 50}, {9, 7}, {8, kSBITNoAdvance}, {11, kSBITNoAdvance}};
  for (const auto& [glyph, advance] : advances) EXPECT_EQ(KolmGetBDATAdvance(f.font(), 13, glyph, &r), advance) << glyph;
  EXPECT_EQ(KolmGetBDATAdvance(f.font(), 9, 0, &r), 3u);
  EXPECT_EQ(r.usn.code, 0);
  EXPECT_EQ(KolmGetBDATAdvance(f.font(), 14, 0, &r), 0u);
  EXPECT_EQ(r.usn.code, -36);

  // Only 'bloc' counts: a font without it, or with 'EBLC' alone, has no sizes and no error.
  for (const Bytes& bytes : {BitmapFont(12), BitmapFont(12, strikes, true)}) {
    MemoryFont without(bytes);
    kolmtest::RecordingUSN s;
    EXPECT_EQ(KolmGetBDATPointSizes(without.font(), &s), nullptr);
    EXPECT_EQ(s.usn.code, 0);
    EXPECT_EQ(KolmGetBDATAdvance(without.font(), 13, 0, &s), 0u);
    // Asking for the sizes of such a font is no error, but asking for an advance is.
    EXPECT_EQ(s.usn.code, -34);
  }
}

}  // namespace
