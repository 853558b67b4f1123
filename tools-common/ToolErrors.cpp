// The mechanics of a tool's failures: recording them in the status block and reporting them once.
#include "ToolErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "PlatformStrings.h"
#include "ValueText.h"

namespace kolm::tools {

namespace {

// A text longer than the field holds is cut between characters and ends in "...", so that a
// report never passes off a cut text as whole.
void CopyToStr255(KolmStr255 field, std::string_view text) {
  // The field holds a length byte, the text and a closing zero. With 254 bytes of text the zero
  // falls on index 255, and the length still fits its byte.
  constexpr size_t kRoom = 254;
  // The shortened text is a separate string made before the field is written, so the text passed
  // in may be a view of this same field.
  const std::string shown =
      kolm::values::ShortenedText(text, kRoom, kRoom - kolm::values::kShortenedMark.size());
  const size_t length = shown.size();
  field[0] = static_cast<unsigned char>(length);
  if (length > 0) std::memcpy(field + 1, shown.data(), length);
  field[length + 1] = 0;
}

}  // namespace

void SetSourceLocation(USNBlock* usn, const char* sourceFile, int line) {
  // A longer name is cut at its end, leaving one byte for the closing zero.
  size_t length = std::min<size_t>(std::strlen(sourceFile), sizeof(usn->sourceFile) - 1);
  std::memcpy(usn->sourceFile, sourceFile, length);
  usn->sourceFile[length] = '\0';
  usn->sourceFileLength = static_cast<uint8_t>(length);
  usn->sourceLine = line;
}

void SetError(USNBlock* usn, int32_t code, const char* sourceFile, int line,
              std::string_view extraText) {
  usn->code = code;
  SetSourceLocation(usn, sourceFile, line);
  // The text is copied even when empty, so that an earlier error's detail does not stay beside the
  // new code.
  CopyToStr255(usn->extraText, extraText);
}

std::string_view ExtraText(const USNBlock* usn) {
  // The view leads into the block and follows its length byte; it must not be used after the extra
  // text is set again.
  return std::string_view(reinterpret_cast<const char*>(usn->extraText + 1), usn->extraText[0]);
}

void SetExtraText(USNBlock* usn, std::string_view extraText) { CopyToStr255(usn->extraText, extraText); }

std::string ReportLine(const USNBlock* usn, const MessageTable& table, bool verbose) {
  int32_t code = usn->code;
  std::string line = "##### ERROR:  ";
  // Code -1 takes entry 0 and code -count the last entry. With a count of 12, -12 takes entry 11,
  // while 0, -13 and positive codes fall to the unknown line.
  if (code <= -1 && code >= -table.count) {
    line += kolm::platform::LocalizedString(table.stringTable, table.texts[-code - 1]);
  } else {
    line += "Unknown error " + std::to_string(code) + ".";
  }
  std::string_view extra = ExtraText(usn);
  if (!extra.empty()) {
    line += " (";
    line += extra;
    line += ")";
  }
  // The search for the end stops at the field's size, so a name without a closing zero is not read
  // past the field.
  size_t sourceLength = strnlen(usn->sourceFile, sizeof(usn->sourceFile));
  if (verbose && sourceLength > 0) {
    line += ", file ";
    line.append(usn->sourceFile, sourceLength);
    line += ", line " + std::to_string(usn->sourceLine);
  }
  line += "\n";
  return line;
}

std::string DetailedReport(const USNBlock* usn, std::string_view text) {
  std::string report = "##### ERROR: ";
  report.append(text).append("\n");
  if (const std::string_view extra = ExtraText(usn); !extra.empty()) {
    report.append("\t").append(extra).append("\n");
  }
  const size_t sourceLength = strnlen(usn->sourceFile, sizeof(usn->sourceFile));
  if (sourceLength > 0) {
    report.append("\tSource file ").append(usn->sourceFile, sourceLength);
    report.append(", line ").append(std::to_string(usn->sourceLine)).append("\n");
  }
  return report;
}

void ReportOnce(USNBlock* usn, const MessageTable& table, bool verbose) {
  if (usn == nullptr) return;
  // This code marks a failure already printed, so callers at several levels can report the same
  // block and one line appears.
  if (usn->code == table.alreadyReported) return;
  std::fputs(ReportLine(usn, table, verbose).c_str(), stderr);
  usn->code = table.alreadyReported;
}

void ReportUnknownOption(int letter) {
  std::fprintf(stderr, "#### ERROR:  Unknown option: %c\n", letter);
}

void ReportMissingOptionValue(int letter) {
  std::fprintf(stderr, "#### ERROR:  Missing value for option: %c\n", letter);
}

}  // namespace kolm::tools
