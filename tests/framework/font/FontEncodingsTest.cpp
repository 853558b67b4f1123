// 'cmap' encoding records and the text mapper, 'feat' features, 'fvar' axes and instances.
#include <gtest/gtest.h>

#include "FontTestSupport.h"

using namespace fonttest;
using kolmtest::BigEndian;
using kolmtest::BuildSfnt;
using kolmtest::Tag;

namespace {

// One range of character codes in a format 4 subtable. With an empty glyph list, a code maps to
// code + delta modulo 65536. Otherwise the list needs end - start + 1 entries, because Format4
// copies it without checking the count.
struct Segment {
  uint16_t start, end, delta;
  std::vector<uint16_t> glyphs;  // non-empty: mapped through the glyph array
};

// Writes the segments as parallel arrays of end codes, start codes, deltas and range offsets,
// followed by the joined glyph lists. Segments must come in ascending order, since they are
// written as given.
std::vector<uint8_t> Format4(std::vector<Segment> segments, uint16_t language = 0) {
  // Format 4 must finish with a segment ending at 0xFFFF. Its delta of 1 wraps 0xFFFF to glyph 0.
  // The push comes before segCount is taken, so the terminator is counted.
  segments.push_back({0xFFFF, 0xFFFF, 1, {}});
  const uint16_t segCount = uint16_t(segments.size());
  BigEndian sub;
  sub.U16(4).U16(0).U16(language).U16(uint16_t(2 * segCount)).U16(0).U16(0).U16(0);
  for (const auto& s : segments) sub.U16(s.end);
  sub.U16(0);
  for (const auto& s : segments) sub.U16(s.start);
  for (const auto& s : segments) sub.U16(s.delta);
  size_t arrayAt = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    // The offset counts from its own field: 2 * (segCount - i) bytes reach the end of this array,
    // and 2 * arrayAt skips the glyphs of earlier segments. For {0x41, 0x42, 5, {10, 0}} plus the
    // terminator, segment 0 gets 2 * 2 + 0 = 4.
    sub.U16(segments[i].glyphs.empty() ? 0 : uint16_t(2 * (segCount - i) + 2 * arrayAt));
    arrayAt += segments[i].glyphs.size();
  }
  for (const auto& s : segments)
    for (uint16_t g : s.glyphs) sub.U16(g);
  std::vector<uint8_t> bytes = sub;
  // The length field was written as 0 and is patched here, high byte first, once the full size is
  // known.
  bytes[2] = uint8_t(bytes.size() >> 8);
  bytes[3] = uint8_t(bytes.size());
  return bytes;
}

std::vector<uint8_t> Format12(uint32_t language) {
  BigEndian sub;
  // A 16-byte header and one 12-byte group give the length 28. The group maps the single code
  // 0x1F600 to glyph 3.
  sub.U16(12).U16(0).U32(28).U32(language).U32(1).U32(0x1F600).U32(0x1F600).U32(3);
  return sub;
}

std::vector<uint8_t> Format0() {
  BigEndian sub;
  sub.U16(0).U16(262).U16(0);
  // The reversed order keeps glyph and code distinct: 0x41 maps to 255 - 65 = 190.
  for (int i = 0; i < 256; ++i) sub.U8(uint8_t(255 - i));
  return sub;
}

std::vector<uint8_t> Format6(uint16_t firstCode, std::vector<uint16_t> glyphs) {
  BigEndian sub;
  sub.U16(6).U16(uint16_t(10 + 2 * glyphs.size())).U16(0).U16(firstCode).U16(uint16_t(glyphs.size()));
  for (uint16_t g : glyphs) sub.U16(g);
  return sub;
}

// Format 2 with one two-byte lead (0x81): its subheader maps second bytes 0x40.. to 100 + n.
std::vector<uint8_t> Format2() {
  BigEndian sub;
  sub.U16(2).U16(0).U16(0);
  // A key is the subheader index times 8, so 8 sends lead byte 0x81 to subheader 1, while 0 marks
  // a one-byte code.
  for (int b = 0; b < 256; ++b) sub.U16(b == 0x81 ? 8 : 0);
  // Subheader 0: one-byte codes 0x41.. 0x42; subheader 1: second bytes 0x40..0x41.
  // idRangeOffset counts from its own field: 10 bytes to glyphs[0], 6 bytes to glyphs[2].
  sub.U16(0x41).U16(2).U16(0).U16(10);
  sub.U16(0x40).U16(2).U16(100).U16(6);
  sub.U16(7).U16(8).U16(1).U16(0);  // 'A' -> 7, 'B' -> 8; 0x40 -> 101, 0x41 -> 0
  return sub;
}

struct Encoding {
  uint16_t platform, encoding;
  std::vector<uint8_t> subtable;
};

