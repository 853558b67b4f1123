// The embedded-bitmap dump and fuse and the generated strike of -B, through the program: fixture
// fonts built with the bitmap tables' own builder (tests/framework/sbit), goldens of their dumps
// (tests/data/bitmaps), damaged documents, and the Debian fonts with real bitmaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "SbitFixtures.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using namespace sbittest;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;

// The real-font tests copy these installed files into a scratch folder first, because a fuse
// writes into the font it is given.
constexpr const char* kUnifont = "/usr/share/fonts/truetype/unifont/unifont_sample.ttf";
constexpr const char* kZenHei = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
// Looked for as a substring of the error output, so the text around it may change but this
// sentence must match the program's exactly.
constexpr char kBadData[] = "The bitmap data for a glyph was missing or corrupt.";

// The document with its date line blanked, the only line that changes from run to run.
std::string WithoutDate(std::string text) {
  // The erase stops before the newline, so the line stays as an empty one and later lines keep
  // their numbers. Only the first such line is blanked, and a text without one comes back
  // unchanged.
  const size_t start = text.find("\tData generated");
  if (start != std::string::npos) text.erase(start, text.find('\n', start) - start);
  return text;
}

// From the BitmapGlyph start tag on: what a dump says about the bitmaps.
std::string Body(const std::string& text) {
  // Cuts off everything that stands before the bitmaps, the date line included, so dumps of
  // different moments can be compared. A text without the start tag gives an empty string.
  const size_t start = text.find("<BitmapGlyph ");
  return start == std::string::npos ? std::string() : text.substr(start);
}

// The search resumes one character after each hit rather than after its end, so overlapping hits
// count too: "aa" occurs twice in "aaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Returns the first capture group of each match in text order, so a pattern needs a group around
// the part wanted; without one the strings come back empty.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::vector<std::string> found;
  // The iterator keeps a pointer to the regex, so it must be a named object that outlives the
  // loop.
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

// A whole file in one read: the real fonts' dumps run to tens of megabytes.
std::string ReadWhole(const std::string& path) {
  // Opening at the end makes tellg give the file's size, which sizes the string before the read. A
  // file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::string text(in ? size_t(in.tellg()) : 0, '\0');
  in.seekg(0);
  in.read(text.data(), std::streamsize(text.size()));
  return text;
}

// One scratch folder with the steps of a test run in it. Fonts are named relative to the folder,
// each dump overwrites out.xml, each fuse overwrites in.xml, and a fuse changes the font file
// itself, so the order of calls matters within one Tool.
struct Tool {
  kolmtest::ScratchDir folder;

  // Returns the bare name, which is what the other methods take. Writing the same name again puts
  // a fused font back to its first state.
  std::string Font(const Bytes& bytes, const std::string& name = "font.ttf") {
    kolmtest::WriteFile(folder.File(name), bytes);
    return name;
  }
  // The output is read whatever the exit status, so a test of a refused dump can also check what
  // was written. The font goes last, after the caller's options and the fixed ones.
  RunResult Dump(const std::string& font, const std::string& tag, std::vector<std::string> options,
                 std::string& text) {
    options.insert(options.end(), {"-t", tag, "-o", "out.xml", font});
    RunResult result = RunKolmxml(folder, options);
    text = ReadWhole(folder.File("out.xml"));
    return result;
  }
  // For dumps that must succeed. The check is an EXPECT because gtest's ASSERT macros return
  // without a value and so cannot be used in a function that returns one.
  std::string Dumped(const std::string& font, const std::string& tag,
                     const std::vector<std::string>& options = {}) {
    std::string text;
    RunResult result = Dump(font, tag, options, text);
    EXPECT_EQ(result.status, 0) << result.err;
    return text;
  }
  // The status is left to the caller, since some tests expect the fuse to be refused.
  RunResult Fuse(const std::string& font, const std::string& tag, const std::string& document) {
    kolmtest::WriteFile(folder.File("in.xml"), Bytes(document.begin(), document.end()));
    return RunKolmxml(folder, {"-t", tag, "-d", "in.xml", font});
  }
  Bytes Read(const std::string& font) { return kolmtest::ReadFile(folder.File(font)); }
};

// Six glyphs, one 12-ppem strike over glyphs 3-5: 10 pixels wide, empty, 6 pixels wide.
std::vector<Strike> ThreeGlyphStrike() {
  // The 10-pixel glyph needs two bytes a row, so its dumped rows carry six cells of padding, which
  // the golden test checks. The 3 before the patterns is the first glyph of the run.
  return {{12, {{1, 1, 3, {Pattern(10, 3, 1, -1, 3), Pattern(0, 0, 0, 0, 0, 4), Pattern(6, 5, 2, 1, 5)}}}}};
}

