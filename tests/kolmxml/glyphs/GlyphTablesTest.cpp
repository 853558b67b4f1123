// End-to-end tests of the glyph-indexed tables ('loca', 'glyf', 'hmtx', 'vmtx', 'hdmx'): the
// built kolmxml run on fonts made in code and on copies of every test font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Kolm.h"
#include "KolmFontList.h"
#include "KolmHex.h"
#include "SfntBuilder.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::BigEndian;
using kolmtest::Tag;

// ---- running the tool ----

using kolmtest::ReadText;
using kolmtest::RunResult;

// ASSERT_TRUE may only stand in a function returning void, and its failure leaves this helper, not
// the calling test. The test then carries on and fails again where it reads or fuses the missing
// document.
void WriteText(const std::string& path, const std::string& text) {
  ASSERT_TRUE(kolmtest::WriteFile(path, Bytes(text.begin(), text.end())));
}

RunResult Run(const kolmtest::ScratchDir& folder, const std::vector<std::string>& args) {
  return kolmtest::RunKolmxml(folder, args);
}

// Dumps the table of font into the file named document; the dump's own result.
RunResult Dump(const kolmtest::ScratchDir& folder, const std::string& tag, const std::string& font,
               const std::string& document, std::vector<std::string> options = {}) {
  // Extra options come before the fixed ones, and the font's path is the last argument. The
  // document is passed as a bare name, which the tests open again through folder.File.
  options.insert(options.end(), {"-t", tag, "-o", document, font});
  return Run(folder, options);
}

// Reads document with -d and writes its table into font itself, so tests that need the old bytes
// must read them before this call. A refusal shows in the result's status and err, which the
// caller has to check.
RunResult Fuse(const kolmtest::ScratchDir& folder, const std::string& tag, const std::string& font,
               const std::string& document, std::vector<std::string> options = {}) {
  options.insert(options.end(), {"-t", tag, "-d", document, font});
  return Run(folder, options);
}

// ---- reading fonts ----

uint32_t U32(const Bytes& b, size_t at) {
  // Each of the upper three bytes is widened to uint32_t before its shift. A plain uint8_t would
  // be promoted to int, where a byte of 0x80 or more shifted by 24 reaches the sign bit. Nothing
  // checks the range: at + 3 must lie inside b.
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// The bytes are promoted to int for the shift and the cast brings the result back to 16 bits.
// Signed fields come out as their two's complement pattern, so a bearing of -70 reads as 0xFFBA.
uint16_t U16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

// The bytes of a table of a single-font file (empty when there is none).
Bytes TableOf(const Bytes& font, const std::string& tag) {
  // The tag goes through the same big-endian read as the directory entries, so both sides compare
  // as numbers. It must have at least four characters, because U32 reads four bytes without a
  // check.
  uint32_t wanted = U32(Bytes(tag.begin(), tag.end()), 0);
  uint32_t count = U16(font, 4);
  for (uint32_t i = 0; i < count; ++i) {
    // The directory starts after the 12-byte file header and has 16 bytes per table: tag,
    // checksum, offset, length. Entry 2, for example, starts at byte 44, with its offset at 52 and
    // its length at 56.
    size_t entry = 12 + 16 * i;
    if (U32(font, entry) != wanted) continue;
    uint32_t offset = U32(font, entry + 8), length = U32(font, entry + 12);
    // The offset counts from the start of the file, not from the end of the directory. Neither it
    // nor the length is checked against the file's size, so the font must be well formed.
    return Bytes(font.begin() + offset, font.begin() + offset + length);
  }
  // A table that is present with length 0 gives the same result as a missing one. Callers can't
  // tell the two apart.
  return {};
}

// Reads the file afresh on each call, so it shows what the last fuse left on disk.
Bytes TableOfFile(const std::string& path, const std::string& tag) {
  return TableOf(kolmtest::ReadFile(path), tag);
}

// ---- fixtures ----

// One simple glyph: a triangle of three on-curve points with the given instructions, padded
// with zeros to a multiple of 4 bytes.
Bytes TriangleGlyph(const Bytes& instructions) {
  // The fixed parts take 29 bytes: 10 of header, 2 for the end point, 2 for the instruction
  // length, 3 flags and 12 of coordinates. Two instruction bytes make 31, none leave 29, and both
  // round up to a record of 32.
  BigEndian glyph;
  glyph.U16(1).U16(0xFFCE).U16(0).U16(100).U16(100);  // 1 contour, bounds -50 0 100 100
  // The end point is the index of the contour's last point, so 2 means three points. It sits at
  // bytes 10 and 11 and the instruction length at 12 and 13, which the tests of damaged records
  // overwrite by index.
  glyph.U16(2).U16(static_cast<uint16_t>(instructions.size()));
  for (uint8_t byte : instructions) glyph.U8(byte);
  glyph.U8(1).U8(1).U8(1);                  // flags: on curve, word coordinates
  // Coordinates are stored as differences from the previous point, while the line's remark gives
  // positions. 0xFF6A is -150, and 100 - 150 puts the last point at x = -50.
  glyph.U16(0).U16(100).U16(0xFF6A);        // x: 0, 100, -50
  glyph.U16(0).U16(0).U16(100);             // y: 0, 0, 100
  Bytes bytes = glyph;
  // Rounds up to the next multiple of 4 and leaves a multiple as it is: (31 + 3) / 4 * 4 is 32,
  // and 32 stays 32. The padding becomes part of the record, so it also shows in the dumped data.
  bytes.resize((bytes.size() + 3) / 4 * 4, 0);
  return bytes;
}

Bytes CompositeGlyph() {
  BigEndian glyph;
  // A contour count of 0xFFFF, read as -1, marks a composite. Components follow the header in
  // place of end points, flags and coordinates.
  glyph.U16(0xFFFF).U16(0).U16(0).U16(100).U16(100);
  // The flags set neither word-sized arguments nor a further component, so two single bytes hold
  // the offset and the record ends here. That makes 16 bytes, which needs no padding.
  glyph.U16(0x0002).U16(1).U8(0).U8(0);  // ARGS_ARE_XY_VALUES, glyph 1, offset 0 0
  return glyph;
}

// Describes a font for BuildFont, which derives the tables from it. The defaults give short 'loca'
// offsets, a 'post' table and no 'hdmx'. BuildFont reads advances by glyph index without a check,
// so it must be at least as long as glyphs.
struct FontSpec {
  std::vector<Bytes> glyphs;
  std::vector<uint16_t> advances;  // one per glyph
  int16_t locaFormat = 0;
  bool withPost = true;
  Bytes hdmx;
  // Lets a test give the font a 'loca' that disagrees with its glyphs, such as one cut short or
  // pointing past 'glyf'. BuildFont uses the bytes as they are.
  Bytes locaOverride;  // used in place of the loca the glyphs give, when not empty
};

// Gives one entry more than there are glyphs. A glyph's length is the next entry minus its own, so
// the last entry marks the end of 'glyf', and an empty glyph shows as two equal entries.
Bytes LocaFor(const std::vector<Bytes>& glyphs, int16_t format) {
  BigEndian loca;
  uint32_t offset = 0;
  for (size_t i = 0; i <= glyphs.size(); ++i) {
    // The short format stores half the byte offset, so record sizes must be even and offsets at
    // most 131070. The records of SixGlyphs start at bytes 0, 0, 32, 64, 80 and 80 and end at 112,
    // stored as 0, 0, 16, 32, 40, 40 and 56.
    if (format == 0) loca.U16(static_cast<uint16_t>(offset / 2));
    else loca.U32(offset);
    // The loop runs once past the last glyph to write the end offset, and that extra pass has no
    // glyph whose size could be added.
    if (i < glyphs.size()) offset += static_cast<uint32_t>(glyphs[i].size());
  }
  return loca;
}

// Assembles a complete small TrueType font in memory. Glyph count, 'loca' format and metrics count
// are written to match the spec, but the header's extremes are constants, so a test can tell
// whether a fuse recomputed them.
Bytes BuildFont(const FontSpec& spec) {
  uint16_t count = static_cast<uint16_t>(spec.glyphs.size());
  Bytes head = kolmtest::HeadTable(1000);
  // Bytes 50 and 51 of 'head' hold the format of 'loca' as a big-endian 16-bit value, 0 for short
  // and 1 for long. They have to agree with what LocaFor wrote, or each offset would be read at
  // the wrong width.
  head[50] = 0;
  head[51] = static_cast<uint8_t>(spec.locaFormat);
  BigEndian hhea;
  // The values tests look at are the maximum advance, 1000, at byte 10, the minimum left bearing,
  // 0xFFCE or -50, at byte 12, and the number of long metrics at byte 34. The right bearing and
  // extent at bytes 14 and 16 start as 0.
  hhea.U32(0x00010000).U16(800).U16(0xFF38).U16(0).U16(1000).U16(0xFFCE).Zeros(20).U16(count);
  BigEndian hmtx;
  // Each glyph gets a full metric, with its own index as left bearing. Nothing is folded here even
  // when the last advances are equal, so a fuse of unchanged metrics can still shorten the table.
  for (uint16_t g = 0; g < count; ++g) hmtx.U16(spec.advances[g]).U16(g);
  Bytes glyf;
  // Records are joined with nothing in between, because LocaFor adds up their bare sizes. Padding
  // inserted here would shift the later glyphs away from their offsets.
  for (const Bytes& glyph : spec.glyphs) glyf.insert(glyf.end(), glyph.begin(), glyph.end());
  std::vector<kolmtest::SfntTable> tables = {
      {Tag("glyf"), glyf},
      {Tag("head"), head},
      {Tag("hhea"), hhea},
      {Tag("hmtx"), hmtx},
      {Tag("loca"), spec.locaOverride.empty() ? LocaFor(spec.glyphs, spec.locaFormat)
                                              : spec.locaOverride},
      {Tag("maxp"), kolmtest::MaxpTable(count)},
  };
  // Version 3 of 'post' carries no glyph names, so the 32-byte header is the whole table.
  if (spec.withPost) tables.push_back({Tag("post"), BigEndian().U32(0x00030000).Zeros(28)});
  if (!spec.hdmx.empty()) tables.push_back({Tag("hdmx"), spec.hdmx});
  // The table directory of an sfnt is kept in ascending order of tag, and 'post' and 'hdmx' were
  // just appended at the end.
  std::sort(tables.begin(), tables.end(),
            [](const kolmtest::SfntTable& a, const kolmtest::SfntTable& b) { return a.tag < b.tag; });
  return kolmtest::BuildSfnt(tables);
}

// Six glyphs: empty, hinted triangle, plain triangle, composite, empty, hinted triangle.
FontSpec SixGlyphs() {
  // The six records take 0, 32, 32, 16, 0 and 32 bytes, 112 in all, and several tests count on
  // these numbers. The last three advances are equal, so a fuse of 'hmtx' can fold them and keep
  // four long metrics.
  FontSpec spec;
  spec.glyphs = {{}, TriangleGlyph({0xB0, 0x01}), TriangleGlyph({}), CompositeGlyph(), {},
                 TriangleGlyph({0xB0, 0x02})};
  spec.advances = {500, 600, 600, 700, 700, 700};
  return spec;
}

// Returns the full path, for use both as the tool's argument and for reading the font back.
std::string WriteFont(const kolmtest::ScratchDir& folder, const std::string& name,
                      const FontSpec& spec) {
  std::string path = folder.File(name);
  // EXPECT_TRUE and not ASSERT_TRUE, since the ASSERT macros need a function that returns void and
  // this one returns the path.
  EXPECT_TRUE(kolmtest::WriteFile(path, BuildFont(spec)));
  return path;
}

std::string Document(const std::string& root, const std::string& rootAttributes,
                     const std::vector<std::string>& children) {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + rootAttributes + ">\n";
  for (const std::string& child : children) text += "\t" + child + "\n";
  return text + "</" + root + ">\n";
}

// Splits at newlines and drops them. Text that ends in two newlines gives one empty string at the
// end, not two, which the compact dump's line count includes.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---- 'glyf' ----

TEST(KolmxmlGlyf, DumpShowsGroupsHintFreeCopyAndPoints) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", SixGlyphs());
  ASSERT_EQ(Dump(folder, "glyf", font, "g.xml").status, 0);
  std::string text = ReadText(folder.File("g.xml"));
  EXPECT_NE(text.find("<!DOCTYPE glyfTable [\n<!ELEMENT glyfTable (glyphData+)>\n"), std::string::npos);
  // The data fall into three groups set apart by blanks: header and end points, instruction length
  // with instructions, then the rest with its padding byte. In the commented copy the middle group
  // shrinks to a length of 0000 and the blanks go. Points are listed with their positions, not the
  // stored differences, so 0xFF6A appears as -50.
  const char* hinted =
      "\t<glyphData glyphRefID=\"1\" nContours=\"1\" top=\"100\" left=\"-50\" bottom=\"0\" "
      "right=\"100\" data=\"0001FFCE0000006400640002 0002B001 "
      "01010100000064FF6A00000000006400\" />\n"
      "\t\t<!--\t<glyphData glyphRefID=\"1\" nContours=\"1\" top=\"100\" left=\"-50\" bottom=\"0\" "
      "right=\"100\" data=\"0001FFCE00000064006400020000"
      "01010100000064FF6A00000000006400\" />\t-->\n"
      "\t\t<!--    0 ( 0) 0001 ( 0, 0 ) -->\n"
      "\t\t<!--    1 ( 0) 0001 ( 100, 0 ) -->\n"
      "\t\t<!--    2 ( 0) 0001 ( -50, 100 ) -->\n";
  EXPECT_NE(text.find(hinted), std::string::npos) << text;
  // An empty glyph still gets an element, with empty data and no contour count or bounds. A remark
  // stands where the hinted glyph has its hint-free copy.
  EXPECT_NE(text.find("\t<glyphData glyphRefID=\"0\" data=\"\" />\n\t\t<!-- No hints -->\n"),
            std::string::npos);
  EXPECT_NE(text.find("glyphRefID=\"3\" nContours=\"-1\""), std::string::npos);
  EXPECT_TRUE(text.ends_with("</glyfTable>\n\n"));
}

