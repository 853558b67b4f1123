// The justification ('just'), ligature caret ('lcar') and glyph information ('Zapf') tests on
// small fonts made in code.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "GlyfTestFonts.h"
#include "KolmCheckRun.h"
#include "SfntBuilder.h"
#include "TableFindings.h"

namespace {

using checktest::TableFindings;
using kolmtest::BigEndian;
using kolmtest::Tag;
using Bytes = std::vector<uint8_t>;

// This goes into 'maxp' for the 'just' fonts and into 'hhea' for the 'lcar' fonts, and the lookups
// have to cover this many glyphs. The list of outlines in LcarFindings must keep the same length.
constexpr uint16_t kGlyphs = 4;

// The bytes are taken by value and returned, so calls can be nested to patch several fields of one
// table without touching the original. The position is not checked: at + 1 must lie inside the
// table.
Bytes WithU16(Bytes bytes, size_t at, uint16_t value) {
  bytes[at] = uint8_t(value >> 8);
  bytes[at + 1] = uint8_t(value);
  return bytes;
}

// The parts are joined without padding, so a caller that needs an even offset has to provide for
// it.
Bytes Concat(std::vector<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A format 8 lookup of the four glyphs' values.
Bytes TrimmedLookup(std::vector<uint16_t> values) {
  BigEndian lookup;
  // The zero is the first glyph, so value i belongs to glyph i. The lookup takes 6 bytes and 2 for
  // each value, 14 for four glyphs, and the offsets in the cases count on that.
  lookup.U16(8).U16(0).U16(uint16_t(values.size()));
  for (uint16_t v : values) lookup.U16(v);
  return lookup;
}

// ---- 'just'

struct ClusterEntry {
  // The defaults pass without a finding: in 16.16 fixed point they let a glyph grow by 0.5 and
  // shrink by 0.5 before it. A grow limit must not be negative and a shrink limit must not be
  // positive, which is what the "cluster entry" case turns around.
  int32_t beforeGrow = 0x8000, beforeShrink = -0x8000, afterGrow = 0, afterShrink = 0;
  uint16_t growFlags = 0, shrinkFlags = 0;
};

// A width delta cluster (28 bytes for one entry).
Bytes Cluster(const std::vector<ClusterEntry>& entries = {ClusterEntry()}) {
  BigEndian cluster;
  // The count takes 4 bytes and an entry 24: its class, four limits and two flag words. That gives
  // the offsets in the cases, where a second cluster directly behind a first one starts at 28.
  cluster.U32(uint32_t(entries.size()));
  for (const ClusterEntry& e : entries) {
    cluster.U32(1).U32(uint32_t(e.beforeGrow)).U32(uint32_t(e.beforeShrink)).U32(uint32_t(e.afterGrow));
    cluster.U32(uint32_t(e.afterShrink)).U16(e.growFlags).U16(e.shrinkFlags);
  }
  return cluster;
}

// A 'just' with one horizontal header at 10 (no class state table) whose lookup (at 16) names
// the clusters of its cluster table (behind the lookup, at an even offset); the postcompensation
// table, when given, follows the clusters.
Bytes Just(const Bytes& lookup, const Bytes& clusters, const Bytes& postcompensation = {}) {
  // This rounds up to an even number. A lookup of four values ends at 30, which stays 30, and an
  // end at 31 would become 32.
  const uint16_t clusterTable = uint16_t((16 + lookup.size() + 1) & ~size_t(1));
  // An offset of 0 says that there is no postcompensation table.
  const uint16_t postcomp = postcompensation.empty() ? 0 : uint16_t(clusterTable + clusters.size());
  // The first 10 bytes are the version, the format and the horizontal and vertical header offsets
  // at 6 and 8. The header then has the state table offset at 10, the cluster table offset at 12
  // and the postcompensation offset at 14. The cases patch fields by these positions, so a change
  // of layout must be carried over to them.
  Bytes just = BigEndian().U32(0x00010000).U16(0).U16(10).U16(0).U16(0).U16(clusterTable).U16(postcomp);
  just.insert(just.end(), lookup.begin(), lookup.end());
  // This adds a zero byte when the lookup ends at an odd offset, so that the clusters really start
  // where the header says.
  just.resize(clusterTable);
  return Concat({just, clusters, postcompensation});
}

// The clusters start at 0 and 28, which are the offsets that the sound lookups give to the glyphs.
const Bytes kTwoClusters = Concat({Cluster(), Cluster()});

std::string JustFindings(const Bytes& just) {
  // Only 'head' and 'maxp' accompany the table. The glyph count in 'maxp' decides which glyphs a
  // lookup must cover and which glyph numbers in the actions are out of range.
  return TableFindings({{Tag("head"), kolmtest::HeadTable(1000)}, {Tag("just"), just}, {Tag("maxp"), kolmtest::MaxpTable(kGlyphs)}},
                       "just");
}

// One postcompensation action: class 0, the type, then its data.
Bytes Action(uint16_t type, const Bytes& data) {
  // The length includes the 8 bytes of the action's own header. Type 1 with 4 bytes of data
  // therefore says 12, and an action without data says 8.
  return Concat({BigEndian().U16(0).U16(type).U32(uint32_t(8 + data.size())), data});
}

struct FindingCase {
  const char* name;
  Bytes table;
  std::string expected;  // the findings, exactly
};

TEST(JustTable, Findings) {
  // Every glyph's actions at 14, right behind the postcompensation lookup.
  const Bytes actions = Concat({
      TrimmedLookup({14, 14, 14, 14}),
      BigEndian().U32(6),
      Action(0, BigEndian().U32(0x00010000).U32(0xFFFF0000).U16(0).U16(2).U16(1).U16(9)),
      Action(1, BigEndian().U16(7).U16(0)),
      Action(2, BigEndian().U32(0).U16(5).U16(1)),
      Action(3, {}),
      Action(4, BigEndian().Bytes("wdth").U32(0x00020000).U32(0x00010000).U32(0x00010000)),
      Action(9, {}),
  });
  // Cluster offsets count from the cluster table: in "wasted space" the first cluster ends at 28
  // and the next starts at 40, leaving 12 unused bytes. In "postcompensation values" the offset 4
  // lies inside the lookup itself. In "headers past the end" the vertical header at 34 falls on
  // the class of the first cluster entry, whose 1 is read as the cluster table offset. The actions
  // use glyphs 5, 7 and 9 because the font ends at glyph 3.
  const FindingCase cases[] = {
      {"sound", Just(TrimmedLookup({0, 0, 28, 28}), kTwoClusters), ""},
      {"wasted space", Just(TrimmedLookup({0, 0, 40, 40}), Concat({Cluster(), Bytes(12), Cluster()})),
       "    Warning: just (horiz): WDC: wasted space before offset 0x00000028\n"},
      // The second cluster's count is the first one's afterShrinkLimit.
      {"too close", Just(TrimmedLookup({0, 0, 20, 20}), kTwoClusters),
       "    Error: just (horiz): WDC: offset too close to previous 0x00000014\n"
       "    Error: just (horiz): WDC: count is zero for WDC cluster 0x00000001\n"},
      {"first offset", Just(TrimmedLookup({28, 28, 56, 56}), Concat({Cluster(), Cluster(), Cluster()})),
       "    Warning: just (horiz): WDC: first offset not zero 0x0000001C\n"},
      {"cluster entry", Just(TrimmedLookup({0, 0, 0, 0}), Cluster({{-1, 1, -1, 1, 0x0004, 0x8000}})),
       "    Warning: just (horiz): WDC: reserved growFlags bits are set 0x00000004\n"
       "    Warning: just (horiz): WDC: reserved shrinkFlags bits are set 0x00008000\n"
       "    Warning: just (horiz): WDC: beforeGrowLimit is negative 0xFFFFFFFF\n"
       "    Warning: just (horiz): WDC: afterGrowLimit is negative 0xFFFFFFFF\n"
       "    Warning: just (horiz): WDC: beforeShrinkLimit is positive 0x00000001\n"
       "    Warning: just (horiz): WDC: afterShrinkLimit is positive 0x00000001\n"},
      // Cluster offsets count from the cluster table: 0 is a sound format 2 value.
      {"format 2 clusters", Just(BigEndian().U16(2).U16(6).U16(2).U16(12).U16(1).U16(0)
                                     .U16(1).U16(0).U16(0).U16(3).U16(2).U16(28).U16(0xFFFF).U16(0xFFFF).U16(0),
                                 kTwoClusters),
       ""},
      // No units, which no reader searches: the entry selector 0xFFFF the lookup writer stores and
      // the 0 of OpenType's tables are both taken.
      {"empty format 6", Just(BigEndian().U16(6).U16(4).U16(0).U16(0).U16(0xFFFF).U16(0).U16(0xFFFF).U16(0), kTwoClusters),
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000001\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000002\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000003\n"
       "    Error: just (horiz): WDC: no offsets in lookup table\n"},
      {"empty format 6, entry selector 0", Just(BigEndian().U16(6).U16(4).U16(0).U16(0).U16(0).U16(0).U16(0xFFFF).U16(0), kTwoClusters),
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000001\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000002\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000003\n"
       "    Error: just (horiz): WDC: no offsets in lookup table\n"},
      // The search still runs with the header's unit size, which finds glyph 0.
      {"lookup header", Just(BigEndian().U16(6).U16(6).U16(1).U16(6).U16(1).U16(2).U16(0).U16(0).U16(0xFFFE).U16(3), kTwoClusters),
       "    Error: just (horiz): WDC: lookup unexpected unit size 0x00000006\n"
       "    Error: just (horiz): WDC: bad lookup search range 0x00000006\n"
       "    Error: just (horiz): WDC: bad lookup entry selector 0x00000001\n"
       "    Error: just (horiz): WDC: bad lookup range shift 0x00000002\n"
       "    Error: just (horiz): WDC: lookup missing 0xFFFF marker\n"
       "    Notice: just (horiz): WDC: lookup 0xFFFF marker has nonzero lookup value\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000001\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000002\n"
       "    Warning: just (horiz): WDC: format 6 lookup glyph not covered 0x00000003\n"},
      {"format 8 coverage", Just(TrimmedLookup({0, 0, 0}), kTwoClusters),
       "    Error: just (horiz): WDC: format 8 lookup coverage incomplete\n"},
      {"postcompensation actions", Just(TrimmedLookup({0, 0, 0, 0}), Cluster(), actions),
       "    Warning: just (horiz): postcomp: decomp lower limit is positive 0x00010000\n"
       "    Warning: just (horiz): postcomp: decomp upper limit is negative 0xFFFF0000\n"
       "    Error: just (horiz): postcomp: decomp glyph out of range 0x00000009\n"
       "    Error: just (horiz): postcomp: uncond add glyph out of range 0x00000007\n"
       "    Error: just (horiz): postcomp: cond add glyph out of range 0x00000005\n"
       "    Notice: just (horiz): postcomp: ductility axis not 'duct' 0x77647468\n"
       "    Warning: just (horiz): postcomp: ductility max is less than min\n"
       "    Error: just (horiz): postcomp: invalid action type: 0x00000009\n"},
      {"postcompensation values", Just(TrimmedLookup({0, 0, 0, 0}), Cluster(),
                                       BigEndian().U16(2).U16(6).U16(1).U16(6).U16(0).U16(0)
                                           .U16(3).U16(0).U16(4).U16(0xFFFF).U16(0xFFFF).U16(0)),
       "    Error: just (horiz): postcomp: format 2 has bad lookupSegment value 0x00000004\n"
       "    Error: just (horiz): postcomp: no valid offsets in lookup table\n"},
      {"header offsets", WithU16(WithU16(Just(TrimmedLookup({0, 0, 0, 0}), Cluster()), 10, 100), 14, 40),
       "    Error: just (horiz): state table offset > table length 0x00000064\n"
       "    Error: just (horiz): postcomp offset too low 0x00000028\n"},
      // The clusters run from the cluster table at 30 to the last one at 58.
      {"overlaps", WithU16(WithU16(Just(TrimmedLookup({0, 0, 28, 28}), kTwoClusters), 10, 40), 14, 50),
       "    Error: just (horiz): WDC: offsets overlap class state table\n"
       "    Error: just (horiz): WDC: offsets overlap postcomp table\n"
       "    Error: just (horiz): state table offset too low 0x00000028\n"
       "    Error: just (horiz): postcomp offset too low 0x00000032\n"},
      {"no cluster table", WithU16(Just(TrimmedLookup({0, 0, 0, 0}), Cluster()), 12, 0),
       "    Error: just (horiz): no width delta clusters table\n"},
      {"cluster table too low", WithU16(Just(TrimmedLookup({0, 0, 0, 0}), Cluster()), 12, 9),
       "    Error: just (horiz): WDC: \u2022\u2022subtable offset too low 0x00000009\n"},
      {"version", WithU16(Just(TrimmedLookup({0, 0, 0, 0}), Cluster()), 0, 2), "    Error: just: bad version 0x00020000\n"},
      {"no header", WithU16(Just(TrimmedLookup({0, 0, 0, 0}), Cluster()), 6, 0), "    Error: just: no horiz or vert header present\n"},
      {"headers too low", WithU16(WithU16(Just(TrimmedLookup({0, 0, 0, 0}), Cluster()), 6, 9), 8, 33),
       "    Error: just: horiz offset too low 0x00000009\n    Error: just: vert offset too low 0x00000021\n"},
      {"headers past the end", WithU16(WithU16(Just(TrimmedLookup({0, 0, 0, 0}), Cluster()), 6, 60), 8, 34),
       "    Error: just: horiz offset > table length 0x0000003C\n"
       "    Error: just (vert): WDC: \u2022\u2022subtable offset too low 0x00000001\n"},
  };
  for (const FindingCase& c : cases) {
    // The comparison covers the whole text, so the order of the findings counts as well as their
    // wording. The name tells which case failed.
    EXPECT_EQ(JustFindings(c.table), c.expected) << c.name;
  }
}

// ---- 'lcar'

Bytes Triangle() { return glyftest::SimpleGlyph({2}, {{0, 0, true}, {100, 0, true}, {50, 100, true}}); }
// The fourth point matters: glyph 2 is the one whose caret point 4 must be refused, since its
// points run from 0 to 3.
Bytes Square() { return glyftest::SimpleGlyph({3}, {{0, 0, true}, {100, 0, true}, {100, 100, true}, {0, 100, true}}); }

// An 'lcar' of the format whose format 8 lookup gives each glyph with carets its record.
Bytes Lcar(uint16_t format, const std::vector<std::optional<std::vector<int16_t>>>& carets) {
  BigEndian records;
  std::vector<uint16_t> offsets;
  // The records start behind 6 bytes of table header, 6 of lookup header and 2 for each glyph. For
  // four glyphs that is 20.
  const size_t recordsAt = 12 + 2 * carets.size();
  for (const auto& glyph : carets) {
    // Offsets count from the start of the table, and 0 means no carets. With two carets on glyph 1
    // and one on glyph 3, the first record is at 20 and takes 2 + 2 * 2 = 6 bytes, so the second
    // is at 26.
    offsets.push_back(glyph ? uint16_t(recordsAt + records.bytes().size()) : 0);
    // The skip comes after the offset has been stored. A glyph without carets still needs its 0 in
    // the lookup, or the offsets of later glyphs would move to the wrong glyph.
    if (!glyph) continue;
    records.U16(uint16_t(glyph->size()));
    // The cast keeps the bits of a negative distance: -5 is written as 0xFFFB.
    for (int16_t v : *glyph) records.U16(uint16_t(v));
  }
  return Concat({BigEndian().U32(0x00010000).U16(format), TrimmedLookup(offsets), records});
}

// Four glyphs (empty, 3, 4 and 3 points) of advance 500, with 'mort' unless left out, and
// 'hhea' and 'hmtx' unless left out.
std::string LcarFindings(const Bytes& lcar, bool metrics = true, bool mort = true) {
  std::vector<kolmtest::SfntTable> tables = {{Tag("lcar"), lcar}};
  // The 'mort' has no chains. It is there only so that the warning about a missing table stays out
  // of the other cases.
  if (mort) tables.push_back({Tag("mort"), BigEndian().U32(0x00010000).U32(0)});
  if (metrics) {
    BigEndian hhea;
    // With as many 'hmtx' pairs as glyphs, each glyph has its own advance of 500, the limit that
    // the caret distances are compared with.
    hhea.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(500).Zeros(22).U16(kGlyphs);
    BigEndian hmtx;
    for (uint16_t g = 0; g < kGlyphs; ++g) hmtx.U16(500).U16(0);
    tables.push_back({Tag("hhea"), hhea});
    tables.push_back({Tag("hmtx"), hmtx});
  }
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, glyftest::GlyphFont({{}, Triangle(), Square(), Triangle()}, 0, tables)));
  const std::string text = checktest::RunCheck({"-r", "ewn", "-t", "lcar", path});
  // The findings start after the banner line. Without a banner both searches find nothing, and
  // adding 1 to npos wraps round to 0, so the whole output is returned and the comparison shows
  // what went wrong.
  return text.substr(text.find('\n', text.find(" ------ sfnt")) + 1);
}

