// kolminspect's message table, its reporter and the translation of framework codes.
#include "KolmInspectErrors.h"

#include <cstring>
#include <string>
#include <string_view>

#include "KolmInspectSettings.h"
#include "PlatformStrings.h"
#include "ToolErrors.h"

namespace kolminspect {

// Built from the same list as ErrorCode, in list order, so a code and its text cannot drift apart;
// the header asserts that the codes run without a gap.
const char* const KolmInspectErrors[kMessageCount + 1] = {
#define KOLMINSPECT_CODE(code, name, text) text,
#include "KolmInspectCodeList.h"
#undef KOLMINSPECT_CODE
    "END OF LIST",
};

namespace {

struct CodeMapping {
  int32_t framework;
  ErrorCode tool;
};

// Framework codes with a tool code of their own; -1 and -2 mean the same in both lists, and
// every other framework code is a problem the framework reported (-12).
constexpr CodeMapping kFrameworkCodes[] = {
    {kErrInternal, ErrorCode::kInternal},
    {kErrNoMemory, ErrorCode::kNoMemory},
    {kErrFileSystem, ErrorCode::kFileIO},
    {kErrMissingResource, ErrorCode::kMissingResource},
    {kErrBadCmap, ErrorCode::kCmapIncorrect},
    {kErrTableBuilder, ErrorCode::kTableBuilder},
    {kErrNoTrueTypeInSuitcase, ErrorCode::kNoTrueTypeFonts},
    {kErrActionLineOutOfOrder, ErrorCode::kActionNumber},
    {kErrMarkNotYesOrNo, ErrorCode::kMarkNotYesOrNo},
    {kErrNotOurMemory, ErrorCode::kForeignMemory},
};

// Zero, positive codes and those below the list count as silent too, which keeps the table index
// in ReportError within bounds.
bool IsSilent(int32_t code) {
  return code < -kMessageCount || code > -1 || code == static_cast<int32_t>(ErrorCode::kSilent) ||
         code == static_cast<int32_t>(ErrorCode::kAlreadyReported);
}

}  // namespace

// Leaves kAlreadyReported behind, itself a silent code, so callers further up may report the same
// block again without a second message.
void ReportError(USNBlock* usn) {
  if (usn == nullptr || IsSilent(usn->code)) return;
  const char* text =
      kolm::platform::LocalizedString(kErrorStringTable, KolmInspectErrors[-usn->code - 1]);
  // A translation that begins with ')' asks for the failure to pass without a report.
  if (text[0] != ')') {
    std::string report = "##### ERROR: ";
    report += text;
    report += "\n";
    std::string_view extra = kolm::tools::ExtraText(usn);
    if (!extra.empty()) {
      report += "\t";
      report += extra;
      report += "\n";
    }
    // The length is bounded by the array, so a name that fills it without a terminator is not read
    // past its end.
    size_t sourceLength = strnlen(usn->sourceFile, sizeof(usn->sourceFile));
    if (sourceLength > 0) {
      report += "\tSource file ";
      report.append(usn->sourceFile, sourceLength);
      report += ", line " + std::to_string(usn->sourceLine) + "\n";
    }
    std::fputs(report.c_str(), gSettings.log);
  }
  // Also reached when the translation suppressed the message, so a suppressed failure counts as
  // reported.
  SetError(usn, ErrorCode::kAlreadyReported);
}

// Codes within the tool's range are read as the tool's own, silent ones included; the rest get the
// framework's text. The block must not be null here, unlike in ReportError.
void ReportUnmappedError(USNBlock* usn) {
  if (usn->code == 0 || (usn->code >= -kMessageCount && usn->code <= -1)) {
    ReportError(usn);
    return;
  }
  char text[1024] = {};
  KolmGenerateErrorText(text, sizeof text, usn);
  std::fprintf(gSettings.log, "##### ERROR: The Glyphora reported error %d\n\t%s\n", usn->code,
               text);
  SetError(usn, ErrorCode::kAlreadyReported);
}

// Call it once per failure: the result is a tool code, and a second pass would look that up as a
// framework code.
void MapFrameworkStatus(USNBlock* usn) {
  if (usn->code == 0) return;
  for (const CodeMapping& mapping : kFrameworkCodes) {
    if (usn->code == mapping.framework) {
      // Only the code is replaced, so the extra text and source location remain for ReportError to
      // print.
      SetError(usn, mapping.tool);
      return;
    }
  }
  SetError(usn, ErrorCode::kFrameworkProblem);
}

// The particular status is lost; callers can tell only success from failure.
int32_t MapTextEncodingStatus(int32_t status) {
  return status == 0 ? 0 : static_cast<int32_t>(ErrorCode::kOperatingSystem);
}

}  // namespace kolminspect