// The element, the hint-free copy and the point comments of every glyph of real fonts (simple,
// hinted, composite and empty glyphs), against fontTools' reading of the same fonts:
// fonttools_glyf.py writes the glyfTable element from it.
TEST(KolmxmlGlyf, DumpAgreesWithFontTools) {
  // The script lies in the source tree, so its path is built from the test data folder. The test
  // needs Python at the fixed path below, with fontTools installed, and fails without them.
  const std::string script = std::string(KOLM_TEST_DATA_DIR) + "/../kolmxml/glyphs/fonttools_glyf.py";
  for (const char* name : {"prop-sample.ttf", "TestCVARGVAROne.ttf", "TestCMAPMacTurkish.ttf"}) {
    kolmtest::ScratchDir folder;
    std::string font = kolmtest::CopyTestFont(folder, name);
    RunResult dump = Dump(folder, "glyf", font, "g.xml");
    ASSERT_EQ(dump.status, 0) << name << ": " << dump.err;
    RunResult expected = kolmtest::RunProgram("/usr/bin/python3", {script, font});
    ASSERT_EQ(expected.status, 0) << expected.err;
    std::string text = ReadText(folder.File("g.xml"));
    // The comparison starts at the root element, since the script writes only that part. What the
    // tool puts before it, such as the date of the dump, stays out.
    size_t body = text.find("<glyfTable>\n");
    ASSERT_NE(body, std::string::npos) << name;
    // Compares from the root to the very end of the file, so surplus text after the end tag counts
    // as a difference. EXPECT_TRUE on the result keeps a failure from printing both documents in
    // full.
    EXPECT_TRUE(text.compare(body, std::string::npos, expected.out) == 0) << name;
  }
}

