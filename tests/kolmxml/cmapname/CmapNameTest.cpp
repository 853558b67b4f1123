// End-to-end tests of the 'cmap' and 'name' documents: the built kolmxml dumps and fuses fonts
// made in code and copies of the test fonts; the results are read back through the framework.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Kolm.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;

// ---- running the tool ----

using kolmtest::ReadText;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;

// Fuses the document into the font; the run's result.
RunResult Fuse(const kolmtest::ScratchDir& folder, const std::string& tag, const std::string& font,
               const std::string& document) {
  // The name in the folder is fixed, so a second fuse in the same folder replaces the first
  // document. The bytes are copied by iterator, not as a C string, because a UTF-16 document is
  // full of zero bytes.
  std::string path = folder.File("fuse.xml");
  kolmtest::WriteFile(path, std::vector<uint8_t>(document.begin(), document.end()));
  // The font comes last, after the options. The tool writes the result into that same file, which
  // is why callers read `font` back after the run.
  return RunKolmxml(folder, {"-t", tag, "-d", path, font});
}

// Both arguments carry their length, so a piece with zero bytes in it, such as UTF-16 markup, is
// compared whole.
bool Contains(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// ---- fixture fonts ----

using CharMap = std::map<uint32_t, uint16_t>;

// One encoding record together with its encoded subtable. CmapTable puts platform and encoding
// into the record and the bytes behind all the records.
struct Subtable {
  uint16_t platform, encoding;
  std::vector<uint8_t> bytes;
};

// Format 0 is a plain array of 256 one-byte glyph numbers. Codes must be below 256, as they index
// the array unchecked, and only the low 8 bits of a glyph are kept. Characters not in the map stay
// at glyph 0.
std::vector<uint8_t> Format0(const CharMap& map, uint16_t language) {
  std::vector<uint8_t> glyphs(256, 0);
  for (auto [code, glyph] : map) glyphs[code] = static_cast<uint8_t>(glyph);
  BigEndian table;
  // The length 262 is three 16-bit header fields, 6 bytes, and the 256 glyph bytes.
  table.U16(0).U16(262).U16(language);
  for (uint8_t g : glyphs) table.U8(g);
  return table;
}

// One segment per character, then the closing segment.
std::vector<uint8_t> Format4(const CharMap& map) {
  // The extra segment is the closing one for 0xFFFF that format 4 requires, so an empty map still
  // gives one segment.
  auto segments = static_cast<uint16_t>(map.size() + 1);
  BigEndian table;
  // The length is a 14-byte header, 2 bytes of padding between the end and start codes, and four
  // arrays of 2 bytes per segment. Three characters make 4 segments and 16 + 32 = 48 bytes.
  table.U16(4).U16(static_cast<uint16_t>(16 + 8 * segments)).U16(0).U16(2 * segments)
      .U16(0).U16(0).U16(0);
  // The map iterates in ascending order, which is the order format 4 needs for its end codes.
  // Codes must fit 16 bits; a larger one would be cut here.
  for (const auto& entry : map) table.U16(static_cast<uint16_t>(entry.first));
  // End code of the closing segment, then the padding field that stands before the start codes.
  table.U16(0xFFFF).U16(0);
  for (const auto& entry : map) table.U16(static_cast<uint16_t>(entry.first));
  table.U16(0xFFFF);
  // With a range offset of 0, a reader finds the glyph as code plus delta, modulo 65536. For
  // 0x20AC to glyph 2 the delta is 0xDF56, and 0x20AC + 0xDF56 = 0x10002, which leaves 2.
  for (auto [code, glyph] : map) table.U16(static_cast<uint16_t>(glyph - code));
  // Delta of the closing segment: 0xFFFF + 1 wraps to 0, so that code gives glyph 0.
  table.U16(1);
  // Zero range offsets: there is no glyph array, and the deltas alone decide.
  for (size_t i = 0; i < segments; ++i) table.U16(0);
  return table;
}

// Each character becomes a group of its own, with equal start and end codes. The codes are 32 bits
// wide, so characters beyond 0xFFFF fit. The length is a 16-byte header plus 12 bytes a group, 40
// for two characters.
std::vector<uint8_t> Format12(const CharMap& map) {
  BigEndian table;
  table.U16(12).U16(0).U32(static_cast<uint32_t>(16 + 12 * map.size())).U32(0)
      .U32(static_cast<uint32_t>(map.size()));
  for (auto [code, glyph] : map) table.U32(code).U32(code).U32(glyph);
  return table;
}

// A variation-sequence subtable with one selector and no sequences of its own.
std::vector<uint8_t> Format14() {
  // The length 21 is a 10-byte header and one 11-byte record. The selector has 24 bits, written as
  // 0x00 and 0xFE00 for U+FE00, and the two zero offsets say that it has neither default nor other
  // sequences.
  return BigEndian().U16(14).U32(21).U32(1).U8(0x00).U16(0xFE00).U32(0).U32(0);
}

// Records are written in the order given, not sorted, so the caller lists them by ascending
// platform and encoding.
std::vector<uint8_t> CmapTable(const std::vector<Subtable>& subtables) {
  BigEndian table;
  table.U16(0).U16(static_cast<uint16_t>(subtables.size()));
  // Offsets count from the start of the table, so the first subtable lies behind the 4-byte header
  // and the 8-byte records. With two subtables it begins at 4 + 16 = 20, and each later one where
  // the one before it ends.
  uint32_t offset = static_cast<uint32_t>(4 + 8 * subtables.size());
  for (const Subtable& s : subtables) {
    table.U16(s.platform).U16(s.encoding).U32(offset);
    offset += static_cast<uint32_t>(s.bytes.size());
  }
  std::vector<uint8_t> bytes = table;
  // The bytes must follow in the same order in which the offsets were summed above.
  for (const Subtable& s : subtables) bytes.insert(bytes.end(), s.bytes.begin(), s.bytes.end());
  return bytes;
}

// A name as it is stored in the font: the numbers are those of the file and the bytes are still in
// the platform's encoding.
struct NameRecord {
  uint16_t platform, encoding, language, nameID;
  std::string bytes;
  // Compares the members in the order they are declared: platform, encoding, language, nameID,
  // bytes. Reordering the members would change the sorting in ReadNames and in the tests' expected
  // lists.
  auto operator<=>(const NameRecord&) const = default;
};

// Like CmapTable, this keeps the order given. The strings go one after another into the storage,
// with no sharing between equal ones, and an empty string takes a record of length 0.
std::vector<uint8_t> NameTable(const std::vector<NameRecord>& records) {
  BigEndian table;
  auto count = static_cast<uint16_t>(records.size());
  // The storage starts after the 6-byte header and the 12-byte records, at byte 30 for two
  // records.
  table.U16(0).U16(count).U16(static_cast<uint16_t>(6 + 12 * count));
  // Offsets count from the start of the storage and have 16 bits, so all strings together must
  // stay below 65536 bytes.
  uint16_t offset = 0;
  std::string storage;
  for (const NameRecord& r : records) {
    table.U16(r.platform).U16(r.encoding).U16(r.language).U16(r.nameID)
        .U16(static_cast<uint16_t>(r.bytes.size())).U16(offset);
    offset = static_cast<uint16_t>(offset + r.bytes.size());
    storage += r.bytes;
  }
  return table.Bytes(storage);
}

// Big-endian bytes without a byte order mark, as Unicode names are stored. A character beyond the
// BMP is already two units in the input, so U+1F600 comes out as the four bytes D8 3D DE 00.
std::string Utf16(const std::u16string& text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit >> 8));
    bytes.push_back(static_cast<char>(unit & 0xFF));
  }
  return bytes;
}

