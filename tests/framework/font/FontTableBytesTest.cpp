// A table's bytes read once and handed out as bounded views: parts, whole copies and views agree
// with the file's bytes, and an edit or a save is seen by every later read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "FontTestSupport.h"
#include "KolmTableBytes.h"
#include "SafeFiles.h"
#include "TestSupport.h"

using namespace fonttest;
using kolmtest::BuildSfnt;
using kolmtest::Tag;

namespace {

// 'glyf' large enough to be mapped, the others small enough to be read into a copy.
constexpr size_t kLargeTable = 200 * 1024 + 3;

std::vector<uint8_t> FontWithLargeTable() {
  return BuildSfnt({{Tag("glyf"), Filled(kLargeTable, 7)}, {Tag("head"), kolmtest::HeadTable(2048)},
                    {Tag("maxp"), kolmtest::MaxpTable(7)}});
}

class FontTableBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearUSN(&usn);
    path = dir.File("font.ttf");
    ASSERT_TRUE(kolmtest::WriteFile(path, FontWithLargeTable()));
  }
  KmemHandle Open(bool readOnly) {
    KolmFileRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
    return KolmNewFontFromFile(&ref, readOnly, &usn);
  }
  std::vector<uint8_t> Part(KmemHandle font, const char (&tag)[5], uint32_t offset, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    bytes.resize(KolmFindFontTableParts(font, Tag(tag), offset, length, bytes.data(), nullptr, &usn));
    return bytes;
  }
  kolmtest::ScratchDir dir;
  std::string path;
  USNBlock usn;
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t offset, size_t length) {
  if (offset >= bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin() + long(offset), bytes.begin() + long(std::min(bytes.size(), offset + length)));
}

TEST_F(FontTableBytes, PartsAndViewsOfAFileFontMatchItsTables) {
  KmemHandle font = Open(true);
  ASSERT_NE(font, nullptr);
  const std::vector<uint8_t> glyf = Filled(kLargeTable, 7), maxp = kolmtest::MaxpTable(7);
  struct Case {
    uint32_t offset, length;
  } cases[] = {{0, 4}, {4095, 3}, {100000, 70000}, {uint32_t(kLargeTable) - 2, 8}, {uint32_t(kLargeTable), 4},
               {0xFFFFFFF0u, 0x20}};
  for (const Case& c : cases) {
    EXPECT_EQ(Part(font, "glyf", c.offset, c.length), Slice(glyf, c.offset, c.length)) << c.offset;
  }
  EXPECT_EQ(Part(font, "maxp", 4, 2), Slice(maxp, 4, 2));
  EXPECT_EQ(TableOf(font, "glyf"), glyf);

  kolm::ByteView first, again, small;
  ASSERT_TRUE(kolm::FontTableBytes(font, Tag("glyf"), first, &usn));
  ASSERT_TRUE(kolm::FontTableBytes(font, Tag("glyf"), again, &usn));
  EXPECT_EQ(first.data(), again.data());  // read once, the same bytes handed out again
  EXPECT_EQ(std::vector<uint8_t>(first.data(), first.data() + first.size()), glyf);
  ASSERT_TRUE(kolm::FontTableBytes(font, Tag("maxp"), small, &usn));
  EXPECT_EQ(std::vector<uint8_t>(small.data(), small.data() + small.size()), maxp);
  kolm::ByteView none;
  EXPECT_FALSE(kolm::FontTableBytes(font, Tag("cmap"), none, &usn));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(KolmDisposeFont(font, 0, &usn), 0);
}

TEST_F(FontTableBytes, EditsAndSavesAreSeenByLaterReads) {
  KmemHandle font = Open(false);
  ASSERT_NE(font, nullptr);
  std::vector<uint8_t> glyf = Filled(kLargeTable, 7);
  ASSERT_EQ(Part(font, "glyf", 10, 4), Slice(glyf, 10, 4));  // now held

  ASSERT_EQ(KolmSetFontTableParts(font, 0, Tag("glyf"), 10, 4, 2, "XY", nullptr, &usn), 1);
  glyf.erase(glyf.begin() + 10, glyf.begin() + 14);
  glyf.insert(glyf.begin() + 10, {'X', 'Y'});
  EXPECT_EQ(Part(font, "glyf", 8, 6), Slice(glyf, 8, 6));
  kolm::ByteView view;
  ASSERT_TRUE(kolm::FontTableBytes(font, Tag("glyf"), view, &usn));
  EXPECT_EQ(std::vector<uint8_t>(view.data(), view.data() + view.size()), glyf);

  ASSERT_EQ(KolmSetFontTable(font, 0, Tag("maxp"), 6, "abcdef", nullptr, &usn), 1);
  EXPECT_EQ(Part(font, "maxp", 0, 32), std::vector<uint8_t>({'a', 'b', 'c', 'd', 'e', 'f'}));

  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  ASSERT_EQ(KolmFlushFontData(font, &usn), 1);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a save writes a new file beside the old one
  EXPECT_EQ(Part(font, "glyf", 0, uint32_t(kLargeTable)), glyf);
  EXPECT_EQ(Part(font, "maxp", 2, 2), std::vector<uint8_t>({'c', 'd'}));
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(KolmDisposeFont(font, 0, &usn), 0);

  KmemHandle reopened = Open(true);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(TableOf(reopened, "glyf"), glyf);
  EXPECT_EQ(KolmDisposeFont(reopened, 0, &usn), 0);
}

TEST_F(FontTableBytes, MemoryFontsAreViewedWhereTheyLie) {
  MemoryFont f(FontWithLargeTable());
  ASSERT_NE(f.font(), nullptr);
  kolm::ByteView view;
  ASSERT_TRUE(kolm::FontTableBytes(f.font(), Tag("maxp"), view, &usn));
  const uint8_t* begin = *f.data();
  EXPECT_GE(view.data(), begin);
  EXPECT_LE(view.data() + view.size(), begin + HandleBytes(f.data()).size());
  EXPECT_EQ(std::vector<uint8_t>(view.data(), view.data() + view.size()), kolmtest::MaxpTable(7));
  EXPECT_EQ(usn.code, 0);
}

// Another process shortens the font while its mapped 'glyf' is read: the run ends with status 1
// and a message naming the file, never with SIGBUS, and the output it was writing is not put in
// place. The file is cut at a fixed point, after the mapping and before the read of its last
// page.
TEST_F(FontTableBytes, FontShortenedUnderAMappedReadEndsTheRunWithAMessage) {
  const std::string output = dir.File("out.txt");
  ASSERT_TRUE(kolmtest::WriteFile(output, {'o', 'l', 'd'}));
  EXPECT_EXIT(
      {
        kolm::platform::OutputFile out;
        if (out.Open(output) != kolm::platform::SafeStatus::kOk) std::_Exit(2);
        std::fputs("new", out.stream());
        std::fflush(out.stream());
        KmemHandle font = Open(true);
        kolm::ByteView glyf;
        if (font == nullptr || !kolm::FontTableBytes(font, Tag("glyf"), glyf, &usn)) std::_Exit(3);
        if (truncate(path.c_str(), off_t(kLargeTable / 2)) != 0) std::_Exit(4);
        volatile uint8_t last = glyf.data()[glyf.size() - 1];
        (void)last;
        std::_Exit(5);
      },
      ::testing::ExitedWithCode(1),
      "##### ERROR:  The file \".*/font\\.ttf\" changed while it was read; the run was ended\\.");
  EXPECT_EQ(kolmtest::ReadFile(output), std::vector<uint8_t>({'o', 'l', 'd'}));
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".kolm-save-")) << entry.path();
}

}  // namespace
