// End-to-end tests of the 'morx' and 'mort' dumps: the built kolmxml run on fixture tables made
// in code (every subtable kind, damaged variants) and on every test font with a 'morx' table,
// whose classes and substitutions are compared with fontTools' reading of the same table.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KolmReader.h"
#include "MetamorphosisFixtures.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::RunResult;
using kolmtest::ScratchDir;

constexpr char kMalformed[] = "A state table within a font table could not be parsed.";

std::string WriteFont(const ScratchDir& folder, const std::string& name, const Bytes& bytes) {
  EXPECT_TRUE(kolmtest::WriteFile(folder.File(name), bytes));
  return name;
}

// The fixture font holding the table with every subtable kind as 'morx' (extended) or 'mort'.
std::string WriteFixtureFont(const ScratchDir& folder, bool extended) {
  return WriteFont(folder, "f.ttf", kolmtest::FixtureFont(kolmtest::Tag(extended ? "morx" : "mort"),
                                                         kolmtest::FixtureMetamorphosis(extended).table));
}

// The dump of the tag into out.xml; the document is left in text.
RunResult Dump(const ScratchDir& folder, const std::string& tag, const std::string& font, std::string& text,
               std::vector<std::string> options = {}) {
  options.insert(options.end(), {"-t", tag, "-o", "out.xml", font});
  RunResult result = kolmtest::RunKolmxml(folder, options);
  text = kolmtest::ReadText(folder.File("out.xml"));
  return result;
}

// The document with its date line blanked, the only line that changes from run to run.
std::string WithoutDate(std::string text) {
  const size_t start = text.find("\tData generated");
  if (start != std::string::npos) text.erase(start, text.find('\n', start) - start);
  return text;
}

std::string Golden(const std::string& name) {
  return WithoutDate(kolmtest::ReadText(kolmtest::DataPath("metamorphosis/" + name)));
}

bool IsWellFormed(const std::string& text) {
  xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "dump.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  xmlFreeDoc(doc);
  return doc != nullptr;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool SanitizersQuiet(const RunResult& result) {
  return result.err.find("Sanitizer") == std::string::npos &&
         result.err.find("runtime error") == std::string::npos;
}

// ---- the documents ----

TEST(Metamorphosis, TableWithoutChainsWritesTheWholeFrame) {
  ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", kolmtest::FixtureFont(kolmtest::Tag("morx"),
                                                                       kolmtest::EmptyMetamorphosis(0x00020000)));
  std::string text;
  RunResult result = Dump(folder, "morx", font, text);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(WithoutDate(text), Golden("morx-empty.xml"));
  EXPECT_TRUE(IsWellFormed(text));
}

// Every kind of subtable, in both layouts. The trace of -v goes to standard error and leaves the
// document as it is.
TEST(Metamorphosis, EverySubtableKindMatchesItsGolden) {
  struct Case {
    bool extended;
    const char* tag;
    const char* golden;
    const char* trace;
  };
  for (const Case& c : {Case{true, "morx", "morx-fixture.xml", "Executing TStateTable::CountMorxStatesAndEntries()"},
                        Case{false, "mort", "mort-fixture.xml", "Executing TMortStateTable::CountStatesAndEntries()"}}) {
    ScratchDir folder;
    std::string font = WriteFixtureFont(folder, c.extended);
    std::string text;
    RunResult result = Dump(folder, c.tag, font, text);
    ASSERT_EQ(result.status, 0) << c.tag << result.err;
    EXPECT_EQ(WithoutDate(text), Golden(c.golden)) << c.tag;
    EXPECT_TRUE(IsWellFormed(text)) << c.tag;

    std::string traced;
    result = Dump(folder, c.tag, font, traced, {"-v"});
    ASSERT_EQ(result.status, 0) << c.tag << result.err;
    EXPECT_EQ(WithoutDate(traced), WithoutDate(text)) << c.tag;
    EXPECT_NE(result.err.find(c.trace), std::string::npos) << c.tag << result.err;
  }
}

// Names from the font's 'post' go into attributes as UTF-8, escaped: glyph 5 is "A<alt>", glyph
// 6 the Mac Roman bytes of "Ångstr".
TEST(Metamorphosis, GlyphNamesAreConvertedAndEscaped) {
  for (const char* tag : {"morx", "mort"}) {
    ScratchDir folder;
    std::string font = WriteFixtureFont(folder, std::strcmp(tag, "morx") == 0);
    std::string text;
    RunResult result = Dump(folder, tag, font, text, {"-p"});
    ASSERT_EQ(result.status, 0) << tag << result.err;
    EXPECT_TRUE(IsWellFormed(text)) << tag;
    // The noncontextual lookup names value and glyph from 'post'.
    EXPECT_NE(text.find("<lookupEntry value=\"5\" valueTag=\"A&lt;alt&gt;\" glyphRefID=\"1\" glyphName=\"A\" />"),
              std::string::npos) << tag;
    EXPECT_NE(text.find("<lookupEntry value=\"6\" valueTag=\"\xC3\x85ngstr\" glyphRefID=\"2\" glyphName=\"B\" />"),
              std::string::npos) << tag;
    // Glyph references in the state tables, and a ligature glyph.
    EXPECT_NE(text.find("<glyph glyphRefID=\"1\" glyphName=\"A\" />"), std::string::npos) << tag;
    EXPECT_NE(text.find("glyphRefID=\"6\" glyphName=\"\xC3\x85ngstr\" />"), std::string::npos) << tag;
  }
}

