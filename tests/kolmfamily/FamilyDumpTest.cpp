// The 'FOND' text dump: what the writer shows, what the reader takes back, the style name
// compression, the reader's refusals and the writer's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "FamilyDumpReader.h"
#include "FamilyDumpWriter.h"
#include "FamilyFixtures.h"
#include "FamilyMessages.h"
#include "TestSupport.h"
#include "ToolErrors.h"

namespace {

using kolmfamily::DumpFamilyResource;
using kolmfamily::ParseFamilyDump;

std::string Dump(const std::vector<uint8_t>& fond, int32_t* code = nullptr) {
  USNBlock usn;
  ClearUSN(&usn);
  std::string text;
  DumpFamilyResource({1, "Kolm", kolm::ByteView(fond.data(), fond.size())}, text, &usn);
  if (code != nullptr) *code = usn.code;
  else EXPECT_EQ(usn.code, 0);
  return text;
}

struct Parsed {
  bool ok = false;
  std::vector<uint8_t> bytes;
  int32_t code = 0;
  std::string detail;
};

// Parses the text as kolmfamilywrite does: read from a file, its comments removed.
Parsed Parse(const std::string& text) {
  kolmtest::ScratchDir folder;
  KolmFSSpec file;
  std::snprintf(file.path, sizeof file.path, "%s", folder.File("dump.txt").c_str());
  EXPECT_TRUE(kolmtest::WriteFile(file.path, std::vector<uint8_t>(text.begin(), text.end())));
  USNBlock usn;
  ClearUSN(&usn);
  Parsed parsed;
  kolmfamily::DumpText read;
  parsed.ok = kolmfamily::ReadFamilyDumpFile(&file, read, &usn) &&
              ParseFamilyDump(read, parsed.bytes, &usn);
  parsed.code = usn.code;
  parsed.detail = std::string(kolm::tools::ExtraText(&usn));
  return parsed;
}

bool HasLine(const std::string& text, const std::string& line) {
  return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(FamilyDump, ResourcesComeBackByteIdentical) {
  // The comments are gone by the time the reader runs, as the tool's file read removes them.
  const std::vector<uint8_t> fonds[] = {kolmtest::SampleFamily(), kolmtest::MinimalFamily(7)};
  for (const auto& fond : fonds) {
    const Parsed parsed = Parse(Dump(fond));
    ASSERT_TRUE(parsed.ok) << parsed.code << " " << parsed.detail;
    EXPECT_EQ(parsed.bytes, fond);
  }
}

TEST(FamilyDump, LinesOfTheUnusualValues) {
  const std::string text = Dump(kolmtest::SampleFamily());
  for (const char* line : {
           "Family ID: 40000",
           "1-point ascent: 0xDFFF  /* -2.0002, -24 at 12-pt */",
           "International #1: -5",
           "Version: 2",
           "    Size: -12",
           "    Style: BE",
           "    Resource ID: -300",
           "Reserved: -3",
           "PS name for - style: 'Kolm Café'",
           "PS name for BI style: 'Kolm Café Bold Italic'",
           "PS name for BIOSE style: 'Kolm Café'",
           "Name for character code 0xC9: 'glyph with blanks'",
           "    Width of 0x41: 0xDFFF  /* -5.9998, -72 at 12-pt */",
           "    1-point bottom: 0x8800  /* -0.5000, -6 at 12-pt */",
           "/* 3 pairs */",
           // A NUL and a "*/" in a pair would break the comment: they show as '?'.
           "    Kerning for 0x00, 0x41 pair: 0x0010  /* 0.0039, 0 at 12-pt, '?A' */",
           "    Kerning for 0x2A, 0x2F pair: 0x0020  /* 0.0078, 0 at 12-pt, '*?' */",
       }) {
    EXPECT_TRUE(HasLine(text, line)) << line;
  }
  // A resource without the optional tables shows none of their headings.
  const std::string minimal = Dump(kolmtest::MinimalFamily(7));
  EXPECT_EQ(minimal.find("STYLE MAPPING"), std::string::npos);
  EXPECT_TRUE(minimal.ends_with("    Resource ID: 7\n\n"));
}

// The 48 PostScript name lines of a style mapping section: the given names at their indexes,
// every other index the name of index 0.
std::string StyleSection(const std::vector<std::string>& names) {
  std::string text = "Font name needs coordinating: false\n";
  for (const char* label : {"Font requires Mac vector reencoding:", "Font is outlinable by setting PaintType 2:",
                            "No smear and whiteout outlining simulation:", "No smear bolding simulation:",
                            "Simulate bold by increasing pointsize:", "No obliquing for italic simulation:",
                            "No simulation of condensed style:", "No simulation of expanded style:",
                            "Font requires non-Mac reencoding:",
                            "No additional interchar spacing other than space char:"}) {
    text += std::string(label) + " false\n";
  }
  text += "Reserved: 0\n";
  const char* letters[] = {"-", "B", "I", "BI", "O", "BO", "IO", "BIO", "S", "BS", "IS", "BIS", "OS", "BOS", "IOS", "BIOS"};
  for (size_t index = 0; index < 48; ++index) {
    std::string style = letters[index % 16];
    if (index >= 16) style = (style == "-" ? "" : style) + (index >= 32 ? "E" : "C");
    text += "PS name for " + style + " style: '" + (index < names.size() ? names[index] : names[0]) + "'\n";
  }
  return text;
}

TEST(StyleNameTable, NamesAreSplitIntoBaseDescriptorsAndWords) {
  struct Case {
    std::vector<std::string> names;
    std::vector<uint8_t> indexBytes;  // indexes 0 to 3; the others are index 0's
    std::vector<std::string> strings;
  };
  const Case cases[] = {
      // The hyphen lies inside the base: no hyphen word; BoldItalic reuses two words.
      {{"Sample-Roman", "Sample-Bold", "Sample-Italic", "Sample-BoldItalic"},
       {2, 3, 4, 5},
       {"Sample-", "\x06", "\x07", "\x08", "\x07\x08", "Roman", "Bold", "Italic"}},
      // The hyphen behind the base becomes the first word.
      {{"Sample", "Sample-Bold"}, {1, 2, 1, 1}, {"Sample", "\x03\x04", "-", "Bold"}},
      {{"Same"}, {1, 1, 1, 1}, {"Same"}},
  };
  const std::string header = Dump(kolmtest::MinimalFamily(7));
  for (const Case& c : cases) {
    const Parsed parsed = Parse(header + StyleSection(c.names));
    ASSERT_TRUE(parsed.ok) << c.names[0] << ": " << parsed.code;
    const kolm::ByteView fond(parsed.bytes.data(), parsed.bytes.size());
    uint32_t start = 0;
    ASSERT_TRUE(fond.U32(24, start));
    for (size_t index = 0; index < 48; ++index) {
      EXPECT_EQ(fond.data()[start + 10 + index], c.indexBytes[index < 4 ? index : 0]) << c.names[0] << " " << index;
    }
    size_t at = start + 58;
    uint16_t count = 0;
    ASSERT_TRUE(fond.U16(at, count));
    ASSERT_EQ(count, c.strings.size()) << c.names[0];
    at += 2;
    for (const std::string& expected : c.strings) {
      const std::string string(reinterpret_cast<const char*>(fond.data()) + at + 1, fond.data()[at]);
      EXPECT_EQ(string, expected) << c.names[0];
      at += 1 + string.size();
    }
  }
}

TEST(FamilyDumpReader, RefusesWhatItCannotTakeBack) {
  const std::string sound = Dump(kolmtest::SampleFamily());
  const std::string minimal = Dump(kolmtest::MinimalFamily(7));
  const std::string longName(256, 'a');
  struct Case {
    std::string text;
    int32_t code;
    std::string detail;
  };
  const Case cases[] = {
      {Replaced(sound, "Dump format version: 3", "Dump format version: 2"), kolmfamily::kFuseWrongVersion, ""},
      {Replaced(sound, "Dump format version: 3\n", ""), kolmfamily::kFuseWrongVersion, ""},
      {Replaced(sound, "Family ID: 40000", "Family ID: 70000"), kolmfamily::kFuseFamilyID, "70000"},
      {Replaced(sound, "Family ID: 40000", "Family ID: -1"), kolmfamily::kFuseParser, "-1"},
      {Replaced(sound, "Font is monospaced: true", "Font is monospaced: yes"), kolmfamily::kFuseFlags, "yes"},
      {Replaced(sound, "1-point unused width:", "1-point spare width:"), kolmfamily::kFuseBadTag,
       "1-point spare width: 0x0123"},
      {Replaced(sound, "Entry #2:", "Entry #3:"), kolmfamily::kFuseEntryOrder, ""},
      {Replaced(sound, "Entry #2:", "Entry #2"), kolmfamily::kFuseEntryBad, "2"},
      {Replaced(sound, "    Style: BE", "    Style: BX"), kolmfamily::kFuseEntryStyle, "BX"},
      {Replaced(sound, "PS name for B style", "PS name for - style"), kolmfamily::kFuseDuplicateStyles, ""},
      {Replaced(sound, "PS name for B style: 'Kolm Café Bold'\n", ""), kolmfamily::kFuseNot48Names, ""},
      {Replaced(sound, "'Kolm Café Bold'", "Kolm"), kolmfamily::kFuseNameQuotes, ""},
      {Replaced(sound, "'Kolm Café Bold'", "'Other Bold'"), kolmfamily::kFuseNoCommonPrefix, ""},
      {Replaced(sound, "    Width of 0x42:", "    Width of 0x44:"), kolmfamily::kFuseWidthEntry, ""},
      {Replaced(sound, "Kerning for 0x41, 0x42", "Kerning for 0x141, 0x42"), kolmfamily::kFuseKerningFirst, "0x141,"},
      {Replaced(sound, "Kerning for 0x41, 0x42", "Kerning for 0x41, 0x142"), kolmfamily::kFuseKerningSecond, ""},
      {Replaced(sound, "Name for character code 0x41:", "Name for character code 0x41"),
       kolmfamily::kFuseEncodingCode, "0x41"},
      // A name the resource cannot hold: too long, or without a Mac Roman character.
      {Replaced(sound, "'A.alt'", "'" + longName + "'"), kolmfamily::kFuseParser, longName.substr(0, 200)},
      {Replaced(sound, "'A.alt'", "'A\xE4\xB8\x80'"), kolmfamily::kFuseParser, "A\xE4\xB8\x80"},
      {sound + "Glyphs: 3\n", kolmfamily::kFuseBadSection, "Glyphs:"},
      {minimal.substr(0, minimal.find("Entry #1")), kolmfamily::kFuseNoAssociation, ""},
      {minimal + "Name for character code 0x41: 'A'\n", kolmfamily::kFuseEncodingWithoutStyles, ""},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.text);
    EXPECT_FALSE(parsed.ok) << c.code;
    EXPECT_EQ(parsed.code, c.code);
    EXPECT_TRUE(parsed.detail.starts_with(c.detail)) << c.code << ": " << parsed.detail;
    EXPECT_TRUE(parsed.bytes.empty()) << c.code;
  }
}

TEST(FamilyDumpReader, ForgivingForms) {
  const std::string sound = Dump(kolmtest::SampleFamily());
  const std::vector<uint8_t> fond = kolmtest::SampleFamily();
  // Booleans in any case, style letters in any order, the later forms of the ninth value and the
  // international data whatever the version.
  const Parsed same = Parse(Replaced(Replaced(Replaced(sound, "Font is monospaced: true", "Font is monospaced: TRUE"),
                                              "    Style: BE", "    Style: EB"),
                                     "PS name for IOSE style", "PS name for SCOEI style"));
  ASSERT_TRUE(same.ok) << same.code;
  EXPECT_EQ(same.bytes, fond);
  const Parsed later = Parse(Replaced(Replaced(sound, "1-point unused width: 0x0123", "Language code ID: 291"),
                                      "International #1: -5\nInternational #2: 7",
                                      "Offset to embedded 'itl5' data: 0xFFFB0007"));
  ASSERT_TRUE(later.ok) << later.code << later.detail;
  EXPECT_EQ(later.bytes, fond);
}

// The line, from 1, on which needle starts in text.
size_t LineOf(const std::string& text, const std::string& needle) {
  const size_t at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  return 1 + size_t(std::count(text.begin(), text.begin() + std::min(at, text.size()), '\n'));
}

TEST(FamilyDumpReader, FailuresNameTheirLine) {
  const std::string sound = Dump(kolmtest::SampleFamily());
  // Comments over several lines and a continued line before the failure: the line counted is
  // the file's.
  const std::string commented =
      "/* edited\n   by hand */\n" +
      Replaced(Replaced(sound, "Version: ", "Version:\n+ "), "Family ID: 40000", "Family ID: 70000");
  const std::string section = Replaced(commented, "Family ID: 70000", "Family ID: 40000") + "Glyphs: 3\n";
  const std::string twice = Replaced(sound, "PS name for B style", "PS name for - style");
  const std::string tag = Replaced(sound, "1-point unused width:", "1-point spare width:");
  const auto at = [](const std::string& text, const std::string& needle) {
    return "line " + std::to_string(LineOf(text, needle)) + " of the dump";
  };
  const struct {
    std::string text;
    std::string detail;
  } cases[] = {
      {Replaced(sound, "Family ID: 40000", "Family ID: 70000"), "70000, " + at(sound, "Family ID:")},
      {commented, "70000, " + at(commented, "Family ID:")},
      {section, "Glyphs:, " + at(section, "Glyphs:")},
      // The line that names an index a second time, not where the section ends.
      {twice, at(twice, "PS name for - style: 'Kolm Café Bold'")},
      // The text where a label was expected, to the end of its line.
      {tag, "1-point spare width: 0x0123  , " + at(tag, "1-point spare")},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.detail, c.detail);
  }
}

