// The report writer base: the section frame, the plain hex dump and the field printers that every
// comparator writes through.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "KolmCompareSettings.h"
#include "PostFixture.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TableDumper.h"

namespace {

using kolmcompare::TTableDumper;

// What the printers write for one table (and font), captured from the output stream.
std::string Printed(const std::vector<uint8_t>& table, KmemHandle font,
                    const std::function<void(TTableDumper&)>& print) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  {
    // The inner block ends the dumper's life before the stream closes, so anything written up to
    // its destruction still finds the stream open.
    TTableDumper dumper(fonttest::HandleWith(table), out, font);
    dumper.SetTableTag(kolmtest::Tag("zzzz"));
    print(dumper);
  }
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

// Twenty bytes make one full row of 16 and a short one of 4. The 12 missing bytes are padded with
// 36 spaces in the hex column, three each, and 12 in the text column. 0x20 and 0x7E are the ends
// of the range shown as characters; 0x00, 0x0A, 0x7F, 0x80 and 0xFF are replaced by the mark.
TEST(Printers, SectionWithTheHexDump) {
  std::vector<uint8_t> table = {'A', 0x00, 0x7F, 0x80, 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm',
                                0x20, 0x7E, 0xFF, 0x0A};
  std::string text = Printed(table, nullptr, [](TTableDumper& d) { EXPECT_EQ(d.Report(), 0); });
  EXPECT_EQ(text,
            "##### Table 'zzzz' (20 bytes in the modified font)\n"
            "0x00000000\t41 00 7F 80 62 63 64 65 66 67 68 69 6A 6B 6C 6D \t|\tA¬¬¬bcdefghijklm\n"
            "0x00000010\t20 7E FF 0A " + std::string(36, ' ') + "\t|\t ~¬¬" + std::string(12, ' ') + "\n"
            "\n#####\n End table\n\n\n");
}

// The first argument is the number of tabs. A version prints its halves as two decimal numbers, so
// 0x00025000 gives 2.20480. Dates count seconds from the start of 1904: 3155760000 is 36525 days,
// 100 years with 25 leap days, hence 01/01/2004.
TEST(Printers, FieldFormats) {
  std::string text = Printed({0}, nullptr, [](TTableDumper& d) {
    d.PutVersionField(1, "Version", 0x00025000);
    d.PutLongField(1, "Long", -5, false, true);
    d.PutLongField(1, "Hex", -1, true, true);
    d.PutUShortField(2, "UShort", 0x00AB, true);
    d.PutShortField(0, "Short", -2, false);
    d.PutFlagField(1, "Flag", 0x40);
    d.PutTagField(1, "Tag", kolmtest::Tag("OS/2"));
    d.PutDateField(1, "Date", 3155760000);
    d.PutGlyphField(1, "Glyph", 5, false, true);  // no font: a whole line
  });
  EXPECT_EQ(text,
            "\tVersion:\t2.20480\n\tLong:\t-5\n\tHex:\t0xFFFFFFFF\n\t\tUShort:\t0x00AB\nShort:\t-2\n"
            "\tFlag:\tTRUE\n\tTag:\t'OS/2'\n\tDate:\t01/01/2004\n\tGlyph:\t5\n");
}

// With a font, a glyph field ends its line only under -p, which adds the glyph's name and its
// Unicode value from the font's 'cmap' (nothing for a glyph it does not map); a name ID field
// shows the name.
TEST(Printers, GlyphAndNameFieldsWithAFont) {
  // The strings start at 18, after a 6-byte header and one 12-byte record; the record gives name
  // ID 1 with 6 bytes at offset 0.
  std::vector<uint8_t> name = kolmtest::BigEndian().U16(0).U16(1).U16(6 + 12)
                                  .U16(1).U16(0).U16(0).U16(1).U16(6).U16(0).Bytes("Sample");
  // Glyph 5 has two characters, U+0046 and U+0066, and the expected text holds only the first.
  // Glyph 4 has none.
  std::vector<uint8_t> cmap = postfixture::Cmap({{3, 1, postfixture::Format4({{0x46, 5}, {0x66, 5}})}});
  // In 'post', name indices below 258 mean the standard Macintosh names, so 258 is the first
  // string given here: glyph 4 has index 262, "e", and glyph 5 has 263, "f".
  fonttest::MemoryFont font(kolmtest::BuildSfnt({{kolmtest::Tag("cmap"), cmap},
                                                 {kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
                                                 {kolmtest::Tag("maxp"), kolmtest::MaxpTable(8)},
                                                 {kolmtest::Tag("name"), name},
                                                 {kolmtest::Tag("post"),
                                                  postfixture::Post2({258, 259, 260, 261, 262, 263, 264, 265},
                                                                     {"a", "b", "c", "d", "e", "f", "g", "h"})}}),
                            true);
  ASSERT_NE(font.font(), nullptr);
  auto print = [](TTableDumper& d) {
    d.PutGlyphField(1, "Glyph", 5, true, true);
    d.PutText("|", true);
    d.PutNameIDField(0, "Family", 1);
    d.PutGlyphField(1, "Glyph", 4, true, true);
    d.PutGlyphField(1, "Glyph", 5, false, true);
  };
  EXPECT_EQ(Printed({0}, font.font(), print), "\tGlyph:\t5|\nFamily:\t1 \"Sample\"\n\tGlyph:\t4\tGlyph:\t5");
  // The setting is global, so it goes back to false as soon as the text is captured, before
  // another test can see it.
  kolmcompare::gShowGlyphNames = true;
  std::string named = Printed({0}, font.font(), print);
  kolmcompare::gShowGlyphNames = false;
  EXPECT_EQ(named, "\tGlyph:\t5 (f U+0046\tLATIN CAPITAL LETTER F)\n|\nFamily:\t1 \"Sample\"\n"
                   "\tGlyph:\t4 (e)\n\tGlyph:\t5 (f)\n");
}

// Fixed-point values read as fontTools writes them: 16.16 and 2.14, signed, the extremes and a
// spread of others.
TEST(Printers, FixedTextAsFontToolsWritesIt) {
  if (std::system("/usr/bin/python3 -c 'import fontTools.misc.fixedTools' 2>/dev/null") != 0) {
    GTEST_SKIP() << "fontTools is not installed";
  }
  std::vector<std::pair<int32_t, int>> values;
  for (int32_t v : {0, 1, -1, 0x8000, -0x8000, 0x00058000, 0x00020106, -12 * 65536, 0x00025EB8, 0x00010000,
                    0x0000199A, 0x7FFFFFFF, INT32_MIN}) {
    values.push_back({v, 16});
  }
  for (int32_t v : {0, 1, -1, 0x4000, 0x2000, -0x4000, 0x7FFF, -0x8000, 0x2AAB, 0x3333}) values.push_back({v, 14});
  uint32_t seed = 12345;
  for (int i = 0; i < 500; ++i) {
    // The seed is fixed and unsigned arithmetic wraps, so each run tests the same values. A round
    // adds the full 32 bits as 16.16 and the upper half, as a signed 16-bit number, as 2.14.
    seed = seed * 1103515245u + 12345u;
    values.push_back({static_cast<int32_t>(seed), 16});
    values.push_back({static_cast<int16_t>(seed >> 16), 14});
  }
  std::string arguments, expected;
  for (const auto& [value, bits] : values) {
    arguments += std::to_string(value) + "," + std::to_string(bits) + " ";
    expected += kolmcompare::FixedText(value, bits) + "\n";
  }
  // All pairs travel in one argument and the script prints one line for each in the same order, so
  // the two texts can be compared whole.
  kolmtest::RunResult fontTools = kolmtest::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys\nfrom fontTools.misc.fixedTools import fixedToStr\n"
       "for pair in sys.argv[1].split():\n  value, bits = map(int, pair.split(','))\n"
       "  print(fixedToStr(value, bits))\n",
       arguments});
  ASSERT_EQ(fontTools.status, 0) << fontTools.err;
  EXPECT_EQ(expected, fontTools.out);
}

}  // namespace
