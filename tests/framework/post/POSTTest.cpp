// Tests of 'post' glyph names: every version's names, the standard names, lookup handles, glyph
// references and the index-to-name handle.
#include <gtest/gtest.h>

#include <string>

#include "SfntFixture.h"
#include "TestSupport.h"

using namespace fixture;

namespace {

// Builds 'post' tables byte by byte, one helper per version, and checks the names read from them,
// the searches back from name to glyph and the two handles made to speed these up. Each table
// starts with the 32-byte header made here, zero except for its version. Tests of the table calls
// pass such bytes in a bare handle; tests of the lookups put them in a font with a glyph count
// and, where needed, a 'cmap'. Two results must be kept apart throughout: a glyph without a name,
// which is no error, and a broken table, which sets a code.
Bytes PostHeader(uint32_t version) {
  Bytes b;
  Put32(b, version);
  b.resize(32, 0);
  return b;
}

// A 2.0 table: one name index per glyph, then the custom strings.
Bytes Post2(const std::vector<uint16_t>& indices, const std::vector<std::string>& strings) {
  Bytes b = PostHeader(0x00020000);
  Put16(b, uint32_t(indices.size()));
  // Indexes below 258 are standard names; 258 and up count into the strings, so 259 means the
  // second string.
  for (uint16_t i : indices) Put16(b, i);
  for (const std::string& s : strings) {
    // Each string is preceded by its length in one byte, so a test string can have at most 255
    // characters.
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
  }
  return b;
}

// Version 4.0 stores no count. The number of codes follows from the table length, (length - 32) /
// 2.
Bytes Post4(const std::vector<uint16_t>& codes) {
  Bytes b = PostHeader(0x00040000);
  for (uint16_t c : codes) Put16(b, c);
  return b;
}

// Each byte is a signed distance from the glyph's own index to its standard name. With offsets 0,
// 2, -1, glyph 1 gets 1 + 2 = 3, which is "space".
Bytes Post25(const std::vector<int8_t>& offsets) {
  Bytes b = PostHeader(0x00028000);
  Put16(b, uint32_t(offsets.size()));
  for (int8_t o : offsets) b.push_back(uint8_t(o));
  return b;
}

// The caller owns the handle and must dispose it. The copy relies on the allocation having
// succeeded.
KmemHandle NewHandleCopy(const Bytes& b) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = KmemNewHandle(uint32_t(b.size()), &usn);
  std::memcpy(*h, b.data(), b.size());
  return h;
}

// The name of a glyph in a 'post' table, with the status code.
std::string NameOf(const Bytes& post, uint16_t glyph, int32_t& code) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = NewHandleCopy(post);
  // Filled beforehand so that an empty result proves the call cleared the buffer, on failures too.
  char name[256] = "junk";
  KolmFindPSGlyphNameFromTable(h, glyph, name, &usn);
  // Taken before the dispose call, which is given the same status block.
  code = usn.code;
  KmemDisposeHandle(h, &usn);
  return name;
}

uint16_t GlyphOf(const Bytes& post, const char* name) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = NewHandleCopy(post);
  uint16_t g = KolmFindGlyphIndexFromPSTable(h, name, &usn);
  // A name that is not in the table gives 0xFFFF and must not set a code, so this holds for the
  // failing searches too.
  EXPECT_EQ(usn.code, 0);
  KmemDisposeHandle(h, &usn);
  return g;
}