// Joins the subtables behind the encoding records, in the order given. Offsets count from the
// start of the table, so the first is 4 + 8 * count: 52 for the six records of TestCmap.
std::vector<uint8_t> Cmap(const std::vector<Encoding>& encodings) {
  BigEndian cmap;
  cmap.U16(0).U16(uint16_t(encodings.size()));
  uint32_t at = 4 + 8 * uint32_t(encodings.size());
  for (const auto& e : encodings) {
    cmap.U16(e.platform).U16(e.encoding).U32(at);
    at += uint32_t(e.subtable.size());
  }
  std::vector<uint8_t> bytes = cmap;
  for (const auto& e : encodings) bytes.insert(bytes.end(), e.subtable.begin(), e.subtable.end());
  return bytes;
}

// The tests address these records by their 1-based position, so reordering them or inserting one
// changes the expected indexes. Records 1 and 6 share platform and encoding but differ in format.
std::vector<uint8_t> TestCmap() {
  // The casts wrap negative deltas modulo 65536, so that 0x41 maps to glyph 20 and 0x82A0 to glyph
  // 10.
  return Cmap({{1, 1, Format4({{0x41, 0x41, uint16_t(20 - 0x41), {}},
                               {0x82A0, 0x82A0, uint16_t(10 - 0x82A0), {}}})},
               {3, 1, Format4({{0x41, 0x42, 5, {10, 0}}}, 0)},
               {3, 10, Format12(0x12345678)},
               {1, 0, Format0()},
               {1, 2, Format6(0x41, {30, 31})},
               {1, 1, Format2()}});
}

class FontEncodings : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearUSN(&usn);
    font = std::make_unique<MemoryFont>(BuildSfnt({{Tag("cmap"), TestCmap()}}));
  }
  KmemHandle F() const { return font->font(); }
  USNBlock usn;
  std::unique_ptr<MemoryFont> font;
};

TEST_F(FontEncodings, RecordsAndLanguages) {
  EXPECT_EQ(KolmCountFontEncodings(F(), &usn), 6u);
  uint32_t script = 0, language = 0;
  // Platform and script come back as the stored value plus one: 3 gives 4 and 10 gives 11. The
  // language of the format 12 subtable is returned unchanged.
  EXPECT_EQ(KolmGetFontEncoding(F(), 3, &script, &language, &usn), 4u);
  EXPECT_EQ(script, 11u);
  EXPECT_EQ(language, 0x12345678u);
  EXPECT_EQ(KolmFindFontEncoding(F(), 4, 2, 0, &usn), 2u);
  // Zero for platform, script or language matches anything, so the first record wins. The next
  // call narrows the search by language alone and reaches record 3.
  EXPECT_EQ(KolmFindFontEncoding(F(), 0, 0, 0, &usn), 1u);
  EXPECT_EQ(KolmFindFontEncoding(F(), 0, 0, 0x12345678, &usn), 3u);
  // Platform 1 stands for stored platform 0, which no record has. A search without a match returns
  // 0 and leaves the USN clear, as the check below confirms.
  EXPECT_EQ(KolmFindFontEncoding(F(), 1, 0, 0, &usn), 0u);
  EXPECT_EQ(KolmFindFontUnicodeEncoding(F(), &usn), 2u);
  EXPECT_EQ(usn.code, 0);
  // Indexes run from 1 to 6, so these are the nearest values outside the range at both ends.
  for (uint32_t index : {0u, 7u}) {
    ClearUSN(&usn);
    EXPECT_EQ(KolmGetFontEncoding(F(), index, nullptr, nullptr, &usn), 0u);
    EXPECT_EQ(usn.code, -4);
  }
  MemoryFont none(BuildSfnt({{Tag("glyf"), Filled(4)}}));
  ClearUSN(&usn);
  EXPECT_EQ(KolmFindFontEncoding(none.font(), 0, 0, 0, &usn), 0u);
  EXPECT_EQ(usn.code, -18);
}

