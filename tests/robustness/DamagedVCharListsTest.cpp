// The enabler's list mapping and standard-feature generators fed damaged input: ligature lists
// cut short or with hostile counts, and fonts whose 'post' names are cut or overlong. Each call
// must either succeed or fail with a code, never read outside its data, and leave no file behind
// on a failure.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "EnablerFixture.h"

namespace {

using enablerfixture::Clear;

TEST(DamagedVCharLists, LigatureListsCutOrWithHostileCounts) {
  // Every character the sound list uses is mapped, so a missing glyph can't be the reason a case
  // fails.
  enablerfixture::HandMap map({{'f', 1}, {'i', 2}, {0xFB01, 3}, {0xFB03, 4}});
  kolmtest::BigEndian sound;
  // Each entry is a component count, the ligature and its components: 2, U+FB01, f, i, then 3,
  // U+FB03, f, f, i. A count of 0 ends the list. That makes ten 16-bit values, 20 bytes.
  sound.U16(2).U16(0xFB01).U16('f').U16('i').U16(3).U16(0xFB03).U16('f').U16('f').U16('i').U16(0);
  const std::vector<uint8_t> bytes = sound;
  std::vector<std::vector<uint8_t>> cases;
  // Lengths 0 to 19. The odd ones cut a 16-bit value in half.
  for (size_t length = 0; length < bytes.size(); ++length)
    cases.emplace_back(bytes.begin(), bytes.begin() + long(length));
  for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
    // 0xFFFF and 0x8000 as a count claim far more components than there are bytes, and both are
    // negative if taken as signed. A count of 1 shifts what follows: with the first 2 set to 1,
    // the i (105) stands where the next count is read.
    for (uint16_t value : {uint16_t(0xFFFF), uint16_t(0x8000), uint16_t(1)}) {
      std::vector<uint8_t> damaged = bytes;
      damaged[at] = uint8_t(value >> 8);
      damaged[at + 1] = uint8_t(value);
      cases.push_back(damaged);
    }
  }
  for (const auto& data : cases) {
    USNBlock usn = Clear();
    uint32_t count = 0;
    uint16_t* list = MapList(map.get(), data.data(), uint32_t(data.size()), &count, &usn);
    EXPECT_TRUE(usn.code == 0 || usn.code == kEMFErrMissingResource) << usn.code;
    // A list and a count come together or not at all. The caller owns a returned list and must
    // dispose of it.
    EXPECT_EQ(list == nullptr, count == 0);
    if (list) KmemDisposePtr(list, &usn);
  }
}

// Generators on a font whose format 2 'post' is damaged.
void RunGenerators(const std::vector<kolmtest::SfntTable>& tables, const std::string& what) {
  const std::vector<uint8_t> bytes = kolmtest::BuildSfnt(tables);
  USNBlock usn = Clear();
  std::vector<uint8_t> copy = bytes;
  KmemHandle font = KolmNewFontFromPtr(copy.data(), 1, uint32_t(copy.size()), &usn);
  if (!font) return;
  KolmFontMapData* map = KolmNewFontMap(font, nullptr, 0, &usn);
  // Drops any code left by building the map from damaged names, so the table fetch starts from a
  // clear block.
  usn = Clear();
  uint32_t length = 0;
  PostTable post = KolmGetFontTableHandle(font, kolmtest::Tag("post"), &length, &usn);
  const EMFGeneratorProc generators[] = {
      DoArabicForms, DoLetterCaseToUpper, DoLetterCaseInitialCaps, DoLigaturesCommon,
      DoVerticalPositionOrdinals, DoHebrewDiacriticsShow, DoVerticalPositionSuperiors};
  for (EMFGeneratorProc generator : generators) {
    // Leaves the loop rather than the function, because the post handle and the font still have to
    // be disposed of.
    if (!map) break;
    usn = Clear();
    // Zeroed for each generator, so a path found afterwards was set by this call and not by the
    // one before.
    EMFAnalysis analysis{};
    const uint8_t wrote = generator(map, &analysis, post, &usn);
    // The result and the path must agree: a generator that reports no file may not leave a path
    // behind. The file of one that succeeds belongs to the caller, which deletes it below.
    EXPECT_EQ(wrote != 0, analysis.file.path[0] != 0) << what;
    if (wrote) {
      EXPECT_EQ(usn.code, 0) << what;
      unlink(analysis.file.path);
    }
  }
  usn = Clear();
  if (post) KmemDisposeHandle(post, &usn);
  if (map) KolmDisposeFontMap(map, &usn);
  // The font goes last, after the table handle and the map that were obtained from it.
  KolmDisposeFont(font, 0, &usn);
}

TEST(DamagedVCharLists, GeneratorsOnDamagedGlyphNames) {
  const std::vector<std::string> names = {"A", "a", "f", "i", "fi", "zero", "ordfeminine",
                                          "beharabic", "behinitialarabic", "behmedialarabic",
                                          "behfinalarabic", "alefarabic", "aleffinalarabic"};
  std::vector<uint16_t> indices(names.size() + 1, 0);
  // In a format 2 post table, indices below 258 mean the standard Macintosh names, and 258 is the
  // first name stored in the table itself. So A gets 258 and aleffinalarabic 270, while glyph 0
  // keeps index 0, .notdef.
  for (size_t i = 0; i < names.size(); ++i) indices[i + 1] = uint16_t(258 + i);
  const std::vector<uint8_t> post = postfixture::Post2(indices, names);
  auto withPost = [&](const std::vector<uint8_t>& damaged) {
    // The glyph count passed here stays at 14 whatever happens to the post data, so the damaged
    // table can disagree with the rest of the font.
    auto tables = postfixture::Tables(uint16_t(names.size() + 1), damaged);
    tables.push_back({kolmtest::Tag("name"), enablerfixture::NameTable()});
    return tables;
  };
  // The fixed post header is 32 bytes long, so the shortest cut ends just before the glyph count.
  // Steps of three land both between 16-bit values and inside them.
  for (size_t length = 32; length < post.size(); length += 3) {
    RunGenerators(withPost(std::vector<uint8_t>(post.begin(), post.begin() + long(length))),
                  "post cut at " + std::to_string(length));
  }
  // Glyph count and name indices at hostile values.
  for (size_t at : {size_t(32), size_t(34), size_t(36), size_t(34 + 2 * names.size())}) {
    // Each offset is the high byte of a 16-bit value: the count, then the indices of glyphs 0, 1
    // and 13. With 0xFF the count 14 becomes 65294, and with 0x01 it becomes 270; index 258 of
    // glyph 1 becomes 65282 with 0xFF.
    for (uint8_t value : {uint8_t(0xFF), uint8_t(0x01)}) {
      std::vector<uint8_t> damaged = post;
      damaged[at] = value;
      RunGenerators(withPost(damaged), "post byte " + std::to_string(at));
    }
  }
}

}  // namespace
