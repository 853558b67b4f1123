// The ligature list compiler: a 'morx' ligature subtable body synthesised from ligatures named
// only by their components (the machine is the state list's), and checked, before it is written,
// by reading every ligature action as a shaper would on the glyphs its state has pushed.
#include <algorithm>
#include <string>
#include <vector>

#include "BuildMorxTables/LigatureStateList.h"
#include "BuildMorxTables/MorxEmitter.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"

// Turns a list of component sequences into a class table, state array, entry table and three
// ligature tables behind a 28-byte header. StateList supplies the states and transitions, and
// ActionLookup numbers their ligature actions. Those numbers go into the entries before
// MakeFinalActionPieces lays the actions out, so the two must count in the same order.
// CheckActions then replays the result; a failure there stops the remaining appends through usn,
// with part of the subtable already in the buffer.
KOLM_SOURCE_FILE("UtilityLibs/BuildMorxTables/MorxLigatureList");

using namespace kolm::morx;

namespace {

using kolm::ligatures::Glyphs;

constexpr uint32_t kClassGlyphs = 65536;  // the deleted glyph 0xFFFF may be ignored
constexpr uint16_t kFirstListState = 2;  // states 0 and 1 start text and lines
// Marks a transition that forms no ligature, so real indices stop at 0xFFFE.
constexpr uint16_t kNoLigature = 0xFFFF;

using MorxLigInput = kolm::ligatures::LigInput;
using MorxStateMemberInfo = kolm::ligatures::StateMember;
using MorxStateInfo = kolm::ligatures::StateInfo;
using kolm::ligatures::StateList;

// One distinct transition of a state. state and next are list indices without kFirstListState
// added, and a negative next leads back to state 0. ligatureIndex numbers a group of actions, not
// a place in the ligature table; firstAction is where that group starts.
struct ActionLookupEntry {
  uint32_t state;
  int32_t next;
  Glyphs action;
  uint16_t ligatureIndex;
  uint16_t firstAction;
};

// More components first; equal counts by their component sequences. Entries with the same
// components keep their list order, and only the first of them is compiled.
std::vector<MorxLigInput> NormalizeMorxLigInputs(std::vector<MorxLigInput> inputs) {
  std::stable_sort(inputs.begin(), inputs.end(), [](const MorxLigInput& a, const MorxLigInput& b) {
    if (a.components.size() != b.components.size())
      return a.components.size() > b.components.size();
    return a.components < b.components;
  });
  auto same = [](const MorxLigInput& a, const MorxLigInput& b) {
    return a.components == b.components;
  };
  // unique drops only neighbours, and the sort makes equal sequences neighbours. If 1 2 makes 90,
  // 1 2 3 makes 91 and 1 2 makes 92, what remains is 1 2 3 for 91, then 1 2 for 90.
  inputs.erase(std::unique(inputs.begin(), inputs.end(), same), inputs.end());
  return inputs;
}

class ActionLookup {
 public:
  std::vector<ActionLookupEntry> entries;
  uint32_t nextLigature = 0;
  uint32_t nextAction = 0;