TEST(PostStandardNames, SortedSearchAgreesWithTheStandardOrder) {
  USNBlock usn;
  ClearUSN(&usn);
  // Going from index to name and back must return the same index, which fails if the order used
  // for searching loses or misplaces one of the 258 names.
  for (uint16_t i = 0; i < 258; ++i) {
    const char* name = KolmStandard258IndexToName(i, &usn);
    EXPECT_LE(std::strlen(name), 16u);
    EXPECT_EQ(KolmStandard258NameToIndex(name, &usn), i) << name;
  }
  EXPECT_EQ(KolmStandard258NameToIndex("space", &usn), 3);
  // Trailing blanks are ignored. An empty name, one longer than the longest standard name and a
  // "uni" value all give -1 without an error.
  EXPECT_EQ(KolmStandard258NameToIndex("space  ", &usn), 3);
  EXPECT_EQ(KolmStandard258NameToIndex("", &usn), -1);
  EXPECT_EQ(KolmStandard258NameToIndex("nonmarkingreturnx", &usn), -1);
  EXPECT_EQ(KolmStandard258NameToIndex("uni0041", &usn), -1);
  EXPECT_STREQ(KolmStandard258IndexToName(257, &usn), "dcroat");
  EXPECT_EQ(usn.code, 0);
}

TEST(PostNames, ByVersion) {
  struct Case {
    const char* what;
    Bytes post;
    uint16_t glyph;
    const char* name;
    int32_t code;
  };
  // Glyph 3 has index 259, so it takes string 259 - 258 = 1, "beta". Glyph 4 has index 300 and
  // would need string 42 of a table that holds two, hence -58 below.
  Bytes v2 = Post2({0, 258, 3, 259, 300}, {"alpha.sc", "beta"});
  for (const Case& c : std::vector<Case>{
           {"1.0 standard", PostHeader(0x00010000), 257, "dcroat", 0},
           {"1.0 beyond", PostHeader(0x00010000), 258, "", -37},
           {"2.0 standard", v2, 2, "space", 0},
           {"2.0 custom", v2, 3, "beta", 0},
           {"2.0 beyond numGlyphs", v2, 5, "", -182},
           {"2.0 string beyond the table", v2, 4, "", -58},
           {"2.5", Post25({0, 2, -1}), 1, "space", 0},
           {"2.5 outside the standard names", Post25({-5}), 0, "", -58},
           {"2.5 beyond 257", Post25({0}), 258, "", -183},
           {"3.0", PostHeader(0x00030000), 7, "", 0},
           {"4.0", Post4({0x00A9, 0x0041}), 0, "post4_00A9", 0},
           {"4.0 beyond its codes", Post4({0x00A9}), 1, "", -184}}) {
    int32_t code = 0;
    EXPECT_EQ(NameOf(c.post, c.glyph, code), c.name) << c.what;
    EXPECT_EQ(code, c.code) << c.what;
  }
}

TEST(PostNames, NameToGlyph) {
  // Glyph 3 stores "space" as a custom string; glyph 5 uses the standard index: 5 wins.
  // "dup" is used by glyphs 2 and 4: the lower one is found.
  Bytes v2 = Post2({0, 258, 259, 258 + 2, 259, 3}, {"alpha", "dup", "space"});
  EXPECT_EQ(GlyphOf(v2, "space"), 5);
  EXPECT_EQ(GlyphOf(v2, "dup"), 2);
  EXPECT_EQ(GlyphOf(v2, "alpha"), 1);
  EXPECT_EQ(GlyphOf(v2, "gamma"), 0xFFFF);
  // "A" is standard name 36, and in version 1.0 the glyph index is the standard index.
  EXPECT_EQ(GlyphOf(PostHeader(0x00010000), "A"), 36);
  EXPECT_EQ(GlyphOf(PostHeader(0x00010000), "alpha"), 0xFFFF);
  // The part after "post4_" is read as a hex value, so letter case and leading zeros do not
  // matter. The "uni" form is not read this way.
  EXPECT_EQ(GlyphOf(Post4({0x1234, 0x00A9}), "post4_a9"), 1);
  EXPECT_EQ(GlyphOf(Post4({0x1234, 0x00A9}), "post4_00A9"), 1);
  EXPECT_EQ(GlyphOf(Post4({0x00A9}), "uni00A9"), 0xFFFF);
  EXPECT_EQ(GlyphOf(PostHeader(0x00030000), "A"), 0xFFFF);
}

