// The 'morx' state tables: 32-bit offsets from the state-table header, a lookup table of glyph
// classes, 16-bit state cells, and the entries and extra tables of each kind.
#include "MorxStateTable.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "KolmXmlSettings.h"

namespace kolmxml {
namespace {

constexpr uint32_t kHeaderFields = 16;  // classes and the three offsets, before the kind's fields
constexpr uint16_t kNoIndex = 0xFFFF;
constexpr uint16_t kNoGlyph = 0xFFFF;
constexpr uint16_t kSetFlag = 0x8000;    // set mark, set component
constexpr uint16_t kDontAdvance = 0x4000;
constexpr uint16_t kPerformAction = 0x2000;
constexpr uint32_t kActionLast = 0x80000000;
constexpr uint32_t kActionStore = 0x40000000;

}  // namespace

// ---- TMorxStateTable ----

uint32_t TMorxStateTable::CountClasses() { return Table().U32(0); }
uint32_t TMorxStateTable::GetClassTableOffset() { return Table().U32(4); }
uint32_t TMorxStateTable::GetStateArrayOffset() { return Table().U32(8); }
uint32_t TMorxStateTable::GetEntryTableOffset() { return Table().U32(12); }

uint32_t TMorxStateTable::ExtraOffset(int field) const {
  return Table().U32(kHeaderFields + 4 * static_cast<size_t>(field));
}

// States 0 and 1 exist (1 when its row does); every further state and every entry is one that
// a row or entry already counted names. Only the rows and entries new since the last pass are read, which
// gives the same counts as reading them all again.
void TMorxStateTable::CountStatesAndEntries(uint32_t& states, uint32_t& entries) {
  if (gVerbose) std::fputs("Executing TStateTable::CountMorxStatesAndEntries()\n", stderr);
  const uint64_t classes = GetClassCount();
  const uint64_t rowSize = 2 * classes;
  const uint64_t rowsThatFit = RowsThatFit(rowSize);
  const uint64_t stateArray = GetStateArrayOffset();
  uint32_t highestState = FirstStatesToCount(rowsThatFit), highestEntry = 0;
  uint64_t rowsRead = 0, entriesRead = 0;
  for (;;) {
    const uint32_t lastState = highestState, lastEntry = highestEntry;
    if (highestState >= rowsThatFit) ThrowMalformed(__LINE__);
    for (; rowsRead <= highestState; ++rowsRead) {
      for (uint64_t c = 0; c < classes; ++c)
        highestEntry = std::max<uint32_t>(highestEntry, Table().U16(stateArray + rowsRead * rowSize + 2 * c));
    }
    RequireEntries(uint64_t{highestEntry} + 1);
    for (; entriesRead <= highestEntry; ++entriesRead)
      highestState = std::max<uint32_t>(highestState, EntryField(static_cast<uint32_t>(entriesRead), 0));
    if (gVerbose)
      std::fprintf(stderr, "\ttMaxStates == %u, tMaxEntries == %u\n", highestState, highestEntry);
    if (highestState == lastState && highestEntry == lastEntry) break;
  }
  states = highestState + 1;
  entries = highestEntry + 1;
}

// The glyphs of each class, found with one lookup per glyph.
void TMorxStateTable::OutputClassTableToFile(int level) {
  const uint32_t classes = GetClassCount();
  const StrictView lookup = Table().From(GetClassTableOffset(), 2);
  const uint32_t glyphCount = FontGlyphCount();
  std::vector<std::vector<uint16_t>> members(classes > kFirstUserClass ? classes - kFirstUserClass : 0);
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    uint16_t value = 0;
    if (LookupGlyph(lookup, static_cast<uint16_t>(glyph), value, Status()) && value >= kFirstUserClass &&
        value < classes)
      members[value - kFirstUserClass].push_back(static_cast<uint16_t>(glyph));
  }
  OutputClassMembers(level, members);
}

void TMorxStateTable::OutputStateArrayToFile(int level) { OutputStateRows(level, 2); }

// ---- rearrangement ----

void TMorxRearrangementStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "rearrangementEntry", [this](uint32_t entry, std::string& line) {
    AppendRearrangementAttributes(EntryField(entry, 2), line);
  });
}

// ---- contextual ----

TMorxContextualStateTable::TMorxContextualStateTable(KmemHandle font, const uint8_t* table,
                                                     uint32_t length)
    : TMorxStateTable(font, table, length) {
  try {
    BuildLookupList();
  } catch (const StateTableStop&) {
    // Reported when the table is written: the counts or CheckAdditionalTables stop it there.
    listMalformed_ = true;
    lookupOffsets_.clear();
    labels_.clear();
  }
}

