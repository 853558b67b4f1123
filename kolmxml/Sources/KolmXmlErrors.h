// kolmxml's failure codes, its message table, the reporter and the translation of framework codes.
#ifndef KOLMXML_ERRORS_H
#define KOLMXML_ERRORS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "Kolm.h"
#include "KolmCodes.h"

namespace kolmxml {

// A code of the tool's message table. Framework codes arrive as FrameworkCode and become a
// ToolCode only through MapFrameworkCode, so the two cannot be mixed up by accident.
enum class ToolCode : int32_t {
  kNone = 0,
#define KOLMXML_CODE(code, name, text) name = code,
#include "KolmXmlCodeList.h"
#undef KOLMXML_CODE
};

constexpr int32_t kMessageCount = 0
#define KOLMXML_CODE(code, name, text) +1
#include "KolmXmlCodeList.h"
#undef KOLMXML_CODE
    ;
constexpr int32_t kListedCodes[] = {
#define KOLMXML_CODE(code, name, text) code,
#include "KolmXmlCodeList.h"
#undef KOLMXML_CODE
};
static_assert(kolm::RunsWithoutGap(kListedCodes));
// Entry k - 1 is the English text of code -k.
extern const char* const kMessageTexts[kMessageCount];

// A code as a framework call left it in a status block.
enum class FrameworkCode : int32_t {};

// The tool code that stands for a framework code (0 stays 0).
ToolCode MapFrameworkCode(FrameworkCode code);

// Sets the block's code, its source location and (when given) its extra text.
void SetToolError(USNBlock* usn, ToolCode code, const char* sourceFile, int line,
                  std::string_view extraText = {});
// Records the current step's location in the block.
void SetSourceLocation(USNBlock* usn, const char* sourceFile, int line);
// The block's extra text.
std::string_view ExtraText(const USNBlock* usn);

// To be called right after a framework call: a failure is translated and reported; true when
// the call failed.
bool FrameworkCallFailed(USNBlock* usn);

// Reports the block's code (when it failed) and returns whether it failed.
bool ReportIfFailed(USNBlock* usn);

// Until Stop, ReportError holds its lines instead of printing them (the block is marked reported
// all the same). A streamed fuse reads its elements before it knows whether the document as a
// whole is sound, and reports their failures only where a walk of the whole document would
// have met them.
class DeferredReports {
 public:
  DeferredReports();
  ~DeferredReports() { Stop(); }
  DeferredReports(const DeferredReports&) = delete;
  DeferredReports& operator=(const DeferredReports&) = delete;
  // Reports are printed again from here on; the lines held so far.
  std::string Stop();

 private:
  std::string held_;
  std::string* outer_;
  bool holding_ = true;
};

// Writes a diagnostic line (a trace, a warning) on standard error, or holds it with the reports
// while a DeferredReports is active, so that it keeps its place among them.
void PrintDiagnostic(std::string_view text);

}  // namespace kolmxml

// Prints the message of the block's code once on standard error and leaves -13 behind.
void ReportError(USNBlock* usn);
// Translates a framework code in the block, in place, into a tool code.
void MapFrameworkStatus(USNBlock* usn);
// Translates a failure of the framework's lookup-table search into a tool code, in place.
void MapLookupError(USNBlock* usn);

#define KOLMXML_FAIL(usn, code) ::kolmxml::SetToolError((usn), (code), kSourceFile, __LINE__)
#define KOLMXML_FAIL_EXTRA(usn, code, extra) \
  ::kolmxml::SetToolError((usn), (code), kSourceFile, __LINE__, (extra))
#define KOLMXML_STEP(usn) ::kolmxml::SetSourceLocation((usn), kSourceFile, __LINE__)

#endif