TEST_F(FontEncodings, MacJapaneseMixesOneAndTwoByteCharacters) {
  const uint8_t text[] = {0x82, 0xA0, 0x41};
  uint32_t bytes = 3;
  uint16_t glyphs[10] = {};
  uint8_t flags[10] = {};
  // The byte count is input and output: bytes available before the call, bytes consumed after it.
  // A flag of 1 marks a glyph that came from a two-byte character.
  EXPECT_EQ(KolmApplyFontEncoding(F(), 1, &bytes, text, 10, glyphs, flags, &usn), 2u);
  EXPECT_EQ(bytes, 3u);
  EXPECT_EQ(glyphs[0], 10);
  EXPECT_EQ(glyphs[1], 20);
  EXPECT_EQ(flags[0], 1);
  EXPECT_EQ(flags[1], 0);
  // A lead byte whose second byte lies beyond the count is not mapped.
  bytes = 1;
  EXPECT_EQ(KolmApplyFontEncoding(F(), 1, &bytes, text, 10, glyphs, flags, &usn), 0u);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontEncodings, UnicodeUnitsAndGlyphArray) {
  const uint16_t text[] = {'A', 'B'};
  uint16_t glyphs[10] = {};
  uint8_t flags[10] = {};
  struct Case {
    uint32_t bytes, glyphs, used;
  } cases[] = {{4, 2, 4}, {3, 1, 2}};
  for (const Case& c : cases) {
    uint32_t bytes = c.bytes;
    EXPECT_EQ(KolmApplyFontEncoding(F(), 2, &bytes, text, 10, glyphs, flags, &usn), c.glyphs);
    EXPECT_EQ(bytes, c.used);
  }
  // idRangeOffset set and idDelta 5: array entry 10 gives 15, entry 0 gives 0.
  EXPECT_EQ(glyphs[0], 15);
  EXPECT_EQ(flags[0], 1);
  uint32_t bytes = 4;
  KolmApplyFontEncoding(F(), 2, &bytes, text, 10, glyphs, nullptr, &usn);
  EXPECT_EQ(glyphs[1], 0);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontEncodings, SingleByteFormatsAndFormat2) {
  const uint8_t text[] = {0x41, 0x42, 0x81, 0x40, 0x43};
  uint16_t glyphs[10] = {};
  uint8_t flags[10] = {};
  uint32_t bytes = 2;
  EXPECT_EQ(KolmApplyFontEncoding(F(), 4, &bytes, text, 10, glyphs, flags, &usn), 2u);
  EXPECT_EQ(glyphs[0], 255 - 0x41);
  bytes = 3;
  // Three bytes are offered but there is room for two glyphs, so the count comes back as 2.
  EXPECT_EQ(KolmApplyFontEncoding(F(), 5, &bytes, text, 2, glyphs, flags, &usn), 2u);
  EXPECT_EQ(bytes, 2u);  // maxGlyphs bounds the mapping
  EXPECT_EQ(glyphs[0], 30);
  EXPECT_EQ(glyphs[1], 31);
  bytes = 5;
  EXPECT_EQ(KolmApplyFontEncoding(F(), 6, &bytes, text, 10, glyphs, flags, &usn), 4u);
  EXPECT_EQ(bytes, 5u);
  // 0x81 and 0x40 together give 1 + 100 = 101. The last byte, 0x43, lies outside the range of
  // subheader 0 and gives glyph 0, yet it still counts as a mapped character.
  EXPECT_EQ(std::vector<uint16_t>(glyphs, glyphs + 4), std::vector<uint16_t>({7, 8, 101, 0}));
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 4), std::vector<uint8_t>({0, 0, 1, 0}));
  EXPECT_EQ(usn.code, 0);
  bytes = 2;
  EXPECT_EQ(KolmApplyFontEncoding(F(), 3, &bytes, text, 10, glyphs, flags, &usn), 0u);
  EXPECT_EQ(usn.code, -18);  // format 12 is not a text mapper
}

TEST_F(FontEncodings, SubtableOutsideTheTableIsRefused) {
  BigEndian cmap;
  // The table is 12 bytes long, so a subtable offset of 0x10000 points far beyond its end.
  cmap.U16(0).U16(1).U16(3).U16(1).U32(0x10000);
  MemoryFont bad(BuildSfnt({{Tag("cmap"), cmap}}));
  uint32_t bytes = 2;
  uint16_t glyphs[2];
  EXPECT_EQ(KolmApplyFontEncoding(bad.font(), 1, &bytes, "AB", 2, glyphs, nullptr, &usn), 0u);
  EXPECT_EQ(usn.code, -18);
}

std::vector<uint8_t> Feat() {
  BigEndian feat;
  feat.U32(0x00010000).U16(2).U16(0).U32(0);
  // Settings start after the 12-byte header and two 12-byte records, at 36. Two settings of 4
  // bytes each put those of the second feature at 44.
  feat.U16(1).U16(2).U32(36).U16(0x8000).U16(256);
  feat.U16(3).U16(1).U32(44).U16(0).U16(258);
  feat.U16(0).U16(257).U16(2).U16(0xFFFF);  // type 1 settings
  feat.U16(4).U16(259);                     // type 3 setting
  return feat;
}

