// The 'hhea' comparator.
#include <memory>

#include "ComparatorRegistry.h"
#include "Tables/FieldLists.h"
#include "Tables/KolmTableLayouts.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

using kolm::layout::kHhea;
using kolm::layout::OffsetOf;

constexpr uint32_t kHheaClassCode = 0x68686561;  // 'hhea'

constexpr FieldLayout kHheaFields[] = {
    {"Version", OffsetOf(kHhea, "version"), FieldKind::kVersion},
    {"Ascent", OffsetOf(kHhea, "ascender"), FieldKind::kShort},
    {"Descent", OffsetOf(kHhea, "descender"), FieldKind::kShort},
    {"Line gap", OffsetOf(kHhea, "lineGap"), FieldKind::kShort},
    {"Advance width maximum", OffsetOf(kHhea, "advanceWidthMax"), FieldKind::kUShort},
    {"Minimum left-side bearing", OffsetOf(kHhea, "minLeftSideBearing"), FieldKind::kShort},
    {"Minimum right-side bearing", OffsetOf(kHhea, "minRightSideBearing"), FieldKind::kShort},
    {"Maximum X-extent", OffsetOf(kHhea, "xMaxExtent"), FieldKind::kShort},
    {"Caret slope rise", OffsetOf(kHhea, "caretSlopeRise"), FieldKind::kShort},
    {"Caret slope run", OffsetOf(kHhea, "caretSlopeRun"), FieldKind::kShort},
    {"Caret offset", OffsetOf(kHhea, "caretOffset"), FieldKind::kShort},
    {"Reserved 0", OffsetOf(kHhea, "reserved1"), FieldKind::kShort},
    {"Reserved 1", OffsetOf(kHhea, "reserved2"), FieldKind::kShort},
    {"Reserved 2", OffsetOf(kHhea, "reserved3"), FieldKind::kShort},
    {"Reserved 3", OffsetOf(kHhea, "reserved4"), FieldKind::kShort},
    {"Metric data format", OffsetOf(kHhea, "metricDataFormat"), FieldKind::kShort},
    {"Number of long horizontal metrics", OffsetOf(kHhea, "numberOfHMetrics"), FieldKind::kUShort},
};

class THHEATableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  int32_t Compare() override { return CompareFields(kHheaFields); }
  uint32_t GetClassCode() const override { return kHheaClassCode; }
};

const ComparatorRegistration kRegistration({kolm::tag::hhea}, MakeTwoTableComparator<THHEATableComparator>, kHhea.size);

}  // namespace

std::span<const FieldLayout> HheaFields() { return kHheaFields; }

}  // namespace kolmcompare
