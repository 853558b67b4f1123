// Tests of the Morph Input File parser: the language's cases and their codes, the analysis each
// kind leaves, the dropped subtables, the pseudoglyph subtable, the traces and the hex dump.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MorphFixture.h"
#include "TestSupport.h"

using namespace morphfixture;

namespace {

// Changes the first match only, so the pattern must be long enough to hit the right place: in
// kLigature "First\n\tf" skips the action row that ends in First and finds the group. A pattern
// that is not found fails the test and leaves the text as it was, so a case cannot quietly run on
// unedited text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string Repeat(const std::string& item, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += item;
  return out;
}

const std::string kLigatureList = Header("LigatureList") + "List\n\tffi\tf f i\n\tff\tf f\n";

// Ligature actions written b, a but used first a (action 3), then b (action 4).
const std::string kLigature = Header("Ligature") +
                              "F\tf\n"
                              "I\ti\n"
                              "\tEOT\tOOB\tDEL\tEOL\tF\tI\n"
                              "StartText\t1\t1\t1\t1\t2\t1\n"
                              "StartLine\t1\t1\t1\t1\t2\t1\n"
                              "SawF\t1\t1\t1\t1\t3\t4\n"
                              "\tGoTo\tPush?\tAdvance?\tLigAction\n"
                              "1\tStartText\tno\tyes\tnone\n"
                              "2\tSawF\tyes\tyes\tnone\n"
                              "3\tSawF\tyes\tyes\ta\n"
                              "4\tStartText\tyes\tyes\tb\n"
                              "b\tstore?\tgroup\n"
                              "\t1\tyes\tSecond\n"
                              "a\tStore?\tGroup\n"
                              "\t2\tyes\tFirst\n"
                              "\t1\tno\tSecond\n"
                              "First\n"
                              "\tf\t0\n"
                              "Second\n"
                              "\tf\t0\n"
                              "\ti\t1\n"
                              "Ligatures\n"
                              "\t0\tff\n"
                              "\t1\tffi\n";

// A whole insertion subtable in which only the glyphs of the list Dots vary. Action 2 uses Dots,
// so the list is needed and its length alone decides between the code 0 and the two list errors in
// the case table.
std::string Insertion(const std::string& glyphs) {
  return Header("Insertion") +
         "Letters\t10 11\n"
         "\tEOT\tOOB\tDEL\tEOL\tLetters\n"
         "StartText\t1\t1\t1\t1\t2\n"
         "StartLine\t1\t1\t1\t1\t2\n"
         "\tGoTo\tMark?\tAdvance?\tInsertMark\tInsertCurrent\n"
         "1\tStartText\tno\tyes\tnone\tnone\n"
         "2\tStartText\tno\tyes\tnone\tDots\n"
         "Dots\n"
         "IsKashidaLike\tno\n"
         "InsertBefore\tyes\n"
         "Glyphs\t" + glyphs + "\n";
}

// A subtable after the action lines of a contextual subtable without lists: the text may not end
// among action lines.
const std::string kNextSubtable = Header("Noncontextual") + "a\tb\n";

// The matrix keeps its single column Letters, so a caller that names its classes otherwise must
// change the matrix header as well.
ContextualText WithClasses(const std::string& classes) {
  ContextualText t;
  t.classes = classes;
  return t;
}

// Only the StartLine row is replaced. The StartText row stays and already uses actions 1 and 2, so
// a StartLine row ending in 4 makes the matrix use 1, 2 and 4, which leaves a gap at 3.
ContextualText WithMatrixRow(const std::string& startLine) {
  ContextualText t;
  t.matrix = "\tEOT\tOOB\tDEL\tEOL\tLetters\nStartText\t1\t1\t1\t1\t2\n" + startLine + "\n";
  return t;
}

// The column header stays and the action rows and lists are replaced. The default matrix still
// uses actions 1 and 2, so a text meant to parse needs rows for both, or a new matrix.
ContextualText WithActions(const std::string& lines, const std::string& lists) {
  ContextualText t;
  t.actions = "\tGoTo\tMark?\tAdvance?\tSubstMark\tSubstCurrent\n" + lines;
  t.lists = lists;
  return t;
}

