// Every fuse refuses a numeric attribute that is not wholly a number its field holds: -63 naming
// the attribute, exit 1, the font unchanged; the ends of the field's range still fuse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using kolmtest::RunKolmxml;
using kolmtest::RunResult;

using Values = std::vector<std::string>;

Values Plus(Values values, const Values& more) {
  values.insert(values.end(), more.begin(), more.end());
  return values;
}

// What no numeric attribute takes: no number, a number with text after it, 2^64, hexadecimal
// past 32 bits.
const Values kAnyField = {"NaN", "", "0x", "12abc", "18446744073709551616", "0x100000000"};
const Values kInteger = Plus(kAnyField, {"0.5"});
const Values kUnsigned16 = Plus(kInteger, {"65536", "-1"});
const Values kSigned16 = Plus(kInteger, {"65536", "32768", "-32769"});

struct Attribute {
  const char* tag;
  const char* before;    // the document's text just before the value (its first occurrence)
  Values hostile;
  const char* boundary;  // a value at an end of the field's range, which fuses
  const char* document;  // the document, for a table the font lacks; else the font's own dump
  const char* font = "TestGLYFOne.ttf";
};

const Attribute kAttributes[] = {
    {"head", "unitsPerEm=\"", kUnsigned16, "65535", nullptr},
    {"head", "xMin=\"", kSigned16, "-32768", nullptr},
    {"hhea", "advanceWidthMax=\"", kUnsigned16, "65535", nullptr},
    {"hhea", "ascender=\"", kSigned16, "-32768", nullptr},
    {"maxp", "maxPoints=\"", kUnsigned16, "0", nullptr},
    {"post", "underlinePosition=\"", kSigned16, "-32768", nullptr},
    {"hmtx", "advance=\"", kUnsigned16, "65535", nullptr},
    {"hmtx", "bearing=\"", kSigned16, "-32768", nullptr},
    {"loca", "decimal=\"", Plus(kInteger, {"-1"}), "0", nullptr},
    {"cmap", "charValue=\"", {"NaN", "", "0x", "0.5", "-1", "18446744073709551616", "0x110000", "0x100000000"},
     "0x10FFFF", nullptr},
    {"name", "nameTypeID=\"", kUnsigned16, "65535", nullptr},
    {"OS/2", "xAvgCharWidth value=\"", kSigned16, "-32768", nullptr},
    {"OS/2", "usWeightClass value=\"", kUnsigned16, "65535", nullptr},
    // the class-based fusers
    {"fvar", "flags=\"", kAnyField, "0001", nullptr, "TestAVAR.ttf"},
    {"fvar", "minValue=\"", {"NaN", "", "1e3", "12abc", "32768", "0x10"}, "-32768", nullptr, "TestAVAR.ttf"},
    {"hdmx", "pixelWidth=\"", Plus(kInteger, {"256", "-1"}), "255",
     "<hdmxTable formatVersion=\"0\"><hdmxDeviceRecord pixelsPerEm=\"12\">"
     "<glyphWidth glyphRefID=\"1\" pixelWidth=\"7\" /></hdmxDeviceRecord></hdmxTable>\n"},
    {"hdmx", "glyphRefID=\"", Plus(kInteger, {"65536", "-1", "0x1"}), "0",
     "<hdmxTable formatVersion=\"0\"><hdmxDeviceRecord pixelsPerEm=\"12\">"
     "<glyphWidth glyphRefID=\"1\" pixelWidth=\"7\" /></hdmxDeviceRecord></hdmxTable>\n"},
};

// The document with the value after `before` replaced.
std::string WithValue(const std::string& document, const std::string& before, const std::string& value) {
  size_t start = document.find(before);
  EXPECT_NE(start, std::string::npos) << before;
  if (start == std::string::npos) return document;
  start += before.size();
  return document.substr(0, start) + value + document.substr(document.find('"', start));
}

RunResult FuseText(const kolmtest::ScratchDir& folder, const std::string& tag,
                   const std::string& font, const std::string& text) {
  kolmtest::WriteFile(folder.File("t.xml"), std::vector<uint8_t>(text.begin(), text.end()));
  return RunKolmxml(folder, {"-t", tag, "-d", folder.File("t.xml"), font});
}

TEST(KolmxmlHostileValues, EveryFuseRefusesWhatItsFieldCannotHold) {
  kolmtest::ScratchDir folder;
  for (const Attribute& attribute : kAttributes) {
    const std::string font = kolmtest::CopyTestFont(folder, attribute.font);
    const std::vector<uint8_t> original = kolmtest::ReadFile(font);
    std::string document = attribute.document ? attribute.document : "";
    if (document.empty()) {
      RunResult dump = RunKolmxml(folder, {"-t", attribute.tag, font});
      ASSERT_EQ(dump.status, 0) << attribute.tag << dump.err;
      document = dump.out;
    }
    const std::string where = std::string(attribute.tag) + " " + attribute.before;
    for (const std::string& value : attribute.hostile) {
      RunResult fuse = FuseText(folder, attribute.tag, font, WithValue(document, attribute.before, value));
      EXPECT_EQ(fuse.status, 1) << where << value;
      EXPECT_NE(fuse.err.find("##### ERROR:  An error occurred when parsing XML data. (" +
                              std::string(attribute.before) + value + "\")"),
                std::string::npos)
          << where << value << "\n" << fuse.err;
      EXPECT_EQ(kolmtest::ReadFile(font), original) << where << value;
    }
    RunResult fuse = FuseText(folder, attribute.tag, font,
                              WithValue(document, attribute.before, attribute.boundary));
    EXPECT_EQ(fuse.status, 0) << where << attribute.boundary << "\n" << fuse.err;
  }
}

}  // namespace
