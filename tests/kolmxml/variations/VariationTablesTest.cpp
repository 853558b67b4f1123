// The 'gvar' and 'cvar' dumps and the 'gvar' fuse: the packed numbers and deltas they share, small
// fonts built here for the edge cases, and the real variable fonts of tests/data compared with
// fontTools' reading of the same tables (tests/data/variations, made by the script there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GlyfTestFonts.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"
#include "TupleVariations.h"

namespace {

using Bytes = std::vector<uint8_t>;
using kolmtest::BigEndian;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;
using kolmtest::Tag;

// Both messages are searched for word for word in the program's standard error, so their wording
// has to change together with the program's own text.
constexpr char kGvarMalformed[] = "The font's 'gvar' table is missing or malformed.";
constexpr char kCvarMalformed[] = "The font's 'cvar' table as missing or malformed.";
// Two tests walk this list: one dumps, compares and fuses each font, the other halves its 'gvar'.
// A font added here therefore needs a file under fonts/ and a fontTools reference such as
// TestAVAR.gvar.txt under variations/.
const std::vector<std::string> kVariableFonts = {"TestAVAR.ttf",    "TestCVARGVAROne.ttf",
                                                 "TestGVAROne.ttf", "TestGVARTwo.ttf",
                                                 "TestGVARThree.ttf", "TestGVARFour.ttf"};

// ---- packed numbers and deltas ----

struct UnpackCase {
  const char* what;
  Bytes data;
  // How many values the caller asks for. The packed data does not hold this number itself, so a
  // run that reaches beyond it has to be an error.
  uint32_t count;
  // When false, the unpacker must report failure and the values below are not looked at.
  bool ok;
  // Kept as int so that one struct serves both the signed deltas and the unsigned point numbers.
  std::vector<int> values;
};

// The top two bits of a control byte choose the kind of run and the low six bits hold its length
// less one. 0x41 is thus two words and 0x83 is four zeros with no bytes behind it. Runs follow one
// another until the count asked for is reached.
TEST(KolmxmlTupleVariations, PackedDeltas) {
  const UnpackCase cases[] = {
      {"byte 0x80 is -128", {0x00, 0x80}, 1, true, {-128}},
      {"word 0xFFFF is -1, 0x8000 is -32768", {0x41, 0xFF, 0xFF, 0x80, 0x00}, 2, true, {-1, -32768}},
      {"zero run, bit 6 ignored", {0xC2}, 3, true, {0, 0, 0}},
      {"runs of every kind", {0x80, 0x00, 0x05, 0x40, 0x01, 0x2C}, 3, true, {0, 5, 300}},
      {"run longer than what remains", {0x02, 1, 2, 3}, 2, false, {}},
      {"zero run longer than what remains", {0x83}, 2, false, {}},
      {"data cut inside a word", {0x40, 0x01}, 1, false, {}},
      {"no control byte", {}, 1, false, {}},
  };
  // A fresh offset for each case shows where reading stopped. ASSERT_EQ on the result comes first,
  // because the values mean something only when unpacking succeeded.
  for (const UnpackCase& c : cases) {
    size_t offset = 0;
    std::vector<int16_t> deltas;
    ASSERT_EQ(kolmxml::UnpackPackedDeltas(kolm::ByteView(c.data.data(), c.data.size()), offset,
                                          c.count, deltas),
              c.ok)
        << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(std::vector<int>(deltas.begin(), deltas.end()), c.values) << c.what;
    // The offset must end exactly behind the last run, since callers go on from there to the y
    // deltas or to the next part of the tuple.
    EXPECT_EQ(offset, c.data.size()) << c.what;
  }
}

// Numbers are stored as differences from the number before, in runs whose control byte has the
// word flag in its top bit and the length less one in the low seven. In the second case 4 comes
// from a byte and 304 from 4 + 0x012C; in the third, 65535 + 2 wraps to 1.
TEST(KolmxmlTupleVariations, PackedNumbers) {
  const UnpackCase cases[] = {
      {"byte differences", {0x02, 0, 1, 1}, 3, true, {0, 1, 2}},
      {"a word run after a byte run", {0x00, 4, 0x80, 0x01, 0x2C}, 2, true, {4, 304}},
      {"differences wrap at 65536", {0x81, 0xFF, 0xFF, 0x00, 0x02}, 2, true, {65535, 1}},
      {"run longer than what remains", {0x02, 0, 1, 1}, 2, false, {}},
      {"data cut", {0x02, 0, 1}, 3, false, {}},
  };
  for (const UnpackCase& c : cases) {
    size_t offset = 0;
    std::vector<uint16_t> numbers;
    ASSERT_EQ(kolmxml::UnpackPackedNumbers(kolm::ByteView(c.data.data(), c.data.size()), offset,
                                           c.count, numbers),
              c.ok)
        << c.what;
    if (c.ok) {
      EXPECT_EQ(std::vector<int>(numbers.begin(), numbers.end()), c.values) << c.what;
    }
  }
  // A count below 128 takes one byte. With the top bit set, the other seven bits are the high part
  // of a two-byte count: 0x81 0x02 gives 1 * 256 + 2 = 258. The last case has that bit set and no
  // second byte, so it must fail.
  for (const auto& [data, ok, count] : std::vector<std::tuple<Bytes, bool, uint32_t>>{
           {{0x05}, true, 5}, {{0x81, 0x02}, true, 258}, {{0x81}, false, 0}}) {
    size_t offset = 0;
    uint32_t read = 0;
    EXPECT_EQ(kolmxml::ReadPackedNumberCount(kolm::ByteView(data.data(), data.size()), offset, read), ok);
    if (ok) {
      EXPECT_EQ(read, count);
    }
  }
}

// The packers give the sizes the 'gvar' fuse reports; what they pack must read back.
TEST(KolmxmlTupleVariations, PackingReadsBack) {
  // 130 numbers pass two limits at once: the count no longer fits in one byte, and a run ends at
  // 128 numbers. That gives 2 bytes of count, then 1 + 128 and 1 + 2 bytes of runs, 134 in all.
  std::vector<uint16_t> upTo129;
  for (uint16_t n = 0; n < 130; ++n) upTo129.push_back(n);
  // Each expected size is the count's bytes plus the runs' bytes. For 0, 1, 2 that is 1 + (1
  // control + 3 differences). An empty list still takes one byte, the count 0.
  const std::vector<std::pair<std::vector<uint16_t>, size_t>> numberCases = {
      {{0, 1, 2}, 1 + 4}, {{0, 300}, 1 + 5}, {upTo129, 2 + 132}, {{}, 1}};
  for (const auto& [numbers, size] : numberCases) {
    Bytes packed = kolmxml::PackNumbers(numbers);
    EXPECT_EQ(packed.size(), size) << numbers.size() << " numbers";
    kolm::ByteView view(packed.data(), packed.size());
    size_t offset = 0;
    uint32_t count = 0;
    std::vector<uint16_t> back;
    // The reading order is fixed: the count first, then the numbers, both moving the same offset.
    ASSERT_TRUE(kolmxml::ReadPackedNumberCount(view, offset, count));
    ASSERT_TRUE(kolmxml::UnpackPackedNumbers(view, offset, count, back));
    EXPECT_EQ(back, numbers);
    EXPECT_EQ(offset, packed.size());
  }
  // A delta run holds at most 64 values, so 65 zeros need two control bytes and nothing else.
  std::vector<int16_t> zeros(65, 0);
  // The sizes follow from splitting by width: 10, 20, -300 is a byte run of 1 + 2 and a word run
  // of 1 + 2. In the last case -128 and 127 still fit in bytes, 128 and -129 need words, and the
  // final 0 becomes a one-byte zero run.
  const std::vector<std::pair<std::vector<int16_t>, size_t>> deltaCases = {
      {{10, 20, -300}, 6}, {{0, 0, 5}, 3}, {zeros, 2}, {{-128, 127, 128, -129, 0}, 3 + 5 + 1}};
  for (const auto& [deltas, size] : deltaCases) {
    Bytes packed = kolmxml::PackDeltas(deltas);
    EXPECT_EQ(packed.size(), size) << deltas.size() << " deltas";
    size_t offset = 0;
    std::vector<int16_t> back;
    // Unlike point numbers, packed deltas carry no count of their own, so it is passed in from the
    // list that was packed.
    ASSERT_TRUE(kolmxml::UnpackPackedDeltas(kolm::ByteView(packed.data(), packed.size()), offset,
                                            static_cast<uint32_t>(deltas.size()), back));
    EXPECT_EQ(back, deltas);
  }
}

// ---- fixture fonts ----

// An 'fvar' with the given axis tags, each from -1 to 1 around 0, and no instances.
Bytes FvarTable(const std::vector<std::string>& axes) {
  BigEndian table;
  // The axis records start at byte 16, right behind this header, and are 20 bytes each. The
  // instance size is stated as 4 bytes plus 4 for each axis even though the instance count is 0.
  table.U32(0x00010000).U16(16).U16(2).U16(static_cast<uint16_t>(axes.size())).U16(20).U16(0).U16(
      static_cast<uint16_t>(4 + 4 * axes.size()));
  for (const std::string& axis : axes) {
    // Minimum, default and maximum are 16.16 numbers, so 0xFFFF0000 is -1.0. The tag must have
    // exactly four characters, or the record is no longer 20 bytes and those after it shift.
    table.Bytes(axis).U32(0xFFFF0000).U32(0).U32(0x00010000).U16(0).U16(256);
  }
  return table;
}

// The pieces from which GvarTable lays out a table. The table's glyph count is the size of glyphs,
// so a glyph without data still needs its empty entry.
struct GvarFixture {
  uint16_t axisCount = 1;
  // One list for each shared peak, holding axisCount values in 2.14 form (0x4000 is 1.0).
  // GvarTable does not check the length, and a wrong one displaces the sets after it.
  std::vector<std::vector<int16_t>> shared;
  std::vector<Bytes> glyphs;  // each glyph's variation data, empty for none
  bool longOffsets = false;
  uint32_t offsetToData = 0;  // 0: right after the shared coordinates
  uint32_t offsetToCoord = 0;  // 0: right after the glyph offsets
};

// Lays out the 20-byte header, glyphCount + 1 offsets, the shared peaks and then the glyphs' data.
// An explicit offsetToCoord or offsetToData must not lie before the end of what precedes it: the
// resize calls below pad up to the offset, but would also cut back to it.
Bytes GvarTable(const GvarFixture& f) {
  size_t glyphCount = f.glyphs.size();
  // For two glyphs with short offsets this is 20 + 3 * 2 = 26, the 0000001A seen in the expected
  // dump.
  uint32_t offsetToCoord =
      f.offsetToCoord != 0 ? f.offsetToCoord
                           : static_cast<uint32_t>(20 + (glyphCount + 1) * (f.longOffsets ? 4 : 2));
  uint32_t offsetToData =
      f.offsetToData != 0 ? f.offsetToData
                          : offsetToCoord + 2u * f.axisCount * static_cast<uint32_t>(f.shared.size());
  BigEndian table;
  table.U32(0x00010000).U16(f.axisCount).U16(static_cast<uint16_t>(f.shared.size()));
  table.U32(offsetToCoord).U16(static_cast<uint16_t>(glyphCount)).U16(f.longOffsets ? 1 : 0);
  table.U32(offsetToData);
  uint32_t offset = 0;
  // One offset more than there are glyphs, so that a glyph's size is the difference to the next
  // offset and an empty glyph has two equal ones. Short offsets are stored halved, which is why
  // each glyph's data must have an even length; GlyphData pads for that.
  for (size_t g = 0; g <= glyphCount; ++g) {
    if (f.longOffsets) table.U32(offset);
    else table.U16(static_cast<uint16_t>(offset / 2));
    if (g < glyphCount) offset += static_cast<uint32_t>(f.glyphs[g].size());
  }
  Bytes bytes = table;
  bytes.resize(offsetToCoord, 0);
  for (const auto& set : f.shared) {
    for (int16_t value : set) {
      // The cast to unsigned before the shift takes the bit pattern of negative peaks: -0x4000
      // becomes 0xC000 and is written as 0xC0, 0x00.
      bytes.push_back(static_cast<uint8_t>(uint16_t(value) >> 8));
      bytes.push_back(static_cast<uint8_t>(value));
    }
  }
  bytes.resize(offsetToData, 0);
  for (const Bytes& glyph : f.glyphs) bytes.insert(bytes.end(), glyph.begin(), glyph.end());
  return bytes;
}

// A 'post' 2.0 naming the glyphs ".notdef", then "A" for every other.
Bytes PostTable(uint16_t glyphCount) {
  BigEndian table;
  table.U32(0x00020000).Zeros(28).U16(glyphCount);
  // Both indices lie in the standard Macintosh glyph order, 0 for ".notdef" and 36 for "A", so the
  // table needs no name strings behind the indices.
  for (uint16_t glyph = 0; glyph < glyphCount; ++glyph) table.U16(glyph == 0 ? 0 : 36);
  return table;
}

// A font of glyphCount empty glyphs (so each has its four phantom points) with the axes and the
// extra tables.
std::string WriteFont(const kolmtest::ScratchDir& folder, const std::string& name,
                      uint16_t glyphCount, const std::vector<std::string>& axes,
                      std::vector<kolmtest::SfntTable> extra) {
  // The all-zero 'loca' gives every glyph equal start and end offsets, which makes them empty. In
  // the dumps made from these fonts the valid point numbers are therefore just 0 to 3.
  std::vector<kolmtest::SfntTable> tables = {
      {Tag("head"), kolmtest::HeadTable(1000)},
      {Tag("maxp"), kolmtest::MaxpTable(glyphCount)},
      {Tag("loca"), Bytes(2 * (glyphCount + 1u), 0)},
      {Tag("glyf"), Bytes(4, 0)},
      {Tag("post"), PostTable(glyphCount)},
  };
  // An empty axis list leaves 'fvar' out altogether, which is how the 'cvar' test gets a font
  // without axes.
  if (!axes.empty()) tables.push_back({Tag("fvar"), FvarTable(axes)});
  for (auto& table : extra) tables.push_back(std::move(table));
  // An sfnt directory lists its tables in ascending order of tag, while callers pass the extra
  // tables in any order.
  std::sort(tables.begin(), tables.end(),
            [](const kolmtest::SfntTable& a, const kolmtest::SfntTable& b) { return a.tag < b.tag; });
  std::string path = folder.File(name);
  EXPECT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt(tables)));
  return path;
}

