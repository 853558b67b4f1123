// kolminspect's failure codes, its message table, the reporter and the translation of framework
// and text-encoding codes into the tool's codes.
#ifndef KOLMINSPECT_ERRORS_H
#define KOLMINSPECT_ERRORS_H

#include <cstdint>

#include "Kolm.h"
#include "KolmCodes.h"

namespace kolminspect {

enum class ErrorCode : int32_t {
  kNone = 0,
#define KOLMINSPECT_CODE(code, name, text) name = code,
#include "KolmInspectCodeList.h"
#undef KOLMINSPECT_CODE
};

constexpr int32_t kMessageCount = 0
#define KOLMINSPECT_CODE(code, name, text) +1
#include "KolmInspectCodeList.h"
#undef KOLMINSPECT_CODE
    ;
constexpr int32_t kListedCodes[] = {
#define KOLMINSPECT_CODE(code, name, text) code,
#include "KolmInspectCodeList.h"
#undef KOLMINSPECT_CODE
};
static_assert(kolm::RunsWithoutGap(kListedCodes));

// Entry k - 1 is the English text of code -k; the entry after the last is "END OF LIST".
extern const char* const KolmInspectErrors[kMessageCount + 1];
// The string table that holds the translations, keyed by the English texts.
inline constexpr const char* kErrorStringTable = "KolmInspectErrors";

// Prints the message of the block's code once on the log and leaves -26 behind. Codes outside
// -1 to -39, -13 and -26 print nothing and stay as they are.
void ReportError(USNBlock* usn);
// ReportError for a code of another domain too (a generator's code passed on unmapped): such a
// code is printed with the framework's text for it, so that no failure passes without a message.
void ReportUnmappedError(USNBlock* usn);
// Replaces a (nonzero) framework code in the block by the tool's code.
void MapFrameworkStatus(USNBlock* usn);
// 0 for 0, else the operating-system failure code (-29).
int32_t MapTextEncodingStatus(int32_t status);

// Sets the block's code (no extra text, no source location change).
inline void SetError(USNBlock* usn, ErrorCode code) { usn->code = static_cast<int32_t>(code); }

}  // namespace kolminspect

#endif
