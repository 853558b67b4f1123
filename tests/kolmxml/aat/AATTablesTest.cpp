// End-to-end tests of the AAT tables with their own document forms ('feat', 'prop', 'kern', 'bsln', 'just'): the built kolmxml
// run on small fonts made in code and on copies of the test fonts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AatFixtures.h"
#include "FontTestSupport.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::BaselineTable;
using kolmtest::BigEndian;
using kolmtest::JustTable;
using kolmtest::RunResult;
using kolmtest::Tag;

// Runs the built kolmxml on small fonts and checks how AAT tables turn into XML and back. Dump
// writes one table of a font to a document, and Fuse stores a document into the font file itself,
// so tests that fuse take the table or file bytes first and compare afterwards. The 'feat' and
// 'prop' tests go both ways; the 'kern', 'bsln' and 'just' tests only dump. Fonts are built in
// code or copied into a scratch folder, which keeps the originals out of reach of a fuse. Failure
// tests expect status 1 and a message, which may come on either output stream.
RunResult Dump(const kolmtest::ScratchDir& folder, const std::string& tag, const std::string& font,
               const std::string& document, std::vector<std::string> options = {}) {
  options.insert(options.end(), {"-t", tag, "-o", document, font});
  return kolmtest::RunKolmxml(folder, options);
}

// Changes the font in place, so a caller that wants to compare must read the old bytes before
// calling.
RunResult Fuse(const kolmtest::ScratchDir& folder, const std::string& tag, const std::string& font,
               const std::string& document) {
  return kolmtest::RunKolmxml(folder, {"-t", tag, "-d", document, font});
}

// Reads a big-endian number. Each byte is widened before it is shifted, because a byte of 0x80 or
// more shifted by 24 would not fit in a signed int. The caller must make sure that four bytes are
// there.
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The bytes of a table of a single-font file (empty when there is none).
Bytes TableOfFile(const std::string& path, uint32_t tag) {
  Bytes font = kolmtest::ReadFile(path);
  // The table count is at byte 4, and 16-byte directory entries start at byte 12. In an entry the
  // tag comes first, the offset is at 8 and the length at 12, so the second entry's offset is read
  // at 12 + 16 + 8 = 36.
  for (uint32_t i = 0; i < U16(font, 4); ++i) {
    size_t entry = 12 + 16 * i;
    if (U32(font, entry) != tag) continue;
    uint32_t offset = U32(font, entry + 8), length = U32(font, entry + 12);
    return Bytes(font.begin() + offset, font.begin() + offset + length);
  }
  return {};
}

// A font of glyphCount glyphs (with a nameless 'post') holding the extra table.
std::string WriteFont(const kolmtest::ScratchDir& folder, const std::string& name, uint32_t tag,
                      const Bytes& table, uint16_t glyphCount = 4) {
  std::string path = folder.File(name);
  // EXPECT and not ASSERT, because a fatal gtest assertion can be used only in a function that
  // returns void. The path is returned even if the write failed.
  EXPECT_TRUE(kolmtest::WriteFile(
      path, kolmtest::BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)},
                                 {Tag("maxp"), kolmtest::MaxpTable(glyphCount)},
                                 {Tag("post"), BigEndian().U32(0x00030000).Zeros(28)},
                                 {tag, table}})));
  return path;
}

// The document without its date line, which changes from run to run.
std::string Undated(const std::string& path) {
  std::string text = kolmtest::ReadText(path);
  size_t at = text.find("\tData generated");
  // Erases up to the newline but not the newline itself, so the documents keep the same number of
  // lines. A document without the date line is returned whole.
  if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
  return text;
}

void WriteText(const std::string& path, const std::string& text) {
  // A failed assertion leaves only this helper. The test that called it carries on, though it is
  // marked as failed.
  ASSERT_TRUE(kolmtest::WriteFile(path, Bytes(text.begin(), text.end())));
}

// ---- 'feat' ----

const uint32_t kFeat = Tag("feat");

// A feature table of one feature (type 3, two settings) with the flags given.
Bytes OneFeature(uint16_t flags, uint16_t settingName = 300) {
  // The header and the single feature record take 12 bytes each, which is why the settings offset
  // is 24. Two settings of 4 bytes follow, so the whole table is 32 bytes long.
  return BigEndian()
      .U32(0x00010000).U16(1).U16(0).U32(0)
      .U16(3).U16(2).U32(24).U16(flags).U16(260)
      .U16(0).U16(261)
      .U16(1).U16(settingName);
}

std::string FeatDocument(const std::string& tableAttributes, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<featTable " + tableAttributes + ">\n" +
         body + "</featTable>\n";
}

// The settingCount written here matches the selectors that follow, so an element from this helper
// raises no count warning. With no selectors it is an empty feature with a count of 0.
std::string FeatureElement(int type, int selectors) {
  std::string text = "<featType type=\"" + std::to_string(type) + "\" settingCount=\"" +
                     std::to_string(selectors) + "\" isExclusive=\"NO\" nameIndex=\"256\">\n";
  for (int s = 0; s < selectors; ++s) {
    text += "<featSelector selector=\"" + std::to_string(s) + "\" nameIndex=\"257\" />\n";
  }
  return text + "</featType>\n";
}

