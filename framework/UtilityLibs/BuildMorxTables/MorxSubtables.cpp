// The 'morx' table: its chains with their feature entries, and the subtables of the five kinds
// written from the analysis (rearrangement, contextual, noncontextual, insertion, ligature, and
// ligature lists through the ligature list compiler).
#include <map>
#include <utility>

#include "BuildMorxTables/MorxEmitter.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "Morph/MorphParserInternal.h"

KOLM_SOURCE_FILE("UtilityLibs/BuildMorxTables/MorxSubtables");

using namespace kolm::morx;

namespace {

constexpr uint32_t kMorxVersion = kolm::morph::kMorxVersion;
constexpr uint32_t kMemoryWindow = 65536;
constexpr uint32_t kSubtableHeaderSize = kolm::morph::kMorxLayout.subtableHeaderSize;

// Coverage bits and the AAT subtable types.
constexpr uint32_t kCoverageVertical = kolm::morph::kMorxLayout.vertical;
constexpr uint32_t kCoverageDescending = kolm::morph::kMorxLayout.descending;
constexpr uint32_t kCoverageBoth = kolm::morph::kMorxLayout.allDirections;
enum : uint32_t {
  kRearrangementType = kolm::morph::kRearrangement,
  kContextualType = kolm::morph::kContextual,
  kLigatureType = kolm::morph::kLigature,
  kNoncontextualType = kolm::morph::kNoncontextual,
  kInsertionType = kolm::morph::kInsertion
};

// Lookup builders: class tables map unlisted glyphs to out of bounds, substitutions to 0 (in
// format 8, unlisted glyphs between listed ones to themselves).
constexpr uint32_t kLookupGlyphs = 65535;

uint32_t SubtableType(uint16_t kind) {
  switch (kind) {
    case kMIFRearrangementKind: return kRearrangementType;
    case kMIFContextualKind: return kContextualType;
    case kMIFNoncontextualKind: return kNoncontextualType;
    case kMIFInsertionKind: return kInsertionType;
    default: return kLigatureType;
  }
}

uint32_t Coverage(const SubtableHeader& h) {
  // Forward and backward in layout order, the glyphs as they are laid out from the left: a
  // right-to-left list, whose components are in reading order, says Forward no and so runs
  // through a right-to-left run from its first character. No logical-order bit is set.
  uint32_t coverage = SubtableType(h.kind);
  if (h.orientation == kMIFBothOrientations) coverage |= kCoverageBoth;
  else if (h.orientation == kMIFVertical) coverage |= kCoverageVertical;
  if (!h.forward) coverage |= kCoverageDescending;
  return coverage;
}

// What the state-table emitters share while one subtable is written.
struct StateTableWriter {
  PMFContext* c;
  FTBHandle b;
  AnalysisReader& r;
  uint32_t body;  // where the extended header starts
  USNBlock* usn;

  // Reserves the extended header, writes the classes and the matrix, and sets the entry table's
  // offset: what every state-table kind writes first.
  void Begin(uint32_t headerSize) {
    Reserve(b, headerSize, usn);
    Classes();
    States();
    SetOffsetHere(3);
  }

  void SetHeader(uint32_t field, uint32_t value) { Patch32(b, body + 4 * field, value, usn); }
  void SetOffsetHere(uint32_t field) { SetHeader(field, Length(b) - body); }

  // Classes: glyph g of class k (0-based) gets class k + 4; the last class wins.
  void Classes() {
    uint16_t count = r.U16();
    SetHeader(0, uint32_t(count) + kFirstUserClass);
    SetOffsetHere(1);
    if (KOLM_FAILED(usn)) return;
    LKTHandle lkt = NewLKTHandle(kLookupGlyphs, kOutOfBoundsClass, usn);
    if (!lkt) {
      ConvertLKT(usn);
      return;
    }
    for (uint32_t k = 0; k < count && !KOLM_FAILED(usn); ++k) {
      r.Text();
      for (uint16_t g : r.U16s(r.U16())) {
        if (KOLM_FAILED(usn)) break;
        LKTAddRange(lkt, g, g, uint16_t(k + kFirstUserClass), usn);
        if (KOLM_FAILED(usn)) ConvertLKT(usn);
      }
    }
    c->classCount = count;
    AppendLookup(lkt, b, c->smallestLookups, c->lookupFormat, false, usn);
  }

