// The seed fonts, built from the test fixtures' table builders.
#include "SeedFonts.h"

#include <algorithm>

#include "AatFixtures.h"
#include "KolmTags.h"
#include "MetamorphosisFixtures.h"
#include "SbitFixtures.h"
#include "SfntBuilder.h"

namespace fuzzing {
namespace {

using kolmtest::BigEndian;
using kolmtest::SfntTable;
using Bytes = std::vector<uint8_t>;
namespace tag = kolm::tag;

// A font of glyphCount glyphs with the tables the checks of the others read ('head', 'hhea',
// 'hmtx', 'maxp', 'post' format 3 unless one is given) and the given ones, in tag order.
Bytes FontWith(uint16_t glyphCount, std::vector<SfntTable> tables) {
  BigEndian hhea, hmtx;
  hhea.U32(0x00010000).U16(800).U16(0xFF38).U16(0).U16(600).Zeros(22).U16(glyphCount);
  for (uint16_t glyph = 0; glyph < glyphCount; ++glyph) hmtx.U16(uint16_t(300 + 20 * glyph)).U16(10);
  tables.push_back({tag::head, kolmtest::HeadTable(1000)});
  tables.push_back({tag::hhea, hhea});
  tables.push_back({tag::hmtx, hmtx});
  tables.push_back({tag::maxp, kolmtest::MaxpTable(glyphCount)});
  if (std::none_of(tables.begin(), tables.end(), [](const SfntTable& t) { return t.tag == tag::post; })) {
    tables.push_back({tag::post, BigEndian().U32(0x00030000).Zeros(28)});
  }
  std::sort(tables.begin(), tables.end(), [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
  return kolmtest::BuildSfnt(tables);
}

// Two device records (12 and 16 pixels per em) of the glyphs' widths, each padded to 4 bytes.
Bytes DeviceMetrics(uint16_t glyphCount) {
  const uint32_t recordSize = (2u + glyphCount + 3u) & ~3u;
  BigEndian table;
  table.U16(0).U16(2).U32(recordSize);
  for (uint8_t ppem : {12, 16}) {
    table.U8(ppem).U8(uint8_t(ppem + glyphCount));
    for (uint16_t glyph = 0; glyph < glyphCount; ++glyph) table.U8(uint8_t(ppem / 2 + glyph));
    table.Zeros(recordSize - 2 - glyphCount);
  }
  return table;
}

// The bitmap-only form: 'bhed' in place of 'head', no outlines nor metrics.
Bytes BlocBdatBitmapFont() {
  const sbittest::BitmapTables bitmaps = sbittest::BuildBitmapTables(sbittest::EveryFormat());
  return kolmtest::BuildSfnt({{tag::bdat, bitmaps.data},
                              {tag::bhed, kolmtest::HeadTable(1000)},
                              {tag::bloc, bitmaps.location},
                              {tag::maxp, kolmtest::MaxpTable(14)}});
}

// 'fdsc' with a weight and a width, 'fmtx' naming four points, and a value 'lcar' for glyphs 2-3.
Bytes DescriptorsFont() {
  return FontWith(10, {{tag::fdsc, BigEndian().U32(0x00010000).U32(2).U32(tag::wght).U32(0x00010000)
                                       .U32(tag::wdth).U32(0x00008000)},
                       {tag::fmtx, BigEndian().U32(0x00020000).U32(1).U32(0x00010203).U32(0x04050607)},
                       {tag::lcar, BigEndian().U32(0x00010000).U16(0).U16(8).U16(2).U16(3).U16(18).U16(22)
                                       .U16(0).U16(1).U16(100).U16(2).U16(5).U16(9)}});
}

}  // namespace

Bytes MorphCompilerFont() {
  constexpr uint16_t kGlyphs = 40;
  const std::vector<std::string> names = {"a", "b", "c", "d", "f", "i", "ff", "ffi", "x", "y", "z"};
  BigEndian post;
  post.U32(0x00020000).Zeros(28).U16(kGlyphs);
  for (uint16_t glyph = 0; glyph < kGlyphs; ++glyph) {
    post.U16(glyph >= 1 && glyph <= names.size() ? uint16_t(258 + glyph - 1) : 0);
  }
  for (const std::string& name : names) post.U8(uint8_t(name.size())).Bytes(name);
  std::vector<SfntTable> tables = {
      {tag::cmap, kolmtest::Format4CmapTable({{'a', 'd', 1}, {'f', 'f', 5}, {'i', 'i', 6}})},
      {tag::name, kolmtest::NameTable({{1, 0, 0, 1, "Compiler"}, {1, 0, 0, 4, "Compiler"}})},
  };
  tables.push_back({tag::post, post});
  return FontWith(kGlyphs, tables);
}

std::vector<SeedFont> SeedFonts() {
  const uint16_t kGlyphs = 14;  // what the bitmap strikes cover, and more than the other fixtures use
  std::vector<SeedFont> fonts = {
      {"seed-bitmaps-bloc.ttf", BlocBdatBitmapFont()},
      {"seed-bitmaps-eblc.ttf", sbittest::BitmapFont(kGlyphs, sbittest::EveryFormat(), true)},
      {"seed-descriptors.ttf", DescriptorsFont()},
      {"seed-hdmx.ttf", FontWith(kGlyphs, {{tag::hdmx, DeviceMetrics(kGlyphs)}})},
      {"seed-just.ttf", FontWith(kGlyphs, {{tag::just, kolmtest::JustTable(48)}})},
      {"seed-mort.ttf", kolmtest::FixtureFont(tag::mort, kolmtest::FixtureMetamorphosis(false).table)},
      // A 'morx' font whose 'cmap' segments fall: a search by end codes cannot be made in it.
      {"seed-morx-cmap-falling.ttf",
       kolmtest::FixtureFont(tag::morx, kolmtest::FixtureMetamorphosis(true).table,
                             {{tag::cmap, kolmtest::Format4CmapTable({{'a', 'c', 4}, {'A', 'C', 1}, {' ', ' ', 7}})}})},
      {"seed-morph-compiler.ttf", MorphCompilerFont()},
      {"seed-zapf.ttf", FontWith(10, {{tag::Zapf, kolmtest::SmallZapfTable()}})},
  };
  for (uint16_t format = 0; format < 4; ++format) {
    // Formats 1 and 3 give glyphs their own baseline through a lookup.
    const Bytes lookup = format % 2 ? kolmtest::BaselineGlyphLookup() : Bytes{};
    fonts.push_back({"seed-bsln-" + std::to_string(format) + ".ttf",
                     FontWith(kGlyphs, {{tag::bsln, kolmtest::BaselineTable(format, lookup)}})});
  }
  for (uint16_t format = 0; format < 2; ++format) {
    fonts.push_back({"seed-opbd-" + std::to_string(format) + ".ttf",
                     FontWith(kGlyphs, {{tag::opbd, kolmtest::OpticalBoundsTable(
                                                         format, {{2, -20, 0, 5, 0}, {6, 0, 3, 0, -1}})}})});
  }
  std::sort(fonts.begin(), fonts.end(), [](const SeedFont& a, const SeedFont& b) { return a.name < b.name; });
  return fonts;
}

}  // namespace fuzzing
