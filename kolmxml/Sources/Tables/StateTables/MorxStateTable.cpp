// The 'morx' state tables: 32-bit offsets from the state-table header, a lookup table of glyph
// classes, 16-bit state cells, and the entries and extra tables of each kind.
#include "MorxStateTable.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>

#include "KolmXmlSettings.h"

namespace kolmxml {
namespace {

namespace morph = kolm::morph;

}  // namespace

// ---- TMorxStateTable ----

// The model finds the states and entries; -v follows its passes.
bool TMorxStateTable::OpenFrame(morph::StateFrame& frame, morph::Stop& stop) {
  if (!gVerbose) return OpenModelFrame(frame, stop, nullptr);
  std::fputs("Executing TStateTable::CountMorxStatesAndEntries()\n", stderr);
  return OpenModelFrame(frame, stop, [](const morph::CountPass& pass) {
    if (pass.ended) std::fprintf(stderr, "\ttMaxStates == %u, tMaxEntries == %u\n", pass.highestState, pass.highestEntry);
  });
}

// The glyphs of each class, found with one lookup per glyph.
void TMorxStateTable::OutputClassTableToFile(int level) {
  const uint32_t classes = GetClassCount();
  const StrictView lookup(Frame().classLookup);
  const uint32_t glyphCount = FontGlyphCount();
  std::vector<std::vector<uint16_t>> members(classes > morph::kFirstUserClass ? classes - morph::kFirstUserClass : 0);
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    uint16_t value = 0;
    if (LookupGlyph(lookup, static_cast<uint16_t>(glyph), value, Status()) && value >= morph::kFirstUserClass &&
        value < classes)
      members[value - morph::kFirstUserClass].push_back(static_cast<uint16_t>(glyph));
  }
  OutputClassMembers(level, members);
}

void TMorxStateTable::OutputStateArrayToFile(int level) { OutputStateRows(level); }

// ---- rearrangement ----

void TMorxRearrangementStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "rearrangementEntry", [this](uint32_t entry, std::string& line) {
    AppendRearrangementAttributes(EntryAt(entry).flags, line);
  });
}

// ---- contextual ----

TMorxContextualStateTable::TMorxContextualStateTable(KmemHandle font, const uint8_t* table,
                                                     uint32_t length)
    : TMorxStateTable(font, table, length) {
  try {
    BuildLookupList();
  } catch (const StateTableStop&) {
    // Reported when the table is written: the counts stop it there.
  }
}

// Indices that select the same table share its label, so that each table is written once.
void TMorxContextualStateTable::BuildLookupList() {
  const morph::StateFrame& frame = Frame();
  // Up to 65535 indices: each offset's label is found by its map, not by a search of the list.
  std::unordered_map<uint32_t, uint32_t> labelOfOffset;
  for (int32_t index = 0; index <= frame.highestSubstitution; ++index) {
    const uint32_t offset = frame.SubstitutionTable(static_cast<uint16_t>(index));
    const auto [known, added] = labelOfOffset.try_emplace(offset, static_cast<uint32_t>(lookupOffsets_.size()));
    labels_.push_back(known->second);
    if (added) lookupOffsets_.push_back(offset);
  }
}

uint32_t TMorxContextualStateTable::LabelOf(uint16_t index) const { return labels_.at(index); }

void TMorxContextualStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "contextualEntry", [this](uint32_t entry, std::string& line) {
    const morph::Entry e = EntryAt(entry);
    line += Format(" mark=\"%s\" advance=\"%s\"", YesNo(e.flags & morph::kSetMark),
                   YesNo(!(e.flags & morph::kDontAdvance)));
    if (e.markIndex() != morph::kNoIndex) line += Format(" subMarkIndex=\"l%u\"", LabelOf(e.markIndex()));
    if (e.currentIndex() != morph::kNoIndex) line += Format(" subCurrentIndex=\"l%u\"", LabelOf(e.currentIndex()));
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
    if (value != morph::kDeletedGlyph) AppendGlyphName(value, "newGlyphName", text);
    text += " />\n";
  }
  Write(text + Tabs(level) + "</substitutionLookupTable>\n");
}

// ---- ligature ----

void TMorxLigatureStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "ligatureEntry", [this](uint32_t entry, std::string& line) {
    const morph::Entry e = EntryAt(entry);
    line += Format(" setComponent=\"%s\" advance=\"%s\" performAction=\"%s\"", YesNo(e.flags & morph::kSetMark),
                   YesNo(!(e.flags & morph::kDontAdvance)), YesNo(e.flags & morph::kPerformAction));
    if (e.flags & morph::kPerformAction) line += Format(" action=\"a%u\"", e.actionIndex());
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
    const morph::LigatureAction action{Table().U32(actions + 4 * size_t{n})};
    // The document gives the component index from the action's low 16 bits.
    text += Tabs(level + 1) +
            Format("<ligatureAction name=\"a%u\" isLast=\"%s\" store=\"%s\" componentIndex=\"%d\" />\n", n,
                   YesNo(action.last()), YesNo(action.store()), static_cast<int16_t>(action.raw & 0xFFFF));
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

void TMorxInsertionStateTable::OutputEntriesToFile(int level) {
  OutputEntryTable(level, "insertionEntry", [this](uint32_t entry, std::string& line) {
    const morph::Entry e = EntryAt(entry);
    AppendInsertionFlagAttributes(e.flags, line);
    line += Format(" currentInsertIndex=\"%u\"", e.currentInsert());
    line += Format(" markedInsertIndex=\"%u\"", e.markedInsert());
  });
}

// The glyph table holds the slots the entries insert (index plus count, for the current and the
// marked glyph); what follows them up to the end of the subtable is alignment padding.
uint32_t TMorxInsertionStateTable::CountReferencedGlyphs() {
  uint64_t referenced = 0;
  const uint32_t entries = GetEntryCount();
  for (uint32_t entry = 0; entry < entries; ++entry) {
    const morph::Entry e = EntryAt(entry);
    const std::pair<uint16_t, uint32_t> inserts[] = {{e.currentInsert(), morph::CurrentInsertCount(e.flags)},
                                                     {e.markedInsert(), morph::MarkedInsertCount(e.flags)}};
    for (const auto& [index, count] : inserts) {
      if (count != 0 && index != morph::kNoIndex) referenced = std::max<uint64_t>(referenced, uint64_t{index} + count);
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