// Four glyphs in each strike of the sizes given.
std::vector<Strike> Strikes(const std::vector<uint8_t>& sizes) {
  // The size also goes into the first glyph's pattern; the other three glyphs get the same
  // arguments in every strike. The second glyph is empty, so each round trip covers an image
  // without data.
  std::vector<Strike> strikes;
  for (uint8_t ppem : sizes) {
    strikes.push_back({ppem, {{1, 1, 0, {Pattern(5, 4, ppem), Pattern(0, 0), Pattern(9, 6, 1, -2, 6),
                                         Pattern(16, 2, 3, 1, 2)}}}});
  }
  return strikes;
}

// A BitmapGlyph document of hand-made strikes; each glyph text is what follows glyphRefID.
std::string Document(const std::string& strikes) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<BitmapGlyph version=\"2.0\">\n" +
         strikes + "</BitmapGlyph>\n";
}
std::string StrikeXml(int ppem, const std::string& glyphs, int lineMetrics = 2) {
  std::string text = "<bitmapStrike colorRef=\"0\" ppemX=\"" + std::to_string(ppem) + "\" ppemY=\"" +
                     std::to_string(ppem) + "\" bitDepth=\"1\" bitmapFlags=\"0x1\">\n";
  for (int i = 0; i < lineMetrics; ++i) {
    text += "<lineMetrics ascender=\"8\" descender=\"-2\" widthMax=\"12\" caretSlopeNumerator=\"1\" "
            "caretSlopeDenominator=\"0\" caretOffset=\"0\" minimumWithStreamBearing=\"-2\" "
            "minimumWithStreamAdvance=\"-3\" maximumCrossStreamBearing=\"8\" "
            "maximumCrossStreamAdvance=\"-2\" />\n";
  }
  return text + "<bitmapSubtable>\n" + glyphs + "</bitmapSubtable>\n</bitmapStrike>\n";
}
// A glyph, 6 x 2 unless given, whose bitMap has the given attributes after its bounds.
std::string GlyphXml(int glyph, const std::string& bitMap,
                     const std::string& size = "height=\"2\" width=\"6\"") {
  // The size here and the bounds in the bitMap are given separately, so a caller who changes one
  // has to change the other to keep the glyph consistent. The vertical values -1, -1 and 255 stand
  // for "no vertical metrics".
  return "<bitmapGlyphData glyphRefID=\"" + std::to_string(glyph) + "\" " + size +
         " horiBearingX=\"0\" horiBearingY=\"2\" horiAdvance=\"7\" "
         "vertBearingX=\"-1\" vertBearingY=\"-1\" vertAdvance=\"255\">" + bitMap +
         "</bitmapGlyphData>\n";
}
// The default bounds give a height of 0 - (-2) = 2 and a width of 6 - 0 = 6, the same as
// GlyphXml's default size.
std::string BitMapXml(const std::string& rest, const std::string& bounds = "top=\"-2\" left=\"0\" bottom=\"0\" right=\"6\"") {
  return "<bitMap " + bounds + " " + rest + " />";
}
// Two rows of one byte: FC is 11111100, six pixels set, and 84 is 10000100, the first and the
// sixth set. The last two bits of each row are padding beyond the width of 6.
const std::string kPlainGlyph = BitMapXml("rowBytes=\"1\" data=\"FC 84\"");

// ---- dump ----

