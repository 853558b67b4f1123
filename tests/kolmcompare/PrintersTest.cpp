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
    TTableDumper dumper(fonttest::HandleWith(table), out, font);
    dumper.SetTableTag(kolmtest::Tag("zzzz"));
    print(dumper);
  }
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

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

// With a font, a glyph field ends its line only under -p; a name ID field shows the name.
TEST(Printers, GlyphAndNameFieldsWithAFont) {
  std::vector<uint8_t> name = kolmtest::BigEndian().U16(0).U16(1).U16(6 + 12)
                                  .U16(1).U16(0).U16(0).U16(1).U16(6).U16(0).Bytes("Sample");
  fonttest::MemoryFont font(kolmtest::BuildSfnt({{kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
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
  };
  EXPECT_EQ(Printed({0}, font.font(), print), "\tGlyph:\t5|\nFamily:\t1 \"Sample\"\n");
  kolmcompare::gShowGlyphNames = true;
  std::string named = Printed({0}, font.font(), print);
  kolmcompare::gShowGlyphNames = false;
  EXPECT_EQ(named.substr(0, named.find('|')), "\tGlyph:\t5 (f U+FFFF)\n")
      << named;
}

}  // namespace
