// Tests of the Morph Input File compiler's last stages: the feature analysis as it shows in the
// 'morx' chains, the 'feat' and 'name' synthesis, recompilation, the pairing check, the ligature
// list compiler shaped with HarfBuzz, and the golden tables of the file with every kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MorphCompilerFixture.h"
#include "RunProgram.h"
#include "TestSupport.h"

using namespace morxfixture;

namespace {

// The pairs are lines of input glyph, tab, output glyph, so the default turns a into b. Tests join
// several of these texts into one file, and each then becomes a subtable of its own.
std::string Noncontextual(const HeaderText& h, const std::string& pairs = "a\tb\n") {
  return h.Text("Noncontextual") + pairs;
}

// An entry is a tab, the ligature's name, a tab and its components parted by spaces. The ignores
// text, when given, has to bring its own "Ignore" line, since it goes between the header and
// "List".
std::string LigatureList(const std::string& entries, const std::string& ignores = "") {
  return HeaderText{"Ligatures", 1, "Common Ligatures", 2}.Text("LigatureList") + ignores +
         "List\n" + entries;
}

std::string ReadData(const std::string& name) {
  return kolmtest::ReadText(kolmtest::DataPath(name));
}

// The 'morx' dump of the built kolmxml for the font; empty after a failed run.
std::string DumpMorx(const Font& font, std::vector<std::string> options = {}) {
  // The folder has to outlive the run, as both the font and the XML written from it are in there.
  kolmtest::ScratchDir folder;
  EXPECT_TRUE(kolmtest::WriteFile(folder.File("f.ttf"), font.Save()));
  // The fixed arguments go after the caller's options, which keeps the font's name last on the
  // command line.
  for (std::string arg : {"-t", "morx", "-o", "out.xml", "f.ttf"}) options.push_back(arg);
  kolmtest::RunResult run = kolmtest::RunKolmxml(folder, options);
  // A function that returns a value cannot use ASSERT, so a failed run is recorded here and the
  // caller goes on with an empty string.
  EXPECT_EQ(run.status, 0) << run.err;
  std::string text = kolmtest::ReadText(folder.File("out.xml"));
  // The closing tag shows that the dump reached its end. Many callers drop the returned text and
  // call this function for these checks alone.
  EXPECT_NE(text.find("</morxTable>"), std::string::npos);
  return run.status == 0 ? text : std::string();
}

// ---- storing -----------------------------------------------------------------------------

TEST(MorphCompiler, CommentsOnlyStoresAnEmptyMorx) {
  Font font;
  Compiled result = Compile(font, "// nothing here\n-----\n");
  ASSERT_EQ(result.code, 0);
  EXPECT_EQ(result.changed, 1);
  // Version 2, two unused bytes, then a 32-bit chain count of 0.
  EXPECT_EQ(font.Table("morx"), (Bytes{0, 2, 0, 0, 0, 0, 0, 0}));
  DumpMorx(font);
  // The table pair stays complete, so that the next compilation is not refused: 'feat' holds the
  // whole-font switch alone.
  EXPECT_EQ(ReadFeat(font.Table("feat")), (std::vector<Feature>{{0, 0, 256, {{0, 257}}}}));
}

TEST(MorphCompiler, OneSettingNamesAndFeatAndRecompiles) {
  Font font;
  const std::string text = LigatureList("\tff\tf f\n");
  Compiled first = Compile(font, text);
  ASSERT_EQ(first.code, 0) << (first.errors.empty() ? "" : first.errors[0]);
  EXPECT_EQ(first.changed, 1);
  const std::map<uint16_t, std::string> names = font.MacNames();
  // Name 1 is the fixture font's own. New names are numbered from 256: first the pair for the
  // whole-font switch, then the feature and its setting.
  EXPECT_EQ(names, (std::map<uint16_t, std::string>{{1, "Fixture"},
                                                    {256, "All Typographic Features"},
                                                    {257, "All Features"},
                                                    {258, "Ligatures"},
                                                    {259, "Common Ligatures"}}));
  const Bytes feat = font.Table("feat");
  EXPECT_EQ(ReadFeat(feat),
            (std::vector<Feature>{{0, 0, 256, {{0, 257}}}, {1, 0, 258, {{2, 259}}}}));
  // After the 12-byte header come two records of 12 bytes, so the settings start at 12 + 2 * 12 =
  // 36 (0x24). Each setting takes 4 bytes, which puts the second record's list at 0x28: selector 2
  // with name 0x103, which is 259.
  EXPECT_EQ(Hex(feat),
            "00010000 00020000 00000000 00000001\n"
            "00000024 00000100 00010001 00000028\n"
            "00000102 00000101 00020103\n");
  std::vector<Chain> chains = ReadMorx(font.Table("morx"));
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].subtables.size(), 1u);
  EXPECT_EQ(chains[0].subtables[0].flags, 1u);

  const Bytes name = font.Table("name");
  // This compiles into the font that already holds the first result. Equal bytes show that the
  // names are found again and not added a second time under new numbers.
  Compiled second = Compile(font, text);
  ASSERT_EQ(second.code, 0);
  EXPECT_EQ(font.Table("name"), name);
  EXPECT_EQ(font.Table("feat"), feat);
}