TEST(BitmapDump, EveryTagGivesTheGoldenDocument) {
  Tool tool;
  const std::string bloc = tool.Font(BitmapFont(6, ThreeGlyphStrike()), "bloc.ttf");
  const std::string eblc = tool.Font(BitmapFont(6, ThreeGlyphStrike(), true), "eblc.ttf");
  // This one dump is the yardstick for the whole test: the golden file, the other tag of the pair
  // and the second font must all agree with it once the date is blanked.
  const std::string verbose = WithoutDate(tool.Dumped(bloc, "bloc"));
  const std::string compact = WithoutDate(tool.Dumped(bloc, "bloc", {"-c"}));
  EXPECT_EQ(verbose, WithoutDate(kolmtest::ReadText(kolmtest::DataPath("bitmaps/strike-3-5.xml"))));
  EXPECT_EQ(compact, WithoutDate(kolmtest::ReadText(kolmtest::DataPath("bitmaps/strike-3-5-compact.xml"))));
  EXPECT_EQ(WithoutDate(tool.Dumped(bloc, "bdat")), verbose);
  // The font built with the other pair of tables answers to all four tags with the same document.
  for (const char* tag : {"bloc", "bdat", "EBLC", "EBDT"}) {
    EXPECT_EQ(WithoutDate(tool.Dumped(eblc, tag)), verbose) << tag;
  }

  // The points the goldens hold, spelled out.
  EXPECT_NE(verbose.find("\n]\n>\n\n"), std::string::npos);
  EXPECT_NE(verbose.find("<BitmapGlyph version=\"2.0\">"), std::string::npos);
  EXPECT_NE(verbose.find("bitmapFlags=\"0x1\""), std::string::npos);
  EXPECT_EQ(Matches(verbose, "glyphRefID=\"(\\d+)\""), (std::vector<std::string>{"3", "4", "5"}));
  // The value of -i is added to each glyph number, so 3 to 5 become 103 to 105.
  EXPECT_EQ(Matches(tool.Dumped(bloc, "bloc", {"-i", "100"}), "glyphRefID=\"(\\d+)\""),
            (std::vector<std::string>{"103", "104", "105"}));
  // A row of the verbose dump is a run of @ and _ after a line break and five tabs.
  const std::vector<std::string> rows = Matches(verbose, "\n\t\t\t\t\t([@_]+)");
  ASSERT_GE(rows.size(), 3u);
  // Ten pixels round up to two bytes, so a row shows 16 cells, and the six after the tenth must be
  // blank.
  EXPECT_EQ(rows[0].size(), 16u);
  EXPECT_EQ(rows[0].substr(10), "______");
  // Three rows of two bytes are three groups of four hex digits with two spaces between them, 14
  // characters.
  EXPECT_EQ(Matches(compact, "rowBytes=\"2\" data=\"([0-9A-F ]+)\"").at(0).size(), 3 * 4 + 2u);
  // The empty glyph is still dumped, with no row bytes and no data.
  EXPECT_EQ(Occurrences(verbose, "rowBytes=\"0\" data=\"\""), 1u);
}

TEST(BitmapDump, DamagedLocationTablesAreRefused) {
  BitmapTables tables = BuildBitmapTables(Strikes({12}));
  Bytes truncated = tables.location;
  // The table's header takes 8 bytes and a strike record 48, so this leaves the only record 8
  // bytes short.
  truncated.resize(8 + 40);  // the strike record cut short
  Bytes moreStrikes = tables.location;
  // The strike count is a big-endian 32-bit number at offset 4, so byte 7 is its lowest byte.
  moreStrikes[7] = 9;  // nine strikes claimed, one there
  struct Case {
    const char* what;
    // Only the bitmap tables differ between the cases; the loop adds the head and maxp tables that
    // every font here gets.
    std::vector<kolmtest::SfntTable> bitmaps;
    const char* message;
  };
  const Case cases[] = {
      {"strike record cut short", {{kolmtest::Tag("bdat"), tables.data}, {kolmtest::Tag("bloc"), truncated}},
       "There were too few data in the table; an internal offset exceeded the table's size limits."},
      {"more strikes than records", {{kolmtest::Tag("bdat"), tables.data}, {kolmtest::Tag("bloc"), moreStrikes}},
       "There were too few data in the table; an internal offset exceeded the table's size limits."},
      {"data without a location table", {{kolmtest::Tag("bdat"), tables.data}},
       "A required table was missing."},
  };
  for (const Case& c : cases) {
    Tool tool;
    std::vector<kolmtest::SfntTable> all = c.bitmaps;
    all.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
    all.push_back({kolmtest::Tag("maxp"), kolmtest::MaxpTable(4)});
    // The tables of an sfnt directory stand in ascending order of their tags, and the two added
    // above were appended at the end.
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
    const std::string font = tool.Font(kolmtest::BuildSfnt(all));
    std::string text;
    RunResult result = tool.Dump(font, "bdat", {}, text);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    // A refused dump may leave some output behind, but no strike may be in it.
    EXPECT_EQ(text.find("<bitmapStrike"), std::string::npos) << c.what;
  }
}

// ---- fuse ----

TEST(BitmapFuse, CompactAndVerboseDumpsFuseBackToTheSameBitmaps) {
  Tool tool;
  const Bytes original = BitmapFont(4, Strikes({10, 12, 14}));
  const std::string font = tool.Font(original);
  const std::string verbose = tool.Dumped(font, "bloc");
  const std::string compact = tool.Dumped(font, "bloc", {"-c"});
  // Both forms of the document have to carry the full information, so each is fused and then
  // compared in both forms.
  for (const std::string* document : {&verbose, &compact}) {
    // The fuse of the round before changed the file, so the original is written again; otherwise
    // the second round would start from the first one's result.
    tool.Font(original);
    // Dumped under the location table's tag and fused under the data table's: either tag stands
    // for the pair.
    RunResult result = tool.Fuse(font, "bdat", *document);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Body(tool.Dumped(font, "bloc")), Body(verbose));
    EXPECT_EQ(Body(tool.Dumped(font, "bloc", {"-c"})), Body(compact));
  }
}