// The header fields of the first subtable: default, orientation.
std::pair<uint16_t, uint16_t> DefaultAndOrientation(const Parse& parse) {
  // Starts after the two-byte kind. The two texts must be read to be passed over, since their
  // lengths decide where the words behind them lie.
  Reader r(parse.analysis, 2);
  r.Text();
  r.U16();
  r.Text();
  r.U16();
  uint16_t isDefault = r.U16();
  return {isDefault, r.U16()};
}

// A parse without classes gives an empty list, so the comparison in the caller fails instead of
// the index running off the vector.
std::vector<uint16_t> FirstClassGlyphs(const Parse& parse) {
  std::vector<AnalysisClass> classes = Classes(parse);
  return classes.empty() ? std::vector<uint16_t>{} : classes[0].glyphs;
}

// One text and the code it must give. The check is optional and looks at what the code cannot
// show, such as the glyphs of a class or the extra text of an error.
struct Case {
  const char* what;
  std::string text;
  int32_t code;
  std::function<void(const Parse&)> check = nullptr;
};

// Each case is a small edit of a text that parses, so the expected code can be traced to that
// edit. Codes other than 0 are errors and must leave no subtable behind.
TEST(MorphParser, LanguageCases) {
  using G = std::vector<uint16_t>;
  const ContextualText plain;
  // Three classes make seven columns with the four fixed ones, which gives the header cases below
  // a class to leave out or to swap.
  const std::string threeClasses = "A\t10\nB\t11\nC\t12\n";
  // The class cases fix the range syntax: a hyphen makes a range only when it stands alone, so "10
  // - 13" gives 10 to 13 while "10 -13" gives just 10. Glyph 0 is left out of a class, and "b
  // U+0061 - c" gives 2, then 1 to 3, keeping the repeated 2. The ranges 10 - 65534 and 1 - 65534
  // add up to 65525 + 65534 = 131059 glyphs, more than a 16-bit count holds. Other limits are
  // tested in pairs, one text at the limit and one just past it: 31 and 32 inserted glyphs, 128
  // and 129 components.
  const Case cases[] = {
      {"TYPE LigatureList", Replace(kLigatureList, "Type\tLigatureList", "TYPE LigatureList"), 0},
      {"Types ligature", Replace(kLigature, "Type\tLigature", "Types ligature"), 0},
      {"Type Ligature-List", Replace(kLigatureList, "LigatureList", "Ligature-List"), -168},
      {"orientation HVx", plain.Text("HVx"), 0,
       [](const Parse& p) { EXPECT_EQ(DefaultAndOrientation(p).second, kMIFBothOrientations); }},
      {"orientation v", plain.Text("v"), 0,
       [](const Parse& p) { EXPECT_EQ(DefaultAndOrientation(p).second, kMIFVertical); }},
      {"orientation VH", plain.Text("VH"), -107},
      {"orientation Horizontal", plain.Text("Horizontal"), -107},
      {"default Yup", plain.Text("HV", "Yup"), 0,
       [](const Parse& p) { EXPECT_EQ(DefaultAndOrientation(p).first, 1); }},
      {"default maybe", plain.Text("HV", "maybe"), -106},
      {"class 10 - 13", WithClasses("Letters\t10 - 13\n").Text(), 0,
       [](const Parse& p) { EXPECT_EQ(FirstClassGlyphs(p), (G{10, 11, 12, 13})); }},
      {"class 13 - 10", WithClasses("Letters\t13 - 10\n").Text(), -74},
      {"class 10 - 13 - 16", WithClasses("Letters\t10 - 13 - 16\n").Text(), -73},
      {"class - 10", WithClasses("Letters\t- 10\n").Text(), -73},
      {"class 0 5", WithClasses("Letters\t0 5\n").Text(), 0,
       [](const Parse& p) { EXPECT_EQ(FirstClassGlyphs(p), (G{5})); }},
      {"class 10 -13", WithClasses("Letters\t10 -13\n").Text(), 0,
       [](const Parse& p) { EXPECT_EQ(FirstClassGlyphs(p), (G{10})); }},
      {"class 65535", WithClasses("Letters\t65535\n").Text(), -24},
      {"class past 16-bit count", WithClasses("Letters\t10 - 65534 1 - 65534\n").Text(), -94},
      {"class by name and U+", WithClasses("Letters\tb U+0061 - c\n").Text(), 0,
       [](const Parse& p) { EXPECT_EQ(FirstClassGlyphs(p), (G{kB, kA, kB, kC})); }},
      {"state header lists two of three classes",
       [&] {
         ContextualText t = WithClasses(threeClasses);
         // The header stops at B, yet each row still has 4 + 3 = 7 action numbers, one for every
         // class. The expected code 0 shows that trailing classes may go unnamed in the header.
         t.matrix = "\tEOT\tOOB\tDEL\tEOL\tA\tB\nStartText\t1\t1\t1\t1\t2\t1\t1\n"
                    "StartLine\t1\t1\t1\t1\t2\t1\t1\n";
         return t.Text();
       }(),
       0},
      {"state header out of order",
       [&] {
         ContextualText t = WithClasses(threeClasses);
         // The same classes and rows, but B stands before A: the names in the header must follow
         // the order in which the classes were defined.
         t.matrix = "\tEOT\tOOB\tDEL\tEOL\tB\tA\tC\nStartText\t1\t1\t1\t1\t2\t1\t1\n"
                    "StartLine\t1\t1\t1\t1\t2\t1\t1\n";
         return t.Text();
       }(),
       -166},
      {"state header EOT missing", Replace(plain.Text(), "\tEOT", "\tEOS"), -159},
      {"state line too short", WithMatrixRow("StartLine\t1\t1\t1\t1").Text(), -136},
      {"state name repeated", WithMatrixRow("StartText\t1\t1\t1\t1\t2").Text(), -137},
      {"action numbers 1, 2, 4", WithMatrixRow("StartLine\t1\t1\t1\t1\t4").Text(), -167},
      {"action numbers 0, 1, 2", WithMatrixRow("StartLine\t0\t1\t1\t1\t2").Text(), -167},
      {"action numbers 0, 2", WithMatrixRow("StartLine\t0\t0\t0\t0\t2").Text(), -167},
      {"action lines 1, 3",
       WithActions("1\tStartText\tno\tyes\tnone\tnone\n3\tStartText\tno\tyes\tnone\tnone\n", kNextSubtable).Text(),
       -97},
      {"action line indented",
       WithActions("1\tStartText\tno\tyes\tnone\tnone\n 2\tStartText\tno\tyes\tnone\tnone\n", "").Text(),
       -95, [](const Parse& p) { EXPECT_EQ(p.extraText, " 2\tStartText\tno\tyes\tnone\tnone"); }},
      {"action GoTo unknown",
       WithActions("1\tStartText\tno\tyes\tnone\tnone\n2\tNowhere\tno\tyes\tnone\tnone\n", kNextSubtable).Text(),
       -99},
      {"action line short",
       WithActions("1\tStartText\tno\tyes\tnone\tnone\n2\tStartText\tno\tyes\tnone\n", kNextSubtable).Text(), -98},
      {"action Mark? not yes or no",
       WithActions("1\tStartText\tok\tyes\tnone\tnone\n2\tStartText\tno\tyes\tnone\tnone\n", kNextSubtable).Text(),
       -100},
      {"insertion list of 31 glyphs", Insertion(Repeat("5 ", 31)), 0},
      {"insertion list of 32 glyphs", Insertion(Repeat("5 ", 32)), -118},
      {"insertion list without glyphs", Insertion(""), -117},
      {"ligature of 128 components", Header("LigatureList") + "List\n\tffi" + Repeat(" f", 128) + "\n", 0},
      {"ligature of 129 components", Header("LigatureList") + "List\n\tffi" + Repeat(" f", 129) + "\n",
       -144, [](const Parse& p) { EXPECT_EQ(p.extraText, "at most 128 components"); }},
      {"ligature list unknown component", Header("LigatureList") + "List\n\tffi f zz\n", -145},
      {"ligature list unknown ligature", Header("LigatureList") + "List\n\tzz f f\n", -143},
      {"ligature list empty ignore", Header("LigatureList") + "Ignore\nList\n\tff f f\n", -142},
      {"ligature list without List", Header("LigatureList") + "\tff f f\n", -134},
      {"ligature list ends after List", Header("LigatureList") + "List\n", -9},
      {"list name given twice",
       WithActions("1\tStartText\tno\tyes\tnone\tnone\n2\tStartText\tno\tyes\tToA\tToB\n",
                   "ToB\n\t10 11\nToB\n\t11 12\n").Text(),
       -139},
      {"list name not used",
       WithActions("1\tStartText\tno\tyes\tnone\tnone\n2\tStartText\tno\tyes\tnone\tToB\n",
                   "ToC\n\t10 11\n").Text(),
       -138},
      {"plain contextual", plain.Text(), 0},
      {"text ends where a list name is needed",
       WithActions("1\tStartText\tno\tyes\tnone\tnone\n2\tStartText\tno\tyes\tnone\tToB\n", "").Text(),
       -9},
      {"header keyword missing", Replace(plain.Text(), "Settingcode", "Selector"), -105},
      {"number with a letter", Replace(plain.Text(), "Namecode\t9", "Namecode\t9x"), -8},
      {"number past 16 bits", Replace(plain.Text(), "Namecode\t9", "Namecode\t65536"), -8},
      {"ligature group unknown", Replace(kLigature, "First\n\tf", "Third\n\tf"), -120},
      {"ligature action row out of sequence", Replace(kLigature, "\t1\tno\tSecond", "\t3\tno\tSecond"),
       -129},
      {"ligature action without store?", Replace(kLigature, "Store?", "Keep?"), -126},
      {"ligature action name unknown", Replace(kLigature, "b\tstore?", "c\tstore?"), -124},
      {"ligature group entry without number", Replace(kLigature, "\ti\t1\n", "\ti\n"), -122},
      {"ligature table serial wrong", Replace(kLigature, "\t1\tffi", "\t2\tffi"), -132},
      {"ligatures line missing", Replace(kLigature, "Ligatures\n", "Ligs\n"), -131},
      {"rearrangement verb unknown",
       Header("Rearrangement") +
           "L\t10\n\tEOT\tOOB\tDEL\tEOL\tL\nS\t1\t1\t1\t1\t2\nT\t1\t1\t1\t1\t2\n"
           "\tGoTo\tMarkFirst?\tMarkLast?\tAdvance?\tDoThis\n1\tS\tno\tno\tyes\tnone\n"
           "2\tS\tyes\tyes\tyes\tAx->Ax\n",
       -135},
      {"token of 256 characters", Replace(plain.Text(), "Namecode\t9", "Namecode\t" + std::string(256, '9')),
       -11},
      {"class section runs to the end", Header("Contextual") + "Letters\t10\n", -96},
      {"line that is no type line", "Nothing\tHere\n", -168},
  };
  for (const Case& c : cases) {
    Parse parse = Analyze(c.text);
    EXPECT_EQ(parse.code, c.code) << c.what << " (extra text: " << parse.extraText << ")";
    // A failed parse must report at least one error and drop its subtables, even when a complete
    // subtable follows the bad one, as in the cases that append kNextSubtable.
    if (c.code != 0) {
      EXPECT_FALSE(parse.errors.empty()) << c.what;
      EXPECT_EQ(parse.subtableCount, 0u) << c.what;
      EXPECT_TRUE(parse.offsets.empty()) << c.what;
    } else {
      // A case that expects code 0 must therefore hold exactly one subtable.
      EXPECT_EQ(parse.subtableCount, 1u) << c.what;
    }
    // With the wrong code the check would read an analysis of another shape and bury the real
    // failure under further ones.
    if (c.check && parse.code == c.code) c.check(parse);
  }
}

