// End-to-end tests of the 'OS/2' dump and fuse: the built kolmxml run on fonts made in code and on
// copies of the test fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;

using kolmtest::CopyTestFont;
using kolmtest::ReadText;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;

// Big-endian read of four bytes, as sfnt files store numbers. The first three bytes are widened to
// uint32_t before shifting, because a plain byte promotes to a signed int and a top byte of 0x80
// or more would run into the sign bit. The caller guarantees that at + 3 lies inside the vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// The bytes of a single font's 'OS/2' table (empty when it has none).
std::vector<uint8_t> OS2Bytes(const std::string& path) {
  std::vector<uint8_t> font = kolmtest::ReadFile(path);
  if (font.size() < 12) return {};
  // The table count sits in bytes 4 and 5 of the 12-byte sfnt header. The directory follows with
  // 16 bytes per table: tag, checksum, offset, length. Entry 2, for example, starts at 12 + 32 =
  // 44.
  uint32_t count = uint32_t{font[4]} << 8 | font[5];
  for (uint32_t i = 0; i < count; ++i) {
    size_t entry = 12 + 16 * i;
    if (std::string(font.begin() + entry, font.begin() + entry + 4) != "OS/2") continue;
    // The offset counts from the start of the file, so it indexes the font bytes directly. The
    // returned copy has the length from the directory, without the padding that may follow a
    // table, which lets callers compare both size and content with one equality check.
    uint32_t offset = U32(font, entry + 8), length = U32(font, entry + 12);
    return std::vector<uint8_t>(font.begin() + offset, font.begin() + offset + length);
  }
  return {};
}