TEST(FeatTable, EmptyTableDumpsStartAndEndTagsAlsoUnderUTF16Option) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", kFeat, BigEndian().U32(0x00010000).Zeros(8));
  RunResult result = Dump(folder, "feat", font, folder.File("f.xml"), {"-U"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string text = kolmtest::ReadText(folder.File("f.xml"));
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // document begins with the UTF-8 declaration even though -U was given.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n", 0), 0u);
  EXPECT_NE(text.find("<featTable versionMajor=\"1\" versionMinor=\"0\" featureCount=\"0\">\n"
                      "</featTable>\n\n"),
            std::string::npos);
}

TEST(FeatTable, RoundTripsByteIdentical) {
  kolmtest::ScratchDir folder;
  // The canonical test font, and flags with exclusivity and a default index; a setting name
  // index above 32767 dumps as a negative number.
  std::vector<std::string> fonts = {kolmtest::CopyTestFont(folder, "aat-feat.ttf"),
                                    WriteFont(folder, "f.ttf", kFeat, OneFeature(0xC001, 0x8001))};
  for (const std::string& font : fonts) {
    // The document is fused into the same font it came from, so equal bytes mean that nothing was
    // lost in the text and that the stored layout matches the original one.
    Bytes before = TableOfFile(font, kFeat);
    ASSERT_EQ(Dump(folder, "feat", font, folder.File("f.xml")).status, 0) << font;
    ASSERT_EQ(Fuse(folder, "feat", font, folder.File("f.xml")).status, 0) << font;
    EXPECT_EQ(TableOfFile(font, kFeat), before) << font;
  }
  // Both fonts used the same document name, so this is the second font's. Its flags C001 give the
  // exclusive setting in the top bit and the default index 1 in the low byte; the name index
  // 0x8001 is 32769, or -32767 as a signed 16-bit number.
  std::string text = kolmtest::ReadText(folder.File("f.xml"));
  EXPECT_NE(text.find("flags=\"C001\" isExclusive=\"YES\" defaultSelector=\"1\" nameIndex=\"260\">"),
            std::string::npos);
  EXPECT_NE(text.find("<featSelector selector=\"1\" nameIndex=\"-32767\" />"), std::string::npos);
}

// Feature and setting names are escaped like every other text of a document, so that it stays
// well formed and fuses back.
TEST(FeatTable, NamesAreEscaped) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("f.ttf");
  // The name table supplies the three identifiers that OneFeature refers to: 260 for the feature,
  // 261 for setting 0 and 262 for setting 1. Without these strings the dump would have no text to
  // escape.
  ASSERT_TRUE(kolmtest::WriteFile(
      path, kolmtest::BuildSfnt({{Tag("feat"), OneFeature(0, 262)},
                                 {Tag("head"), kolmtest::HeadTable(1000)},
                                 {Tag("maxp"), kolmtest::MaxpTable(4)},
                                 {Tag("name"), kolmtest::NameTable({{1, 0, 0, 260, "Ligatures & <Forms>"},
                                                                    {1, 0, 0, 261, "\"On\""},
                                                                    {1, 0, 0, 262, "A&B"}})},
                                 {Tag("post"), BigEndian().U32(0x00030000).Zeros(28)}})));
  const Bytes before = TableOfFile(path, kFeat);
  ASSERT_EQ(Dump(folder, "feat", path, folder.File("f.xml")).status, 0);
  const std::string text = kolmtest::ReadText(folder.File("f.xml"));
  EXPECT_NE(text.find("nameIndex=\"260\" name=\"Ligatures &amp; &lt;Forms&gt;\">"), std::string::npos) << text;
  EXPECT_NE(text.find("nameIndex=\"261\" name=\"&quot;On&quot;\" />"), std::string::npos) << text;
  EXPECT_NE(text.find("nameIndex=\"262\" name=\"A&amp;B\" />"), std::string::npos) << text;
  // Fusing parses the document again, so an unescaped ampersand or quote would fail here even if
  // the text checks above were loosened.
  RunResult fuse = Fuse(folder, "feat", path, folder.File("f.xml"));
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(TableOfFile(path, kFeat), before);
}

// The table is rebuilt from the elements and not from the counts and flags written in the
// document. The mismatched counts only warn, so the status stays 0.
TEST(FeatTable, FuseRecomputesFlagsAndOffsetsInDocumentOrder) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", kFeat, OneFeature(0));
  // featureCount 5 over three features warns and stores three; settingCount 1 over two
  // selectors warns and stores two; the features keep the order 5, 1, 2.
  WriteText(folder.File("f.xml"),
            FeatDocument("versionMajor=\"1\" versionMinor=\"0\" featureCount=\"5\"",
                         "<featType type=\"5\" settingCount=\"1\" isExclusive=\"yes\" "
                         "defaultSelector=\"0\" flags=\"FFFF\" nameIndex=\"256\">\n"
                         "<featSelector selector=\"7\" nameIndex=\"257\" />\n"
                         "<featSelector selector=\"9\" nameIndex=\"258\" />\n</featType>\n" +
                             FeatureElement(1, 1) + FeatureElement(2, 0)));
  RunResult result = Fuse(folder, "feat", font, folder.File("f.xml"));
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("### WARNING:  The actual number of features in a fused 'feat' table "
                            "(3) is different from the number in the XML source (5);\t\tthe former "
                            "will be used!\n"),
            std::string::npos);
  EXPECT_NE(result.err.find("selectors in a fused 'feat' table (2) is different from the number "
                            "in the XML source (1)"),
            std::string::npos);
  // Offsets follow from the document order. Three records end at 12 + 3 * 12 = 48, feature 5 has
  // two settings and ends at 56, and feature 1 has one and ends at 60. Feature 2 has none but
  // still gets the offset 60. The document's flags of FFFF are dropped in favour of 0x8000 from
  // isExclusive.
  Bytes expected = BigEndian()
                       .U32(0x00010000).U16(3).U16(0).U32(0)
                       // a default index of 0 sets no default flag
                       .U16(5).U16(2).U32(48).U16(0x8000).U16(256)
                       .U16(1).U16(1).U32(56).U16(0).U16(256)
                       .U16(2).U16(0).U32(60).U16(0).U16(256)
                       .U16(7).U16(257).U16(9).U16(258)
                       .U16(0).U16(257);
  EXPECT_EQ(TableOfFile(font, kFeat), expected);
}

