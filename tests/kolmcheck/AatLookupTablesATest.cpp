// The optical-bounds, property, feature-name, metrics-extension and tracking tests ('opbd',
// 'prop', 'feat', 'fmtx', 'trak') and the baseline control points, on small fonts made in code
// and on the test fonts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AatFixtures.h"
#include "GlyfTestFonts.h"
#include "KolmCheckRun.h"
#include "KolmReader.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using checktest::RunCheck;
using glyftest::BigEndian;
using glyftest::Bytes;
using glyftest::SimpleGlyph;
using kolmtest::SfntTable;
using kolmtest::Tag;

// Glyph 1 has five points: (0,100), (0,-100), (100,0), (-100,0), (0,0); glyph 2 three; glyphs 0
// and 3 are empty. Their advances: 500, 600, 0, 0.
std::vector<Bytes> Glyphs() {
  // SimpleGlyph's first argument holds the last point index of a contour, so {4} makes five points
  // and {2} makes three. Glyph 1's points lie on the axes and at the origin, which lets a test
  // choose a positive, negative or zero x or y just by point number. The counts 5 and 3 are the
  // limits that the control-point cases press against.
  return {{},
          SimpleGlyph({4}, {{0, 100, true}, {0, -100, true}, {100, 0, true}, {-100, 0, true}, {0, 0, true}}),
          SimpleGlyph({2}, {{10, 100, true}, {300, 100, true}, {150, 300, true}}),
          {}};
}

// The last field of 'hhea' is the number of 'hmtx' pairs. With 4 pairs for four glyphs, no glyph
// inherits the advance of an earlier one. A pair is an advance followed by a side bearing of 0.
// The 'prop' floater cases rely on glyph 1 having an advance while glyphs 2 and 3 have none.
std::vector<SfntTable> Metrics() {
  BigEndian hhea;
  hhea.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(600).Zeros(22).U16(4);
  return {{Tag("hhea"), hhea}, {Tag("hmtx"), BigEndian().U16(500).U16(0).U16(600).U16(0).U16(0).U16(0).U16(0).U16(0)}};
}

// kolmcheck's findings (after the font banner) for the four glyphs with their metrics, 'name'
// records 256 to 258 and the tables.
std::string Findings(const char* test, std::vector<SfntTable> tables, const char* levels = "ewn",
                     bool metrics = true) {
  // kolmcheck is run on a path, so the font has to exist on disk. The folder stays in scope until
  // the run has read it.
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.ttf");
  // Without the metrics the font has neither 'hhea' nor 'hmtx', which is how the notice about
  // unchecked floater advances is reached. The tables were taken by value, so the additions do not
  // reach the caller.
  if (metrics) {
    for (SfntTable& table : Metrics()) tables.push_back(table);
  }
  std::vector<kolmtest::NameRecord> names;
  // The 'feat' cases name their features and settings with these IDs. An index such as 32768,
  // which passes the range check but has no record here, gives a bad nameID finding.
  for (uint16_t id : {256, 257, 258}) names.push_back({1, 0, 0, id, "n"});
  tables.push_back({Tag("name"), kolmtest::NameTable(names)});
  EXPECT_TRUE(kolmtest::WriteFile(path, glyftest::GlyphFont(Glyphs(), 0, tables)));
  const std::string text = RunCheck({"-r", levels, "-t", test, path});
  // The findings start on the line after the banner. If there is no banner the whole output is
  // returned, so a failed run shows up in the comparison instead of passing as an empty result.
  const size_t banner = text.find(" ------ sfnt");
  return banner == std::string::npos ? text : text.substr(text.find('\n', banner) + 1);
}

struct FindingCase {
  const char* name;
  Bytes bytes;
  std::string expected;  // the findings, exactly
};

void ExpectFindings(const char* test, const std::vector<FindingCase>& cases, const char* levels = "ewn") {
  // The test name doubles as the table tag: its first four bytes are loaded as one 32-bit number.
  // This helper therefore suits only tests that are named after the table they check, with a name
  // of at least four characters.
  const uint32_t tag = kolm::LoadU32(reinterpret_cast<const uint8_t*>(test));
  for (const FindingCase& c : cases) EXPECT_EQ(Findings(test, {{tag, c.bytes}}, levels), c.expected) << c.name;
}

