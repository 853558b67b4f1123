// kolmaugment run as a program on copies of fonts: the usage, the choice of fonts, an XML ADD file
// whose glyphs FreeType and HarfBuzz then find through the new 'cmap' mappings, and failures that
// leave the font file as it was.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ft.h>
#include <hb.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AugmentMessages.h"
#include "GlyphAddListDTD.h"
#include "KolmAugment.h"
#include "KolmTags.h"
#include "ResourceFork.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

// KOLM_BINARY_DIR has to be a string literal supplied by the build, because the path is formed by
// joining adjacent literals.
const std::string kKolmaugment = KOLM_BINARY_DIR "/kolmaugment/kolmaugment";
// The tests on this font expect exact glyph numbers and counts (36 for "A", 6253 for the first new
// glyph), so another build of the font at this path can fail them with the tool unchanged.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Both spaces after "ERROR:" belong to the message. The tests append the font's name as it was
// given, then a full stop and a newline. As a char array it must be wrapped in std::string before
// a literal can be added to it.
constexpr char kAbort[] = "##### ERROR:  Aborting after failure to process ";

// The scratch folder is handed over as the run's folder, so tests name their files relative to it,
// and the messages they compare repeat those short names instead of a temporary path.
kolmtest::RunResult Augment(const kolmtest::ScratchDir& folder, const std::vector<std::string>& args) {
  kolmtest::RunOptions options;
  options.folder = folder.path();
  return kolmtest::RunProgram(kKolmaugment, args, options);
}

// It returns void because ASSERT_TRUE needs that. A failed write is recorded as fatal but leaves
// only this helper; the calling test goes on to its next statement. The text is written byte for
// byte, with no newline added.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end())));
}

// An XML ADD file with the internal DTD the coverage analyser writes.
std::string AddFile(const std::string& body) {
  // The declarations come from the shared header instead of being retyped, so the tests check
  // documents against the same document type as the code that includes it. The line holding
  // "<!DOCTYPE glyphAddList [" is searched for literally by the failure test, so the two must
  // change together.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<!DOCTYPE glyphAddList [\n" + std::string(kolm::xml::kGlyphAddListDeclarations) +
         "]>\n<glyphAddList>\n" + body + "</glyphAddList>\n";
}

// The two entries cover both ways to name a piece, by number (36, which is "A" in DejaVu Sans) and
// by glyph name, and both ranges of characters: U+E000 fits in 16 bits and U+1F600 does not.
const std::string kTwoGlyphs = AddFile(
    "<!-- A with acute, private use -->\n"
    "<newGlyph name=\"A_acute\" Unicode=\"U+E000\">\n"
    "  <pieceGlyph glyphRefID=\"36\"><position X=\"0\" Y=\"0\"/></pieceGlyph>\n"
    "  <pieceGlyph glyphRefID=\"acute\"><position X=\"200\" Y=\"300\"/></pieceGlyph>\n"
    "</newGlyph>\n"
    "<newGlyph name=\"smile\" Unicode=\"U+1F600\">\n"
    "  <pieceGlyph glyphRefID=\"O\"><position X=\"0\" Y=\"0\"/></pieceGlyph>\n"
    "</newGlyph>\n");

TEST(KolmAugment, UsageAndVersion) {
  kolmtest::ScratchDir folder;
  kolmtest::RunResult run = Augment(folder, {});
  EXPECT_EQ(run.status, 0);
  // Searching backwards from position 0 can match only at position 0, so a result of 0 means the
  // output starts with this text. The options listed after it are left unchecked.
  EXPECT_EQ(run.out.rfind("kolmaugment, version 1.1d1e5, KolmVersion 1.0.35\n"
                          "Usage:  kolmaugment [-acDhlvV] [-A XML ADD file] [-f Font name] [-j JIF] "
                          "[-m MIF] [-o progress output] fontfile\nOptions:\n",
                          0),
            0u)
      << run.out;
  EXPECT_TRUE(run.out.ends_with("\n\nNOTE:  If the font file has more than one font on it,\n"
                                "\teither the -a or -f options *must* be used\n"))
      << run.out;
}

