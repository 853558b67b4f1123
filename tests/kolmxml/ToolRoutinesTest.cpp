// Unit tables for kolmxml's reporter, code translation, fixed-point text, attribute getters,
// output primitives and the shared file-name routines.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "KolmXmlErrors.h"
#include "KolmXmlInput.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "ToolUtilities.h"

namespace {

// Checks kolmxml's small routines directly, without running the program: most tests walk a table
// of inputs and compare the result, the code left in a USNBlock and the text captured from stderr.
// Two fixtures carry state. One parses a one-element document and keeps the tree alive while an
// attribute getter reads it; the other points the global gOutputFile at a temporary file and reads
// back what was written. The verbose flag, the output file and the document encoding are
// process-wide, so tests that change them put them back, and output tests choose the encoding
// before writing.
struct ReportCase {
  int32_t code;
  const char* extra;
  bool verbose;
  const char* sourceFile;
  const char* expected;
};

// The extra text appears in parentheses after the message. File and line are added only when
// gVerbose is set and the source file is not empty: the two verbose -1 cases differ only in that.
// Codes with no message, such as -158 and 3, still print a line with their number.
TEST(KolmxmlReportError, PrintsTheMessageOnceAndLeavesAlreadyReported) {
  const ReportCase cases[] = {
      {-74, "", false, "", "##### ERROR:  The specified table does not exist in the font.\n"},
      {-88, "a/b.xml", false, "", "##### ERROR:  A file could not be opened for input. (a/b.xml)\n"},
      {-1, "", true, "Sources/X", "##### ERROR:  An internal error occurred., file Sources/X, line 12\n"},
      {-1, "", true, "", "##### ERROR:  An internal error occurred.\n"},
      {-157, "", false, "", "##### ERROR:  The file is locked or has permissions that prevent its being written to.\n"},
      {-158, "", false, "", "##### ERROR:  Unknown error -158.\n"},
      {3, "", false, "", "##### ERROR:  Unknown error 3.\n"},
  };
  for (const ReportCase& c : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    gVerbose = c.verbose;
    // The cast lets the table pass numbers that may have no ToolCode of their own, which is how
    // the unknown-error lines are reached.
    kolmxml::SetToolError(&usn, static_cast<kolmxml::ToolCode>(c.code), c.sourceFile, 12, c.extra);
    testing::internal::CaptureStderr();
    ReportError(&usn);
    ReportError(&usn);  // a second report prints nothing
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.code;
    // Reporting replaces the code with -13, and that is what keeps the second call silent. The
    // getters leave the same value after a failure they have reported themselves.
    EXPECT_EQ(usn.code, -13);
  }
  gVerbose = false;
}

// The translation is many to one: -8 and -14 both become -17, and -37 and -183 both become -113. A
// positive value such as 5 gives -12, so a status can't be traced back to its framework code from
// the result.
TEST(KolmxmlMapFrameworkStatus, TranslatesFrameworkCodes) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},      {-1, -1},    {-2, -2},     {-3, -4},     {-4, -12},    {-8, -17},
      {-14, -17},  {-16, -20},  {-37, -113},  {-183, -113}, {-185, -149}, {-193, -157},
      {-200, -12}, {5, -12},    {-19, -12},
  };
  for (auto [framework, tool] : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = framework;
    MapFrameworkStatus(&usn);
    EXPECT_EQ(usn.code, tool) << framework;
  }
}

// Lookup codes have a numbering of their own. Here -3 becomes -108, while MapFrameworkStatus turns
// -3 into -4, so the two translators can't stand in for each other.
TEST(KolmxmlMapLookupError, TranslatesLookupCodes) {
  const std::pair<int32_t, int32_t> cases[] = {{-1, -1}, {-2, -2}, {-3, -108}, {-4, -109}, {-9, -107}};
  for (auto [lookup, tool] : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = lookup;
    MapLookupError(&usn);
    EXPECT_EQ(usn.code, tool) << lookup;
  }
}

