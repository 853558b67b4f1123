// Every fuse refuses a value that is not wholly one its field holds: a number outside its form or
// range, a word of no enumeration, a flag of no name, a broken hexadecimal run, a count of entries
// that is not the font's. The message names the element, the value and what is allowed; the exit
// status is 1 and the font is unchanged byte for byte. The ends of a number's range still fuse.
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
      EXPECT_NE(fuse.err.find("##### ERROR:  An error occurred when parsing XML data. ("),
                std::string::npos)
          << where << value << "\n" << fuse.err;
      // The value, then what the field takes.
      EXPECT_NE(fuse.err.find(std::string(attribute.before) + value + "\": "), std::string::npos)
          << where << value << "\n" << fuse.err;
      EXPECT_EQ(kolmtest::ReadFile(font), original) << where << value;
    }
    RunResult fuse = FuseText(folder, attribute.tag, font,
                              WithValue(document, attribute.before, attribute.boundary));
    EXPECT_EQ(fuse.status, 0) << where << attribute.boundary << "\n" << fuse.err;
  }
}

// The first text after `after` replaced by `with`.
std::string Replaced(const std::string& text, const std::string& after, const std::string& with) {
  const size_t at = text.find(after);
  EXPECT_NE(at, std::string::npos) << after;
  return at == std::string::npos ? text : text.substr(0, at) + with + text.substr(at + after.size());
}

// The LongMetric lines of an 'hmtx' document without the last one, or with it twice.
std::string LastMetric(const std::string& document, bool twice) {
  const size_t start = document.rfind("\t<LongMetric");
  const size_t end = document.find('\n', start) + 1;
  const std::string line = document.substr(start, end - start);
  if (!twice) return document.substr(0, start) + document.substr(end);
  // The copy names the glyph after the last, so that it is an entry too many, not a repeat.
  const size_t id = line.find("glyphRefID=\"") + 12;
  const size_t idEnd = line.find('"', id);
  const std::string next = std::to_string(std::stoi(line.substr(id, idEnd - id)) + 1);
  return document.substr(0, end) + line.substr(0, id) + next + line.substr(idEnd) +
         document.substr(end);
}

struct Refusal {
  const char* tag;
  std::vector<std::string> options;  // before -t (-g for the generic form)
  const char* font;
  const char* from;  // the dump's text that the case replaces
  const char* to;    // nullptr: the hmtx entry cases below
  const char* extra;  // the message's text in parentheses
  const char* message = "An error occurred when parsing XML data.";
};