TEST(LcarTable, Findings) {
  // Sixteen carets are enough for the "unlikely partials count" warning. Their values are 0 so
  // that none of them is out of range as well.
  const std::vector<int16_t> sixteen(16, 0);
  // In format 0 the values are distances: 499 passes against the advance of 500, and 500 does not.
  // In format 1 they are point numbers: 2 is the last point of glyph 1, and 4 equals the point
  // count of glyph 2 and is refused. The bad version and the bad format are both expected from one
  // table, so the first must not end the test.
  const FindingCase cases[] = {
      {"sound distances", Lcar(0, {std::nullopt, {{100, -5}}, std::nullopt, {{499}}}), ""},
      // A value equal to the advance is out of range, a negative one is not.
      {"distances", Lcar(0, {std::nullopt, {{-600}}, {{500}}, sixteen}),
       "    Warning: lcar: linear value out of range for glyph 0x00000002: caret 0 is at 500, not before the advance width 500\n"
       "    Warning: lcar: unlikely partials count for glyph 0x00000003\n"},
      {"control points", Lcar(1, {std::nullopt, {{2}}, {{0, 4}}, std::nullopt}),
       "    Error: lcar: ctl pt value out of range for glyph 0x00000002: caret 1 is point 4, the glyph has 4 points\n"},
      {"version and format", WithU16(WithU16(Lcar(0, {std::nullopt, {{2}}, std::nullopt, std::nullopt}), 0, 2), 4, 2),
       "    Error: lcar: bad version 0x00020000\n    Error: lcar: bad format 0x00000002\n"},
      {"segment size", Concat({BigEndian().U32(0x00010000).U16(0).U16(2).U16(4).U16(1).U16(4).U16(0).U16(0), Bytes(16)}),
       "    Error: lcar: bad segment lookup size 0x00000004\n"},
      {"too small", [] {
         // Four glyphs without carets give a table of 12 + 2 * 4 = 20 bytes with no records.
         // Taking off one byte cuts the last lookup value in half.
         Bytes lcar = Lcar(0, {std::nullopt, std::nullopt, std::nullopt, std::nullopt});
         lcar.pop_back();
         return lcar;
       }(),
       "    Error: lcar: lookup table too small\n"},
      {"lookup format", Concat({BigEndian().U32(0x00010000).U16(0).U16(3), Bytes(16)}),
       "    Error: lcar: bad lookup table format 0x00000003\n"},
      {"zero offsets", Concat({BigEndian().U32(0x00010000).U16(0).U16(2).U16(6).U16(1).U16(6).U16(0).U16(0)
                                   .U16(2).U16(1).U16(0).U16(0xFFFF).U16(0xFFFF).U16(0),
                               Bytes(4)}),
       "    Warning: lcar: lookup 2 segment has zero offset 0x00000001\n"
       "    Warning: lcar: lookup 2 segment has zero offset 0x00000002\n"},
  };
  for (const FindingCase& c : cases) {
    EXPECT_EQ(LcarFindings(c.table), c.expected) << c.name;
  }
  // One sound caret table is run on two incomplete fonts, so the finding comes from what the font
  // lacks and not from the carets. Missing metrics bring only a Notice, because the distances have
  // nothing to be compared with, and a missing 'mort' brings a Warning.
  const Bytes carets = Lcar(0, {std::nullopt, {{100}}, std::nullopt, std::nullopt});
  EXPECT_EQ(LcarFindings(carets, false), "    Notice: caret distances not checked: 'hhea' is missing\n");
  EXPECT_EQ(LcarFindings(carets, true, false), "    Warning: lcar: no 'mort' table\n");
}