// The value is a signed 16.16 number and its text is exact, not rounded: one unit is 1/65536, or
// 0.0000152587890625. For 0x8000FFFF the sum is -32768 + 65535/65536, which is
// -32767.0000152587890625. Whole numbers keep a ".0".
TEST(KolmxmlFixedToDecimalString, IsExact) {
  const std::pair<uint32_t, const char*> cases[] = {
      {0x00018000, "1.5"},         {0xFFFF8000, "-0.5"},
      {0x00000001, "0.0000152587890625"}, {0x80000000, "-32768.0"},
      {0, "0.0"},                  {0x00010000, "1.0"},
      {0xFFFF0000, "-1.0"},        {0x7FFFFFFF, "32767.9999847412109375"},
      {0x8000FFFF, "-32767.0000152587890625"}, {0xFFF3C000, "-12.25"},
  };
  // The longest text in the table, "-32767.0000152587890625", takes 23 characters and a
  // terminator, so 32 bytes leave room.
  char buffer[32];
  for (auto [value, text] : cases) {
    EXPECT_STREQ(FixedToDecimalString(static_cast<KolmFixed>(value), buffer), text);
    // A null buffer is allowed, and the call must then still return readable text.
    EXPECT_STREQ(FixedToDecimalString(static_cast<KolmFixed>(value), nullptr), text);
  }
}

// A path that ends in a slash has an empty base name. GetDirectoryPart keeps the slash, so
// directory part and base name joined give the path again: "d/" and "x.ttf".
TEST(KolmxmlGetBaseName, TakesTheLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/kolmxml", "kolmxml"}, {"kolmxml", "kolmxml"}, {"", ""}, {"dir/", ""}};
  for (auto [path, base] : cases) EXPECT_STREQ(GetBaseName(path), base) << path;
  EXPECT_EQ(GetDirectoryPart("d/x.ttf"), "d/");
  EXPECT_EQ(GetDirectoryPart("x.ttf"), "");
}

// Slashes, control bytes and a leading dot each become an underscore, while later dots stay: in
// "../../etc/passwd" only the first dot changes. Valid UTF-8 passes through, but a lead byte
// without its continuation is replaced alone, so the "(" after it survives. An empty name becomes
// "_", so there is always a name to create.
TEST(KolmxmlSafeFileName, KeepsNamesInsideTheirFolder) {
  const std::pair<std::string, std::string> cases[] = {
      {"Foo Bold", "Foo Bold"},
      {"../../etc/passwd", "_._.._etc_passwd"},
      {".hidden", "_hidden"},
      {"a\x01" "b\x7F" "c", "a_b_c"},
      {"", "_"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad\xC3(", "bad_("},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(SafeFileName(name), safe);
  // Two hundred two-byte characters make 400 bytes, well past the default limit. With a limit of
  // 9, four characters fill 8 bytes and the ninth would hold half a character, so it is dropped.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  std::string cut = SafeFileName(accents);
  EXPECT_EQ(cut.size(), 254u);  // never split inside a character
  EXPECT_EQ(SafeFileName(accents, 9).size(), 8u);
}

// A one-element document whose attributes the getters read.
class KolmxmlGetters : public testing::Test {
 protected:
  // Parses the attributes, written as XML source with any escapes in place, and returns the root
  // element. The node belongs to doc_, so it is valid only until the next call replaces the tree.
  const xmlNode* Element(const std::string& attributes) {
    std::string text = "<e " + attributes + "/>";
    doc_.reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0));
    return xmlDocGetRootElement(doc_.get());
  }
  // Each test starts with a cleared block, but a test that goes on after a failure must clear it
  // again itself, or the old code would carry into the next case.
  void SetUp() override { ClearUSN(&usn_); }

  kolmxml::XMLTree doc_;
  USNBlock usn_;
};

// YES or NO in any case; absent is NO; any other text is refused (-63) naming it.
TEST_F(KolmxmlGetters, Boolean) {
  const std::pair<const char*, bool> cases[] = {
      {"b=\"Yes\"", true}, {"b=\"YES\"", true}, {"b=\"no\"", false}, {"", false}};
  for (auto [attributes, value] : cases) {
    EXPECT_EQ(GetBooleanAttribute(Element(attributes), "b", &usn_), value) << attributes;
    EXPECT_EQ(usn_.code, 0);
  }
  for (const char* attributes : {"b=\"true\"", "b=\"1\"", "b=\"\"", "b=\"yes please\""}) {
    ClearUSN(&usn_);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(GetBooleanAttribute(Element(attributes), "b", &usn_)) << attributes;
    const std::string err = testing::internal::GetCapturedStderr();
    // The getter reports its failure before it returns, so the caller finds the already-reported
    // code here and not the -63 it was raised with.
    EXPECT_EQ(usn_.code, -13) << attributes;
    EXPECT_NE(err.find("(e " + std::string(attributes) + ": YES or NO)"), std::string::npos) << err;
  }
}

// A tag is the first four bytes, high byte first: "ab" is filled up with zero bytes and "kernel"
// is cut to "kern". The parser has already turned "&amp;amp" into "&amp", and the getter must not
// decode that a second time, so the tag is those four characters.
TEST_F(KolmxmlGetters, Tag) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"t=\"OS/2\"", 0x4F532F32}, {"t=\"&amp;amp\"", 0x26616D70}, {"t=\"ab\"", 0x61620000},
      {"t=\"cvt\"", 0x63767400},  {"t=\"kernel\"", 0x6B65726E}};
  for (auto [attributes, tag] : cases) EXPECT_EQ(GetTagAttribute(Element(attributes), "t", &usn_), tag);
  EXPECT_EQ(usn_.code, 0);
}