// fontTools' reading of every bitmap of the font, one line per strike and glyph.
std::string FontToolsBitmaps(const std::string& path, uint32_t face = 0, uint32_t stride = 1) {
  // The face picks a font within a collection, and the stride thins out the glyphs: with 101 only
  // glyph numbers divisible by 101 are read. The defaults read every glyph of the first face.
  const std::string script = std::string(KOLM_TEST_DATA_DIR) + "/../framework/sbit/fonttools_bitmaps.py";
  RunResult run = kolmtest::RunProgram("/usr/bin/python3", {script, path, std::to_string(face), std::to_string(stride)});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// A glyph without an image in a strike (in a gap, or before the strike's first glyph) is no part
// of the document, and the fuse gives back exactly the glyphs that had images, image for image.
TEST(BitmapFuse, StrikesWithGapsFuseBackWithTheSameImages) {
  Tool tool;
  std::vector<Strike> strikes = EveryFormat();  // glyphs 0-12 of 13 ppem, none for 10 and 11
  // This strike holds glyphs 3, 4 and 7 in two runs, so it has nothing before glyph 3 and a gap at
  // 5 and 6.
  strikes.push_back({20, {{1, 1, 3, {Pattern(4, 4, 1), Pattern(6, 3, 2, 1, 2)}}, {1, 1, 7, {Pattern(5, 5, 3)}}}});
  const std::string font = tool.Font(BitmapFont(14, strikes, true));
  // Big metrics that say "no vertical metrics" (-1 -1 255) come back as small ones.
  auto bitmaps = [&] {
    // Reads the font file anew on each call, so the same lambda serves before and after the fuse.
    // The rewrite is applied both times, which makes the two spellings of missing vertical metrics
    // compare equal.
    return std::regex_replace(FontToolsBitmaps(tool.folder.File(font)), std::regex(" -1 -1 255 "), " - ");
  };
  const std::string before = bitmaps();
  const std::string compact = tool.Dumped(font, "EBLC", {"-c"});
  EXPECT_EQ(Matches(compact, "glyphRefID=\"(\\d+)\""),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "12", "3", "4", "7"}));
  RunResult result = tool.Fuse(font, "EBDT", compact);
  ASSERT_EQ(result.status, 0) << result.err;
  // Compared through fontTools as well as through the program's own dump, since an error shared by
  // dump and fuse would cancel out in the dump alone.
  EXPECT_EQ(bitmaps(), before);
  EXPECT_EQ(Body(tool.Dumped(font, "EBLC", {"-c"})), Body(compact));
}

// The golden document of a strike over glyphs 3 to 5 fuses back into its font unchanged.
TEST(BitmapFuse, AStrikeNotStartingAtGlyphZeroFusesBack) {
  Tool tool;
  const std::string font = tool.Font(BitmapFont(6, ThreeGlyphStrike()));
  const std::string golden = kolmtest::ReadText(kolmtest::DataPath("bitmaps/strike-3-5.xml"));
  RunResult result = tool.Fuse(font, "bloc", golden);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Body(tool.Dumped(font, "bloc")), Body(golden));
}

TEST(BitmapFuse, TheDocumentsStrikesReplaceTheFontsSorted) {
  Tool tool;
  const std::string font = tool.Font(BitmapFont(4, Strikes({10, 12, 14})));
  const std::string glyph0 = GlyphXml(0, kPlainGlyph);
  // The document has a single strike, so all three strikes of the font must be gone afterwards,
  // not merged with the new one.
  ASSERT_EQ(tool.Fuse(font, "EBLC", Document(StrikeXml(20, glyph0))).status, 0);
  EXPECT_EQ(Matches(tool.Dumped(font, "bloc"), "ppemX=\"(\\d+)\""), (std::vector<std::string>{"20"}));

  // Glyph 2 only in the first strike given; glyph 1 in neither.
  const std::string twoStrikes = StrikeXml(16, glyph0 + GlyphXml(2, kPlainGlyph)) + StrikeXml(12, glyph0);
  // Given as 16 then 12, to show that the fuse sorts by size and does not keep the document's
  // order.
  ASSERT_EQ(tool.Fuse(font, "bloc", Document(twoStrikes)).status, 0);
  const std::string dump = tool.Dumped(font, "bloc");
  EXPECT_EQ(Matches(dump, "ppemX=\"(\\d+)\""), (std::vector<std::string>{"12", "16"}));
  // The strikes' glyphs in dump order: 0 in the strike of 12, then 0 and 2 in the strike of 16. A
  // glyph left out of a strike does not come back as an empty one.
  EXPECT_EQ(Matches(dump, "glyphRefID=\"(\\d+)\""), (std::vector<std::string>{"0", "0", "2"}));
}