  // The matrix, with the 1-based action numbers written as 0-based entry indices.
  void States() {
    SetOffsetHere(2);
    uint16_t states = r.U16();
    c->stateCount = states;
    const uint32_t columns = c->classCount + kFirstUserClass;
    for (uint32_t s = 0; s < states && !KOLM_FAILED(usn); ++s)
      for (uint32_t col = 0; col < columns && !KOLM_FAILED(usn); ++col)
        Append16(b, uint16_t(r.U16() - 1), usn);
  }
};

// The subtable's header with its length to be filled in; answers where the subtable begins.
uint32_t EmitMorxHeader(FTBHandle b, const SubtableHeader& h, uint32_t flags, USNBlock* usn) {
  uint32_t start = Length(b);
  Append32(b, 0, usn);
  Append32(b, Coverage(h), usn);
  Append32(b, flags, usn);
  return start;
}

void FinishSubtable(FTBHandle b, uint32_t start, USNBlock* usn) {
  Align4(b, usn);
  Patch32(b, start, Length(b) - start, usn);
}

void EmitMorxRearrangement(StateTableWriter& w) {
  w.Begin(16);
  uint16_t actions = w.r.U16();
  for (uint32_t i = 0; i < actions && !KOLM_FAILED(w.usn); ++i) {
    uint16_t next = w.r.U16(), markFirst = w.r.U16(), markLast = w.r.U16();
    uint16_t advance = w.r.U16(), verb = w.r.U16();
    uint16_t flags = uint16_t((markFirst ? kSetMark : 0) | (markLast ? kMarkLast : 0) |
                              (advance ? 0 : kDontAdvance) | (verb & kolm::morph::kVerbMask));
    Append16(w.b, next, w.usn);
    Append16(w.b, flags, w.usn);
  }
}

void EmitMorxContextual(StateTableWriter& w) {
  w.Begin(20);
  uint16_t actions = w.r.U16();
  for (uint32_t i = 0; i < actions && !KOLM_FAILED(w.usn); ++i) {
    uint16_t next = w.r.U16(), mark = w.r.U16(), advance = w.r.U16();
    uint16_t markList = w.r.U16(), currentList = w.r.U16();
    Append16(w.b, next, w.usn);
    Append16(w.b, uint16_t((mark ? kSetMark : 0) | (advance ? 0 : kDontAdvance)), w.usn);
    Append16(w.b, markList, w.usn);
    Append16(w.b, currentList, w.usn);
  }
  // EmitMorxContextualLookups: one offset per list, each measured from the offset array.
  Align4(w.b, w.usn);
  w.SetOffsetHere(4);
  uint16_t lists = w.r.U16();
  const uint32_t offsets = Length(w.b);
  Reserve(w.b, 4 * uint32_t(lists), w.usn);
  for (uint32_t i = 0; i < lists && !KOLM_FAILED(w.usn); ++i) {
    uint16_t index = w.r.U16();
    uint16_t pairs = w.r.U16();
    if (index >= lists) {
      KOLM_FAIL(w.usn, kErrOtherParser);
      return;
    }
    Patch32(w.b, offsets + 4 * uint32_t(index), Length(w.b) - offsets, w.usn);
    LKTHandle lkt = NewLKTHandle(kLookupGlyphs, 0, w.usn);
    if (!lkt) {
      ConvertLKT(w.usn);
      return;
    }
    for (uint32_t p = 0; p < pairs && !KOLM_FAILED(w.usn); ++p) {
      uint16_t input = w.r.U16(), output = w.r.U16();
      if (KOLM_FAILED(w.usn)) break;
      LKTAddRange(lkt, input, input, output, w.usn);
      if (KOLM_FAILED(w.usn)) ConvertLKT(w.usn);
    }
    // As the noncontextual lookup: a glyph the list does not name, between those it does, keeps
    // its own glyph; left at 0 it would become glyph 0 wherever a state substitutes it.
    AppendLookup(lkt, w.b, w.c->smallestLookups, w.c->lookupFormat, true, w.usn);
  }
}

struct InsertionList {
  uint16_t kashidaLike = 0, before = 0;
  std::vector<uint16_t> glyphs;
  uint32_t position = kMIFNone;  // in the glyph table, once an entry refers to the list
};

void EmitMorxInsertion(StateTableWriter& w) {
  w.Begin(20);
  struct Action {
    uint16_t next, mark, advance, markList, currentList;
  };
  std::vector<Action> actions(w.r.U16());
  for (Action& a : actions) {
    a.next = w.r.U16();
    a.mark = w.r.U16();
    a.advance = w.r.U16();
    a.markList = w.r.U16();
    a.currentList = w.r.U16();
  }
  std::map<uint16_t, InsertionList> lists;
  uint16_t listCount = w.r.U16();
  for (uint32_t i = 0; i < listCount && !KOLM_FAILED(w.usn); ++i) {
    InsertionList& list = lists[w.r.U16()];
    list.kashidaLike = w.r.U16();
    list.before = w.r.U16();
    list.glyphs = w.r.U16s(w.r.U16());
  }
  if (KOLM_FAILED(w.usn)) return;
  // GetMorxInsListInfo: a list's glyphs go into the table when an entry first refers to it.
  std::vector<uint16_t> glyphTable;
  auto info = [&](uint16_t index, InsertionList*& list) -> uint16_t {
    list = nullptr;
    if (index == kMIFNone) return uint16_t(kMIFNone);
    auto found = lists.find(index);
    if (found == lists.end()) {
      KOLM_FAIL(w.usn, kErrOtherParser);
      return uint16_t(kMIFNone);
    }
    list = &found->second;
    if (list->position == kMIFNone) {
      list->position = uint32_t(glyphTable.size());
      glyphTable.insert(glyphTable.end(), list->glyphs.begin(), list->glyphs.end());
    }
    return uint16_t(list->position);
  };
  for (const Action& a : actions) {
    InsertionList* marked = nullptr;
    InsertionList* current = nullptr;
    uint16_t markedIndex = info(a.markList, marked);
    uint16_t currentIndex = info(a.currentList, current);
    if (glyphTable.size() > 0xFFFF) KOLM_FAIL(w.usn, kErrArrayBounds);
    if (KOLM_FAILED(w.usn)) return;
    uint32_t flags = (a.mark ? kSetMark : 0) | (a.advance ? 0 : kDontAdvance);
    using namespace kolm::morph;
    if (marked)
      flags |= (marked->kashidaLike ? kMarkedIsKashidaLike : 0) | (marked->before ? kMarkedInsertBefore : 0) |
               (marked->glyphs.size() & kMarkedInsertCountMask);
    if (current)
      flags |= (current->kashidaLike ? kCurrentIsKashidaLike : 0) | (current->before ? kCurrentInsertBefore : 0) |
               ((current->glyphs.size() << kCurrentInsertCountShift) & kCurrentInsertCountMask);
    Append16(w.b, a.next, w.usn);
    Append16(w.b, uint16_t(flags), w.usn);
    Append16(w.b, currentIndex, w.usn);
    Append16(w.b, markedIndex, w.usn);
  }
  w.SetOffsetHere(4);
  for (uint16_t g : glyphTable) Append16(w.b, g, w.usn);
}

void EmitMorxLigatures(StateTableWriter& w) {
  w.Begin(28);
  struct Action {
    uint16_t next, push, advance, ligAction;
  };
  std::vector<Action> actions(w.r.U16());
  for (Action& a : actions) {
    a.next = w.r.U16();
    a.push = w.r.U16();
    a.advance = w.r.U16();
    a.ligAction = w.r.U16();
  }
  // The ligature actions, each its rows as written (row N first).
  struct Row {
    uint16_t store, group;
  };
  std::vector<std::vector<Row>> ligActions(w.r.U16());
  std::vector<uint32_t> firstRow(ligActions.size());
  uint32_t rowCount = 0;
  for (size_t i = 0; i < ligActions.size() && !KOLM_FAILED(w.usn); ++i) {
    w.r.U16();  // the index: the parser stores the actions in index order
    ligActions[i].resize(w.r.U16());
    for (Row& row : ligActions[i]) {
      row.store = w.r.U16();
      row.group = w.r.U16();
    }
    firstRow[i] = rowCount;
    rowCount += uint32_t(ligActions[i].size());
  }
  // Groups (MakeComponentInfo): each spans its lowest to its highest glyph; a group without
  // entries spans nothing.
  struct Group {
    std::vector<std::pair<uint16_t, uint16_t>> entries;  // glyph, number
    uint32_t lowest = 0, span = 0, start = 0;
  };
  std::vector<Group> groups(w.r.U16());
  uint32_t components = 0;
  for (Group& g : groups) {
    if (KOLM_FAILED(w.usn)) break;
    w.r.U16();
    g.entries.resize(w.r.U16());
    uint32_t highest = 0;
    g.lowest = 0xFFFF;
    for (auto& [glyph, number] : g.entries) {
      glyph = w.r.U16();
      number = w.r.U16();
      g.lowest = std::min<uint32_t>(g.lowest, glyph);
      highest = std::max<uint32_t>(highest, glyph);
    }
    if (g.entries.empty()) g.lowest = 0;
    g.span = g.entries.empty() ? 0 : highest - g.lowest + 1;
    g.start = components;
    components += g.span;
  }
  std::vector<uint16_t> ligatures = w.r.U16s(w.r.U16());
  if (KOLM_FAILED(w.usn)) return;
  for (const Action& a : actions) {
    bool perform = a.ligAction != kMIFNone;
    if (perform && a.ligAction >= ligActions.size()) {
      KOLM_FAIL(w.usn, kErrOtherParser);
      return;
    }
    uint16_t flags = uint16_t((a.push ? kSetMark : 0) | (a.advance ? 0 : kDontAdvance) |
                              (perform ? kPerformAction : 0));
    Append16(w.b, a.next, w.usn);
    Append16(w.b, flags, w.usn);
    Append16(w.b, perform ? uint16_t(firstRow[a.ligAction]) : 0, w.usn);
  }
  Align4(w.b, w.usn);
  w.SetOffsetHere(4);
  for (const std::vector<Row>& rows : ligActions) {
    for (size_t i = 0; i < rows.size() && !KOLM_FAILED(w.usn); ++i) {
      if (rows[i].group >= groups.size()) {
        KOLM_FAIL(w.usn, kErrOtherParser);
        return;
      }
      const Group& g = groups[rows[i].group];
      uint32_t action = (uint32_t(g.start) - g.lowest) & kActionOffsetMask;
      if (i + 1 == rows.size()) action |= kActionLast;
      if (rows[i].store) action |= kActionStore;
      Append32(w.b, action, w.usn);
    }
  }
  w.SetOffsetHere(5);
  for (const Group& g : groups) {
    std::vector<uint16_t> values(g.span, 0xFFFF);
    for (const auto& [glyph, number] : g.entries) values[glyph - g.lowest] = number;
    for (uint16_t v : values) Append16(w.b, v, w.usn);
  }
  w.SetOffsetHere(6);
  for (uint16_t g : ligatures) Append16(w.b, g, w.usn);
}

void EmitMorxNoncontextual(PMFContext* c, FTBHandle b, AnalysisReader& r, USNBlock* usn) {
  LKTHandle lkt = NewLKTHandle(kLookupGlyphs, 0, usn);
  if (!lkt) {
    ConvertLKT(usn);
    return;
  }
  uint16_t pairs = r.U16();
  for (uint32_t p = 0; p < pairs && !KOLM_FAILED(usn); ++p) {
    uint16_t input = r.U16(), output = r.U16();
    if (KOLM_FAILED(usn)) break;
    LKTAddRange(lkt, input, input, output, usn);
    if (KOLM_FAILED(usn)) ConvertLKT(usn);
  }
  AppendLookup(lkt, b, c->smallestLookups, c->lookupFormat, true, usn);
}

void EmitSubtable(PMFContext* c, FTBHandle b, uint32_t i, const FeatureAnalysisEntry& e,
                  USNBlock* usn) {
  AnalysisReader r(c, 0, usn);
  SubtableHeader h = ReadSubtableHeader(c, i, r, usn);
  if (KOLM_FAILED(usn)) return;
  kolm::morph::Trace(usn,
                     "\tsubtable #%d, featureType == %d, featureSelector == %d, subtableType == "
                     "%d, enableFlags == 0x%08lX\n",
                     int(i), int(h.featureType), int(h.selector), int(h.kind),
                     static_cast<unsigned long>(e.enableFlags));
  uint32_t start = EmitMorxHeader(b, h, e.enableFlags, usn);
  StateTableWriter w{c, b, r, start + kSubtableHeaderSize, usn};
  switch (h.kind) {
    case kMIFRearrangementKind: EmitMorxRearrangement(w); break;
    case kMIFContextualKind: EmitMorxContextual(w); break;
    case kMIFInsertionKind: EmitMorxInsertion(w); break;
    case kMIFLigatureKind: EmitMorxLigatures(w); break;
    case kMIFNoncontextualKind: EmitMorxNoncontextual(c, b, r, usn); break;
    case kMIFLigatureListKind:
      EmitMorxLigTableFromListData(r, b, c->smallestLookups, c->lookupFormat, usn);
      break;
    default: KOLM_FAIL(usn, kErrOtherParser); break;
  }
  FinishSubtable(b, start, usn);
}

}  // namespace