// A font of 300 glyphs with the given 'cmap' and 'name' records.
std::string MakeFont(const kolmtest::ScratchDir& folder, const std::vector<Subtable>& subtables,
                     const std::vector<NameRecord>& names = {{1, 0, 0, 4, "Fixture"}}) {
  // The path is fixed, so a second call in the same folder replaces the earlier font.
  std::string path = folder.File("font.ttf");
  // With 300 glyphs the valid numbers are 0 to 299; the tests of refused input rely on 300 being
  // the first one too large.
  kolmtest::WriteFile(path, kolmtest::BuildSfnt({{Tag("cmap"), CmapTable(subtables)},
                                                 {Tag("head"), kolmtest::HeadTable(1000)},
                                                 {Tag("maxp"), kolmtest::MaxpTable(300)},
                                                 {Tag("name"), NameTable(names)}}));
  return path;
}

// ---- reading fonts back ----

// A 'cmap' subtable as read back: what it maps (glyph 0 left out) or, for a format the framework
// does not decode, its bytes.
struct ReadSubtable {
  uint32_t platform = 0, encoding = 0, language = 0;
  uint16_t format = 0;
  CharMap map;
  // Filled for format 14 alone. Another format that cannot be decoded leaves both this and the map
  // empty.
  std::vector<uint8_t> bytes;
};

// Subtables keep the file's order, so tests can check how the tool arranged them. Names are
// sorted, so comparing them does not depend on the order of the records.
struct FontContents {
  std::vector<ReadSubtable> subtables;
  std::vector<NameRecord> names;  // sorted
};

// Reads big-endian and checks no bounds: `at + 1` must lie inside the vector.
uint16_t RawU16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
}
uint32_t RawU32(const std::vector<uint8_t>& b, size_t at) {
  // The high half is widened to 32 bits before the shift, so no bits are lost and no signed value
  // overflows.
  return uint32_t{RawU16(b, at)} << 16 | RawU16(b, at + 2);
}

// Copies the table and frees the framework's block at once, so callers have nothing to release. A
// font without the table gives an empty vector.
std::vector<uint8_t> TableBytes(KmemHandle font, uint32_t tag) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t length = 0;
  KmemPtr table = KolmGetFontTablePtr(font, tag, &length, &usn);
  // For a null pointer both ends of the range are null, which makes an empty vector.
  std::vector<uint8_t> bytes(table, table + (table ? length : 0));
  if (table) KmemDisposePtr(table, &usn);
  return bytes;
}

// Joins two sources: platform, encoding and format come from the raw records, the mapping and the
// language from the framework. The raw records are needed for format 14, whose bytes are kept as
// they stand.
std::vector<ReadSubtable> ReadCmap(KmemHandle font) {
  std::vector<ReadSubtable> result;
  std::vector<uint8_t> cmap = TableBytes(font, Tag("cmap"));
  if (cmap.size() < 4) return result;
  // Records are 8 bytes each, after a 4-byte header: platform, encoding, then a 32-bit offset.
  // Record 1 therefore has its platform at byte 12 and its offset at byte 16.
  for (uint32_t i = 0; i < RawU16(cmap, 2); ++i) {
    ReadSubtable s;
    s.platform = RawU16(cmap, 4 + 8 * i);
    s.encoding = RawU16(cmap, 6 + 8 * i);
    uint32_t offset = RawU32(cmap, 8 + 8 * i);
    s.format = RawU16(cmap, offset);
    USNBlock usn;
    // The status starts afresh for each subtable, so one that cannot be decoded does not spoil
    // those after it.
    ClearUSN(&usn);
    uint32_t count = 0;
    uint16_t format = 0;
    // The framework counts subtables from 1, the raw records from 0.
    KolmCGEntry* entries = KolmMakeCGArrayFromFont(font, i + 1, &count, &format, &usn);
    if (usn.code == 0) {
      KolmGetFontEncoding(font, i + 1, nullptr, &s.language, &usn);
      for (uint32_t e = 0; e < count; ++e) {
        KolmCGEntry entry;
        // Copying the entry out works whatever the alignment of the returned block.
        std::memcpy(&entry, entries + e, sizeof(entry));
        // Leaving out glyph 0 makes a character mapped to it equal to one that is not mapped at
        // all.
        if (entry.glyph != 0) s.map[entry.charCode] = entry.glyph;
      }
      KmemDisposePtr(entries, &usn);
    } else if (s.format == 14) {
      // In format 14 the 32-bit length follows the 16-bit format directly, hence offset + 2.
      uint32_t length = RawU32(cmap, offset + 2);
      s.bytes.assign(cmap.begin() + offset, cmap.begin() + offset + length);
    }
    // A subtable that was neither decoded nor copied is still added, so the number and positions
    // match the file's records.
    result.push_back(s);
  }
  return result;
}

