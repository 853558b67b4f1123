// The feature analysis of a compilation: one feature flag and one chain per subtable, exclusive
// settings that disable one another, the members of each chain and its feature entries.
#include <algorithm>
#include <cstring>

#include "BuildMorxTables/MorxEmitter.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"

KOLM_SOURCE_FILE("UtilityLibs/BuildMorxTables/MorxFeatures");

using namespace kolm::morx;

namespace {

constexpr uint32_t kAllFlags = 0xFFFFFFFFu;
// More earlier settings of one exclusive type than this cannot share a chain's 32 flags.
constexpr uint32_t kMaxExclusiveSettings = 32;

// Hands out feature flags one bit at a time, opening a new chain when a chain's 32 are used.
struct FlagAllocator {
  uint32_t next = 1;
  uint16_t chain = 0;
  void Advance() {
    next <<= 1;
    if (next == 0) {
      next = 1;
      ++chain;
    }
  }
};

bool SameSetting(const FeatureAnalysisEntry& a, const FeatureAnalysisEntry& b) {
  return a.featureType == b.featureType && a.selector == b.selector;
}

// The first earlier entry with the same feature type and selector, or -1.
long FindFeatureInList(const FeatureAnalysisEntry* entries, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (SameSetting(entries[i], entries[count])) return long(i);
  return -1;
}

bool VerifyFeatureChainLimit(const FeatureAnalysisEntry* entries, uint32_t count, USNBlock* usn) {
  uint32_t same = 0;
  for (uint32_t i = 0; i < count; ++i) same += entries[i].featureType == entries[count].featureType;
  if (same < kMaxExclusiveSettings) return true;
  KOLM_FAIL(usn, kErrTooManyFeatureSubtables);
  return false;
}

// Makes the new exclusive entry (entries[count]) and the earlier settings of its type disable
// one another, moving the earlier ones into the new entry's chain when they sit elsewhere.
void AdjustDisableFlags(FeatureAnalysisEntry* entries, uint32_t count, FlagAllocator& flags,
                        USNBlock* usn) {
  FeatureAnalysisEntry& added = entries[count];
  if (!VerifyFeatureChainLimit(entries, count, usn)) return;
  bool moved = false;
  uint32_t given = 0, seen = 0;
  bool restarted = false;
  for (uint32_t i = 0; i < count; ++i) {
    FeatureAnalysisEntry& e = entries[i];
    if (e.featureType != added.featureType) continue;
    if (e.chain != added.chain || moved) {
      if (flags.next == 0 && !restarted) {
        // No flag is left for the move: the whole group starts again in a new chain. With at
        // most 31 earlier settings, the fresh chain holds them all, so this happens once.
        restarted = true;
        ++flags.chain;
        added.enableFlags = 1;
        added.chain = flags.chain;
        flags.next = 2;
        moved = false;
        given = seen = 0;
        i = uint32_t(-1);
        continue;
      }
      e.chain = added.chain;
      e.enableFlags = flags.next;
      given |= flags.next;
      flags.next <<= 1;
      moved = true;
    }
    e.disableFlags &= ~added.enableFlags;
    seen |= e.enableFlags;
  }
  // A move that took the chain's last flag leaves the next setting to open a new chain.
  if (flags.next == 0) {
    flags.next = 1;
    ++flags.chain;
  }
  if (moved) {
    seen = given;
    for (uint32_t i = 0; i < count; ++i)
      if (entries[i].featureType == added.featureType)
        entries[i].disableFlags = ~(given | added.enableFlags) | entries[i].enableFlags;
  }
  added.disableFlags &= ~seen;
}

}  // namespace

