// End-to-end tests of the header tables ('head', 'bhed', 'hhea', 'vhea', 'maxp') and 'post':
// the built kolmxml dumps and fuses them in fonts made in code and in copies of the test fonts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Kolm.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;
using Bytes = std::vector<uint8_t>;

using kolmtest::CopyTestFont;
using kolmtest::ReadText;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;

// Reads big-endian, the byte order of sfnt files: bytes 00 01 80 00 give 0x00018000. The casts to
// uint32_t come before the shifts because a plain byte promotes to int, where a first byte of 0x80
// or more would be shifted into the sign bit. The index is not checked, so at + 3 must lie inside
// the buffer.
uint32_t U32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// Like U32, big-endian and unchecked. Signed fields come out as their raw bits, so -50 reads as
// 0xFFCE.
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The tables of a single-font file by tag, the 'head' checksum adjustment cleared.
std::map<std::string, Bytes> Tables(const Bytes& font) {
  std::map<std::string, Bytes> tables;
  // The sfnt header keeps its table count at byte 4, and the table directory starts at byte 12
  // with 16 bytes per table: tag, checksum, offset, length. The third entry (i = 2) therefore
  // starts at byte 44, with its offset at 52 and its length at 56.
  uint32_t count = U16(font, 4);
  for (uint32_t i = 0; i < count; ++i) {
    size_t entry = 12 + 16 * i;
    uint32_t offset = U32(font, entry + 8), length = U32(font, entry + 12);
    std::string tag(font.begin() + entry, font.begin() + entry + 4);
    tables[tag] = Bytes(font.begin() + offset, font.begin() + offset + length);
    // The adjustment in bytes 8 to 11 is computed over the whole font, so it changes when any
    // table does. Clearing it lets two versions of a font be compared table by table. A 'head' too
    // short to hold the field is left alone.
    if (tag == "head" && length >= 12)
      std::fill(tables[tag].begin() + 8, tables[tag].begin() + 12, 0);
  }
  return tables;
}

Bytes TableOf(const std::string& fontPath, const std::string& tag) {
  // A tag the font lacks yields empty bytes, because operator[] inserts an empty entry. A missing
  // table therefore shows up as a failed comparison or size check in the caller.
  return Tables(kolmtest::ReadFile(fontPath))[tag];
}

// Replaces the first occurrence of from; the test fails when there is none.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // Only the first match changes, and a dump starts with its DOCTYPE, which names the same
  // attributes. Patterns therefore include the equals sign and quote, as in numGlyphs="7", to
  // reach the element and not its declaration. EXPECT is used since the fatal ASSERT macros need a
  // void function; without a match the text comes back unchanged.
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A 'head' with the fields the tests look at; dates as 64-bit seconds since 1904.
Bytes Head(uint16_t flags, uint16_t macStyle, uint64_t created, uint64_t modified) {
  // Writes the 54 bytes of the table in file order, which fixes the offsets used by the tests:
  // flags at 16, created at 20 to 27, modified at 28 to 35, macStyle at 44. The fixed values
  // include 1.5 as 0x00018000 in 16.16 form, and the negative bounds -50 (0xFFCE) and -200
  // (0xFF38).
  return BigEndian()
      .U32(0x00010000)
      .U32(0x00018000)
      .U32(0x12345678)
      .U32(0x5F0F3CF5)
      .U16(flags)
      .U16(2048)
      .U32(static_cast<uint32_t>(created >> 32))
      .U32(static_cast<uint32_t>(created))
      .U32(static_cast<uint32_t>(modified >> 32))
      .U32(static_cast<uint32_t>(modified))
      .U16(0xFFCE)
      .U16(0xFF38)
      .U16(1000)
      .U16(900)
      .U16(macStyle)
      .U16(9)
      .U16(2)
      .U16(1)
      .U16(0);
}

Bytes MetricsHeader(uint32_t version) {
  // Builds the 36-byte layout that 'hhea' and 'vhea' share, so one builder serves both. The same
  // bits, 0xFFFF, go into the unsigned maximum advance and the signed bearing after it; a dump
  // must show 65535 for the first and -1 for the second, which catches a field read with the wrong
  // sign.
  BigEndian table;
  table.U32(version).U16(800).U16(0xFF38).U16(90).U16(65535).U16(0xFFFF).U16(5).U16(990);
  table.U16(1).U16(0).U16(0).Zeros(8).U16(0).U16(3);
  return table;
}