// The fonts of a collection cannot be changed: the file is refused as read-only, whatever chooses
// among its fonts, and no choice is asked for first.
TEST(KolmAugment, CollectionIsRefusedAsReadOnly) {
  kolmtest::ScratchDir folder;
  const std::string font = kolmtest::CopyTestFont(folder, "TTC.ttc");
  const std::vector<uint8_t> before = kolmtest::ReadFile(font);
  // The first list spells out its type so that the type of the whole sequence can be deduced; the
  // plain braced lists after it then convert to the same type. Their first words differ
  // ("TTC.ttc", "-a", "-f"), which is why args[0] is enough to label a failure.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"TTC.ttc"}, {"-a", "TTC.ttc"}, {"-f", "Test TTF", "TTC.ttc"}}) {
    kolmtest::RunResult run = Augment(folder, args);
    EXPECT_EQ(run.status, 1) << args[0];
    // The whole of standard error is compared, so a list of fonts to choose from, as an unchosen
    // suitcase gets, would fail the test.
    EXPECT_EQ(run.err,
              "##### ERROR: An attempt was made to write to a font which was designated read-only.\n"
              "\tthe fonts of a collection cannot be changed\n" +
                  std::string(kAbort) + "TTC.ttc.\n")
        << args[0];
    EXPECT_EQ(kolmtest::ReadFile(font), before) << args[0];
  }
}