// Reads all records through the framework and turns its numbers back into those of the file, so
// that the result compares directly with the records given to NameTable.
std::vector<NameRecord> ReadNames(KmemHandle font) {
  std::vector<NameRecord> names;
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = KolmCountFontNames(font, &usn);
  for (uint32_t i = 1; i <= count; ++i) {
    uint32_t nameCode = 0, platform = 0, script = 0, language = 0;
    // The call without a buffer only asks for the length; the second one fetches the bytes into a
    // string of that size.
    uint32_t length = KolmGetFontName(font, i, &nameCode, &platform, &script, &language, nullptr,
                                      &usn);
    std::string bytes(length, '\0');
    if (length) KolmGetFontName(font, i, nullptr, nullptr, nullptr, nullptr, bytes.data(), &usn);
    // The framework's codes are one higher than the stored values: platform 3 arrives as 4 and
    // language 0x409 as 0x40A.
    names.push_back({static_cast<uint16_t>(platform - 1), static_cast<uint16_t>(script - 1),
                     static_cast<uint16_t>(language - 1), static_cast<uint16_t>(nameCode - 1),
                     bytes});
  }
  // One status runs through all the calls above, so this single check covers the count and every
  // record.
  EXPECT_EQ(usn.code, 0);
  std::sort(names.begin(), names.end());
  return names;
}

// Every font of a file, in file order.
std::vector<FontContents> ReadFonts(const std::string& path) {
  KolmFSRef reference{};
  // Cuts a path that is longer than the field instead of writing past its end.
  std::snprintf(reference.path, sizeof(reference.path), "%s", path.c_str());
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = KolmFSRefToFontList(&reference, 1, &count, &usn);
  // Does not stop the function: on an error the loop below is skipped and the caller gets an empty
  // list along with the recorded failure.
  EXPECT_EQ(usn.code, 0) << path;
  std::vector<FontContents> fonts;
  for (uint32_t i = 0; i < count && usn.code == 0; ++i) {
    fonts.push_back({ReadCmap(list[i].font), ReadNames(list[i].font)});
  }
  // The list goes only after the loop, as its font handles are used there. What is returned holds
  // copies and outlives it.
  if (list) KolmDisposeFontList(list, count, &usn);
  return fonts;
}

FontContents ReadFont(const std::string& path) {
  std::vector<FontContents> fonts = ReadFonts(path);
  // An unreadable file gives empty contents, so the caller's own checks fail instead of front()
  // being called on an empty vector.
  return fonts.empty() ? FontContents{} : fonts.front();
}

// ---- 'cmap' dump ----

TEST(KolmxmlCmapDump, WritesEverySubtableWithItsIDsAndMappedCharacters) {
  kolmtest::ScratchDir folder;
  // Shared by the platform 0 and platform 3 subtables. 0x42 is mapped to glyph 0 on purpose, to
  // show that such a character is left out of the dump.
  CharMap bmp = {{0x41, 1}, {0x42, 0}, {0x20AC, 2}};
  std::string font = MakeFont(folder, {{0, 3, Format4(bmp)},
                                       {1, 0, Format0({{0x41, 1}, {0x61, 3}}, 1)},
                                       {3, 1, Format4(bmp)},
                                       {3, 10, Format12({{0x41, 1}, {0x1F600, 4}})}});
  // The charName attributes checked below come with -u; the next test dumps without it and expects
  // a map element that has none.
  RunResult run = RunKolmxml(folder, {"-u", "-t", "cmap", font});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string& xml = run.out;
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // beginning of the output without scanning the rest.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
                      "<!DOCTYPE cmapTable [\n<!ELEMENT cmapTable (cmapSubtable+)>\n",
                      0),
            0u);
  EXPECT_TRUE(Contains(xml, "<cmapTable versionMajor=\"1\" versionMinor=\"0\">\n"));
  EXPECT_TRUE(Contains(xml, "\t<cmapSubtable encodingID=\"1\"\n\t\tformat=\"0\"\n\t\tplatformID = \"1\""));
  EXPECT_TRUE(Contains(xml, " languageID=\"0\""));  // Macintosh language field 1
  EXPECT_TRUE(Contains(xml, "\t\t<map charValue=\"0x0041\" glyphRefID=\"1\"/>\n"));  // Macintosh
  EXPECT_TRUE(Contains(xml, "\t\t<map charValue=\"0x0041\" charName=\"LATIN CAPITAL LETTER A\" "
                            "glyphRefID=\"1\"/>\n"));
  EXPECT_TRUE(Contains(xml, "\t\t<map charValue=\"0x1F600\" charName=\"GRINNING FACE\" "
                            "glyphRefID=\"4\"/>\n"));
  EXPECT_TRUE(Contains(xml, "\t\t<map charValue=\"0x20AC\" charName=\"EURO SIGN\" glyphRefID=\"2\"/>\n"));
  EXPECT_FALSE(Contains(xml, "0x0042"));  // mapped to glyph 0
  EXPECT_TRUE(Contains(xml, "\t\tformat=\"12\"\n\t\tplatformID = \"3\""));
  // The attribute is the stored language field less one: field 1 of the Macintosh subtable is
  // written as 0, field 0 of the others as -1.
  EXPECT_TRUE(Contains(xml, " languageID=\"-1\""));
  // Three subtables with names, one (Macintosh) without.
  size_t named = 0;
  // Each match moves `at` on by one before the next search, so the same place is not counted
  // twice. The loop ends when find returns npos.
  for (size_t at = 0; (at = xml.find("charName=\"LATIN CAPITAL LETTER A\"", at)) != std::string::npos; ++at) {
    ++named;
  }
  // 0x41 is mapped in the subtables 0/3, 3/1 and 3/10, which show the character's name, and in
  // 1/0, which does not.
  EXPECT_EQ(named, 3u);
  EXPECT_TRUE(Contains(xml, "\t</cmapSubtable>\n</cmapTable>\n\n"));
  // The document is 8-bit text whatever -U asks for.
  RunResult utf16 = RunKolmxml(folder, {"-U", "-t", "cmap", font});
  EXPECT_EQ(utf16.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"", 0), 0u);
}

TEST(KolmxmlCmapDump, LeavesOutWhatItCannotDescribeWithAWarning) {
  kolmtest::ScratchDir folder;
  // One ordinary subtable, one whose format the document cannot express, and one that holds
  // nothing but the closing segment and so maps no character.
  std::string font = MakeFont(folder, {{0, 3, Format4({{0x41, 1}})},
                                       {0, 5, Format14()},
                                       {3, 1, Format4({})}});
  RunResult run = RunKolmxml(folder, {"-t", "cmap", font});
  // Leaving subtables out is no failure: the status stays 0 and the reasons go to the error
  // output.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.out, "\t\t<map charValue=\"0x0041\" glyphRefID=\"1\"/>\n"));
  EXPECT_FALSE(Contains(run.out, "format=\"14\""));
  EXPECT_FALSE(Contains(run.out, "platformID = \"3\""));
  EXPECT_TRUE(Contains(run.err, "format 14) is of a format that cannot be written"));
  EXPECT_TRUE(Contains(run.err, "maps nothing"));
}