// The getters read through the strict number reader (its cases: tools-common's ValueTextTest).
TEST_F(KolmxmlGetters, ReadWholeNumbersOfTheirForm) {
  // The hexadecimal prefix is optional and the full 32 bits are usable; spaces around a decimal
  // are accepted. The fixed value -0.25 is -16384 units of 1/65536, which is 0xFFFFC000 as an
  // unsigned word.
  EXPECT_EQ(GetHexAttribute(Element("h=\"0x1F\""), "h", &usn_), 31u);
  EXPECT_EQ(GetHexAttribute(Element("h=\"FFFFFFFF\""), "h", &usn_), 0xFFFFFFFFu);
  EXPECT_EQ(GetLongAttribute(Element("n=\" -2147483648 \""), "n", &usn_), INT32_MIN);
  EXPECT_EQ(GetLongAttributeInRange(Element("n=\"65535\""), "n", 0, 65535, &usn_), 65535);
  EXPECT_EQ(static_cast<uint32_t>(GetFixedAttribute(Element("f=\"-0.25\""), "f", &usn_)), 0xFFFFC000u);
  EXPECT_EQ(usn_.code, 0);
}

TEST(KolmxmlFieldFormat, FollowsTheDescription) {
  using kolm::layout::Field;
  using kolm::layout::Kind;
  const Field unsignedShort{"a", 0, 2, false};
  const Field hexLong{"b", 0, 4, false, Kind::kHex};
  const Field fixed{"c", 0, 4, true, Kind::kFixed};
  int64_t value = 0;
  EXPECT_FALSE(kolm::values::ReadNumber("65536", kolmxml::FieldFormat(unsignedShort), value));
  EXPECT_TRUE(kolm::values::ReadNumber("0xFFFFFFFF", kolmxml::FieldFormat(hexLong), value));
  EXPECT_TRUE(kolm::values::ReadNumber("-1.5", kolmxml::FieldFormat(fixed), value));
  EXPECT_EQ(value, -0x18000);
}


// Missing attributes, texts that are not wholly a number of the form and values their field
// cannot hold fail with -63, reported once, naming the attribute (and a refused value's element).
TEST_F(KolmxmlGetters, FailuresAreReported) {
  // Each getter is wrapped to return int64_t, so one table can hold getters with different result
  // types. The lambdas capture nothing, which is what allows them to become plain function
  // pointers.
  struct Case {
    const char* attributes;
    int64_t (*get)(const xmlNode*, USNBlock*);
  };
  auto hex = [](const xmlNode* e, USNBlock* u) -> int64_t { return GetHexAttribute(e, "x", u); };
  auto number = [](const xmlNode* e, USNBlock* u) -> int64_t { return GetLongAttribute(e, "x", u); };
  auto fixed = [](const xmlNode* e, USNBlock* u) -> int64_t { return GetFixedAttribute(e, "x", u); };
  // A failed getter returns 0, except the tag getter, which returns 0x3F3F3F3F; its wrapper turns
  // that into 0 so that the loop's single check fits. The numbers lie just outside their forms:
  // 2147483648 is one past the signed 32-bit maximum, hexadecimal 100000000 needs 33 bits, and
  // 40000 exceeds the 32767 a signed 16.16 number can hold.
  const Case cases[] = {
      {"", [](const xmlNode* e, USNBlock* u) -> int64_t { return GetTagAttribute(e, "x", u) == 0x3F3F3F3F ? 0 : 1; }},
      {"", hex}, {"", number}, {"", fixed},
      {"x=\"4294967296\"", number}, {"x=\"2147483648\"", number}, {"x=\"12abc\"", number},
      {"x=\"\"", number}, {"x=\"0.5\"", number}, {"x=\"0x10\"", number},
      {"x=\"70000\"", [](const xmlNode* e, USNBlock* u) -> int64_t { return GetLongAttributeInRange(e, "x", 0, 65535, u); }},
      {"x=\"\xE4\xB8\xAD\"", hex}, {"x=\"0x\"", hex}, {"x=\"100000000\"", hex},
      {"x=\"NaN\"", fixed}, {"x=\"40000\"", fixed},
  };
  for (const Case& c : cases) {
    ClearUSN(&usn_);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.get(Element(c.attributes), &usn_), 0) << c.attributes;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(usn_.code, -13) << c.attributes;
    EXPECT_NE(err.find("##### ERROR:  An error occurred when parsing XML data."), std::string::npos) << err;
    // A missing attribute by its name; a refused value with its element and what is allowed.
    EXPECT_TRUE(err.find("(x)") != std::string::npos || err.find("(e x=\"") != std::string::npos)
        << err;
  }
}

