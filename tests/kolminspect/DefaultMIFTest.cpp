// The default Morph Input File: its sections and banners on the Hangul fixture, the database
// ligatures, the built-in tables with -U, and whether the framework's compiler takes the file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DefaultMIF.h"
#include "FontAnalysis.h"
#include "InspectFixtures.h"
#include "KolmFont.h"
#include "LogCapture.h"
#include "MagicMIFTables.h"

namespace kolminspect {
namespace {

// The expected banners are built from this line and compared as text, so it must match the
// writer's rule character for character.
constexpr char kRule[] = "//====================================================\n";

struct Written {
  std::string text, log;
  int32_t code;
};

Written WriteMIF(const inspecttest::Tables& tables, bool magic, bool newGlyphs = false) {
  inspecttest::LogCapture log;
  // The settings are shared by the whole program. Both are assigned on each call, so a value left
  // by an earlier test cannot change the file written here.
  gSettings.magicTables = magic;
  gSettings.newGlyphs = newGlyphs;
  inspecttest::AnalysedFont font(tables);
  TFontAnalysis analysis(font.entry());
  inspecttest::StreamCapture out;
  USNBlock usn;
  ClearUSN(&usn);
  WriteDefaultMIF(analysis, out.file(), &usn);
  return {out.Take(), log.Take(), usn.code};
}

TEST(DefaultMIF, HangulSyllableComposedFromItsJamo) {
  Written plain = WriteMIF(inspecttest::HangulTables(), false);
  EXPECT_EQ(plain.code, 0) << plain.log;
  const std::string& m = plain.text;
  EXPECT_TRUE(m.starts_with(std::string(kRule) +
                            "//\tAuto-generated UniMIF data\n"
                            "//\t\tDecomposition length == 3\n"
                            "//\t\tDecomposition type == Full\n"
                            "//\t\tDecomposition direction == LTR\n" +
                            kRule + "\nType          LigatureList\nName          NULL\n"
                                    "Namecode      27\n"))
      << m;
  // The entry names the ligature by its glyph number, 1, and repeats the composition in a trailing
  // comment that the compiler must be able to skip.
  EXPECT_NE(m.find("\n\t1\tU+1100 U+1161 U+11A8 \t//\t(#0) GID     1 == U+1100 + U+1161 + U+11A8\n"),
            std::string::npos)
      << m;
  // No 'GSUB', no database ligature, no script the font has the glyphs for (the Arabic one
  // writes its banner only): the banners close the file.
  EXPECT_TRUE(m.ends_with(std::string("\n") + kRule + "//\tStandard required ligatures\n" + kRule +
                          "\n\n\n" + kRule + "//\tStandard optional ligatures\n" + kRule +
                          "\n\n\n" + kRule + "//\tScript-specific actions\n" + kRule + "\n\n" +
                          kRule + "//\tScript-specific actions for Arabic\n" + kRule + "\n\n" +
                          kRule + "//\tEnd of auto-generated MIF data\n" + kRule + "\n"))
      << m;
  // Without the option not even the banner of the built-in tables may appear.
  EXPECT_EQ(m.find("magic MIF"), std::string::npos);
  EXPECT_EQ(inspecttest::CompileIntoCopy(inspecttest::HangulTables(), m), 0);

  Written magic = WriteMIF(inspecttest::HangulTables(), true);
  EXPECT_NE(magic.text.find(std::string(kRule) + "//\tAuto-generated \"magic MIF\" data\n" + kRule +
                            "\nType\tLigatureList\n"),
            std::string::npos);
  // The built-in table is written whole, not filtered by the font: the fixture encodes U+AC01, yet
  // the entry for U+AC00 is expected as well.
  EXPECT_NE(magic.text.find("\n\tU+AC01\tU+1100 U+1161 U+11A8\n"), std::string::npos);
  EXPECT_NE(magic.text.find("\n\tU+AC00\tU+1100 U+1161\n"), std::string::npos);
  // The Arabic joining table only for a font with Arabic letters.
  EXPECT_EQ(magic.text.find("Type\tContextual"), std::string::npos);
}

TEST(DefaultMIF, HangulTableFollowsTheAlgorithmicDecomposition) {
  std::vector<std::string> lines;
  // The table ends with an empty string, not a null pointer, so the loop tests the first character
  // of each line. The closing line holds a newline and is therefore still counted.
  for (const char* const* line = HangulMIFTable(); **line; ++line) lines.push_back(*line);
  // Eleven heading lines, 19 * 21 * 28 = 11172 syllables and one closing newline make 11184. The
  // last syllable is thus at 11 + 11171, and U+AC00 plus 11171 is U+D7A3.
  ASSERT_EQ(lines.size(), 11184u);
  EXPECT_EQ(lines[11], "\tU+AC00\tU+1100 U+1161\n");
  EXPECT_EQ(lines[11 + 11171], "\tU+D7A3\tU+1112 U+1175 U+11C2\n");
  EXPECT_EQ(lines.back(), "\n");
}

TEST(DefaultMIF, DatabaseLigaturesTheFontHasEveryGlyphOf) {
  inspecttest::DataFolders data;
  // The script list is a required file whose absence sets an error code, so an empty array is
  // supplied to keep the code at 0 without adding script sections.
  inspecttest::WritePlist(data.resources().File("ScriptsWithMIFs.plist"), "<array/>");
  // The first entry lacks its accent; the second is written.
  inspecttest::WritePlist(
      data.resources().File("RequiredLigatures.plist"),
      "<array><dict><key>vChar</key><string>eacute</string><key>pieces</key>"
      "<array><string>e</string><string>acutecomb</string></array></dict>"
      "<dict><key>vChar</key><string>endash</string><key>pieces</key>"
      "<array><string>hyphen</string><string>hyphen</string></array></dict></array>");
  inspecttest::WritePlist(data.resources().File("OptionalLigatures.plist"), "<array/>");
  // New glyphs stay off on purpose. With them on, the analysis of this font adds acutecomb, and
  // the first entry would no longer lack a piece.
  Written w = WriteMIF(inspecttest::LatinTables(), false);
  EXPECT_EQ(w.code, 0) << w.log;
  // The expected text runs unbroken from one banner to the next, which also proves that endash is
  // the sole ligature in the section and that the eacute entry was dropped.
  EXPECT_NE(w.text.find(std::string("//\tStandard required ligatures\n") + kRule +
                        "\nType\t\tLigatureList\nName\t\tLigatures\nNamecode\t1\n"
                        "Setting\tCommon Ligatures\nSettingcode\t0\nDefault\tyes\n"
                        "Orientation\tHV\nForward\tyes\nExclusive\tno\n\nList\n"
                        "\tendash\t\thyphen\thyphen\n\n\n" +
                        kRule + "//\tStandard optional ligatures\n" + kRule + "\n\n\n"),
            std::string::npos)
      << w.text;
}

}  // namespace
}  // namespace kolminspect