  // The entry for the state's transition: an equal one is reused, and one with the same action
  // but another next state lends its ligature and ligature-action indices.
  uint32_t GetActionLookupIndex(uint32_t state, int32_t next, const Glyphs& action,
                                USNBlock* usn) {
    // The entries of one state sit together because the caller goes through the states in
    // ascending order; both loops depend on that unbroken run.
    const ActionLookupEntry* lend = nullptr;
    size_t i = 0;
    while (i < entries.size() && entries[i].state != state) ++i;
    for (; i < entries.size() && entries[i].state == state; ++i) {
      if (entries[i].action != action) continue;
      if (entries[i].next == next) return uint32_t(i);
      if (!action.empty() && !lend) lend = &entries[i];
    }
    ActionLookupEntry e{state, next, action, kNoLigature, 0};
    // lend points into entries, so its indices are copied out before push_back can move the
    // storage.
    if (lend) {
      e.ligatureIndex = lend->ligatureIndex;
      e.firstAction = lend->firstAction;
    } else if (!action.empty()) {
      if (nextLigature >= kNoLigature || nextAction > 0xFFFF) {
        KOLM_FAIL(usn, kErrArrayBounds);
        return 0;
      }
      e.ligatureIndex = uint16_t(nextLigature++);
      e.firstAction = uint16_t(nextAction);
      // One action for the trigger and one for each glyph of action: a group with two such glyphs
      // starting at 0 puts the next group at 3. MakeFinalActionPieces has to push exactly this
      // many.
      nextAction += uint32_t(action.size()) + 1;
    }
    entries.push_back(e);
    return uint32_t(entries.size() - 1);
  }
};

// The ligature actions, component table and ligature table of every ligature index.
struct FinalPieces {
  std::vector<uint32_t> actions;
  std::vector<uint16_t> components;
  std::vector<uint16_t> ligatures;
};

bool MakeFinalActionPieces(const StateList& list, const ActionLookup& lookup, FinalPieces& out,
                           USNBlock* usn) {
  for (uint32_t n = 0; n < lookup.nextLigature; ++n) {
    std::vector<std::pair<uint16_t, uint16_t>> triggers;  // sorted by trigger glyph
    const Glyphs* action = nullptr;
    for (const ActionLookupEntry& e : lookup.entries) {
      if (e.ligatureIndex != n) continue;
      action = &e.action;
      // AddTriggers
      for (const MorxStateMemberInfo& m : list.states[e.state].members) {
        // Entries that share an index differ only in next, so the triggers of all of them merge
        // into one group.
        if (m.next != e.next || m.action != e.action) continue;
        // Searching with ligature 0 finds the trigger's pair whatever its ligature is; a trigger
        // already present keeps the ligature it has.
        auto at = std::lower_bound(triggers.begin(), triggers.end(),
                                   std::make_pair(m.trigger, uint16_t(0)));
        if (at == triggers.end() || at->first != m.trigger)
          triggers.insert(at, {m.trigger, m.ligature});
      }
    }
    if (!action || triggers.empty()) continue;
    const uint32_t t0 = triggers.front().first, tm = triggers.back().first;
    const uint32_t c = uint32_t(out.components.size());
    const uint32_t b = uint32_t(out.ligatures.size());
    if (b + triggers.size() > 0xFFFF) {
      KOLM_FAIL(usn, kErrArrayBounds);
      return false;
    }
    // A component is found at glyph plus offset, so the offset is table position minus glyph,
    // masked because it may be negative. Triggers 7 and 9 with c = 0 give offset -7 and components
    // 0, 0, 1, each trigger's value being its rank in the group.
    out.actions.push_back((c - t0) & kActionOffsetMask);
    out.components.resize(c + (tm - t0) + 1, 0);
    for (size_t i = 0; i < triggers.size(); ++i) {
      out.components[c + (triggers[i].first - t0)] = uint16_t(i);
      out.ligatures.push_back(triggers[i].second);
    }
    // Glyphs pop in reverse, so the actions run from the last component to the first. Only the
    // final one adds b, the group's base in the ligature table; the others add 0. With action 5 6,
    // the triggers above and b = 0, the glyphs 5 6 9 sum to 1 and reach the second ligature.
    for (size_t i = action->size(); i-- > 0;) {
      const uint32_t glyph = (*action)[i];
      uint32_t a = (uint32_t(out.components.size()) - glyph) & kActionOffsetMask;
      if (i == 0) a |= kActionLast;
      out.actions.push_back(a);
      out.components.push_back(i == 0 ? uint16_t(b) : 0);
    }
  }
  return true;
}

// Every transition that forms a ligature, read on its state's stack, forms its own ligature.
bool CheckActions(const StateList& list, const ActionLookup& lookup, const FinalPieces& pieces,
                  USNBlock* usn) {
  for (size_t s = 0; s < list.states.size(); ++s) {
    const MorxStateInfo& state = list.states[s];
    for (const MorxStateMemberInfo& m : state.members) {
      const ActionLookupEntry& e = lookup.entries[m.code];
      if (e.ligatureIndex == kNoLigature) continue;
      // The trigger's own entry pushes it before the actions run, so it goes on top of the state's
      // stack.
      Glyphs pushed = state.stack;
      pushed.push_back(m.trigger);
      uint16_t formed = 0;
      // The size test must come first: it keeps the iterator arithmetic from stepping before the
      // start of the stack.
      const bool stackHolds =
          m.action.size() <= state.stack.size() &&
          std::equal(m.action.begin(), m.action.end(), state.stack.end() - long(m.action.size()));
      if (stackHolds &&
          ReadLigatureActions(pieces.actions, pieces.components, pieces.ligatures,
                              e.firstAction, pushed, formed) &&
          formed == m.ligature)
        continue;
      KOLM_FAIL_EXTRA(usn, kErrArrayBounds,
                      "ligature action " + std::to_string(e.firstAction) + " of state " +
                          std::to_string(s + kFirstListState) + " on glyph " +
                          std::to_string(m.trigger) + " does not form glyph " +
                          std::to_string(m.ligature) + " within its tables");
      return false;
    }
  }
  return true;
}

// The state array's entries, made on demand and shared when equal.
class EntryTable {
 public:
  uint16_t GetActionIndex(uint16_t newState, uint16_t flags, uint16_t action, USNBlock* usn) {
    // The action index is zeroed when no action is performed, so that entries differing only there
    // are shared.
    const Entry e{newState, flags, (flags & kPerformAction) ? action : uint16_t(0)};
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i] == e) return uint16_t(i);
    if (entries_.size() >= 0xFFFF) {
      if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrArrayBounds);
      return 0;
    }
    entries_.push_back(e);
    return uint16_t(entries_.size() - 1);
  }
  void Append(FTBHandle b, USNBlock* usn) const {
    for (const Entry& e : entries_) {
      Append16(b, e.newState, usn);
      Append16(b, e.flags, usn);
      Append16(b, e.action, usn);
    }
  }

 private:
  struct Entry {
    uint16_t newState, flags, action;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries_;
};

}  // namespace

