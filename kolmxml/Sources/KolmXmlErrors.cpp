// kolmxml's reporter and the translation of framework codes into the tool's codes.
#include "KolmXmlErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "KolmXmlSettings.h"
#include "ToolErrors.h"

namespace kolmxml {
namespace {

// Framework code ranges and the tool code each stands for; codes without a row become -12.
struct CodeRange {
  int32_t first;  // the range runs from first down to last
  int32_t last;
  int32_t toolCode;
};

constexpr CodeRange kFrameworkCodes[] = {
    {-1, -1, -1},       {-2, -2, -2},       {-3, -3, -4},       {-5, -5, -19},
    {-6, -6, -18},      {-7, -7, -5},       {-8, -14, -17},     {-15, -17, -20},
    {-18, -18, -10},    {-22, -22, -21},    {-33, -33, -14},    {-37, -37, -113},
    {-38, -38, -15},    {-66, -66, -29},    {-77, -77, -64},    {-90, -90, -77},
    {-171, -171, -110}, {-179, -179, -97},  {-180, -180, -98},  {-182, -184, -113},
    {-185, -185, -149}, {-186, -186, -150}, {-187, -187, -151}, {-188, -188, -152},
    {-189, -189, -153}, {-190, -190, -154}, {-191, -191, -155}, {-192, -192, -156},
    {-193, -193, -157},
};

}  // namespace

ToolCode MapFrameworkCode(FrameworkCode code) {
  int32_t value = static_cast<int32_t>(code);
  if (value == 0) return ToolCode::kNone;
  for (const CodeRange& range : kFrameworkCodes) {
    if (value <= range.first && value >= range.last) return static_cast<ToolCode>(range.toolCode);
  }
  return ToolCode::kFrameworkProblem;
}

void SetSourceLocation(USNBlock* usn, const char* sourceFile, int line) {
  kolm::tools::SetSourceLocation(usn, sourceFile, line);
}

void SetToolError(USNBlock* usn, ToolCode code, const char* sourceFile, int line,
                  std::string_view extraText) {
  kolm::tools::SetError(usn, static_cast<int32_t>(code), sourceFile, line, extraText);
}

std::string_view ExtraText(const USNBlock* usn) { return kolm::tools::ExtraText(usn); }

bool FrameworkCallFailed(USNBlock* usn) {
  if (usn->code == 0) return false;
  MapFrameworkStatus(usn);
  ReportError(usn);
  return true;
}

bool ReportIfFailed(USNBlock* usn) {
  if (usn->code == 0) return false;
  ReportError(usn);
  return true;
}

}  // namespace kolmxml

void ReportError(USNBlock* usn) {
  static const kolm::tools::MessageTable kMessages{
      "Errors", kolmxml::kMessageTexts, kolmxml::kMessageCount,
      static_cast<int32_t>(kolmxml::ToolCode::kAlreadyReported)};
  kolm::tools::ReportOnce(usn, kMessages, gVerbose);
}

void MapFrameworkStatus(USNBlock* usn) {
  usn->code = static_cast<int32_t>(
      kolmxml::MapFrameworkCode(static_cast<kolmxml::FrameworkCode>(usn->code)));
}

void MapLookupError(USNBlock* usn) {
  switch (usn->code) {
    case -1:
    case -2:
      break;
    case -3:
      usn->code = static_cast<int32_t>(kolmxml::ToolCode::kLookupFormat);
      break;
    case -4:
      usn->code = static_cast<int32_t>(kolmxml::ToolCode::kJustMalformed);
      break;
    default:
      usn->code = static_cast<int32_t>(kolmxml::ToolCode::kLookupEmpty);
      break;
  }
}
