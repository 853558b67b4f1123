// The AAT state-table check, reading the table's header, class array, rows and entries through
// the metamorphosis model.
#include "StateTable.h"

#include <algorithm>

#include "KolmMorph.h"
#include "Report.h"

namespace kolmcheck {
namespace {

namespace morph = kolm::morph;

constexpr size_t kHeaderSize = 8;
constexpr int32_t kMaxReferenced = 256;
constexpr uint8_t kMarked = 1;

struct StateTableShape {
  kolm::ByteView table;
  kolm::ByteView rows;  // the state array's rows that fit its room, one byte per class
  uint16_t stateArray = 0;
  uint16_t entryTable = 0;
  int32_t classes = 0;
  int32_t states = 0;
  int32_t entries = 0;
  uint32_t entrySize = 0;
};

// The entry's new state; 0 for an entry the table does not hold (none of those is examined).
uint16_t NewState(const StateTableShape& shape, int32_t entry) {
  morph::Entry fields;
  return morph::ReadEntry(shape.table, shape.entryTable, shape.entrySize, uint32_t(entry), fields) ? fields.newState : 0;
}

// The state a new-state value names, or -1 when it names none of the table's states.
int32_t StateAt(const StateTableShape& shape, uint16_t offset) {
  const int32_t relative = int32_t(offset) - int32_t(shape.stateArray);
  if (relative < 0 || relative % shape.classes != 0) return -1;
  const int32_t state = relative / shape.classes;
  return state < shape.states ? state : -1;
}

// Marks every state and entry reachable from the state at offset; an explicit stack, each state
// walked once and each entry followed once.
void MarkReachable(const StateTableShape& shape, uint16_t start, std::vector<uint8_t>& stateMarks,
                   std::vector<uint8_t>& entryMarks) {
  std::vector<int32_t> pending;
  if (int32_t state = StateAt(shape, start); state >= 0) pending.push_back(state);
  while (!pending.empty()) {
    const int32_t state = pending.back();
    pending.pop_back();
    if (stateMarks[size_t(state)] == kMarked) continue;
    stateMarks[size_t(state)] = kMarked;
    for (int32_t cls = 0; cls < shape.classes; ++cls) {
      const uint8_t entry = shape.rows.data()[size_t(state) * size_t(shape.classes) + size_t(cls)];
      if (entry >= shape.entries || entryMarks[entry] == kMarked) continue;
      entryMarks[entry] = kMarked;
      if (int32_t next = StateAt(shape, NewState(shape, entry)); next >= 0) pending.push_back(next);
    }
  }
}

}  // namespace

size_t AddUniqueValue(std::vector<uint32_t>& list, size_t count, uint32_t value) {
  count = std::min(count, list.size());
  if (std::find(list.begin(), list.begin() + std::ptrdiff_t(count), value) != list.begin() + std::ptrdiff_t(count)) {
    return count;
  }
  list.resize(count);
  list.push_back(value);
  return count + 1;
}

uint32_t NextBoundary(const std::vector<uint32_t>& list, uint32_t offset) {
  for (uint32_t value : list) {
    if (value > offset) return value;
  }
  return list.empty() ? offset : list.back();
}

void SortValues(std::vector<uint32_t>& list) { std::sort(list.begin(), list.end()); }

void CheckStateTable(kolm::ByteView table, uint32_t glyphCount, uint32_t offsetCount, uint32_t entrySize,
                     uint16_t definedFlags, std::vector<uint32_t>& boundaries) {
  const uint32_t length = uint32_t(table.size());
  // A header cut short keeps 0 for the offsets it lacks: a missing class table, state array or
  // entry table offset is then reported as too small below.
  morph::StateHeader header;
  morph::Stop stop;
  [[maybe_unused]] const bool whole = morph::ReadStateHeader(table, morph::Format::kMort, offsetCount - 3, header, stop);
  boundaries.assign({header.classTable, header.stateArray, header.entryTable});
  boundaries.insert(boundaries.end(), header.extras, header.extras + header.extraCount);
  boundaries.push_back(length);
  // This check reads the whole 16-bit state size as the class count, so that a size beyond a byte
  // shows as a bad row width or as rows that do not fit.
  const int16_t classCount = int16_t(header.stateSize);
  const uint16_t classTable = uint16_t(header.classTable);
  StateTableShape shape;
  shape.table = table;
  shape.entrySize = entrySize;
  shape.stateArray = uint16_t(header.stateArray);
  shape.entryTable = uint16_t(header.entryTable);
  const struct {
    uint16_t offset;
    const char* tooSmall;
    const char* tooBig;
  } parts[] = {
      {classTable, "class table offset 0x%4.4hx is too small", "class table offset 0x%4.4hx is too big; max = 0x%lx"},
      {shape.stateArray, "state table offset 0x%4.4hx is too small", "state table offset 0x%4.4hx is too big; max = 0x%lx"},
      {shape.entryTable, "entry table offset 0x%4.4hx is too small", "entry table offset 0x%4.4hx is too big; max = 0x%lx"},
  };
  for (const auto& part : parts) {
    if (part.offset < kHeaderSize) return ReportMessage(kError, part.tooSmall, part.offset);
  }
  for (const auto& part : parts) {
    if (part.offset >= length) return ReportMessage(kError, part.tooBig, part.offset, (unsigned long)length);
  }
  SortValues(boundaries);
  auto room = [&](uint16_t offset) { return int64_t(NextBoundary(boundaries, offset)) - int64_t(offset); };

  // A class array that does not fit its room is reported and ends the check, so its classes are
  // only read when the model found them all inside.
  morph::ClassArray classArray;
  const bool classesInside = morph::ReadClassArray(table, classTable, classArray, stop);
  const int64_t classSize = (4 + int64_t(classArray.glyphCount) + 1) & ~int64_t(1);
  if (classSize > room(classTable) || !classesInside) {
    return ReportMessage(kError, "the class table extends %ld bytes past the next table", long(classSize - room(classTable)));
  }
  if (classSize < room(classTable)) {
    ReportMessage(kNotice, "there are %ld extra bytes after the class table", long(room(classTable) - classSize));
  }
  if (uint32_t(classArray.firstGlyph) + classArray.glyphCount > glyphCount) {
    ReportMessage(kError, "the class table has entries up to glyph %hu, font only has %ld glyphs",
                  uint16_t(classArray.firstGlyph + classArray.glyphCount), long(glyphCount));
  }
  if (classCount < int16_t(morph::kFirstUserClass)) return ReportMessage(kError, "bad state table row width %hd", classCount);
  shape.classes = classCount;
  for (uint16_t i = 0; i < classArray.glyphCount; ++i) {
    const uint8_t value = classArray.classes.data()[i];
    if (value >= classCount) ReportMessage(kError, "class table entry %d, value = 0x%hx, is out of range", int(i), uint16_t(value));
  }

  const int64_t stateRoom = room(shape.stateArray);
  shape.states = int16_t(stateRoom / classCount);
  if (stateRoom % classCount > 1) ReportMessage(kNotice, "extra space at end of state array %ld", long(stateRoom % classCount));
  if (shape.states > kMaxReferenced) {
    ReportMessage(kNotice, "the state array contains %d states; no more than %d can be referenced", int(shape.states), int(kMaxReferenced));
  }
  shape.states = std::max(shape.states, 0);
  // The rows that fit the state array's room, which lies inside the table.
  if (!table.Sub(shape.stateArray, size_t(shape.states) * size_t(classCount), shape.rows)) shape.states = 0;
  std::vector<uint8_t> stateMarks(size_t(shape.states), 0);

  shape.entries = int16_t(room(shape.entryTable) / int64_t(entrySize));
  if (shape.entries > kMaxReferenced) {
    ReportMessage(kNotice, "there are %d state entries; no entry above %d can be referenced", int(shape.entries), int(kMaxReferenced - 1));
    shape.entries = kMaxReferenced;
  }
  shape.entries = std::max(shape.entries, 0);
  std::vector<uint8_t> entryMarks(size_t(shape.entries), 0);

  bool bad = false;
  for (int32_t i = 0; i < shape.states * classCount; ++i) {
    const uint8_t entry = shape.rows.data()[i];
    if (entry >= shape.entries) {
      ReportMessage(kError, "state %d, class %d: bad index %hd", int(i / classCount), int(i % classCount), int16_t(entry));
      bad = true;
    }
  }
  for (int32_t e = 0; e < shape.entries; ++e) {
    morph::Entry entry;
    if (!morph::ReadEntry(table, shape.entryTable, entrySize, uint32_t(e), entry)) break;
    const int32_t relative = int32_t(entry.newState) - int32_t(shape.stateArray);
    if (relative < 0 || relative / classCount >= shape.states) {
      ReportMessage(kError, "the new state value 0x%4.4hx for entry %d is too big", entry.newState, int(e));
      bad = true;
    } else if (relative % classCount != 0) {
      ReportMessage(kError, "the new state value 0x%4.4hx for entry %d is not on a state boundary", entry.newState, int(e));
      bad = true;
    }
    if ((entry.flags & ~definedFlags) != 0) {
      ReportMessage(kWarning, "the action flags for entry %d contain undefined flags 0x%4.4hu", int(e), uint16_t(entry.flags & ~definedFlags));
    }
  }
  if (bad) return;
  MarkReachable(shape, shape.stateArray, stateMarks, entryMarks);
  MarkReachable(shape, uint16_t(shape.stateArray + classCount), stateMarks, entryMarks);
  for (int32_t state = 2; state < shape.states; ++state) {
    if (stateMarks[size_t(state)] != kMarked) ReportMessage(kNotice, "state %d is never referenced", int(state));
  }
  for (int32_t e = 0; e < shape.entries; ++e) {
    if (entryMarks[size_t(e)] != kMarked) ReportMessage(kNotice, "entry %d is never referenced", int(e));
  }
}

}  // namespace kolmcheck
