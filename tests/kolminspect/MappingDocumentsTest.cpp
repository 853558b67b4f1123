// kolminspect's 'cmap' and 'post' documents on real fonts and on fonts made in code: the whole
// Unicode mapping (every subtable, the characters beyond the BMP), one glyph per character and
// one name per glyph, and the subtables that map no characters or map them many to one; checked
// through the kolmxml fuse with FreeType and kolmcheck.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <array>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "InspectFixtures.h"
#include "RunProgram.h"

namespace {

using inspecttest::RunInspect;
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Every Unicode or other charmap of the font as FreeType reads it: (platform, encoding) to the
// pairs it maps.
std::map<std::pair<int, int>, std::map<FT_ULong, FT_UInt>> Charmaps(const std::string& path) {
  std::map<std::pair<int, int>, std::map<FT_ULong, FT_UInt>> out;
  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0) return out;
  if (FT_New_Face(library, path.c_str(), 0, &face) == 0) {
    for (int i = 0; i < face->num_charmaps; ++i) {
      FT_CharMap charmap = face->charmaps[i];
      FT_Set_Charmap(face, charmap);
      auto& pairs = out[{charmap->platform_id, charmap->encoding_id}];
      FT_UInt glyph = 0;
      for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
           code = FT_Get_Next_Char(face, code, &glyph))
        pairs[code] = glyph;
    }
  }
  FT_Done_FreeType(library);
  return out;
}

// The ASCII characters of a UTF-16BE text (the coverage map's labels among them).
std::string AsciiOf(const std::vector<uint8_t>& text) {
  std::string ascii;
  for (size_t i = 1; i < text.size(); i += 2)
    if (text[i - 1] == 0 && text[i] < 0x80) ascii += char(text[i]);
  return ascii;
}

