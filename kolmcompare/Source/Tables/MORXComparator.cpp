// The 'morx' comparator: chain by chain, the changed default flags, lengths, feature entries and
// subtable counts. Tables whose chain counts differ, or whose differences lie only where these
// lines do not look (subtables, version), get the side-by-side hex comparison.
#include <algorithm>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmMorph.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

namespace morph = kolm::morph;

constexpr uint32_t kMorxClassCode = 0x6D6F7278;  // 'morx'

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
    morph::Table modified, original;
    // The results of both reads are ignored, unlike in the 'mort' comparator: a table that could
    // not be read whole is still compared for the chains that were read.
    morph::ReadTable(Bytes(modifiedTable), morph::Format::kMorx, modified);
    morph::ReadTable(Bytes(originalTable), morph::Format::kMorx, original);
    // Cleared on each call, so that an earlier run cannot hold back the hex comparison at the end.
    reported_ = false;
    if (modified.chainCount == original.chainCount) {
      // Equal chain counts do not prove that both lists are equally long, so the loop stops at the
      // shorter one: with 3 chains read from one table and 2 from the other, chains 0 and 1 are
      // compared.
      const size_t common = std::min(modified.chains.size(), original.chains.size());
      for (size_t i = 0; i < common; ++i) {
        CompareChains(static_cast<int32_t>(i), modified.chains[i], original.chains[i]);
      }
    }
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    return reported_ ? 0 : TTableComparator::Compare();
  }

 private:
  // Prints the label with the chain's index, then both values one indent deeper. It sets reported_
  // itself, so a caller that prints through it need not do so to hold back the hex comparison.
  void PutPair(int indent, const char* label, int32_t chain, uint32_t now, uint32_t before, bool hex) {
    PutLongField(indent, label, chain, false, true);
    PutLongField(indent + 1, "mod ", static_cast<int32_t>(now), hex, true);
    PutLongField(indent + 1, "orig", static_cast<int32_t>(before), hex, true);
    reported_ = true;
  }

  // The checks are independent, so one edit can give several pairs: a feature entry of 12 bytes
  // added to a chain changes both its length and its feature count.
  void CompareChains(int32_t i, const morph::Chain& now, const morph::Chain& before) {
    if (now.defaultFlags != before.defaultFlags) PutPair(1, "Chain flags", i, now.defaultFlags, before.defaultFlags, true);
    if (now.length != before.length) PutPair(1, "Chain length", i, now.length, before.length, false);
    // Entries are matched by position, which means little once one was added or removed, so
    // differing counts are reported in place of the entries.
    if (now.featureCount != before.featureCount) {
      PutPair(1, "Chain feature count", i, now.featureCount, before.featureCount, false);
    } else {
      const size_t entries = std::min(now.features.size(), before.features.size());
      for (size_t j = 0; j < entries; ++j) {
        CompareEntries(i, static_cast<uint32_t>(j), now.features[j], before.features[j]);
      }
    }
    if (now.subtableCount != before.subtableCount) {
      PutPair(1, "Chain subtable count", i, now.subtableCount, before.subtableCount, false);
    }
  }

  void CompareEntries(int32_t chain, uint32_t index, const morph::FeatureEntry& now,
                      const morph::FeatureEntry& before) {
    // Equal entries return before the "Chain feature" line, so that heading appears just for an
    // entry with a change listed under it.
    if (now.type == before.type && now.setting == before.setting && now.enableFlags == before.enableFlags &&
        now.disableFlags == before.disableFlags) {
      return;
    }
    // These lines do not go through PutPair, so the flag has to be set here; without it the hex
    // comparison would follow them.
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
    if (now.enableFlags != before.enableFlags) {
      PutLongField(3, "Enable flags", chain, true, true);
      PutLongField(3, "mod ", static_cast<int32_t>(now.enableFlags), true, true);
      PutLongField(3, "orig", static_cast<int32_t>(before.enableFlags), true, true);
    }
    if (now.disableFlags != before.disableFlags) {
      PutLongField(3, "Disable flags", chain, true, true);
      PutLongField(3, "mod ", static_cast<int32_t>(now.disableFlags), true, true);
      PutLongField(3, "orig", static_cast<int32_t>(before.disableFlags), true, true);
    }
  }

  // Whether this run of Compare has printed a difference; it decides between returning 0 and the
  // hex comparison.
  bool reported_ = false;
};

const ComparatorRegistration kRegistration({kolm::tag::morx}, MakeTwoTableComparator<TMORXTableComparator>);

}  // namespace
}  // namespace kolmcompare
