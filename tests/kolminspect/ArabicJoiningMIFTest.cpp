// The Arabic joining table made for the font: letters classed by Unicode's joining data whether
// or not they have forms, the forms found in the 'cmap' or by glyph name, the marks and the
// ligatures the font's 'ccmp' makes of them ignored, and a warning naming the letters of which
// the font holds no form.
#include <gtest/gtest.h>

#include <string>

#include "ArabicJoiningMIF.h"
#include "DefaultMIF.h"
#include "FontAnalysis.h"
#include "GSUBFixture.h"
#include "InspectFixtures.h"
#include "LogCapture.h"
#include "MagicMIFTables.h"

namespace kolminspect {
namespace {

// Glyphs of the fixture: its 'cmap' maps alef, beh, heh, hah with hamza above (a letter without
// presentation forms), fatha, shadda, tatweel and beh's final form; beh's initial form and
// alef's final form are there only by glyph name (a uniXXXX name and one of the glyph-name
// database); the font's 'ccmp' makes shadda and fatha one glyph. Heh has no form of its own.
enum : uint16_t {
  kAlef = 1, kBeh, kHeh, kHahHamza, kFatha, kShadda, kBehInitial, kBehFinal, kAlefFinal,
  kShaddaFatha, kTatweel, kGlyphCount
};

gsubfixture::Bytes ShaddaFathaLigature() {
  kolmtest::BigEndian b;
  b.U16(1).U16(8).U16(1).U16(14);            // format, coverage, one set, its offset
  b.U16(1).U16(1).U16(kShadda);              // coverage: shadda
  b.U16(1).U16(4);                           // the set: one ligature
  b.U16(kShaddaFatha).U16(2).U16(kFatha);    // shadda fatha
  return b;
}

inspecttest::Tables ArabicTables() {
  inspecttest::Tables tables = postfixture::Tables(
      kGlyphCount,
      inspecttest::Post2Names({".notdef", "uni0627", "uni0628", "uni0647", "uni0681", "uni064E",
                               "uni0651", "uniFE91", "uniFE90", "aleffinalarabic", "shadda_fatha",
                               "uni0640"}),
      postfixture::Cmap({{0, 3,
                          postfixture::Format4({{0x0627, kAlef},
                                                {0x0628, kBeh},
                                                {0x0640, kTatweel},
                                                {0x0647, kHeh},
                                                {0x064E, kFatha},
                                                {0x0651, kShadda},
                                                {0x0681, kHahHamza},
                                                {0xFE90, kBehFinal}})}}));
  tables.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  tables.push_back({kolmtest::Tag("GSUB"),
                    gsubfixture::Gsub({{"ccmp", {0}}}, {{4, {ShaddaFathaLigature()}}})});
  return tables;
}

struct Written {
  std::string table, log;
};

Written WriteTable(const inspecttest::Tables& tables) {
  inspecttest::LogCapture log;
  inspecttest::AnalysedFont font(tables);
  TFontAnalysis analysis(font.entry());
  inspecttest::StreamCapture out;
  WriteArabicJoiningTable(analysis, out.file());
  return {out.Take(), log.Take()};
}

TEST(ArabicJoiningMIF, ClassesEveryLetterAndFindsFormsByCmapOrName) {
  const Written w = WriteTable(ArabicTables());
  std::string header;
  for (const char* const* line = kArabicJoiningHeader; **line; ++line) header += *line;
  std::string states;
  for (const char* const* line = kArabicJoiningStates; **line; ++line) states += *line;
  EXPECT_EQ(w.table, header +
                         // Hah with hamza above joins though it has no form to take; the 'ccmp'
                         // ligature of two marks stands between letters as the marks do.
                         "Quads\tU+0628 U+0647 U+0681\n"
                         "Doubles\tU+0627\n"
                         "Ignores\tU+064E U+0651 shadda_fatha\n"
                         "Joiners\tU+0640\n\n" +
                         states +
                         "ToInitial\n\tU+0628\tuniFE91\n"
                         "ToMedial\n"
                         "ToFinal\n\tU+0627\taleffinalarabic\n\tU+0628\tU+FE90\n\n");
  EXPECT_EQ(w.log,
            "##### WARNING: The font holds no joining form of these Arabic letters, in its 'cmap' "
            "or by glyph name; the joining table leaves them isolated: U+0647\n");
}

// The whole default file with -U, as the compiler takes it: for the fixture, and for a font whose
// only Arabic character is the comma, which gets no table (its classes would hold no glyph, and
// the compiler builds no class lookup of none) and no warning.
TEST(ArabicJoiningMIF, TheDefaultFileCarriesItWithTheMagicTablesAndCompiles) {
  inspecttest::Tables commaOnly = postfixture::Tables(
      2, inspecttest::Post2Names({".notdef", "uni060C"}),
      postfixture::Cmap({{0, 3, postfixture::Format4({{0x060C, 1}})}}));
  commaOnly.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  const struct {
    inspecttest::Tables tables;
    std::string holds;
    bool joins, warns;
  } cases[] = {{ArabicTables(), "\tshadda_fatha\tuni0651 uni064E \n", true, true},
               {commaOnly, "\n// No Arabic joining: the font has no Arabic letter, mark or joiner.\n", false,
                false}};
  for (const auto& c : cases) {
    inspecttest::LogCapture log;
    gSettings.magicTables = true;
    inspecttest::AnalysedFont font(c.tables);
    TFontAnalysis analysis(font.entry());
    inspecttest::StreamCapture out;
    USNBlock usn;
    ClearUSN(&usn);
    WriteDefaultMIF(analysis, out.file(), &usn);
    const std::string logged = log.Take();
    EXPECT_EQ(usn.code, 0) << logged;
    EXPECT_EQ(logged.starts_with("##### WARNING: "), c.warns) << logged;
    const std::string mif = out.Take();
    EXPECT_EQ(mif.find("Type\tContextual\n") != std::string::npos, c.joins);
    EXPECT_NE(mif.find(c.holds), std::string::npos) << mif;
    EXPECT_EQ(inspecttest::CompileIntoCopy(c.tables, mif), 0);
  }
}

}  // namespace
}  // namespace kolminspect