// ---- 'bsln' control points

TEST(AatLookupTablesA, BaselineControlPoints) {
  // Standard glyph 1 (five points): point 5 is past it, -1 names no point.
  BigEndian bsln;
  // Five written points and 54 zero bytes make up the 32 control points of the table. The number
  // in the finding is the position in that list, not the point: entry 2 holds point 5, while entry
  // 1 holds 4, the glyph's last point, and passes.
  bsln.U32(0x00010000).U16(2).U16(0).U16(1).U16(0).U16(4).U16(5).U16(0xFFFF).U16(0).Zeros(54);
  ExpectFindings("bsln", {{"point past the standard glyph", bsln,
                           "    Warning: bsln: ctl pt out of range 0x00000002\n"}});
}

// ---- 'opbd'

// A control-point 'opbd' whose segment lookup (format 2 or 4) covers glyphs 1 and 2 with one
// value, and room for one record.
Bytes OpbdSegment(uint16_t value, uint16_t format = 2) {
  // The table is 38 bytes long, a number the "record past the table" case expects in its text: 6
  // of header, 12 of lookup header, 6 for the segment, 6 for the end marker and 8 for the record.
  // The segment stores its last glyph before its first, hence 2 and then 1.
  return BigEndian().U32(0x00010000).U16(1).U16(format).U16(6).U16(1).U16(6).U16(0).U16(0)
      .U16(2).U16(1).U16(value).U16(0xFFFF).U16(0xFFFF).U16(0).Zeros(8);
}

TEST(AatLookupTablesA, OpticalBounds) {
  using kolmtest::OpticalBoundsTable;
  // Version, format and lookup format take 8 bytes and the zeros 7, so the table has 15 bytes and
  // misses the limit by one.
  Bytes shortTable = BigEndian().U32(0x00010000).U16(0).U16(0).Zeros(7);  // 2 x 4 glyphs + 8 is 16
  // A record lists the glyph, then left, top, right and bottom. In {2, 0, 4, 4, 0} the top and
  // right points are 4, past glyph 2's count of 3, and the right one is reported first. A zero
  // offset is reported for both glyphs of the segment, but the offset 0x7000 only for glyph 1,
  // although glyph 2 shares it.
  ExpectFindings(
      "opbd",
      {
          // Glyph 1 has five points: 5 (the count) passes, so does -1; glyph 2 has three.
          {"sound control points", OpticalBoundsTable(1, {{1, 5, -1, 0, 5}, {2, 3, 0, 3, 0}}), ""},
          {"points past the glyph", OpticalBoundsTable(1, {{1, 6, 0, 0, 0}, {2, 0, 4, 4, 0}}),
           "    Warning: opbd: left ctl point bad for glyph 0x00000001\n"
           "    Warning: opbd: right ctl point bad for glyph 0x00000002\n"
           "    Warning: opbd: top ctl point bad for glyph 0x00000002\n"},
          // Records behind a trimmed array: the lookup's words are their offsets.
          {"sparse trimmed array", OpticalBoundsTable(0, {{1, -20, 0, 5, 0}, {3, 0, 3, 0, -1}}), ""},
          {"too small", shortTable, "    Error: opbd: lookup table too small\n"},
          {"zero segment offset", OpbdSegment(0),
           "    Warning: opbd: lookup 2 segment has zero offset 0x00000001\n"
           "    Warning: opbd: lookup 2 segment has zero offset 0x00000002\n"},
          {"zero array offset", OpbdSegment(0, 4),
           "    Warning: opbd: lookup 4 segment has zero offset 0x00000001\n"
           "    Warning: opbd: lookup 4 segment has zero offset 0x00000002\n"},
          {"record past the table", OpbdSegment(0x7000),
           "    Error: 'opbd': the record at offset 28672 (glyph 1's) runs past the table (38 bytes)\n"},
          {"version and format", [] {
             // Byte 1 is the low byte of the major version and byte 5 the low byte of the format.
             // Both errors are expected together, so a bad version must not end the test before
             // the format is looked at.
             Bytes table = OpticalBoundsTable(0, {{1, 0, 0, 0, 0}});
             table[1] = 2;
             table[5] = 2;
             return table;
           }(),
           "    Error: opbd: bad version 0x00020000\n    Error: opbd: bad format 0x00000002\n"},
      });
}

