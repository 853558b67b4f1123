// The 'mort' builder's exported calls: the context life cycle, the calls that forward to the
// builder, the storing of 'mort', 'feat' and 'name', and the builder's message list ('erbm').
#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <string>

#include "BuildMorphTables/MortBuilder.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "PlatformStrings.h"

// Exposes the 'mort' table builder as C calls. InitMorphTables creates a Builder and returns a
// handle whose block holds only its pointer. The building calls go through Step, which finds that
// Builder, does nothing once the error block holds a failure, and turns exhausted memory into an
// error code, so a client can pass one block through a long run of calls and check it at the end.
// A subtable is opened by NewSubtable, filled, and closed by DumpSubtable, as BuildSwashSubtable
// shows. WriteMorphTable and WriteFeatureNameTable store the results in a font, and
// DisposeMorphTables ends the context.
KOLM_SOURCE_FILE("UtilityLibs/BuildMorphTables/BuildMorphTables");

using kolm::mort::Builder;

namespace {

// The position gives the code: the first text belongs to -1, the second to -2, and so on. A new
// text goes at the end, together with a larger kBuildMorphErrorCount.
const char* const kBuildMorphTexts[kBuildMorphErrorCount] = {
    /* -1 */ "An internal error occurred in the 'mort' builder (a missing or damaged builder context).",
    /* -2 */ "The 'mort' builder couldn't get some memory it needed.",
    /* -3 */ "A font table could not be read or stored by the 'mort' builder, or the table being built outgrew one of its limits.",
    /* -4 */ "There are no feature or setting names to write into the 'name' table.",
    /* -5 */ "The font has no 'name' table to which feature names could be added.",
};

// The constructor of the one global instance registers the texts during static initialisation, so
// no client call is needed for it.
struct RegisterBuildMorphList {
  RegisterBuildMorphList() {
    kolm::platform::RegisterMessageList(
        {kBuildMorphErrorDomain, kKolmMessageListID, kBuildMorphErrorCount, kBuildMorphTexts});
  }
} gRegisterBuildMorphList;

void Fail(USNBlock* usn, int32_t code) {
  KOLM_FAIL_IN(usn, code, kBuildMorphErrorDomain, kBuildMorphErrorCount);
}

// A framework call failed: its own message went out; the code becomes the builder's.
void FailFromFramework(USNBlock* usn) {
  // The code survives only when it equals the builder's memory error, which relies on the
  // framework using the same number for that; every other code becomes the table error. Report
  // then sends the message under the builder's domain.
  usn->code = usn->code == kBMTErrNoMemory ? kBMTErrNoMemory : kBMTErrTable;
  kolm::Report(usn, kBuildMorphErrorDomain, kBuildMorphErrorCount);
}

// The builder a context holds; null (and -1) for a missing or damaged context.
Builder* FromContext(KmemHandle context, USNBlock* usn) {
  Builder* builder = nullptr;
  kolm::ScratchUSN scratch;
  // The size is tested before the copy, because a context made by InitMorphTables holds exactly
  // one pointer. A size error stays in the scratch block, and the caller gets the internal error
  // instead.
  if (context && *context && KmemGetHandleSize(context, &scratch) == sizeof builder)
    std::memcpy(&builder, *context, sizeof builder);
  if (!builder) Fail(usn, kBMTErrInternal);
  return builder;
}

// Runs a builder step: nothing when the block already holds a failure; memory exhaustion in the
// builder's work areas becomes -2.
template <typename F>
void Step(KmemHandle context, USNBlock* usn, F&& f) {
  kolm::ScratchUSN local;
  // A null error block is allowed: the local one takes its place, so a failure still stops this
  // step, but the caller isn't told of it.
  if (!usn) usn = &local;
  if (KOLM_FAILED(usn)) return;
  Builder* builder = FromContext(context, usn);
  if (!builder) return;
  try {
    f(*builder, usn);
  } catch (const std::bad_alloc&) {
    Fail(usn, kBMTErrNoMemory);
  }
}

uint8_t Store(KmemHandle font, KolmFourCharCode tag, const uint8_t* data, uint32_t length,
              USNBlock* usn) {
  uint8_t changed = KolmSetFontTable(font, 0, tag, length, data, nullptr, usn);
  if (KOLM_FAILED(usn)) {
    FailFromFramework(usn);
    return 0;
  }
  return changed;
}

// ---- 'name' ----

struct NameRecord {
  // The numbers stand in the order they have in a table record. text holds the string's raw bytes,
  // so strings in any encoding pass through unchanged.
  uint16_t platform, script, language, nameID;
  std::string text;
};

constexpr uint16_t kMacintosh = 1, kRoman = 0, kEnglish = 0;
constexpr uint32_t kNameHeaderSize = 6, kNameRecordSize = 12;

bool IsMacRomanEnglish(const NameRecord& r) {
  return r.platform == kMacintosh && r.script == kRoman && r.language == kEnglish;
}

// The records of a format 0 'name' table; false when it is malformed or of another format.
bool ReadNameRecords(kolm::ByteView name, std::vector<NameRecord>& records) {
  uint16_t format = 0, count = 0, storage = 0;
  if (!name.U16(0, format) || !name.U16(2, count) || !name.U16(4, storage) || format != 0)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Six 16-bit words make a record, after a header of three: record 2 starts at 6 + 12 * 2 = 30.
    const size_t at = kNameHeaderSize + kNameRecordSize * i;
    NameRecord r;
    uint16_t length = 0, offset = 0;
    if (!name.U16(at, r.platform) || !name.U16(at + 2, r.script) ||
        !name.U16(at + 4, r.language) || !name.U16(at + 6, r.nameID) ||
        !name.U16(at + 8, length) || !name.U16(at + 10, offset))
      return false;
    r.text.resize(length);
    // String offsets count from the storage area, not from the table's start. One string running
    // past the table makes the whole read fail.
    if (!name.Bytes(size_t(storage) + offset, r.text.data(), length)) return false;
    records.push_back(std::move(r));
  }
  return true;
}

