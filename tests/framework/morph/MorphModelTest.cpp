// The 'morx'/'mort' model: the fixture tables of every subtable kind in both layouts, the subtable
// type by each layout's rule, the stops of damaged tables and state tables, and every test font's
// 'morx' against fontTools' reading of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "KolmMorph.h"
#include "MetamorphosisFixtures.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

namespace morph = kolm::morph;
using Bytes = std::vector<uint8_t>;
using kolmtest::BigEndian;

kolm::ByteView View(const Bytes& bytes) { return kolm::ByteView(bytes.data(), bytes.size()); }

morph::Format FormatOf(bool extended) { return extended ? morph::Format::kMorx : morph::Format::kMort; }

void Store(Bytes& table, size_t at, uint32_t value, int width) {
  if (width == 4) kolm::StoreU32(&table[at], value);
  else kolm::StoreU16(&table[at], uint16_t(value));
}

// Every kind, both layouts: the fixture's chain, its feature entry and six subtables, each state
// table with two states and three entries.
TEST(MorphModel, FixtureTablesInBothLayouts) {
  for (bool extended : {true, false}) {
    const Bytes bytes = kolmtest::FixtureMetamorphosis(extended).table;
    morph::Table table;
    ASSERT_TRUE(morph::ReadTable(View(bytes), FormatOf(extended), table)) << table.stop.what;
    EXPECT_EQ(table.version, extended ? morph::kMorxVersion : morph::kMortVersion);
    ASSERT_EQ(table.chains.size(), 1u);
    const morph::Chain& chain = table.chains[0];
    EXPECT_FALSE(chain.stop) << chain.stop.what;
    EXPECT_EQ(chain.length, bytes.size() - 8);
    ASSERT_EQ(chain.features.size(), 1u);
    EXPECT_EQ(chain.features[0].setting, 1);
    EXPECT_EQ(chain.features[0].disableFlags, 0xFFFFFFFEu);
    ASSERT_EQ(chain.subtables.size(), 6u);
    const uint32_t types[] = {0, 1, 2, 3, 4, 5};
    for (size_t s = 0; s < 6; ++s) {
      const morph::Subtable& subtable = chain.subtables[s];
      EXPECT_EQ(subtable.type, types[s]) << s;
      EXPECT_EQ(subtable.extent, morph::Extent::kWhole);
      EXPECT_EQ(subtable.body.size() + morph::LayoutOf(FormatOf(extended)).subtableHeaderSize, subtable.length);
      morph::StateFrame frame;
      morph::Stop stop;
      const bool opened = morph::OpenStateFrame(subtable.body, FormatOf(extended), subtable.type, frame, stop);
      EXPECT_EQ(opened, morph::IsStateType(subtable.type)) << s << " " << (stop ? stop.what : "");
      if (!opened) continue;
      EXPECT_EQ(frame.classCount(), 5u) << s;
      EXPECT_EQ(frame.stateCount, 2u) << s;
      EXPECT_EQ(frame.entryCount, 3u) << s;
      // State 1 takes entry 2 on class 4, which leads back to state 0.
      EXPECT_EQ(frame.Cell(1, 4), 2u) << s;
      EXPECT_EQ(frame.NextState(frame.EntryAt(2)), 0u) << s;
      EXPECT_EQ(frame.NextState(frame.EntryAt(1)), 1u) << s;
    }
    // The rearrangement's entry 2 marks last and has verb 3; the ligature's actions.
    morph::StateFrame rearrangement, ligature;
    morph::Stop stop;
    ASSERT_TRUE(morph::OpenStateFrame(chain.subtables[0].body, FormatOf(extended), 0, rearrangement, stop));
    EXPECT_EQ(rearrangement.EntryAt(2).flags & (morph::kMarkLast | morph::kVerbMask), 0x2003);
    ASSERT_TRUE(morph::OpenStateFrame(chain.subtables[2].body, FormatOf(extended), 2, ligature, stop));
    uint32_t raw = 0;
    ASSERT_TRUE(ligature.table.U32(ligature.header.extras[0], raw));
    const morph::LigatureAction first{raw};
    EXPECT_FALSE(first.last());
    EXPECT_EQ(first.offset(), extended ? -1 : -2);
    ASSERT_TRUE(ligature.table.U32(ligature.header.extras[0] + 4, raw));
    EXPECT_TRUE(morph::LigatureAction{raw}.last());
    EXPECT_TRUE(morph::LigatureAction{raw}.store());
  }
}