// The document without its header comment (it holds the date).
std::string Body(const std::string& document) {
  // The 4 is the length of the marker itself. The line break after the comment's own line stays,
  // so expected bodies begin with an empty line. A document without the marker comes back whole.
  size_t end = document.find("-->\n");
  return end == std::string::npos ? document : document.substr(end + 4);
}

// No output file is named, so the document arrives in the result's out and the messages in its
// err.
RunResult Dump(const kolmtest::ScratchDir& folder, const std::string& font, const char* tag) {
  return RunKolmxml(folder, {"-t", tag, font});
}

bool Has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

// One glyph's data: tuple count, data offset, the headers, then the serialized data.
Bytes GlyphData(uint16_t tupleCount, const Bytes& headers, const Bytes& data) {
  // The data offset counts from the start of this glyph's data: 4 bytes for these two fields plus
  // the headers. The flag for shared points is the top bit of tupleCount, and the caller sets it,
  // as in 0x8002.
  Bytes bytes = BigEndian().U16(tupleCount).U16(static_cast<uint16_t>(4 + headers.size()));
  bytes.insert(bytes.end(), headers.begin(), headers.end());
  bytes.insert(bytes.end(), data.begin(), data.end());
  // Short offsets can only point to even positions. The padding byte lies behind the last tuple's
  // stated size, so it belongs to no tuple.
  if (bytes.size() % 2 != 0) bytes.push_back(0);
  return bytes;
}

