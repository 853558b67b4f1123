// 'prop' routines: words from tables of every lookup format and back, the pair mask, the full
// table with mirror pairs and floaters, the floater search from outlines and from bitmaps, and
// the whitespace test.
#include <gtest/gtest.h>

#include <optional>

#include "SbitFixtures.h"
#include "AatFixtures.h"
#include "LookupTables/LookupTables.h"

namespace {

using namespace aattest;

// A 'prop' header (version 2.0) followed by the lookup bytes.
Bytes PropTable(uint16_t format, uint16_t defaultWord, const Bytes& lookup) {
  BigEndian prop;
  prop.U32(0x00020000).U16(format).U16(defaultWord);
  Bytes out = prop;
  out.insert(out.end(), lookup.begin(), lookup.end());
  return out;
}

std::vector<uint16_t> Expand(const Bytes& table, uint32_t glyphCount, int32_t* code = nullptr) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = fonttest::HandleWith(table);
  // The words come back in a block of their own, so the table's handle can be freed before they
  // are read. When the routine returns null the result is an empty list, which no expected word
  // list matches.
  WordArray words(KolmMakeArrayFromPropTable(h, glyphCount, &usn));
  fonttest::FreeHandle(h);
  if (code) *code = usn.code;
  return words.words();
}

Bytes Build(const std::vector<uint16_t>& words, uint8_t version1 = 0) {
  USNBlock usn;
  ClearUSN(&usn);
  WordArray array(words);
  // The table has no field for the glyph count, so whoever expands it again must pass the same
  // number of words.
  Bytes table = TakeHandle(KolmMakePropTableFromArray(array.get(), uint32_t(words.size()), version1, &usn));
  EXPECT_EQ(usn.code, 0);
  return table;
}

TEST(PairMask, DistancesSignsAndFlag) {
  struct Case {
    uint16_t glyph, mirror;
    uint8_t noMirror;
    uint16_t mask;
    int32_t code;
  };
  // The signed distance from glyph to mirror goes into four bits at 0x0F00, with 0x1000 marking
  // that there is a mirror: 13 - 10 = 3 gives 0x1300, and -3 is 0xD in four bits, giving 0x1D00.
  // The range is therefore -8 to 7, and 8 or -9 gives -180. Glyph 0xFFFF is refused with -179 on
  // either side.
  const Case cases[] = {
      {10, 13, 0, 0x1300, 0},   {13, 10, 0, 0x1D00, 0},  {10, 13, 1, 0x0300, 0},
      {10, 2, 0, 0x1800, 0},    {10, 17, 0, 0x1700, 0},  {10, 18, 0, 0, -180},
      {10, 1, 0, 0, -180},      {0xFFFF, 3, 0, 0, -179}, {3, 0xFFFF, 0, 0, -179},
  };
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmMakePairMask(c.glyph, c.mirror, c.noMirror, &usn), c.mask) << c.glyph << "," << c.mirror;
    EXPECT_EQ(usn.code, c.code) << c.glyph << "," << c.mirror;
  }
}

TEST(PropFromArray, OneOddGlyphGivesTheSegmentTable) {
  std::vector<uint16_t> words(1000, 0);
  // One odd word splits the glyphs into three segments: 0 to 499, 500 alone and 501 to 999. With
  // the closing segment the table is 44 bytes, where a plain array would need 10 + 2000. The
  // segments that hold the default word 0 are written out as well.
  words[500] = 10;
  const Bytes expected = {0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x06, 0x00, 0x03, 0x00,
                          0x0C, 0x00, 0x01, 0x00, 0x06, 0x01, 0xF3, 0x00, 0x00, 0x00, 0x00, 0x01, 0xF4, 0x01, 0xF4,
                          0x00, 0x0A, 0x03, 0xE7, 0x01, 0xF5, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00};
  EXPECT_EQ(Build(words), expected);
  EXPECT_EQ(U32At(Build(words, 1), 0), 0x00010000u);
}

TEST(PropFromArray, AllDifferentWordsGiveTheSimpleArray) {
  const std::vector<uint16_t> words = {1, 2, 3, 4, 5, 6, 7};
  const Bytes table = Build(words);
  // Seven segments of 6 bytes would be larger than seven plain words, so the table is the 8-byte
  // header, the format word and 14 bytes of words.
  ASSERT_EQ(table.size(), 10 + 2 * words.size());
  EXPECT_EQ(U16At(table, 8), 0);  // lookup format 0
  for (size_t g = 0; g < words.size(); ++g) EXPECT_EQ(U16At(table, 10 + 2 * g), words[g]);
}