// The text is decoded in place. An unknown entity and one without its semicolon stay as they are,
// and the 1029-character text comes back unchanged although it ends in an entity.
TEST(KolmxmlDecodeXMLEntities, ReplacesThePredefinedFive) {
  std::string text = "&lt;a&gt;&amp;&quot;&apos;&foo;&amp";
  DecodeXMLEntities(text);
  EXPECT_EQ(text, "<a>&\"'&foo;&amp");
  std::string longText(1024, 'a');
  longText += "&amp;";
  std::string copy = longText;
  DecodeXMLEntities(longText);
  EXPECT_EQ(longText, copy);
}

// Captures what the output routines write to gOutputFile.
class KolmxmlOutput : public testing::Test {
 protected:
  void SetUp() override { gOutputFile = file_ = std::tmpfile(); }
  void TearDown() override {
    // The global goes back to stdout before the file is closed, so it never refers to a closed
    // stream.
    gOutputFile = stdout;
    std::fclose(file_);
    OutputXMLDeclaration(false);  // back to UTF-8 for later tests (writes to stdout)
  }
  // Returns the whole file from its start, not just what was added since the last call. The rewind
  // is also what lets the stream change from writing to reading.
  std::string Written() {
    std::fflush(file_);
    std::rewind(file_);
    std::string bytes;
    // An int keeps EOF apart from the byte 0xFF, which the UTF-16 byte order mark contains.
    int c;
    while ((c = std::fgetc(file_)) != EOF) bytes.push_back(static_cast<char>(c));
    return bytes;
  }
  FILE* file_ = nullptr;
};

