// The per-glyph AAT table tests ('bsln') and the font descriptors ('fdsc'), on small fonts made
// in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolmCheckRun.h"
#include "KolmReader.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using checktest::Count;
using checktest::RunCheck;
using kolmtest::BigEndian;
using kolmtest::Tag;
using Bytes = std::vector<uint8_t>;

// Builds 'bsln' and 'fdsc' tables byte by byte, wraps each in a font file and compares what
// kolmcheck prints with the text expected. The builders return bare table bytes; Findings adds the
// other tables, runs the check on the written font and cuts the report down to the lines after its
// banner. This glyph count goes into 'maxp', and the segment's glyphs 1 and 2 lie below it.
constexpr uint16_t kGlyphs = 4;

// kolmcheck's findings for a font of 'head' (1000 units), 'maxp' (four glyphs) and the table.
std::string Findings(const char* table, const Bytes& bytes, const char* levels = "ewn") {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.ttf");
  // The tag is loaded from the first four characters of the name, so the name needs at least four.
  EXPECT_TRUE(kolmtest::WriteFile(
      path, kolmtest::BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)}, {Tag("maxp"), kolmtest::MaxpTable(kGlyphs)},
                                 {kolm::LoadU32(reinterpret_cast<const uint8_t*>(table)), bytes}})));
  // Options act only on the operands after them, so the path comes last.
  const std::string text = RunCheck({"-r", levels, "-t", table, path});
  const size_t banner = text.find(" ------ sfnt");
  // Dropping everything through the banner line keeps the scratch path out of the comparison.
  // Without a banner the whole text is returned, so a failed expectation shows what was printed.
  return banner == std::string::npos ? text : text.substr(text.find('\n', banner) + 1);
}

// A format 0 'bsln' with the default baseline and the deltas given (the rest 0).
Bytes Bsln0(uint16_t defaultBaseline, std::vector<std::pair<int, int16_t>> deltas = {}) {
  // 8 header bytes and 32 deltas of 2 bytes make 72 bytes.
  Bytes table = BigEndian().U32(0x00010000).U16(0).U16(defaultBaseline).Zeros(64);
  for (auto [index, delta] : deltas) {
    // Deltas start at byte 8, high byte first: index 4 with -1999 (0xF831) puts F8 at 16 and 31 at
    // 17. The index is not checked and must be 0 to 31.
    table[8 + 2 * index] = uint8_t(uint16_t(delta) >> 8);
    table[9 + 2 * index] = uint8_t(delta);
  }
  return table;
}

// A format 1 'bsln': no deltas, then a segment lookup of one segment (glyphs 1 to 2) holding
// the value, with the unit size given.
Bytes Bsln1Segment(uint16_t value, uint16_t unitSize = 6) {
  BigEndian table;
  table.U32(0x00010000).U16(1).U16(0).Zeros(64);
  // The unit count of 1 leaves out the 0xFFFF end segment written below. Only the size field
  // follows unitSize; the segment still takes 6 bytes.
  table.U16(2).U16(unitSize).U16(1).U16(6).U16(0).U16(0);
  table.U16(2).U16(1).U16(value).U16(0xFFFF).U16(0xFFFF).U16(0);
  return table;
}

struct FindingCase {
  const char* name;
  const char* table;
  Bytes bytes;
  std::string expected;  // the findings, exactly
};

TEST(AatLookupTables, FindingsOfEachTable) {
  const Bytes short0 = [] {
    Bytes b = Bsln0(0);
    b.pop_back();
    return b;
  }();
  // Several cases sit on either side of a limit: a delta of 1999 passes and 2000 is reported, with
  // either sign. A bad segment value is reported once per glyph, hence two lines for glyphs 1 and
  // 2. Two 'fdsc' entries need 8 + 2 * 8 = 24 bytes, so 20 (0x14) is an error.
  const FindingCase cases[] = {
      {"sound format 0", "bsln", Bsln0(4, {{1, 1999}, {4, -1999}}), ""},
      {"high default", "bsln", Bsln0(5), "    Notice: bsln: default baseline seems high 0x00000005\n"},
      {"default out of range", "bsln", Bsln0(32), "    Error: bsln: default baseline out of range 0x00000020\n"},
      {"71 bytes", "bsln", short0, "    Error: bsln: lookup table too small\n"},
      {"deltas", "bsln", Bsln0(0, {{1, 2000}, {2, -2000}, {5, 1}}),
       "    Warning: bsln: excessive delta 0x00000001\n    Warning: bsln: excessive delta 0x00000002\n"
       "    Warning: bsln: nonzero reserved delta 0x00000005\n"},
      {"sound lookup", "bsln", Bsln1Segment(4), ""},
      {"class above 4", "bsln", Bsln1Segment(5),
       "    Error: bsln: bad lookup result 0x00000001\n    Error: bsln: bad lookup result 0x00000002\n"},
      {"segment unit size", "bsln", Bsln1Segment(1, 4), "    Error: bsln: bad segment lookup size 0x00000004\n"},
      {"bad format", "bsln", BigEndian().U32(0x00020000).U16(4).U16(0),
       "    Error: bsln: bad version 0x00020000\n    Error: bsln: bad format 0x00000004\n"},
      {"sound fdsc", "fdsc", BigEndian().U32(0x00010000).U32(2).Bytes("wght").U32(0x00010000).Bytes("slnt").U32(uint32_t(-10 << 16)),
       ""},
      {"fdsc size", "fdsc", BigEndian().U32(0x00010000).U32(2).Bytes("wght").U32(0x00010000).U32(0),
       "    Error: bad fdsc table size 0x00000014\n    Error: bad fdsc count 0x00000002\n"},
      {"fdsc values", "fdsc",
       BigEndian().U32(0x00010000).U32(3).Bytes("wght").U32(0x0A3D).Bytes("nalf").U32(0x00010000).Bytes("xyzw").U32(0),
       "    Notice: non-standard fdsc value 0x00000A3D\n    Notice: non-standard fdsc value 0x00010000\n"
       "    Notice: non-standard fdsc tag 0x78797A77\n"},
      {"fdsc zero tag", "fdsc", BigEndian().U32(0x00010000).U32(2).U32(0).U32(0).Bytes("wght").U32(0x00200000),
       "    Error: fdsc tag is zero\n"},
      {"fdsc empty", "fdsc", BigEndian().U32(0x00010000).U32(0), "    Warning: zero fdsc count\n"},
  };
  for (const FindingCase& c : cases) {
    EXPECT_EQ(Findings(c.table, c.bytes), c.expected) << c.name;
  }
}

// A table test prints its completion status even after findings that end it.
TEST(AatLookupTables, StatusLines) {
  // The "i" level brings out the status lines; the exact texts above, taken at "ewn", have none.
  const std::string text = Findings("fdsc", BigEndian().U32(0x00020000).U32(0), "ei");
  EXPECT_NE(text.find("    Error: bad fdsc version 0x00020000\n"), std::string::npos) << text;
  EXPECT_EQ(Count(text, "fdsc - "), 2u) << text;
}

}  // namespace