// A glyph whose lines pass the dump's 64 KB output block: 40,000 bytes of instructions and 3,000
// points (about 70 KB of point comments), in UTF-8 and UTF-16, and back through the fuse.
TEST(KolmxmlGlyf, GlyphLargerThanAnOutputBlock) {
  // Checks a single glyph whose output can't fit one block, so its lines must come out whole
  // across block limits. The record has 10 + 2 + 2 + 40000 + 3000 + 6000 = 49014 bytes, padded to
  // 49016.
  constexpr uint16_t kPoints = 3000;
  constexpr size_t kInstructions = 40000;
  BigEndian glyph;
  glyph.U16(1).U16(0).U16(0).U16(kPoints - 1).U16(1);  // one contour, bounds 0 0 2999 1
  glyph.U16(kPoints - 1).U16(static_cast<uint16_t>(kInstructions));
  // The instructions need not make sense as a program: the bytes count up and wrap after 255. A
  // lost, doubled or shifted stretch of output would therefore nearly always show in the
  // comparison.
  for (size_t i = 0; i < kInstructions; ++i) glyph.U8(static_cast<uint8_t>(i));
  // Point i at (i, i % 2), on the curve when i is odd: byte deltas, x up by 1, y up and down.
  for (uint16_t i = 0; i < kPoints; ++i) glyph.U8(i == 0 ? 0x36 : i % 2 ? 0x37 : 0x16);
  // Both axes store the same sizes, 0 for the first point and 1 for the others, because with byte
  // deltas the sign lies in the flags. 0x37 moves y up and 0x16 moves it down, while x goes up in
  // both, which gives (0, 0), (1, 1), (2, 0) and so on.
  for (int axis = 0; axis < 2; ++axis) {
    for (uint16_t i = 0; i < kPoints; ++i) glyph.U8(i == 0 ? 0 : 1);
  }
  Bytes record = glyph;
  record.resize((record.size() + 3) / 4 * 4, 0);
  FontSpec spec;
  spec.glyphs = {{}, record};
  spec.advances = {500, 500};
  spec.locaFormat = 1;
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", spec);
  ASSERT_EQ(Dump(folder, "glyf", font, "g.xml").status, 0);
  std::string text = ReadText(folder.File("g.xml"));

  std::string hex;
  for (uint8_t byte : record) hex += kolm::hex::Number(byte, 2);
  // These are byte positions in the record, and hex has two digits per byte, hence the factor 2
  // below. Byte 12 ends the header and the single end point, and 12 + 2 + 40000 = 40014 ends the
  // instructions.
  const size_t field = 12, code = field + 2 + kInstructions;  // the groups' ends, in bytes
  std::string element = "\t<glyphData glyphRefID=\"1\" nContours=\"1\" top=\"1\" left=\"0\" "
                        "bottom=\"0\" right=\"2999\" data=\"" + hex.substr(0, 2 * field) + " " +
                        hex.substr(2 * field, 2 * (code - field)) + " " + hex.substr(2 * code) +
                        "\" />\n";
  EXPECT_NE(text.find(element), std::string::npos);
  // The expected hint-free copy is the same record with the instruction length set to 0000 and the
  // 40,000 bytes cut out. The flags and coordinates after them must follow unchanged.
  EXPECT_NE(text.find("data=\"" + hex.substr(0, 2 * field) + "0000" + hex.substr(2 * code) +
                      "\" />\t-->\n"),
            std::string::npos);
  std::vector<std::string> lines = Lines(text);
  // The patterns pick out the point comments alone. The hint-free copy has a tab and not a blank
  // after its comment opening, and the remark on glyph 0 has no closing bracket before its end.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("\t\t<!-- ") &&
                                                               line.ends_with(" ) -->"); }),
            kPoints);
  EXPECT_NE(text.find("\t\t<!--    0 ( 0) 0000 ( 0, 0 ) -->\n\t\t<!--    1 ( 0) 0001 ( 1, 1 ) -->\n"),
            std::string::npos);
  // The last point has an odd index, so it is on the curve at y = 1. Checking the end as well as
  // the count shows that nothing was lost when the last block was written.
  EXPECT_TRUE(text.ends_with("\t\t<!-- 2999 ( 0) 0001 ( 2999, 1 ) -->\n</glyfTable>\n\n"));

  // The same document in UTF-16 (big-endian, after its byte-order mark), the date aside.
  ASSERT_EQ(Dump(folder, "glyf", font, "u.xml", {"-U"}).status, 0);
  Bytes units = kolmtest::ReadFile(folder.File("u.xml"));
  ASSERT_GE(units.size(), 2u);
  std::string decoded;
  // Starts at 2 to skip the byte-order mark, and the bound leaves out an odd last byte. The dump
  // holds only ASCII characters, so the high byte of each unit must be 0 and the low byte is the
  // character.
  for (size_t i = 2; i + 1 < units.size(); i += 2) {
    ASSERT_EQ(units[i], 0);
    decoded += static_cast<char>(units[i + 1]);
  }
  // The two dumps can run in different seconds, so the date is cut from both. The document is
  // taken by value because it is changed. If the date line were missing, erase would throw for a
  // position past the end and the test would fail.
  auto withoutDate = [](std::string document) {
    size_t date = document.find("\tData generated ");
    return document.erase(date, document.find('\n', date) - date);
  };
  std::string expected = withoutDate(text);
  // 16 is the length of the replaced text, encoding="UTF-8" with its quotes. The declared encoding
  // is the one difference allowed once the date is gone.
  expected.replace(expected.find("encoding=\"UTF-8\""), 16, "encoding=\"UTF-16\"");
  EXPECT_EQ(withoutDate(decoded), expected);

  RunResult fuse = Fuse(folder, "glyf", font, "g.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  // The record was already padded to 4 bytes, so the fuse has nothing to add and must give back
  // exactly the bytes the font was built from.
  EXPECT_EQ(TableOfFile(font, "glyf"), record);
}

TEST(KolmxmlGlyf, CompactDumpWritesOnlyTheGlyphDataLines) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", SixGlyphs());
  ASSERT_EQ(Dump(folder, "glyf", font, "g.xml", {"-c"}).status, 0);
  std::string text = ReadText(folder.File("g.xml"));
  // Cut at the root's start tag, so the count of lines and the search for comments cover the
  // element alone and not the text before it.
  std::string body = text.substr(text.find("<glyfTable>"));
  std::vector<std::string> lines = Lines(body);
  ASSERT_EQ(lines.size(), 6u + 3u);  // start tag, six glyphs, end tag, empty line
  for (size_t i = 1; i <= 6; ++i) EXPECT_TRUE(lines[i].starts_with("\t<glyphData ")) << lines[i];
  EXPECT_EQ(body.find("<!--"), std::string::npos);
}

TEST(KolmxmlGlyf, RoundTripIsByteIdenticalForAlignedRecords) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", SixGlyphs());
  Bytes before = kolmtest::ReadFile(font);
  ASSERT_EQ(Dump(folder, "glyf", font, "g.xml").status, 0);
  RunResult fuse = Fuse(folder, "glyf", font, "g.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  Bytes after = kolmtest::ReadFile(font);
  // The 'glyf' fuse concerns more than its own table: 'loca' must follow the records and 'head'
  // the offset format. All four come back unchanged here because the records are multiples of 4
  // bytes already.
  for (const char* tag : {"glyf", "loca", "head", "maxp"}) {
    EXPECT_EQ(TableOf(after, tag), TableOf(before, tag)) << tag;
  }
}

