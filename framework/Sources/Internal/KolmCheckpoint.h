// Internal: the status-block discipline every framework function follows. A source file names
// itself once with KOLM_SOURCE_FILE("Sources/GlyphoraAccess"); functions then record checkpoints
// and failures through the macros below.
#ifndef KOLM_CHECKPOINT_H
#define KOLM_CHECKPOINT_H

#include <string_view>

#include "KolmStatus.h"

#define KOLM_SOURCE_FILE(path) static constexpr const char kKolmSourceFile[] = path

namespace kolm {

// Records the location of the current step in the block (never its length byte).
void Checkpoint(USNBlock* usn, const char* sourceFile, int line);

// Sets code and extra text, records the location and reports in the given domain.
void Fail(USNBlock* usn, const char* sourceFile, int line, int32_t code,
          KolmFourCharCode domain = kKolmErrorDomain, int32_t count = kKolmErrorCount,
          std::string_view extraText = {});

// Reports a failure already in the block (a callee's) again in the framework's domain.
void Report(USNBlock* usn, KolmFourCharCode domain = kKolmErrorDomain,
            int32_t count = kKolmErrorCount);

// Copies text into a Str255 field, cut to 254 bytes, length byte first, NUL behind.
void SetStr255(KolmStr255 field, std::string_view text);
std::string_view Str255View(const KolmStr255 field);

// Hands a text to a caller's buffer of maxLength bytes: written whole with its NUL when its length
// in bytes is below maxLength (and a buffer is given), else not at all. Returns the length.
uint32_t DeliverText(std::string_view text, uint32_t maxLength, char* buffer);

// A status block cleared for clean-up work, so that the caller's first error survives.
struct ScratchUSN {
  USNBlock block;
  ScratchUSN() { ClearUSN(&block); }
  USNBlock* operator&() { return &block; }
};

}  // namespace kolm

#define KOLM_CHECKPOINT(usn) ::kolm::Checkpoint((usn), kKolmSourceFile, __LINE__)
#define KOLM_FAIL(usn, code) ::kolm::Fail((usn), kKolmSourceFile, __LINE__, (code))
#define KOLM_FAIL_EXTRA(usn, code, extra) \
  ::kolm::Fail((usn), kKolmSourceFile, __LINE__, (code), kKolmErrorDomain, kKolmErrorCount, (extra))
#define KOLM_FAIL_IN(usn, code, domain, count) \
  ::kolm::Fail((usn), kKolmSourceFile, __LINE__, (code), (domain), (count))
// True when the block already holds an error: the function stops at once.
#define KOLM_FAILED(usn) ((usn)->code != 0)

#endif
