// Setting, patching and deleting tables, the rebuild with its checksums, write-back to memory and
// files, copies and disposal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "FontTestSupport.h"
#include "TestSupport.h"

using namespace fonttest;
using kolmtest::BuildSfnt;
using kolmtest::Tag;

namespace {

// Edits fonts and checks the bytes that a flush, dispose or copy produces. Index 0 selects a table
// by tag, any other index selects it by position. Edits are kept apart from the source until a
// flush or a saving dispose rebuilds the font, and the source may be a handle, plain memory or a
// file. A dispose that fails to save leaves the font alive, so the caller must still dispose of
// it.
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         b[at + 3];
}
uint16_t Be16(const std::vector<uint8_t>& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }

// Checks the layout rules of a saved font and returns its tags in directory order.
std::vector<uint32_t> CheckLayout(const std::vector<uint8_t>& font) {
  std::vector<uint32_t> tags;
  uint16_t count = Be16(font, 4);
  // Tables start right after the directory: with 4 of them, at 12 + 16 * 4 = 76.
  uint32_t expected = 12 + 16 * count;
  for (uint16_t i = 0; i < count; ++i) {
    size_t entry = 12 + 16 * size_t(i);
    tags.push_back(Be32(font, entry));
    uint32_t offset = Be32(font, entry + 8), length = Be32(font, entry + 12);
    // Tables follow one another in directory order, without gaps beyond the padding.
    EXPECT_EQ(offset, expected);
    EXPECT_EQ(offset % 4, 0u);
    // Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
    uint32_t padded = (length + 3) & ~3u;
    for (uint32_t k = length; k < padded; ++k) EXPECT_EQ(font[offset + k], 0) << "padding";
    expected = offset + padded;
  }
  EXPECT_EQ(font.size(), expected);
  // This sum holds only for a font with a 'head' long enough to take the adjustment, so callers
  // must pass one.
  EXPECT_EQ(kolmtest::SumWords(font), 0xB1B0AFBAu);
  return tags;
}

// 7 bytes of glyf make a rebuild add padding, and 'head' gives CheckLayout the checksum it needs.
std::vector<uint8_t> CmapGlyfHead() {
  return BuildSfnt({{Tag("cmap"), Filled(20)}, {Tag("glyf"), Filled(7)},
                    {Tag("head"), kolmtest::HeadTable(1000)}});
}

class FontRebuild : public ::testing::Test {
 protected:
  void SetUp() override { ClearUSN(&usn); }
  USNBlock usn;
};

TEST_F(FontRebuild, AddingATableSortsTheDirectory) {
  MemoryFont f(CmapGlyfHead());
  uint32_t index = 0;
  // No table has this tag, so it is added. 'abcd' sorts before 'cmap', which moves the others up
  // by one.
  EXPECT_EQ(KolmSetFontTable(f.font(), 0, Tag("abcd"), 5, "abcde", &index, &usn), 1);
  EXPECT_EQ(index, 1u);
  uint32_t cmap = 0;
  KolmFindFontTable(f.font(), Tag("cmap"), nullptr, &cmap, &usn);
  EXPECT_EQ(cmap, 2u);
  // Replacing by index keeps the index and ignores the tag.
  EXPECT_EQ(KolmSetFontTable(f.font(), 3, Tag("zzzz"), 3, "xyz", &index, &usn), 1);
  EXPECT_EQ(index, 3u);
  KolmFourCharCode tag = 0;
  std::vector<uint8_t> glyf(3);
  EXPECT_EQ(KolmGetFontTable(f.font(), 3, glyf.data(), &tag, &usn), 3u);
  EXPECT_EQ(tag, Tag("glyf"));
  EXPECT_EQ(glyf, std::vector<uint8_t>({'x', 'y', 'z'}));
  // Four tables exist, so 5 is just outside, and naming a tag that is present does not help.
  EXPECT_EQ(KolmSetFontTable(f.font(), 5, Tag("glyf"), 3, "xyz", &index, &usn), 0);
  EXPECT_EQ(usn.code, -41);
}

