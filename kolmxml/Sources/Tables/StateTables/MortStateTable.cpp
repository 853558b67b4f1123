// The 'mort' state tables: 16-bit byte offsets from the state-table header, a class array of
// bytes for a run of glyphs, byte state cells, and the entries and extra tables of each kind.
#include "MortStateTable.h"

#include <cstdio>
#include <vector>

#include "KolmXmlSettings.h"

namespace kolmxml {
namespace {

constexpr uint16_t kSetFlag = 0x8000;    // set mark, set component
constexpr uint16_t kDontAdvance = 0x4000;
constexpr uint16_t kActionOffsetMask = 0x3FFF;
constexpr uint32_t kActionLast = 0x80000000;
constexpr uint32_t kActionStore = 0x40000000;
constexpr uint32_t kLowByte = 0xFF;

}  // namespace

// ---- TMortStateTable ----

// The state size's low byte is both the class count and the length of a row; a count of 0
// leaves no row to read and nothing to divide by.
uint32_t TMortStateTable::CountClasses() {
  const uint32_t classes = Table().U16(0) & kLowByte;
  if (classes == 0) ThrowMalformed(__LINE__);
  return classes;
}

uint32_t TMortStateTable::GetClassTableOffset() { return Table().U16(2); }
uint32_t TMortStateTable::GetStateArrayOffset() { return Table().U16(4); }
uint32_t TMortStateTable::GetEntryTableOffset() { return Table().U16(6); }

uint16_t TMortStateTable::ExtraOffset(int field) const {
  return Table().U16(8 + 2 * static_cast<size_t>(field));
}

uint32_t TMortStateTable::NextState(uint32_t entry) {
  const uint32_t row = EntryField(entry, 0), stateArray = GetStateArrayOffset();
  if (row < stateArray) ThrowMalformed(__LINE__);
  return (row - stateArray) / GetClassCount();
}

// As for 'morx', but a state is known by its row's byte offset, and every state must lie in a
// row between the state array and the entry table.
void TMortStateTable::CountStatesAndEntries(uint32_t& states, uint32_t& entries) {
  if (gVerbose) std::fputs("Executing TMortStateTable::CountStatesAndEntries()\n", stderr);
  const uint64_t rowSize = GetClassCount();
  const uint64_t rowsThatFit = RowsThatFit(rowSize);
  const uint64_t stateArray = GetStateArrayOffset();
  uint32_t highestState = FirstStatesToCount(rowsThatFit), highestEntry = 0;
  uint32_t lastState = highestState, lastEntry = 0;
  uint64_t rowsRead = 0, entriesRead = 0;
  for (;;) {
    lastState = highestState;
    lastEntry = highestEntry;
    if (gVerbose)
      std::fprintf(stderr, "\ttStateRowSize == %llu, tMaxPossibleStates == %llu, tMaxStates == %u, tMaxEntries == %u\n",
                   (unsigned long long)rowSize, (unsigned long long)rowsThatFit, highestState, highestEntry);
    if (highestState >= rowsThatFit) ThrowMalformed(__LINE__);
    for (; rowsRead <= highestState; ++rowsRead) {
      for (uint64_t c = 0; c < rowSize; ++c)
        highestEntry = std::max<uint32_t>(highestEntry, Table().U8(stateArray + rowsRead * rowSize + c));
    }
    RequireEntries(uint64_t{highestEntry} + 1);
    for (; entriesRead <= highestEntry; ++entriesRead)
      highestState = std::max<uint32_t>(highestState, NextState(static_cast<uint32_t>(entriesRead)) & 0xFFFF);
    if (highestState == lastState && highestEntry == lastEntry) break;
  }
  if (gVerbose)
    std::fprintf(stderr, "tCurrentMaxStates == %u, tCurrentMaxEntries == %u, tMaxStates == %u, tMaxEntries == %u\n",
                 highestState, highestEntry, lastState, lastEntry);
  states = lastState + 1;
  entries = lastEntry + 1;
}

// The class array covers the glyphs first glyph to first glyph + count - 1, one byte each.
void TMortStateTable::OutputClassTableToFile(int level) {
  const uint32_t classes = GetClassCount();
  const uint32_t offset = GetClassTableOffset();
  const uint16_t firstGlyph = Table().U16(offset);
  const uint16_t glyphCount = Table().U16(offset + 2);
  const StrictView classArray = Table().Sub(offset + 4, glyphCount);
  std::vector<std::vector<uint16_t>> members(classes > kFirstUserClass ? classes - kFirstUserClass : 0);
  for (uint32_t i = 0; i < glyphCount; ++i) {
    const uint8_t value = classArray.U8(i);
    if (value >= kFirstUserClass && value < classes)
      members[value - kFirstUserClass].push_back(static_cast<uint16_t>(firstGlyph + i));
  }
  OutputClassMembers(level, members);
}

void TMortStateTable::OutputStateArrayToFile(int level) { OutputStateRows(level, 1); }

// ---- rearrangement ----

void TMortRearrangementStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "rearrangementEntry", [this](uint32_t entry, std::string& line) {
    AppendRearrangementAttributes(EntryField(entry, 2), line);
  });
}