// ---- 'Zapf'

std::string ZapfFindings(const Bytes& zapf, const char* levels) {
  // The glyph count of 10 decides how many glyphs the test walks through, and the expected
  // Information text has to match it.
  return TableFindings({{Tag("head"), kolmtest::HeadTable(1000)}, {Tag("maxp"), kolmtest::MaxpTable(10)}, {Tag("Zapf"), zapf}},
                       "Zapf", levels);
}

// Feature infos are Information findings, one labelled value a line.
TEST(ZapfTable, FeatureInfoIsInformation) {
  // At the error and warning levels the table gives no output, so the Information text expected
  // below does not hide a fault.
  EXPECT_EQ(ZapfFindings(kolmtest::SmallZapfTable(), "ew"), "");
  std::string expected =
      "    Information:  - Zapf - Testing optional table -\n"
      "    Information:  Offset to FeatureInfo for the glyph: 24\n"
      "    Information:    Context of the glyph.161\n"
      "    Information: The number of AAT features of the glyph: 1.\n"
      "    Information:      feature type of the glyph.1\n"
      "    Information:      feature selector of the glyph.2\n";
  // Glyph 0 is the one with the feature info above. The other nine, 1 to 9, bring one line each,
  // in glyph order before the closing line.
  for (int g = 1; g < 10; ++g) expected += "    Information: No Unicode for the glyph. \n";
  expected += "    Information:  - Zapf - Table Test Complete.\n";
  EXPECT_EQ(ZapfFindings(kolmtest::SmallZapfTable(), "i"), expected);
  // The patch replaces the high word of the version, turning it into 0x00020000. Only errors are
  // asked for, which keeps the Information lines out of the comparison.
  EXPECT_EQ(ZapfFindings(WithU16(kolmtest::SmallZapfTable(), 0, 2), "e"), "    Error: bad 'Zapf' version 0x00020000\n");
}

}  // namespace
