// Editing a font's 'cmap': merging, deleting, the placeholder, replacing a kind of subtable,
// extending the Unicode subtables, subtables from font maps and resources, sorting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "KolmCMAPEdit.h"
#include "ResourceFork.h"
#include "TestSupport.h"

using namespace fonttest;
using kolmtest::BigEndian;
using kolmtest::BuildSfnt;
using kolmtest::Tag;

namespace {

// A subtable and the platform and encoding its record gets, with the numbers as stored in the
// file.
struct Sub {
  uint16_t platform, encoding;
  std::vector<uint8_t> bytes;
};

// A 'cmap' whose subtables follow the records in the order given.
std::vector<uint8_t> CmapTable(const std::vector<Sub>& subs, uint16_t version = 0) {
  BigEndian head;
  head.U16(version).U16(uint16_t(subs.size()));
  // Subtables start after 4 bytes of header and 8 for each record. The offset then moves on by the
  // size of each subtable, so it matches the order in which they are appended below.
  uint32_t offset = 4 + 8 * uint32_t(subs.size());
  for (const Sub& s : subs) {
    head.U16(s.platform).U16(s.encoding).U32(offset);
    offset += uint32_t(s.bytes.size());
  }
  std::vector<uint8_t> table = head;
  for (const Sub& s : subs) table.insert(table.end(), s.bytes.begin(), s.bytes.end());
  return table;
}

// Maps 'A' and leaves the other 255 codes at glyph 0. The length is 6 bytes of header and 256
// glyphs of one byte each.
std::vector<uint8_t> Format0(uint16_t language, uint8_t glyphOfA = 1) {
  BigEndian b;
  b.U16(0).U16(262).U16(language);
  std::vector<uint8_t> bytes = b;
  bytes.resize(262, 0);
  bytes[6 + 'A'] = glyphOfA;
  return bytes;
}

// A format-6 subtable of count entries (glyph = code) starting at code 0.
std::vector<uint8_t> Format6(uint32_t count) {
  BigEndian b;
  // The length is cut to 16 bits when the table is larger: 40000 entries take 80010 bytes, and the
  // field says 14474. The entry count itself still fits.
  b.U16(6).U16(uint16_t(10 + 2 * count)).U16(0).U16(0).U16(uint16_t(count));
  for (uint32_t i = 0; i < count; ++i) b.U16(uint16_t(i));
  return b;
}

std::vector<uint8_t> FontWithCmap(const std::vector<uint8_t>& cmap) {
  return BuildSfnt({{Tag("cmap"), cmap}, {Tag("head"), kolmtest::HeadTable(1000)},
                    {Tag("maxp"), kolmtest::MaxpTable(300)}});
}

std::vector<uint8_t> FontWithoutCmap() {
  return BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)},
                    {Tag("maxp"), kolmtest::MaxpTable(300)}});
}

std::vector<uint8_t> ReadCmap(KmemHandle font) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t index = 0;
  // The first call has no buffer and just gives the length, and the second fills a vector of that
  // size. A font without the table gives an empty vector.
  std::vector<uint8_t> bytes(KolmFindFontTable(font, Tag("cmap"), nullptr, &index, &usn));
  KolmFindFontTable(font, Tag("cmap"), bytes.data(), &index, &usn);
  return bytes;
}

// Reads big-endian. The checked at() makes a table that is too short throw, which fails the test
// instead of reading past the end.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b.at(at) << 8 | b.at(at + 1)); }
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(U16(b, at)) << 16 | U16(b, at + 2);
}

struct Record {
  uint16_t platform, encoding;
  uint32_t offset;
  bool operator==(const Record&) const = default;
};

// Lists the records in file order with their offsets, so tests can check both the sorting and
// where the data went.
std::vector<Record> Records(const std::vector<uint8_t>& cmap) {
  std::vector<Record> out;
  for (uint16_t i = 0; i < U16(cmap, 2); ++i)
    out.push_back({U16(cmap, 4 + 8 * i), U16(cmap, 6 + 8 * i), U32(cmap, 8 + 8 * i)});
  return out;
}

// The records without their offsets, for tests in which the layout of the data does not matter.
std::vector<std::pair<uint16_t, uint16_t>> Kinds(const std::vector<uint8_t>& cmap) {
  std::vector<std::pair<uint16_t, uint16_t>> out;
  for (const Record& r : Records(cmap)) out.emplace_back(r.platform, r.encoding);
  return out;
}