TEST(MorphCompiler, RefusedFontsStayAsTheyWere) {
  Bytes feat;
  {
    // This font serves only to obtain a well-formed 'feat'.
    Font source;
    ASSERT_EQ(Compile(source, LigatureList("\tff\tf f\n")).code, 0);
    feat = source.Table("feat");
  }
  // The font now has a 'feat' but no 'morx'. The compiler takes the two only as a pair, so the
  // refusal comes from the missing partner and not from the text, which compiles in other tests.
  Font font(Tables({{kolmtest::Tag("feat"), feat}}));
  const std::map<uint32_t, Bytes> before = font.AllTables();
  Compiled result = Compile(font, Noncontextual({}));
  EXPECT_EQ(result.code, -91);
  EXPECT_EQ(result.changed, 0);
  EXPECT_EQ(font.AllTables(), before);

  // A missing file, and a folder: neither is a Morph Input File.
  kolmtest::ScratchDir folder;
  for (const std::string& path : {folder.File("absent.mif"), folder.path()}) {
    KolmFileRef file{};
    std::snprintf(file.path, sizeof file.path, "%s", path.c_str());
    kolmtest::RecordingUSN usn;
    EXPECT_EQ(AddMorphFromMIF(font.get(), font.map(), &file, 1, &usn), 0) << path;
    EXPECT_EQ(usn.usn.code, -3) << path;
    EXPECT_EQ(font.AllTables(), before);
  }
}

// Unlike the tests that hand over text, this one enters through AddMorphFromMIF with a path, and
// so covers the reading of the file too.
TEST(MorphCompiler, CompilesAFileAndReportsItsLength) {
  kolmtest::ScratchDir folder;
  const std::string text = Noncontextual({});
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("a.mif"), Bytes(text.begin(), text.end())));
  KolmFileRef file{};
  std::snprintf(file.path, sizeof file.path, "%s", folder.File("a.mif").c_str());
  Font font;
  kolmtest::RecordingUSN usn;
  EXPECT_EQ(AddMorphFromMIF(font.get(), font.map(), &file, 1, &usn), 1);
  EXPECT_EQ(usn.usn.code, 0);
  // The stages report in order.
  std::string progress;
  // Joining the messages keeps the search below independent of how the text is divided among them.
  for (const std::string& line : usn.progress) progress += line;
  size_t at = 0;
  for (const std::string& line :
       {"MIF is " + std::to_string(text.size()) + " bytes long\n", std::string("Analysis built\n"),
        std::string("Executing EmitMorxSubtables(), chain == 0, nSubtables == 1\n"),
        std::string("\tsubtable #0, featureType == 9, featureSelector == 0, subtableType == 1, "
                    "enableFlags == 0x00000001\n"),
        std::string("'morx' built\n"), std::string("'name' updated\n"),
        std::string("'feat' built\n")}) {
    // Each search starts where the previous line was found, which is what checks the order. After
    // a miss the position is npos, so the lines that follow are reported as missing as well.
    at = progress.find(line, at);
    EXPECT_NE(at, std::string::npos) << line;
  }
  EXPECT_EQ(Shape(font.Save(), "ab"), (std::vector<uint16_t>{kB, kB}));
}

}  // namespace

// ---- the feature analysis ------------------------------------------------------------------

