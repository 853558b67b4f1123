// Every framework reader and every kolmxml dump over fonts damaged on purpose: cut short,
// directory and table fields at extremes, tables swapped. Each case must end with a clear error
// or well-formed XML, never a crash, a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AatFixtures.h"
#include "SbitFixtures.h"
#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"
#include "KolmXmlSettings.h"
#include "MetamorphosisFixtures.h"
#include "SfntBuilder.h"

namespace {

using hostile::DamagedFont;

// Small fonts take the dense damage; the larger ones bring more table kinds ('cmap' formats,
// 'name' encodings, variations, AAT tables).
const char* const kSmallFonts[] = {"TestGLYFOne.ttf", "aat-feat.ttf", "TestKERNOne.otf"};
const char* const kWiderFonts[] = {"TestCMAP14.otf", "TestCMAPMacTurkish.ttf", "TestMORXTwo.ttf"};
// More table kinds again, cut short only.
const char* const kMoreFonts[] = {"TestAVAR.ttf", "TestGVARFour.ttf", "TestCVARGVAROne.ttf", "TRAK.ttf",
                                  "prop-sample.ttf"};

std::vector<uint32_t> SoundTags(const std::vector<uint8_t>& font) {
  std::vector<uint32_t> tags;
  for (const hostile::DirectoryEntry& entry : hostile::ReadDirectory(font)) tags.push_back(entry.tag);
  return tags;
}

void CheckAll(const std::string& name, const std::vector<uint8_t>& font,
              const std::vector<DamagedFont>& cases) {
  ASSERT_FALSE(cases.empty()) << name;
  const std::vector<uint32_t> tags = SoundTags(font);
  for (size_t i = 0; i < cases.size(); ++i) {
    hostile::CheckDamagedFont(name, cases[i], tags, i);
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

TEST(DamagedFonts, CutShortAtManyLengths) {
  for (const char* name : kSmallFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 300, 7)));
  }
}

TEST(DamagedFonts, CutShortWithTheDirectoryFitted) {
  for (const char* name : kSmallFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, 19), true));
  }
  for (const char* name : kWiderFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    size_t step = font.size() / 16 + 1;
    CheckAll(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, step), true));
  }
  for (const char* name : kWiderFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    size_t step = font.size() / 24 + 1;
    CheckAll(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 16, step)));
  }
  for (const char* name : kMoreFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    size_t step = font.size() / 24 + 1;
    CheckAll(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 16, step)));
  }
}

TEST(DamagedFonts, DirectoryFieldsAtExtremes) {
  for (const char* name : kSmallFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::DirectoryExtremes(font));
  }
  for (const char* name : kWiderFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::DirectoryExtremes(font));
  }
}

TEST(DamagedFonts, TableLengthsCutShort) {
  for (const char* name : kSmallFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::TableLengthCuts(font));
  }
  for (const char* name : kWiderFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::TableLengthCuts(font));
  }
}

TEST(DamagedFonts, TableFieldsAtExtremes) {
  std::vector<uint8_t> font = hostile::TestFont("TestGLYFOne.ttf");
  CheckAll("TestGLYFOne.ttf", font, hostile::TableFieldExtremes(font, 32));
}

// Every field of one table of a font at extreme values.
void CheckTableFieldExtremes(const std::string& name, const std::vector<uint8_t>& font,
                             uint32_t tag) {
  std::vector<DamagedFont> cases;
  for (DamagedFont& damaged : hostile::TableFieldExtremes(font, 96)) {
    if (damaged.targets == std::vector<uint32_t>{tag}) cases.push_back(std::move(damaged));
  }
  CheckAll(name, font, cases);
}

void CheckTableFieldExtremes(const char* name, uint32_t tag) {
  CheckTableFieldExtremes(name, hostile::TestFont(name), tag);
}

