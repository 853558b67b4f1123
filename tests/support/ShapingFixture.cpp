// The fonts of shapebench's tests: the ligature font's 'morx' compiled from a Morph Input File,
// the growth font's made here.
#include "ShapingFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <tuple>

#include "AatFixtures.h"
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
  // One contour, then the bounds from the origin: xMin and yMin are 0, xMax and yMax the width and
  // height.
  g.U16(1).U16(0).U16(0).U16(uint16_t(width)).U16(uint16_t(height));
  // The contour's last point is number 3, so it has four points; no instructions follow.
  g.U16(3).U16(0);
  // Flag 0x01 means on the curve and sets neither the short nor the repeat bits, so every delta
  // below must be a full 16-bit word.
  for (int i = 0; i < 4; ++i) g.U8(0x01);
  // Deltas, not positions: with the y row the points are (0,0), (0,height), (width,height) and
  // (width,0).
  for (int16_t dx : {int16_t(0), int16_t(0), width, int16_t(0)}) g.U16(uint16_t(dx));
  for (int16_t dy : {int16_t(0), height, int16_t(0), int16_t(-height)}) g.U16(uint16_t(dy));
  return g;
}

// The boxes font's tables under the names given, without 'morx'; the 'cmap' maps the extra
// characters too.
std::vector<kolmtest::SfntTable> BoxTables(const std::string& family, const std::string& postScriptName,
                                           const std::vector<std::pair<uint16_t, uint16_t>>& extra = {},
                                           const std::vector<std::pair<uint16_t, std::string>>& extraNames = {}) {
  std::vector<std::vector<uint8_t>> glyphs;
  // A height of 0 gives empty bytes, so glyphs 0 and 4 take no room in 'glyf'.
  for (size_t g = 0; g < std::size(kAdvances); ++g)
    glyphs.push_back(kBoxHeights[g] ? Box(int16_t(kAdvances[g]), int16_t(kBoxHeights[g])) : std::vector<uint8_t>());
  std::vector<uint8_t> glyf;
  BigEndian loca;
  // Each box is 34 bytes, so the offsets come out as 0, 0, 34, 68, 102; equal neighbours mean a
  // glyph without an outline.
  for (const auto& g : glyphs) {
    loca.U32(uint32_t(glyf.size()));
    glyf.insert(glyf.end(), g.begin(), g.end());
  }
  // One entry more than there are glyphs: a glyph's length is the next offset minus its own, so
  // the last glyph needs this end mark.
  loca.U32(uint32_t(glyf.size()));
  std::vector<uint8_t> head = kolmtest::HeadTable(kUnitsPerEm);
  // This is the low byte of indexToLocFormat; it must agree with the U32 entries written above.
  head[51] = 1;  // long 'loca' offsets
  BigEndian hhea;
  hhea.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(1600).U16(0).U16(0).U16(1600);
  // The last value is the number of full metrics, one per glyph, which is what 'hmtx' holds below.
  hhea.U16(1).U16(0).U16(0).Zeros(8).U16(0).U16(uint16_t(glyphs.size()));
  BigEndian hmtx;
  // The left side bearing of 0 matches the boxes' xMin.
  for (uint16_t advance : kAdvances) hmtx.U16(advance).U16(0);
  std::vector<kolmtest::NameRecord> names;
  std::vector<std::pair<uint16_t, std::string>> ids = {{1, family}, {2, "Regular"}, {4, family}, {6, postScriptName}};
  ids.insert(ids.end(), extraNames.begin(), extraNames.end());
  // Every name goes in twice, as Macintosh Roman bytes and as Windows US English UTF-16.
  for (const auto& [id, text] : ids) {
    names.push_back({1, 0, 0, id, text});
    names.push_back({3, 1, 0x409, id, kolmtest::UTF16(text)});
  }
  // The loop alternates the two platforms, but a 'name' table must be ordered by platform,
  // encoding, language and name ID.
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
    return std::tie(a.platform, a.encoding, a.language, a.nameID) <
           std::tie(b.platform, b.encoding, b.language, b.nameID);
  });
  std::vector<std::pair<uint16_t, uint16_t>> characters = {{' ', kSpace}, {'f', kF}, {'i', kI}};
  characters.insert(characters.end(), extra.begin(), extra.end());
  // The tables stand in tag order already. In 'post', indices 0 and 3 are the standard names
  // .notdef and space, and 258 to 260 pick f, i and fi from the list that follows.
  return {
      {Tag("cmap"), postfixture::Cmap({{0, 3, postfixture::Format4(characters)}})},
      {Tag("glyf"), glyf},
      {Tag("head"), head},
      {Tag("hhea"), hhea},
      {Tag("hmtx"), hmtx},
      {Tag("loca"), loca},
      {Tag("maxp"), kolmtest::MaxpTable(uint16_t(glyphs.size()))},
      {Tag("name"), kolmtest::NameTable(names)},
      {Tag("post"), postfixture::Post2({0, 258, 259, 260, 3}, {"f", "i", "fi"})},
  };
}

