// The 'mort' comparator: when both tables have the same chains, feature entries and subtables,
// the chains whose default flags changed; otherwise, or when nothing else differs, the
// side-by-side hex comparison.
#include <cstring>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmTags.h"
#include "Tables/MorphChains.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kMortClassCode = 0x6D6F7274;  // 'mort'

bool SameStructure(const std::vector<MorphChain>& a, const std::vector<MorphChain>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].length != b[i].length || a[i].featureCount != b[i].featureCount ||
        a[i].subtableCount != b[i].subtableCount ||
        std::memcmp(a[i].bytes.data() + kMortChainHeaderSize, b[i].bytes.data() + kMortChainHeaderSize,
                    a[i].length - kMortChainHeaderSize) != 0) {
      return false;
    }
  }
  return true;
}

class TMORTTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  uint32_t GetClassCode() const override { return kMortClassCode; }

  int32_t Compare() override {
    KmemHandle modifiedTable = GetTableHandle(), originalTable = GetOriginalTableHandle();
    if (modifiedTable == nullptr || originalTable == nullptr || GetOutputFile() == nullptr) return 1;
    PrepareToLock(modifiedTable);
    LockHandle(modifiedTable);
    PrepareToLock(originalTable);
    LockHandle(originalTable);
    bool modifiedComplete = false, originalComplete = false;
    std::vector<MorphChain> modified = ReadMorphChains(Bytes(modifiedTable), false, modifiedComplete);
    std::vector<MorphChain> original = ReadMorphChains(Bytes(originalTable), false, originalComplete);
    bool reported = false;
    if (modifiedComplete && originalComplete && SameStructure(modified, original)) {
      for (size_t i = 0; i < modified.size(); ++i) {
        if (modified[i].defaultFlags == original[i].defaultFlags) continue;
        PutLongField(1, "Chain flags", static_cast<int32_t>(i), false, true);
        PutLongField(2, "mod ", static_cast<int32_t>(modified[i].defaultFlags), true, true);
        PutLongField(2, "orig", static_cast<int32_t>(original[i].defaultFlags), true, true);
        reported = true;
      }
    }
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    return reported ? 0 : TTableComparator::Compare();
  }
};

const ComparatorRegistration kRegistration({kolm::tag::mort}, MakeTwoTableComparator<TMORTTableComparator>);

}  // namespace
}  // namespace kolmcompare