// 'morx' takes the type from the coverage's low byte, 'mort' from its low three bits.
TEST(MorphModel, TypeFollowsEachLayoutsRule) {
  struct Case {
    bool extended;
    uint32_t coverage;
    uint32_t type;
  };
  for (const Case& c : {Case{true, 0x00000012, 0x12}, Case{true, 0xA0000002, 2}, Case{true, 0x000000FF, 0xFF},
                        Case{false, 0x000A, 2}, Case{false, 0x8004, 4}, Case{false, 0x00FF, 7},
                        Case{false, 0x2012, 2}}) {
    const Bytes bytes = kolmtest::FixtureWithCoverage(c.extended, 2, c.coverage).table;
    morph::Table table;
    ASSERT_TRUE(morph::ReadTable(View(bytes), FormatOf(c.extended), table));
    const morph::Subtable& subtable = table.chains[0].subtables[2];
    EXPECT_EQ(subtable.coverage, c.coverage);
    EXPECT_EQ(subtable.type, c.type) << std::hex << c.coverage;
    morph::StateFrame frame;
    morph::Stop stop;
    EXPECT_EQ(morph::OpenStateFrame(subtable.body, FormatOf(c.extended), subtable.type, frame, stop),
              c.type == morph::kLigature)
        << std::hex << c.coverage;
  }
}

// A length, count or index that leads outside its parent stops the reading there, and says so;
// what lies before it is kept.
TEST(MorphModel, DamagedTablesStopWhereTheyLeadOutside) {
  struct Case {
    const char* what;
    bool extended;
    const char* field;  // of the fixture's positions; "" for a cut
    uint32_t value;     // the field's new value, or the length the table is cut to
    int width;
    const char* stop;   // the stop's text
    size_t chains, subtables;  // what the reading kept
  };
  const Case cases[] = {
      {"'morx' cut in its header", true, "", 6, 0, "the table header runs past the table", 0, 0},
      {"'morx' chain past the table", true, "chain length", 0x7FFFFFFF, 4, "a chain runs past the table", 0, 0},
      {"'mort' chain shorter than its header", false, "chain length", 4, 4,
       "a chain's length is below its header's size", 0, 0},
      {"'morx' chain cut in its header", true, "", 20, 0, "a chain header runs past the table", 0, 0},
      {"'morx' subtable of length 0", true, "subtable 0 length", 0, 4,
       "a subtable's length is below its header's size", 1, 1},
      {"'mort' subtable past its chain", false, "subtable 5 length", 0xFFFF, 2, "a subtable runs past its chain", 1, 6},
      {"'mort' subtable 3 past its chain", false, "subtable 3 length", 0xFFF0, 2, "a subtable runs past its chain", 1, 4},
      {"'morx' one subtable more than the chain holds", true, "subtable count", 7, 4,
       "a subtable header runs past the chain", 1, 6},
      {"'mort' feature entries past the chain", false, "feature count", 0x1000, 2,
       "the feature entries run past the chain", 1, 0},
  };
  for (const Case& c : cases) {
    kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureMetamorphosis(c.extended);
    // The chain header's counts follow its flags and length.
    fixture.at["feature count"] = fixture.at["chain length"] + 4;
    fixture.at["subtable count"] = fixture.at["chain length"] + (c.extended ? 8 : 6);
    Bytes bytes = fixture.table;
    if (*c.field == '\0') {
      bytes.resize(c.value);
    } else {
      Store(bytes, fixture.at[c.field], c.value, c.width);
    }
    morph::Table table;
    morph::ReadTable(View(bytes), FormatOf(c.extended), table);
    const morph::Stop& stop = table.stop ? table.stop : table.chains.empty() ? table.stop : table.chains[0].stop;
    ASSERT_TRUE(stop) << c.what;
    EXPECT_STREQ(stop.what, c.stop) << c.what;
    EXPECT_EQ(table.chains.size(), c.chains) << c.what;
    if (!table.chains.empty()) {
      EXPECT_EQ(table.chains[0].subtables.size(), c.subtables) << c.what;
    }
  }
}

