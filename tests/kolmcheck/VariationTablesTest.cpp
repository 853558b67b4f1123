// The tuple-variation decoding steps and the 'avar', 'fvar', 'cvar', 'gvar' and 'kern' tests, on
// fixtures made in code and on the variation test fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlyfTestFonts.h"
#include "KolmCheckRun.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TupleVariations.h"

namespace {

using checktest::Count;
using checktest::RunCheck;
using kolmcheck::kNoOffset;
using kolmtest::BigEndian;
using kolmtest::Tag;

kolm::ByteView View(const std::vector<uint8_t>& bytes) { return kolm::ByteView(bytes.data(), bytes.size()); }

TEST(TupleVariations, PackedCounts) {
  const std::vector<uint8_t> wide{0x85, 0x02};
  const std::vector<uint8_t> narrow{0x05};
  const std::vector<uint8_t> cut{0x85};
  uint32_t count = 0;
  EXPECT_EQ(kolmcheck::ReadPackedCount(View(wide), 0, &count), 2u);
  EXPECT_EQ(count, 1282u);
  EXPECT_EQ(kolmcheck::ReadPackedCount(View(narrow), 0, &count), 1u);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(kolmcheck::ReadPackedCount(View(cut), 0, &count), kNoOffset);
}

TEST(TupleVariations, PackedPointsAndDeltas) {
  struct Case {
    const char* what;
    bool points;
    int32_t count;
    std::vector<uint8_t> bytes;
    size_t passed;
  };
  const std::vector<Case> cases = {
      {"five byte points", true, 5, {0x04, 1, 2, 3, 4, 5}, 6},
      {"three word points", true, 3, {0x82, 0, 1, 0, 2, 0, 3}, 7},
      {"no points", true, 0, {0x82}, 0},
      {"points cut short", true, 3, {0x82, 0, 1}, kNoOffset},
      {"zero and word deltas", false, 6, {0x81, 0x43, 0, 1, 0, 2, 0, 3, 0, 4}, 10},
      {"deltas overshoot", false, 5, {0x81, 0x43, 0, 1, 0, 2, 0, 3, 0, 4}, kNoOffset},
      {"byte deltas", false, 3, {0x02, 1, 2, 3}, 4},
      {"no deltas", false, 0, {}, 0},
      {"negative count", false, -1, {0x02, 1, 2, 3}, kNoOffset},
      {"deltas cut short", false, 4, {0x43, 0, 1}, kNoOffset},
  };
  for (const Case& c : cases) {
    const size_t after = c.points ? kolmcheck::SkipPackedPoints(View(c.bytes), c.count, 0)
                                  : kolmcheck::SkipPackedDeltas(View(c.bytes), c.count, 0);
    EXPECT_EQ(after, c.passed) << c.what;
  }
}

TEST(TupleVariations, HeadersAndPeaks) {
  EXPECT_EQ(kolmcheck::TupleHeaderSize(0xC000, 3), 22u);
  EXPECT_EQ(kolmcheck::TupleHeaderSize(0x2001, 3), 4u);
  // An embedded peak of four axes, then a header naming shared tuple 1.
  const std::vector<uint8_t> data = BigEndian()
                                        .U16(0).U16(0x8000).U16(0x4000).U16(0x2000).U16(0).U16(0xE000)
                                        .U16(0).U16(0x0001)
                                        .U16(0).U16(0).U16(0).U16(0)                // shared tuple 0
                                        .U16(0x1000).U16(0xC000).U16(0).U16(0x3FFF);  // shared tuple 1
  EXPECT_EQ(kolmcheck::NextTupleHeader(View(data), 0, 4), 12u);
  EXPECT_EQ(kolmcheck::CountInnerCoordinates(View(data), 4, 16, 0), 2u);
  EXPECT_EQ(kolmcheck::GetTupleCoordinates(View(data), 4, 16, 12), 24u);
  EXPECT_EQ(kolmcheck::CountInnerCoordinates(View(data), 4, 16, 12), 2u);
  EXPECT_EQ(kolmcheck::CountInnerCoordinates(View(data), 0, 16, 0), 0u);
  // A shared tuple beyond the data counts no coordinates.
  EXPECT_EQ(kolmcheck::CountInnerCoordinates(View(data), 4, 40, 12), 0u);
}

TEST(TupleVariations, GlyphVariationData) {
  // 16-bit offsets 0, 10, 10 (doubled: 0, 20, 20), data at 26.
  const std::vector<uint8_t> gvar = BigEndian().U32(0x00010000).U16(1).U16(0).U32(0).U16(2).U16(0)
                                        .U32(26).U16(0).U16(10).U16(10).Zeros(20);
  uint32_t offset = 0;
  EXPECT_EQ(kolmcheck::GetGlyphVariationData(View(gvar), 0, &offset), 20u);
  EXPECT_EQ(offset, 26u);
  EXPECT_EQ(kolmcheck::GetGlyphVariationData(View(gvar), 1, &offset), 0u);
  EXPECT_EQ(kolmcheck::GetGlyphVariationData(View(gvar), 5, nullptr), 0u);  // past the offsets
}

// A 'name' table (format 0) with an empty Macintosh record for each name ID.
std::vector<uint8_t> NameTable(const std::vector<uint16_t>& nameIDs) {
  BigEndian name;
  name.U16(0).U16(uint16_t(nameIDs.size())).U16(uint16_t(6 + 12 * nameIDs.size()));
  for (uint16_t id : nameIDs) name.U16(1).U16(0).U16(0).U16(id).U16(0).U16(0);
  return name;
}

// A one-axis 'fvar' (-1.0 .. 1.0, default 0, name 256) with one instance (name 257) at coordinate.
std::vector<uint8_t> FvarTable(uint16_t countSizePairs = 2, int32_t coordinate = 0x10000) {
  return BigEndian().U32(0x00010000).U16(16).U16(countSizePairs).U16(1).U16(20).U16(1).U16(8)
      .U32(Tag("wght")).U32(0xFFFF0000).U32(0).U32(0x00010000).U16(0).U16(256)
      .U16(257).U16(0).U32(uint32_t(coordinate));
}

std::string CheckFont(const std::vector<std::string>& options, const std::vector<uint8_t>& font) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("variations.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, font));
  std::vector<std::string> arguments = options;
  arguments.push_back(path);
  return RunCheck(arguments);
}

std::string Check(const std::vector<std::string>& options, const std::vector<kolmtest::SfntTable>& tables) {
  return CheckFont(options, kolmtest::BuildSfnt(tables));
}

// The findings of a report: everything from the first finding line on.
std::string Findings(const std::string& text) {
  const size_t at = text.find("    ");
  return at == std::string::npos ? "" : text.substr(at);
}

// An 'avar' of one axis holding the map's (from, to) pairs, then the extra bytes.
std::vector<uint8_t> AvarTable(const std::vector<std::pair<int16_t, int16_t>>& map, size_t extra = 0) {
  BigEndian avar;
  avar.U32(0x00010000).U32(1).U16(uint16_t(map.size()));
  for (auto [from, to] : map) avar.U16(uint16_t(from)).U16(uint16_t(to));
  avar.Zeros(extra);
  return avar;
}

TEST(Avar, SegmentMaps) {
  constexpr int16_t kOne = 0x4000;
  constexpr int16_t kHalf = 0x2000;
  constexpr int16_t kQuarter = 0x1000;
  struct Case {
    std::vector<std::pair<int16_t, int16_t>> map;
    size_t extra;
    std::string finding;  // "" when the map passes
  };
  const std::vector<Case> cases = {
      {{{-kOne, -kOne}, {0, 0}, {kOne, kOne}}, 0, ""},
      {{{-kOne, -kOne}, {0, 0}, {kOne, kOne}}, 1, "    Error: bad 'avar' table size, difference = 0xFFFFFFFF\n"},
      {{{-kOne, -kOne}, {kOne, kOne}}, 0, "    Error: fromCoord range crosses origin in 'avar' 0x00004000\n"},
      {{{-kOne, -kOne}, {-kHalf, -kHalf}, {-kHalf, -kQuarter}, {0, 0}, {kOne, kOne}},
       0,
       "    Error: non-ascending fromCoord in 'avar' 0xFFFFE000\n"},
      {{{-kOne, -kOne}, {-kHalf, 0}, {0, -kHalf}, {kOne, kOne}}, 0, "    Error: unsorted toCoord in 'avar' 0xFFFFE000\n"},
      {{{-kOne, -kOne}, {0, 0}, {kHalf, kOne}}, 0, "    Error: bad last fromCoord in 'avar' 0x00002000\n"},
      {{}, 0, "    Error: bad segment->pairCount in 'avar'\n"},
  };
  for (const Case& c : cases) {
    const std::string text = Check({"-r", "ew", "-t", "avar"},
                                   {{Tag("avar"), AvarTable(c.map, c.extra)},
                                    {Tag("fvar"), FvarTable()},
                                    {Tag("name"), NameTable({256, 257})}});
    EXPECT_EQ(Findings(text), c.finding) << text;
  }
  // A map running past the table, and an 'avar' in a font without axes.
  EXPECT_EQ(Count(Check({"-t", "avar"}, {{Tag("avar"), BigEndian().U32(0x00010000).U32(1).U16(3).U32(0xC000C000)},
                                         {Tag("fvar"), FvarTable()}}),
                  "    Error: bad 'avar' table size, difference = 0x00000008\n"),
            1u);
  EXPECT_EQ(Count(Check({"-t", "avar"}, {{Tag("avar"), AvarTable({})}}),
                  "    Error: Can't have an 'avar' table without variations\n"),
            1u);
}

TEST(Fvar, CountSizePairsIsReportedAndTheFileStaysAsItWas) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("pairs.ttf");
  const std::vector<uint8_t> font = kolmtest::BuildSfnt({{Tag("fvar"), FvarTable(3)}, {Tag("name"), NameTable({256, 257})}});
  ASSERT_TRUE(kolmtest::WriteFile(path, font));
  const std::string text = RunCheck({"-r", "n", "-t", "fvar", path});
  EXPECT_EQ(Count(text, "    Notice: bad fvar countSizePairs 0x00000003\n"), 1u) << text;
  EXPECT_EQ(kolmtest::ReadFile(path), font);
}

