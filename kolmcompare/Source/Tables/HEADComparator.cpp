// The 'head' comparator, which also serves 'bhed' (the bitmap-only header has the same layout).
#include <memory>

#include "ComparatorRegistry.h"
#include "Tables/KolmTableLayouts.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

using kolm::layout::kHead;
using kolm::layout::OffsetOf;

constexpr uint32_t kHeadClassCode = 0x68656164;  // 'head'

// The seven style bits of macStyle, bit 0 first.
void PutStyleBits(TTableComparator& comparator, uint64_t value) {
  static const char* const kStyles[] = {"Bold", "Italic", "Underline", "Outline",
                                        "Shadow", "Condense", "Extend"};
  for (int bit = 0; bit < 7; ++bit) comparator.PutFlagField(2, kStyles[bit], value & (1u << bit));
}

void PutLocaFormats(TTableComparator& comparator, uint64_t value) {
  comparator.PutBooleanField(2, "Use short offsets", value == 0);
  comparator.PutBooleanField(2, "Use long offsets", value == 1);
}

constexpr FieldLayout kHeadFields[] = {
    {"Version", OffsetOf(kHead, "tableVersion"), FieldKind::kVersion},
    {"Font revision", OffsetOf(kHead, "fontVersion"), FieldKind::kFixed},
    {"Checksum adjustment", OffsetOf(kHead, "checkSumAdjustment"), FieldKind::kLongHex},
    {"Magic number", OffsetOf(kHead, "magicNumber"), FieldKind::kLongHex},
    {"Flags", OffsetOf(kHead, "flags"), FieldKind::kUShortHex},
    {"Units per em", OffsetOf(kHead, "unitsPerEm"), FieldKind::kUShort},
    {"Date created", OffsetOf(kHead, "created"), FieldKind::kDate},
    {"Date modified", OffsetOf(kHead, "modified"), FieldKind::kDate},
    {"X minimum", OffsetOf(kHead, "xMin"), FieldKind::kShort},
    {"Y minimum", OffsetOf(kHead, "yMin"), FieldKind::kShort},
    {"X maximum", OffsetOf(kHead, "xMax"), FieldKind::kShort},
    {"Y maximum", OffsetOf(kHead, "yMax"), FieldKind::kShort},
    {"Mac styles", OffsetOf(kHead, "macStyle"), FieldKind::kUShortHex, PutStyleBits},
    {"Lowest recommended pixels per em", OffsetOf(kHead, "lowestRecPPEM"), FieldKind::kUShort},
    {"Font direction hint", OffsetOf(kHead, "fontDirectionHint"), FieldKind::kShort},
    {"Index to the location table format", OffsetOf(kHead, "indexToLocFormat"), FieldKind::kShort, PutLocaFormats},
    {"Glyph data format", OffsetOf(kHead, "glyphDataFormat"), FieldKind::kShort},
};

class THEADTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  int32_t Compare() override { return CompareFields(kHeadFields); }
  uint32_t GetClassCode() const override { return kHeadClassCode; }
};

const ComparatorRegistration kRegistration({kolm::tag::head, kolm::tag::bhed}, MakeTwoTableComparator<THEADTableComparator>,
                                           kHead.size, {OffsetOf(kHead, "checkSumAdjustment"), 4});

}  // namespace
}  // namespace kolmcompare
