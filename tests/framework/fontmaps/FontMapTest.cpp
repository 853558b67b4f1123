// Tests of font maps (from 'post' names, names files, cmaps and 'fomp' resources), the glyph-names
// text they are built from, and the installed-font ID of a font.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "PostFixture.h"
#include "GlyphoraFontMapInternal.h"
#include "InstalledFonts.h"
#include "KolmDatabaseInternal.h"
#include "KolmFontMap.h"
#include "PlatformPaths.h"
#include "ResourceFork.h"

using namespace postfixture;

namespace {

// The versions are 16.16 fixed-point numbers: 0x00028000 is 2 + 0x8000/0x10000, or 2.5.
constexpr uint32_t kV1 = 0x00010000, kV25 = 0x00028000, kV3 = 0x00030000;

// The glyph-names text of a font, one entry per line, with the status code.
std::vector<std::string> DumpLines(const Font& font, int32_t& code) {
  // The dump writes to a file descriptor, so the text goes through a scratch file and is read back
  // once the descriptor is closed. The status is copied out first, because a failed dump still
  // returns its lines (none, in the failing cases below) and callers check both.
  kolmtest::ScratchDir dir;
  std::string path = dir.File("names.txt");
  int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
  USNBlock usn;
  ClearUSN(&usn);
  kolm::fontmap::DumpPostToFile(font.get(), fd, &usn);
  close(fd);
  code = usn.code;
  std::vector<uint8_t> bytes = kolmtest::ReadFile(path);
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : bytes) {
    // std::exchange hands over the finished line and empties the buffer in one step. Text after
    // the last LF would stay in the buffer and never reach the result, which is why the buffer is
    // checked after the loop.
    if (b == '\n') lines.push_back(std::exchange(line, ""));
    else line += char(b);
  }
  EXPECT_TRUE(line.empty());  // every line ends with LF
  return lines;
}

Bytes UnicodeCmap(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  return Cmap({{0, 3, Format4(pairs)}});
}

// A Macintosh format 0 subtable giving each listed byte its glyph.
Bytes MacFormat0(uint16_t language, const std::vector<std::pair<uint8_t, uint8_t>>& pairs) {
  kolmtest::BigEndian b;
  // The length 262 is 6 header bytes plus the 256 glyph bytes. Bytes that are not listed keep
  // glyph 0.
  b.U16(0).U16(262).U16(language);
  std::vector<uint8_t> glyphs(256, 0);
  for (const auto& p : pairs) glyphs[p.first] = p.second;
  for (uint8_t g : glyphs) b.U8(g);
  return b;
}

TEST(FrameworkVersion, OneStringForTheProcess) {
  const char* first = KolmVersion();
  // Both arguments are const char*, so this compares addresses rather than text: each call must
  // return the same string, not an equal copy.
  EXPECT_EQ(first, KolmVersion());
  std::string text = first;
  ASSERT_EQ(text.rfind("KolmVersion ", 0), 0u);
  EXPECT_GT(text.size(), std::strlen("KolmVersion "));
  EXPECT_EQ(text, "KolmVersion 1.0.35");  // the default build's version
}

// Index 258 is the first one past the 258 standard names, so it selects the table's first own
// string. The font has five glyphs but only three indices, so glyphs 3 and 4 need generated names:
// glyph 3 has no character and becomes g3, while glyph 4 has 0x41 and 0x42 and takes the lower.
// Glyph 1 also has a character, 0x43, yet keeps its 'post' name.
TEST(PostDump, Format2NamesThenGeneratedNames) {
  Font font(Tables(5, Post2({0, 3, 258}, {"myname"}),
                   UnicodeCmap({{0x41, 4}, {0x42, 4}, {0x43, 1}})));
  int32_t code = 0;
  EXPECT_EQ(DumpLines(font, code),
            (std::vector<std::string>{".notdef", "space", "myname", "g3", "uni0041"}));
  EXPECT_EQ(code, 0);

  Font noUnicode(Tables(4, Post2({0, 3}, {})));
  EXPECT_EQ(DumpLines(noUnicode, code), (std::vector<std::string>{".notdef", "space", "g2", "g3"}));
  EXPECT_EQ(code, 0);

  // An index whose string the table lacks gets a generated name.
  Font damaged(Tables(2, Post2({0, 259}, {"only"})));
  EXPECT_EQ(DumpLines(damaged, code), (std::vector<std::string>{".notdef", "g1"}));
  EXPECT_EQ(code, 0);
}