TEST(MorphParser, CommentsAndSeparatorsOnlyGiveAnEmptyAnalysis) {
  // Mixes both line endings, lines made of hyphens and blanks, and a type line inside a comment,
  // which must not open a subtable. The bound stays 0, so no pseudoglyph subtable is added either.
  Parse parse = Analyze("// nothing to compile\r\n------\r\n\t- -\n\n// Type Contextual\n");
  EXPECT_EQ(parse.code, 0);
  EXPECT_EQ(parse.subtableCount, 0u);
  EXPECT_TRUE(parse.analysis.empty());
  EXPECT_TRUE(parse.errors.empty());
}

TEST(MorphParser, PseudoglyphSubtableWhenTheMapAsksForIt) {
  // The text is empty, so the one subtable expected comes from the bound alone. With 400 glyphs
  // and a bound of 402 it maps 400, 401 and 402 to glyph 0: the bound itself is included, which
  // makes 402 - 400 + 1 = 3 pairs.
  Parse parse = Analyze("", uint16_t(kGlyphCount + 2));
  ASSERT_EQ(parse.code, 0);
  ASSERT_EQ(parse.offsets, (std::vector<uint32_t>{0}));
  Reader r(parse.analysis, 0);
  EXPECT_EQ(r.U16(), kMIFNoncontextualKind);
  EXPECT_EQ(r.Text(), "INVISIBLE");
  EXPECT_EQ(r.U16(), 27);
  EXPECT_EQ(r.Text(), "INVISIBLE");
  EXPECT_EQ(r.U16s(5), (std::vector<uint16_t>{0, 1, kMIFBothOrientations, 1, 0}));
  EXPECT_EQ(r.U16(), 3);
  EXPECT_EQ(r.U16s(6), (std::vector<uint16_t>{400, 0, 401, 0, 402, 0}));
  // Ending exactly at the size shows that the subtable has no bytes beyond the fields read here;
  // the other tests that compare at() with the size rely on the same argument.
  EXPECT_EQ(r.at(), parse.analysis.size());
}