TEST(KolmxmlGlyf, RecordsArePaddedToFourBytesAndBlanksIgnored) {
  kolmtest::ScratchDir folder;
  FontSpec spec;
  spec.glyphs = {{}, {}};
  spec.advances = {500, 500};
  std::string font = WriteFont(folder, "f.ttf", spec);
  // The data mix a blank, a tab and no gap at all between values. The ten bytes are a header with
  // a contour count of 0, so they form a complete glyph, and two zero bytes pad them to 12. In the
  // short 'loca' the end is stored as 12 / 2 = 6.
  WriteText(folder.File("g.xml"),
            Document("glyfTable", "",
                     {"<glyphData glyphRefID=\"0\" data=\"\" />",
                      "<glyphData glyphRefID=\"1\" data=\"0000 0001\t0002 00030004\" />"}));
  RunResult fuse = Fuse(folder, "glyf", font, "g.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(TableOfFile(font, "glyf"), (Bytes{0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 0}));
  EXPECT_EQ(TableOfFile(font, "loca"), (Bytes{0, 0, 0, 0, 0, 6}));
}

TEST(KolmxmlGlyf, RecordsGoToTheirGlyphWhateverTheOrder) {
  kolmtest::ScratchDir folder;
  FontSpec spec;
  spec.glyphs = {{}, {}, {}};
  spec.advances = {500, 500, 500};
  std::string font = WriteFont(folder, "f.ttf", spec);
  // Glyphs of no contours: a header alone, which says which glyph it is in its last box value.
  WriteText(folder.File("g.xml"), Document("glyfTable", "",
                                           {"<glyphData glyphRefID=\"2\" data=\"0000 0000 0000 0000 0002\" />",
                                            "<glyphData glyphRefID=\"0\" data=\"\" />",
                                            "<glyphData glyphRefID=\"1\" data=\"0000 0000 0000 0000 0001\" />"}));
  RunResult fuse = Fuse(folder, "glyf", font, "g.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  // The elements come in the order 2, 0, 1, yet the bytes must lie in glyph order: glyph 1 with
  // its marker 1, then glyph 2 with its marker 2, each padded from 10 to 12 bytes. Glyph 0 is
  // empty and takes no space.
  EXPECT_EQ(TableOfFile(font, "glyf"),
            (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(TableOfFile(font, "loca"), (Bytes{0, 0, 0, 0, 0, 6, 0, 12}));
}

// Blank text between the elements and comments of the root is passed over, whether the parser
// would drop it or keep it (xml:space="preserve", or a DTD that lets the root hold text); any
// other text directly inside the root is refused, whatever the document's own DTD says.
TEST(KolmxmlGlyf, BlankTextInsideTheRootIsPassedOver) {
  // The text in between goes both between the two elements and after the second, so a case covers
  // the middle and the end of the root.
  struct Case {
    const char* name;
    std::string prolog;
    std::string rootAttributes;
    std::string between;
    int status;
  };
  // This DTD lets the root hold text, so a parser can't treat the blanks as mere layout and has to
  // pass them on.
  const std::string mixed = "<!DOCTYPE glyfTable [\n<!ELEMENT glyfTable (#PCDATA|glyphData)*>\n]>\n";
  const std::vector<Case> cases = {
      {"blanks and comments", "", "", " \t<!-- a -->\n\t\t<!-- b -->  ", 0},
      {"preserved blanks", "", " xml:space=\"preserve\"", "  \t ", 0},
      {"blanks of a root that takes text", mixed, "", " <!-- a --> ", 0},
      {"text", "", "", " x ", 1},
      {"text of a root that takes text", mixed, "", "<!-- a --> x", 1},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    FontSpec spec;
    spec.glyphs = {{}, {}};
    spec.advances = {500, 500};
    std::string font = WriteFont(folder, "f.ttf", spec);
    Bytes before = kolmtest::ReadFile(font);
    // Written out by hand, because Document would add its own newlines and tabs between the
    // elements and blur what each case puts there.
    WriteText(folder.File("g.xml"), "<?xml version=\"1.0\"?>\n" + c.prolog + "<glyfTable" +
                                        c.rootAttributes + "><glyphData glyphRefID=\"0\" data=\"\" />" +
                                        c.between + "<glyphData glyphRefID=\"1\" data=\"00000000000000000001\" />" +
                                        c.between + "</glyfTable>\n");
    RunResult fuse = Fuse(folder, "glyf", font, "g.xml");
    EXPECT_EQ(fuse.status, c.status) << c.name << ": " << fuse.err;
    if (c.status == 0) {
      EXPECT_EQ(TableOfFile(font, "glyf"), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0})) << c.name;
    } else {
      // The line number is left open, since the cases with a DTD have more lines above the root
      // than the others.
      EXPECT_NE(fuse.err.find("##### ERROR:  A bad token occurred in XML data. (line "),
                std::string::npos)
          << c.name << ": " << fuse.err;
      EXPECT_NE(fuse.err.find(": text in glyfTable)"), std::string::npos) << c.name << ": " << fuse.err;
      // A refusal must leave the font file as it was, byte for byte, not just its 'glyf' table.
      EXPECT_EQ(kolmtest::ReadFile(font), before) << c.name;
    }
  }
}

TEST(KolmxmlGlyf, LongOptionForcesLongLocaAndHeadFormat) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", SixGlyphs());
  ASSERT_EQ(Dump(folder, "glyf", font, "g.xml").status, 0);
  RunResult fuse = Fuse(folder, "glyf", font, "g.xml", {"-L"});
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  // The font starts with short offsets, so the offsets must be written anew as full 32-bit byte
  // values: 0, 0, 32, 64, 80, 80 and 112. The records themselves don't change.
  EXPECT_EQ(TableOfFile(font, "loca"), LocaFor(SixGlyphs().glyphs, 1));
  Bytes head = TableOfFile(font, "head");
  // The format in 'head' has to switch together with 'loca'. With 0 left there, a reader would
  // take the 4-byte entries for pairs of 2-byte ones.
  EXPECT_EQ(U16(head, 50), 1);
}

TEST(KolmxmlGlyf, FuseRefusesWrongEntryCounts) {
  // The font has two glyphs, and each case breaks one rule, or two where the order of the reports
  // matters. Cases that leave out absent get an empty string, which the loop takes as nothing to
  // look for.
  struct Case {
    std::vector<std::string> entries;
    std::string message;
    std::string absent = {};  // a report that must not appear
  };
  // Completes an entry begun with the glyph's number: it closes the quote of glyphRefID, adds
  // empty data and ends the element.
  const std::string empty = "\" data=\"\" />";
  const std::vector<Case> cases = {
      {{"<glyphData glyphRefID=\"0" + empty, "<glyphData glyphRefID=\"1" + empty,
        "<glyphData glyphRefID=\"2" + empty},
       "There are more per-glyph entries in the source file than glyphs in the font."},
      {{"<glyphData glyphRefID=\"0" + empty},
       "There are fewer per-glyph entries in the source file than glyphs in the font."},
      {{"<glyphData glyphRefID=\"1" + empty, "<glyphData glyphRefID=\"1" + empty},
       "There are two entries for the same glyph. (line 4: glyphData glyphRefID=\"1\" repeats the "
       "one on line 3)"},
      {{"<glyphData glyphRefID=\"0" + empty, "<glyphData glyphRefID=\"2" + empty},
       "A glyphcode was specified which was larger than the font allows."},
      {{"<glyphData glyphRefID=\"0" + empty, "<glyphData glyphRefID=\"1\" />"},
       "A required tag is missing. (line 4: glyphData lacks data (a text))"},
      {{"<glyphData glyphRefID=\"0" + empty, "<glyphData glyphRefID=\"1\" data=\"123\" />"},
       "The data string for glyph data was malformed. (line 4: glyphData glyphRefID=\"1\" "
       "data=\"123\": pairs of hexadecimal digits, blanks allowed between pairs)"},
      {{"<glyphData glyphRefID=\"0" + empty, "<glyphData glyphRefID=\"1\" data=\"12G4\" />"},
       "The data string for glyph data was malformed. (line 4: glyphData glyphRefID=\"1\" "
       "data=\"12G4\": pairs of hexadecimal digits, blanks allowed between pairs)"},
      // Digit pairs that do not form a glyph: shorter than its header, or than its contours say.
      {{"<glyphData glyphRefID=\"0" + empty, "<glyphData glyphRefID=\"1\" data=\"0A\" />"},
       "The data string for glyph data was malformed. (line 4: glyphData glyphRefID=\"1\" "
       "data=\"0A\": the data do not form a glyph: shorter than its 10-byte header)"},
      {{"<glyphData glyphRefID=\"0" + empty,
        "<glyphData glyphRefID=\"1\" data=\"0002 0000 0000 0000 0000 0003\" />"},
       "The data string for glyph data was malformed. (line 4: glyphData glyphRefID=\"1\" "
       "data=\"0002 0000 0000 0000 0000 0003\": the data do not form a glyph: too short for "
       "the end points of its contours)"},
      {{"<glyphData glyphRefID=\"0" + empty,
        "<glyphData glyphRefID=\"1\" data=\"FFFF 0000 0000 0000 0000 0020\" />"},
       "The data string for glyph data was malformed. (line 4: glyphData glyphRefID=\"1\" "
       "data=\"FFFF 0000 0000 0000 0000 0020\": the data do not form a glyph: too short for its "
       "components)"},
      // The elements are read as the document streams in, but their failures are reported where
      // a walk of the whole document meets them: after the count and only for a sound document.
      {{"<glyphData glyphRefID=\"0\" data=\"1\" />", "<glyphData glyphRefID=\"1" + empty,
        "<glyphData glyphRefID=\"2" + empty},
       "There are more per-glyph entries in the source file than glyphs in the font.",
       "data string"},
      // A document of another form is refused before any of its elements is reported; one
      // that is not well formed either is refused for that, read to its end.
      {{"<glyphData glyphRefID=\"0\" data=\"1\" />", "<glyphData glyphRefID=\"1" + empty,
        "<other/>"},
       "A bad token occurred in XML data. (line 5: other is no element of glyfTable)",
       "data string"},
      {{"<glyphData glyphRefID=\"0\" data=\"1\" />", "<glyphData glyphRefID=\"1" + empty,
        "<unclosed>"},
       "The system XML parser could not parse the data file. (line 6: Opening and ending tag "
       "mismatch: unclosed line 5 and glyfTable)",
       "data string"},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    FontSpec spec;
    // Glyph 1 has an outline, so a fuse that wrongly went ahead with the empty entries would
    // change the file and be noticed.
    spec.glyphs = {{}, TriangleGlyph({})};
    spec.advances = {500, 500};
    std::string font = WriteFont(folder, "f.ttf", spec);
    Bytes before = kolmtest::ReadFile(font);
    WriteText(folder.File("g.xml"), Document("glyfTable", "", c.entries));
    RunResult fuse = Fuse(folder, "glyf", font, "g.xml");
    EXPECT_EQ(fuse.status, 1) << c.message;
    // The message may be just the beginning of the report, since a part of the error text is
    // enough for a match.
    EXPECT_NE(fuse.err.find("##### ERROR:  " + c.message), std::string::npos) << fuse.err;
    if (!c.absent.empty()) {
      EXPECT_EQ(fuse.err.find(c.absent), std::string::npos) << fuse.err;
    }
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.message;
  }
}

TEST(KolmxmlGlyf, DumpRefusesRecordsOutsideTheirTable) {
  struct Case {
    const char* name;
    FontSpec spec;
    std::string message;
  };
  FontSpec pastGlyf = SixGlyphs();
  // The entries are halves of byte offsets, so the last one ends glyph 5 at 400, while 'glyf' has
  // 112 bytes. The earlier entries are right, which leaves one bad record.
  pastGlyf.locaOverride = BigEndian().U16(0).U16(0).U16(16).U16(32).U16(40).U16(40).U16(200);
  FontSpec longInstructions;
  Bytes glyph = TriangleGlyph({});
  // Byte 12 is the high byte of the instruction length, so the record of 32 bytes now claims
  // 0x4000, or 16384, bytes of instructions.
  glyph[12] = 0x40;  // an instruction length past the record's end
  longInstructions.glyphs = {glyph};
  longInstructions.advances = {500};
  FontSpec shortPoints;
  // Starts again from a sound glyph, so this case doesn't carry the instruction length changed
  // above.
  glyph = TriangleGlyph({});
  // Byte 11 is the low byte of the single end point. A last index of 9 means ten points.
  glyph[11] = 9;  // ten points named where the record holds three
  shortPoints.glyphs = {glyph};
  shortPoints.advances = {500};
  std::vector<Case> cases = {
      {"loca past glyf", pastGlyf,
       "There were too few data in the table; an internal offset exceeded the table's size limits."},
      {"instructions past record", longInstructions,
       "The font's 'glyf' table is missing or malformed. (glyph 0)"},
      {"points past record", shortPoints,
       "(The 'glyf' table in the specified font is badly formatted.)"},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::string font = WriteFont(folder, "f.ttf", c.spec);
    RunResult dump = Dump(folder, "glyf", font, "g.xml");
    EXPECT_EQ(dump.status, 1) << c.name;
    EXPECT_NE(dump.err.find(c.message), std::string::npos) << c.name << ": " << dump.err;
  }
}

TEST(KolmxmlGlyphTables, PostIsNeededOnlyForNames) {
  kolmtest::ScratchDir folder;
  FontSpec spec = SixGlyphs();
  spec.withPost = false;
  // One device record of 8 bytes: size 12, maximum width 7 and a width of 0 for each of the six
  // glyphs. It is there so that 'hdmx' can be dumped along with the other tables.
  spec.hdmx = BigEndian().U16(0).U16(1).U32(8).U8(12).U8(7).Zeros(6);
  std::string font = WriteFont(folder, "f.ttf", spec);
  for (const char* tag : {"glyf", "loca", "hmtx", "hdmx"}) {
    EXPECT_EQ(Dump(folder, tag, font, "x.xml").status, 0) << tag;
    // With -p the dump asks for glyph names, which come from 'post'. The same dump without the
    // option has just succeeded, so the missing table is the only cause of the refusal.
    RunResult named = Dump(folder, tag, font, "x.xml", {"-p"});
    EXPECT_EQ(named.status, 1) << tag;
    EXPECT_NE(named.err.find("The font doesn't have a 'post' table."), std::string::npos) << tag;
  }
}

// ---- 'loca' ----

TEST(KolmxmlLoca, DumpGivesByteOffsetsAndLengths) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", SixGlyphs());
  ASSERT_EQ(Dump(folder, "loca", font, "l.xml").status, 0);
  std::string text = ReadText(folder.File("l.xml"));
  // The font stores halved offsets, but the dump shows bytes, in decimal and in hex, and works out
  // the length from the next entry. Glyph 1 starts at 0 like the empty glyph 0 and runs to 32.
  EXPECT_NE(text.find("<locaTable>\n"
                      "\t<glyphLocation glyphRefID=\"0\" decimal=\"0\" hex=\"0x00000000\" length=\"0\" />\n"
                      "\t<glyphLocation glyphRefID=\"1\" decimal=\"0\" hex=\"0x00000000\" length=\"32\" />\n"),
            std::string::npos)
      << text;
  // The table's seventh entry gets no element of its own. Its value can still be read from the
  // last glyph, as 80 + 32 = 112.
  EXPECT_NE(text.find("glyphRefID=\"5\" decimal=\"80\" hex=\"0x00000050\" length=\"32\" />\n"
                      "</locaTable>\n\n"),
            std::string::npos);
}

