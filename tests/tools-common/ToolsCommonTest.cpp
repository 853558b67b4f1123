// The shared tool frame: XML writing, tree reading and the choice of a font by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FontFiles.h"
#include "SaxParser.h"
#include "TestSupport.h"
#include "ToolUtilities.h"
#include "XmlDocument.h"
#include "XmlWriter.h"

namespace {

// Tab, line feed and carriage return go out as character references because an XML parser turns
// the literal characters in an attribute value into spaces. U+0007 has no legal form in XML 1.0,
// not even as a reference, so U+FFFD (EF BF BD in UTF-8) takes its place.
TEST(XmlWriter, AttributesAreEscapedAndNumbersWrittenInDecimal) {
  struct Case {
    std::string value;
    std::string expected;
  } cases[] = {
      {"plain", " a=\"plain\""},
      {"<&>\"'", " a=\"&lt;&amp;&gt;&quot;&apos;\""},
      {"tab\tline\ncr\r", " a=\"tab&#x9;line&#xA;cr&#xD;\""},
      {std::string("bell\x07"), " a=\"bell\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    kolm::xml::AppendAttribute(out, "a", c.value);
    EXPECT_EQ(out, c.expected) << c.value;
  }
  std::string out;
  kolm::xml::AppendAttribute(out, "n", -42);
  // uint8_t is a character type that a stream would print as one character; the expected text
  // holds the digits 200.
  kolm::xml::AppendAttribute(out, "u", uint8_t{200});
  EXPECT_EQ(out, " n=\"-42\" u=\"200\"");
}

// Unlike in an attribute, a literal tab or line feed in content survives parsing. A carriage
// return would be read back as a line feed, so it alone of the three becomes a reference.
TEST(XmlWriter, ContentKeepsTabsAndLineFeeds) {
  EXPECT_EQ(kolm::xml::EscapedContent("a<b&\"c'\td\ne\rf\x07"),
            "a&lt;b&amp;&quot;c&apos;\td\ne&#xD;f\xEF\xBF\xBD");
}

TEST(XmlWriter, ValueElementIsIndented) {
  std::string out;
  kolm::xml::AppendValueElement(out, 2, "vendorID", "A&B");
  EXPECT_EQ(out, "\t\t<vendorID value=\"A&amp;B\" />\n");
}

// The encoder carries an unfinished sequence from one call to the next: the four bytes of U+1D11E
// arrive two at a time. Less 0x10000 that leaves 0xD11E, whose upper ten bits 0x34 give D834 and
// lower ten bits 0x11E give DD1E, written high byte first.
TEST(XmlWriter, UTF16KeepsSequencesSplitOverWritesAndReplacesBrokenOnes) {
  kolm::xml::UTF16Encoder encoder;
  std::string units;
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, a surrogate pair
  encoder.Encode(clef.data(), 2, units);
  encoder.Encode(clef.data() + 2, 2, units);
  EXPECT_EQ(units, std::string("\xD8\x34\xDD\x1E", 4));
  units.clear();
  // The literal is split because a hexadecimal escape takes every hex digit that follows, and 'A'
  // is one. The broken lead byte becomes U+FFFD, while the 'A' after it is kept.
  encoder.Encode("\xC3" "A", 2, units);  // a lead byte without its continuation
  // The length is given since the expected bytes hold a zero, where a plain C string would end.
  EXPECT_EQ(units, std::string("\xFF\xFD\x00" "A", 4));
}

// The entity x names a local file. The parse still succeeds, but the element u that refers to it
// must come out with no content, which shows that the file was not pulled in.
TEST(XmlDocument, TreeRefusesExternalEntitiesAndSkipsIgnorableNodes) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE t [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
      "<t a=\"1\"><!-- c --><u>&x;</u></t>";
  std::vector<char> data(text.begin(), text.end());
  kolmtest::ScratchDir dir;
  kolmtest::WriteFile(dir.File("t.xml"), std::vector<uint8_t>(text.begin(), text.end()));
  kolm::xml::DocumentFile file(dir.File("t.xml"));
  // The same document read from memory and from its file, in blocks.
  kolm::xml::XMLTree trees[] = {kolm::xml::ParseTree(data, "memory", false),
                                kolm::xml::ParseTree(file, "file", false)};
  for (const kolm::xml::XMLTree& tree : trees) {
    ASSERT_TRUE(tree);
    xmlNode* root = xmlDocGetRootElement(tree.get());
    // The element is written "t" and asked for as "T": names are compared without regard to case.
    EXPECT_TRUE(kolm::xml::NodeNameIs(root, "T"));
    std::string value;
    EXPECT_TRUE(kolm::xml::AttributeText(root, "a", value));
    EXPECT_EQ(value, "1");
    EXPECT_FALSE(kolm::xml::AttributeText(root, "b", value));
    ASSERT_NE(root->children, nullptr);
    EXPECT_TRUE(kolm::xml::IsIgnorableNode(root->children));
    // The document has no blanks between its nodes, so the comment's next sibling is u itself. The
    // returned string belongs to the caller; the check before xmlFree is an EXPECT, as a failing
    // ASSERT would return and leak it.
    xmlChar* content = xmlNodeGetContent(root->children->next);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(content)), "");
    xmlFree(content);
  }
}