namespace kolm::morx {

bool ReadLigatureActions(const std::vector<uint32_t>& actions,
                         const std::vector<uint16_t>& components,
                         const std::vector<uint16_t>& ligatures, uint32_t first,
                         std::vector<uint16_t> pushed, uint16_t& ligature) {
  uint32_t index = 0;
  for (uint32_t at = first; at < actions.size() && !pushed.empty(); ++at) {
    const uint32_t action = actions[at];
    // The offset is signed in 30 bits: 0x3FFFFFF9 has the sign bit set and becomes -7.
    int64_t offset = action & kActionOffsetMask;
    if (offset & 0x20000000) offset -= 0x40000000;
    const int64_t component = int64_t(pushed.back()) + offset;
    pushed.pop_back();
    if (component < 0 || component >= int64_t(components.size())) return false;
    index += components[size_t(component)];
    // The index keeps adding up across actions and is tested only at a store or last action. A
    // store without the last bit yields no glyph here and the walk goes on.
    if (!(action & (kActionStore | kActionLast))) continue;
    if (index >= ligatures.size()) return false;
    if (action & kActionLast) {
      ligature = ligatures[index];
      return true;
    }
  }
  return false;
}

}  // namespace kolm::morx

void EmitMorxLigTableFromListData(AnalysisReader& reader, FTBHandle b, bool smallest,
                                  uint32_t format, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  const Glyphs ignores = reader.U16s(reader.U16());
  std::vector<MorxLigInput> inputs(reader.U16());
  for (MorxLigInput& input : inputs) {
    input.ligature = reader.U16();
    input.components = reader.U16s(reader.U16());
  }
  // After a failed read the lists may be cut short, so nothing is built from them.
  if (KOLM_FAILED(usn)) return;
  inputs = NormalizeMorxLigInputs(std::move(inputs));

  // MakeClassLookupTable: each component glyph, first met, takes the next class; the ignored
  // glyphs share one class after them.
  std::vector<uint16_t> classOf(kClassGlyphs, kOutOfBoundsClass);
  // classOf covers every 16-bit glyph, so indexing it needs no range test, and kOutOfBoundsClass
  // doubles as the mark for a glyph with no class yet.
  LKTHandle lkt = NewLKTHandle(kClassGlyphs, kOutOfBoundsClass, usn);
  if (!lkt) {
    ConvertLKT(usn);
    return;
  }
  uint32_t classCount = kFirstUserClass;
  for (const MorxLigInput& input : inputs)
    for (uint16_t g : input.components)
      if (classOf[g] == kOutOfBoundsClass) classOf[g] = uint16_t(classCount++);
  const bool ignoring = !ignores.empty();
  if (classCount + ignoring > 0xFFFF) {
    KOLM_FAIL(usn, kErrArrayBounds);
    kolm::ScratchUSN scratch;
    DisposeLKTHandle(lkt, &scratch);
    return;
  }
  const uint16_t ignoreClass = uint16_t(classCount);
  if (ignoring) {
    ++classCount;
    // Overwrites a class given above, so a glyph that is both a component and ignored ends up in
    // the ignore class.
    for (uint16_t g : ignores) classOf[g] = ignoreClass;
  }
  for (uint32_t g = 0; g < kClassGlyphs && !KOLM_FAILED(usn); ++g) {
    if (classOf[g] == kOutOfBoundsClass) continue;
    LKTAddRange(lkt, uint16_t(g), uint16_t(g), classOf[g], usn);
    if (KOLM_FAILED(usn)) ConvertLKT(usn);
  }

  // A failure from here to AppendLookup does not return early, because AppendLookup is what
  // disposes lkt.
  StateList list;
  list.Build(inputs, ignores);
  ActionLookup lookup;
  for (uint32_t s = 0; s < list.states.size() && !KOLM_FAILED(usn); ++s)
    for (MorxStateMemberInfo& m : list.states[s].members)
      m.code = lookup.GetActionLookupIndex(s, m.next, m.action, usn);
  if (list.states.size() + kFirstListState > 0xFFFF && !KOLM_FAILED(usn))
    KOLM_FAIL(usn, kErrArrayBounds);

  const uint32_t body = Length(b);
  // Seven 32-bit fields: the class count, then the offsets of the class table, state array, entry
  // table, ligature actions, components and ligatures. Offsets are measured from body and patched
  // as each part begins.
  Reserve(b, 28, usn);
  Patch32(b, body, classCount, usn);
  Patch32(b, body + 4, Length(b) - body, usn);
  if (!AppendLookup(lkt, b, smallest, format, false, usn)) return;

  // The state array.
  EntryTable entries;
  const uint16_t e0 = entries.GetActionIndex(0, 0, 0, usn);
  // Returns to state 0 without moving on, so a glyph that breaks one match can still begin
  // another.
  const uint16_t e1 = entries.GetActionIndex(0, kDontAdvance, 0, usn);
  std::vector<uint16_t> start(classCount, e0);
  for (size_t i = 0; i < list.states.size(); ++i) {
    const MorxStateInfo& s = list.states[i];
    // Only a state reached by a single component can follow the start. kSetMark pushes that glyph
    // for the ligature actions to pop later.
    if (s.identity.size() != 1) continue;
    start[classOf[s.identity[0]]] =
        entries.GetActionIndex(uint16_t(i + kFirstListState), kSetMark, 0, usn);
  }
  // The two start rows come first, which puts list state i at row i + kFirstListState, the number
  // the entries use.
  std::vector<std::vector<uint16_t>> rows = {start, start};
  for (size_t i = 0; i < list.states.size() && !KOLM_FAILED(usn); ++i) {
    std::vector<uint16_t> row(classCount, e1);
    const uint16_t stay = entries.GetActionIndex(uint16_t(i + kFirstListState), 0, 0, usn);
    // Deleted and ignored glyphs are passed over: the state stays the same and nothing is pushed.
    // The ignore class was numbered last, hence classCount - 1.
    row[kDeletedGlyphClass] = stay;
    if (ignoring) row[classCount - 1] = stay;
    for (const MorxStateMemberInfo& m : list.states[i].members) {
      const ActionLookupEntry& e = lookup.entries[m.code];
      const bool ligates = e.ligatureIndex != kNoLigature;
      row[classOf[m.trigger]] = entries.GetActionIndex(
          m.next >= 0 ? uint16_t(m.next + kFirstListState) : 0,
          uint16_t(kSetMark | (ligates ? kPerformAction : 0)), ligates ? e.firstAction : 0, usn);
    }
    rows.push_back(std::move(row));
  }
  Patch32(b, body + 8, Length(b) - body, usn);
  for (const auto& row : rows)
    for (uint16_t cell : row) Append16(b, cell, usn);
  Patch32(b, body + 12, Length(b) - body, usn);
  entries.Append(b, usn);
  // Entries take 6 bytes each, so the 32-bit actions that follow could otherwise start off a
  // 4-byte boundary.
  Align4(b, usn);

  FinalPieces pieces;
  if (!KOLM_FAILED(usn) && MakeFinalActionPieces(list, lookup, pieces, usn))
    CheckActions(list, lookup, pieces, usn);
  Patch32(b, body + 16, Length(b) - body, usn);
  for (uint32_t a : pieces.actions) Append32(b, a, usn);
  Patch32(b, body + 20, Length(b) - body, usn);
  for (uint16_t v : pieces.components) Append16(b, v, usn);
  Patch32(b, body + 24, Length(b) - body, usn);
  for (uint16_t g : pieces.ligatures) Append16(b, g, usn);
}