// A real font with a contextual subtable of two substitution tables, with names.
TEST(Metamorphosis, RealFontMatchesItsGolden) {
  ScratchDir folder;
  std::string font = kolmtest::CopyTestFont(folder, "TestMORXTwenty.ttf");
  std::string text;
  RunResult result = Dump(folder, "morx", font, text, {"-p"});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(WithoutDate(text), Golden("TestMORXTwenty-names.xml"));
}

// 'mort' ligature tables need not lie in order: each one runs to the nearest of the others
// beyond it. With the component table moved before the actions (onto the state array), the
// actions run to the ligature table and the components to the actions.
TEST(Metamorphosis, MortLigatureTablesOutOfOrder) {
  kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureMetamorphosis(false);
  kolm::StoreU16(&fixture.table[fixture.at["ligature component offset"]], 0x16);
  ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", kolmtest::FixtureFont(kolmtest::Tag("mort"), fixture.table));
  std::string text;
  RunResult result = Dump(folder, "mort", font, text);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(text.find("<ligatureActionTable ligatureActionCount=\"3\" tableOffset=\"0x0000002C\">"),
            std::string::npos);
  EXPECT_NE(text.find("<ligatureComponentTable componentCount=\"11\" tableOffset=\"0x00000016\">"),
            std::string::npos);
  EXPECT_NE(text.find("<ligatureTable ligatureCount=\"2\" tableOffset=\"0x00000038\">"), std::string::npos);
}

// The subtable's form follows its type by the layout's rule ('morx': the coverage's low byte;
// 'mort': its low three bits), while subtableType shows the coverage's low four bits.
TEST(Metamorphosis, FormFollowsTheLayoutsType) {
  struct Case {
    bool extended;
    uint32_t coverage;
    const char* line;  // the subtable's line from coverage on
    bool ligature;     // whether the subtable is written as a ligature subtable
  };
  for (const Case& c : {Case{true, 0x12, "coverage=\"0x00000012\" subtableType=\"2\"", false},
                        Case{false, 0x000A, "coverage=\"0x0000000A\" subtableType=\"10\"", true}}) {
    const kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureWithCoverage(c.extended, 2, c.coverage);
    const char* tag = c.extended ? "morx" : "mort";
    ScratchDir folder;
    std::string font = WriteFont(
        folder, "f.ttf",
        kolmtest::FixtureFont(c.extended ? kolmtest::Tag("morx") : kolmtest::Tag("mort"), fixture.table));
    std::string text;
    RunResult result = Dump(folder, tag, font, text);
    ASSERT_EQ(result.status, 0) << tag << result.err;
    const size_t line = text.find(c.line);
    ASSERT_NE(line, std::string::npos) << tag;
    const size_t next = text.find("\t\t\t<", line);
    EXPECT_EQ(text.compare(next, 21, "\t\t\t<ligatureSubtable>") == 0, c.ligature) << tag;
    EXPECT_TRUE(IsWellFormed(text)) << tag;
  }
}

// ---- every test font against fontTools' reading ----

std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  std::string text = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Appends the reference lines of an element's subtree: classes of the class tables and the
// entries of noncontextual lookups, in document order.
void CollectSubtable(const xmlNode* node, std::vector<std::string>& classes, std::vector<std::string>& glyphs) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (Named(child, "class")) {
      std::string line = "class " + Attribute(child, "name").substr(1) + ":";
      for (const xmlNode* glyph = child->children; glyph != nullptr; glyph = glyph->next) {
        if (Named(glyph, "glyph")) line += " " + Attribute(glyph, "glyphRefID");
      }
      classes.push_back(line);
    } else if (Named(child, "lookupEntry")) {
      glyphs.push_back("glyph " + Attribute(child, "glyphRefID") + " -> " + Attribute(child, "value"));
    } else if (child->type == XML_ELEMENT_NODE) {
      CollectSubtable(child, classes, glyphs);
    }
  }
}

// The dump in the reference's form (see tests/data/metamorphosis/make-reference.py).
std::string ReferenceText(const std::string& document) {
  xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), "dump.xml", nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (doc == nullptr) return "not well-formed";
  std::string text;
  for (const xmlNode* chain = xmlDocGetRootElement(doc)->children; chain != nullptr; chain = chain->next) {
    if (!Named(chain, "morxChain")) continue;
    for (const xmlNode* subtable = chain->children; subtable != nullptr; subtable = subtable->next) {
      if (!Named(subtable, "morxSubtable")) continue;
      text += "chain " + Attribute(chain, "chainIndex") + " subtable " + Attribute(subtable, "subtableIndex") +
              " type " + Attribute(subtable, "subtableType") + "\n";
      std::vector<std::string> classes, glyphs;
      CollectSubtable(subtable, classes, glyphs);
      for (const std::string& line : classes) {
        if (line.find(':') + 1 != line.size()) text += line + "\n";  // fontTools lists no empty class
      }
      for (const std::string& line : glyphs) text += line + "\n";
    }
  }
  xmlFreeDoc(doc);
  return text;
}

