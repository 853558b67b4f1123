// The 'mort' state tables: 16-bit byte offsets from the state-table header, a class array of
// bytes for a run of glyphs, byte state cells, and the entries and extra tables of each kind.
#include "MortStateTable.h"

#include <cstdio>
#include <vector>

#include "KolmXmlSettings.h"

namespace kolmxml {
namespace {

namespace morph = kolm::morph;

}  // namespace

// ---- TMortStateTable ----

// The model finds the states and entries; -v follows its passes.
bool TMortStateTable::OpenFrame(morph::StateFrame& frame, morph::Stop& stop) {
  // Without -v the model gets no pass callback. Frame, stop and result are the same kind either
  // way, so callers need not know whether tracing is on.
  if (!gVerbose) return OpenModelFrame(frame, stop, nullptr);
  std::fputs("Executing TMortStateTable::CountStatesAndEntries()\n", stderr);
  // The callback only prints what each counting pass found and changes nothing in the frame. A
  // pass marked as ended is skipped, so it leaves no line in the trace.
  const bool opened = OpenModelFrame(frame, stop, [](const morph::CountPass& pass) {
    if (pass.ended) return;
    std::fprintf(stderr, "\ttStateRowSize == %llu, tMaxPossibleStates == %llu, tMaxStates == %u, tMaxEntries == %u\n",
                 (unsigned long long)pass.rowSize, (unsigned long long)pass.rowsThatFit, pass.highestState,
                 pass.highestEntry);
  });
  if (opened) {
    // The frame holds counts while the trace shows highest indexes, hence the minus one: 6 states
    // and 9 entries print as 5 and 8. This is read only after a successful open, and the same two
    // values fill both pairs of the line.
    const uint32_t states = frame.stateCount - 1, entries = frame.entryCount - 1;
    std::fprintf(stderr, "tCurrentMaxStates == %u, tCurrentMaxEntries == %u, tMaxStates == %u, tMaxEntries == %u\n",
                 states, entries, states, entries);
  }
  return opened;
}

// The class array covers the glyphs first glyph to first glyph + count - 1, one byte each.
void TMortStateTable::OutputClassTableToFile(int level) {
  // Each glyph is sorted into the list of its class by one pass over the array, so every list
  // comes out in ascending glyph order.
  const uint32_t classes = GetClassCount();
  const morph::ClassArray& array = Frame().classArray;
  // The lists start at the first user class, so index 0 stands for kFirstUserClass. The comparison
  // before the subtraction keeps an unsigned wrap from asking for a huge vector when there are no
  // user classes.
  std::vector<std::vector<uint16_t>> members(classes > morph::kFirstUserClass ? classes - morph::kFirstUserClass : 0);
  for (uint32_t i = 0; i < array.glyphCount; ++i) {
    const uint8_t value = array.classes.data()[i];
    // This test keeps the index below inside members: a smaller value would wrap and a larger one
    // would run past the end. Glyphs with such values are left out of the lists. With firstGlyph
    // 36, the byte at i = 2 belongs to glyph 38.
    if (value >= morph::kFirstUserClass && value < classes)
      members[value - morph::kFirstUserClass].push_back(static_cast<uint16_t>(array.firstGlyph + i));
  }
  OutputClassMembers(level, members);
}

void TMortStateTable::OutputStateArrayToFile(int level) { OutputStateRows(level); }

// ---- rearrangement ----

void TMortRearrangementStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "rearrangementEntry", [this](uint32_t entry, std::string& line) {
    AppendRearrangementAttributes(EntryAt(entry).flags, line);
  });
}

// ---- contextual ----

// The mark and current offsets count 16-bit words; the document gives them in bytes.
void TMortContextualStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "contextualEntry", [this](uint32_t entry, std::string& line) {
    const morph::Entry e = EntryAt(entry);
    // The flag bit says not to advance, while the attribute says whether to advance, so the test
    // is negated.
    line += Format(" mark=\"%s\" advance=\"%s\"", YesNo(e.flags & morph::kSetMark),
                   YesNo(!(e.flags & morph::kDontAdvance)));
    // An index of 0 means no substitution, and its attribute is left out. An index of 5 words is
    // written as 10 bytes.
    const uint32_t mark = e.markIndex(), current = e.currentIndex();
    if (mark != 0) line += Format(" subMarkOffset=\"%u\"", 2 * mark);
    if (current != 0) line += Format(" subCurrentOffset=\"%u\"", 2 * current);
  });
}

void TMortContextualStateTable::OutputAdditionalTablesToFile(int level) {
  // The substitution glyphs run from their offset to the end of the table, two bytes each; an odd
  // last byte is not counted.
  const uint32_t start = ExtraOffset(0);
  const uint32_t count = (GetTableLength() - start) / 2;
  OutputGlyphArray(level, {"contextualSubstitutionTable", "substitutionGlyph", "offset", true, true},
                   Format("<contextualSubstitutionTable glyphCount=\"%u\" tableOffset=\"0x%08lX\">\n", count,
                          static_cast<unsigned long>(start)),
                   start, count);
}