TEST(BitmapFuse, DocumentsTheFuseAccepts) {
  struct Case {
    const char* what;
    std::string bitMap;
    const char* compactData;  // as the font dumps it afterwards
    std::string size = "height=\"2\" width=\"6\"";
  };
  // Each input must end up as the same bits in rows of one byte. In the wider rows only the first
  // byte matters, so FCFFFF gives FC. In "xX*@.._. x." the x, X, * and @ are set and the dots and
  // the underscore clear, so the first row is 11110000, F0; the space is skipped and "x." starts
  // the second row, 80. Bits missing at the end count as clear, so "@@@" gives E0 00.
  const Case cases[] = {
      {"compact", kPlainGlyph, "FC 84"},
      {"lower-case compact", BitMapXml("rowBytes=\"1\" data=\"fc 84\""), "FC 84"},
      {"wider rows repacked", BitMapXml("rowBytes=\"3\" data=\"FCFFFF 84AAAA\""), "FC 84"},
      {"verbose over lines and tabs", BitMapXml("rowBytes=\"1\" data=\"\n\t@@@@@@__\n\t\t@____@__\""), "FC 84"},
      {"verbose in other bit characters", BitMapXml("rowBytes=\"1\" data=\"xX*@.._. x.\""), "F0 80"},
      {"verbose bits missing at the end", BitMapXml("rowBytes=\"1\" data=\"@@@\""), "E0 00"},
      {"empty image with empty data", BitMapXml("rowBytes=\"0\" data=\"\"", "top=\"0\" left=\"0\" bottom=\"0\" right=\"0\""), "",
       "height=\"0\" width=\"0\""},
  };
  for (const Case& c : cases) {
    Tool tool;
    const std::string font = tool.Font(BitmapFont(4, Strikes({12})));
    RunResult result = tool.Fuse(font, "bloc", Document(StrikeXml(12, GlyphXml(0, c.bitMap, c.size))));
    ASSERT_EQ(result.status, 0) << c.what << ": " << result.err;
    // The pattern allows empty data, which the case of the empty image needs. The font then holds
    // one glyph in one strike, so the first match is the one fused.
    EXPECT_EQ(Matches(tool.Dumped(font, "bloc", {"-c"}), "data=\"([^\"]*)\"").at(0), c.compactData) << c.what;
  }
}

TEST(BitmapFuse, RefusedDocumentsLeaveTheFontAsItWas) {
  const std::string glyph0 = GlyphXml(0, kPlainGlyph);
  struct Case {
    const char* what;
    std::string document;
    std::string message;
  };
  // The data errors turn on the expected amount: two rows of one byte need four hex digits or 16
  // cells, so "FC 8" and 17 cells are refused, and a width of 12 does not fit in one byte a row.
  // The bounds -32768 to 32767 give 65535 rows. The font has four glyphs, so 4 is the first number
  // past its end. The line numbers follow from the layout of Document and StrikeXml.
  const Case cases[] = {
      {"compact data one digit short", Document(StrikeXml(12, GlyphXml(0, BitMapXml("rowBytes=\"1\" data=\"FC 8\"")))), kBadData},
      {"too much verbose data", Document(StrikeXml(12, GlyphXml(0, BitMapXml("rowBytes=\"1\" data=\"" + std::string(17, '@') + "\"")))), kBadData},
      {"no data", Document(StrikeXml(12, GlyphXml(0, BitMapXml("rowBytes=\"1\"")))),
       "An error occurred when parsing XML data. (line 7: bitMap lacks data (a text))"},
      {"bottom above top", Document(StrikeXml(12, GlyphXml(0, BitMapXml("rowBytes=\"1\" data=\"FC\"", "top=\"0\" left=\"0\" bottom=\"-2\" right=\"6\"")))), kBadData},
      {"taller than a strike holds", Document(StrikeXml(12, GlyphXml(0, BitMapXml("rowBytes=\"1\" data=\"@\"", "top=\"-32768\" left=\"0\" bottom=\"32767\" right=\"6\"")))), kBadData},
      {"negative row bytes", Document(StrikeXml(12, GlyphXml(0, BitMapXml("rowBytes=\"-1\" data=\"FC\"")))), kBadData},
      {"rows narrower than the width", Document(StrikeXml(12, GlyphXml(0, BitMapXml("rowBytes=\"1\" data=\"FC 84\"", "top=\"-2\" left=\"0\" bottom=\"0\" right=\"12\"")))), kBadData},
      {"two strikes of one size", Document(StrikeXml(12, glyph0) + StrikeXml(12, glyph0)),
       "An error occurred when parsing XML data. (line 10: bitmapStrike ppemX=\"12\" repeats the one on line 3)"},
      {"strike without any glyph", Document(StrikeXml(12, "")),
       "An error occurred when parsing XML data. (line 6: bitmapSubtable lacks its bitmapGlyphData)"},
      {"glyph past the font", Document(StrikeXml(12, glyph0 + GlyphXml(4, kPlainGlyph))),
       "A glyphcode was specified which was larger than the font allows."},
      {"bitMap outside a glyph", Document(StrikeXml(12, glyph0 + kPlainGlyph)),
       "A bad token occurred in XML data. (line 8: bitMap is no element of bitmapSubtable)"},
      {"two bitMaps for a glyph", Document(StrikeXml(12, GlyphXml(0, kPlainGlyph + kPlainGlyph))),
       "An error occurred when parsing XML data. (line 7: a second bitMap in bitmapGlyphData; the first is on line 7)"},
      {"three lineMetrics", Document(StrikeXml(12, glyph0, 3)),
       "An error occurred when parsing XML data. (line 6: more than 2 lineMetrics in bitmapStrike)"},
      {"one lineMetrics", Document(StrikeXml(12, glyph0, 1)),
       "An error occurred when parsing XML data. (line 3: bitmapStrike lacks some of its lineMetrics)"},
      {"not XML", "<BitmapGlyph", "Parse error"},
  };
  for (const Case& c : cases) {
    Tool tool;
    const std::string font = tool.Font(BitmapFont(4, Strikes({10, 12, 14})));
    const Bytes before = tool.Read(font);
    RunResult result = tool.Fuse(font, "bloc", c.document);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.what << ": " << result.err;
    // The bytes of the whole file are compared, not a dump, so a rewrite that keeps the bitmaps
    // but changes anything else would also fail.
    EXPECT_EQ(tool.Read(font), before) << c.what;
  }
}

