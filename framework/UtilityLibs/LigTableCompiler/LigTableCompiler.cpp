// The ligature table compiler: one complete 'mort' ligature subtable (classes, states, entries,
// action lists and ligature tables) from a plain list of ligatures, through the 'mort' builder.
// The state list is the one the 'morx' ligature list compiler builds.
#include <algorithm>
#include <map>
#include <new>
#include <vector>

#include "BuildMorxTables/LigatureStateList.h"
#include "KolmCheckpoint.h"
#include "KolmCompilers.h"
#include "KolmMorph.h"
#include "PlatformStrings.h"

// Turns an array of ligatures into a state machine and feeds it to the subtable builder. Compile
// sorts the inputs and drops repeats, gives each component glyph a class, has the state list
// built, and numbers the actions; these results collect in one Compilation that the writers only
// read. The builder is then called in a fixed order: subtable, classes, states, action lists,
// ligature tables. Its errors gather in the caller's block and are converted at three checkpoints.
// The AddTwoLigInput to AddEightLigInput helpers fill the input array beforehand.
KOLM_SOURCE_FILE("UtilityLibs/LigTableCompiler/LigTableCompiler");

namespace {

using kolm::ligatures::Glyphs;
using kolm::ligatures::StateList;

// Ordered by code, from -1 downwards.
const char* const kLigCompilerTexts[kLigCompilerErrorCount] = {
    /* -1 */ "An internal error occurred in the ligature table compiler.",
    /* -2 */ "The ligature table compiler couldn't get some memory it needed.",
    /* -3 */ "The 'mort' builder failed, or the ligatures need more than 251 component glyphs, 255 action codes or 8 components.",
};

// The constructor of the static object below registers the texts during static initialization, so
// no call is needed.
struct RegisterLigCompilerList {
  RegisterLigCompilerList() {
    kolm::platform::RegisterMessageList(
        {kLigCompilerErrorDomain, kKolmMessageListID, kLigCompilerErrorCount, kLigCompilerTexts});
  }
} gRegisterLigCompilerList;

using kolm::morph::kActionLast;
using kolm::morph::kDeletedGlyph;
using kolm::morph::kDeletedGlyphClass;
using kolm::morph::kDontAdvance;
using kolm::morph::kFirstUserClass;
using kolm::morph::kSetMark;
// Entry i of the state list becomes subtable state i + 2.
constexpr uint16_t kFirstListState = 2;  // states 0 and 1 start text and lines
// User classes start at 4, so 251 glyphs take 4 to 254 and leave 255 for the ignored glyphs.
constexpr uint32_t kMaxComponentGlyphs = 251;  // classes are bytes
constexpr uint32_t kMaxActionCodes = 255;      // ligature tables take the code as a byte

void Fail(USNBlock* usn, int32_t code) {
  KOLM_FAIL_IN(usn, code, kLigCompilerErrorDomain, kLigCompilerErrorCount);
}

// A builder call failed: the builder reported it; the code becomes the compiler's.
bool BuilderFailed(USNBlock* usn) {
  if (!KOLM_FAILED(usn)) return false;
  // The code must be converted before it is reported under the compiler's domain.
  LTCConvertBMTError(usn);
  kolm::Report(usn, kLigCompilerErrorDomain, kLigCompilerErrorCount);
  return true;
}

// MyCompareFunction: glyph by glyph from the first; a sequence that starts the other comes first.
bool ComesBefore(const LigInput& a, const LigInput& b) {
  return std::lexicographical_compare(a.components, a.components + a.componentCount,
                                      b.components, b.components + b.componentCount);
}

Glyphs Components(const LigInput& input) {
  return Glyphs(input.components, input.components + input.componentCount);
}

// Filled in order by MakeClassLookup, StateList::Build and GiveActionCodes, each of the last two
// steps needing its predecessor; the writers take it as const.
struct Compilation {
  std::map<uint16_t, uint16_t> classOf;  // component glyphs (and ignored glyphs)
  uint16_t classCount = kFirstUserClass;
  uint16_t ignoreClass = 0;  // 0: no ignored glyphs
  StateList list;
  uint32_t codeCount = 0;
  std::vector<uint16_t> codeComponents;  // per code from 1: its component count
};

// Classes from 4 in order of first appearance; the ignored glyphs share the last class.
bool MakeClassLookup(Compilation& c, const std::vector<LigInput>& inputs, uint16_t ignoredCount,
                     const uint16_t* ignored, USNBlock* usn) {
  // The count advances only when a glyph is new: components 10 11 and 10 12 give 10 class 4, 11
  // class 5 and 12 class 6, and the count ends at 7.
  for (const LigInput& input : inputs)
    for (uint16_t i = 0; i < input.componentCount; ++i)
      if (c.classOf.emplace(input.components[i], c.classCount).second) ++c.classCount;
  if (c.classOf.size() > kMaxComponentGlyphs) {
    Fail(usn, kLTCErrBuilder);
    return false;
  }
  if (ignoredCount && ignored) {
    c.ignoreClass = c.classCount++;
    // Overwrites on purpose: a component that is also ignored loses its own class to the shared
    // one, and the count isn't lowered.
    for (uint16_t i = 0; i < ignoredCount; ++i)
      if (ignored[i] != kDeletedGlyph) c.classOf[ignored[i]] = c.ignoreClass;
  }
  return true;
}

// Within one state the members whose actions have the same length share a code.
bool GiveActionCodes(Compilation& c, USNBlock* usn) {
  for (auto& state : c.list.states) {
    // A fresh map for each state, so codes are never shared between states. If the first state has
    // actions of lengths 1, 2 and 1, they get codes 1, 2 and 1, and the next state begins at 3.
    std::map<size_t, uint32_t> byLength;
    for (auto& m : state.members) {
      if (m.action.empty()) continue;
      auto [at, added] = byLength.emplace(m.action.size(), c.codeCount + 1);
      if (added) {
        if (++c.codeCount > kMaxActionCodes) {
          Fail(usn, kLTCErrBuilder);
          return false;
        }
        // The action holds the components before the trigger, so the trigger adds one. Code n is
        // stored at n - 1.
        c.codeComponents.push_back(uint16_t(m.action.size() + 1));
      }
      m.code = at->second;
    }
  }
  return true;
}

// The ignored glyphs share one class, so a mapping made for one of them would apply to them all.
// The glyph must have a class, as at() throws otherwise.
bool SkippedTrigger(const Compilation& c, uint16_t glyph) {
  return c.ignoreClass && c.classOf.at(glyph) == c.ignoreClass;
}

void WriteStates(const Compilation& c, KmemHandle context, USNBlock* usn) {
  SetState0(context, 0, 0, 0, usn);
  for (size_t i = 0; i < c.list.states.size(); ++i) {
    const Glyphs& id = c.list.states[i].identity;
    // Only a state reached by a single glyph can be entered from the start; longer sequences are
    // reached through the members of other states.
    if (id.size() != 1 || SkippedTrigger(c, id[0])) continue;
    StateMapping0(context, c.classOf.at(id[0]), uint16_t(i + kFirstListState), kSetMark, usn);
  }
  // Has to follow the mappings above, so that state 1 starts the same ligatures as state 0.
  CopyState(context, 0, 1, usn);
  for (size_t i = 0; i < c.list.states.size(); ++i) {
    const uint16_t self = uint16_t(i + kFirstListState);
    // By default a class that continues nothing returns to state 0 without advancing, so the same
    // glyph is looked at again and can start a ligature of its own.
    SetState0(context, self, 0, kDontAdvance, usn);
    // A deleted glyph leaves the state as it is, so it doesn't break a sequence.
    StateMapping0(context, kDeletedGlyphClass, self, 0, usn);
    for (const auto& m : c.list.states[i].members) {
      if (SkippedTrigger(c, m.trigger)) continue;
      // A negative next means no longer sequence follows, so the machine returns to state 0.
      const uint16_t next = m.next >= 0 ? uint16_t(m.next + kFirstListState) : 0;
      StateMapping0(context, c.classOf.at(m.trigger), next, uint16_t(kSetMark | m.code), usn);
    }
    // An ignored glyph between components keeps the state too, and sets no mark.
    if (c.ignoreClass) StateMapping0(context, c.ignoreClass, self, 0, usn);
  }
}

// One action list per code: a placeholder per position, last position first.
void WriteActions(const Compilation& c, KmemHandle context, USNBlock* usn) {
  for (uint32_t code = 1; code <= c.codeCount; ++code) {
    const uint16_t k = c.codeComponents[code - 1];
    // Keeps the writes below inside words.
    if (k < 2 || k > kLigInputMaxComponents) continue;
    uint32_t words[kLigInputMaxComponents];
    for (uint16_t n = 0; n < k; ++n) {
      const uint32_t position = uint32_t(k - 1 - n);
      // For code 5 with 3 components the words are 0x20005, 0x10005 and 5 with the last-action
      // flag. The flag goes on position 0 because that word ends the list.
      words[n] = (position << 16) | code | (position == 0 ? kActionLast : 0);
    }
    SetLigatureActionsArray(context, uint16_t(code), k, words, usn);
  }
}

// DoAllLigatureMappings for every code: its members' actions and triggers.
void WriteLigatureTables(const Compilation& c, KmemHandle context, USNBlock* usn) {
  // Each table is opened, filled and dumped before the next, so all states are walked once per
  // code.
  for (uint32_t code = 1; code <= c.codeCount && !KOLM_FAILED(usn); ++code) {
    SetLigatureTable(context, uint16_t(code), c.codeComponents[code - 1], usn);
    for (const auto& state : c.list.states) {
      for (const auto& m : state.members) {
        if (m.code != code) continue;
        Glyphs components = m.action;
        // Restores the full sequence. Its length equals the component count given to
        // SetLigatureTable, and the mapping call below is passed no length.
        components.push_back(m.trigger);
        LigatureMappingArray(context, m.ligature, components.data(), usn);
      }
    }
    DumpLigature(context, usn);
  }
}

void Compile(KmemHandle context, uint32_t subFeatureFlags, uint16_t inputCount, LigInput* inputs,
             uint16_t ignoredCount, const uint16_t* ignored, uint16_t coverage, USNBlock* usn) {
  for (uint16_t i = 0; i < inputCount; ++i) {
    // Checked before the sort, which reads componentCount entries from each input.
    if (inputs[i].componentCount > kLigInputMaxComponents) return Fail(usn, kLTCErrBuilder);
  }
  // Reorders the caller's array. Equal sequences become neighbours but keep their input order, so
  // for a repeated sequence the ligature given first wins.
  std::stable_sort(inputs, inputs + inputCount, ComesBefore);
  // Inputs with the same components: the first is compiled.
  std::vector<LigInput> unique;
  std::vector<kolm::ligatures::LigInput> listed;
  for (uint16_t i = 0; i < inputCount; ++i) {
    if (!unique.empty() && Components(unique.back()) == Components(inputs[i])) continue;
    unique.push_back(inputs[i]);
    listed.push_back({Components(inputs[i]), inputs[i].ligature});
  }
  Compilation c;
  if (!MakeClassLookup(c, unique, ignoredCount, ignored, usn)) return;
  c.list.Build(listed, ignoredCount && ignored ? Glyphs(ignored, ignored + ignoredCount)
                                                 : Glyphs{});
  if (!GiveActionCodes(c, usn)) return;

  // Adds the two start states, which the state list doesn't contain.
  const uint16_t stateCount = uint16_t(c.list.states.size() + kFirstListState);
  NewSubtable(context, uint16_t(coverage | kolm::morph::kLigature), subFeatureFlags, c.classCount,
              stateCount, 0, usn);
  // The map yields glyphs in ascending order. The cast loses nothing, since the highest class is
  // 255.
  for (const auto& [glyph, glyphClass] : c.classOf)
    if (!KOLM_FAILED(usn)) ClassMapping(context, glyph, uint8_t(glyphClass), usn);
  DumpClassMapping(context, usn);
  if (BuilderFailed(usn)) return;
  WriteStates(c, context, usn);
  DumpState(context, usn);
  if (BuilderFailed(usn)) return;
  WriteActions(c, context, usn);
  WriteLigatureTables(c, context, usn);
  DumpSubtable(context, usn);
  // Nothing follows, so the result is unused; the call is for the conversion and report.
  BuilderFailed(usn);
}

// Appends at *count and advances it. The array must have a free slot there, as its capacity isn't
// known here. A deleted glyph as ligature or component drops the whole input.
void AddLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature,
                 std::initializer_list<uint16_t> components) {
  if (!inputs || !count || ligature == kDeletedGlyph) return;
  if (std::find(components.begin(), components.end(), kDeletedGlyph) != components.end()) return;
  LigInput& input = inputs[*count];
  // Clears the component slots that a shorter ligature leaves unused.
  input = {};
  input.componentCount = uint16_t(components.size());
  std::copy(components.begin(), components.end(), input.components);
  input.ligature = ligature;
  ++*count;
}

}  // namespace