// A 'post' table of the given version; for 2.0 glyph 1 is named `name` and the others ".notdef".
std::vector<uint8_t> PostTable(uint32_t version, const std::string& name, uint16_t glyphs) {
  BigEndian table;
  // The version and 28 zero bytes make up the 32-byte header that all versions share.
  table.U32(version).Zeros(28);
  if (version != 0x00020000) return table;
  table.U16(glyphs);
  // Indexes 0 to 257 stand for the standard Macintosh glyph names, 0 being .notdef. 258 is
  // therefore the first name stored in the table itself.
  for (uint16_t g = 0; g < glyphs; ++g) table.U16(g == 1 ? 258 : 0);
  // The name is stored behind a length byte, so it must be shorter than 256 bytes.
  return table.U8(static_cast<uint8_t>(name.size())).Bytes(name);
}

TEST(KolmxmlCmapDump, GlyphNamesAreEscapedTextAndNeedANamingPost) {
  struct Case {
    uint32_t postVersion;
    std::string expected;
  };
  // The stored name is `A&` and the byte 0x80. The ampersand becomes an entity, and 0x80, which is
  // Ä in Mac Roman, becomes the UTF-8 bytes C3 84. Version 3.0 holds no names, so -p adds no
  // attribute there.
  const Case cases[] = {
      {0x00020000, "\t\t<map charValue=\"0x0041\" glyphRefID=\"1\" glyphName=\"A&amp;\xC3\x84\"/>\n"},
      {0x00030000, "\t\t<map charValue=\"0x0041\" glyphRefID=\"1\"/>\n"},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::string path = folder.File("font.ttf");
    // Built by hand because MakeFont adds no 'post'. The glyph count in 'maxp' matches the 2
    // glyphs given to PostTable.
    kolmtest::WriteFile(path, kolmtest::BuildSfnt({{Tag("cmap"), CmapTable({{1, 0, Format0({{0x41, 1}}, 0)}})},
                                                   {Tag("head"), kolmtest::HeadTable(1000)},
                                                   {Tag("maxp"), kolmtest::MaxpTable(2)},
                                                   {Tag("post"), PostTable(c.postVersion, "A&\x80", 2)}}));
    RunResult run = RunKolmxml(folder, {"-p", "-t", "cmap", path});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, c.expected)) << run.out;
  }
}

// ---- 'cmap' fuse ----

std::string CmapDocument(const std::string& subtables) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cmapTable>\n" + subtables + "</cmapTable>\n";
}

// The subtable's position and format are for the reader: the fuse chooses the format itself.
std::string SubtableElement(int platform, int script, int language, const std::string& maps) {
  return "<cmapSubtable encodingID=\"0\" format=\"4\" platformID=\"" + std::to_string(platform) +
         "\" scriptID=\"" + std::to_string(script) + "\" languageID=\"" + std::to_string(language) +
         "\">\n" + maps + "</cmapSubtable>\n";
}

std::string MapElement(uint32_t code, int glyph) {
  char text[96];
  // Pads to at least four digits and goes beyond when needed: 0x41 is written as 0x0041, 0x10000
  // with all five.
  std::snprintf(text, sizeof(text), "<map charValue=\"0x%04X\" glyphRefID=\"%d\"/>\n", code, glyph);
  return text;
}

TEST(KolmxmlCmapFuse, ChoosesTheFormat) {
  struct Case {
    const char* what;
    std::string document;
    uint32_t platform, encoding, language;
    uint16_t format;
    CharMap expected;
  };
  // Codes and glyphs pick the format. Microsoft subtables get 4 up to the BMP and 12 beyond it.
  // Macintosh Roman gets 0 while both fit a byte, else 6: glyph 255 still gives 0, glyph 256 gives
  // 6. A rangeMap gives the same glyph to each of its characters, 0xFFFF is dropped, and a
  // charValue without 0x is still read as hexadecimal. The language field is the languageID plus
  // one.
  const Case cases[] = {
      {"BMP-only Microsoft", SubtableElement(3, 1, -1, MapElement(0x41, 1) + MapElement(0xFFFD, 2)),
       3, 1, 0, 4, {{0x41, 1}, {0xFFFD, 2}}},
      {"Microsoft beyond the BMP",
       SubtableElement(3, 1, -1, MapElement(0x41, 1) + MapElement(0x10000, 2)), 3, 1, 0, 12,
       {{0x41, 1}, {0x10000, 2}}},
      {"Macintosh Roman", SubtableElement(1, 0, 0, MapElement(0x41, 255) + MapElement(0xC4, 7)), 1,
       0, 1, 0, {{0x41, 255}, {0xC4, 7}}},
      {"Macintosh Roman with a wide glyph", SubtableElement(1, 0, 0, MapElement(0x41, 256)), 1, 0, 1,
       6, {{0x41, 256}}},
      {"Macintosh Roman with a code above 0xFF", SubtableElement(1, 0, 0, MapElement(0x141, 3)), 1,
       0, 1, 6, {{0x141, 3}}},
      {"rangeMap", SubtableElement(3, 1, -1,
                                   "<rangeMap startCharValue=\"0x41\" endCharValue=\"0x43\" "
                                   "glyphRefID=\"5\"/>\n"),
       3, 1, 0, 4, {{0x41, 5}, {0x42, 5}, {0x43, 5}}},
      {"0xFFFF is no character", SubtableElement(3, 1, -1, MapElement(0x41, 1) + MapElement(0xFFFF, 2)),
       3, 1, 0, 4, {{0x41, 1}}},
      {"element names in any case", "<CMAPSUBTABLE encodingID=\"0\" format=\"4\" platformID=\"3\" "
                                    "scriptID=\"1\" languageID=\"-1\"><MAP charValue=\"41\" "
                                    "glyphRefID=\"1\"/></CMAPSUBTABLE>\n",
       3, 1, 0, 4, {{0x41, 1}}},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    // The mapping of 0x30 is in none of the documents, so it would show up in the comparison if
    // the fuse merged instead of replacing.
    std::string font = MakeFont(folder, {{3, 1, Format4({{0x30, 9}})}});
    RunResult run = Fuse(folder, "cmap", font, CmapDocument(c.document));
    ASSERT_EQ(run.status, 0) << c.what << "\n" << run.err;
    FontContents contents = ReadFont(font);
    ASSERT_EQ(contents.subtables.size(), 1u) << c.what;
    const ReadSubtable& s = contents.subtables[0];
    // The tuples compare all four values at once; `what` tells which case failed.
    EXPECT_EQ(std::tie(s.platform, s.encoding, s.language, s.format),
              std::tie(c.platform, c.encoding, c.language, c.format))
        << c.what;
    EXPECT_EQ(s.map, c.expected) << c.what;
  }
}