TEST(PostDump, OtherFormats) {
  int32_t code = 0;
  // Format 1 stores no names of its own, and the dump lists the whole standard set: 258 lines,
  // although the font has three glyphs.
  Font format1(Tables(3, PostHeader(kV1)));
  std::vector<std::string> lines = DumpLines(format1, code);
  ASSERT_EQ(lines.size(), 258u);
  EXPECT_EQ(lines.front(), ".notdef");
  EXPECT_EQ(lines[3], "space");

  kolmtest::BigEndian post25;
  Bytes header = PostHeader(kV25);
  // Format 2.5 holds a glyph count and then one signed byte per glyph, added to the glyph's own
  // number to give a standard name index. Here 0+0 is .notdef, 1+0 is .null, 2+1 is space, and
  // 0xF0 is -16, so glyph 3 gets -13 and falls back to a generated name.
  post25.Bytes(std::string(header.begin(), header.end())).U16(4).U8(0).U8(0).U8(1).U8(0xF0);
  Font format25(Tables(4, post25));
  // The last offset leads below the standard names.
  EXPECT_EQ(DumpLines(format25, code),
            (std::vector<std::string>{".notdef", ".null", "space", "g3"}));
  EXPECT_EQ(code, 0);

  // The last three fonts all give an empty text, and only the status tells them apart: format 3
  // reports -15, an unknown version reports nothing, and a font without 'post' reports -17.
  Font format3(Tables(3, PostHeader(kV3)));
  EXPECT_TRUE(DumpLines(format3, code).empty());
  EXPECT_EQ(code, -15);
  Font unknown(Tables(3, PostHeader(0x00050000)));
  EXPECT_TRUE(DumpLines(unknown, code).empty());
  EXPECT_EQ(code, 0);
  Font none(Tables(3, {}));
  EXPECT_TRUE(DumpLines(none, code).empty());
  EXPECT_EQ(code, -17);
}

// Points the glyph-name database at the small fixture database and a scratch cache.
class FontMaps : public ::testing::Test {
 protected:
  // The folders are set before the unload, so a database loaded by an earlier test is dropped and
  // the next lookup has to use the folders given here.
  void SetUp() override {
    kolm::platform::SetCacheFolder(cache_.path());
    kolm::platform::SetResourceFolder(kolmtest::DataPath("fontmaps"));
    kolm::database::UnloadGlyphDatabase();
  }
  // A refNum_ of 0 means the test never called UseFomps. Otherwise the earlier resource file is
  // made current again before this one is closed, so the current file is never a closed one. The
  // scratch folders are members and outlive this call.
  void TearDown() override {
    if (refNum_) {
      kolm::platform::UseResourceFile(previous_);
      kolm::platform::ResourceFile::Close(refNum_, false);
    }
    kolm::database::UnloadGlyphDatabase();
    kolm::platform::SetResourceFolder("");
    kolm::platform::SetCacheFolder("");
  }
  // Makes a resource file of 'fomp' resources the current resource file.
  void UseFomps(const std::vector<std::pair<int16_t, Bytes>>& resources) {
    using namespace kolm::platform;
    // Call this at most once in a test: a second call would overwrite refNum_ and previous_, which
    // TearDown needs. A failed ASSERT here leaves only this helper, and the calling test goes on.
    std::string path = scratch_.File("fomps");
    ASSERT_EQ(ResourceFile::CreateEmpty(path, ForkPlace::kSidecar), ForkStatus::kOk);
    ASSERT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kReadWrite, refNum_),
              ForkStatus::kOk);
    for (const auto& r : resources)
      ASSERT_EQ(ResourceFile::Find(refNum_)->Add(KOLM_FOUR_CHAR('f', 'o', 'm', 'p'), r.first,
                                                 nullptr, r.second),
                ForkStatus::kOk);
    previous_ = UseResourceFile(refNum_);
  }
  // Each call uses a fresh status block, so the code belongs to this call alone and an earlier
  // failure cannot leak into it. The caller owns the returned map and passes it to Dispose; a
  // failed call returns null.
  KolmFontMapData* NewMap(const Font& font, uint8_t option, int32_t& code,
                          const KolmFSSpec* names = nullptr) {
    USNBlock usn;
    ClearUSN(&usn);
    KolmFontMapData* map = KolmNewFontMap(font.get(), names, option, &usn);
    code = usn.code;
    return map;
  }
  static void Dispose(KolmFontMapData* map) {
    USNBlock usn;
    ClearUSN(&usn);
    KolmDisposeFontMap(map, &usn);
  }
  kolmtest::ScratchDir cache_, scratch_;
  int16_t refNum_ = 0, previous_ = 0;
};