TEST(KolmxmlLoca, DumpThenFuseKeepsTheTable) {
  // The dump looks alike for both formats, so the fuse has to take the width of the entries from
  // the font and not from the document.
  for (int16_t format : {0, 1}) {
    kolmtest::ScratchDir folder;
    FontSpec spec = SixGlyphs();
    spec.locaFormat = format;
    std::string font = WriteFont(folder, "f.ttf", spec);
    Bytes before = TableOfFile(font, "loca");
    ASSERT_EQ(Dump(folder, "loca", font, "l.xml").status, 0);
    RunResult fuse = Fuse(folder, "loca", font, "l.xml");
    ASSERT_EQ(fuse.status, 0) << fuse.err;
    EXPECT_EQ(TableOfFile(font, "loca"), before) << format;
  }
}

TEST(KolmxmlLoca, FuseOfOneGlyphChangesItsEntryAndTheLast) {
  kolmtest::ScratchDir folder;
  FontSpec spec = SixGlyphs();
  // A last entry short of the end of 'glyf', so that the fuse visibly sets it.
  spec.locaOverride = LocaFor(spec.glyphs, 0);
  // Lowers the last byte from 56 to 54, so the table ends at byte 108 while 'glyf' has 112. No
  // element names this entry, so if it is right afterwards the fuse must have set it.
  spec.locaOverride.back() -= 2;
  std::string font = WriteFont(folder, "f.ttf", spec);
  Bytes before = TableOfFile(font, "loca");
  WriteText(folder.File("l.xml"),
            Document("LOCATABLE", "", {"<GlyphLocation glyphRefID=\"5\" decimal=\"84\" />"}));
  RunResult fuse = Fuse(folder, "loca", font, "l.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  Bytes expected = before;
  // Short entries take two bytes, so entry 5 lies at bytes 10 and 11 and entry 6 at 12 and 13. The
  // values are 84 / 2 = 42 and 112 / 2 = 56, both small enough to leave the high bytes at 0.
  // Entries 0 to 4 have no element and stay as they were.
  expected[11] = 42;                                        // entry 5: 84 / 2
  expected[13] = static_cast<uint8_t>(TableOfFile(font, "glyf").size() / 2);  // entry 6
  EXPECT_EQ(TableOfFile(font, "loca"), expected);
}

TEST(KolmxmlLoca, FuseRefusals) {
  struct Case {
    std::string entry;
    std::string message;
    bool truncateLoca;
  };
  // The font has glyphs 0 to 5 and short offsets. 33 is odd and can't be halved, and 131072 is
  // just above 65535 * 2 = 131070, the largest offset the format holds. The last case names the
  // offset glyph 2 already has, so only the shortened table can cause its refusal.
  const std::vector<Case> cases = {
      {"<glyphLocation glyphRefID=\"6\" decimal=\"0\" />",
       "A glyphcode was specified which was larger than the font allows.", false},
      {"<glyphLocation glyphRefID=\"2\" decimal=\"33\" />", "An error occurred when parsing XML data.",
       false},
      {"<glyphLocation glyphRefID=\"2\" decimal=\"131072\" />",
       "An error occurred when parsing XML data.", false},
      {"<glyphLocation glyphRefID=\"2\" />", "An error occurred when parsing XML data.", false},
      // offsets that go back or run past 'glyf' (112 bytes; glyph 3 starts at 64)
      {"<glyphLocation glyphRefID=\"2\" decimal=\"96\" />",
       "An error occurred when parsing XML data. (glyphRefID=\"2\" decimal=\"96\" lies after the "
       "next glyph's offset)", false},
      {"<glyphLocation glyphRefID=\"5\" decimal=\"116\" />",
       "An error occurred when parsing XML data. (glyphRefID=\"5\" decimal=\"116\" lies past the "
       "end of 'glyf')", false},
      {"<glyphLocation glyphRefID=\"2\" decimal=\"32\" />",
       "There were too few data in the table; an internal offset exceeded the table's size limits.",
       true},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    FontSpec spec = SixGlyphs();
    if (c.truncateLoca) {
      spec.locaOverride = LocaFor(spec.glyphs, 0);
      // Drops the last two-byte entry, leaving six for six glyphs, one fewer than the end of the
      // last glyph requires.
      spec.locaOverride.resize(spec.locaOverride.size() - 2);
    }
    std::string font = WriteFont(folder, "f.ttf", spec);
    Bytes before = kolmtest::ReadFile(font);
    WriteText(folder.File("l.xml"), Document("locaTable", "", {c.entry}));
    RunResult fuse = Fuse(folder, "loca", font, "l.xml");
    EXPECT_EQ(fuse.status, 1) << c.entry;
    EXPECT_NE(fuse.err.find("##### ERROR:  " + c.message), std::string::npos) << fuse.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.entry;
  }
}

// ---- 'hmtx' and 'vmtx' ----

std::string LongMetric(int glyph, int advance, int bearing) {
  std::string text = "<LongMetric glyphRefID=\"" + std::to_string(glyph) + "\"";
  // A negative advance stands for no advance and leaves the attribute out. The bearing is a signed
  // value and is written as it is.
  if (advance >= 0) text += " advance=\"" + std::to_string(advance) + "\"";
  return text + " bearing=\"" + std::to_string(bearing) + "\" />";
}

// Five glyphs without outlines, for tests of the metrics alone. Glyph 0 is the widest with 1000,
// the same as the maximum advance that BuildFont puts in the header.
FontSpec FiveGlyphs() {
  FontSpec spec;
  spec.glyphs = {{}, {}, {}, {}, {}};
  spec.advances = {1000, 600, 700, 700, 700};
  return spec;
}

TEST(KolmxmlHmtx, FuseFoldsTrailingAdvancesAndSetsTheHeader) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", FiveGlyphs());
  WriteText(folder.File("h.xml"),
            Document("hmtxTable", "",
                     {LongMetric(0, 500, 10), LongMetric(1, 600, -70), LongMetric(2, 700, 12),
                      LongMetric(3, 700, 13), LongMetric(4, -1, 14)}));
  RunResult fuse = Fuse(folder, "hmtx", font, "h.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  // Glyphs 2 and 3 both have 700 and glyph 4 gives no advance, so it takes 700 as well. Three long
  // metrics are enough, and the last two glyphs keep just their bearings: 3 * 4 + 2 * 2 = 16 bytes
  // in place of 20.
  EXPECT_EQ(TableOfFile(font, "hmtx"),
            (Bytes{0x01, 0xF4, 0, 10, 0x02, 0x58, 0xFF, 0xBA, 0x02, 0xBC, 0, 12, 0, 13, 0, 14}));
  Bytes hhea = TableOfFile(font, "hhea");
  EXPECT_EQ(U16(hhea, 34), 3);        // numberOfHMetrics
  EXPECT_EQ(U16(hhea, 10), 700);      // the maximum advance falls with the widest glyph
  // None of these glyphs has contours, yet the bearing of -70 must reach the header, which had
  // -50.
  EXPECT_EQ(U16(hhea, 12), 0xFFBA);   // the minimum bearing moves down to -70
}

// With 'glyf', a changed metric recomputes the side bearings and the extent over the glyphs
// with contours only; metrics fused back unchanged leave the header as the font has it.
TEST(KolmxmlHmtx, HeaderExtremesCountGlyphsWithContours) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", SixGlyphs());
  const Bytes hhea = TableOfFile(font, "hhea");
  ASSERT_EQ(Dump(folder, "hmtx", font, "h.xml").status, 0);
  ASSERT_EQ(Fuse(folder, "hmtx", font, "h.xml").status, 0);
  Bytes kept = TableOfFile(font, "hhea");
  // The built header holds constants that don't match the glyphs, such as a minimum bearing of -50
  // where the metrics have none below 0. Recomputing would change them, so equality up to byte 34
  // shows that they were left alone.
  EXPECT_EQ(Bytes(kept.begin(), kept.begin() + 34), Bytes(hhea.begin(), hhea.begin() + 34));
  EXPECT_EQ(U16(kept, 34), 4);  // only the count follows the folded table
  // Glyphs 1, 2 and 5 span -50..100, the composite 3 spans 0..100; 0 and 4 are empty.
  WriteText(folder.File("h.xml"),
            Document("hmtxTable", "",
                     {LongMetric(0, 500, 0), LongMetric(1, 600, 5), LongMetric(2, 600, 2),
                      LongMetric(3, 700, 3), LongMetric(4, 700, 4), LongMetric(5, 700, 5)}));
  RunResult fuse = Fuse(folder, "hmtx", font, "h.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  Bytes after = TableOfFile(font, "hhea");
  // What differs from the font's own metrics is the bearing of glyph 1, which goes from 1 to 5.
  // That one change is enough for the header to be worked out again, and 700 takes the place of
  // the constant 1000.
  EXPECT_EQ(U16(after, 10), 700);  // advanceWidthMax
  EXPECT_EQ(U16(after, 12), 2);    // minLeftSideBearing: not the empty glyph 0's 0
  // The right bearing is the advance minus the left bearing and the glyph's width. Glyph 2 gives
  // 600 - (2 + 150) = 448, glyph 3 gives 700 - (3 + 100) = 597 and glyph 5 gives 545, so glyph 1
  // has the smallest.
  EXPECT_EQ(U16(after, 14), 445);  // minRightSideBearing: 600 - (5 + 150)
  EXPECT_EQ(U16(after, 16), 155);  // xMaxExtent: 5 + 150
}

TEST(KolmxmlHmtx, RecordsGoToTheirGlyphWhateverTheOrder) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", FiveGlyphs());
  WriteText(folder.File("h.xml"),
            Document("hmtxTable", "",
                     {LongMetric(0, 500, 0), LongMetric(2, 800, 2), LongMetric(1, 600, 1),
                      LongMetric(3, -1, 3), LongMetric(4, 900, 4)}));
  RunResult fuse = Fuse(folder, "hmtx", font, "h.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  // Glyph 3 has no advance and takes the 800 of glyph 2, the one before it by number, not the 600
  // of glyph 1, which stands before it in the document. The last advance, 900, differs from that,
  // so nothing is folded and five full metrics remain.
  EXPECT_EQ(TableOfFile(font, "hmtx"), (Bytes{0x01, 0xF4, 0, 0, 0x02, 0x58, 0, 1, 0x03, 0x20, 0, 2,
                                              0x03, 0x20, 0, 3, 0x03, 0x84, 0, 4}));
}

TEST(KolmxmlHmtx, FuseRefusals) {
  struct Case {
    std::vector<std::string> entries;
    std::string message;
  };
  // The first three cases have five entries, as many as the font has glyphs, so the count can't be
  // what refuses them. The third names glyph 1 twice and glyph 2 not at all, and the last gives
  // two entries for five glyphs.
  const std::vector<Case> cases = {
      {{LongMetric(0, -1, 0), LongMetric(1, 600, 0), LongMetric(2, 600, 0), LongMetric(3, 600, 0),
        LongMetric(4, 600, 0)},
       "The first glyph (glyph 0) must have an advance specified."},
      {{LongMetric(0, 500, 0), LongMetric(1, 600, 0), LongMetric(2, 600, 0), LongMetric(3, 600, 0),
        LongMetric(5, 600, 0)},
       "A glyphcode was specified which was larger than the font allows."},
      {{LongMetric(0, 500, 0), LongMetric(1, 600, 0), LongMetric(1, 600, 0), LongMetric(3, 600, 0),
        LongMetric(4, 600, 0)},
       "An error occurred when parsing XML data."},
      {{LongMetric(0, 500, 0), LongMetric(1, 600, 0)},
       "There are fewer per-glyph entries in the source file than glyphs in the font. (hmtxTable: 2 "
       "LongMetric elements for 5 glyphs)"},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::string font = WriteFont(folder, "f.ttf", FiveGlyphs());
    Bytes before = kolmtest::ReadFile(font);
    WriteText(folder.File("h.xml"), Document("hmtxTable", "", c.entries));
    RunResult fuse = Fuse(folder, "hmtx", font, "h.xml");
    EXPECT_EQ(fuse.status, 1) << c.message;
    EXPECT_NE(fuse.err.find("##### ERROR:  " + c.message), std::string::npos) << fuse.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.message;
  }
}

TEST(KolmxmlHmtx, DumpWritesAdvancesOfLongMetricsOnly) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", FiveGlyphs());
  // BuildFont writes a full metric for each glyph, so the table is fused once to fold the three
  // equal advances. Only then are there glyphs without an advance of their own to dump.
  WriteText(folder.File("h.xml"),
            Document("hmtxTable", "",
                     {LongMetric(0, 500, 1), LongMetric(1, 600, 2), LongMetric(2, 700, 3),
                      LongMetric(3, 700, 4), LongMetric(4, 700, 5)}));
  ASSERT_EQ(Fuse(folder, "hmtx", font, "h.xml").status, 0);
  ASSERT_EQ(Dump(folder, "hmtx", font, "d.xml").status, 0);
  std::string text = ReadText(folder.File("d.xml"));
  // The last two glyphs have the same advance as glyph 2, and leaving it out keeps the split
  // between long metrics and bare bearings visible in the document.
  EXPECT_NE(text.find("<hmtxTable>\n"
                      "\t<LongMetric glyphRefID=\"0\" advance=\"500\" bearing=\"1\" />\n"
                      "\t<LongMetric glyphRefID=\"1\" advance=\"600\" bearing=\"2\" />\n"
                      "\t<LongMetric glyphRefID=\"2\" advance=\"700\" bearing=\"3\" />\n"
                      "\t<LongMetric glyphRefID=\"3\" bearing=\"4\" />\n"
                      "\t<LongMetric glyphRefID=\"4\" bearing=\"5\" />\n"
                      "</hmtxTable>\n\n"),
            std::string::npos)
      << text;
}