const Refusal kRefusals[] = {
    // 'OS/2' bit elements take TRUE or FALSE, as the dump writes them.
    {"OS/2", {}, "TestGLYFOne.ttf", "<bit0_Italic value=\"FALSE\"", "<bit0_Italic value=\"1\"",
     "bit0_Italic value=\"1\": TRUE or FALSE"},
    {"OS/2", {}, "TestGLYFOne.ttf", "<bit0_Italic value=\"FALSE\"", "<bit0_Italic value=\"MAYBE\"",
     "bit0_Italic value=\"MAYBE\": TRUE or FALSE"},
    {"OS/2", {}, "TestGLYFOne.ttf", "<bit3_Editable value=\"FALSE\"", "<bit3_Editable value=\"yes\"",
     "bit3_Editable value=\"yes\": TRUE or FALSE"},
    {"OS/2", {}, "TestGLYFOne.ttf", "<bit3_Editable value=\"FALSE\"", "<bit3_Editable value=\"\"",
     "bit3_Editable value=\"\": TRUE or FALSE"},
    {"OS/2", {}, "TestGLYFOne.ttf", "<usWidthClass value=\"Medium\"", "<usWidthClass value=\"Wide\"",
     "usWidthClass value=\"Wide\": one of UltraCondensed, ExtraCondensed, Condensed, "
     "SemiCondensed, Medium, SemiExpanded, Expanded, ExtraExpanded, UltraExpanded, or an integer "
     "from 1 to 9"},
    {"OS/2", {}, "TestGLYFOne.ttf", "<usWidthClass value=\"Medium\"", "<usWidthClass value=\"10\"",
     "usWidthClass value=\"10\": one of UltraCondensed, ExtraCondensed, Condensed, "
     "SemiCondensed, Medium, SemiExpanded, Expanded, ExtraExpanded, UltraExpanded, or an integer "
     "from 1 to 9"},
    {"OS/2", {}, "TestGLYFOne.ttf", "<vendorID value=\"DAMA\"", "<vendorID value=\"GOOGLE\"",
     "vendorID value=\"GOOGLE\": four characters of printable ASCII, or 0x and eight "
     "hexadecimal digits"},
    {"OS/2", {}, "TestGLYFOne.ttf", "<vendorID value=\"DAMA\"", "<vendorID value=\"GO\u00d6G\"",
     "vendorID value=\"GO\u00d6G\": four characters of printable ASCII, or 0x and eight "
     "hexadecimal digits"},
    // 'head' flags and mac styles: names joined by "|", or the word for none.
    {"head", {}, "TestGLYFOne.ttf", "flags=\"kBaselineIsY0 | kXOfLeftmostBlackIsLSB\"",
     "flags=\"kNoSuchFlag\"",
     "flags=\"kNoSuchFlag\": none, or names joined by | from kBaselineIsY0, kXOfLeftmostBlackIsLSB, "
     "kUseIntegerScaling, kBit3, kVerticalBaselineIsX0, kBit5, kBit6, kFontRequiresLayout, "
     "kFontHasDefaultMorts, kFontCanReorder, kFontCanRearrange, kBit11 to kBit15"},
    {"head", {}, "TestGLYFOne.ttf", "flags=\"kBaselineIsY0 | kXOfLeftmostBlackIsLSB\"",
     "flags=\"kBit3 kBit5\"",
     "flags=\"kBit3 kBit5\": none, or names joined by | from "
     "kBaselineIsY0, kXOfLeftmostBlackIsLSB, kUseIntegerScaling, kBit3, kVerticalBaselineIsX0, "
     "kBit5, kBit6, kFontRequiresLayout, kFontHasDefaultMorts, kFontCanReorder, "
     "kFontCanRearrange, kBit11 to kBit15"},
    {"head", {}, "TestGLYFOne.ttf", "macStyle=\"normal", "macStyle=\"bolder",
     "macStyle=\"bolder\": normal, or names joined by | from bold, italic, underline, outline, "
     "shadow, condense, extend, bit7 to bit15"},
    {"head", {}, "TestGLYFOne.ttf", "macStyle=\"normal", "macStyle=\"bold italic",
     "macStyle=\"bold italic\": normal, or names joined by | from bold, italic, underline, "
     "outline, shadow, condense, extend, bit7 to bit15"},
    // 'prop': classes by tag or number, flags YES or NO, the versions of the table.
    {"prop", {}, "prop-sample.ttf", "directionalityClass=\"WS\"", "directionalityClass=\"BOGUS\"",
     "glyphProps directionalityClass=\"BOGUS\": one of L, R, AL, EN, ES, ET, AN, CS, B, S, WS, ON, "
     "LRE, LRO, RLE, RLO, PDF, NSM, BN, or an integer from 0 to 31"},
    {"prop", {}, "prop-sample.ttf", "directionalityClass=\"WS\"", "directionalityClass=\"NaN\"",
     "glyphProps directionalityClass=\"NaN\": one of L, R, AL, EN, ES, ET, AN, CS, B, S, WS, ON, "
     "LRE, LRO, RLE, RLO, PDF, NSM, BN, or an integer from 0 to 31"},
    {"prop", {}, "prop-sample.ttf", "directionalityClass=\"WS\"", "directionalityClass=\"32\"",
     "glyphProps directionalityClass=\"32\": one of L, R, AL, EN, ES, ET, AN, CS, B, S, WS, ON, "
     "LRE, LRO, RLE, RLO, PDF, NSM, BN, or an integer from 0 to 31"},
    {"prop", {}, "prop-sample.ttf", "floats=\"NO\"", "floats=\"maybe\"",
     "glyphProps floats=\"maybe\": YES or NO"},
    {"prop", {}, "prop-sample.ttf", "version=\"2.0\"", "version=\"4.0\"",
     "propTable version=\"4.0\": one of 1.0, 2.0, 3.0"},
    // The generic form: every line whole pairs of digits.
    {"prop", {"-g"}, "prop-sample.ttf", "hex=\"000200000001", "hex=\"00020000001",
     "dataLine lineNumber=\"0\" hex=\"00020000001000000020006002D00C0\": pairs of hexadecimal "
     "digits, blanks allowed between pairs"},
    {"prop", {"-g"}, "prop-sample.ttf", "hex=\"000200000001", "hex=\"0G0200000001",
     "dataLine lineNumber=\"0\" hex=\"0G0200000001000000020006002D00C0\": pairs of hexadecimal "
     "digits, blanks allowed between pairs",
     "A non-hex digit was found in a hexadecimal number."},
    {"prop", {"-g"}, "prop-sample.ttf", "hex=\"000200000001", "hex=\"0 00200000001",
     "dataLine lineNumber=\"0\" hex=\"0 00200000001000000020006002D00C0\": pairs of hexadecimal "
     "digits, blanks allowed between pairs"},
    // A 'glyf' record: pairs as in the generic form.
    {"glyf", {}, "TestGLYFOne.ttf", "glyphRefID=\"0\" data=\"\"", "glyphRefID=\"0\" data=\"0 A\"",
     "glyphData glyphRefID=\"0\" data=\"0 A\": pairs of hexadecimal digits, blanks allowed between pairs", "The data string for glyph data was malformed."},
    // 'hmtx': one entry per glyph, neither fewer nor more.
    {"hmtx", {}, "TestGLYFOne.ttf", "", nullptr, "hmtxTable: 3 LongMetric elements for 4 glyphs",
     "There are fewer per-glyph entries in the source file than glyphs in the font."},
    {"hmtx", {}, "TestGLYFOne.ttf", "twice", nullptr, "hmtxTable: 5 LongMetric elements for 4 glyphs",
     "There are more per-glyph entries in the source file than glyphs in the font."},
};

