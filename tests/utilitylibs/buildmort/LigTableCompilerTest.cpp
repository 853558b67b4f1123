// The ligature table compiler: the 'mort' it builds read by kolmxml and shaped by HarfBuzz, its
// action codes and ligature tables, its inputs and its limits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LigatureSets.h"
#include "MorphCompilerFixture.h"
#include "MortFixture.h"
#include "RunProgram.h"

namespace {

using mortfixture::Builder;
using mortfixture::Bytes;
using mortfixture::FirstSubtable;
using mortfixture::U16;
using namespace morxfixture;

LigInput Lig(uint16_t ligature, std::vector<uint16_t> components) {
  LigInput input{};
  input.componentCount = uint16_t(components.size());
  std::copy(components.begin(), components.end(), input.components);
  input.ligature = ligature;
  return input;
}

// One chain (default flags 1) holding the compiled subtable, closed.
Bytes CompileMort(Builder& b, std::vector<LigInput> inputs, std::vector<uint16_t> ignored = {}) {
  NewChain(b.context, 1, &b.usn);
  CompileLigTable(b.context, 1, uint16_t(inputs.size()), inputs.data(),
                  uint16_t(ignored.size()), ignored.data(), 0, &b.usn);
  DumpChain(b.context, &b.usn);
  return b.Table();
}

// The font with the compiled 'mort' stored by WriteMorphTable.
Bytes FontWithMort(Builder& b, std::vector<LigInput> inputs) {
  Font font;
  CompileMort(b, std::move(inputs));
  EXPECT_EQ(WriteMorphTable(font.get(), b.context, &b.usn), 1);
  EXPECT_EQ(b.code(), 0);
  return font.Save();
}

TEST(LigTableCompiler, FfiIsDumpedAndShaped) {
  Builder b;
  const Bytes font = FontWithMort(b, {Lig(kFFI, {kF, kF, kI}), Lig(kFF, {kF, kF})});
  ASSERT_EQ(b.code(), 0);
  kolmtest::ScratchDir folder;
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("f.ttf"), font));
  kolmtest::RunResult run = kolmtest::RunKolmxml(folder, {"-t", "mort", "-o", "out.xml", "f.ttf"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(kolmtest::ReadText(folder.File("out.xml")).find("</mortTable>"), std::string::npos);

  EXPECT_EQ(Shape(font, "ffi"), (std::vector<uint16_t>{kFFI}));
  EXPECT_EQ(Shape(font, "ff"), (std::vector<uint16_t>{kFF}));
  EXPECT_EQ(Shape(font, "fif"), (std::vector<uint16_t>{kF, kI, kF}));
}

TEST(LigTableCompiler, LongerLigatureTakesTheShorterOneFormedInside) {
  Builder b;
  const Bytes font = FontWithMort(b, {Lig(kX, {kB, kC}), Lig(kZ, {kA, kB, kC, kD})});
  ASSERT_EQ(b.code(), 0);
  EXPECT_EQ(Shape(font, "bc"), (std::vector<uint16_t>{kX}));
  EXPECT_EQ(Shape(font, "abcd"), (std::vector<uint16_t>{kZ}));
  EXPECT_EQ(Shape(font, "abca"), (std::vector<uint16_t>{kA, kX, kA}));
}

TEST(LigTableCompiler, LigaturesOfOneStateShareACodeAndATable) {
  Builder b;
  const Bytes mort = CompileMort(b, {Lig(kY, {kA, kC}), Lig(kX, {kA, kB})});
  ASSERT_EQ(b.code(), 0);
  const size_t h = FirstSubtable(mort) + 8;
  // Class count: 4 plus the three component glyphs.
  EXPECT_EQ(U16(mort, h), 7);
  const uint16_t actions = U16(mort, h + 8), components = U16(mort, h + 10);
  const uint16_t ligatures = U16(mort, h + 12);
  // One action list of two words, and one ligature table of two glyphs, x before y.
  EXPECT_EQ(mort[h + actions + 4] & 0x80, 0x80);
  EXPECT_EQ(actions + 8, components);
  EXPECT_EQ(FirstSubtable(mort) + U16(mort, FirstSubtable(mort)),
            (h + ligatures + 4 + 3) / 4 * 4);
  EXPECT_EQ(U16(mort, h + ligatures), kX);
  EXPECT_EQ(U16(mort, h + ligatures + 2), kY);

  Font font;
  WriteMorphTable(font.get(), b.context, &b.usn);
  EXPECT_EQ(Shape(font.Save(), "abac"), (std::vector<uint16_t>{kX, kY}));
}

TEST(LigTableCompiler, ThreeComponentLigaturesOfOneStateShareACode) {
  Builder b;
  const Bytes font = FontWithMort(b, {Lig(kY, {kA, kB, kD}), Lig(kZ, {kA, kB, kC})});
  ASSERT_EQ(b.code(), 0);
  EXPECT_EQ(Shape(font, "abcabd"), (std::vector<uint16_t>{kZ, kY}));
  EXPECT_EQ(Shape(font, "ab"), (std::vector<uint16_t>{kA, kB}));
}

// Sets of ligatures sharing their beginnings, some ignoring a glyph: HarfBuzz shapes every run of
// the 'mort' as the longest-match ligation does.
TEST(LigTableCompiler, RandomSetsShapeAsTheLongestMatch) {
  using namespace ligaturesets;
  std::mt19937 random(89);
  for (int n = 0; n < 40; ++n) {
    const LigatureSet set = RandomLigatureSet(random, 2 + random() % 10);
    std::vector<LigInput> inputs;
    for (const Ligature& lig : set.ligatures) inputs.push_back(Lig(lig.glyph, lig.components));
    Builder b;
    CompileMort(b, inputs, set.ignored);
    Font font(Tables({PrivateUseCmap(kFirstLigature + 20)}));
    EXPECT_EQ(WriteMorphTable(font.get(), b.context, &b.usn), 1);
    ASSERT_EQ(b.code(), 0) << Describe(set);
    const Bytes saved = font.Save();
    for (int r = 0; r < 40; ++r) {
      const Glyphs run = RandomRun(random, 12);
      EXPECT_EQ(Shape(saved, RunText(run)), LongestMatchLigation(set, run))
          << Describe(set) << "| run " << Describe(run);
    }
    if (HasFailure()) return;
  }
}

TEST(LigTableCompiler, IgnoredGlyphsHaveTheLastClass) {
  Builder b;
  const Bytes mort = CompileMort(b, {Lig(kFF, {kF, kF})}, {kZ, kF});
  ASSERT_EQ(b.code(), 0);
  const size_t h = FirstSubtable(mort) + 8;
  EXPECT_EQ(U16(mort, h), 6);  // 4, f, and the ignored class
  const size_t classes = h + U16(mort, h + 2);
  const uint16_t first = U16(mort, classes);
  EXPECT_EQ(mort[classes + 4 + kF - first], 5);  // ignored overrides the component's class
  EXPECT_EQ(mort[classes + 4 + kZ - first], 5);
}

TEST(LigTableCompiler, InputsWithAnUndefinedGlyphAreNotAdded) {
  std::vector<LigInput> inputs(4);
  uint16_t count = 0;
  AddTwoLigInput(inputs.data(), &count, kFF, kF, kF, nullptr);
  AddTwoLigInput(inputs.data(), &count, kFF, kF, 0xFFFF, nullptr);
  AddThreeLigInput(inputs.data(), &count, 0xFFFF, kF, kF, kI, nullptr);
  AddEightLigInput(inputs.data(), &count, kZ, 1, 2, 3, 4, 5, 6, 7, 8, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(inputs[0].componentCount, 2);
  EXPECT_EQ(inputs[0].ligature, kFF);
  EXPECT_EQ(inputs[1].componentCount, 8);
  EXPECT_EQ(inputs[1].components[7], 8);
}

TEST(LigTableCompiler, BeyondItsLimitsFailsWithMinus3) {
  std::vector<LigInput> glyphs, codes;
  // 257 ligatures of one state and code: more component glyphs than byte classes hold.
  for (uint16_t g = 12; g < 12 + 257; ++g) glyphs.push_back(Lig(kX, {kA, g}));
  // 256 states of two components each completing a ligature: 256 action codes of 16 glyphs.
  for (uint16_t first = 12; first < 28; ++first)
    for (uint16_t second = 12; second < 28; ++second) codes.push_back(Lig(kX, {first, second, kA}));
  for (const auto& inputs : {glyphs, codes}) {
    Builder b;
    CompileMort(b, inputs);
    EXPECT_EQ(b.code(), kLTCErrBuilder);
    // Refused before the builder is asked for anything: one message, the compiler's.
    ASSERT_EQ(b.usn.errors.size(), 1u);
    EXPECT_NE(b.usn.errors[0].find("251 component glyphs, 255 action codes"), std::string::npos);
  }
  // 255 codes pass, but their entries overflow the builder's 256: its code is converted.
  codes.pop_back();
  Builder b;
  CompileMort(b, codes);
  EXPECT_EQ(b.code(), kLTCErrBuilder);
  ASSERT_EQ(b.usn.errors.size(), 2u);
  EXPECT_NE(b.usn.errors[0].find("outgrew one of its limits"), std::string::npos);
  EXPECT_NE(b.usn.errors[1].find("builder failed"), std::string::npos) << b.usn.errors[1];
}

TEST(LigTableCompiler, BuilderCodesConverted) {
  const std::pair<int32_t, int32_t> cases[] = {{kBMTErrInternal, kLTCErrInternal},
                                               {kBMTErrNoMemory, kLTCErrNoMemory},
                                               {kBMTErrTable, kLTCErrBuilder},
                                               {kBMTErrNoNameTable, kLTCErrBuilder},
                                               {0, 0}};
  for (auto [from, to] : cases) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = from;
    LTCConvertBMTError(&usn);
    EXPECT_EQ(usn.code, to) << from;
  }
}

}  // namespace