// ---- 'hdmx' ----

TEST(KolmxmlHdmx, FuseComputesSizesAndMaximumWidth) {
  kolmtest::ScratchDir folder;
  FontSpec spec;
  spec.glyphs = {{}, {}, {}};
  spec.advances = {500, 500, 500};
  // An 'hdmx' table of just its 8-byte header with no records, so both records in the result come
  // from the document.
  spec.hdmx = BigEndian().U16(0).U16(0).U32(8);
  std::string font = WriteFont(folder, "f.ttf", spec);
  // The document states a record count of 7 and a maximum width of 1, neither of which fits its
  // contents. The expected table shows that both are worked out anew: two records, and a maximum
  // of 9 for the first.
  WriteText(folder.File("d.xml"),
            Document("hdmxTable", " formatVersion=\"0\" deviceRecordCount=\"7\"",
                     {"<hdmxDeviceRecord pixelsPerEm=\"12\" maxWidth=\"1\">"
                      "<glyphWidth glyphRefID=\"0\" pixelWidth=\"5\" />"
                      "<glyphWidth glyphRefID=\"1\" pixelWidth=\"9\" />"
                      "<glyphWidth glyphRefID=\"2\" pixelWidth=\"7\" /></hdmxDeviceRecord>",
                      "<hdmxDeviceRecord pixelsPerEm=\"255\">"
                      "<glyphWidth glyphRefID=\"1\" pixelWidth=\"255\" /></hdmxDeviceRecord>"}));
  RunResult fuse = Fuse(folder, "hdmx", font, "d.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  // A record takes two bytes plus one per glyph, here 5, padded to 8. The second record gives a
  // width for glyph 1 alone, so glyphs 0 and 2 get 0, and its maximum of 255 is the largest value
  // a byte holds.
  EXPECT_EQ(TableOfFile(font, "hdmx"), (Bytes{0, 0, 0, 2, 0, 0, 0, 8,     //
                                              12, 9, 5, 9, 7, 0, 0, 0,    //
                                              255, 255, 0, 255, 0, 0, 0, 0}));
}

TEST(KolmxmlHdmx, DumpThenFuseKeepsTheTable) {
  kolmtest::ScratchDir folder;
  FontSpec spec = SixGlyphs();
  // Two records of 2 + 6 = 8 bytes, which need no padding. The stored maximums, 6 and 8, are the
  // true ones for their widths, since the fuse computes them again and the table must come back
  // the same.
  spec.hdmx = BigEndian().U16(0).U16(2).U32(8).U8(9).U8(6).U8(4).U8(5).U8(5).U8(6).U8(6).U8(6)
                  .U8(12).U8(8).U8(6).U8(7).U8(7).U8(8).U8(8).U8(8);
  std::string font = WriteFont(folder, "f.ttf", spec);
  Bytes before = TableOfFile(font, "hdmx");
  ASSERT_EQ(Dump(folder, "hdmx", font, "d.xml").status, 0);
  std::string text = ReadText(folder.File("d.xml"));
  EXPECT_NE(text.find("<hdmxTable formatVersion=\"0\" deviceRecordCount=\"2\" deviceRecordSize=\"8\">\n"
                      "\t<hdmxDeviceRecord pixelsPerEm=\"9\" maxWidth=\"6\">\n"
                      "\t\t<glyphWidth glyphRefID=\"0\" pixelWidth=\"4\" />\n"),
            std::string::npos)
      << text;
  RunResult fuse = Fuse(folder, "hdmx", font, "d.xml");
  ASSERT_EQ(fuse.status, 0) << fuse.err;
  EXPECT_EQ(TableOfFile(font, "hdmx"), before);
}

TEST(KolmxmlHdmx, Refusals) {
  kolmtest::ScratchDir folder;
  FontSpec spec;
  spec.glyphs = {{}, {}, {}};
  spec.advances = {500, 500, 500};
  // The header claims records of 4 bytes, but three glyphs need 2 + 3 = 5 before any padding.
  spec.hdmx = BigEndian().U16(0).U16(1).U32(4).U8(9).U8(6).U8(4).U8(5);  // records too short
  std::string font = WriteFont(folder, "f.ttf", spec);
  RunResult dump = Dump(folder, "hdmx", font, "d.xml");
  EXPECT_EQ(dump.status, 1);
  EXPECT_NE(dump.err.find("There were too few data in the table"), std::string::npos) << dump.err;

  const std::string record = "<hdmxDeviceRecord pixelsPerEm=\"9\"><glyphWidth glyphRefID=\"%\" "
                             "pixelWidth=\"4\" /></hdmxDeviceRecord>";
  // Works on a copy of record, because replace changes the string it is called on and the pattern
  // is used for several cases.
  auto withGlyph = [&](const std::string& glyph) {
    std::string text = record;
    return text.replace(text.find('%'), 1, glyph);
  };
  struct Case {
    std::string document;
    std::string message;
  };
  // The cases cover a wrong version, glyph 3 in a font whose glyphs are 0 to 2, and a glyphWidth
  // directly under the root without the device record it belongs in.
  const std::vector<Case> cases = {
      {Document("hdmxTable", " formatVersion=\"1\"", {withGlyph("0")}),
       "The version field of an 'hdmx' tabe was not 0."},
      {Document("hdmxTable", " formatVersion=\"0\"", {withGlyph("3")}),
       "An error occurred when parsing XML data."},
      {Document("hdmxTable", " formatVersion=\"0\"", {"<glyphWidth glyphRefID=\"0\" />"}),
       "A bad token occurred in XML data. (line 3: glyphWidth is no element of hdmxTable)"},
  };
  // One font serves the whole loop, as no case may change it. Each comparison is with the bytes
  // from before the first fuse, so a change made by one case would also show in the later ones.
  Bytes before = kolmtest::ReadFile(font);
  for (const Case& c : cases) {
    WriteText(folder.File("d.xml"), c.document);
    RunResult fuse = Fuse(folder, "hdmx", font, "d.xml");
    EXPECT_EQ(fuse.status, 1) << c.message;
    EXPECT_NE(fuse.err.find("##### ERROR:  " + c.message), std::string::npos) << fuse.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.message;
  }
}

// ---- every test font ----

// The tables of every font of the test files, each font as a file of its own.
std::vector<std::pair<std::string, std::vector<kolmtest::SfntTable>>> TestFonts() {
  // Takes the fonts apart with the library's own functions, since TableOf reads only files with a
  // single font. The caller builds each set of tables into a file of its own, which also covers
  // the members of collections.
  std::vector<std::pair<std::string, std::vector<kolmtest::SfntTable>>> fonts;
  for (const auto& entry : std::filesystem::directory_iterator(kolmtest::DataPath("fonts"))) {
    std::string ext = entry.path().extension().string();
    if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".dfont") continue;
    KolmFSRef reference{};
    // The path goes into an array of fixed size. snprintf cuts it to fit and always ends it with a
    // zero byte.
    std::snprintf(reference.path, sizeof(reference.path), "%s", entry.path().c_str());
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t count = 0;
    KolmFontList list = KolmFSRefToFontList(&reference, 1, &count, &usn);
    EXPECT_EQ(usn.code, 0) << entry.path();
    for (uint32_t i = 0; i < count; ++i) {
      std::vector<kolmtest::SfntTable> tables;
      uint32_t tableCount = KolmCountFontTables(list[i].font, &usn);
      // Tables are counted from 1 here, unlike the fonts of the list, so the loop includes
      // tableCount.
      for (uint32_t index = 1; index <= tableCount; ++index) {
        KolmFourCharCode tag = 0;
        // The first call passes no buffer and serves to learn the length and the tag. The second
        // fills a buffer of that size.
        uint32_t length = KolmGetFontTable(list[i].font, index, nullptr, &tag, &usn);
        Bytes bytes(length);
        // Skipped for an empty table, since data() of an empty vector may be null and the call
        // would then look like another request for the length.
        if (length != 0) KolmGetFontTable(list[i].font, index, bytes.data(), &tag, &usn);
        tables.push_back({tag, bytes});
      }
      EXPECT_EQ(usn.code, 0) << entry.path();
      // The name joins the file's name and the font's place in it, as in a.ttc#1, so a failure
      // points to one font of a collection.
      fonts.emplace_back(entry.path().filename().string() + "#" + std::to_string(i), tables);
    }
    // The list is released only after the tables have been copied into vectors, so the result
    // doesn't depend on it.
    KolmDisposeAndCloseFontList(count, list, &usn);
  }
  return fonts;
}

