// The standard-feature generators, each run on a font that has the glyphs of its lists: the
// Morph Input File it writes (against a golden file) compiles; without its glyphs it writes
// nothing.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "EnablerFixture.h"
#include "PlatformPaths.h"

namespace {

using enablerfixture::Clear;
using enablerfixture::FileText;
using enablerfixture::NamedFont;

// Glyphs for every generator's lists (glyph 1 onwards).
const std::vector<std::string> kAllGlyphs = {
    "A", "B", "E", "AE", "a", "b", "e", "ae", "f", "i", "ff", "fi", "zero", "one", "two",
    "ordfeminine", "ordmasculine", "onesuperior", "oneinferior", "Asmall", "Amonospace",
    "exclam", "exclammonospace", "ahiragana", "akatakana", "alpha", "acutecomb", "alphatonos",
    "alefarabic", "aleffinalarabic", "beharabic", "behinitialarabic", "behmedialarabic",
    "behfinalarabic", "meemarabic", "lamarabic", "lamalefisolatedarabic", "behmeemisolatedarabic",
    "fathaarabic", "shaddaarabic", "shaddafathaarabic", "tatweelarabic", "nbspace", "space",
    "alefhebrew", "vavhebrew", "lamedhebrew", "patahhebrew", "aleflamedhebrew"};

// A generator and the feature type and selector it must put in its analysis.
struct Generator {
  const char* name;
  EMFGeneratorProc proc;
  uint16_t type;
  uint16_t selector;
};

// Both table-driven tests run over this list. A generator added here needs glyphs of its lists in
// kAllGlyphs and a golden file of its name, and must write nothing for a font with only a space
// and a period.
const Generator kGenerators[] = {
    {"DoArabicDiacriticsHide", DoArabicDiacriticsHide, 9, 1},
    {"DoArabicLigaturesCommon", DoArabicLigaturesCommon, 1, 2},
    {"DoArabicLigaturesCommonVowels", DoArabicLigaturesCommonVowels, 1, 2},
    {"DoArabicLigaturesRequired", DoArabicLigaturesRequired, 1, 0},
    {"DoArabicForms", DoArabicForms, 2, 2},
    {"DoHiraganaKatakana", DoHiraganaKatakana, 23, 2},
    {"DoKatakanaHiragana", DoKatakanaHiragana, 23, 3},
    {"DoCJKLatinSpacingToMono", DoCJKLatinSpacingToMono, 103, 3},
    {"DoGreekLigaturesCommon", DoGreekLigaturesCommon, 1, 2},
    {"DoHebrewDiacriticsHide", DoHebrewDiacriticsHide, 9, 1},
    {"DoHebrewDiacriticsShow", DoHebrewDiacriticsShow, 9, 0},
    {"DoHebrewLigaturesCommon", DoHebrewLigaturesCommon, 1, 2},
    {"DoLetterCaseInitialCaps", DoLetterCaseInitialCaps, 3, 4},
    {"DoLetterCaseSmallCaps", DoLetterCaseSmallCaps, 3, 3},
    {"DoLetterCaseToLower", DoLetterCaseToLower, 3, 2},
    {"DoLetterCaseToUpper", DoLetterCaseToUpper, 3, 1},
    {"DoLigaturesCommon", DoLigaturesCommon, 1, 2},
    {"DoLigaturesIcelandic", DoLigaturesIcelandic, 1, 32},
    {"DoVerticalPositionOrdinals", DoVerticalPositionOrdinals, 10, 3},
    {"DoVerticalPositionInferiors", DoVerticalPositionInferiors, 10, 2},
    {"DoVerticalPositionSuperiors", DoVerticalPositionSuperiors, 10, 1},
};

// Runs the generator; the text of its file, which is then deleted ("" when it wrote none).
std::string Generate(EMFGeneratorProc proc, const NamedFont& font, bool withPost, USNBlock* usn,
                EMFAnalysis* analysis) {
  *analysis = EMFAnalysis{};
  // Without the 'post' handle a generator has no glyph names to write and uses glyph numbers
  // instead.
  const uint8_t wrote = proc(font.map(), analysis, withPost ? font.post() : nullptr, usn);
  // The answer and the path must agree, as callers may go by either to know whether there is a
  // file to delete.
  EXPECT_EQ(wrote != 0, analysis->file.path[0] != 0);
  if (!wrote) return "";
  std::string text = FileText(analysis->file.path);
  // The generators leave their file to the caller. Deleting it here keeps the temporary folder as
  // it was for the tests that count its entries.
  unlink(analysis->file.path);
  return text;
}

std::string Golden(const std::string& name, const std::string& actual) {
  return enablerfixture::Golden("enabler/" + name + ".mif", actual);
}

// Compiles into a new font each time, since the compiler changes the font it is given. The glyphs
// are those the text was generated from, so each name in it can be found.
int32_t Compile(const std::string& text) {
  NamedFont font(kAllGlyphs);
  // The compiler takes a writable, null-terminated text, which the string's own const data is not.
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back('\0');
  kolmtest::RecordingUSN usn;
  const uint8_t changed = AddMorphFromMIFData(font.font(), font.map(), copy.data(), 1, &usn);
  EXPECT_EQ(changed, usn.usn.code == 0 ? 1 : 0);
  // Each compiler message becomes a test failure, so the reason is shown and not only the code.
  for (const std::string& error : usn.errors) ADD_FAILURE() << error;
  return usn.usn.code;
}

TEST(Generators, WriteTheirGoldenFileWhichCompiles) {
  NamedFont font(kAllGlyphs);
  ASSERT_EQ(font.code(), 0);
  for (const Generator& g : kGenerators) {
    SCOPED_TRACE(g.name);
    USNBlock usn = Clear();
    EMFAnalysis analysis;
    const std::string text = Generate(g.proc, font, true, &usn, &analysis);
    EXPECT_EQ(usn.code, 0);
    // An assertion, because an empty text would make the comparisons after it pointless.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(analysis.type, g.type);
    EXPECT_EQ(analysis.selector, g.selector);
    EXPECT_EQ(text, Golden(g.name, text));
    EXPECT_EQ(Compile(text), 0);
  }
}

// The count includes "." and "..", and it is 0 if the folder does not open; only the difference
// between two counts means anything.
size_t TempFileCount() {
  size_t n = 0;
  if (DIR* dir = opendir(kolm::platform::TempFolder().c_str())) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

TEST(Generators, WithoutTheirGlyphsWriteNothing) {
  // These glyphs are not enough for any of the generators: even those that deal with spaces need
  // more than a space to write a rule.
  NamedFont font({"space", "period"});
  ASSERT_EQ(font.code(), 0);
  const size_t before = TempFileCount();
  for (const Generator& g : kGenerators) {
    USNBlock usn = Clear();
    EMFAnalysis analysis;
    EXPECT_EQ(Generate(g.proc, font, true, &usn, &analysis), "") << g.name;
    EXPECT_EQ(usn.code, 0) << g.name;
  }
  // Catches a generator that makes its file first and forgets it on finding no glyphs.
  EXPECT_EQ(TempFileCount(), before);
}

TEST(Generators, AFailureWhileWritingLeavesNoFile) {
  NamedFont font({"A", "a"});
  // A 'post' copy cut inside its glyph indices: the glyph names cannot be had.
  const auto post = postfixture::Post2({0, 258, 259}, {"A", "a"});
  USNBlock usn = Clear();
  // A format 2 'post' has a 32-byte header and a 2-byte glyph count, then two bytes per glyph. 36
  // bytes thus hold the index of glyph 0 only; those of A and a, and the names, are cut off.
  KmemHandle cut = KmemNewHandle(36, &usn);
  std::memcpy(*cut, post.data(), 36);
  const size_t before = TempFileCount();
  EMFAnalysis analysis{};
  EXPECT_EQ(DoLetterCaseToUpper(font.map(), &analysis, cut, &usn), 0);
  EXPECT_LT(usn.code, 0);
  // The failure must be one of the enabler's own codes, which run from -1 down to minus the count,
  // and not a callee's code left unconverted.
  EXPECT_GE(usn.code, -kEMFErrorCount);
  EXPECT_EQ(TempFileCount(), before);
  // A status block of its own for the disposal, as usn still holds the failure.
  USNBlock scratch = Clear();
  KmemDisposeHandle(cut, &scratch);
}

// The lines after the header's empty line.
std::string Body(const std::string& text) { return text.substr(text.find("\n\n") + 2); }

TEST(Generators, CaseGeneratorsWriteThePairsInOppositeOrders) {
  // A is glyph 1 and a is glyph 2. In each pair the glyph to be replaced comes first and its
  // replacement second.
  NamedFont font({"A", "a"});
  USNBlock usn = Clear();
  EMFAnalysis analysis;
  EXPECT_EQ(Body(Generate(DoLetterCaseToLower, font, true, &usn, &analysis)), "A a\r");
  EXPECT_EQ(Body(Generate(DoLetterCaseToUpper, font, true, &usn, &analysis)), "a A\r");
  EXPECT_EQ(usn.code, 0);
}

TEST(Generators, TransliterationWritesNumbersEvenWithNames) {
  NamedFont font({"ahiragana", "akatakana"});
  USNBlock usn = Clear();
  EMFAnalysis analysis;
  // The 'post' is passed, yet the pair reads 1 2: glyph 1, the hiragana, becomes glyph 2, the
  // katakana.
  EXPECT_EQ(Body(Generate(DoHiraganaKatakana, font, true, &usn, &analysis)), "1 2\r");
  EXPECT_EQ(usn.code, 0);
}

TEST(Generators, ArabicFormsStandInNumbersForClassesTheFontLacks) {
  // No vowel, kashida or special-space glyph; 7 glyphs with .notdef.
  NamedFont font({"alefarabic", "aleffinalarabic", "beharabic", "behinitialarabic",
                  "behmedialarabic", "behfinalarabic"});
  USNBlock usn = Clear();
  EMFAnalysis analysis;
  const std::string text = Generate(DoArabicForms, font, false, &usn, &analysis);
  EXPECT_EQ(usn.code, 0);
  // The font's last glyph is 6, so the empty classes get 7, 8 and 9: numbers past the end that
  // match no glyph. Each is different, so no two classes claim the same one. beharabic (3) is the
  // joiner and alefarabic (1) the cutter.
  EXPECT_NE(text.find("Joiner\t3\nCutter\t1\nVowel\t7\nKashida\t8\nSpecialSpace\t9\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nToSpace\n\t9 9\n\n"), std::string::npos) << text;
  // The final forms: beharabic, 3, becomes 6, and alefarabic, 1, becomes 2.
  EXPECT_NE(text.find("\nToFinal\n\t3 6\r\t1 2\r"), std::string::npos) << text;
}

TEST(Generators, ArabicLigaturesWriteNoIgnoreBlockWithoutVowels) {
  NamedFont font({"beharabic", "meemarabic", "behmeemisolatedarabic"});
  USNBlock usn = Clear();
  EMFAnalysis analysis;
  // The ligature comes first on its line, followed by its parts in order. The list follows the
  // header directly, as there is no vowel to skip between the letters.
  EXPECT_EQ(Body(Generate(DoArabicLigaturesCommon, font, true, &usn, &analysis)),
            "List\n\tbehmeemisolatedarabic beharabic meemarabic\r\r");
  EXPECT_EQ(usn.code, 0);
}

}  // namespace