Bytes PostHeader(uint32_t format) {
  // The 32 bytes that open a 'post' of any format; formats 1.0 and 3.0 consist of nothing else.
  // The italic angle 0xFFF48000 is 16.16 fixed point: -12 from the upper half plus 0.5 from the
  // lower gives -11.5. The underline position 0xFF9C is -100.
  return BigEndian()
      .U32(format)
      .U32(0xFFF48000)
      .U16(0xFF9C)
      .U16(50)
      .U32(1)
      .U32(0)
      .U32(0)
      .U32(0)
      .U32(0);
}

// A format 2.0 'post' naming glyph g with standard index g.
Bytes StandardPost2(uint16_t glyphs) {
  // The glyph count lands at byte 32 and the index of glyph g at 34 + 2 * g. Indices from 258 on
  // refer to strings stored after the array, and none are written here, so glyphs must not exceed
  // 258.
  BigEndian indices;
  indices.U16(glyphs);
  for (uint16_t g = 0; g < glyphs; ++g) indices.U16(g);
  Bytes post = PostHeader(0x00020000);
  post.insert(post.end(), indices.bytes().begin(), indices.bytes().end());
  return post;
}

// Copies the bytes as they are, with no change of encoding; a char above 0x7F keeps its bit
// pattern.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A font of the given tables beside head and maxp.
std::string WriteFont(const kolmtest::ScratchDir& folder, const std::string& name, uint16_t glyphs,
                      std::vector<kolmtest::SfntTable> tables, const Bytes& head = {}) {
  // tables is a copy owned by this function, so appending leaves the caller's list alone. An empty
  // head selects the default one; callers must not pass their own 'head' or 'maxp' in tables, or
  // the font would get two.
  tables.push_back({Tag("head"), head.empty() ? Head(0, 0, 0xB0000000, 0xB0000000) : head});
  tables.push_back({Tag("maxp"), kolmtest::MaxpTable(glyphs)});
  std::string path = folder.File(name);
  EXPECT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt(tables)));
  return path;
}

// Dumps the table and returns the document.
std::string Dump(const kolmtest::ScratchDir& folder, const std::string& font,
                 const std::string& tag) {
  // A good dump exits with 0 and writes nothing to the error stream, so even a warning fails the
  // test. The checks are not fatal: the output is returned either way.
  RunResult run = RunKolmxml(folder, {"-t", tag, font});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out;
}

RunResult Fuse(const kolmtest::ScratchDir& folder, const std::string& font, const std::string& tag,
               const std::string& document) {
  // The document always goes to the same path in the folder, so each call overwrites the one
  // before. The font is changed in place, which is why tests read it again afterwards, and the
  // run's status is left for the caller to check.
  std::string path = folder.File("document.xml");
  kolmtest::WriteFile(path, BytesOf(document));
  return RunKolmxml(folder, {"-t", tag, "-d", path, font});
}

// A fuse that must fail with the message (and leave the font as it was).
void ExpectFuseFails(const kolmtest::ScratchDir& folder, const std::string& font,
                     const std::string& tag, const std::string& document,
                     const std::string& message) {
  // The copy has to be taken before the run. Whole files are compared here, not the output of
  // Tables, so even a rewritten checksum adjustment would count as a change.
  Bytes before = kolmtest::ReadFile(font);
  RunResult run = Fuse(folder, font, tag, document);
  EXPECT_EQ(run.status, 1) << message;
  // Searches for the message anywhere in the error output, so the expected text may be just the
  // beginning of what is printed.
  EXPECT_NE(run.err.find("##### ERROR:  " + message), std::string::npos) << run.err;
  EXPECT_EQ(kolmtest::ReadFile(font), before) << message;
}

constexpr char kParseError[] = "An error occurred when parsing XML data.";
constexpr char kHeadMalformed[] = "The font's 'head' table is malformed.";

// Seconds from 1904-01-01 to 2045-06-30 13:14:15: the upper 32 bits are not zero.
constexpr uint64_t kLateDate = (uint64_t{51681} * 86400) + 13 * 3600 + 14 * 60 + 15;