TEST(PostNames, GlyphNameCount) {
  USNBlock usn;
  ClearUSN(&usn);
  // Versions 1.0 and 2.5 report 258 whatever the table holds, even with a single offset. 2.0 uses
  // its stored count, and four codes in 4.0 give (40 - 32) / 2 = 4.
  for (auto [post, count] : std::vector<std::pair<Bytes, uint16_t>>{
           {PostHeader(0x00010000), 258}, {Post25({0}), 258}, {Post2({0, 1, 2}, {}), 3},
           {PostHeader(0x00030000), 0}, {Post4({1, 2, 3, 4}), 4}}) {
    KmemHandle h = NewHandleCopy(post);
    EXPECT_EQ(KolmPostTableGlyphNameCount(h, &usn), count);
    KmemDisposeHandle(h, &usn);
  }
}

// A font of glyphCount glyphs with the given 'post' (none when empty) and a Unicode 'cmap'.
Bytes FontWith(uint16_t glyphCount, const Bytes& post, const Bytes& cmap = {}) {
  std::vector<Table> tables = {{"maxp", Maxp(glyphCount)}};
  // Leaving the table out, rather than adding an empty one, lets tests cover a font that has no
  // 'post' at all.
  if (!post.empty()) tables.push_back({"post", post});
  if (!cmap.empty()) tables.push_back({"cmap", cmap});
  return MakeSfnt(tables);
}

TEST(PostLookup, KeepsTheLowestGlyphOfADuplicatedName) {
  // The glyphs are named .notdef, dup, ab, dup, A, ab. Glyphs 3 and 5 repeat earlier names and get
  // no entry of their own, which leaves four.
  MemoryFont font(FontWith(6, Post2({0, 258, 259, 258, 36, 259}, {"dup", "ab"})));
  USNBlock usn;
  ClearUSN(&usn);
  KolmPostLookupHandle lookup = KolmNewPostLookupHandle(font.get(), &usn);
  ASSERT_TRUE(lookup);
  uint32_t count;
  // The handle begins with the entry count as a 32-bit number in memory order; copying it out
  // avoids any question of alignment.
  std::memcpy(&count, *lookup, 4);
  EXPECT_EQ(count, 4u);  // .notdef, dup, ab, A
  EXPECT_EQ(KolmFindGlyphFromPostLookup(lookup, "dup", &usn), 1);
  EXPECT_EQ(KolmFindGlyphFromPostLookup(lookup, "ab", &usn), 2);
  EXPECT_EQ(KolmFindGlyphFromPostLookup(lookup, "A", &usn), 4);
  EXPECT_EQ(KolmFindGlyphFromPostLookup(lookup, "ab  ", &usn), 2);  // trailing blanks
  EXPECT_EQ(KolmFindGlyphFromPostLookup(lookup, ".notdefxy", &usn), 0xFFFF);  // longer than w
  EXPECT_EQ(KolmFindGlyphFromPostLookup(lookup, "zz", &usn), 0xFFFF);
  EXPECT_EQ(KolmConvertGlyphNameNumberFast(lookup, "ab", 1, &usn), 2);
  EXPECT_EQ(usn.code, 0);
  KolmDisposePostLookupHandle(lookup, &usn);
}

TEST(PostLookup, Version1And25AreConverted) {
  // The font has 300 glyphs but version 1.0 names only the first 258, so the last one that can be
  // found is 257.
  MemoryFont v1(FontWith(300, PostHeader(0x00010000)));
  // Offset 2 twice gives glyph 1 the name 3, "space", and glyph 2 the name 4, "exclam".
  MemoryFont v25(FontWith(3, Post25({0, 2, 2})));
  USNBlock usn;
  ClearUSN(&usn);
  KolmPostLookupHandle a = KolmNewPostLookupHandle(v1.get(), &usn);
  KolmPostLookupHandle b = KolmNewPostLookupHandle(v25.get(), &usn);
  EXPECT_EQ(KolmFindGlyphFromPostLookup(a, "dcroat", &usn), 257);
  EXPECT_EQ(KolmFindGlyphFromPostLookup(b, "exclam", &usn), 2);
  EXPECT_EQ(KolmFindGlyphFromPostLookup(b, "space", &usn), 1);
  EXPECT_EQ(usn.code, 0);
  KolmDisposePostLookupHandle(a, &usn);
  KolmDisposePostLookupHandle(b, &usn);
}