// A 'morx' of kGrowthSubtables insertion subtables that each put nine more f after every f.
std::vector<uint8_t> GrowthMorx() {
  BigEndian body;
  // The offsets count from the start of this body: 8 bytes of lookup at 20, two rows of five
  // classes at 28, two 8-byte entries at 48 and the glyph list at 64. Any change in a part's size
  // moves those after it.
  body.U32(5).U32(20).U32(28).U32(48).U32(64);          // classes, class lookup, states, entries, glyphs
  // A format 8 lookup covering one glyph. Classes 0 to 3 are predefined, so 4 is the first one
  // free.
  body.U16(8).U16(kF).U16(1).U16(4);                     // f is class 4
  // The start-of-text and start-of-line states behave alike: class 4 takes entry 1, the other
  // classes entry 0.
  for (int row = 0; row < 2; ++row) body.U16(0).U16(0).U16(0).U16(0).U16(1);
  body.U16(0).U16(0).U16(0xFFFF).U16(0xFFFF);            // nothing
  // The count for the current glyph sits in bits 5 to 9, and the insert-before bit stays clear.
  // Index 0 is the start of the glyph list; 0xFFFF means nothing goes in at the mark.
  body.U16(0).U16(9 << 5).U16(0).U16(0xFFFF);            // nine glyphs after the current one
  for (int i = 0; i < 9; ++i) body.U16(kF);
  const std::vector<uint8_t>& bytes = body.bytes();
  BigEndian morx;
  morx.U16(2).U16(0).U32(1);
  // The chain's length covers its 16-byte header and all subtables: the body is 82 bytes, so 16 +
  // 8 * (12 + 82) = 768. Its default flags, 1, match the subtables' flags, so all are on.
  morx.U32(1).U32(uint32_t(16 + kGrowthSubtables * (12 + bytes.size()))).U32(0).U32(kGrowthSubtables);
  for (int i = 0; i < kGrowthSubtables; ++i) {
    // Coverage 5 is the insertion type with no direction bits set.
    morx.U32(uint32_t(12 + bytes.size())).U32(5).U32(1);
    morx.Bytes(std::string(bytes.begin(), bytes.end()));
  }
  return morx;
}

// Compiles the ligature fi of f i, with its 'feat', into the font.
void CompileLigature(morxfixture::Font& font) {
  const morxfixture::Compiled compiled = morxfixture::Compile(
      font, morxfixture::HeaderText{"Ligatures", 1, "Common Ligatures", 2}.Text("LigatureList") +
                "List\n\tfi\tf i\n");
  // A failed expectation marks the test as failed and prints the progress text, but the caller
  // still goes on with the font.
  EXPECT_EQ(compiled.code, 0) << compiled.progress;
}

}  // namespace