// Glyphs 1 to 6 are named A, B, Bdup, uni0043, .notdef and a..b. Both options must give the same
// map apart from the class bits.
TEST_F(FontMaps, FromPostNames) {
  Font font(Tables(7, Post2({0, 258, 259, 260, 261, 0, 262},
                            {"A", "B", "Bdup", "uni0043", "a..b"})));
  for (uint8_t option : {0, 1}) {
    int32_t code = 0;
    KolmFontMapData* map = NewMap(font, option, code);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(map->glyphCount, 7u);
    EXPECT_EQ(map->minimal, 0);
    EXPECT_EQ(map->unicodes[1], 0x41u);
    EXPECT_EQ(map->vChars[1], 0x41);
    // Option 0 keeps the class as 0x0085, while a nonzero option clears bit 0x80 and leaves
    // 0x0005.
    EXPECT_EQ(map->classes[1], option ? 0x0005 : 0x0085);
    EXPECT_EQ(map->vChars[2], 0x42);
    EXPECT_EQ(map->vChars[3], 0x42);
    EXPECT_EQ(map->classes[3], 4);
    // A Unicode notation the database lacks gives the Unicode value alone.
    EXPECT_EQ(map->unicodes[4], 0x43u);
    EXPECT_EQ(map->vChars[4], -1);
    EXPECT_EQ(map->classes[4], 11);
    // ".notdef" after glyph 0 and names holding ".." are not looked up.
    for (uint32_t g : {0u, 5u, 6u}) {
      EXPECT_EQ(map->unicodes[g], 0xFFFFu) << g;
      EXPECT_EQ(map->vChars[g], -1) << g;
      EXPECT_EQ(map->classes[g], 11) << g;
    }
    // The limit is one past the highest vChar that has a glyph: 0x42 + 1. Glyph 4 has a Unicode
    // value but no vChar, so its 0x43 does not raise it.
    EXPECT_EQ(map->vCharLimit, 0x43u);
    EXPECT_EQ(map->glyphsByVChar[0x41], 1);
    EXPECT_EQ(map->glyphsByVChar[0x42], 3);  // the higher of two glyphs
    EXPECT_EQ(map->glyphsByVChar[0x43], 65535);
    Dispose(map);
  }
  // The glyph-names file is gone, and had a name of its own.
  for (const auto& entry : std::filesystem::directory_iterator(kolm::platform::TempFolder()))
    EXPECT_EQ(entry.path().filename().string().rfind("KolmNames", 0), std::string::npos);
}

// The format 3 'post' has no names, so every name must come from the file. The comment line, the
// blank line and the dashes use up no glyph, and text after a name is ignored: space, A and B go
// to glyphs 0, 1 and 2.
TEST_F(FontMaps, FromACallersNamesFile) {
  Font font(Tables(3, PostHeader(kV3)));
  KolmFileRef names = TextFile(scratch_, "names.txt", "// mine\nspace\nA\n\n---\nB extra\n");
  int32_t code = 0;
  KolmFontMapData* map = NewMap(font, 0, code, &names);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->vChars[0], 0x20);
  EXPECT_EQ(map->classes[0], 10);
  EXPECT_EQ(map->vChars[2], 0x42);
  Dispose(map);

  // Two names for three glyphs: a file that runs out early fails the whole map instead of leaving
  // the last glyph unmapped.
  KolmFileRef shortFile = TextFile(scratch_, "short.txt", "space\nA\n");
  EXPECT_EQ(NewMap(font, 0, code, &shortFile), nullptr);
  EXPECT_EQ(code, -9);
}