TEST(KolmxmlHeaderTables, HeadDumpsEveryFieldAndFusesBack) {
  kolmtest::ScratchDir folder;
  // The two dates exercise different parts of the conversion. The late one has 1 in its upper 32
  // bits and fails if only the lower half is used; 86399 is the last second of the first day,
  // 23:59:59 on 01/01/1904.
  std::string font = WriteFont(folder, "f.ttf", 1, {}, Head(0, 0, kLateDate, 86399));
  Bytes original = TableOf(font, "head");
  std::string document = Dump(folder, font, "head");
  // Checks fragments instead of the whole text. The checksum adjustment is matched only up to 0x,
  // because its digits depend on the whole font.
  for (const char* line :
       {"<!DOCTYPE headTable [\n<!ELEMENT headTable EMPTY>\n",
        "<headTable\n\ttableVersion=\"1.0\"\n", "\tfontVersion=\"1.5\"\n\tcheckSumAdjustment=\"0x",
        "\tmagicNumber=\"0x5F0F3CF5\"\n", "\tflags=\"none\"\n\tunitsPerEm=\"2048\"\n",
        "\tcreated=\"06/30/2045 13:14:15\"\n", "\tmodified=\"01/01/1904 23:59:59\"\n",
        "\txMin=\"-50\"\n\tyMin=\"-200\"\n",
        "\tmacStyle=\"normal\"\n\tlowestRecPPEM=\"9\"\n\tfontDirectionHint=\"2\"\n",
        "\tindexToLocFormat=\"1\"\n\tglyphDataFormat=\"0\"\n\t/>\n\n"}) {
    EXPECT_NE(document.find(line), std::string::npos) << line << document;
  }
  // The dumped adjustment and magic number have no effect: a new one is computed on save.
  document = Replace(document, "magicNumber=\"0x5F0F3CF5\"", "magicNumber=\"0x1\"");
  RunResult run = Fuse(folder, font, "head", document);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TableOf(font, "head"), original);
}

// The far ends of the 64-bit date range dump without overflow and fuse back to the same seconds.
TEST(KolmxmlHeaderTables, HeadDatesAtTheEndsOfTheRange) {
  kolmtest::ScratchDir folder;
  // Taken as signed, 1 << 63 is the smallest 64-bit value and its complement the largest. The
  // largest leaves 55807 seconds after whole days, which is 15:30:07; the smallest leaves 30592
  // when rounded down to a day, which is 08:29:52. Rounding towards zero would give a wrong time
  // for dates before 1904.
  std::string font =
      WriteFont(folder, "f.ttf", 1, {}, Head(0, 0, uint64_t{1} << 63, ~(uint64_t{1} << 63)));
  Bytes original = TableOf(font, "head");
  std::string document = Dump(folder, font, "head");
  EXPECT_NE(document.find("\tcreated=\"01/25/-292277022723 08:29:52\"\n"), std::string::npos)
      << document;
  EXPECT_NE(document.find("\tmodified=\"12/04/292277026530 15:30:07\"\n"), std::string::npos)
      << document;
  // Fusing back means the parser must take a minus sign and a twelve-digit year, and reach both
  // limits without overflowing.
  RunResult run = Fuse(folder, font, "head", document);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TableOf(font, "head"), original);
}