TEST(FeatTable, FailuresLeaveTheFontUnchanged) {
  // The name of the case is printed when a check fails; the message needs to be only a part of the
  // output.
  struct Case {
    const char* what;
    std::string document;
    const char* message;
  };
  const std::string version = "versionMajor=\"1\" versionMinor=\"0\" featureCount=\"1\"";
  const std::vector<Case> cases = {
      {"wrong version",
       FeatDocument("versionMajor=\"2\" versionMinor=\"0\" featureCount=\"1\"", FeatureElement(1, 1)),
       "##### ERROR:  The version for the 'feat' table was incorrect."},
      {"stray selector", FeatDocument(version, "<featSelector selector=\"1\" nameIndex=\"2\" />\n"),
       "A bad token occurred in XML data."},
      {"nested table",
       FeatDocument(version, std::string("<featType type=\"1\" settingCount=\"1\" isExclusive=\"NO\" "
                                             "nameIndex=\"256\">\n") +
                                 "<featTable " + version + " />\n</featType>\n"),
       "A bad token occurred in XML data."},
      // The count is for the reader and may be left out; the version may not.
      {"missing versionMinor", FeatDocument("versionMajor=\"1\" featureCount=\"1\"", FeatureElement(1, 1)),
       "An error occurred when parsing XML data. (line 2: featTable lacks versionMinor (an integer "
       "from 0 to 65535))"},
      {"another root", "<?xml version=\"1.0\" ?>\n<propTable />\n",
       "A bad token occurred in XML data."},
  };
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", kFeat, OneFeature(0x8000));
  // The whole file is compared, not just the table, so a refused fuse may not touch the directory
  // or any other table either.
  Bytes before = kolmtest::ReadFile(font);
  // All cases share one font. That works only because each refused fuse leaves it as it was, so
  // the order of the cases does not matter.
  for (const Case& c : cases) {
    WriteText(folder.File("f.xml"), c.document);
    RunResult result = Fuse(folder, "feat", font, folder.File("f.xml"));
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_NE((result.out + result.err).find(c.message), std::string::npos)
        << c.what << "\n" << result.out << result.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.what;
  }
}

TEST(FeatTable, DumpRefusesRecordsAndSettingsPastTheTable) {
  // Each table stops short at a different level. The first has 8 of the 12 header bytes. The
  // second announces two records, which need 12 + 24 = 36 bytes, and has 24.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"short header", BigEndian().U32(0x00010000).U16(0).U16(0)},
      {"records past the table", BigEndian().U32(0x00010000).U16(2).Zeros(6).Zeros(12)},
      {"settings past the table", [] {
         Bytes table = OneFeature(0);
         // Leaves 30 of 32 bytes, so the second setting keeps its number but loses its name index.
         table.resize(table.size() - 2);
         return table;
       }()},
  };
  for (const auto& [what, table] : cases) {
    kolmtest::ScratchDir folder;
    std::string font = WriteFont(folder, "f.ttf", kFeat, table);
    RunResult result = Dump(folder, "feat", font, folder.File("f.xml"));
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_NE((result.out + result.err).find("The font's 'feat' table was malformed."),
              std::string::npos)
        << what << "\n" << result.out << result.err;
  }
}

// ---- 'prop' ----

const uint32_t kProp = Tag("prop");

// A 'prop' table (version 2.0 unless another is given) with a format-0 lookup of the words given.
Bytes PropTable(uint16_t base, const std::vector<uint16_t>& words, uint32_t version = 0x00020000) {
  BigEndian table;
  // The lookup format ends a 10-byte header, and one word per glyph follows from glyph 0. A
  // format-0 lookup has no count of its own, so callers give the font as many glyphs as there are
  // words.
  table.U32(version).U16(1).U16(base).U16(0);
  for (uint16_t word : words) table.U16(word);
  return table;
}

