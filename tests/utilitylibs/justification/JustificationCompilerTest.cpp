// Tests of the Justification Input File compiler: files written to a scratch folder and compiled
// into a small font; the 'just' bytes it stores, the refusals with their 'erpj' codes (the font
// left as it was, one message of the list delivered), and the stored tables read back by the
// 'just' dump of the built kolmxml.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KolmTags.h"
#include "PlatformStrings.h"
#include "PostFixture.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Glyphs 0 to 39 exist. The largest group below goes up to glyph 20, and the refusals use numbers
// beyond the font on purpose.
constexpr uint16_t kGlyphCount = 40;

// Glyphs 1 to 4 are named a b c kashida; U+0061 maps to glyph 1.
std::vector<kolmtest::SfntTable> FixtureTables() {
  // A format 2 'post' numbers the 258 standard names first, so the font's own names start at index
  // 258: glyph 1 gets 258 for "a" and glyph 4 gets 261 for "kashida". The remaining glyphs keep
  // index 0, ".notdef".
  std::vector<uint16_t> indices(kGlyphCount, 0);
  const std::vector<std::string> names = {"a", "b", "c", "kashida"};
  for (size_t i = 0; i < names.size(); ++i) indices[i + 1] = uint16_t(258 + i);
  return postfixture::Tables(kGlyphCount, postfixture::Post2(indices, names),
                             postfixture::Cmap({{0, 3, postfixture::Format4({{0x61, 1}})}}));
}

// The small font the texts are compiled into, extended by a way to read out its whole contents for
// before-and-after comparisons.
class Font : public postfixture::Font {
 public:
  Font() : postfixture::Font(FixtureTables()) {}
  // Tables are numbered from 1. Each is fetched twice, first without a buffer to learn its size
  // and then into one of that size. Keying by tag makes two results comparable whatever the order
  // of the tables in the font.
  std::map<uint32_t, Bytes> AllTables() const {
    std::map<uint32_t, Bytes> tables;
    USNBlock usn;
    ClearUSN(&usn);
    const uint32_t count = KolmCountFontTables(get(), &usn);
    for (uint32_t i = 1; i <= count; ++i) {
      KolmFourCharCode tag = 0;
      Bytes bytes(KolmGetFontTable(get(), i, nullptr, &tag, &usn));
      KolmGetFontTable(get(), i, bytes.data(), &tag, &usn);
      tables[tag] = bytes;
    }
    EXPECT_EQ(usn.code, 0);
    return tables;
  }
};

// What a compile leaves for the caller: the error code, whether the font was changed, and the
// messages delivered.
struct Compiled {
  int32_t code = 0;
  uint8_t changed = 0;
  std::vector<std::string> errors;
};

// Writes the text to a scratch file and compiles it into the given font. Nothing is judged here
// beyond the file staying unchanged, so successes and refusals can both go through it.
Compiled Compile(Font& font, const std::string& text, bool namesAllowed = true) {
  kolmtest::ScratchDir folder;
  KolmFileRef file = postfixture::TextFile(folder, "test.jif", text);
  kolmtest::RecordingUSN usn;
  Compiled result;
  result.changed = AddJustificationFromFile(&file, font.get(), namesAllowed, &usn);
  result.code = usn.usn.code;
  result.errors = usn.errors;
  // The file is only read.
  EXPECT_EQ(kolmtest::ReadText(folder.File("test.jif")), text);
  return result;
}