// ---- 'gvar' dump ----

// Glyph 0: one tuple with an embedded peak of 1.0 on its one axis, points 0 and 1, x deltas by
// bytes (0x80, 0x05) and y deltas by words (0xFFFF, 0x0007). Glyph 1 has no data.
GvarFixture DeltaFixture() {
  // The first 0x02 is the point count and 0x01 a run of two byte differences. The three parts take
  // 4 + 3 + 5 = 12 bytes, the tuple size in the dump; with 4 bytes of glyph header and 6 of tuple
  // header the glyph comes to 22.
  Bytes data = {0x02, 0x01, 0x00, 0x01,  // points 0, 1
                0x01, 0x80, 0x05,        // x: -128, 5
                0x41, 0xFF, 0xFF, 0x00, 0x07};  // y: -1, 7
  GvarFixture f;
  // 0xA000 joins 0x8000, the peak stands in the header, and 0x2000, the tuple has its own point
  // numbers. 0x4000 is that peak, 1.0.
  f.glyphs = {GlyphData(1, BigEndian().U16(static_cast<uint16_t>(data.size())).U16(0xA000).U16(0x4000), data),
              {}};
  return f;
}

TEST(KolmxmlGVAR, DumpUnpacksDeltasAndSkipsGlyphsWithoutData) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", 2, {"wght"}, {{Tag("gvar"), GvarTable(DeltaFixture())}});
  RunResult run = Dump(folder, font, "gvar");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Body(run.out),
            "\n<GVARTable format=\"1.0\" axisCount=\"1\" globalCoordCount=\"0\" offsetToCoord=\"0000001A\" "
            "glyphCount=\"2\" flags=\"0000\" offsetToData=\"0000001A\">\n"
            "\t<glyphData glyphRefID=\"0\" glyphName=\".notdef\" offset=\"0000001A\" size=\"22\" "
            "tuplesSharePoints=\"false\" tupleCount=\"1\">\n"
            "\t\t<tuple size=\"12\" index=\"0\" embeddedTupleCoordinates=\"TRUE\" intermediateTuple=\"false\" "
            "privatePointNumbers=\"TRUE\" >\n"
            "\t\t\t<tupleCoordinate axisRefID=\"0\" axisTag=\"wght\" value=\"1.000000\" />\n"
            "\t\t\t<tuplePoint number=\"0\" xDelta=\"-128.000000\" yDelta=\"-1.000000\" />\n"
            "\t\t\t<tuplePoint number=\"1\" xDelta=\"5.000000\" yDelta=\"7.000000\" />\n"
            "\t\t</tuple>\n"
            "\t</glyphData>\n"
            "</GVARTable>\n");
}