// The validator's reading keeps a chain whose length is wrong and looks for its contents in the
// rest of the table; a subtable running past is kept cut to the room.
TEST(MorphModel, RestOfTableRoomKeepsWhatTheChainLengthMisses) {
  kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureMetamorphosis(false);
  Bytes bytes = fixture.table;
  Store(bytes, fixture.at["chain length"], 40, 4);
  morph::Table table;
  EXPECT_TRUE(morph::ReadTable(View(bytes), morph::Format::kMort, table, morph::ChainRoom::kRestOfTable));
  ASSERT_EQ(table.chains.size(), 1u);
  EXPECT_EQ(table.chains[0].extent, morph::Extent::kWhole);
  EXPECT_EQ(table.chains[0].subtables.size(), 6u);  // read past the stored length
  EXPECT_FALSE(table.chains[0].stop);

  bytes = fixture.table;
  Store(bytes, fixture.at["chain length"], 0x10000, 4);
  Store(bytes, fixture.at["subtable 5 length"], 0x2000, 2);
  EXPECT_FALSE(morph::ReadTable(View(bytes), morph::Format::kMort, table, morph::ChainRoom::kRestOfTable));
  ASSERT_EQ(table.chains.size(), 1u);
  EXPECT_EQ(table.chains[0].extent, morph::Extent::kCut);
  ASSERT_EQ(table.chains[0].subtables.size(), 6u);
  const morph::Subtable& last = table.chains[0].subtables[5];
  EXPECT_EQ(last.extent, morph::Extent::kCut);
  EXPECT_EQ(last.offset + last.bytes.size(), bytes.size());
}

// Each count or offset of a state table that leads outside its subtable stops the frame.
TEST(MorphModel, DamagedStateTablesStop) {
  struct Case {
    const char* what;
    bool extended;
    const char* field;
    uint32_t value;
    int width;
    size_t subtable;
    const char* stop;
  };
  const Case cases[] = {
      {"'mort' class count 0", false, "rearrangement state size", 0x0100, 2, 0, "the class count is 0"},
      {"'morx' state index past the rows", true, "rearrangement entry 2 new state", 0x7FFF, 2, 0,
       "an entry leads to a state past the state array"},
      {"'mort' state row past the rows", false, "rearrangement entry 2 new state", 0xFFF0, 2, 0,
       "an entry leads to a state past the state array"},
      {"'mort' new state before the state array", false, "rearrangement entry 2 new state", 0, 2, 0,
       "an entry leads to a state before the state array"},
      {"'morx' class count past the subtable", true, "rearrangement state size", 0x7FFFFFFF, 4, 0,
       "no state row fits in the state array"},
      {"'morx' component table past the subtable", true, "ligature component offset", 0xFFFF, 4, 2,
       "an extra table starts past the subtable"},
      {"'mort' component table past the subtable", false, "ligature component offset", 0xFFFF, 2, 2,
       "an extra table starts past the subtable"},
  };
  for (const Case& c : cases) {
    kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureMetamorphosis(c.extended);
    Store(fixture.table, fixture.at[c.field], c.value, c.width);
    morph::Table table;
    ASSERT_TRUE(morph::ReadTable(View(fixture.table), FormatOf(c.extended), table)) << c.what;
    const morph::Subtable& subtable = table.chains[0].subtables[c.subtable];
    morph::StateFrame frame;
    morph::Stop stop;
    EXPECT_FALSE(morph::OpenStateFrame(subtable.body, FormatOf(c.extended), subtable.type, frame, stop)) << c.what;
    ASSERT_TRUE(stop) << c.what;
    EXPECT_STREQ(stop.what, c.stop) << c.what;
  }
}

// A 'morx' contextual subtable whose entries select a substitution lookup past the subtable.
TEST(MorphModel, SubstitutionLookupsAreProven) {
  kolmtest::MetamorphosisFixture fixture = kolmtest::FixtureMetamorphosis(true);
  morph::Table table;
  ASSERT_TRUE(morph::ReadTable(View(fixture.table), morph::Format::kMorx, table));
  const kolm::ByteView body = table.chains[0].subtables[1].body;
  morph::StateFrame frame;
  morph::Stop stop;
  ASSERT_TRUE(morph::OpenStateFrame(body, morph::Format::kMorx, morph::kContextual, frame, stop));
  EXPECT_EQ(frame.highestSubstitution, 1);
  EXPECT_EQ(frame.SubstitutionTable(0), frame.SubstitutionTable(1));
  // The second element of the substitution array made to point far away.
  Bytes damaged = fixture.table;
  const size_t array = size_t(body.data() - fixture.table.data()) + frame.header.extras[0];
  Store(damaged, array + 4, 0x00100000, 4);
  ASSERT_TRUE(morph::ReadTable(View(damaged), morph::Format::kMorx, table));
  EXPECT_FALSE(morph::OpenStateFrame(table.chains[0].subtables[1].body, morph::Format::kMorx, morph::kContextual,
                                     frame, stop));
  EXPECT_STREQ(stop.what, "a substitution lookup lies past the subtable");
}

