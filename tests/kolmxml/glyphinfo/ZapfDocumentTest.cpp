// End-to-end tests of the 'Zapf' document: the built kolmxml dumps a font's glyph-information
// table and fuses edited documents back, on small fonts made here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GlyfTestFonts.h"
#include "Kolm.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::BigEndian;
using kolmtest::ReadText;
using kolmtest::RunResult;
using kolmtest::Tag;

// The count goes into 'maxp' and fixes the table's layout: an 8-byte header, then ten 4-byte
// offsets, so the first glyph record can start at byte 48. The byte positions written out in the
// tests below depend on it.
constexpr uint16_t kGlyphs = 10;

// Reads a big-endian long without a bounds check, so the caller must know that at + 3 lies inside
// b. The shifted bytes are widened first, since a byte of 0x80 or more moved up by 24 does not fit
// a signed int.
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The 'Zapf' table of a single-font file (empty when there is none).
Bytes ZapfOf(const std::string& path) {
  // The sfnt directory is walked by hand. The number of tables sits in bytes 4 and 5, so the file
  // must exist and hold at least its header.
  Bytes font = kolmtest::ReadFile(path);
  uint32_t count = static_cast<uint32_t>(font[4] << 8 | font[5]);
  for (uint32_t i = 0; i < count; ++i) {
    // The directory follows a 12-byte header with 16 bytes per table: tag, checksum, offset,
    // length. The third entry (i = 2) starts at 12 + 32 = 44, with its offset at 52 and its length
    // at 56.
    size_t entry = 12 + 16 * i;
    if (U32(font, entry) != Tag("Zapf")) continue;
    // The directory gives a table's length without the padding after it in the file, so callers
    // can compare sizes exactly.
    return Bytes(font.begin() + U32(font, entry + 8), font.begin() + U32(font, entry + 8) + U32(font, entry + 12));
  }
  return {};
}

// Writes a font of kGlyphs glyphs and returns its path. Its 'post' is format 3, which holds no
// glyph names. A test that needs two fonts in one folder must give them different names, or the
// second replaces the first.
std::string FontWith(const kolmtest::ScratchDir& folder, const Bytes& zapf, const std::string& name = "f.ttf") {
  std::vector<kolmtest::SfntTable> tables = {{Tag("head"), kolmtest::HeadTable(1000)},
                                             {Tag("maxp"), kolmtest::MaxpTable(kGlyphs)},
                                             {Tag("post"), BigEndian().U32(0x00030000).Zeros(28)}};
  // An empty vector means no directory entry at all, which is how a test gets a font without the
  // table.
  if (!zapf.empty()) tables.push_back({Tag("Zapf"), zapf});
  std::string path = folder.File(name);
  // A failed write is recorded and the path still returned, because the ASSERT macros work only in
  // functions that return void.
  EXPECT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt(tables)));
  return path;
}

// Runs the dump with the caller's options first and the font last. A bare document name ends up in
// the scratch folder, as the tests read it back through folder.File.
RunResult Dump(const kolmtest::ScratchDir& folder, const std::string& font, const std::string& document,
               std::vector<std::string> options = {}) {
  options.insert(options.end(), {"-t", "Zapf", "-o", document, font});
  return kolmtest::RunKolmxml(folder, options);
}

// The counterpart of Dump: -d names the document to read instead of -o for the one to write. The
// font is changed in place, so a test that needs the old bytes must read them beforehand.
RunResult Fuse(const kolmtest::ScratchDir& folder, const std::string& font, const std::string& document,
               std::vector<std::string> options = {}) {
  options.insert(options.end(), {"-t", "Zapf", "-d", document, font});
  return kolmtest::RunKolmxml(folder, options);
}

// A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
// recorded.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(kolmtest::WriteFile(path, Bytes(text.begin(), text.end())));
}

// The document with its header comment (which holds the date) left out.
std::string WithoutComment(const std::string& document) {
  // Removes the first comment only. If there is none, start is npos, the search for its end fails
  // too, and the text comes back unchanged.
  size_t start = document.find("<!--");
  size_t end = document.find("-->", start);
  if (start == std::string::npos || end == std::string::npos) return document;
  // The 3 skips the closing mark itself, so the text before and after the comment joins up
  // directly.
  return document.substr(0, start) + document.substr(end + 3);
}