// Collects every element's "v" attribute.
class Values : public kolm::xml::SaxHandler {
 public:
  std::vector<std::string> values;
  kolm::xml::StructureHandle CreateStructure(kolm::xml::SaxParser&,
                                             const kolm::xml::SaxNode& node) override {
    // An element without the attribute, such as the root t, adds nothing, so the list has one
    // entry for each e.
    if (const std::string* v = node.FindAttribute("v")) values.push_back(*v);
    return std::make_unique<std::string>(node.name);
  }
  void AddChild(kolm::xml::SaxParser&, const std::string&, const std::string&) override {}
  void EndStructure(kolm::xml::SaxParser&, const std::string&) override {}
  void ResolveExternalEntity(kolm::xml::SaxParser&, const std::string&) override {}
  // Errors are dropped here, so a failed parse shows only in what Parse returns.
  void HandleError(kolm::xml::SaxParser&, const kolm::xml::SaxError&) override {}
};

// The text runs to about 369,000 bytes, so block ends fall at many places inside tags, numbers and
// references. Comparing the two whole lists would show a value lost, doubled or cut at such a
// border.
TEST(SaxParser, AFileReadInBlocksGivesTheNodesOfTheSameDocumentInMemory) {
  std::string text = "<?xml version=\"1.0\"?>\n<t>";
  for (int i = 0; i < 20000; ++i) text += "<e v=\"" + std::to_string(i) + "&amp;\"/>";  // many blocks
  text += "</t>";
  kolmtest::ScratchDir dir;
  kolmtest::WriteFile(dir.File("t.xml"), std::vector<uint8_t>(text.begin(), text.end()));
  kolmtest::WriteFile(dir.File("empty.xml"), {});
  Values inMemory, fromFile, fromEmpty;
  kolm::xml::SaxParser memoryParser("memory", inMemory), fileParser("file", fromFile),
      emptyParser("empty", fromEmpty);
  EXPECT_TRUE(memoryParser.Parse(std::vector<char>(text.begin(), text.end())));
  EXPECT_TRUE(fileParser.Parse(kolm::xml::DocumentFile(dir.File("t.xml"))));
  EXPECT_EQ(fromFile.values, inMemory.values);
  // This stops the test before back() if the list is empty, and rules out two lists that agree
  // only because both parses delivered nothing.
  ASSERT_EQ(fromFile.values.size(), 20000u);
  EXPECT_EQ(fromFile.values.back(), "19999&");
  kolm::xml::DocumentFile empty(dir.File("empty.xml"));
  // A file of no bytes counts as unreadable, and parsing it fails instead of giving an empty
  // document.
  EXPECT_FALSE(empty.readable());
  EXPECT_FALSE(emptyParser.Parse(empty));
}