TEST(KolmxmlGVAR, SharedPeaksRegionsAndSharedPoints) {
  kolmtest::ScratchDir folder;
  GvarFixture f;
  f.axisCount = 2;
  // As numbers the sets are (1, 0), (0, 1) and (0.5, -1). Only the last is used by a tuple; with
  // two axes each set takes 4 bytes.
  f.shared = {{0x4000, 0}, {0, 0x4000}, {0x2000, -0x4000}};
  // Tuple 1: shared peak 2, a region from (0.25, -1) to (1, -0.5). Tuple 2: an embedded peak
  // with no private points, so it takes the glyph's shared points (all of them: count 0).
  Bytes headers;
  Bytes data;
  // Each header is the data size, the flags and then the coordinates. The first has the region
  // flag 0x4000 and shared index 2, followed by the start on both axes (0.25, -1) and the end on
  // both axes (1, -0.5). The second has only 0x8000, so its own peak (0, -1) follows and no
  // region.
  headers = BigEndian()
                .U16(2).U16(0x4000 | 2).U16(0x1000).U16(0xC000).U16(0x4000).U16(0xE000)
                .U16(6).U16(0x8000).U16(0).U16(0xC000);
  // The leading 0x00 is the glyph's shared point list and counts in neither tuple's size. Then
  // come 0x83, 0x83 for the first tuple, four zeros in x and in y, and six bytes for the second: a
  // run of 1, 2, 3, 4 in x and four zeros in y.
  data = {0x00, 0x83, 0x83, 0x03, 1, 2, 3, 4, 0x83};
  // 0x8002 is two tuples plus the flag that shared point numbers come before their data.
  f.glyphs = {GlyphData(0x8002, headers, data)};
  std::string font = WriteFont(folder, "f.ttf", 1, {"wght", "wdth"}, {{Tag("gvar"), GvarTable(f)}});
  RunResult run = Dump(folder, font, "gvar");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string body = Body(run.out);
  // The shared set of index 2 stands at offsetToCoord + 8.
  EXPECT_TRUE(Has(body,
                  "\t\t<tuple size=\"2\" index=\"2\" embeddedTupleCoordinates=\"false\" intermediateTuple=\"TRUE\" "
                  "privatePointNumbers=\"false\" >\n"
                  "\t\t\t<tupleCoordinate axisRefID=\"0\" axisTag=\"wght\" value=\"0.500000\" />\n"
                  "\t\t\t<tupleCoordinate axisRefID=\"1\" axisTag=\"wdth\" value=\"-1.000000\" />\n"
                  "\t\t\t<intermediateCoordinate axisRefID=\"0\" axisTag=\"wght\" from=\"0.250000\" to=\"1.000000\"/>\n"
                  "\t\t\t<intermediateCoordinate axisRefID=\"1\" axisTag=\"wdth\" from=\"-1.000000\" to=\"-0.500000\"/>\n"
                  "\t\t\t<tuplePoint number=\"0\" xDelta=\"0.000000\" yDelta=\"0.000000\" />\n"))
      << body;
  // The points must follow directly on the last peak line, which also shows that a tuple without
  // the region flag gets no intermediateCoordinate lines.
  EXPECT_TRUE(Has(body,
                  "\t\t\t<tupleCoordinate axisRefID=\"1\" axisTag=\"wdth\" value=\"-1.000000\" />\n"
                  "\t\t\t<tuplePoint number=\"0\" xDelta=\"1.000000\" yDelta=\"0.000000\" />\n"
                  "\t\t\t<tuplePoint number=\"1\" xDelta=\"2.000000\" yDelta=\"0.000000\" />\n"
                  "\t\t\t<tuplePoint number=\"2\" xDelta=\"3.000000\" yDelta=\"0.000000\" />\n"
                  "\t\t\t<tuplePoint number=\"3\" xDelta=\"4.000000\" yDelta=\"0.000000\" />\n"
                  "\t\t</tuple>\n"))
      << body;
  EXPECT_TRUE(Has(body, "\t<axisGlobalCoordinates index=\"2\" >\n"
                        "\t\t<globalCoordinate axisRefID=\"0\" axisTag=\"wght\" value=\"0.500000\" />\n"
                        "\t\t<globalCoordinate axisRefID=\"1\" axisTag=\"wdth\" value=\"-1.000000\" />\n"
                        "\t</axisGlobalCoordinates>\n"));
}

TEST(KolmxmlGVAR, LongAndShortOffsetsGiveTheSameDocument) {
  kolmtest::ScratchDir folder;
  GvarFixture f = DeltaFixture();
  // The offset arrays end at 26 in the short form and at 32 in the long one, and both are padded
  // to 40. Without this the printed offsets would differ between the two documents.
  f.offsetToCoord = f.offsetToData = 40;  // the same in both forms
  std::string shortFont = WriteFont(folder, "s.ttf", 2, {"wght"}, {{Tag("gvar"), GvarTable(f)}});
  f.longOffsets = true;
  std::string longFont = WriteFont(folder, "l.ttf", 2, {"wght"}, {{Tag("gvar"), GvarTable(f)}});
  RunResult shortRun = Dump(folder, shortFont, "gvar");
  RunResult longRun = Dump(folder, longFont, "gvar");
  ASSERT_EQ(shortRun.status, 0) << shortRun.err;
  ASSERT_EQ(longRun.status, 0) << longRun.err;
  std::string longBody = Body(longRun.out);
  size_t flags = longBody.find(" flags=\"0001\"");
  ASSERT_NE(flags, std::string::npos);
  // 13 is the length of the attribute with its leading space. Once the flags are made equal, the
  // rest of the two documents must match byte for byte.
  longBody.replace(flags, 13, " flags=\"0000\"");
  EXPECT_EQ(longBody, Body(shortRun.out));
  EXPECT_TRUE(Has(longBody, "tuplePoint number=\"1\" xDelta=\"5.000000\""));
}

// Each case damages the glyph data of DeltaFixture; the dump must refuse it, writing nothing
// past its arrays (the sanitizers watch).
TEST(KolmxmlGVAR, MalformedDataIsRefused) {
  struct Case {
    const char* what;
    Bytes data;
    // The size the tuple header claims. It equals the data's length except in the last case, where
    // 40 is claimed for 6 bytes.
    uint16_t size;
  };
  // The glyph has points 0 to 3. In order: four x deltas for two points; a run of three numbers
  // for a count of two; the number 4, one past the end; six numbers for four points; a run of two
  // bytes with only one left; and a size that leads beyond the glyph.
  const Case cases[] = {
      {"a delta run longer than what remains", {0x02, 0x01, 0x00, 0x01, 0x03, 1, 2, 3, 4, 0x81}, 10},
      {"a point run longer than the count", {0x02, 0x02, 0x00, 0x01, 0x01, 0x81, 0x81}, 7},
      {"a point past the glyph's points", {0x02, 0x01, 0x00, 0x04, 0x81, 0x81}, 6},
      {"more points than the glyph has", {0x06, 0x05, 0, 1, 1, 1, 1, 1, 0x85, 0x85}, 10},
      {"deltas cut short", {0x02, 0x01, 0x00, 0x01, 0x01, 0x80}, 6},
      {"tuple data past the glyph's data", {0x02, 0x01, 0x00, 0x01, 0x81, 0x81}, 40},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    GvarFixture f;
    f.glyphs = {GlyphData(1, BigEndian().U16(c.size).U16(0xA000).U16(0x4000), c.data), {}};
    std::string font = WriteFont(folder, "f.ttf", 2, {"wght"}, {{Tag("gvar"), GvarTable(f)}});
    RunResult run = Dump(folder, font, "gvar");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_TRUE(Has(run.err, std::string("##### ERROR:  ") + kGvarMalformed)) << c.what << "\n" << run.err;
  }
  kolmtest::ScratchDir folder;
  GvarFixture f = DeltaFixture();
  Bytes table = GvarTable(f);
  // Byte 13 is the low byte of the glyph count, behind the version, the two counts and the offset
  // to the shared peaks.
  table[13] = 9;  // glyph count 9: its offsets run into the data and past the table
  std::string font = WriteFont(folder, "f.ttf", 2, {"wght"}, {{Tag("gvar"), table}});
  RunResult run = Dump(folder, font, "gvar");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, kGvarMalformed)) << run.err;
}