TEST(PropFromArray, AnArrayShorterThanTheCountIsRefused) {
  USNBlock usn;
  ClearUSN(&usn);
  // The count says five words, 10 bytes, but the block holds 8; its size is what gives the
  // mismatch away.
  WordArray array(std::vector<uint16_t>(4, 0));
  EXPECT_EQ(KolmMakePropTableFromArray(array.get(), 5, 0, &usn), nullptr);
  EXPECT_EQ(usn.code, -49);
}

TEST(PropToArray, EveryLookupFormatGivesTheSameWords) {
  const std::vector<uint16_t> expected = {3, 3, 10, 10, 10, 3, 3, 11, 3, 3};
  for (uint16_t format : {0, 2, 4, 6, 8}) {
    USNBlock usn;
    ClearUSN(&usn);
    LKTHandle lkt = NewLKTHandle(10, 3, &usn);
    // Glyphs outside the two ranges keep the default 3, which PropTable is given as well, because
    // some lookup formats leave such glyphs out and the header word has to fill them in.
    LKTAddRange(lkt, 2, 4, 10, &usn);
    LKTAddRange(lkt, 7, 7, 11, &usn);
    const Bytes lookup = TakeHandle(LKTConvertToLookupTable(lkt, format, &usn));
    ASSERT_EQ(usn.code, 0) << format;
    EXPECT_EQ(Expand(PropTable(1, 3, lookup), 10), expected) << "lookup format " << format;
  }
  // Without the lookup flag every glyph has the default; an unknown lookup format likewise.
  EXPECT_EQ(Expand(PropTable(0, 7, {0, 0, 0, 1}), 3), std::vector<uint16_t>(3, 7));
  EXPECT_EQ(Expand(PropTable(1, 7, {0, 5, 0, 1}), 3), std::vector<uint16_t>(3, 7));
  int32_t code = 0;
  // Six bytes are less than the 8-byte header, so this is damage and not a case for the default
  // word.
  EXPECT_TRUE(Expand({0, 2, 0, 0, 0, 1}, 3, &code).empty());
  EXPECT_EQ(code, -40);
}

TEST(PropToArray, SampleFontMatchesFontToolsAndRoundTrips) {
  MemoryFont font(kolmtest::ReadFile(kolmtest::DataPath("fonts/prop-sample.ttf")));
  USNBlock usn;
  ClearUSN(&usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font.font(), &usn);
  // The second number on each line of the reference file is hexadecimal, hence the flag; it is the
  // glyph's word, and the line number is the glyph.
  const auto reference = ReferenceLines("prop-sample.prop.txt", true);
  ASSERT_EQ(reference.size(), glyphCount);
  const std::vector<uint16_t> words = Expand(TableOf(font.font(), "prop"), glyphCount);
  ASSERT_EQ(words.size(), glyphCount);
  for (uint32_t g = 0; g < glyphCount; ++g) EXPECT_EQ(words[g], reference[g][1]) << "glyph " << g;
  EXPECT_EQ(Expand(Build(words), glyphCount), words);
}

TEST(Whitespace, ClassTenFromTheLookupOrTheDefault) {
  USNBlock usn;
  ClearUSN(&usn);
  LKTHandle lkt = NewLKTHandle(4, 0, &usn);
  // 0x800A is class 10 with the floater flag set; the flag must not keep the glyph from counting
  // as whitespace.
  LKTAddRange(lkt, 1, 1, 0x800A, &usn);
  const Bytes lookup = TakeHandle(LKTConvertToLookupTable(lkt, 6, &usn));
  KmemHandle withLookup = fonttest::HandleWith(PropTable(1, 0, lookup));
  // Format 0 means there is no lookup, so the bytes that follow are ignored and the default word
  // 10 makes every glyph whitespace.
  KmemHandle defaultOnly = fonttest::HandleWith(PropTable(0, 10, lookup));
  EXPECT_EQ(KolmIsWhitespaceProp(*withLookup, 1, &usn), 1);
  EXPECT_EQ(KolmIsWhitespaceProp(*withLookup, 2, &usn), 0);
  EXPECT_EQ(KolmIsWhitespaceProp(*defaultOnly, 2, &usn), 1);
  EXPECT_EQ(KolmIsWhitespaceProp(nullptr, 2, &usn), 0);
  EXPECT_EQ(usn.code, 0);
  fonttest::FreeHandle(withLookup);
  fonttest::FreeHandle(defaultOnly);
}

