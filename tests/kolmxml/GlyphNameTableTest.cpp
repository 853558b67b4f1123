// The glyph-name table of the dumps gives every glyph the name, and the failure, that the
// framework's own lookup gives it, for each 'post' format and for damaged format 2.0 tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlyphNameTable.h"
#include "PostFixture.h"

namespace {

using postfixture::Bytes;

struct NameCase {
  const char* what;
  uint16_t glyphs;  // in 'maxp'
  Bytes post;       // empty: no 'post' table
};

Bytes Post4(const std::vector<uint16_t>& codes) {
  Bytes table = postfixture::PostHeader(0x00040000);
  for (uint16_t code : codes) {
    table.push_back(uint8_t(code >> 8));
    table.push_back(uint8_t(code));
  }
  return table;
}

std::vector<NameCase> Cases() {
  return {
      {"format 2.0", 4, postfixture::Post2({0, 260, 258, 3}, {"alpha", "beta", "gamma"})},
      // Glyphs of one name share its place in the index.
      {"format 2.0, names repeated", 6, postfixture::Post2({0, 0, 258, 258, 3, 0}, {"a"})},
      // The index refuses a table whose count differs from the font's; each glyph is then
      // named alone, and the glyphs past the table's count fail as they do alone.
      {"format 2.0, more names than glyphs", 3, postfixture::Post2({0, 258, 259, 1}, {"a", "b"})},
      {"format 2.0, fewer names than glyphs", 5, postfixture::Post2({0, 258}, {"a"})},
      {"format 2.0, an index past the strings", 3, postfixture::Post2({0, 258, 262}, {"a"})},
      {"format 1.0", 300, postfixture::PostHeader(0x00010000)},
      {"format 3.0", 3, postfixture::PostHeader(0x00030000)},
      {"format 4.0", 3, Post4({0x41, 0xF001})},
      {"no 'post'", 3, {}},
  };
}

TEST(KolmxmlGlyphNameTable, NamesEveryGlyphAsTheFrameworkLookupDoes) {
  for (const NameCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    postfixture::Font font(postfixture::Tables(c.glyphs, c.post));
    ASSERT_NE(font.get(), nullptr);
    USNBlock usn;
    ClearUSN(&usn);
    kolmxml::GlyphNameTable names;
    ASSERT_TRUE(names.Open(font.get(), &usn));
    EXPECT_EQ(names.HasPost(), !c.post.empty());
    for (uint32_t glyph = 0; glyph < c.glyphs + 2u; ++glyph) {
      USNBlock alone, indexed;
      ClearUSN(&alone);
      ClearUSN(&indexed);
      char expected[256] = "";
      KolmFindPSGlyphNameFromTable(names.Post(), uint16_t(glyph), expected, &alone);
      std::string name;
      bool named = names.Name(uint16_t(glyph), name, &indexed);
      EXPECT_EQ(indexed.code, alone.code) << "glyph " << glyph;
      EXPECT_EQ(named, alone.code == 0) << "glyph " << glyph;
      EXPECT_EQ(name, expected) << "glyph " << glyph;
    }
  }
}

TEST(KolmxmlGlyphNameTable, Format2NamesComeFromTheTable) {
  postfixture::Font font(
      postfixture::Tables(4, postfixture::Post2({0, 260, 258, 3}, {"alpha", "beta", "gamma"})));
  USNBlock usn;
  ClearUSN(&usn);
  kolmxml::GlyphNameTable names;
  ASSERT_TRUE(names.Open(font.get(), &usn));
  EXPECT_TRUE(names.HoldsNames());
  std::vector<std::string> got;
  for (uint16_t glyph = 0; glyph < 4; ++glyph) {
    std::string name;
    ASSERT_TRUE(names.Name(glyph, name, &usn));
    got.push_back(name);
  }
  EXPECT_EQ(got, (std::vector<std::string>{".notdef", "gamma", "alpha", "space"}));
}

}  // namespace