TEST(KolmxmlHeaderTables, HeadFuseReadsNamesAndDates) {
  kolmtest::ScratchDir folder;
  // 0x8061 sets bits 0, 5, 6 and 15, and 0x0181 sets bits 0, 7 and 8, so each field mixes bits
  // that have a name in the font format with bits that have none.
  std::string font = WriteFont(folder, "f.ttf", 1, {}, Head(0x8061, 0x0181, 0, 0));
  std::string document = Dump(folder, font, "head");
  // Bits without a name in the font format still show and come back.
  EXPECT_NE(document.find("flags=\"kBaselineIsY0 | kBit5 | kBit6 | kBit15\""), std::string::npos);
  EXPECT_NE(document.find("macStyle=\"bold | bit7 | bit8\""), std::string::npos);
  const std::string flags = "flags=\"kBaselineIsY0 | kBit5 | kBit6 | kBit15\"";
  const std::string created = "created=\"01/01/1904 00:00:00\"";
  constexpr uint64_t kLeapDay2000 = uint64_t{35123} * 86400;  // 02/29/2000 00:00:00
  struct Case {
    std::string from, to;
    size_t offset;  // of a 16-bit field, or 20 for the 64-bit created date
    uint64_t expected;
  };
  // Names match in any case, with or without spaces around them: kBit12 and kBaselineIsY0 give
  // 0x1001, Italic and EXTEND give 0x0042. A date may omit its time, which then is midnight, and
  // 01:02:03 adds 3600 + 120 + 3 = 3723 seconds. The 1903 date is negative, 365 days before the
  // epoch, and must stay the last case because the dump after the loop reads the font that case
  // leaves behind.
  const Case cases[] = {
      {flags, "flags=\"kbaselineisy0|KBIT12\"", 16, 0x1001},
      {flags, "flags=\" kBit3 \"", 16, 0x0008},
      {flags, "flags=\"None\"", 16, 0},
      {"macStyle=\"bold | bit7 | bit8\"", "macStyle=\"Italic|EXTEND\"", 44, 0x0042},
      {"tableVersion=\"1.0\"", "tableVersion=\"1\"", 0, 0x0001},
      {created, "created=\"02/29/2000\"", 20, kLeapDay2000},
      {created, "created=\" 2/29/2000 01:02:03 \"", 20, kLeapDay2000 + 3723},
      {created, "created=\"01/01/1903 00:00:00\"", 20, static_cast<uint64_t>(-365 * 86400)},
  };
  // Each case edits the first dump and not the result of the previous case, so changes do not pile
  // up from one case to the next.
  for (const Case& c : cases) {
    RunResult run = Fuse(folder, font, "head", Replace(document, c.from, c.to));
    ASSERT_EQ(run.status, 0) << c.to << run.err;
    Bytes head = TableOf(font, "head");
    // Offset 20 joins two 32-bit halves into the 64-bit date; other offsets read 16 bits. For
    // tableVersion that is the upper half of the version, so 1.0 reads as 1.
    uint64_t value =
        c.offset == 20 ? uint64_t{U32(head, 20)} << 32 | U32(head, 24) : U16(head, c.offset);
    EXPECT_EQ(value, c.expected) << c.to;
  }
  // Dates before 1904 come back as they went in.
  EXPECT_NE(Dump(folder, font, "head").find("created=\"01/01/1903 00:00:00\""), std::string::npos);
  // Names are whole names joined by "|": kBit1 is no name, kBit12 does not hide in kBit123, and
  // "none" stands alone.
  const Bytes before = kolmtest::ReadFile(font);
  // An empty value is refused as well: a field with no bits set has to be written as "none". The
  // error must quote the attribute as the document gave it.
  for (const char* to : {"flags=\"none kBit3\"", "flags=\"kBit1 | kBit123\"", "flags=\"\""}) {
    RunResult run = Fuse(folder, font, "head", Replace(document, flags, to));
    EXPECT_EQ(run.status, 1) << to;
    EXPECT_NE(run.err.find(std::string("headTable ") + to + ": none, or names joined by | from "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << to;
  }
}

TEST(KolmxmlHeaderTables, HeadFuseRefusesBadDocuments) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", 1, {});
  std::string document = Dump(folder, font, "head");
  struct Case {
    std::string from, to, message;
  };
  // Range cases sit just outside the field or would look valid if cut: 65536 cut to 16 bits would
  // be 0, an accepted indexToLocFormat. Replacements that end in x=" turn the old date into the
  // value of another attribute, which keeps the XML well formed so that the new date is what gets
  // tested. 02/30/2001 is a day that does not exist and 24:00:00 an hour out of range. The line
  // number in the last message depends on the length of the dumped DOCTYPE.
  const Case cases[] = {
      {"tableVersion=\"1.0\"", "tableVersion=\"1.5\"", kHeadMalformed},
      {"indexToLocFormat=\"1\"", "indexToLocFormat=\"2\"", kHeadMalformed},
      {"glyphDataFormat=\"0\"", "glyphDataFormat=\"1\"", kHeadMalformed},
      // A value its field cannot hold is refused rather than cut.
      {"indexToLocFormat=\"1\"", "indexToLocFormat=\"65536\"", kParseError},
      {"unitsPerEm=\"2048\"", "unitsPerEm=\"70000\"", kParseError},
      {"xMin=\"-50\"", "xMin=\"-32769\"", kParseError},
      {"created=\"", "cre=\"", kParseError},
      {"modified=\"", "modified=\"yesterday\" x=\"", kParseError},
      {"modified=\"", "modified=\"13/01/2000\" x=\"", kParseError},
      {"modified=\"", "modified=\"02/30/2001\" x=\"", kParseError},
      {"modified=\"", "modified=\"01/01/2000 24:00:00\" x=\"", kParseError},
      {"modified=\"", "modified=\"01/01/2000 é\" x=\"", kParseError},
      {"<headTable\n", "<hheaTable\n", "A bad token occurred in XML data. (line 32: hheaTable where the document's headTable "
       "belongs)"},
  };
  for (const Case& c : cases) {
    // A refused fuse leaves the font untouched, so one font and one dump serve all the cases.
    ExpectFuseFails(folder, font, "head", Replace(document, c.from, c.to), c.message);
  }
  // 'bhed' has its own code, and a root element of any case is accepted.
  std::string bhedFont = WriteFont(folder, "b.ttf", 1, {{Tag("bhed"), Head(0, 0, 0, 0)}});
  std::string bhed = Dump(folder, bhedFont, "bhed");
  EXPECT_NE(bhed.find("<!ATTLIST bhedTable tableVersion CDATA #REQUIRED\n\tfontVersion"),
            std::string::npos);
  ExpectFuseFails(folder, bhedFont, "bhed",
                  Replace(bhed, "tableVersion=\"1.0\"", "tableVersion=\"1.5\""),
                  "The font's 'bhed' table is malformed.");
  RunResult run = Fuse(folder, bhedFont, "bhed", Replace(bhed, "<bhedTable", "<BHEDTABLE"));
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(KolmxmlHeaderTables, MetricsHeadersKeepTheirFields) {
  kolmtest::ScratchDir folder;
  // The two versions differ on purpose: 'hhea' is 1.0, while the minor half of 0x00011000 is
  // 0x1000, dumped as the decimal 4096.
  std::string font = WriteFont(
      folder, "f.ttf", 3,
      {{Tag("hhea"), MetricsHeader(0x00010000)}, {Tag("vhea"), MetricsHeader(0x00011000)}});
  std::string hhea = Dump(folder, font, "hhea");
  EXPECT_NE(hhea.find("<hheaTable\n\tversionMajor=\"1\"\n\tversionMinor=\"0\"\n\tascender=\"800\"\n"
                      "\tdescender=\"-200\"\n\tlineGap=\"90\"\n\tadvanceWidthMax=\"65535\"\n"
                      "\tminLeftSideBearing=\"-1\"\n"),
            std::string::npos)
      << hhea;
  EXPECT_NE(hhea.find("\tmetricDataFormat=\"0\"\n\tnumberOfHMetrics=\"3\"\n\t/>\n"),
            std::string::npos);
  std::string vhea = Dump(folder, font, "vhea");
  EXPECT_NE(vhea.find("\tversionMinor=\"4096\"\n\tvertTypoAscender=\"800\"\n"), std::string::npos);

  // 'vhea' keeps the version the document gives; 'hhea' knows only 1.0.
  struct Case {
    std::string tag, document;
    uint32_t version;
  };
  // The documents were dumped before the loop, so the second 'vhea' case brings the version back
  // to 1.1 after the first set it to 1.0. For 'hhea' a minor version of 4096 is accepted, yet the
  // table is saved as 1.0.
  const Case cases[] = {
      {"vhea", Replace(vhea, "versionMinor=\"4096\"", "versionMinor=\"0\""), 0x00010000},
      {"vhea", vhea, 0x00011000},
      {"hhea", Replace(hhea, "versionMinor=\"0\"", "versionMinor=\"4096\""), 0x00010000},
  };
  for (const Case& c : cases) {
    RunResult run = Fuse(folder, font, c.tag, c.document);
    ASSERT_EQ(run.status, 0) << run.err;
    Bytes table = TableOf(font, c.tag);
    EXPECT_EQ(U32(table, 0), c.version) << c.tag;
    // The version was checked on its own, so only the bytes from 4 on are compared and the version
    // passed here does not matter.
    Bytes fields = MetricsHeader(0);
    EXPECT_EQ(Bytes(table.begin() + 4, table.end()), Bytes(fields.begin() + 4, fields.end()));
  }
  // Unlike 4096, a minor version of 1 is an error for 'hhea', and 'vhea' refuses a major version
  // of 2. The last two cases are an ascender too large for its 16 bits and an attribute removed
  // altogether.
  ExpectFuseFails(folder, font, "hhea", Replace(hhea, "versionMinor=\"0\"", "versionMinor=\"1\""),
                  "The font's 'hhea' table is malformed.");
  ExpectFuseFails(folder, font, "vhea", Replace(vhea, "versionMajor=\"1\"", "versionMajor=\"2\""),
                  "The font's 'vhea' table is malformed.");
  ExpectFuseFails(folder, font, "hhea", Replace(hhea, "ascender=\"800\"", "ascender=\"70000\""),
                  kParseError);
  ExpectFuseFails(folder, font, "hhea", Replace(hhea, "\tlineGap=\"90\"\n", ""), kParseError);
}

TEST(KolmxmlHeaderTables, MaxpVersionAndRange) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", 7, {});
  std::string maxp = Dump(folder, font, "maxp");
  EXPECT_NE(
      maxp.find("<maxpTable\n\tversionMajor=\"1\"\n\tversionMinor=\"0\"\n\tnumGlyphs=\"7\"\n"),
      std::string::npos)
      << maxp;
  EXPECT_NE(maxp.find("<!ATTLIST maxpTable versionMajor CDATA #REQUIRED\n\tversionMinor CDATA "
                      "#REQUIRED\n\tnumGlyphs CDATA #REQUIRED\n"),
            std::string::npos);
  // 65535 is the most a 16-bit glyph count can hold. The fuse takes it although the font was built
  // for 7 glyphs.
  RunResult run =
      Fuse(folder, font, "maxp", Replace(maxp, "numGlyphs=\"7\"", "numGlyphs=\"65535\""));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TableOf(font, "maxp"), kolmtest::MaxpTable(65535));
  // The wording is "was malformed" here, where the messages for the other header tables say "is
  // malformed".
  const std::string malformed = "The font's 'maxp' table was malformed.";
  ExpectFuseFails(folder, font, "maxp", Replace(maxp, "numGlyphs=\"7\"", "numGlyphs=\"70000\""),
                  kParseError);
  // Version 0.5 is stored as 0x00005000, so the document needs major 0 together with minor 20480
  // (0x5000).
  ExpectFuseFails(folder, font, "maxp",
                  Replace(Replace(maxp, "versionMajor=\"1\"", "versionMajor=\"0\""),
                          "versionMinor=\"0\"", "versionMinor=\"20480\""),
                  malformed);

  // A version 0.5 table (6 bytes) cannot be dumped.
  std::string shortFont = folder.File("short.ttf");
  // Built directly, because WriteFont would add a 'maxp' of its own.
  kolmtest::WriteFile(shortFont,
                      kolmtest::BuildSfnt({{Tag("head"), Head(0, 0, 0, 0)},
                                           {Tag("maxp"), BigEndian().U32(0x00005000).U16(7)}}));
  // Runs the program without Dump, which expects success.
  RunResult dump = RunKolmxml(folder, {"-t", "maxp", shortFont});
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.err.find("##### ERROR:  " + malformed + "\n"), std::string::npos) << dump.err;
}