// ---- 'prop'

struct PropSegment {
  // The fields stand in the order the lookup stores them, with the last glyph first: {3, 2,
  // 0x800B} covers glyphs 2 to 3. Swapping the first two numbers makes the "first above last"
  // error.
  uint16_t last, first, value;
};

// A version 2.0 'prop' with a lookup from its segments (format 2), or with the default only.
Bytes Prop(uint16_t defaultProperties, const std::vector<PropSegment>& segments = {}) {
  BigEndian table;
  // Format 1 announces a lookup and format 0 says that the default applies to the whole font, in
  // which case the table ends after these 8 bytes.
  table.U32(0x00020000).U16(segments.empty() ? 0 : 1).U16(defaultProperties);
  if (segments.empty()) return table;
  // The loop leaves p as the largest power of two not above the segment count and e as its
  // exponent. For 3 segments p is 2 and e is 1, which gives a search range of 12, an entry
  // selector of 1 and a range shift of 6 with segments of 6 bytes.
  uint16_t p = 1, e = 0;
  while (p * 2 <= segments.size()) p = uint16_t(p * 2), ++e;
  table.U16(2).U16(6).U16(uint16_t(segments.size())).U16(uint16_t(6 * p)).U16(e)
      .U16(uint16_t(6 * (segments.size() - p)));
  // Segments are written in the order given, without sorting or checking, so that a case can build
  // a faulty lookup.
  for (const PropSegment& s : segments) table.U16(s.last).U16(s.first).U16(s.value);
  // The 0xFFFF end marker is not part of the segment count written in the lookup header.
  return table.U16(0xFFFF).U16(0xFFFF).U16(0);
}

