// Font objects from memory, files and collections, and the calls that read their tables.
#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "KolmReadableTables.h"
#include "KolmReader.h"
#include "TestSupport.h"

using namespace fonttest;
using kolmtest::BuildSfnt;
using kolmtest::Tag;

namespace {

// Opens small fonts, built in memory or written to scratch files, and reads their tables back by
// tag, by index and in parts. Errors arrive through usn.code, which the fixture clears before a
// test; a test that provokes an error clears it again before relying on a later code. A closing
// check for 0 therefore covers the calls since the last clear. Table indexes start at 1, and 0
// means not found.
class FontRead : public ::testing::Test {
 protected:
  void SetUp() override { ClearUSN(&usn); }
  USNBlock usn;
};

// The tags are in ascending order, so glyf, head and maxp have indexes 1, 2 and 3, and later tests
// patch directory entries by position. The glyf bytes count up from 0, so a byte's value equals
// its offset.
std::vector<uint8_t> ThreeTables() {
  return BuildSfnt({{Tag("glyf"), Filled(100)}, {Tag("head"), kolmtest::HeadTable(2048)},
                    {Tag("maxp"), kolmtest::MaxpTable(7)}});
}

TEST_F(FontRead, EmptyFontHasNoTablesAndFindsNothing) {
  KmemHandle data = nullptr;
  KmemHandle font = KolmNewEmptyFont(&data, &usn);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(KolmCountFontTables(font, &usn), 0u);
  EXPECT_EQ(KolmGetFontFormat(font, &usn), Tag("true"));
  // Starts at 9 so that the 0 expected below has to be written by the call.
  uint32_t index = 9;
  EXPECT_EQ(KolmFindFontTable(font, Tag("cmap"), nullptr, &index, &usn), 0u);
  EXPECT_EQ(index, 0u);
  KolmSfntOffsetTable header{};
  KolmGetFontDirectory(font, &header, &usn);
  // Zero tables have no largest power of two, so the selector comes out as 0xFFFF, which is -1 in
  // 16 bits.
  EXPECT_EQ(header.entrySelector, 0xFFFF);
  EXPECT_EQ(header.searchRange, 0);
  EXPECT_EQ(usn.code, 0);
  // The 1 asks for a save, and the result tells whether anything was written: an unchanged font
  // gives 0.
  EXPECT_EQ(KolmDisposeFont(font, 1, &usn), 0);
  // Disposing of the font leaves the data handle with the caller, who frees it separately.
  FreeHandle(data);
}

TEST_F(FontRead, TablesByTagAndIndex) {
  MemoryFont f(ThreeTables());
  ASSERT_NE(f.font(), nullptr);
  EXPECT_EQ(KolmCountFontTables(f.font(), &usn), 3u);
  std::vector<uint8_t> buffer(100);
  uint32_t index = 0;
  EXPECT_EQ(KolmFindFontTable(f.font(), Tag("glyf"), buffer.data(), &index, &usn), 100u);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(buffer, Filled(100));
  KolmFourCharCode tag = 0;
  // A null buffer asks for the length alone; the tag is still filled in.
  EXPECT_EQ(KolmGetFontTable(f.font(), 3, nullptr, &tag, &usn), 32u);
  EXPECT_EQ(tag, Tag("maxp"));
  EXPECT_EQ(KolmCountFontGlyphs(f.font(), &usn), 7u);
  EXPECT_EQ(KolmGetFontUnitsPerEm(f.font(), &usn), 2048u);
  EXPECT_EQ(KolmFontHasTable(f.font(), Tag("head"), &usn), 1);
  EXPECT_EQ(KolmFontHasTable(f.font(), Tag("cmap"), &usn), 0);
  KolmSfntOffsetTable header{};
  KolmGetFontDirectory(f.font(), &header, &usn);
  EXPECT_EQ(header.numTables, 3);
  // For 3 tables the largest power of two is 2, so the selector is log2(2) = 1, the range 2 * 16 =
  // 32 and the shift 3 * 16 - 32 = 16.
  EXPECT_EQ(header.entrySelector, 1);
  EXPECT_EQ(header.searchRange, 32);
  EXPECT_EQ(header.rangeShift, 16);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontRead, IndexOutsideTheDirectoryIsRefused) {
  MemoryFont f(ThreeTables());
  // Indexes run from 1 to 3 here, so 0 and 4 are the nearest values outside at either end.
  for (uint32_t index : {0u, 4u}) {
    ClearUSN(&usn);
    EXPECT_EQ(KolmGetFontTable(f.font(), index, nullptr, nullptr, &usn), 0u);
    EXPECT_EQ(usn.code, -41) << index;
  }
}

TEST_F(FontRead, PartsAreCutToTheTableEnd) {
  MemoryFont f(ThreeTables());
  // With 100 bytes in glyf, 90 + 20 is cut to 10, and a start at or past 100 delivers nothing.
  // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, so an end computed that way would look as if it
  // lay inside the table.
  struct Case {
    uint32_t offset, length, delivered;
  } cases[] = {{90, 20, 10}, {100, 20, 0}, {500, 20, 0}, {0xFFFFFFF0u, 0x20, 0}, {10, 5, 5}};
  for (const Case& c : cases) {
    // The glyf values stop at 99, so a byte that still holds 0xEE was not written.
    std::vector<uint8_t> buffer(32, 0xEE);
    uint32_t index = 0;
    EXPECT_EQ(KolmFindFontTableParts(f.font(), Tag("glyf"), c.offset, c.length, buffer.data(),
                                     &index, &usn),
              c.delivered)
        << c.offset;
    if (c.delivered) { EXPECT_EQ(buffer[0], uint8_t(c.offset)); }
    EXPECT_EQ(buffer[c.delivered], 0xEE);  // nothing beyond what was delivered
  }
  // Cutting a request short, even to nothing, is not an error.
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontRead, CopiesAreTheCallersOwn) {
  MemoryFont f(ThreeTables());
  uint32_t length = 0;
  KmemPtr copy = KolmGetFontTablePtr(f.font(), Tag("glyf"), &length, &usn);
  ASSERT_NE(copy, nullptr);
  // Changing the first copy must not show in the second, whose first byte is still glyf's 0.
  copy[0] = 0xAA;
  KmemPtr again = KolmGetFontTablePtr(f.font(), Tag("glyf"), &length, &usn);
  EXPECT_EQ(again[0], 0);
  KmemDisposePtr(copy, &usn);
  KmemDisposePtr(again, &usn);

  uint32_t actual = 9;
  // For an absent table the piece call returns an allocated pointer of size 0, which still has to
  // be disposed of. KolmGetFontTablePtr below returns null for the same tag, and neither sets an
  // error.
  KmemPtr missing = KolmGetFontTablePiecePtr(f.font(), Tag("cmap"), 0, 10, &actual, &usn);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(KmemGetPtrSize(missing, &usn), 0u);
  EXPECT_EQ(actual, 0u);
  KmemDisposePtr(missing, &usn);

  // Bytes 95 to 104 are asked for and the table ends at 100, so 5 arrive.
  KmemHandle piece = KolmGetFontTablePieceHandle(f.font(), Tag("glyf"), 95, 10, &actual, &usn);
  ASSERT_NE(piece, nullptr);
  EXPECT_EQ(actual, 5u);
  EXPECT_EQ(HandleBytes(piece), std::vector<uint8_t>({95, 96, 97, 98, 99}));
  FreeHandle(piece);
  EXPECT_EQ(KolmGetFontTablePtr(f.font(), Tag("cmap"), &length, &usn), nullptr);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontRead, UnitsPerEmNeedsA54ByteHeader) {
  auto head = kolmtest::HeadTable(1000);
  // One byte less and one byte more than 54: a longer header is refused just like a shorter one.
  for (size_t size : {53u, 55u}) {
    auto bad = head;
    bad.resize(size);
    MemoryFont f(BuildSfnt({{Tag("head"), bad}}));
    ClearUSN(&usn);
    EXPECT_EQ(KolmGetFontUnitsPerEm(f.font(), &usn), 0u);
    EXPECT_EQ(usn.code, -27);
  }
  // The same 54 bytes are accepted under the tag 'bhed' when there is no 'head'.
  MemoryFont bhed(BuildSfnt({{Tag("bhed"), head}}));
  ClearUSN(&usn);
  EXPECT_EQ(KolmGetFontUnitsPerEm(bhed.font(), &usn), 1000u);
}

TEST_F(FontRead, HintedFonts) {
  // The presence of 'prep' is enough; the next font has none and counts as hinted through its
  // maxp.
  MemoryFont prep(BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1)}, {Tag("prep"), Filled(4)}}));
  EXPECT_EQ(KolmIsHintedFont(prep.font(), &usn), 1);
  MemoryFont instructions(BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1, 20)}}));
  EXPECT_EQ(KolmIsHintedFont(instructions.font(), &usn), 1);
  // Six bytes end before the instruction limits of a full maxp, so the answer is a plain 0. A font
  // without maxp also gives 0, but with code -40.
  MemoryFont shortMaxp(BuildSfnt({{Tag("maxp"), Filled(6)}}));
  EXPECT_EQ(KolmIsHintedFont(shortMaxp.font(), &usn), 0);
  EXPECT_EQ(usn.code, 0);
  MemoryFont noMaxp(BuildSfnt({{Tag("glyf"), Filled(6)}}));
  EXPECT_EQ(KolmIsHintedFont(noMaxp.font(), &usn), 0);
  EXPECT_EQ(usn.code, -40);
}