// Reads encoding number index, counted from 1, without its unmapped codes, and returns the
// subtable's format through the pointer. A read error is recorded as a failure but does not end
// the test.
std::vector<std::pair<uint32_t, uint16_t>> Pairs(KmemHandle font, uint32_t index, uint16_t* format) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmCGEntry* array = KolmMakeCGArrayFromFont(font, index, &count, format, &usn);
  EXPECT_EQ(usn.code, 0);
  std::vector<std::pair<uint32_t, uint16_t>> out;
  // Glyph 0 is "no glyph": format 0 lists it for every code it leaves unmapped.
  for (uint32_t i = 0; i < count; ++i)
    if (array[i].glyph != 0) out.emplace_back(uint32_t(array[i].charCode), uint16_t(array[i].glyph));
  KmemDisposePtr(array, &usn);
  return out;
}

KmemHandle HandleOf(const std::vector<uint8_t>& bytes) { return HandleWith(bytes); }

TEST(CMAPMerge, IntoFontWithoutCmapSurvivesSave) {
  MemoryFont font(FontWithoutCmap());
  kolmtest::RecordingUSN usn;
  KmemHandle sub = HandleOf(Format0(0));
  // Platform and script are passed one higher than they are stored, so 2 and 1 give the record {1,
  // 0} checked below.
  EXPECT_EQ(KolmMergeNewCMap(font.font(), sub, 2, 1, &usn), 1);
  // The subtable is freed before the font is saved, so the merge must have made its own copy.
  FreeHandle(sub);
  ASSERT_EQ(usn.usn.code, 0);
  font.DisposeSaving(&usn);
  ASSERT_EQ(usn.usn.code, 0);

  // Opens the saved bytes as a new font, so the checks see what was written and not what the first
  // font held in memory.
  MemoryFont reopened(HandleBytes(font.data()));
  ASSERT_NE(reopened.font(), nullptr);
  std::vector<uint8_t> cmap = ReadCmap(reopened.font());
  EXPECT_EQ(U16(cmap, 0), 0);
  // One record: 4 bytes of header and 8 of record put the subtable at 12.
  EXPECT_EQ(Records(cmap), (std::vector<Record>{{1, 0, 12}}));
  EXPECT_EQ(std::vector<uint8_t>(cmap.begin() + 12, cmap.end()), Format0(0));
}

TEST(CMAPMerge, AddsRecordSortedAndWritesVersion0) {
  // The table starts with version 1, so the 0 checked below shows that the merge writes the header
  // anew.
  MemoryFont font(FontWithCmap(CmapTable({{3, 1, Format0(0)}}, 1)));
  kolmtest::RecordingUSN usn;
  KmemHandle sub = HandleOf(Format0(0, 9));
  EXPECT_EQ(KolmMergeNewCMap(font.font(), sub, 1, 4, &usn), 1);
  FreeHandle(sub);
  std::vector<uint8_t> cmap = ReadCmap(font.font());
  EXPECT_EQ(U16(cmap, 0), 0);
  // The new record sorts first because platform 0 is below 3, but its data is appended. The
  // records end at 4 + 2 * 8 = 20, where the old subtable of 262 bytes begins, and the new one
  // follows at 282.
  EXPECT_EQ(Records(cmap), (std::vector<Record>{{0, 3, 20 + 262}, {3, 1, 20}}));
  uint16_t format = 0;
  EXPECT_EQ(Pairs(font.font(), 1, &format), (std::vector<std::pair<uint32_t, uint16_t>>{{'A', 9}}));
}

TEST(CMAPDelete, MatchingEveryRecordRemovesNothing) {
  const std::vector<uint8_t> table = CmapTable({{0, 3, Format0(0)}, {3, 1, Format0(0)}});
  MemoryFont font(FontWithCmap(table));
  kolmtest::RecordingUSN usn;
  uint32_t matches = 0;
  // With matchAny set, zeros match both records. Deleting them would empty the table, so nothing
  // is removed and the result is 0, yet matches still reports 2.
  EXPECT_EQ(KolmDeleteMapping(font.font(), 0, 0, 0, 1, &matches, &usn), 0);
  EXPECT_EQ(matches, 2u);
  EXPECT_EQ(ReadCmap(font.font()), table);
  // Without matchAny a code of 0 matches nothing.
  EXPECT_EQ(KolmDeleteMapping(font.font(), 0, 0, 0, 0, &matches, &usn), 0);
  EXPECT_EQ(matches, 0u);
  EXPECT_EQ(usn.usn.code, 0);
}

