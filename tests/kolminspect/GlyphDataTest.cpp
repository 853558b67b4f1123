// Glyph records: names, mirror glyphs, the 'prop' and 'Zapf' elements, the new-glyph list and
// glyph-name order.
#include <gtest/gtest.h>

#include <string>

#include "GlyphData.h"
#include "LogCapture.h"

namespace kolminspect {
namespace {

// Returns the element written at indent level 1 as text. Properties equal to the defaults write
// nothing, so with the default of 0 a glyph without properties yields an empty string.
std::string PropEntry(const TGlyphData& glyph, uint16_t defaults = 0) {
  inspecttest::StreamCapture out;
  glyph.WritePropEntry(nullptr, 1, out.file(), defaults);
  return out.Take();
}

TEST(TGlyphData, ANamelessGlyphIsNamedAfterItsCharacter) {
  // A null name is replaced by "uni" and the character in upper-case hex, padded to four digits
  // but not cut to them: 0x1D15E keeps its five, 0x42 below becomes 0042.
  EXPECT_EQ(TGlyphData(7, 0x1D15E, 0, nullptr, false, false).GetName(), "uni1D15E");
  TGlyphData glyph(7, 0x41, 0, "Alpha.alt", false, false);
  // Setting the character the glyph already has keeps its given name. Only a change to another
  // character, as with 0x42 next, replaces it.
  glyph.SetUnicode(0x41);
  EXPECT_EQ(glyph.GetName(), "Alpha.alt");
  glyph.SetUnicode(0x42);
  EXPECT_EQ(glyph.GetName(), "uni0042");
  // Names are not cut.
  std::string longName(200, 'x');
  glyph.SetName(longName);
  EXPECT_EQ(glyph.GetName(), longName);
}

TEST(TGlyphData, SuffixesAndPairValues) {
  TGlyphData glyph(3, 0x61, 0, "a.sc", false, false);
  EXPECT_TRUE(glyph.HasSuffix(".sc"));
  // This suffix is longer than the name, five characters against four, so the check must not start
  // before the name's beginning.
  EXPECT_FALSE(glyph.HasSuffix("xa.sc"));
  EXPECT_FALSE(glyph.HasSuffix(nullptr));
  EXPECT_EQ(glyph.GetNameWithoutSuffix(".sc"), "a");
  EXPECT_EQ(glyph.GetNameWithoutSuffix(".onum"), std::nullopt);
  // The second member of a pair is the key and the first the result: 0x61 finds 0xF0061. A
  // character without a match gives 0xFFFF.
  const PairValueEntry pairs[] = {{0xF0061, 0x61}, {0xF0062, 0x62}, {0, 0xFFFF}};
  EXPECT_EQ(glyph.FindPairValue(pairs), 0xF0061u);
  // A supplementary character does not match the key of its low 16 bits.
  EXPECT_EQ(TGlyphData(3, 0x10061, 0, "x", false, false).FindPairValue(pairs), 0xFFFFu);
}

TEST(TGlyphData, MirrorGlyphsWithinSevenGlyphsSetTheMirrorBits) {
  TGlyphData glyph(10, 0x28, 0, "parenleft", false, false);
  // The mirror is kept as a signed four-bit offset in bits 8 to 11, beside the flag 0x1000. Here
  // 11 - 10 = 1 gives 0x1100 over the 0x000B passed in; the -7 below is stored as 9, giving
  // 0x190B.
  glyph.SetPropertiesAndMirrorGlyphcode(0x000B, 11);
  EXPECT_EQ(glyph.GetProperties(), 0x110B);
  glyph.SetMirrorGlyph(3);  // -7
  EXPECT_EQ(glyph.GetProperties(), 0x190B);
  EXPECT_EQ(glyph.GetMirrorGlyph(), 3);
  inspecttest::LogCapture log(true);
  // An offset of 8 does not fit four signed bits, whose highest value is 7. Flag and offset are
  // both cleared and the rest stays, while the message shows the word as it was before, 0x190B.
  glyph.SetMirrorGlyph(18);  // 8 away: dropped
  EXPECT_EQ(glyph.GetProperties(), 0x000B);
  EXPECT_EQ(glyph.GetMirrorGlyph(), kNoGlyph);
  EXPECT_EQ(log.Take(),
            "Error in TGlyphData::SetPropertiesAndMirrorGlyphcode( 0x190B, 18 ) for glyph 10\n");
}

TEST(TGlyphData, WritePropEntry) {
  // The low five bits choose the directionality class, and class 0 is left out when the default is
  // 0 too, as the 0x8000 case shows. In 0x1F01 the offset bits F mean -1, so glyph 5 mirrors to
  // glyph 4.
  const struct {
    uint16_t properties;
    const char* attributes;
  } cases[] = {
      {0x000C, "directionalityClass=\"LRE\" "},
      {0x0011, "directionalityClass=\"NSM\" "},
      {0x8000, "floats=\"YES\" "},
      {0x6080, "hangsLeft=\"YES\" hangsRight=\"YES\" attachesRight=\"YES\" "},
      {0x1F01, "mirrors=\"YES\" mirrorGlyphRefID=\"4\" directionalityClass=\"R\" "},
  };
  for (const auto& c : cases) {
    TGlyphData glyph(5, 0x41, 0, "A&B", false, false);
    glyph.SetPropertiesAndMirrorGlyphcode(c.properties, kNoGlyph);
    // Set the mirror bits as they stand, as a font's 'prop' gives them.
    if (c.properties & 0x1000) glyph.SetMirrorGlyph(4);
    EXPECT_EQ(PropEntry(glyph),
              std::string("\t<glyphProps glyphRefID=\"5\" glyphName=\"A&amp;B\" ") + c.attributes +
                  "/>\n")
        << c.properties;
  }
  TGlyphData plain(5, 0x41, 0, "A", false, false);
  EXPECT_EQ(PropEntry(plain), "");
  plain.SetProperties(0x0002);
  EXPECT_EQ(PropEntry(plain, 0x0002), "");
}

TEST(TGlyphData, WritePropEntryTracesEveryGlyphUnderVerbose) {
  inspecttest::LogCapture log(true);
  TGlyphData glyph(5, 0x41, 0, "A", false, false);
  // The trace is logged even though the glyph has only default properties and no element is
  // written.
  EXPECT_EQ(PropEntry(glyph), "");
  EXPECT_EQ(log.Take(), "Dumping properties for glyph #5, 'A'\n");
}

TEST(TGlyphData, WriteGlyphInfo) {
  inspecttest::StreamCapture out;
  TGlyphData(9, 0x1D15E, 0, nullptr, false, false).WriteGlyphInfo(nullptr, 2, out.file());
  // The character 0xFFFF stands for none, so the whole unicodeList is left out.
  TGlyphData(9, 0xFFFF, 0, "x", false, false).WriteGlyphInfo(nullptr, 0, out.file());
  EXPECT_EQ(out.Take(),
            "\t\t<glyphInfo>\n"
            "\t\t\t<fontGlyph glyphRefID=\"9\" glyphName=\"uni1D15E\" />\n"
            "\t\t\t<unicodeList>\n"
            "\t\t\t\t<unicode value=\"U+1D15E\" />\n"
            "\t\t\t</unicodeList>\n"
            "\t\t</glyphInfo>\n"
            "<glyphInfo>\n"
            "\t<fontGlyph glyphRefID=\"9\" glyphName=\"x\" />\n"
            "</glyphInfo>\n");
}

TEST(TGlyphData, ComparesEveryFieldButThePreferredNameAndOrdersByCharacterThenGlyph) {
  TGlyphData a(1, 0x41, 0, "A", false, false);
  TGlyphData b = a;
  EXPECT_TRUE(a == b);
  b.SetCloneFlag(true);
  EXPECT_TRUE(a != b);
  // The character decides first: glyph 9 sorts before glyph 1 because 0x41 is below 0x42.
  EXPECT_TRUE(TGlyphData(9, 0x41, 0, "A", false, false) <
              TGlyphData(1, 0x42, 0, "B", false, false));
  EXPECT_TRUE(TGlyphData(1, 0x41, 0, "A", false, false) <
              TGlyphData(2, 0x41, 0, "A", false, false));
}

TEST(TGlyphData, ThePreferredNameComesFromTheDatabaseWhenItHasOne) {
  TGlyphData aring(4, 0x00C5, 0, "mine", false, false);
  EXPECT_EQ(aring.GetPreferredName(), "Aring");
  // U+E123 is a private-use character, so the glyph's own name is the fallback.
  TGlyphData unnamed(4, 0xE123, 0, "mine", false, false);
  EXPECT_EQ(unnamed.GetPreferredName(), "mine");
}

TEST(TGlyphDataArray, AddsOnlyWithTheNewGlyphSwitchInOrder) {
  inspecttest::LogCapture settings;
  TGlyphDataArray list;
  gSettings.newGlyphs = false;
  list.Add(TGlyphData(1, 0x41, 0, nullptr, true, false));
  EXPECT_EQ(list.GetCount(), 0u);
  gSettings.newGlyphs = true;
  list.Add(TGlyphData(2, 0x42, 0, nullptr, true, false));
  list.Add(TGlyphData(1, 0x41, 0, nullptr, true, false));
  list.Add(TGlyphData(3, 0x41, 0, nullptr, false, true));
  // A duplicate is kept, not merged. The order becomes 0x41 with glyphs 1, 1 and 3, then 0x42 with
  // glyph 2.
  list.Add(TGlyphData(1, 0x41, 0, nullptr, true, false));
  ASSERT_EQ(list.GetCount(), 4u);
  EXPECT_EQ(list[0].GetGlyph(), 1);
  EXPECT_EQ(list[2].GetGlyph(), 3);
  EXPECT_EQ(list[3].GetUnicode(), 0x42u);
  list.SetEntryName(3, "B.clone");
  // An index past the end is ignored when setting and yields a record with kNoGlyph when reading.
  list.SetEntryName(9, "ignored");
  EXPECT_EQ(list[3].GetName(), "B.clone");
  EXPECT_EQ(list[9].GetGlyph(), kNoGlyph);
}

TEST(TGlyphName, CompareGlyphNamesIsByteWise) {
  EXPECT_LT(CompareGlyphNames(TGlyphName(1, "B"), TGlyphName(0, "a")), 0);
  // Bytes must compare as unsigned: as a signed char, 0xE9 would be negative and sort before z.
  EXPECT_GT(CompareGlyphNames(TGlyphName(1, "a\xE9"), TGlyphName(0, "az")), 0);
  EXPECT_EQ(CompareGlyphNames(TGlyphName(1, "a"), TGlyphName(0, "a")), 0);
}

}  // namespace
}  // namespace kolminspect
