// Real fonts from the test data: they open, list their tables, save their tables back unchanged,
// and the saved font still opens in FreeType.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <filesystem>

#include "FontTestSupport.h"
#include "TestSupport.h"

using namespace fonttest;
using kolmtest::Tag;

namespace {

// Runs the library over real fonts and uses FreeType as an independent reader of the results.
// Single fonts are copied to a scratch file, have their tables set to their own bytes, and are
// saved and reopened; members of a collection are copied out as fonts of their own. The class
// holds one FreeType library for its lifetime and opens a face just long enough to read its glyph
// count.
class FreeType {
 public:
  FreeType() { FT_Init_FreeType(&library_); }
  ~FreeType() { FT_Done_FreeType(library_); }
  // The glyph count FreeType reads from the font, or -1 when it cannot open it.
  long Glyphs(const std::vector<uint8_t>& bytes, long faceIndex = 0) {
    FT_Face face = nullptr;
    // FreeType returns nonzero on failure. It reads the face from the caller's bytes without
    // copying them, so the face is closed before this method returns.
    if (FT_New_Memory_Face(library_, bytes.data(), FT_Long(bytes.size()), faceIndex, &face))
      return -1;
    long glyphs = face->num_glyphs;
    FT_Done_Face(face);
    return glyphs;
  }

 private:
  FT_Library library_ = nullptr;
};

std::vector<std::string> FontFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kolmtest::DataPath("fonts"))) {
    std::string ext = entry.path().extension().string();
    if (ext == ".ttf" || ext == ".otf") files.push_back(entry.path().string());
  }
  // Directory iteration has no set order; sorting makes runs comparable.
  std::sort(files.begin(), files.end());
  return files;
}

// Every table's bytes, in directory order.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Tables(KmemHandle font, USNBlock* usn) {
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables;
  uint32_t count = KolmCountFontTables(font, usn);
  for (uint32_t i = 1; i <= count; ++i) {
    KolmFourCharCode tag = 0;
    // The first call, without a buffer, gives the length that sizes the vector and the tag; the
    // second fills it.
    std::vector<uint8_t> bytes(KolmGetFontTable(font, i, nullptr, &tag, usn));
    KolmGetFontTable(font, i, bytes.data(), nullptr, usn);
    tables.emplace_back(tag, bytes);
  }
  return tables;
}

// Bytes 8 to 11 of 'head' hold the checksum adjustment, which depends on the whole file and is
// computed anew by a save. Clearing them on both sides leaves the rest to be compared exactly.
void ZeroAdjustment(std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& tables) {
  for (auto& [tag, bytes] : tables)
    if (tag == Tag("head") && bytes.size() >= 12) std::fill(bytes.begin() + 8, bytes.begin() + 12, 0);
}

TEST(FontRealFonts, SaveTablesBackAndOpenInFreeType) {
  FreeType freetype;
  kolmtest::ScratchDir dir;
  auto files = FontFiles();
  ASSERT_FALSE(files.empty());
  for (const std::string& source : files) {
    SCOPED_TRACE(source);
    USNBlock usn;
    ClearUSN(&usn);
    // The work is done on a scratch copy, so the test data stays as it is.
    std::string path = dir.File("work" + std::filesystem::path(source).extension().string());
    auto original = kolmtest::ReadFile(source);
    ASSERT_TRUE(kolmtest::WriteFile(path, original));
    KolmFileRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
    KmemHandle font = KolmNewFontFromFile(&ref, 0, &usn);
    ASSERT_NE(font, nullptr);
    auto before = Tables(font, &usn);
    ASSERT_EQ(usn.code, 0);
    EXPECT_GT(before.size(), 3u);
    // Read now, because the font is gone after the dispose.
    uint32_t glyphs = KolmCountFontGlyphs(font, &usn);
    // Replacing tables with identical bytes still marks the font as changed, which forces the
    // rebuild. The tag may be 0 because the index selects the table.
    for (uint32_t i = 1; i <= before.size(); ++i)
      KolmSetFontTable(font, i, 0, uint32_t(before[i - 1].second.size()),
                       before[i - 1].second.data(), nullptr, &usn);
    EXPECT_EQ(KolmDisposeFont(font, 1, &usn), 1);
    ASSERT_EQ(usn.code, 0);

    auto saved = kolmtest::ReadFile(path);
    // The adjustment in 'head' is chosen so that the 32-bit words of a finished font add up to
    // this constant.
    EXPECT_EQ(kolmtest::SumWords(saved), 0xB1B0AFBAu);
    EXPECT_EQ(freetype.Glyphs(saved), long(glyphs));
    KmemHandle reopened = KolmNewFontFromFile(&ref, 1, &usn);
    ASSERT_NE(reopened, nullptr);
    auto after = Tables(reopened, &usn);
    KolmDisposeFont(reopened, 0, &usn);
    ZeroAdjustment(before);
    ZeroAdjustment(after);
    EXPECT_EQ(after, before);
  }
}

TEST(FontRealFonts, CollectionMembersAndCopies) {
  FreeType freetype;
  USNBlock usn;
  ClearUSN(&usn);
  KolmFileRef ref{};
  std::snprintf(ref.path, sizeof ref.path, "%s", kolmtest::DataPath("fonts/TTC.ttc").c_str());
  auto collection = kolmtest::ReadFile(ref.path);
  for (uint32_t member = 0; member < 2; ++member) {
    KmemHandle font = KolmNewFontFromTTC(&ref, member, 1, &usn);
    ASSERT_NE(font, nullptr) << usn.code;
    // The copy is a single font holding this member's tables, with its own directory and checksum.
    KmemHandle copy = KolmCopyFont(font, &usn);
    ASSERT_NE(copy, nullptr);
    auto bytes = HandleBytes(copy);
    FreeHandle(copy);
    EXPECT_EQ(kolmtest::SumWords(bytes), 0xB1B0AFBAu);
    // The copy is read as face 0, the collection at the member's own index.
    EXPECT_EQ(freetype.Glyphs(bytes), freetype.Glyphs(collection, member));
    EXPECT_EQ(freetype.Glyphs(bytes), long(KolmCountFontGlyphs(font, &usn)));
    EXPECT_EQ(KolmDisposeFont(font, 1, &usn), 0);
  }
  EXPECT_EQ(usn.code, 0);
}

}  // namespace
