// The class framework of kolmxml's dumpers and fusers, through a test dumper and fuser registered
// for a private tag, the typed attribute getters and the callback parser underneath.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Kolm.h"
#include "KolmFontList.h"
#include "KolmXmlException.h"
#include "KolmXmlSettings.h"
#include "SaxParser.h"
#include "SfntBuilder.h"
#include "TableClasses.h"
#include "TableRegistry.h"
#include "TestSupport.h"
#include "XMLNodeParser.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;
using kolm::xml::SaxNode;
using kolm::xml::SaxNodeKind;

// The registration, the fixture font and the dispatch all use this one value, so the table stored
// under it reaches the two classes below.
const uint32_t kTestTag = Tag("zTST");

// The table body names a glyph, a name and an axis, so that the reference writers are used.
class TTestDumper : public TTableDumper {
 public:
  explicit TTestDumper(KmemHandle font) : TTableDumper(font, kTestTag) {}
  // The dispatch creates the dumper itself, so a test cannot configure the instance and sets these
  // statics instead. They outlive the run, so each test that changes one must put it back before
  // the next dump.
  static inline bool sThrowInBody = false;
  static inline bool sWithAxis = false;
  // Glyph 2 is "foo" in the fixture's 'post' table. The fixture has three glyphs, so a value such
  // as 40 names none of them.
  static inline uint16_t sGlyph = 2;

  void OutputDTD(FILE*) override { OutputASCIIString("<!DOCTYPE testTable [ ]>\n"); }
  void OutputData(FILE*) override {
    // Thrown before the body writes anything; the code -57 selects the "too few data" message that
    // DumperFailuresFailTheOperand expects.
    if (sThrowInBody) throw TKolmXmlException(-57, "Sources/TTestDumper", 7, "tooShort");
    // The start tag is left open here because the reference writers below append attributes to it.
    // The last call closes it with " />".
    OutputASCIIString(("<testTable size=\"" + std::to_string(GetTableSize()) + "\" glyphs=\"" +
                       std::to_string(GetGlyphCount()) + "\"")
                          .c_str());
    OutputGlyphRef(sGlyph);
    // The fixture has a name with ID 4 and none with ID 9, so one call covers a reference with its
    // text and the other a reference without.
    OutputNameRef(4);
    OutputNameRef(9);
    if (sWithAxis) OutputAxisRef(0);
    OutputASCIIString(" />\n");
  }
};

// Stores the byte values of its entry elements when its root element ends; records what reaches
// it, and can throw from an element.
class TTestFuser : public TTableFuser {
 public:
  explicit TTestFuser(KmemHandle font) : TTableFuser(font, kTestTag) {}
  // Tests compare this count before and after a run that fails, to see that the fuser was
  // destroyed exactly once.
  ~TTestFuser() override { ++sDestroyed; }
  static inline int sDestroyed = 0;
  // Static because the fuser is gone by the time the test reads it. Nothing in the fuser empties
  // it, so a test that inspects it has to clear it before the run.
  static inline std::vector<std::string> sSeen;

  // The base class builds the handle first; if "bad" or a missing value then throws, the handle is
  // released during unwinding. The cast keeps the low eight bits, so "0x41" stores 0x41 and
  // "0x141" would store the same byte.
  StructureHandle CreateElementNodeType(const SaxNode* node) override {
    StructureHandle handle = TTableFuser::CreateElementNodeType(node);
    if (NodeIsElement(node, "bad")) throw TKolmXmlException(-78, "Sources/TTestFuser", 3, "bad");
    if (NodeIsElement(node, "entry")) bytes_.push_back(static_cast<uint8_t>(GetHexAttribute(node, "value")));
    return handle;
  }
  void AddChild(const std::string& parent, const std::string& child) override {
    sSeen.push_back(parent + " > " + child);
  }
  // The font is written only when the root ends. A document that fails earlier therefore never
  // reaches the store, and the table keeps its old bytes.
  void EndStructure(const std::string& structure) override {
    sSeen.push_back("end " + structure);
    if (!StructureEndsElement(structure, "testTable")) return;
    KolmSetFontTable(GetFont(), 0, GetTag(), static_cast<uint32_t>(bytes_.size()), bytes_.data(),
                     nullptr, USN());
    // The font call reports failure through the USN block and does not throw, so the code is
    // checked here and turned into an exception.
    if (USN()->code != 0) throw TKolmXmlException(-12, "Sources/TTestFuser", 4, "store");
  }

