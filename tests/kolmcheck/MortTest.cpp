// The 'mort' test on tables made in code: version and size, chains against 'feat', the subtable
// kinds, the ligature actions and the noncontextual lookups; and a table the ligature compiler
// builds.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "AatFixtures.h"
#include "Kolm.h"
#include "KolmCheckRun.h"
#include "SfntBuilder.h"
#include "TableFindings.h"

namespace {

using checktest::TableFindings;
using kolmtest::BigEndian;
using kolmtest::Tag;
using Bytes = std::vector<uint8_t>;

// The font holds glyphs 0 to 4, so 5 is the lowest glyph number the cases can use for a glyph that
// does not exist. Much of the expected text in the lookup cases depends on this value.
constexpr uint16_t kGlyphs = 5;

// Chain writes the fields in this order, 2 + 2 + 4 + 4 = 12 bytes an entry. In 'mort' the disable
// field is a mask ANDed onto the selector bits before enable is ORed in, so 0 clears them all and
// 0xFFFFFFFF leaves the others as they were.
struct FeatureEntry {
  uint16_t type, setting;
  uint32_t enable, disable;
};

// The entries of a sound chain: all features off, and common ligatures on (selector bit 1).
const std::vector<FeatureEntry> kSoundEntries = {{0, 1, 0, 0}, {1, 2, 1, 0xFFFFFFFF}};

// Puts the 8-byte subtable header before the body. The low three bits of coverage are the subtable
// type, and flags are the selector bits that switch the subtable on; the default 1 matches the bit
// that kSoundEntries enables and that Chain sets by default.
Bytes Subtable(uint16_t coverage, const Bytes& body, uint32_t flags = 1) {
  // The length counts the header too and is cut to 16 bits, so a body may have at most 65527 bytes
  // before the field wraps.
  Bytes subtable = BigEndian().U16(uint16_t(8 + body.size())).U16(coverage).U32(flags);
  subtable.insert(subtable.end(), body.begin(), body.end());
  return subtable;
}

// A chain whose length field is its size plus lengthDelta.
Bytes Chain(const std::vector<Bytes>& subtables, const std::vector<FeatureEntry>& entries = kSoundEntries,
            uint32_t defaults = 1, int32_t lengthDelta = 0) {
  // The chain header is 12 bytes: default selectors, length and the two counts. With the two sound
  // entries and kSoundSwash the size is 12 + 24 + 20 = 56, the base of the lengths in the expected
  // findings.
  size_t size = 12 + 12 * entries.size();
  for (const Bytes& s : subtables) size += s.size();
  BigEndian chain;
  // Only the length field is bent by lengthDelta; the bytes that follow stay whole. The sum is
  // signed, so -4 makes a 56-byte chain claim 52.
  chain.U32(defaults).U32(uint32_t(int64_t(size) + lengthDelta)).U16(uint16_t(entries.size())).U16(uint16_t(subtables.size()));
  for (const FeatureEntry& e : entries) chain.U16(e.type).U16(e.setting).U32(e.enable).U32(e.disable);
  Bytes bytes = chain;
  for (const Bytes& s : subtables) bytes.insert(bytes.end(), s.begin(), s.end());
  return bytes;
}

// The header of version and chain count takes 8 bytes, so the first chain starts at offset 8. The
// count is taken from the list and is right even when a chain's own length is not.
Bytes Mort(const std::vector<Bytes>& chains, uint32_t version = 0x00010000) {
  Bytes mort = BigEndian().U32(version).U32(uint32_t(chains.size()));
  for (const Bytes& c : chains) mort.insert(mort.end(), c.begin(), c.end());
  return mort;
}

const auto Feat = kolmtest::FeatureNameTable;

// Feature 0 with setting 0 and feature 1 with setting 2, both with flags 0, that is non-exclusive.
// An odd setting is then looked for as the even one below it, which is how setting 1 of feature 0
// in kSoundEntries is found as 0.
const Bytes kSoundFeat = Feat({{0, 0, 256, {{0, 257}}}, {1, 0, 256, {{2, 257}}}});

// Wraps the 'mort' bytes in a font with the tables they are checked against: 'feat' for the
// chain's features and 'maxp' for the glyph count. The default levels let through errors, warnings
// and notices but not the information lines, so a sound table gives an empty string.
std::string MortFindings(const Bytes& mort, const char* levels = "ewn", const Bytes& feat = kSoundFeat,
                         uint16_t glyphs = kGlyphs) {
  return TableFindings({{Tag("feat"), feat},
                        {Tag("head"), kolmtest::HeadTable(1000)},
                        {Tag("maxp"), kolmtest::MaxpTable(glyphs)},
                        {Tag("mort"), mort}},
                       "mort", levels);
}

// A noncontextual subtable of the lookup, padded to the length given (0: unpadded).
Bytes Swash(Bytes lookup, size_t length = 0) {
  // The length includes the 8-byte subtable header, so it must be 0 or at least 8. Resizing fills
  // with zeros but also cuts: the format 8 case has 14 lookup bytes and asks for 20, which keeps
  // 12 and drops the last array value on purpose.
  if (length != 0) lookup.resize(length - 8);
  return Subtable(4, lookup);
}

// A segment lookup (format 2 or 4) of the units (last, first, value), with a sound header and,
// unless left out, the end segment.
Bytes Segments(uint16_t format, const std::vector<std::array<uint16_t, 3>>& units, bool end = true) {
  // The count leaves out the end segment, even when one is written, and the search fields below
  // are worked out from it.
  const uint16_t n = uint16_t(units.size());
  // p ends as the largest power of two not above n and e as its exponent. For n = 3 that is p = 2
  // and e = 1, giving search range 12, entry selector 1 and range shift 6. An empty list would
  // leave p above n and wrap the range shift.
  uint16_t p = 1, e = 0;
  while (2 * p <= n) p *= 2, ++e;
  BigEndian lookup;
  lookup.U16(format).U16(6).U16(n).U16(uint16_t(6 * p)).U16(e).U16(uint16_t(6 * (n - p)));
  for (const auto& u : units) lookup.U16(u[0]).U16(u[1]).U16(u[2]);
  // The end segment can be left out to provoke the finding about a missing 0xFFFF segment.
  if (end) lookup.U16(0xFFFF).U16(0xFFFF).U16(0);
  return lookup;
}

// A ligature subtable of two states over the four fixed classes (glyphs 1 and 2 in the class
// table) whose one entry holds the flags; its action area is 32 to 36.
Bytes Ligature(uint16_t entryFlags) {
  // The offsets in the first row count from the start of the body, not of the subtable: class
  // table at 14, state rows at 20, the entry at 28, the action at 32, then two more areas at 36
  // and 38. A change in the size of one part moves all the offsets behind it. The eight zero bytes
  // send both states to entry 0 for each of the four classes, and that entry's first field, 20,
  // leads back to the first state row. The action's top bit marks it as the last of its list.
  return Subtable(2, BigEndian()
                         .U16(4).U16(14).U16(20).U16(28).U16(32).U16(36).U16(38)
                         .U16(1).U16(2).U8(1).U8(1)
                         .Zeros(8)
                         .U16(20).U16(entryFlags)
                         .U32(0x80000000)
                         .U16(0).U16(0));
}

// A format 0 lookup with one value for each of the five glyphs, mapping 0 to 4 onto 1, 2, 3, 4 and
// 1, so no target is glyph 0 or beyond the font. It takes 8 + 12 = 20 bytes, a multiple of four,
// and needs no padding.
const Bytes kSoundSwash = Swash(BigEndian().U16(0).U16(1).U16(2).U16(3).U16(4).U16(1));

// The findings are compared as one string, so their order and line ends count too, and an empty
// string demands that nothing is reported.
struct MortCase {
  const char* name;
  Bytes mort;
  std::string expected;  // the findings, exactly
};

TEST(Mort, ChainsAndSubtables) {
  // Each case bends one thing in an otherwise sound chain. In "selectors" the subtable waits for
  // bit 0x1, an entry enables 0x4 and the defaults are 0x2: 0x1 is never enabled, 0x4 and 0x2
  // together make the 0x6 that select nothing, and 0x2 is named again as a default.
  const MortCase cases[] = {
      {"sound", Mort({Chain({kSoundSwash, Ligature(32)})}), ""},
      {"undefined type", Mort({Chain({Subtable(5, {})})}),
       "    Error: Morph chain 0, subtable 0: undefined subtable type 0x5\n"},
      {"coverage and attachment", Mort({Chain({Subtable(0x0203, {})})}),
       "    Warning: Morph chain 0, subtable 0: undefined coverage flags 0x200\n"
       "    Warning: Morph chain 0, subtable 0: attachment subtables are not supported\n"},
      // The type is the coverage's low three bits: 0x0C is a noncontextual subtable with a
      // reserved bit set, 0x0F an undefined type.
      {"type in the low three bits", Mort({Chain({Subtable(0x000C, BigEndian().U16(0).U16(1).U16(2).U16(3).U16(4).U16(1))})}),
       "    Warning: Morph chain 0, subtable 0: undefined coverage flags 0x8\n"},
      {"undefined type in the low three bits", Mort({Chain({Subtable(0x000F, {})})}),
       "    Warning: Morph chain 0, subtable 0: undefined coverage flags 0x8\n"
       "    Error: Morph chain 0, subtable 0: undefined subtable type 0x7\n"},
      {"no disable-all entry", Mort({Chain({kSoundSwash}, {{1, 2, 1, 0xFFFFFFFF}})}),
       "    Warning: Morph chain 0: the feature array does not contain an entry to disable all typographic features\n"},
      // Setting 3 of a non-exclusive feature is looked for as 2; 4 is not there; type 5 is not.
      {"features against 'feat'", Mort({Chain({kSoundSwash}, {{0, 1, 0, 0}, {1, 3, 1, 0}, {1, 4, 0, 0}, {5, 0, 0, 0}})}),
       "    Warning: Morph chain 0: setting 4 for feature 1 is not in the 'feat' table\n"
       "    Warning: Morph chain 0: feature 5 is not in the 'feat' table\n"},
      {"selectors", Mort({Chain({kSoundSwash}, {{0, 1, 0, 0}, {1, 2, 4, 0}}, 2)}),
       "    Warning: Morph chain 0: subtable selectors 0x1 are never enabled\n"
       "    Warning: Morph chain 0: subtable selectors 0x6 are enabled but do not select any subtables\n"
       "    Warning: Morph chain 0: subtable selectors 0x2 are defaults but do not select any subtables\n"},
      {"chain length above", [] {
         Bytes mort = Mort({Chain({kSoundSwash}, kSoundEntries, 1, 4)});
         // The chain claims 60 bytes but has 56. The four zero bytes added here keep the claim
         // inside the table; without them the chain would run past its end, which is a different
         // finding.
         mort.resize(mort.size() + 4);
         return mort;
       }(),
       "    Warning: Morph chain 0: there are 4 extra bytes on the end of chain\n"},
      {"chain length below", Mort({Chain({kSoundSwash}, kSoundEntries, 1, -4)}),
       "    Error: Morph chain 0: the computed length of the chain is 4 bytes bigger than the actual length\n"
       "    Error: bad mort table size, difference =  0x00000004\n"},
      // A chain that claims more than the table holds ends the walk over the chains: its length is
      // the one fault said, not what it leaves over nor the table's size after it.
      {"chain past the table", Mort({Chain({kSoundSwash}, kSoundEntries, 1, 100), Chain({Subtable(5, {})})}),
       "    Error: Morph chain 0: chainLength 156 runs past the table: the chain starts at offset 8, the table ends 100 "
       "bytes after it\n"},
      // Each state-table kind has its own defined flags.
      {"rearrangement and contextual flags",
       Mort({Chain({Subtable(0, BigEndian().U16(4).U16(8).U16(14).U16(22).U16(1).U16(2).U8(1).U8(1).Zeros(8).U16(14).U16(0x8010)),
                    Subtable(1, BigEndian().U16(4).U16(10).U16(16).U16(24).U16(32).U16(1).U16(2).U8(1).U8(1).Zeros(8)
                                    .U16(16).U16(0xE000).U16(0).U16(0).U16(0))})}),
       "    Warning: the action flags for entry 0 contain undefined flags 0x0016\n"
       "    Warning: the action flags for entry 0 contain undefined flags 0x8192\n"},
      {"no valid action offsets", Mort({Chain({Ligature(0)})}),
       "    Warning: ligature state entries contain no valid action offsets\n"},
      {"action offset too small", Mort({Chain({Ligature(16)})}),
       "    Error: ligature action offset 0x0010 in entry 0 is too small\n"
       "    Warning: ligature state entries contain no valid action offsets\n"},
      {"action offset too big", Mort({Chain({Ligature(36)})}),
       "    Error: ligature action offset 0x0024 in entry 0 is too big\n"
       "    Warning: ligature state entries contain no valid action offsets\n"},
  };
  for (const MortCase& c : cases) {
    // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the case name
    // tells which one it was.
    EXPECT_EQ(MortFindings(c.mort), c.expected) << c.name;
  }
}

// The setting of an exclusive feature is looked for as it stands; a feature 'feat' lacks is
// reported once, and its entry still counts as the disable-all entry.
TEST(Mort, FeatureLookups) {
  // The 0x8000 flag makes feature 1 exclusive, so setting 3 is no longer looked for as 2. Feature
  // 0 keeps flags 0, and its setting 1 still passes.
  const Bytes exclusive = Feat({{0, 0, 256, {{0, 257}}}, {1, 0x8000, 256, {{2, 257}}}});
  EXPECT_EQ(MortFindings(Mort({Chain({kSoundSwash}, {{0, 1, 0, 0}, {1, 3, 1, 0}})}), "ewn", exclusive),
            "    Warning: Morph chain 0: setting 3 for feature 1 is not in the 'feat' table\n");
  // The chain's only entry is for a feature this 'feat' lacks. The exact match also proves that no
  // warning about a missing disable-all entry comes with it.
  EXPECT_EQ(MortFindings(Mort({Chain({kSoundSwash}, {{0, 1, 1, 0}})}), "ewn", Feat({{1, 0, 256, {{2, 257}}}})),
            "    Warning: Morph chain 0: feature 0 is not in the 'feat' table\n");
}

// Sizes are computed rounded up to a multiple of four, which is why most cases pad their lookup:
// five glyph entries make 8 + 10 = 18 bytes, counted as 20, hence "2 bytes larger". In format 2
// the value is added to the glyph in 16 bits: 3 + 2 gives 5, 2 + 0xFFFE gives 0 and 5 + 1 gives 6.
// In format 4 it is an offset from the start of the lookup, so 30 lands right behind the end
// segment, while 40 lies beyond the 36 bytes there are.
TEST(Mort, NoncontextualLookups) {
  const MortCase cases[] = {
      {"format 0 of length 4k + 2", Mort({Chain({Swash(BigEndian().U16(0).U16(1).U16(2).U16(3).U16(4))})}),
       "    Error: simple array only contains entries for 4 glyphs, font has &lu\n"
       "    Error: Morph chain 0, subtable 0: computed size of subtable is 2 bytes larger than actual length\n"},
      {"format 0 values", Mort({Chain({Swash(BigEndian().U16(0).U16(0).U16(2).U16(3).U16(9).U16(1).U16(1), 24)})}),
       "    Warning: simple array contains entries for 7 glyphs, font only has 5\n"
       "    Error: simple array maps glyph 0 to missing glyph (0)\n"
       "    Error: simple array maps glyph 3 to nonexistent glyph &hu\n"},
      {"format 2 sound", Mort({Chain({Swash(Segments(2, {{2, 1, 2}, {4, 3, 0xFFFD}}), 40)})}), ""},
      // The segment whose first glyph lies above its last is not compared with its neighbour.
      {"format 2 first above last", Mort({Chain({Swash(Segments(2, {{2, 1, 1}, {1, 3, 1}}), 40)})}),
       "    Error: single segment 1 first glyph 3, last glyph 1\n"},
      {"format 2 targets, overlap and order", Mort({Chain({Swash(Segments(2, {{3, 2, 2}, {2, 1, 0xFFFE}, {5, 4, 1}}), 44)})}),
       "    Error: single lookup segment 0; maps glyph 3 to nonexistent glyph 5\n"
       "    Error: single lookup segment 1; maps glyph 2 to missing glyph (0)\n"
       "    Error: single segment 0 overlaps the next segment\n"
       "    Error: single segment 0 is out of order\n"
       "    Error: single segment 2; nonexistent last glyph 5\n"
       "    Error: single lookup segment 2; maps glyph 5 to nonexistent glyph 6\n"},
      {"format 2 without end segment", Mort({Chain({Swash(Segments(2, {{2, 1, 1}}, false), 28)})}),
       "    Error: single segment does not contain the 0xFFFF segment at the end\n"},
      {"format 2 header", [] {
         Bytes lookup = Segments(2, {{1, 1, 1}, {2, 2, 1}});
         // The header fields are big-endian and their values small, so changing the low byte at
         // the odd index is enough. Segments had written 12, 1 and 0 for two units.
         lookup[7] = 6;   // search range
         lookup[9] = 0;   // entry selector
         lookup[11] = 6;  // range shift
         return Mort({Chain({Swash(lookup, 40)})});
       }(),
       "    Error: segment search range is 6; should be 12\n"
       "    Error: segment entry selector is 0; should be 1\n"
       "    Error: segment range shift is 6; should be 0\n"},
      {"format 2 units past the room", [] {
         Bytes lookup = Segments(2, {{1, 1, 1}}, false);
         // The search fields still fit one unit and are therefore reported against the values for
         // three. The size is computed from the declared count as 8 + 12 + 18 = 38, rounded to 40,
         // against the 26 bytes present: 14 too many.
         lookup[5] = 3;  // three units declared, one there
         return Mort({Chain({Swash(lookup)})});
       }(),
       "    Error: segment search range is 6; should be 12\n"
       "    Error: segment entry selector is 0; should be 1\n"
       "    Error: segment range shift is 0; should be 6\n"
       "    Error: single segment has 2 segments past end of subtable\n"
       "    Error: single segment does not contain the 0xFFFF segment at the end\n"
       "    Error: Morph chain 0, subtable 0: computed size of subtable is 14 bytes larger than actual length\n"},
      {"format 4", Mort({Chain({Swash(BigEndian()
                                          .U16(4).U16(6).U16(2).U16(12).U16(1).U16(0)
                                          .U16(2).U16(1).U16(30).U16(4).U16(3).U16(40)
                                          .U16(0xFFFF).U16(0xFFFF).U16(0)
                                          .U16(0).U16(7),
                                      44)})}),
       "    Error: array segment 0 maps glyph 1 to missing glyph (0)\n"
       "    Error: array segment 0 maps glyph 2 to nonexistant glyph 7\n"
       "    Error: array segment 1; array at 0x0028 past end of subtable\n"},
      {"format 6", Mort({Chain({Swash(BigEndian().U16(6).U16(4).U16(2).U16(8).U16(1).U16(0).U16(3).U16(0).U16(0).U16(7), 28)})}),
       "    Error: single table maps glyph 3 to missing glyph (0)\n"
       "    Warning: single table contains an entry for missing glyph (0)\n"
       "    Error: single table maps glyph 0 to nonexistent glyph 7\n"
       "    Error: single table entry 0 is out of order\n"
       "    Error: single table does not contain the 0xFFFF entry at the end\n"},
      {"format 8", Mort({Chain({Swash(BigEndian().U16(8).U16(2).U16(4).U16(1).U16(6).U16(2).U16(3), 20)})}),
       "    Error: trimmed array maps up to glyph 6, font only goes to 5\n"
       "    Error: limit glyph in trimmed array 1 past end of subtable\n"
       "    Error: trimmed array maps glyph 3 to nonexistent glyph 6\n"
       "    Error: Morph chain 0, subtable 0: computed size of subtable is 4 bytes larger than actual length\n"},
      {"unknown format", Mort({Chain({Swash(BigEndian().U16(3), 12)})}),
       "    Error: swash subtable has uknknown lookup table format 3\n"},
  };
  for (const MortCase& c : cases) {
    EXPECT_EQ(MortFindings(c.mort), c.expected) << c.name;
  }
}

TEST(Mort, VersionEndsTheTestWithoutCompletion) {
  // The "i" level is needed here: it shows the opening line and would show a completion line as
  // well, so the exact match proves that the test stops at the version.
  const std::string text = MortFindings(Mort({}, 0x00020000), "ei");
  EXPECT_EQ(text,
            "    Information:  - mort - Testing optional table -\n"
            "    Error: bad mort table version 0x00020000\n");
}

TEST(Mort, CompletionAndAbsence) {
  // At the information level a table that is present gives two lines with its tag, one when the
  // test starts and one when it completes.
  EXPECT_EQ(checktest::Count(MortFindings(Mort({Chain({kSoundSwash})}), "i"), " - mort - "), 2u);
  // The font has no 'mort' table at all, and the test must still write two lines that name it.
  const std::string absent = TableFindings({{Tag("head"), kolmtest::HeadTable(1000)}, {Tag("maxp"), kolmtest::MaxpTable(kGlyphs)}}, "mort", "i");
  EXPECT_EQ(checktest::Count(absent, " - mort - "), 2u) << absent;
}

// f f -> ff and f f i -> ffi compiled into a chain that can switch ligatures and all features off.
TEST(Mort, CompiledLigaturesPass) {
  // These glyph numbers lie beyond kGlyphs, so the check below has to be given kCount as the
  // font's glyph count; with five glyphs the ligatures would name glyphs that do not exist.
  enum : uint16_t { kF = 5, kI = 6, kFF = 7, kFFI = 8, kCount = 12 };
  kolmtest::RecordingUSN usn;
  KmemHandle context = InitMorphTables(kCount, &usn);
  NewChain(context, 1, &usn);
  // The feature type sits in the upper 16 bits and the setting in the lower: 1 is setting 1 of
  // feature 0, and the next call adds setting 2 of feature 1. Both are found in kSoundFeat.
  AddFeatureTableEntry(context, 1, 0, 0xFFFFFFFF, &usn);
  AddFeatureTableEntry(context, (1u << 16) | 2, 1, 0, &usn);
  // The calls below fill this array through a plain pointer, so it must have its full size
  // beforehand; a third ligature needs a larger vector.
  std::vector<LigInput> inputs(2);
  uint16_t count = 0;
  // The ligature glyph comes first and its components follow in text order.
  AddTwoLigInput(inputs.data(), &count, kFF, kF, kF, &usn);
  AddThreeLigInput(inputs.data(), &count, kFFI, kF, kF, kI, &usn);
  CompileLigTable(context, 1, count, inputs.data(), 0, nullptr, 0, &usn);
  DumpChain(context, &usn);
  DumpMorphTable(context, &usn);
  KmemHandle table = GetMorphTable(context);
  // The size is read with a block of its own, so usn still holds what the compiler calls left in
  // it when its code is checked.
  USNBlock probe;
  ClearUSN(&probe);
  // The bytes are copied out before the context is disposed of, so nothing after that reads
  // through the handle.
  const Bytes mort(*table, *table + KmemGetHandleSize(table, &probe));
  // Stops the test if the build failed, since findings on such a table would say nothing about the
  // compiler's output.
  ASSERT_EQ(usn.usn.code, 0);
  DisposeMorphTables(context, nullptr);
  // The "i" level brings in the completion line looked for below. With status lines in the text an
  // exact match would be awkward, so errors and warnings are counted instead.
  const std::string text = MortFindings(mort, "ewi", kSoundFeat, kCount);
  EXPECT_EQ(checktest::Count(text, "Error"), 0u) << text;
  EXPECT_EQ(checktest::Count(text, "Warning"), 0u) << text;
  // Counts of zero would also hold for empty output; the completion line proves that the table was
  // found and checked to its end.
  EXPECT_NE(text.find(" - mort - Table Test Complete."), std::string::npos) << text;
}

}  // namespace