// 'glyf' and 'loca' as the fuse lays them out: every record padded to a multiple of 4 bytes.
std::pair<Bytes, Bytes> AlignedGlyphTables(const Bytes& glyf, const Bytes& loca, bool longLoca,
                                           size_t glyphCount) {
  // Works out the expected tables from the original bytes, apart from the tool. Each record is cut
  // out by its old offsets and padded, and LocaFor then derives new offsets from the padded sizes.
  std::vector<Bytes> records;
  for (size_t g = 0; g < glyphCount; ++g) {
    // A short entry is widened to size_t and doubled to give bytes. The end is read from entry g +
    // 1, so loca must hold one entry more than glyphCount.
    size_t start = longLoca ? U32(loca, 4 * g) : size_t{U16(loca, 2 * g)} * 2;
    size_t end = longLoca ? U32(loca, 4 * g + 4) : size_t{U16(loca, 2 * g + 2)} * 2;
    Bytes record(glyf.begin() + start, glyf.begin() + end);
    // A record of 14 bytes, allowed where offsets are only even, grows to 16 and moves the later
    // glyphs by 2. Empty records stay empty.
    record.resize((record.size() + 3) / 4 * 4, 0);
    records.push_back(record);
  }
  Bytes newGlyf;
  for (const Bytes& record : records) newGlyf.insert(newGlyf.end(), record.begin(), record.end());
  return {newGlyf, LocaFor(records, longLoca ? 1 : 0)};
}

