// kolminspect on a font whose Unicode 'cmap' subtable holds its segments out of order or
// overlapping: the font fails with the subtable and its damage named, as the tracer and
// shapebench name it, and no output is written; a damaged Unicode subtable that only a 'cmap'
// document reads fails that document.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InspectFixtures.h"
#include "RunProgram.h"

namespace {

const std::string kAbort = "##### ERROR:  Aborting after failure to process ";

// The Latin fixture with its Unicode subtables replaced.
inspecttest::Tables WithCmap(const std::vector<postfixture::Subtable>& subtables) {
  inspecttest::Tables tables = inspecttest::LatinTables();
  for (kolmtest::SfntTable& table : tables)
    if (table.tag == kolmtest::Tag("cmap")) table.bytes = postfixture::Cmap(subtables);
  return tables;
}

// A format 12 subtable of the groups.
postfixture::Bytes Format12(const std::vector<postfixture::Segment>& groups) {
  kolmtest::BigEndian b;
  b.U16(12).U16(0).U32(uint32_t(16 + 12 * groups.size())).U32(0).U32(uint32_t(groups.size()));
  for (const postfixture::Segment& g : groups) b.U32(g.start).U32(g.end).U32(g.firstGlyph);
  return b;
}

TEST(KolmInspectDriver, DamagedUnicodeSubtableIsNamed) {
  const postfixture::Bytes outOfOrder = postfixture::Format4Segments({{0x65, 0x65, 2}, {0x20, 0x20, 1}});
  const postfixture::Bytes rising = postfixture::Format4Segments({{0x20, 0x20, 1}, {0x65, 0x65, 2}});
  const std::string damage =
      "The 'cmap' subtable (platform 3, encoding 1, format 4) is damaged: its segments are out of order or "
      "overlap (segment 2, U+0020 to U+0020, does not begin after segment 1, U+0065 to U+0065)";
  struct Case {
    const char* what;
    std::vector<postfixture::Subtable> subtables;
    std::vector<std::string> args;
    bool fails;
  } cases[] = {
      {"the Unicode subtable, analysed", {{3, 1, outOfOrder}}, {"font.ttf"}, true},
      {"the Unicode subtable, into a 'cmap' document", {{3, 1, outOfOrder}}, {"-c", "c.xml", "font.ttf"}, true},
      // The analysis reads the full repertoire; the document writes the basic plane's subtable too.
      {"a second Unicode subtable, analysed", {{3, 1, outOfOrder}, {3, 10, Format12({{0x20, 0x20, 1}, {0x65, 0x65, 2}})}},
       {"font.ttf"}, false},
      {"a second Unicode subtable, into a 'cmap' document",
       {{3, 1, outOfOrder}, {3, 10, Format12({{0x20, 0x20, 1}, {0x65, 0x65, 2}})}}, {"-c", "c.xml", "font.ttf"}, true},
      {"in order", {{3, 1, rising}}, {"-c", "c.xml", "font.ttf"}, false},
  };
  for (const Case& c : cases) {
    kolmtest::ScratchDir folder;
    inspecttest::WriteFont(folder, "font.ttf", WithCmap(c.subtables));
    const kolmtest::RunResult result = inspecttest::RunInspect(folder, c.args);
    EXPECT_EQ(result.status, c.fails ? 1 : 0) << c.what << "\n" << result.out << result.err;
    if (c.fails) {
      EXPECT_EQ(result.out, "##### ERROR: The font's 'cmap' table is incorrect.\n\t" + damage + "\n") << c.what;
      EXPECT_EQ(result.err, kAbort + "font.ttf.\n") << c.what;
    }
    EXPECT_EQ(std::filesystem::exists(folder.File("c.xml")), !c.fails && c.args.size() > 1) << c.what;
  }
}

}  // namespace
