// The table XML documents and the XML ADD file written from analyses of small fonts, and the
// lookup of the analyser's data files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "DatabaseLookup.h"
#include "FontAnalysis.h"
#include "GlyphAddList.h"
#include "InspectFixtures.h"
#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "LogCapture.h"
#include "PlatformPaths.h"
#include "TableDocuments.h"

namespace kolminspect {
namespace {

using Writer = void (*)(TFontAnalysis&, FILE*, USNBlock*);

// The document a writer makes of an analysis of the tables; the block's code after it.
struct Written {
  std::string text;
  int32_t code;
};

Written Write(Writer writer, const inspecttest::Tables& tables) {
  // The font is declared outside the try block so that it outlives the analysis, which is built on
  // its entry.
  inspecttest::AnalysedFont font(tables);
  inspecttest::StreamCapture out;
  USNBlock usn;
  ClearUSN(&usn);
  // Both the analysis and the writer may throw. Either failure is recorded against the running
  // test instead of ending it, and the caller still receives whatever text had been written by
  // then.
  try {
    TFontAnalysis analysis(font.entry());
    writer(analysis, out.file(), &usn);
  } catch (const TKolmInspectKolmException& failure) {
    ADD_FAILURE() << "framework failure " << failure.GetErrorCode() << " "
                  << failure.GetUSN().sourceFile << ":" << failure.GetUSN().sourceLine;
  } catch (const TKolmInspectException&) {
    ADD_FAILURE() << "analysis failure";
  }
  return {out.Take(), usn.code};
}

TEST(TableDocuments, UpdatedCmapOfAHangulSyllableAddsItsJamo) {
  inspecttest::LogCapture log;
  // With new glyphs on, the jamo missing from the font are numbered after its own two glyphs, 0
  // and 1, and so become 2, 3 and 4. The lines follow character order, which puts the font's own
  // syllable, glyph 1, last.
  gSettings.newGlyphs = true;
  Written c = Write(WriteUpdatedCmapXML, inspecttest::HangulTables());
  EXPECT_EQ(c.code, 0);
  EXPECT_EQ(inspecttest::LinesWith(c.text, "<map "),
            (std::vector<std::string>{
                "\t\t<map charValue=\"0x1100\" charName=\"HANGUL CHOSEONG KIYEOK\" glyphRefID=\"2\" />",
                "\t\t<map charValue=\"0x1161\" charName=\"HANGUL JUNGSEONG A\" glyphRefID=\"3\" />",
                "\t\t<map charValue=\"0x11A8\" charName=\"HANGUL JONGSEONG KIYEOK\" glyphRefID=\"4\" />",
                "\t\t<map charValue=\"0xAC01\" charName=\"HANGUL SYLLABLE GAG\" glyphRefID=\"1\" />",
            }));
}

TEST(TableDocuments, UpdatedCmapOfALatinFont) {
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  Written c = Write(WriteUpdatedCmapXML, inspecttest::LatinTables());
  std::vector<std::string> maps = inspecttest::LinesWith(c.text, "<map ");
  // The private-use name with its brackets made safe, the glyph name escaped; the new glyphs
  // (U+0029 and U+0301) and the unencoded uni00C5 among the font's nine, in character order. No
  // pair without a character.
  EXPECT_NE(c.text.find("<map charValue=\"0xE000\" charName=\"[Private Use Character U+E000]\" "
                        "glyphRefID=\"6\" glyphName=\"a&amp;b&quot;c\" />"),
            std::string::npos);
  EXPECT_NE(c.text.find("<map charValue=\"0x0029\" charName=\"RIGHT PARENTHESIS\" glyphRefID=\"9\" "
                        "glyphName=\"parenright\" />"),
            std::string::npos);
  EXPECT_NE(c.text.find("<map charValue=\"0x0301\" charName=\"COMBINING ACUTE ACCENT\" "
                        "glyphRefID=\"10\" glyphName=\"acutecomb\" />"),
            std::string::npos);
  // The font's nine glyphs less .notdef make eight pairs, and the two new glyphs make ten. In
  // character order the first five are U+0020, U+0028, U+0029, U+002D and U+0065, so U+00C5 is at
  // index 5.
  ASSERT_EQ(maps.size(), 10u);
  EXPECT_EQ(maps[5],
            "\t\t<map charValue=\"0x00C5\" charName=\"LATIN CAPITAL LETTER A WITH RING ABOVE\" "
            "glyphRefID=\"5\" glyphName=\"uni00C5\" />");
  // A glyph without a character, such as .notdef, must be left out and not written with the value
  // that marks a missing character.
  EXPECT_EQ(c.text.find("0xFFFF"), std::string::npos);
  EXPECT_NE(c.text.find("\t<cmapSubtable encodingID=\"0\"\n\t\tformat=\"4\"\n"), std::string::npos);
}

TEST(TableDocuments, SanitizedCharacterNames) {
  // Each character that is special in XML is exchanged for one harmless character, so the text
  // keeps its length. This loses the original, unlike the escaping used for glyph names.
  std::string text = "a\"b'c&d<e>f";
  SanitizeAttributeText(text);
  EXPECT_EQ(text, "a`b`c%d[e]f");
  // An XML comment may not contain two hyphens in a row or end in a hyphen, so a space goes after
  // each one. That covers the hyphen at the end of the text too.
  EXPECT_EQ(CommentText("A--B-"), "A- -B- ");
}

TEST(TableDocuments, PostDocument) {
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  // A version 3 'post' table carries no glyph names, so the document has its header values but no
  // name lines, even though new glyphs are on.
  Written v3 = Write(WritePostXML, inspecttest::HangulTables());
  EXPECT_EQ(v3.code, 0);
  EXPECT_NE(v3.text.find("<postTable versionMajor=\"3\"\n\tversionMinor=\"0\"\n\titalicAngle=\"0.0\"\n"
                         "\tunderlinePosition=\"-100\"\n\tunderlineThickness=\"50\"\n"),
            std::string::npos);
  EXPECT_EQ(v3.text.find("<PostScriptName"), std::string::npos);

  Written v2 = Write(WritePostXML, inspecttest::LatinTables());
  std::vector<std::string> names = inspecttest::LinesWith(v2.text, "<PostScriptName");
  // Nine glyphs of the font and two new ones. Each line's index equals its glyph number, so index
  // 6 is the font's own escaped name and index 10 the last glyph added.
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[6], "\t\t<PostScriptName glyphRefID=\"6\" NameString=\"a&amp;b&quot;c\" />");
  EXPECT_EQ(names[10], "\t\t<PostScriptName glyphRefID=\"10\" NameString=\"acutecomb\" />");