// With no names in 'post' the map is built from the cmap. The Japanese subtable also gives glyph 1
// a character, but without its 'fomp' it adds nothing and is no error, so glyph 1 keeps 0x627 from
// the Unicode subtable.
TEST_F(FontMaps, FromCmaps) {
  Bytes cmap = Cmap({{0, 3, Format4({{0x41, 2}, {0x42, 9}, {0x627, 1}})},
                     {1, 1, MacFormat0(0, {{0x41, 1}})}});  // Japanese, no 'fomp' 130
  Font font(Tables(3, PostHeader(kV3), cmap));
  int32_t code = 0;
  KolmFontMapData* map = NewMap(font, 1, code);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(map->unicodes[2], 0x41u);
  EXPECT_EQ(map->vChars[2], 0x41);
  EXPECT_EQ(map->classes[2], 0x0085);  // cmap classes keep every bit
  EXPECT_EQ(map->vChars[1], 0x627);
  EXPECT_EQ(map->classes[1], 2);
  EXPECT_EQ(map->glyphsByVChar[0x42], 65535);  // glyph 9 lies beyond the font
  EXPECT_EQ(map->vCharLimit, 0x628u);
  Dispose(map);

  // Having neither names nor a cmap is not a failure. The map exists, and its limit is 1 rather
  // than 0.
  Font empty(Tables(2, PostHeader(kV3)));
  map = NewMap(empty, 0, code);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->vCharLimit, 1u);
  Dispose(map);
}

// A one-byte form 2 'fomp': 256 records of vChar, Unicode, class, reserved.
Bytes OneByteFomp(uint32_t version, uint8_t code, uint32_t value, uint16_t cls) {
  kolmtest::BigEndian b;
  b.U32(version);
  for (int c = 0; c < 256; ++c) {
    bool listed = c == code;
    // Bytes that are not listed get 0xFFFF and class 11, the same values that unmapped glyphs
    // carry in a finished map.
    b.U32(listed ? value : 0xFFFF).U32(listed ? value : 0xFFFF).U16(listed ? cls : 11).U16(0);
  }
  return b;
}

TEST_F(FontMaps, FompResourcesForMacintoshSubtables) {
  // Arabic with language 32 (Farsi) uses 129; Japanese uses the two-byte 130.
  kolmtest::BigEndian twoByte;
  // The upper half of the version is the form, here 1. After the count come 12-byte records of
  // code, zero and two values, in ascending code order, with a one-byte code (0x42) beside a
  // two-byte one (0x8140).
  twoByte.U32(0x00010003).U32(2);
  twoByte.U16(0x42).U16(0).U32(0x3042).U32(0x3042);
  twoByte.U16(0x8140).U16(0).U32(0x3000).U32(0x3000);
  // Resource 128 maps the same byte 0x41 to a different value, 0x111. If the language were ignored
  // and 128 chosen for the Arabic subtable, glyph 2 would show 0x111 instead of 0x627.
  UseFomps({{128, OneByteFomp(0x00020002, 0x41, 0x111, 0x81)},
            {129, OneByteFomp(0x00020002, 0x41, 0x627, 0x82)},
            {130, twoByte}});
  Bytes cmap = Cmap({{1, 1, MacFormat0(0, {{0x42, 3}})}, {1, 4, MacFormat0(32, {{0x41, 2}})}});
  Font font(Tables(4, PostHeader(kV3), cmap));
  int32_t code = 0;
  KolmFontMapData* map = NewMap(font, 1, code);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(map->vChars[2], 0x627);
  EXPECT_EQ(map->unicodes[2], 0x627u);
  // The record's class 0x82 comes back as 0x02 under option 1, unlike the classes of a Unicode
  // cmap, which keep bit 0x80.
  EXPECT_EQ(map->classes[2], 0x02);
  EXPECT_EQ(map->vChars[3], 0x3042);
  EXPECT_EQ(map->classes[3], 11);  // form 1 has no classes
  EXPECT_EQ(map->vChars[0], -1);   // glyph 0 is never written
  Dispose(map);
}