// ---- the generated strike of -B ----

constexpr char kFixedLineMetrics[] =
    "\t\t<lineMetrics ascender=\"8\" descender=\"-2\" widthMax=\"12\" caretSlopeNumerator=\"1\" "
    "caretSlopeDenominator=\"0\" caretOffset=\"0\" minimumWithStreamBearing=\"-2\" "
    "minimumWithStreamAdvance=\"-3\" maximumCrossStreamBearing=\"8\" "
    "maximumCrossStreamAdvance=\"-2\" />\n"
    "\t\t<lineMetrics ascender=\"0\" descender=\"0\" widthMax=\"0\" caretSlopeNumerator=\"1\" "
    "caretSlopeDenominator=\"0\" caretOffset=\"0\" minimumWithStreamBearing=\"0\" "
    "minimumWithStreamAdvance=\"0\" maximumCrossStreamBearing=\"0\" "
    "maximumCrossStreamAdvance=\"0\" />\n";

// Like Tool::Dump but without a table tag, as the strike is made by -B, which the caller passes
// with its size.
RunResult Generate(Tool& tool, const std::string& font, std::vector<std::string> options, std::string& text) {
  options.insert(options.end(), {"-o", "out.xml", font});
  RunResult result = RunKolmxml(tool.folder, options);
  text = kolmtest::ReadText(tool.folder.File("out.xml"));
  return result;
}