TEST(CMAPDelete, CopiesLargeSubtablesWhole) {
  // 40000 entries: 80010 bytes, more than its 16-bit length field can say.
  const std::vector<uint8_t> large = Format6(40000);
  MemoryFont font(FontWithCmap(CmapTable({{0, 3, Format0(0)}, {1, 0, large}, {3, 1, Format0(0, 5)}})));
  kolmtest::RecordingUSN usn;
  uint32_t matches = 0;
  // 4 and 2 name the stored record {3, 1}. The large subtable in the middle has to be moved and
  // kept whole.
  EXPECT_EQ(KolmDeleteMapping(font.font(), 4, 2, 0, 0, &matches, &usn), 1);
  EXPECT_EQ(matches, 1u);
  ASSERT_EQ(usn.usn.code, 0);
  std::vector<uint8_t> cmap = ReadCmap(font.font());
  // Two records remain, so data starts at 20 instead of 28, and the large subtable follows the 262
  // bytes of the first, at 282.
  ASSERT_EQ(Records(cmap), (std::vector<Record>{{0, 3, 20}, {1, 0, 282}}));
  // Its own length field says 14474, so the full 80010 bytes survive only if the size is worked
  // out another way.
  EXPECT_EQ(cmap.size(), 282 + large.size());
  EXPECT_EQ(std::vector<uint8_t>(cmap.begin() + 282, cmap.end()), large);
}

TEST(CMAPDelete, PlaceholderComesAndGoes) {
  MemoryFont font(FontWithCmap(CmapTable({{3, 1, Format0(0)}})));
  kolmtest::RecordingUSN usn;
  EXPECT_EQ(KolmAddBogusMap(font.font(), &usn), 1);
  std::vector<uint8_t> cmap = ReadCmap(font.font());
  // The placeholder sorts last because its platform number is above the real one.
  ASSERT_EQ(Kinds(cmap), (std::vector<std::pair<uint16_t, uint16_t>>{{3, 1}, {13578, 13578}}));
  // The language field is 4 bytes into a format 0, 2, 4 or 6 subtable.
  EXPECT_EQ(U16(cmap, Records(cmap)[1].offset + 4), 13579);
  EXPECT_EQ(KolmDeleteBogusMap(font.font(), &usn), 1);
  // Adding and removing the placeholder must leave the table byte for byte as it was, offsets
  // included.
  EXPECT_EQ(ReadCmap(font.font()), CmapTable({{3, 1, Format0(0)}}));
  EXPECT_EQ(usn.usn.code, 0);
}

TEST(CMAPFromCG, UnicodeSurrogatesBecomeFormat12) {
  MemoryFont font(FontWithCmap(CmapTable({{0, 3, Format0(0)}})));
  kolmtest::RecordingUSN usn;
  // The pairs are unsorted, and the first code is U+1F600 as a packed surrogate pair. It has to
  // come back as a scalar, which needs 32-bit codes and so format 12.
  KolmCGEntry pairs[] = {{0xD83DDE00, 7}, {0x41, 3}};
  EXPECT_EQ(KolmAddCMAPFromCG(font.font(), 1, 4, 0, pairs, 2, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  std::vector<uint8_t> cmap = ReadCmap(font.font());
  // 1 and 4 name the stored record {0, 3}, which already exists. It is replaced and not added a
  // second time.
  EXPECT_EQ(Kinds(cmap), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 3}}));
  uint16_t format = 0;
  EXPECT_EQ(Pairs(font.font(), 1, &format),
            (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 3}, {0x1F600, 7}}));
  EXPECT_EQ(format, 12);
}