TEST(PostLookup, NoHandleWithoutNamesToSort) {
  // No table, a table without names, and one with codes instead of names. All give a null handle
  // and status 0, so callers must expect null without an error.
  for (const Bytes& post : {Bytes{}, PostHeader(0x00030000), Post4({0x41})}) {
    MemoryFont font(FontWith(2, post));
    USNBlock usn;
    ClearUSN(&usn);
    KolmPostLookupHandle lookup = KolmNewPostLookupHandle(font.get(), &usn);
    EXPECT_EQ(lookup, nullptr);
    EXPECT_EQ(usn.code, 0);
    // The calls accept the null handle and simply find nothing. The plain search answers 0xFFFF
    // and sets no code, while the conversion answers glyph 0 with -24.
    EXPECT_EQ(KolmFindGlyphFromPostLookup(lookup, "A", &usn), 0xFFFF);
    EXPECT_EQ(KolmConvertGlyphNameNumberFast(lookup, "A", 1, &usn), 0);
    EXPECT_EQ(usn.code, -24);
  }
}

Bytes UnicodeCmap(bool withUTF32) {
  std::vector<Encoding> encodings;
  Bytes format4;  // U+0041 -> glyph 3
  // A format 4 subtable of 32 bytes with two segments. The delta 3 - 0x41 is 0xFFC2 in 16 bits,
  // and 0x41 + 0xFFC2 wraps round to 3. The closing segment 0xFFFF has delta 1 and so wraps to
  // glyph 0.
  for (uint32_t v : {4u, 32u, 0u, 4u, 4u, 1u, 0u, 0x41u, 0xFFFFu, 0u, 0x41u, 0xFFFFu,
                     uint32_t(uint16_t(3 - 0x41)), 1u, 0u, 0u})
    Put16(format4, v);
  encodings.push_back({3, 1, format4});
  if (withUTF32) {
    Bytes format12;  // U+10041 -> glyph 4
    // The first value holds format 12 and a reserved zero together. The length is 16 bytes of
    // header and 12 for the one group, 28 in all.
    for (uint32_t v : {0x000C0000u, 28u, 0u, 1u, 0x10041u, 0x10041u, 4u}) Put32(format12, v);
    encodings.push_back({3, 10, format12});
  }
  return MakeCmap(encodings);
}

// One reference text with the glyph and code it must give. A null extra means that the text
// attached to the error is not checked.
struct Reference {
  const char* text;
  uint8_t namesAllowed;
  uint16_t glyph;
  int32_t code;
  const char* extra;
};

void ExpectReferences(KmemHandle font, const std::vector<Reference>& cases) {
  for (const Reference& r : cases) {
    // A new status block for each case, so an expected error does not carry over into the next.
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmConvertGlyphNameNumber(font, r.text, r.namesAllowed, &usn), r.glyph) << r.text;
    EXPECT_EQ(usn.code, r.code) << r.text;
    if (r.extra) {
      EXPECT_STREQ(reinterpret_cast<char*>(usn.extraText + 1), r.extra) << r.text;
    }
  }
}

TEST(PostReferences, NumbersNamesAndUnicodeValues) {
  MemoryFont font(FontWith(5, Post2({0, 258, 36, 3, 4}, {"alpha"}), UnicodeCmap(false)));
  // Numbers are checked against 16 bits and not against the font: 65535 passes although there are
  // five glyphs, and 65536 gives -22. "U+" without digits is treated as a name. A value the 'cmap'
  // does not map, such as U+0042, gives glyph 0 without an error.
  ExpectReferences(font.get(), {{"65535", 0, 65535, 0, nullptr},
                                {"7", 0, 7, 0, nullptr},
                                {"65536", 1, 0, -22, nullptr},
                                {"12abc", 1, 0, -8, "12abc"},
                                {"alpha", 1, 1, 0, nullptr},
                                {"alpha", 0, 0, -23, nullptr},
                                {"omega", 1, 0, -24, "omega"},
                                {"U+", 1, 0, -24, "U+"},
                                {"u+0041", 1, 3, 0, nullptr},
                                {"U+0042", 1, 0, 0, nullptr},
                                // Cut to 16 bits this would be U+0041: it is refused instead.
                                {"U+10041", 1, 0, -22, nullptr}});
}