// A format 0 table; false when its strings pass the 16-bit offsets.
bool WriteNameRecords(const std::vector<NameRecord>& records, std::vector<uint8_t>& out) {
  const size_t storage = kNameHeaderSize + kNameRecordSize * records.size();
  // The storage offset is itself a 16-bit field, which limits the table to 5460 records: 6 + 12 *
  // 5460 = 65526, and one more would pass 65535.
  if (records.size() > 0xFFFF || storage > 0xFFFF) return false;
  out.assign(storage, 0);
  kolm::StoreU16(out.data() + 2, uint16_t(records.size()));
  kolm::StoreU16(out.data() + 4, uint16_t(storage));
  size_t offset = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const NameRecord& r = records[i];
    // Strings are laid end to end without sharing, so equal ones are stored twice, and the end of
    // the last one must stay within 65535 bytes of the storage area's start.
    if (offset + r.text.size() > 0xFFFF || r.text.size() > 0xFFFF) return false;
    // Taken afresh on each pass, because the insert below may move the vector's buffer and leave
    // an older pointer dangling.
    uint8_t* rec = out.data() + kNameHeaderSize + kNameRecordSize * i;
    kolm::StoreU16(rec, r.platform);
    kolm::StoreU16(rec + 2, r.script);
    kolm::StoreU16(rec + 4, r.language);
    kolm::StoreU16(rec + 6, r.nameID);
    kolm::StoreU16(rec + 8, uint16_t(r.text.size()));
    kolm::StoreU16(rec + 10, uint16_t(offset));
    out.insert(out.end(), r.text.begin(), r.text.end());
    offset += r.text.size();
  }
  return true;
}