TEST(ZapfDocument, DumpWritesDeclarationDTDCommentAndTable) {
  kolmtest::ScratchDir folder;
  std::string font = FontWith(folder, kolmtest::SmallZapfTable());
  RunResult run = Dump(folder, font, folder.File("z.xml"));
  ASSERT_EQ(run.status, 0) << run.err;
  std::string document = ReadText(folder.File("z.xml"));
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n";
  const std::string dtd = ReadText(kolmtest::DataPath("zapf/ZapfDTD.txt"));
  ASSERT_FALSE(dtd.empty());
  // The DTD must follow the declaration byte for byte, and the next check wants the comment
  // straight after it with nothing between.
  EXPECT_EQ(document.substr(0, declaration.size() + dtd.size()), declaration + dtd);
  size_t comment = declaration.size() + dtd.size();
  EXPECT_EQ(document.compare(comment, 4, "<!--"), 0);
  size_t table = document.find("<ZapfTable version=\"1.0\">\n");
  ASSERT_NE(table, std::string::npos);
  // The comment has to end before the table element starts, otherwise the table would be commented
  // out.
  EXPECT_LT(document.find("-->"), table);
  // The stand-alone group stays one, glyph 0's feature info keeps its record.
  EXPECT_NE(document.find("<namedGlyphGroup isAltForms=\"NO\">"), std::string::npos) << document;
  EXPECT_EQ(document.find("namedGroupGroup isAltForms"), document.find("namedGroupGroup isAltForms CDATA"));
  EXPECT_NE(document.find("<otFeatureTag value=\"liga\""), std::string::npos) << document;

  // -U: the same document in 16-bit units.
  run = Dump(folder, font, folder.File("u.xml"), {"-U"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string wide = ReadText(folder.File("u.xml"));
  // Widens text by putting a zero byte before or after each character: 'A' becomes 00 41 in
  // big-endian order and 41 00 in little-endian. This is right only for ASCII text, where one byte
  // is one character.
  auto units = [](const std::string& text, bool bigEndian) {
    std::string out;
    for (char c : text) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
  };
  const std::string wideDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-16\" standalone=\"yes\" ?>\n";
  bool found = false;
  // Either byte order will do, but the declaration, the DTD and the closing tag must all be found
  // in the same one. Searching instead of comparing at position 0 leaves room for a byte-order
  // mark.
  for (bool bigEndian : {true, false}) {
    found = found || (wide.find(units(wideDeclaration, bigEndian)) != std::string::npos &&
                      wide.find(units(dtd, bigEndian)) != std::string::npos &&
                      wide.find(units("</ZapfTable>\n", bigEndian)) != std::string::npos);
  }
  EXPECT_TRUE(found);
}

TEST(ZapfDocument, EmptyTableElementStoresEmptyRecords) {
  kolmtest::ScratchDir folder;
  std::string font = FontWith(folder, kolmtest::SmallZapfTable());
  WriteText(folder.File("e.xml"), "<ZapfTable version=\"1.0\"></ZapfTable>");
  // The -v option puts the listing of the table's contents on standard error, where the two checks
  // below look for it.
  RunResult run = Fuse(folder, font, "e.xml", {"-v"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The listing's last line holds only the two words left of the 168 bytes.
  EXPECT_NE(run.err.find("##### Dump of table contents (168 bytes)\n"), std::string::npos) << run.err;
  // Glyph 9's record starts at 48 + 9 * 12 = 156, so the row at 0xA0 (160) begins with its second
  // offset, FFFFFFFF, and ends with its two zero counts. That reaches byte 168, the end of the
  // table.
  EXPECT_NE(run.err.find("\t0x000000A0\t|\tFFFFFFFF 00000000\n\n\n##### End of table contents dump\n"),
            std::string::npos)
      << run.err;
  Bytes table = ZapfOf(font);
  // Each glyph costs 4 bytes of offset and 12 of record: 8 + 16 * 10 = 168. None of the font's
  // former records may survive the fuse.
  ASSERT_EQ(table.size(), 8u + 16u * kGlyphs);
  EXPECT_EQ(U32(table, 0), 0x00010000u);
  // The extra-information offset points at the table's end because there are no groups or features
  // to follow.
  EXPECT_EQ(U32(table, 4), table.size());
  for (uint32_t g = 0; g < kGlyphs; ++g) {
    uint32_t record = U32(table, 8 + 4 * g);
    // Records lie back to back in glyph order after the offsets. Glyph 3's is at 8 + 40 + 36 = 84.
    EXPECT_EQ(record, 8 + 4 * kGlyphs + 12 * g);
    // Two offsets of 0xFFFFFFFF stand for no groups and no features; a zero count of Unicode units
    // and a zero count of kind names follow.
    EXPECT_EQ(Bytes(table.begin() + record, table.begin() + record + 12),
              (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  }
}

// Every kind of record: supplementary-plane Unicode, kinds 0-4 and 64-72, a group of groups, a
// stand-alone group, alternate forms, glyphs in two groups, and named glyph groups of 10 bytes
// (2 mod 4) before the feature infos.
const char kRichDocument[] = R"(<ZapfTable version="1.0">
<glyphInfo><fontGlyph glyphRefID="0"/><unicodeList><unicode value="U+1F600"/><unicode value="U+0041"/></unicodeList>
<universalName value="a &amp; b"/><quorlinName value="q"/><adobeName value="A"/><AFIIName value="afii"/>
<unicodeLikeName value="uni0041"/><CIDJapanese value="1"/><CIDTraditionalChinese value="2"/>
<CIDSimplifiedChinese value="3"/><CIDKorean value="65535"/>
<versionHistoryNote><fontName nameRefID="256"/></versionHistoryNote>
<designerShortName><fontName nameRefID="257"/></designerShortName>
<designerLongName><fontName nameRefID="258"/></designerLongName>
<designerUsageNote><fontName nameRefID="259"/></designerUsageNote>
<designerHistoricalNote><fontName nameRefID="260"/></designerHistoricalNote></glyphInfo>
<glyphInfo><fontGlyph glyphRefID="1"/><unicodeList><unicode value="U+10FFFD"/></unicodeList></glyphInfo>
<glyphInfo><fontGlyph glyphRefID="2"/></glyphInfo>
<glyphInfo><fontGlyph glyphRefID="3"/><adobeName value="three"/></glyphInfo>
<namedGroupGroup isAltForms="YES"><fontName nameRefID="300"/>
<namedGlyphGroup isAltForms="NO"><fontName nameRefID="301"/><fontGlyph glyphRefID="1"/><fontGlyph glyphRefID="2"/></namedGlyphGroup>
</namedGroupGroup>
<namedGroupGroup isAltForms="NO"><fontName nameRefID="302"/>
<namedGlyphGroup isAltForms="NO"><fontName nameRefID="303"/><fontGlyph glyphRefID="2"/></namedGlyphGroup>
<namedGlyphGroup isAltForms="NO"><fontName nameRefID="304"/><fontGlyph glyphRefID="4"/><fontGlyph glyphRefID="5"/></namedGlyphGroup>
</namedGroupGroup>
<namedGlyphGroup isAltForms="NO"><fontName nameRefID="305"/><fontGlyph glyphRefID="6"/><fontGlyph glyphRefID="7"/></namedGlyphGroup>
<namedGlyphGroup isAltForms="YES"><fontName nameRefID="306"/><fontGlyph glyphRefID="8"/></namedGlyphGroup>
<namedGlyphGroup isAltForms="NO"><fontName nameRefID="307"/><fontGlyph glyphRefID="7"/><fontGlyph glyphRefID="9"/></namedGlyphGroup>
<featureInfo context="A1"><fontGlyph glyphRefID="1"/><fontGlyph glyphRefID="6"/><aatFeature type="1" setting="2"/><otFeatureTag value="liga"/></featureInfo>
<featureInfo context="0"><fontGlyph glyphRefID="0"/><aatFeature type="37" setting="1"/></featureInfo>
<featureInfo context="2"><fontGlyph glyphRefID="9"/><otFeatureTag value="smcp"/><otFeatureTag value="c2sc"/></featureInfo>
</ZapfTable>
)";

TEST(ZapfDocument, RichTableRoundTripsThroughDumpAndFuse) {
  kolmtest::ScratchDir folder;
  std::string font = FontWith(folder, kolmtest::SmallZapfTable());
  WriteText(folder.File("rich.xml"), kRichDocument);
  RunResult run = Fuse(folder, font, "rich.xml");
  ASSERT_EQ(run.status, 0) << run.err;
  // These bytes are the reference: fusing the dump made from them must give the same table again.
  Bytes first = ZapfOf(font);
  ASSERT_FALSE(first.empty());
  ASSERT_EQ(Dump(folder, font, "one.xml").status, 0);
  std::string one = ReadText(folder.File("one.xml"));
  run = Fuse(folder, font, "one.xml");
  ASSERT_EQ(run.status, 0) << run.err;
  // The comparison is on bytes, so order, offsets and fill have to come back as well as the
  // values.
  EXPECT_EQ(ZapfOf(font), first);
  ASSERT_EQ(Dump(folder, font, "two.xml").status, 0);
  // The header comment is left out on both sides because its date can differ between two runs.
  EXPECT_EQ(WithoutComment(ReadText(folder.File("two.xml"))), WithoutComment(one));
  // What was fused came back: the feature infos after the odd-sized groups, the groups' shapes.
  for (const char* text : {"U+1F600", "U+10FFFD", "value=\"a &amp; b\"", "<CIDKorean value=\"65535\"",
                           "nameRefID=\"260\"", "<otFeatureTag value=\"c2sc\"", "context=\"00A1\"",
                           "<aatFeature type=\"37\"", "<namedGroupGroup isAltForms=\"YES\">",
                           "<namedGlyphGroup isAltForms=\"YES\">", "nameRefID=\"307\""}) {
    // Two matching passes would also result if the first fuse had dropped a record for good, so
    // the first dump is searched for the values themselves. The context entered as A1 is expected
    // as four digits, 00A1.
    EXPECT_NE(one.find(text), std::string::npos) << text << "\n" << one;
  }
}

TEST(ZapfDocument, FailuresNameTheirCauseAndKeepTheFont) {
  kolmtest::ScratchDir folder;
  // The empty table argument gives a font with no 'Zapf' entry, and the separate name keeps it
  // apart from the font used below.
  std::string without = FontWith(folder, {}, "none.ttf");
  RunResult run = Dump(folder, without, "n.xml");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("##### ERROR:  The specified table does not exist in the font."), std::string::npos)
      << run.err;

  std::string font = FontWith(folder, kolmtest::SmallZapfTable());
  // The whole file is kept, not just the table, so a change anywhere in the font shows up.
  const Bytes before = kolmtest::ReadFile(font);
  struct Case {
    const char* document;
    // Searched for anywhere in standard error, so a case may give just the beginning of the
    // message when its details are not the point.
    const char* message;
  };
  const Case cases[] = {
      {"<ZapfTable version=\"1.0\"><glyphInfo><fontGlyph glyphRefID=\"0\"/></glyphInfo><foo/></ZapfTable>",
       "##### ERROR:  A bad token occurred in XML data. (line 1: foo is no element of ZapfTable)"},
      {"<ZapfTable version=\"1.0\"><namedGlyphGroup><fontGlyph glyphRefID=\"70000\"/></namedGlyphGroup></ZapfTable>",
       "##### ERROR:  "},
      {"<zapfTabel version=\"1.0\"></zapfTabel>",
       "##### ERROR:  A bad token occurred in XML data. (line 1: zapfTabel where the document's "
       "ZapfTable belongs)"},
      {"<ZapfTable version=\"1.0\"><glyphInfo><fontGlyph glyphRefID=\"1\"/></glyphInfo>\n"
       "<glyphInfo><fontGlyph glyphRefID=\"1\"/></glyphInfo></ZapfTable>",
       "##### ERROR:  An error occurred when parsing XML data. (line 2: glyphInfo for glyph 1, "
       "whose info is on line 1)"},
      {"<ZapfTable version=\"1.0\"><featureInfo context=\"0\"><fontGlyph glyphRefID=\"1\"/>"
       "<otFeatureTag value=\"ligature\"/></featureInfo></ZapfTable>",
       "##### ERROR:  An error occurred when parsing XML data. (line 1: otFeatureTag "
       "value=\"ligature\": four characters of printable ASCII)"},
  };
  // The cases share one font. The comparison at the end of each round also confirms that the next
  // one starts from the same bytes.
  for (const Case& c : cases) {
    WriteText(folder.File("bad.xml"), c.document);
    run = Fuse(folder, font, "bad.xml");
    EXPECT_EQ(run.status, 1) << c.document;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.document << "\n" << run.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.document;
  }
}

// Cut at every record boundary (the last fill aside), or with an offset past the end: -57, with nothing read outside
// the table (the sanitizers watch the run).
TEST(ZapfDocument, DamagedTablesFailWithTooFewData) {
  const Bytes sound = kolmtest::SmallZapfTable();
  std::vector<std::pair<std::string, Bytes>> cases;
  // Glyph records begin at 48, after the header and ten offsets, and the extra information at 172.
  // The cuts fall in the header, at its end, and along both of those areas. Each must be below the
  // table's size, since the copy below takes that many bytes.
  for (size_t cut : {size_t{2}, size_t{4}, size_t{8}, size_t{48}, size_t{64}, size_t{76}, size_t{172},
                     size_t{184}, size_t{194}, size_t{196}, size_t{208}}) {
    cases.push_back({"cut to " + std::to_string(cut), Bytes(sound.begin(), sound.begin() + cut)});
  }
  // Returns a copy of the sound table with one big-endian long replaced, so that each case has a
  // single fault. withLong(4, 0x1000) writes 00 00 10 00 over the extra-information offset.
  auto withLong = [&](size_t at, uint32_t value) {
    Bytes bytes = sound;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    return bytes;
  };
  cases.push_back({"extra-info offset past the end", withLong(4, 0x1000)});
  cases.push_back({"glyph-info offset past the end", withLong(12, 210)});
  // Glyph 0's record starts at 48 with its group offset, and its feature offset is at 52. Both
  // count from the extra information at 172, so 40 means byte 212 and 38 byte 210. Glyph 1's
  // offset, at byte 12 above, counts from the table's start and therefore takes 210 itself.
  cases.push_back({"group offset past the end", withLong(48, 40)});
  cases.push_back({"feature offset past the end", withLong(52, 38)});
  cases.push_back({"group list entry past the end", withLong(172 + 8, 0x100)});
  for (const auto& [what, bytes] : cases) {
    // A new folder for each case keeps one case's font and document from being taken for
    // another's.
    kolmtest::ScratchDir folder;
    RunResult run = Dump(folder, FontWith(folder, bytes), "d.xml");
    EXPECT_EQ(run.status, 1) << what;
    EXPECT_NE(run.err.find("There were too few data in the table"), std::string::npos) << what << "\n" << run.err;
  }
}

// A table the glyph adder has grown (an offset more, the new record put before the extra information)
// dumps to a document that fuses back and dumps again the same.
TEST(ZapfDocument, TableGrownByTheGlyphAdderRoundTrips) {
  kolmtest::ScratchDir folder;
  std::vector<Bytes> glyphs(kGlyphs);
  // Glyph 1 alone gets an outline, a triangle; the added glyph is built on it.
  glyphs[1] = glyftest::SimpleGlyph({2}, {{0, 0, true}, {500, 0, true}, {250, 700, true}});
  std::string font = folder.File("grown.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(font, glyftest::GlyphFont(glyphs, 0, {{Tag("Zapf"), kolmtest::SmallZapfTable()}})));
  {
    KolmFileRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", font.c_str());
    kolmtest::RecordingUSN usn;
    KmemHandle opened = KolmNewFontFromFile(&ref, 0, &usn);
    ASSERT_TRUE(opened) << usn.usn.code;
    // 128512 is U+1F600, beyond 16 bits, so the grown record must store it as two units.
    KmemPtr list = MakeAddsListFromString("grinning 1 -v 128512\n1 0 0\n", opened, &usn);
    ASSERT_TRUE(list) << usn.usn.code;
    EXPECT_EQ(AddTrueTypeGlyphs(opened, list, 0, &usn), 1);
    EXPECT_EQ(usn.usn.code, 0);
    KmemDisposePtr(list, &usn);
    // The font has to be closed before the file is read again below, as the grown table is checked
    // on disk and not in memory.
    KolmDisposeFont(opened, 1, &usn);
    ASSERT_EQ(usn.usn.code, 0);
  }
  const Bytes grown = ZapfOf(font);
  ASSERT_GT(grown.size(), kolmtest::SmallZapfTable().size());
  // Glyph 10's offset takes bytes 48 to 51, where the first record used to start. That moves
  // everything after it by 4, so the record lands at the old start of the extra information, 172,
  // plus 4.
  ASSERT_EQ(U32(grown, 8 + 4 * kGlyphs), 172u + 4);  // the new record follows glyph 9's

  RunResult run = Dump(folder, font, "one.xml");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string one = ReadText(folder.File("one.xml"));
  // The new glyph's record, its supplementary-plane code from a surrogate pair.
  EXPECT_NE(one.find("\t<glyphInfo>\n\t\t<fontGlyph glyphRefID=\"10\" />\n\t\t<unicodeList>\n"
                     "\t\t\t<unicode value=\"U+1F600\" />\n\t\t</unicodeList>\n"
                     "\t\t<quorlinName value=\"grinning\" />\n\t</glyphInfo>\n"),
            std::string::npos)
      << one;
  run = Fuse(folder, font, "one.xml");
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(Dump(folder, font, "two.xml").status, 0);
  // Here the two documents are compared, not the tables' bytes.
  EXPECT_EQ(WithoutComment(ReadText(folder.File("two.xml"))), WithoutComment(one));
}

}  // namespace
