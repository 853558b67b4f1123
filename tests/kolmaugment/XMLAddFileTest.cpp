// The XML ADD file's Add List lines, the conversion's failures, and kolmaugment's messages and
// status mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AugmentMessages.h"
#include "GlyphAddListDTD.h"
#include "KolmCodes.h"
#include "TestSupport.h"
#include "XMLAddFile.h"

namespace {

using kolmaugment::AddList;

// The internal DTD every XML ADD file carries.
const std::string kDTD = "<!DOCTYPE glyphAddList [\n" +
                         std::string(kolm::xml::kGlyphAddListDeclarations) + "]>\n";

// Wraps a body in a complete XML ADD file with the internal DTD. The XML comment inside the root
// element means every document built here also has the converter step over a comment node.
std::string Document(const std::string& body, const std::string& extraDeclarations = "") {
  std::string dtd = kDTD;
  // kDTD ends in the three characters "]>" and newline, so size() - 3 is the position of the "]"
  // and the extra declarations land inside the internal subset. If the ending of kDTD changes,
  // this offset must change with it.
  if (!extraDeclarations.empty()) dtd.insert(dtd.size() - 3, extraDeclarations);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + dtd +
         "<glyphAddList>\n<!-- a comment names the character -->\n" + body + "</glyphAddList>\n";
}

// What one conversion left behind: the return value, the code and detail text from its USN block,
// and the Add List. The list is kept on failure too, so a test can look at what was written either
// way.
struct Converted {
  bool ok;
  int32_t code;
  std::string detail;
  AddList list;
};

// Runs one conversion on a freshly cleared USN block, so the code and detail in the result can't
// come from an earlier case. An empty document becomes an empty vector, which is how the "empty"
// failure case reaches the converter.
Converted Convert(const std::string& document, uint32_t glyphCount = 100) {
  Converted result;
  USNBlock usn;
  ClearUSN(&usn);
  std::vector<char> data(document.begin(), document.end());
  result.ok = kolmaugment::ConvertXMLAddData(data, glyphCount, false, stdout, result.list, &usn);
  result.code = usn.code;
  // extraText is a length-prefixed string: byte 0 holds the count and the characters start at byte
  // 1. Assigning by count needs no terminator and gives an empty detail when the count is 0.
  result.detail.assign(reinterpret_cast<const char*>(usn.extraText + 1), usn.extraText[0]);
  return result;
}

// Three glyphs cover the line format. Each glyph line gives the name and the number of its pieces,
// then its options, and one line per piece follows with X, Y and its options. "YES" and "yes" both
// count as set, and both "U+" and a literal backslash-u-plus are accepted before the digits.
// Character values come out in decimal: U+0041 becomes -v 65 and 1F600 becomes -v 128512.
TEST(XMLAddFile, WritesAddListLinesWithEveryFlag) {
  Converted c = Convert(Document(
      "<newGlyph name=\"Aacute.alt\" Unicode=\"U+0041\" useClusterAdvance=\"YES\" "
      "zeroSidebearings=\"yes\" forceAdvanceWidth=\"A\">\n"
      "  <pieceGlyph glyphRefID=\"A\"><position X=\"0\" Y=\"0\"/></pieceGlyph>\n"
      "  <pieceGlyph glyphRefID=\"acute\" linkToPrior=\"yes\" addGap=\"yes\" relativeComponent=\"1\">"
      "<position X=\"-12\" Y=\"30\" useZones=\"yes\"/>"
      "<scale><scalePair X=\"-1.0\" Y=\"1.0\"/></scale></pieceGlyph>\n"
      "</newGlyph>\n"
      "<newGlyph name=\"smile\" Unicode=\"\\u+1F600\">"
      "<pieceGlyph glyphRefID=\"7\"><position X=\"1\" Y=\"2\"/><scale><doubleScale value=\"0.5\"/>"
      "</scale></pieceGlyph></newGlyph>\n"
      "<newGlyph name=\"plain\"><pieceGlyph glyphRefID=\"8\"><position X=\"0\" Y=\"0\"/></pieceGlyph>"
      "</newGlyph>\n"));
  ASSERT_TRUE(c.ok) << c.code << " " << c.detail;
  // The whole text is compared, so the order of the options and the tabs or blanks between them
  // are part of what is checked. A piece with no scale element gets no scale option, and "plain",
  // with no Unicode attribute, gets no -v.
  EXPECT_EQ(c.list.text,
            "Aacute.alt\t2 -v 65 -C -Z -W A\n"
            "A\t0\t0\n"
            "acute\t-12\t30\t-Z\t-L\t-G\t-R1\t-X -1.000000\n"
            "smile\t1 -v 128512\n"
            "7\t1\t2\t-S 0.500000\n"
            "plain\t1\n"
            "8\t0\t0\n");
  // Two mappings for three glyphs, because "plain" has no Unicode value. This has to be an ASSERT,
  // since the lines below index the vector.
  ASSERT_EQ(c.list.mappings.size(), 2u);
  EXPECT_EQ(c.list.mappings[0].glyphName, "Aacute.alt");
  EXPECT_EQ(c.list.mappings[0].character, 0x41u);
  // The whole scalar, not its low 16 bits.
  EXPECT_EQ(c.list.mappings[1].character, 0x1F600u);
}

// Equal factors other than 1 give a single -S. Otherwise each axis whose factor isn't 1 gets its
// own -X or -Y, so 1.0 by 0.75 writes only -Y, and 1.0 by 1.0 writes nothing. Values carry six
// decimals.
TEST(XMLAddFile, ScaleSuffixes) {
  struct Case {
    double x, y;
    const char* suffix;
  };
  const Case cases[] = {{1.0, 1.0, ""},
                        {1.0, 0.75, "\t-Y 0.750000"},
                        {0.5, 0.5, "\t-S 0.500000"},
                        {-1.0, 1.0, "\t-X -1.000000"},
                        {0.5, -0.25, "\t-X 0.500000\t-Y -0.250000"},
                        // Written whole for the glyph adder to refuse, never cut to another value.
                        {1e60, 1e60, "\t-S 999999999999999949387135297074018866963645011013410073083904.000000"}};
  for (const Case& c : cases) EXPECT_EQ(kolmaugment::ScaleSuffix(c.x, c.y), c.suffix) << c.x << "," << c.y;
}

// Each document has one fault and must fail with the code for that fault, along with a detail text
// that lets the user find the element.
TEST(XMLAddFile, FailuresGiveTheirCodes) {
  // A complete, valid piece, so a case that uses it fails only for the fault it is named after.
  const std::string piece = "<pieceGlyph glyphRefID=\"A\"><position X=\"0\" Y=\"0\"/></pieceGlyph>";
  struct Case {
    const char* what;
    std::string document;
    int32_t code;
    // An empty string requires the detail to be empty, while nullptr leaves the detail unchecked.
    const char* detail;
  };
  // The limits are tested from outside: U+110000 is one past the last code point, D800 is the
  // first surrogate, and 70000 is above the largest glyph index, 65535. "U+41G" shows that
  // trailing characters are refused rather than dropped after a valid 41. The last two cases
  // bypass Document(), because they need a broken or empty file instead of a faulty body.
  const std::vector<Case> cases = {
      {"no name", Document("<newGlyph>" + piece + "</newGlyph>"), kolmaugment::kAugmentXMLMissingAttribute, ""},
      {"no glyphRefID", Document("<newGlyph name=\"n\"><pieceGlyph><position X=\"0\" Y=\"0\"/></pieceGlyph></newGlyph>"),
       kolmaugment::kAugmentXMLMissingAttribute, ""},
      {"position without Y", Document("<newGlyph name=\"n\"><pieceGlyph glyphRefID=\"A\"><position X=\"0\"/></pieceGlyph></newGlyph>"),
       kolmaugment::kAugmentXMLMissingAttribute,
       "the position of pieceGlyph glyphRefID=\"A\" of newGlyph name=\"n\""},
      {"scalePair without X",
       Document("<newGlyph name=\"n\"><pieceGlyph glyphRefID=\"A\"><position X=\"0\" Y=\"0\"/><scale><scalePair Y=\"1\"/></scale></pieceGlyph></newGlyph>"),
       kolmaugment::kAugmentXMLMissingAttribute,
       "the scalePair of pieceGlyph glyphRefID=\"A\" of newGlyph name=\"n\""},
      {"unknown element", Document("<newGlyph name=\"n\">" + piece + "<extra/></newGlyph>"),
       kolmaugment::kAugmentXMLUnexpectedToken, "extra"},
      {"stray text", Document("<newGlyph name=\"n\">" + piece + "words</newGlyph>"),
       kolmaugment::kAugmentXMLUnexpectedToken, "words"},
      {"two scales",
       Document("<newGlyph name=\"n\"><pieceGlyph glyphRefID=\"A\"><position X=\"0\" Y=\"0\"/><scale>"
                "<doubleScale value=\"2\"/><doubleScale value=\"2\"/></scale></pieceGlyph></newGlyph>"),
       kolmaugment::kAugmentXMLError, ""},
      // Values an Add List or a 'cmap' cannot hold are refused with the element that holds them.
      {"beyond U+10FFFF", Document("<newGlyph name=\"n\" Unicode=\"U+110000\">" + piece + "</newGlyph>"),
       kolmaugment::kAugmentXMLError, "Unicode=\"U+110000\" of newGlyph name=\"n\": U+ and hexadecimal digits, at most 10FFFF and no surrogate"},
      {"no hexadecimal digits", Document("<newGlyph name=\"n\" Unicode=\"U+ZZZZ\">" + piece + "</newGlyph>"),
       kolmaugment::kAugmentXMLError, "Unicode=\"U+ZZZZ\" of newGlyph name=\"n\": U+ and hexadecimal digits, at most 10FFFF and no surrogate"},
      {"a negative value", Document("<newGlyph name=\"n\" Unicode=\"-1\">" + piece + "</newGlyph>"),
       kolmaugment::kAugmentXMLError, "Unicode=\"-1\" of newGlyph name=\"n\": U+ and hexadecimal digits, at most 10FFFF and no surrogate"},
      {"digits and more", Document("<newGlyph name=\"n\" Unicode=\"U+41G\">" + piece + "</newGlyph>"),
       kolmaugment::kAugmentXMLError, "Unicode=\"U+41G\" of newGlyph name=\"n\": U+ and hexadecimal digits, at most 10FFFF and no surrogate"},
      {"a surrogate", Document("<newGlyph name=\"n\" Unicode=\"U+D800\">" + piece + "</newGlyph>"),
       kolmaugment::kAugmentXMLError, "Unicode=\"U+D800\" of newGlyph name=\"n\": U+ and hexadecimal digits, at most 10FFFF and no surrogate"},
      {"a glyph index past 65535",
       Document("<newGlyph name=\"n\"><pieceGlyph glyphRefID=\"70000\"><position X=\"0\" Y=\"0\"/>"
                "</pieceGlyph></newGlyph>"),
       kolmaugment::kAugmentXMLError, "glyphRefID=\"70000\" of a pieceGlyph of newGlyph name=\"n\": a glyph name without blanks, or a glyph index from 0 to 65535"},
      {"a glyph name with a blank",
       Document("<newGlyph name=\"n\"><pieceGlyph glyphRefID=\"A B\"><position X=\"0\" Y=\"0\"/>"
                "</pieceGlyph></newGlyph>"),
       kolmaugment::kAugmentXMLError, "glyphRefID=\"A B\" of a pieceGlyph of newGlyph name=\"n\": a glyph name without blanks, or a glyph index from 0 to 65535"},
      {"two glyphs of one name",
       Document("<newGlyph name=\"n\">" + piece + "</newGlyph><newGlyph name=\"n\">" + piece + "</newGlyph>"),
       kolmaugment::kAugmentXMLError, "a second newGlyph name=\"n\""},
      {"a name of 64 bytes", Document("<newGlyph name=\"" + std::string(64, 'a') + "\">" + piece + "</newGlyph>"),
       kolmaugment::kAugmentXMLError, nullptr},
      {"not well-formed", "<glyphAddList><newGlyph name=\"n\"></glyphAddList>", kolmaugment::kAugmentXMLNotParsed, ""},
      {"empty", "", kolmaugment::kAugmentNoXMLData, ""},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after one fails, and c.what names the
  // failing case in the output.
  for (const Case& c : cases) {
    Converted result = Convert(c.document);
    EXPECT_FALSE(result.ok) << c.what;
    EXPECT_EQ(result.code, c.code) << c.what;
    if (c.detail) {
      EXPECT_EQ(result.detail, c.detail) << c.what;
    }
  }
}

// Declares an external entity that points at a real file and refers to it in the body. If the file
// were loaded, its newGlyph named "s" could show up in the list.
TEST(XMLAddFile, ExternalEntitiesLoadNothing) {
  kolmtest::ScratchDir folder;
  const std::string secret = folder.File("secret.xml");
  // The file must really exist; otherwise the checks below would pass simply because there was
  // nothing to load.
  ASSERT_TRUE(kolmtest::WriteFile(
      secret, std::vector<uint8_t>{'<', 'n', 'e', 'w', 'G', 'l', 'y', 'p', 'h', ' ', 'n', 'a', 'm',
                                   'e', '=', '"', 's', '"', '/', '>'}));
  const std::string piece = "<pieceGlyph glyphRefID=\"A\"><position X=\"0\" Y=\"0\"/></pieceGlyph>";
  Converted c = Convert(Document("&secret;<newGlyph name=\"kept\">" + piece + "</newGlyph>",
                                 "<!ENTITY secret SYSTEM \"file://" + secret + "\">\n"));
  // A glyph line starts with the name and a tab, so "s" and a tab would reveal the loaded glyph.
  // The glyph in the document itself must therefore not have a name ending in "s"; "kept" is fine.
  EXPECT_EQ(c.list.text.find("s\t"), std::string::npos) << c.list.text;
  EXPECT_EQ(c.list.text.find("secret"), std::string::npos) << c.list.text;
}

// MapFrameworkStatus rewrites the code in the block in place. Besides 0, kErrNoTrueTypeInSuitcase
// also maps to 0, so it doesn't count as an error afterwards.
TEST(AugmentMessages, FrameworkCodesMapIntoTheToolsList) {
  const std::pair<int32_t, int32_t> cases[] = {
      {0, 0},
      {kErrNoTrueTypeInSuitcase, 0},
      {kErrFileSystem, kEMFErrFile},
      {kErrMorphWithoutFeat, kolmaugment::kAugmentMorphWithoutFeat},
      {kErrBadTypeLine, kEMFErrMIFBadType},
      {kErrEmptyLookup, kolmaugment::kAugmentEmptyLookup},
      {kErrBadOS2, kEMFErrFramework},
  };
  for (const auto& [framework, tool] : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = framework;
    kolmaugment::MapFrameworkStatus(&usn);
    EXPECT_EQ(usn.code, tool) << framework;
  }
}

// One number can carry different texts, as -192 does here, so a code has a meaning only together
// with its domain. Codes without a text must give an empty string and not a null pointer, because
// EXPECT_STREQ treats the two as different.
TEST(AugmentMessages, EachDomainKeepsItsOwnText) {
  using kolmaugment::CodeDomain;
  struct Case {
    int32_t code;
    CodeDomain domain;
    const char* text;
  };
  const Case cases[] = {
      {kEMFErrNonAlphabeticFont, CodeDomain::kEnabler, "This is a non-alphabetic font, so no tables were added."},
      {kEMFErrItl5SingleEntry, CodeDomain::kEnabler, "An itl5 input file line had only one entry; it should have had two."},
      {kEMFErrNotTrueType, CodeDomain::kTool, "This font is not a TrueType\u2122 font, and so the kolmaugment didn't process it."},
      {kEMFErrAddListNoName, CodeDomain::kTool, "Add List entry missing PostScript\u00ae name."},
      {-192, CodeDomain::kTool, "No XML data available."},
      {-192, CodeDomain::kEnabler, "An attempt was made to add a duplicate glyph."},
      {kolmaugment::kAugmentNewCharacterWithoutGlyph, CodeDomain::kTool, "A new character mapped to a non-existent glyph."},
      {kolmaugment::kAugmentCompositePiece, CodeDomain::kTool,
       "A attempt was made to create a composite glyph one of whose pieces is itself a composite glyph."},
      {kolmaugment::kAugmentReported, CodeDomain::kTool, ""},
      {-60, CodeDomain::kTool, ""},
      {-235, CodeDomain::kTool, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(kolmaugment::MessageText(c.code, c.domain), c.text) << c.code;
  // The table holds one entry beyond kAugmentMessageCount as an end marker. Adding or removing a
  // message without adjusting the count makes this check fail.
  EXPECT_STREQ(kolmaugment::kAugmentMessages[kolmaugment::kAugmentMessageCount], "END OF LIST");
}

// ReportError prints the message, then the detail and the source position on tabbed lines, and
// sets the code to kAugmentReported. That code is what keeps a second call on the same block
// silent.
TEST(AugmentMessages, ReportPrintsOnceWithDetailAndSource) {
  USNBlock usn;
  ClearUSN(&usn);
  usn.code = kolmaugment::kAugmentXMLUnexpectedToken;
  const std::string detail = "extra";
  // Stored in the form Convert() reads back: a length byte, here 5, followed by the characters
  // without a terminator.
  usn.extraText[0] = uint8_t(detail.size());
  std::memcpy(usn.extraText + 1, detail.data(), detail.size());
  std::strcpy(usn.sourceFile, "Walk.cpp");
  usn.sourceFileLength = 8;
  usn.sourceLine = 12;
  // Both calls fall within one capture, so a repeated message would show up as extra text in the
  // comparison.
  testing::internal::CaptureStderr();
  kolmaugment::ReportError(&usn);
  kolmaugment::ReportError(&usn);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "##### ERROR: An unexpected XML token was encountered.\n\textra\n"
            "\tSource file Walk.cpp, line 12\n");
  EXPECT_EQ(usn.code, kolmaugment::kAugmentReported);

  // A code that only names the library that failed gives way to that library's own message; a
  // code of its own keeps its text.
  ClearUSN(&usn);
  const std::string own = "A component glyph of the Add List was not found in the font.";
  testing::internal::CaptureStderr();
  usn.code = kEMFErrGlyphAdder;
  kolmaugment::ReportError(&usn, kolmaugment::CodeDomain::kEnabler, own);
  // The code is set again because reporting replaced the previous one; left as it was, the second
  // call would print nothing.
  usn.code = kolmaugment::kAugmentXMLError;
  kolmaugment::ReportError(&usn, kolmaugment::CodeDomain::kTool, own);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "##### ERROR: " + own + "\n##### ERROR: There was an error in parsing the XML.\n");
}

}  // namespace
