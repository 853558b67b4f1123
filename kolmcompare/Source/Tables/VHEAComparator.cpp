// The 'vhea' comparator: the changed fields of the vertical header. Its labels are those of the
// horizontal header, the count's label included.
#include "ComparatorRegistry.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"

namespace kolmcompare {
namespace {

using kolm::layout::kVhea;
using kolm::layout::OffsetOf;

// Describes the vertical header as a table of labelled fields and leaves the comparing to the
// shared field comparison of the base class. Each row joins a printed label, an offset looked up
// by field name in the layout, and the kind that says how the value is read. The class only hands
// over these rows and its class code.
constexpr uint32_t kVheaClassCode = 0x76686561;  // 'vhea'

// The kind must agree with the field's width and sign: the maximum advance and the metrics count
// are unsigned, while the bearings and caret values are signed.
constexpr FieldLayout kVheaFields[] = {
    {"Version", OffsetOf(kVhea, "version"), FieldKind::kPackedVersion},
    {"Ascent", OffsetOf(kVhea, "vertTypoAscender"), FieldKind::kShort},
    {"Descent", OffsetOf(kVhea, "vertTypoDescender"), FieldKind::kShort},
    {"Line gap", OffsetOf(kVhea, "vertTypoLineGap"), FieldKind::kShort},
    {"Advance width maximum", OffsetOf(kVhea, "advanceHeightMax"), FieldKind::kUShort},
    {"Minimum left-side bearing", OffsetOf(kVhea, "minTopSideBearing"), FieldKind::kShort},
    {"Minimum right-side bearing", OffsetOf(kVhea, "minBottomSideBearing"), FieldKind::kShort},
    {"Maximum X-extent", OffsetOf(kVhea, "yMaxExtent"), FieldKind::kShort},
    {"Caret slope rise", OffsetOf(kVhea, "caretSlopeRise"), FieldKind::kShort},
    {"Caret slope run", OffsetOf(kVhea, "caretSlopeRun"), FieldKind::kShort},
    {"Caret offset", OffsetOf(kVhea, "caretOffset"), FieldKind::kShort},
    {"Reserved 0", OffsetOf(kVhea, "reserved1"), FieldKind::kShort},
    {"Reserved 1", OffsetOf(kVhea, "reserved2"), FieldKind::kShort},
    {"Reserved 2", OffsetOf(kVhea, "reserved3"), FieldKind::kShort},
    {"Reserved 3", OffsetOf(kVhea, "reserved4"), FieldKind::kShort},
    {"Metric data format", OffsetOf(kVhea, "metricDataFormat"), FieldKind::kShort},
    {"Number of long horizontal metrics", OffsetOf(kVhea, "numOfLongVerMetrics"), FieldKind::kUShort},
};

class TVHEATableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  int32_t Compare() override { return CompareFields(kVheaFields); }
  uint32_t GetClassCode() const override { return kVheaClassCode; }
};

// The size comes from the same layout as the offsets, so a change to the layout reaches both.
const ComparatorRegistration kRegistration({kolm::tag::vhea}, MakeTwoTableComparator<TVHEATableComparator>,
                                           kVhea.size);

}  // namespace
}  // namespace kolmcompare