TEST(GeneratedStrike, OneStrikeOfEveryGlyphWithFixedLineMetrics) {
  Tool tool;
  const std::string font = kolmtest::CopyTestFont(tool.folder, "TestGLYFOne.ttf", "font.ttf");
  for (const char* size : {"12", "40"}) {
    std::string text;
    // Although -i 7 is given, the glyphs below are numbered from 0: the offset has no effect on a
    // generated strike. The two sizes share one expected text for the line metrics, which do not
    // scale.
    ASSERT_EQ(Generate(tool, "font.ttf", {"-B", size, "-i", "7"}, text).status, 0) << size;
    EXPECT_NE(text.find("\n]\n>\n\n"), std::string::npos);
    EXPECT_EQ(Occurrences(text, "\t<bitmapStrike colorRef=\"0\" ppemX=\"" + std::string(size) + "\" ppemY=\"" + size +
                                    "\" bitDepth=\"1\" bitmapFlags=\"0x1\" >\n"),
              1u);
    EXPECT_EQ(Occurrences(text, "<bitmapStrike"), 1u);
    EXPECT_EQ(Occurrences(text, kFixedLineMetrics), 1u) << size;
    EXPECT_EQ(Matches(text, "glyphRefID=\"(\\d+)\""), (std::vector<std::string>{"0", "1", "2", "3"}));
    // The empty .notdef, and each row of the others exactly its rowBytes wide.
    EXPECT_NE(text.find("glyphRefID=\"0\" height=\"0\" width=\"0\""), std::string::npos);
    EXPECT_NE(text.find("rowBytes=\"0\" data=\"\""), std::string::npos);
    // Captures the width, the row bytes and the data of one glyph. The [^<]* cannot pass another
    // tag, so the width always belongs to the same glyph as the bitMap after it.
    const std::regex glyph("width=\"(\\d+)\"[^<]*<bitMap[^>]*rowBytes=\"(\\d+)\" data=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), glyph); it != std::sregex_iterator(); ++it) {
      const int width = std::stoi((*it)[1]), rowBytes = std::stoi((*it)[2]);
      if (width == 0) continue;
      // The width in bits rounded up to whole bytes: 8 pixels give 1, 9 give 2.
      EXPECT_EQ(rowBytes, (width + 7) / 8);
      for (const std::string& row : Matches((*it)[3].str(), "\t([@_]+)")) EXPECT_EQ(row.size(), 8u * rowBytes);
    }
  }
  std::string compact;
  ASSERT_EQ(Generate(tool, "font.ttf", {"-B", "12", "-c"}, compact).status, 0);
  // In the compact form a generated glyph takes one line from its start tag to its end tag, and
  // the font has four glyphs.
  EXPECT_EQ(Matches(compact, "(\t\t\t<bitmapGlyphData[^\n]*</bitmapGlyphData>)\n").size(), 4u);
}

TEST(GeneratedStrike, FusesIntoOneStrikeOfItsSize) {
  Tool tool;
  const std::string font = kolmtest::CopyTestFont(tool.folder, "TestGLYFOne.ttf", "font.ttf");
  std::string generated;
  ASSERT_EQ(Generate(tool, "font.ttf", {"-B", "12", "-c"}, generated).status, 0);
  RunResult result = tool.Fuse("font.ttf", "bloc", generated);
  ASSERT_EQ(result.status, 0) << result.err;
  std::string dump = tool.Dumped("font.ttf", "bloc", {"-c"});
  EXPECT_EQ(Matches(dump, "ppemX=\"(\\d+)\""), (std::vector<std::string>{"12"}));
  // The glyphs come back as generated, laid out as the dump lays them out.
  for (const char* layout : {"\n\t\t\t\t<bitMap", "\n\t\t\t</bitmapGlyphData>"}) {
    for (size_t at = dump.find(layout); at != std::string::npos; at = dump.find(layout, at)) {
      // Replaces the newline and tabs up to the tag with one space. The replaced place no longer
      // matches, so searching again from the same position moves on.
      dump.replace(at, std::string(layout).find('<'), " ");
    }
  }
  // The generated document has one more character at its end than the dump, and it is dropped
  // here.
  EXPECT_EQ(Body(dump), Body(generated).substr(0, Body(generated).size() - 1));
}

TEST(GeneratedStrike, RefusedRequests) {
  Tool tool;
  kolmtest::CopyTestFont(tool.folder, "TestGLYFOne.ttf", "font.ttf");
  // Well-formed, but no bitmap document: the message expected for it is about the two options
  // together, not about its content.
  kolmtest::WriteFile(tool.folder.File("x.xml"), Bytes{'<', 'a', '/', '>'});
  struct Case {
    std::vector<std::string> options;
    const char* message;
  };
  // 300 fails as an option value. 200 is a valid one, but at that size a glyph's bearing of 156
  // does not fit the signed byte that a strike has for it.
  const Case cases[] = {
      {{"-B", "300"}, "##### ERROR:  Invalid parameter for option B \"300\": an integer from 0 to 255.\n"},
      {{"-B", "200"}, "##### ERROR:  Glyph 2 cannot be put into the strike: its horiBearingY (156) lies outside -128 to 127."},
      {{"-B", "12", "-d", "x.xml"},
       "##### ERROR:  You cannot do a fuse operation and auto-generate bitmaps at the same time."},
  };
  for (const Case& c : cases) {
    std::string text;
    RunResult result = Generate(tool, "font.ttf", c.options, text);
    EXPECT_EQ(result.status, 1) << c.options[1];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.options[1] << ": " << result.err;
  }
}

// ---- real fonts ----

