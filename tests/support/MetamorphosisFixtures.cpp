// Fixture 'morx' and 'mort' tables and the font that holds them.
#include "MetamorphosisFixtures.h"

#include <algorithm>

#include "KolmReader.h"
#include "SfntBuilder.h"

namespace kolmtest {
namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

Bytes Words(std::initializer_list<uint16_t> values) {
  BigEndian out;
  for (uint16_t v : values) out.U16(v);
  return out;
}

Bytes Longs(std::initializer_list<uint32_t> values) {
  BigEndian out;
  for (uint32_t v : values) out.U32(v);
  return out;
}

// A format 8 lookup table: the values of the glyphs first, first + 1, ...
Bytes TrimmedArrayLookup(uint16_t first, std::initializer_list<uint16_t> values) {
  Bytes out = Words({8, first, static_cast<uint16_t>(values.size())});
  Append(out, Words(values));
  return out;
}

constexpr uint32_t kClasses = 5;  // the four predefined classes and c4

// A state-table subtable's data: its header (class count, the class table, state array and
// entry table offsets, then one offset per extra table that the header names), the class
// table, the state array, the entries and the extra tables, in that order.
struct StateParts {
  Bytes classTable;
  Bytes states;
  Bytes entries;
  std::vector<Bytes> extras;
  size_t extrasInHeader = 0;
};

size_t HeaderSize(bool extended, size_t extraFields) {
  return extended ? 16 + 4 * extraFields : 8 + 2 * extraFields;
}

Bytes StateSubtable(bool extended, const StateParts& parts) {
  const size_t header = HeaderSize(extended, parts.extrasInHeader);
  std::vector<uint32_t> offsets{static_cast<uint32_t>(header)};
  offsets.push_back(offsets.back() + static_cast<uint32_t>(parts.classTable.size()));
  offsets.push_back(offsets.back() + static_cast<uint32_t>(parts.states.size()));
  uint32_t next = offsets.back() + static_cast<uint32_t>(parts.entries.size());
  for (const Bytes& extra : parts.extras) {
    offsets.push_back(next);
    next += static_cast<uint32_t>(extra.size());
  }
  BigEndian out;
  if (extended) out.U32(kClasses);
  else out.U16(kClasses);
  for (size_t i = 0; i < 3 + parts.extrasInHeader; ++i) {
    if (extended) out.U32(offsets[i]);
    else out.U16(static_cast<uint16_t>(offsets[i]));
  }
  Bytes data = out;
  Append(data, parts.classTable);
  Append(data, parts.states);
  Append(data, parts.entries);
  for (const Bytes& extra : parts.extras) Append(data, extra);
  return data;
}

// Where the state array of a subtable starts, for 'mort' entries that name rows by offset.
uint16_t MortStateArray(size_t extraFields, const Bytes& classTable) {
  return static_cast<uint16_t>(HeaderSize(false, extraFields) + classTable.size());
}

// Glyphs 1 and 2 are in class 4, glyph 3 in the predefined class 1; state 0 goes to state 1 on
// c4, state 1 takes entry 2 there.
Bytes MortClassTable() { return {0, 1, 0, 3, 4, 4, 1, 0}; }
Bytes MorxStates() { return Words({0, 0, 0, 0, 1, 0, 0, 0, 0, 2}); }
Bytes MortStates() { return {0, 0, 0, 0, 1, 0, 0, 0, 0, 2}; }

Bytes Rearrangement(bool extended) {
  StateParts parts;
  if (extended) {
    parts.classTable = TrimmedArrayLookup(1, {4, 4, 1});
    parts.states = MorxStates();
    parts.entries = Words({0, 0, 1, 0x8000, 0, 0x2003});
  } else {
    parts.classTable = MortClassTable();
    parts.states = MortStates();
    const uint16_t s0 = MortStateArray(0, parts.classTable), s1 = s0 + kClasses;
    parts.entries = Words({s0, 0, s1, 0x8000, s0, 0x2003});
  }
  return StateSubtable(extended, parts);
}

// 'morx': both substitution indices select one lookup table (glyph 1 -> 5, glyph 2 -> 0 which
// is no substitution). 'mort': word offsets, one of them 0x8000.
Bytes Contextual(bool extended) {
  StateParts parts;
  parts.extrasInHeader = 1;
  if (extended) {
    parts.classTable = TrimmedArrayLookup(1, {4, 4, 1});
    parts.states = MorxStates();
    parts.entries = Words({0, 0, 0xFFFF, 0xFFFF, 1, 0x8000, 0xFFFF, 0, 0, 0, 1, 0xFFFF});
    Bytes substitutions = Longs({8, 8});
    Append(substitutions, TrimmedArrayLookup(1, {5, 0}));
    parts.extras = {substitutions};
  } else {
    parts.classTable = MortClassTable();
    parts.states = MortStates();
    const uint16_t s0 = MortStateArray(1, parts.classTable), s1 = s0 + kClasses;
    const uint16_t slots = static_cast<uint16_t>(s0 + parts.states.size() + 3 * 8);
    parts.entries = Words({s0, 0, 0, 0, s1, 0x8000, 0, static_cast<uint16_t>(slots / 2 - 1), s0, 0, 0x8000, 0});
    parts.extras = {Words({5, 0xFFFF, 6})};
  }
  return StateSubtable(extended, parts);
}

Bytes Ligature(bool extended) {
  StateParts parts;
  parts.extrasInHeader = 3;
  if (extended) {
    parts.classTable = TrimmedArrayLookup(1, {4, 4, 1});
    parts.states = MorxStates();
    parts.entries = Words({0, 0, 0, 1, 0x8000, 0, 0, 0xA000, 0});
    parts.extras = {Longs({0x3FFFFFFF, 0xC0000000}), Words({0, 1}), Words({6, 7})};
  } else {
    parts.classTable = MortClassTable();
    parts.states = MortStates();
    const uint16_t s0 = MortStateArray(3, parts.classTable), s1 = s0 + kClasses;
    const uint16_t actions = static_cast<uint16_t>(s0 + parts.states.size() + 3 * 4);
    parts.entries = Words({s0, 0, s1, 0x8000, s0, static_cast<uint16_t>(0x8000 | actions)});
    parts.extras = {Longs({0x3FFFFFFE, 0xC0000002}), Words({0, 1}), Words({6, 7})};
  }
  return StateSubtable(extended, parts);
}

// Entry 2 inserts one glyph at the current and one at the marked glyph; 'morx' entry 1 has no
// marked insertion (index 65535), 'mort' entry 1 a marked offset that its count of 0 hides.
Bytes Insertion(bool extended) {
  StateParts parts;
  if (extended) {
    parts.extrasInHeader = 1;
    parts.classTable = TrimmedArrayLookup(1, {4, 4, 1});
    parts.states = MorxStates();
    parts.entries = Words({0, 0, 0xFFFF, 0xFFFF, 1, 0x8020, 0, 0xFFFF, 0, 0x0821, 2, 0});
  } else {
    parts.classTable = MortClassTable();
    parts.states = MortStates();
    const uint16_t s0 = MortStateArray(0, parts.classTable), s1 = s0 + kClasses;
    const uint16_t glyphs = static_cast<uint16_t>(s0 + parts.states.size() + 3 * 8);
    parts.entries = Words({s0, 0, 0, 0, s1, 0x8020, glyphs, 0x1234, s0, 0x0821,
                           static_cast<uint16_t>(glyphs + 4), glyphs});
  }
  parts.extras = {Words({3, 0xFFFF, 4})};
  return StateSubtable(extended, parts);
}

struct Subtable {
  uint32_t coverage;
  Bytes data;
};

}  // namespace