 private:
  // Filled in document order as the entry elements are created, and read once at the end of the
  // root.
  std::vector<uint8_t> bytes_;
};

// An object at namespace scope, so the pair is registered without any test having to do it.
const kolmxml::TableClassRegistration<TTestDumper, TTestFuser> kTestRegistration{kTestTag};

// A 'post' 2.0 table naming glyphs 0 to 2 ".notdef", "A" and "foo".
std::vector<uint8_t> PostTable() {
  // The version and 28 zero bytes make up the 32-byte header, followed by the glyph count and one
  // name index per glyph. Indexes 0 and 36 pick ".notdef" and "A" from the standard Macintosh set
  // of 258 names; 258 is the first index past it and picks the first stored string, "foo" with its
  // length byte 3.
  return BigEndian().U32(0x00020000).Zeros(28).U16(3).U16(0).U16(36).U16(258).U8(3).Bytes("foo");
}

// One record with name ID 4. The strings start at 18, after the 6-byte header and the single
// 12-byte record; the text is 11 bytes long at offset 0. Its ampersand makes the dumper's escaping
// visible.
std::vector<uint8_t> NameTable() {
  const std::string name = "Test & Font";
  return BigEndian().U16(0).U16(1).U16(6 + 12).U16(1).U16(0).U16(0).U16(4)
      .U16(static_cast<uint16_t>(name.size())).U16(0).Bytes(name);
}

// An open test font with the private table; closed without saving.
class TestFont {
 public:
  TestFont() {
    std::string path = folder_.File("test.ttf");
    kolmtest::WriteFile(path, kolmtest::BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)},
                                                   {Tag("maxp"), kolmtest::MaxpTable(3)},
                                                   {Tag("name"), NameTable()},
                                                   {Tag("post"), PostTable()},
                                                   {kTestTag, {1, 2, 3, 4}}}));
    KolmFSRef reference{};
    std::snprintf(reference.path, sizeof(reference.path), "%s", path.c_str());
    USNBlock usn;
    ClearUSN(&usn);
    list_ = KolmFSRefToFontList(&reference, 0, &count_, &usn);
    // A constructor cannot use the ASSERT macros, which return from the function, so a failed open
    // is recorded and construction goes on.
    EXPECT_EQ(usn.code, 0);
  }
  // The destructor body runs before the members are destroyed, so the font is closed while the
  // scratch folder object still exists.
  ~TestFont() {
    USNBlock usn;
    ClearUSN(&usn);
    KolmDisposeFontList(list_, count_, &usn);
  }
  // The font file holds a single font, so the first list entry is the one wanted. It can be read
  // only if the constructor opened the list.
  KmemHandle font() const { return list_[0].font; }
  std::vector<uint8_t> Table() const {
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t length = 0;
    KmemPtr table = KolmGetFontTablePtr(font(), kTestTag, &length, &usn);
    // A null table gives the range null to null plus 0, hence an empty vector; otherwise the bytes
    // are copied before the pointer is disposed of.
    std::vector<uint8_t> bytes(table, table + (table ? length : 0));
    KmemDisposePtr(table, &usn);
    return bytes;
  }

 private:
  kolmtest::ScratchDir folder_;
  KolmFontList list_ = nullptr;
  uint32_t count_ = 0;
};

// Runs the table dispatch with the settings of one run, capturing the dump and standard error.
struct Dispatch {
  // The code left in the USN block by the dispatch, with 0 meaning success.
  int32_t code = 0;
  std::string out;
  std::string err;
};

