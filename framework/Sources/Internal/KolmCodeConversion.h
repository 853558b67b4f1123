// Internal: converters of a callee's code into a caller's error domain, written as a table of
// code pairs.
#ifndef KOLM_CODE_CONVERSION_H
#define KOLM_CODE_CONVERSION_H

#include <cstddef>
#include <cstdint>

#include "KolmStatus.h"

namespace kolm {

struct CodePair {
  int32_t from;
  int32_t to;
};

// For otherwise: a code the table does not name is left as it is.
constexpr int32_t kKeepOtherCodes = 0;

// Rewrites the block's code by the table, in place; a code the table does not name becomes
// otherwise. A block without an error is left alone.
template <size_t N>
void ConvertCode(USNBlock* usn, const CodePair (&pairs)[N], int32_t otherwise) {
  if (!usn || usn->code == 0) return;
  for (const CodePair& pair : pairs) {
    if (pair.from == usn->code) {
      usn->code = pair.to;
      return;
    }
  }
  if (otherwise != kKeepOtherCodes) usn->code = otherwise;
}

}  // namespace kolm

#endif
