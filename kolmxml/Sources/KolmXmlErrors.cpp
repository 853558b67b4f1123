// kolmxml's reporter and the translation of framework codes into the tool's codes.
#include "KolmXmlErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "LookupTables/LookupTables.h"
#include "ToolErrors.h"

namespace kolmxml {
namespace {

// Framework code ranges and the tool code each stands for; codes without a row become -12.
struct CodeRange {
  int32_t first;  // the range runs from first down to last
  int32_t last;
  ToolCode toolCode;
};

// Searched from the top, and the first matching row wins. A single code is written as a range with
// equal ends; a row whose first is below its last would never match.
constexpr CodeRange kFrameworkCodes[] = {
    {kErrInternal, kErrInternal, ToolCode::kInternal},
    {kErrNoMemory, kErrNoMemory, ToolCode::kNoMemory},
    {kErrFileSystem, kErrFileSystem, ToolCode::kFileIO},
    {kErrBadFOND, kErrBadFOND, ToolCode::kBadFOND},
    {kErrDamagedNameTable, kErrDamagedNameTable, ToolCode::kNameBadFormat},
    {kErrMissingResource, kErrMissingResource, ToolCode::kMissingResource},
    {kErrNonDigit, kErrFixedOutOfRange, ToolCode::kBadNumber},
    {kErrPostFormat3NoMap, kErrNoPostNoMap, ToolCode::kPostBadFormat},
    {kErrBadCmap, kErrBadCmap, ToolCode::kCmapIncorrect},
    {kErrGlyphCodeTooLarge, kErrGlyphCodeTooLarge, ToolCode::kGlyphTooLarge},
    {kErrTableBuilder, kErrTableBuilder, ToolCode::kTableBuilder},
    {kErrPostFormat1Index, kErrPostFormat1Index, ToolCode::kPostMissingName},
    {kErrNoTrueTypeInSuitcase, kErrNoTrueTypeInSuitcase, ToolCode::kNoTrueTypeInSuitcase},
    {kErrNameConversion, kErrNameConversion, ToolCode::kCannotConvertName},
    {kErrBadWideData, kErrBadWideData, ToolCode::kCmapSubtable},
    {kErrTempFolder, kErrTempFolder, ToolCode::kNoFolder},
    {kErrNotOurMemory, kErrNotOurMemory, ToolCode::kCorruptMemory},
    {kErrBadMirrorGlyph, kErrBadMirrorGlyph, ToolCode::kBadMirrorGlyph},
    {kErrMirrorPairTooFar, kErrMirrorPairTooFar, ToolCode::kMirrorPairTooFar},
    {kErrPost2MissingName, kErrPost4MissingName, ToolCode::kPostMissingName},
    {kErrNoSuchFont, kErrNoSuchFont, ToolCode::kNoSuchFont},
    {kErrWriteUnsupported, kErrWriteUnsupported, ToolCode::kWriteUnsupported},
    {kErrDuplicateGlyph, kErrDuplicateGlyph, ToolCode::kDuplicateGlyph},
    {kErrFileInfo, kErrFileInfo, ToolCode::kFileVandrelInfo},
    {kErrBadResourceFork, kErrBadResourceFork, ToolCode::kBadResourceFork},
    {kErrBadFileType, kErrBadFileType, ToolCode::kBadFileType},
    {kErrOpenResourceFork, kErrOpenResourceFork, ToolCode::kOpenResourceFork},
    {kErrAlreadyOpenForWriting, kErrAlreadyOpenForWriting, ToolCode::kAlreadyOpenForWriting},
    {kErrLocked, kErrLocked, ToolCode::kLocked},
};

}  // namespace

ToolCode MapFrameworkCode(FrameworkCode code) {
  int32_t value = static_cast<int32_t>(code);
  if (value == 0) return ToolCode::kNone;
  for (const CodeRange& range : kFrameworkCodes) {
    // The comparison looks reversed because the codes are negative: a row from -5 down to -8 takes
    // -6, as -6 <= -5 and -6 >= -8.
    if (value <= range.first && value >= range.last) return range.toolCode;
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
  // The translation has to come before the report, which looks the code up in the tool's own
  // table. Afterwards the block holds a tool code, so it must not go through this function a
  // second time.
  MapFrameworkStatus(usn);
  ReportError(usn);
  return true;
}

// Does not translate, so the block must already hold a tool code; for a code straight from the
// framework use FrameworkCallFailed.
bool ReportIfFailed(USNBlock* usn) {
  if (usn->code == 0) return false;
  ReportError(usn);
  return true;
}

}  // namespace kolmxml

namespace {

const kolm::tools::MessageTable& Messages() {
  // Built on the first call and shared by the held and the printed reports, so both use the same
  // texts and the same already-reported code.
  static const kolm::tools::MessageTable kMessages{
      "Errors", kolmxml::kMessageTexts, kolmxml::kMessageCount,
      static_cast<int32_t>(kolmxml::ToolCode::kAlreadyReported)};
  return kMessages;
}

// The held reports of the innermost DeferredReports, null when reports are printed.
thread_local std::string* gHeldReports = nullptr;

}  // namespace

namespace kolmxml {

// Remembers the holder that was active before, so holders can nest: lines go to the innermost one
// until it stops. The pointer is thread-local, so reports of other threads are not held.
DeferredReports::DeferredReports() : outer_(gHeldReports) { gHeldReports = &held_; }

std::string DeferredReports::Stop() {
  // The flag lets the destructor call Stop again without putting outer_ back over a holder
  // installed since. Nested holders have to stop innermost first, or the pointer would return to
  // the wrong one. Lines nobody took through Stop are lost with the object.
  if (holding_) gHeldReports = outer_;
  holding_ = false;
  return std::move(held_);
}

void PrintDiagnostic(std::string_view text) {
  if (gHeldReports != nullptr) {
    gHeldReports->append(text);
    return;
  }
  // A string_view need not end in a NUL, so the text is written by its length.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace kolmxml

// Completes the extra text first, then either adds the line to the active holder or lets
// ReportOnce print it. The write failure is filled in only when the block has no text of its own,
// so a more exact cause is kept.
void ReportError(USNBlock* usn) {
  // A failed write of the document says why, as the system gave it.
  if (usn != nullptr && usn->code == static_cast<int32_t>(kolmxml::ToolCode::kFileIO) &&
      kolmxml::ExtraText(usn).empty() && !OutputWriteFailure().empty()) {
    kolm::tools::SetExtraText(usn, "writing the document: " + OutputWriteFailure());
  }
  if (gHeldReports != nullptr && usn != nullptr) {
    // Keeps a failure that several callers pass on from being held more than once.
    if (usn->code == Messages().alreadyReported) return;
    gHeldReports->append(kolm::tools::ReportLine(usn, Messages(), gVerbose));
    // Marked as reported although nothing is printed yet, so callers go on just as they would
    // after a printed report.
    usn->code = Messages().alreadyReported;
    return;
  }
  kolm::tools::ReportOnce(usn, Messages(), gVerbose);
}

namespace {

// The generic message says nothing of the cause: the framework's own text for its code goes with
// it (before any detail the framework gave), or the code itself where the framework has no text.
void AddFrameworkCause(USNBlock* usn, int32_t frameworkCode) {
  // By now usn holds the tool code, so the framework's code goes into a separate block for the
  // text lookup, which leaves the location and detail in usn alone.
  USNBlock original;
  ClearUSN(&original);
  original.code = frameworkCode;
  char text[256];
  std::string cause = KolmErrorCodeToString(sizeof(text), text, &original) > 0
                          ? std::string(text)
                          : "framework code " + std::to_string(frameworkCode);
  std::string_view detail = kolmxml::ExtraText(usn);
  // The view is copied into cause before SetExtraText replaces the block's text. A code without a
  // framework text and with the detail "x" gives "framework code -9: x" for code -9.
  if (!detail.empty()) cause += ": " + std::string(detail);
  kolm::tools::SetExtraText(usn, cause);
}

}  // namespace

void MapFrameworkStatus(USNBlock* usn) {
  // Saved before the code is overwritten, because AddFrameworkCause still needs the original.
  const int32_t frameworkCode = usn->code;
  const kolmxml::ToolCode code =
      kolmxml::MapFrameworkCode(static_cast<kolmxml::FrameworkCode>(frameworkCode));
  usn->code = static_cast<int32_t>(code);
  // Codes with a row of their own have a specific message, so only the generic one gets the cause
  // added.
  if (code == kolmxml::ToolCode::kFrameworkProblem) AddFrameworkCause(usn, frameworkCode);
}

void MapLookupError(USNBlock* usn) {
  // There is no case for 0, which would fall into the default and become an error, so call this
  // only after a failed search.
  switch (usn->code) {
    case kLKTErrFTB:
    // This code and the one above stay in the block unchanged.
    case kLKTErrNoMemory:
      break;
    case kLKTErrEmpty:
      usn->code = static_cast<int32_t>(kolmxml::ToolCode::kLookupFormat);
      break;
    case kLKTErrBadFormat:
      usn->code = static_cast<int32_t>(kolmxml::ToolCode::kJustMalformed);
      break;
    default:
      usn->code = static_cast<int32_t>(kolmxml::ToolCode::kLookupEmpty);
      break;
  }
}
