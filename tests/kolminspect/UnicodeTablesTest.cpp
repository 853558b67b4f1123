// The built-in Unicode 3.2 tables: their sizes, telling entries, and that the committed source is
// what its script writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "UnicodeTables.h"

namespace kolminspect {
namespace {

// Checks the built-in Unicode tables by walking them from the first entry to an end marker, which
// is kTableEnd or, for the named decompositions, a null name. The small lookup functions gather
// what a table holds for one character, and the tests compare that with known entries and with the
// expected table sizes. The last test runs the generating script again and compares its output
// with the committed source, so a change to a table has to be made through the script and the
// expected sizes updated with it.
template <typename Entry, typename IsEnd>
size_t CountUntil(const Entry* table, IsEnd isEnd) {
  // The end marker is not counted; a table without one would be read past its end.
  size_t n = 0;
  while (!isEnd(table[n])) ++n;
  return n;
}

size_t CountValues(const uint32_t* table) {
  return CountUntil(table, [](uint32_t v) { return v == kTableEnd; });
}

bool Holds(const uint32_t* table, uint32_t value) {
  for (const uint32_t* v = table; *v != kTableEnd; ++v) {
    if (*v == value) return true;
  }
  return false;
}

// Taking the array by reference keeps its length, so the loop also stops when all kMaxPieces
// places are used and no kNoPiece follows.
std::vector<uint16_t> Pieces(const uint16_t (&pieces)[kMaxPieces]) {
  std::vector<uint16_t> out;
  for (uint16_t p : pieces) {
    if (p == kNoPiece) break;
    out.push_back(p);
  }
  return out;
}

// Collects every entry of the character, so a duplicate would show up as a second element, and an
// empty result means that the table has none.
std::vector<std::vector<uint16_t>> CanonicalOf(uint32_t character) {
  std::vector<std::vector<uint16_t>> out;
  for (const auto* e = kCanonicalDecompositions; e->character != kTableEnd; ++e) {
    if (e->character == character) out.push_back(Pieces(e->pieces));
  }
  return out;
}

std::string NameOf(uint32_t character) {
  for (const auto* e = kUnicodeGlyphNames; e->character != kTableEnd; ++e) {
    if (e->character == character) return e->name;
  }
  return "";
}

// Looks at both columns, because a character may stand on either side of a pair. A partner is
// returned once for each entry that links the two.
std::vector<uint32_t> ClonePartners(uint32_t character) {
  std::vector<uint32_t> out;
  for (const auto* e = kClonePairs; e->first != kTableEnd; ++e) {
    if (e->first == character) out.push_back(e->second);
    if (e->second == character) out.push_back(e->first);
  }
  return out;
}

TEST(UnicodeTables, HoldTheirSizes) {
  EXPECT_EQ(CountUntil(kCombiningClasses, [](auto& e) { return e.character == kTableEnd; }), 327u);
  EXPECT_EQ(CountUntil(kCanonicalDecompositions, [](auto& e) { return e.character == kTableEnd; }),
            1002u);
  EXPECT_EQ(CountUntil(kNamedDecompositions, [](auto& e) { return e.name == nullptr; }), 51u);
  EXPECT_EQ(CountUntil(kUnicodeGlyphNames, [](auto& e) { return e.character == kTableEnd; }),
            3653u);
  EXPECT_EQ(CountUntil(kMirrorPairs, [](auto& e) { return e.character == kTableEnd; }), 318u);
  EXPECT_EQ(CountValues(kUnpairedMirrored), 174u);
  EXPECT_EQ(CountValues(kRightToLeft), 1044u);
  EXPECT_EQ(CountUntil(kClonePairs, [](auto& e) { return e.first == kTableEnd; }), 2436u);
}

TEST(UnicodeTables, CombiningClasses) {
  const struct {
    uint32_t character;
    uint16_t combiningClass;
  } cases[] = {{0x0000, 0},  {0x0041, 0}, {0x0300, 230},  {0x0316, 220}, {0x0334, 1},
               {0x05B0, 10}, {0x094D, 9}, {0x1D16D, 226}, {0x1D245, 0},  {0x10FFFF, 0}};
  for (const auto& c : cases) {
    // Class 0 is the answer for ordinary characters such as U+0041, and for U+10FFFF at the top of
    // the range.
    EXPECT_EQ(CombiningClassOf(c.character), c.combiningClass) << std::hex << c.character;
  }
}

TEST(UnicodeTables, CanonicalDecompositionsAreOneLevelTwoCharacterMappings) {
  using P = std::vector<std::vector<uint16_t>>;
  // One level only: U+01D5 gives U+00DC and U+0304, and U+00DC is not split further into U and a
  // diaeresis.
  EXPECT_EQ(CanonicalOf(0x01D5), (P{{0x00DC, 0x0304}}));
  EXPECT_EQ(CanonicalOf(0x00C5), (P{{0x0041, 0x030A}}));
  EXPECT_EQ(CanonicalOf(0x01FA), (P{{0x00C5, 0x0301}}));
  EXPECT_EQ(CanonicalOf(0x0344), (P{{0x0308, 0x0301}}));
  // Pieces are 16-bit units, so two characters beyond the BMP take four of them: D834 DD58 is
  // U+1D158 and D834 DD65 is U+1D165.
  EXPECT_EQ(CanonicalOf(0x1D15F), (P{{0xD834, 0xDD58, 0xD834, 0xDD65}}));
  EXPECT_EQ(CanonicalOf(0x212B), P{});  // a singleton: it shares U+00C5's glyph instead
  EXPECT_EQ(CanonicalOf(0xAC00), P{});  // Hangul syllables are computed
}

TEST(UnicodeTables, NamedDecompositionsCountEveryEntryOfAName) {
  std::vector<std::vector<uint16_t>> uhornbreve;
  // A name can have several entries, here one from plain U and one from U+01AF, so the loop goes
  // on after a match and keeps table order.
  for (const auto* e = kNamedDecompositions; e->name != nullptr; ++e) {
    if (std::string(e->name) == "Uhornbreve") uhornbreve.push_back(Pieces(e->pieces));
  }
  EXPECT_EQ(uhornbreve,
            (std::vector<std::vector<uint16_t>>{{0x0055, 0x031B, 0x0306}, {0x01AF, 0x0306}}));
}

TEST(UnicodeTables, GlyphNames) {
  const struct {
    uint32_t character;
    const char* name;
  } cases[] = {{0x0000, ".null"},      {0x0002, "controlSOT"}, {0x00A0, "nonbreakingspace"},
               {0x00AD, "softhyphen"}, {0x0110, "Dcroat"},     {0x0410, "Acyrillic"},
               {0x0200, "Adblgrave"},  {0x020C, "Odblgrave"},  {0x0262, "Gsmall"},
               {0x22A5, "orthogonal"}, {0x2603, "snowman"},    {0x2701, "a1"},
               {0x2703, "a202"},       {0x261B, "a11"},        {0x2713, "checkmark"},
               {0x0218, ""},           {0xF6BE, ""},           {0x2500, ""}};
  // An empty name in the cases means that the character must have no entry.
  for (const auto& c : cases) EXPECT_EQ(NameOf(c.character), c.name) << std::hex << c.character;
}

TEST(UnicodeTables, MirrorsAndDirections) {
  // Returns kTableEnd when there is no mirror. Pairs are stored in both directions, so U+2A2D and
  // U+2A2E must each lead to the other.
  auto mirrorOf = [](uint32_t character) {
    for (const auto* e = kMirrorPairs; e->character != kTableEnd; ++e) {
      if (e->character == character) return e->mirror;
    }
    return kTableEnd;
  };
  EXPECT_EQ(mirrorOf(0x2A2D), 0x2A2Eu);
  EXPECT_EQ(mirrorOf(0x2A2E), 0x2A2Du);
  EXPECT_EQ(mirrorOf(0x2A85), kTableEnd);  // paired only after Unicode 3.2
  EXPECT_TRUE(Holds(kUnpairedMirrored, 0x2211));
  EXPECT_FALSE(Holds(kUnpairedMirrored, 0x0028));
  for (uint32_t c : {0x05BEu, 0x200Fu, 0xFDF2u}) EXPECT_TRUE(Holds(kRightToLeft, c)) << c;
  // U+0660 is an Arabic-Indic digit, which Unicode gives a number class and not a right-to-left
  // one.
  EXPECT_FALSE(Holds(kRightToLeft, 0x0660));
}

TEST(UnicodeTables, ClonePairs) {
  // The partner appears twice because two entries link these characters.
  EXPECT_EQ(ClonePartners(0x2F800), (std::vector<uint32_t>{0x4E3D, 0x4E3D}));
  EXPECT_EQ(ClonePartners(0xF800), std::vector<uint32_t>{});
  EXPECT_EQ(ClonePartners(0x212B), (std::vector<uint32_t>{0x00C5, 0x00C5}));
  EXPECT_EQ(ClonePartners(0x0340), std::vector<uint32_t>{});  // a combining mark
}

// Binary mode keeps the comparison byte for byte. A file that cannot be opened reads as empty
// text.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(UnicodeTables, TheScriptRegeneratesTheCommittedSource) {
  const std::filesystem::path top = std::filesystem::path(KOLM_TEST_DATA_DIR) / ".." / "..";
  if (std::system("/usr/bin/python3 -c 'import fontTools.agl' 2>/dev/null") != 0 ||
      !std::filesystem::exists("/usr/share/unicode/BidiMirroring.txt")) {
    GTEST_SKIP() << "the generator's inputs are not installed";
  }
  // The script writes into the build folder, so the committed source is left untouched.
  const std::filesystem::path out =
      std::filesystem::path(KOLM_BINARY_DIR) / "UnicodeTables.regenerated.cpp";
  // The single quotes keep paths with spaces whole in the shell.
  std::string command = "/usr/bin/python3 '" +
                        (top / "scripts/make-inspect-unicode-tables.py").string() + "' '" +
                        out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Compared inside EXPECT_TRUE so that a mismatch does not print both files in full.
  EXPECT_TRUE(ReadFile(out) == ReadFile(top / "kolminspect/Sources/UnicodeTables.cpp"));
  std::filesystem::remove(out);
}

}  // namespace
}  // namespace kolminspect