// count non-exclusive settings of types 100, 101, ... (selector 0 each).
std::string NonExclusiveSettings(int count) {
  // Different types keep the settings from being merged, so each subtable needs an enable flag of
  // its own. A count of 33 gives types 100 to 132.
  std::string text;
  for (int i = 0; i < count; ++i) {
    HeaderText h;
    h.type = 100 + i;
    text += Noncontextual(h);
  }
  return text;
}

std::string Exclusive(int selector) {
  // Every call uses the same type and feature name, so the results joined in one file are
  // alternatives within a single feature, told apart by selector and setting name.
  HeaderText h;
  h.name = "Choice";
  h.type = 50;
  h.setting = "Choice " + std::to_string(selector);
  h.selector = selector;
  h.exclusive = true;
  return Noncontextual(h);
}

std::vector<uint32_t> SubtableFlags(const Chain& chain) {
  std::vector<uint32_t> flags;
  for (const Subtable& s : chain.subtables) flags.push_back(s.flags);
  return flags;
}

// A chain's enable flags are one 32-bit word, so 32 settings fill chain 0 and the 33rd, type 132,
// starts chain 1 at bit 0 again.
TEST(MorphCompiler, ThirtyThreeSettingsOpenASecondChain) {
  Font font;
  ASSERT_EQ(Compile(font, NonExclusiveSettings(33)).code, 0);
  std::vector<Chain> chains = ReadMorx(font.Table("morx"));
  ASSERT_EQ(chains.size(), 2u);
  std::vector<uint32_t> expected;
  for (int bit = 0; bit < 32; ++bit) expected.push_back(1u << bit);
  EXPECT_EQ(SubtableFlags(chains[0]), expected);
  EXPECT_EQ(chains[0].defaults, 0xFFFFFFFFu);
  EXPECT_EQ(SubtableFlags(chains[1]), (std::vector<uint32_t>{1}));
  EXPECT_NE(DumpMorx(font).find("<morxChain chainIndex=\"1\""), std::string::npos);
  // An entry is type, selector, enable flags, disable mask, and applying it gives (flags & mask) |
  // enable. Selector 1 turns the setting off: (1 & 0xFFFFFFFE) | 0 = 0. The closing entry, type 0
  // with selector 1, clears the whole chain.
  EXPECT_EQ(chains[1].features, (std::vector<FeatureEntry>{{132, 0, 1, 0xFFFFFFFF},
                                                          {132, 1, 0, 0xFFFFFFFE},
                                                          {0, 1, 0, 0}}));
}

TEST(MorphCompiler, ExclusiveSettingsMoveIntoOneChain) {
  Font font;
  // The first exclusive setting takes chain 0's last flag; the second opens chain 1.
  ASSERT_EQ(Compile(font, NonExclusiveSettings(31) + Exclusive(1) + Exclusive(2)).code, 0);
  std::vector<Chain> chains = ReadMorx(font.Table("morx"));
  ASSERT_EQ(chains.size(), 2u);
  // Only the 31 non-exclusive subtables remain, as the exclusive one that had bit 31 has left.
  // Choosing one alternative must clear the others, and an entry can reach only the flags of its
  // own chain.
  EXPECT_EQ(chains[0].subtables.size(), 31u);
  // The subtables keep the order of the file, but "Choice 2" opened the chain and holds flag 1,
  // while "Choice 1" came over later and got flag 2.
  EXPECT_EQ(SubtableFlags(chains[1]), (std::vector<uint32_t>{2, 1}));
  // Selector 0 clears both flags. Selector 1 keeps every flag but the other choice's and sets its
  // own: (3 & 0xFFFFFFFE) | 2 = 2. Selector 2 gives (3 & 0xFFFFFFFD) | 1 = 1.
  EXPECT_EQ(chains[1].features, (std::vector<FeatureEntry>{{50, 0, 0, 0xFFFFFFFC},
                                                          {50, 1, 2, 0xFFFFFFFE},
                                                          {50, 2, 1, 0xFFFFFFFD},
                                                          {0, 1, 0, 0}}));
  EXPECT_EQ(chains[1].defaults, 3u);
  DumpMorx(font);
  // The 'feat' record: exclusive, "No Change" first, then the settings by selector.
  const std::map<uint16_t, std::string> names = font.MacNames();
  std::vector<Feature> feat = ReadFeat(font.Table("feat"));
  ASSERT_FALSE(feat.empty());
  // Type 50 comes right after the whole-font record, ahead of types 100 to 130, although its
  // settings are last in the file: the records are in order of type.
  const Feature& choice = feat[1];
  EXPECT_EQ(choice.type, 50);
  EXPECT_EQ(choice.flags, 0x8000);
  ASSERT_EQ(choice.settings.size(), 3u);
  EXPECT_EQ(names.at(choice.settings[0].second), "No Change");
  EXPECT_EQ(names.at(choice.settings[1].second), "Choice 1");
  EXPECT_EQ(names.at(choice.settings[2].second), "Choice 2");
}

