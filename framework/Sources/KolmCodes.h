// Internal: the framework's codes by name, from the code list.
#ifndef KOLM_CODES_H
#define KOLM_CODES_H

#include <cstddef>
#include <cstdint>

#include "KolmStatus.h"

enum KolmCode : int32_t {
  kErrNone = 0,
#define KOLM_CODE(code, name, key) name = code,
#include "KolmCodeList.h"
#undef KOLM_CODE
};

namespace kolm {
// The list runs from -1 down without a gap, so that a code's key sits at index -code - 1.
constexpr int32_t kCodeListCount = 0
#define KOLM_CODE(code, name, key) +1
#include "KolmCodeList.h"
#undef KOLM_CODE
    ;
constexpr int32_t kListedCodes[] = {
#define KOLM_CODE(code, name, key) code,
#include "KolmCodeList.h"
#undef KOLM_CODE
};
// True when a code list runs -1, -2, ... without a gap (every program's list must, so that code -k
// has entry k - 1 of its message table).
template <size_t kCount>
constexpr bool RunsWithoutGap(const int32_t (&codes)[kCount]) {
  for (size_t i = 0; i < kCount; ++i) {
    if (codes[i] != -static_cast<int32_t>(i + 1)) return false;
  }
  return true;
}
static_assert(kCodeListCount == kKolmErrorCount && RunsWithoutGap(kListedCodes));
}  // namespace kolm

#endif