TEST(AatLookupTablesA, Properties) {
  // Format 4: glyphs 1 and 2 take their words from the array at 24 (from the lookup start).
  Bytes format4 = BigEndian().U32(0x00010000).U16(1).U16(0).U16(4).U16(6).U16(1).U16(6).U16(0).U16(0)
                      .U16(2).U16(1).U16(24).U16(0xFFFF).U16(0xFFFF).U16(0).U16(0x0001).U16(0xC00B);
  // The low five bits of a property word are the direction class, and bits 8 to 11 a signed
  // distance to the pair partner: 0x010B on glyph 1 points to glyph 2, and 0x0F0B on glyph 2
  // points back with -1. In 0x107D the class is 0x1D, or 29. An out-of-range last glyph ends the
  // segment checks, so the 0xC00B segment after it, with float and hang both set, brings no
  // finding.
  ExpectFindings(
      "prop",
      {
          {"sound default", Prop(0x0001), ""},
          {"weak default", Prop(0x0003), "    Warning: prop: default props should be strong direction 0x00000003\n"},
          {"every default fault", Prop(0xE1E1),
           "    Error: prop: default props have undefined bits 0x0000E1E1\n"
           "    Warning: prop: default props shouldn't be floater 0x0000E1E1\n"
           "    Warning: prop: default props shouldn't be hanger 0x0000E1E1\n"
           "    Warning: prop: default props shouldn't be paired 0x0000E1E1\n"},
          {"bad version and format", [] {
             Bytes table = Prop(0);
             table[1] = 4;
             table[5] = 2;
             return table;
           }(),
           "    Error: prop: bad version 0x00040000\n    Error: prop: bad format 0x00000002\n"},
          // Version 3.0 defines the attaches-on-right bit that version 2.0 leaves undefined.
          {"version 3.0 attaching on the right", [] {
             // This table differs from the one in the next case only in the major version, so the
             // pair shows that the version alone decides whether 0x0080 is accepted.
             Bytes table = Prop(0x0080);
             table[1] = 3;
             return table;
           }(),
           ""},
          {"version 2.0 attaching on the right", Prop(0x0080),
           "    Error: prop: default props have undefined bits 0x00000080\n"},
          // Glyphs 2 and 3 have no advance; glyph 1 has 600.
          {"floaters without advance", Prop(0, {{3, 2, 0x800B}}), ""},
          {"floater with an advance", Prop(0, {{2, 1, 0x800B}}),
           "    Warning: prop: floater has nonzero advance 0x00000001\n"},
          {"pair partners", Prop(0, {{1, 1, 0x010B}, {2, 2, 0x0F0B}}), ""},
          {"partner not covered", Prop(0, {{2, 2, 0x010B}}),
           "    Warning: prop: couldn't find the segment for second glyph in a pair; first glyph is 2; segment 0\n"},
          {"range findings", Prop(0, {{2, 1, 0xC00A}}),
           "    Warning: prop: glyph(s) cannot have float and hang left/top properties; glyphs 1-2; segment 0\n"
           "    Warning: prop: floating glyphs must have otherNeutral, rightToLeft, or arabicLetter directionality; "
           "glyphs 1-2; segment 0\n"
           "    Warning: prop: floating glyphs shouldn't have whitespace directionality; glyphs 1-2; segment 0\n"
           "    Warning: prop: hanging glyphs shouldn't have whitespace directionality; glyphs 1-2; segment 0\n"},
          {"single glyph findings", Prop(0, {{3, 3, 0x107D}}),
           "    Notice: prop: reserved glyph property bits (4-7) are illegally set; glyph 3; segment 0\n"
           "    Error: prop: illegal directionality class found 29; glyph 3; segment 0\n"
           "    Warning: prop: Right-to-left glyph should have an offset for the second glyph in pair; glyph 3; "
           "segment 0\n"},
          // The class is five bits: NSM (17) and BN (18) are classes, 19 is none.
          {"classes past four bits", Prop(0, {{1, 1, 0x0011}, {2, 2, 0x0012}}), ""},
          {"class past the last", Prop(0, {{1, 1, 0x0013}}),
           "    Error: prop: illegal directionality class found 19; glyph 1; segment 0\n"},
          // The glyph count (4) is still accepted as a last glyph.
          {"last glyph at the count", Prop(0, {{4, 3, 0x000B}}), ""},
          {"last glyph past the count", Prop(0, {{5, 3, 0x000B}, {2, 2, 0xC00B}}),
           "    Error: prop: value for lastGlyph, 5, in segment 0 is out of range\n"},
          {"first above last", Prop(0, {{1, 2, 0x000B}}),
           "    Error: prop: firstGlyph 2 is greater than lastGlyph 1 in segment 0\n"},
          {"format 4 glyph by glyph", format4,
           "    Warning: prop: glyph cannot have float and hang left/top properties; glyph 2; segment 0\n"},
      });
}

// Whitespace glyph checks run after sound segments; a floater's advance needs 'hmtx'.
TEST(AatLookupTablesA, PropertiesPerGlyph) {
  // A missing 'hhea' is its own test's finding: here only what is not checked.
  EXPECT_EQ(Findings("prop", {{Tag("prop"), Prop(0x0001, {{3, 3, 0x800B}})}}, "wn", false),
            "    Notice: floater advances not checked: 'hhea' is missing\n");
  // Glyphs 0 to 2 take the default: whitespace, which glyph-by-glyph is no fault.
  EXPECT_EQ(Findings("prop", {{Tag("prop"), Prop(0x200A, {{3, 3, 0x000B}})}}, "w"),
            "    Warning: prop: default props shouldn't be hanger 0x0000200A\n"
            "    Warning: prop: default props should be strong direction 0x0000200A\n"
            "    Warning: prop: whitespace is hanger\n"
            "    Warning: prop: whitespace is hanger 0x00000001\n"
            "    Warning: prop: whitespace is hanger 0x00000002\n");
}

// ---- 'feat'

const auto Feat = kolmtest::FeatureNameTable;

