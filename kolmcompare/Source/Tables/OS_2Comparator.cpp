// The 'OS/2' comparator. Tables of one size are compared field by field: a 96-byte table with the
// version 2 labels, an 86-byte one with the version 1 labels, any other size with the short
// layout's labels for its first 68 bytes and the version 1 and 2 labels for whatever of bytes 68
// to 95 it holds. Tables of different sizes are dumped one after the other. A table shorter than
// the short layout is too short for its fields.
#include <memory>
#include <span>
#include <vector>

#include "ComparatorRegistry.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kOS2ClassCode = 0x4F532F32;  // 'OS/2'
// Each size is the end of the last field its layout holds: 66 + 2 for the short one, 76 + 2 for
// version 0, 82 + 4 for version 1 and 94 + 2 for version 2.
constexpr uint32_t kShortSize = 68;
constexpr uint32_t kVersion0Size = 78;
constexpr uint32_t kVersion1Size = 86;
constexpr uint32_t kVersion2Size = 96;

// The ten PANOSE bytes (offsets 32 to 41), each by its name.
#define KOLM_OS2_PANOSE_FIELDS(prefix)                                                            \
  {prefix "bFamilyType", 32, FieldKind::kUByte}, {prefix "bSerifStyle", 33, FieldKind::kUByte},     \
      {prefix "bWeight", 34, FieldKind::kUByte}, {prefix "bProportion", 35, FieldKind::kUByte},     \
      {prefix "bContrast", 36, FieldKind::kUByte}, {prefix "bStrokeVariation", 37, FieldKind::kUByte}, \
      {prefix "bArmStyle", 38, FieldKind::kUByte}, {prefix "bLetterform", 39, FieldKind::kUByte},   \
      {prefix "bMidline", 40, FieldKind::kUByte}, {prefix "bXHeight", 41, FieldKind::kUByte}

// Bytes 0 to 67 as versions 1 and 2 name them.
#define KOLM_OS2_HEAD_FIELDS(version, ranges, rangeKind, firstKind)                                \
  {version, 0, FieldKind::kUShort}, {"xAvgCharWidth", 2, FieldKind::kShort},                       \
      {"usWeightClass", 4, FieldKind::kUShort}, {"usWidthClass", 6, FieldKind::kUShort},           \
      {"fsType", 8, FieldKind::kUShort}, {"ySubscriptXSize", 10, FieldKind::kShort},                \
      {"ySubscriptYSize", 12, FieldKind::kShort}, {"ySubscriptXOffset", 14, FieldKind::kShort},    \
      {"ySubscriptYOffset", 16, FieldKind::kShort}, {"ySuperscriptXSize", 18, FieldKind::kShort},  \
      {"ySuperscriptYSize", 20, FieldKind::kShort}, {"ySuperscriptXOffset", 22, FieldKind::kShort}, \
      {"ySuperscriptYOffset", 24, FieldKind::kShort}, {"yStrikeoutSize", 26, FieldKind::kShort},   \
      {"yStrikeoutPosition", 28, FieldKind::kShort}, {"sFamilyClass", 30, FieldKind::kShort},      \
      KOLM_OS2_PANOSE_FIELDS("panose."), {ranges "1", 42, rangeKind},                              \
      {ranges "2", 46, rangeKind}, {ranges "3", 50, rangeKind}, {ranges "4", 54, rangeKind},       \
      {"achVendID", 58, FieldKind::kTag}, {"fsSelection", 62, FieldKind::kUShort},                 \
      {"usFirstCharIndex", 64, firstKind}, {"usLastCharIndex", 66, firstKind}

// Five fields, bytes 68 to 77. Together with the 34 of the head they make the 39 fields of a
// 78-byte table.
#define KOLM_OS2_VERSION0_TAIL                                                                     \
  {"sTypoAscender", 68, FieldKind::kShort}, {"sTypoDescender", 70, FieldKind::kShort},             \
      {"sTypoLineGap", 72, FieldKind::kShort}, {"usWinAscent", 74, FieldKind::kUShort},            \
      {"usWinDescent", 76, FieldKind::kUShort}

// Adds the two code page ranges, bytes 78 to 85. Their kind is a parameter because the comparison
// lists them as kULong and the dump as kLongHex.
#define KOLM_OS2_VERSION1_TAIL(rangeKind) \
  KOLM_OS2_VERSION0_TAIL, {"ulCodePageRange1", 78, rangeKind}, {"ulCodePageRange2", 82, rangeKind}