// One text that compiles to a single chain, with the feature entries and the subtable coverages
// expected in table order.
struct FeatureCase {
  const char* what;
  std::string text;
  std::vector<FeatureEntry> entries;  // of the single chain
  std::vector<uint32_t> coverages;
};

// The off selector of a non-exclusive setting is its own plus one, so setting 2 is turned off by
// 3. In the coverage the low byte 4 is the noncontextual kind, 0x20000000 means both orientations,
// 0x80000000 vertical and 0x40000000 descending order.
TEST(MorphCompiler, FeatureEntriesAndCoverage) {
  HeaderText two;
  two.selector = 2;
  HeaderText vertical;
  vertical.orientation = "V";
  vertical.forward = false;
  HeaderText other;
  other.type = 10;
  // As a disable mask this leaves every flag as it was, so turning a non-exclusive setting on does
  // not disturb the others.
  const uint32_t all = 0xFFFFFFFF;
  const FeatureCase cases[] = {
      {"non-exclusive setting 2", Noncontextual(two), {{9, 2, 1, all}, {9, 3, 0, ~1u}, {0, 1, 0, 0}},
       {0x20000004}},
      {"forward no, vertical", Noncontextual(vertical),
       {{9, 0, 1, all}, {9, 1, 0, ~1u}, {0, 1, 0, 0}}, {0xC0000004}},
      {"same setting twice, then again after another",
       Noncontextual({}) + Noncontextual({}) + Noncontextual(other) + Noncontextual({}),
       {{9, 0, 1, all}, {9, 1, 0, ~1u}, {10, 0, 2, all}, {10, 1, 0, ~2u}, {9, 0, 1, all},
        {9, 1, 0, ~1u}, {0, 1, 0, 0}},
       {0x20000004, 0x20000004, 0x20000004, 0x20000004}},
  };
  for (const FeatureCase& c : cases) {
    Font font;
    ASSERT_EQ(Compile(font, c.text).code, 0) << c.what;
    std::vector<Chain> chains = ReadMorx(font.Table("morx"));
    ASSERT_EQ(chains.size(), 1u) << c.what;
    EXPECT_EQ(chains[0].features, c.entries) << c.what;
    std::vector<uint32_t> coverages;
    for (const Subtable& s : chains[0].subtables) coverages.push_back(s.coverage);
    EXPECT_EQ(coverages, c.coverages) << c.what;
    DumpMorx(font);
  }
}

// "NULL" leaves neither a name nor a 'feat' record, while "INVISIBLE" still stores its names, 258
// and 259, but gets no record either. Both subtables are in the 'morx' all the same.
TEST(MorphCompiler, NullAndInvisibleNames) {
  HeaderText null;
  null.name = "NULL";
  null.setting = "NULL";
  HeaderText invisible;
  invisible.name = "INVISIBLE";
  invisible.type = 10;
  invisible.setting = "Hidden";
  Font font;
  ASSERT_EQ(Compile(font, Noncontextual(null) + Noncontextual(invisible)).code, 0);
  EXPECT_EQ(ReadMorx(font.Table("morx"))[0].subtables.size(), 2u);
  EXPECT_EQ(ReadFeat(font.Table("feat")), (std::vector<Feature>{{0, 0, 256, {{0, 257}}}}));
  EXPECT_EQ(font.MacNames(), (std::map<uint16_t, std::string>{{1, "Fixture"},
                                                              {256, "All Typographic Features"},
                                                              {257, "All Features"},
                                                              {258, "INVISIBLE"},
                                                              {259, "Hidden"}}));
}