TEST(PostReferences, ScalarsBeyondTheBMPGoThroughAUTF32Subtable) {
  MemoryFont font(FontWith(5, Post2({0, 1, 2, 3, 4}, {}), UnicodeCmap(true)));
  // The format 12 subtable maps only U+10041. U+0041 must still reach glyph 3, which only the
  // format 4 subtable provides.
  ExpectReferences(font.get(), {{"U+10041", 1, 4, 0, nullptr}, {"U+0041", 1, 3, 0, nullptr}});
}

TEST(PostReferences, UnicodeValueWithoutUnicodeCmap) {
  // A format 0 subtable: format 0, length 0x0106 = 262, language 0, then 256 glyph bytes, all set
  // to 1. It does map 0x41, but as a Macintosh code, so a Unicode value must give -71 rather than
  // glyph 1.
  Bytes macRoman = {0, 0, 1, 6, 0, 0};
  macRoman.resize(262, 1);
  MemoryFont font(FontWith(5, Post2({0, 1, 2, 3, 4}, {}), MakeCmap({{1, 0, macRoman}})));
  ExpectReferences(font.get(), {{"U+0041", 1, 0, -71, nullptr}});
}

TEST(PostIndexToName, HoldsEveryGlyphsName) {
  MemoryFont font(FontWith(4, Post2({0, 258, 36, 258}, {"alpha"})));
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = KolmNewPostIndexToNameHandle(font.get(), &usn);
  ASSERT_TRUE(h);
  Bytes b = HandleBytes(h);
  ASSERT_EQ(Get32(b, 0), 4u);
  // 28 is 8 + 4 * 5: the strings start after two leading words and five offsets, one more than
  // there are glyphs.
  EXPECT_EQ(Get32(b, 4), 12u + 16);
  std::vector<std::string> names;
  // Offsets count from the start of the handle and the strings end in a zero byte, so each can be
  // read in place.
  for (uint32_t g = 0; g < 4; ++g) names.emplace_back(reinterpret_cast<const char*>(b.data() + Get32(b, 8 + 4 * g)));
  EXPECT_EQ(names, (std::vector<std::string>{".notdef", "alpha", "A", "alpha"}));
  // The extra offset after the last glyph marks the end of the strings, which is also the end of
  // the handle.
  EXPECT_EQ(Get32(b, 8 + 4 * 4), b.size());
  KmemDisposeHandle(h, &usn);

  // A string that repeats a standard name still names its own glyph.
  MemoryFont repeated(FontWith(3, Post2({36, 258, 258}, {"A"})));
  h = KolmNewPostIndexToNameHandle(repeated.get(), &usn);
  ASSERT_TRUE(h);
  b = HandleBytes(h);
  names.clear();
  for (uint32_t g = 0; g < 3; ++g) names.emplace_back(reinterpret_cast<const char*>(b.data() + Get32(b, 8 + 4 * g)));
  EXPECT_EQ(names, (std::vector<std::string>{"A", "A", "A"}));
  // Glyphs with equal names share one stored string.
  EXPECT_EQ(Get32(b, 8 + 4 * 1), Get32(b, 8 + 4 * 2));
  KmemDisposeHandle(h, &usn);

  // The font has five glyphs and the table names four. Nothing is built then, as some glyph would
  // have no entry; a 3.0 table also gives null, but with status 0.
  MemoryFont mismatch(FontWith(5, Post2({0, 258, 36, 258}, {"alpha"})));
  EXPECT_EQ(KolmNewPostIndexToNameHandle(mismatch.get(), &usn), nullptr);
  EXPECT_EQ(usn.code, -58);
  ClearUSN(&usn);
  MemoryFont v3(FontWith(4, PostHeader(0x00030000)));
  EXPECT_EQ(KolmNewPostIndexToNameHandle(v3.get(), &usn), nullptr);
  EXPECT_EQ(usn.code, 0);
}