// Indices that select the same table share its label, so that each table is written once.
void TMorxContextualStateTable::BuildLookupList() {
  const uint32_t entries = GetEntryCount();
  int32_t highest = -1;
  for (uint32_t entry = 0; entry < entries; ++entry) {
    for (uint32_t at : {4u, 6u}) {
      const uint16_t index = EntryField(entry, at);
      if (index != kNoIndex) highest = std::max<int32_t>(highest, index);
    }
  }
  if (highest < 0) return;
  const uint64_t substitutions = ExtraOffset(0);
  for (int32_t index = 0; index <= highest; ++index) {
    const uint64_t offset = substitutions + Table().U32(substitutions + 4 * uint64_t(index));
    if (offset + 2 > GetTableLength()) ThrowMalformed(__LINE__);
    auto known = std::find(lookupOffsets_.begin(), lookupOffsets_.end(), offset);
    labels_.push_back(static_cast<uint32_t>(known - lookupOffsets_.begin()));
    if (known == lookupOffsets_.end()) lookupOffsets_.push_back(static_cast<uint32_t>(offset));
  }
}

uint32_t TMorxContextualStateTable::LabelOf(uint16_t index) const { return labels_.at(index); }

void TMorxContextualStateTable::CheckAdditionalTables() {
  if (listMalformed_) ThrowMalformed(__LINE__);
}

void TMorxContextualStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "contextualEntry", [this](uint32_t entry, std::string& line) {
    const uint16_t flags = EntryField(entry, 2);
    line += Format(" mark=\"%s\" advance=\"%s\"", YesNo(flags & kSetFlag), YesNo(!(flags & kDontAdvance)));
    const uint16_t mark = EntryField(entry, 4), current = EntryField(entry, 6);
    if (mark != kNoIndex) line += Format(" subMarkIndex=\"l%u\"", LabelOf(mark));
    if (current != kNoIndex) line += Format(" subCurrentIndex=\"l%u\"", LabelOf(current));
  });
}

void TMorxContextualStateTable::OutputAdditionalTablesToFile(int level) {
  Write(Tabs(level) + Format("<contextualSubstitutionTable lookupTableCount=\"%zu\" tableOffset=\"0x%08lX\">\n",
                             lookupOffsets_.size(), static_cast<unsigned long>(ExtraOffset(0))));
  for (size_t label = 0; label < lookupOffsets_.size(); ++label)
    OutputSubstitutionTablesToFile(level + 1, lookupOffsets_[label], static_cast<uint32_t>(label));
  Write(Tabs(level) + "</contextualSubstitutionTable>\n");
}

void TMorxContextualStateTable::OutputSubstitutionTablesToFile(int level, uint32_t lookupOffset,
                                                               uint32_t label) {
  const StrictView lookup = Table().From(lookupOffset, 2);
  std::string text = Tabs(level) + Format("<substitutionLookupTable index=\"l%u\"", label) +
                     Format(" format=\"%u\" >\n", lookup.U16(0));
  const uint32_t glyphCount = FontGlyphCount();
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    uint16_t value = 0;
    // A glyph mapped to the deleted glyph 0xFFFF is a real substitution (the glyph is removed),
    // so it is written, without a name, like every other reference to the deleted glyph.
    if (!LookupGlyph(lookup, static_cast<uint16_t>(glyph), value, Status()) || value == 0) continue;
    text += Tabs(level + 1) + "<substitutionLookupEntry";
    AppendGlyphRef(static_cast<uint16_t>(glyph), text);
    text += Format(" newGlyphRefID=\"%u\"", value);
    if (value != kNoGlyph) AppendGlyphName(value, "newGlyphName", text);
    text += " />\n";
  }
  Write(text + Tabs(level) + "</substitutionLookupTable>\n");
}

// ---- ligature ----

void TMorxLigatureStateTable::CheckAdditionalTables() {
  for (int field = 0; field < 3; ++field) {
    if (ExtraOffset(field) > GetTableLength()) ThrowMalformed(__LINE__);
  }
}

void TMorxLigatureStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "ligatureEntry", [this](uint32_t entry, std::string& line) {
    const uint16_t flags = EntryField(entry, 2);
    line += Format(" setComponent=\"%s\" advance=\"%s\" performAction=\"%s\"", YesNo(flags & kSetFlag),
                   YesNo(!(flags & kDontAdvance)), YesNo(flags & kPerformAction));
    if (flags & kPerformAction) line += Format(" action=\"a%u\"", EntryField(entry, 4));
  });
}

void TMorxLigatureStateTable::OutputAdditionalTablesToFile(int level) {
  OutputLigatureActionTableToFile(level);
  OutputComponentTableToFile(level);
  OutputLigatureTableToFile(level);
}

