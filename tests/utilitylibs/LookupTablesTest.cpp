// Tests of the AAT lookup tables: the five writers and the smallest choice, the binary-search
// header, the builder's errors, and the readers on good and on cut or damaged tables.
#include <vector>

#include <gtest/gtest.h>

#include "LookupTables/SearchFields.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each triple is first glyph, last glyph and value, so {2, 4, 7} gives glyphs 2 to 4 the value 7.
// The caller gets the handle; these tests dispose of it themselves only where no conversion
// succeeded on it.
LKTHandle Builder(uint32_t glyphs, std::initializer_list<std::array<uint16_t, 3>> ranges,
                  uint16_t defaultValue = 0) {
  USNBlock usn;
  ClearUSN(&usn);
  LKTHandle lkt = NewLKTHandle(glyphs, defaultValue, &usn);
  for (const auto& r : ranges) LKTAddRange(lkt, r[0], r[1], r[2], &usn);
  EXPECT_EQ(usn.code, 0);
  return lkt;
}

// Copies the bytes into a vector and disposes of the handle, so a caller has nothing left to free.
// A null handle, as a failed conversion returns, becomes an empty vector.
Bytes TakeTable(KmemHandle h) {
  USNBlock usn;
  ClearUSN(&usn);
  if (!h) return {};
  Bytes out(*h, *h + KmemGetHandleSize(h, &usn));
  KmemDisposeHandle(h, &usn);
  return out;
}

// The table of one format from a fresh builder.
Bytes Table(uint32_t glyphs, std::initializer_list<std::array<uint16_t, 3>> ranges, uint16_t format) {
  USNBlock usn;
  ClearUSN(&usn);
  Bytes t = TakeTable(LKTConvertToLookupTable(Builder(glyphs, ranges), format, &usn));
  EXPECT_EQ(usn.code, 0);
  return t;
}

// Each call uses its own error block and drops the code, so the tests on damaged tables can call
// this without failing on a reported error.
uint16_t Lookup(const Bytes& table, uint16_t glyph, bool& found) {
  USNBlock usn;
  ClearUSN(&usn);
  uint8_t f = 0;
  uint16_t v = DoGenericLookup(table.data(), uint32_t(table.size()), glyph, &f, &usn);
  found = f;
  return v;
}