TEST(PostGlyphName, FromTheFont) {
  MemoryFont font(FontWith(3, Post2({0, 258, 36}, {"alpha"})));
  // A font without a 'post' table: asking for a name gives an empty string, searching for one
  // gives 0xFFFF, and neither sets a code.
  MemoryFont bare(FontWith(3, {}));
  USNBlock usn;
  ClearUSN(&usn);
  char name[256];
  KolmGetGlyphName(font.get(), 1, name, &usn);
  EXPECT_STREQ(name, "alpha");
  EXPECT_EQ(KolmFindGlyphIndexFromPSName(font.get(), "A", &usn), 2);
  KolmGetGlyphName(bare.get(), 1, name, &usn);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(KolmFindGlyphIndexFromPSName(bare.get(), "A", &usn), 0xFFFF);
  EXPECT_EQ(usn.code, 0);
}

TEST(PostGlyphName, AppendedAsText) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle post = NewHandleCopy(Post2({0, 258}, {"alpha"}));
  KmemHandle v3 = NewHandleCopy(PostHeader(0x00030000));
  FTBHandle ftb = NewFTBHandle(64, &usn);
  // Where the table has a name for the glyph the name is written. The 3.0 table has none, so the
  // next call writes the number 1, and without a table the number 42 is written. The blanks stand
  // only between items in the result.
  FTBAppendKolmGlyphcode(ftb, 1, post, 1, &usn);
  FTBAppendKolmGlyphcode(ftb, 1, v3, 1, &usn);
  FTBAppendKolmGlyphcode(ftb, 42, nullptr, 0, &usn);
  ASSERT_EQ(usn.code, 0);
  KmemHandle text = FTBConvertToHandle(ftb, &usn);
  Bytes b = HandleBytes(text);
  EXPECT_EQ(std::string(b.begin(), b.end()), "alpha 1 42");
  KmemDisposeHandle(text, &usn);
  KmemDisposeHandle(post, &usn);
  KmemDisposeHandle(v3, &usn);
}

TEST(PostFont, EveryTestFontsNamesRead) {
  int fonts = ForEachFont(kolmtest::DataPath("fonts"), [](KmemHandle font, const std::string& file) {
    USNBlock usn;
    ClearUSN(&usn);
    KmemHandle post = KolmGetFontTableHandle(font, Tag("post"), nullptr, &usn);
    // A font without this table is skipped, but ForEachFont may still count it.
    if (!post) return;
    uint16_t names = KolmPostTableGlyphNameCount(post, &usn);
    char name[256];
    for (uint32_t g = 0; g < names; ++g) {
      KolmFindPSGlyphNameFromTable(post, uint16_t(g), name, &usn);
      // A fatal failure leaves only this function, so it ends the check of this font and not the
      // run over the others.
      ASSERT_EQ(usn.code, 0) << file << " glyph " << g;
      // Names of 2.5 tables are not searched; every other version finds the name again.
      if (name[0] && Get32(HandleBytes(post), 0) != 0x00028000) {
        // Not an equality, because a name used by several glyphs is found at the lowest of them.
        EXPECT_LE(KolmFindGlyphIndexFromPSTable(post, name, &usn), g) << name;
      }
    }
    // May be null for tables without names to sort, which is why only the status is checked.
    KolmPostLookupHandle lookup = KolmNewPostLookupHandle(font, &usn);
    EXPECT_EQ(usn.code, 0) << file;
    KolmDisposePostLookupHandle(lookup, &usn);
    KmemDisposeHandle(post, &usn);
  });
  EXPECT_GT(fonts, 30);
}

}  // namespace