// The dispatch takes its streams and tag from globals, so they are set here and the streams
// restored afterwards. The input matters only when fusing; a dump gets an empty file by default.
Dispatch RunDispatch(KmemHandle font, bool fuse, const std::string& input = "") {
  FILE* output = std::tmpfile();
  FILE* inputFile = std::tmpfile();
  std::fwrite(input.data(), 1, input.size(), inputFile);
  // The position stands at the end after writing, and a stream must be repositioned between
  // writing and reading. Without this the fuser would not read the document from its start.
  std::rewind(inputFile);
  gOutputFile = output;
  gInputFile = inputFile;
  gTableTag = kTestTag;
  USNBlock usn;
  ClearUSN(&usn);
  testing::internal::CaptureStderr();
  if (fuse) {
    FuseTable(font, &usn);
  } else {
    DumpTable(font, &usn);
  }
  Dispatch result;
  result.err = testing::internal::GetCapturedStderr();
  result.code = usn.code;
  // The globals go back to the standard streams before the temporary files are closed, so they do
  // not keep pointing at closed files.
  gOutputFile = stdout;
  gInputFile = stdin;
  std::rewind(output);
  // Each read appends exactly the number of bytes it got, so a short last chunk adds no leftovers
  // from the one before.
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof(chunk), output)) > 0) result.out.append(chunk, got);
  std::fclose(output);
  std::fclose(inputFile);
  return result;
}

// The search resumes one character after each hit, so overlapping hits count: "aa" occurs twice in
// "aaa". The piece must not be empty, since that would match at every position.
size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(KolmxmlTableClasses, FactoriesCompareTagsExactly) {
  TestFont font;
  EXPECT_NE(CreateTableDumper(font.font(), kTestTag), nullptr);
  EXPECT_NE(CreateTableFuser(font.font(), kTestTag), nullptr);
  // These tags differ from the registered one only in the case of a letter, which is enough for
  // the factories to return null.
  EXPECT_EQ(CreateTableDumper(font.font(), Tag("ZTST")), nullptr);
  EXPECT_EQ(CreateTableFuser(font.font(), Tag("zTSt")), nullptr);
}

TEST(KolmxmlTableClasses, DumperWritesTheFrameAndReferences) {
  TestFont font;
  // The glyphName attribute is expected only with this setting on. It is switched off straight
  // after the run so that later tests start from the same state.
  gIncludePSNames = true;
  Dispatch run = RunDispatch(font.font(), false);
  gIncludePSNames = false;
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // A reverse search starting at position 0 can match only there, so a result of 0 means the
  // output begins with this text.
  EXPECT_EQ(run.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                          "<!DOCTYPE testTable [ ]>\n<!--\n",
                          0),
            0u);
  EXPECT_NE(run.out.find("\tGenerated by "), std::string::npos);
  // The size 4 is the length of the private table and the 3 comes from 'maxp'. Name 9 has no name
  // attribute after it, as the font has no such entry.
  EXPECT_NE(run.out.find("<testTable size=\"4\" glyphs=\"3\" glyphRefID=\"2\" glyphName=\"foo\" "
                         "nameRefID=\"4\" name=\"Test &amp; Font\" nameRefID=\"9\" />\n"),
            std::string::npos)
      << run.out;
}