TEST(Fvar, AxesAndInstances) {
  struct Case {
    std::vector<uint8_t> fvar;
    std::vector<uint16_t> names;
    std::string finding;
  };
  const std::vector<Case> cases = {
      {FvarTable(), {256, 257}, ""},
      {FvarTable(2, 0x10001), {256, 257}, "    Error: fvar instance coord out of range 0x00010001\n"},
      {FvarTable(), {257}, "    Error: fvar axis nameID not in name table 0x00000100\n"},
      {FvarTable(), {256}, "    Error: fvar instance nameID not in name table 0x00000101\n"},
      {BigEndian().U32(0x00010000).U16(16).U16(2).U16(1).U16(20).U16(0).U16(12), {}, "    Error: bad fvar instanceSize 0x0000000C\n"},
      {BigEndian().U32(0x00010000).U16(16).U16(2).U16(1).U16(20).U16(0).U16(8), {}, "    Error: bad fvar table size, should be 0x00000024\n"},
  };
  for (const Case& c : cases) {
    const std::string text = Check({"-r", "ew", "-t", "fvar"}, {{Tag("fvar"), c.fvar}, {Tag("name"), NameTable(c.names)}});
    EXPECT_EQ(Findings(text), c.finding) << text;
  }
}

// A 'cvar' of one tuple with an embedded peak at 1.0, then the tuple's serialized data.
std::vector<uint8_t> CvarTable(uint16_t tupleIndex, const std::vector<uint8_t>& data) {
  return BigEndian().U32(0x00010000).U16(1).U16(14).U16(uint16_t(data.size())).U16(tupleIndex).U16(0x4000)
      .Bytes(std::string(data.begin(), data.end()));
}

