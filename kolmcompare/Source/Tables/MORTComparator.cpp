// The 'mort' comparator: when both tables have the same chains, feature entries and subtables,
// the chains whose default flags changed; otherwise, or when nothing else differs, the
// side-by-side hex comparison.
#include <cstring>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmMorph.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

namespace morph = kolm::morph;

constexpr uint32_t kMortClassCode = 0x6D6F7274;  // 'mort'

// Compares all of each chain but its default flags, which are left out because they are the
// difference Compare reports. Each chain's length must be at least the header size and its bytes
// must be there in full, or the unsigned subtraction below would wrap; Compare calls this after
// both reads came back complete.
bool SameStructure(const std::vector<morph::Chain>& a, const std::vector<morph::Chain>& b) {
  if (a.size() != b.size()) return false;
  const size_t header = morph::kMortLayout.chainHeaderSize;
  for (size_t i = 0; i < a.size(); ++i) {
    // The lengths are tested before memcmp, so one count fits both chains. With a 12-byte header
    // and a length of 40, the last 28 bytes are compared.
    if (a[i].length != b[i].length || a[i].featureCount != b[i].featureCount ||
        a[i].subtableCount != b[i].subtableCount ||
        std::memcmp(a[i].bytes.data() + header, b[i].bytes.data() + header, a[i].length - header) != 0) {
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
    // Leaves before either handle is locked, so there is nothing to unlock on this path.
    if (modifiedTable == nullptr || originalTable == nullptr || GetOutputFile() == nullptr) return 1;
    PrepareToLock(modifiedTable);
    LockHandle(modifiedTable);
    PrepareToLock(originalTable);
    LockHandle(originalTable);
    morph::Table modified, original;
    const bool modifiedComplete = morph::ReadTable(Bytes(modifiedTable), morph::Format::kMort, modified);
    const bool originalComplete = morph::ReadTable(Bytes(originalTable), morph::Format::kMort, original);
    bool reported = false;
    if (modifiedComplete && originalComplete && SameStructure(modified.chains, original.chains)) {
      for (size_t i = 0; i < modified.chains.size(); ++i) {
        const uint32_t now = modified.chains[i].defaultFlags, before = original.chains[i].defaultFlags;
        if (now == before) continue;
        PutLongField(1, "Chain flags", static_cast<int32_t>(i), false, true);
        PutLongField(2, "mod ", static_cast<int32_t>(now), true, true);
        PutLongField(2, "orig", static_cast<int32_t>(before), true, true);
        reported = true;
      }
    }
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    // The base comparison starts after both handles are unlocked again. It also runs for chains
    // that match in full, since then no flags line was printed.
    return reported ? 0 : TTableComparator::Compare();
  }
};

const ComparatorRegistration kRegistration({kolm::tag::mort}, MakeTwoTableComparator<TMORTTableComparator>);

}  // namespace
}  // namespace kolmcompare