// Every element with its attributes, as "name a=v b=w" in document order.
class Elements : public kolm::xml::SaxHandler {
 public:
  std::vector<std::string> seen;
  kolm::xml::StructureHandle CreateStructure(kolm::xml::SaxParser&,
                                             const kolm::xml::SaxNode& node) override {
    // Nodes of other kinds leave no line, as TreeElements passes over them too; the two lists can
    // then be compared entry by entry.
    if (node.kind == kolm::xml::SaxNodeKind::kElement) {
      std::string line = node.name;
      for (const kolm::xml::SaxAttribute& attribute : node.attributes)
        line += " " + attribute.name + "=" + attribute.value;
      seen.push_back(line);
    }
    return std::make_unique<std::string>(node.name);
  }
  void AddChild(kolm::xml::SaxParser&, const std::string&, const std::string&) override {}
  void EndStructure(kolm::xml::SaxParser&, const std::string&) override {}
  void ResolveExternalEntity(kolm::xml::SaxParser&, const std::string&) override {}
  void HandleError(kolm::xml::SaxParser&, const kolm::xml::SaxError&) override {}
};

// Walks siblings in a loop and children by recursion. An element's line is added before those of
// its children, which is the order in which a streaming parser meets the start tags.
void TreeElements(const xmlNode* node, std::vector<std::string>& seen) {
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    std::string line = kolm::xml::NodeName(node);
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next) {
      std::string value;
      const char* name = reinterpret_cast<const char*>(attribute->name);
      // libxml2 keeps an attribute's prefix apart from its local name, so the two are joined
      // again: "p:y", not "y".
      std::string qualified = attribute->ns && attribute->ns->prefix
                                  ? reinterpret_cast<const char*>(attribute->ns->prefix) +
                                        std::string(":") + name
                                  : name;
      // The last argument asks for entity references to be replaced by their text. The result is
      // null when there is no value text, hence the empty string below, and otherwise has to be
      // freed.
      xmlChar* text = xmlNodeListGetString(node->doc, attribute->children, 1);
      line += " " + qualified + "=" + (text ? reinterpret_cast<const char*>(text) : "");
      xmlFree(text);
    }
    seen.push_back(line);
    TreeElements(node->children, seen);
  }
}

// Read as a tree would hold it, a document gives the tree's elements and attribute values:
// entities replaced (markup in them too), attributes defaulted from the DTD, an element in a
// namespace by its local name.
TEST(SaxParser, ReadAsATreeGivesTheTreesElements) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE r [<!ENTITY e \"<b x='1'/>\"><!ENTITY t \"a&#38;#38;b\">"
      "<!ATTLIST c d CDATA \"given\">]>\n"
      "<r xmlns:p=\"urn:p\"><a v=\"&t; &amp; &#65;\"/>&e;&e;<c/><c d=\"own\"/><p:q p:y=\"2\"/>"
      "<u:w/></r>";
  const std::vector<char> data(text.begin(), text.end());
  Elements streamed;
  // The reading mode is what makes the streamed nodes comparable with a tree; the other parsers of
  // these tests are built without it.
  kolm::xml::SaxParser parser("doc", streamed, kolm::xml::SaxReading::kAsTree);
  ASSERT_TRUE(parser.Parse(data));
  kolm::xml::XMLTree tree = kolm::xml::ParseTree(data, "doc", false);
  ASSERT_TRUE(tree);
  std::vector<std::string> walked;
  TreeElements(xmlDocGetRootElement(tree.get()), walked);
  // The namespace declaration xmlns:p is not among a libxml2 element's properties, so the streamed
  // root must not list it either.
  EXPECT_EQ(streamed.seen, walked);
  // The eight are r, a, two b from the entity used twice, two c, and the two prefixed elements. In
  // the value of a, the entity t is stored as "a&#38;b" and becomes "a&b" when it is used.
  ASSERT_EQ(streamed.seen.size(), 8u);
  EXPECT_EQ(streamed.seen[1], "a v=a&b & A");
  EXPECT_EQ(streamed.seen[4], "c d=given");
}

