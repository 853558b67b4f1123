// The 'head' comparator, which also serves 'bhed' (the bitmap-only header has the same layout).
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kHeadSize = 54;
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
    {"Version", 0, FieldKind::kVersion},
    {"Font revision", 4, FieldKind::kVersion},
    {"Checksum adjustment", 8, FieldKind::kLongHex},
    {"Magic number", 12, FieldKind::kLongHex},
    {"Flags", 16, FieldKind::kUShortHex},
    {"Units per em", 18, FieldKind::kUShort},
    {"Date created", 20, FieldKind::kDate},
    {"Date modified", 28, FieldKind::kDate},
    {"X minimum", 36, FieldKind::kShort},
    {"Y minimum", 38, FieldKind::kShort},
    {"X maximum", 40, FieldKind::kShort},
    {"Y maximum", 42, FieldKind::kShort},
    {"Mac styles", 44, FieldKind::kUShortHex, PutStyleBits},
    {"Lowest recommended pixels per em", 46, FieldKind::kUShort},
    {"Font direction hint", 48, FieldKind::kShort},
    {"Index to the location table format", 50, FieldKind::kShort, PutLocaFormats},
    {"Glyph data format", 52, FieldKind::kShort},
};

class THEADTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  int32_t Compare() override { return CompareFields(kHeadFields); }
  uint32_t GetClassCode() const override { return kHeadClassCode; }
};

const ComparatorRegistration kRegistration({kolm::tag::head, kolm::tag::bhed}, MakeTwoTableComparator<THEADTableComparator>,
                                           kHeadSize);

}  // namespace
}  // namespace kolmcompare