TEST_F(FontMaps, FompOfAnUnknownFormFails) {
  // The upper half of the version is 3, a form the reader does not know. Unlike an absent 'fomp',
  // a present but unreadable one fails the map.
  UseFomps({{128, OneByteFomp(0x00030002, 0x41, 0x627, 0)}});
  Font font(Tables(4, PostHeader(kV3), Cmap({{1, 4, MacFormat0(0, {{0x41, 2}})}})));
  int32_t code = 0;
  EXPECT_EQ(NewMap(font, 0, code), nullptr);
  EXPECT_EQ(code, -53);
}

// A minimal-names 'fomp' 136: records sorted by name, fields at an even offset.
Bytes MinimalNames(const std::vector<std::tuple<std::string, uint16_t, int16_t>>& records) {
  kolmtest::BigEndian b;
  b.U32(0x00020001).U32(0);
  for (const auto& [name, unicode, vChar] : records) {
    b.Bytes(name).U8(0);
    // The name and its NUL are padded to an even length: "A" takes 2 bytes and needs no pad, "ab"
    // takes 3 and gets one. The fields after it fill 8 bytes, so the next record starts at an even
    // offset too. Records are written in the order given, so callers must pass them sorted.
    if ((name.size() + 1) % 2) b.U8(0);
    b.U16(unicode).U16(0).U16(uint16_t(vChar)).U8(0xFF).U8(0xFE);
  }
  return b;
}

TEST_F(FontMaps, MinimalMaps) {
  Font font(Tables(3, Post2({0, 36, 258}, {"zz"})));
  USNBlock usn;
  ClearUSN(&usn);
  // Null with status 0 means that no minimal map is available, so callers must test the pointer
  // and not just the code.
  EXPECT_EQ(KolmNewMinimalFontMap(font.get(), &usn), nullptr);  // no 'fomp' 136
  EXPECT_EQ(usn.code, 0);

  // Standard name index 36 is "A", and 258 is the font's own "zz". The "ab" record matches no
  // glyph and lies between them, so the search has to step past it.
  UseFomps({{136, MinimalNames({{"A", 0x41, 0x41}, {"ab", 0x62, 0x62}, {"zz", 0xE000, -2}})}});
  KolmFontMapData* map = KolmNewMinimalFontMap(font.get(), &usn);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(map->minimal, 1);
  EXPECT_EQ(map->classes, nullptr);
  EXPECT_EQ(map->unicodes[1], 0x41u);
  EXPECT_EQ(map->vChars[1], 0x41);
  EXPECT_EQ(map->unicodes[2], 0xE000u);
  EXPECT_EQ(map->vChars[2], -2);  // sign-extended, and kept out of the inverse table
  EXPECT_EQ(map->vCharLimit, 0x42u);
  EXPECT_EQ(map->glyphsByVChar[0x41], 1);
  Dispose(map);

  // A font that is not Roman-only is mapped from its cmaps; no classes are stored.
  Bytes cmap = Cmap({{0, 3, Format4({{0x41, 2}})}, {1, 1, MacFormat0(0, {})}});
  // The Japanese subtable is empty, yet its presence alone moves the font to the cmap path. Glyph
  // 1 is still named "A" but stays unmapped, which shows that names are not used there.
  Font japanese(Tables(3, Post2({0, 36, 258}, {"zz"}), cmap));
  map = KolmNewMinimalFontMap(japanese.get(), &usn);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->vChars[2], 0x41);
  EXPECT_EQ(map->vChars[1], -1);
  Dispose(map);
}