TEST(KolmxmlCmapFuse, SortsTheEncodingRecords) {
  kolmtest::ScratchDir folder;
  std::string font = MakeFont(folder, {{3, 1, Format4({{0x30, 9}})}});
  // The document lists platforms 3, 1, 0, so the ascending order found below can only come from
  // the fuse.
  RunResult run = Fuse(folder, "cmap", font,
                       CmapDocument(SubtableElement(3, 1, -1, MapElement(0x41, 1)) +
                                    SubtableElement(1, 0, 0, MapElement(0x41, 1)) +
                                    SubtableElement(0, 3, -1, MapElement(0x41, 1))));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<ReadSubtable> subtables = ReadFont(font).subtables;
  ASSERT_EQ(subtables.size(), 3u);
  EXPECT_EQ(subtables[0].platform, 0u);
  EXPECT_EQ(subtables[1].platform, 1u);
  EXPECT_EQ(subtables[2].platform, 3u);
}

TEST(KolmxmlCmapFuse, RefusesBadInputAndLeavesTheFontUnchanged) {
  struct Case {
    const char* what;
    std::string maps;
    std::string message;
  };
  const Case cases[] = {
      {"duplicate", MapElement(0x41, 1) + MapElement(0x42, 2) + MapElement(0x41, 3),
       "##### ERROR:  The input for a 'cmap' table has duplicate entries. (line 6: map "
       "charValue=\"0x0041\" repeats the one on line 4)\n"},
      {"duplicate through a range",
       MapElement(0x42, 1) + "<rangeMap startCharValue=\"0x41\" endCharValue=\"0x43\" glyphRefID=\"5\"/>",
       "##### Duplicate 'cmap' entry for character 0x0042\n"},
      {"map glyph beyond the font", MapElement(0x41, 300),
       "##### ERROR:  A glyphcode was specified which was larger than the font allows."},
      {"range glyph beyond the font",
       "<rangeMap startCharValue=\"0x41\" endCharValue=\"0x43\" glyphRefID=\"300\"/>",
       "##### ERROR:  A glyphcode was specified which was larger than the font allows."},
      {"range beyond Unicode",
       "<rangeMap startCharValue=\"0x41\" endCharValue=\"0xFFFFFFFF\" glyphRefID=\"5\"/>",
       "##### ERROR:  An error occurred when parsing XML data."},
      {"range backwards", "<rangeMap startCharValue=\"0x43\" endCharValue=\"0x41\" glyphRefID=\"5\"/>",
       "##### ERROR:  An error occurred when parsing XML data."},
      {"code that is no number", "<map charValue=\"zz\" glyphRefID=\"5\"/>",
       "##### ERROR:  An error occurred when parsing XML data."},
      {"unknown element", "<mapping charValue=\"0x41\" glyphRefID=\"5\"/>",
       "##### ERROR:  A bad token occurred in XML data. (line 4: mapping is no element of cmapSubtable)"},
      {"a format the fuse cannot write", "<map charValue=\"0x41\" glyphRefID=\"5\"/>",
       "##### ERROR:  An error occurred when parsing XML data. (line 3: cmapSubtable format=\"99\": "
       "one of 0, 2, 4, 6, 8, 10, 12)"},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::string font = MakeFont(folder, {{3, 1, Format4({{0x30, 9}})}});
    // The whole file is kept, so the last check notices any changed byte and not just a changed
    // 'cmap'.
    std::vector<uint8_t> before = kolmtest::ReadFile(font);
    std::string document = CmapDocument(SubtableElement(3, 1, -1, c.maps));
    if (std::string(c.what) == "a format the fuse cannot write") {
      // The text searched for is 10 characters long. Its first occurrence is in the subtable's
      // start tag, as nothing before that has a format attribute.
      document.replace(document.find("format=\"4\""), 10, "format=\"99\"");
    }
    RunResult run = Fuse(folder, "cmap", font, document);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_TRUE(Contains(run.err, c.message)) << c.what << "\n" << run.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.what;
  }
}

TEST(KolmxmlCmapFuse, KeepsSubtablesTheDocumentCannotDescribe) {
  kolmtest::ScratchDir folder;
  // The document below mentions neither subtable. The format 4 one must go, as the document could
  // have described it; the format 14 one must stay.
  std::string font = MakeFont(folder, {{0, 3, Format4({{0x41, 1}})}, {0, 5, Format14()}});
  RunResult run = Fuse(folder, "cmap", font,
                       CmapDocument(SubtableElement(3, 1, -1, MapElement(0x42, 2))));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "format 14 'cmap' subtable (platformID 0, scriptID 5)"));
  std::vector<ReadSubtable> subtables = ReadFont(font).subtables;
  ASSERT_EQ(subtables.size(), 2u);
  EXPECT_EQ(subtables[0].platform, 0u);
  EXPECT_EQ(subtables[0].encoding, 5u);
  // Byte for byte the same, with 0/5 placed ahead of the new 3/1 subtable.
  EXPECT_EQ(subtables[0].bytes, Format14());
  EXPECT_EQ(subtables[1].map, (CharMap{{0x42, 2}}));
}

