// The 'morx' comparator: chain by chain, the changed default flags, lengths, feature entries and
// subtable counts. Tables whose chain counts differ, or whose differences lie only where these
// lines do not look (subtables, version), get the side-by-side hex comparison.
#include <algorithm>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmTags.h"
#include "Tables/MorphChains.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kMorxClassCode = 0x6D6F7278;  // 'morx'
constexpr size_t kFeatureEntrySize = 12;

struct FeatureEntry {
  uint16_t type = 0, setting = 0;
  uint32_t enable = 0, disable = 0;
};

FeatureEntry ReadEntry(const MorphChain& chain, uint32_t index) {
  kolm::Cursor cursor(chain.bytes, kMorxChainHeaderSize + kFeatureEntrySize * index);
  FeatureEntry entry;
  entry.type = cursor.U16();
  entry.setting = cursor.U16();
  entry.enable = cursor.U32();
  entry.disable = cursor.U32();
  return entry;
}

// The feature entries the chain holds whole.
uint32_t EntryCount(const MorphChain& chain) {
  size_t room = (chain.bytes.size() - kMorxChainHeaderSize) / kFeatureEntrySize;
  return static_cast<uint32_t>(std::min<size_t>(chain.featureCount, room));
}

class TMORXTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  uint32_t GetClassCode() const override { return kMorxClassCode; }

  int32_t Compare() override {
    KmemHandle modifiedTable = GetTableHandle(), originalTable = GetOriginalTableHandle();
    if (modifiedTable == nullptr || originalTable == nullptr || GetOutputFile() == nullptr) return 1;
    PrepareToLock(modifiedTable);
    LockHandle(modifiedTable);
    PrepareToLock(originalTable);
    LockHandle(originalTable);
    kolm::ByteView modifiedBytes = Bytes(modifiedTable), originalBytes = Bytes(originalTable);
    uint32_t modifiedCount = 0, originalCount = 0;
    modifiedBytes.U32(4, modifiedCount);
    originalBytes.U32(4, originalCount);
    reported_ = false;
    if (modifiedCount == originalCount) {
      bool complete = false;
      std::vector<MorphChain> modified = ReadMorphChains(modifiedBytes, true, complete);
      std::vector<MorphChain> original = ReadMorphChains(originalBytes, true, complete);
      size_t common = std::min(modified.size(), original.size());
      for (size_t i = 0; i < common; ++i) CompareChains(static_cast<int32_t>(i), modified[i], original[i]);
    }
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    return reported_ ? 0 : TTableComparator::Compare();
  }

 private:
  void PutPair(int indent, const char* label, int32_t chain, uint32_t now, uint32_t before, bool hex) {
    PutLongField(indent, label, chain, false, true);
    PutLongField(indent + 1, "mod ", static_cast<int32_t>(now), hex, true);
    PutLongField(indent + 1, "orig", static_cast<int32_t>(before), hex, true);
    reported_ = true;
  }

  void CompareChains(int32_t i, const MorphChain& now, const MorphChain& before) {
    if (now.defaultFlags != before.defaultFlags) PutPair(1, "Chain flags", i, now.defaultFlags, before.defaultFlags, true);
    if (now.length != before.length) PutPair(1, "Chain length", i, now.length, before.length, false);
    if (now.featureCount != before.featureCount) {
      PutPair(1, "Chain feature count", i, now.featureCount, before.featureCount, false);
    } else {
      uint32_t entries = std::min(EntryCount(now), EntryCount(before));
      for (uint32_t j = 0; j < entries; ++j) CompareEntries(i, j, ReadEntry(now, j), ReadEntry(before, j));
    }
    if (now.subtableCount != before.subtableCount) {
      PutPair(1, "Chain subtable count", i, now.subtableCount, before.subtableCount, false);
    }
  }

  void CompareEntries(int32_t chain, uint32_t index, const FeatureEntry& now, const FeatureEntry& before) {
    if (now.type == before.type && now.setting == before.setting && now.enable == before.enable &&
        now.disable == before.disable) {
      return;
    }
    reported_ = true;
    PutLongField(2, "Chain feature", static_cast<int32_t>(index), false, true);
    if (now.type != before.type) {
      PutLongField(3, "Feature type", chain, false, true);
      PutUShortField(3, "mod ", now.type, false);
      PutUShortField(3, "orig", before.type, false);
    }
    if (now.setting != before.setting) {
      PutLongField(3, "Feature selector", chain, false, true);
      PutUShortField(3, "mod ", now.setting, false);
      PutUShortField(3, "orig", before.setting, false);
    }
    if (now.enable != before.enable) {
      PutLongField(3, "Enable flags", chain, true, true);
      PutLongField(3, "mod ", static_cast<int32_t>(now.enable), true, true);
      PutLongField(3, "orig", static_cast<int32_t>(before.enable), true, true);
    }
    if (now.disable != before.disable) {
      PutLongField(3, "Disable flags", chain, true, true);
      PutLongField(3, "mod ", static_cast<int32_t>(now.disable), true, true);
      PutLongField(3, "orig", static_cast<int32_t>(before.disable), true, true);
    }
  }

  bool reported_ = false;
};

const ComparatorRegistration kRegistration({kolm::tag::morx}, MakeTwoTableComparator<TMORXTableComparator>);

}  // namespace
}  // namespace kolmcompare