// The lowest and highest name index the font's 'feat' table uses; false when it has none.
bool OldFeatNameRange(KmemHandle font, uint32_t& low, uint32_t& high, USNBlock* usn) {
  // Only the presence test uses the probe block. A failure to read the table goes to usn, which
  // the caller must check, since false alone looks like a font without 'feat'.
  kolm::ScratchUSN probe;
  if (!KolmFontHasTable(font, kolm::tag::feat, &probe)) return false;
  uint32_t length = 0;
  KmemPtr feat = KolmGetFontTablePtr(font, kolm::tag::feat, &length, usn);
  if (!feat) return false;
  const kolm::ByteView view(feat, length);
  // Starting with low above high marks an empty range: if no name is used, the final comparison
  // gives false. Names 260, 258 and 263 give 258 and 263.
  low = 0xFFFF;
  high = 0;
  auto use = [&](uint16_t id) {
    low = std::min<uint32_t>(low, id);
    high = std::max<uint32_t>(high, id);
  };
  uint16_t count = 0;
  if (!view.U16(4, count)) count = 0;  // too short to count: no feature
  for (uint32_t i = 0; i < count; ++i) {
    // Feature records of 12 bytes follow a 12-byte header: the setting count is at +2, the offset
    // of the settings at +4 and the feature's name index at +10. That offset counts from the start
    // of the table, and each setting takes 4 bytes with its name index in the second word.
    const size_t at = 12 + 12 * size_t(i);
    uint16_t settings = 0, name = 0;
    uint32_t offset = 0;
    // A cut-off table ends the scan without an error, and the range covers what was read until
    // then.
    if (!view.U16(at + 2, settings) || !view.U32(at + 4, offset) || !view.U16(at + 10, name)) break;
    use(name);
    for (uint32_t s = 0; s < settings; ++s) {
      uint16_t settingName = 0;
      if (!view.U16(size_t(offset) + 4 * s + 2, settingName)) break;
      use(settingName);
    }
  }
  kolm::ScratchUSN scratch;
  KmemDisposePtr(feat, &scratch);
  return low <= high;
}

// The fixed-count forms of the ligature calls hand their values to the array forms.
template <typename... Glyphs>
void MapLigature(KmemHandle context, uint16_t ligature, USNBlock* usn, Glyphs... glyphs) {
  // The number of glyphs isn't passed on: the array form receives only a pointer. The call used
  // must therefore match the component count given to SetLigatureTable, so a count of 3 goes with
  // LigatureMapping3.
  const uint16_t components[] = {glyphs...};
  LigatureMappingArray(context, ligature, components, usn);
}

template <typename... Words>
void SetActions(KmemHandle context, uint16_t actionNumber, USNBlock* usn, Words... words) {
  const uint32_t list[] = {words...};
  SetLigatureActionsArray(context, actionNumber, uint16_t(sizeof...(words)), list, usn);
}

}  // namespace

extern "C" {

// The context returned must be released with DisposeMorphTables. If Start fails, the context is
// still returned, so the caller must check usn and dispose of it all the same.
KmemHandle InitMorphTables(uint16_t glyphCount, USNBlock* usn) {
  kolm::ScratchUSN local;
  if (!usn) usn = &local;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  KmemHandle context = KmemNewHandleClear(sizeof(Builder*), usn);
  // Each allocation is tried only if the one before succeeded, so a null feat stands for a failure
  // of any of the three and one test covers them.
  KmemHandle table = context ? KmemNewHandle(kolm::mort::kTableCapacity, usn) : nullptr;
  KmemHandle feat = table ? KmemNewHandle(kolm::mort::kFeatImageCapacity, usn) : nullptr;
  Builder* builder = nullptr;
  if (feat) {
    try {
      builder = new Builder(glyphCount, table, feat);
    } catch (const std::bad_alloc&) {
    }
  }
  if (!builder) {
    kolm::ScratchUSN scratch;
    if (feat) KmemDisposeHandle(feat, &scratch);
    if (table) KmemDisposeHandle(table, &scratch);
    if (context) KmemDisposeHandle(context, &scratch);
    // The code left by a failed allocation is cleared first, and whatever went wrong up to here
    // goes out as the builder's memory error.
    usn->code = 0;
    Fail(usn, kBMTErrNoMemory);
    return nullptr;
  }
  std::memcpy(*context, &builder, sizeof builder);
  builder->Start(usn);
  return context;
}

// Unlike the building calls, this one doesn't test usn first, so the builder is deleted even after
// a failed build. With a damaged context the builder is null, delete does nothing, and only the
// handle is left to release.
void DisposeMorphTables(KmemHandle context, USNBlock* usn) {
  if (!context) return;
  kolm::ScratchUSN probe;
  Builder* builder = FromContext(context, &probe);
  delete builder;
  kolm::ScratchUSN local;
  KmemDisposeHandle(context, usn ? usn : &local);
}

// There is no error block here: a bad context shows only as a null result.
KmemHandle GetMorphTable(KmemHandle context) {
  kolm::ScratchUSN probe;
  Builder* builder = FromContext(context, &probe);
  return builder ? builder->table() : nullptr;
}

void NewChain(KmemHandle context, uint32_t defaultFlags, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.NewChain(defaultFlags, u); });
}