// ---- ligature ----

uint32_t TMortLigatureStateTable::TableSize(int field) {
  // A part's size is the distance to the nearest later start among the three parts, or to the
  // table's end if none follows, so the parts may come in any order. With starts 100, 140 and 200
  // and a length of 260, the sizes are 40, 60 and 60. Parts sharing a start get the same size, as
  // only a strictly greater offset can end one.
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
    const uint16_t flags = EntryAt(entry).flags;
    line += Format(" setComponent=\"%s\" advance=\"%s\"", YesNo(flags & morph::kSetMark),
                   YesNo(!(flags & morph::kDontAdvance)));
    // The action offset shares the flags word with the two bits above, so it is masked out first.
    // Zero means the entry has no ligature action, and the attribute is omitted.
    if (uint32_t offset = flags & morph::kMortActionOffsetMask) line += Format(" offset=\"%u\"", offset);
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
  // An action takes four bytes, and a remainder is ignored: a size of 42 gives 10 actions.
  for (uint32_t n = 0; n < actionSize / 4; ++n) {
    // The low half of the action is read as signed before doubling, so 0xFFFE becomes -2 and is
    // written as -4.
    const morph::LigatureAction action{Table().U32(actions + 4 * size_t{n})};
    // The document gives the offset in bytes, from the action's low 16 bits.
    text += Tabs(level + 1) + Format("<ligatureAction isLast=\"%s\" store=\"%s\" componentOffset=\"%d\" />\n",
                                     YesNo(action.last()), YesNo(action.store()),
                                     2 * static_cast<int16_t>(action.raw & 0xFFFF));
  }
  Write(text + Tabs(level) + "</ligatureActionTable>\n");

  if (gVerbose)
    std::fprintf(stderr, "Executing TMortLigatureStateTable::OutputComponentTableToFile(), tTableLength == %u\n",
                 componentSize);
  // The assignment discards the action text, which has already been written.
  text = Tabs(level) + Format("<ligatureComponentTable componentCount=\"%u\" tableOffset=\"0x%08lX\">\n",
                              componentSize / 2, static_cast<unsigned long>(components));
  for (uint32_t n = 0; n < componentSize / 2; ++n) {
    // The offset counts from the same base as tableOffset, not from the first component: with
    // components at 140, the one at n = 3 is named 146.
    const uint32_t at = components + 2 * n;
    text += Tabs(level + 1) + Format("<ligatureComponent offset=\"%u\" value=\"%u\" />\n", at, Table().U16(at));
  }
  Write(text + Tabs(level) + "</ligatureComponentTable>\n");

  // The ligature list is taken up to the end of the table, not to the next part's start as
  // TableSize would do. A start of 200 and a length of 260 give 30 glyphs.
  const uint32_t count = (GetTableLength() - ligatures) / 2;
  OutputGlyphArray(level, {"ligatureTable", "ligature", "offset", true, false},
                   Format("<ligatureTable ligatureCount=\"%u\" tableOffset=\"0x%08lX\">\n", count,
                          static_cast<unsigned long>(ligatures)),
                   ligatures, count);
}

// ---- insertion ----

void TMortInsertionStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "insertionEntry", [this](uint32_t entry, std::string& line) {
    const morph::Entry e = EntryAt(entry);
    AppendInsertionFlagAttributes(e.flags, line);
    // The insert count in the flags decides whether the attribute appears, not the offset itself,
    // so an offset of 0 is still written when glyphs are to be inserted.
    if (morph::CurrentInsertCount(e.flags) != 0) line += Format(" currentInsertOffset=\"%u\"", e.currentInsert());
    if (morph::MarkedInsertCount(e.flags) != 0) line += Format(" markedInsertOffset=\"%u\"", e.markedInsert());
  });
}

// The glyph table begins right after the entries and runs to the end of the subtable.
void TMortInsertionStateTable::OutputAdditionalTablesToFile(int level) {
  // The start is computed from the entry count, as no extra offset is read here, and in 64 bits so
  // the product cannot wrap. Entries at 60, five of 8 bytes, put the glyphs at 100; a length of
  // 120 then gives 10 glyphs.
  const uint64_t start = GetEntryTableOffset() + uint64_t{GetEntryCount()} * GetEntrySize();
  const uint32_t count = static_cast<uint32_t>((GetTableLength() - start) / 2);
  OutputGlyphArray(level, {"insertionGlyphTable", "insertionGlyph", "offset", true, false},
                   Format("<insertionGlyphTable glyphCount=\"%u\" tableOffset=\"0x%08lX\">\n", count,
                          static_cast<unsigned long>(start)),
                   static_cast<uint32_t>(start), count);
}

}  // namespace kolmxml