// The tables are taken to lie in the order actions, components, ligatures; a table whose
// follower lies before it holds no items.
void TMorxLigatureStateTable::OutputLigatureActionTableToFile(int level) {
  const uint32_t actions = ExtraOffset(0), components = ExtraOffset(1);
  const uint32_t count = components >= actions ? (components - actions) / 4 : 0;
  std::string text = Tabs(level) + Format("<ligatureActionTable ligatureActionCount=\"%u\" tableOffset=\"0x%08lX\">\n",
                                          count, static_cast<unsigned long>(actions));
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t action = Table().U32(actions + 4 * size_t{n});
    text += Tabs(level + 1) +
            Format("<ligatureAction name=\"a%u\" isLast=\"%s\" store=\"%s\" componentIndex=\"%d\" />\n", n,
                   YesNo(action & kActionLast), YesNo(action & kActionStore),
                   static_cast<int16_t>(action & 0xFFFF));
  }
  Write(text + Tabs(level) + "</ligatureActionTable>\n");
}

void TMorxLigatureStateTable::OutputComponentTableToFile(int level) {
  const uint32_t components = ExtraOffset(1), ligatures = ExtraOffset(2);
  const uint32_t count = ligatures >= components ? (ligatures - components) / 2 : 0;
  std::string text = Tabs(level) + Format("<ligatureComponentTable componentCount=\"%u\" tableOffset=\"0x%08lX\">\n",
                                          count, static_cast<unsigned long>(components));
  for (uint32_t n = 0; n < count; ++n) {
    text += Tabs(level + 1) + Format("<ligatureComponent index=\"%u\" value=\"%d\" />\n", n,
                                     static_cast<int16_t>(Table().U16(components + 2 * size_t{n})));
  }
  Write(text + Tabs(level) + "</ligatureComponentTable>\n");
}

// The ligature table ends the subtable, and a subtable is padded to a multiple of four bytes: a
// last 16-bit slot in the upper half of the final word that holds 0 is that padding, not a
// ligature (glyph 0 is never a ligature's result). Which indices the component sums reach is only
// known by running the state machine, so the padding is recognised by its place instead.
void TMorxLigatureStateTable::OutputLigatureTableToFile(int level) {
  const uint32_t ligatures = ExtraOffset(2);
  uint32_t count = (GetTableLength() - ligatures) / 2;
  if (count > 0) {
    const uint32_t last = ligatures + 2 * (count - 1);
    if (last % 4 == 2 && last + 2 == GetTableLength() && Table().U16(last) == 0) --count;
  }
  OutputGlyphArray(level, {"ligatureTable", "ligature", "index", false, false},
                   Format("<ligatureTable ligatureCount=\"%u\" tableOffset=\"0x%08lX\">\n", count,
                          static_cast<unsigned long>(ligatures)),
                   ligatures, count);
}

// ---- insertion ----

void TMorxInsertionStateTable::CheckAdditionalTables() {
  if (ExtraOffset(0) > GetTableLength()) ThrowMalformed(__LINE__);
}

void TMorxInsertionStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "insertionEntry", [this](uint32_t entry, std::string& line) {
    AppendInsertionFlagAttributes(EntryField(entry, 2), line);
    line += Format(" currentInsertIndex=\"%u\"", EntryField(entry, 4));
    line += Format(" markedInsertIndex=\"%u\"", EntryField(entry, 6));
  });
}

// The glyph table holds the slots the entries insert (index plus count, for the current and the
// marked glyph); what follows them up to the end of the subtable is alignment padding.
uint32_t TMorxInsertionStateTable::CountReferencedGlyphs() {
  uint64_t referenced = 0;
  const uint32_t entries = GetEntryCount();
  for (uint32_t entry = 0; entry < entries; ++entry) {
    const uint16_t flags = EntryField(entry, 2);
    const std::pair<uint16_t, uint32_t> inserts[] = {{EntryField(entry, 4), CurrentInsertCount(flags)},
                                                     {EntryField(entry, 6), MarkedInsertCount(flags)}};
    for (const auto& [index, count] : inserts) {
      if (count != 0 && index != kNoIndex) referenced = std::max<uint64_t>(referenced, uint64_t{index} + count);
    }
  }
  const uint32_t slots = (GetTableLength() - ExtraOffset(0)) / 2;
  return static_cast<uint32_t>(std::min<uint64_t>(referenced, slots));
}

void TMorxInsertionStateTable::OutputAdditionalTablesToFile(int level) {
  const uint32_t glyphs = ExtraOffset(0);
  const uint32_t count = CountReferencedGlyphs();
  OutputGlyphArray(level, {"insertionGlyphTable", "insertionGlyph", "index", false, true},
                   Format("<insertionGlyphTable glyphCount=\"%u\" tableOffset=\"0x%08lX\">\n", count,
                          static_cast<unsigned long>(glyphs)),
                   glyphs, count);
}

}  // namespace kolmxml