TEST(KolmAugment, NamesThatChooseNothingFail) {
  kolmtest::ScratchDir folder;
  kolmtest::CopyTestFont(folder, "TTC.ttc");
  kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "one.ttf");
  // The file holds a single font, yet a name that does not match it must still fail; the tool may
  // not fall back on the only font there.
  kolmtest::RunResult run = Augment(folder, {"-f", "Missing Face", "one.ttf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("'Missing Face'"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(kAbort), std::string::npos) << run.err;

  // The fonts of a collection are read-only: refused with its reason, the file as it was.
  WriteText(folder.File("add.xml"),
            AddFile("<newGlyph name=\"n\"><pieceGlyph glyphRefID=\"1\"><position X=\"0\" Y=\"0\"/>"
                    "</pieceGlyph></newGlyph>\n"));
  // The bytes are read just before the run, so the comparison afterwards covers this run alone.
  const std::vector<uint8_t> collection = kolmtest::ReadFile(folder.File("TTC.ttc"));
  // Here there is a valid change to make and every font is chosen, so the read-only rule is the
  // one thing left to stop the write.
  run = Augment(folder, {"-a", "-A", "add.xml", "TTC.ttc"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "##### ERROR: An attempt was made to write to a font which was designated read-only.\n"
                     "\tthe fonts of a collection cannot be changed\n" + std::string(kAbort) + "TTC.ttc.\n");
  EXPECT_EQ(kolmtest::ReadFile(folder.File("TTC.ttc")), collection);

  // A file in which no font opens.
  WriteText(folder.File("notes.ttf"), "not a font at all\n");
  run = Augment(folder, {"notes.ttf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "##### ERROR: This font is not a TrueType\u2122 font, and so the kolmaugment didn't "
                     "process it.\n" + std::string(kAbort) + "notes.ttf.\n");
}

// The glyph count in 'maxp' of an sfnt.
uint16_t GlyphCount(const std::vector<uint8_t>& sfnt) {
  // Numbers in an sfnt are big-endian. The table count is at byte 4, the directory starts at byte
  // 12, and each entry takes 16 bytes: a four-byte tag, then a checksum, an offset and a length.
  // The third entry (i = 2) thus starts at 12 + 32 = 44 and has its offset in bytes 52 to 55.
  // Reads through at() throw when the data is too short.
  const uint16_t tables = uint16_t(sfnt.at(4) << 8 | sfnt.at(5));
  for (size_t i = 0; i < tables; ++i) {
    const size_t entry = 12 + 16 * i;
    if (std::string(sfnt.begin() + entry, sfnt.begin() + entry + 4) != "maxp") continue;
    // Each high byte is widened before its shift; promoted only to int, a byte of 128 or more
    // shifted by 24 would reach the sign bit.
    const size_t at = size_t(sfnt.at(entry + 8)) << 24 | size_t(sfnt.at(entry + 9)) << 16 |
                      size_t(sfnt.at(entry + 10)) << 8 | sfnt.at(entry + 11);
    // The glyph count follows the table's four-byte version number.
    return uint16_t(sfnt.at(at + 4) << 8 | sfnt.at(at + 5));
  }
  // 0 stands for a font without 'maxp'; the caller's check that the first count is above 1 keeps
  // it from passing for a real count.
  return 0;
}

TEST(KolmAugment, EveryFontOfASuitcaseWithA) {
  kolmtest::ScratchDir folder;
  const std::vector<uint8_t> font = kolmtest::ReadFile(kolmtest::DataPath("fonts/TestGLYFOne.ttf"));
  const uint16_t before = GlyphCount(font);
  // The new glyph is built from glyph 1, so the font needs at least two glyphs.
  ASSERT_GT(before, 1);
  kolm::platform::ResourceMap map;
  // Both resources hold the same font under different ids, so one expected glyph count serves for
  // both.
  for (int16_t id : {128, 129}) {
    auto resource = std::make_unique<kolm::platform::Resource>();
    resource->type = kolm::tag::sfnt;
    resource->id = id;
    resource->data = font;
    map.resources.push_back(std::move(resource));
  }
  std::vector<uint8_t> fork;
  ASSERT_EQ(kolm::platform::BuildResourceFork(map, fork), kolm::platform::ForkStatus::kOk);
  // A .dfont keeps the resource fork's layout in the ordinary data of the file, so the fork is
  // written out as the file's whole content.
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("two.dfont"), fork));
  WriteText(folder.File("add.xml"),
            AddFile("<newGlyph name=\"twice\" Unicode=\"U+E001\"><pieceGlyph glyphRefID=\"1\">"
                    "<position X=\"0\" Y=\"0\"/></pieceGlyph></newGlyph>\n"));

  // Without -a or -f the fonts a suitcase holds are listed for a choice, the file as it was.
  const kolmtest::RunResult unchosen = Augment(folder, {"-A", "add.xml", "two.dfont"});
  // The start and the end of the message are checked separately; the names of the fonts, listed in
  // between, are not compared.
  EXPECT_EQ(unchosen.status, 1);
  EXPECT_TRUE(unchosen.err.starts_with(
      "##### ERROR: The font file has more than one font, and neither the -a nor -f option was used!\n"
      "Please use the -a option, or specify one of the following fonts with the -f option:\n"))
      << unchosen.err;
  EXPECT_TRUE(unchosen.err.ends_with(std::string(kAbort) + "two.dfont.\n")) << unchosen.err;
  // This also shows that the next run starts from the original suitcase.
  EXPECT_EQ(kolmtest::ReadFile(folder.File("two.dfont")), fork);
  kolmtest::RunResult run = Augment(folder, {"-a", "-A", "add.xml", "two.dfont"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<uint8_t> after = kolmtest::ReadFile(folder.File("two.dfont"));
  kolm::platform::ResourceMap changed;
  // The changed file is parsed anew, so the test also proves that the rewritten fork is still well
  // formed, with its offsets fitting the larger fonts.
  ASSERT_EQ(kolm::platform::ParseResourceMap(after.data(), after.size(), changed),
            kolm::platform::ForkStatus::kOk);
  int fonts = 0;
  for (const auto& resource : changed.resources) {
    if (resource->type != kolm::tag::sfnt) continue;
    ++fonts;
    // Exactly one glyph is added to each font. The resource id in the message tells which of the
    // two failed.
    EXPECT_EQ(GlyphCount(resource->data), before + 1) << resource->id;
  }
  // Without this count a suitcase that lost one or both fonts would pass, since the loop checks
  // only the resources it finds.
  EXPECT_EQ(fonts, 2);
}

// GoogleTest makes a new fixture object for each test, so every test has its own folder and its
// own copy of the font and may change it freely. before_ holds the bytes of the untouched copy.
class DejaVuCopy : public testing::Test {
 protected:
  void SetUp() override {
    // A missing font is a failure here, not a skip. A fatal failure in SetUp keeps the test body
    // from running.
    ASSERT_TRUE(std::filesystem::exists(kDejaVuSans));
    std::filesystem::copy_file(kDejaVuSans, font_);
    before_ = kolmtest::ReadFile(font_);
  }
  kolmtest::ScratchDir folder_;
  // Members are initialised in the order they are declared, so folder_ must stay above font_,
  // whose path is made from it.
  const std::string font_ = folder_.File("DejaVuSans.ttf");
  std::vector<uint8_t> before_;
};

// Each Unicode charmap's glyph for the character; 0 where a charmap does not map it.
std::vector<FT_UInt> GlyphsInUnicodeCharmaps(FT_Face face, FT_ULong character, std::vector<int>& formats) {
  // The result and formats run in parallel: entry i of both belongs to the same charmap. As a side
  // effect the face is left on the last Unicode charmap visited, so a caller that depends on the
  // current charmap must select one again.
  std::vector<FT_UInt> glyphs;
  // Callers pass the same vector to several calls; without the clear, old formats would stay in
  // front and the pairing by index would be wrong.
  formats.clear();
  for (int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap charmap = face->charmaps[i];
    if (charmap->encoding != FT_ENCODING_UNICODE) continue;
    FT_Set_Charmap(face, charmap);
    formats.push_back(int(FT_Get_CMap_Format(charmap)));
    glyphs.push_back(FT_Get_Char_Index(face, character));
  }
  return glyphs;
}

TEST_F(DejaVuCopy, XMLAddFileGlyphsAreMappedByName) {
  WriteText(folder_.File("add.xml"), kTwoGlyphs);
  kolmtest::RunResult run = Augment(folder_, {"-A", "add.xml", "DejaVuSans.ttf"});
  ASSERT_EQ(run.status, 0) << run.err;

  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  // The font is opened only after the tool has ended, so FreeType reads the finished file.
  ASSERT_EQ(FT_New_Face(library, font_.c_str(), 0, &face), 0);
  // The enabler adds a kashida of its own after the Add List's glyphs: DejaVu Sans has Arabic.
  EXPECT_EQ(face->num_glyphs, 6256);
  char name[64];
  // New glyphs are numbered in the order of the Add List after the font's own, which end at 6252.
  // The last name expected below has 30 characters, so the buffer of 64 holds it uncut.
  ASSERT_EQ(FT_Get_Glyph_Name(face, 6253, name, sizeof name), 0);
  EXPECT_STREQ(name, "A_acute");
  ASSERT_EQ(FT_Get_Glyph_Name(face, 6254, name, sizeof name), 0);
  EXPECT_STREQ(name, "smile");
  ASSERT_EQ(FT_Get_Glyph_Name(face, 6255, name, sizeof name), 0);
  EXPECT_STREQ(name, "kashidaautonosidebearingarabic");
  // FT_LOAD_NO_SCALE loads the outlines in font units, so no character size has to be set first.
  // Loading also makes FreeType resolve the pieces the new glyphs refer to.
  for (FT_UInt glyph : {6253u, 6254u}) EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE), 0);

  std::vector<int> formats;
  // U+E000 fits a 16-bit subtable, so all the Unicode charmaps must map it, whatever their format.
  for (FT_UInt glyph : GlyphsInUnicodeCharmaps(face, 0xE000, formats)) EXPECT_EQ(glyph, 6253u);
  std::vector<FT_UInt> smiles = GlyphsInUnicodeCharmaps(face, 0x1F600, formats);
  // A 16-bit subtable such as format 4 cannot hold U+1F600, so only format 12 is checked for it.
  // The flag keeps the test from passing when the font has no such subtable and the loop checks
  // nothing.
  bool sawFormat12 = false;
  for (size_t i = 0; i < smiles.size(); ++i) {
    if (formats[i] != 12) continue;
    sawFormat12 = true;
    EXPECT_EQ(smiles[i], 6254u);
  }
  EXPECT_TRUE(sawFormat12);
  // Not the low 16 bits of the smile.
  for (FT_UInt glyph : GlyphsInUnicodeCharmaps(face, 0xF600, formats)) EXPECT_NE(glyph, 6254u);

  // The calls above left the face on whichever Unicode charmap came last. HarfBuzz's FreeType
  // functions look characters up through the face's current charmap, so it is chosen again before
  // shaping.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // The referenced variant takes its own reference to the face, which hb_font_destroy gives back;
  // the face itself stays owned by the library.
  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_buffer_t* buffer = hb_buffer_create();
  // The temporary vector lives until the end of this statement, which is long enough because
  // HarfBuzz copies the characters into the buffer.
  hb_buffer_add_utf32(buffer, std::vector<uint32_t>{0xE000}.data(), 1, 0, 1);
  // Shaping needs a direction, and this fills it in, with script and language, from the buffer's
  // content.
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(font, buffer, nullptr, 0);
  unsigned length = 0;
  hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
  ASSERT_EQ(length, 1u);
  // After shaping, codepoint holds a glyph number and no longer the character.
  EXPECT_EQ(infos[0].codepoint, 6253u);
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  // Closing the library also closes the faces opened through it, so there is no separate
  // FT_Done_Face. It has to come after the HarfBuzz font, which still holds the face, is
  // destroyed.
  FT_Done_FreeType(library);
}

// Liberation Serif's Unicode subtables are all 16-bit: a new glyph for U+1F600 gives the font a
// subtable of the whole repertoire (Microsoft, encoding 10, format 12), as kolminspect -c writes
// one; fontTools finds the smile there, and every other character as the BMP subtable maps it.
TEST(KolmAugment, CharacterBeyondTheBMPGetsASubtableOfTheWholeRepertoire) {
  const std::string liberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
  ASSERT_TRUE(std::filesystem::exists(liberation));
  // The status is also non-zero when Python itself is missing, so both cases skip the test instead
  // of failing it.
  if (std::system("/usr/bin/python3 -c 'import fontTools.ttLib' 2>/dev/null") != 0) {
    GTEST_SKIP() << "fontTools is not installed";
  }
  kolmtest::ScratchDir folder;
  std::filesystem::copy_file(liberation, folder.File("serif.ttf"));
  WriteText(folder.File("add.xml"),
            AddFile("<newGlyph name=\"smile\" Unicode=\"U+1F600\"><pieceGlyph glyphRefID=\"O\">"
                    "<position X=\"0\" Y=\"0\"/></pieceGlyph></newGlyph>\n"));
  kolmtest::RunResult run = Augment(folder, {"-A", "add.xml", "serif.ttf"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The script prints the subtables as (platform, encoding, format), then the glyph for U+1F600 in
  // the full and in the BMP subtable, then whether the full one without the smile equals the BMP
  // one, with the latter's size. If the smile is missing, the del raises KeyError and the status
  // check below fails.
  run = kolmtest::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys\nfrom fontTools.ttLib import TTFont\n"
       "cmap = TTFont(sys.argv[1])['cmap']\n"
       "print(sorted((t.platformID, t.platEncID, t.format) for t in cmap.tables))\n"
       "full, bmp = cmap.getcmap(3, 10), cmap.getcmap(3, 1)\n"
       "print(full.cmap.get(0x1F600), bmp.cmap.get(0x1F600))\n"
       "rest = dict(full.cmap)\ndel rest[0x1F600]\nprint(rest == bmp.cmap, len(bmp.cmap))\n",
       folder.File("serif.ttf")});
  ASSERT_EQ(run.status, 0) << run.err;
  // Only (3, 10, 12) may map the smile; the BMP subtable answers None. With 2321 characters in the
  // BMP subtable, the full one has 2322.
  EXPECT_EQ(run.out,
            "[(0, 3, 4), (1, 0, 6), (3, 1, 4), (3, 10, 12)]\n"
            "smile None\n"
            "True 2321\n");
}

TEST_F(DejaVuCopy, VariationSequencesStayAsTheyAre) {
  // A subtable of variation sequences (Unicode encoding 5) maps no characters: the new mappings
  // go into the others, and it is kept.
  kolmtest::RunResult run = kolmtest::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys\n"
       "from fontTools.ttLib import TTFont\n"
       "from fontTools.ttLib.tables._c_m_a_p import CmapSubtable\n"
       "font = TTFont(sys.argv[1])\n"
       "sequences = CmapSubtable.newSubtable(14)\n"
       "sequences.platformID, sequences.platEncID, sequences.language = 0, 5, 0\n"
       "sequences.cmap, sequences.uvsDict = {}, {0xFE00: [(0x2229, None)]}\n"
       "font['cmap'].tables.append(sequences)\n"
       "font.save(sys.argv[1])\n",
       font_});
  ASSERT_EQ(run.status, 0) << run.err;
  WriteText(folder_.File("add.xml"), kTwoGlyphs);
  run = Augment(folder_, {"-A", "add.xml", "DejaVuSans.ttf"});
  ASSERT_EQ(run.status, 0) << run.err;
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, font_.c_str(), 0, &face), 0);
  // The lookup of a variation sequence falls back on the current Unicode charmap for a default
  // sequence, so that charmap must be selected first.
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  // FreeType returns 0 when the font has no subtable of sequences or the sequence is not in it, so
  // a non-zero glyph shows that the subtable was kept.
  EXPECT_NE(FT_Face_GetCharVariantIndex(face, 0x2229, 0xFE00), 0u);
  EXPECT_EQ(FT_Get_Char_Index(face, 0xE000), FT_Get_Name_Index(face, "A_acute"));
  FT_Done_FreeType(library);
}