TEST(Cvar, Tuples) {
  struct Case {
    uint16_t tupleIndex;
    std::vector<uint8_t> data;
    std::string findings;
  };
  const std::vector<Case> cases = {
      {0xA000, {3, 0x02, 0, 1, 1, 0x02, 1, 2, 3}, ""},
      {0xA000, {3, 0x02, 0, 3, 2, 0x02, 1, 2, 3}, "    Error: cvar bad cvtNumber 0x00000005\n"},
      {0x8000, {0x02, 1, 2, 3}, "    Error: cvar tuple wants shared cvt numbers\n"},
      {0xA000, {2, 0x01, 0, 1, 0x41, 0, 0, 0, 5}, "    Notice: cvar has a sparse delta = 0\n"},
      {0xA000, {3, 0x02, 0, 1, 1, 0x02, 1, 2}, "    Error: bad cvar tupleSize\n"},
      {0xA000, {3, 0x02, 0, 1, 1, 0x02, 1, 2, 3, 4}, "    Error: bad cvar tupleSize 0x0000000A\n"},
  };
  for (const Case& c : cases) {
    const std::string text = Check({"-r", "ewn", "-t", "cvar"},
                                   {{Tag("cvar"), CvarTable(c.tupleIndex, c.data)},
                                    {Tag("cvt "), BigEndian().Zeros(8)},
                                    {Tag("fvar"), FvarTable()},
                                    {Tag("name"), NameTable({256, 257})}});
    EXPECT_EQ(Findings(text), c.findings) << text;
  }
}