TEST(Metamorphosis, EveryTestFontAgreesWithFontTools) {
  size_t fonts = 0;
  for (const std::string& name : kolmtest::TestFontNames({".ttf"})) {
    const std::string stem = name.substr(0, name.rfind('.'));
    const std::string reference = kolmtest::ReadText(kolmtest::DataPath("metamorphosis/" + stem + ".reference.txt"));
    if (reference.empty()) continue;
    ++fonts;
    ScratchDir folder;
    std::string text;
    RunResult result = Dump(folder, "morx", kolmtest::CopyTestFont(folder, name), text);
    ASSERT_EQ(result.status, 0) << name << result.err;
    EXPECT_EQ(ReferenceText(text), reference) << name;
  }
  EXPECT_GE(fonts, 18u) << "the reference files went missing";
}

// ---- fuses ----

TEST(Metamorphosis, MorxFuseIsRefusedAndLeavesTheFont) {
  ScratchDir folder;
  std::string font = WriteFixtureFont(folder, true);
  const Bytes bytes = kolmtest::ReadFile(folder.File(font));
  std::string text;
  ASSERT_EQ(Dump(folder, "morx", font, text).status, 0);
  RunResult result = kolmtest::RunKolmxml(folder, {"-t", "morx", "-d", "out.xml", font});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("##### ERROR:  'morx' table fusing is currently unsupported\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\tTo fuse a 'morx' table use the generic dump format\n"), std::string::npos);
  EXPECT_NE(result.err.find("##### ERROR:  This table cannot be fused."), std::string::npos) << result.err;
  EXPECT_EQ(kolmtest::ReadFile(folder.File(font)), bytes);
}

// A 'mort' fuse reads the generic form: a table without chains replaces the fixture's.
TEST(Metamorphosis, MortFuseTakesTheGenericForm) {
  ScratchDir folder;
  std::string empty = WriteFont(folder, "empty.ttf",
                                kolmtest::FixtureFont(kolmtest::Tag("mort"), kolmtest::EmptyMetamorphosis(0x00010000)));
  std::string font = WriteFixtureFont(folder, false);
  std::string generic;
  ASSERT_EQ(Dump(folder, "mort", empty, generic, {"-g"}).status, 0);
  RunResult result = kolmtest::RunKolmxml(folder, {"-t", "mort", "-d", "out.xml", font});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string text;
  ASSERT_EQ(Dump(folder, "mort", font, text).status, 0);
  EXPECT_NE(text.find("<mortTable version=\"1.0\" nChains=\"0\" >\n</mortTable>\n\n"), std::string::npos) << text;
}

// ---- damaged tables ----

// Each damage makes one length, count or index lead outside its table: the dump stops with -90,
// reported once, and the operand fails.
TEST(Metamorphosis, DamagedTablesAreMalformedStateTables) {
  struct Case {
    const char* what;
    bool extended;
    const char* field;
    uint32_t value;
    int width;  // bytes of the field
  };
  const Case cases[] = {
      {"'morx' subtable of length 0", true, "subtable 0 length", 0, 4},
      {"'morx' subtable past its chain", true, "subtable 5 length", 0x10000, 4},
      {"'morx' chain past the table", true, "chain length", 0x7FFFFFFF, 4},
      {"'morx' state index past the subtable", true, "rearrangement entry 2 new state", 0x7FFF, 2},
      {"'mort' subtable of length 0", false, "subtable 1 length", 0, 2},
      {"'mort' chain past the table", false, "chain length", 0x10000, 4},
      {"'mort' class count 0", false, "rearrangement state size", 0x0100, 2},
      {"'mort' state index past the subtable", false, "rearrangement entry 2 new state", 0xFFF0, 2},
  };
  for (const Case& c : cases) {
    kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureMetamorphosis(c.extended);
    ASSERT_EQ(fixture.at.count(c.field), 1u) << c.what;
    uint8_t* at = &fixture.table[fixture.at[c.field]];
    if (c.width == 4) kolm::StoreU32(at, c.value);
    else kolm::StoreU16(at, static_cast<uint16_t>(c.value));
    const char* tag = c.extended ? "morx" : "mort";
    ScratchDir folder;
    std::string font = WriteFont(folder, "f.ttf", kolmtest::FixtureFont(kolmtest::Tag(c.extended ? "morx" : "mort"),
                                                                        fixture.table));
    std::string text;
    RunResult result = Dump(folder, tag, font, text);
    EXPECT_EQ(result.status, 1) << c.what;
    EXPECT_EQ(Occurrences(result.err, kMalformed), 1u) << c.what << "\n" << result.err;
    EXPECT_TRUE(SanitizersQuiet(result)) << c.what << "\n" << result.err;
  }
}

}  // namespace