TEST(KolmxmlTableClasses, DumperFailuresFailTheOperand) {
  TestFont font;
  // A font without 'fvar' has an empty axis tag and no axis name.
  TTestDumper::sWithAxis = true;
  gIncludeNameEntries = true;
  Dispatch axis = RunDispatch(font.font(), false);
  TTestDumper::sWithAxis = false;
  gIncludeNameEntries = false;
  // The closing text directly after the empty axisTag shows that no name attribute was written.
  EXPECT_NE(axis.out.find(" axisRefID=\"0\" axisTag=\"\" />\n"), std::string::npos) << axis.out;

  // A glyph name that cannot be fetched is left out, and the failure is reported after the body.
  TTestDumper::sGlyph = 40;
  gIncludePSNames = true;
  Dispatch glyph = RunDispatch(font.font(), false);
  TTestDumper::sGlyph = 2;
  gIncludePSNames = false;
  // The nameRefID attribute follows the glyph ID directly, which shows that glyphName was omitted.
  EXPECT_NE(glyph.out.find(" glyphRefID=\"40\" nameRefID=\"4\""), std::string::npos) << glyph.out;
  // The ending shows that the body ran to its end despite the failed lookup, while the code and
  // the single error below show that the failure was not lost.
  EXPECT_TRUE(glyph.out.ends_with(" />\n")) << glyph.out;
  EXPECT_NE(glyph.code, 0);
  EXPECT_EQ(Count(glyph.err, "##### ERROR:  "), 1u) << glyph.err;

  TTestDumper::sThrowInBody = true;
  Dispatch thrown = RunDispatch(font.font(), false);
  TTestDumper::sThrowInBody = false;
  EXPECT_NE(thrown.code, 0);
  // Standard error is compared as a whole, so this message must be the only thing printed for the
  // exception.
  EXPECT_EQ(thrown.err, "##### ERROR:  There were too few data in the table; an internal offset "
                        "exceeded the table's size limits.\n");
}

TEST(KolmxmlTableClasses, FuserMatchesNamesInAnyCaseAndNeverSeesTheDTD) {
  TestFont font;
  TTestFuser::sSeen.clear();
  // The prolog holds a DTD, a comment and a processing instruction, and the element names vary in
  // case, so one run covers both what is passed on and how names are matched.
  Dispatch run = RunDispatch(font.font(), true,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                             "<!DOCTYPE testTable [\n<!ELEMENT testTable (entry*)>\n"
                             "<!ATTLIST entry value CDATA #REQUIRED >\n]>\n"
                             "<!-- a comment -->\n<?pi data?>\n"
                             "<TESTTABLE>\n  <Entry value=\"0x41\" />\n  <entry value=\"U+42\"/>\n"
                             "  text &amp; more\n</TESTTABLE>\n");
  EXPECT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(font.Table(), (std::vector<uint8_t>{0x41, 0x42}));
  // An empty list gives an empty string, which fails the ASSERT below, so begin() + 1 is never
  // taken on an empty vector.
  const std::string document = TTestFuser::sSeen.empty() ? "" : TTestFuser::sSeen.front();
  ASSERT_EQ(document.rfind("'Document URL: file://", 0), 0u) << document;
  std::vector<std::string> rest(TTestFuser::sSeen.begin() + 1, TTestFuser::sSeen.end());
  // The URL is not known in advance, so it is cut from the first event. The search finds the
  // closing quote, and adding 1 keeps that quote in the result.
  size_t urlEnd = document.find("' > ");
  std::string url = document.substr(0, urlEnd + 1);
  // A child is added when it begins and ended before its next sibling. The spaces between elements
  // make no event, whereas text with content keeps its surrounding white space and has its entity
  // decoded. No event mentions the DTD.
  EXPECT_EQ(rest, (std::vector<std::string>{
                      "end 'Comment:  a comment '",
                      url + " > 'PI: pi'",
                      "end 'PI: pi'",
                      url + " > 'Element: TESTTABLE'",
                      "'Element: TESTTABLE' > 'Element: Entry'",
                      "end 'Element: Entry'",
                      "'Element: TESTTABLE' > 'Element: entry'",
                      "end 'Element: entry'",
                      "'Element: TESTTABLE' > 'Text: \n  text & more\n'",
                      "end 'Text: \n  text & more\n'",
                      "end 'Element: TESTTABLE'",
                      "end " + url,
                  }));
  EXPECT_EQ(document, url + " > 'Comment:  a comment '");
}

