// The 'hhea' comparator.
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kHheaSize = 36;
constexpr uint32_t kHheaClassCode = 0x68686561;  // 'hhea'

constexpr FieldLayout kHheaFields[] = {
    {"Version", 0, FieldKind::kVersion},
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

class THHEATableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  int32_t Compare() override { return CompareFields(kHheaFields); }
  uint32_t GetClassCode() const override { return kHheaClassCode; }
};

const ComparatorRegistration kRegistration({kolm::tag::hhea}, MakeTwoTableComparator<THHEATableComparator>, kHheaSize);

}  // namespace
}  // namespace kolmcompare