TEST_F(FontMaps, GlyphLookup) {
  KolmGlyphLookupResult result{};
  USNBlock usn;
  ClearUSN(&usn);
  KolmGlyphLookup("alef", &result, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(result.vChar, 0x627u);
  // An unknown name is an ordinary answer, not an error. The same result block is used again, so
  // found must be reset from the 1 left by the first lookup.
  KolmGlyphLookup("nothing", &result, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(result.found, 0);
}

// Every font of the test data, with the framework's own database.
TEST(FontMapsOfTestFonts, BuildWithoutError) {
  kolmtest::ScratchDir cache;
  kolm::platform::SetCacheFolder(cache.path());
  kolm::database::UnloadGlyphDatabase();
  int fonts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kolmtest::DataPath("fonts"))) {
    std::string ext = entry.path().extension().string();
    if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".dfont") continue;
    KolmFileRef ref = FileRef(entry.path().string());
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t count = 0;
    KolmFontList list = KolmFSRefToFontList(&ref, 1, &count, &usn);
    ASSERT_EQ(usn.code, 0) << entry.path();
    // A collection counts once for each font in it. The status is cleared between the two kinds of
    // map, so a failure is reported against the call that caused it.
    for (uint32_t i = 0; i < count; ++i, ++fonts) {
      KolmFontMapData* map = KolmNewFontMap(list[i].font, nullptr, 1, &usn);
      EXPECT_EQ(usn.code, 0) << entry.path() << " #" << i;
      EXPECT_NE(map, nullptr);
      KolmDisposeFontMap(map, &usn);
      ClearUSN(&usn);
      map = KolmNewMinimalFontMap(list[i].font, &usn);
      // A null minimal map is allowed here, so only the status is checked.
      EXPECT_EQ(usn.code, 0) << entry.path() << " #" << i;
      KolmDisposeFontMap(map, &usn);
      ClearUSN(&usn);
    }
    KolmDisposeFontList(list, count, &usn);
  }
  // Guards against an empty or misplaced data folder, with which the loop would pass without
  // testing anything.
  EXPECT_GT(fonts, 20);
  kolm::database::UnloadGlyphDatabase();
  kolm::platform::SetCacheFolder("");
}

TEST(LorvaneFontID, InstalledFontsAreFoundByUniqueName) {
  std::vector<kolm::platform::InstalledFont> installed = kolm::platform::ListInstalledFonts();
  // This points into the installed vector, which must stay unchanged while sans is in use.
  const kolm::platform::InstalledFont* sans = nullptr;
  for (const auto& f : installed)
    if (std::string_view(f.path).ends_with("/DejaVuSans.ttf")) sans = &f;
  if (!sans) GTEST_SKIP() << "DejaVuSans.ttf is not installed";
  KolmFileRef ref = FileRef(sans->path);
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle font = KolmNewFontFromFile(&ref, 1, &usn);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(KolmFontToLorvaneFontID(font, &usn), sans->id);
  EXPECT_EQ(usn.code, 0);
  KolmDisposeFont(font, 0, &usn);

  // A font without a unique name gets the default font's ID.
  kolmtest::BigEndian name;
  // One name record: the strings start at 18, which is 6 header bytes plus 12 for the record. Its
  // name ID is 1, the family name, with the two-byte string "A". The unique name is ID 3, so the
  // table is valid but lacks the one that is looked up.
  name.U16(0).U16(1).U16(18).U16(3).U16(1).U16(0x409).U16(1).U16(2).U16(0).U16(0x41);
  std::vector<kolmtest::SfntTable> tables = Tables(1, {});
  tables.push_back({kolmtest::Tag("name"), name});
  Font unnamed(tables);
  uint32_t fallback = KolmFontToLorvaneFontID(unnamed.get(), &usn);
  EXPECT_EQ(usn.code, 0);
  kolm::platform::InstalledFont found;
  // The fallback depends on the machine, so the test asks only that it belongs to some installed
  // font.
  EXPECT_TRUE(kolm::platform::FindInstalledFont(fallback, found));

  // Without a 'name' table the name call's failure is passed on.
  Font nameless(Tables(1, {}));
  EXPECT_EQ(KolmFontToLorvaneFontID(nameless.get(), &usn), 0u);
  EXPECT_NE(usn.code, 0);
}

}  // namespace