// A contextual subtable whose one action substitutes through list (when given); a class C of
// the glyphs given.
std::string ContextualText(const std::string& glyphs, const std::string& list) {
  // Without glyphs the class line, its column heading and the cell in both state rows go together,
  // because the rows must have as many cells as there are classes. What remains is a machine of
  // the four fixed classes.
  const std::string classes = glyphs.empty() ? "" : "C\t" + glyphs + "\n";
  const std::string column = glyphs.empty() ? "" : "\t1";
  // Each cell holds the number of an action line, here always 1. That action returns to StartText
  // and advances.
  return HeaderText{}.Text("Contextual") + classes + "\tEOT\tOOB\tDEL\tEOL" +
         (glyphs.empty() ? "" : "\tC") + "\n" + "StartText\t1\t1\t1\t1" + column +
         "\nStartLine\t1\t1\t1\t1" + column + "\n" +
         "\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n" +
         "1\tStartText\tno\tyes\tnone\t" + (list.empty() ? "none" : "L") + "\n" +
         (list.empty() ? "" : "L\n" + list) +
         // the text may not end among action lines
         Noncontextual({});
}

TEST(MorphCompiler, FailuresLeaveTheFontAsItWas) {
  std::string exclusives;
  // Settings of one exclusive type must share a chain, and 33 of them need more than its 32 flags.
  // Opening another chain, which helps non-exclusive settings, is no way out here.
  for (int selector = 1; selector <= 33; ++selector) exclusives += Exclusive(selector);
  const struct {
    const char* what;
    std::string text;
    int32_t code;
  } cases[] = {
      {"contextual without class lines", ContextualText("", ""), -177},
      {"deleted glyph as a substitution's input", ContextualText("b", "\tDEL\tb\n"), -5},
      {"33 settings of one exclusive type", exclusives, -92},
  };
  for (const auto& c : cases) {
    Font font;
    // The copy covers all tables, so a 'name' or 'feat' changed before the failure would show up
    // too.
    const std::map<uint32_t, Bytes> before = font.AllTables();
    Compiled result = Compile(font, c.text);
    EXPECT_EQ(result.code, c.code) << c.what;
    EXPECT_FALSE(result.errors.empty()) << c.what;
    EXPECT_EQ(result.changed, 0) << c.what;
    EXPECT_EQ(font.AllTables(), before) << c.what;
  }
}

// ---- ligature lists and shaping --------------------------------------------------------------

using Glyphs = std::vector<uint16_t>;

// A run of characters and the glyphs expected once HarfBuzz has applied the compiled table.
struct ShapeCase {
  std::string text;
  Glyphs glyphs;
};

void ExpectShapes(const std::string& what, const std::string& mif,
                  const std::vector<ShapeCase>& cases, bool smallest = true) {
  Font font;
  Compiled result = Compile(font, mif, smallest);
  // This leaves only the helper, so the calling test goes on with its next set of shapes.
  ASSERT_EQ(result.code, 0) << what << ": " << (result.errors.empty() ? "" : result.errors[0]);
  const Bytes saved = font.Save();
  for (const ShapeCase& c : cases) EXPECT_EQ(Shape(saved, c.text), c.glyphs) << what << ": " << c.text;
  DumpMorx(font);
}

TEST(MorphCompiler, LigatureListsShape) {
  for (bool smallest : {true, false}) {
    // In "fffi" the match starts at the first f and takes ff. The glyphs left, f and i, form
    // nothing, so the ffi further right is never made.
    ExpectShapes("ff and ffi", LigatureList("\tff\tf f\n\tffi\tf f i\n"),
                 {{"ffi", {kFFI}}, {"ff", {kFF}}, {"fi", {kF, kI}}, {"fffi", {kFF, kF, kI}},
                  {"aff", {kA, kFF}}},
                 smallest);
    // For "abc" the machine is on its way to a b c d when the run ends. It must still form x from
    // the inner b c and leave the a alone.
    ExpectShapes("bc and abcd", LigatureList("\tx\tb c\n\ty\ta b c d\n"),
                 {{"bc", {kX}}, {"abcd", {kY}}, {"abc", {kA, kX}}, {"cbc", {kC, kX}}}, smallest);
  }
  // An ignored glyph between the components keeps the machine in its state.
  ExpectShapes("ignoring d", LigatureList("\tff\tf f\n", "Ignore\n\td\n"),
               {{"fdf", {kFF, kD}}, {"ff", {kFF}}});
}

