// The 'EBSC' comparator: the version, the number of sizes and every scale record that changed,
// then the sizes one table has beyond the other. Records are read only as far as the table goes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmTags.h"
#include "Tables/BitmapScales.h"

namespace kolmcompare {
namespace {

// Compares two lists of fixed-size records by position and prints the whole record from both sides
// when any byte differs. RecordCount cuts each header's count down to what the table holds;
// Compare notes the cut as a fault and hands only indexes below it to Record. PutScaleRecord does
// the printing and lies outside the unnamed namespace because the header declares it for other
// callers too.
constexpr uint32_t kEbscClassCode = 0x45425343;  // 'EBSC'

// The two line-metrics blocks: the maximum width (third byte) is the only unsigned field.
constexpr const char* kLineMetricsLabels[] = {
    "Ascent", "Descent", "Maximum width", "Caret slope numerator", "Caret slope denominator",
    "Caret offset", "Minimum With-stream Bearing", "Minimum With-stream Advance",
    "Maximum Cross-stream Bearing", "Maximum Cross-stream Advance", "Padding", "More Padding"};
// An index into kLineMetricsLabels, whose order is the byte order of the record; a label added
// before it would shift both.
constexpr size_t kMaximumWidth = 2;
constexpr const char* kSizeLabels[] = {"Horizontal Points Per Em", "Vertical Points Per Em",
                                       "Horizontal Substituted Points Per Em",
                                       "VerticalSubstituted Points Per Em"};

// The records a table holds whole, up to its count.
uint32_t RecordCount(kolm::ByteView table) {
  uint32_t count = 0;
  if (!table.U32(4, count)) return 0;
  // The size test keeps the subtraction from wrapping below zero. A table of 100 bytes has room
  // for (100 - 8) / 28 = 3 records, so a count of 5 gives 3.
  uint32_t room = table.size() < kScaleHeaderSize ? 0 : (table.size() - kScaleHeaderSize) / kScaleRecordSize;
  return std::min(count, room);
}

std::string CountFault(uint32_t count, uint32_t held) {
  return Format("its count of %u sizes runs past the table's end (it holds %u)", count, held);
}

kolm::ByteView Record(kolm::ByteView table, uint32_t index) {
  kolm::ByteView record;
  // Callers stay below RecordCount, so this throws only if that rule is broken.
  if (!table.Sub(kScaleHeaderSize + size_t{kScaleRecordSize} * index, kScaleRecordSize, record)) {
    throw TKolmCompareTableFault(Format("size record %u lies outside the table", index));
  }
  return record;
}

class TEBSCTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  uint32_t GetClassCode() const override { return kEbscClassCode; }

  int32_t Compare() override {
    KmemHandle modifiedTable = GetTableHandle(), originalTable = GetOriginalTableHandle();
    PrepareToLock(modifiedTable);
    LockHandle(modifiedTable);
    PrepareToLock(originalTable);
    LockHandle(originalTable);
    kolm::ByteView modified = Bytes(modifiedTable), original = Bytes(originalTable);
    uint32_t modifiedVersion = 0, originalVersion = 0, modifiedSizes = 0, originalSizes = 0;
    // The registry hands this comparator only tables that hold the header.
    if (!modified.U32(0, modifiedVersion) || !original.U32(0, originalVersion) || !modified.U32(4, modifiedSizes) ||
        !original.U32(4, originalSizes)) {
      throw TKolmCompareTableFault(kHeaderTooShort);
    }
    if (modifiedVersion != originalVersion) {
      PutFixedField(0, Modified("Table version"), static_cast<int32_t>(modifiedVersion));
      PutFixedField(0, Original("Table version"), static_cast<int32_t>(originalVersion));
    }
    if (modifiedSizes != originalSizes) {
      PutULongField(0, Modified("Number of sizes"), static_cast<uint32_t>(modifiedSizes), false);
      PutULongField(0, Original("Number of sizes"), static_cast<uint32_t>(originalSizes), false);
    }
    uint32_t modifiedCount = RecordCount(modified), originalCount = RecordCount(original);
    // The header's own counts are compared above, while the loops below use the held ones. A
    // header that says 5 in a table with 3 whole records gives this note and leaves 3 records to
    // work with.
    if (modifiedCount < modifiedSizes) NoteFault(Side::kModified, CountFault(modifiedSizes, modifiedCount));
    if (originalCount < originalSizes) NoteFault(Side::kOriginal, CountFault(originalSizes, originalCount));
    uint32_t common = std::min(modifiedCount, originalCount);
    for (uint32_t index = 0; index < common; ++index) {
      kolm::ByteView now = Record(modified, index), before = Record(original, index);
      // Record returns exactly 28 bytes, so both views are long enough for the comparison.
      if (std::memcmp(now.data(), before.data(), kScaleRecordSize) == 0) continue;
      PutLongField(1, "Index", static_cast<int32_t>(index), false, true);
      PutText("\t##New value", true);
      PutScaleRecord(*this, 2, now);
      PutText("\t##Old value", true);
      PutScaleRecord(*this, 2, before);
    }
    // common equals at least one of the two counts, so at most one branch has records to print.
    if (modifiedCount > common) {
      PutText("\n###Additional sizes:", true);
      PutRest(modified, common, modifiedCount);
    } else if (originalCount > common) {
      PutText("\n###Deleted sizes:", true);
      PutRest(original, common, originalCount);
    }
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    return 0;
  }

 private:
  // to is exclusive; from is the common count, so the indexes carry on from the compared records.
  void PutRest(kolm::ByteView table, uint32_t from, uint32_t to) {
    for (uint32_t index = from; index < to; ++index) {
      PutLongField(1, "Index", static_cast<int32_t>(index), false, true);
      PutScaleRecord(*this, 2, Record(table, index));
    }
  }
};

// The third argument is the header size that Compare relies on for its two reads per table.
const ComparatorRegistration kRegistration({kolm::tag::EBSC}, MakeTwoTableComparator<TEBSCTableComparator>,
                                           kScaleHeaderSize);

}  // namespace

void PutScaleRecord(TTableDumper& out, int indent, kolm::ByteView record) {
  size_t offset = 0;
  // offset runs on through both directions and the sizes: horizontal bytes 0 to 11, vertical 12 to
  // 23, sizes 24 to 27. The vertical maximum width is thus byte 14.
  for (const char* direction : {"Horizontal ", "Vertical "}) {
    for (size_t field = 0; field < std::size(kLineMetricsLabels); ++field, ++offset) {
      uint8_t byte = 0;
      if (!record.U8(offset, byte)) return;
      std::string label = std::string(direction) + kLineMetricsLabels[field];
      if (field == kMaximumWidth) {
        out.PutUByteField(indent, label, byte, false);
      } else {
        // The cast restores the sign: 0xFE prints as -2 here, but as 254 for a maximum width.
        out.PutByteField(indent, label, static_cast<int8_t>(byte), false);
      }
    }
  }
  for (const char* label : kSizeLabels) {
    uint8_t byte = 0;
    if (!record.U8(offset++, byte)) return;
    out.PutUByteField(indent, label, byte, false);
  }
}

}  // namespace kolmcompare