void FTMSMakeFeatureAnalysis(PMFContext* c, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  const uint32_t count = c->subtableCount;
  auto* entries = reinterpret_cast<FeatureAnalysisEntry*>(
      KmemNewPtrClear(uint32_t(std::max<uint32_t>(count, 1) * sizeof(FeatureAnalysisEntry)), usn));
  if (!entries) return;
  FlagAllocator flags;
  for (uint32_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    AnalysisReader reader(c, 0, usn);
    SubtableHeader h = ReadSubtableHeader(c, i, reader, usn);
    FeatureAnalysisEntry& e = entries[i];
    e.nameOffset = h.nameOffset;
    e.settingOffset = h.settingOffset;
    e.featureType = h.featureType;
    e.selector = h.selector;
    long same = FindFeatureInList(entries, i);
    if (same >= 0) {
      e.enableFlags = entries[same].enableFlags;
      e.disableFlags = entries[same].disableFlags;
      e.chain = entries[same].chain;
      e.exclusive = entries[same].exclusive;
      continue;
    }
    e.enableFlags = flags.next;
    e.disableFlags = kAllFlags;
    e.chain = flags.chain;
    flags.Advance();
    e.exclusive = h.exclusive != 0;
    if (e.exclusive) AdjustDisableFlags(entries, i, flags, usn);
  }
  if (KOLM_FAILED(usn)) {
    kolm::ScratchUSN scratch;
    KmemDisposePtr(entries, &scratch);
    return;
  }
  if (c->featureAnalysis) {
    kolm::ScratchUSN scratch;
    KmemDisposePtr(c->featureAnalysis, &scratch);
  }
  c->featureAnalysis = entries;
  c->chainCount = uint32_t(flags.chain) + 1;
}

uint32_t CountChainMembers(PMFContext* c, uint16_t chain, uint32_t* featureEntryCount,
                           uint32_t* subtableCount, USNBlock* usn) {
  *featureEntryCount = 0;
  *subtableCount = 0;
  if (KOLM_FAILED(usn)) return 0;
  FeatureAnalysisEntry* entries = c->featureAnalysis;
  uint32_t features = 1;  // the closing entry
  uint32_t defaults = 0;
  for (uint32_t i = 0; i < c->subtableCount && !KOLM_FAILED(usn); ++i) {
    FeatureAnalysisEntry& e = entries[i];
    if (e.chain != chain) continue;
    ++*subtableCount;
    if (i > 0 && SameSetting(entries[i - 1], e)) continue;
    ++features;
    AnalysisReader reader(c, 0, usn);
    if (ReadSubtableHeader(c, i, reader, usn).isDefault) defaults |= e.enableFlags;
    if (!e.exclusive) {
      ++features;
      continue;
    }
    bool first = std::none_of(entries, entries + i, [&](const FeatureAnalysisEntry& earlier) {
      return earlier.featureType == e.featureType;
    });
    e.firstOfGroup = first;
    features += first;
  }
  *featureEntryCount = features == 1 ? 0 : features;
  return defaults;
}

void FTMSEmitFeatureSubtable(PMFContext* c, FTBHandle buffer, uint16_t chain,
                             uint32_t featureEntryCount, USNBlock* usn) {
  if (KOLM_FAILED(usn) || featureEntryCount == 0) return;
  const FeatureAnalysisEntry* entries = c->featureAnalysis;
  auto entry = [&](uint16_t type, uint16_t selector, uint32_t enable, uint32_t disable) {
    Append16(buffer, type, usn);
    Append16(buffer, selector, usn);
    Append32(buffer, enable, usn);
    Append32(buffer, disable, usn);
  };
  for (uint32_t i = 0; i < c->subtableCount; ++i) {
    const FeatureAnalysisEntry& e = entries[i];
    if (e.chain != chain || (i > 0 && SameSetting(entries[i - 1], e))) continue;
    // The group's selector 0 turns every setting of an exclusive type off.
    if (e.exclusive && e.firstOfGroup)
      entry(e.featureType, 0, 0, e.enableFlags ^ e.disableFlags);
    entry(e.featureType, e.selector, e.enableFlags, e.disableFlags);
    // A non-exclusive setting's off selector is the next one.
    if (!e.exclusive) entry(e.featureType, uint16_t(e.selector + 1), 0, ~e.enableFlags);
  }
  // Feature type 0, selector 1: every feature off.
  entry(0, 1, 0, 0);
}
