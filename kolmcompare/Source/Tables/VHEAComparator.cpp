// The 'vhea' comparator: the changed fields of the vertical header. Its labels are those of the
// horizontal header, the count's label included.
#include "ComparatorRegistry.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kVheaClassCode = 0x76686561;  // 'vhea'

constexpr FieldLayout kVheaFields[] = {
    {"Version", 0, FieldKind::kPackedVersion},
    {"Ascent", 4, FieldKind::kShort},
    {"Descent", 6, FieldKind::kShort},
    {"Line gap", 8, FieldKind::kShort},
    {"Advance width maximum", 10, FieldKind::kUShort},
    {"Minimum left-side bearing", 12, FieldKind::kShort},
    {"Minimum right-side bearing", 14, FieldKind::kShort},
    {"Maximum X-extent", 16, FieldKind::kShort},
    {"Caret slope rise", 18, FieldKind::kShort},
    {"Caret slope run", 20, FieldKind::kShort},
    {"Caret offset", 22, FieldKind::kShort},
    {"Reserved 0", 24, FieldKind::kShort},
    {"Reserved 1", 26, FieldKind::kShort},
    {"Reserved 2", 28, FieldKind::kShort},
    {"Reserved 3", 30, FieldKind::kShort},
    {"Metric data format", 32, FieldKind::kShort},
    {"Number of long horizontal metrics", 34, FieldKind::kUShort},
};

class TVHEATableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  int32_t Compare() override { return CompareFields(kVheaFields); }
  uint32_t GetClassCode() const override { return kVheaClassCode; }
};

const ComparatorRegistration kRegistration({kolm::tag::vhea}, MakeTwoTableComparator<TVHEATableComparator>,
                                           kolm::layout::kVhea.size);

}  // namespace
}  // namespace kolmcompare