TEST(BitmapRealFonts, UnifontFusesBackWithEveryGlyphUnchanged) {
  Tool tool;
  // Only the copy is fused, so the installed font can still be read below as the state before.
  std::filesystem::copy_file(kUnifont, tool.folder.File("unifont.ttf"));
  const std::string compact = tool.Dumped("unifont.ttf", "EBDT", {"-c"});
  ASSERT_EQ(Occurrences(compact, "<bitmapStrike"), 1u);
  RunResult result = tool.Fuse("unifont.ttf", "EBLC", compact);
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string before = FontToolsBitmaps(kUnifont, 0, 1);
  // Two empty listings would be equal as well, so the comparison counts only if many glyphs were
  // read.
  EXPECT_GT(Occurrences(before, "\n"), 1000u);
  EXPECT_EQ(FontToolsBitmaps(tool.folder.File("unifont.ttf"), 0, 1), before);
}

// The glyphs fontTools reads from the third face, found in the dump with the same numbers.
TEST(BitmapRealFonts, ZenHeiSharpDumpsImageFormatsFiveAndSeven) {
  Tool tool;
  std::filesystem::copy_file(kZenHei, tool.folder.File("zenhei.ttc"));
  // Chosen by name here and by index 2 in the fontTools call below; both must mean the same face
  // of the collection.
  const std::string compact = tool.Dumped("zenhei.ttc", "EBLC", {"-c", "-f", "WenQuanYi Zen Hei Sharp"});
  std::map<std::string, std::string> dumped;  // "ppem glyph" -> the rest of fontTools' line
  // Line by line and without regular expressions: the dump is large.
  auto value = [](const std::string& line, const std::string& name) {
    // The leading space keeps a name from matching the tail of a longer attribute name. The 3
    // added below covers that space, the equals sign and the opening quote.
    const size_t at = line.find(" " + name + "=\"");
    if (at == std::string::npos) return std::string();
    const size_t start = at + name.size() + 3;
    return line.substr(start, line.find('"', start) - start);
  };
  // Carried from line to line: a strike line sets the size, a glyph line starts a new key and
  // text, and the bitMap line completes the text and stores it.
  std::string ppem, key, glyph;
  for (size_t start = 0, end = 0; start < compact.size(); start = end + 1) {
    end = compact.find('\n', start);
    if (end == std::string::npos) end = compact.size();
    // Cut to 200 characters because a line with image data can be very long; the attributes read
    // from it come early, and the data is taken from the whole text instead.
    const std::string line = compact.substr(start, std::min<size_t>(end - start, 200));
    if (line.find("<bitmapStrike ") != std::string::npos) {
      ppem = value(line, "ppemX");
    } else if (line.find("<bitmapGlyphData ") != std::string::npos) {
      key = ppem + " " + value(line, "glyphRefID");
      glyph.clear();
      for (const char* field : {"height", "width", "horiBearingX", "horiBearingY", "horiAdvance"}) {
        glyph += value(line, field) + " ";
      }
      std::string vertical =
          value(line, "vertBearingX") + " " + value(line, "vertBearingY") + " " + value(line, "vertAdvance");
      // The script's listing has a single dash where a glyph has no vertical metrics, so the three
      // values that mean this are folded into one.
      glyph += (vertical == "-1 -1 255" ? "-" : vertical) + " ";
    } else if (line.find("<bitMap ") != std::string::npos) {
      const size_t data = compact.find(" data=\"", start) + 7;
      for (char c : compact.substr(data, compact.find('"', data) - data)) {
        // The listing has the image as one run of lower-case hex, so the spaces between rows go.
        // The cast is needed because tolower is undefined for negative char values.
        if (c != ' ') glyph += char(std::tolower(static_cast<unsigned char>(c)));
      }
      dumped[key] = glyph;
    }
  }
  const std::string expected = FontToolsBitmaps(kZenHei, 2, 101);
  // Only the glyphs with images of their own are dumped: as many in the sample as fontTools finds.
  size_t sampled = 0;
  // Applies the script's stride to the dump: the number after the space in the key is the glyph,
  // and each multiple of 101 adds one.
  for (const auto& [key, glyph] : dumped) sampled += std::stoul(key.substr(key.find(' ') + 1)) % 101 == 0;
  // Equal counts together with the lookups below prove that both sides hold the same sampled
  // glyphs, with none extra in the dump.
  EXPECT_EQ(sampled, Matches(expected, "([^\n]+)").size());
  size_t checked = 0;
  for (const std::string& line : Matches(expected, "([^\n]+)")) {
    // Splits the line at its second space: the size and glyph number before it are the key, and
    // the rest is compared as a whole.
    const size_t second = line.find(' ', line.find(' ') + 1);
    auto found = dumped.find(line.substr(0, second));
    ASSERT_NE(found, dumped.end()) << line;
    EXPECT_EQ(found->second, line.substr(second + 1)) << line.substr(0, second);
    ++checked;
  }
  // Keeps the test from passing on an empty or nearly empty sample.
  EXPECT_GT(checked, 100u);
}

}  // namespace
