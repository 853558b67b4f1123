// Reading and storing a field of a table by its description.
#include "Tables/KolmTableLayouts.h"

namespace kolm::layout {

bool Read(ByteView table, const Field& field, int64_t& value) {
  // On a short table, value is left untouched.
  if (!table.Has(field.offset, field.width)) return false;
  uint64_t bits = 0;
  for (size_t i = 0; i < field.width; ++i) bits = (bits << 8) | table.data()[field.offset + i];
  // Puts the field's top bit at bit 63 so that the signed right shift copies it down: a 2-byte
  // 0xFFFE shifts by 48 and returns as -2.
  const unsigned shift = 64 - 8 * field.width;
  value = field.isSigned ? static_cast<int64_t>(bits << shift) >> shift : static_cast<int64_t>(bits);
  return true;
}

void Store(uint8_t* record, const Field& field, int64_t value) {
  uint64_t bits = static_cast<uint64_t>(value);
  // Runs backwards because tables are big-endian: 0x1234 in two bytes stores 0x34 last, 0x12
  // before it.
  for (size_t i = field.width; i-- > 0;) {
    record[field.offset + i] = static_cast<uint8_t>(bits);
    bits >>= 8;
  }
}

}  // namespace kolm::layout