// ---- floaters ----

// An outline font: each glyph's outline is a contour count (10 bytes of header) or none; the
// first advances.size() glyphs have long metrics.
struct OutlineFont {
  std::vector<uint16_t> advances;
  std::vector<std::optional<int16_t>> glyphs;

  std::vector<kolmtest::SfntTable> Tables() const {
    BigEndian glyf, loca, hmtx, hhea;
    for (const auto& contours : glyphs) {
      // Offsets are stored halved, the short 'loca' form, which works because each outline is 10
      // bytes. A glyph without an outline adds nothing to 'glyf', so its offset equals the next
      // one; the extra entry after the loop gives the last glyph an end.
      loca.U16(uint16_t(glyf.bytes().size() / 2));
      if (contours) glyf.U16(uint16_t(*contours)).Zeros(8);
    }
    loca.U16(uint16_t(glyf.bytes().size() / 2));
    for (size_t g = 0; g < glyphs.size(); ++g) {
      // Glyphs past the long metrics get a side bearing and no advance of their own. There must
      // not be more advances than glyphs, or 'hhea' would promise more metrics than 'hmtx' holds.
      if (g < advances.size()) hmtx.U16(advances[g]);
      hmtx.U16(0);
    }
    hhea.U32(0x00010000).Zeros(30).U16(uint16_t(advances.size()));
    return {{Tag("glyf"), glyf}, {Tag("hhea"), hhea}, {Tag("hmtx"), hmtx}, {Tag("loca"), loca}};
  }
  Bytes Font() const { return FontWith(uint16_t(glyphs.size()), Tables()); }
};

const OutlineFont kSixGlyphs{{500, 0, 0, 0}, {1, -1, std::nullopt, 2, 1, 0}};

std::vector<uint16_t> FloaterCheck(const Bytes& fontBytes, std::vector<uint16_t> words, int32_t* code = nullptr) {
  MemoryFont font(fontBytes);
  WordArray array(words);
  USNBlock usn;
  ClearUSN(&usn);
  // The check changes the words in place, so the array is both input and result.
  KolmPropDoFloaterCheck(font.font(), array.get(), &usn);
  if (code) *code = usn.code;
  else EXPECT_EQ(usn.code, 0);
  return array.words();
}

TEST(Floaters, ZeroWidthGlyphsWithOutlines) {
  struct Case {
    std::vector<uint16_t> advances;
    std::vector<uint16_t> expected;
  };
  // Glyph 1 is a composite, 2 has no outline, 5 has no contours; 4 and 5 lie past the long
  // metrics and share the last one's advance.
  const Case cases[] = {
      {{500, 0, 0, 0}, {0x000B, 0x800B, 0x000B, 0x800B, 0x800B, 0x000B}},
      {{500, 0, 0, 600}, {0x000B, 0x800B, 0x000B, 0x000B, 0x000B, 0x000B}},
  };
  // In the second case the last long metric is 600, and glyphs 4 and 5 share it. That leaves
  // glyphs 1 and 2 at zero width, and of these glyph 1 alone has an outline.
  for (const Case& c : cases) {
    OutlineFont font = kSixGlyphs;
    font.advances = c.advances;
    EXPECT_EQ(FloaterCheck(font.Font(), std::vector<uint16_t>(6, 0x000B)), c.expected);
  }
}

TEST(Floaters, BitmapOnlyFontsUseTheirLastStrike) {
  using sbittest::Glyph;
  const Glyph normal = sbittest::Pattern(4, 4);
  // The fifth metric is the advance. This glyph and the next have the same ink and differ in that
  // number, so the advance decides which one floats.
  const Glyph inkNoAdvance{{3, 3, 0, 3, 0, 0xFF, 0xFF, 0xFF}, {0xE0, 0xA0, 0xE0}};
  const Glyph inkWithAdvance{{3, 3, 0, 3, 4, 0xFF, 0xFF, 0xFF}, {0xE0, 0xA0, 0xE0}};
  const Glyph empty{{0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}, {}};
  // In the first strike glyph 2 would float; the last strike makes glyph 1 the floater.
  const std::vector<sbittest::Strike> strikes = {
      {10, {{1, 1, 0, {normal, inkWithAdvance, inkNoAdvance, empty}}}},
      {12, {{1, 1, 0, {normal, inkNoAdvance, inkWithAdvance, empty}}}},
  };
  EXPECT_EQ(FloaterCheck(sbittest::BitmapFont(4, strikes), std::vector<uint16_t>(4, 1)),
            (std::vector<uint16_t>{1, 0x8001, 1, 1}));
}