TEST(MorphParser, DroppedNoncontextualSubtableLeavesTheNextAtOffsetZero) {
  // Both lines of the first subtable have an unknown name on one side, so no pair is left and the
  // whole subtable is dropped. The second keeps a to b and loses only the pair that starts from 0.
  const std::string text = Header("Noncontextual") + "nosuch\tb\na\tmissing\n" +
                           Header("Noncontextual") + "a\tb\n0\tc\n";
  Parse parse = Analyze(text);
  ASSERT_EQ(parse.code, 0);
  // One offset, and it is 0: the dropped subtable left neither an entry nor bytes in front of the
  // next one.
  EXPECT_EQ(parse.offsets, (std::vector<uint32_t>{0}));
  size_t warnings = 0;
  // Stepping one character past each match keeps find from returning the same warning again.
  for (size_t at = 0; (at = parse.progress.find("##### WARNING: Bad glyph name", at)) != std::string::npos; ++at)
    ++warnings;
  // One warning each for nosuch and missing. The 0 in the second subtable is a glyph number, not a
  // bad name, and adds none.
  EXPECT_EQ(warnings, 2u);
  EXPECT_NE(parse.progress.find("\t\ttoken \"nosuch\"\t##### WARNING: Bad glyph name, 'nosuch'\t"
                                "fromGlyph 0\ttoken \"b\"\ttoGlyph 2\n"),
            std::string::npos);
  Reader r(parse.analysis, 0);
  EXPECT_EQ(r.U16(), kMIFNoncontextualKind);
  r.Text();
  r.U16();
  r.Text();
  r.U16s(5);
  EXPECT_EQ(r.U16(), 1);  // the pair with glyph 0 is left out
  EXPECT_EQ(r.U16s(2), (std::vector<uint16_t>{kA, kB}));
  EXPECT_EQ(r.at(), parse.analysis.size());
  // Bad glyph names are reported in the progress text only; they are not errors and the code stays
  // 0.
  EXPECT_TRUE(parse.errors.empty());
}