TEST_F(KolmxmlOutput, UTF8DocumentIsWrittenAsGiven) {
  ASSERT_EQ(OutputXMLDeclaration(false), 0);
  // The percent sign and backslash must come out untouched, so the text can't have served as a
  // format string. Only the filtered call escapes markup.
  ASSERT_EQ(OutputASCIIString("50%\\"), 0);
  ASSERT_EQ(OutputFilteredString("a<b&\"c'>"), 0);
  EXPECT_EQ(Written(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n50%\\"
                       "a&lt;b&amp;&quot;c&apos;&gt;");
}

TEST_F(KolmxmlOutput, UTF16DocumentStartsWithTheByteOrderMark) {
  ASSERT_EQ(OutputXMLDeclaration(true), 0);
  // The two bytes of é arrive in separate writes and still make one unit.
  ASSERT_EQ(OutputFilteredChar('\xC3'), 0);
  ASSERT_EQ(OutputFilteredChar('\xA9'), 0);
  ASSERT_EQ(OutputASCIIString("\xF0\x9F\x98\x80"), 0);  // beyond the BMP: a surrogate pair
  const unsigned char raw[] = {0x01, 0x02};
  ASSERT_EQ(OutputBuffer(2, raw), 0);  // raw bytes are never converted
  std::string bytes = Written();
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xFE\xFF\x00\x3C\x00\x3F", 6));
  // The last eight bytes are the unit 00E9, the surrogates D83D and DE00 for U+1F600, and the two
  // raw bytes.
  std::string tail = bytes.substr(bytes.size() - 8);
  EXPECT_EQ(tail, std::string("\x00\xE9\xD8\x3D\xDE\x00\x01\x02", 8));
}

// Text put into the block goes out whole and in order, a piece larger than the block too, in
// the document encoding; once a write fails the block gives no more room.
TEST_F(KolmxmlOutput, BlockWritesItsTextInOrder) {
  ASSERT_EQ(OutputXMLDeclaration(false), 0);
  std::string expected;
  {
    kolmxml::OutputBlock block;
    const std::string large(3 * kolmxml::OutputBlock::kBlockSize + 5, 'x');
    for (int piece = 0; piece < 40000; ++piece) {
      // Room reserves an upper bound, and Take receives the end of what was really written: here 8
      // bytes of the 32, a tab, a "<" and six columns of number.
      char* out = block.Room(32);
      ASSERT_NE(out, nullptr);
      block.Take(kolmxml::PutDecimal(kolmxml::PutText(out, "\t<"), piece - 20000, 6));
      char line[32];
      std::snprintf(line, sizeof line, "\t<%6d", piece - 20000);
      expected += line;
      // The oversized piece arrives in the middle, so text already waiting in the block has to go
      // out before it and later text after it.
      if (piece == 30000) {
        block.Take(kolmxml::PutText(block.Room(large.size()), large));
        expected += large;
      }
    }
    ASSERT_TRUE(block.Flush());
  }
  const std::string written = Written();
  EXPECT_EQ(written.substr(written.find("\t<")), expected);

  OutputXMLDeclaration(true);
  // Moving to the end makes ftell give the place where the UTF-16 part begins, so the earlier
  // UTF-8 text can be cut off below.
  std::fseek(file_, 0, SEEK_END);
  const long start = std::ftell(file_);
  kolmxml::OutputBlock utf16;
  utf16.Take(kolmxml::PutText(utf16.Room(4), "\xC3\xA9z"));
  ASSERT_TRUE(utf16.Flush());
  EXPECT_EQ(Written().substr(static_cast<size_t>(start)), std::string("\x00\xE9\x00z", 4));

  // A stream opened for reading refuses every write. The four bytes fit in the block, so the
  // failure shows only at Flush.
  FILE* readOnly = std::fopen("/dev/null", "r");
  ASSERT_NE(readOnly, nullptr);
  gOutputFile = readOnly;
  kolmxml::OutputBlock failing;
  failing.Take(kolmxml::PutText(failing.Room(8), "text"));
  EXPECT_FALSE(failing.Flush());
  EXPECT_EQ(failing.Room(8), nullptr);
  gOutputFile = file_;
  std::fclose(readOnly);
}

// The width is a minimum, so 12345 in a width of 2 keeps all its digits. INT64_MIN is included
// because its magnitude does not fit in int64_t. The result is delimited by the returned end
// pointer, so no terminator is relied on.
TEST(KolmxmlPut, DecimalsAsPrintfWritesThem) {
  const std::vector<std::pair<int64_t, size_t>> cases = {
      {0, 0}, {7, 4}, {-7, 4}, {12345, 2}, {-32768, 0}, {65535, 4}, {INT64_MIN, 0}, {INT64_MAX, 0}};
  for (const auto& [value, width] : cases) {
    char written[32];
    char* end = kolmxml::PutDecimal(written, value, width);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%*lld", static_cast<int>(width),
                  static_cast<long long>(value));
    EXPECT_EQ(std::string(written, end), expected);
  }
}

TEST_F(KolmxmlOutput, HeaderCommentHasTheVersions) {
  gProgramName = "kolmxml";
  OutputXMLDeclaration(false);
  OutputHeaderComment(gOutputFile);
  std::string text = Written();
  EXPECT_NE(text.find("<!--\n\n\tData generated \t"), std::string::npos);
  EXPECT_NE(text.find("\n\n\tGenerated by kolmxml, version 1.1d1e32\n\tKolmVersion "), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), "\n-->\n\n");
}

TEST_F(KolmxmlOutput, NameAttributesNameTheirCodes) {
  OutputXMLDeclaration(false);
  // Skips the declaration, because regex_match below has to account for every remaining character,
  // including the two spaces ahead of nameTypeName.
  std::fseek(file_, 0, SEEK_END);
  long start = std::ftell(file_);
  ASSERT_EQ(OutputPlatformNameAttribute(2), 0);
  ASSERT_EQ(OutputScriptNameAttribute(2, 1), 0);
  ASSERT_EQ(OutputNameTypeNameAttribute(5), 0);
  std::string text = Written().substr(static_cast<size_t>(start));
  EXPECT_TRUE(std::regex_match(text, std::regex(" platformName=\"[^\"]+\" scriptName=\"[^\"]+\"  "
                                                "nameTypeName=\"[^\"]+\""))) << text;
}

}  // namespace