// One glyph's variation data: a single tuple whose header carries the words given (embedded peak,
// intermediate region), then the tuple's serialized data, padded to an even length.
std::vector<uint8_t> GlyphVariation(uint16_t tupleIndex, const std::vector<uint16_t>& words, const std::vector<uint8_t>& data) {
  BigEndian glyph;
  glyph.U16(1).U16(uint16_t(8 + 2 * words.size())).U16(uint16_t(data.size())).U16(tupleIndex);
  for (uint16_t word : words) glyph.U16(word);
  for (uint8_t byte : data) glyph.U8(byte);
  if (data.size() % 2 != 0) glyph.U8(0);
  return glyph;
}

// A one-axis 'gvar' of three glyphs with 16-bit offsets and the shared tuple (1.0): the header
// fields, then each glyph's variation data, then the trailing bytes.
std::vector<uint8_t> GvarTable(const std::vector<std::vector<uint8_t>>& glyphs, uint32_t offsetToCoord = 28, size_t trailing = 0) {
  BigEndian gvar;
  gvar.U32(0x00010000).U16(1).U16(1).U32(offsetToCoord).U16(3).U16(0).U32(30);
  uint32_t offset = 0;
  gvar.U16(0);
  for (const auto& glyph : glyphs) gvar.U16(uint16_t((offset += uint32_t(glyph.size())) / 2));
  gvar.U16(0x4000);
  for (const auto& glyph : glyphs) gvar.Bytes(std::string(glyph.begin(), glyph.end()));
  return gvar.Zeros(trailing);
}

std::vector<uint8_t> FirstBytes(std::vector<uint8_t> bytes, size_t count) {
  bytes.resize(count);
  return bytes;
}