// Lists are numbered as the actions first mention them. Action 2 names ToFinal, which gets 0, and
// action 3 adds ToInitial, which gets 1; swapping the lists in the text changes their stored order
// but not these numbers.
TEST(MorphParser, ListIndicesFollowFirstUseWhateverTheListOrder) {
  const std::string actions =
      "1\tStartText\tno\tyes\tnone\tnone\n"
      "2\tStartText\tno\tyes\tnone\tToFinal\n"
      "3\tStartText\tyes\tno\tToInitial\tToFinal\n";
  const std::string initial = "ToInitial\n\t10\t11\n", final = "ToFinal\n\t11\t12\n\t12\t0\n";
  for (const std::string& lists : {initial + final, final + initial}) {
    ContextualText t = WithActions(actions, lists);
    // The StartLine row must use action 3, since the default matrix uses only actions 1 and 2.
    t.matrix = "\tEOT\tOOB\tDEL\tEOL\tLetters\nStartText\t1\t1\t1\t1\t2\nStartLine\t1\t1\t1\t1\t3\n";
    Parse parse = Analyze(t.Text());
    ASSERT_EQ(parse.code, 0) << parse.extraText;
    Reader actionsRead(parse.analysis, parse.actionOffset);
    EXPECT_EQ(actionsRead.U16(), 3);
    // Five words for each action: next state, mark, advance, then the list for the marked and for
    // the current glyph, with 0xFFFF where the text says none.
    EXPECT_EQ(actionsRead.U16s(15), (std::vector<uint16_t>{0, 0, 1, 0xFFFF, 0xFFFF,  //
                                                           0, 0, 1, 0xFFFF, 0,       //
                                                           0, 1, 0, 1, 0}));
    Reader listsRead(parse.analysis, parse.listOffset);
    EXPECT_EQ(listsRead.U16(), 2);
    // In file order, each with its index; the entry with glyph 0 is left out.
    std::vector<uint16_t> first = listsRead.U16s(4), second = listsRead.U16s(4);
    // Each list is its index, its pair count and the pairs. ToFinal has two lines but a count of
    // 1, because 12 to 0 is not stored.
    const std::vector<uint16_t> toInitial{1, 1, 10, 11}, toFinal{0, 1, 11, 12};
    EXPECT_EQ(first, lists == initial + final ? toInitial : toFinal);
    EXPECT_EQ(second, lists == initial + final ? toFinal : toInitial);
    EXPECT_EQ(listsRead.at(), parse.analysis.size());
  }
}