void AddFeatureTableEntry(KmemHandle context, uint32_t typeAndSetting, uint32_t enableFlags,
                          uint32_t flagsToClear, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) {
    b.AddFeatureTableEntry(typeAndSetting, enableFlags, flagsToClear, u);
  });
}

void DumpFeatureTable(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock*) { b.DumpFeatureTable(); });
}

void DumpChain(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.DumpChain(u); });
}

void NewFeatureType(KmemHandle context, uint16_t featureType, uint16_t featureFlags,
                    const char* name, USNBlock* usn) {
  Step(context, usn,
       [&](Builder& b, USNBlock* u) { b.NewFeatureType(featureType, featureFlags, name, u); });
}

void AddFeatureSelector(KmemHandle context, uint16_t selector, const char* name, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.AddFeatureSelector(selector, name, u); });
}

void DumpRunFeatures(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.DumpRunFeatures(u); });
}

void NewSubtable(KmemHandle context, uint16_t coverage, uint32_t subFeatureFlags,
                 uint16_t classCount, uint16_t stateCount, uint16_t /*spare*/, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) {
    b.NewSubtable(coverage, subFeatureFlags, classCount, stateCount, u);
  });
}

void DumpSubtable(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.DumpSubtable(u); });
}

// The result stays null when Step skips the call, as it does after an earlier failure.
KmemHandle ExtractSubtable(KmemHandle context, USNBlock* usn) {
  KmemHandle copy = nullptr;
  Step(context, usn, [&](Builder& b, USNBlock* u) { copy = b.ExtractSubtable(u); });
  return copy;
}

void ClassMapping(KmemHandle context, uint16_t glyph, uint8_t glyphClass, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.ClassMapping(glyph, glyph, glyphClass, u); });
}

void ClassMapping2(KmemHandle context, uint16_t firstGlyph, uint16_t lastGlyph,
                   uint8_t glyphClass, USNBlock* usn) {
  Step(context, usn,
       [&](Builder& b, USNBlock* u) { b.ClassMapping(firstGlyph, lastGlyph, glyphClass, u); });
}

void DumpClassMapping(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.DumpClassMapping(u); });
}

// The short form passes 0 for markForm and currentForm; SetState2 lets the client give them.
void SetState0(KmemHandle context, uint16_t state, uint16_t newState, uint16_t flags,
               USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.SetState(state, newState, flags, 0, 0, u); });
}

void SetState2(KmemHandle context, uint16_t state, uint16_t newState, uint16_t flags,
               uint16_t markForm, uint16_t currentForm, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) {
    b.SetState(state, newState, flags, markForm, currentForm, u);
  });
}

void StateMapping0(KmemHandle context, uint16_t glyphClass, uint16_t newState, uint16_t flags,
                   USNBlock* usn) {
  Step(context, usn,
       [&](Builder& b, USNBlock* u) { b.StateMapping(glyphClass, newState, flags, 0, 0, u); });
}

void StateMapping2(KmemHandle context, uint16_t glyphClass, uint16_t newState, uint16_t flags,
                   uint16_t markForm, uint16_t currentForm, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) {
    b.StateMapping(glyphClass, newState, flags, markForm, currentForm, u);
  });
}

void SameMap(KmemHandle context, uint16_t glyphClass, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.SameMap(glyphClass, u); });
}

void CopyState(KmemHandle context, uint16_t fromState, uint16_t toState, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.CopyState(fromState, toState, u); });
}