TEST(KolmxmlGlyphTables, EveryTestFontRoundTrips) {
  size_t roundTrips = 0;
  for (const auto& [name, tables] : TestFonts()) {
    kolmtest::ScratchDir folder;
    std::string font = folder.File("f.ttf");
    // Built again from its tables, each font becomes a plain single-font file, which is the form
    // TableOf can read.
    ASSERT_TRUE(kolmtest::WriteFile(font, kolmtest::BuildSfnt(tables)));
    Bytes original = kolmtest::ReadFile(font);
    // The five round trips work on the same file one after another, and 'glyf' has to come last.
    // Its padding can change 'loca', which is compared with the original in the first round and
    // whose original offsets are needed to work out the expected 'glyf'.
    for (const std::string key : {"loca", "hmtx", "vmtx", "hdmx", "glyf"}) {
      const char* tagText = key.c_str();
      Bytes before = TableOf(original, key);
      // Not each font has all five tables, and an empty one counts as missing. Neither adds to the
      // number of round trips.
      if (before.empty()) continue;
      RunResult dump = Dump(folder, tagText, font, "t.xml");
      ASSERT_EQ(dump.status, 0) << name << " " << tagText << ": " << dump.err;
      RunResult fuse = Fuse(folder, tagText, font, "t.xml");
      ASSERT_EQ(fuse.status, 0) << name << " " << tagText << ": " << fuse.err;
      Bytes after = kolmtest::ReadFile(font);
      ++roundTrips;
      if (key != "glyf") {
        EXPECT_EQ(TableOf(after, key), before) << name << " " << tagText;
        // The header's extremes are recomputed as the font's own were: over glyphs with contours.
        const char* header = key == "hmtx" ? "hhea" : key == "vmtx" ? "vhea" : nullptr;
        // Just the two metrics tables have a header that goes with them. It is compared whole,
        // including the count of long metrics, so the fonts' own tables must already be folded the
        // way the fuse folds them.
        if (header) { EXPECT_EQ(TableOf(after, header), TableOf(original, header)) << name << " " << header; }
        continue;
      }
      // Records the font keeps at 2-byte alignment come back padded to 4 bytes; everything else
      // comes back as it was.
      Bytes head = TableOf(original, "head");
      // The format comes from byte 50 of 'head' and the glyph count from byte 4 of 'maxp'. Both
      // are read from the original font, the one whose offsets are being taken apart.
      bool longLoca = U16(head, 50) != 0;
      size_t glyphCount = U16(TableOf(original, "maxp"), 4);
      auto [glyf, loca] = AlignedGlyphTables(before, TableOf(original, "loca"), longLoca, glyphCount);
      EXPECT_EQ(TableOf(after, "glyf"), glyf) << name;
      EXPECT_EQ(TableOf(after, "loca"), loca) << name;
    }
  }
  // Fonts or tables that aren't found are passed over in silence, so the loop alone would succeed
  // with nothing to test. This makes the test fail when the font folder is empty or hardly read.
  EXPECT_GT(roundTrips, 100u);
}

}  // namespace