TEST_F(FontRebuild, SavedFontFollowsTheLayoutRules) {
  MemoryFont f(CmapGlyfHead());
  KolmSetFontTable(f.font(), 0, Tag("abcd"), 5, "abcde", nullptr, &usn);
  // 'cmap' is already there, so this replaces it and the saved font has four tables, not five.
  KolmSetFontTable(f.font(), 0, Tag("cmap"), 3, "abc", nullptr, &usn);
  EXPECT_EQ(f.DisposeSaving(&usn), 1);
  ASSERT_EQ(usn.code, 0);
  auto saved = HandleBytes(f.data());
  EXPECT_EQ(CheckLayout(saved),
            std::vector<uint32_t>({Tag("abcd"), Tag("cmap"), Tag("glyf"), Tag("head")}));
  EXPECT_EQ(Be32(saved, 12 + 12), 5u);  // the unpadded length
  EXPECT_EQ(Be32(saved, 0), 0x00010000u);
}

TEST_F(FontRebuild, FontWithNoTablesSavesAsAnOffsetTable) {
  MemoryFont f(BuildSfnt({{Tag("glyf"), Filled(4)}}));
  EXPECT_EQ(KolmDeleteFontTable(f.font(), 0, Tag("glyf"), nullptr, &usn), 1);
  EXPECT_EQ(f.DisposeSaving(&usn), 1);
  // Version 1.0, no tables, range 0, selector 0xFFFF and shift 0: the 12-byte header is the whole
  // font.
  EXPECT_EQ(HandleBytes(f.data()),
            std::vector<uint8_t>({0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
}

TEST_F(FontRebuild, PatchingParts) {
  MemoryFont f(CmapGlyfHead());
  // The three numbers are the offset, the count of bytes to take out and the count to put in.
  // Bytes 10 to 14 go, which leaves 20 - 5 = 15.
  EXPECT_EQ(KolmSetFontTableParts(f.font(), 0, Tag("cmap"), 10, 5, 0, nullptr, nullptr, &usn), 1);
  std::vector<uint8_t> cmap(15);
  EXPECT_EQ(KolmFindFontTable(f.font(), Tag("cmap"), cmap.data(), nullptr, &usn), 15u);
  std::vector<uint8_t> expected = Filled(10);
  for (uint8_t b = 15; b < 20; ++b) expected.push_back(b);
  EXPECT_EQ(cmap, expected);

  // Insert two bytes in the middle: the table now has three pieces from two sources.
  EXPECT_EQ(KolmSetFontTableParts(f.font(), 0, Tag("cmap"), 5, 0, 2, "XY", nullptr, &usn), 1);
  cmap.resize(17);
  EXPECT_EQ(KolmFindFontTable(f.font(), Tag("cmap"), cmap.data(), nullptr, &usn), 17u);
  EXPECT_EQ(cmap[5], 'X');
  EXPECT_EQ(cmap[7], 5);
  std::vector<uint8_t> middle(4);
  // Four bytes from offset 4 cross from the old data into the inserted bytes and back, so the read
  // has to join pieces.
  EXPECT_EQ(KolmFindFontTableParts(f.font(), Tag("cmap"), 4, 4, middle.data(), nullptr, &usn), 4u);
  EXPECT_EQ(middle, std::vector<uint8_t>({4, 'X', 'Y', 5}));

  // 10 + 8 goes past the 17 bytes. A read would be cut short there, but a patch is refused.
  EXPECT_EQ(KolmSetFontTableParts(f.font(), 0, Tag("cmap"), 10, 8, 0, nullptr, nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -42);
  ClearUSN(&usn);
  // Patching does not create a missing table, unlike KolmSetFontTable.
  EXPECT_EQ(KolmSetFontTableParts(f.font(), 0, Tag("nope"), 0, 0, 1, "a", nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -41);
  ClearUSN(&usn);
  // Taking out all 17 bytes removes the table itself rather than leaving it empty.
  EXPECT_EQ(KolmSetFontTableParts(f.font(), 0, Tag("cmap"), 0, 17, 0, nullptr, nullptr, &usn), 1);
  EXPECT_EQ(KolmFontHasTable(f.font(), Tag("cmap"), &usn), 0);
  EXPECT_EQ(f.DisposeSaving(&usn), 1);
  CheckLayout(HandleBytes(f.data()));
}

TEST_F(FontRebuild, ReadOnlyFontsRefuseChanges) {
  MemoryFont f(CmapGlyfHead(), true);
  EXPECT_EQ(KolmSetFontTable(f.font(), 0, Tag("abcd"), 1, "a", nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -43);
  ClearUSN(&usn);
  EXPECT_EQ(KolmDeleteFontTable(f.font(), 0, Tag("cmap"), nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -43);
  ClearUSN(&usn);
  EXPECT_EQ(KolmSetFontTableParts(f.font(), 1, 0, 0, 1, 1, "a", nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -43);
  // Refused changes must not set the flag, or the flush below would have something to write.
  EXPECT_EQ(Record(f.font()).modified, 0);
  ClearUSN(&usn);
  auto before = HandleBytes(f.data());
  EXPECT_EQ(KolmFlushFontData(f.font(), &usn), 0);
  EXPECT_EQ(HandleBytes(f.data()), before);
}

TEST_F(FontRebuild, DeletingTables) {
  MemoryFont f(CmapGlyfHead());
  uint32_t index = 9;
  // An absent tag is not an error: the result and the index are 0 and the code stays clear. An
  // index outside the directory gives -41.
  EXPECT_EQ(KolmDeleteFontTable(f.font(), 0, Tag("none"), &index, &usn), 0);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(KolmDeleteFontTable(f.font(), 4, 0, &index, &usn), 0);
  EXPECT_EQ(usn.code, -41);
  ClearUSN(&usn);
  // The index reported is the one the table had; glyf then moves up into its place.
  EXPECT_EQ(KolmDeleteFontTable(f.font(), 1, 0, &index, &usn), 1);
  EXPECT_EQ(index, 1u);
  KolmFourCharCode tag = 0;
  KolmGetFontTable(f.font(), 1, nullptr, &tag, &usn);
  EXPECT_EQ(tag, Tag("glyf"));
}

TEST_F(FontRebuild, PointerSourceTooSmallIsLeftUntouched) {
  // 12 + 16 + 972 = 1000 bytes; a 976-byte table makes the rebuild 1004 bytes.
  auto bytes = BuildSfnt({{Tag("glyf"), Filled(972)}});
  ASSERT_EQ(bytes.size(), 1000u);
  std::vector<uint8_t> memory = bytes;
  // The font works on the caller's memory, and 1000 is the space a rebuild may fill.
  KmemHandle font = KolmNewFontFromPtr(memory.data(), 0, 1000, &usn);
  ASSERT_NE(font, nullptr);
  std::vector<uint8_t> table = Filled(976, 3);
  EXPECT_EQ(KolmSetFontTable(font, 0, Tag("glyf"), 976, table.data(), nullptr, &usn), 1);
  // The edit itself succeeded; the size is checked when saving. The rebuild must fail before the
  // first byte is written, since memory has to match the original.
  EXPECT_EQ(KolmDisposeFont(font, 1, &usn), 0);
  EXPECT_EQ(usn.code, -2);
  EXPECT_EQ(memory, bytes);
  ClearUSN(&usn);
  KolmDeleteFontTable(font, 0, Tag("glyf"), nullptr, &usn);  // now it fits
  EXPECT_EQ(KolmDisposeFont(font, 1, &usn), 1);
  // The font now takes up 12 bytes; what lies behind them in the buffer is not checked.
  EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + 12),
            std::vector<uint8_t>({0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0}));
}

// The adjustment takes bytes 8 to 11 of 'head'. A 10-byte table holds half of it, so writing it
// would change the last two bytes and spill into the padding.
TEST_F(FontRebuild, ChecksumAdjustmentOnlyInALongEnoughHead) {
  MemoryFont f(BuildSfnt({{Tag("head"), Filled(10, 1)}}));
  // An unrelated edit, needed so that the save rebuilds the font.
  KolmSetFontTable(f.font(), 0, Tag("glyf"), 4, "glyf", nullptr, &usn);
  EXPECT_EQ(f.DisposeSaving(&usn), 1);
  auto saved = HandleBytes(f.data());
  ASSERT_EQ(Be32(saved, 12 + 16), Tag("head"));  // 'glyf' sorts first
  // The second entry starts at 28 and its offset field is at 36.
  const size_t at = Be32(saved, 12 + 16 + 8);
  std::vector<uint8_t> head(saved.begin() + long(at), saved.begin() + long(at) + 10);
  EXPECT_EQ(head, Filled(10, 1));
  EXPECT_EQ(saved[at + 10], 0);
  EXPECT_EQ(saved[at + 11], 0);
}

TEST_F(FontRebuild, CopyKeepsTheVersionAndReadsFreshData) {
  MemoryFont f(BuildSfnt({{Tag("CFF "), Filled(9)}, {Tag("head"), kolmtest::HeadTable(1000)}},
                         KOLM_FOUR_CHAR('O', 'T', 'T', 'O')));
  KolmSetFontTable(f.font(), 0, Tag("CFF "), 3, "cff", nullptr, &usn);
  EXPECT_EQ(KolmFlushFontData(f.font(), &usn), 1);
  // This edit is still pending when the copy is made, while 'CFF ' has been flushed. The copy must
  // hold both, reading 'CFF ' from the rewritten data.
  KolmSetFontTable(f.font(), 0, Tag("abcd"), 2, "ab", nullptr, &usn);
  KmemHandle copy = KolmCopyFont(f.font(), &usn);
  ASSERT_NE(copy, nullptr);
  auto bytes = HandleBytes(copy);
  FreeHandle(copy);
  EXPECT_EQ(Be32(bytes, 0), uint32_t(KOLM_FOUR_CHAR('O', 'T', 'T', 'O')));
  // Tags sort by byte value, so the capital C (0x43) comes before a (0x61).
  EXPECT_EQ(CheckLayout(bytes), std::vector<uint32_t>({Tag("CFF "), Tag("abcd"), Tag("head")}));
  MemoryFont reread(bytes);
  std::vector<uint8_t> cff(3);
  EXPECT_EQ(KolmFindFontTable(reread.font(), Tag("CFF "), cff.data(), nullptr, &usn), 3u);
  EXPECT_EQ(cff, std::vector<uint8_t>({'c', 'f', 'f'}));
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontRebuild, AppendFileIsMadeAndDeleted) {
  kolmtest::RecordingUSN recording;
  MemoryFont f(CmapGlyfHead());
  // The first stored table creates the append file and reports its path as one progress message.
  KolmSetFontTable(f.font(), 0, Tag("abcd"), 1, "a", nullptr, &recording);
  ASSERT_EQ(recording.progress.size(), 1u);
  // Copied now, because the record goes away with the font.
  std::string path = Record(f.font()).appendFile.path;
  EXPECT_EQ(recording.progress[0], "Path for temp file in SetUpForAppend() == '" + path + "'\n");
  EXPECT_TRUE(std::filesystem::exists(path));
  auto before = HandleBytes(f.data());
  // Hands the font over so that the test can dispose of it; the data handle stays with f for the
  // comparison.
  KmemHandle font = f.Release();
  // Disposing without saving writes nothing and removes the append file.
  EXPECT_EQ(KolmDisposeFont(font, 0, &usn), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(HandleBytes(f.data()), before);
}

class FontFileSave : public FontRebuild {
 protected:
  void SetUp() override {
    // The base clears usn, which the opens in these tests rely on.
    FontRebuild::SetUp();
    path = dir.File("font.ttf");
    original = CmapGlyfHead();
    ASSERT_TRUE(kolmtest::WriteFile(path, original));
    std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  }
  kolmtest::ScratchDir dir;
  std::string path;
  std::vector<uint8_t> original;
  KolmFileRef ref{};
};

TEST_F(FontFileSave, SavingTwiceGivesAValidFontBothTimes) {
  // An unusual mode, so that the check at the end shows the rewrite kept it.
  chmod(path.c_str(), 0640);
  const std::vector<uint8_t> sidecar = {0, 5, 0x16, 7, 0, 2, 0, 0};
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("._font.ttf"), sidecar));
  KmemHandle font = KolmNewFontFromFile(&ref, 0, &usn);
  ASSERT_NE(font, nullptr);
  KolmSetFontTable(font, 0, Tag("abcd"), 5, "abcde", nullptr, &usn);
  // A flush writes the file but keeps the font open for the next edit.
  EXPECT_EQ(KolmFlushFontData(font, &usn), 1);
  auto first = kolmtest::ReadFile(path);
  EXPECT_EQ(CheckLayout(first).size(), 4u);
  // The font now describes the rewritten file: another edit and save read fresh data.
  KolmSetFontTable(font, 0, Tag("glyf"), 2, "gg", nullptr, &usn);
  EXPECT_EQ(KolmDisposeFont(font, 1, &usn), 1);
  ASSERT_EQ(usn.code, 0);
  auto second = kolmtest::ReadFile(path);
  CheckLayout(second);
  KmemHandle reopened = KolmNewFontFromFile(&ref, 1, &usn);
  std::vector<uint8_t> abcd(5), cmap(20);
  EXPECT_EQ(KolmFindFontTable(reopened, Tag("abcd"), abcd.data(), nullptr, &usn), 5u);
  // 'cmap' was not edited, so it has been carried over by two rewrites.
  EXPECT_EQ(KolmFindFontTable(reopened, Tag("cmap"), cmap.data(), nullptr, &usn), 20u);
  EXPECT_EQ(cmap, Filled(20));
  EXPECT_EQ(KolmFindFontTable(reopened, Tag("glyf"), nullptr, nullptr, &usn), 2u);
  KolmDisposeFont(reopened, 0, &usn);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(kolmtest::ReadFile(dir.File("._font.ttf")), sidecar);
  // The font and the sidecar are the two entries; a leftover temporary file would make a third.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

TEST_F(FontFileSave, FailedSaveLeavesTheFileAsItWas) {
  KmemHandle font = KolmNewFontFromFile(&ref, 0, &usn);
  ASSERT_NE(font, nullptr);
  KolmSetFontTable(font, 0, Tag("glyf"), 8, "12345678", nullptr, &usn);
  // Simulate a failure in the middle of the rebuild: the stored table can no longer be read.
  ASSERT_EQ(truncate(Record(font).appendFile.path, 2), 0);
  // The new glyf has 8 bytes but 2 remain in the append file, so the rebuild fails partway. The
  // file on disk must not have been touched by then.
  EXPECT_EQ(KolmDisposeFont(font, 1, &usn), 0);
  EXPECT_EQ(usn.code, -40);
  EXPECT_EQ(kolmtest::ReadFile(path), original);
  // Just the font itself: the failed save leaves no partial file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  // The font is still usable and can be disposed of without saving.
  ClearUSN(&usn);
  // The edit replaced glyf, so the count is still three.
  EXPECT_EQ(KolmCountFontTables(font, &usn), 3u);
  EXPECT_EQ(KolmDisposeFont(font, 0, &usn), 0);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontFileSave, SecondWriterIsRefused) {
  KmemHandle font = KolmNewFontFromFile(&ref, 0, &usn);
  ASSERT_NE(font, nullptr);
  // The first font holds the file for writing until it is disposed of, so a second open for
  // writing gets -192.
  EXPECT_EQ(KolmNewFontFromFile(&ref, 0, &usn), nullptr);
  EXPECT_EQ(usn.code, -192);
  ClearUSN(&usn);
  KolmDisposeFont(font, 0, &usn);
}

}  // namespace