TEST(PropTable, DumpFuseDumpGivesTheSameDocument) {
  kolmtest::ScratchDir folder;
  // Glyph 10's mirror is 8 below it (distance field 8), glyph 2's 7 above; the default
  // floats, so a fuse that stores a zero default lists every glyph.
  std::vector<uint16_t> words(12, 0x8000);
  // The top bit means floating, 0x1000 a mirror, and the next four bits hold a signed distance.
  // The bits 1000 are -8, so glyph 10 points to glyph 2. The low five bits are the class, here 10,
  // written as WS.
  words[10] = 0x9800 | 0x000A;
  // The distance bits 0111 are +7, so glyph 2 points to glyph 9. Glyph 10's mirror is glyph 2, but
  // the reverse need not hold, as each glyph stores its own distance.
  words[2] = 0x9700 | 0x0001;
  // The bits 0x2000 and 0x0080 are hangsRight and attachesRight. The floating bit is clear, so
  // this glyph differs from the table's own default too.
  words[5] = 0x2080;
  std::vector<std::string> fonts = {kolmtest::CopyTestFont(folder, "prop-sample.ttf"),
                                    WriteFont(folder, "m.ttf", kProp, PropTable(0x8000, words), 12)};
  for (const std::string& font : fonts) {
    // -v adds each listed glyph's whole word, so equal documents mean equal words.
    RunResult first = Dump(folder, "prop", font, folder.File("1.xml"), {"-v"});
    ASSERT_EQ(first.status, 0) << font << first.err;
    RunResult fuse = Fuse(folder, "prop", font, folder.File("1.xml"));
    ASSERT_EQ(fuse.status, 0) << font << fuse.out << fuse.err;
    ASSERT_EQ(Dump(folder, "prop", font, folder.File("2.xml"), {"-v"}).status, 0) << font;
    std::string again = Undated(folder.File("2.xml"));
    // The default entry after a fuse has every property off and class L, whatever default the
    // table had before.
    EXPECT_NE(again.find("<glyphProps glyphRefID=\"-1\" floats=\"NO\" hangsLeft=\"NO\" "
                         "hangsRight=\"NO\" attachesRight=\"NO\" directionalityClass=\"L\" />"),
              std::string::npos);
    // Only the sample font can be compared as a whole. The second font began with a floating
    // default, and the fuse replaces that with zero, so its second document lists glyphs that the
    // first one left out.
    if (font == fonts[0]) { EXPECT_EQ(again, Undated(folder.File("1.xml"))); }
  }
  // The loop ended with the font made here, so this is its second document, written after the
  // fuse.
  std::string text = Undated(folder.File("2.xml"));
  EXPECT_NE(text.find("<glyphProps glyphRefID=\"10\" rawData=\"980A\" floats=\"YES\" "
                      "mirrors=\"YES\" mirrorGlyphRefID=\"2\" directionalityClass=\"WS\" />"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("<glyphProps glyphRefID=\"2\" rawData=\"9701\" floats=\"YES\" "
                      "mirrors=\"YES\" mirrorGlyphRefID=\"9\" directionalityClass=\"R\" />"),
            std::string::npos);
  EXPECT_NE(text.find("<glyphProps glyphRefID=\"5\" rawData=\"2080\" hangsRight=\"YES\" "
                      "attachesRight=\"YES\" />"),
            std::string::npos);
}

// The class field of a 3.0 table is five bits: classes 12 to 18 by their tags, a reserved class
// by its number, and every one fuses back to the same table.
TEST(PropTable, EveryDirectionalityClassRoundTrips) {
  kolmtest::ScratchDir folder;
  std::vector<uint16_t> words;
  // Glyph and class numbers agree from 0 to 18, so each expected line can be worked out from the
  // glyph number alone. Glyphs 19 and 20 then carry the reserved classes 25 and 31.
  for (uint16_t c = 0; c <= 18; ++c) words.push_back(c);
  words.push_back(25);
  words.push_back(0x8000 | 31);
  std::string font =
      WriteFont(folder, "p.ttf", kProp, PropTable(0, words, 0x00030000), uint16_t(words.size()));
  const Bytes before = TableOfFile(font, kProp);
  ASSERT_EQ(Dump(folder, "prop", font, folder.File("p.xml")).status, 0);
  const std::string text = kolmtest::ReadText(folder.File("p.xml"));
  const char* const tags[] = {"R",  "AL", "EN",  "ES",  "ET",  "AN",  "CS",  "B",  "S",
                              "WS", "ON", "LRE", "LRO", "RLE", "RLO", "PDF", "NSM", "BN"};
  // Starts at 1 because glyph 0 holds the default word 0 and is not expected in the list. Class 0
  // has no place in the tag array, hence the index glyph - 1: glyph 17 takes tags[16], NSM.
  for (uint16_t glyph = 1; glyph <= 18; ++glyph) {
    EXPECT_NE(text.find("<glyphProps glyphRefID=\"" + std::to_string(glyph) + "\" directionalityClass=\"" +
                        tags[glyph - 1] + "\" />"),
              std::string::npos)
        << glyph << "\n" << text;
  }
  EXPECT_NE(text.find("<glyphProps glyphRefID=\"19\" directionalityClass=\"25\" />"), std::string::npos);
  // Class 31 fills all five bits and the floating bit is set beside it, so a mask of the wrong
  // width would show up here.
  EXPECT_NE(text.find("<glyphProps glyphRefID=\"20\" floats=\"YES\" directionalityClass=\"31\" />"),
            std::string::npos);
  RunResult fuse = Fuse(folder, "prop", font, folder.File("p.xml"));
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(TableOfFile(font, kProp), before);
}

// The version and the properties of the font's 'prop' table as fontTools reads them: the version,
// then "name=word" for every glyph of the lookup.
std::string FontToolsProp(const std::string& font) {
  // An independent reader checks the stored table, so a mistake shared by kolmxml's own dump and
  // fuse can't hide. Glyphs come out sorted by name, with the words in decimal.
  RunResult read = kolmtest::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys\nfrom fontTools.ttLib import TTFont\n"
       "t = TTFont(sys.argv[1])['prop'].table\n"
       "print(t.Version, ' '.join('%s=%d' % item for item in sorted(t.GlyphProperties.Properties.items())))\n",
       font});
  EXPECT_EQ(read.status, 0) << read.err;
  return read.out;
}