TEST(KolmxmlTableClasses, MalformedXMLLeavesTheFontAlone) {
  TestFont font;
  int destroyed = TTestFuser::sDestroyed;
  // The entry is never closed, so the parser stops at the root's end tag and the fuser does not
  // get to store its one byte.
  Dispatch run = RunDispatch(font.font(), true, "<testTable><entry value=\"1\"></testTable>");
  EXPECT_NE(run.code, 0);
  EXPECT_EQ(Count(run.err, "Parse error ("), 1u) << run.err;
  // The line the parser stopped on, and its message.
  EXPECT_NE(run.err.find("##### ERROR:  An error occurred when parsing XML data. (line 1: Opening "
                         "and ending tag mismatch: entry line 1 and testTable)\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(font.Table(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(TTestFuser::sDestroyed, destroyed + 1);
}

TEST(KolmxmlTableClasses, FirstExceptionInACallbackKeepsItsCode) {
  TestFont font;
  int destroyed = TTestFuser::sDestroyed;
  // After the first "bad" come a second one and an entry without a value, each of which would
  // throw if it were handled. The count of 1 below shows that only the first is reported.
  Dispatch run = RunDispatch(font.font(), true,
                             "<testTable><entry value=\"1\"/><bad/><bad/><entry/></testTable>");
  EXPECT_NE(run.code, 0);
  EXPECT_EQ(Count(run.err, "##### ERROR: Caught exception: Sources/TTestFuser, 3, 'bad'\n"), 1u)
      << run.err;
  EXPECT_NE(run.err.find("##### ERROR:  A bad token occurred in XML data.\n"), std::string::npos)
      << run.err;
  // The callback's own code decides the message, so the general parsing message must not appear as
  // well.
  EXPECT_EQ(run.err.find("An error occurred when parsing XML data."), std::string::npos);
  EXPECT_EQ(font.Table(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(TTestFuser::sDestroyed, destroyed + 1);
}

TEST(KolmxmlTableClasses, GlyphReferences) {
  TestFont font;
  // Built directly and not through the dispatch, since the test calls the lookup on nodes of its
  // own.
  TTestFuser fuser(font.font());
  auto node = [](std::vector<kolm::xml::SaxAttribute> attributes) {
    return SaxNode{SaxNodeKind::kElement, "glyph", "", std::move(attributes)};
  };
  SaxNode byID = node({{"glyphRefID", "2"}});
  SaxNode mismatch = node({{"glyphRefID", "1"}, {"glyphName", "foo"}});
  SaxNode byName = node({{"glyphRefID", "65535"}, {"glyphName", "A"}});
  SaxNode nameOnly = node({{"glyphName", "A"}});

  testing::internal::CaptureStderr();
  // By default the ID decides: 2 is taken as it is, and the pair 1 and "foo" gives 1 with a
  // warning. The ID 65535 yields to the name, so "A" gives glyph 1.
  EXPECT_EQ(fuser.GetGlyphIDFromNode(&byID), 2);
  EXPECT_EQ(fuser.GetGlyphIDFromNode(&mismatch), 1);
  EXPECT_EQ(fuser.GetGlyphIDFromNode(&byName), 1);
  gGlyphNamesFirst = true;
  // With names first the same pair gives 2, the glyph called "foo", and a node without a name
  // throws.
  EXPECT_EQ(fuser.GetGlyphIDFromNode(&mismatch), 2);
  EXPECT_THROW(fuser.GetGlyphIDFromNode(&byID), TKolmXmlException);
  gGlyphNamesFirst = false;
  std::string err = testing::internal::GetCapturedStderr();
  // The mismatching node was looked up once in each mode, hence two warnings.
  EXPECT_EQ(Count(err, "\n##### WARNING:  glyph name (\"foo\") does not correspond to glyph "
                       "number 1, as it should, but to glyph number 2\n"),
            2u)
      << err;
  try {
    // A name does not make up for an absent glyphRefID, even though the font has a glyph called
    // "A".
    fuser.GetGlyphIDFromNode(&nameOnly);
    ADD_FAILURE() << "no glyphRefID";
  } catch (const TKolmXmlException& exception) {
    EXPECT_EQ(exception.GetErrorCode(), -63);
  }
}

// The getters on one attribute "v".
class Getters : public ::testing::Test {
 protected:
  // The names "e" and "v" reappear in the error texts that the tests below compare.
  SaxNode With(const std::string& value) {
    return SaxNode{SaxNodeKind::kElement, "e", "", {{"v", value}}};
  }
  TXMLNodeParser parser_;
};

// YES, TRUE, NO or FALSE in any case; absent is false; any other text throws -63 naming it.
TEST_F(Getters, Boolean) {
  for (const char* yes : {"YES", "Yes", "TRUE", "true"}) {
    SaxNode node = With(yes);
    EXPECT_TRUE(parser_.GetBooleanAttribute(&node, "v")) << yes;
  }
  for (const char* no : {"no", "FALSE"}) {
    SaxNode node = With(no);
    EXPECT_FALSE(parser_.GetBooleanAttribute(&node, "v")) << no;
  }
  SaxNode empty{SaxNodeKind::kElement, "e", "", {}};
  EXPECT_FALSE(parser_.GetBooleanAttribute(&empty, "v"));
  // An attribute that is present but empty is refused, unlike an absent one, which reads as false.
  for (const char* other : {"1", "", "maybe"}) {
    SaxNode node = With(other);
    try {
      parser_.GetBooleanAttribute(&node, "v");
      ADD_FAILURE() << other;
    } catch (const TKolmXmlException& exception) {
      EXPECT_EQ(exception.GetErrorCode(), -63) << other;
      EXPECT_EQ(exception.GetExtraText(), "e v=\"" + std::string(other) + "\": one of YES, NO, TRUE, FALSE");
    }
  }
}

TEST_F(Getters, FixedFloatAndLong) {
  const struct {
    const char* text;
    KolmFixed fixed;
    int32_t number;
  } cases[] = {
      {"1", 0x10000, 1},
      {"-2147483648", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
      {" +12 ", 12 << 16, 12},
  };
  for (const auto& c : cases) {
    SaxNode node = With(c.text);
    EXPECT_EQ(parser_.GetLongAttribute(&node, "v"), c.number) << c.text;
    // A 16.16 number has 16 bits for its signed whole part, so the row with -2147483648 checks
    // only the long getter.
    if (c.number > -32768) { EXPECT_EQ(parser_.GetFixedAttribute(&node, "v"), c.fixed) << c.text; }
  }
  // The fraction is truncated toward zero.
  const std::pair<const char*, KolmFixed> fractions[] = {
      {"1.5", 0x18000}, {"-0.5", static_cast<KolmFixed>(0xFFFF8000u)}, {"0.00001", 0}};
  for (auto [text, fixed] : fractions) {
    SaxNode node = With(text);
    EXPECT_EQ(parser_.GetFixedAttribute(&node, "v"), fixed) << text;
  }
  SaxNode half = With("0.25");
  EXPECT_EQ(parser_.GetFloatAttribute(&half, "v"), 0.25f);
}

TEST_F(Getters, TagAndHex) {
  const struct {
    const char* text;
    uint32_t tag;
  } tags[] = {{"kern", Tag("kern")}, {"ab", 0x61620000}, {"abcdef", Tag("abcd")}};
  // A short tag is filled up with zero bytes, so "ab" gives 0x61620000, and a long one is cut
  // after four characters.
  for (const auto& c : tags) {
    SaxNode node = With(c.text);
    EXPECT_EQ(parser_.GetTagAttribute(&node, "v"), c.tag) << c.text;
  }
  const struct {
    const char* text;
    uint32_t value;
  } hex[] = {{"0x1F", 31}, {"1F", 31}, {"1f", 31}, {"$1F", 31}, {"U+00E9", 233}, {"\\u00E9", 233},
             {"FFFFFFFF", 0xFFFFFFFF}};
  for (const auto& c : hex) {
    SaxNode node = With(c.text);
    EXPECT_EQ(parser_.GetHexAttribute(&node, "v"), c.value) << c.text;
  }
}

// A text that is not wholly a number of the getter's form, or whose value the result cannot
// hold, throws -63 naming the element, the attribute, its text and what the getter takes.
TEST_F(Getters, RefuseWhatIsNotWhollyANumber) {
  using Getter = void (*)(const TXMLNodeParser&, const SaxNode&);
  // Lambdas without captures convert to the plain function pointer type, which lets one table mix
  // getters with different return types. The values are dropped because only the exception
  // matters.
  const Getter number = [](const TXMLNodeParser& p, const SaxNode& n) { p.GetLongAttribute(&n, "v"); };
  const Getter fixed = [](const TXMLNodeParser& p, const SaxNode& n) { p.GetFixedAttribute(&n, "v"); };
  const Getter real = [](const TXMLNodeParser& p, const SaxNode& n) { p.GetFloatAttribute(&n, "v"); };
  const Getter hex = [](const TXMLNodeParser& p, const SaxNode& n) { p.GetHexAttribute(&n, "v"); };
  // Several texts lie just past a limit: 2147483648 is one more than a signed 32-bit number holds,
  // 40000 is above the 32767 of a fixed number, and 123456789 needs nine hex digits. "0x" has a
  // prefix but no digits, and "0xU+12" has two prefixes.
  const std::pair<const char*, Getter> cases[] = {
      {"12abc", number}, {"", number},  {"0.5", number},  {"0x10", number}, {"2147483648", number},
      {"NaN", fixed},    {"1e10", fixed}, {"40000", fixed}, {"abc", fixed},
      {"1e300", real},   {"inf", real},
      {"0x", hex},       {"G1", hex},    {"1G2", hex},    {"0xU+12", hex}, {"123456789", hex},
  };
  for (auto [text, get] : cases) {
    SaxNode node = With(text);
    try {
      get(parser_, node);
      ADD_FAILURE() << text << " was read";
    } catch (const TKolmXmlException& exception) {
      EXPECT_EQ(exception.GetErrorCode(), -63) << text;
      // Only the start is compared, for example e v="12abc": a, because the description after it
      // depends on the getter.
      EXPECT_EQ(exception.GetExtraText().rfind(std::string("e v=\"") + text + "\": a", 0), 0u)
          << exception.GetExtraText();
    }
  }
}

TEST_F(Getters, MissingAttributes) {
  SaxNode empty{SaxNodeKind::kElement, "e", "", {}};
  SaxNode blank = With("");
  EXPECT_EQ(parser_.GetOptionalLongAttribute(&empty, "v", 77), 77);
  // Returns 0 when nothing was thrown, so a getter that accepts the input fails the comparison
  // with -63.
  auto codeOf = [](auto&& call) {
    try {
      call();
    } catch (const TKolmXmlException& exception) {
      return exception.GetErrorCode();
    }
    return 0;
  };
  EXPECT_EQ(codeOf([&] { parser_.GetLongAttribute(&empty, "v"); }), -63);
  EXPECT_EQ(codeOf([&] { parser_.GetFixedAttribute(&empty, "v"); }), -63);
  EXPECT_EQ(codeOf([&] { parser_.GetFloatAttribute(&empty, "v"); }), -63);
  EXPECT_EQ(codeOf([&] { parser_.GetTagAttribute(&empty, "v"); }), -63);
  EXPECT_EQ(codeOf([&] { parser_.GetHexAttribute(&empty, "v"); }), -63);
  // A null node and a null attribute name must give the same code as a missing attribute.
  EXPECT_EQ(codeOf([&] { parser_.GetLongAttribute(nullptr, "v"); }), -63);
  EXPECT_EQ(codeOf([&] { parser_.GetLongAttribute(&blank, nullptr); }), -63);
}

TEST(KolmxmlTableClasses, ExceptionCopiesItsCodeAndPlace) {
  TKolmXmlException exception(-78, "Sources/X", 12, "tCondition");
  TKolmXmlException copy = exception;
  EXPECT_STREQ(copy.GetAssertion(), "tCondition");
  USNBlock usn;
  ClearUSN(&usn);
  copy.CopyToUSN(&usn);
  // Passing null must be harmless; the checks that follow read the block filled by the call
  // before.
  copy.CopyToUSN(nullptr);
  EXPECT_EQ(usn.code, -78);
  EXPECT_STREQ(usn.sourceFile, "Sources/X");
  EXPECT_EQ(usn.sourceLine, 12);
  // The exception was made without extra text, so the copied string is empty.
  EXPECT_EQ(usn.extraText[0], 0);
}

// Records the events of a parse; an element named "skip" is skipped with all it holds.
class RecordingHandler : public kolm::xml::SaxHandler {
 public:
  std::vector<std::string> events;
  kolm::xml::StructureHandle CreateStructure(kolm::xml::SaxParser&, const SaxNode& node) override {
    // A null handle makes the parser leave out the node and everything below it, without an end
    // event. The document type is refused in the same way.
    if (node.name == "skip" || node.kind == SaxNodeKind::kDocumentType) return nullptr;
    std::string text = node.name + node.text;
    for (const auto& attribute : node.attributes) text += " " + attribute.name + "=" + attribute.value;
    events.push_back("create " + text);
    // The string in the handle comes back to EndStructure, so the create and end events of a node
    // carry the same text.
    return std::make_unique<std::string>(text);
  }
  void AddChild(kolm::xml::SaxParser&, const std::string&, const std::string&) override {}
  void EndStructure(kolm::xml::SaxParser&, const std::string& structure) override {
    events.push_back("end " + structure);
  }
  void ResolveExternalEntity(kolm::xml::SaxParser&, const std::string&) override {}
  void HandleError(kolm::xml::SaxParser&, const kolm::xml::SaxError& error) override {
    events.push_back("error line " + std::to_string(error.line));
  }
};

TEST(KolmxmlSaxParser, SkipsWhatTheHandlerRefusesAndDecodesAttributes) {
  RecordingHandler handler;
  kolm::xml::SaxParser parser("doc", handler);
  std::string text =
      "<!DOCTYPE r [ <!ELEMENT r ANY> ]><r a=\"B&amp;H &lt;&#65;\"><skip><x/>t</skip>"
      "<y>one<![CDATA[two]]></y></r>";
  EXPECT_TRUE(parser.Parse(std::vector<char>(text.begin(), text.end())));
  // Nothing from "skip", its child or its text appears. The CDATA section arrives as a text node
  // of its own after "one", and &#65; is decoded to "A".
  EXPECT_EQ(handler.events,
            (std::vector<std::string>{"create doc", "create r a=B&H <A", "create y", "create one",
                                      "end one", "create two", "end two", "end y",
                                      "end r a=B&H <A", "end doc"}));
}

TEST(KolmxmlSaxParser, RefusesMalformedDocumentsAndExternalEntities) {
  RecordingHandler handler;
  kolm::xml::SaxParser parser("doc", handler);
  std::string broken = "<r>\n<a></r>";
  EXPECT_FALSE(parser.Parse(std::vector<char>(broken.begin(), broken.end())));
  // The end tag that does not match the open "a" stands on the second line, and the error is the
  // last event recorded.
  EXPECT_EQ(handler.events.back(), "error line 2");
  // The same handler records the next parse, so the earlier events are removed first.
  handler.events.clear();
  kolmtest::ScratchDir folder;
  // The file's name and its content are the same word, so an event that showed either one would
  // fail the check below.
  kolmtest::WriteFile(folder.File("secret"), {'s', 'e', 'c', 'r', 'e', 't'});
  std::string external = "<!DOCTYPE r [ <!ENTITY e SYSTEM \"file://" + folder.File("secret") +
                         "\"> ]><r>&e;</r>";
  // The result is not checked, because the test requires only that no event contains that word,
  // whether or not the parse succeeds.
  parser.Parse(std::vector<char>(external.begin(), external.end()));
  for (const std::string& event : handler.events) {
    EXPECT_EQ(event.find("secret"), std::string::npos) << event;
  }
}

}  // namespace
