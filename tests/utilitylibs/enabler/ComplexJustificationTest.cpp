// The complex justification generator: the glyph-name lists as vChars, the groups of a font's
// glyphs, and the Arabic Justification Input File it writes, which the justification compiler
// takes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "EnableMultiScriptFont/EMFInternal.h"
#include "EnablerFixture.h"
#include "PlatformPaths.h"

namespace {

using enablerfixture::Clear;
using enablerfixture::FileText;
using enablerfixture::HandMap;
using enablerfixture::NamedFont;
namespace platform = kolm::platform;

// The glyph-name database keeps a cache in the user's cache folder; these tests read the
// database this tree ships, through a cache of their own.
class OwnCacheFolder : public ::testing::Environment {
 public:
  void SetUp() override { platform::SetCacheFolder(dir_.path()); }
  void TearDown() override { platform::SetCacheFolder(""); }

 private:
  kolmtest::ScratchDir dir_;
};
const auto* const kOwnCache = ::testing::AddGlobalTestEnvironment(new OwnCacheFolder);


size_t ListLength(const int32_t* vChars) {
  size_t n = 0;
  while (vChars[n] != -1) ++n;
  return n;
}

TEST(InitializeDataArrays, EveryListedNameHasAVCharInTheShippedDatabase) {
  USNBlock usn = Clear();
  InitializeDataArrays(&usn);
  ASSERT_EQ(usn.code, 0) << kolm::Str255View(usn.extraText);
  const size_t lengths[kEMFJustListCount] = {9, 12, 4, 29, 4, 4, 3, 1, 8, 10,
                                             9, 1, 14, 30, 13, 1, 84, 794, 2};
  for (int i = 0; i < kEMFJustListCount; ++i) {
    ASSERT_NE(gVCharLists[i], nullptr) << i;
    EXPECT_EQ(ListLength(gVCharLists[i]), lengths[i]) << i;
  }
  // The half-width space is listed twice; the automatic kashidas are the framework's kashida
  // without side bearings and the kashida.
  EXPECT_EQ(gVCharLists[kEMFJustWhitespace][5], gVCharLists[kEMFJustWhitespace][6]);
  EXPECT_EQ(gVCharLists[kEMFJustAutomaticKashida][0], kEMFKashidaNoSideBearingsVChar);
  EXPECT_EQ(gVCharLists[kEMFJustAutomaticKashida][1], kEMFKashidaVChar);
  EXPECT_EQ(gVCharLists[kEMFJustManualKashida][0], kEMFKashidaVChar);

  // A second call replaces the arrays (the old ones are freed: the sanitizer would see them).
  const int32_t* first = gVCharLists[kEMFJustNonparticipant];
  InitializeDataArrays(&usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_NE(gVCharLists[kEMFJustNonparticipant], nullptr);
  (void)first;
}

TEST(InitializeDataArray, ANameTheDatabaseLacksFailsWithTheName) {
  const char* const names[] = {"alefarabic", "notaglyphnameanywhere", nullptr};
  kolmtest::RecordingUSN usn;
  int32_t* vChars = reinterpret_cast<int32_t*>(1);
  InitializeDataArray(names, &vChars, &usn);
  EXPECT_EQ(usn.usn.code, -176);
  EXPECT_EQ(kolm::Str255View(usn.usn.extraText), "notaglyphnameanywhere");
  EXPECT_EQ(vChars, nullptr);
  EXPECT_EQ(usn.errors.size(), 1u);  // the framework's message

  // An empty name ends the list like the null entry.
  const char* const shortList[] = {"alefarabic", "", "notaglyphnameanywhere", nullptr};
  USNBlock clean = Clear();
  InitializeDataArray(shortList, &vChars, &clean);
  ASSERT_EQ(clean.code, 0);
  EXPECT_EQ(vChars[0], 0x0627);
  EXPECT_EQ(vChars[1], -1);
  KmemDisposePtr(vChars, &clean);
}

// Glyphs 1 to 9 of an Arabic fixture, named as the lists name them.
const std::vector<std::string> kArabicNames = {
    "space",          "tatweelarabic", "behinitialarabic", "behmedialarabic",  "behfinalarabic",
    "alefarabic",     "fathaarabic",   "seeninitialarabic", "meemfinalarabic"};

// Writes the file of the font (or of the map alone) and answers its text; the file is deleted.
std::string GeneratedText(KmemHandle font, const KolmFontMapData* map, int32_t& code) {
  USNBlock usn = Clear();
  KolmFSSpec file{};
  MakeComplexJIF(font, map, &file, &usn);
  code = usn.code;
  if (code != 0) return "";
  std::string text = FileText(file.path);
  EXPECT_EQ(unlink(file.path), 0);
  return text;
}

TEST(MakeComplexJIF, WritesTheArabicFileWhichTheCompilerTakes) {
  NamedFont font(kArabicNames);
  ASSERT_EQ(font.code(), 0);
  USNBlock usn = Clear();
  KolmFSSpec file{};
  MakeComplexJIF(font.font(), font.map(), &file, &usn);
  ASSERT_EQ(usn.code, 0);
  // The file lies in the process's private temporary folder and stays until the caller goes.
  EXPECT_EQ(std::string(file.path).rfind(platform::TempFolder() + "/", 0), 0u) << file.path;
  const std::string text = FileText(file.path);
  EXPECT_EQ(text, enablerfixture::Golden("enabler/ArabicFixture.jif", text));

  kolmtest::RecordingUSN compile;
  EXPECT_EQ(AddJustificationFromFile(&file, font.font(), 1, &compile), 1);
  EXPECT_EQ(compile.usn.code, 0) << (compile.errors.empty() ? "" : compile.errors[0]);
  ASSERT_EQ(unlink(file.path), 0);
  EXPECT_NE(access(file.path, F_OK), 0);
}

TEST(MakeComplexJIF, WithoutAFontWritesGlyphNumbers) {
  NamedFont font(kArabicNames);
  ASSERT_EQ(font.code(), 0);
  int32_t code = 0;
  const std::string text = GeneratedText(nullptr, font.map(), code);
  ASSERT_EQ(code, 0);
  EXPECT_NE(text.find("\nManualKashida\t2\n"), std::string::npos);
  EXPECT_NE(text.find("\tFlags\t0\n\tGlyph\t2\n"), std::string::npos);
  EXPECT_EQ(text.find("tatweelarabic"), std::string::npos);
}

TEST(MakeComplexJIF, WithoutATatweelWritesOnlyTheFactorsAndEmptyClassesMatchNothing) {
  // The map knows glyph 3 as the fatha (a vowel, non-participating) and glyph 4 as a beh medial
  // form; the font has 10 glyphs.
  HandMap map({{0x064E, 3}, {0xFE92, 4}}, 10);
  int32_t code = 0;
  const std::string text = GeneratedText(nullptr, map.get(), code);
  ASSERT_EQ(code, 0);
  // Whitespace, the part's first empty class, gets the glyph count; the fatha is listed twice
  // (as fathaarabic and fathalowarabic). The class and postcompensation parts need a tatweel.
  EXPECT_EQ(text.rfind("Direction\tH\n\nTablePart\tFactors\n\n"
                       "ArabicNonparticipant\t3 3\nWhitespace\t10\nArabicCanTakes\t4\n"
                       "Interchar\t(all others)\n\n",
                       0),
            0u)
      << text;
  EXPECT_EQ(text.find("TablePart\tClasses"), std::string::npos);
  EXPECT_EQ(text.find("Whitespace\t0\n"), std::string::npos);
  EXPECT_NE(text.find("Interchar\t0\n\tBeforeGrow\t0.0625\n"), std::string::npos);

  // With no Arabic glyph at all every class of the part takes its own number past the last.
  HandMap none({}, 10);
  const std::string bare = GeneratedText(nullptr, none.get(), code);
  ASSERT_EQ(code, 0);
  EXPECT_NE(bare.find("ArabicNonparticipant\t10\nWhitespace\t11\nArabicCanTakes\t12\n"),
            std::string::npos)
      << bare;
}

TEST(MakeComplexJIF, AFailureWhileWritingLeavesNoFile) {
  // A 'post' whose glyph 1 names a string past the end of its data fails when the first class
  // line is written, after the temporary file was made.
  std::vector<kolmtest::SfntTable> tables = postfixture::Tables(
      3, postfixture::Post2({0, 258, 300}, {"space"}));
  tables.push_back({kolmtest::Tag("name"), enablerfixture::NameTable()});
  postfixture::Font font(tables);
  HandMap map({{0x0020, 1}, {0x0640, 2}}, 3);
  const std::set<std::string> before = enablerfixture::BuilderFiles();
  USNBlock usn = Clear();
  KolmFSSpec file{};
  MakeComplexJIF(font.get(), map.get(), &file, &usn);
  EXPECT_NE(usn.code, 0);
  EXPECT_EQ(file.path[0], '\0');
  EXPECT_EQ(enablerfixture::BuilderFiles(), before);
}

}  // namespace