TEST(Floaters, MissingOrDamagedTablesAreReported) {
  struct Case {
    const char* what;
    uint32_t tag;
    Bytes replacement;  // empty: the table is left out
    int32_t code;
  };
  // Each short table stops before something the check needs. 'hhea' ends one byte into the metric
  // count at 34, 'hmtx' needs 4 * 4 + 2 * 2 = 20 bytes for six glyphs, 'loca' needs seven offsets
  // or 14 bytes, and a 50-byte 'head' ends just before the 'loca' form.
  const Case cases[] = {
      {"no metrics", Tag("hmtx"), {}, -85},
      {"short 'hhea'", Tag("hhea"), Bytes(35, 0), -31},
      {"short 'hmtx'", Tag("hmtx"), Bytes(12, 0), -32},
      {"short 'head'", Tag("head"), Bytes(50, 0), -27},
      {"no 'glyf'", Tag("glyf"), {}, -29},
      {"short 'loca'", Tag("loca"), Bytes(10, 0), -30},
  };
  for (const Case& c : cases) {
    std::vector<kolmtest::SfntTable> tables = kSixGlyphs.Tables();
    // Added by hand so that the 'head' case can swap it like the other tables; FontWith leaves a
    // 'head' it is given alone.
    tables.push_back({Tag("head"), kolmtest::HeadTable(1000)});
    tables.erase(std::remove_if(tables.begin(), tables.end(), [&](const auto& t) { return t.tag == c.tag; }),
                 tables.end());
    if (!c.replacement.empty()) tables.push_back({c.tag, c.replacement});
    int32_t code = 0;
    const std::vector<uint16_t> before(6, 0x000B);
    // A failing check must return the words exactly as they came in, not half marked.
    EXPECT_EQ(FloaterCheck(FontWith(6, tables), before, &code), before) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
  int32_t code = 0;
  // Five words for a six-glyph font are refused before any is changed.
  EXPECT_EQ(FloaterCheck(kSixGlyphs.Font(), std::vector<uint16_t>(5, 0x000B), &code),
            std::vector<uint16_t>(5, 0x000B));
  EXPECT_EQ(code, -49);
}

TEST(FullProp, MirrorPairsAndFloatersThenTheSmallestTable) {
  MemoryFont font(kSixGlyphs.Font());
  WordArray array(std::vector<uint16_t>(6, 0x000B));
  const uint16_t pairs[] = {1, 4};
  USNBlock usn;
  ClearUSN(&usn);
  const Bytes table = TakeHandle(KolmMakeFullPropTable(font.font(), array.get(), 6, pairs, 1, 0, 1, &usn));
  ASSERT_EQ(usn.code, 0);
  // Glyphs 1 and 4 get the pair masks 0x1300 and 0x1D00 for a distance of 3 either way. The
  // floater flag 0x8000 is added to them and to glyph 3, so glyph 1 ends as 0x8000 + 0x1300 +
  // 0x000B = 0x930B.
  const std::vector<uint16_t> expected = {0x000B, 0x930B, 0x000B, 0x800B, 0x9D0B, 0x000B};
  EXPECT_EQ(array.words(), expected);
  EXPECT_EQ(U32At(table, 0), 0x00010000u);
  EXPECT_EQ(Expand(table, 6), expected);
}

TEST(FullProp, BadPairsChangeNoWord) {
  struct Case {
    std::vector<uint16_t> pairs;
    int32_t code;
  };
  // Each list starts with the good pair 1 and 4, so unchanged words prove that all pairs are
  // checked before any is written. Glyph 6 is one past the font and gives -49. Glyph 9 is outside
  // too, but its distance from 0 is over 7, and that is what gets reported.
  const Case cases[] = {{{1, 4, 2, 6}, -49}, {{1, 4, 0xFFFF, 2}, -179}, {{1, 4, 0, 9}, -180}};
  for (const Case& c : cases) {
    MemoryFont font(kSixGlyphs.Font());
    WordArray array(std::vector<uint16_t>(6, 0x000B));
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmMakeFullPropTable(font.font(), array.get(), 6, c.pairs.data(), uint32_t(c.pairs.size() / 2), 0,
                                    0, &usn),
              nullptr);
    EXPECT_EQ(usn.code, c.code);
    EXPECT_EQ(array.words(), std::vector<uint16_t>(6, 0x000B)) << c.code;
  }
}

}  // namespace