void DumpState(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.DumpState(u); });
}

void SetFormTable(KmemHandle context, uint16_t form, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.SetFormTable(form, u); });
}

// Takes the same path as SwashMapping: both hand a pair to Map, so where the pair ends up depends
// on the builder's state and not on which of the two was called.
void FormMapping(KmemHandle context, uint16_t glyph, uint16_t value, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.Map(glyph, value, u); });
}

void DumpForm(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.DumpForm(u); });
}

void AssureNonEmptyForm(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.AssureNonEmptyForm(u); });
}

void SwashMapping(KmemHandle context, uint16_t glyph, uint16_t substitute, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.Map(glyph, substitute, u); });
}

// Maps consecutive glyphs to consecutive substitutes: first glyph 10, first substitute 200 and
// count 3 give 10 to 200, 11 to 201 and 12 to 202. A failing pair ends the run, but those before
// it have already gone to the builder. A count of 0 does nothing.
void SwashMappingN(KmemHandle context, uint16_t firstGlyph, uint16_t firstSubstitute,
                   uint16_t count, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) {
    for (uint32_t i = 0; i < count; ++i)
      if (!b.Map(uint16_t(firstGlyph + i), uint16_t(firstSubstitute + i), u)) return;
  });
}

// Makes a whole noncontextual subtable in one call from pairs of 16-bit glyph indices. A missing
// handle, or one holding less than a pair, adds no subtable and reports no error. With reversed
// set, the pair 5, 9 maps 9 to 5.
void BuildSwashSubtable(KmemHandle context, uint32_t subFeatureFlags, KmemHandle pairs,
                        uint8_t reversed, uint16_t coverage, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) {
    kolm::ScratchUSN probe;
    const uint32_t size = pairs && *pairs ? KmemGetHandleSize(pairs, &probe) : 0;
    if (size < 4) return;
    // The client's coverage bits with the noncontextual type.
    const uint16_t cov = uint16_t((coverage & kolm::morph::kMortFlagByte) | kolm::mort::kNoncontextual);
    if (!b.NewSubtable(cov, subFeatureFlags, 0, 0, u)) return;
    // Bytes left after the last full pair are ignored: 10 bytes give pairs at 0 and 4.
    for (uint32_t at = 0; at + 4 <= size; at += 4) {
      uint16_t glyph = kolm::LoadU16(*pairs + at), substitute = kolm::LoadU16(*pairs + at + 2);
      if (reversed) std::swap(glyph, substitute);
      if (!b.Map(glyph, substitute, u)) return;
    }
    b.DumpSubtable(u);
  });
}

void SetLigatureTable(KmemHandle context, uint16_t actionNumber, uint16_t componentCount,
                      USNBlock* usn) {
  Step(context, usn,
       [&](Builder& b, USNBlock* u) { b.SetLigatureTable(actionNumber, componentCount, u); });
}

void LigatureMappingArray(KmemHandle context, uint16_t ligature, const uint16_t* components,
                          USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.LigatureMapping(ligature, components, u); });
}

void LigatureMapping2(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                      USNBlock* usn) {
  MapLigature(context, ligature, usn, g1, g2);
}

void LigatureMapping3(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                      uint16_t g3, USNBlock* usn) {
  MapLigature(context, ligature, usn, g1, g2, g3);
}

void LigatureMapping4(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                      uint16_t g3, uint16_t g4, USNBlock* usn) {
  MapLigature(context, ligature, usn, g1, g2, g3, g4);
}

void LigatureMapping5(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                      uint16_t g3, uint16_t g4, uint16_t g5, USNBlock* usn) {
  MapLigature(context, ligature, usn, g1, g2, g3, g4, g5);
}

void LigatureMapping6(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                      uint16_t g3, uint16_t g4, uint16_t g5, uint16_t g6, USNBlock* usn) {
  MapLigature(context, ligature, usn, g1, g2, g3, g4, g5, g6);
}

void LigatureMapping7(KmemHandle context, uint16_t ligature, uint16_t g1, uint16_t g2,
                      uint16_t g3, uint16_t g4, uint16_t g5, uint16_t g6, uint16_t g7,
                      USNBlock* usn) {
  MapLigature(context, ligature, usn, g1, g2, g3, g4, g5, g6, g7);
}