TEST(KolmxmlHostileValues, EveryFuseRefusesWordsItDoesNotKnow) {
  kolmtest::ScratchDir folder;
  for (const Refusal& refusal : kRefusals) {
    const std::string font = kolmtest::CopyTestFont(folder, refusal.font);
    const std::vector<uint8_t> original = kolmtest::ReadFile(font);
    std::vector<std::string> dumpArgs = refusal.options;
    dumpArgs.insert(dumpArgs.end(), {"-t", refusal.tag, font});
    RunResult dump = RunKolmxml(folder, dumpArgs);
    ASSERT_EQ(dump.status, 0) << refusal.tag << dump.err;
    const std::string document =
        refusal.to ? Replaced(dump.out, refusal.from, refusal.to)
                   : LastMetric(dump.out, std::string(refusal.from) == "twice");
    kolmtest::WriteFile(folder.File("t.xml"), std::vector<uint8_t>(document.begin(), document.end()));
    std::vector<std::string> fuseArgs = refusal.options;
    fuseArgs.insert(fuseArgs.end(), {"-t", refusal.tag, "-d", folder.File("t.xml"), font});
    RunResult fuse = RunKolmxml(folder, fuseArgs);
    EXPECT_EQ(fuse.status, 1) << refusal.extra;
    // The message, the place (a line, where the refusal is of one element) and the value with
    // what is allowed; a long list of what is allowed ends cut short.
    const std::string extra = refusal.extra;
    const size_t at = fuse.err.find(std::string("##### ERROR:  ") + refusal.message + " (");
    EXPECT_NE(at, std::string::npos) << extra << "\n" << fuse.err;
    const size_t shown = fuse.err.find(extra.size() > 200 ? extra.substr(0, 200) : extra + ")\n");
    EXPECT_NE(shown, std::string::npos) << extra << "\n" << fuse.err;
    EXPECT_EQ(kolmtest::ReadFile(font), original) << refusal.extra;
  }
}

}  // namespace