TEST_F(FontRead, DirectoryPointingOutsideTheDataIsRefused) {
  auto bytes = ThreeTables();
  // The first entry starts at 12 and its offset field 8 bytes later. The field is big-endian, so
  // these two low bytes make the offset 0xFFF0, or 65520.
  bytes[12 + 8 + 3] = 0xF0;  // first table's offset far past the end
  bytes[12 + 8 + 2] = 0xFF;
  KmemHandle data = HandleWith(bytes);
  EXPECT_EQ(KolmNewFontFromHandle(data, 1, &usn), nullptr);
  EXPECT_EQ(usn.code, -40);
  // A refused open does not take over the handle, so the test still frees it.
  FreeHandle(data);
}

TEST_F(FontRead, FilesOpenAndShortFilesFail) {
  kolmtest::ScratchDir dir;
  KolmFileRef ref{};
  std::string path = dir.File("font.ttf");
  std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  auto bytes = ThreeTables();
  ASSERT_TRUE(kolmtest::WriteFile(path, bytes));
  KmemHandle font = KolmNewFontFromFile(&ref, 1, &usn);
  ASSERT_NE(font, nullptr);
  std::vector<uint8_t> maxp(32);
  EXPECT_EQ(KolmFindFontTable(font, Tag("maxp"), maxp.data(), nullptr, &usn), 32u);
  EXPECT_EQ(maxp, kolmtest::MaxpTable(7));
  // The font was opened with 1 for read-only, so the change is refused and the dispose below has
  // nothing to save.
  EXPECT_EQ(KolmSetFontTable(font, 0, Tag("abcd"), 4, "abcd", nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -43);
  ClearUSN(&usn);
  EXPECT_EQ(KolmDisposeFont(font, 1, &usn), 0);

  // 20 bytes hold the 12-byte header and 8 of the 48 directory bytes.
  bytes.resize(20);  // the table count says three entries; the directory is cut off
  ASSERT_TRUE(kolmtest::WriteFile(path, bytes));
  EXPECT_EQ(KolmNewFontFromFile(&ref, 1, &usn), nullptr);
  EXPECT_EQ(usn.code, -3);
  // The missing file gives the same -3 as the short one, so the old code has to go first.
  ClearUSN(&usn);
  std::snprintf(ref.path, sizeof ref.path, "%s", dir.File("missing.ttf").c_str());
  EXPECT_EQ(KolmNewFontFromFile(&ref, 1, &usn), nullptr);
  EXPECT_EQ(usn.code, -3);
}

// A file whose directory places a table past its end opens, for a reader of every table it can
// have, with the other tables; the one outside is listed as stored, and so is a directory cut
// short. KolmNewFontFromFile refuses both.
TEST_F(FontRead, ReadableTablesOfAFileThatPlacesOneOutside) {
  kolmtest::ScratchDir dir;
  KolmFileRef ref{};
  const std::string path = dir.File("font.ttf");
  std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  std::vector<uint8_t> bytes = ThreeTables();
  const size_t headLength = 12 + 16 * 1 + 12;  // the 'head' entry's length field
  // A table as long as the whole file, starting after the directory, must end outside it.
  kolm::StoreU32(&bytes[headLength], uint32_t(bytes.size()));
  ASSERT_TRUE(kolmtest::WriteFile(path, bytes));
  EXPECT_EQ(KolmNewFontFromFile(&ref, 1, &usn), nullptr);
  EXPECT_EQ(usn.code, -40);
  ClearUSN(&usn);
  kolm::OutsideTables outside;
  KmemHandle font = kolm::NewFontOfReadableTables(&ref, outside, &usn);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(KolmCountFontTables(font, &usn), 2u);
  EXPECT_EQ(KolmFontHasTable(font, Tag("head"), &usn), 0);
  EXPECT_EQ(KolmFindFontTable(font, Tag("maxp"), nullptr, nullptr, &usn), 32u);
  ASSERT_EQ(outside.entries.size(), 1u);
  // Positions in this list count from 0, unlike table indexes: 'head' is index 2 but position 1.
  EXPECT_EQ(outside.entries[0].position, 1u);
  EXPECT_EQ(outside.entries[0].tag, Tag("head"));
  EXPECT_EQ(outside.entries[0].length, bytes.size());
  EXPECT_EQ(outside.fileSize, bytes.size());
  EXPECT_EQ(outside.entriesPastEnd, 0u);
  EXPECT_EQ(KolmDisposeFont(font, 0, &usn), 0);

  // The file is now 52 bytes long. Two entries are whole, but their tables start past its end, so
  // both are listed as outside; the third entry is counted in entriesPastEnd instead.
  bytes.resize(12 + 16 * 2 + 8);  // the third entry is cut off, and the first table with it
  ASSERT_TRUE(kolmtest::WriteFile(path, bytes));
  // The same struct is used again, and the counts below describe this file alone.
  font = kolm::NewFontOfReadableTables(&ref, outside, &usn);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(KolmCountFontTables(font, &usn), 0u);
  EXPECT_EQ(outside.numTables, 3u);
  EXPECT_EQ(outside.entriesPastEnd, 1u);
  EXPECT_EQ(outside.entries.size(), 2u);
  EXPECT_EQ(KolmDisposeFont(font, 0, &usn), 0);

  ASSERT_TRUE(kolmtest::WriteFile(path, std::vector<uint8_t>(40, 'x')));  // no font at all
  EXPECT_EQ(kolm::NewFontOfReadableTables(&ref, outside, &usn), nullptr);
  EXPECT_EQ(usn.code, -50);
}

TEST_F(FontRead, CollectionMembers) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("pair.ttc");
  // The members differ in glyph count, 3 against 5, and in table count, so the checks show which
  // one was opened.
  ASSERT_TRUE(kolmtest::WriteFile(
      path, kolmtest::BuildCollection({{{Tag("maxp"), kolmtest::MaxpTable(3)}},
                                       {{Tag("maxp"), kolmtest::MaxpTable(5)},
                                        {Tag("post"), Filled(32)}}})));
  KolmFileRef ref{};
  std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  // Members count from 0. The last argument is the read-only flag, and opening a member for
  // writing is refused.
  EXPECT_EQ(KolmNewFontFromTTC(&ref, 1, 0, &usn), nullptr);
  EXPECT_EQ(usn.code, -186);
  ClearUSN(&usn);
  KmemHandle second = KolmNewFontFromTTC(&ref, 1, 1, &usn);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(KolmCountFontTables(second, &usn), 2u);
  EXPECT_EQ(KolmCountFontGlyphs(second, &usn), 5u);
  EXPECT_EQ(KolmDisposeFont(second, 1, &usn), 0);
  EXPECT_EQ(KolmNewFontFromTTC(&ref, 2, 1, &usn), nullptr);
  EXPECT_EQ(usn.code, -41);
}

// Version 2 keeps the member count and offsets where version 1 has them and puts its DSIG fields
// after them, so changing the major version alone gives a header that can be read.
TEST_F(FontRead, VersionTwoCollectionIsACollection) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("v2.ttc");
  auto bytes = kolmtest::BuildCollection({{{Tag("maxp"), kolmtest::MaxpTable(9)}}});
  bytes[5] = 2;  // 'ttcf' version 2.0 (the DSIG fields are not read)
  ASSERT_TRUE(kolmtest::WriteFile(path, bytes));
  KolmFileRef ref{};
  std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  KmemHandle font = KolmNewFontFromTTC(&ref, 0, 1, &usn);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(KolmCountFontGlyphs(font, &usn), 9u);
  KolmDisposeFont(font, 0, &usn);
}

}  // namespace