TEST(FamilyDumpWriter, TablesThatDoNotFitFailTheResource) {
  const std::vector<uint8_t> sound = kolmtest::SampleFamily();
  struct Case {
    std::vector<uint8_t> fond;
    int32_t code;
  };
  auto cut = [&](size_t length) { return std::vector<uint8_t>(sound.begin(), sound.begin() + length); };
  auto withWord = [&](size_t at, uint16_t value) {
    std::vector<uint8_t> fond = sound;
    fond[at] = uint8_t(value >> 8);
    fond[at + 1] = uint8_t(value);
    return fond;
  };
  const Case cases[] = {
      {cut(51), kolmfamily::kReadBadTable},
      {cut(60), kolmfamily::kReadBadTable},
      {withWord(52, 0x8000), kolmfamily::kReadBadTable},  // a negative association count
      {withWord(52, 0x7FFF), kolmfamily::kReadBadTable},
      {cut(100), kolmfamily::kReadNoFamily},              // inside the style mapping table
      {cut(sound.size() - 1), kolmfamily::kReadNoFamily},  // the last kerning pair cut
      {withWord(24, 0xFFFF), kolmfamily::kReadNoFamily},   // the style mapping offset far out
      {withWord(4, 0x0044), kolmfamily::kReadNoFamily},    // the first character above the last
  };
  for (const Case& c : cases) {
    int32_t code = 0;
    Dump(c.fond, &code);
    EXPECT_EQ(code, c.code) << c.fond.size();
  }
}

}  // namespace