TEST(CMAPFromCG, FormatFollowsPlatform) {
  struct Case {
    uint32_t platform, script;
    uint16_t format;
  };
  // The same two pairs go to three targets, so the format depends on the target alone: the stored
  // records {3, 1}, {1, 0} and {1, 1} get formats 4, 0 and 2.
  for (const Case& c : {Case{4, 2, 4}, Case{2, 1, 0}, Case{2, 2, 2}}) {
    // Labels a failure with platform and script in one number, such as 402 for 4 and 2.
    SCOPED_TRACE(c.platform * 100 + c.script);
    MemoryFont font(FontWithCmap(CmapTable({{0, 3, Format0(0)}})));
    kolmtest::RecordingUSN usn;
    KolmCGEntry pairs[] = {{0x41, 3}, {0x42, 4}};
    EXPECT_EQ(KolmAddCMAPFromCG(font.font(), c.platform, c.script, 0, pairs, 2, &usn), 1);
    ASSERT_EQ(usn.usn.code, 0);
    const uint32_t index = KolmFindFontEncoding(font.font(), c.platform, c.script, 0, &usn);
    ASSERT_NE(index, 0u);
    uint16_t format = 0;
    EXPECT_EQ(Pairs(font.font(), index, &format).size(), 2u);
    EXPECT_EQ(format, c.format);
    // The original subtable and the new one: the placeholder used along the way must be gone.
    EXPECT_EQ(KolmCountFontEncodings(font.font(), &usn), 2u);
  }
}

TEST(CMAPFromCG, Failures) {
  const std::vector<uint8_t> table = CmapTable({{0, 3, Format0(0)}});
  MemoryFont font(FontWithCmap(table));
  kolmtest::RecordingUSN usn;
  // The upper half, 0xD83D, is a high surrogate, but 0x0041 is no low surrogate to go with it, and
  // the whole value is above 0x10FFFF.
  KolmCGEntry wide[] = {{0x41, 3}, {0xD83D0041, 7}};  // neither UTF-16 nor UTF-32
  EXPECT_EQ(KolmAddCMAPFromCG(font.font(), 1, 4, 0, wide, 2, &usn), 0);
  EXPECT_EQ(usn.usn.code, -77);
  EXPECT_EQ(ReadCmap(font.font()), table);

  // A subtable whose length runs past the table: the placeholder goes in, but the table
  // cannot be rebuilt without it, so the call fails and the table is put back as it was.
  std::vector<uint8_t> badLength = Format0(0);
  // Byte 2 is the high byte of the length, so 262 becomes 0x7F06, or 32518, more than the whole
  // table holds.
  badLength[2] = 0x7F;
  const std::vector<uint8_t> broken = CmapTable({{1, 0, badLength}, {3, 1, Format0(0)}});
  MemoryFont brokenFont(FontWithCmap(broken));
  ClearUSN(&usn.usn);
  KolmCGEntry narrow[] = {{0x41, 3}};
  EXPECT_EQ(KolmAddCMAPFromCG(brokenFont.font(), 1, 4, 0, narrow, 1, &usn), 0);
  EXPECT_EQ(usn.usn.code, -18);
  EXPECT_EQ(ReadCmap(brokenFont.font()), broken);

  // The only subtable is Macintosh, so there is no Unicode subtable to replace and the call fails
  // with -71.
  MemoryFont noUnicode(FontWithCmap(CmapTable({{1, 0, Format0(0)}})));
  ClearUSN(&usn.usn);
  KolmCGEntry pairs[] = {{0x41, 3}};
  EXPECT_EQ(KolmAddUnicodeCMAPFromCG(noUnicode.font(), pairs, 1, &usn), 0);
  EXPECT_EQ(usn.usn.code, -71);

  // The second argument opens the font read-only, and the same kind of call that works elsewhere
  // must now fail with -43.
  MemoryFont readOnly(FontWithCmap(table), true);
  ClearUSN(&usn.usn);
  EXPECT_EQ(KolmAddCMAPFromCG(readOnly.font(), 4, 2, 0, pairs, 1, &usn), 0);
  EXPECT_EQ(usn.usn.code, -43);
}