// A feature is given as its type, flags, name index and a list of settings, and a setting as its
// selector and name index.
TEST(AatLookupTablesA, FeatureNames) {
  Bytes noSettings = Feat({{1, 0, 256, {}}});
  // The setting table offset follows the 12-byte header and the record's type and setting count,
  // so it fills bytes 16 to 19. Setting the last of them to 0xFF gives the offset 255, far past
  // this small table.
  Bytes farSettings = Feat({{1, 0, 256, {{0, 257}}}});
  farSettings[19] = 0xFF;  // the setting table offset
  // Flag 0x8000 marks an exclusive type, which is why type 3 may have the odd setting 1 while type
  // 1 may not have 11. Types must rise strictly, so a repeated type counts as out of order. The
  // "bad version" and "no features" tables also have a nonzero reserved word, yet only the error
  // is expected: both errors end the test before the reserved fields are checked.
  ExpectFindings(
      "feat",
      {
          {"sound", Feat({{1, 0, 256, {{0, 257}, {2, 258}}}, {3, 0x8000, 257, {{1, 258}}}, {17, 0, 256, {{40, 257}}}}),
           ""},
          {"ligatures setting 12", Feat({{1, 0, 256, {{12, 257}}}}),
           "    Warning: feat: non-registry setting for ligatures: 0x0000000C\n"},
          {"odd setting of a non-exclusive type", Feat({{1, 0, 256, {{11, 257}}}}),
           "    Warning: feat: odd setting for non-exclusive type 1: selector 11\n"},
          {"same type twice", Feat({{1, 0, 256, {{0, 257}}}, {1, 0, 256, {{0, 257}}}}),
           "    Error: feat: FeatureName out of order 0x00000001\n"},
          {"flags and type", Feat({{27, 0x4000, 256, {{0, 257}}}, {100, 0, 256, {{0, 257}}}}),
           "    Warning: feat: undefined FeatureName flags 0x00004000\n"
           "    Warning: feat: feature type not in registry 0x0000001B\n"},
          // 256 and 32768 are looked up, 255 and 32769 are out of range; -1 names no record.
          {"name indices", Feat({{1, 0, 255, {{0, -1}}}, {2, 0, 32768, {{0, 256}}}, {3, 0, 32769, {{0, 256}}}}),
           "    Error: feat: FeatureName nameIndex out of range 0x000000FF\n"
           "    Error: feat: bad nameID 0xFFFFFFFF\n"
           "    Error: feat: bad nameID 0x00008000\n"
           "    Error: feat: FeatureName nameIndex out of range 0x00008001\n"},
          {"no settings", noSettings, "    Error: feat: FeatureName nSettings is zero\n"},
          {"setting table past the end", farSettings,
           "    Error: feat: FeatureName settingTableOffset out of range 0x000000FF\n"},
          {"bad version", BigEndian().U32(0x00010001).U16(1).U16(1).U32(0), "    Error: feat: bad version 0x00010001\n"},
          {"no features", BigEndian().U32(0x00010000).U16(0).U16(1).U32(0), "    Error: feat: featureNameCount is zero\n"},
          {"reserved fields", [] {
             // Byte 11 is the last byte of the 12-byte header and belongs to its reserved 32-bit
             // field.
             Bytes table = Feat({{1, 0, 256, {{0, 257}}}});
             table[11] = 1;
             return table;
           }(),
           "    Warning: feat: reserved fields are nonzero\n"},
      });
}

// ---- 'fmtx'

// An 'fmtx' on glyph 1 with the eight point numbers.
Bytes Fmtx(std::vector<uint8_t> points, uint32_t version = 0x00020000, uint32_t glyph = 1) {
  // Version, glyph and eight one-byte point numbers make exactly 16 bytes, the one size the test
  // accepts.
  BigEndian table;
  table.U32(version).U32(glyph);
  for (uint8_t p : points) table.U8(p);
  return table;
}

