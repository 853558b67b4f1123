// The 'maxp' comparator. A version 0.5 table (6 bytes) gets the hex comparison.
#include <memory>

#include "ComparatorRegistry.h"
#include "Tables/FieldLists.h"
#include "Tables/KolmTableLayouts.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

using kolm::layout::kMaxp;
using kolm::layout::OffsetOf;

// The four ASCII letters, the first in the highest byte: m is 0x6D, a 0x61, x 0x78 and p 0x70.
constexpr uint32_t kMaxpClassCode = 0x6D617870;  // 'maxp'

// The labels are the tool's own, spelling included.
constexpr FieldLayout kMaxpFields[] = {
    {"Version", OffsetOf(kMaxp, "version"), FieldKind::kPackedVersion},
    {"Number glyphs", OffsetOf(kMaxp, "numGlyphs"), FieldKind::kShort},
    {"Maximum points", OffsetOf(kMaxp, "maxPoints"), FieldKind::kShort},
    {"Maximum contours", OffsetOf(kMaxp, "maxContours"), FieldKind::kShort},
    {"Maximum componenet points", OffsetOf(kMaxp, "maxComponentPoints"), FieldKind::kShort},
    {"Maximum componenet contours", OffsetOf(kMaxp, "maxComponentContours"), FieldKind::kShort},
    {"Maximum zones", OffsetOf(kMaxp, "maxZones"), FieldKind::kShort},
    {"Maximum twilight points", OffsetOf(kMaxp, "maxTwilightPoints"), FieldKind::kShort},
    {"Maximum storage", OffsetOf(kMaxp, "maxStorage"), FieldKind::kShort},
    {"Maximum function definitions", OffsetOf(kMaxp, "maxFunctionDefs"), FieldKind::kShort},
    {"Maximum instruction definitions", OffsetOf(kMaxp, "maxInstructionDefs"), FieldKind::kShort},
    {"Maximum stack elements", OffsetOf(kMaxp, "maxStackElements"), FieldKind::kShort},
    {"Maximum size of instructions", OffsetOf(kMaxp, "maxSizeOfInstructions"), FieldKind::kShort},
    {"Maximum component elements", OffsetOf(kMaxp, "maxComponentElements"), FieldKind::kShort},
    {"Maximum componenet depth", OffsetOf(kMaxp, "maxComponentDepth"), FieldKind::kShort},
};

class TMAXPTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  // Hands over the whole field list whatever the table's own version says, so tables without the
  // later fields have to be kept out by the size given at registration.
  int32_t Compare() override { return CompareFields(kMaxpFields); }
  uint32_t GetClassCode() const override { return kMaxpClassCode; }
};

// The size is that of the full layout, up to and including maxComponentDepth. A 6-byte table ends
// after numGlyphs (offset 4, 2 bytes), so it falls short of this size.
const ComparatorRegistration kRegistration({kolm::tag::maxp}, MakeTwoTableComparator<TMAXPTableComparator>, kMaxp.size);

}  // namespace
// Stands outside the unnamed namespace so that other source files can link to it. The span borrows
// a static array that lasts as long as the program, so a caller may keep it.
std::span<const FieldLayout> MaxpFields() { return kMaxpFields; }

}  // namespace kolmcompare