// A table keeps the version it was dumped with, and what only a 3.0 table holds (attachesRight, a
// class past ON) makes the stored table 3.0, as fontTools reads it.
TEST(PropTable, VersionFollowsTheDocument) {
  // A nonzero status covers both a missing interpreter and a missing module. The test is then
  // skipped, since it has no other way to read the version from outside.
  if (std::system("/usr/bin/python3 -c 'import fontTools.ttLib' 2>/dev/null") != 0) {
    GTEST_SKIP() << "fontTools is not installed";
  }
  kolmtest::ScratchDir folder;
  // Glyph 2 has attachesRight and class 17, which fit only version 3.0. The 1.0 font below holds
  // only the low classes 0 to 2, so nothing in it forces a higher version.
  const std::vector<uint16_t> words = {0, 0x0001, 0x0080 | 17, 0};
  const std::string font3 = WriteFont(folder, "v3.ttf", kProp, PropTable(0, words, 0x00030000));
  const std::string font1 = WriteFont(folder, "v1.ttf", kProp, PropTable(0, {0, 1, 2, 0}, 0x00010000));
  const Bytes before3 = TableOfFile(font3, kProp), before1 = TableOfFile(font1, kProp);
  for (const std::string& font : {font3, font1}) {
    ASSERT_EQ(Dump(folder, "prop", font, folder.File("p.xml")).status, 0);
    RunResult fuse = Fuse(folder, "prop", font, folder.File("p.xml"));
    ASSERT_EQ(fuse.status, 0) << fuse.err;
  }
  EXPECT_EQ(TableOfFile(font3, kProp), before3);
  EXPECT_EQ(TableOfFile(font1, kProp), before1);
  // The version is printed first and followed by a space, so four characters are enough to tell
  // 3.0 from 1.0.
  EXPECT_EQ(FontToolsProp(font3).substr(0, 4), "3.0 ");
  EXPECT_EQ(FontToolsProp(font1).substr(0, 4), "1.0 ");

  // A 2.0 document given a 3.0 class and attachesRight.
  const std::string font = kolmtest::CopyTestFont(folder, "prop-sample.ttf");
  ASSERT_EQ(Dump(folder, "prop", font, folder.File("s.xml")).status, 0);
  std::string text = kolmtest::ReadText(folder.File("s.xml"));
  const std::string space = "<glyphProps glyphRefID=\"3\" directionalityClass=\"WS\" />";
  // These assertions guard the replacement below: if the line were missing, find would return npos
  // and replace would throw. They also confirm that the document starts as version 2.0, so that
  // the change to 3.0 means something.
  ASSERT_NE(text.find("<propTable version=\"2.0\""), std::string::npos);
  ASSERT_NE(text.find(space), std::string::npos) << text;
  // The class is given in lower case on purpose, as the tag is accepted in that form too. It
  // stands for class 17, which a 2.0 table can't hold.
  text.replace(text.find(space), space.size(),
               "<glyphProps glyphRefID=\"3\" directionalityClass=\"nsm\" attachesRight=\"YES\" />");
  WriteText(folder.File("s.xml"), text);
  RunResult fuse = Fuse(folder, "prop", font, folder.File("s.xml"));
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  const std::string read = FontToolsProp(font);
  EXPECT_EQ(read.substr(0, 4), "3.0 ") << read;
  // The expected word is 0x0080 + 17 = 145. The spaces on both sides keep the match to the whole
  // entry, so neither a longer glyph name nor a longer number can satisfy it.
  EXPECT_NE(read.find(" space=" + std::to_string(0x0080 | 17) + " "), std::string::npos) << read;
}

TEST(PropTable, FuseFailures) {
  // The glyph number -1 marks the default properties. They must come before any glyph's own, which
  // the first case breaks by putting them last.
  const std::string defaults =
      "<defaultProps><glyphProps glyphRefID=\"-1\" /></defaultProps>\n";
  // The font has glyphs 0 to 11. From glyph 1 to 10 is a distance of 9, beyond the +7 that four
  // signed bits allow. Glyph 12 does not exist, and the expected message shows that this is
  // reported instead of the distance, which at 11 is too great as well.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"<glyphProps glyphRefID=\"1\" floats=\"yes\" />\n" + defaults,
       "Non-default properties were in the source file ahead of the default ones."},
      {defaults + "<glyphProps glyphRefID=\"1\" mirrorGlyphRefID=\"10\" />\n",
       "The glyphs in a 'prop' table mirror pair were too far apart."},
      {defaults + "<glyphProps glyphRefID=\"1\" mirrorGlyphRefID=\"12\" />\n",
       "An attempt was made to use an invalid glyph ID in a 'prop' table mirror pair."},
      {defaults + "<glyphProps glyphRefID=\"12\" />\n",
       "A glyphcode was specified which was larger than the font allows."},
      {defaults + "<glyph glyphRefID=\"1\" />\n", "A bad token occurred in XML data."},
  };
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", kProp, PropTable(0, std::vector<uint16_t>(12, 0)), 12);
  Bytes before = kolmtest::ReadFile(font);
  for (const auto& [body, message] : cases) {
    WriteText(folder.File("f.xml"), "<?xml version=\"1.0\" ?>\n<propTable>\n" + body + "</propTable>\n");
    RunResult result = Fuse(folder, "prop", font, folder.File("f.xml"));
    EXPECT_EQ(result.status, 1) << body;
    EXPECT_NE((result.out + result.err).find(message), std::string::npos)
        << body << "\n" << result.out << result.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << body;
  }
}