TEST_F(DejaVuCopy, FailuresLeaveTheFontAsItWas) {
  WriteText(folder_.File("add.xml"), kTwoGlyphs);
  WriteText(folder_.File("noname.xml"),
            AddFile("<newGlyph><pieceGlyph glyphRefID=\"A\"><position X=\"0\" Y=\"0\"/></pieceGlyph></newGlyph>\n"));
  WriteText(folder_.File("bad.jif"), "Direction\tX\n\nTablePart\tFactors\n");
  WriteText(folder_.File("bad.mif"), "// broken\n\nType\tNoSuchType\nName\tBroken\n");
  WriteText(folder_.File("nopiece.xml"),
            AddFile("<newGlyph name=\"made\"><pieceGlyph glyphRefID=\"nosuchglyph\"><position X=\"0\" Y=\"0\"/>"
                    "</pieceGlyph></newGlyph>\n"));
  WriteText(folder_.File("badvalue.xml"),
            AddFile("<newGlyph name=\"n\" Unicode=\"U+ZZZZ\"><pieceGlyph glyphRefID=\"A\"><position X=\"0\" "
                    "Y=\"0\"/></pieceGlyph></newGlyph>\n"));
  // The newGlyph element is never closed, so the document is not well formed and fails before its
  // content or type can matter.
  WriteText(folder_.File("broken.xml"), "<glyphAddList><newGlyph name=\"n\"></glyphAddList>\n");
  // Values an Add List cannot hold, each in a file of its own named after the case.
  const std::string piece = "<pieceGlyph glyphRefID=\"A\"><position X=\"0\" Y=\"0\"/></pieceGlyph>";
  auto glyph = [](const std::string& pieces) { return "<newGlyph name=\"n\">" + pieces + "</newGlyph>\n"; };
  auto placed = [&glyph](const std::string& position, const std::string& scale = "") {
    return AddFile(glyph("<pieceGlyph glyphRefID=\"A\"><position " + position + "/>" + scale + "</pieceGlyph>"));
  };
  // This is the part of the message between the offending attribute and the rule it breaks; it
  // must agree with the names that the two lambdas above put into the document.
  const std::string where = " of the position of pieceGlyph glyphRefID=\"A\" of newGlyph name=\"n\": ";
  // The cases "12abc" and "1e3" start with digits and would pass a conversion that stops at the
  // first other character. 99999 and -32769 are whole numbers outside the signed 16-bit range, the
  // second by just one.
  const std::pair<std::string, std::string> values[] = {
      {"X=\"abc\" Y=\"0\"", "X=\"abc\"" + where + "an integer from -32768 to 32767"},
      {"X=\"\" Y=\"0\"", "X=\"\"" + where + "an integer from -32768 to 32767"},
      {"X=\"12abc\" Y=\"0\"", "X=\"12abc\"" + where + "an integer from -32768 to 32767"},
      {"X=\"0\" Y=\"1e3\"", "Y=\"1e3\"" + where + "an integer from -32768 to 32767"},
      {"X=\"99999\" Y=\"0\"", "X=\"99999\"" + where + "an integer from -32768 to 32767"},
      {"X=\"-32769\" Y=\"0\"", "X=\"-32769\"" + where + "an integer from -32768 to 32767"},
      {"X=\"0\" Y=\"0\" useZones=\"maybe\"", "useZones=\"maybe\"" + where + "yes or no"},
  };
  std::vector<std::pair<std::string, std::string>> refused;  // file, the message's second line
  for (const auto& [position, detail] : values) {
    refused.emplace_back(placed(position), detail);
  }
  // Scales are limited to what a signed 2.14 fixed-point number can hold: the highest is 32767 /
  // 16384 = 1.99993896484375, the lowest -2.
  refused.emplace_back(
      placed("X=\"0\" Y=\"0\"", "<scale><doubleScale value=\"5.0\"/></scale>"),
      "value=\"5.0\" of the doubleScale of pieceGlyph glyphRefID=\"A\" of newGlyph name=\"n\": a "
      "decimal number from -2 to 1.99993896484375");
  // X is valid and only Y is out of range, so the message must name the right one of the pair.
  refused.emplace_back(
      placed("X=\"0\" Y=\"0\"", "<scale><scalePair X=\"1.0\" Y=\"-2.5\"/></scale>"),
      "Y=\"-2.5\" of the scalePair of pieceGlyph glyphRefID=\"A\" of newGlyph name=\"n\": a "
      "decimal number from -2 to 1.99993896484375");
  // Five pieces are one more than the limit of four, and each is valid by itself, so the count
  // alone causes the refusal.
  refused.emplace_back(AddFile(glyph(piece + piece + piece + piece + piece)),
                       "newGlyph name=\"n\" has 5 pieces; a new glyph is made of 1 to 4");
  // What only the document type tells: an attribute it does not declare, a document type
  // outside the file.
  refused.emplace_back(placed("X=\"0\" Y=\"0\" Z=\"1\""),
                       "the document does not follow its document type: No declaration for "
                       "attribute Z of element position");
  std::string outside = AddFile(glyph(piece));
  // The text replaced is exactly 24 characters long, up to and including the bracket, so the
  // internal declarations after it stay in place. If the text were not found, replace would throw
  // std::out_of_range instead of leaving the document unchanged.
  outside.replace(outside.find("<!DOCTYPE glyphAddList ["), 24,
                  "<!DOCTYPE glyphAddList SYSTEM \"glyphAddList.dtd\" [");
  refused.emplace_back(outside,
                       "the document type names an outside file (glyphAddList.dtd), which is not read");
  struct Case {
    std::vector<std::string> args;
    std::string report;
    std::string log = "";  // a part of the log on standard output
  };
  const std::vector<Case> cases = {
      {{"-A", "noname.xml"}, "##### ERROR: An XML element was missing a required attribute.\n"},
      // The glyphs are added first; the Justification Input File's own message follows.
      {{"-A", "add.xml", "-j", "bad.jif"},
       "##### ERROR: The \"Direction\" line in the Justification Input File has something other than H or V.\n"},
      // The Morph Input File compiler's code is brought into the tool's list; the line at fault
      // and the file follow.
      {{"-m", "bad.mif"},
       "##### ERROR: A \"Type\" line in the Morph Input File was badly formatted.\n"
       "\tType\tNoSuchType, line 3, in " + folder_.File("bad.mif") + "\n"},
      // The adder's own message, with the entry and the piece.
      {{"-A", "nopiece.xml"},
       "##### ERROR: The specified glyph name doesn't exist in the font.\n"
       "\t\"nosuchglyph\" in entry 1 \"made\", piece 1\n"},
      {{"-A", "badvalue.xml"},
       "##### ERROR: There was an error in parsing the XML.\n\tUnicode=\"U+ZZZZ\" of newGlyph name=\"n\": U+ "
       "and hexadecimal digits, at most 10FFFF and no surrogate\n"},
      // A name that is not the font's, though the file holds one font.
      {{"-f", "No Such Font", "-c"},
       "##### ERROR:  Unable to find a match for name 'No Such Font'\n"
       "\tPlease use one of the following names with the -f parameter:\n\t'DejaVu Sans'\n"},
      // With -v the event-driven parser shows where the document goes wrong.
      {{"-v", "-A", "broken.xml"}, "##### ERROR: The system's XML parser could not parse the XML file.\n",
       "The high-level XML parse failed; switching to the low-level parser\n"
       "##### ERROR: XML parse failed!\n=====\n"},
  };
  // The fixed cases are copied so that the refused documents can be added and one loop can check
  // them all alike.
  std::vector<Case> all = cases;
  for (size_t i = 0; i < refused.size(); ++i) {
    // The number in the name is the position in refused, so a failure labelled refused3.xml leads
    // to the entry with index 3.
    const std::string file = "refused" + std::to_string(i) + ".xml";
    WriteText(folder_.File(file), refused[i].first);
    all.push_back({{"-A", file},
                   "##### ERROR: There was an error in parsing the XML.\n\t" + refused[i].second});
  }
  // All cases run on the same copy of the font. If one of them changed it, the byte comparison
  // would fail for that case and for the ones after it as well, so the first failure is the one to
  // look at.
  for (const Case& c : all) {
    std::vector<std::string> args = c.args;
    args.push_back("DejaVuSans.ttf");
    kolmtest::RunResult run = Augment(folder_, args);
    EXPECT_EQ(run.status, 1) << c.args.back();
    // The report may stand anywhere in standard error, while the aborting line must be the very
    // end of it.
    EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(c.log), std::string::npos) << run.out;
    EXPECT_TRUE(run.err.ends_with(std::string(kAbort) + "DejaVuSans.ttf.\n")) << run.err;
    EXPECT_EQ(kolmtest::ReadFile(font_), before_) << c.args.back();
  }
}