// Only the lower-case word none means no list. None is a list like any other and gets index 0, as
// action 2 mentions it before ToB.
TEST(MorphParser, CapitalNoneIsAListNameAndAnEmptyListMapsZeroToZero) {
  ContextualText t = WithActions(
      "1\tStartText\tno\tyes\tnone\tnone\n2\tStartText\tno\tyes\tNone\tToB\n",
      "ToB\n\t10\tDEL\nNone\n");
  Parse parse = Analyze(t.Text());
  ASSERT_EQ(parse.code, 0) << parse.extraText;
  Reader r(parse.analysis, parse.listOffset);
  EXPECT_EQ(r.U16(), 2);
  // The target DEL is stored as 0xFFFF, so this pair is kept, unlike one whose target is glyph 0.
  EXPECT_EQ(r.U16s(4), (std::vector<uint16_t>{1, 1, 10, 0xFFFF}));
  // The list None has no lines, yet it is stored with one pair, 0 to 0, rather than with a count
  // of 0.
  EXPECT_EQ(r.U16s(4), (std::vector<uint16_t>{0, 1, 0, 0}));
}

// The text gives action b before a and group First before Second, the reverse of their indices, so
// this parse shows that both sections are sorted by index and not left in file order.
TEST(MorphParser, LigatureSectionsStoredInIndexOrder) {
  Parse parse = Analyze(kLigature);
  ASSERT_EQ(parse.code, 0) << parse.extraText;
  Reader r(parse.analysis, parse.actionOffset);
  EXPECT_EQ(r.U16(), 4);
  // Next state, push, advance and ligature action of each action line.
  EXPECT_EQ(r.U16s(16), (std::vector<uint16_t>{0, 0, 1, 0xFFFF, 2, 1, 1, 0xFFFF,  //
                                               2, 1, 1, 0, 0, 1, 1, 1}));
  // Ligature actions: a (index 0) has rows 2 and 1, b (index 1) one row. Groups are numbered in
  // the order the actions were read: Second (read in b) is 0, First is 1.
  EXPECT_EQ(r.U16(), 2);
  // After the index and the row count, each row is a store flag and a group index; the row numbers
  // of the text are not kept. For a, "yes First" becomes 1, 1 and "no Second" becomes 0, 0. For b,
  // "yes Second" becomes 1, 0.
  EXPECT_EQ(r.U16s(6), (std::vector<uint16_t>{0, 2, 1, 1, 0, 0}));
  EXPECT_EQ(r.U16s(4), (std::vector<uint16_t>{1, 1, 1, 0}));
  EXPECT_EQ(r.U16(), 2);
  // A group is its index, its entry count and pairs of glyph and number: Second holds f with 0 and
  // i with 1.
  EXPECT_EQ(r.U16s(6), (std::vector<uint16_t>{0, 2, kF, 0, kI, 1}));
  EXPECT_EQ(r.U16s(4), (std::vector<uint16_t>{1, 1, kF, 0}));
  EXPECT_EQ(r.U16(), 2);
  // The serial numbers 0 and 1 are not stored; a ligature's place in the table stands for them.
  EXPECT_EQ(r.U16s(2), (std::vector<uint16_t>{kFF, kFFI}));
  EXPECT_EQ(r.at(), parse.analysis.size());
}