// ---- 'kern' ----

const uint32_t kKern = Tag("kern");

// A 1.0-form simple-array subtable: a 24-byte array of twelve values (the first -5) that ends
// where the left class table begins.
Bytes SimpleArraySubtable(uint16_t coverage, uint16_t rowWidth) {
  BigEndian sub;
  // The offsets count from the start of the subtable: 16 bytes of header, then 24 bytes of values
  // up to 40, and two class tables of 8 bytes at 40 and 48, which gives the length 56. The row
  // width given changes only its own field, so the same values can be read as rows of different
  // lengths.
  sub.U32(56).U16(coverage).U16(0).U16(rowWidth).U16(40).U16(48).U16(16);
  sub.U16(0xFFFB);
  for (uint16_t v = 1; v < 12; ++v) sub.U16(v);
  // A class table is a first glyph, a count and one value for each glyph. The value 0x8006 has its
  // top bit set to show that these are read as unsigned.
  sub.U16(1).U16(2).U16(0).U16(0x8006);  // left classes of glyphs 1 and 2
  sub.U16(1).U16(2).U16(0).U16(2);       // right classes
  return sub;
}

Bytes KernTable(const std::vector<Bytes>& subtables) {
  BigEndian table;
  // This form has a 32-bit version and a 32-bit count, and the subtables follow each other without
  // padding. Each one's own length field leads to the next.
  table.U32(0x00010000).U32(static_cast<uint32_t>(subtables.size()));
  Bytes bytes = table;
  for (const Bytes& sub : subtables) bytes.insert(bytes.end(), sub.begin(), sub.end());
  return bytes;
}

TEST(KernTable, DumpsTestFontsInBothForms) {
  kolmtest::ScratchDir folder;
  for (const char* name : {"prop-sample.ttf", "TestKERNOne.otf"}) {
    std::string font = kolmtest::CopyTestFont(folder, name);
    RunResult result = Dump(folder, "kern", font, folder.File("k.xml"));
    ASSERT_EQ(result.status, 0) << name << result.out << result.err;
    std::string text = kolmtest::ReadText(folder.File("k.xml"));
    EXPECT_NE(text.find("</KERNTable>"), std::string::npos) << name;
    // This font has the version-0 form. Its subtable has a 14-byte header and 6 bytes for each
    // pair, so a length of 44 means five pairs.
    if (std::string(name) == "TestKERNOne.otf") {
      EXPECT_NE(text.find("<KERNTable version=\"0\" subtableCount=\"1\" >"), std::string::npos);
      EXPECT_NE(text.find("format=\"0\" length=\"44\" coverage=\"0x0001\" tupleIndex=\"0\" "
                          "kernVertical=\"no\" kernCrossStream=\"no\""),
                std::string::npos);
    } else {
      EXPECT_NE(text.find("<simpleArrayTable rowWidth=\"18\""), std::string::npos);
      EXPECT_NE(text.find("<simpleArrayTable rowWidth=\"22\""), std::string::npos);
    }
  }
}

// DejaVu Sans (Debian's fonts-dejavu-core, in scripts/packages.txt): a version-0 'kern' whose one
// format-0 subtable holds 2727 pairs.
TEST(KernTable, DumpsDejaVuSans) {
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  // The installed font is read where it is. That is possible because a dump writes only the
  // document; a fuse would need a copy in the scratch folder.
  if (!std::filesystem::exists(dejavu)) GTEST_SKIP() << dejavu << " is not installed";
  kolmtest::ScratchDir folder;
  RunResult result = Dump(folder, "kern", dejavu, folder.File("k.xml"));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::string text = kolmtest::ReadText(folder.File("k.xml"));
  EXPECT_NE(text.find("<KERNTable version=\"0\" subtableCount=\"1\" >"), std::string::npos) << text;
  // The length agrees with the pair count: 14 + 2727 * 6 = 16376.
  EXPECT_NE(text.find("<kernSubtable format=\"0\" length=\"16376\" coverage=\"0x0001\""),
            std::string::npos)
      << text;
}

TEST(KernTable, SimpleArrayRowsAndCoverage) {
  kolmtest::ScratchDir folder;
  // Both subtables hold the same values. A row width of 6 bytes gives three columns and 24 / 6 = 4
  // rows; a width of 0 allows no such division and must give an empty array. The coverage 0x8002
  // sets the vertical bit beside format 2.
  std::string font = WriteFont(folder, "k.ttf", kKern,
                               KernTable({SimpleArraySubtable(0x8002, 6), SimpleArraySubtable(2, 0)}));
  RunResult result = Dump(folder, "kern", font, folder.File("k.xml"));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::string text = kolmtest::ReadText(folder.File("k.xml"));
  EXPECT_NE(text.find("<kernSubtable format=\"2\" length=\"56\" coverage=\"0x8002\" "
                      "tupleIndex=\"0\" kernVertical=\"yes\" kernCrossStream=\"no\" "
                      "kernVariation=\"no\" >\n\t\t<simpleArrayTable rowWidth=\"6\" "
                      "leftOffsetTableOffset=\"0x00000028\" rightOffsetTableOffset=\"0x00000030\" "
                      "arrayOffset=\"0x00000010\" >"),
            std::string::npos)
      << text;
  // 0x8006 is written as 32774, unsigned, whereas the kerning value 0xFFFB below is signed and
  // comes out as -5.
  EXPECT_NE(text.find("<glyphOffset glyphRefID=\"2\" offset=\"32774\" />"), std::string::npos);
  EXPECT_NE(text.find("<row class=\"0\" >\n\t\t\t\t\t<kernValue col=\"0\" value=\"-5\" />"),
            std::string::npos);
  // Four rows of three values in the first subtable; none with a row width of 0.
  EXPECT_NE(text.find("<row class=\"3\" >\n\t\t\t\t\t<kernValue col=\"0\" value=\"9\" />\n"
                      "\t\t\t\t\t<kernValue col=\"1\" value=\"10\" />\n"
                      "\t\t\t\t\t<kernValue col=\"2\" value=\"11\" />\n\t\t\t\t</row>\n"
                      "\t\t\t</kernValueArray>"),
            std::string::npos);
  // The values stop where the class table at 40 begins. A fifth row would read class data as
  // kerning values.
  EXPECT_EQ(text.find("<row class=\"4\""), std::string::npos);
  EXPECT_NE(text.find("rowWidth=\"0\"", 0), std::string::npos);
  EXPECT_NE(text.find("<kernValueArray>\n\t\t\t</kernValueArray>"), std::string::npos);
}