TEST(AatLookupTablesA, MetricsExtension) {
  // The first four numbers are the horizontal before, after, head and base points, the last four
  // the vertical ones. Horizontally, 0 is (0,100), 1 is (0,-100) and 4 the origin; vertically, 2
  // is (100,0) and 3 is (-100,0). Before and head are thus positive, after negative and base zero
  // along their own axis.
  const std::vector<uint8_t> sound{0, 1, 0, 4, 2, 3, 2, 4};
  Bytes longer = Fmtx(sound);
  longer.push_back(0);
  // The old version ends the test before its points are read, since 9 would be too big for glyph
  // 1. For "point past the glyph" the finding gives the position 3, not the point 5 found there;
  // the other point findings give the point number, and leave it out when it is 0. In "the shared
  // text" the horizontal after point is 2, whose x of 100 is off the axis.
  ExpectFindings(
      "fmtx",
      {
          {"sound", Fmtx(sound), ""},
          {"old version", Fmtx({9, 9, 9, 9, 9, 9, 9, 9}, 0x00010000),
           "    Warning: fmtx version is too old, rebuild in Ferrowin 0x00010000\n"},
          {"17 bytes", longer, "    Error: bad fmtx table size 0x00000011\n"},
          {"bad version", Fmtx(sound, 0x00030000), "    Error: bad fmtx version 0x00030000\n"},
          {"glyph past the font", Fmtx(sound, 0x00020000, 4), "    Error: bad fmtx glyph index 0x00000004\n"},
          {"empty glyph", Fmtx(sound, 0x00020000, 3), "    Error: fmtx glyph has no points\n"},
          {"point past the glyph", Fmtx({0, 1, 0, 5, 2, 3, 2, 4}), "    Error: fmtx: point index too big 0x00000003\n"},
          // Warnings go on; an Error ends the points (the seventh would have failed 'vert head.x').
          {"warnings, then an error", Fmtx({0, 4, 4, 1, 4, 0, 4, 4}),
           "    Warning: fmtx: hori after.y 0x00000004\n    Warning: fmtx: hori head.y 0x00000004\n"
           "    Warning: fmtx: hori base.y 0x00000001\n    Warning: fmtx: vert before.x 0x00000004\n"
           "    Warning: fmtx: vert after.x\n    Error: fmtx: vert after.y\n"},
          {"the shared text", Fmtx({0, 2, 0, 4, 2, 3, 2, 4}),
           "    Error: fmtx: vert after.x 0x00000002\n"},
      });
}

// ---- 'trak'

// A horizontal 'trak' (format 0, data at 12) with a track of each value (value tables in order),
// the sizes, and gap extra bytes after the first value table.
Bytes Trak(const std::vector<int32_t>& tracks, const std::vector<int32_t>& sizes, uint16_t gap = 0) {
  // The offsets count from the start of the table: 12 bytes of header, 8 of track data header, 8
  // for a track entry, then the sizes and the values. Two tracks with one size put the size table
  // at 36 and the value tables at 40 and 42, or 40 and 44 with a gap of 2.
  const uint16_t sizeTable = uint16_t(20 + 8 * tracks.size());
  uint16_t valueTable = uint16_t(sizeTable + 4 * sizes.size());
  BigEndian table;
  table.U32(0x00010000).U16(0).U16(12).U16(0).U16(0);
  table.U16(uint16_t(tracks.size())).U16(uint16_t(sizes.size())).U32(sizeTable);
  for (size_t i = 0; i < tracks.size(); ++i) {
    table.U32(uint32_t(tracks[i])).U16(256).U16(valueTable);
    // The gap is added to the offsets here and written as zeros in the last loop. The two must
    // agree, or the second track's offset would miss its values.
    valueTable = uint16_t(valueTable + 2 * sizes.size() + (i == 0 ? gap : 0));
  }
  for (int32_t size : sizes) table.U32(uint32_t(size));
  for (size_t i = 0; i < tracks.size(); ++i) {
    // Track i has the value -i at each size, stored in two's complement, so track 1 holds 0xFFFF.
    for (size_t s = 0; s < sizes.size(); ++s) table.U16(uint16_t(-int(i)));
    if (i == 0) table.Zeros(gap);
  }
  return table;
}

