// The 'hsty' comparator: the changed extra widths of the styles.
#include "ComparatorRegistry.h"
#include "Tables/FieldLists.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kHstyClassCode = 0x68737479;  // 'hsty'
constexpr uint32_t kHstySize = 22;

constexpr FieldLayout kHstyFields[] = {
    {"Version", 0, FieldKind::kFixed},        {"Extra plain", 4, FieldKind::kShort},
    {"Extra bold", 6, FieldKind::kShort},       {"Extra italic", 8, FieldKind::kShort},
    {"Extra underline", 10, FieldKind::kShort}, {"Extra outline", 12, FieldKind::kShort},
    {"Extra shadow", 14, FieldKind::kShort},    {"Extra condensed", 16, FieldKind::kShort},
    {"Extra extended", 18, FieldKind::kShort},  {"Extra unused", 20, FieldKind::kShort},
};

class THSTYTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  int32_t Compare() override { return CompareFields(kHstyFields); }
  uint32_t GetClassCode() const override { return kHstyClassCode; }
};

const ComparatorRegistration kRegistration({kolm::tag::hsty}, MakeTwoTableComparator<THSTYTableComparator>,
                                           kHstySize);

}  // namespace
std::span<const FieldLayout> HstyFields() { return kHstyFields; }

}  // namespace kolmcompare