// Both ligatures must be paths through one state machine, not a subtable each, or ff would be
// formed before ffi could be seen.
TEST(MorphCompiler, LigatureListIsOneMachine) {
  Font font;
  ASSERT_EQ(Compile(font, LigatureList("\tff\tf f\n\tffi\tf f i\n")).code, 0);
  std::vector<Chain> chains = ReadMorx(font.Table("morx"));
  ASSERT_EQ(chains.size(), 1u);
  ASSERT_EQ(chains[0].subtables.size(), 1u);
  const Subtable& s = chains[0].subtables[0];
  // The low byte 2 is the ligature kind, and 0x20000000 means both orientations.
  EXPECT_EQ(s.coverage, 0x20000002u);
  // Classes: 4 fixed, then f and i. States: start of text and line, then [f] and [ff].
  EXPECT_EQ(U32(s.body, 0), 6u);
  const uint32_t states = U32(s.body, 8), entries = U32(s.body, 12);
  // The entry table follows the state array directly, so their distance is the array's size. A row
  // is 6 classes of 2 bytes, and 4 states make 48 bytes.
  EXPECT_EQ((entries - states) / (2 * 6), 4u);
}

// Three ligatures of the same glyph differ only in length, so each longer one passes through the
// shorter. The glyph called ffi stands here for f i f, a branch that leaves the others after the
// first f.
TEST(MorphCompiler, RepeatedComponentsEnd) {
  // Rewritings that come back to a state they are already rewriting.
  ExpectShapes("repeats", LigatureList("\tx\tf f\n\ty\tf f f\n\tz\tf f f f\n\tffi\tf i f\n"),
               {{"ff", {kX}}, {"fff", {kY}}, {"ffff", {kZ}}, {"fif", {kFFI}}});
}

// A contextual subtable that substitutes each glyph of its one class, Letters, through the list.
std::string SubstitutingContextual(const std::string& letters, const std::string& list) {
  // Only the Letters column leads to action 2, which substitutes the current glyph through ToX;
  // the other classes take action 1 and change nothing. Both actions return to StartText, so each
  // glyph is treated without regard to its neighbours.
  return HeaderText{}.Text("Contextual") + "Letters\t" + letters + "\n" +
         "\tEOT\tOOB\tDEL\tEOL\tLetters\n"
         "StartText\t1\t1\t1\t1\t2\n"
         "StartLine\t1\t1\t1\t1\t2\n"
         "\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n"
         "1\tStartText\tno\tyes\tnone\tnone\n"
         "2\tStartText\tno\tyes\tnone\tToX\n"
         "ToX\n" +
         list;
}

TEST(MorphCompiler, NoncontextualAndContextualShape) {
  ExpectShapes("noncontextual", Noncontextual({}, "a\tb\n"), {{"abc", {kB, kB, kC}}});
  for (bool smallest : {true, false})
    ExpectShapes("contextual", SubstitutingContextual("b", "\tb\tx\n"), {{"abcb", {kA, kX, kC, kX}}},
                 smallest);
}

// A glyph of the class that the list does not name keeps its glyph, in every lookup format: in
// format 8 it lies between the listed glyphs, and a value left at 0 would make it glyph 0.
TEST(MorphCompiler, ContextualListsLeaveTheGlyphsTheyDoNotNameAlone) {
  for (bool smallest : {true, false})
    ExpectShapes("contextual", SubstitutingContextual("a b c", "\ta\tx\n\tc\ty\n"),
                 {{"abcd", {kX, kB, kY, kD}}}, smallest);
}