void SetLigatureActionsArray(KmemHandle context, uint16_t actionNumber, uint16_t count,
                             const uint32_t* words, USNBlock* usn) {
  Step(context, usn,
       [&](Builder& b, USNBlock* u) { b.SetLigatureActions(actionNumber, count, words, u); });
}

void SetLigatureActions2(KmemHandle context, uint16_t actionNumber, uint32_t w1, uint32_t w2,
                         USNBlock* usn) {
  SetActions(context, actionNumber, usn, w1, w2);
}

void SetLigatureActions3(KmemHandle context, uint16_t actionNumber, uint32_t w1, uint32_t w2,
                         uint32_t w3, USNBlock* usn) {
  SetActions(context, actionNumber, usn, w1, w2, w3);
}

void SetLigatureActions4(KmemHandle context, uint16_t actionNumber, uint32_t w1, uint32_t w2,
                         uint32_t w3, uint32_t w4, USNBlock* usn) {
  SetActions(context, actionNumber, usn, w1, w2, w3, w4);
}

void SetLigatureActions5(KmemHandle context, uint16_t actionNumber, uint32_t w1, uint32_t w2,
                         uint32_t w3, uint32_t w4, uint32_t w5, USNBlock* usn) {
  SetActions(context, actionNumber, usn, w1, w2, w3, w4, w5);
}

void SetLigatureActions6(KmemHandle context, uint16_t actionNumber, uint32_t w1, uint32_t w2,
                         uint32_t w3, uint32_t w4, uint32_t w5, uint32_t w6, USNBlock* usn) {
  SetActions(context, actionNumber, usn, w1, w2, w3, w4, w5, w6);
}

void SetLigatureActions7(KmemHandle context, uint16_t actionNumber, uint32_t w1, uint32_t w2,
                         uint32_t w3, uint32_t w4, uint32_t w5, uint32_t w6, uint32_t w7,
                         USNBlock* usn) {
  SetActions(context, actionNumber, usn, w1, w2, w3, w4, w5, w6, w7);
}

void SetLigatureActions8(KmemHandle context, uint16_t actionNumber, uint32_t w1, uint32_t w2,
                         uint32_t w3, uint32_t w4, uint32_t w5, uint32_t w6, uint32_t w7,
                         uint32_t w8, USNBlock* usn) {
  SetActions(context, actionNumber, usn, w1, w2, w3, w4, w5, w6, w7, w8);
}

void DumpLigature(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.DumpLigature(u); });
}

void AssureNonEmptyLig(KmemHandle context, uint16_t componentCount, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.AssureNonEmptyLig(componentCount, u); });
}

void DumpMorphTable(KmemHandle context, USNBlock* usn) {
  Step(context, usn, [&](Builder& b, USNBlock* u) { b.DumpMorphTable(u); });
}

// Stores only the length the builder reports, not the whole handle, which InitMorphTables
// allocates at full capacity. The result is 0 when the step is skipped or fails.
uint8_t WriteMorphTable(KmemHandle font, KmemHandle context, USNBlock* usn) {
  uint8_t changed = 0;
  Step(context, usn, [&](Builder& b, USNBlock* u) {
    KOLM_CHECKPOINT(u);
    changed = Store(font, kolm::tag::mort, *b.table(), b.length(), u);
  });
  return changed;
}

