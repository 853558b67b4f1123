// The 'mort' builder: chains and feature entries, shared entries, contextual forms, swash
// lookups, ligature tables, its capacities, and the 'feat' and 'name' tables it writes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "MorphCompilerFixture.h"
#include "MortFixture.h"
#include "RunProgram.h"
#include "SfntBuilder.h"

namespace {

using mortfixture::Builder;
using mortfixture::Bytes;
using mortfixture::FirstSubtable;
using mortfixture::U16;
using mortfixture::U32;

// Subtable types as NewSubtable takes them. The swash tests pass their type, 4, directly.
constexpr uint16_t kRearrangement = 0, kContextual = 1, kLigature = 2;

// The calls follow the order in which the table is laid out: chain, feature entry, subtable,
// classes, states. The checks then walk the bytes by the offsets stored in them, so a wrong offset
// shows up as wrong content.
TEST(MortBuilder, ChainFeatureEntryAndSharedEntries) {
  Builder b;
  NewChain(b.context, 0x1, &b.usn);
  // The first number packs the feature type in the high half and the setting in the low half, here
  // type 1 with setting 2. The next two are the bits to enable and the bits the feature owns.
  AddFeatureTableEntry(b.context, (1u << 16) | 2, 0x1, 0x1, &b.usn);
  NewSubtable(b.context, kRearrangement, 0x1, 6, 3, 0, &b.usn);
  ClassMapping(b.context, 20, 4, &b.usn);
  ClassMapping(b.context, 21, 5, &b.usn);
  DumpClassMapping(b.context, &b.usn);
  SetState0(b.context, 0, 0, 0, &b.usn);
  StateMapping0(b.context, 4, 2, 0x8000, &b.usn);
  StateMapping0(b.context, 5, 2, 0x8000, &b.usn);  // the same new state and flags
  // State 1 must have the same row as state 0, so it is copied after the mappings of state 0 are
  // complete. A copy made earlier would miss classes 4 and 5.
  CopyState(b.context, 0, 1, &b.usn);
  // State 2 sends every class to state 0 with flag 0x4000. No earlier entry has that pair, so it
  // becomes entry 2.
  SetState0(b.context, 2, 0, 0x4000, &b.usn);
  DumpState(b.context, &b.usn);
  DumpChain(b.context, &b.usn);
  const Bytes mort = b.Table();
  ASSERT_EQ(b.code(), 0);

  EXPECT_EQ(U32(mort, 0), 0x00010000u);
  EXPECT_EQ(U32(mort, 4), 1u);  // chains
  EXPECT_EQ(U32(mort, 8), 0x1u);
  // The chain length leaves out the 8 bytes of version and chain count in front of the only chain.
  EXPECT_EQ(U32(mort, 12), mort.size() - 8);  // chain length
  EXPECT_EQ(U16(mort, 16), 1);                // feature entries
  EXPECT_EQ(U16(mort, 18), 1);                // subtables
  EXPECT_EQ(U32(mort, 20), 0x00010002u);
  EXPECT_EQ(U32(mort, 24), 0x1u);
  EXPECT_EQ(U32(mort, 28), 0xFFFFFFFEu);  // only bit 0 to clear

  const size_t s = FirstSubtable(mort);
  EXPECT_EQ(U16(mort, s) % 4, 0);
  EXPECT_EQ(s + U16(mort, s), mort.size());
  // The subtable starts with 8 bytes of length, coverage and feature flags. The offsets in the
  // state table header count from h, after those bytes, and not from the subtable.
  const size_t h = s + 8;
  EXPECT_EQ(U16(mort, h), 6);  // state size = class count
  const size_t classes = h + U16(mort, h + 2), states = h + U16(mort, h + 4);
  const size_t entries = h + U16(mort, h + 6);
  // The class table holds the first glyph, the glyph count and then one byte per glyph, so glyphs
  // 20 and 21 take the bytes at +4 and +5.
  EXPECT_EQ(U16(mort, classes), 20);
  EXPECT_EQ(U16(mort, classes + 2), 2);
  EXPECT_EQ(mort[classes + 4], 4);
  EXPECT_EQ(mort[classes + 5], 5);
  // Row 0: entry 0 everywhere but classes 4 and 5, which share entry 1; row 1 its copy.
  const Bytes row0(mort.begin() + long(states), mort.begin() + long(states + 6));
  EXPECT_EQ(row0, (Bytes{0, 0, 0, 0, 1, 1}));
  EXPECT_EQ(Bytes(mort.begin() + long(states + 6), mort.begin() + long(states + 12)), row0);
  // Each row takes 6 bytes, one per class, so row 2 begins at 12.
  EXPECT_EQ(mort[states + 12], 2);
  // Entry 1 goes to row 2 (a byte offset from the state table header) and sets the mark.
  EXPECT_EQ(U16(mort, entries + 4), U16(mort, h + 4) + 2 * 6);
  EXPECT_EQ(U16(mort, entries + 6), 0x8000);
  EXPECT_EQ(entries + 3 * 4, h + U16(mort, h + 6) + 12);
}

TEST(MortBuilder, ContextualFormNeverStartsAtOffsetZero) {
  Builder b;
  NewChain(b.context, 1, &b.usn);
  NewSubtable(b.context, kContextual, 1, 5, 2, 0, &b.usn);
  ClassMapping(b.context, 7, 4, &b.usn);
  DumpClassMapping(b.context, &b.usn);
  SetState2(b.context, 0, 0, 0, 0, 0, &b.usn);
  // The last two numbers are the forms for the marked and the current glyph. A 0 for the mark
  // means no substitution, which is why a real form must never end up with offset 0.
  StateMapping2(b.context, 4, 1, 0, 0, 1, &b.usn);  // current glyph through form 1
  CopyState(b.context, 0, 1, &b.usn);
  DumpState(b.context, &b.usn);
  // The form's unit offset would be (write position - header) / 2 - lowest glyph: map exactly
  // the glyph that makes it 0.
  KmemHandle pending = ExtractSubtable(b.context, &b.usn);
  // The extracted handle shows how long the subtable is before any form is written, and that
  // length decides where the form will begin. It has to be taken before SetFormTable and disposed
  // of here.
  ASSERT_NE(pending, nullptr);
  USNBlock probe;
  ClearUSN(&probe);
  // Without the 8-byte subtable header, the size in bytes halved is the word index at which the
  // form would start. Taking that as the lowest glyph gives index - glyph = 0.
  const uint16_t glyph = uint16_t((KmemGetHandleSize(pending, &probe) - 8) / 2);
  KmemDisposeHandle(pending, &probe);
  SetFormTable(b.context, 1, &b.usn);
  FormMapping(b.context, glyph, 99, &b.usn);
  DumpSubtable(b.context, &b.usn);
  const Bytes mort = b.Table();
  ASSERT_EQ(b.code(), 0);

  const size_t h = FirstSubtable(mort) + 8;
  const size_t substitutions = h + U16(mort, h + 8);
  EXPECT_EQ((substitutions - h) / 2, glyph);
  // Contextual entries take 8 bytes: new state, flags, mark offset and current offset. Entry 1
  // therefore begins 8 bytes in.
  const size_t entry1 = h + U16(mort, h + 6) + 8;
  EXPECT_EQ(U16(mort, entry1 + 4), 0);  // no mark substitution
  EXPECT_EQ(U16(mort, entry1 + 6), 1);  // the form starts one glyph lower
  // A filler word takes the place that would have needed offset 0. The glyph's value moves one
  // word on, to word 1 + glyph, and the offset becomes 1.
  EXPECT_EQ(U16(mort, substitutions), 0xFFFF);
  EXPECT_EQ(U16(mort, h + 2 * (1 + glyph)), 99);  // offset + glyph selects the glyph's value
}

struct SwashCase {
  const char* name;
  // Receives the builder's context with a swash subtable already open, and only adds mappings to
  // it.
  std::function<void(KmemHandle, USNBlock*)> map;
  Bytes lookup;  // format onwards, up to the subtable's padding
};

// The parameter carries both the mappings and the bytes expected from them, so a new lookup shape
// needs only a new SwashCase.
class SwashLookup : public ::testing::TestWithParam<SwashCase> {};

TEST_P(SwashLookup, SmallestOfFormat8And4) {
  Builder b;
  NewChain(b.context, 1, &b.usn);
  NewSubtable(b.context, 4, 1, 0, 0, 0, &b.usn);
  GetParam().map(b.context, &b.usn);
  DumpSubtable(b.context, &b.usn);
  const Bytes mort = b.Table();
  ASSERT_EQ(b.code(), 0);
  const size_t s = FirstSubtable(mort);
  const Bytes& want = GetParam().lookup;
  // This must stop the test if the table is too short, because the slice below would otherwise run
  // past the end of mort.
  ASSERT_GE(mort.size(), s + 8 + want.size());
  EXPECT_EQ(Bytes(mort.begin() + long(s + 8), mort.begin() + long(s + 8 + want.size())), want);
  // The length is 8 bytes of header plus the lookup, rounded up to a multiple of 4. The lookup
  // with two runs has 34 bytes, so 42 becomes 44.
  EXPECT_EQ(U16(mort, s), (8 + want.size() + 3) / 4 * 4);
}

// Writes 16-bit words in big-endian order, as the font tables store them.
Bytes Words(std::initializer_list<uint16_t> words) {
  kolmtest::BigEndian b;
  for (uint16_t w : words) b.U16(w);
  return b;
}

Bytes RunOf10To300() {
  // The format word, five search fields, one segment of last glyph, first glyph and value offset,
  // and the closing segment make 12 words. The values therefore start at byte 24, the offset
  // stored in the segment.
  Bytes b = Words({4, 6, 1, 6, 0, 0, 300, 10, 24, 0xFFFF, 0xFFFF, 0});
  // Each glyph maps to itself plus 5, from 10 to 15 up to 300 to 305, which is 291 values.
  for (uint16_t g = 10; g <= 300; ++g) {
    b.push_back(uint8_t((g + 5) >> 8));
    b.push_back(uint8_t(g + 5));
  }
  return b;
}

// The unbroken run of three glyphs comes out as format 8, a first glyph, a count and the values.
// The gap at glyph 11 and the run of 291 glyphs both come out as format 4. The lambda at the end
// turns each case's name into the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(
    MortBuilder, SwashLookup,
    ::testing::Values(
        SwashCase{"ThreeGlyphsFormat8",
                  [](KmemHandle c, USNBlock* u) { SwashMappingN(c, 10, 20, 3, u); },
                  Words({8, 10, 3, 20, 21, 22})},
        SwashCase{"TwoRunsFormat4",
                  [](KmemHandle c, USNBlock* u) {
                    // The higher glyph is mapped first, yet the expected segments run 10 and then
                    // 12. Two segments and the closing one after a 12-byte header put the first
                    // value at 12 + 3 * 6 = 30.
                    SwashMapping(c, 12, 40, u);
                    SwashMapping(c, 10, 30, u);
                  },
                  Words({4, 6, 2, 12, 1, 0, 10, 10, 30, 12, 12, 32, 0xFFFF, 0xFFFF, 0, 30, 40})},
        SwashCase{"WideRunFormat4",
                  [](KmemHandle c, USNBlock* u) { SwashMappingN(c, 10, 15, 291, u); },
                  RunOf10To300()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MortBuilder, SwashSubtableFromPairsAndNothingFromNone) {
  Builder b;
  NewChain(b.context, 1, &b.usn);
  const Bytes pairs = Words({31, 11, 30, 10});  // reversed: {substitute, glyph}
  USNBlock probe;
  ClearUSN(&probe);
  KmemHandle h = KmemNewHandle(uint32_t(pairs.size()), &probe);
  std::copy(pairs.begin(), pairs.end(), *h);
  // A null handle must add no subtable and no error, which the subtable count of 1 confirms below.
  BuildSwashSubtable(b.context, 1, nullptr, 0, 0, &b.usn);
  BuildSwashSubtable(b.context, 1, h, 1, 0x2000, &b.usn);
  // The handle goes before the table is fetched, so the builder must have taken the pairs out of
  // it by the time BuildSwashSubtable returned.
  KmemDisposeHandle(h, &probe);
  const Bytes mort = b.Table();
  ASSERT_EQ(b.code(), 0);
  EXPECT_EQ(U16(mort, 18), 1);  // one subtable
  const size_t s = FirstSubtable(mort);
  // The coverage passed in, 0x2000, is combined with the swash type 4.
  EXPECT_EQ(U16(mort, s + 2), 0x2004);
  EXPECT_EQ(Bytes(mort.begin() + long(s + 8), mort.begin() + long(s + 18)),
            Words({8, 10, 2, 30, 31}));
}

// A chain of a ligature subtable with one action list (code 1, two components) and one table.
void TwoLigaturesChain(Builder& b) {
  NewChain(b.context, 1, &b.usn);
  NewSubtable(b.context, kLigature, 1, 7, 3, 0, &b.usn);
  ClassMapping(b.context, 5, 4, &b.usn);
  ClassMapping(b.context, 6, 5, &b.usn);
  ClassMapping(b.context, 7, 6, &b.usn);
  DumpClassMapping(b.context, &b.usn);
  SetState0(b.context, 0, 0, 0, &b.usn);
  // Glyph 5 has flag 0x8000 and leads to state 2, which waits for the second component.
  StateMapping0(b.context, 4, 2, 0x8000, &b.usn);
  CopyState(b.context, 0, 1, &b.usn);
  SetState0(b.context, 2, 0, 0x4000, &b.usn);
  // The low bits of the flags hold action code 1. When the table is built, the code gives way to
  // the offset of the action list.
  StateMapping0(b.context, 5, 0, 0x8000 | 1, &b.usn);
  // Class 6 gets the same mapping as class 5, since either glyph 6 or glyph 7 completes a
  // ligature.
  SameMap(b.context, 6, &b.usn);
  DumpState(b.context, &b.usn);
  // Each action word names a position in the high half and ligature table 1 in the low half. The
  // second position comes first because components are taken from the last one back, and
  // 0x80000000 marks the end of the list.
  SetLigatureActions2(b.context, 1, (1u << 16) | 1, 0x80000000u | 1, &b.usn);
  SetLigatureTable(b.context, 1, 2, &b.usn);
  // The ligatures are given in the order (5, 7), (5, 6), so the table can only come out right if
  // the builder sorts them by component.
  LigatureMapping2(b.context, 30, 5, 7, &b.usn);
  LigatureMapping2(b.context, 31, 5, 6, &b.usn);
  DumpLigature(b.context, &b.usn);
  DumpSubtable(b.context, &b.usn);
  DumpChain(b.context, &b.usn);
}

TEST(MortBuilder, LigatureTableOfTwoLigaturesSharingTheFirstComponent) {
  Builder b;
  TwoLigaturesChain(b);
  const Bytes mort = b.Table();
  ASSERT_EQ(b.code(), 0);
  const size_t h = FirstSubtable(mort) + 8;
  const uint16_t actions = U16(mort, h + 8), components = U16(mort, h + 10);
  const uint16_t ligatures = U16(mort, h + 12);
  EXPECT_EQ(actions % 4, 0);
  // The entries of code 1 point at the action list.
  const size_t entries = h + U16(mort, h + 6);
  bool found = false;
  // The low 14 bits of an entry's flags hold the action offset. The entries end where the action
  // list begins, which bounds this loop.
  for (size_t e = entries; e < h + actions; e += 4)
    if ((U16(mort, e + 2) & 0x3FFF) == actions) found = true;
  EXPECT_TRUE(found);
  // Action word 0 (the second position), word 1 (the first, last).
  const uint32_t second = U32(mort, h + actions), first = U32(mort, h + actions + 4);
  EXPECT_EQ(second & 0xC0000000u, 0u);
  EXPECT_EQ(first & 0xC0000000u, 0x80000000u);
  // An action holds a signed word offset below its two flag bits. Shifting left by 2 and back
  // drops the flags and extends the sign. Offset plus glyph is then a word index from h.
  auto value = [&](uint32_t action, uint16_t glyph) {
    int32_t offset = int32_t(action << 2) >> 2;  // 30-bit signed
    return U16(mort, h + 2 * size_t(offset + glyph));
  };
  // Component values are byte amounts that are added up. Glyph 5 gives the start of the ligature
  // list, glyph 6 adds 0 and glyph 7 adds 2, so (5, 6) reaches the first ligature, 31, and (5, 7)
  // the second, 30.
  EXPECT_EQ(value(second, 6), 0);
  EXPECT_EQ(value(second, 7), 2);
  EXPECT_EQ(value(first, 5), ligatures);
  EXPECT_GT(ligatures, components);
  EXPECT_EQ(U16(mort, h + ligatures), 31);  // (5, 6) sorts first
  EXPECT_EQ(U16(mort, h + ligatures + 2), 30);
}

// A separate program reads the result, so a mistake that builder and byte checks share can still
// be noticed. The second chain adds the contextual and swash kinds to the ligature chain.
TEST(MortBuilder, EverySubtableKindDumpsWithKolmxml) {
  morxfixture::Font font;
  Builder b;
  TwoLigaturesChain(b);
  NewChain(b.context, 0x3, &b.usn);
  // The feature owns bit 0x2, so the flags it disables are the complement, 0xFFFFFFFD, the value
  // looked for in the dump.
  AddFeatureTableEntry(b.context, (1u << 16) | 2, 0x2, 0x2, &b.usn);
  NewSubtable(b.context, kContextual, 0x2, 5, 2, 0, &b.usn);
  // Both glyphs go to class 4 in one call, and the form table below gives each its own substitute.
  ClassMapping2(b.context, 5, 6, 4, &b.usn);
  DumpClassMapping(b.context, &b.usn);
  SetState2(b.context, 0, 0, 0, 0, 0, &b.usn);
  StateMapping2(b.context, 4, 1, 0x8000, 0, 1, &b.usn);
  CopyState(b.context, 0, 1, &b.usn);
  DumpState(b.context, &b.usn);
  SetFormTable(b.context, 1, &b.usn);
  FormMapping(b.context, 5, 9, &b.usn);
  FormMapping(b.context, 6, 10, &b.usn);
  DumpSubtable(b.context, &b.usn);
  NewSubtable(b.context, 4, 0x1, 0, 0, 0, &b.usn);
  SwashMapping(b.context, 1, 2, &b.usn);
  DumpSubtable(b.context, &b.usn);
  DumpChain(b.context, &b.usn);
  // The returned bytes are not needed here. The call is made for its effect on the builder before
  // the table is written to the font.
  b.Table();
  EXPECT_EQ(WriteMorphTable(font.get(), b.context, &b.usn), 1);
  ASSERT_EQ(b.code(), 0);

  kolmtest::ScratchDir folder;
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("f.ttf"), font.Save()));
  kolmtest::RunResult run = kolmtest::RunKolmxml(folder, {"-t", "mort", "-o", "out.xml", "f.ttf"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string dump = kolmtest::ReadText(folder.File("out.xml"));
  for (const char* part : {"<ligatureSubtable>", "<contextualSubtable>", "<noncontextualSubtable>",
                           "disableFlags=\"0xFFFFFFFD\"", "</mortTable>"})
    EXPECT_NE(dump.find(part), std::string::npos) << part;
}

// Each capacity refuses the first request beyond it with -3 and writes nothing past a buffer.
struct CapacityCase {
  const char* name;
  std::function<void(Builder&)> overrun;
};

class MortCapacity : public ::testing::TestWithParam<CapacityCase> {};

// Exactly one message is expected. The loops in the cases stop as soon as a code is set, so a
// refused request is not followed by further ones.
TEST_P(MortCapacity, BeyondItFailsWithMinus3) {
  Builder b;
  GetParam().overrun(b);
  EXPECT_EQ(b.code(), kBMTErrTable);
  ASSERT_EQ(b.usn.errors.size(), 1u);
  EXPECT_NE(b.usn.errors[0].find("outgrew one of its limits"), std::string::npos)
      << b.usn.errors[0];
}

// No glyph is mapped to a class, but the class table is still dumped so that states may follow. A
// table that is too large can already be refused within these calls.
void StateTableOf(Builder& b, uint16_t type, uint16_t classes, uint16_t states) {
  NewChain(b.context, 1, &b.usn);
  NewSubtable(b.context, type, 1, classes, states, 0, &b.usn);
  DumpClassMapping(b.context, &b.usn);
}

// One case needs no loop: 255 classes times 300 states is 76500 one-byte cells, more than a 16-bit
// offset can span.
INSTANTIATE_TEST_SUITE_P(
    MortBuilder, MortCapacity,
    ::testing::Values(
        CapacityCase{"Entries257",
                     [](Builder& b) {
                       StateTableOf(b, kRearrangement, 4, 300);
                       SetState0(b.context, 0, 0, 0, &b.usn);
                       // Equal entries are shared, so every mapping needs a new state of its own
                       // to use up a place. With the entry from SetState0, the 256 mappings make
                       // 257.
                       for (uint16_t s = 1; s <= 256 && b.code() == 0; ++s)
                         StateMapping0(b.context, 1, s, 0, &b.usn);
                     }},
        CapacityCase{"TableBeyond64K",
                     [](Builder& b) { StateTableOf(b, kRearrangement, 255, 300); }},
        CapacityCase{"Ligatures257",
                     [](Builder& b) {
                       StateTableOf(b, kLigature, 4, 2);
                       DumpState(b.context, &b.usn);
                       SetLigatureTable(b.context, 1, 2, &b.usn);
                       // The last component differs each time, so the 257 ligatures are all
                       // distinct.
                       for (uint16_t g = 0; g <= 256 && b.code() == 0; ++g)
                         LigatureMapping2(b.context, 1, 2, uint16_t(g + 3), &b.usn);
                     }},
        CapacityCase{"NinePositions",
                     [](Builder& b) {
                       StateTableOf(b, kLigature, 4, 2);
                       DumpState(b.context, &b.usn);
                       // The call itself is refused, before any ligature is mapped.
                       SetLigatureTable(b.context, 1, 9, &b.usn);
                     }},
        CapacityCase{"ActionWords2049",
                     [](Builder& b) {
                       StateTableOf(b, kLigature, 4, 2);
                       DumpState(b.context, &b.usn);
                       const uint32_t words[8] = {};
                       // 256 calls of 8 words fill 2048. The loop allows one call more, whose
                       // first word is the 2049th.
                       for (int i = 0; i <= 2048 / 8 && b.code() == 0; ++i)
                         SetLigatureActionsArray(b.context, 1, 8, words, &b.usn);
                     }},
        CapacityCase{"Settings65",
                     [](Builder& b) {
                       NewFeatureType(b.context, 1, 0, "f", &b.usn);
                       // Counting from 0 to 64 makes 65 settings for a single feature type.
                       for (int i = 0; i <= 64 && b.code() == 0; ++i)
                         AddFeatureSelector(b.context, uint16_t(i), "s", &b.usn);
                     }},
        CapacityCase{"FeatImage",
                     [](Builder& b) {
                       // Here the types are many and have no settings, so it is their number that
                       // reaches the limit.
                       for (int i = 0; i <= 64 && b.code() == 0; ++i)
                         NewFeatureType(b.context, uint16_t(i), 0, "f", &b.usn);
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- 'feat' and 'name' ----

std::vector<kolmtest::SfntTable> WithNames(std::vector<std::pair<uint16_t, std::string>> mac,
                                           const Bytes& feat) {
  kolmtest::BigEndian name;
  // The count has one more than mac for the record added at the end. The text begins after the
  // 6-byte header and 12 bytes per record.
  name.U16(0).U16(uint16_t(mac.size() + 1)).U16(uint16_t(6 + 12 * (mac.size() + 1)));
  uint16_t offset = 0;
  for (const auto& [id, text] : mac) {
    name.U16(1).U16(0).U16(0).U16(id).U16(uint16_t(text.size())).U16(offset);
    offset = uint16_t(offset + text.size());
  }
  // It has ID 256 on purpose. New names may still start at 256, so the IDs in use must be taken
  // from the Macintosh records alone.
  name.U16(3).U16(1).U16(0x409).U16(256).U16(2).U16(offset);  // not a Macintosh record
  // The texts must follow in the order of the records, as each offset is the sum of the lengths
  // before it.
  for (const auto& [id, text] : mac) name.Bytes(text);
  name.U16('W');
  std::vector<kolmtest::SfntTable> extra = {{kolmtest::Tag("name"), name}};
  // An empty feat leaves the table out altogether, which is not the same as a table of length 0.
  if (!feat.empty()) extra.push_back({kolmtest::Tag("feat"), feat});
  return morxfixture::Tables(extra);
}

// Types and settings are both added in descending order, so an unsorted 'feat' would show. The
// five names are numbered in the order of these calls.
void TwoFeatures(Builder& b) {
  NewFeatureType(b.context, 37, 0x8000, "Alternates", &b.usn);
  AddFeatureSelector(b.context, 1, "Off", &b.usn);
  AddFeatureSelector(b.context, 0, "On", &b.usn);
  NewFeatureType(b.context, 1, 0, "Ligatures", &b.usn);
  AddFeatureSelector(b.context, 2, "Common", &b.usn);
}

TEST(MortBuilder, FeatSortedAndNamesFrom256) {
  morxfixture::Font font(WithNames({{1, "Fixture"}}, {}));
  Builder b;
  TwoFeatures(b);
  DumpRunFeatures(b.context, &b.usn);
  // Sorting moves the records but not the numbers: "Alternates", "Off" and "On" keep 256 to 258
  // and "Ligatures" and "Common" get 259 and 260, though type 1 is written before type 37.
  EXPECT_EQ(WriteFeatureNameTable(font.get(), b.context, &b.usn), 1);
  ASSERT_EQ(b.code(), 0);
  const Bytes feat = font.Table("feat");
  EXPECT_EQ(morxfixture::ReadFeat(feat),
            (std::vector<morxfixture::Feature>{{1, 0, 259, {{2, 260}}},
                                               {37, 0x8000, 256, {{0, 258}, {1, 257}}}}));
  const auto names = font.MacNames();
  EXPECT_EQ(names.at(256), "Alternates");
  EXPECT_EQ(names.at(260), "Common");
  EXPECT_EQ(names.at(1), "Fixture");
}

TEST(MortBuilder, NamesOfTheOldFeatAreReplacedAndNewOnesGoAboveTheRest) {
  // The old 'feat' names 256 and 257; 300 is a name of another kind.
  const Bytes oldFeat = kolmtest::BigEndian()
                            .U32(0x10000).U16(1).U16(0).U32(0)
                            .U16(5).U16(1).U32(24).U16(0).U16(256)
                            .U16(0).U16(257);
  // The old table's single setting starts at byte 24, after a 12-byte header and a 12-byte feature
  // record. Its names must go, while 1 and 300 stay because no feature refers to them.
  morxfixture::Font font(
      WithNames({{1, "Fixture"}, {256, "Old"}, {257, "Old on"}, {300, "Keep"}}, oldFeat));
  Builder b;
  TwoFeatures(b);
  WriteFeatureNameTable(font.get(), b.context, &b.usn);
  ASSERT_EQ(b.code(), 0);
  const auto names = font.MacNames();
  EXPECT_EQ(names.count(257), 0u);
  EXPECT_EQ(names.at(300), "Keep");
  // The highest ID left is 300, so the five new names take 301 to 305. "Ligatures" is the fourth
  // and gets 304, the name of the first feature once sorted.
  EXPECT_EQ(names.at(301), "Alternates");
  EXPECT_EQ(names.at(305), "Common");
  EXPECT_EQ(morxfixture::ReadFeat(font.Table("feat"))[0].nameID, 304);
}

TEST(MortBuilder, FeatureNameTableFailures) {
  {
    morxfixture::Font font;
    Builder b;
    // The builder has no features, so there is nothing to name and the call reports that instead
    // of writing an empty table.
    EXPECT_EQ(WriteFeatureNameTable(font.get(), b.context, &b.usn), 0);
    EXPECT_EQ(b.code(), kBMTErrNoNames);
  }
  {
    std::vector<kolmtest::SfntTable> tables = morxfixture::Tables();
    std::erase_if(tables, [](const auto& t) { return t.tag == kolmtest::Tag("name"); });
    morxfixture::Font font(tables);
    Builder b;
    TwoFeatures(b);
    EXPECT_EQ(WriteFeatureNameTable(font.get(), b.context, &b.usn), 0);
    EXPECT_EQ(b.code(), kBMTErrNoNameTable);
    // The missing 'name' table must be noticed before 'feat' is stored, or the font would be left
    // with features whose names do not exist.
    EXPECT_TRUE(font.Table("feat").empty());
  }
  {
    // A font that cannot be written: the framework's refusal, then the builder's -3.
    Bytes bytes = kolmtest::BuildSfnt(morxfixture::Tables());
    USNBlock probe;
    ClearUSN(&probe);
    KmemHandle font = KolmNewFontFromPtr(bytes.data(), 1, uint32_t(bytes.size()), &probe);
    ASSERT_NE(font, nullptr);
    Builder b;
    // A chain is built first so that there is a table to write, and the failure can only come from
    // the font.
    NewChain(b.context, 1, &b.usn);
    b.Table();
    EXPECT_EQ(WriteMorphTable(font, b.context, &b.usn), 0);
    EXPECT_EQ(b.code(), kBMTErrTable);
    EXPECT_EQ(b.usn.errors.size(), 2u);
    // The font was made here without a wrapper, so it is disposed of by hand. The probe block is
    // used because b.usn already holds the expected error.
    KolmDisposeFont(font, 0, &probe);
  }
}

}  // namespace
