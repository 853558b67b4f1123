// Tests of char-glyph arrays, the 'cmap' subtable readers and the subtable builders.
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "GlyphoraCMAPInternal.h"
#include "SfntFixture.h"
#include "TestSupport.h"

using namespace fixture;

namespace {

using Pairs = std::vector<std::pair<uint32_t, uint16_t>>;
using Builder = KmemHandle (*)(uint32_t, KolmCGEntry*, uint32_t, USNBlock*);

// Keeps the order and any repeated codes, since several tests depend on unsorted or duplicate
// input reaching the builders.
std::vector<KolmCGEntry> Entries(const Pairs& pairs) {
  std::vector<KolmCGEntry> out;
  for (auto [code, glyph] : pairs) out.push_back(KolmCGEntry{code, glyph});
  return out;
}

// Glyph 0 means "no glyph". Dropping it lets formats that list their holes be compared with those
// that leave them out.
Pairs ToPairs(const KolmCGEntry* array, uint32_t count, bool dropGlyphZero = false) {
  Pairs out;
  for (uint32_t i = 0; i < count; ++i)
    if (!dropGlyphZero || array[i].glyph)
      out.emplace_back(uint32_t(array[i].charCode), uint16_t(array[i].glyph));
  return out;
}

// Runs a builder on a private copy of the pairs, because builders may sort and compact the array
// they are given. A refused build comes back as empty bytes with the status in code.
Bytes Build(Builder build, Pairs pairs, int32_t* code = nullptr) {
  USNBlock usn;
  ClearUSN(&usn);
  std::vector<KolmCGEntry> array = Entries(pairs);
  KmemHandle h = build(uint32_t(array.size()), array.data(), 0, &usn);
  // The status is taken before the handle is disposed of, as that call uses the same block.
  if (code) *code = usn.code;
  Bytes bytes = HandleBytes(h);
  KmemDisposeHandle(h, &usn);
  return bytes;
}

// Reads subtable number index of a whole 'cmap'; the status code comes back in code.
Pairs Read(const Bytes& cmap, uint32_t index, int32_t& code, uint16_t* format = nullptr,
           bool dropGlyphZero = true) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemPtr table = NewPtrCopy(cmap);
  uint32_t count = 0;
  uint16_t fmt = 0;
  KolmCGEntry* array = KolmMakeCGArrayFromCMAPTable(table, index, &count, &fmt, &usn);
  // Saved at once, since the two disposals below are given the same block.
  code = usn.code;
  if (format) *format = fmt;
  // A failed read gives no array and is reported as an empty list.
  Pairs out = array ? ToPairs(array, count, dropGlyphZero) : Pairs{};
  KmemDisposePtr(array, &usn);
  KmemDisposePtr(table, &usn);
  return out;
}

// One case of the build-and-read test. The pairs must be ascending and free of glyph 0, because
// the read result is compared with them directly.
struct RoundTrip {
  const char* name;
  Builder build;
  uint16_t format;
  Pairs pairs;  // ascending, no glyph 0
};

class CmapRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(CmapRoundTrip, ReadsBackWhatWasBuilt) {
  const RoundTrip& c = GetParam();
  // The builder gets the codes in descending order, so it has to sort them itself for the
  // comparison to hold.
  Pairs shuffled(c.pairs.rbegin(), c.pairs.rend());
  int32_t code = 0;
  Bytes subtable = Build(c.build, shuffled, &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(Get16(subtable, 0), c.format);
  uint16_t format = 0;
  // Subtables are numbered from 1, so 1 is the sole one in this table.
  Pairs read = Read(MakeCmap({{3, 10, subtable}}), 1, code, &format);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(format, c.format);
  EXPECT_EQ(read, c.pairs);
}

// The cases mix what each format treats differently. For format 2, rows 0x81 and 0x82 differ by a
// constant 10 and 0xE0 holds a single code. Format 4 gets a run with a constant delta, a run
// without one, and 0xFFFE, the last code before the closing segment. Formats 6 and 10 have holes,
// and format 8 mixes 16-bit codes with surrogate pairs packed into 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Formats, CmapRoundTrip,
    ::testing::Values(
        RoundTrip{"f0", KolmMakeFormat0MappingTable, 0, {{0x20, 3}, {0x41, 36}, {0xFF, 200}}},
        RoundTrip{"f2", KolmMakeFormat2MappingTable, 2,
                  {{0x41, 5}, {0x8140, 10}, {0x8141, 11}, {0x8143, 13}, {0x8240, 20},
                   {0x8241, 21}, {0x8243, 23}, {0xE0FF, 7}}},
        RoundTrip{"f4", KolmMakeFormat4MappingTable, 4,
                  {{0x41, 5}, {0x42, 6}, {0x43, 7}, {0x50, 9}, {0x51, 3}, {0xFFFE, 1}}},
        RoundTrip{"f6", KolmMakeFormat6MappingTable, 6, {{0x100, 4}, {0x102, 9}, {0x1FF, 2}}},
        RoundTrip{"f8", KolmMakeFormat8MappingTable, 8,
                  {{0x41, 1}, {0x42, 2}, {0xD83DDE00, 3}, {0xD83DDE01, 4}, {0xD83DDE05, 9}}},
        RoundTrip{"f10", KolmMakeFormat10MappingTable, 10,
                  {{0x1F600, 3}, {0x1F601, 4}, {0x1F610, 2}}},
        RoundTrip{"f12", KolmMakeFormat12MappingTable, 12,
                  {{0x41, 1}, {0x42, 2}, {0x10000, 3}, {0x10001, 4}, {0x10FFFF, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmapBuild, Format4HasTheExactBytes) {
  // Codes 0x41 to 0x43 rise in step with their glyphs, so one idDelta covers them. Codes 0x50 and
  // 0x51 go to 9 and 3, which no single delta can give, so they need the glyph array. With the
  // closing segment that makes three segments: 16 bytes, 3 times 8 bytes and two glyphs of 2
  // bytes, 44 in all.
  Bytes t = Build(KolmMakeFormat4MappingTable, {{0x41, 5}, {0x42, 6}, {0x43, 7}, {0x50, 9}, {0x51, 3}});
  Bytes expected;
  for (uint32_t v : {4u, 44u, 0u, 6u, 4u, 1u, 2u,        // header: segCountX2 6, range 4, sel 1, shift 2
                     0x43u, 0x51u, 0xFFFFu, 0u,          // endCode, reservedPad
                     0x41u, 0x50u, 0xFFFFu,              // startCode
                     0xFFC4u, 0u, 1u,                    // idDelta: 5 - 0x41 mod 65536
                     0u, 4u, 0u,                         // idRangeOffset: array 4 bytes on
                     9u, 3u})                            // the second segment's glyphs
    Put16(expected, v);
  EXPECT_EQ(t, expected);
}

TEST(CmapBuild, Format4OfNothingIsTheClosingSegment) {
  Bytes t = Build(KolmMakeFormat4MappingTable, {});
  // Sixteen fixed bytes and eight for the one segment that ends at 0xFFFF.
  ASSERT_EQ(t.size(), 24u);
  EXPECT_EQ(Get16(t, 2), 24);
  EXPECT_EQ(Get16(t, 6), 2);   // segCountX2
  EXPECT_EQ(Get16(t, 8), 2);   // searchRange
  EXPECT_EQ(Get16(t, 10), 0);  // entrySelector
  EXPECT_EQ(Get16(t, 12), 0);  // rangeShift
}

// Of two entries for 0x41 the earlier one, glyph 5, wins. The sort must therefore not swap entries
// with equal codes.
TEST(CmapBuild, Format4KeepsTheFirstOfRepeatedCodes) {
  int32_t code = 0;
  Pairs read = Read(MakeCmap({{3, 1, Build(KolmMakeFormat4MappingTable, {{0x41, 5}, {0x41, 9}})}}),
                    1, code);
  EXPECT_EQ(read, (Pairs{{0x41, 5}}));
}

TEST(CmapBuild, Format2SharesAGlyphRunThatDiffersByAConstant) {
  Pairs pairs = {{0x8140, 10}, {0x8141, 11}, {0x8142, 12}, {0x8240, 20}, {0x8241, 21}, {0x8242, 22}};
  Bytes t = Build(KolmMakeFormat2MappingTable, pairs);
  // Header and keys, three subheaders, the one-byte array and one shared run of three glyphs.
  EXPECT_EQ(t.size(), 6u + 512 + 24 + 512 + 6);
  // A key is the subheader's index times 8, the size of a subheader, so index 2 is stored as 16.
  EXPECT_EQ(Get16(t, 6 + 2 * 0x82), 16);  // key of 0x82: subheader 2
  // The subheaders start at 518, after 6 bytes of header and 512 of keys. Within one, idDelta is
  // at offset 4. The shared run holds 10, 11, 12, and adding 10 gives 20, 21, 22 for the second
  // row.
  EXPECT_EQ(Get16(t, 518 + 16 + 4), 10);  // its idDelta
  int32_t code = 0;
  EXPECT_EQ(Read(MakeCmap({{1, 1, t}}), 1, code), pairs);
}

TEST(CmapBuild, Format2DoesNotShareWhereAZeroFacesAGlyph) {
  // Code 0x8141 is missing, so the first run is 10, 0, 12. A zero stays "no glyph" and takes no
  // delta, so it could not turn into 21 for the other row. Each row keeps its own three glyphs, 12
  // bytes together.
  Bytes t = Build(KolmMakeFormat2MappingTable, {{0x8140, 10}, {0x8142, 12}, {0x8240, 20}, {0x8241, 21}, {0x8242, 22}});
  EXPECT_EQ(t.size(), 6u + 512 + 24 + 512 + 12);
}

TEST(CmapBuild, Format2SingleTwoByteCodeAndUnreachableOneByteCode) {
  // 0x81 is the first byte of a two-byte code here, so it cannot also stand alone as a one-byte
  // code. The single-byte entry does not come back when the table is read.
  Bytes t = Build(KolmMakeFormat2MappingTable, {{0x81, 4}, {0x8140, 5}});
  EXPECT_EQ(Get16(t, 518 + 8 + 2), 1);  // subheader 1: entryCount 1
  int32_t code = 0;
  EXPECT_EQ(Read(MakeCmap({{1, 1, t}}), 1, code), (Pairs{{0x8140, 5}}));
}

TEST(CmapBuild, Format12GroupsRuns) {
  // 0x10000 and 0x10001 go to 3 and 4 and form one group. The gap at 0x10002 starts a second group
  // even though glyph 5 would be next. The size is 16 bytes of header and two groups of 12.
  Bytes t = Build(KolmMakeFormat12MappingTable, {{0x10000, 3}, {0x10001, 4}, {0x10003, 5}});
  EXPECT_EQ(Get32(t, 12), 2u);
  EXPECT_EQ(t.size(), 16u + 24);
}

TEST(CmapBuild, Format12CompactsTheCallersArray) {
  // The builder works in the caller's array: it sorts and drops the repeated 0x42, leaving two
  // entries at the front. What lies behind them is not checked.
  std::vector<KolmCGEntry> array = Entries({{0x42, 2}, {0x41, 1}, {0x42, 2}});
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = KolmMakeFormat12MappingTable(3, array.data(), 0, &usn);
  ASSERT_TRUE(h);
  EXPECT_EQ(ToPairs(array.data(), 2), (Pairs{{0x41, 1}, {0x42, 2}}));
  KmemDisposeHandle(h, &usn);
}

TEST(CmapBuild, Format0IgnoresWideCodes) {
  // Cut to eight bits, 0x141 would fall on 0x41 and could replace its glyph 3. The check for 7
  // covers the 256 glyph bytes after the 6-byte header.
  Bytes t = Build(KolmMakeFormat0MappingTable, {{0x141, 7}, {0x41, 3}});
  ASSERT_EQ(t.size(), 262u);
  EXPECT_EQ(t[6 + 0x41], 3);
  EXPECT_EQ(std::count(t.begin() + 6, t.end(), 7), 0);
}

TEST(CmapBuild, RefusesCodesAFormatCannotHold) {
  // Code values too wide for a format must be refused instead of cut: 0x10041 would otherwise land
  // on 0x41. Format 6 counts its entries in 16 bits, so the span 0 to 0xFFFF is one entry too
  // long. In format 8 a 16-bit code 0xD800 cannot be told from the first half of 0xD800DC00.
  struct Case {
    Builder build;
    Pairs pairs;
  };
  for (const Case& c : std::vector<Case>{
           {KolmMakeFormat2MappingTable, {{0x10000, 1}}},
           {KolmMakeFormat4MappingTable, {{0x41, 1}, {0x10041, 2}}},
           {KolmMakeFormat6MappingTable, {{0x10041, 2}}},
           {KolmMakeFormat6MappingTable, {{0x0, 1}, {0xFFFF, 2}}},  // 65536 entries
           {KolmMakeFormat10MappingTable, {{0x110000, 1}}},
           {KolmMakeFormat8MappingTable, {{0xD800, 1}, {0xD800DC00, 2}}}}) {
    int32_t code = 0;
    EXPECT_TRUE(Build(c.build, c.pairs, &code).empty());
    EXPECT_EQ(code, -77);
  }
  // The same surrogate pair is accepted next to 0x41, so it was the clash of halves that caused
  // the refusal above.
  int32_t code = 0;
  EXPECT_FALSE(Build(KolmMakeFormat8MappingTable, {{0x41, 1}, {0xD800DC00, 2}}, &code).empty());
  EXPECT_EQ(code, 0);
}

TEST(CmapBuild, Format2RefusesOffsetsBeyond16Bits) {
  // 200 unshareable runs of 256 glyphs: the later glyph arrays lie out of idRangeOffset's reach.
  Pairs pairs;
  // Neighbouring glyphs in a row differ by h + 3 modulo 65000, for instance 35 in row 0x20 and 36
  // in row 0x21, so no two rows differ by a constant. The leading 1 keeps glyph 0 out. The runs
  // need 200 times 512 bytes, 102400, which is more than a 16-bit offset can span.
  for (uint32_t h = 0x20; h < 0x20 + 200; ++h)
    for (uint32_t l = 0; l < 256; ++l)
      pairs.emplace_back(h * 256 + l, uint16_t(1 + ((h * 131 + l) * (h + 3)) % 65000));
  int32_t code = 0;
  EXPECT_TRUE(Build(KolmMakeFormat2MappingTable, pairs, &code).empty());
  EXPECT_EQ(code, -77);
}

TEST(CmapBuild, Format4RefusesOffsetsBeyond16Bits) {
  // A 40000-glyph array, then a second array segment that its offset cannot reach.
  Pairs pairs;
  // Squares make the step between glyphs grow, as in 1, 2, 5, 10, which a delta cannot describe.
  // The array takes 80000 bytes. The largest square, of 41003, still fits in 32 bits.
  for (uint32_t c = 0; c < 40000; ++c) pairs.emplace_back(c, uint16_t(1 + (c * c) % 60000));
  // The gap after 39999 forces a new segment, whose glyphs would lie behind the first array.
  for (uint32_t c = 41000; c < 41004; ++c) pairs.emplace_back(c, uint16_t(1 + (c * c) % 60000));
  int32_t code = 0;
  EXPECT_TRUE(Build(KolmMakeFormat4MappingTable, pairs, &code).empty());
  EXPECT_EQ(code, -77);
}

TEST(CmapBuild, Format14IsRefused) {
  int32_t code = 0;
  EXPECT_TRUE(Build(KolmMakeFormat14MappingTable, {{0x41, 1}}, &code).empty());
  EXPECT_NE(code, 0);
}

// Returns the format number found in the subtable's first two bytes, or 0xFFFF when no subtable
// was made, a value none of the formats uses.
uint16_t OptimalFormat(const Pairs& pairs, uint32_t width, int32_t* code = nullptr) {
  USNBlock usn;
  ClearUSN(&usn);
  std::vector<KolmCGEntry> array = Entries(pairs);
  KmemHandle h = KolmMakeOptimalCMAP(uint32_t(array.size()), array.data(), 0, width, &usn);
  if (code) *code = usn.code;
  uint16_t format = h ? Get16(HandleBytes(h), 0) : 0xFFFF;
  KmemDisposeHandle(h, &usn);
  return format;
}

// Codes and glyphs rise together from glyph 1, so format 4 can hold the run as a single delta
// segment whatever its length.
Pairs CodeRun(uint32_t first, uint32_t n) {
  Pairs p;
  for (uint32_t i = 0; i < n; ++i) p.emplace_back(first + i, uint16_t(1 + i));
  return p;
}

TEST(CmapBuild, OptimalFormatByWidth) {
  // Eleven codes in one run: formats 4 and 6 both take 32 bytes, and the tie goes to format 6.
  EXPECT_EQ(OptimalFormat(CodeRun(0x100, 11), 2), 6);
  // With a twelfth code format 6 grows to 34 bytes, while format 4 stays at 32 and wins.
  EXPECT_EQ(OptimalFormat(CodeRun(0x100, 12), 2), 4);
  // Format 0 stores a glyph in one byte. Glyph 1 fits, but 300 on the next line does not and moves
  // the result to format 6.
  EXPECT_EQ(OptimalFormat({{0x41, 1}}, 0), 0);
  EXPECT_EQ(OptimalFormat({{0x41, 300}}, 0), 6);
  EXPECT_EQ(OptimalFormat({{0x8140, 1}}, 1), 2);
  EXPECT_EQ(OptimalFormat({{0xD800DC00, 1}}, 3), 8);
  EXPECT_EQ(OptimalFormat({{0x10000, 1}}, 4), 12);
  // Codes too far apart for format 6 still get format 4.
  EXPECT_EQ(OptimalFormat({{0x0, 1}, {0xFFFE, 2}}, 2), 4);
  int32_t code = 0;
  // A width outside 0 to 4 gives an error and no subtable.
  EXPECT_EQ(OptimalFormat({{0x41, 1}}, 5, &code), 0xFFFF);
  EXPECT_EQ(code, -50);
}

// ---- reading ----

TEST(CmapRead, Format0AndFormat6KeepGlyphZero) {
  // Both reads switch off the dropping of glyph 0 to see the raw result. Format 0 reports all 256
  // codes, and format 6 reports the holes 0x42 and 0x43 between its first and last code.
  int32_t code = 0;
  Pairs all = Read(MakeCmap({{1, 0, Build(KolmMakeFormat0MappingTable, {{0x41, 3}})}}), 1, code,
                   nullptr, false);
  EXPECT_EQ(all.size(), 256u);
  all = Read(MakeCmap({{1, 0, Build(KolmMakeFormat6MappingTable, {{0x41, 3}, {0x44, 4}})}}), 1,
             code, nullptr, false);
  EXPECT_EQ(all, (Pairs{{0x41, 3}, {0x42, 0}, {0x43, 0}, {0x44, 4}}));
}

TEST(CmapRead, Format4SegmentThroughFFFFStopsBeforeIt) {
  Bytes t;
  // A single segment runs from 0xFFF0 to 0xFFFF with idDelta 1. Code 0xFFFF is reserved for
  // closing the table, so reading ends at 0xFFFE: 15 codes, the last with glyph 0xFFFE + 1. A
  // 16-bit loop counter that had to pass 0xFFFF would wrap and not end.
  for (uint32_t v : {4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0xFFF0u, 1u, 0u}) Put16(t, v);
  int32_t code = 0;
  Pairs read = Read(MakeCmap({{3, 1, t}}), 1, code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(read.size(), 15u);
  EXPECT_EQ(read.back(), (std::pair<uint32_t, uint16_t>{0xFFFE, 0xFFFF}));
}

TEST(CmapRead, Format4ArrayValuesGetTheDelta) {
  Bytes t;  // one segment 0x41-0x43 through an array {7, 0, 9} with idDelta 100
  // The offset 4 is counted from its own position, past the second segment's offset, to the array.
  // 7 and 9 become 107 and 109, while the 0 for 0x42 stays "no glyph" and must not become 100.
  for (uint32_t v : {4u, 38u, 0u, 4u, 4u, 1u, 0u, 0x43u, 0xFFFFu, 0u, 0x41u, 0xFFFFu, 100u, 1u,
                     4u, 0u, 7u, 0u, 9u})
    Put16(t, v);
  int32_t code = 0;
  EXPECT_EQ(Read(MakeCmap({{3, 1, t}}), 1, code), (Pairs{{0x41, 107}, {0x43, 109}}));
}

TEST(CmapRead, MalformedSubtablesGiveMinus18) {
  Bytes format4 = Build(KolmMakeFormat4MappingTable, {{0x41, 5}, {0x50, 9}, {0x51, 3}});
  // Removes the two array glyphs of 0x50 and 0x51, while the length and offset fields still count
  // on them.
  Bytes truncated4(format4.begin(), format4.end() - 4);
  Bytes notClosed4 = format4;
  // The endCode list starts at byte 14, and the third entry is two entries of two bytes further
  // on. Changing its high byte turns 0xFFFF into 0x12FF.
  notClosed4[14 + 2 * 2] = 0x12;  // the last endCode is no longer 0xFFFF
  // Writes a subtable of format 8 or 12 from raw numbers. The group count is independent of the
  // fields passed, so a case can claim 1000 groups and supply one.
  auto groups = [](uint32_t format, uint32_t nGroups, std::vector<uint32_t> fields) {
    Bytes t;
    Put16(t, format);
    Put16(t, 0);
    Put32(t, 0);
    Put32(t, 0);
    // Format 8 has a bitmap of 8192 bytes after the first 12, so its group count is at 8204.
    if (format == 8) t.resize(8204, 0);
    Put32(t, nGroups);
    for (uint32_t f : fields) Put32(t, f);
    return t;
  };
  Bytes unknown = {0, 7, 0, 0};
  for (const Bytes& sub : {truncated4, notClosed4, unknown,
                           groups(12, 1, {0x50, 0x41, 1}),           // start above end
                           groups(12, 1, {0x10FFFF, 0x110000, 1}),   // beyond Unicode
                           groups(12, 1000, {0x41, 0x41, 1}),        // groups beyond the table
                           groups(8, 1, {0, 0xFFFFFFFF, 1}),         // four billion codes
                           groups(12, 0, {})}) {                     // no entry at all
    // Starts at 0 for each subtable, so a code left by the previous one cannot pass for this
    // one's.
    int32_t code = 0;
    EXPECT_TRUE(Read(MakeCmap({{3, 10, sub}}), 1, code).empty());
    EXPECT_EQ(code, -18);
  }
}

TEST(CmapRead, EncodingIndexOutOfRangeGivesMinus18) {
  Bytes cmap = MakeCmap({{3, 1, Build(KolmMakeFormat4MappingTable, {{0x41, 5}})}});
  // With one encoding record, the valid index is 1. These two lie just below and just above it.
  for (uint32_t index : {0u, 2u}) {
    int32_t code = 0;
    EXPECT_TRUE(Read(cmap, index, code).empty());
    EXPECT_EQ(code, -18);
  }
  Bytes offsetBeyond = cmap;
  // Byte 11 is the low byte of the first record's offset, after 4 bytes of header and 4 of
  // platform and encoding. The offset goes from 12 to 240, beyond the end of this short table.
  offsetBeyond[11] = 0xF0;
  int32_t code = 0;
  Read(offsetBeyond, 1, code);
  EXPECT_EQ(code, -18);
}

// ---- checks and conversions ----

uint8_t Width(uint32_t code) {
  USNBlock usn;
  ClearUSN(&usn);
  // The width depends on the code, so the glyph 1 is just a filler.
  KolmCGEntry e{code, 1};
  return KolmGetMaximumCharByteCount(1, &e, &usn);
}

TEST(CmapCodes, WidthAndValidity) {
  EXPECT_EQ(Width(0xFF), 1);
  EXPECT_EQ(Width(0x100), 2);
  EXPECT_EQ(Width(0xFFFF), 2);
  // The first code beyond 16 bits already counts as four bytes, without a three-byte step between.
  EXPECT_EQ(Width(0x10000), 4);
  USNBlock usn;
  ClearUSN(&usn);
  // An empty array has no widest code and is treated as one byte wide.
  EXPECT_EQ(KolmGetMaximumCharByteCount(0, nullptr, &usn), 1);
  // Both lists hold U+1F600, first as a surrogate pair packed into 32 bits, then as a scalar. The
  // packed value exceeds 0x10FFFF and so is no UTF-32, and the scalar's upper half, 0x0001, is no
  // high surrogate. An answer of 0 is a result and sets no error code.
  std::vector<KolmCGEntry> packed = Entries({{0x41, 1}, {0xD83DDE00, 2}});
  std::vector<KolmCGEntry> scalar = Entries({{0x41, 1}, {0x1F600, 2}});
  EXPECT_EQ(KolmIsValidUTF16Data(2, packed.data(), &usn), 1);
  EXPECT_EQ(KolmIsValidUTF32Data(2, packed.data(), &usn), 0);
  EXPECT_EQ(KolmIsValidUTF16Data(2, scalar.data(), &usn), 0);
  EXPECT_EQ(KolmIsValidUTF32Data(2, scalar.data(), &usn), 1);
  EXPECT_EQ(usn.code, 0);
}

TEST(CmapCodes, SurrogateConversions) {
  USNBlock usn;
  ClearUSN(&usn);
  // 0xD83D is 0x3D above 0xD800, and 0xDE00 is 0x200 above 0xDC00. So the scalar is 0x10000 + 0x3D
  // * 0x400 + 0x200 = 0x1F600, and converting back must restore the pair.
  KolmCGEntry e{0xD83DDE00, 1};
  EXPECT_EQ(KolmPairedSurrogatesToUnicodeScalars(1, &e, &usn), 1);
  EXPECT_EQ(uint32_t(e.charCode), 0x1F600u);
  EXPECT_EQ(KolmUnicodeScalarsToPairedSurrogates(1, &e, &usn), 1);
  EXPECT_EQ(uint32_t(e.charCode), 0xD83DDE00u);
  // A lone high surrogate fails without setting a code, unlike the lone low surrogate below, which
  // sets -76.
  KolmCGEntry high{0xD800, 1};
  EXPECT_EQ(KolmPairedSurrogatesToUnicodeScalars(1, &high, &usn), 0);
  EXPECT_EQ(usn.code, 0);

  KolmCGEntry low{0xDC00, 1};
  EXPECT_EQ(KolmPairedSurrogatesToUnicodeScalars(1, &low, &usn), 0);
  EXPECT_EQ(usn.code, -76);
  // Cleared so that -75 can only come from the next conversion.
  ClearUSN(&usn);
  // One above the last Unicode scalar, so it has no surrogate pair.
  KolmCGEntry wide{0x110000, 1};
  EXPECT_EQ(KolmUnicodeScalarsToPairedSurrogates(1, &wide, &usn), 0);
  EXPECT_EQ(usn.code, -75);
}

TEST(CmapCodes, Format8CheckFindsCollidingHalves) {
  USNBlock usn;
  ClearUSN(&usn);
  // 8192 bytes give one bit for each of the 65536 possible 16-bit values.
  std::vector<uint8_t> bitmap(8192);
  std::vector<KolmCGEntry> ok = Entries({{0x41, 1}, {0xD800DC00, 2}});
  EXPECT_EQ(kolm::cmap::IsValidFormat8Data(2, ok.data(), bitmap.data(), &usn), 1);
  EXPECT_EQ(bitmap[0xD800 / 8], 1);  // bit 0xD800: byte 0x1B00, lowest bit
  std::vector<KolmCGEntry> bad = Entries({{0xD800, 1}, {0xD800DC00, 2}});
  EXPECT_EQ(kolm::cmap::IsValidFormat8Data(2, bad.data(), bitmap.data(), &usn), 0);
}

// ---- fonts ----

TEST(CmapFont, FleshOutAddsUnreachedGlyphs) {
  // The font has just a 'maxp' with three glyphs, enough to tell which glyphs the array does not
  // reach.
  MemoryFont font(MakeSfnt({{"maxp", Maxp(3)}}));
  ASSERT_TRUE(font.get());
  USNBlock usn;
  ClearUSN(&usn);
  // The array comes from the library's allocator because the call may hand back another block.
  // From then on the test uses and frees the result, not the pointer it passed in.
  KmemPtr p = KmemNewPtr(sizeof(KolmCGEntry), &usn);
  auto* array = reinterpret_cast<KolmCGEntry*>(p);
  array[0] = KolmCGEntry{0x41, 1};
  uint32_t count = 1;
  KolmCGEntry* result = KolmFleshOutCGArray(font.get(), &count, array, 0xFFFF, &usn);
  ASSERT_EQ(usn.code, 0);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(uint32_t(result[0].charCode), 0x41u);
  EXPECT_EQ(uint32_t(result[1].charCode), 0xFFFFu);
  EXPECT_EQ(uint32_t(result[2].charCode), 0xFFFFu);
  // Glyphs 0 and 2 were unreached. Their sum is compared because both have the code 0xFFFF and
  // their order does not matter.
  EXPECT_EQ(result[1].glyph + result[2].glyph, 2);
  KmemDisposePtr(result, &usn);
}

TEST(CmapFont, HasRealMapMatchesPlatformScriptAndLanguage) {
  Bytes mac = Build(KolmMakeFormat0MappingTable, {{0x41, 1}});
  // The language of a format 0 subtable is in bytes 4 and 5, so this sets its low byte.
  mac[5] = 17;  // language 17
  MemoryFont font(MakeSfnt({{"cmap", MakeCmap({{1, 0, mac}, {3, 1, Build(KolmMakeFormat4MappingTable, {{0x41, 1}})}})},
                            {"maxp", Maxp(2)}}));
  USNBlock usn;
  ClearUSN(&usn);
  // Platform and script are given one higher than the table stores them: 2 and 1 find the record
  // with platform 1 and encoding 0.
  EXPECT_EQ(KolmHasRealMap(font.get(), 2, 1, 17, 0, &usn), 1);
  // A script of 0 still matches this record, whereas a language of 0 on the next line does not
  // match 17.
  EXPECT_EQ(KolmHasRealMap(font.get(), 2, 0, 17, 0, &usn), 1);
  EXPECT_EQ(KolmHasRealMap(font.get(), 2, 1, 0, 0, &usn), 0);
  // The Windows subtable has language 0, so asking for 5 succeeds with the last flag set and fails
  // without it. The flag does not make platform 0 match.
  EXPECT_EQ(KolmHasRealMap(font.get(), 4, 2, 5, 1, &usn), 1);
  EXPECT_EQ(KolmHasRealMap(font.get(), 4, 2, 5, 0, &usn), 0);
  EXPECT_EQ(KolmHasRealMap(font.get(), 0, 0, 0, 1, &usn), 0);
  EXPECT_EQ(usn.code, 0);
}

TEST(CmapFont, FontWithoutCmapGivesMinus18) {
  MemoryFont font(MakeSfnt({{"maxp", Maxp(2)}}));
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  uint16_t format = 0;
  // A missing table is reported as an error with a null array, not as an empty mapping.
  EXPECT_EQ(KolmMakeCGArrayFromFont(font.get(), 1, &count, &format, &usn), nullptr);
  EXPECT_EQ(usn.code, -18);
}

// Every subtable of every test font reads (format 14 is no char-glyph format and is refused).
void ReadEveryEncoding(KmemHandle font, const std::string& name,
                       const std::function<void(uint32_t, uint32_t, uint16_t)>& seen = {}) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t encodings = KolmCountFontEncodings(font, &usn);
  ASSERT_EQ(usn.code, 0) << name;
  for (uint32_t i = 1; i <= encodings; ++i) {
    // A refused format 14 leaves -18 behind, so the block is cleared before the next encoding.
    ClearUSN(&usn);
    uint32_t count = 0;
    uint16_t format = 0;
    KolmCGEntry* array = KolmMakeCGArrayFromFont(font, i, &count, &format, &usn);
    // The format is filled in even when the read is refused, which is how a format 14 subtable is
    // recognised here.
    if (format == 14) {
      EXPECT_EQ(usn.code, -18) << name;
      continue;
    }
    ASSERT_EQ(usn.code, 0) << name << " encoding " << i << " format " << format;
    ASSERT_TRUE(array);
    // Codes must not go down; equal neighbours are allowed. Starting at 1 lets an array of one
    // entry pass.
    for (uint32_t k = 1; k < count; ++k) ASSERT_LE(uint32_t(array[k - 1].charCode), uint32_t(array[k].charCode));
    // An empty function converts to false, so callers without a callback just run the checks.
    if (seen) seen(i, count, format);
    KmemDisposePtr(array, &usn);
  }
}

TEST(CmapFont, EveryTestFontReads) {
  int fonts = ForEachFont(kolmtest::DataPath("fonts"), [](KmemHandle font, const std::string& name) {
    ReadEveryEncoding(font, name);
  });
  // Without a lower bound the test would also pass if the directory held no fonts at all.
  EXPECT_GT(fonts, 30);
}

TEST(CmapFont, MacTurkishSubtableReads) {
  bool sawMac = false;
  ForEachFont(kolmtest::DataPath("fonts"), [&](KmemHandle font, const std::string& name) {
    // Compares the start of the name only, so a name with something after the file name still
    // matches.
    if (name.rfind("TestCMAPMacTurkish.ttf", 0) != 0) return;
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t length = 0;
    KmemPtr p = KolmGetFontTablePtr(font, Tag("cmap"), &length, &usn);
    ASSERT_TRUE(p);
    // Copies the table so that the pointer can be freed before the callback reads the records.
    Bytes cmap(p, p + length);
    KmemDisposePtr(p, &usn);
    ReadEveryEncoding(font, name, [&](uint32_t i, uint32_t count, uint16_t) {
      // Encoding i has its record at 4 + 8 * (i - 1), and the first field is the platform, where 1
      // is Macintosh.
      if (Get16(cmap, 4 + 8 * (i - 1)) == 1) {
        sawMac = true;
        EXPECT_GT(count, 0u);
      }
    });
  });
  // Fails if the font was not found or had no Macintosh record, as the checks above would then not
  // have run.
  EXPECT_TRUE(sawMac);
}

}  // namespace