TEST(MappingDocuments, UpdatedCmapFusedBackKeepsEveryCharacter) {
  kolmtest::ScratchDir folder;
  std::filesystem::copy_file(kDejaVuSans, folder.File("font.ttf"));
  kolmtest::RunResult run = RunInspect(folder, {"-c", "c.xml", "-u", "u.txt", "font.ttf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The README's fuse, into a copy.
  std::filesystem::copy_file(kDejaVuSans, folder.File("copy.ttf"));
  run = kolmtest::RunKolmxml(folder, {"-t", "cmap", "-d", "c.xml", "copy.ttf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const auto before = Charmaps(kDejaVuSans), after = Charmaps(folder.File("copy.ttf"));
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(after, before);
  // The characters beyond the BMP are in the document, and their rows in the coverage map.
  const std::string document = kolmtest::ReadText(folder.File("c.xml"));
  EXPECT_FALSE(inspecttest::LinesWith(document, "<map charValue=\"0x10300\"").empty());
  EXPECT_NE(AsciiOf(kolmtest::ReadFile(folder.File("u.txt"))).find("U+10300-U+1030F"), std::string::npos);
}

// A font of the glyphs named, glyph 1 mapped from U+03A9, with a 'head'.
inspecttest::Tables NamedGlyphs(const std::vector<std::string>& names) {
  inspecttest::Tables tables = postfixture::Tables(
      uint16_t(names.size()), inspecttest::Post2Names(names),
      postfixture::Cmap({{0, 3, postfixture::Format4({{0x03A9, 1}})}}));
  tables.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  return tables;
}

TEST(MappingDocuments, GlyphNameCmapMapsEachCharacterOnce) {
  kolmtest::ScratchDir folder;
  const std::string font = inspecttest::WriteFont(
      folder, "names.ttf",
      NamedGlyphs({".notdef", "Omega", "uni2126", "Ohm", "uni00B5", "mu", "uni4E00", "u1F600", "uniD800"}));
  kolmtest::RunResult run = RunInspect(folder, {"-C", "C.xml", "names.ttf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  std::vector<std::string> pairs;
  for (const std::string& line : inspecttest::LinesWith(kolmtest::ReadText(folder.File("C.xml")), "<map ")) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, std::regex("charValue=\"(\\w+)\".*glyphName=\"([^\"]*)\"")));
    pairs.push_back(match[1].str() + " " + match[2].str());
  }
  // A name that carries its value claims it first (whether or not the glyph-name database knows
  // it); "Ohm" finds U+2126 taken; "mu" takes its second character; a surrogate is none.
  EXPECT_EQ(pairs, (std::vector<std::string>{"0x03A9 Omega", "0x2126 uni2126", "0x00B5 uni00B5",
                                             "0x03BC mu", "0x4E00 uni4E00", "0x1F600 u1F600"}));
}

TEST(MappingDocuments, PostDocumentGivesEachGlyphItsOwnName) {
  // Glyph 1 maps U+03A9, whose preferred name "Omega" glyph 2 already has.
  kolmtest::ScratchDir folder;
  const std::string fixture = inspecttest::WriteFont(folder, "omega.ttf", NamedGlyphs({".notdef", "uni03A9", "Omega"}));
  std::filesystem::copy_file(kDejaVuSans, folder.File("dejavu.ttf"));
  for (const std::string font : {"omega.ttf", "dejavu.ttf"}) {
    kolmtest::RunResult run = RunInspect(folder, {"-p", "p.xml", font});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    std::map<std::string, int> uses;
    for (const std::string& line : inspecttest::LinesWith(kolmtest::ReadText(folder.File("p.xml")), "NameString=")) {
      std::smatch match;
      ASSERT_TRUE(std::regex_search(line, match, std::regex("NameString=\"([^\"]*)\"")));
      EXPECT_EQ(++uses[match[1].str()], 1) << font << " " << match[1].str();
    }
    run = kolmtest::RunKolmxml(folder, {"-t", "post", "-d", "p.xml", font});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    run = kolmtest::RunProgram(KOLM_BINARY_DIR "/kolmcheck/kolmcheck", {"-t", "post", folder.File(font)});
    EXPECT_EQ(run.out.find("isn't unique"), std::string::npos) << font << "\n" << run.out;
  }
}

// A format 12 or 13 subtable of the groups (first code, last code, glyph).
postfixture::Bytes GroupSubtable(uint16_t format, const std::vector<std::array<uint32_t, 3>>& groups) {
  kolmtest::BigEndian b;
  b.U16(format).U16(0).U32(uint32_t(16 + 12 * groups.size())).U32(0).U32(uint32_t(groups.size()));
  for (const auto& group : groups) b.U32(group[0]).U32(group[1]).U32(group[2]);
  return b;
}

TEST(MappingDocuments, ManyToOneAndVariationSubtables) {
  kolmtest::ScratchDir folder;
  // The only Unicode subtable maps many characters to one glyph.
  inspecttest::Tables lastResort = postfixture::Tables(
      3, inspecttest::Post2Names({".notdef", "latin", "smileys"}),
      postfixture::Cmap({{0, 6, GroupSubtable(13, {{0x41, 0x5A, 1}, {0x1F600, 0x1F64F, 2}})}}));
  lastResort.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  inspecttest::WriteFont(folder, "manytoone.ttf", lastResort);
  // A subtable of variation sequences (format 14, none recorded) beside the mapping.
  const postfixture::Bytes sequences = kolmtest::BigEndian().U16(14).U32(10).U32(0);
  inspecttest::Tables variations = postfixture::Tables(
      2, inspecttest::Post2Names({".notdef", "A"}),
      postfixture::Cmap({{0, 3, postfixture::Format4({{0x41, 1}})}, {0, 5, sequences}}));
  variations.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  inspecttest::WriteFont(folder, "variations.ttf", variations);

  kolmtest::RunResult run = RunInspect(folder, {"-c", "c.xml", "-u", "u.txt", "manytoone.ttf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The subtable stays out of the document (the fuse keeps it as it is); the map shows its rows.
  EXPECT_TRUE(inspecttest::LinesWith(kolmtest::ReadText(folder.File("c.xml")), "<map ").empty());
  const std::string labels = AsciiOf(kolmtest::ReadFile(folder.File("u.txt")));
  for (const char* row : {"U+0040-U+004F", "U+0050-U+005F", "U+1F600-U+1F60F", "U+1F640-U+1F64F"})
    EXPECT_NE(labels.find(row), std::string::npos) << row;
  run = RunInspect(folder, {"-M", "-c", "c.xml", "variations.ttf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(inspecttest::LinesWith(kolmtest::ReadText(folder.File("c.xml")), "<map ").size(), 1u);
}

// A character beyond the BMP added to a font whose only 32-bit Unicode subtable is of format 13:
// that subtable stays out of the document and cannot take it, so the font gets a subtable of the
// whole repertoire, and the many-to-one subtable stays as it was.
TEST(MappingDocuments, AddedCharacterBesideAManyToOneSubtable) {
  kolmtest::ScratchDir folder;
  inspecttest::Tables tables = postfixture::Tables(
      4, inspecttest::Post2Names({".notdef", "A", "smileys", "u1F680"}),
      postfixture::Cmap({{0, 6, GroupSubtable(13, {{0x1F600, 0x1F64F, 2}})},
                         {3, 1, postfixture::Format4({{0x41, 1}})}}));
  tables.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  inspecttest::WriteFont(folder, "font.ttf", tables);
  // -n: the unencoded glyph named u1F680 is given its character.
  kolmtest::RunResult run = RunInspect(folder, {"-n", "-c", "c.xml", "font.ttf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  run = kolmtest::RunKolmxml(folder, {"-t", "cmap", "-d", "c.xml", "font.ttf"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("format 13 'cmap' subtable (platformID 0, scriptID 6) cannot be described "
                         "by the document and is kept as it is"),
            std::string::npos)
      << run.err;
  // The fused font's subtables as kolmxml reads them back: the BMP one as it was, and the
  // analysis's mapping (the many-to-one subtable's, which it reads) with the added character in
  // Microsoft's full-repertoire encoding.
  const std::string dump = kolmtest::RunKolmxml(folder, {"-t", "cmap", "font.ttf"}).out;
  const size_t full = dump.find("scriptID=\"10\"");
  ASSERT_NE(full, std::string::npos) << dump;
  const std::string fullSubtable = dump.substr(full, dump.find("</cmapSubtable>", full) - full);
  for (const char* line : {"<map charValue=\"0x1F600\" glyphRefID=\"2\"/>",
                           "<map charValue=\"0x1F680\" glyphRefID=\"3\"/>"})
    EXPECT_NE(fullSubtable.find(line), std::string::npos) << line << "\n" << dump;
  EXPECT_EQ(inspecttest::LinesWith(dump, "<map ").size(), 1u + 80u + 1u) << dump;
}

}  // namespace
