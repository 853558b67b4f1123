// The ligature font of shapebench's tests, compiled from a Morph Input File.
#include "ShapingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>

#include "MorphCompilerFixture.h"
#include "PostFixture.h"
#include "SfntBuilder.h"

namespace shapingfixture {

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;

// A box from the origin: width by height, its one contour clockwise.
std::vector<uint8_t> Box(int16_t width, int16_t height) {
  BigEndian g;
  g.U16(1).U16(0).U16(0).U16(uint16_t(width)).U16(uint16_t(height));
  g.U16(3).U16(0);
  for (int i = 0; i < 4; ++i) g.U8(0x01);
  for (int16_t dx : {int16_t(0), int16_t(0), width, int16_t(0)}) g.U16(uint16_t(dx));
  for (int16_t dy : {int16_t(0), height, int16_t(0), int16_t(-height)}) g.U16(uint16_t(dy));
  return g;
}

}  // namespace

std::vector<uint8_t> LigatureFont() {
  const std::vector<std::vector<uint8_t>> glyphs = {
      {}, Box(1000, 700), Box(600, 500), Box(1600, 700), {}};
  std::vector<uint8_t> glyf;
  BigEndian loca;
  for (const auto& g : glyphs) {
    loca.U32(uint32_t(glyf.size()));
    glyf.insert(glyf.end(), g.begin(), g.end());
  }
  loca.U32(uint32_t(glyf.size()));
  std::vector<uint8_t> head = kolmtest::HeadTable(kUnitsPerEm);
  head[51] = 1;  // long 'loca' offsets
  BigEndian hhea;
  hhea.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(1600).U16(0).U16(0).U16(1600);
  hhea.U16(1).U16(0).U16(0).Zeros(8).U16(0).U16(uint16_t(glyphs.size()));
  BigEndian hmtx;
  for (uint16_t advance : kAdvances) hmtx.U16(advance).U16(0);
  std::vector<kolmtest::NameRecord> names;
  for (auto [id, text] : {std::pair<uint16_t, std::string>{1, "Bench Ligatures"}, {2, "Regular"},
                          {4, "Bench Ligatures"}, {6, kPostScriptName}}) {
    names.push_back({1, 0, 0, id, text});
    names.push_back({3, 1, 0x409, id, kolmtest::UTF16(text)});
  }
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return std::tie(a.platform, a.encoding, a.language, a.nameID) <
           std::tie(b.platform, b.encoding, b.language, b.nameID);
  });
  const std::vector<kolmtest::SfntTable> tables = {
      {Tag("cmap"), postfixture::Cmap({{0, 3, postfixture::Format4({{' ', kSpace}, {'f', kF}, {'i', kI}})}})},
      {Tag("glyf"), glyf},
      {Tag("head"), head},
      {Tag("hhea"), hhea},
      {Tag("hmtx"), hmtx},
      {Tag("loca"), loca},
      {Tag("maxp"), kolmtest::MaxpTable(uint16_t(glyphs.size()))},
      {Tag("name"), kolmtest::NameTable(names)},
      {Tag("post"), postfixture::Post2({0, 258, 259, 260, 3}, {"f", "i", "fi"})},
  };
  morxfixture::Font font(tables);
  const morxfixture::Compiled compiled = morxfixture::Compile(
      font, morxfixture::HeaderText{"Ligatures", 1, "Common Ligatures", 2}.Text("LigatureList") +
                "List\n\tfi\tf i\n");
  EXPECT_EQ(compiled.code, 0) << compiled.progress;
  return font.Save();
}

}  // namespace shapingfixture