// One PostScriptName line of a document.
std::string NameLine(int glyph, const std::string& name) {
  // Must match the dump byte for byte, tabs and spacing included, as tests use it both to find
  // lines and to replace them. The name is inserted as given, so the caller escapes XML specials.
  return "\t\t<PostScriptName glyphRefID=\"" + std::to_string(glyph) + "\" NameString=\"" + name +
         "\" />\n";
}

TEST(KolmxmlHeaderTables, PostChoosesFormatOneOrTwo) {
  kolmtest::ScratchDir folder;
  // 258 glyphs are exactly the standard Macintosh set, from index 0 to 257 (dcroat), which is the
  // one arrangement format 1.0 can express.
  std::string font = WriteFont(folder, "f.ttf", 258, {{Tag("post"), StandardPost2(258)}});
  std::string document = Dump(folder, font, "post");
  EXPECT_NE(document.find("<postTable  versionMajor=\"2\"\n\tversionMinor=\"0\"\n"
                          "\titalicAngle=\"-11.5\"\n\tunderlinePosition=\"-100\"\n"
                          "\tunderlineThickness=\"50\"\n\tisFixedPitch=\"1\"\n"),
            std::string::npos)
      << document.substr(0, 2000);
  EXPECT_NE(document.find(NameLine(3, "space")), std::string::npos);
  EXPECT_NE(document.find(NameLine(257, "dcroat") + "</postTable>\n\n"), std::string::npos);

  RunResult run = Fuse(folder, font, "post", document);
  ASSERT_EQ(run.status, 0) << run.err;
  Bytes post = TableOf(font, "post");
  Bytes format1 = PostHeader(0x00010000);
  // The document still says version 2, but since glyph g has standard name g throughout, the table
  // is saved as format 1.0: the 32-byte header and no names.
  EXPECT_EQ(post, format1);

  // A name that is standard only in another case ("Space") is stored as a string, and so is a
  // name with XML specials and a Macintosh Roman letter, which the dump writes back escaped.
  std::string renamed = Replace(document, NameLine(3, "space"), NameLine(3, "Space"));
  renamed = Replace(renamed, NameLine(4, "exclam"), NameLine(4, "a&amp;b&lt;é"));
  run = Fuse(folder, font, "post", renamed);
  ASSERT_EQ(run.status, 0) << run.err;
  post = TableOf(font, "post");
  // 34 bytes of header and count, two bytes for each of 258 indices, then two strings of one
  // length byte and five characters: 34 + 516 + 6 + 6 = 562.
  ASSERT_EQ(post.size(), 34u + 2 * 258 + 6 + 6);
  EXPECT_EQ(U32(post, 0), 0x00020000u);
  EXPECT_EQ(U16(post, 32), 258);
  // Stored strings are numbered from 258 in the order they appear, so glyph 3 gets 258 and glyph 4
  // gets 259. Glyph 5 keeps its standard index.
  EXPECT_EQ(U16(post, 34 + 2 * 3), 258);
  EXPECT_EQ(U16(post, 34 + 2 * 4), 259);
  EXPECT_EQ(U16(post, 34 + 2 * 5), 5);
  // Strings are stored unescaped, each after its length byte (5), and é becomes the single
  // Macintosh Roman byte 0x8E.
  EXPECT_EQ(Bytes(post.begin() + 34 + 2 * 258, post.end()),
            BytesOf(std::string("\5Space\5a&b<") + '\x8E'));
  std::string again = Dump(folder, font, "post");
  EXPECT_NE(again.find(NameLine(4, "a&amp;b&lt;é")), std::string::npos);
}