// The document is read one subtable at a time; its first failure in document order is reported
// and nothing after it, and the font is left as it was.
TEST(KolmxmlCmapFuse, ReportsInDocumentOrderAndStopsAtTheFirstFailure) {
  kolmtest::ScratchDir folder;
  std::string font = MakeFont(folder, {{0, 3, Format4({{0x41, 1}})}, {0, 5, Format14()}});
  std::vector<uint8_t> before = kolmtest::ReadFile(font);
  RunResult run = Fuse(folder, "cmap", font,
                       CmapDocument(SubtableElement(3, 1, -1, MapElement(0x41, 1)) +
                                    SubtableElement(1, 0, 0, MapElement(0x42, 1) + MapElement(0x42, 2)) +
                                    "<unknown/>\n"));
  EXPECT_EQ(run.status, 1);
  // Compares everything printed before the closing message, not just a part of it, so a second
  // error or a note about the format 14 subtable would fail the test.
  EXPECT_EQ(run.err.substr(0, run.err.find("##### ERROR:  Aborting")),
            "##### ERROR:  The input for a 'cmap' table has duplicate entries. (line 8: map "
            "charValue=\"0x0042\" repeats the one on line 7)\n");
  EXPECT_EQ(kolmtest::ReadFile(font), before);
}

// ---- 'name' ----

std::string NameDocument(const std::string& entries) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nameTable>\n" + entries + "</nameTable>\n";
}

TEST(KolmxmlName, DumpGroupsByNameIDAndRoundTrips) {
  kolmtest::ScratchDir folder;
  // Not in sorted order, and each with its own difficulty: markup characters, a surrogate pair, an
  // empty string, a carriage return, nothing but spaces, and a platform whose text cannot be read
  // back.
  std::vector<NameRecord> records = {
      {1, 0, 0, 1, "Ampers & <Sand> \"q\" 'a'"},
      {3, 1, 0x409, 1, Utf16(u"Caf\u00E9 \U0001F600")},
      {1, 0, 0, 2, "Regular"},
      {1, 0, 0, 256, ""},
      {3, 1, 0x409, 2, Utf16(u"Line\r\nTwo")},
      {1, 0, 0, 3, "  "},
      {2, 0, 0, 4, "ISO ASCII"},
  };
  std::string font = MakeFont(folder, {{3, 1, Format4({{0x41, 1}})}}, records);
  RunResult dump = RunKolmxml(folder, {"-t", "name", font});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const std::string& xml = dump.out;
  EXPECT_TRUE(Contains(xml, " isRawHex=\"NO\">Ampers &amp; &lt;Sand&gt; &quot;q&quot; &apos;a&apos;"
                            "</localizedName>\n"));
  EXPECT_TRUE(Contains(xml, " isRawHex=\"NO\">Caf\xC3\xA9 \xF0\x9F\x98\x80</localizedName>\n"));
  // An XML parser turns a literal CR LF into LF, so the carriage return must be a character
  // reference to survive the round trip. The line feed can stand as it is.
  EXPECT_TRUE(Contains(xml, ">Line&#xD;\nTwo</localizedName>"));
  EXPECT_TRUE(Contains(xml, " isRawHex=\"NO\"></localizedName>\n"));
  // The ISO platform takes no text back, so its record goes as bytes.
  EXPECT_TRUE(Contains(xml, "platformID=\"2\""));
  EXPECT_TRUE(Contains(xml, " isRawHex=\"YES\">49534F204153434949</localizedName>\n"));
  size_t id1 = xml.find("nameTypeID=\"1\""), id2 = xml.find("nameTypeID=\"2\""),
         id256 = xml.find("nameTypeID=\"256\"");
  // Checking the last position is enough: npos is the largest value, so the two comparisons below
  // fail if either of the other searches found nothing.
  ASSERT_NE(id256, std::string::npos);
  EXPECT_LT(id1, id2);
  EXPECT_LT(id2, id256);
  // Both records with nameID 1 must share one entry, so the attribute may not occur a second time.
  EXPECT_EQ(xml.find("nameTypeID=\"1\"", id1 + 1), std::string::npos);

  kolmtest::WriteFile(folder.File("names.xml"), std::vector<uint8_t>(xml.begin(), xml.end()));
  // Overwrites the first font. Its only record has nameID 9, which the document lacks, so it must
  // be gone after the fuse.
  std::string empty = MakeFont(folder, {{3, 1, Format4({{0x41, 1}})}}, {{3, 1, 0x409, 9, Utf16(u"x")}});
  RunResult fuse = RunKolmxml(folder, {"-t", "name", "-d", folder.File("names.xml"), empty});
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  std::vector<NameRecord> expected = records;
  // ReadNames returns sorted records, so the expected ones need the same order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ReadFont(empty).names, expected);
}

// A record whose bytes make no text is written as hexadecimal, with or without -x.
TEST(KolmxmlName, ARecordWithoutTextGoesAsHex) {
  // The explicit length 3 keeps the zero character and the B after it; without it the string would
  // end at A. XML cannot hold U+0000, so there is no way to write this name as text.
  std::vector<NameRecord> records = {{3, 1, 0x409, 1, Utf16(std::u16string(u"A\0B", 3))},
                                     {1, 0, 0, 2, "Plain"}};
  for (bool hexOption : {false, true}) {
    kolmtest::ScratchDir folder;
    std::string font = MakeFont(folder, {{3, 1, Format4({{0x41, 1}})}}, records);
    std::vector<std::string> args = {"-t", "name", font};
    // Goes to the front because options stand before the font.
    if (hexOption) args.insert(args.begin(), "-x");
    RunResult hex = RunKolmxml(folder, args);
    ASSERT_EQ(hex.status, 0) << hex.err;
    EXPECT_TRUE(Contains(hex.out, " isRawHex=\"YES\">004100000042</localizedName>\n"));
    // A name that can be written as text stays text even with -x.
    EXPECT_TRUE(Contains(hex.out, " isRawHex=\"NO\">Plain</localizedName>\n"));
    RunResult fuse = Fuse(folder, "name", font, hex.out);
    ASSERT_EQ(fuse.status, 0) << fuse.err;
    std::vector<NameRecord> sorted = records;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ReadFont(font).names, sorted);
  }
}