// Glyph 1 has 10 points and glyph 2 one component; with the phantom points a tuple without point
// numbers carries 14 and 5 deltas of each direction.
TEST(Gvar, GlyphVariations) {
  using glyftest::Point;
  std::vector<Point> points;
  for (int16_t i = 0; i < 10; ++i) points.push_back({i, i, true});
  const auto font = [&](const std::vector<uint8_t>& gvar) {
    return glyftest::GlyphFont({{}, glyftest::SimpleGlyph({9}, points), glyftest::CompositeGlyph({{1, 0, 0, false}})}, 0,
                               {{Tag("fvar"), FvarTable()}, {Tag("gvar"), gvar}});
  };
  const std::vector<uint8_t> none;
  const std::vector<uint8_t> sound = GlyphVariation(0, {}, {0x8D, 0x8D});
  struct Case {
    std::vector<uint8_t> gvar;
    std::string findings;
  };
  const std::vector<Case> cases = {
      {GvarTable({none, sound, GlyphVariation(0, {}, {0x84, 0x84})}), ""},
      {GvarTable({none, sound, none}, 30), "    Error: bad gvar offsetToCoord 0x0000001E\n"},
      {GvarTable({none, sound, none}, 28, 2), "    Error: Bad gvar table length, difference = 0xFFFFFFFE\n"},
      {FirstBytes(GvarTable({none, sound, none}), 12), "    Error: Bad gvar table length, difference = 0x00000008\n"},
      {GvarTable({none, BigEndian().U16(0).U16(4).U16(0), none}), "    Error: bad gvar entry size 0x00000006\n"},
      // Two bytes more than 14 deltas of each direction take.
      {GvarTable({none, GlyphVariation(0, {}, {0x8D, 0x8D, 0x80, 0x80}), none}), "    Error: bad glyphVarSize 0x0000000A\n"},
      {GvarTable({none, none, GlyphVariation(0, {}, {0x84, 0x84, 0x80, 0x80})}), "    Error: bad glyphVarSize 0x0000000A\n"},
      {GvarTable({none, GlyphVariation(0x0001, {}, {0x8D, 0x8D}), none}), "    Error: tupleIndex out of range 0x00000001\n"},
      // A peak inside the axis without a region spans from 0 to the peak; a region around a peak
      // at 1.0 is as sound as one around any other peak.
      {GvarTable({none, GlyphVariation(0x8000, {0x2000}, {0x8D, 0x8D}), none}), ""},
      {GvarTable({none, GlyphVariation(0xC000, {0x4000, 0x2000, 0x4000}, {0x8D, 0x8D}), none}), ""},
      {GvarTable({none, GlyphVariation(0xC000, {0x4000, 0x0000, 0x3000}, {0x8D, 0x8D}), none}),
       "    Error: bad upper bound in intermediate tuple 0x00000002\n"},
      {GvarTable({none, GlyphVariation(0xC000, {0x2000, 0xC000, 0x4000}, {0x8D, 0x8D}), none}), ""},
      {GvarTable({none, GlyphVariation(0xC000, {0x2000, 0x3000, 0x4000}, {0x8D, 0x8D}), none}),
       "    Error: bad lower bound in intermediate tuple 0x00000002\n"},
      {GvarTable({none, GlyphVariation(0xC000, {0x2000, 0x2000, 0x2000}, {0x8D, 0x8D}), none}),
       "    Warning: intermediate domain has a collapsed dimension 0x00000002\n"},
      // Shared point numbers of count 0 stand for all points (the glyph's data padded to even).
      {GvarTable({none, BigEndian().U16(0x8001).U16(8).U16(2).U16(0).U8(0).U8(0x8D).U8(0x8D).U8(0), none}), ""},
      // Private point numbers 0 and 1, then two zero deltas of each direction.
      {GvarTable({none, GlyphVariation(0x2000, {}, {0x02, 0x01, 0, 1, 0x81, 0x81}), none}), ""},
      // Point numbers that fill the whole tuple.
      {GvarTable({none, GlyphVariation(0x2000, {}, {0x02, 0x81, 0, 1, 0, 2}), none}), "    Error: tupleData is beyond tupleSize 0x00000006\n"},
      // The data offset points into the header: its deltas, read from there, overshoot and end the check.
      {GvarTable({none, BigEndian().U16(1).U16(3).U16(2).U16(0).U8(0x8D).U8(0x8D), none}),
       "    Error: glyph (2) has bad glyphVar->offsetToData: 3; glyphVarSize: a\n"},
  };
  for (const Case& c : cases) {
    const std::string text = CheckFont({"-r", "ew", "-t", "gvar"}, font(c.gvar));
    EXPECT_EQ(Findings(text), c.findings) << text;
  }
}

// A version 1.0 'kern' of one subtable with the coverage given and, for format 0, the pairs.
std::vector<uint8_t> KernTable(uint16_t coverage, const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  BigEndian kern;
  kern.U32(0x00010000).U32(1).U32(uint32_t(8 + 8 + 6 * (pairs.size() + 1))).U16(coverage).U16(0);
  kern.U16(uint16_t(pairs.size())).U16(6).U16(0).U16(0);
  for (auto [left, right] : pairs) kern.U16(left).U16(right).U16(0xFFF0);
  return kern.U16(0xFFFF).U16(0xFFFF).U16(0);
}