// Five fields, bytes 86 to 95. The spans for version 1 leave them off by subtracting 5 from the
// array's size, so adding or removing a field here means changing that number in both spans, and
// the 12 in kTailFields as well.
#define KOLM_OS2_VERSION2_TAIL                                                             \
  {"sxHeight", 86, FieldKind::kShort}, {"sCapHeight", 88, FieldKind::kShort},              \
      {"usDefaultChar", 90, FieldKind::kUShort}, {"usBreakChar", 92, FieldKind::kUShort}, \
      {"usMaxContext", 94, FieldKind::kUShort}

// The full list of 46 fields in order of offset: 34 in the head, 5 for version 0, 2 for version 1
// and 5 for version 2. The version 1 list and the tail list are windows on this array, so they
// depend on both its order and its counts.
constexpr FieldLayout kVersion2Fields[] = {
    KOLM_OS2_HEAD_FIELDS("version", "ulUnicodeRange", FieldKind::kULong, FieldKind::kUShort),
    KOLM_OS2_VERSION1_TAIL(FieldKind::kULong), KOLM_OS2_VERSION2_TAIL};
// The first 41 of the 46 entries, ending with ulCodePageRange2 at offset 82. The tail list below
// starts at entry 34, which is sTypoAscender at offset 68, and takes the remaining 12.
const std::span<const FieldLayout> kVersion1Fields(kVersion2Fields, std::size(kVersion2Fields) - 5);
// The fields of bytes 68 to 95, for a table of another size.
const std::span<const FieldLayout> kTailFields(
    kVersion2Fields + (std::size(kVersion2Fields) - 12), 12);

// Covers the same bytes 0 to 67 as the head macro, also in 34 fields, with filler labels for much
// of it. Compare puts the fitting tail fields after these, so the list has to end at offset 68 to
// leave neither a gap nor an overlap.
constexpr FieldLayout kShortFields[] = {
    {"Version", 0, FieldKind::kUShort},        {"filler1", 2, FieldKind::kShort},
    {"usWeightClass", 4, FieldKind::kUShort},  {"usWidthClass", 6, FieldKind::kUShort},
    {"filler2[i]", 8, FieldKind::kShort},      {"filler2[i]", 10, FieldKind::kShort},
    {"filler2[i]", 12, FieldKind::kShort},     {"filler2[i]", 14, FieldKind::kShort},
    {"filler2[i]", 16, FieldKind::kShort},     {"filler2[i]", 18, FieldKind::kShort},
    {"filler2[i]", 20, FieldKind::kShort},     {"filler2[i]", 22, FieldKind::kShort},
    {"filler2[i]", 24, FieldKind::kShort},     {"filler2[i]", 26, FieldKind::kShort},
    {"filler2[i]", 28, FieldKind::kShort},     {"filler2[i]", 30, FieldKind::kShort},
    KOLM_OS2_PANOSE_FIELDS("panose."), {"filler3[i]", 42, FieldKind::kULong},
    {"filler3[i]", 46, FieldKind::kULong},     {"filler3[i]", 50, FieldKind::kULong},
    {"filler3[i]", 54, FieldKind::kULong},     {"filler4", 58, FieldKind::kTag},
    {"fsSelection", 62, FieldKind::kUShort},   {"filler5[0]", 64, FieldKind::kUShort},
    {"filler5[1]", 66, FieldKind::kUShort},
};

// The dumps print the ranges and the first and last character in hex.
constexpr FieldLayout kVersion0Dump[] = {
    KOLM_OS2_HEAD_FIELDS("Version", "ulCharRange", FieldKind::kLongHex, FieldKind::kUShortHex),
    KOLM_OS2_VERSION0_TAIL};
// Differs from kVersion2Fields in the label of the version field and in printing the Unicode and
// code page ranges and the first and last character in hex; the offsets are the same.
constexpr FieldLayout kVersion2Dump[] = {
    KOLM_OS2_HEAD_FIELDS("Version", "ulUnicodeRange", FieldKind::kLongHex, FieldKind::kUShortHex),
    KOLM_OS2_VERSION1_TAIL(FieldKind::kLongHex), KOLM_OS2_VERSION2_TAIL};