// Compiles a text that must succeed and answers the stored table, after checking that the
// 'just' dump of kolmxml reads it.
Bytes CompileJust(const std::string& text, bool namesAllowed = true) {
  Font font;
  Compiled result = Compile(font, text, namesAllowed);
  // On a failure the compiler's own first message is shown, which names the fault better than the
  // code.
  EXPECT_EQ(result.code, 0) << (result.errors.empty() ? "" : result.errors[0]);
  EXPECT_EQ(result.changed, 1);
  kolmtest::ScratchDir folder;
  std::vector<kolmtest::SfntTable> tables;
  // kolmxml runs as a separate program and needs a file, so a new font file is built from the
  // tables of the font in memory, the new 'just' among them.
  for (auto& [tag, bytes] : font.AllTables()) tables.push_back({tag, bytes});
  EXPECT_TRUE(kolmtest::WriteFile(folder.File("f.ttf"), kolmtest::BuildSfnt(tables)));
  kolmtest::RunResult run = kolmtest::RunKolmxml(folder, {"-t", "just", "-o", "out.xml", "f.ttf"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The closing tag shows that the dump got through the whole table and didn't stop partway.
  EXPECT_NE(kolmtest::ReadText(folder.File("out.xml")).find("</justTable>"), std::string::npos);
  return font.Table("just");
}

// Answers 0 past the end, so a table that came out too short fails a comparison instead of being
// read beyond its bytes.
uint16_t U16(const Bytes& b, size_t at) { return at + 2 <= b.size() ? postfixture::Get16(b, at) : 0; }

// The range is cut to the bytes there are. Tests pass a length larger than needed to get the rest
// of the table, so that surplus bytes at its end fail as well.
Bytes Slice(const Bytes& b, size_t from, size_t length) {
  if (from > b.size()) return {};
  return Bytes(b.begin() + long(from), b.begin() + long(std::min(b.size(), from + length)));
}

// One factor group of glyph 3 with one block, and the catch-all without blocks.
const std::string kFactors =
    "tablepart factors\n"
    "space 3\n"
    "others (all others)\n"
    "space 0\n"
    "beforeGrowLimit 0\n"
    "beforeShrinkLimit 0\n"
    "afterGrowLimit 1.5\n"
    "afterShrinkLimit -0.25\n"
    "growFlags whitespacePriority unlimited\n"
    "shrinkFlags\n";

// The table of kFactors from the justification header at 'header' on: the header (class
// subtable offset given), the format 8 lookup of glyph 3, and the cluster.
Bytes FactorsBytes(uint16_t header, uint16_t classSubtable) {
  kolmtest::BigEndian b;
  // The header takes 6 bytes and the lookup 8, so with the header at 10 the cluster starts at 24.
  // Offsets count from the start of the whole table.
  const uint16_t clusters = uint16_t(header + 6 + 8);
  b.U16(classSubtable).U16(clusters).U16(0);
  // Format 8, first glyph 3, one glyph, value 0: the value is the distance of the glyph's cluster
  // from the start of the clusters.
  b.U16(8).U16(3).U16(1).U16(0);
  // One block of class 0. Limits are 16.16 fixed values: 1.5 is 0x00018000 and -0.25 is
  // 0xFFFFC000. The count takes 4 bytes and the block 24, so header, lookup and cluster make 42
  // bytes.
  b.U32(1).U32(0).U32(0).U32(0).U32(0x00018000).U32(0xFFFFC000).U16(0x1001).U16(0);
  return b;
}

// Three classes (glyph 4 joined by a continuation line written without a blank), two states,
// two actions; the second sets the mark, does not advance, mark class 3, current class 5.
std::string ClassesPart(const std::string& forward = "yes") {
  // A state row has seven entry numbers, for the four fixed classes and then alef, beh and teh.
  // The 2 stands under beh and picks the second action. Glyph 1 is listed under alef and again, as
  // U+0061, under teh.
  return "tablepart classes\n"
         "forward " + forward + "\n"
         "alef 1\n"
         "beh 2\n"
         "+4\n"
         "teh U+0061 5\n"
         "\teot oob del eol alef beh teh\n"
         "start 1 1 1 1 2 1 1\n"
         "line 1 1 1 1 2 1 1\n"
         "\tgoto mark? advance? markClass currentClass\n"
         "1 start no yes 0 0\n"
         "2 line Yes No 3 5\n";
}

// ---- tables ----------------------------------------------------------------------------------

TEST(JustificationCompiler, CommentsBlankAndDashLinesStoreTheBareHeader) {
  const std::string text =
      "// a file without direction data\r\n"
      "/* a block comment\n over two lines */\n"
      "\n"
      "   ----  \t--\n";
  // Version 1.0, format 0, and offset 0 for both directions: the 10 bytes of a table that holds
  // nothing.
  EXPECT_EQ(CompileJust(text), (Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(JustificationCompiler, VerticalFactorsOnly) {
  // The first direction line accepts the longer word and any mix of case, whereas a later
  // "Directions" is refused in the cases further down.
  const Bytes just = CompileJust("DIRECTIONAL Vertical\n" + kFactors);
  kolmtest::BigEndian expected;
  // The horizontal offset is 0, and the vertical one points right behind the 10-byte header.
  expected.U32(0x00010000).U16(0).U16(0).U16(10);
  Bytes table = expected;
  Bytes factors = FactorsBytes(10, 0);
  table.insert(table.end(), factors.begin(), factors.end());
  EXPECT_EQ(just, table);
}

TEST(JustificationCompiler, ClassSubtable) {
  const Bytes just = CompileJust("direction h\n" + ClassesPart() + kFactors);
  // Header, the direction's pieces (as in the vertical case), then the class subtable at 52.
  EXPECT_EQ(Slice(just, 10, 42), FactorsBytes(10, 52));
  kolmtest::BigEndian subtable;
  // Length 48, coverage with type 6, and flags of 1. The length is 8 bytes of header, 8 of state
  // table header, 10 of classes, 14 of states and 8 of entries.
  subtable.U16(48).U16(0x0006).U32(1);
  // Seven classes, then the offsets of the class table, the states and the entries, counted from
  // this header: 8, 8 + 10 = 18, and 18 + 2 * 7 = 32.
  subtable.U16(7).U16(8).U16(18).U16(32);                       // state table header
  // Classes of glyphs 1 to 5; glyph 1 (also U+0061) keeps the later class.
  subtable.U16(1).U16(5).U8(6).U8(5).U8(1).U8(5).U8(6).U8(0);
  // Entry numbers count from 1 in the text and from 0 in the table, so the row 1 1 1 1 2 1 1 is
  // stored as 0 0 0 0 1 0 0.
  for (int row = 0; row < 2; ++row) subtable.U32(0).U16(0x0100).U8(0);  // entries - 1
  // A new state is stored as the offset of its row: 18 for start, 18 + 7 for line. 0xC185 is
  // 0x8000 for the mark, 0x4000 for not advancing, mark class 3 shifted by 7 bits, which is
  // 0x0180, and current class 5.
  subtable.U16(18).U16(0x0000).U16(18 + 7).U16(0xC185);        // entry table
  EXPECT_EQ(Slice(just, 52, 100), Bytes(subtable));
  EXPECT_EQ(just.size(), 100u);
}

TEST(JustificationCompiler, BackwardVerticalClassCoverage) {
  const Bytes just = CompileJust("direction v\n" + ClassesPart("no") + kFactors);
  EXPECT_EQ(U16(just, 8), 10);
  // 0x8000 stands for vertical and 0x4000 for backward, added to the type 6 seen in the forward
  // horizontal case.
  EXPECT_EQ(U16(just, 52 + 2), 0xC006);
}

TEST(JustificationCompiler, TwoFactorGroupsOfTenGlyphsMakeTwoSegments) {
  std::string text = "direction h\ntablepart factors\nfirst";
  // Glyphs 1 to 10 and 11 to 20 form two unbroken runs, so two segments describe them.
  for (int g = 1; g <= 10; ++g) text += " " + std::to_string(g);
  text += "\nsecond";
  for (int g = 11; g <= 20; ++g) text += " " + std::to_string(g);
  text += "\nrest (all\n";
  // The blocks come with the second group first and split in two; the table must still hold the
  // clusters in the order in which the groups were declared.
  for (const char* group : {"second", "first", "second"}) {
    text += std::string(group) + " 1\nbeforegrow 1\nbeforeshrink 1\naftergrow 1\naftershrink 1\n"
                                 "growflags\nshrinkflags nullPriority\n";
  }
  const Bytes just = CompileJust(text);
  kolmtest::BigEndian lookup;
  // Format 2 with two units of 6 bytes, followed by the binary search values.
  lookup.U16(2).U16(6).U16(2).U16(12).U16(1).U16(0);
  // A segment is last glyph, first glyph, value. The second group's value is 28, the size of the
  // first cluster: a count of 4 bytes and one block of 24. A segment of 0xFFFF closes the list.
  // The lookup takes 30 bytes, where format 8 would need 46 for 20 glyphs.
  lookup.U16(10).U16(1).U16(0).U16(20).U16(11).U16(28).U16(0xFFFF).U16(0xFFFF).U16(2);
  EXPECT_EQ(Slice(just, 16, 30), Bytes(lookup));
  const size_t clusters = U16(just, 12);
  // The lookup runs from 16 to 46, and two fill bytes bring the clusters to a multiple of 4.
  EXPECT_EQ(clusters, 48u);
  // The second group's cluster holds both of its blocks.
  EXPECT_EQ(postfixture::Get32(just, clusters + 28), 2u);
  // The shrink flags are at byte 22 of a block, after the class, four limits and the grow flags;
  // nullPriority is stored as 3.
  EXPECT_EQ(U16(just, clusters + 28 + 4 + 22), 3);
  EXPECT_EQ(just.size(), clusters + 28 + 4 + 48);
}

// A lookup two bytes past a multiple of 4 is followed by a 16-bit zero; the action list begins
// at the offset its glyphs map to.
TEST(JustificationCompiler, PostcompLookupFill) {
  const Bytes just =
      CompileJust("direction h\n" + kFactors + "tablepart postcomp\ng 5 6\ng 0 stretch\n");
  const size_t postcomp = U16(just, 14);
  kolmtest::BigEndian expected;
  // Three 16-bit header values and two glyph values make 10 bytes, so a zero fills up to 12. Both
  // glyphs carry 12, the offset of their action list from the start of this part.
  expected.U16(8).U16(5).U16(2).U16(12).U16(12).U16(0);
  // One action: class 0, type 3 for stretch, and a length of 8, which is the record's header
  // alone.
  expected.U32(1).U16(0).U16(3).U32(8);
  EXPECT_EQ(Slice(just, postcomp, 100), Bytes(expected));
}

TEST(JustificationCompiler, PostcompActionRecords) {
  // The actions are given out of class order and with the two groups mixed, so the compiler has to
  // sort and collect them.
  const std::string text =
      "direction h\n" + kFactors +
      "tablepart postcomp\n"
      "kashidaGroup 5 6\n"
      "ligGroup 7\n"
      "kashidaGroup 0 conditionalAdd\nthreshold 0.5\naddGlyph (none)\nsubstGlyph kashida\n"
      "ligGroup 1 decomposition\nlowerLimit -1\nupperLimit 1\norder 0\ndecomposeInto a b c\n"
      "ligGroup 0 decomposition\nlowerLimit 0\nupperLimit 2\norder 1\ndecomposeInto 1 2\n"
      "kashidaGroup 2 ductility\nvariationAxis wdth\nminimum 0.5\nnoStretch 1\nmaximum 2\n"
      "kashidaGroup 3 repeat\nflags 0\nglyph 4\n"
      "kashidaGroup 1 stretch\n"
      "ligGroup 2 unconditionalAdd\naddGlyph (none)\n";
  const Bytes just = CompileJust(text);
  kolmtest::BigEndian expected;
  // Three glyph values end the lookup at 12 without any fill. Glyphs 5 and 6 share the list at 12;
  // its count and records take 4 + 16 + 8 + 24 + 12 = 64 bytes, so the list of glyph 7 starts at
  // 76.
  expected.U16(8).U16(5).U16(3).U16(12).U16(12).U16(12 + 64);
  // kashidaGroup, in action class order.
  expected.U32(4);
  // Type 2, with the threshold 0.5 as 0x8000. "(none)" is stored as glyph 0xFFFF, and the name
  // kashida becomes glyph 4.
  expected.U16(0).U16(2).U32(16).U32(0x8000).U16(0xFFFF).U16(4);
  expected.U16(1).U16(3).U32(8);
  expected.U16(2).U16(4).U32(24).Bytes("wdth").U32(0x8000).U32(0x10000).U32(0x20000);
  expected.U16(3).U16(5).U32(12).U16(0).U16(4);
  // ligGroup: decompositions of 2 and 3 glyphs (24 and 28 bytes), then the add.
  expected.U32(3);
  expected.U16(0).U16(0).U32(24).U32(0).U32(0x20000).U16(1).U16(2).U16(1).U16(2);
  // Three glyphs take 6 bytes, so the zero below fills the record up to a multiple of 4 and is
  // counted in its length of 28.
  expected.U16(1).U16(0).U32(28).U32(0xFFFF0000).U32(0x10000).U16(0).U16(3);
  expected.U16(1).U16(2).U16(3).U16(0);
  expected.U16(2).U16(1).U32(12).U16(0xFFFF).U16(0);
  EXPECT_EQ(Slice(just, U16(just, 14), 1000), Bytes(expected));
}

// A later part of the same kind replaces the earlier one, in this or a later section.
TEST(JustificationCompiler, LaterPartReplacesEarlier) {
  // The earlier part names glyph 9 instead of 3. If the parts were merged, the lookup would cover
  // glyph 9 too and the tables would differ.
  std::string first = kFactors;
  first.replace(first.find("space 3"), 7, "space 9");
  EXPECT_EQ(CompileJust("direction h\n" + first + "direction Horizontal\n" + kFactors),
            CompileJust("direction h\n" + kFactors));
}

// ---- refusals --------------------------------------------------------------------------------

std::string ManyClasses(int count) {
  // With the four fixed classes, 253 named ones make 257, one more than a byte can number. The row
  // has count + 4 entries so that its length fits the classes and the limit is the fault reported.
  std::string text = "direction h\ntablepart classes\nforward yes\n";
  for (int i = 0; i < count; ++i) text += "c" + std::to_string(i) + " 1\n";
  text += "\teot oob del eol\ns";
  for (int i = 0; i < count + 4; ++i) text += " 1";
  return text + "\n\tgoto mark? advance? markclass currentclass\n1 s no yes 0 0\n" + kFactors;
}

std::string ManyEntries(int count) {
  std::string text = "direction h\ntablepart classes\nforward yes\nalef 1\n\teot oob del eol\n";
  // One named class and the four fixed ones give five columns, and the rows are rounded up: 257
  // entries need 52 rows with 260 cells. The last three cells wrap to 1, 2 and 3, so every number
  // up to the count is used and the rule against gaps is kept. Stored from 0, number 257 no longer
  // fits a byte.
  const int rows = (count + 4) / 5;
  for (int row = 0, n = 0; row < rows; ++row) {
    text += "s" + std::to_string(row);
    for (int k = 0; k < 5; ++k) text += " " + std::to_string(n++ % count + 1);
    text += "\n";
  }
  text += "\tgoto mark? advance? markclass currentclass\n";
  for (int i = 1; i <= count; ++i) text += std::to_string(i) + " s0 no yes 0 0\n";
  return text + kFactors;
}

// Changes the first occurrence only. A search text that isn't there is reported, since the case
// would otherwise compile a text without its fault.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(JustificationCompiler, RefusalsLeaveTheFontAsItWas) {
  const std::string h = "direction h\n";
  const std::string classes = h + ClassesPart() + kFactors;
  const std::string ductility = h + kFactors +
                                "tablepart postcomp\ng 5\ng 0 ductility\nvariationAxis wdth\n"
                                "minimum 0\nnostretch 1\nmaximum 2\n";
  // Most cases spoil one spot of a text that compiles. "Entries not tight" uses entry 4 where
  // there is no 3. In the 64 KB case glyphs 0 and 65500 stretch the class array to 65501 bytes,
  // which brings the subtable to 65544, more than its 16-bit length can hold.
  const struct {
    std::string what;
    std::string text;
    int32_t code;
    bool namesAllowed = true;
  } cases[] = {
      {"first line", "tablepart factors\n", kPJFErrNoDirectionLine},
      {"direction word", "direction x\n", kPJFErrBadDirection},
      {"later section word", h + kFactors + "Directions v\n", kPJFErrBadSectionLine},
      {"class out of order", Replaced(classes, "alef beh teh", "alef teh beh"),
       kPJFErrStateHeaderClass},
      {"ends on action lines", h + ClassesPart(), kPJFErrUnexpectedEnd},
      {"factor lines out of order",
       Replaced(h + kFactors, "beforeGrowLimit 0\nbeforeShrinkLimit 0",
                "beforeShrinkLimit 0\nbeforeGrowLimit 0"),
       kPJFErrUnexpectedKeyword},
      {"entries not tight", Replaced(classes, "line 1 1 1 1 2 1 1", "line 1 1 1 1 2 1 4"),
       kPJFErrEntryNumbersNotTight},
      {"two groups of one name", Replaced(h + kFactors, "others (all", "space (all"),
       kPJFErrDuplicateFactorGroup},
      {"forward N", h + ClassesPart("No") + kFactors, kPJFErrBadForward},
      {"action numbers 1 1", Replaced(classes, "2 line Yes", "1 line Yes"),
       kPJFErrActionNumber},
      {"three-letter axis", Replaced(ductility, "wdth", "wdt"), kPJFErrBadAxisTag},
      {"five-letter axis", Replaced(ductility, "wdth", "wdthx"), kPJFErrBadAxisTag},
      {"glyph name not allowed", Replaced(classes, "alef 1", "alef a"),
       kPJFErrGlyphNameNotAllowed, false},
      {"glyph name not in the font", Replaced(classes, "alef 1", "alef zz"), kPJFErrNoSuchGlyph},
      {"253 classes", ManyClasses(253), kPJFErrClassTableLimit},
      {"257 entry numbers", ManyEntries(257), kPJFErrClassTableLimit},
      {"classes without glyphs",
       h + "tablepart classes\nforward yes\nnone\n\teot oob del eol\ns 1 1 1 1 1\n"
           "\tgoto mark? advance? markclass currentclass\n1 s no yes 0 0\n" + kFactors,
       kPJFErrClassesWithoutGlyphs},
      {"class subtable of 64 KB", Replaced(classes, "alef 1", "alef 0 65500"),
       kPJFErrOffsetTooLarge},
      {"catch-all only", Replaced(Replaced(h + kFactors, "space 3\n", ""), "space 0", "others 0"),
       kPJFErrEmptyLookup},
      {"glyph beyond the lookup", Replaced(h + kFactors, "space 3", "space 72"),
       kPJFErrTableBuilder},
      {"classes without factors", h + ClassesPart() + "direction v\n",
       kPJFErrHorizontalWithoutFactors},
      {"postcomp group without action",
       h + kFactors + "tablepart postcomp\ng 5\nunused 6\ng 0 stretch\n",
       kPJFErrPostcompGroupWithoutAction},
      {"unreadable fixed value", Replaced(h + kFactors, "1.5", "1,5"), kPJFErrNotFixed},
  };
  const kolm::platform::MessageList* list =
      kolm::platform::FindMessageList(kPJFErrorDomain, kKolmMessageListID);
  ASSERT_NE(list, nullptr);
  // There must be a text for each code, so a new error code needs a new message in the list as
  // well.
  ASSERT_EQ(list->count, uint32_t(kPJFErrorCount));
  for (const auto& c : cases) {
    // A fresh font for every case keeps one case from influencing the next.
    Font font;
    const auto before = font.AllTables();
    Compiled result = Compile(font, c.text, c.namesAllowed);
    EXPECT_EQ(result.code, c.code) << c.what;
    EXPECT_EQ(result.changed, 0) << c.what;
    EXPECT_EQ(font.AllTables(), before) << c.what;
    // Stops the test unless there is exactly one message, as the next check reads the first.
    ASSERT_EQ(result.errors.size(), 1u) << c.what;
    // Codes run downward from -1 while the texts count from 0, so code -1 belongs to text 0 and -5
    // to text 4.
    EXPECT_NE(result.errors[0].find(list->texts[-c.code - 1]), std::string::npos)
        << c.what << ": " << result.errors[0];
  }
}

TEST(JustificationCompiler, ReadOnlyFontIsRefusedWhenStoring) {
  Bytes bytes = kolmtest::BuildSfnt(FixtureTables());
  kolmtest::ScratchDir folder;
  // The text itself compiles, so the refusal can come only from storing the table in a font that
  // can't be changed.
  KolmFileRef file = postfixture::TextFile(folder, "test.jif", "direction h\n" + kFactors);
  kolmtest::RecordingUSN usn;
  // The font is opened on the bytes in memory, which therefore have to live until it is disposed
  // of below.
  KmemHandle font = KolmNewFontFromPtr(bytes.data(), 1, uint32_t(bytes.size()), &usn);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(AddJustificationFromFile(&file, font, 1, &usn), 0);
  EXPECT_EQ(usn.usn.code, kPJFErrFontAccess);
  EXPECT_EQ(usn.errors.size(), 1u);
  // The first block still holds the refusal's code, so the later calls get a clean one.
  USNBlock scratch;
  ClearUSN(&scratch);
  EXPECT_EQ(KolmFontHasTable(font, kolm::tag::just, &scratch), 0);
  KolmDisposeFont(font, 0, &scratch);
}

TEST(JustificationCompiler, MissingFileIsAFileError) {
  Font font;
  // The file can't be opened, so nothing is compiled. The caller still gets one message along with
  // the code, as with faults in the text.
  KolmFileRef file = postfixture::FileRef("/nonexistent/test.jif");
  kolmtest::RecordingUSN usn;
  EXPECT_EQ(AddJustificationFromFile(&file, font.get(), 1, &usn), 0);
  EXPECT_EQ(usn.usn.code, kPJFErrFile);
  EXPECT_EQ(usn.errors.size(), 1u);
}

}  // namespace