// ---- the real fonts against fontTools ----

std::string Attribute(const std::string& line, const std::string& name) {
  // The leading space makes the name match only from its first letter, so a longer attribute name
  // that merely ends in it is not taken. A missing attribute gives an empty string, which
  // std::stoi and std::stod in PlainForm would reject by throwing.
  std::string key = " " + name + "=\"";
  size_t at = line.find(key);
  if (at == std::string::npos) return {};
  at += key.size();
  return line.substr(at, line.find('"', at) - at);
}

// Six decimals, as in the reference files, since the comparison is one of text and not of numbers.
std::string Fixed6(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%f", value);
  return text;
}

// The dump in the plain form of tests/data/variations: peaks with their regions (inferred from
// the peak when the tuple has none) and the deltas of each point or value in point order.
std::string PlainForm(const std::string& document) {
  // This reads line by line and relies on the dump putting each element on a line of its own.
  // Peaks, regions and deltas collect in maps until the tuple's closing tag writes them out, so
  // they come out sorted by axis and by point whatever their order in the dump.
  std::ostringstream out;
  std::map<int, double> peaks;
  std::map<int, std::pair<double, double>> regions;
  std::map<int, std::string> deltas;
  std::istringstream lines(document);
  for (std::string line; std::getline(lines, line);) {
    if (Has(line, "<glyphData ")) out << "glyph " << Attribute(line, "glyphRefID") << "\n";
    if (Has(line, "<tupleCoordinate ")) peaks[std::stoi(Attribute(line, "axisRefID"))] = std::stod(Attribute(line, "value"));
    if (Has(line, "<intermediateCoordinate ")) {
      regions[std::stoi(Attribute(line, "axisRefID"))] = {std::stod(Attribute(line, "from")),
                                                          std::stod(Attribute(line, "to"))};
    }
    if (Has(line, "<tuplePoint ")) {
      // The dump prints point deltas with decimals, and the cast brings "-128.000000" back to
      // -128. The 'cvar' deltas below are already printed as whole numbers and are copied as they
      // stand.
      deltas[std::stoi(Attribute(line, "number"))] =
          "point " + Attribute(line, "number") + " " +
          std::to_string(static_cast<int>(std::stod(Attribute(line, "xDelta")))) + " " +
          std::to_string(static_cast<int>(std::stod(Attribute(line, "yDelta"))));
    }
    if (Has(line, "<tupleValue ")) {
      deltas[std::stoi(Attribute(line, "CVTIndex"))] =
          "value " + Attribute(line, "CVTIndex") + " " + Attribute(line, "delta");
    }
    // Handled last in the loop, when everything inside the tuple has been read. The maps have to
    // be emptied here, or a region or point of this tuple would show up in the next one.
    if (Has(line, "</tuple>") || Has(line, "</CVARTuple>")) {
      out << "tuple\n";
      for (const auto& [axis, peak] : peaks) {
        // A tuple without a region reaches from 0 to its peak: 0.5 gives 0 to 0.5, and -1 gives -1
        // to 0.
        auto region = regions.count(axis) ? regions[axis]
                                          : std::make_pair(std::min(peak, 0.0), std::max(peak, 0.0));
        out << "axis " << axis << " peak " << Fixed6(peak) << " from " << Fixed6(region.first)
            << " to " << Fixed6(region.second) << "\n";
      }
      for (const auto& [number, text] : deltas) out << text << "\n";
      peaks.clear();
      regions.clear();
      deltas.clear();
    }
  }
  return out.str();
}

std::string Expected(const std::string& font, const char* table) {
  // Everything from the first dot on is replaced, so TestAVAR.ttf with "gvar" becomes
  // TestAVAR.gvar.txt.
  std::string name = font.substr(0, font.find('.')) + "." + table + ".txt";
  std::vector<uint8_t> bytes = kolmtest::ReadFile(kolmtest::DataPath("variations/" + name));
  // A reference that reads as empty fails here under its own name, rather than only as a puzzling
  // difference in the caller.
  EXPECT_FALSE(bytes.empty()) << name;
  return std::string(bytes.begin(), bytes.end());
}

TEST(KolmxmlGVAR, RealFontsMatchFontToolsAndFuseBack) {
  for (const std::string& name : kVariableFonts) {
    kolmtest::ScratchDir folder;
    std::string font = kolmtest::CopyTestFont(folder, name);
    RunResult dump = Dump(folder, font, "gvar");
    ASSERT_EQ(dump.status, 0) << name << "\n" << dump.err;
    EXPECT_EQ(dump.err, "") << name;
    EXPECT_EQ(PlainForm(dump.out), Expected(name, "gvar")) << name;

    // Taken before the fuse, so that the comparison at the end of the loop shows the font file
    // untouched.
    Bytes before = kolmtest::ReadFile(font);
    std::string document = folder.File("gvar.xml");
    kolmtest::WriteFile(document, Bytes(dump.out.begin(), dump.out.end()));
    RunResult fuse = RunKolmxml(folder, {"-t", "gvar", "-d", document, font});
    // The document passes every check, but nothing is stored: the fuse does not succeed.
    EXPECT_EQ(fuse.status, 1) << name << "\n" << fuse.err;
    EXPECT_TRUE(Has(fuse.err, "About to fuse 'gvar' table...\n\t")) << fuse.err;
    EXPECT_TRUE(Has(fuse.err, "was not changed.\n##### ERROR:  Aborting after failure to process ")) << fuse.err;
    EXPECT_EQ(kolmtest::ReadFile(font), before) << name;
  }
}

// fontTools' reading of a font's 'gvar' in the plain form (the script of tests/data/variations).
std::string FontToolsGvar(const std::string& font) {
  // Runs fontTools while the test runs, because the composite font is built here and has no stored
  // reference. The machine therefore needs /usr/bin/python3 with fontTools installed.
  RunResult run = kolmtest::RunProgram(
      "/usr/bin/python3", {kolmtest::DataPath("variations/expected-from-fonttools.py"), font});
  EXPECT_EQ(run.status, 0) << run.err;
  return run.out;
}