TEST_F(DejaVuCopy, ChecksKeepEveryPlatformsPostScriptName) {
  kolmtest::RunResult run = Augment(folder_, {"-c", "DejaVuSans.ttf"});
  ASSERT_EQ(run.status, 0) << run.err;
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, font_.c_str(), 0, &face), 0);
  std::vector<std::string> records;
  for (FT_UInt i = 0; i < FT_Get_Sfnt_Name_Count(face); ++i) {
    FT_SfntName name;
    // Name id 6 is the PostScript name, of which a font may hold one record for each platform.
    if (FT_Get_Sfnt_Name(face, i, &name) != 0 || name.name_id != 6) continue;
    std::string text;
    // The string is not null-terminated, so its length sets the bound. Windows records are
    // UTF-16BE, where each ASCII letter follows a zero byte; leaving out the zeros turns 00 44 00
    // 65 into "De", and the one-byte Macintosh record passes unchanged.
    for (FT_UInt k = 0; k < name.string_len; ++k)
      if (name.string[k]) text += char(name.string[k]);
    records.push_back(std::to_string(name.platform_id) + "," + std::to_string(name.encoding_id) + "," +
                      std::to_string(name.language_id) + " " + text);
  }
  // The fields are platform, encoding and language, so the two records are Macintosh Roman English
  // and Windows Unicode BMP with language 1033 (0x409), US English.
  EXPECT_EQ(records, (std::vector<std::string>{"1,0,0 DejaVuSans", "3,1,1033 DejaVuSans"}));
  EXPECT_STREQ(FT_Get_Postscript_Name(face), "DejaVuSans");
  FT_Done_FreeType(library);
}