TEST(FontFeatures, FeaturesAndSettings) {
  USNBlock usn;
  ClearUSN(&usn);
  MemoryFont f(BuildSfnt({{Tag("feat"), Feat()}}));
  EXPECT_EQ(KolmCountFontFeatureTypes(f.font(), &usn), 2u);
  uint32_t flags = 0, count = 0, type = 0, index = 9;
  KolmFontFeatureSetting settings[2] = {};
  EXPECT_EQ(KolmGetFontFeature(f.font(), 0, &flags, &count, settings, &type, &usn), 256);
  EXPECT_EQ(flags, 0x8000u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(type, 1u);
  EXPECT_EQ(settings[1].setting, 2);
  // The stored name index 0xFFFF is read as signed, giving -1.
  EXPECT_EQ(settings[1].nameIndex, -1);
  EXPECT_EQ(KolmFindFontFeature(f.font(), 3, nullptr, &count, settings, &index, &usn), 258);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(settings[0].setting, 4);
  EXPECT_EQ(usn.code, 0);
  // Feature indexes start at 0, unlike those of encodings, so 2 is the first one out of range.
  EXPECT_EQ(KolmGetFontFeature(f.font(), 2, nullptr, nullptr, nullptr, nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -62);
  ClearUSN(&usn);
  EXPECT_EQ(KolmFindFontFeature(f.font(), 9, nullptr, nullptr, nullptr, nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -62);

  MemoryFont none(BuildSfnt({{Tag("glyf"), Filled(4)}}));
  ClearUSN(&usn);
  EXPECT_EQ(KolmCountFontFeatureTypes(none.font(), &usn), 0u);
  // Without a 'feat' table even a lookup by index leaves the USN clear, whereas a bad index in an
  // existing table sets -62.
  EXPECT_EQ(KolmGetFontFeature(none.font(), 0, nullptr, nullptr, nullptr, nullptr, &usn), 0);
  EXPECT_EQ(usn.code, 0);
}

std::vector<uint8_t> Fvar() {
  BigEndian fvar;
  // The header takes 16 bytes, where the axes begin. An axis record is 20 bytes, and an instance
  // is 4 bytes plus 4 for each of the two axes, hence 12.
  fvar.U32(0x00010000).U16(16).U16(2).U16(2).U16(20).U16(1).U16(12);
  fvar.U32(Tag("wght")).U32(100 << 16).U32(400 << 16).U32(900 << 16).U16(0).U16(256);
  fvar.U32(Tag("wdth")).U32(50 << 16).U32(100 << 16).U32(200 << 16).U16(0).U16(0xFFFF);
  fvar.U16(258).U16(0).U32(700 << 16).U32(75 << 16);
  return fvar;
}

TEST(FontVariations, AxesAndInstances) {
  USNBlock usn;
  ClearUSN(&usn);
  MemoryFont f(BuildSfnt({{Tag("fvar"), Fvar()}}));
  EXPECT_EQ(KolmCountFontVariations(f.font(), &usn), 2u);
  EXPECT_EQ(KolmCountFontInstances(f.font(), &usn), 1u);
  KolmFixed minimum = 0, value = 0, maximum = 0;
  int32_t nameID = 0;
  EXPECT_EQ(KolmGetFontVariation(f.font(), 1, &minimum, &value, &maximum, &nameID, &usn), Tag("wdth"));
  EXPECT_EQ(minimum, 50 << 16);
  EXPECT_EQ(maximum, 200 << 16);
  EXPECT_EQ(nameID, -1);
  // The result is a 0-based axis index, so 0 is a valid answer here. The failed search for 'opsz'
  // below also returns 0, and the USN tells the two apart.
  EXPECT_EQ(KolmFindFontVariation(f.font(), Tag("wght"), nullptr, &value, nullptr, nullptr, &usn), 0u);
  EXPECT_EQ(value, 400 << 16);
  KolmFontVariation values[2] = {};
  EXPECT_EQ(KolmGetFontInstance(f.font(), 0, values, &usn), 258);
  // Coordinates are stored without tags, in axis order, and the call pairs each with the tag of
  // its axis.
  EXPECT_EQ(values[0].axis, Tag("wght"));
  EXPECT_EQ(values[0].value, 700 << 16);
  EXPECT_EQ(values[1].value, 75 << 16);
  EXPECT_EQ(KolmGetFontInstance(f.font(), 0, nullptr, &usn), 258);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(KolmGetFontInstance(f.font(), 1, nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -63);
  ClearUSN(&usn);
  EXPECT_EQ(KolmGetFontVariation(f.font(), 2, nullptr, nullptr, nullptr, nullptr, &usn), 0u);
  EXPECT_EQ(usn.code, -64);
  ClearUSN(&usn);
  EXPECT_EQ(KolmFindFontVariation(f.font(), Tag("opsz"), nullptr, nullptr, nullptr, nullptr, &usn), 0u);
  EXPECT_EQ(usn.code, -64);
}

}  // namespace