// The glyph-information table, reached through the dump dispatch: cut short anywhere, its
// length cut in the directory, and its header and first records at extreme values.
TEST(DamagedFonts, GlyphInfoTable) {
  const uint32_t zapf = kolmtest::Tag("Zapf");
  std::vector<uint8_t> font =
      kolmtest::BuildSfnt({{kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
                           {kolmtest::Tag("maxp"), kolmtest::MaxpTable(10)},
                           {zapf, kolmtest::SmallZapfTable()}});
  std::vector<DamagedFont> cases = hostile::TableLengthCuts(font);
  for (DamagedFont& damaged : hostile::TableFieldExtremes(font, 96)) {
    if (damaged.targets == std::vector<uint32_t>{zapf}) cases.push_back(std::move(damaged));
  }
  CheckAll("built 'Zapf'", font, cases);
}

// The variation tables (and 'gasp') field by field: packed runs, counts, offsets and
// flags all take extreme values somewhere.
TEST(DamagedFonts, VariationTablesAtExtremes) {
  CheckTableFieldExtremes("TestGVARFour.ttf", kolm::tag::gvar);
  CheckTableFieldExtremes("TestCVARGVAROne.ttf", kolm::tag::cvar);
  CheckTableFieldExtremes("TestGVARFour.ttf", kolm::tag::fvar);
  CheckTableFieldExtremes("TestAVAR.ttf", kolm::tag::avar);
  CheckTableFieldExtremes("TestAVAR.ttf", kolm::tag::gasp);
}

// The AAT tables with their own documents: counts and offsets past the table.
TEST(DamagedFonts, AATTablesAtExtremes) {
  CheckTableFieldExtremes("aat-feat.ttf", kolm::tag::feat);
  CheckTableFieldExtremes("prop-sample.ttf", kolm::tag::prop);
  CheckTableFieldExtremes("prop-sample.ttf", kolm::tag::kern);
  CheckTableFieldExtremes("TestKERNOne.otf", kolm::tag::kern);
  for (auto [tag, table] : {std::pair{kolm::tag::just, kolmtest::JustTable(48)},
                            std::pair{kolm::tag::bsln,
                                      kolmtest::BaselineTable(1, kolmtest::BaselineGlyphLookup())},
                            std::pair{kolm::tag::opbd,
                                      kolmtest::OpticalBoundsTable(0, {{2, -20, 0, 5, 0}, {6, 0, 3, 0, -1}})}}) {
    std::vector<uint8_t> font = kolmtest::BuildSfnt(
        {{kolm::tag::head, kolmtest::HeadTable(1000)},
         {kolm::tag::maxp, kolmtest::MaxpTable(10)},
         {kolm::tag::post, kolmtest::BigEndian().U32(0x00030000).Zeros(28)},
         {tag, table}});
    CheckTableFieldExtremes("AAT fixture", font, tag);
  }
}

// The cases that damage the bitmap tables (or the font as a whole).
std::vector<DamagedFont> BitmapDamage(std::vector<DamagedFont> cases) {
  const uint32_t kBitmapTags[] = {0x626C6F63, 0x62646174, 0x45424C43, 0x45424454};
  std::erase_if(cases, [&](const DamagedFont& c) {
    return std::any_of(c.targets.begin(), c.targets.end(), [&](uint32_t tag) {
      return std::find(std::begin(kBitmapTags), std::end(kBitmapTags), tag) == std::end(kBitmapTags);
    });
  });
  return cases;
}

// Bitmap tables of every index and image format, under both pairs of tags.
TEST(DamagedFonts, BitmapTables) {
  for (bool openType : {false, true}) {
    const std::vector<uint8_t> font = sbittest::BitmapFont(14, sbittest::EveryFormat(), openType);
    const std::string name = openType ? "'EBLC' fixture" : "'bloc' fixture";
    CheckAll(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, 7), true));
    CheckAll(name, font, BitmapDamage(hostile::TableLengthCuts(font)));
    CheckAll(name, font, BitmapDamage(hostile::TableFieldExtremes(font, 96)));
  }
}

// The generated strike of -B renders every glyph of a damaged font: each case dumps only that.
TEST(DamagedFonts, GeneratedBitmapStrike) {
  const std::vector<uint8_t> font = hostile::TestFont("TestGLYFOne.ttf");
  std::vector<DamagedFont> cases = hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, 11), true);
  for (DamagedFont& damaged : hostile::TableFieldExtremes(font, 64)) cases.push_back(std::move(damaged));
  for (DamagedFont& damaged : cases) damaged.targets = {kolm::tag::SBIT};
  const int16_t size = gBitmapSize;
  gBitmapSize = 12;
  CheckAll("TestGLYFOne.ttf -B 12", font, cases);
  gBitmapSize = size;
}