// An 'OS/2' table of the given version and length whose every byte carries something: all bit
// words (reserved bits, Unicode ranges 91-127 and fsSelection 7-15 included) are scrambled. The
// width class stays a named one and the vendor is "B&H ".
std::vector<uint8_t> ScrambledOS2(uint16_t version, size_t length, uint32_t seed) {
  // The length must be at least 62, since the vendor goes into bytes 58 to 61 whatever the
  // version.
  std::vector<uint8_t> table(length);
  for (uint8_t& byte : table) {
    // A linear congruential generator on wrapping 32-bit arithmetic: the same seed gives the same
    // table on each run and platform, so a failing seed can be replayed. The byte is taken from
    // bits 16 to 23 because the low bits of such a generator repeat after short periods.
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  table[0] = static_cast<uint8_t>(version >> 8);
  table[1] = static_cast<uint8_t>(version);
  // A scrambled width class would mostly fall outside 1 to 9, and the fuse refuses such a number,
  // so the round trips need this field pinned.
  table[6] = 0;
  table[7] = 3;  // Condensed
  const char vendor[] = "B&H ";
  // The array holds five characters with its terminator, but just four are copied. The ampersand
  // makes the dump escape the vendor as "B&amp;H ", and the trailing space shows whether blanks
  // survive.
  for (size_t i = 0; i < 4; ++i) table[58 + i] = static_cast<uint8_t>(vendor[i]);
  return table;
}

// Writes a small font holding the given table plus 'head' and 'maxp', and returns its full path.
// Using a name again in the same folder replaces the earlier font; the round-trip test depends on
// that.
std::string MakeFont(const kolmtest::ScratchDir& folder, const std::string& name,
                     const std::vector<uint8_t>& os2) {
  std::string path = folder.File(name);
  EXPECT_TRUE(kolmtest::WriteFile(
      path, kolmtest::BuildSfnt({{Tag("OS/2"), os2},
                                 {Tag("head"), kolmtest::HeadTable(1000)},
                                 {Tag("maxp"), kolmtest::MaxpTable(1)}})));
  return path;
}

// A version-2 table with the values the checks below look for.
std::vector<uint8_t> Version2Table() {
  // The field widths add up to the offsets used elsewhere: fsType at 8, PANOSE at 32, Unicode
  // ranges at 42, vendor at 58, fsSelection at 62, typo metrics at 68, code pages at 78, version-2
  // fields at 86, end at 96. Inserting or widening a field here shifts the cuts at 68 and 86 and
  // the byte indexes checked after a fuse.
  return BigEndian()
      .U16(2).U16(500).U16(400).U16(5).U16(0x0104)         // version .. fsType
      .Zeros(20).U16(0).Zeros(10)                           // metrics, family class, PANOSE
      .U32(0x80000001).U32(0).U32(0).U32(0)                 // Unicode ranges
      .Bytes("B&H ").U16(0x0040).U16(0x20).U16(0xF000)      // vendor .. last char
      .U16(800).U16(0xFF38).U16(90).U16(1000).U16(200)      // typo and win metrics
      .U32(0x20000001).U32(0)                               // code pages
      .U16(500).U16(700).U16(0).U16(0x20).U16(2);           // version-2 fields
}

// Stores the text byte for byte in the scratch folder. The tests then pass the bare name to -d, as
// kolmxml resolves relative names in that folder.
void WriteDocument(const kolmtest::ScratchDir& folder, const std::string& name,
                   const std::string& text) {
  kolmtest::WriteFile(folder.File(name), std::vector<uint8_t>(text.begin(), text.end()));
}

// The dump of a font whose table is the given one, for the fuse cases to edit.
std::string DumpOf(const kolmtest::ScratchDir& folder, const std::vector<uint8_t>& table) {
  // The font has its own name so that making a dump cannot replace the "f.ttf" that a test fuses
  // into. Without -o the document arrives on standard output, which is what gets returned.
  std::string font = MakeFont(folder, "dumped.ttf", table);
  RunResult run = RunKolmxml(folder, {"-t", "OS/2", font});
  // EXPECT rather than ASSERT, because a fatal gtest assertion can stand only in a function
  // returning void.
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// The first table of Version2Table cut to a version-1 table.
std::vector<uint8_t> Version1Table() {
  std::vector<uint8_t> table = Version2Table();
  // Byte 86 is where the version-2 fields start, so the cut drops sxHeight and the four fields
  // after it. The high byte of the version is already zero, so setting the low byte is enough.
  table.resize(86);
  table[1] = 1;
  return table;
}

// Changes the first occurrence only. A pattern that is absent fails the test and leaves the text
// as it was, so a change in the dump's wording is reported here and not just as a puzzling fuse
// result. The text is taken by value, which lets one dump serve many edits.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The line of the document on which text first stands.
int LineOf(const std::string& document, const std::string& text) {
  size_t at = document.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  return 1 + static_cast<int>(std::count(document.begin(), document.begin() + long(at), '\n'));
}

TEST(KolmxmlOS2Table, Version2DumpShowsEveryPart) {
  kolmtest::ScratchDir folder;
  std::string font = MakeFont(folder, "v2.ttf", Version2Table());
  RunResult run = RunKolmxml(folder, {"-t", "OS/2", font});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& out = run.out;
  // Several entries span lines, which pins order and nesting as well as values. Signed fields come
  // out in decimal, so the stored 0xFF38 reads -200, while character indexes are four hexadecimal
  // digits. Clear fsType bits appear as FALSE, but in unicodeRange bit 31 directly follows bit 0:
  // the clear bits between them are left out.
  for (const char* expected : {
           "<!-- Microsoft version 2 'OS/2' data -->\n<OS_2Table version=\"2\">\n",
           "\t<xAvgCharWidth value=\"500\" />\n",
           "\t<usWeightClass value=\"Normal\" />\n",
           "\t<usWidthClass value=\"Medium\" />\n",
           "\t<fsType>\n\t\t<bit0_Reserved value=\"FALSE\" />\n"
           "\t\t<bit1_RestrictedLicense value=\"FALSE\" />\n"
           "\t\t<bit2_PreviewAndPrint value=\"TRUE\" />\n\t\t<bit3_Editable value=\"FALSE\" />\n"
           "\t\t<bit8_NoSubsetting value=\"TRUE\" />\n"
           "\t\t<bit9_BitmapEmbedOnly value=\"FALSE\" />\n\t</fsType>\n",
           "\t<unicodeRange>\n\t\t<bit0_BasicLatin value=\"TRUE\" />\n"
           "\t\t<bit31_GeneralPunctuation value=\"TRUE\" />\n\t</unicodeRange>\n",
           "\t\t<vendorID value=\"B&amp;H \" />\n",
           "\t\t<bit6_Regular value=\"TRUE\" />\n\t</fsSelection>\n",
           "\t<usFirstCharIndex value=\"0020\" />\n\t<usLastCharIndex value=\"F000\" />\n",
           "\t<OS2_Table_version_1>\n\t\t<sTypoAscender value=\"800\" />\n"
           "\t\t<sTypoDescender value=\"-200\" />\n",
           "\t\t<codepage>\n\t\t\t<bit0_1252 value=\"TRUE\" />\n"
           "\t\t\t<bit29_MacRoman value=\"TRUE\" />\n\t\t</codepage>\n",
           "\t\t<OS2_Table_version_2>\n\t\t\t<sxHeight value=\"500\" />\n",
           "\t\t\t<usBreakChar value=\"0020\" />\n\t\t\t<usMaxContext value=\"2\" />\n"
           "\t\t</OS2_Table_version_2>\n\t</OS2_Table_version_1>\n</OS_2Table>\n\n",
       }) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected;
  }
  // Reserved bits that are clear are not written.
  EXPECT_EQ(out.find("_Reserved value=\"TRUE\""), std::string::npos);
}

TEST(KolmxmlOS2Table, DocumentTypeDefinitionIsExact) {
  kolmtest::ScratchDir folder;
  std::string font = MakeFont(folder, "v2.ttf", Version2Table());
  RunResult run = RunKolmxml(folder, {"-t", "OS/2", font});
  ASSERT_EQ(run.status, 0) << run.err;
  size_t begin = run.out.find("<!DOCTYPE OS_2Table [\n");
  size_t end = run.out.find("]>\n\n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The added 4 takes in the closing "]>" and its two newlines, so the measured size covers the
  // definition from its first character through the blank line after it.
  std::string dtd = run.out.substr(begin, end + 4 - begin);
  // The byte count catches changes between the fragments checked below. A deliberate change to the
  // definition needs a new count here.
  EXPECT_EQ(dtd.size(), 22352u);
  for (const char* expected : {
           "<!ELEMENT OS_2Table (xAvgCharWidth, \n\t\tusWeightClass, \n",
           "\t\t(OS2_Table_version_1?))>\n<!ATTLIST OS_2Table version CDATA #REQUIRED >\n"
           "<!ELEMENT xAvgCharWidth EMPTY>\n<!ATTLIST xAvgCharWidth value CDATA #REQUIRED>\n"
           "<!ELEMENT usWeightClass EMPTY>\n<!ATTLIST usWeightClass value CDATA #REQUIRED >\n",
           "<!ELEMENT fsType (bit0_Reserved, \n\t\tbit1_RestrictedLicense, \n",
           "\t\t(bit4_Reserved?), \n",
           "\t\t(bit30_GreekExtended?), \n\t\t(bit31_GeneralPunctuation?),\n",
           "\t\t(bit89_MathAlphanumeric?),\n\t\t(bit90_PrivateUseAreaPlane15_16?) )>\n",
           "<!ELEMENT sFamilyClass EMPTY>\n<!ATTLIST sFamilyClass value CDATA #REQUIRED >\n",
           "<!ELEMENT codepage ((bit0_1252?), \n",
           "<!ELEMENT bit15_Reserved EMPTY>\n<!ATTLIST bit15_Reserved value CDATA #REQUIRED >\n"
           "]>\n\n",
       }) {
    EXPECT_NE(dtd.find(expected), std::string::npos) << expected;
  }
  // The document, DTD included, is well formed: it fuses back.
  WriteDocument(folder, "v2.xml", run.out);
  RunResult fuse = RunKolmxml(folder, {"-t", "OS/2", "-d", "v2.xml", font});
  EXPECT_EQ(fuse.status, 0) << fuse.err;
}

TEST(KolmxmlOS2Table, CommentsAndVersionGroupsFollowTheLength) {
  struct Case {
    uint16_t version;
    size_t length;
    const char* comment;  // null: none
    bool version1;
    bool version2;
  };
  // The comment is chosen by length: version 0 with 86 bytes is announced as version 1, and
  // version 3 with 96 bytes as version 2. The root keeps the stored version number. The groups
  // depend on both: 78 bytes of version 0 still give a version-1 group, whereas 86 bytes of
  // version 0 give none.
  const Case cases[] = {
      {0, 68, "<!-- Quorlin-only 'OS/2' data -->\n", false, false},
      {0, 78, "<!-- Microsoft version 0 'OS/2' data -->\n", true, false},
      {0, 86, "<!-- Microsoft version 1 'OS/2' data -->\n", false, false},
      {1, 86, "<!-- Microsoft version 1 'OS/2' data -->\n", true, false},
      {3, 96, "<!-- Microsoft version 2 'OS/2' data -->\n", true, true},
      {5, 100, nullptr, true, true},
  };
  kolmtest::ScratchDir folder;
  for (const Case& c : cases) {
    std::string font = MakeFont(folder, "f.ttf", ScrambledOS2(c.version, c.length, 7));
    RunResult run = RunKolmxml(folder, {"-t", "OS/2", font});
    std::string where = "version " + std::to_string(c.version) + ", " + std::to_string(c.length);
    ASSERT_EQ(run.status, 0) << where << run.err;
    // Compares two truths, so a comment that should be missing fails as surely as one that should
    // be there. This is what checks the version-5 case, whose expected comment is null.
    EXPECT_EQ(run.out.find("<!-- Quorlin") != std::string::npos ||
                  run.out.find("<!-- Microsoft") != std::string::npos,
              c.comment != nullptr) << where;
    if (c.comment) {
      EXPECT_NE(run.out.find(c.comment), std::string::npos) << where;
    }
    std::string root = "<OS_2Table version=\"" + std::to_string(c.version) + "\">\n";
    EXPECT_NE(run.out.find(root), std::string::npos) << where;
    EXPECT_EQ(run.out.find("<OS2_Table_version_1>") != std::string::npos, c.version1) << where;
    EXPECT_EQ(run.out.find("<OS2_Table_version_2>") != std::string::npos, c.version2) << where;
    // The optical size fields belong to version 5 alone, so their presence must follow the stored
    // version.
    EXPECT_EQ(run.out.find("<usLowerOpticalPointSize") != std::string::npos, c.version == 5)
        << where;
  }
}

// Every form a table can have is dumped and fused back to the same bytes.
TEST(KolmxmlOS2Table, EveryVersionRoundTripsByteForByte) {
  // Seven forms with two rounds each use seeds 1 to 14. The seed is advanced as the table is
  // built, which is why the failure text names seed - 1.
  const struct {
    uint16_t version;
    size_t length;
  } forms[] = {{0, 68}, {0, 78}, {1, 86}, {2, 96}, {3, 96}, {4, 96}, {5, 100}};
  kolmtest::ScratchDir folder;
  uint32_t seed = 1;
  for (const auto& form : forms) {
    for (int round = 0; round < 2; ++round) {
      std::vector<uint8_t> table = ScrambledOS2(form.version, form.length, seed++);
      std::string font = MakeFont(folder, "f.ttf", table);
      std::string where = "version " + std::to_string(form.version) + " seed " +
                          std::to_string(seed - 1);
      // The dump must be written before the font is replaced below, since afterwards f.xml is the
      // sole source of the original bytes for the fuse.
      RunResult dump = RunKolmxml(folder, {"-t", "OS/2", "-o", "f.xml", font});
      ASSERT_EQ(dump.status, 0) << where << dump.err;
      // Start from a font whose table differs, so that the fuse must write every byte.
      MakeFont(folder, "f.ttf", ScrambledOS2(4, 96, 99));
      RunResult fuse = RunKolmxml(folder, {"-t", "OS/2", "-d", "f.xml", font});
      ASSERT_EQ(fuse.status, 0) << where << fuse.err;
      EXPECT_EQ(OS2Bytes(font), table) << where;
    }
  }
}

TEST(KolmxmlOS2Table, TestFontsRoundTrip) {
  kolmtest::ScratchDir folder;
  size_t fonts = 0;
  // The fuse writes into the font it is given, so it works on a copy and the shared test font
  // stays unchanged. The extension filter keeps to single fonts, the kind OS2Bytes can read.
  for (const std::string& name : kolmtest::TestFontNames({".ttf", ".otf"})) {
    std::string font = CopyTestFont(folder, name);
    std::vector<uint8_t> before = OS2Bytes(font);
    // A font without the table has nothing to compare, so it is passed over and not counted.
    if (before.empty()) continue;
    RunResult dump = RunKolmxml(folder, {"-t", "OS/2", "-o", "t.xml", font});
    ASSERT_EQ(dump.status, 0) << font << dump.err;
    RunResult fuse = RunKolmxml(folder, {"-t", "OS/2", "-d", "t.xml", font});
    ASSERT_EQ(fuse.status, 0) << font << fuse.err;
    EXPECT_EQ(OS2Bytes(font), before) << font;
    ++fonts;
  }
  // Guards against a pass that tested nothing, for instance when the font folder is empty or the
  // fonts lack the table.
  EXPECT_GT(fonts, 20u);
}

TEST(KolmxmlOS2Table, DocumentWithoutVersionGroupsStoresTheShortForm) {
  kolmtest::ScratchDir folder;
  std::vector<uint8_t> shortTable = Version2Table();
  // 68 bytes end just after the last character index, before the typo metrics, so the dump has no
  // version groups. The target font below starts with a 96-byte table, which shows that the fuse
  // shrinks the table and keeps none of the old tail.
  shortTable.resize(68);
  shortTable[1] = 0;
  std::string document = DumpOf(folder, shortTable);
  ASSERT_EQ(document.find("<OS2_Table_version_1>"), std::string::npos);
  // A negative number tests the signed field: -2 is stored as 0xFFFE. The 255 below is the largest
  // value a PANOSE byte holds; weight is the third of those bytes, at 32 + 2 = 34.
  document = Replace(document, "<xAvgCharWidth value=\"500\"", "<xAvgCharWidth value=\"-2\"");
  document = Replace(document, "<weight value=\"0\"", "<weight value=\"255\"");
  std::string font = MakeFont(folder, "f.ttf", Version2Table());
  WriteDocument(folder, "short.xml", document);
  RunResult run = RunKolmxml(folder, {"-t", "OS/2", "-d", "short.xml", font});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<uint8_t> table = OS2Bytes(font);
  ASSERT_EQ(table.size(), 68u);
  EXPECT_EQ(table[0] << 8 | table[1], 0);
  EXPECT_EQ(table[2] << 8 | table[3], 0xFFFE);
  EXPECT_EQ(table[7], 5);
  EXPECT_EQ(table[34], 255);
}

TEST(KolmxmlOS2Table, FuseReadsNamesAndBits) {
  kolmtest::ScratchDir folder;
  std::string document = DumpOf(folder, Version1Table());
  // Both the element name and the class name change case here, and the fuse must accept them; Bold
  // is stored as 700.
  document = Replace(document, "<usWeightClass value=\"Normal\" />", "<USWEIGHTCLASS value=\"bold\" />");
  document = Replace(document, "<bit1_RestrictedLicense value=\"FALSE\"", "<bit1_RestrictedLicense value=\"TRUE\"");
  document = Replace(document, "<bit2_PreviewAndPrint value=\"TRUE\"", "<bit2_PreviewAndPrint value=\"true\"");
  // The search text stops before the closing " />", so what remains of the original element closes
  // the inserted bit 4. Reserved bits that are clear do not appear in this part of the dump, so
  // the element has to be added, not edited.
  document = Replace(document, "<bit3_Editable value=\"FALSE\"", "<bit3_Editable value=\"True\" />"
                                                                 "<bit4_Reserved value=\"true\"");
  document = Replace(document, "<bit8_NoSubsetting value=\"TRUE\"", "<bit8_NoSubsetting value=\"FALSE\"");
  document = Replace(document, "<bit9_BitmapEmbedOnly value=\"FALSE\"", "<bit9_BitmapEmbedOnly value=\"false\"");
  document = Replace(document, "</fsSelection>", "<bit9_Reserved value=\"TRUE\" /></fsSelection>");
  document = Replace(document, "</unicodeRange>", "<bit127_Reserved value=\"TRUE\" /></unicodeRange>");
  document = Replace(document, "<sTypoAscender value=\"800\"", "<sTypoAscender value=\"-3\"");
  std::string font = MakeFont(folder, "f.ttf", Version2Table());
  WriteDocument(folder, "bits.xml", document);
  RunResult run = RunKolmxml(folder, {"-t", "OS/2", "-d", "bits.xml", font});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<uint8_t> table = OS2Bytes(font);
  ASSERT_EQ(table.size(), 86u);
  EXPECT_EQ(table[1], 1);                           // version 1
  EXPECT_EQ(table[4] << 8 | table[5], 700);         // bold
  EXPECT_EQ(table[6] << 8 | table[7], 5);           // Medium
  // Bits 1, 2, 3 and 4 give 2 + 4 + 8 + 16 = 0x1E. The dumped value was 0x0104, so bit 2 stays and
  // bit 8 has been cleared.
  EXPECT_EQ(table[8] << 8 | table[9], 0x001E);      // bits 1-4; FALSE and false leave 8 and 9
  EXPECT_EQ(table[62] << 8 | table[63], 0x0240);    // Regular, and fsSelection bit 9
  // The four range words start at byte 42. Bit 127 belongs to the last one, at 42 + 12 = 54, where
  // it is bit 127 - 96 = 31.
  EXPECT_EQ(U32(table, 54), 0x80000000u);           // Unicode range bit 127
  EXPECT_EQ(table[68] << 8 | table[69], 0xFFFD);
}

// Every element of the document is checked before any is read: a value outside its field, an
// element left out, given twice or where its group has none is refused with its line, and the
// font is left as it was.
TEST(KolmxmlOS2Table, FailedElementsStoreNothing) {
  kolmtest::ScratchDir folder;
  // Two dumps are needed because sxHeight exists only in the version-2 group; the other cases edit
  // the shorter document.
  const std::string v1 = DumpOf(folder, Version1Table());
  const std::string v2 = DumpOf(folder, Version2Table());
  const std::string classes =
      "one of UltraCondensed, ExtraCondensed, Condensed, SemiCondensed, Medium, SemiExpanded, "
      "Expanded, ExtraExpanded, UltraExpanded, or an integer from 1 to 9";
  struct Case {
    std::string document;
    // The first occurrence counts, so a duplicate is given another value than the original to tell
    // them apart. The definition at the top of the dump does not interfere, as its declarations
    // begin with "<!ELEMENT" or "<!ATTLIST", not with the element's own tag.
    std::string at;  // the text on the refused line
    std::string message;
  };
  // A missing element is expected on the line of its parent, since it has no line itself. For a
  // duplicate, the first element's line can be taken from the unedited dump because the insertion
  // comes after it. The bit4_Reserved cases show that names are checked per group: fsType accepts
  // it, the root and fsSelection do not.
  const Case cases[] = {
      {Replace(v1, "<usWidthClass value=\"Medium\"", "<usWidthClass value=\"65536\""),
       "<usWidthClass", "An error occurred when parsing XML data. (line %: usWidthClass value=\"65536\": " + classes + ")"},
      {Replace(v1, "<usWidthClass value=\"Medium\"", "<usWidthClass value=\"0\""),
       "<usWidthClass", "An error occurred when parsing XML data. (line %: usWidthClass value=\"0\": " + classes + ")"},
      {Replace(v1, "<xAvgCharWidth value=\"500\"", "<xAvgCharWidth value=\"70000\""),
       "<xAvgCharWidth", "An error occurred when parsing XML data. (line %: xAvgCharWidth value=\"70000\": an integer from -32768 to 32767)"},
      {Replace(v1, "<weight value=\"0\"", "<weight value=\"300\""),
       "<weight", "An error occurred when parsing XML data. (line %: weight value=\"300\": an integer from 0 to 255)"},
      {Replace(v1, "<usFirstCharIndex value=\"0020\"", "<usFirstCharIndex value=\"0x10000\""),
       "<usFirstCharIndex", "An error occurred when parsing XML data. (line %: usFirstCharIndex value=\"0x10000\": a hexadecimal number from 0 to FFFF)"},
      {Replace(v1, "<usWeightClass value=\"Normal\"", "<usWeightClass value=\"heavy\""),
       "<usWeightClass", "An error occurred when parsing XML data. (line %: usWeightClass value=\"heavy\": one of Thin, ExtraLight, Light, Normal, Medium, SemiBold, Bold, ExtraBold, Black, or an integer from 0 to 65535)"},
      {Replace(v1, "\t<fsType>", "\t<bit4_Reserved value=\"TRUE\" />\n\t<fsType>"),
       "<bit4_Reserved", "A bad token occurred in XML data. (line %: bit4_Reserved is no element of OS_2Table)"},
      {Replace(v1, "</fsSelection>", "<bit4_Reserved value=\"TRUE\" /></fsSelection>"),
       "<bit4_Reserved", "A bad token occurred in XML data. (line %: bit4_Reserved is no element of fsSelection)"},
      {Replace(v1, "<bit1_RestrictedLicense value=\"FALSE\" />", "<bit1_RestrictedLicense />"),
       "<bit1_RestrictedLicense", "An error occurred when parsing XML data. (line %: bit1_RestrictedLicense lacks value (TRUE or FALSE))"},
      {Replace(v2, "<sxHeight value=\"500\" />", "<sxHeight />"),
       "<sxHeight", "An error occurred when parsing XML data. (line %: sxHeight lacks value (an integer from -32768 to 32767))"},
      {Replace(v1, "\t<fsType>", "\t<mystery value=\"1\" />\n\t<fsType>"),
       "<mystery", "A bad token occurred in XML data. (line %: mystery is no element of OS_2Table)"},
      {Replace(v1, "\t<fsType>", "\t<xAvgCharWidth value=\"1\" />\n\t<fsType>"),
       "<xAvgCharWidth value=\"1\"", "An error occurred when parsing XML data. (line %: a second xAvgCharWidth in OS_2Table; the first is on line " + std::to_string(LineOf(v1, "<xAvgCharWidth")) + ")"},
      {Replace(v1, "</fsSelection>", "<bit6_Regular value=\"FALSE\" /></fsSelection>"),
       "<bit6_Regular value=\"FALSE\"", "An error occurred when parsing XML data. (line %: a second bit6_Regular in fsSelection; the first is on line " + std::to_string(LineOf(v1, "<bit6_Regular")) + ")"},
      {Replace(v1, "\t<xAvgCharWidth value=\"500\" />\n", ""),
       "<OS_2Table", "An error occurred when parsing XML data. (line %: OS_2Table lacks its xAvgCharWidth)"},
      {Replace(v1, "<xHeight value=\"0\" />", ""),
       "<PANOSE", "An error occurred when parsing XML data. (line %: PANOSE lacks its xHeight)"},
      {Replace(v1, "\t<fsType>", "\t<sTypoAscender value=\"-3\" />\n\t<fsType>"),
       "<sTypoAscender value=\"-3\"", "A bad token occurred in XML data. (line %: sTypoAscender is no element of OS_2Table)"},
      {Replace(v1, "<vendorID value=\"B&amp;H \"", "<vendorID value=\"GOOGLE\""),
       "<vendorID", "An error occurred when parsing XML data. (line %: vendorID value=\"GOOGLE\": four characters of printable ASCII, or 0x and eight hexadecimal digits)"},
      {Replace(v1, "<OS_2Table version=\"1\"", "<OS_2Table version=\"6\""),
       "<OS_2Table", "An error occurred when parsing XML data. (line %: OS_2Table version=\"6\": an integer from 0 to 5)"},
  };
  std::string font = MakeFont(folder, "f.ttf", Version2Table());
  // The whole file is kept, not just the table, so a refused document may not even rewrite the
  // header or another table. One font serves all cases because each must leave it unchanged.
  std::vector<uint8_t> before = kolmtest::ReadFile(font);
  for (const auto& c : cases) {
    WriteDocument(folder, "bad.xml", c.document);
    std::string message = c.message;
    // The percent sign in the expected message stands for the line number, which is worked out
    // from the edited document because an inserted line moves what follows it.
    message.replace(message.find('%'), 1, std::to_string(LineOf(c.document, c.at)));
    RunResult run = RunKolmxml(folder, {"-t", "OS/2", "-d", "bad.xml", font});
    EXPECT_EQ(run.status, 1) << message;
    // The newline after the message makes the match end there, so extra text behind the closing
    // parenthesis would fail.
    EXPECT_NE(run.err.find("##### ERROR:  " + message + "\n"), std::string::npos) << message << "\n" << run.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << message;
  }
}

TEST(KolmxmlOS2Table, RefusedDocumentsAndTables) {
  kolmtest::ScratchDir folder;
  const std::string v1 = DumpOf(folder, Version1Table());
  std::string font = MakeFont(folder, "f.ttf", Version2Table());
  std::vector<uint8_t> before = kolmtest::ReadFile(font);
  // The root says version 2, but the document has no version-2 group.
  WriteDocument(folder, "mixed.xml", Replace(v1, "<OS_2Table version=\"1\">", "<OS_2Table version=\"2\">"));
  RunResult mixed = RunKolmxml(folder, {"-t", "OS/2", "-d", "mixed.xml", font});
  EXPECT_EQ(mixed.status, 1);
  // The line can be looked up in the unedited dump, because changing the version digit adds no
  // line.
  EXPECT_NE(mixed.err.find("(line " + std::to_string(LineOf(v1, "<OS_2Table")) +
                           ": OS_2Table version=\"2\": not the version of its version groups)"),
            std::string::npos) << mixed.err;
  // The fsType element is never closed, so the document is not well formed and the XML parser
  // stops it before the element checks. That is why other messages are expected than for the
  // refused elements.
  WriteDocument(folder, "broken.xml", "<OS_2Table version=\"1\"><fsType></OS_2Table>");
  RunResult broken = RunKolmxml(folder, {"-t", "OS/2", "-d", "broken.xml", font});
  EXPECT_EQ(broken.status, 1);
  EXPECT_NE(broken.err.find("Parse error ("), std::string::npos) << broken.err;
  EXPECT_NE(broken.err.find("##### ERROR: XML parse failed!\n##### ERROR:  The system XML parser "
                            "could not parse the data file. (line 1: "),
            std::string::npos) << broken.err;
  // An empty root would store a table that no dump can read back.
  WriteDocument(folder, "empty.xml", "<OS_2Table></OS_2Table>");
  RunResult empty = RunKolmxml(folder, {"-t", "OS/2", "-d", "empty.xml", font});
  EXPECT_EQ(empty.status, 1);
  EXPECT_NE(empty.err.find("(line 1: OS_2Table lacks version (an integer from 0 to 5))"),
            std::string::npos) << empty.err;
  EXPECT_EQ(kolmtest::ReadFile(font), before);

  // A table shorter than its version's fields.
  std::string shortFont = MakeFont(folder, "short.ttf", ScrambledOS2(2, 86, 5));
  // A version-2 table needs 96 bytes and this one has 86, so here the dump is what fails, with no
  // document involved.
  RunResult tooShort = RunKolmxml(folder, {"-t", "OS/2", shortFont});
  EXPECT_EQ(tooShort.status, 1);
  EXPECT_NE(tooShort.err.find("There were too few data in the table"), std::string::npos);
}

// Tables real fonts have that text cannot show plainly: vendor bytes that are no four characters
// of printable ASCII, and a version-0 table longer than its version's fields. (A width class
// without a name is dumped as its number, which the fuse refuses: FailedElementsStoreNothing.)
TEST(KolmxmlOS2Table, UnusualTablesRoundTripByteForByte) {
  // Takes the table by value and returns the changed copy, so each case starts from a fresh one.
  // The bytes overwrite and do not insert: they must fit inside the table, and its length stays
  // the same.
  auto withBytes = [](std::vector<uint8_t> table, size_t at, std::vector<uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), table.begin() + static_cast<long>(at));
    return table;
  };
  // One byte outside printable ASCII turns the whole vendor into hexadecimal, in file order: 01 FF
  // 'A' 'B' becomes 0x01FF4142. Zeros count as such bytes even at the end, so they are not lost as
  // padding would be. The version-0 tables have bytes past the fields of their version, and those
  // must survive the trip too.
  const struct {
    const char* what;
    std::vector<uint8_t> table;
    const char* shown;  // in the dump
  } cases[] = {
      {"vendor 01 FF", withBytes(Version2Table(), 58, {0x01, 0xFF, 'A', 'B'}),
       "<vendorID value=\"0x01FF4142\" />"},
      {"vendor text after a zero", withBytes(Version2Table(), 58, {'A', 0, 'B', 0}),
       "<vendorID value=\"0x41004200\" />"},
      {"vendor ending in zeros", withBytes(Version2Table(), 58, {'A', 'B', 0, 0}),
       "<vendorID value=\"0x41420000\" />"},
      {"vendor FF", withBytes(Version2Table(), 58, {0xFF, 'A', 'B', ' '}),
       "<vendorID value=\"0xFF414220\" />"},
      {"version 0, 96 bytes", ScrambledOS2(0, 96, 7), "<OS_2Table version=\"0\">"},
      {"version 0, 86 bytes", ScrambledOS2(0, 86, 8), "<OS_2Table version=\"0\">"},
  };
  for (const auto& c : cases) {
    kolmtest::ScratchDir folder;
    std::string font = MakeFont(folder, "f.ttf", c.table);
    RunResult dump = RunKolmxml(folder, {"-t", "OS/2", "-o", "f.xml", font});
    ASSERT_EQ(dump.status, 0) << c.what << dump.err;
    // With -o the document goes to a file, so it is read from there. Checking the shown form first
    // separates a wrong dump from a wrong fuse.
    EXPECT_NE(ReadText(folder.File("f.xml")).find(c.shown), std::string::npos) << c.what;
    RunResult fuse = RunKolmxml(folder, {"-t", "OS/2", "-d", "f.xml", font});
    ASSERT_EQ(fuse.status, 0) << c.what << fuse.err;
    // Unlike the other round trips, the fuse here goes into the font that was dumped, so this
    // shows that the bytes come back unchanged, not that each was rewritten.
    EXPECT_EQ(OS2Bytes(font), c.table) << c.what;
  }
}

}  // namespace
