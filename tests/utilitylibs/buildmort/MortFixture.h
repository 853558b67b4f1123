// A 'mort' builder context for tests, and reads of the table it built.
#ifndef BUILDMORT_MORT_FIXTURE_H
#define BUILDMORT_MORT_FIXTURE_H

#include <cstdint>
#include <vector>

#include "Kolm.h"
#include "TestSupport.h"

namespace mortfixture {

using Bytes = std::vector<uint8_t>;

class Builder {
 public:
  explicit Builder(uint16_t glyphCount = 400) { context = InitMorphTables(glyphCount, &usn); }
  ~Builder() { DisposeMorphTables(context, nullptr); }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  // Closes the table and copies it out.
  Bytes Table() {
    DumpMorphTable(context, &usn);
    KmemHandle table = GetMorphTable(context);
    USNBlock probe;
    ClearUSN(&probe);
    return Bytes(*table, *table + KmemGetHandleSize(table, &probe));
  }
  int32_t code() { return usn.usn.code; }

  KmemHandle context = nullptr;
  kolmtest::RecordingUSN usn;
};

inline uint16_t U16(const Bytes& b, size_t at) {
  return at + 2 <= b.size() ? uint16_t((b[at] << 8) | b[at + 1]) : 0xDEAD;
}
inline uint32_t U32(const Bytes& b, size_t at) {
  return (uint32_t(U16(b, at)) << 16) | U16(b, at + 2);
}

// Where the first chain's first subtable starts.
inline size_t FirstSubtable(const Bytes& mort) { return 8 + 12 + 12 * size_t(U16(mort, 16)); }

}  // namespace mortfixture

#endif