TEST(CMAPAppend, ExtraPairsReplaceExistingMappings) {
  // A format-12 subtable mapping 'A' to glyph 1.
  BigEndian wide;
  // One group of 12 bytes after a header of 16 gives the length 28. The group runs from 0x41 to
  // 0x41 and starts at glyph 1.
  wide.U16(12).U16(0).U32(28).U32(0).U32(1).U32(0x41).U32(0x41).U32(1);
  MemoryFont font(FontWithCmap(CmapTable({{0, 3, Format0(0)}, {1, 0, Format0(0)},
                                          {3, 10, wide}})));
  kolmtest::RecordingUSN usn;
  // The pairs are out of order, and 0x41 is already mapped to glyph 1 in the font, so the new
  // glyph 5 must win without leaving two entries.
  KolmCGEntry extra[] = {{0x43, 6}, {0x41, 5}, {0x1F600, 7}};
  EXPECT_EQ(KolmAppendUnicodeCMAPFromCG(font.font(), extra, 3, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  std::vector<uint8_t> cmap = ReadCmap(font.font());
  EXPECT_EQ(Kinds(cmap), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 3}, {1, 0}, {3, 10}}));
  uint16_t format = 0;
  // A 16-bit subtable takes the BMP pairs only and keeps a 16-bit format.
  EXPECT_EQ(Pairs(font.font(), 1, &format),
            (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 5}, {0x43, 6}}));
  EXPECT_NE(format, 12);
  // The Macintosh subtable is not Unicode, so 'A' stays at glyph 1 there.
  EXPECT_EQ(Pairs(font.font(), 2, &format), (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 1}}));
  // Microsoft's full-repertoire subtable gets every pair.
  EXPECT_EQ(Pairs(font.font(), 3, &format),
            (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 5}, {0x43, 6}, {0x1F600, 7}}));
  EXPECT_EQ(format, 12);
}

// Without a 32-bit Unicode subtable, a character beyond the BMP brings one of the whole repertoire:
// the preferred Unicode subtable's mapping with every extra pair, in format 12.
TEST(CMAPAppend, CharacterBeyondTheBMPBringsASubtableOfTheWholeRepertoire) {
  // The two Unicode subtables give 'A' different glyphs, 1 and 2, which shows which of them the
  // new subtable is copied from.
  MemoryFont font(FontWithCmap(CmapTable({{0, 3, Format0(0)}, {1, 0, Format0(0)},
                                          {3, 1, Format0(0, 2)}})));
  kolmtest::RecordingUSN usn;
  KolmCGEntry extra[] = {{0x43, 6}, {0x1F600, 7}};
  EXPECT_EQ(KolmAppendUnicodeCMAPFromCG(font.font(), extra, 2, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  std::vector<uint8_t> cmap = ReadCmap(font.font());
  EXPECT_EQ(Kinds(cmap), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 3}, {1, 0}, {3, 1}, {3, 10}}));
  uint16_t format = 0;
  // The existing 16-bit subtables gain 0x43 but not 0x1F600, and each keeps its own glyph for 'A'.
  EXPECT_EQ(Pairs(font.font(), 1, &format), (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 1}, {0x43, 6}}));
  EXPECT_EQ(Pairs(font.font(), 3, &format), (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 2}, {0x43, 6}}));
  // 'A' has glyph 1, so the mapping was taken from the record {0, 3} and not from {3, 1}.
  EXPECT_EQ(Pairs(font.font(), 4, &format),
            (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 1}, {0x43, 6}, {0x1F600, 7}}));
  EXPECT_EQ(format, 12);
  // BMP characters alone bring nothing new.
  MemoryFont narrow(FontWithCmap(CmapTable({{3, 1, Format0(0)}})));
  KolmCGEntry bmp[] = {{0x43, 6}};
  EXPECT_EQ(KolmAppendUnicodeCMAPFromCG(narrow.font(), bmp, 1, &usn), 1);
  EXPECT_EQ(Kinds(ReadCmap(narrow.font())), (std::vector<std::pair<uint16_t, uint16_t>>{{3, 1}}));
}

TEST(CMAPSort, SortsRecordsOnce) {
  MemoryFont font(FontWithCmap(CmapTable({{3, 1, Format0(0)}, {0, 3, Format0(0)},
                                          {1, 0, Format0(0)}})));
  kolmtest::RecordingUSN usn;
  EXPECT_EQ(KolmCheckSortCMAPTable(font.font(), &usn), 1);
  std::vector<uint8_t> cmap = ReadCmap(font.font());
  // Only the records move. Each keeps its offset, so the data stays in its old order: {3, 1} at 4
  // + 3 * 8 = 28, {0, 3} at 290 and {1, 0} at 552.
  EXPECT_EQ(Records(cmap), (std::vector<Record>{{0, 3, 290}, {1, 0, 552}, {3, 1, 28}}));
  // A sorted table is left alone, and 0 says that nothing changed. A font without a 'cmap' gives
  // the same answer without an error.
  EXPECT_EQ(KolmCheckSortCMAPTable(font.font(), &usn), 0);
  MemoryFont none(FontWithoutCmap());
  EXPECT_EQ(KolmCheckSortCMAPTable(none.font(), &usn), 0);
  EXPECT_EQ(usn.usn.code, 0);
}