TEST(DamagedFonts, TablesSwapped) {
  for (const char* name : {"TestGLYFOne.ttf", "TestCMAP14.otf", "TestMORXTwo.ttf"}) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckAll(name, font, hostile::SwappedTables(font));
  }
}

// Fixtures with every kind of 'morx' and 'mort' subtable: each 16- and 32-bit field of the
// tables at its extremes (lengths, counts, offsets, state and entry indices), and the tables cut
// short.
TEST(DamagedFonts, MetamorphosisTablesDamaged) {
  for (bool extended : {true, false}) {
    const uint32_t tag = extended ? kolmtest::Tag("morx") : kolmtest::Tag("mort");
    const std::vector<uint8_t> font = kolmtest::FixtureFont(tag, kolmtest::FixtureMetamorphosis(extended).table);
    std::vector<DamagedFont> cases = hostile::TableFieldExtremes(font, 1024);
    const std::vector<DamagedFont> cuts = hostile::TableLengthCuts(font);
    cases.insert(cases.end(), cuts.begin(), cuts.end());
    std::erase_if(cases, [tag](const DamagedFont& damaged) { return damaged.targets != std::vector{tag}; });
    CheckAll(hostile::TagText(tag) + " fixture", font, cases);
  }
}

// A small font with every table the AAT routines read: 'prop' with a segment lookup, 'just' with
// a class table, an old-form 'kern' of two subtables, a control-point 'opbd', and outlines with
// their metrics for the floater search.
std::vector<uint8_t> AatFixtureFont() {
  using kolmtest::BigEndian;
  using kolmtest::Tag;
  BigEndian prop, just, kern, opbd, glyf, loca, hhea, hmtx;
  prop.U32(0x00020000).U16(1).U16(0).U16(2).U16(6).U16(2).U16(12).U16(1).U16(0);
  prop.U16(1).U16(0).U16(0x000A).U16(3).U16(2).U16(0x800B).U16(0xFFFF).U16(0xFFFF).U16(0);
  just.U32(0x00010000).U16(0).U16(10).U16(0).U16(16).U16(20).U16(0).U16(1).U16(2).U16(3).Zeros(20);
  kern.U16(0).U16(2);
  for (uint16_t coverage : {0x0001, 0x8000})
    kern.U16(0).U16(20).U16(coverage).U16(1).U16(6).U16(0).U16(0).U16(1).U16(2).U16(0xFFCE);
  opbd.U32(0x00010000).U16(1).U16(6).U16(4).U16(1).U16(4).U16(0).U16(0).U16(1).U16(26).U16(0xFFFF).U16(0);
  opbd.U16(1).U16(2).U16(3).U16(4);
  glyf.U16(1).Zeros(8).U16(0xFFFF).Zeros(8);
  loca.U16(0).U16(5).U16(5).U16(10).U16(10);
  hhea.U32(0x00010000).Zeros(30).U16(2);
  hmtx.U16(500).U16(0).U16(0).U16(0).U16(0).U16(0);
  std::vector<kolmtest::SfntTable> tables = {
      {Tag("glyf"), glyf}, {Tag("head"), kolmtest::HeadTable(1000)}, {Tag("hhea"), hhea},
      {Tag("hmtx"), hmtx}, {Tag("just"), just}, {Tag("kern"), kern}, {Tag("loca"), loca},
      {Tag("maxp"), kolmtest::MaxpTable(4)}, {Tag("opbd"), opbd}, {Tag("prop"), prop}};
  return kolmtest::BuildSfnt(tables);
}

// The AAT tables field by field at their extremes and cut short.
TEST(DamagedFonts, AatTablesDamaged) {
  const std::vector<uint8_t> font = AatFixtureFont();
  const std::vector<uint32_t> aat = {kolmtest::Tag("prop"), kolmtest::Tag("just"), kolmtest::Tag("kern"),
                                     kolmtest::Tag("opbd")};
  std::vector<DamagedFont> cases = hostile::TableFieldExtremes(font, 64);
  const std::vector<DamagedFont> cuts = hostile::TableLengthCuts(font);
  cases.insert(cases.end(), cuts.begin(), cuts.end());
  std::erase_if(cases, [&aat](const DamagedFont& damaged) {
    return damaged.targets.size() != 1 || std::find(aat.begin(), aat.end(), damaged.targets[0]) == aat.end();
  });
  CheckAll("AAT fixture", font, cases);
}

}  // namespace