  // No 'post', or one shorter than its header: -33, reported, and nothing written.
  postfixture::Bytes shortPost = postfixture::PostHeader(0x00030000);
  // The header takes 32 bytes; cutting it to 20 leaves a table that is present but cannot be read
  // in full.
  shortPost.resize(20);
  for (const postfixture::Bytes& post : {postfixture::Bytes(), shortPost}) {
    inspecttest::Tables tables = inspecttest::HangulTables();
    // The fixture's own 'post' is removed in both cases, so the short one replaces it and is not a
    // second table with the same tag. Empty bytes stand for a font without the table.
    std::erase_if(tables, [](const kolmtest::SfntTable& t) { return t.tag == kolmtest::Tag("post"); });
    if (!post.empty()) tables.push_back({kolmtest::Tag("post"), post});
    Written failed = Write(WritePostXML, tables);
    EXPECT_EQ(failed.code, static_cast<int32_t>(ErrorCode::kAlreadyReported));
    EXPECT_EQ(failed.text, "");
    // Take empties the capture, so each pass must log the message exactly once. On the first pass
    // the comparison also shows that the two successful documents above logged nothing.
    EXPECT_EQ(log.Take(), "##### ERROR: The font's existing 'post' table is missing or malformed.\n");
  }
}

TEST(TableDocuments, ZapfGroupsNeedTwoGlyphsOfTheFont) {
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  inspecttest::DataFolders data;
  // The three groups differ in what they test: one is completed by parenright, which the font
  // lacks and the analysis adds as glyph 9; one has a single usable glyph; one has two glyphs but
  // no name.
  inspecttest::WritePlist(data.resources().File("ZapfGroups.plist"),
             "<array>"
             "<dict><key>Name</key><string>Parens &amp; more</string>"
             "<key>Glyphs</key><array><string>parenleft</string><string>parenright</string></array></dict>"
             "<dict><key>Name</key><string>Lonely</string>"
             "<key>Glyphs</key><array><string>space</string><string>nosuchglyph</string></array></dict>"
             "<dict><key>Glyphs</key><array><string>e</string><string>eacute</string></array></dict>"
             "</array>");
  Written z = Write(WriteZapfXML, inspecttest::LatinTables());
  EXPECT_EQ(z.code, 0);
  size_t groups = z.text.find("\t<namedGlyphGroup");
  ASSERT_NE(groups, std::string::npos);
  // Everything from the first group to the end of the document is compared, so an extra group or a
  // wrong order would fail as well.
  std::string tail = z.text.substr(groups);
  // The font has no 'name' table, so its first free name code is 256; the group without a name
  // uses none, and the group with one glyph of the font is left out.
  EXPECT_EQ(tail,
            "\t<namedGlyphGroup isAltForms=\"no\">\n"
            "\t\t<fontName nameRefID=\"256\" nameString=\"Parens &amp; more\" />\n"
            "\t\t<fontGlyph glyphRefID=\"4\" glyphName=\"parenleft\" />\n"
            "\t\t<fontGlyph glyphRefID=\"9\" glyphName=\"parenright\" />\n"
            "\t</namedGlyphGroup>\n"
            "\t<namedGlyphGroup isAltForms=\"no\">\n"
            "\t\t<fontGlyph glyphRefID=\"2\" glyphName=\"e\" />\n"
            "\t\t<fontGlyph glyphRefID=\"3\" glyphName=\"eacute\" />\n"
            "\t</namedGlyphGroup>\n"
            "</ZapfTable>\n\n");
  // The glyph name is escaped because it is an attribute. The character name keeps its angle
  // brackets because it is inside a comment, where they are allowed.
  EXPECT_NE(z.text.find("\t\t<fontGlyph glyphRefID=\"6\" glyphName=\"a&amp;b&quot;c\" />\n"
                        "\t\t<unicodeList>\n"
                        "\t\t\t<unicode value=\"U+E000\" />\t<!-- <Private Use Character U+E000> -->\n"),
            std::string::npos);
}

TEST(GlyphAddList, NewGlyphsThenDatabaseEntries) {
  inspecttest::LogCapture log;
  gSettings.newGlyphs = true;
  inspecttest::AnalysedFont hangul(inspecttest::HangulTables());
  TFontAnalysis analysis(hangul.entry());
  inspecttest::StreamCapture out;
  USNBlock usn;
  ClearUSN(&usn);
  WriteGlyphAddList(analysis, out.file(), nullptr, &usn);
  std::string text = out.Take();
  EXPECT_EQ(usn.code, 0);
  size_t list = text.find("<glyphAddList>\n");
  ASSERT_NE(list, std::string::npos);
  EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                               "<!DOCTYPE glyphAddList [\n<!ELEMENT glyphAddList (newGlyph+)>\n"));
  // A new glyph for which there is no composition is still given one piece, glyph 0 at the origin,
  // since the document type wants content for each new glyph.
  const std::string first =
            "\t<newGlyph name=\"uni1100\" Unicode=\"U+1100\" >\t<!-- HANGUL CHOSEONG KIYEOK-->\n"
            "\t\t<pieceGlyph glyphRefID=\"0\">\n"
            "\t\t\t<position X=\"0\" Y=\"0\" />\n"
            "\t\t</pieceGlyph>\n"
            "\t</newGlyph>\n"
            "\t<newGlyph name=\"uni1161\" ";
  // 15 is the length of the opening tag with its newline, so the comparison starts at the first
  // new glyph.
  EXPECT_EQ(text.substr(list + 15, first.size()), first);
  // The heading of the database section is written even when no entry follows it.
  EXPECT_TRUE(text.ends_with("\t</newGlyph>\n\n\t<!-- Unicode characters which can be made using "
                             "other characters and pieces -->\n\n</glyphAddList>\n"));

  // A database entry the Latin font can build from its glyphs, and one it already has.
  inspecttest::DataFolders data;
  inspecttest::WritePlist(data.resources().File("pieces.plist"),
             "<array>"
             "<dict><key>vChar</key><string>ebreve</string><key>zeroSidebearings</key><true/>"
             "<key>pieces</key><array>"
             "<dict><key>vChar</key><string>e</string></dict>"
             "<dict><key>vChar</key><string>space</string><key>X</key><string>-1</string>"
             "<key>Y</key><string>200</string><key>XScale</key><string>0.5</string>"
             "<key>YScale</key><string>0.5</string><key>linkToPrior</key><true/></dict>"
             "</array></dict>"
             "<dict><key>vChar</key><string>eacute</string><key>pieces</key><array>"
             "<dict><key>vChar</key><string>e</string></dict></array></dict>"
             "</array>");
  // The entries passed below are pointers into this array, so it has to stay alive until the last
  // call that uses them.
  PlistArray pieces(KolmReadPropertyListArray(data.resources().File("pieces.plist").c_str()));
  ASSERT_TRUE(pieces);
  inspecttest::AnalysedFont latin(inspecttest::LatinTables());
  TFontAnalysis latinAnalysis(latin.entry());
  // This set carries over from call to call; through it the writer knows which characters it has
  // already written.
  WrittenGlyphs written;
  // The second entry goes first: the font already has a glyph for eacute, so nothing may be
  // written.
  WritePieceDatabaseEntry(latinAnalysis, out.file(), &pieces->items[1], written);
  EXPECT_EQ(out.Take(), "");
  WritePieceDatabaseEntry(latinAnalysis, out.file(), &pieces->items[0], written);
  // The first piece gives no position and gets 0, 0. For the second, Y passes through as 200, but
  // the X of -1 is not copied: the position written is 250. The equal scales of 0.5 come out as
  // one value.
  EXPECT_EQ(out.Take(),
            "\t<!-- U+0115 LATIN SMALL LETTER E WITH BREVE -->\n"
            "\t<newGlyph name=\"ebreve\" Unicode=\"U+0115\" zeroSidebearings=\"yes\">\n"
            "\t\t<!-- U+0065 LATIN SMALL LETTER E, 'e' -->\n"
            "\t\t<pieceGlyph glyphRefID=\"e\">\n"
            "\t\t\t<position X=\"0\" Y=\"0\" />\n"
            "\t\t</pieceGlyph>\n"
            "\t\t<!-- U+0020 SPACE, 'space' -->\n"
            "\t\t<pieceGlyph glyphRefID=\"space\" linkToPrior=\"yes\">\n"
            "\t\t\t<position X=\"250\" Y=\"200\" />\n"
            "\t\t\t<scale>\n\n"
            "\t\t\t\t<doubleScale value=\"5.000000e-01\" />\n"
            "\t\t\t</scale>\n"
            "\t\t</pieceGlyph>\n"
            "\t</newGlyph>\n\n");
  // The same character again, or a name a glyph of the font has, is not written twice.
  WritePieceDatabaseEntry(latinAnalysis, out.file(), &pieces->items[0], written);
  EXPECT_EQ(out.Take(), "");
  // A font whose unencoded glyph 5 is named "ebreve" already.
  inspecttest::Tables named = inspecttest::LatinTables();
  for (kolmtest::SfntTable& table : named) {
    if (table.tag == kolmtest::Tag("post"))
      table.bytes = inspecttest::Post2Names(
          {".notdef", "space", "e", "eacute", "parenleft", "ebreve", "a&b\"c", "hyphen", "endash"});
  }
  inspecttest::AnalysedFont namedFont(named);
  TFontAnalysis namedAnalysis(namedFont.entry());
  // A fresh set is used so that the refusal can come only from the name already in the font, not
  // from the ebreve written above.
  WrittenGlyphs none;
  WritePieceDatabaseEntry(namedAnalysis, out.file(), &pieces->items[0], none);
  EXPECT_EQ(out.Take(), "");
}