// A 'morx' rearrangement subtable of n states in a ring (each state's c4 entry leads to the next)
// over 5 classes: every state and entry is found, each row and entry read once, one pass per state
// the count has not met yet.
Bytes RingOfStates(uint16_t states) {
  BigEndian out;
  const uint32_t classTable = 16, stateArray = classTable + 8, entryTable = stateArray + 10u * states;
  out.U32(5).U32(classTable).U32(stateArray).U32(entryTable);
  out.U16(8).U16(1).U16(1).U16(4);  // format 8: glyph 1 in class 4
  for (uint16_t s = 0; s < states; ++s) out.U16(0).U16(0).U16(0).U16(0).U16(uint16_t(s + 1));
  out.U16(0).U16(0);  // entry 0 stays in state 0
  for (uint16_t s = 0; s < states; ++s) out.U16(uint16_t((s + 1) % states)).U16(0);
  return out;
}

TEST(MorphModel, CountsReadEachRowAndEntryOnce) {
  const Bytes table = RingOfStates(300);
  morph::StateFrame frame;
  morph::Stop stop;
  size_t passes = 0;
  uint32_t lastState = 0;
  bool growing = true;
  ASSERT_TRUE(morph::OpenStateFrame(View(table), morph::Format::kMorx, morph::kRearrangement, frame, stop,
                                    [&](const morph::CountPass& pass) {
                                      if (!pass.ended) return;
                                      ++passes;
                                      growing = growing && pass.highestState >= lastState;
                                      lastState = pass.highestState;
                                    }))
      << stop.what;
  EXPECT_EQ(frame.stateCount, 300u);
  EXPECT_EQ(frame.entryCount, 301u);
  EXPECT_TRUE(growing);
  EXPECT_LE(passes, 301u);
}

// ---- every test font against fontTools ----

// The model's reading in the form of fonttools_morx.py.
std::string ModelText(const Bytes& bytes) {
  morph::Table table;
  if (!morph::ReadTable(View(bytes), morph::Format::kMorx, table)) return std::string("stop: ") + table.stop.what;
  const morph::FormatLayout& layout = morph::kMorxLayout;
  std::string text;
  char line[256];
  for (size_t c = 0; c < table.chains.size(); ++c) {
    const morph::Chain& chain = table.chains[c];
    std::snprintf(line, sizeof line, "chain %zu flags 0x%08X length %u features %u subtables %u\n", c,
                  chain.defaultFlags, chain.length, chain.featureCount, chain.subtableCount);
    text += line;
    for (const morph::FeatureEntry& f : chain.features) {
      std::snprintf(line, sizeof line, "  feature %u %u 0x%08X 0x%08X\n", f.type, f.setting, f.enableFlags,
                    f.disableFlags);
      text += line;
    }
    for (size_t s = 0; s < chain.subtables.size(); ++s) {
      const morph::Subtable& subtable = chain.subtables[s];
      const uint32_t coverage = subtable.coverage;
      const char* direction = (coverage & layout.allDirections) ? "Any"
                              : (coverage & layout.vertical)   ? "Vertical"
                                                               : "Horizontal";
      const bool descending = coverage & layout.descending, logical = coverage & layout.logicalOrder;
      const char* order = logical ? (descending ? "ReversedLogicalOrder" : "LogicalOrder")
                                  : (descending ? "ReversedLayoutOrder" : "LayoutOrder");
      std::snprintf(line, sizeof line, "  subtable %zu length %u type %u %s %s flags 0x%08X", s, subtable.length,
                    subtable.type, direction, order, subtable.subFeatureFlags);
      text += line;
      morph::StateFrame frame;
      morph::Stop stop;
      if (morph::IsStateType(subtable.type)) {
        text += morph::OpenStateFrame(subtable.body, morph::Format::kMorx, subtable.type, frame, stop)
                    ? " states " + std::to_string(frame.stateCount)
                    : std::string(" stop: ") + stop.what;
      }
      text += "\n";
    }
  }
  return text;
}

TEST(MorphModel, EveryTestFontAgreesWithFontTools) {
  const std::string script = std::string(KOLM_TEST_DATA_DIR) + "/../framework/morph/fonttools_morx.py";
  size_t fonts = 0;
  for (const std::string& name : kolmtest::TestFontNames({".ttf"})) {
    const std::string path = kolmtest::DataPath("fonts/" + name);
    fonttest::MemoryFont font(kolmtest::ReadFile(path), true);
    const Bytes bytes = fonttest::TableOf(font.font(), "morx");
    if (bytes.empty()) continue;
    ++fonts;
    const kolmtest::RunResult reference = kolmtest::RunProgram("/usr/bin/python3", {script, path});
    ASSERT_EQ(reference.status, 0) << name << reference.err;
    EXPECT_EQ(ModelText(bytes), reference.out) << name;
  }
  EXPECT_GE(fonts, 18u) << "the test fonts went missing";
}

}  // namespace