TEST(KolmxmlHeaderTables, PostFuseRefusesBadNames) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", 3, {{Tag("post"), StandardPost2(3)}});
  std::string document = Dump(folder, font, "post");
  std::string last = NameLine(2, "nonmarkingreturn");
  struct Case {
    std::string from, to, message;
  };
  const Case cases[] = {
      {"NameString=\".null\"", "nameString=\".null\"",
       "A PostScriptName does not have a NameString attribute as it should (remember, XML is "
       "case-sensitive). (line 42: PostScriptName lacks NameString (a text))"},
      {last, last + NameLine(3, "extra"),
       "There are more PostScript glyph names in the source file than glyphs in the font."},
      // The count is refused before the name, as a walk of the whole document meets them.
      {last, NameLine(2, std::string(256, 'q')) + NameLine(3, "extra"),
       "There are more PostScript glyph names in the source file than glyphs in the font."},
      {last, "",
       "There are fewer PostScript glyph names in the source file than glyphs in the font."},
      // Stray text stands for no glyph: it is refused where it stands.
      {last, "text", "A bad token occurred in XML data. (line 43: text in postTable)"},
      {"glyphRefID=\"2\"", "glyphRefID=\"1\"", kParseError},
      {"glyphRefID=\"2\"", "glyphRefID=\"3\"",
       "A glyphcode was specified which was larger than the font allows."},
      {"nonmarkingreturn", std::string(256, 'q'), kParseError},
      {"<PostScriptName glyphRefID=\"2\"", "<Other glyphRefID=\"2\"",
       "A bad token occurred in XML data. (line 43: Other is no element of postTable)"},
      {"versionMajor=\"2\"", "versionMajor=\"5\"", kParseError},
      {"versionMajor=\"2\"", "versionMajor=\"3\"",
       "The indicated format for a 'post' table is 3.0 (no glyph names), but there are names for "
       "the glyphs."},
  };
  for (const Case& c : cases) {
    ExpectFuseFails(folder, font, "post", Replace(document, c.from, c.to), c.message);
  }
  // A name of 255 bytes is the longest a format 2.0 string holds.
  RunResult run =
      Fuse(folder, font, "post", Replace(document, "nonmarkingreturn", std::string(255, 'q')));
  EXPECT_EQ(run.status, 0) << run.err;
  // The 34 bytes of header and count, three indices of two bytes, and one string of 255 bytes
  // behind its length byte: 296 in all.
  EXPECT_EQ(TableOf(font, "post").size(), 34u + 6 + 256);
}