TEST(Kern, Subtables) {
  struct Case {
    std::vector<uint8_t> kern;
    std::string findings;
  };
  const std::vector<Case> cases = {
      {KernTable(0, {{5, 6}, {5, 7}}), ""},
      {KernTable(0, {{5, 7}, {5, 7}}), ""},
      // The binary search a reader makes loses pairs out of order, and finds no glyph past the font.
      {KernTable(0, {{5, 7}, {5, 6}}),
       "    Error: 'kern' subtable 0, format 0: pair 1 (5, 6) is out of order after pair 0 (5, 7): a reader's binary "
       "search misses pairs not sorted by left and right glyph\n"},
      {KernTable(0, {{5, 12}}),
       "    Error: 'kern' subtable 0, format 0: pair 0 has right glyph 12, past the font's last glyph (9)\n"},
      {KernTable(0x2000, {{5, 6}}), "    Error: bad tupleIndex in kern subTable\n"},
      // No end pair after the pairs: the count bounds the search, so none is needed.
      {BigEndian().U32(0x00010000).U32(1).U32(22).U16(0).U16(0).U16(1).U16(6).U16(0).U16(0).U16(1).U16(2).U16(0xFFF0), ""},
      {BigEndian().U32(0x00010000).U32(1).U32(400).U16(0).U16(0),
       "    Error: 'kern' subtable 0: its length 400 runs past the table: it starts at offset 8, the table has 16 bytes\n"},
  };
  for (const Case& c : cases) {
    const std::string text = Check({"-r", "ew", "-t", "kern"}, {{Tag("kern"), c.kern}, {Tag("maxp"), kolmtest::MaxpTable(10)}});
    EXPECT_EQ(Findings(text), c.findings) << text;
  }
}

// A version 1.0 'kern' of the subtables given as (coverage, data after the subtable header).
std::vector<uint8_t> KernSubtables(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>>& subtables) {
  BigEndian kern;
  kern.U32(0x00010000).U32(uint32_t(subtables.size()));
  for (const auto& [coverage, data] : subtables) {
    kern.U32(uint32_t(8 + data.size())).U16(coverage).U16(0).Bytes(std::string(data.begin(), data.end()));
  }
  return kern;
}

std::string CheckKern(const std::vector<uint8_t>& kern) {
  return Findings(Check({"-r", "ewn", "-t", "kern"}, {{Tag("kern"), kern}, {Tag("maxp"), kolmtest::MaxpTable(10)}}));
}

// Format 1 data: a state table of 4 classes and 2 states (glyphs 0 and 1 in class 1, state 0
// reaching entry 1 through class 3) whose two entries carry the value offsets given, then the
// value tables from 0x20 on.
std::vector<uint8_t> KernStateData(uint16_t value0, uint16_t value1, const std::vector<uint16_t>& values) {
  BigEndian data;
  data.U16(4).U16(10).U16(16).U16(24).U16(0x20);
  data.U16(0).U16(2).U8(1).U8(1);
  data.U8(0).U8(0).U8(0).U8(1).U8(0).U8(0).U8(0).U8(0);
  data.U16(16).U16(value0).U16(16).U16(value1);
  for (uint16_t value : values) data.U16(value);
  return data;
}