void EmitMorxSubtables(PMFContext* c, FTBHandle buffer, uint16_t chain, uint32_t subtableCount,
                       USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  kolm::morph::Trace(usn, "Executing EmitMorxSubtables(), chain == %d, nSubtables == %d\n",
                     int(chain), int(subtableCount));
  for (uint32_t i = 0; i < c->subtableCount && !KOLM_FAILED(usn); ++i) {
    const FeatureAnalysisEntry& e = c->featureAnalysis[i];
    if (e.chain == chain) EmitSubtable(c, buffer, i, e, usn);
    Align4(buffer, usn);
  }
}

void MakeMorxTable(PMFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTMSMakeFeatureAnalysis(c, usn);
  if (KOLM_FAILED(usn)) return;
  FTBHandle b = NewFTBDiskHandle(kMemoryWindow, usn);
  if (!b) {
    ConvertFTB(usn);
    return;
  }
  Append32(b, kMorxVersion, usn);
  Append32(b, 0, usn);
  uint32_t chains = 0;
  for (uint32_t chain = 0; chain < c->chainCount && !KOLM_FAILED(usn); ++chain) {
    uint32_t features = 0, subtables = 0;
    uint32_t defaults = CountChainMembers(c, uint16_t(chain), &features, &subtables, usn);
    if (features == 0 || KOLM_FAILED(usn)) continue;
    Patch32(b, 4, ++chains, usn);
    const uint32_t start = Length(b);
    Append32(b, defaults, usn);
    Append32(b, 0, usn);
    Append32(b, features, usn);
    Append32(b, subtables, usn);
    FTMSEmitFeatureSubtable(c, b, uint16_t(chain), features, usn);
    EmitMorxSubtables(c, b, uint16_t(chain), subtables, usn);
    Align4(b, usn);
    Patch32(b, start + 4, Length(b) - start, usn);
  }
  KmemHandle table = nullptr;
  if (!KOLM_FAILED(usn)) {
    table = FTBConvertToHandle(b, usn);
    if (!table) ConvertFTB(usn);
  }
  if (!table) {
    // The buffer is freed by a successful conversion only.
    kolm::ScratchUSN scratch;
    DisposeFTBHandle(b, &scratch);
    return;
  }
  if (c->morxTable) {
    kolm::ScratchUSN scratch;
    KmemDisposeHandle(c->morxTable, &scratch);
  }
  c->morxTable = table;
}
