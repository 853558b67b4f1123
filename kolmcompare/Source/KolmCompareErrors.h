// kolmcompare's failure codes and messages, the translation of framework codes, the one-time
// report of a failed status block, and the exceptions comparators throw.
#ifndef KOLMCOMPARE_ERRORS_H
#define KOLMCOMPARE_ERRORS_H

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "Kolm.h"
#include "KolmCodes.h"

namespace kolmcompare {

enum ToolCode : int32_t {
  kNoError = 0,
#define KOLMCOMPARE_CODE(code, name, text) name = code,
#include "KolmCompareCodeList.h"
#undef KOLMCOMPARE_CODE
};

constexpr int32_t kMessageCount = 0
#define KOLMCOMPARE_CODE(code, name, text) +1
#include "KolmCompareCodeList.h"
#undef KOLMCOMPARE_CODE
    ;
constexpr int32_t kListedCodes[] = {
#define KOLMCOMPARE_CODE(code, name, text) code,
#include "KolmCompareCodeList.h"
#undef KOLMCOMPARE_CODE
};
static_assert(kolm::RunsWithoutGap(kListedCodes));
// Entry k - 1 is the English text of code -k; the last entry is "END OF LIST".
extern const char* const kMessageTexts[kMessageCount + 1];

// Replaces a failed framework code in the block by the tool's code: -1 and -2 stay, -3 becomes
// -4, -7 becomes -5, every other code -6. Never yields 0.
void MapFrameworkStatus(USNBlock* usn);

// Writes the report of a failed block once on standard error ("##### ERROR: " and the message,
// the detail text, the source location) and marks the block reported (-7). A block holding a
// code outside the table, or one already reported, is left as it is.
void ReportError(USNBlock* usn);

// To be called right after a framework call: a failure is translated and reported; true when
// the call failed.
bool FrameworkCallFailed(USNBlock* usn);

// The exceptions thrown inside comparators and their factory; the table-level comparison
// catches them by reference to the base.
class TKolmCompareException {
 public:
  TKolmCompareException() = default;
  TKolmCompareException(const TKolmCompareException&) = default;
  virtual ~TKolmCompareException() = default;
};

// A comparator built without the table it compares, or another needed object missing.
class TKolmCompareNULLException : public TKolmCompareException {};

// A platform call failed; carries the system's status.
class TKolmCompareOSException : public TKolmCompareException {
 public:
  explicit TKolmCompareOSException(int32_t error) : error_(error) {}
  TKolmCompareOSException(const TKolmCompareOSException&) = default;
  virtual int32_t GetError() const { return error_; }

 private:
  int32_t error_;
};

// A framework call failed; carries the framework's code.
class TKolmCompareKolmException : public TKolmCompareException {
 public:
  explicit TKolmCompareKolmException(int32_t error) : error_(error) {}
  TKolmCompareKolmException(const TKolmCompareKolmException&) = default;
  virtual int32_t GetError() const { return error_; }

 private:
  int32_t error_;
};

// A table that cannot be read: a count or offset that points outside it, or too few bytes for
// what it must hold. Carries what is wrong, in words.
class TKolmCompareTableFault : public TKolmCompareException {
 public:
  explicit TKolmCompareTableFault(std::string fault) : fault_(std::move(fault)) {}
  TKolmCompareTableFault(const TKolmCompareTableFault&) = default;
  virtual const std::string& GetFault() const { return fault_; }

 private:
  std::string fault_;
};

// What went wrong, in words, for an exception caught around one table: the framework's message
// for its code, the system status, or the table fault.
std::string FaultText(const TKolmCompareException& exception);

// Throws TKolmCompareKolmException when the block holds a failure.
inline void ThrowIfFailed(const USNBlock& usn) {
  if (usn.code != 0) throw TKolmCompareKolmException(usn.code);
}

// Runs a framework call with a scratch block and throws when it failed.
template <typename Call>
auto Checked(Call call) {
  USNBlock usn;
  ClearUSN(&usn);
  if constexpr (std::is_void_v<decltype(call(&usn))>) {
    call(&usn);
    ThrowIfFailed(usn);
  } else {
    auto result = call(&usn);
    ThrowIfFailed(usn);
    return result;
  }
}

}  // namespace kolmcompare

#endif