TEST(MorphCompiler, FormatEightNoncontextualMapsTheGapToItself) {
  Font font;
  ASSERT_EQ(Compile(font, Noncontextual({}, "10\t20\n14\t24\n"), false).code, 0);
  std::vector<Chain> chains = ReadMorx(font.Table("morx"));
  ASSERT_EQ(chains.size(), 1u);
  ASSERT_EQ(chains[0].subtables.size(), 1u);
  // Format 8, first glyph 10, count 5, then the values 20, 11, 12, 13 and 24. The array has a slot
  // for every glyph from 10 to 14, so those between the two pairs need a value, and their own
  // number leaves them unchanged.
  EXPECT_EQ(Hex(chains[0].subtables[0].body), "0008000A 00050014 000B000C 000D0018\n");
  const std::string dump = DumpMorx(font);
  for (int glyph : {11, 12, 13})
    EXPECT_NE(dump.find("<lookupEntry value=\"" + std::to_string(glyph) + "\" glyphRefID=\"" +
                        std::to_string(glyph) + "\" />"),
              std::string::npos)
        << glyph;
}

// ---- every kind, golden ----------------------------------------------------------------------

// The tables compiled from the file with one subtable of every kind, as hex, with the names.
std::string AllKindsTables(Font& font) {
  // The caller passes the font in because it dumps the compiled result afterwards.
  Compiled result = Compile(font, ReadData("morph/AllKinds.mif"));
  EXPECT_EQ(result.code, 0) << (result.errors.empty() ? "" : result.errors[0]);
  std::string text = "morx\n" + Hex(font.Table("morx")) + "feat\n" + Hex(font.Table("feat")) +
                     "names\n";
  // The map is sorted by name number, which keeps the text the same from run to run.
  for (const auto& [id, name] : font.MacNames()) text += std::to_string(id) + " " + name + "\n";
  return text;
}

// The document from its root element on: the declaration, DTD and header comment are the dump's
// own and change with its version.
std::string DumpBody(const std::string& text) {
  const size_t root = text.find("<morxTable");
  // Without a root element the whole text is returned, so that a broken dump shows in the
  // comparison with the golden file.
  return root == std::string::npos ? text : text.substr(root);
}

// Equal to the golden file; else the text is written beside the build for a look.
void ExpectGolden(const std::string& text, const std::string& name) {
  if (text == ReadData("morph/" + name)) return;
  const std::string actual = std::string(KOLM_BINARY_DIR) + "/" + name + ".actual";
  kolmtest::WriteFile(actual, std::vector<uint8_t>(text.begin(), text.end()));
  // This failure does not end the test, so a change that affects both the tables and the dump
  // leaves both texts to look at after one run.
  ADD_FAILURE() << "morph/" << name << " differs; the text was written to " << actual;
}

TEST(MorphCompiler, AllKindsGoldenTablesAndDump) {
  Font font;
  // This call also compiles into the font, so it has to come before the dump on the next line.
  ExpectGolden(AllKindsTables(font), "AllKinds.tables.txt");
  ExpectGolden(DumpBody(DumpMorx(font)), "AllKinds.morx.xml");
}

// A substitution to the deleted glyph is written (nameless even with -p), and the alignment
// padding after the insertion glyphs and after the last ligature is no slot of its table.
TEST(MorphCompiler, AllKindsDumpKeepsDeletionsAndDropsPadding) {
  Font font;
  // Called for the compilation alone; the returned text is not needed.
  AllKindsTables(font);
  const std::string dump = DumpMorx(font, {"-p"});
  for (const char* expected :
       {"<substitutionLookupTable index=\"l0\" format=\"8\" >\n"
        "\t\t\t\t\t\t<substitutionLookupEntry glyphRefID=\"101\" glyphName=\".notdef\" newGlyphRefID=\"65535\" />\n"
        "\t\t\t\t\t</substitutionLookupTable>\n",
        "<insertionGlyphTable glyphCount=\"2\" tableOffset=\"0x00000042\">\n",
        "<ligatureTable ligatureCount=\"2\" tableOffset=\"0x000000B8\">\n",
        "<ligatureTable ligatureCount=\"1\" tableOffset=\"0x00000068\">\n"
        "\t\t\t\t\t<ligature index=\"0\" glyphRefID=\"82\" glyphName=\".notdef\" />\n"
        "\t\t\t\t</ligatureTable>\n"})
    EXPECT_NE(dump.find(expected), std::string::npos) << expected;
  // Padding bytes are zero, and read as one more slot they would appear as glyph 0. No subtable of
  // this file refers to that glyph, so its absence covers the whole dump.
  EXPECT_EQ(dump.find("glyphRefID=\"0\""), std::string::npos);
}