// Adds the builder's feature names to 'name' and stores the 'feat' that refers to them by index.
// The two tables are of use only together, so one shift numbers both, and a failure to store the
// second undoes the first.
uint8_t WriteFeatureNameTable(KmemHandle font, KmemHandle context, USNBlock* usn) {
  uint8_t changed = 0;
  Step(context, usn, [&](Builder& b, USNBlock* u) {
    KOLM_CHECKPOINT(u);
    const std::vector<const char*>& names = b.names();
    if (names.empty()) return Fail(u, kBMTErrNoNames);
    kolm::ScratchUSN probe;
    if (!KolmFontHasTable(font, kolm::tag::name, &probe)) return Fail(u, kBMTErrNoNameTable);
    uint32_t length = 0;
    KmemPtr table = KolmGetFontTablePtr(font, kolm::tag::name, &length, u);
    if (!table) return FailFromFramework(u);
    std::vector<NameRecord> records;
    const bool read = ReadNameRecords(kolm::ByteView(table, length), records);
    // Copied before the table is freed: the original bytes are needed to put 'name' back if
    // storing 'feat' fails.
    const std::vector<uint8_t> oldName(table, table + length);
    kolm::ScratchUSN scratch;
    KmemDisposePtr(table, &scratch);
    if (!read) return Fail(u, kBMTErrTable);

    // The names the old 'feat' used make way for the new ones.
    uint32_t low = 0, high = 0;
    const bool hadFeat = OldFeatNameRange(font, low, high, u);
    if (KOLM_FAILED(u)) return FailFromFramework(u);
    // Only Macintosh Roman English records in the old range go; the same index under another
    // platform, script or language stays.
    auto replaced = [&](const NameRecord& r) {
      return hadFeat && IsMacRomanEnglish(r) && r.nameID >= low && r.nameID <= high;
    };
    std::erase_if(records, replaced);
    uint32_t highest = 0;
    // Measured after the removal, so that writing to the same font again can reuse the freed
    // numbers instead of climbing each time.
    for (const NameRecord& r : records)
      if (IsMacRomanEnglish(r)) highest = std::max<uint32_t>(highest, r.nameID);
    const uint32_t first = kolm::mort::kFirstNameIndex;
    // Moves the new names just past the highest index still in use. If that is kFirstNameIndex +
    // 4, shift is 5 and they start at kFirstNameIndex + 5; if it lies below kFirstNameIndex, they
    // start at kFirstNameIndex itself.
    const int32_t shift = highest >= first ? int32_t(highest + 1 - first) : 0;
    // The last new index is one less than this sum, so a sum of exactly 0x10000 still fits and
    // ends at 0xFFFF.
    if (kolm::mort::kFirstNameIndex + shift + names.size() > 0x10000) return Fail(u, kBMTErrTable);
    for (size_t k = 0; k < names.size(); ++k)
      records.push_back({kMacintosh, kRoman, kEnglish,
                         uint16_t(kolm::mort::kFirstNameIndex + shift + k), names[k]});
    // The 'name' format wants its records sorted by these four keys, and the new ones were
    // appended at the end. The stable sort keeps records with equal keys in their former order.
    std::stable_sort(records.begin(), records.end(), [](const NameRecord& a, const NameRecord& c) {
      return std::tie(a.platform, a.script, a.language, a.nameID) <
             std::tie(c.platform, c.script, c.language, c.nameID);
    });
    std::vector<uint8_t> name;
    if (!WriteNameRecords(records, name)) return Fail(u, kBMTErrTable);
    // Given the same shift as the records above, so that the indices in 'feat' find the new names.
    const std::vector<uint8_t> feat = b.FeatImage(shift);
    changed |= Store(font, kolm::tag::name, name.data(), uint32_t(name.size()), u);
    if (KOLM_FAILED(u)) return;
    changed |= Store(font, kolm::tag::feat, feat.data(), uint32_t(feat.size()), u);
    // Without its 'feat' the new 'name' would name nothing: the old one comes back.
    if (KOLM_FAILED(u)) {
      kolm::ScratchUSN restore;
      // A separate error block keeps the failure of 'feat' in u for the caller.
      KolmSetFontTable(font, 0, kolm::tag::name, uint32_t(oldName.size()), oldName.data(), nullptr,
                       &restore);
      changed = 0;
    }
  });
  return changed;
}

// Returns 1 when no glyph is 0xFFFF, which includes an empty list. A null pointer passes only with
// a count of 0.
uint8_t CheckComponents(const uint16_t* glyphs, uint16_t count) {
  if (!glyphs) return count == 0;
  return std::none_of(glyphs, glyphs + count, [](uint16_t g) { return g == 0xFFFF; }) ? 1 : 0;
}

}  // extern "C"