TEST(Kern, StateTableValueTables) {
  constexpr uint16_t kEnd = 0x0001;  // the last value of a table
  const char* prefix = "    Warning: Kerning state subtable: ";
  struct Case {
    std::vector<uint8_t> data;
    std::string findings;
  };
  const std::vector<Case> cases = {
      // Tables at 0x20 and 0x26 of three values each, the area ending at 0x2C.
      {KernStateData(0x20, 0x26, {0xFFF0, 0xFFE0, 0xFFD0 | kEnd, 0x0010, 0x0020, 0x0030 | kEnd}), ""},
      {KernStateData(0x20, 0x26, {0xFFF0, 0xFFE0, 0xFFD0 | kEnd, 0x0010, 0x0020, 0x0030 | kEnd, 0, 0}),
       std::string(prefix) + "value table 1 has 4 extra bytes \n"},
      {KernStateData(0x20, 0x26, {0xFFF0, 0x0000, 0xFFD0 | kEnd, 0x0010, 0x0020, 0x0030 | kEnd}),
       std::string(prefix) + "zero kerning value in value table 0 \n"},
      {KernStateData(0x20, 0x26, {0xFFF0, 0xFFE0, 0xFFD0, 0x0010, 0x0020, 0x0030 | kEnd}),
       std::string(prefix) + "value table 0 extends 6 bytes into next table \n"},
      {KernStateData(0x22, 0x26, {0xFFF0, 0xFFE0, 0xFFD0 | kEnd, 0x0010, 0x0020, 0x0030 | kEnd}),
       std::string(prefix) + "first value table is at offset 0x0022, should be at 0x0020 \n"},
      {KernStateData(0x20, 0x10, {0xFFF0, 0xFFE0, 0xFFD0 | kEnd}),
       "    Error: Kerning state subtable: value offset 0x0010 in entry 1 is too small \n"},
      {KernStateData(0x20, 0x26, {0xFFF0, 0xFFE0, 0xFFD0 | kEnd}),
       "    Error: Kerning state subtable: value offset 0x0026 in entry 1 is too big \n"},
      {KernStateData(0, 0, {0xFFF0 | kEnd}), std::string(prefix) + "state entries contain no valid value offsets \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckKern(KernSubtables({{0x0001, c.data}})), c.findings);
}

// Format 2 subtable data (from offset 8): the format header, the gap, the left class table (glyphs
// 1 and 2), the right class table (glyphs 1 and 2) and the 2 x 2 kerning array.
std::vector<uint8_t> KernSimpleArray(uint16_t rowWidth, std::pair<uint16_t, uint16_t> left, std::pair<uint16_t, uint16_t> right,
                                     uint16_t leftFirst = 1, uint16_t gap = 0) {
  const uint16_t leftTable = uint16_t(16 + gap);
  BigEndian data;
  data.U16(rowWidth).U16(leftTable).U16(uint16_t(leftTable + 8)).U16(uint16_t(leftTable + 16)).Zeros(gap);
  data.U16(leftFirst).U16(2).U16(uint16_t(left.first + gap)).U16(uint16_t(left.second + gap));
  data.U16(1).U16(2).U16(right.first).U16(right.second);
  return data.U16(0).U16(0xFFF0).U16(0xFFE0).U16(0);
}

TEST(Kern, SimpleArray) {
  struct Case {
    std::vector<uint8_t> data;
    std::string findings;
  };
  const std::vector<Case> cases = {
      {KernSimpleArray(4, {32, 36}, {0, 2}), ""},
      {KernSimpleArray(6, {32, 36}, {0, 2}), "    Error: kern simpleArray bad rowWidth 0x00000006\n"},
      {KernSimpleArray(4, {34, 36}, {0, 2}), "    Error: kern simpleArray leftClass bad value 0x00000022\n"},
      {KernSimpleArray(4, {28, 36}, {0, 2}), "    Error: kern simpleArray leftClass too small 0x0000001C\n"},
      {KernSimpleArray(4, {32, 36}, {1, 2}), "    Error: kern simpleArray rightClass bad value 0x00000001\n"},
      {KernSimpleArray(4, {32, 36}, {0, 2}, 9), "    Error: kern simpleArray bad left table range 0x0000000B\n"},
      {KernSimpleArray(4, {32, 36}, {0, 2}, 1, 2), "    Error: kern simpleArray bad first offset 0x00000012\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckKern(KernSubtables({{0x0002, c.data}})), c.findings);
  // Two bytes more than the parts take.
  std::vector<uint8_t> longer = KernSimpleArray(4, {32, 36}, {0, 2});
  longer.insert(longer.end(), {0, 0});
  EXPECT_EQ(CheckKern(KernSubtables({{0x0002, longer}})), "    Warning: computed kern subtable length is too small 0xFFFFFFFE\n");
}

// Format 3 data for the font's 10 glyphs: 1 left and 3 right classes, so that the kern index
// takes 3 bytes and the data is padded to an even length.
struct IndexArray {
  uint16_t glyphCount = 10;
  uint8_t flags = 0;
  std::vector<int16_t> values{0, -20};
  uint8_t leftClass = 0;   // of every glyph
  uint8_t kernIndex = 1;   // of every class pair
  std::vector<uint8_t> Data() const {
    BigEndian data;
    data.U16(glyphCount).U8(uint8_t(values.size())).U8(1).U8(3).U8(flags);
    for (int16_t value : values) data.U16(uint16_t(value));
    for (int glyph = 0; glyph < 10; ++glyph) data.U8(leftClass);
    for (int glyph = 0; glyph < 10; ++glyph) data.U8(uint8_t(glyph % 3));
    return data.U8(0).U8(kernIndex).U8(kernIndex).U8(0);
  }
};

TEST(Kern, IndexArray) {
  IndexArray sound;
  IndexArray glyphCount = sound, flags = sound, first = sound, zero = sound, leftClass = sound, kernIndex = sound, one = sound;
  glyphCount.glyphCount = 9;
  flags.flags = 1;
  first.values = {5, -20};
  zero.values = {0, -20, 0};
  leftClass.leftClass = 1;
  kernIndex.kernIndex = 2;
  one.values = {0};
  one.kernIndex = 0;
  struct Case {
    const IndexArray& data;
    std::string findings;
  };
  const std::vector<Case> cases = {
      {sound, ""},
      {one, ""},
      {flags, "    Error: indexArray->flags should be zero 0x00000001\n"},
      {first, "    Error: first kern value in indexArray should be zero 0x00000005\n"},
      {zero, "    Warning: kern value in indexArray should not be zero\n"},
      {leftClass, "    Error: bad left class in indexArray kerning table 0x00000001\n"},
      {kernIndex, "    Error: bad left class in indexArray kerning table 0x00000002\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckKern(KernSubtables({{0x0003, c.data.Data()}})), c.findings);
  // The glyph count is named with the subtable's number among the format 3 subtables.
  EXPECT_EQ(CheckKern(KernSubtables({{0x0003, sound.Data()}, {0x0000, BigEndian().Zeros(8).U16(0xFFFF).U16(0xFFFF).U16(0)},
                                     {0x0003, glyphCount.Data()}})),
            "    Warning: OrderedList kern subTable has zero pairs\n"
            "    Error: table index (2) indexArray->glyphCount does not match the total number of glyphs in the font: 9\n");
}

// A 'kern' of the older layout that OpenType keeps (16-bit version, counts and lengths, the
// format in the coverage's high byte) is checked as it stands: DejaVu Sans's, whose one format 0
// subtable is longer than its 16-bit length can say, passes; its faults are found as in the AAT
// layout.
TEST(Kern, OlderVersionIsChecked) {
  const char* dejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (std::filesystem::exists(dejaVu)) EXPECT_EQ(Findings(RunCheck({"-r", "ewn", "-t", "kern", dejaVu})), "");
  struct Case {
    BigEndian kern;
    std::string findings;
  };
  const Case cases[] = {
      {BigEndian().U16(0).U16(1).U16(0).U16(26).U16(0x0001).U16(2).U16(12).U16(1).U16(0).U16(5).U16(7).U16(uint16_t(-50))
           .U16(5).U16(6).U16(uint16_t(-40)),
       "    Error: 'kern' subtable 0, format 0: pair 1 (5, 6) is out of order after pair 0 (5, 7): a reader's binary "
       "search misses pairs not sorted by left and right glyph\n"},
      {BigEndian().U16(0).U16(1).U16(0).U16(20).U16(0x0101).Zeros(14), "    Error: unknown kerning subtable format 0x00000001\n"},
      {BigEndian().U16(0).U16(1).U16(0).U16(20).U16(0x0011).Zeros(14), "    Error: bad kerning subtable flags 0x00000011\n"},
  };
  for (const Case& c : cases) {
    const std::string text = Check({"-r", "ew", "-t", "kern"}, {{Tag("kern"), c.kern}, {Tag("maxp"), kolmtest::MaxpTable(10)}});
    EXPECT_EQ(Findings(text), c.findings) << text;
  }
}

// The variation test fonts are sound; TestGVARFour's instances end with a PostScript name ID and
// its glyphs have intermediate regions around peaks at 1.0.
TEST(Variations, TestFonts) {
  for (const char* name : {"TestAVAR.ttf", "TestGVAROne.ttf", "TestGVARTwo.ttf", "TestGVARThree.ttf",
                           "TestCVARGVAROne.ttf", "TestGVARFour.ttf"}) {
    kolmtest::ScratchDir folder;
    kolmtest::CopyTestFont(folder, name);
    const std::string path = folder.File(name);
    const std::vector<uint8_t> before = kolmtest::ReadFile(path);
    const std::string text = RunCheck({"-r", "ew", "-t", "fvar", "-t", "avar", "-t", "gvar", "-t", "cvar", path});
    EXPECT_EQ(Findings(text), "") << name << text;
    EXPECT_EQ(kolmtest::ReadFile(path), before) << name;
  }
}

}  // namespace