MetamorphosisFixture FixtureMetamorphosis(bool extended) {
  const uint32_t noncontextualCoverage = extended ? 0x80000004 : 0x8004;
  const std::vector<Subtable> subtables = {
      {0, Rearrangement(extended)},         {1, Contextual(extended)}, {2, Ligature(extended)},
      {3, Bytes(4, 0)},                     // a type without a form of its own
      {noncontextualCoverage, TrimmedArrayLookup(1, {5, 6, 7})}, {5, Insertion(extended)},
  };
  const size_t subtableHeader = extended ? 12 : 8;
  MetamorphosisFixture fixture;
  BigEndian body;  // the chain after its header
  body.U16(0).U16(1).U32(0x00000001).U32(0xFFFFFFFE);  // one feature entry
  const size_t chainHeader = extended ? 16 : 12;
  for (size_t i = 0; i < subtables.size(); ++i) {
    const Subtable& subtable = subtables[i];
    const uint32_t length = static_cast<uint32_t>(subtableHeader + subtable.data.size());
    fixture.at["subtable " + std::to_string(i) + " length"] = 8 + chainHeader + body.bytes().size();
    if (i == 0) {
      fixture.at["rearrangement state size"] = 8 + chainHeader + body.bytes().size() + subtableHeader;
      const size_t entries = extended ? 12 : 6;  // the entry table offset in the header
      const Bytes& data = subtable.data;
      const size_t entryTable = extended ? (uint32_t{data[entries]} << 24 | uint32_t{data[entries + 1]} << 16 |
                                            uint32_t{data[entries + 2]} << 8 | data[entries + 3])
                                         : (uint32_t{data[entries]} << 8 | data[entries + 1]);
      constexpr size_t kEntrySize = 4;
      fixture.at["rearrangement entry 2 new state"] =
          fixture.at["rearrangement state size"] + entryTable + 2 * kEntrySize;
    }
    if (i == 2) {  // the ligature subtable's component table offset
      fixture.at["ligature component offset"] =
          8 + chainHeader + body.bytes().size() + subtableHeader + HeaderSize(extended, 1);
    }
    if (extended) body.U32(length).U32(subtable.coverage).U32(1);
    else body.U16(static_cast<uint16_t>(length)).U16(static_cast<uint16_t>(subtable.coverage)).U32(1);
    for (uint8_t byte : subtable.data) body.U8(byte);
  }
  BigEndian table;
  table.U32(extended ? 0x00020000 : 0x00010000).U32(1);
  fixture.at["chain length"] = table.bytes().size() + 4;
  const uint32_t chainLength = static_cast<uint32_t>(chainHeader + body.bytes().size());
  table.U32(0x00000001).U32(chainLength);
  if (extended) table.U32(1).U32(static_cast<uint32_t>(subtables.size()));
  else table.U16(1).U16(static_cast<uint16_t>(subtables.size()));
  fixture.table = table;
  Append(fixture.table, body.bytes());
  return fixture;
}

