// The getters that check glyph and name attributes against a font made in code.
#include <gtest/gtest.h>
#include <libxml/parser.h>

#include <cstdio>
#include <string>

#include "FontAttributes.h"
#include "Kolm.h"
#include "KolmFontList.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;

// A font of ten glyphs named in the standard Macintosh order ('post' 1.0: glyph 7 is "dollar")
// whose full name is "Plain Name".
class KolmxmlFontAttributes : public testing::Test {
 protected:
  void SetUp() override {
    std::string name = "Plain Name";
    // A format 0 header with one record: the strings start at 18, six header bytes plus one record
    // of twelve. The record is for platform 1, encoding 0, language 0 and name ID 4, its length 10
    // for "Plain Name" and its offset 0.
    std::vector<uint8_t> nameTable = BigEndian().U16(0).U16(1).U16(18)
        .U16(1).U16(0).U16(0).U16(4).U16(static_cast<uint16_t>(name.size())).U16(0).Bytes(name);
    // Version 1.0 carries no names of its own, so the 32-byte header is the whole table and the
    // glyph number alone decides the name.
    std::vector<uint8_t> post = BigEndian().U32(0x00010000).Zeros(28);
    std::string path = folder_.File("f.ttf");
    kolmtest::WriteFile(path, kolmtest::BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)},
                                                   {Tag("maxp"), kolmtest::MaxpTable(10)},
                                                   {Tag("name"), nameTable},
                                                   {Tag("post"), post}}));
    KolmFSRef reference{};
    std::snprintf(reference.path, sizeof(reference.path), "%s", path.c_str());
    ClearUSN(&usn_);
    list_ = KolmFSRefToFontList(&reference, 1, &count_, &usn_);
    // A failure here skips the test body, but TearDown still runs, which is why it checks list_
    // before disposing of it.
    ASSERT_EQ(usn_.code, 0);
  }
  void TearDown() override {
    // A block of its own, because usn_ may still hold the -13 that a refused case left there.
    USNBlock usn;
    ClearUSN(&usn);
    if (list_) KolmDisposeFontList(list_, count_, &usn);
    // The setting is a global that outlives the fixture; left true, it would change the glyph that
    // later tests get.
    gGlyphNamesFirst = false;
  }
  const xmlNode* Element(const std::string& attributes) {
    std::string text = "<e " + attributes + "/>";
    // doc_ owns the tree, so the element returned is valid only until the next call replaces the
    // document.
    doc_.reset(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, 0));
    return xmlDocGetRootElement(doc_.get());
  }
  KmemHandle font() { return list_[0].font; }

  kolmtest::ScratchDir folder_;
  KolmFontList list_ = nullptr;
  uint32_t count_ = 0;
  kolmxml::XMLTree doc_;
  USNBlock usn_;
};

TEST_F(KolmxmlFontAttributes, GlyphIDAndName) {
  struct Case {
    const char* attributes;
    bool namesFirst;
    uint16_t glyph;
    int32_t code;
    const char* message;
  };
  const char* kMismatch = "\n##### WARNING:  glyph name (\"dollar\") does not correspond to glyph "
                          "number 5, as it should, but to glyph number 7\n";
  // When number and name disagree, both settings warn and succeed: number 5 wins by default, the
  // name's glyph 7 when names come first. A name the font lacks fails even with names not first,
  // as does a missing name with names first. 70000 does not fit sixteen bits, and a name cannot
  // stand in for a missing glyphRefID.
  const Case cases[] = {
      {"glyphRefID=\"5\"", false, 5, 0, ""},
      {"glyphRefID=\"7\" glyphName=\"dollar\"", false, 7, 0, ""},
      {"glyphRefID=\"5\" glyphName=\"dollar\"", false, 5, 0, kMismatch},
      {"glyphRefID=\"5\" glyphName=\"dollar\"", true, 7, 0, kMismatch},
      {"glyphRefID=\"5\"", true, 0, -13, "##### ERROR:  A glyph had a bad PostScript name.\n"},
      {"glyphRefID=\"65535\" glyphName=\"nosuch\"", false, 0, -13,
       "##### ERROR:  A glyph had a bad PostScript name. (nosuch)\n"},
      {"glyphRefID=\"70000\"", false, 0, -13, "##### ERROR:  An error occurred when parsing XML data."},
      {"glyphName=\"dollar\"", false, 0, -13, "##### ERROR:  An error occurred when parsing XML data."},
  };
  for (const Case& c : cases) {
    ClearUSN(&usn_);
    gGlyphNamesFirst = c.namesFirst;
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetGlyphIDAttribute(Element(c.attributes), font(), &usn_), c.glyph) << c.attributes;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(usn_.code, c.code) << c.attributes;
    // Only the start is compared, so a report may go on after the expected text. Where the message
    // is empty, the glyph and the code are what the case checks.
    EXPECT_EQ(err.substr(0, std::string(c.message).size()), c.message) << c.attributes;
  }
}

TEST_F(KolmxmlFontAttributes, NameIndexIsCheckedAgainstTheFont) {
  const std::pair<const char*, const char*> cases[] = {
      {"nameIndex=\"4\" name=\"Plain Name\"", ""},
      {"nameIndex=\"4\"", ""},
      {"nameIndex=\"4\" name=\"Other\"",
       "\n##### WARNING: 'name' table type 4 (\"Plain Name\") doesn't match the name in the XML "
       "source (\"Other\")\n"},
  };
  for (auto [attributes, warning] : cases) {
    ClearUSN(&usn_);
    testing::internal::CaptureStderr();
    // A differing name costs only a warning: the index is returned and the code stays 0 in all
    // three cases.
    EXPECT_EQ(GetNameIndexAttribute(Element(attributes), font(), &usn_), 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning);
    EXPECT_EQ(usn_.code, 0);
  }
}

}  // namespace