// A stream is read as the parse goes, up to its bound.
TEST(SaxParser, AStreamPastItsBoundFailsTheParse) {
  const std::string text = "<r>" + std::string(5000, ' ') + "</r>";
  for (uint64_t bound : {uint64_t(100000), uint64_t(1000)}) {
    FILE* stream = std::tmpfile();
    std::fwrite(text.data(), 1, text.size(), stream);
    // The writes left the position at the end; going back to the start is also what C requires
    // between writing a stream and reading it.
    std::rewind(stream);
    kolm::xml::BoundedStream input(stream, bound);
    Values values;
    kolm::xml::SaxParser parser("stream", values);
    EXPECT_EQ(parser.Parse(input), bound > text.size()) << bound;
    EXPECT_EQ(input.exceeded(), bound < text.size()) << bound;
    std::fclose(stream);
  }
}

// The result is the font's index, or -1 with a message. A lone font needs no name, and "Foo" is
// compared with whole names, so "Foo Bold" does not make it ambiguous.
TEST(FontFiles, ChoosesTheOnlyMatchingName) {
  const std::vector<std::string> names = {"Foo", "Foo Bold", "Foo Bold"};
  EXPECT_EQ(kolm::tools::ChooseFontByName({"Anything"}, "", false), 0);
  EXPECT_EQ(kolm::tools::ChooseFontByName(names, "Foo", false), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(kolm::tools::ChooseFontByName(names, "Foo Bold", false), -1);  // two of them
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "##### ERROR:  The name 'Foo Bold' is ambiguous: 2 fonts of the file have it as their "
            "full name\n");
  testing::internal::CaptureStderr();
  // With several fonts and no name given, none is picked by default; the message lists the names
  // to choose from.
  EXPECT_EQ(kolm::tools::ChooseFontByName(names, "", false), -1);
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("\t'Foo Bold'\n"), std::string::npos);
}

// A font-file operand: a file gives its absolute path; anything else a message and a code.
TEST(ToolUtilities, CheckFontPath) {
  kolmtest::ScratchDir folder;
  const std::string file = folder.File("font.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(file, {0, 1, 0, 0}));
  KolmFSSpec spec;
  // A null operand and a null result are both refused with -50, before the capture of messages
  // starts.
  EXPECT_EQ(CheckFontPath(nullptr, &spec, true), -50);
  EXPECT_EQ(CheckFontPath(file.c_str(), nullptr, true), -50);

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CheckFontPath(file.c_str(), &spec, true), 0);
  EXPECT_EQ(std::string(spec.path), file);
  const std::string missing = folder.File("gone.ttf");
  // The last argument says whether the file has to exist. The path is emptied, so the one stored
  // by the call before does not linger.
  EXPECT_EQ(CheckFontPath(missing.c_str(), &spec, false), 0) << "a missing file may be wanted";
  EXPECT_EQ(std::string(spec.path), "");
  EXPECT_EQ(CheckFontPath(missing.c_str(), &spec, true), -43);
  EXPECT_NE(CheckFontPath(folder.path().c_str(), &spec, true), 0);
  // Only two messages are expected: the missing file that was merely permitted printed nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "##### ERROR:  File " + missing + " not found\n##### ERROR:  " + folder.path() +
                " is a directory, not a file\n");

  const std::filesystem::path saved = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it is put back before the results are
  // examined.
  std::filesystem::current_path(folder.path());
  EXPECT_EQ(CheckFontPath("font.ttf", &spec, true), 0);
  std::filesystem::current_path(saved);
  // The files are compared, not the path texts, because the current folder may be reported with
  // its symbolic links resolved.
  EXPECT_TRUE(std::filesystem::equivalent(spec.path, file));
  EXPECT_EQ(spec.path[0], '/');
}

}  // namespace