// A font map with nothing mapped; tests fill in what they need.
struct TestFontMap {
  // The Unicode value of each glyph, with 0xFFFF for a glyph that has none.
  std::vector<uint32_t> unicodes;
  std::vector<int32_t> vChars;
  // The glyph for each vChar, with 0xFFFF for none. It has 0x110000 entries, so a larger vChar
  // must be rejected before it is used as an index.
  std::vector<uint16_t> byVChar = std::vector<uint16_t>(0x110000, 0xFFFF);
  // Points into the three vectors above, so they must not be resized, and the struct must outlive
  // the use of data.
  KolmFontMapData data{};
  explicit TestFontMap(uint32_t glyphs) : unicodes(glyphs, 0xFFFF), vChars(glyphs, -1) {
    data.glyphCount = glyphs;
    data.vCharLimit = 1;
    data.unicodes = unicodes.data();
    data.vChars = vChars.data();
    data.glyphsByVChar = byVChar.data();
  }
};

TEST(CMAPFontMap, UnicodeSubtableLeavesOutWideValues) {
  MemoryFont font(FontWithCmap(CmapTable({{0, 3, Format0(0)}, {0, 4, Format0(0)},
                                          {3, 1, Format0(0)}})));
  // Glyph 0 keeps the value 0xFFFF and must not show up in the result.
  TestFontMap map(4);
  map.unicodes[1] = 0x41;
  map.unicodes[2] = 0x1F600;
  map.unicodes[3] = 0x10041;  // would become 0x0041 if cut to 16 bits
  kolmtest::RecordingUSN usn;
  EXPECT_EQ(KolmAddUnicodeCMAP(font.font(), &map.data, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  std::vector<uint8_t> cmap = ReadCmap(font.font());
  // The record {0, 4} is gone as well, and the Microsoft subtable stays.
  EXPECT_EQ(Kinds(cmap), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 3}, {3, 1}}));
  uint16_t format = 0;
  // Just glyph 1 is left. 0x1F600 and 0x10041 need more than 16 bits, and the latter must not
  // replace the real 0x41.
  EXPECT_EQ(Pairs(font.font(), 1, &format), (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 1}}));
  EXPECT_EQ(format, 4);
}

// A resource file made current for the length of a test.
class CurrentResources {
 public:
  explicit CurrentResources(const std::string& path) {
    kolm::platform::ResourceFile::CreateEmpty(path, kolm::platform::ForkPlace::kSidecar);
    kolm::platform::ResourceFile::Open(path, kolm::platform::ForkPlace::kSidecar,
                                       kolm::platform::ResourcePermission::kReadWrite, ref_);
    // Remembers the file that was current before, so the destructor can put it back.
    saved_ = kolm::platform::UseResourceFile(ref_);
  }
  ~CurrentResources() {
    // The earlier file is made current first, so the one being closed is no longer in use as the
    // current file.
    kolm::platform::UseResourceFile(saved_);
    kolm::platform::ResourceFile::Close(ref_, false);
  }
  // The array reference accepts exactly four characters and the closing null, so a type of another
  // length does not compile.
  void Add(const char (&type)[5], int16_t id, std::vector<uint8_t> data) {
    kolm::platform::ResourceFile::Find(ref_)->Add(Tag(type), id, nullptr, std::move(data));
  }

 private:
  int16_t ref_ = 0;
  int16_t saved_ = 0;
};