MetamorphosisFixture FixtureWithCoverage(bool extended, size_t subtable, uint32_t coverage) {
  MetamorphosisFixture fixture = FixtureMetamorphosis(extended);
  // The coverage follows the subtable's length.
  uint8_t* at = &fixture.table[fixture.at["subtable " + std::to_string(subtable) + " length"] + (extended ? 4 : 2)];
  if (extended) kolm::StoreU32(at, coverage);
  else kolm::StoreU16(at, static_cast<uint16_t>(coverage));
  return fixture;
}

std::vector<uint8_t> EmptyMetamorphosis(uint32_t version) { return BigEndian().U32(version).U32(0); }

std::vector<uint8_t> FixtureFont(uint32_t tag, const std::vector<uint8_t>& table, std::vector<SfntTable> extra) {
  // 'post' 2.0: .notdef, A, B, C by their standard numbers, then four names of its own.
  BigEndian post;
  post.U32(0x00020000).Zeros(28).U16(kFixtureGlyphCount);
  for (uint16_t index : {0, 36, 37, 38, 258, 259, 260, 261}) post.U16(index);
  for (const std::string name : {"a.sc", "A<alt>", "\x81ngstr", "C.alt"}) {
    post.U8(static_cast<uint8_t>(name.size())).Bytes(name);
  }
  std::vector<SfntTable> tables = {{Tag("head"), HeadTable(1000)},
                                   {Tag("maxp"), MaxpTable(kFixtureGlyphCount)},
                                   {tag, table},
                                   {Tag("post"), post}};
  tables.insert(tables.end(), extra.begin(), extra.end());
  std::sort(tables.begin(), tables.end(), [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
  return BuildSfnt(tables);
}

}  // namespace kolmtest
