// The ligature list compiler on sets of ligatures that share their beginnings (one the start of
// another, several after one prefix): HarfBuzz shapes every run of the compiled table as the
// longest-match ligation does, and the reader of ligature actions that checks each table before
// it is written refuses an action that reads outside its tables.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BuildMorxTables/MorxEmitter.h"
#include "LigatureSets.h"
#include "MorphCompilerFixture.h"

using namespace morxfixture;
using namespace ligaturesets;

namespace {

constexpr uint16_t kLastGlyph = kFirstLigature + 20;

// Compiles the set into a fresh fixture font and shapes each run; false after a failed compile.
void ExpectLongestMatch(const LigatureSet& set, const std::vector<Glyphs>& runs, bool smallest) {
  Font font(Tables({PrivateUseCmap(kLastGlyph)}));
  const std::string mif =
      HeaderText{"Ligatures", 1, "Common Ligatures", 2}.Text("LigatureList") +
      LigatureListEntries(set);
  Compiled result = Compile(font, mif, smallest);
  ASSERT_EQ(result.code, 0) << Describe(set) << (result.errors.empty() ? "" : result.errors[0]);
  const Bytes saved = font.Save();
  for (const Glyphs& run : runs)
    EXPECT_EQ(Shape(saved, RunText(run)), LongestMatchLigation(set, run))
        << Describe(set) << "| run " << Describe(run);
}

// meem meem, meem alef and meem meem yeh: three meem make the first ligature and a meem.
TEST(LigatureListSets, AShortLigatureInsideALongerOneDoesNotMixWithAnother) {
  const uint16_t meem = 1, alef = 2, yeh = 3;
  const LigatureSet set{{{{meem, meem}, 100}, {{meem, alef}, 101}, {{meem, meem, yeh}, 102}}, {}};
  for (bool smallest : {true, false})
    ExpectLongestMatch(set,
                       {{meem, meem, meem}, {meem, meem, alef}, {meem, meem, yeh},
                        {meem, alef, meem, meem}, {meem, meem, meem, yeh}, {meem, meem, meem, meem}},
                       smallest);
}

TEST(LigatureListSets, RandomSetsShapeAsTheLongestMatch) {
  std::mt19937 random(89);
  for (int n = 0; n < 60; ++n) {
    const LigatureSet set = RandomLigatureSet(random, 2 + random() % 12);
    std::vector<Glyphs> runs;
    for (int r = 0; r < 40; ++r) runs.push_back(RandomRun(random, 12));
    ExpectLongestMatch(set, runs, n % 2 == 0);
    if (HasFailure()) return;
  }
}

// The reader the compiler checks its tables with, on a table of one two-component ligature:
// component values 0 for the trigger, then the ligature's index 0.
TEST(LigatureListSets, ActionsOutsideTheirTablesAreRefused) {
  using kolm::morx::ReadLigatureActions;
  const std::vector<uint16_t> components = {0, 0};
  const std::vector<uint16_t> ligatures = {42};
  // Trigger glyph 7 reads component 0 (offset -7), the first component glyph 5 reads 1 (offset -4).
  const uint32_t toTrigger = uint32_t(-7) & kolm::morph::kActionOffsetMask;
  const uint32_t toFirst = (uint32_t(-4) & kolm::morph::kActionOffsetMask) | kolm::morph::kActionLast;
  uint16_t formed = 0;
  EXPECT_TRUE(ReadLigatureActions({toTrigger, toFirst}, components, ligatures, 0, {5, 7}, formed));
  EXPECT_EQ(formed, 42);
  // Another glyph where the first component was reads past the component table.
  EXPECT_FALSE(ReadLigatureActions({toTrigger, toFirst}, components, ligatures, 0, {6, 7}, formed));
  // A component value past the ligature table, and an action list that pops more than was pushed.
  EXPECT_FALSE(ReadLigatureActions({toTrigger, toFirst}, {0, 1}, ligatures, 0, {5, 7}, formed));
  EXPECT_FALSE(ReadLigatureActions({toTrigger, toFirst}, components, ligatures, 0, {7}, formed));
}

}  // namespace