TEST(CMAPResources, UNCDResource) {
  // Declared before the resource file and so destroyed after it, when the file in the directory is
  // already closed.
  kolmtest::ScratchDir dir;
  const std::vector<uint8_t> table = CmapTable({{0, 3, Format0(0)}, {3, 1, Format0(0)}});
  MemoryFont font(FontWithCmap(table));
  kolmtest::RecordingUSN usn;
  const uint16_t glyphs[] = {1, 2, 0xFFFF, 4};
  // Resource 300 does not exist yet, so the call must fail with -7 and leave the table as it is.
  EXPECT_EQ(KolmMakeUnicodeCmap(font.font(), glyphs, 4, 300, &usn), 0);
  EXPECT_EQ(usn.usn.code, -7);
  EXPECT_EQ(ReadCmap(font.font()), table);

  CurrentResources resources(dir.File("res"));
  // Entry i holds the code for glyphs[i]. 0x41 goes with glyph 1, the second code is 0xFFFF, the
  // third glyph is 0xFFFF, and the fourth glyph has no code. One pair is left.
  resources.Add("UNCD", 300, BigEndian().U16(0x41).U16(0xFFFF).U16(0x43));  // shorter than 4
  // Its sole code is 0xFFFF, so no pair is left and the call fails with -19 instead of writing an
  // empty subtable.
  resources.Add("UNCD", 301, BigEndian().U16(0xFFFF));
  ClearUSN(&usn.usn);
  EXPECT_EQ(KolmMakeUnicodeCmap(font.font(), glyphs, 1, 301, &usn), 0);
  EXPECT_EQ(usn.usn.code, -19);
  ClearUSN(&usn.usn);
  EXPECT_EQ(KolmMakeUnicodeCmap(font.font(), glyphs, 4, 300, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  // The new subtable is stored as {0, 1} and takes the place of {0, 3}.
  EXPECT_EQ(Kinds(ReadCmap(font.font())), (std::vector<std::pair<uint16_t, uint16_t>>{{0, 1}, {3, 1}}));
  uint16_t format = 0;
  EXPECT_EQ(Pairs(font.font(), 1, &format), (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 1}}));
}

TEST(CMAPResources, SMAPResource) {
  kolmtest::ScratchDir dir;
  MemoryFont font(FontWithCmap(CmapTable({{0, 3, Format0(0)}, {1, 0, Format0(0)}})));
  TestFontMap map(10);
  // The two vChars the resource names that have a glyph; the rest of the map stays at 0xFFFF.
  map.byVChar[500] = 7;
  map.byVChar[501] = 8;
  kolmtest::RecordingUSN usn;
  // Without a resource there is nothing to add, which gives 0 but no error.
  EXPECT_EQ(KolmAddScriptCMAP(font.font(), &map.data, 0, 0, &usn), 0);  // no resource
  EXPECT_EQ(usn.usn.code, 0);

  CurrentResources resources(dir.File("res"));
  // One script (0), one language (0), one range from 0x41: vChars 500, -1, 0x7FFFFFFF, 501.
  BigEndian smap;
  smap.U16(1).U16(0).U16(0).U16(1).U16(0).U16(1).U16(0x41).U16(4);
  // One vChar for each code from 0x41 to 0x44. 500 and 501 lead to glyphs 7 and 8. -1 marks a code
  // without a character, and 0x7FFFFFFF is far beyond the map's 0x110000 entries, so both codes
  // must be left out.
  smap.U32(500).U32(0xFFFFFFFF).U32(0x7FFFFFFF).U32(501);
  resources.Add("SMAP", 128, smap);
  std::vector<uint8_t> truncated = smap;
  // Cuts the last 32-bit vChar in half, so the range claims four values but holds three and a
  // half.
  truncated.resize(truncated.size() - 2);
  resources.Add("SMAP", 129, truncated);

  // Script 0 takes resource 128, and script 1 further down takes 129.
  EXPECT_EQ(KolmAddScriptCMAP(font.font(), &map.data, 0, 0, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  uint16_t format = 0;
  EXPECT_EQ(Pairs(font.font(), 2, &format),
            (std::vector<std::pair<uint32_t, uint16_t>>{{0x41, 7}, {0x44, 8}}));
  // Still two subtables: the new one replaced the Macintosh subtable that was there.
  EXPECT_EQ(KolmCountFontEncodings(font.font(), &usn), 2u);

  // The cut resource must be refused with -1, not read past its end.
  EXPECT_EQ(KolmAddScriptCMAP(font.font(), &map.data, 1, 0, &usn), 0);
  EXPECT_EQ(usn.usn.code, -1);
}

}  // namespace
