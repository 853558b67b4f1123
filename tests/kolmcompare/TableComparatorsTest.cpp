// The comparators of 'OS/2', 'name', 'glyf', 'prop', 'morx', 'EBSC', 'bdat', 'feat' and 'hdmx',
// run in process on fonts made in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CompareInProcess.h"
#include "GlyfTestFonts.h"
#include "SbitFixtures.h"
#include "SfntBuilder.h"

namespace {

using comparetest::Bytes;
using comparetest::Compare;
using comparetest::CompareFonts;
using comparetest::Comparison;
using comparetest::IsHexComparison;
using comparetest::Section;
using kolmtest::BigEndian;
using kolmtest::SfntTable;
using kolmtest::Tag;

// Stores the value big-endian, as sfnt tables need, and overwrites bytes that must already be
// there. The at() calls throw if either byte lies past the end, so a wrong offset stops the test
// instead of growing the table.
void Put16(Bytes& bytes, size_t at, uint16_t value) {
  bytes.at(at) = static_cast<uint8_t>(value >> 8);
  bytes.at(at + 1) = static_cast<uint8_t>(value);
}

// A font of the table and a 'head'.
std::vector<SfntTable> With(const char (&tag)[5], const Bytes& table) {
  // The tag decides which side of 'head' the table belongs on: capitals sort before lower case, so
  // 'OS/2' and 'EBSC' go ahead of it, 'morx' and 'name' behind it. Sorting lets callers pass
  // either kind.
  std::vector<SfntTable> tables = {{Tag("head"), kolmtest::HeadTable(1000)}, {Tag(tag), table}};
  std::sort(tables.begin(), tables.end(), [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
  return tables;
}

// An 'OS/2' of that size: weight 400, vendor 'UNIC', typographic ascender 800.
Bytes OS2(size_t size, uint16_t weight = 400, uint16_t ascender = 800) {
  Bytes table(size, 0);
  // The version follows from the size alone: 78 bytes give version 0, 86 give 1, 96 give 2, and so
  // does an irregular size such as 100.
  Put16(table, 0, size >= 96 ? 2 : size >= 86 ? 1 : 0);
  Put16(table, 4, weight);
  // The vendor fills bytes 58 to 61 and the ascender bytes 68 and 69. Each is written only if the
  // table holds it whole, so 62 and 70 are the smallest sizes that carry them.
  if (size >= 62) std::copy_n("UNIC", 4, table.begin() + 58);
  if (size >= 70) Put16(table, 68, ascender);
  return table;
}

TEST(OS2Comparator, FieldsByTableSize) {
  struct Case {
    const char* what;
    Bytes original, modified;
    std::string section;
  };
  // Both tables of a pair have the same size, which keeps the comparison field by field. Tables of
  // unequal size are dumped instead, as the next test shows.
  const Case cases[] = {
      {"version 1", OS2(86), OS2(86, 700), "\tusWeightClass (mod ):\t700\n\tusWeightClass (orig):\t400\n"},
      {"version 2", OS2(96), OS2(96, 700), "\tusWeightClass (mod ):\t700\n\tusWeightClass (orig):\t400\n"},
      // The short layout, then the version 1 fields the 78 bytes hold.
      {"version 0", OS2(78), OS2(78, 400, 900), "\tsTypoAscender (mod ):\t900\n\tsTypoAscender (orig):\t800\n"},
      {"short layout labels", OS2(70), OS2(70, 700), "\tusWeightClass (mod ):\t700\n\tusWeightClass (orig):\t400\n"},
  };
  for (const Case& c : cases) {
    Comparison result = Compare(With("OS/2", c.original), With("OS/2", c.modified));
    // The whole section is compared, so a line for an unchanged field would fail the case as
    // surely as a missing one.
    EXPECT_EQ(Section(result.report, "OS/2"), c.section) << c.what;
  }
  // Each PANOSE byte by its name; the 32-bit ranges unsigned.
  Bytes panose = OS2(96);
  // The ten PANOSE bytes start at offset 32, so bWeight, the third, is at 34 and bXHeight, the
  // last, at 41.
  panose[34] = 8;                               // bWeight
  panose[41] = 3;                               // bXHeight
  // The two words join to 0xD200FDFF, which is 3523280383 unsigned. Its top bit is set, so
  // printing it as a signed number would give a negative value and fail the comparison.
  Put16(panose, 42, 0xD200), Put16(panose, 44, 0xFDFF);  // ulUnicodeRange1
  EXPECT_EQ(Section(Compare(With("OS/2", OS2(96)), With("OS/2", panose)).report, "OS/2"),
            "\tpanose.bWeight (mod ):\t8\n\tpanose.bWeight (orig):\t0\n"
            "\tpanose.bXHeight (mod ):\t3\n\tpanose.bXHeight (orig):\t0\n"
            "\tulUnicodeRange1 (mod ):\t3523280383\n\tulUnicodeRange1 (orig):\t0\n");
  Bytes vendor = OS2(86);
  // Equal in length to 'UNIC', so only these four bytes change. The report must show them as
  // quoted text rather than as a number.
  std::copy_n("UKWN", 4, vendor.begin() + 58);
  Comparison result = Compare(With("OS/2", OS2(86)), With("OS/2", vendor));
  EXPECT_EQ(Section(result.report, "OS/2"), "\tachVendID (mod ):\t'UKWN'\n\tachVendID (orig):\t'UNIC'\n");
}

TEST(OS2Comparator, SizesThatDifferDumpBothTables) {
  Comparison result = Compare(With("OS/2", OS2(78)), With("OS/2", OS2(86)));
  std::string section = Section(result.report, "OS/2");
  size_t original = section.find("\n##### Sizes don't match\n##### Original data\n\tTable size:\t78\n"
                                 "\t\t== size of Version 0 OS/2 table\n\tVersion:\t0\n");
  size_t modified = section.find("##### Modified data\n\tTable size:\t86\n\t\t== size of Version 1 OS/2 table\n");
  // The original's dump must open the section, while the modified one need only follow somewhere,
  // since every field of the first table is printed between them.
  EXPECT_EQ(original, 0u) << section;
  EXPECT_NE(modified, std::string::npos) << section;
  EXPECT_NE(section.find("\tulCharRange1:\t0x00000000\n"), std::string::npos) << section;
  EXPECT_NE(section.find("\tulCodePageRange2:\t0x00000000\n"), std::string::npos) << section;
  // A table of another size gets the filler labels, its ranges in decimal.
  result = Compare(With("OS/2", OS2(78)), With("OS/2", OS2(100)));
  // 100 bytes is none of the known sizes (78, 86, 96), though the version field still says 2. The
  // size line must therefore go by the length and not by the version.
  section = Section(result.report, "OS/2");
  EXPECT_NE(section.find("\t\t!= size of Version 0, 1 or 2 OS/2 table\n\tVersion:\t2\n\tfiller:\t0\n"), std::string::npos)
      << section;
}

// A 'name' table of (platform, encoding, language, name ID, UTF-16 text) records.
struct Name {
  uint16_t platform, encoding, language, id;
  std::u16string text;
};

// Records and text are collected apart, because each record needs the offset of its text within
// the storage area behind the last record. Records keep the order given, and equal texts are
// stored twice.
Bytes NameTable(const std::vector<Name>& names) {
  BigEndian table, strings;
  // The storage area starts after the 6-byte header and 12 bytes for each record: with two names,
  // at 30.
  table.U16(0).U16(static_cast<uint16_t>(names.size())).U16(static_cast<uint16_t>(6 + 12 * names.size()));
  for (const Name& name : names) {
    table.U16(name.platform).U16(name.encoding).U16(name.language).U16(name.id);
    // Length and offset count bytes, not UTF-16 units. For "Kolm" then "Regular" the lengths are 8
    // and 14 and the offsets 0 and 8. The offset is read before this name's units are appended.
    table.U16(static_cast<uint16_t>(2 * name.text.size())).U16(static_cast<uint16_t>(strings.bytes().size()));
    for (char16_t unit : name.text) strings.U16(unit);
  }
  Bytes bytes = table;
  bytes.insert(bytes.end(), strings.bytes().begin(), strings.bytes().end());
  return bytes;
}

// The second record keeps its platform, encoding, language and name ID and gains one letter. It
// must be reported as one change, not as a deletion plus an addition.
TEST(NameComparator, LongerNameIsOnlyChanged) {
  Bytes original = NameTable({{3, 1, 0x409, 1, u"Kolm"}, {3, 1, 0x409, 2, u"Regular"}});
  Bytes modified = NameTable({{3, 1, 0x409, 1, u"Kolm"}, {3, 1, 0x409, 2, u"Regulars"}});
  std::string section = Section(Compare(With("name", original), With("name", modified)).report, "name");
  size_t changed = section.find("\t### Changed names ### \n\tChanged name, name index:\t1\n\t\tPlatform ID:\t3\n");
  ASSERT_NE(changed, std::string::npos) << section;
  // The three headings follow each other directly, which proves that the added and deleted lists
  // are empty.
  EXPECT_EQ(section.find("\t### Added names ### \n\t### Deleted names ### \n\t### Changed names"), 0u) << section;
  // "Regular" has 7 units of two bytes each, hence 14.
  EXPECT_NE(section.find("\t\tLength:\t14\n"), std::string::npos) << section;
  EXPECT_NE(section.find("\t\t# name (orig)\n\t\t\"Regular\"\n\t\t# name (mod )\n\t\t\"Regulars\"\n"), std::string::npos)
      << section;
}

TEST(NameComparator, AddedRecordWithDetailsAndLongNamesWhole) {
  // Long enough to show a fixed-size buffer or a shortened display. The closing check has a quote
  // at both ends of the 300 letters, so a cut or wrapped text does not match.
  std::u16string longText(300, u'x');
  Bytes original = NameTable({{3, 1, 0x409, 1, u"Kolm"}});
  Bytes modified = NameTable({{3, 1, 0x409, 1, u"Kolm"}, {3, 1, 0x409, 5, longText}});
  std::string section = Section(Compare(With("name", original), With("name", modified)).report, "name");
  EXPECT_NE(section.find("\t### Added names ### \n\tAdded name, name index:\t1\n\t\t# name (mod )\n"
                         "\t\tPlatform ID:\t3\n\t\t-aka-:\t"),
            std::string::npos) << section;
  EXPECT_NE(section.find("\t\t\"" + std::string(300, 'x') + "\"\n"), std::string::npos);
}

using glyftest::ComponentSpec;
using glyftest::CompositeGlyph;
using glyftest::GlyphFont;
using glyftest::SimpleGlyph;

Bytes Square(int16_t size) {
  // One contour whose last point index is 3, so four points. Point 2 is the corner (size, size),
  // which the tests below look for to tell one square from another.
  return SimpleGlyph({3}, {{0, 0, true}, {0, size, true}, {size, size, true}, {size, 0, true}});
}

TEST(GlyfComparator, AddedGlyphsWithEqualOutlines) {
  std::vector<Bytes> glyphs(10, Square(100));
  Bytes original = GlyphFont(glyphs);
  // Glyphs 0 to 9 stay as they were and 10 and 11 are appended with the same outline. The expected
  // section is only the range line, so neither the old glyphs nor the outlines of the new ones may
  // be printed.
  glyphs.resize(12, Square(100));
  Comparison result = CompareFonts(original, GlyphFont(glyphs));
  EXPECT_EQ(Section(result.report, "glyf"), "\nGlyphs 10 to 11 added\n");
}

TEST(GlyfComparator, ChangedSimpleGlyphOriginalFirst) {
  // Glyph 0 is empty in both fonts and must be passed over, so the section has to open with glyph
  // 1.
  Comparison result = CompareFonts(GlyphFont({{}, Square(100)}), GlyphFont({{}, Square(200)}));
  std::string section = Section(result.report, "glyf");
  EXPECT_EQ(section.find("Glyph ID:\t1\n\t### Original glyph data\n\n\t# contours:\t1\n"), 0u) << section;
  EXPECT_NE(section.find("\tLast point indices\n\t\t0:\t3\n\tInstruction length:\t0\n\tInstruction count:\t0\n"
                         "\tPoints:\t4\n\t\tContour:\t0\n\t\t\t0:\t"),
            std::string::npos) << section;
  EXPECT_NE(section.find("\t### Modified glyph data\n"), std::string::npos);
  // Point 2 of the original square, then of the modified one. Finding both coordinates shows that
  // each dump reads its own font.
  EXPECT_NE(section.find("\t\t\t2:\t( 100.0, 100.0 )\n"), std::string::npos) << section;
  EXPECT_NE(section.find("\t\t\t2:\t( 200.0, 200.0 )\n"), std::string::npos) << section;
}

// Each instruction by name: the push instructions too, and 0x17 as SLOOP.
TEST(GlyfComparator, InstructionsByName) {
  // Five instructions in 15 bytes: 0xB1 with 2 data bytes, 0x40 with a count and 2 bytes, 0x17
  // alone, 0x41 with a count and one word, 0xB8 with one word. If the pushed data were not
  // skipped, the 1 and 2 behind 0xB1 would be listed as instructions.
  Bytes program = {0xB1, 1, 2, 0x40, 2, 7, 8, 0x17, 0x41, 1, 0, 5, 0xB8, 0, 9};
  Comparison result = CompareFonts(GlyphFont({{}, Square(100)}),
                                   GlyphFont({{}, glyftest::SimpleGlyph({3}, {{0, 0, true}, {0, 100, true},
                                                                             {100, 100, true}, {100, 0, true}},
                                                                        program)}));
  std::string section = Section(result.report, "glyf");
  EXPECT_NE(section.find("\tInstruction length:\t15\n\tInstruction count:\t5\n"
                         "\t\t0:\t0xB1: PUSHB[] \n\t\t1:\t0x40: NPUSHB[2] \n\t\t2:\t0x17: SLOOP[] \n"
                         "\t\t3:\t0x41: NPUSHW[1] \n\t\t4:\t0xB8: PUSHW[] \n"),
            std::string::npos) << section;
}

TEST(GlyfComparator, GlyphWithDataInOneFontOnly) {
  // Glyph 1 is empty in the original only. It counts as changed, not added, since both fonts have
  // two glyphs, and the side without an outline must say so.
  Comparison result = CompareFonts(GlyphFont({Square(10), {}}), GlyphFont({Square(10), Square(100)}));
  std::string section = Section(result.report, "glyf");
  EXPECT_EQ(section.find("Glyph ID:\t1\n\t### Original glyph data\n\n\tNo glyph data\n\n\t### Modified glyph data\n\n"
                         "\t# contours:\t1\n"),
            0u) << section;
}

TEST(GlyfComparator, CompositeScalesAndTheNextComponent) {
  // The first component has an x and y scale (two words the report passes over).
  BigEndian composite;
  // The contour count of -1 marks a composite, and the eight zero bytes are its bounding box.
  composite.U16(0xFFFF).Zeros(8);
  // The flags add up to 0x0062: arguments are offsets, more components follow, x and y scale.
  // Without bit 0x0001 the arguments 5 and 6 are single bytes. The two scale words come last.
  composite.U16(0x0002 | 0x0020 | 0x0040).U16(1).U8(5).U8(6).U16(0x4000).U16(0x2000);
  // Flags 0x000A: offsets and a single scale, with no 0x0020, so this component is the last.
  // 0xE000 is -8192 as a signed word, and -8192 / 16384 = -0.5.
  composite.U16(0x0002 | 0x0008).U16(2).U8(7).U8(8).U16(0xE000);  // a 2.14 scale of -0.5
  Comparison result = CompareFonts(GlyphFont({{}, Square(10), Square(20), CompositeGlyph({{1, 1, 2, false}})}),
                                   GlyphFont({{}, Square(10), Square(20), composite}));
  std::string section = Section(result.report, "glyf");
  // Searching from this heading on keeps lines of the original composite from satisfying the
  // checks. If the heading is missing, substr throws and the test fails.
  std::string modified = section.substr(section.find("### Modified glyph data"));
  EXPECT_NE(modified.find("\tGlyph component:\t0\n\t\tFlags:\t0x0062\n"), std::string::npos) << modified;
  EXPECT_NE(modified.find("\t\t\tWE_HAVE_AN_X_AND_Y_SCALE:\tTRUE\n"), std::string::npos) << modified;
  // The flags of the second component come right after the first one's "No scale" line. Had the
  // two scale words not been skipped, 0x4000 would be read as the next flags.
  EXPECT_NE(modified.find("\t\tArg 1:\t6\n\t\tNo scale\n\t\tFlags:\t0x000A\n"), std::string::npos) << modified;
  EXPECT_NE(modified.find("\t\tGlyph ID:\t2\n\t\tArg 0:\t7\n\t\tArg 1:\t8\n\t\tScale:\t-0.5\n"), std::string::npos)
      << modified;
}

// A 'prop' of lookup format 0 over the glyphs' words.
Bytes Prop(const std::vector<uint16_t>& words) {
  BigEndian table;
  // Version 2.0, a format word of 1, default properties 0, and last the lookup format 0. That
  // lookup carries no glyph range, so there must be exactly one word for each glyph of the font.
  table.U32(0x00020000).U16(1).U16(0).U16(0);
  for (uint16_t word : words) table.U16(word);
  return table;
}

std::vector<SfntTable> PropFont(const std::vector<uint16_t>& words) {
  // The glyph count in 'maxp' comes from the same vector as the lookup, which keeps the two in
  // step.
  return {{Tag("head"), kolmtest::HeadTable(1000)},
          {Tag("maxp"), kolmtest::MaxpTable(static_cast<uint16_t>(words.size()))},
          {Tag("prop"), Prop(words)}};
}

TEST(PropComparator, ChangedWordsThenAddedGlyphs) {
  std::vector<uint16_t> original(100, 0x0001);
  std::vector<uint16_t> modified(102, 0x0001);
  // Bits 8 to 11 hold the offset as a signed 4-bit number: 0xE is -2, so glyph 3 brackets with
  // glyph 3 - 2 = 1. The low bits still give direction class 1, so the class is not reported as
  // changed.
  modified[3] = 0x0E01;  // bracketing offset -2
  // The top bit is the floater flag and the low bits are direction class 2. Glyph 101 exists only
  // in the modified font; glyph 100 beside it is listed too, though its word is the common 0x0001.
  modified[101] = 0x8002;
  Comparison result = Compare(PropFont(original), PropFont(modified));
  std::string section = Section(result.report, "prop");
  EXPECT_EQ(section.find("\tGlyph:\t3\n\t\tName:\t\n\t\tProperties (mod vs. orig):\t\n"
                         "\t\t\tRLBracketingGlyphOffset (mod ):\t-2\n\t\t\tRLBracketingGlyph (mod ):\t1\n"
                         "\t\t\tRLBracketingGlyphOffset (orig):\t0\n"
                         "\n\n\tValues for added glyphs:\n\tGlyph:\t100\n"),
            0u) << section;
  EXPECT_NE(section.find("\tGlyph:\t101\n\t\tName:\t\n\t\tProperty:\t\n\t\t\tisFloater:\tTRUE\n"), std::string::npos)
      << section;
  EXPECT_NE(section.find("\t\t\tdirectionClass:\t2\n"), std::string::npos) << section;
}

// A 'morx' of one chain with one feature entry and one empty subtable of the given type.
Bytes Morx(uint32_t defaultFlags, uint8_t subtableFill = 0) {
  BigEndian table;
  table.U16(2).U16(0).U32(1);
  // The chain length covers its 16-byte header, one 12-byte feature entry and one 16-byte
  // subtable, 44 bytes in all. It must be changed along with any of the three.
  table.U32(defaultFlags).U32(16 + 12 + 16).U32(1).U32(1);
  table.U16(1).U16(0).U32(1).U32(0xFFFFFFFF);
  // A 12-byte subtable header and 4 bytes of content make up the length of 16. The fill changes
  // only the content, so the structure and the chain flags stay equal.
  table.U32(16).U32(0x20000004).U32(1).U8(subtableFill).U8(0).U8(0).U8(0);
  return table;
}

TEST(MorxComparator, ChainFlagsOrHexWhenOnlySubtablesDiffer) {
  // The flags are the only difference here, so the section is exactly their two values, modified
  // first.
  std::string section = Section(Compare(With("morx", Morx(1)), With("morx", Morx(3))).report, "morx");
  EXPECT_EQ(section, "\tChain flags:\t0\n\t\tmod :\t0x00000003\n\t\torig:\t0x00000001\n");
  // With equal chain flags there is no field to name, yet the tables differ, so the bytes have to
  // be shown.
  section = Section(Compare(With("morx", Morx(1)), With("morx", Morx(1, 9))).report, "morx");
  EXPECT_TRUE(IsHexComparison(section)) << section;
}

// A 'mort' of one chain with one feature entry and one 8-byte subtable.
Bytes Mort(uint32_t defaultFlags, uint8_t subtableFill = 0) {
  BigEndian table;
  table.U32(0x00010000).U32(1);
  // The counts are 16-bit here, which makes the chain header 12 bytes, against 16 in 'morx'. With
  // the 12-byte feature entry and the 8-byte subtable the chain is 32 bytes long.
  table.U32(defaultFlags).U32(12 + 12 + 8).U16(1).U16(1);
  table.U16(1).U16(0).U32(1).U32(0xFFFFFFFF);
  // The fill goes into the second-lowest byte of the subtable flags: a fill of 5 gives 0x00000501.
  // The length of 8 stays right for any fill.
  table.U16(8).U16(0x0004).U32(1 | (uint32_t{subtableFill} << 8));
  return table;
}

TEST(MortComparator, ChainFlagsOrHexWhenTheStructureDiffers) {
  std::string section = Section(Compare(With("mort", Mort(1)), With("mort", Mort(2))).report, "mort");
  EXPECT_EQ(section, "\tChain flags:\t0\n\t\tmod :\t0x00000002\n\t\torig:\t0x00000001\n");
  // Both the chain flags and the subtable differ. Reporting the flags alone would hide the second
  // change, so the hex comparison is expected.
  section = Section(Compare(With("mort", Mort(1)), With("mort", Mort(2, 5))).report, "mort");
  EXPECT_TRUE(IsHexComparison(section)) << section;
}

// An 'EBSC' whose records are filled with their index and a mark.
Bytes Ebsc(uint32_t sizes, uint8_t mark = 0) {
  BigEndian table;
  table.U32(0x00020000).U32(sizes);
  for (uint32_t i = 0; i < sizes; ++i) {
    // Each record is 28 bytes, 27 of them its index and the last the mark. A value in the report
    // thus tells which record it was read from, and the mark shows that reading reached the final
    // field.
    for (int b = 0; b < 27; ++b) table.U8(static_cast<uint8_t>(i));
    table.U8(mark);
  }
  return table;
}

TEST(EbscComparator, AdditionalSizes) {
  std::string section = Section(Compare(With("EBSC", Ebsc(2)), With("EBSC", Ebsc(3))).report, "EBSC");
  // The extra record has index 2, so its first field reads 2. A reader that was off by one record
  // would show 1.
  EXPECT_EQ(section.find("Number of sizes (mod ):\t3\nNumber of sizes (orig):\t2\n\n###Additional sizes:\n"
                         "\tIndex:\t2\n\t\tHorizontal Ascent:\t2\n"),
            0u) << section;
  EXPECT_NE(section.find("\t\tVerticalSubstituted Points Per Em:\t0\n"), std::string::npos) << section;
  section = Section(Compare(With("EBSC", Ebsc(1)), With("EBSC", Ebsc(1, 0xFF))).report, "EBSC");
  // Equal counts lead to a record by record comparison, which prints the new value before the old
  // one, unlike the 'glyf' and 'bdat' reports. The mark 0xFF must read as 255, not -1.
  EXPECT_EQ(section.find("\tIndex:\t0\n\t##New value\n"), 0u) << section;
  EXPECT_NE(section.find("\t\tVerticalSubstituted Points Per Em:\t255\n\t##Old value\n"), std::string::npos) << section;
}

// One strike of a large glyph (300 bytes of rows behind its 8 metrics) and a small one.
Bytes BitmapFontWith(uint8_t lastRowByte) {
  sbittest::Glyph large = sbittest::Pattern(80, 30);
  // Only the very last byte of the image varies, so a comparison that stops short of the end would
  // find no difference.
  large.rows.back() = lastRowByte;
  return sbittest::BitmapFont(2, {{12, {{1, 6, 0, {sbittest::Pattern(4, 4), large}}}}});
}

TEST(BdatComparator, LargeImageDifferingInOneByte) {
  Comparison result = CompareFonts(BitmapFontWith(0x00), BitmapFontWith(0x01));
  std::string section = Section(result.report, "bdat");
  // The small glyph 0 is equal in both fonts and must not appear, so the first entry is index 1.
  EXPECT_EQ(section.find("Table version:\t2.0\n\tIndex:\t1\n\t\tOld data:\n\t\t\tPoint size:\t12\n"
                         "\t\t\tGlyph index:\t1\n"),
            0u) << section;
  // 300 bytes of rows plus the 8 bytes of metrics.
  EXPECT_NE(section.find("\t\t\tSize:\t308\n"), std::string::npos) << section;
  // The original's dump must run to its last byte, 00, directly before the next heading. The
  // modified one ends in 01.
  EXPECT_NE(section.find("00 \n\t\tNew data:\n"), std::string::npos) << section;
  EXPECT_NE(section.find("01 \n"), std::string::npos) << section;
}

TEST(BdatComparator, ImagesBeyondTheOtherFontsAreListed) {
  // The same strike at size 12 with one image here and two in the modified font. Image 1 has no
  // counterpart, so it is listed with new data only.
  Bytes original = sbittest::BitmapFont(2, {{12, {{1, 6, 0, {sbittest::Pattern(4, 4)}}}}});
  Bytes modified = sbittest::BitmapFont(2, {{12, {{1, 6, 0, {sbittest::Pattern(4, 4), sbittest::Pattern(5, 5)}}}}});
  std::string section = Section(CompareFonts(original, modified).report, "bdat");
  EXPECT_NE(section.find("\tIndex:\t1\n\t\tNew data:\n\t\t\tPoint size:\t12\n\t\t\tGlyph index:\t1\n"), std::string::npos)
      << section;
  EXPECT_EQ(section.find("Old data"), std::string::npos) << section;
}

// A 'feat' of feature type 1 named 256 whose settings (value, name ID) are given in order.
Bytes Feat(const std::vector<std::pair<uint16_t, uint16_t>>& settings) {
  BigEndian table;
  table.U32(0x00010000).U16(1).U16(0).U32(0);
  // The 12-byte header and this one 12-byte feature record put the settings at offset 24. The
  // settings are written in the order given, which the test uses to make two tables with equal
  // content differ.
  table.U16(1).U16(static_cast<uint16_t>(settings.size())).U32(24).U16(0).U16(256);
  for (auto [value, name] : settings) table.U16(value).U16(name);
  return table;
}

std::vector<SfntTable> FeatFont(const Bytes& feat, const std::u16string& zero, const std::u16string& one) {
  return {{Tag("feat"), feat},
          {Tag("head"), kolmtest::HeadTable(1000)},
          {Tag("name"), NameTable({{3, 1, 0x409, 256, u"Ligatures"}, {3, 1, 0x409, 257, zero}, {3, 1, 0x409, 258, one}})}};
}

// Settings in another order: one changed feature, the original's settings named from its own font.
TEST(FeatComparator, ChangedFeatureOldDataFromTheOriginalFont) {
  // Both fonts use name IDs 257 and 258 but with different texts. If the old data were named from
  // the modified font, it would read "New zero" and the comparison would fail.
  Comparison result = Compare(FeatFont(Feat({{0, 257}, {1, 258}}), u"Old zero", u"Old one"),
                              FeatFont(Feat({{1, 258}, {0, 257}}), u"New zero", u"New one"));
  EXPECT_EQ(Section(result.report, "feat"),
            "### Added features:\n\n\n### End added features:\n\n"
            "### Deleted features:\n\n\n### End deleted features:\n\n"
            "### Changed features:\n\n"
            "\tChanged feature:\t1\n\tOld data\n"
            "\t\tFeature type:\t1\n\t\tFeature flags:\t0x0000\n\t\tName:\t256 \"Ligatures\"\n\t\tSelector count:\t2\n"
            "\t\t\tSelector:\t0\n\t\t\tName:\t257 \"Old zero\"\n\t\t\tSelector:\t1\n\t\t\tName:\t258 \"Old one\"\n\n"
            "\tNew data\n"
            "\t\tFeature type:\t1\n\t\tFeature flags:\t0x0000\n\t\tName:\t256 \"Ligatures\"\n\t\tSelector count:\t2\n"
            "\t\t\tSelector:\t1\n\t\t\tName:\t258 \"New one\"\n\t\t\tSelector:\t0\n\t\t\tName:\t257 \"New zero\"\n\n"
            "\n### End changed features:\n\n");
}

// Eight glyphs: longMetrics long metrics (advance 100 + g, bearing g), then bearings 10 + g.
std::vector<SfntTable> VerticalFont(uint16_t longMetrics) {
  BigEndian vhea, vmtx;
  // The count of long metrics is the last field of the 36-byte table, behind the 4-byte version
  // and 30 bytes left zero.
  vhea.U32(0x00011000).Zeros(30).U16(longMetrics);
  for (uint16_t g = 0; g < 8; ++g) {
    // A long metric takes 4 bytes and a bare bearing 2, so the count in 'vhea' decides how the
    // whole table is read. Glyph 3 has bearing 13 when the count is 3, but advance 103 and bearing
    // 3 when it is 5.
    if (g < longMetrics) {
      vmtx.U16(static_cast<uint16_t>(100 + g)).U16(g);
    } else {
      vmtx.U16(static_cast<uint16_t>(10 + g));
    }
  }
  return {{Tag("head"), kolmtest::HeadTable(1000)},
          {Tag("maxp"), kolmtest::MaxpTable(8)},
          {Tag("vhea"), vhea},
          {Tag("vmtx"), vmtx}};
}

TEST(VmtxComparator, GlyphsBetweenTheLongMetricsCounts) {
  // Glyphs 0 to 2 have long metrics in both fonts and 5 to 7 only bearings (15 to 17) in both, all
  // equal. Only 3 and 4 differ, and they show no original advance because that font stores none of
  // their own.
  Comparison result = Compare(VerticalFont(3), VerticalFont(5));
  EXPECT_EQ(Section(result.report, "vmtx"),
            "\tGlyph:\t3\n\t\tName:\t\n\t\tAdvance width (mod ):\t103\n\t\tLeft-side bearing (mod ):\t3\n"
            "\t\tLeft-side bearing (orig):\t13\n"
            "\tGlyph:\t4\n\t\tName:\t\n\t\tAdvance width (mod ):\t104\n\t\tLeft-side bearing (mod ):\t4\n"
            "\t\tLeft-side bearing (orig):\t14\n");
  EXPECT_EQ(Section(result.report, "vhea"),
            "\tNumber of long horizontal metrics (mod ):\t5\n\tNumber of long horizontal metrics (orig):\t3\n");
}

TEST(HdmxComparator, SizesAddedDeletedAndCompared) {
  auto hdmx = [](std::vector<std::pair<uint8_t, uint8_t>> sizes) {
    BigEndian table;
    table.U16(0).U16(static_cast<uint16_t>(sizes.size())).U32(4);
    // A record holds the size, the maximum width and one width for each of the two glyphs, which
    // makes the record size 4. The maximum is stored as given, not computed from the widths.
    for (auto [size, width] : sizes) table.U8(size).U8(width).U8(width).U8(7);
    // The explicit conversion makes the lambda return the bytes instead of the builder.
    return Bytes(table);
  };
  std::vector<SfntTable> original = {{Tag("hdmx"), hdmx({{12, 5}, {14, 6}})},
                                     {Tag("head"), kolmtest::HeadTable(1000)},
                                     {Tag("maxp"), kolmtest::MaxpTable(2)}};
  std::vector<SfntTable> modified = original;
  // Size 12 is in both fonts, 14 only in the original and 16 only in the modified one. Glyph 1
  // keeps width 7, so under size 12 only the maximum and glyph 0 are reported.
  modified[0].bytes = hdmx({{12, 9}, {16, 6}});
  EXPECT_EQ(Section(Compare(original, modified).report, "hdmx"),
            "\tPixels per em added:\t16\n\tPixels per em deleted:\t14\n\tComparing point size:\t12\n"
            "\t\tMax width (mod ):\t9\n\t\tMax width (orig):\t5\n"
            "\t\tWidth change for glyph:\t0\n\t\tName:\t\n\t\t\tNew width:\t9\n\t\t\tOld width:\t5\n");
}

// A table cut short of its header: its section says so where it ends and shows no field read
// from past the cut. The other font keeps its table whole.
TEST(TableCutShort, SectionEndsWithTheFaultAndNoValueReadPastTheCut) {
  auto bitmaps = [](uint8_t lastRowByte) {
    sbittest::Glyph glyph = sbittest::Pattern(8, 4);
    glyph.rows.back() = lastRowByte;
    return sbittest::BuildBitmapTables({{12, {{1, 6, 0, {sbittest::Pattern(4, 4), glyph}}}}});
  };
  auto bitmapFont = [](const sbittest::BitmapTables& tables) {
    // The order matters beyond the font itself: the cuts below reach 'bdat' as entry 0 and 'bloc'
    // as entry 1.
    return std::vector<SfntTable>{{Tag("bdat"), tables.data},
                                  {Tag("bloc"), tables.location},
                                  {Tag("head"), kolmtest::HeadTable(1000)},
                                  {Tag("maxp"), kolmtest::MaxpTable(2)}};
  };
  auto hdmxFont = [](uint16_t version) {
    return std::vector<SfntTable>{{Tag("hdmx"), BigEndian().U16(version).U16(1).U32(4).U8(12).U8(5).U8(5).U8(5)},
                                  {Tag("head"), kolmtest::HeadTable(1000)},
                                  {Tag("maxp"), kolmtest::MaxpTable(2)}};
  };
  struct Case {
    const char* what;
    // The section that must carry the fault. It need not be the table that was cut: a short 'bloc'
    // is reported under 'bdat', whose images it locates.
    const char* tag;
    std::vector<SfntTable> original, modified;
    std::string fault;
    std::string absent;  // a field that would be read past the cut
  };
  std::vector<Case> cases = {
      {"'bloc' cut to 6 bytes", "bdat", bitmapFont(bitmaps(0)), bitmapFont(bitmaps(1)),
       "in the modified font, the 'bloc' table is too short for its header", "New data"},
      {"'bdat' cut to 2 bytes", "bdat", bitmapFont(bitmaps(0)), bitmapFont(bitmaps(0)),
       "in the modified font, the image of glyph 0 at 12 pixels per em lies outside the table", "Table version"},
      {"'hdmx' cut to 1 byte", "hdmx", hdmxFont(1), hdmxFont(0), "in the modified font, the table is too short for its header",
       "Version"},
  };
  // The cuts come after the fonts are built, so each original stays whole. 6 bytes are less than
  // the 8-byte header of 'bloc', 2 bytes less than the 4-byte version of 'bdat', and 1 byte less
  // than the 2-byte version of 'hdmx'.
  cases[0].modified[1].bytes.resize(6);
  cases[1].modified[0].bytes.resize(2);
  cases[2].modified[0].bytes.resize(1);
  for (const Case& c : cases) {
    const Comparison result = Compare(c.original, c.modified);
    const std::string section = Section(result.report, c.tag);
    const std::string faultLine = "\n##### The '" + std::string(c.tag) + "' table cannot be read: " + c.fault + "\n";
    // The fault has to be the last thing in the section: output after it would mean that the
    // comparison went on with the cut table.
    EXPECT_TRUE(section.ends_with(faultLine)) << c.what << ":\n" << section;
    EXPECT_EQ(section.find(c.absent), std::string::npos) << c.what << ":\n" << section;
    // The report still comes back, but the result must also tell the caller that not everything
    // was compared.
    EXPECT_FALSE(result.complete) << c.what;
  }
}

}  // namespace