TEST(KolmxmlHeaderTables, PostFormatsThreeAndFour) {
  kolmtest::ScratchDir folder;
  // Format 4.0 follows the header with one 16-bit character code per glyph instead of names. The
  // dump has to invent a text for each, post4_ and four hex digits, and 0xFFFF is dumped like any
  // other code.
  Bytes post4 = PostHeader(0x00040000);
  for (uint16_t code : {0x0041, 0x00E9, 0xFFFF})
    post4.insert(post4.end(), {uint8_t(code >> 8), uint8_t(code)});
  std::string font = WriteFont(folder, "f.ttf", 3, {{Tag("post"), post4}});
  std::string document = Dump(folder, font, "post");
  EXPECT_NE(document.find(NameLine(0, "post4_0041")), std::string::npos) << document;
  EXPECT_NE(document.find(NameLine(2, "post4_FFFF")), std::string::npos);
  // The post4_ prefix is optional on the way in: a bare 0041 gives the same code.
  RunResult run = Fuse(folder, font, "post", Replace(document, "post4_0041", "0041"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TableOf(font, "post"), post4);
  // Five hex digits exceed 16 bits and are refused, not cut to 0041.
  ExpectFuseFails(folder, font, "post", Replace(document, "post4_0041", "post4_10041"),
                  kParseError);

  Bytes post3 = PostHeader(0x00030000);
  std::string font3 = WriteFont(folder, "three.ttf", 3, {{Tag("post"), post3}});
  std::string three = Dump(folder, font3, "post");
  EXPECT_NE(three.find("\tmaxMemType1=\"0\"\n\t>\n</postTable>\n\n"), std::string::npos) << three;
  // Both tags change together, since XML requires the end tag to match the start tag exactly.
  // Replacing only one would test the parser and not the handling of case.
  run = Fuse(folder, font3, "post",
             Replace(Replace(three, "<postTable ", "<POSTTABLE "), "</postTable>", "</POSTTABLE>"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(TableOf(font3, "post"), post3);
}

// Every test font's header tables and 'post' dump and fuse back unchanged (but for the 'head'
// checksum adjustment); a version 0.5 'maxp' is refused.
TEST(KolmxmlHeaderTables, EveryTestFontRoundTrips) {
  kolmtest::ScratchDir folder;
  size_t fused = 0;
  for (const std::string& name : kolmtest::TestFontNames({".ttf", ".otf"})) {
    std::string font = CopyTestFont(folder, name);
    // Taken from the copy before the first fuse. The tables are then fused one after another into
    // the same copy, so a later step works on the result of the earlier ones.
    std::map<std::string, Bytes> before = Tables(kolmtest::ReadFile(font));
    for (const char* tag : {"head", "hhea", "vhea", "maxp", "post"}) {
      // Checking with count first matters: before[tag] below would insert an empty table for a
      // missing tag, and the final comparison would then fail.
      if (before.count(tag) == 0) continue;
      RunResult dump = RunKolmxml(folder, {"-t", tag, font});
      // A version 1.0 'maxp' is 32 bytes long; another length, such as the 6 bytes of version 0.5,
      // must make the dump fail.
      if (std::string(tag) == "maxp" && before[tag].size() != 32) {
        EXPECT_EQ(dump.status, 1) << font;
        continue;
      }
      ASSERT_EQ(dump.status, 0) << font << " " << tag << dump.err;
      RunResult run = Fuse(folder, font, tag, dump.out);
      ASSERT_EQ(run.status, 0) << font << " " << tag << run.err;
      ++fused;
    }
    // Compares all tables and not just the fused ones, so a fuse that disturbs an unrelated table
    // is caught too.
    EXPECT_EQ(Tables(kolmtest::ReadFile(font)), before) << font;
  }
  // Without this, the test would pass with nothing checked if no test fonts were found or their
  // tables were skipped.
  EXPECT_GT(fused, 100u);
}

}  // namespace