TEST(KolmxmlName, TheDocumentAloneDefinesTheTable) {
  kolmtest::ScratchDir folder;
  // None of these three records is in the document, so all of them must disappear.
  std::string font = MakeFont(folder, {{3, 1, Format4({{0x41, 1}})}},
                              {{1, 0, 0, 1, "One"}, {1, 0, 0, 2, "Two"}, {3, 1, 0x409, 1, Utf16(u"One")}});
  // Covers both ways to give a name: text with an entity, and hexadecimal, where 4142 becomes AB.
  // The lower-case `yes` counts as well, though the dump writes YES.
  std::string document = NameDocument(
      "<nameTableEntry nameTypeID=\"4\">"
      "<localizedName platformID=\"3\" scriptID=\"1\" languageID=\"1033\">Full &amp; Name</localizedName>"
      "<localizedName platformID=\"1\" scriptID=\"0\" isRawHex=\"yes\">4142</localizedName>"
      "</nameTableEntry>\n");
  RunResult run = Fuse(folder, "name", font, document);
  ASSERT_EQ(run.status, 0) << run.err;
  // A record without languageID is of language 0.
  std::vector<NameRecord> expected = {{1, 0, 0, 4, "AB"}, {3, 1, 1033, 4, Utf16(u"Full & Name")}};
  EXPECT_EQ(ReadFont(font).names, expected);
}

TEST(KolmxmlName, RefusesBadDocumentsAndLeavesTheFontUnchanged) {
  struct Case {
    const char* what;
    std::string entries;
    std::string message;
  };
  const std::string parse = "##### ERROR:  An error occurred when parsing XML data.";
  const Case cases[] = {
      {"platform 5", "<localizedName platformID=\"5\" scriptID=\"0\">x</localizedName>", parse},
      {"no scriptID", "<localizedName platformID=\"1\">x</localizedName>", parse},
      {"odd hex", "<localizedName platformID=\"1\" scriptID=\"0\" isRawHex=\"YES\">414</localizedName>",
       parse},
      {"non-hex digit",
       "<localizedName platformID=\"1\" scriptID=\"0\" isRawHex=\"YES\">41G2</localizedName>", parse},
      {"text the ISO platform cannot take", "<localizedName platformID=\"2\" scriptID=\"0\">x</localizedName>",
       "##### ERROR:  Could not convert a particular name to Unicode"},
      {"unknown element", "<name platformID=\"1\" scriptID=\"0\">x</name>",
       "##### ERROR:  A bad token occurred in XML data. (line 3: name is no element of nameTableEntry)"},
      {"a record given twice",
       "<localizedName platformID=\"1\" scriptID=\"0\">x</localizedName>\n"
       "<localizedName platformID=\"1\" scriptID=\"0\" languageID=\"0\">y</localizedName>",
       "##### ERROR:  An error occurred when parsing XML data. (line 4: localizedName platformID=\"1\" "
       "scriptID=\"0\" languageID=\"0\" repeats the one on line 3)"},
      {"an entity from outside",
       "<localizedName platformID=\"1\" scriptID=\"0\">DejaVu &xxe; Sans</localizedName>",
       "##### ERROR:  The system XML parser could not parse the data file. (line 3: the entity "
       "reference &xxe; is refused: a document may use only the predefined entities and "
       "character references)"},
      {"text too long",
       "<localizedName platformID=\"3\" scriptID=\"1\">" + std::string(65536, 'a') + "</localizedName>",
       "##### ERROR:  An error occurred when extracting data from a string as UTF-8."},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::string font = MakeFont(folder, {{3, 1, Format4({{0x41, 1}})}});
    // Compared after the run to show that a refused document changes no byte of the file.
    std::vector<uint8_t> before = kolmtest::ReadFile(font);
    RunResult run = Fuse(folder, "name", font,
                         NameDocument("<nameTableEntry nameTypeID=\"1\">" + c.entries +
                                      "</nameTableEntry>\n"));
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_TRUE(Contains(run.err, c.message)) << c.what << "\n" << run.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.what;
  }
}

TEST(KolmxmlName, UTF16DocumentHoldsMarkupAndTextIn16BitUnits) {
  kolmtest::ScratchDir folder;
  // Chosen for their sizes: Å takes 2 bytes in UTF-8 and one 16-bit unit, the ampersand needs
  // escaping, and U+1F600 takes 4 bytes or two units.
  std::vector<NameRecord> records = {{3, 1, 0x409, 1, Utf16(u"\u00C5 & \U0001F600")}};
  std::string font = MakeFont(folder, {{3, 1, Format4({{0x41, 1}})}}, records);
  RunResult utf8 = RunKolmxml(folder, {"-t", "name", font});
  RunResult utf16 = RunKolmxml(folder, {"-U", "-t", "name", font});
  ASSERT_EQ(utf16.status, 0) << utf16.err;
  ASSERT_GE(utf16.out.size(), 2u);
  // The byte order mark of big-endian text, the order that Utf16 produces for the searches below.
  EXPECT_EQ(utf16.out.substr(0, 2), "\xFE\xFF");
  EXPECT_TRUE(Contains(utf16.out, Utf16(u"encoding=\"UTF-16\"")));
  EXPECT_TRUE(Contains(utf16.out, Utf16(u">\u00C5 &amp; \U0001F600</localizedName>")));
  // From the root element on, the UTF-8 document says the same in 8-bit units.
  size_t body8 = utf8.out.find("<nameTable>");
  size_t body16 = utf16.out.find(Utf16(u"<nameTable>"));
  ASSERT_NE(body8, std::string::npos);
  ASSERT_NE(body16, std::string::npos);
  EXPECT_TRUE(Contains(utf8.out.substr(body8), "\xC3\x85 &amp; \xF0\x9F\x98\x80"));
  // The UTF-8 text has 3 bytes more than the UTF-16 text has units: one for Å, 2 bytes against 1
  // unit, and two for U+1F600, 4 against 2. Each unit is 2 bytes.
  EXPECT_EQ(utf16.out.size() - body16,
            2 * (utf8.out.size() - body8 - 3) /* the 4-byte character is 2 units */);
  // The 16-bit document must also be accepted as input, and give back the same record.
  RunResult fuse = Fuse(folder, "name", font, utf16.out);
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(ReadFont(font).names, records);
}

// ---- every test font ----

using SubtableKey = std::tuple<uint32_t, uint32_t, uint32_t>;

// What a font's 'cmap' maps, by platform, encoding and language, and its undecodable subtables.
std::map<SubtableKey, CharMap> Mappings(const FontContents& font) {
  std::map<SubtableKey, CharMap> result;
  for (const ReadSubtable& s : font.subtables) {
    // Subtables that map nothing are skipped, because the dump leaves them out and they cannot
    // come back. The format is not part of the result either, as the fuse may choose another one.
    if (!s.map.empty()) result[{s.platform, s.encoding, s.language}] = s.map;
  }
  return result;
}