std::vector<uint8_t> LigatureFont() { return LigatureFont("Bench Ligatures", kPostScriptName, {}); }

std::vector<uint8_t> LigatureFont(const std::string& family, const std::string& postScriptName,
                                  const std::vector<std::pair<uint16_t, uint16_t>>& extraCharacters) {
  morxfixture::Font font(BoxTables(family, postScriptName, extraCharacters));
  CompileLigature(font);
  return font.Save();
}

std::vector<uint8_t> DamagedFeatFont(size_t featBytesCut) {
  morxfixture::Font font(BoxTables("Bench Damaged Feat", kDamagedFeatPostScriptName));
  CompileLigature(font);
  std::vector<kolmtest::SfntTable> tables;
  for (auto [tag, bytes] : font.AllTables()) {
    // The min keeps the unsigned subtraction from wrapping: a cut larger than the table leaves it
    // empty. The loop variables are copies, so the shortened bytes reach the result only through
    // the push below.
    if (tag == Tag("feat")) bytes.resize(bytes.size() - std::min(featBytesCut, bytes.size()));
    tables.push_back({tag, bytes});
  }
  // Building anew gives a directory with the cut length and matching checksums, so the damage
  // stays inside 'feat'.
  return kolmtest::BuildSfnt(tables);
}

std::vector<uint8_t> RequiredLigatureOffFont() {
  morxfixture::Font font(BoxTables("Bench Required Off", kRequiredOffPostScriptName, {},
                                   {{kRequiredNames, "Ligatures"},
                                    {kRequiredNames + 1, "Required Ligatures On"},
                                    {kRequiredNames + 2, "Required Ligatures Off"}}));
  morxfixture::HeaderText header{"Ligatures", 1, "Required Ligatures On", 0};
  // Keeps the setting out of the chain's defaults, so that the chain agrees with the 'feat'
  // written below.
  header.isDefault = false;
  const morxfixture::Compiled compiled = morxfixture::Compile(font, header.Text("LigatureList") + "List\n\tfi\tf i\n");
  EXPECT_EQ(compiled.code, 0) << compiled.progress;
  std::vector<kolmtest::SfntTable> tables;
  for (auto [tag, bytes] : font.AllTables()) {
    if (tag == Tag("feat")) {
      // Takes the place of the compiled 'feat'. The low byte of 0xC001 is an index into the
      // settings, here 1, which is selector 1 with name 302; the name IDs must be those given to
      // BoxTables above.
      bytes = kolmtest::FeatureNameTable({{1, 0xC001, kRequiredNames,
                                           {{0, int16_t(kRequiredNames + 1)}, {1, int16_t(kRequiredNames + 2)}}}});
    }
    tables.push_back({tag, bytes});
  }
  return kolmtest::BuildSfnt(tables);
}

std::vector<uint8_t> OutOfOrderCmapFont() {
  std::vector<kolmtest::SfntTable> tables = BoxTables("Bench Out Of Order", kOutOfOrderPostScriptName);
  // Only the order of the segments differs from a sound table: their end codes run 102, 32, 105
  // where format 4 wants them ascending.
  for (kolmtest::SfntTable& table : tables) {
    if (table.tag == Tag("cmap"))
      table.bytes = postfixture::Cmap({{0, 3, postfixture::Format4Segments({{'f', 'f', kF}, {' ', ' ', kSpace}, {'i', 'i', kI}})}});
  }
  return kolmtest::BuildSfnt(tables);
}

std::vector<uint8_t> GrowthFont() {
  std::vector<kolmtest::SfntTable> tables = BoxTables("Bench Growth", kGrowthPostScriptName);
  tables.push_back({Tag("morx"), GrowthMorx()});
  // BuildSfnt keeps the order given, so the appended 'morx' has to be moved between 'maxp' and
  // 'name'.
  std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  return kolmtest::BuildSfnt(tables);
}

}  // namespace shapingfixture