// A composite varies by its components: an "all points" tuple (point count 0) gives one delta
// per component and four for the phantom points, and point numbers count the same way.
TEST(KolmxmlGVAR, CompositeGlyphsVaryByTheirComponents) {
  using glyftest::ComponentSpec;
  kolmtest::ScratchDir folder;
  // One contour whose last point is 3. With the phantoms this glyph has eight points, while the
  // composite, with two components, has six: 0 and 1 for the components and 2 to 5 for the
  // phantoms.
  const Bytes square = glyftest::SimpleGlyph({3}, {{0, 0, true}, {0, 100, true}, {100, 100, true}, {100, 0, true}});
  const Bytes composite = glyftest::CompositeGlyph({{1, 0, 0, false}, {1, 120, 0, false}});
  // The x and y lists must have as many deltas as the glyph has points, since a point count of 0
  // states no number that could be checked against them.
  auto allPoints = [](const std::vector<int16_t>& x, const std::vector<int16_t>& y) {
    Bytes data = {0x00};  // every point
    for (const auto* deltas : {&x, &y}) {
      Bytes packed = kolmxml::PackDeltas(*deltas);
      data.insert(data.end(), packed.begin(), packed.end());
    }
    return data;
  };
  auto tupleHeader = [](const Bytes& data) {
    return BigEndian().U16(static_cast<uint16_t>(data.size())).U16(0xA000).U16(0x4000).bytes();
  };
  // Glyph 1: its four points and four phantoms. Glyph 2: all of its six, then points 1 and 5.
  const Bytes simpleData = allPoints({1, 2, 3, 4, 0, 0, 5, 0}, {-1, -2, -3, -4, 0, 0, 0, 6});
  const Bytes compositeAll = allPoints({10, -300, 0, 0, 0, 7}, {-5, 7, 0, 0, 0, 3});
  // PackNumbers writes the count as well, so only the x and y deltas are still to be added. Number
  // 5 is the composite's last phantom point.
  Bytes compositeSome = kolmxml::PackNumbers({1, 5});
  for (const Bytes& packed : {kolmxml::PackDeltas({40, -2}), kolmxml::PackDeltas({0, 9})}) {
    compositeSome.insert(compositeSome.end(), packed.begin(), packed.end());
  }
  // Both tuple headers stand together before the data of either, and the data must follow in the
  // same order, because each tuple's start is found by adding up the sizes before it.
  Bytes headers = tupleHeader(compositeAll);
  Bytes second = tupleHeader(compositeSome);
  headers.insert(headers.end(), second.begin(), second.end());
  Bytes data = compositeAll;
  data.insert(data.end(), compositeSome.begin(), compositeSome.end());
  GvarFixture f;
  f.glyphs = {{}, GlyphData(1, tupleHeader(simpleData), simpleData), GlyphData(2, headers, data)};
  const std::string font = folder.File("composite.ttf");
  // It captures by reference, so a later change to the fixture's glyphs goes into the file at the
  // next call, under the same path.
  auto writeFont = [&] {
    return kolmtest::WriteFile(font, glyftest::GlyphFont({{}, square, composite}, 0,
                                                         {{Tag("fvar"), FvarTable({"wght"})},
                                                          {Tag("gvar"), GvarTable(f)},
                                                          {Tag("post"), PostTable(3)}}));
  };
  ASSERT_TRUE(writeFont());
  RunResult run = Dump(folder, font, "gvar");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string expected = FontToolsGvar(font);
  // Checks fontTools' own reading for the component deltas first. Two readings that both left the
  // composite out would otherwise agree and let the test pass.
  EXPECT_TRUE(Has(expected, "glyph 2\ntuple\naxis 0 peak 1.000000 from 0.000000 to 1.000000\n"
                            "point 0 10 -5\npoint 1 -300 7\n")) << expected;
  EXPECT_EQ(PlainForm(run.out), expected);

  // A point number past the components and phantoms is refused as before.
  f.glyphs[2] = GlyphData(1, BigEndian().U16(6).U16(0xA000).U16(0x4000).bytes(), {0x01, 0x00, 0x06, 0x00, 0x80, 0x80});
  // The new tuple names the single point 6, while the composite's numbers end at 5.
  ASSERT_TRUE(writeFont());
  run = Dump(folder, font, "gvar");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, kGvarMalformed)) << run.err;
}

// The font with its 'gvar' cut to half its length (the directory says so too).
Bytes WithGvarCut(const Bytes& font) {
  // The table count is at bytes 4 and 5, and the 16-byte records start at byte 12 with the tag,
  // the checksum, the offset and the length. Nothing is checked against the font's size, so this
  // is only for well-formed fonts.
  uint16_t tableCount = static_cast<uint16_t>((font[4] << 8) | font[5]);
  std::vector<kolmtest::SfntTable> tables;
  for (uint16_t i = 0; i < tableCount; ++i) {
    const uint8_t* record = font.data() + 12 + 16 * i;
    auto u32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; };
    uint32_t tag = u32(record), offset = u32(record + 8), length = u32(record + 12);
    if (tag == Tag("gvar")) length /= 2;
    // BuildSfnt gets the shortened bytes and makes a new directory from them. The dump thus meets
    // a table that really ends early, not a length that disagrees with the file.
    tables.push_back({tag, Bytes(font.begin() + offset, font.begin() + offset + length)});
  }
  return kolmtest::BuildSfnt(tables);
}

TEST(KolmxmlGVAR, TruncatedRealTablesAreRefused) {
  for (const std::string& name : kVariableFonts) {
    kolmtest::ScratchDir folder;
    std::string font = folder.File(name);
    kolmtest::WriteFile(font, WithGvarCut(kolmtest::ReadFile(kolmtest::DataPath("fonts/" + name))));
    RunResult run = Dump(folder, font, "gvar");
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_TRUE(Has(run.err, std::string("##### ERROR:  ") + kGvarMalformed)) << name << "\n" << run.err;
    // In a build with sanitizers a bad access would leave one of these words in the output, even
    // where the dump still ends with status 1.
    EXPECT_FALSE(Has(run.err, "Sanitizer") || Has(run.err, "runtime error")) << run.err;
  }
}

// ---- 'gvar' fuse ----

std::string FuseDocument(const std::string& root, const std::string& glyphs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n" + root + "\n" + glyphs +
         "</GVARTable>\n";
}

constexpr char kOneAxisRoot[] =
    "<GVARTable format=\"1.0\" axisCount=\"1\" globalCoordCount=\"0\" glyphCount=\"2\" flags=\"0000\">";

std::string TupleElement(const std::string& content) {
  // The peak on axis 0 is already written here, so content that adds another tupleCoordinate gives
  // the tuple a second one. The size attribute stays "0" although the fuse reports what the packed
  // points really need.
  return "<tuple size=\"0\" index=\"0\" embeddedTupleCoordinates=\"TRUE\" intermediateTuple=\"false\" "
         "privatePointNumbers=\"TRUE\">\n<tupleCoordinate axisRefID=\"0\" value=\"1.0\" />\n" +
         content + "</tuple>\n";
}