// ---- contextual ----

void TMortContextualStateTable::CheckAdditionalTables() {
  if (ExtraOffset(0) > GetTableLength()) ThrowMalformed(__LINE__);
}

// The mark and current offsets count 16-bit words; the document gives them in bytes.
void TMortContextualStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "contextualEntry", [this](uint32_t entry, std::string& line) {
    const uint16_t flags = EntryField(entry, 2);
    line += Format(" mark=\"%s\" advance=\"%s\"", YesNo(flags & kSetFlag), YesNo(!(flags & kDontAdvance)));
    const uint32_t mark = EntryField(entry, 4), current = EntryField(entry, 6);
    if (mark != 0) line += Format(" subMarkOffset=\"%u\"", 2 * mark);
    if (current != 0) line += Format(" subCurrentOffset=\"%u\"", 2 * current);
  });
}

void TMortContextualStateTable::OutputAdditionalTablesToFile(int level) {
  const uint32_t start = ExtraOffset(0);
  const uint32_t count = (GetTableLength() - start) / 2;
  OutputGlyphArray(level, {"contextualSubstitutionTable", "substitutionGlyph", "offset", true, true},
                   Format("<contextualSubstitutionTable glyphCount=\"%u\" tableOffset=\"0x%08lX\">\n", count,
                          static_cast<unsigned long>(start)),
                   start, count);
}

// ---- ligature ----

void TMortLigatureStateTable::CheckAdditionalTables() {
  for (int field = 0; field < 3; ++field) {
    if (ExtraOffset(field) > GetTableLength()) ThrowMalformed(__LINE__);
  }
}

uint32_t TMortLigatureStateTable::TableSize(int field) const {
  const uint32_t start = ExtraOffset(field);
  uint32_t end = GetTableLength();
  for (int other = 0; other < 3; ++other) {
    const uint32_t offset = ExtraOffset(other);
    if (other != field && offset > start && offset < end) end = offset;
  }
  return end - start;
}

void TMortLigatureStateTable::OutputEntriesToFile(int level) {
  if (gVerbose)
    std::fprintf(stderr, "Executing TMortLigatureStateTable::OutputEntriesToFile(), tNumEntries == %u\n",
                 GetEntryCount());
  OutputEntryTable(level, "ligatureEntry", [this](uint32_t entry, std::string& line) {
    const uint16_t flags = EntryField(entry, 2);
    line += Format(" setComponent=\"%s\" advance=\"%s\"", YesNo(flags & kSetFlag), YesNo(!(flags & kDontAdvance)));
    if (uint32_t offset = flags & kActionOffsetMask) line += Format(" offset=\"%u\"", offset);
  });
}