TEST(LookupTables, FiveFormatsOfOneRange) {
  // In formats 2, 4 and 6 the five search words follow the format word, so units start at byte 12,
  // and a closing 0xFFFF unit is written but not counted in nUnits. Format 2 holds last glyph,
  // first glyph, value. Format 4 holds an offset in place of the value: 12 header bytes, 6 for the
  // segment and 6 for the closing unit put the values at 24. Format 8 holds first glyph, count,
  // then values.
  struct Case {
    uint16_t format;
    Bytes bytes;
  } cases[] = {
      {0, {0, 0, 0, 0, 0, 0, 0, 7, 0, 7, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {2, {0, 2, 0, 6, 0, 1, 0, 6, 0, 0, 0, 0, 0, 4, 0, 2, 0, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
      {4, {0, 4, 0, 6, 0, 1, 0, 6, 0, 0, 0, 0, 0, 4, 0, 2, 0, 24, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
           0, 7, 0, 7, 0, 7}},
      {6, {0, 6, 0, 4, 0, 3, 0, 8, 0, 1, 0, 4, 0, 2, 0, 7, 0, 3, 0, 7, 0, 4, 0, 7, 0xFF, 0xFF, 0, 0}},
      {8, {0, 8, 0, 2, 0, 3, 0, 7, 0, 7, 0, 7}},
  };
  for (const Case& c : cases) EXPECT_EQ(Table(10, {{2, 4, 7}}, c.format), c.bytes) << c.format;

  USNBlock usn;
  ClearUSN(&usn);
  // The sizes in case order are 22, 24, 30, 28 and 12 bytes, so format 8 must win.
  Bytes smallest = TakeTable(LKTConvertToSmallestLookupTable(Builder(10, {{2, 4, 7}}), &usn));
  EXPECT_EQ(smallest, cases[4].bytes);
  // A tie between formats 0 and 8 goes to format 0.
  Bytes tie = TakeTable(LKTConvertToSmallestLookupTable(Builder(5, {{1, 3, 1}}), &usn));
  EXPECT_EQ(tie.size(), 12u);
  // The size can't tell the two apart: format 0 takes 2 + 5 * 2 = 12 bytes and format 8 takes 6 +
  // 3 * 2 = 12. The low byte of the format word does.
  EXPECT_EQ(tie[1], 0);
  EXPECT_EQ(Table(5, {{1, 3, 1}}, 8).size(), 12u);
}

TEST(LookupTables, SegmentsSplitByValueOnlyInFormat2) {
  // The two ranges touch but differ in value. Format 4 stores a value per glyph, so glyphs 2 to 4
  // can share one segment; format 2 has one value per segment and must split them.
  Bytes f4 = Table(10, {{2, 3, 7}, {4, 4, 9}}, 4);
  EXPECT_EQ(f4[5], 1) << "one segment";
  EXPECT_EQ(Bytes(f4.begin() + 24, f4.end()), (Bytes{0, 7, 0, 7, 0, 9}));
  Bytes f2 = Table(10, {{2, 3, 7}, {4, 4, 9}}, 2);
  EXPECT_EQ(f2[5], 2) << "two segments";
  EXPECT_EQ(Bytes(f2.begin() + 12, f2.begin() + 24), (Bytes{0, 3, 0, 2, 0, 7, 0, 4, 0, 4, 0, 9}));
  // With a single unit the whole table is one search step: searchRange equals the unit size of 4,
  // and entrySelector and rangeShift are 0. Glyph 0 is a valid key.
  Bytes f6 = Table(10, {{0, 0, 5}}, 6);
  EXPECT_EQ(f6, (Bytes{0, 6, 0, 4, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 5, 0xFF, 0xFF, 0, 0}));
}

TEST(LookupTables, BinarySearchHeader) {
  struct Case {
    // For 3 units of 6 bytes the largest power of two that fits is 2, so searchRange is 2 * 6 =
    // 12, entrySelector is 1 and rangeShift is 18 - 12 = 6. Zero units have no power of two and
    // take 0xFFFF as the selector.
    uint16_t unitSize, nUnits, searchRange, entrySelector, rangeShift;
  } cases[] = {{6, 3, 12, 1, 6}, {4, 8, 32, 3, 0}, {6, 1, 6, 0, 0}, {4, 0, 0, 0xFFFF, 0}};
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    // The 99s make sure that the call writes all three fields, even those whose result is 0.
    LKTBinarySearchHeader h = {c.unitSize, c.nUnits, 99, 99, 99};
    EXPECT_EQ(LKTFillInBinarySearchHeader(&h, &usn), c.entrySelector);
    EXPECT_EQ(h.searchRange, c.searchRange);
    EXPECT_EQ(h.entrySelector, c.entrySelector);
    EXPECT_EQ(h.rangeShift, c.rangeShift);
  }
}

// The one rule of the fields, as the sfnt directory (16-byte entries), 'cmap' format 4 (2-byte
// segment ends) and 'kern' pairs (6 bytes) take it, and what a check takes for zero units.
TEST(LookupTables, ExpectedAndTakenSearchFields) {
  using kolm::SearchFields;
  // 16 is the largest power of two within 20, giving 16 * 16 = 256, selector 4 and (20 - 16) * 16
  // = 64 left over.
  EXPECT_EQ(kolm::ExpectedSearchFields(20, 16), (SearchFields{256, 4, 64}));
  EXPECT_EQ(kolm::ExpectedSearchFields(3, 2), (SearchFields{4, 1, 2}));
  EXPECT_EQ(kolm::ExpectedSearchFields(4096, 16), (SearchFields{0, 12, 0}));  // kept to 16 bits
  EXPECT_EQ(kolm::ExpectedSearchFields(0, 6), (SearchFields{0, 0xFFFF, 0}));
  // The third argument sets the selector expected for zero units, here 0 instead of 0xFFFF.
  EXPECT_EQ(kolm::ExpectedSearchFields(0, 6, kolm::kNoUnitsSelectorOpenType), (SearchFields{0, 0, 0}));
  struct Case {
    // Each field is judged by itself, so one wrong field leaves the other two verdicts true. With
    // zero units more than one answer passes: a selector of 0 or 0xFFFF, and a searchRange of 0 or
    // of one unit, here 6. A searchRange of 12 or a rangeShift of 6 is still refused.
    SearchFields found;
    uint32_t units;
    bool range, selector, shift;
  } cases[] = {
      {{12, 1, 6}, 3, true, true, true},     {{12, 0, 6}, 3, true, false, true},
      {{6, 1, 12}, 3, false, true, false},   {{0, 0xFFFF, 0}, 0, true, true, true},
      {{0, 0, 0}, 0, true, true, true},      {{6, 0, 0}, 0, true, true, true},
      {{12, 1, 0}, 0, false, false, true},   {{0, 0, 6}, 0, true, true, false},
  };
  for (const Case& c : cases) {
    const kolm::SearchFieldsVerdict verdict = kolm::JudgeSearchFields(c.found, c.units, 6);
    EXPECT_EQ(verdict.searchRange, c.range) << c.found.searchRange << " for " << c.units;
    EXPECT_EQ(verdict.entrySelector, c.selector) << c.found.entrySelector << " for " << c.units;
    EXPECT_EQ(verdict.rangeShift, c.shift) << c.found.rangeShift << " for " << c.units;
  }
}

TEST(LookupTables, BuilderErrors) {
  USNBlock usn;
  ClearUSN(&usn);
  LKTHandle empty = Builder(10, {});
  kolmtest::RecordingUSN rec;
  EXPECT_EQ(LKTConvertToLookupTable(empty, 0, &rec), nullptr);
  EXPECT_EQ(rec.usn.code, kLKTErrEmpty);
  EXPECT_FALSE(rec.errors.empty());
  EXPECT_EQ(LKTConvertToSmallestLookupTable(empty, &usn), nullptr);
  EXPECT_EQ(usn.code, kLKTErrEmpty);
  // The block is cleared between steps so that a later check can't pass or fail on the code of an
  // earlier call.
  ClearUSN(&usn);
  DisposeLKTHandle(empty, &usn);

  LKTHandle lkt = Builder(10, {{1, 1, 3}});
  EXPECT_EQ(LKTConvertToLookupTable(lkt, 3, &usn), nullptr);
  EXPECT_EQ(usn.code, kLKTErrBadFormat);
  ClearUSN(&usn);
  // The range runs past the last glyph, 9. Glyphs 8 and 9 keep the value 4 although the call
  // reports an error, while glyph 10 stays unset.
  LKTAddRange(lkt, 8, 12, 4, &usn);
  EXPECT_EQ(usn.code, kLKTErrGlyphRange);
  ClearUSN(&usn);
  uint8_t found = 0;
  EXPECT_EQ(LKTGetValue(lkt, 8, &found, &usn), 4);
  EXPECT_TRUE(found);
  EXPECT_EQ(LKTGetValue(lkt, 9, &found, &usn), 4);
  EXPECT_EQ(LKTGetValue(lkt, 7, &found, &usn), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ(LKTGetValue(lkt, 10, &found, &usn), 0);
  EXPECT_FALSE(found);
  EXPECT_EQ((*lkt)->highestGlyph, 1) << "a failed range leaves the bounds";
  DisposeLKTHandle(lkt, &usn);
  EXPECT_EQ(usn.code, 0);
}

TEST(LookupTables, ReadersFindSegmentEndsAndNothingBetween) {
  Bytes f2 = Table(20, {{3, 5, 1}, {9, 11, 2}}, 2);
  // The cases take both ends of each segment and the glyphs just outside them. 0xFFFF equals the
  // key of the closing unit, which must not count as a match.
  struct Case {
    uint16_t glyph;
    bool found;
    uint16_t value;
  } cases[] = {{3, true, 1}, {5, true, 1}, {6, false, 0}, {8, false, 0}, {9, true, 2},
               {11, true, 2}, {12, false, 0}, {0xFFFF, false, 0}};
  for (const Case& c : cases) {
    bool found;
    EXPECT_EQ(Lookup(f2, c.glyph, found), c.value) << c.glyph;
    EXPECT_EQ(found, c.found) << c.glyph;
  }
  Bytes f8 = Table(20, {{10, 12, 5}}, 8);
  for (uint16_t g : {9, 10, 12, 13}) {
    bool found;
    Lookup(f8, g, found);
    EXPECT_EQ(found, g >= 10 && g <= 12) << g;
  }
}

TEST(LookupTables, EveryFormatReadsBackWhatWasBuilt) {
  // Enough units that the search halves its span several times.
  const uint32_t glyphs = 600;
  // Every third glyph from 1 starts a range: odd starts cover two glyphs, even ones a single
  // glyph, as in 1 to 2, 4, 7 to 8. Multiples of 3 stay unset, and the highest set glyph is 598,
  // so both ends of the font have a gap.
  auto build = [&] {
    LKTHandle lkt = Builder(glyphs, {}, 0xBEEF);
    USNBlock usn;
    ClearUSN(&usn);
    for (uint16_t g = 1; g < glyphs; g += 3) LKTAddRange(lkt, g, uint16_t(g + (g % 2)), uint16_t(g * 5), &usn);
    return lkt;
  };
  // This builder is never converted; it stays alive to give the expected values for all five
  // formats.
  LKTHandle reference = build();
  for (uint16_t format : {0, 2, 4, 6, 8}) {
    USNBlock usn;
    ClearUSN(&usn);
    Bytes table = TakeTable(LKTConvertToLookupTable(build(), format, &usn));
    ASSERT_EQ(usn.code, 0);
    for (uint16_t g = 0; g < glyphs; ++g) {
      uint8_t set = 0;
      uint16_t want = LKTGetValue(reference, g, &set, &usn);
      bool found;
      uint16_t got = Lookup(table, g, found);
      // Formats 0 and 8 store a value for each glyph they cover, so an unset glyph there is found
      // with the default 0xBEEF. For format 8 that holds from glyph 1, the lowest set, to the
      // highest. Elsewhere a glyph is found only if it was set: glyph 3 reads 0xBEEF in format 0
      // but is not found in format 2.
      if (format == 0 || (format == 8 && g >= 1 && g <= (*reference)->highestGlyph)) {
        EXPECT_TRUE(found);
        EXPECT_EQ(got, set ? want : 0xBEEF) << format << " " << g;
      } else {
        ASSERT_EQ(found, bool(set)) << format << " " << g;
        if (set) {
          EXPECT_EQ(got, want) << format << " " << g;
        }
      }
    }
  }
  USNBlock usn;
  ClearUSN(&usn);
  DisposeLKTHandle(reference, &usn);
}

TEST(LookupTables, ReadersStayInsideCutAndDamagedTables) {
  for (uint16_t format : {0, 2, 4, 6, 8}) {
    Bytes full = Table(40, {{3, 9, 1}, {12, 12, 2}, {20, 30, 3}}, format);
    // Results are ignored because a cut table may still hold some answers; what counts is that no
    // read leaves the buffer. The cuts start at 0, an empty table, and the glyphs run past the 40
    // that the builder knows.
    for (size_t cut = 0; cut < full.size(); ++cut) {
      Bytes part(full.begin(), full.begin() + cut);  // exactly sized: ASan sees any overread
      for (uint16_t g = 0; g < 45; ++g) {
        bool found;
        Lookup(part, g, found);
      }
    }
  }
  // A header whose search fields point far outside the table.
  Bytes f2 = Table(40, {{3, 9, 1}}, 2);
  // These are the byte offsets of searchRange, entrySelector and rangeShift. Each is set to 0xFFFF
  // alone, with unitSize and nUnits left intact.
  for (size_t field : {6, 8, 10}) {
    Bytes damaged = f2;
    damaged[field] = damaged[field + 1] = 0xFF;
    bool found;
    Lookup(damaged, 5, found);
    Lookup(damaged, 39, found);
  }
  // A format 4 segment whose offset points outside the table.
  Bytes f4 = Table(40, {{3, 9, 1}}, 4);
  // Byte 16 is the high byte of the segment's offset, after the 12-byte header and the last and
  // first glyph. It turns 24 into 0xFF18, or 65304, far beyond the 38 bytes of the table.
  f4[16] = 0xFF;
  bool found;
  Lookup(f4, 5, found);
  EXPECT_FALSE(found);
  // Format 0 holds only the glyphs its length covers.
  Bytes f0 = Table(4, {{1, 3, 9}}, 0);
  // Four glyphs take 2 + 4 * 2 = 10 bytes, so glyph 3 is the last value and glyph 4 would start
  // right at the end.
  EXPECT_EQ(Lookup(f0, 3, found), 9);
  Lookup(f0, 4, found);
  EXPECT_FALSE(found);
}

TEST(LookupTables, Lookup32) {
  // unitSize 4, nUnits 3, searchRange 8, entrySelector 1, rangeShift 4; keys, then values.
  const uint32_t words[] = {4, 3, 8, 1, 4, 5, 10, 1000000};
  Bytes table;
  for (uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8) table.push_back(uint8_t(w >> s));
  // The values are 16 bits wide although the keys are 32: five header words and three keys fill 32
  // bytes, and the values start there in key order.
  for (uint16_t v : {11, 22, 33}) {
    table.push_back(uint8_t(v >> 8));
    table.push_back(uint8_t(v));
  }
  struct Case {
    uint32_t key;
    bool found;
    uint16_t value;
  } cases[] = {{5, true, 11}, {10, true, 22}, {1000000, true, 33}, {4, false, 0}, {7, false, 0},
               {2000000, false, 0}};
  for (const Case& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    uint8_t found = 0;
    EXPECT_EQ(LKTDoLookup32(table.data(), uint32_t(table.size()), c.key, &found, &usn), c.value) << c.key;
    EXPECT_EQ(bool(found), c.found) << c.key;
    // Here too only the reads matter, so neither the value nor the found flag of a cut table is
    // checked.
    for (size_t cut = 0; cut < table.size(); ++cut) {
      Bytes part(table.begin(), table.begin() + cut);
      LKTDoLookup32(part.data(), uint32_t(part.size()), c.key, &found, &usn);
    }
  }
}

}  // namespace