// Chosen so that the packed sizes can be worked out: the numbers take 1 + 1 + 3 = 5 bytes, the x
// deltas 3 for the two bytes and 3 for the word -300, and the y deltas one zero run and 1 + 1 for
// the 5.
const std::string kThreePoints =
    "<tuplePoint number=\"0\" xDelta=\"10\" yDelta=\"0\" />\n"
    "<tuplePoint number=\"1\" xDelta=\"20\" yDelta=\"0\" />\n"
    "<tuplePoint number=\"2\" xDelta=\"-300\" yDelta=\"5\" />\n";

RunResult FuseInto(const kolmtest::ScratchDir& folder, const std::string& font, const std::string& document) {
  // Each call overwrites the same document file, so one folder can serve several fuses in a row.
  std::string path = folder.File("document.xml");
  kolmtest::WriteFile(path, Bytes(document.begin(), document.end()));
  return RunKolmxml(folder, {"-t", "gvar", "-d", path, font});
}

TEST(KolmxmlGVAR, FuseReportsTheSizeAndStoresNothing) {
  kolmtest::ScratchDir folder;
  std::string font = WriteFont(folder, "f.ttf", 2, {"wght"}, {{Tag("gvar"), GvarTable(DeltaFixture())}});
  Bytes before = kolmtest::ReadFile(font);
  RunResult run = FuseInto(folder, font,
                           FuseDocument(kOneAxisRoot, "<glyphData glyphRefID=\"0\" glyphName=\"\" tuplesSharePoints=\"FALSE\" tupleCount=\"1\">\n" +
                                                          TupleElement(kThreePoints) + "</glyphData>\n"));
  EXPECT_EQ(run.status, 1) << run.err;
  // 26 for the header and offsets, 10 for the glyph and tuple headers, 5 + 6 + 3 for the points
  // and the x and y deltas.
  EXPECT_EQ(run.err,
            "About to fuse 'gvar' table...\n\t50 bytes needed...\n"
            "The 'gvar' document was checked and its size computed; the font's 'gvar' table was not changed.\n"
            "##### ERROR:  Aborting after failure to process " + font + ".\n");
  EXPECT_EQ(kolmtest::ReadFile(font), before);

  // Counts at their limits cost what the document holds, not what they claim, and the size
  // does not wrap.
  run = FuseInto(folder, font,
                 FuseDocument("<GVARTable format=\"1.0\" axisCount=\"65535\" globalCoordCount=\"65535\" "
                              "glyphCount=\"2\" flags=\"0000\">",
                              "<axisGlobalCoordinates index=\"65534\">\n"
                              "<globalCoordinate axisRefID=\"65534\" value=\"1.0\" />\n"
                              "</axisGlobalCoordinates>\n"));
  EXPECT_EQ(run.status, 1) << run.err;
  // 26 bytes of header and offsets plus 2 * 65535 * 65535 for the shared peaks. The sum is beyond
  // 32 bits, where it would wrap to 4294705180.
  EXPECT_TRUE(Has(run.err, "\t8589672476 bytes needed...\n")) << run.err;
}

TEST(KolmxmlGVAR, FuseRefusesDocumentsThatDisagree) {
  // The element is left open for the cases to fill and close, and it claims two tuples, so a third
  // is one too many.
  const std::string glyph0 = "<glyphData glyphRefID=\"0\" glyphName=\"\" tuplesSharePoints=\"FALSE\" tupleCount=\"2\">\n";
  struct Case {
    const char* what;
    std::string document;
    const char* message;
  };
  const Case cases[] = {
      {"a wrong glyph count",
       FuseDocument("<GVARTable format=\"1.0\" axisCount=\"1\" globalCoordCount=\"0\" glyphCount=\"3\" flags=\"0000\">", ""),
       "The XML source for a 'gvar' table has an incorrect glyph count."},
      {"a third tuple with tupleCount 2",
       FuseDocument(kOneAxisRoot, glyph0 + TupleElement("") + TupleElement("") + TupleElement("") + "</glyphData>\n"),
       "A tuple index within a 'gvar' table is greater than the number of tuples for the glyph."},
      {"a second region entry on one axis",
       FuseDocument(kOneAxisRoot,
                    glyph0 +
                        TupleElement("<intermediateCoordinate axisRefID=\"0\" from=\"0\" to=\"1\"/>\n"
                                     "<intermediateCoordinate axisRefID=\"0\" from=\"0\" to=\"1\"/>\n") +
                        "</glyphData>\n"),
       "An intermediate tuple's axis value in a 'gvar' table is invalid."},
      {"a glyph past the font's glyphs",
       FuseDocument(kOneAxisRoot, "<glyphData glyphRefID=\"2\" glyphName=\"\" tuplesSharePoints=\"FALSE\" tupleCount=\"1\">\n</glyphData>\n"),
       "A glyph index within a 'gvar' table is greater than the number of glyphs in the font."},
      {"a peak on an axis the table lacks",
       FuseDocument(kOneAxisRoot, glyph0 + TupleElement("<tupleCoordinate axisRefID=\"1\" value=\"1.0\" />\n") +
                                      "</glyphData>\n"),
       "An axis index within a 'gvar' table is greater than the number of axes for the glyph."},
      {"a point after its glyph's end",
       FuseDocument(kOneAxisRoot, glyph0 + "</glyphData>\n<tuplePoint number=\"0\" xDelta=\"0\" yDelta=\"0\" />\n"),
       "A bad token occurred in XML data. (line 5: tuplePoint is no element of GVARTable)"},
      {"a misspelt element", FuseDocument(kOneAxisRoot, "<glyphDate glyphRefID=\"0\" tupleCount=\"1\"/>\n"),
       "A bad token occurred in XML data. (line 3: glyphDate is no element of GVARTable)"},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::string font = WriteFont(folder, "f.ttf", 2, {"wght"}, {{Tag("gvar"), GvarTable(DeltaFixture())}});
    Bytes before = kolmtest::ReadFile(font);
    RunResult run = FuseInto(folder, font, c.document);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_TRUE(Has(run.err, std::string("##### ERROR:  ") + c.message)) << c.what << "\n" << run.err;
    // A refused document must leave the file byte for byte as it was.
    EXPECT_EQ(kolmtest::ReadFile(font), before) << c.what;
  }
}

// ---- 'cvar' dump ----