// The actions and components are named by byte offsets, which the entries' offsets and the
// actions' component offsets refer to.
void TMortLigatureStateTable::OutputAdditionalTablesToFile(int level) {
  const uint32_t actions = ExtraOffset(0), components = ExtraOffset(1), ligatures = ExtraOffset(2);
  const uint32_t actionSize = TableSize(0), componentSize = TableSize(1);
  if (gVerbose) {
    std::fprintf(stderr,
                 "Executing TMortLigatureStateTable::OutputAdditionalTablesToFile(), action table size == %u, "
                 "component table size == %u, ligature table size == %u\n",
                 actionSize, componentSize, TableSize(2));
    std::fprintf(stderr, "Executing TMortLigatureStateTable::OutputLigatureActionTableToFile(), tActionCount == %u\n",
                 actionSize / 4);
  }
  std::string text = Tabs(level) + Format("<ligatureActionTable ligatureActionCount=\"%u\" tableOffset=\"0x%08lX\">\n",
                                          actionSize / 4, static_cast<unsigned long>(actions));
  for (uint32_t n = 0; n < actionSize / 4; ++n) {
    const uint32_t action = Table().U32(actions + 4 * size_t{n});
    text += Tabs(level + 1) + Format("<ligatureAction isLast=\"%s\" store=\"%s\" componentOffset=\"%d\" />\n",
                                     YesNo(action & kActionLast), YesNo(action & kActionStore),
                                     2 * static_cast<int16_t>(action & 0xFFFF));
  }
  Write(text + Tabs(level) + "</ligatureActionTable>\n");

  if (gVerbose)
    std::fprintf(stderr, "Executing TMortLigatureStateTable::OutputComponentTableToFile(), tTableLength == %u\n",
                 componentSize);
  text = Tabs(level) + Format("<ligatureComponentTable componentCount=\"%u\" tableOffset=\"0x%08lX\">\n",
                              componentSize / 2, static_cast<unsigned long>(components));
  for (uint32_t n = 0; n < componentSize / 2; ++n) {
    const uint32_t at = components + 2 * n;
    text += Tabs(level + 1) + Format("<ligatureComponent offset=\"%u\" value=\"%u\" />\n", at, Table().U16(at));
  }
  Write(text + Tabs(level) + "</ligatureComponentTable>\n");

  const uint32_t count = (GetTableLength() - ligatures) / 2;
  OutputGlyphArray(level, {"ligatureTable", "ligature", "offset", true, false},
                   Format("<ligatureTable ligatureCount=\"%u\" tableOffset=\"0x%08lX\">\n", count,
                          static_cast<unsigned long>(ligatures)),
                   ligatures, count);
}

// ---- insertion ----

void TMortInsertionStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "insertionEntry", [this](uint32_t entry, std::string& line) {
    const uint16_t flags = EntryField(entry, 2);
    AppendInsertionFlagAttributes(flags, line);
    if (CurrentInsertCount(flags) != 0) line += Format(" currentInsertOffset=\"%u\"", EntryField(entry, 4));
    if (MarkedInsertCount(flags) != 0) line += Format(" markedInsertOffset=\"%u\"", EntryField(entry, 6));
  });
}

// The glyph table begins right after the entries and runs to the end of the subtable.
void TMortInsertionStateTable::OutputAdditionalTablesToFile(int level) {
  const uint64_t start = GetEntryTableOffset() + uint64_t{GetEntryCount()} * GetEntrySize();
  const uint32_t count = static_cast<uint32_t>((GetTableLength() - start) / 2);
  OutputGlyphArray(level, {"insertionGlyphTable", "insertionGlyph", "offset", true, false},
                   Format("<insertionGlyphTable glyphCount=\"%u\" tableOffset=\"0x%08lX\">\n", count,
                          static_cast<unsigned long>(start)),
                   static_cast<uint32_t>(start), count);
}

}  // namespace kolmxml