// Drops the five version 2 fields from the end of the dump list, just as kVersion1Fields does for
// the comparison.
const std::span<const FieldLayout> kVersion1Dump(kVersion2Dump, std::size(kVersion2Dump) - 5);
// The dump list for a table of none of the three known sizes. It stops at byte 67, so whatever
// such a table holds beyond that is not printed by Dump.
constexpr FieldLayout kOtherDump[] = {
    {"Version", 0, FieldKind::kUShort},   {"filler", 2, FieldKind::kShort},
    {"usWeightClass", 4, FieldKind::kUShort}, {"usWidthClass", 6, FieldKind::kUShort},
    {"filler", 8, FieldKind::kShort},     {"filler", 10, FieldKind::kShort},
    {"filler", 12, FieldKind::kShort},    {"filler", 14, FieldKind::kShort},
    {"filler", 16, FieldKind::kShort},    {"filler", 18, FieldKind::kShort},
    {"filler", 20, FieldKind::kShort},    {"filler", 22, FieldKind::kShort},
    {"filler", 24, FieldKind::kShort},    {"filler", 26, FieldKind::kShort},
    {"filler", 28, FieldKind::kShort},    {"filler", 30, FieldKind::kShort},
    KOLM_OS2_PANOSE_FIELDS("PANOSE "), {"filler", 42, FieldKind::kULong},
    {"filler", 46, FieldKind::kULong},    {"filler", 50, FieldKind::kULong},
    {"filler", 54, FieldKind::kULong},    {"filler", 58, FieldKind::kTag},
    {"fsSelection", 62, FieldKind::kUShort}, {"filler", 64, FieldKind::kUShort},
    {"filler", 66, FieldKind::kUShort},
};

#undef KOLM_OS2_PANOSE_FIELDS
#undef KOLM_OS2_HEAD_FIELDS
#undef KOLM_OS2_VERSION0_TAIL
#undef KOLM_OS2_VERSION1_TAIL
#undef KOLM_OS2_VERSION2_TAIL

// Chooses its field lists by the size of the table, not by the version number stored in it; the
// version is compared or printed like the other fields.
class TOS2TableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  uint32_t GetClassCode() const override { return kOS2ClassCode; }

  int32_t Compare() override {
    KmemHandle modified = GetTableHandle(), original = GetOriginalTableHandle();
    if (modified == nullptr || original == nullptr || GetOutputFile() == nullptr) return 1;
    uint32_t size = GetHandleSize(modified);
    // Tables of unequal size may have different layouts, so they are not matched field by field.
    // Both are printed in full, the original first, and the method returns 0.
    if (size != GetHandleSize(original)) {
      PutText("\n##### Sizes don't match", true);
      PutText("##### Original data", true);
      Dump(original);
      PutText("##### Modified data", true);
      Dump(modified);
      return 0;
    }
    if (size == kVersion2Size) return CompareFields(kVersion2Fields);
    if (size == kVersion1Size) return CompareFields(kVersion1Fields);
    // Built anew for each call because the list depends on the size. A 78-byte table gets the 34
    // short fields and 5 of the tail, 39 in all.
    std::vector<FieldLayout> fields(std::begin(kShortFields), std::end(kShortFields));
    for (const FieldLayout& field : kTailFields) {
      // A field is taken when its last byte is inside the table. At 80 bytes usWinDescent (76 + 2)
      // fits, while ulCodePageRange1 (78 + 4 = 82) does not.
      if (field.offset + FieldWidth(field.kind) <= size) fields.push_back(field);
    }
    return CompareFields(fields);
  }

 private:
  // One table at indent 1, a line a field, as far as the table holds fields.
  void Dump(KmemHandle table) {
    uint32_t size = GetHandleSize(table);
    PutLongField(1, "Table size", static_cast<int32_t>(size), false, true);
    // The fallback list, replaced below when the size is exactly 78, 86 or 96; a 90-byte table
    // keeps it.
    std::span<const FieldLayout> fields = kOtherDump;
    if (size == kVersion0Size) {
      PutText("\t\t== size of Version 0 OS/2 table", true);
      fields = kVersion0Dump;
    } else if (size == kVersion1Size) {
      PutText("\t\t== size of Version 1 OS/2 table", true);
      fields = kVersion1Dump;
    } else if (size == kVersion2Size) {
      PutText("\t\t== size of Version 2 OS/2 table", true);
      fields = kVersion2Dump;
    } else {
      PutText("\t\t!= size of Version 0, 1 or 2 OS/2 table", true);
    }
    PrepareToLock(table);
    LockHandle(table);
    // The view is taken after the lock and last used before the unlock, since it points into the
    // handle's memory.
    kolm::ByteView bytes = Bytes(table);
    for (const FieldLayout& field : fields) {
      uint64_t value = 0;
      // The lists run in order of offset, so after the first field that cannot be read, the later
      // ones would lie further out still. The loop ends there and goes on to the unlock.
      if (!ReadField(bytes, field, value)) break;
      PutField(1, field, field.label, value);
    }
    UnlockHandle(table);
  }
};

// The size given is 68, not that of a known version, because Compare can handle such a table with
// kShortFields alone.
const ComparatorRegistration kRegistration({kolm::tag::OS_2},
                                           MakeTwoTableComparator<TOS2TableComparator>, kShortSize);

}  // namespace
}  // namespace kolmcompare
