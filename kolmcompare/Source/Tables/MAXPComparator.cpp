// The 'maxp' comparator. A version 0.5 table (6 bytes) gets the hex comparison.
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kMaxpSize = 32;
constexpr uint32_t kMaxpClassCode = 0x6D617870;  // 'maxp'

// The labels are the tool's own, spelling included.
constexpr FieldLayout kMaxpFields[] = {
    {"Version", 0, FieldKind::kVersion},
    {"Number glyphs", 4, FieldKind::kShort},
    {"Maximum points", 6, FieldKind::kShort},
    {"Maximum contours", 8, FieldKind::kShort},
    {"Maximum componenet points", 10, FieldKind::kShort},
    {"Maximum componenet contours", 12, FieldKind::kShort},
    {"Maximum zones", 14, FieldKind::kShort},
    {"Maximum twilight points", 16, FieldKind::kShort},
    {"Maximum storage", 18, FieldKind::kShort},
    {"Maximum function definitions", 20, FieldKind::kShort},
    {"Maximum instruction definitions", 22, FieldKind::kShort},
    {"Maximum stack elements", 24, FieldKind::kShort},
    {"Maximum size of instructions", 26, FieldKind::kShort},
    {"Maximum component elements", 28, FieldKind::kShort},
    {"Maximum componenet depth", 30, FieldKind::kShort},
};

class TMAXPTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  int32_t Compare() override { return CompareFields(kMaxpFields); }
  uint32_t GetClassCode() const override { return kMaxpClassCode; }
};

const ComparatorRegistration kRegistration({kolm::tag::maxp}, MakeTwoTableComparator<TMAXPTableComparator>, kMaxpSize);

}  // namespace
}  // namespace kolmcompare