TEST_F(DejaVuCopy, OptionFilesAreCheckedNotEmptied) {
  WriteText(folder_.File("kept.txt"), "left alone\n");
  // The file given to -e exists and can be opened, while the one given to -o is in a folder that
  // does not exist. The run must fail without having emptied the first.
  kolmtest::RunResult run = Augment(folder_, {"-e", "kept.txt", "-o", "no/such/folder/log.txt", "DejaVuSans.ttf"});
  EXPECT_EQ(run.status, 1);
  // The comparison is of the whole text, so no aborting line may follow: the run ends before it
  // starts on the font.
  EXPECT_EQ(run.err, "#### ERROR:  Cannot open log file \"no/such/folder/log.txt\"\n");
  EXPECT_EQ(kolmtest::ReadText(folder_.File("kept.txt")), "left alone\n");
  EXPECT_EQ(kolmtest::ReadFile(font_), before_);

  run = Augment(folder_, {"-x", "DejaVuSans.ttf"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "#### ERROR:  Unknown option: x\n");
}

TEST_F(DejaVuCopy, NewGlyphNotInTheFontFailsItsMapping) {
  uint32_t count = 0;
  USNBlock usn;
  // The error block is cleared before its first use because its code is read straight after the
  // call as the sign of success.
  ClearUSN(&usn);
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", font_.c_str());
  KolmFontList list = KolmFSSpecToFontList(&spec, 1, &count, &usn);
  ASSERT_EQ(usn.code, 0);
  std::vector<KolmCGEntry> entries;
  // Nothing is checked until the capture has ended: a fatal failure in between would leave the
  // test with standard error still redirected. Hence the result is kept in ok.
  testing::internal::CaptureStderr();
  // The first mapping names a glyph the font has, the second one it lacks, so the call must both
  // resolve and refuse within one list.
  const bool ok = kolmaugment::CheckNewMappings(list[0].font, {{"A", 0x41}, {"no_such_glyph", 0xE001}},
                                                entries, &usn);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(usn.code, kolmaugment::kAugmentNewCharacterWithoutGlyph);
  // The number in the message counts from 0: "A" is #0 and the missing glyph is #1.
  EXPECT_EQ(err, "##### ERROR:  New character #1 (U+E001) names the glyph \"no_such_glyph\", which the "
                 "font does not have!\n");
  // The mapping that was resolved is still delivered although the call fails, so a caller has to
  // go by the result and not by whether entries is empty.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].glyph, 36);
  // The code still holds the expected failure, so it is cleared before the same block is passed to
  // the next call.
  ClearUSN(&usn);
  KolmDisposeFontList(list, count, &usn);
}

}  // namespace