TEST(KernTable, PartsPastTheTableFail) {
  // The subtable keeps its length of 56 while one of its class-table offsets is moved past 255, so
  // the fault lies inside a subtable that itself fits in the table.
  Bytes classPastEnd = SimpleArraySubtable(2, 6);
  classPastEnd[12] = 0x01;  // left class table at 0x0128, past the subtable
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"subtable past the table", [] {
         Bytes table = KernTable({SimpleArraySubtable(2, 6)});
         // The subtable still states 56 bytes, but only 52 remain in the table.
         table.resize(table.size() - 4);
         return table;
       }()},
      {"class table past the subtable", KernTable({classPastEnd})},
  };
  for (const auto& [what, table] : cases) {
    kolmtest::ScratchDir folder;
    std::string font = WriteFont(folder, "k.ttf", kKern, table);
    RunResult result = Dump(folder, "kern", font, folder.File("k.xml"));
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_NE((result.out + result.err).find("There were too few data in the table"),
              std::string::npos)
        << what << "\n" << result.out << result.err;
  }
}

// ---- 'bsln' ----

const uint32_t kBsln = Tag("bsln");

TEST(BslnTable, DeltasControlPointsAndGlyphClasses) {
  // A single-table lookup of glyphs 3 and 7; class 40 is past the named classes.
  Bytes lookup = kolmtest::BaselineGlyphLookup();
  // Each line is searched for separately, so a case can pick out parts from the beginning, middle
  // and end of a long list.
  struct Case {
    uint16_t format;
    std::vector<std::string> lines;
  };
  // Numbers without a name are written as "Baseline type" and the number, as for 5, 31 and 40.
  // Deltas are signed, while control points are unsigned: -10 as a 16-bit word is the 65526
  // expected in format 2.
  const std::vector<Case> cases = {
      {0,
       {"<bslnTable version=\"1.0\" defaultBaseline=\"1\" >\n\t<format0bsln>\n"
        "\t\t<bslnDelta type=\"Roman\" delta=\"-10\" />\n",
        "\t\t<bslnDelta type=\"Baseline type 5\" delta=\"5\" />\n",
        "\t\t<bslnDelta type=\"Baseline type 31\" delta=\"31\" />\n\t</format0bsln>\n</bslnTable>"}},
      {1,
       {"<bslnDelta type=\"Baseline type 31\" delta=\"31\" />\n"
        "\t\t<glyphBaseline  glyphRefID=\"3\" baselineClass=\"Ideographic centered\" />\n"
        "\t\t<glyphBaseline  glyphRefID=\"7\" baselineClass=\"Baseline type 40\" />\n"
        "\t</format1bsln>"}},
      {2,
       {"<format2bsln glyphRefID=\"2\" >\n\t\t<ctlPoint baselineType=\"Roman\" point=\"65526\" />",
        "<ctlPoint baselineType=\"Hanging\" point=\"3\" />"}},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    // Only format 1 is given the lookup here. The font has 8 glyphs, so that glyph 7, the last one
    // in the lookup, exists.
    std::string font = WriteFont(folder, "b.ttf", kBsln,
                                 BaselineTable(c.format, c.format == 1 ? lookup : Bytes{}), 8);
    RunResult result = Dump(folder, "bsln", font, folder.File("b.xml"));
    ASSERT_EQ(result.status, 0) << c.format << result.out << result.err;
    std::string text = kolmtest::ReadText(folder.File("b.xml"));
    for (const std::string& line : c.lines) {
      EXPECT_NE(text.find(line), std::string::npos) << c.format << "\n" << text;
    }
    // Counts every delta, since the lines above name only a few. Formats 0 and 1 must write all 32
    // baselines, and format 2 has control points in their place and so no deltas.
    size_t lines = 0;
    for (size_t at = text.find("<bslnDelta "); at != std::string::npos; at = text.find("<bslnDelta ", at + 1)) ++lines;
    EXPECT_EQ(lines, c.format < 2 ? 32u : 0u) << c.format;
  }
}

