// kolmaugment on damaged input: XML ADD documents cut short, with hostile attribute values,
// elements dropped or repeated, and hostile XML, each converted into an Add List; and the whole
// program, with an XML ADD file, on fonts cut short. A conversion must end with an Add List or
// one of the conversion's codes; a run with status 0 or 1, the font file unchanged after a 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "AugmentMessages.h"
#include "CaseTimer.h"
#include "Checks.h"
#include "Damage.h"
#include "KolmAugment.h"
#include "TestSupport.h"
#include "XMLAddFile.h"

namespace {

using hostile::DamagedDocument;
using hostile::DamagedFont;

// The sound document uses both forms of scale, a piece without any, a negative offset and a
// negative scale, and characters on both sides of U+FFFF. It carries its own DTD, so cuts and
// drops can hit the declarations as well as the elements.
const std::string kAddFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<!DOCTYPE glyphAddList [\n"
    "<!ELEMENT glyphAddList (newGlyph+)>\n<!ELEMENT newGlyph (pieceGlyph+)>\n"
    "<!ELEMENT pieceGlyph (position, (scale?))>\n<!ELEMENT position EMPTY>\n"
    "<!ELEMENT scale (doubleScale | scalePair)>\n<!ELEMENT doubleScale EMPTY>\n"
    "<!ELEMENT scalePair EMPTY>\n"
    "<!ATTLIST newGlyph name CDATA #REQUIRED\n\tUnicode CDATA #IMPLIED\n"
    "\tuseClusterAdvance CDATA #IMPLIED\n\tforceAdvanceWidth CDATA #IMPLIED\n>\n"
    "<!ATTLIST pieceGlyph glyphRefID CDATA #REQUIRED\n\trelativeComponent CDATA #IMPLIED\n>\n"
    "<!ATTLIST position X CDATA #REQUIRED\n\tY CDATA #REQUIRED\n>\n"
    "<!ATTLIST doubleScale value CDATA #REQUIRED\n>\n"
    "<!ATTLIST scalePair X CDATA #REQUIRED\n\tY CDATA #REQUIRED\n>\n"
    "]>\n<glyphAddList>\n"
    "<newGlyph name=\"pair\" Unicode=\"U+E000\" useClusterAdvance=\"yes\" forceAdvanceWidth=\"1\">\n"
    "  <pieceGlyph glyphRefID=\"1\"><position X=\"0\" Y=\"0\"/></pieceGlyph>\n"
    "  <pieceGlyph glyphRefID=\"1\"><position X=\"100\" Y=\"-20\"/>"
    "<scale><doubleScale value=\"0.5\"/></scale></pieceGlyph>\n"
    "</newGlyph>\n"
    "<newGlyph name=\"half\" Unicode=\"U+1F600\">\n"
    "  <pieceGlyph glyphRefID=\"1\" relativeComponent=\"0\"><position X=\"5\" Y=\"5\"/>"
    "<scale><scalePair X=\"-1.0\" Y=\"0.5\"/></scale></pieceGlyph>\n"
    "</newGlyph>\n"
    "</glyphAddList>\n";

// The conversion's codes are negative-going: kAugmentNoXMLData is the upper end of the range and
// kAugmentXMLMissingAttribute the lower, hence the comparison that looks reversed. Success and the
// general file error lie outside that range and are accepted separately.
bool IsConversionCode(int32_t code) {
  return code == 0 || code == kEMFErrFile ||
         (code <= kolmaugment::kAugmentNoXMLData && code >= kolmaugment::kAugmentXMLMissingAttribute);
}

// The returns in here leave only this helper, so the caller goes on to its next group. As
// HasFailure looks at the whole test, that group then stops after its first document.
void ConvertAll(const std::string& name, const std::vector<DamagedDocument>& documents) {
  // An empty group would pass without converting anything.
  ASSERT_FALSE(documents.empty()) << name;
  for (const DamagedDocument& document : documents) {
    hostile::SharedCaseTimer().Start(name + " " + document.what + ": XML ADD conversion");
    // The status block and the list are new for each document, so no code or mapping carries over
    // from the one before.
    USNBlock usn;
    ClearUSN(&usn);
    kolmaugment::AddList list;
    const std::vector<char> data(document.text.begin(), document.text.end());
    const bool ok = kolmaugment::ConvertXMLAddData(data, 10, false, stdout, list, &usn);
    hostile::SharedCaseTimer().Stop();
    EXPECT_TRUE(IsConversionCode(usn.code)) << document.what << ": " << usn.code;
    // The returned flag and the code must tell the same story: true with a code, or false without
    // one, is a failure.
    EXPECT_EQ(ok, usn.code == 0) << document.what;
    // Checked after failed conversions too, so even a partly filled list may not hold a character
    // beyond U+10FFFF, the last Unicode code point.
    for (const kolmaugment::NewMapping& mapping : list.mappings) EXPECT_LE(mapping.character, 0x10FFFFu);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(DamagedXMLAddFiles, ConversionsEndWithAnAddListOrACode) {
  ConvertAll("cut", hostile::DocumentTruncations(kAddFile, 40));
  ConvertAll("attributes", hostile::AttributeExtremes(kAddFile, 12));
  ConvertAll("elements", hostile::ElementDropsAndRepeats(kAddFile, 12));
  ConvertAll("hostile", hostile::HostileDocuments("glyphAddList"));
}

TEST(DamagedXMLAddFiles, RunsOnDamagedFontsEndCleanly) {
  kolmtest::ScratchDir folder;
  const std::string addFile = folder.File("add.xml");
  ASSERT_TRUE(kolmtest::WriteFile(addFile, std::vector<uint8_t>(kAddFile.begin(), kAddFile.end())));
  const std::string path = folder.File("damaged.ttf");
  const std::vector<uint8_t> font = hostile::TestFont("TestGLYFOne.ttf");
  std::vector<DamagedFont> cases =
      hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, font.size() / 12 + 1), true);
  for (DamagedFont& cut : hostile::TableLengthCuts(font)) cases.push_back(std::move(cut));
  // Needed as a control: a program that refused every font with status 1 and left it alone would
  // satisfy all the damaged cases.
  cases.push_back({"sound", font, {}});
  for (const DamagedFont& damaged : cases) {
    // Written anew before each run, because a successful one may have changed the file.
    ASSERT_TRUE(kolmtest::WriteFile(path, damaged.bytes));
    const char* argv[] = {"kolmaugment", "-c", "-A", addFile.c_str(), path.c_str()};
    hostile::SharedCaseTimer().Start(damaged.what + ": kolmaugment -c -A");
    // The messages are dropped. Each capture has to be closed by GetCapturedStderr before the next
    // turn, since googletest allows only one stderr capture at a time.
    testing::internal::CaptureStderr();
    const int status = kolmaugment::RunKolmAugment(5, const_cast<char**>(argv));
    testing::internal::GetCapturedStderr();
    hostile::SharedCaseTimer().Stop();
    EXPECT_TRUE(status == 0 || status == 1) << damaged.what << ": " << status;
    if (damaged.what == "sound") {
      EXPECT_EQ(status, 0);
    } else if (status == 1) {
      // Compared with the damaged bytes, not with the sound font. After status 0 nothing is
      // compared, because the program may then have added its glyphs.
      EXPECT_EQ(kolmtest::ReadFile(path), damaged.bytes) << damaged.what;
    }
  }
}

}  // namespace