extern "C" {

void LTCConvertBMTError(USNBlock* usn) {
  // These two codes keep their numbers; every other failure becomes the builder code.
  if (!usn || usn->code == 0 || usn->code == kBMTErrInternal || usn->code == kBMTErrNoMemory)
    return;
  usn->code = kLTCErrBuilder;
}

void CompileLigTable(KmemHandle context, uint32_t subFeatureFlags, uint16_t inputCount,
                     LigInput* inputs, uint16_t ignoredCount, const uint16_t* ignoredGlyphs,
                     uint16_t coverage, USNBlock* usn) {
  kolm::ScratchUSN local;
  // Gives the steps below a block to record errors in when the caller passes none.
  if (!usn) usn = &local;
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  // A null array is accepted when the count is 0.
  if (inputCount && !inputs) return Fail(usn, kLTCErrInternal);
  try {
    Compile(context, subFeatureFlags, inputCount, inputs, ignoredCount, ignoredGlyphs, coverage,
            usn);
  } catch (const std::bad_alloc&) {
    // Drops a code set earlier, so that the memory failure is the one reported. The exception must
    // not leave this C function.
    usn->code = 0;
    Fail(usn, kLTCErrNoMemory);
  }
}

// The error block is ignored in this whole family: a dropped input shows only in *count staying
// the same.
void AddTwoLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                    uint16_t c2, USNBlock*) {
  AddLigInput(inputs, count, ligature, {c1, c2});
}

void AddThreeLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                      uint16_t c2, uint16_t c3, USNBlock*) {
  AddLigInput(inputs, count, ligature, {c1, c2, c3});
}

void AddFourLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                     uint16_t c2, uint16_t c3, uint16_t c4, USNBlock*) {
  AddLigInput(inputs, count, ligature, {c1, c2, c3, c4});
}

void AddFiveLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                     uint16_t c2, uint16_t c3, uint16_t c4, uint16_t c5, USNBlock*) {
  AddLigInput(inputs, count, ligature, {c1, c2, c3, c4, c5});
}

void AddSixLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                    uint16_t c2, uint16_t c3, uint16_t c4, uint16_t c5, uint16_t c6, USNBlock*) {
  AddLigInput(inputs, count, ligature, {c1, c2, c3, c4, c5, c6});
}

void AddSevenLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                      uint16_t c2, uint16_t c3, uint16_t c4, uint16_t c5, uint16_t c6,
                      uint16_t c7, USNBlock*) {
  AddLigInput(inputs, count, ligature, {c1, c2, c3, c4, c5, c6, c7});
}

void AddEightLigInput(LigInput* inputs, uint16_t* count, uint16_t ligature, uint16_t c1,
                      uint16_t c2, uint16_t c3, uint16_t c4, uint16_t c5, uint16_t c6,
                      uint16_t c7, uint16_t c8, USNBlock*) {
  AddLigInput(inputs, count, ligature, {c1, c2, c3, c4, c5, c6, c7, c8});
}

}  // extern "C"