std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> Kept(const FontContents& font) {
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>> result;
  for (const ReadSubtable& s : font.subtables) {
    // Only format 14 subtables have bytes here, as ReadCmap sets them. ReadCmap reads no language
    // for those, so the key goes without it.
    if (!s.bytes.empty()) result[{s.platform, s.encoding}] = s.bytes;
  }
  return result;
}

// Every font of a file as a font file of its own, so that each can be named on a command line.
std::vector<std::string> SplitFonts(const std::string& path, const kolmtest::ScratchDir& folder) {
  KolmFSRef reference{};
  std::snprintf(reference.path, sizeof(reference.path), "%s", path.c_str());
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = KolmFSRefToFontList(&reference, 1, &count, &usn);
  EXPECT_EQ(usn.code, 0) << path;
  std::vector<std::string> files;
  for (uint32_t i = 0; i < count && usn.code == 0; ++i) {
    std::vector<kolmtest::SfntTable> tables;
    uint32_t tableCount = KolmCountFontTables(list[i].font, &usn);
    // Tables are numbered from 1 in the framework. The call without a buffer gives the length and
    // the tag, the next one the bytes.
    for (uint32_t index = 1; index <= tableCount; ++index) {
      uint32_t tag = 0;
      uint32_t length = KolmGetFontTable(list[i].font, index, nullptr, &tag, &usn);
      std::vector<uint8_t> bytes(length);
      KolmGetFontTable(list[i].font, index, bytes.data(), &tag, &usn);
      tables.push_back({tag, bytes});
    }
    // The framework's order need not be the one wanted here: an sfnt directory lists its tables by
    // ascending tag.
    std::sort(tables.begin(), tables.end(),
              [](const kolmtest::SfntTable& a, const kolmtest::SfntTable& b) { return a.tag < b.tag; });
    // Numbered by position, so the fonts of one collection do not overwrite each other in the
    // shared folder.
    files.push_back(folder.File("face" + std::to_string(i) + ".ttf"));
    kolmtest::WriteFile(files.back(), kolmtest::BuildSfnt(tables));
  }
  // Checked before the disposal, so that it speaks for the reading above alone.
  EXPECT_EQ(usn.code, 0) << path;
  if (list) KolmDisposeFontList(list, count, &usn);
  return files;
}

TEST(KolmxmlCmapName, EveryTestFontRoundTrips) {
  size_t fonts = 0, kept = 0;
  for (const std::string& name : kolmtest::TestFontNames({".ttf", ".otf", ".ttc", ".dfont"})) {
    kolmtest::ScratchDir folder;
    for (const std::string& face : SplitFonts(kolmtest::DataPath("fonts/" + name), folder)) {
      std::string where = name + " " + face;
      // Must be read now, as the loop below fuses into this same file.
      FontContents before = ReadFont(face);
      // Both tables are dumped and fused in turn into one file, so the comparison afterwards also
      // shows that fusing 'name' did not disturb 'cmap'.
      for (const char* tag : {"cmap", "name"}) {
        RunResult dump = RunKolmxml(folder, {"-t", tag, face});
        ASSERT_EQ(dump.status, 0) << where << " " << tag << "\n" << dump.err;
        RunResult fuse = Fuse(folder, tag, face, dump.out);
        ASSERT_EQ(fuse.status, 0) << where << " " << tag << "\n" << fuse.err;
      }
      FontContents after = ReadFont(face);
      EXPECT_EQ(Mappings(after), Mappings(before)) << where;
      EXPECT_EQ(Kept(after), Kept(before)) << where;
      EXPECT_EQ(after.names, before.names) << where;
      kept += Kept(before).size();
      ++fonts;
    }
  }
  // Without this, an empty list of fonts would let the test pass with nothing checked. The next
  // line does the same for the format 14 subtables.
  EXPECT_GT(fonts, 0u);
  EXPECT_GE(kept, 1u);  // TestCMAP14.otf
}

// A document that leaves the table empty would store a table that font readers refuse (an empty
// 'cmap', a 'name' without records): the fuse fails and the font stays as it was. The smallest
// documents that are not empty give tables the OpenType sanitizer accepts, where it is installed.
TEST(KolmxmlCmapName, EmptyDocumentsAreRefusedAndTheFontKept) {
  struct Case {
    const char* tag;
    std::string document;
    const char* refusal;  // null: stored
  };
  const Case cases[] = {
      {"cmap", "<cmapTable/>\n", "(line 1: cmapTable lacks its cmapSubtable)"},
      {"cmap", CmapDocument(""), "(line 2: cmapTable lacks its cmapSubtable)"},
      {"name", "<nameTable></nameTable>\n", "(line 1: nameTable lacks its nameTableEntry)"},
      {"name", NameDocument("<nameTableEntry nameTypeID=\"1\">\n</nameTableEntry>\n"),
       "(line 3: nameTableEntry lacks its localizedName)"},
      {"cmap", CmapDocument(SubtableElement(3, 1, -1, MapElement(0x41, 1))), nullptr},
      {"name",
       NameDocument("<nameTableEntry nameTypeID=\"1\"><localizedName platformID=\"3\" "
                    "scriptID=\"1\" languageID=\"1033\">A</localizedName></nameTableEntry>\n"),
       nullptr},
  };
  // The shell command exits with 0 only if the program is found. Without it the checks on status
  // and file still run, and just the sanitizer's is skipped.
  const bool sanitizer = std::system("command -v ots-sanitize >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::string font = kolmtest::CopyTestFont(folder, "TestGLYFOne.ttf", "font.ttf");
    std::vector<uint8_t> before = kolmtest::ReadFile(font);
    RunResult run = Fuse(folder, c.tag, font, c.document);
    if (c.refusal != nullptr) {
      EXPECT_EQ(run.status, 1) << c.document;
      EXPECT_TRUE(Contains(run.err, std::string("##### ERROR:  An error occurred when parsing XML "
                                                "data. ") + c.refusal))
          << run.err;
      // A refused document must leave the copied test font exactly as it was, down to the byte.
      EXPECT_EQ(kolmtest::ReadFile(font), before) << c.document;
    } else {
      ASSERT_EQ(run.status, 0) << run.err;
      if (sanitizer) {
        EXPECT_EQ(std::system(("ots-sanitize " + font + " >/dev/null 2>&1").c_str()), 0)
            << c.document;
      }
    }
  }
}

}  // namespace
