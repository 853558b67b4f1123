// kolmcompare's reporter, the translation of framework codes and the words for caught exceptions.
#include "KolmCompareErrors.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "PlatformStrings.h"
#include "ToolErrors.h"

namespace kolmcompare {

// Overwrites the code in place, so it must run once, and only on a failure: 0 would take the
// default and become kFrameworkProblem, and a second pass would turn kFileIO (-4) into -6.
void MapFrameworkStatus(USNBlock* usn) {
  switch (usn->code) {
    case kErrInternal: usn->code = kInternal; break;
    case kErrNoMemory: usn->code = kNoMemory; break;
    case kErrFileSystem: usn->code = kFileIO; break;
    case kErrMissingResource: usn->code = kMissingResource; break;
    default: usn->code = kFrameworkProblem; break;
  }
}

void ReportError(USNBlock* usn) {
  int32_t code = usn->code;
  // Keeps the index into kMessageTexts in range; 0 and positive codes leave here too.
  if (code > -1 || code < -kMessageCount || code == kAlreadyReported) return;
  std::string report = "##### ERROR: ";
  // Code -k is entry k - 1: kFileIO (-4) reads entry 3.
  report += kolm::platform::LocalizedString("KolmCompareErrors", kMessageTexts[-code - 1]);
  report += "\n";
  std::string_view detail = kolm::tools::ExtraText(usn);
  if (!detail.empty()) {
    report += "\t";
    report += detail;
    report += "\n";
  }
  // The bounded length allows for a name that fills the array without a terminator.
  size_t sourceLength = strnlen(usn->sourceFile, sizeof(usn->sourceFile));
  if (sourceLength > 0) {
    report += "\tSource file ";
    report.append(usn->sourceFile, sourceLength);
    report += ", line " + std::to_string(usn->sourceLine) + "\n";
  }
  std::fputs(report.c_str(), stderr);
  // A later call with this block now returns at the first check.
  usn->code = kAlreadyReported;
}

bool FrameworkCallFailed(USNBlock* usn) {
  if (usn->code == 0) return false;
  // Must precede the report: an untranslated -3 would print the message of kTableIO.
  MapFrameworkStatus(usn);
  ReportError(usn);
  return true;
}

std::string FaultText(const TKolmCompareException& exception) {
  if (auto* fault = dynamic_cast<const TKolmCompareTableFault*>(&exception)) return fault->GetFault();
  if (auto* system = dynamic_cast<const TKolmCompareOSException*>(&exception)) {
    return "operating system status " + std::to_string(system->GetError());
  }
  if (auto* framework = dynamic_cast<const TKolmCompareKolmException*>(&exception)) {
    USNBlock usn;
    ClearUSN(&usn);
    usn.code = framework->GetError();
    // The first call, without a buffer, sizes the text with one spare byte; the second fills it
    // and its result trims it.
    std::string text(KolmErrorCodeToString(0, nullptr, &usn) + 1, '\0');
    text.resize(KolmErrorCodeToString(static_cast<uint32_t>(text.size()), text.data(), &usn));
    std::string code = "framework code " + std::to_string(usn.code);
    return text.empty() ? code : text + " (" + code + ")";
  }
  // Reached by TKolmCompareNULLException, which carries no detail.
  return "a table it needs is missing";
}

}  // namespace kolmcompare