TEST(MorphParser, ContinuedClassLineIsOneClass) {
  std::string line = "Big\t";
  std::vector<uint16_t> expected;
  for (int g = 20; g < 320; ++g) {
    // Breaks the line before 120 and before 220, so glyphs 20 to 319 lie on three lines of 100
    // each, the last two starting with the plus sign that continues a class.
    if (g > 20 && g % 100 == 20) line += "\n+";
    line += " " + std::to_string(g);
    expected.push_back(uint16_t(g));
  }
  ContextualText t = WithClasses(line + "\n");
  // The class is now called Big, so the matrix column must be renamed to match.
  t.matrix = Replace(t.matrix, "Letters", "Big");
  Parse parse = Analyze(t.Text());
  ASSERT_EQ(parse.code, 0) << parse.extraText;
  std::vector<AnalysisClass> classes = Classes(parse);
  ASSERT_EQ(classes.size(), 1u);
  EXPECT_EQ(classes[0].name, "Big");
  // All 300 glyphs in order show that no glyph is lost or doubled where the lines join.
  EXPECT_EQ(classes[0].glyphs, expected);
}

TEST(MorphParser, TracesArriveWholeForALongLine) {
  // 4 + 5000 characters. The words after the glyph pair do not disturb the parse, but both the
  // counting and the analyzing trace must repeat them uncut.
  const std::string longLine = "a\tb\t" + Repeat("tail ", 1000);
  Parse parse = Analyze(Header("Noncontextual") + longLine + "\n");
  ASSERT_EQ(parse.code, 0);
  EXPECT_NE(parse.progress.find("\tAnalyzing noncontextual line \"" + longLine + "\"\n"),
            std::string::npos);
  EXPECT_NE(parse.progress.find("\tCounting noncontextual line \"" + longLine + "\"\n"),
            std::string::npos);
  // The long word after the kind is far over the 256 characters that give -11 as a Namecode, yet
  // here the parse must succeed and trace the full line.
  const std::string longType = "Type\tNoncontextual\t" + Repeat("x", 5000);
  parse = Analyze(Replace(Header("Noncontextual"), "Type\tNoncontextual", longType) + "a b\n");
  ASSERT_EQ(parse.code, 0);
  EXPECT_NE(parse.progress.find("Analyzing line \"" + longType + "\"\n"), std::string::npos);
}

// Every kind in one text: the traces and the hex dump of the analysis, as golden text.
TEST(MorphParser, TracesAndAnalysisDumpOfEveryKind) {
  std::vector<uint8_t> bytes = kolmtest::ReadFile(kolmtest::DataPath("morph/AllKinds.mif"));
  // Stops here if the input could not be read, since an empty text would parse with code 0 and
  // hide the cause.
  ASSERT_FALSE(bytes.empty());
  Parse parse = Analyze(std::string(bytes.begin(), bytes.end()));
  ASSERT_EQ(parse.code, 0) << parse.extraText;
  EXPECT_EQ(parse.subtableCount, 6u);
  std::vector<uint8_t> golden = kolmtest::ReadFile(kolmtest::DataPath("morph/AllKinds.trace"));
  std::string expected(golden.begin(), golden.end());
  // A plain comparison of the whole text keeps both long texts out of the test log. On a
  // difference the actual traces go to the build directory, where they can be compared with the
  // golden file; any change to a trace's wording or to the dump needs that file updated.
  if (parse.progress != expected) {
    std::string actual = std::string(KOLM_BINARY_DIR) + "/AllKinds.trace.actual";
    kolmtest::WriteFile(actual, std::vector<uint8_t>(parse.progress.begin(), parse.progress.end()));
    ADD_FAILURE() << "the traces differ from the golden text; they were written to " << actual;
  }
}

}  // namespace
