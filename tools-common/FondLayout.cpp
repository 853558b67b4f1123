/*
 * Derives table positions in a FOND resource, scales its 4.12 numbers and picks strings from its
 * lists. The functions share no state. The offset and bounding box tables are not located by a
 * stored field: their positions follow from the entry counts of the tables before them.
 */
#include "FondLayout.h"

namespace kolm::tools {

namespace {
constexpr size_t kWidthOffsetField = 16;
constexpr size_t kKerningOffsetField = 20;
constexpr size_t kStyleOffsetField = 24;
}  // namespace

FONDTableOffsets NewFONDTableOffsets(kolm::ByteView fond) {
  FONDTableOffsets offsets;
  // A field the resource is too short to hold reads as 0: no such table, no such entry.
  if (!fond.U32(kWidthOffsetField, offsets.widthTable)) offsets.widthTable = 0;
  if (!fond.U32(kKerningOffsetField, offsets.kerningTable)) offsets.kerningTable = 0;
  if (!fond.U32(kStyleOffsetField, offsets.styleMappingTable)) offsets.styleMappingTable = 0;
  int16_t fonts = 0;
  if (!fond.S16(kFONDAssociationTable, fonts)) fonts = 0;
  // The stored count is one less than the number of 6-byte entries, so 0 means one entry and an
  // end at 52 + 2 + 6 = 60.
  const int64_t associationEnd = int64_t(kFONDAssociationTable) + 2 + 6 * (int64_t(fonts) + 1);
  const bool noneBehind = offsets.widthTable == 0 && offsets.kerningTable == 0 && offsets.styleMappingTable == 0;
  const bool nothingBetween = associationEnd == offsets.widthTable || associationEnd == offsets.kerningTable ||
                              associationEnd == offsets.styleMappingTable;
  if (noneBehind || nothingBetween || associationEnd < 0) return offsets;
  offsets.offsetTable = uint32_t(associationEnd);
  int16_t entries = 0;
  if (!fond.S16(offsets.offsetTable, entries)) entries = 0;
  // This count is also one less than the entries: 6 is the count's 2 bytes plus one 4-byte entry.
  offsets.boundingBoxTable = uint32_t(int64_t(offsets.offsetTable) + 6 + 4 * int64_t(entries));
  return offsets;
}

int32_t ScaleOnePointValue(int32_t value, int32_t pointSize) {
  // For 0x0800 (one half) at 13 points the product is 0x68000, or 6.5, which rounds to 7; -6.5
  // gives -6.
  const int64_t product = (int64_t(value) << 4) * (int64_t(pointSize) << 16) >> 16;  // FixMul
  return int32_t((product + 0x8000) >> 16);  // arithmetic shift: the floor, so halves go up
}

std::optional<std::string> GetFONDString(kolm::ByteView list, uint32_t number) {
  uint16_t count = 0;
  if (number == 0 || !list.U16(0, count) || number > count) return std::nullopt;
  size_t at = 2;
  // Lengths vary, so each earlier string must be stepped over.
  for (uint32_t n = 1;; ++n) {
    uint8_t length = 0;
    if (!list.U8(at, length) || !list.Has(at + 1, length)) return std::nullopt;
    if (n == number) return std::string(reinterpret_cast<const char*>(list.data()) + at + 1, length);
    at += 1 + size_t(length);
  }
}

}  // namespace kolm::tools