TEST(AatLookupTablesA, Tracking) {
  // Track values and sizes are 16.16 fixed point, so this is 1.0 and 12 * kOne is a size of 12
  // points.
  constexpr int32_t kOne = 0x10000;
  Bytes offset11 = Trak({0}, {12 * kOne});
  // Bytes 6 and 7 hold the horizontal offset. 11 is one below 12, the end of the header.
  offset11[7] = 11;
  Bytes sizeTableFar = Trak({0}, {12 * kOne});
  // The size table offset fills bytes 16 to 19. For one track it is 28, and changing its last byte
  // makes it 255.
  sizeTableFar[19] = 0xFF;
  // The vertical data at 12 has no tracks and no sizes, and its size table offset 20 points at
  // four zero bytes. An empty size table uses none of them, hence the 4 extra bytes in the
  // finding.
  Bytes vertical = BigEndian().U32(0x00010000).U16(0).U16(0).U16(12).U16(0).U16(0).U16(0).U32(20).U32(0);
  // Only this group asks for Information lines too, because it checks the frame around the
  // findings: the closing line appears after a bad version but not after an offset that is too
  // small.
  ExpectFindings(
      "trak",
      {
          {"horizontal offset 11", offset11,
           "    Information:  - trak - Testing optional table -\n"
           "    Error: horizontal tracking table offset 0x000b is too small\n"},
          {"bad version", [] {
             Bytes table = Trak({0}, {12 * kOne});
             table[1] = 2;
             return table;
           }(),
           "    Information:  - trak - Testing optional table -\n    Error: bad trak table version 2.0000\n"
           "    Information:  - trak - Table Test Complete.\n"},
      },
      "ewni");
  ExpectFindings(
      "trak",
      {
          {"sound", Trak({-kOne, 0, kOne}, {9 * kOne, 12 * kOne, 24 * kOne}), ""},
          {"equal tracks", Trak({0, 0}, {12 * kOne}),
           "    Error: horizontal track table is unsorted: track 1 (0.0000) is not above track 0 (0.0000)\n"},
          {"unsorted sizes", Trak({0}, {24 * kOne, 12 * kOne}),
           "    Error: horizontal size table is unsorted: size 1 (12.0000) is not above size 0 (24.0000)\n"},
          {"gap after a value table", Trak({-kOne, kOne}, {12 * kOne}, 2),
           "    Warning: horizontal tracking value table for track -1.0000 has 2 extra bytes\n"},
          {"size table past the end", sizeTableFar, "    Error: horizontal size table offset 0x00ff is too big\n"},
          {"vertical, empty", vertical,
           "    Warning: vertical track table is empty\n    Warning: vertical size table is empty\n"
           "    Warning: vertical size table has 4 extra bytes\n"},
          {"no direction", BigEndian().U32(0x00010000).U16(0).U16(0).U16(0).U16(0),
           "    Warning: tracking table does not have horizontal or vertical tracking\n"},
          {"per-glyph format", BigEndian().U32(0x00010000).U16(2).U16(0).U16(0).U16(0),
           "    Warning: tracking table does not have horizontal or vertical tracking\n"
           "    Warning: per-glyph tracking not supported\n"},
      });
}

// The test fonts' tracks and property segments are sound; aat-feat.ttf's 'name' holds only IDs
// 1 and 2, so each of its 11 feature and 27 setting name indices is reported.
TEST(AatLookupTablesA, TestFonts) {
  // Findings are indented by four spaces, so a count of 0 means that there are none. The banner
  // must appear once as well, since a font that was never opened would also give no findings.
  for (const char* name : {"TRAK.ttf", "aat-trak.ttf", "TestTRAKOne.ttf"}) {
    const std::string text = RunCheck({"-r", "ewn", "-t", "trak", kolmtest::DataPath(std::string("fonts/") + name)});
    EXPECT_EQ(checktest::Count(text, "    "), 0u) << text;
    EXPECT_EQ(checktest::Count(text, " ------ sfnt: "), 1u) << text;
  }
  const std::string prop = RunCheck({"-r", "ewn", "-t", "prop", kolmtest::DataPath("fonts/prop-sample.ttf")});
  EXPECT_EQ(checktest::Count(prop, "    "), 0u) << prop;
  const std::string feat = RunCheck({"-t", "feat", kolmtest::DataPath("fonts/aat-feat.ttf")});
  EXPECT_EQ(checktest::Count(feat, "    Error: feat: bad nameID 0x"), 38u) << feat;
  // Both counts are 38, that is 11 + 27, so the bad name indices are the only indented lines in
  // the output.
  EXPECT_EQ(checktest::Count(feat, "    "), 38u) << feat;
}

}  // namespace