TEST(DatabaseLookup, RequiredAndOptionalDataFiles) {
  inspecttest::LogCapture log;
  inspecttest::DataFolders data;
  USNBlock usn;
  ClearUSN(&usn);
  // A resources folder without the script list: -36, reported once.
  EXPECT_FALSE(FetchScriptsWithMIFs(&usn));
  EXPECT_EQ(usn.code, static_cast<int32_t>(ErrorCode::kAlreadyReported));
  EXPECT_EQ(log.Take(), "##### ERROR: Could not find a required database file in the Kolm.framework.\n");
  // A block that already holds a failure: the shared folder is not looked in.
  inspecttest::WritePlist(data.shared().File("ScriptsWithMIFs.plist"), "<array><string>Latin</string></array>");
  // The block still holds the failure from the first lookup, so the list is not returned although
  // the file now exists. After the block is cleared the same call finds it.
  EXPECT_FALSE(FetchUserScriptsWithMIFs(&usn));
  ClearUSN(&usn);
  PlistArray scripts = FetchUserScriptsWithMIFs(&usn);
  ASSERT_TRUE(scripts);
  EXPECT_STREQ(PlistString(&scripts->items[0]), "Latin");
  // Names that would leave the folder, and a path past 255 bytes, are absent, silently.
  inspecttest::WritePlist(data.resources().File("Latin.glyphlist"), "<array/>");
  for (const std::string& name : {std::string("../Latin"), std::string(".Latin"), std::string("a/b"),
                                  std::string(300, 'x')})
    EXPECT_FALSE(FetchUserScriptGlyphList(name.c_str(), &usn)) << name;
  EXPECT_EQ(usn.code, 0);
  // The glyph list written to the resources folder is found here, which shows that the lookup
  // itself works and that the names above were turned away for what they are.
  EXPECT_TRUE(FetchScriptGlyphList("Latin", &usn));
  // A missing user file is not a failure: no template is returned, the code stays 0 and, as the
  // check of the log below shows, nothing is reported.
  EXPECT_FALSE(OpenUserTemplateFile("Latin", &usn));
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(log.Take(), "");
  // No resources folder at all: -35.
  kolm::platform::SetResourceFolder(data.resources().File("missing"));
  EXPECT_FALSE(FetchDatabaseArray("RequiredLigatures", "plist", &usn));
  // A missing folder is reported in other words than a missing file in an existing folder, so the
  // two failures can be told apart in the log.
  EXPECT_EQ(log.Take(), "##### ERROR: Could not load the Kolm.framework bundle.\n");
  EXPECT_FALSE(FetchBundleArray("ZapfGroups"));
}

TEST(DatabaseLookup, ShippedDataFilesAreArrays) {
  // The lookup has to reach the data files that ship with the program, so this test must not set
  // up substitute folders as the others do.
  for (const char* name : {"ZapfGroups", "RequiredLigatures", "OptionalLigatures", "ScriptsWithMIFs"})
    EXPECT_TRUE(FetchBundleArray(name)) << name;
}

}  // namespace
}  // namespace kolminspect