TEST(KolmxmlCVAR, SharedValueNumbersAndDeltas) {
  kolmtest::ScratchDir folder;
  // 0x8003 is three tuples plus the flag for shared numbers, which the dump shows apart as flags
  // 8000 and tupleCount 3. The headers take 6 bytes each, so the data starts at 8 + 18 = 26. The
  // shared list's four bytes belong to no tuple, and the sizes 3, 5 and 1 cover the deltas alone.
  // A control value has one delta, not an x and a y.
  Bytes cvar = BigEndian()
                   .U32(0x00010000).U16(0x8003).U16(8 + 3 * 6)
                   .U16(3).U16(0x8000).U16(0x4000)
                   .U16(5).U16(0x8000).U16(0xC000)
                   .U16(1).U16(0x8000).U16(0x2000)
                   .U8(2).U8(0x01).U8(1).U8(2)            // shared: values 1, 3
                   .U8(0x01).U8(0xFF).U8(0x05)            // -1, 5
                   .U8(0x40).U8(0x80).U8(0x00)            // -32768
                   .U8(0x00).U8(0x00)                     // 0 (a byte)
                   .U8(0x81);                             // zeros
  // Eight bytes of 'cvt ' are four control values, so the numbers 1 and 3 are in range.
  std::string font = WriteFont(folder, "f.ttf", 1, {"wght"},
                               {{Tag("cvt "), Bytes(8, 0)}, {Tag("cvar"), cvar}});
  RunResult run = Dump(folder, font, "cvar");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Body(run.out),
            "\n<CVARTable format=\"1.0\" flags=\"8000\" tupleCount=\"3\" offsetToData=\"0000001A\">\n"
            "\t\t<CVARTuple size=\"3\" index=\"0\" embeddedTupleCoordinates=\"TRUE\" intermediateTuple=\"false\" privateValueNumbers=\"false\" >\n"
            "\t\t\t<tupleCoordinate axisRefID=\"0\" axisTag=\"wght\" value=\"1.000000\" />\n"
            "\t\t\t<tupleValue CVTIndex=\"1\" delta=\"-1\" />\n"
            "\t\t\t<tupleValue CVTIndex=\"3\" delta=\"5\" />\n"
            "\t</CVARTuple>\n"
            "\t\t<CVARTuple size=\"5\" index=\"0\" embeddedTupleCoordinates=\"TRUE\" intermediateTuple=\"false\" privateValueNumbers=\"false\" >\n"
            "\t\t\t<tupleCoordinate axisRefID=\"0\" axisTag=\"wght\" value=\"-1.000000\" />\n"
            "\t\t\t<tupleValue CVTIndex=\"1\" delta=\"-32768\" />\n"
            "\t\t\t<tupleValue CVTIndex=\"3\" delta=\"0\" />\n"
            "\t</CVARTuple>\n"
            "\t\t<CVARTuple size=\"1\" index=\"0\" embeddedTupleCoordinates=\"TRUE\" intermediateTuple=\"false\" privateValueNumbers=\"false\" >\n"
            "\t\t\t<tupleCoordinate axisRefID=\"0\" axisTag=\"wght\" value=\"0.500000\" />\n"
            "\t\t\t<tupleValue CVTIndex=\"1\" delta=\"0\" />\n"
            "\t\t\t<tupleValue CVTIndex=\"3\" delta=\"0\" />\n"
            "\t</CVARTuple>\n"
            "</CVARTable>\n");
}

TEST(KolmxmlCVAR, RefusesTablesItCannotRead) {
  // The tuple's data starts at byte 14: the count 1, a run control at 15, the number at 16, then a
  // delta control and the delta. The damaged copies below change single bytes by these positions,
  // so the layout must not shift.
  Bytes oneTuple = BigEndian().U32(0x00010000).U16(1).U16(8 + 6).U16(5).U16(0xA000).U16(0x4000)
                       .U8(1).U8(0x00).U8(3).U8(0x00).U8(7);  // value 3, delta 7
  struct Case {
    const char* what;
    Bytes cvar;
    // The number of control values in the font, two bytes each; 0 leaves the 'cvt ' table out.
    size_t cvtValues;
  };
  Bytes pastCvt = oneTuple;
  pastCvt[16] = 4;  // value 4 of four
  Bytes runPastCount = oneTuple;
  runPastCount[15] = 0x01;  // a run of two numbers for a count of one
  Bytes cutShort = oneTuple;
  // The tuple still claims 5 bytes from byte 14, up to 19, but only 17 are left.
  cutShort.resize(cutShort.size() - 2);
  const Case cases[] = {
      {"no 'cvt '", oneTuple, 0},
      {"a value number past the control values", pastCvt, 4},
      {"a number run longer than the count", runPastCount, 4},
      {"tuple data past the table", cutShort, 4},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    std::vector<kolmtest::SfntTable> tables = {{Tag("cvar"), c.cvar}};
    if (c.cvtValues != 0) tables.push_back({Tag("cvt "), Bytes(2 * c.cvtValues, 0)});
    std::string font = WriteFont(folder, "f.ttf", 1, {"wght"}, tables);
    RunResult run = Dump(folder, font, "cvar");
    EXPECT_EQ(run.status, 1) << c.what;
    // The line break right after the message shows that nothing is added to it, unlike a missing
    // 'fvar', whose tag is named in the next test.
    EXPECT_TRUE(Has(run.err, std::string("##### ERROR:  ") + kCvarMalformed + "\n")) << c.what << "\n" << run.err;
  }
}

// A 'cvar' in a font without 'fvar' is not at fault: the missing table is named.
TEST(KolmxmlCVAR, AFontWithoutAxesSaysSo) {
  kolmtest::ScratchDir folder;
  Bytes cvar = BigEndian().U32(0x00010000).U16(1).U16(8 + 6).U16(5).U16(0xA000).U16(0x4000)
                   .U8(1).U8(0x00).U8(3).U8(0x00).U8(7);
  // The 'cvar' is well-formed and its value 3 exists among the four control values, so the missing
  // axes are the only thing left to report.
  std::string font = WriteFont(folder, "f.ttf", 1, {}, {{Tag("cvar"), cvar}, {Tag("cvt "), Bytes(8, 0)}});
  RunResult run = Dump(folder, font, "cvar");
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Has(run.err, "##### ERROR:  A required table was missing. (fvar)\n")) << run.err;
  EXPECT_FALSE(Has(run.err, kCvarMalformed)) << run.err;
}

TEST(KolmxmlCVAR, RealFontMatchesFontTools) {
  kolmtest::ScratchDir folder;
  std::string font = kolmtest::CopyTestFont(folder, "TestCVARGVAROne.ttf");
  RunResult run = Dump(folder, font, "cvar");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The same plain form as for 'gvar', here with a "value" line for each tupleValue, compared with
  // TestCVARGVAROne.cvar.txt.
  EXPECT_EQ(PlainForm(run.out), Expected("TestCVARGVAROne.ttf", "cvar"));
}

}  // namespace