TEST(BslnTable, BadFormatAndShortTableFail) {
  Bytes shortTable = BaselineTable(0);
  // A format-0 table takes 8 bytes of header and 32 deltas of 2 bytes, 72 in all, so 70 bytes cut
  // off the last delta.
  shortTable.resize(70);
  // Format 4 is refused by its number alone. Format 3 is a valid number and fails later, on the
  // missing data, which is why its message differs.
  const std::vector<std::pair<Bytes, const char*>> cases = {
      {BaselineTable(4), "The baseline table has an invalid format (i.e., not 0, 1, 2, or 3)."},
      {shortTable, "There were too few data in the table"},
      {BaselineTable(3), "There were too few data in the table"},  // no room for its lookup
  };
  for (const auto& [table, message] : cases) {
    kolmtest::ScratchDir folder;
    std::string font = WriteFont(folder, "b.ttf", kBsln, table, 8);
    RunResult result = Dump(folder, "bsln", font, folder.File("b.xml"));
    EXPECT_EQ(result.status, 1) << message;
    EXPECT_NE((result.out + result.err).find(message), std::string::npos)
        << result.out << result.err;
  }
}

// ---- 'just' ----

const uint32_t kJust = Tag("just");

// Each cluster is written whole: its glyphs, then every one of its records.
TEST(JustTable, GlyphsGroupedByClusterWithTheirRecords) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "j.ttf", kJust, JustTable(48), 10);
  RunResult result = Dump(folder, "just", font, folder.File("j.xml"));
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  std::string text = kolmtest::ReadText(folder.File("j.xml"));
  // The expected text runs from the root element into the second cluster, so it fixes the order as
  // well as the content. Glyph 5 comes before glyphs 3, 7 and 9, which shows that glyphs are
  // grouped by cluster and not listed by number.
  const std::string expected =
      "<justTable version=\"1.0\" format=\"0\">\n\t<horizontalJust>\n\t\t<widthDeltaTable>\n"
      "\t\t\t<widthDeltaEntry>\n\t\t\t\t<glyphTable>\n\t\t\t\t\t<glyph glyphID=\"5\" />\n"
      "\t\t\t\t</glyphTable>\n"
      "\t\t\t\t<widthDeltaRecord justClass=\"1\" beforeGrowLimit=\"1.5\" "
      "beforeShrinkLimit=\"-2.0\" afterGrowLimit=\"0.0\" afterShrinkLimit=\"0.0\">\n"
      "\t\t\t\t\t<growFlags unlimited=\"true\" priority=\"intercharacter\" />\n"
      "\t\t\t\t\t<shrinkFlags priority=\"null\" />\n\t\t\t\t</widthDeltaRecord>\n"
      "\t\t\t</widthDeltaEntry>\n\t\t\t<widthDeltaEntry>\n\t\t\t\t<glyphTable>\n"
      "\t\t\t\t\t<glyph glyphID=\"3\" />\n\t\t\t\t\t<glyph glyphID=\"7\" />\n"
      "\t\t\t\t\t<glyph glyphID=\"9\" />\n\t\t\t\t</glyphTable>\n"
      "\t\t\t\t<widthDeltaRecord justClass=\"2\"";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  // The second cluster has two records. The one for class 3 must follow in the same entry, and the
  // closing tags after it show that no further cluster or direction is written.
  EXPECT_NE(text.find("<shrinkFlags priority=\"whitespace\" />\n\t\t\t\t</widthDeltaRecord>\n"
                      "\t\t\t\t<widthDeltaRecord justClass=\"3\" beforeGrowLimit=\"1.0\" "
                      "beforeShrinkLimit=\"0.0\" afterGrowLimit=\"2.0\" afterShrinkLimit=\"0.0\">\n"
                      "\t\t\t\t\t<growFlags priority=\"intercharacter\" />\n"
                      "\t\t\t\t\t<shrinkFlags priority=\"kashida\" />\n\t\t\t\t</widthDeltaRecord>\n"
                      "\t\t\t</widthDeltaEntry>\n\t\t</widthDeltaTable>\n\t</horizontalJust>\n"
                      "</justTable>"),
            std::string::npos)
      << text;
  // The document also declares its own structure, and the declaration has to agree with the order
  // checked above: glyphs first, then any number of records.
  EXPECT_NE(text.find("<!ELEMENT widthDeltaEntry ( glyphTable, widthDeltaRecord* ) >\n"), std::string::npos);
}

TEST(JustTable, OffsetsPastTheTableFail) {
  Bytes directionPastEnd = JustTable(48);
  // Bytes 6 and 7 hold the horizontal offset after a 4-byte version and a 2-byte format, so
  // setting the low byte moves the direction to 200, past the end of the table.
  directionPastEnd[7] = 200;  // horizontal direction at 200
  Bytes recordPastEnd = JustTable(48);
  // Takes two bytes from the end, so the last record starts inside the table but does not finish
  // there. Checking only where a record begins would miss this.
  recordPastEnd.resize(recordPastEnd.size() - 2);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"cluster past the table", JustTable(200)},
      {"direction past the table", directionPastEnd},
      {"a cluster's second record past the table", recordPastEnd},
  };
  for (const auto& [what, table] : cases) {
    kolmtest::ScratchDir folder;
    std::string font = WriteFont(folder, "j.ttf", kJust, table, 10);
    RunResult result = Dump(folder, "just", font, folder.File("j.xml"));
    EXPECT_EQ(result.status, 1) << what;
    EXPECT_NE((result.out + result.err).find("The font's 'just' table is missing or malformed."),
              std::string::npos)
        << what << "\n" << result.out << result.err;
  }
}

}  // namespace
