// The mechanics of a tool's failures: a code with its source location and extra text in the
// status block, and the report that prints a failure once. Each tool keeps its own texts.
#ifndef KOLM_TOOLS_TOOL_ERRORS_H
#define KOLM_TOOLS_TOOL_ERRORS_H

#include <cstdint>
#include <string>
#include <string_view>

#include "KolmStatus.h"

namespace kolm::tools {

// A tool's messages: entry k - 1 is the English text of code -k, and the key of its translation
// in the named string table. alreadyReported is the code a report leaves behind.
struct MessageTable {
  const char* stringTable;
  const char* const* texts;
  int32_t count;
  int32_t alreadyReported;
};

// Records the current step's location in the block.
void SetSourceLocation(USNBlock* usn, const char* sourceFile, int line);
// Sets the block's code, its source location and (when given) its extra text.
void SetError(USNBlock* usn, int32_t code, const char* sourceFile, int line,
              std::string_view extraText = {});
// The block's extra text, and its replacement (code and location are left alone).
std::string_view ExtraText(const USNBlock* usn);
void SetExtraText(USNBlock* usn, std::string_view extraText);

// Prints "##### ERROR:  " and the message of the block's code, the extra text in parentheses and
// (when verbose) the source location, on standard error, and leaves the table's alreadyReported
// code behind, so that the failure is printed once. A code outside the table still gets a line.
void ReportOnce(USNBlock* usn, const MessageTable& table, bool verbose);
// The line ReportOnce prints for the block.
std::string ReportLine(const USNBlock* usn, const MessageTable& table, bool verbose);
// The report of the tools whose failures show their detail on lines of their own: "##### ERROR: "
// (one blank) and text; then, when the block has them, a tab and the extra text, and "\tSource
// file ", the file, ", line " and the line number; each line ends with a line feed.
std::string DetailedReport(const USNBlock* usn, std::string_view text);

// The command-line errors on standard error: "#### ERROR:  Unknown option: " and the letter as
// the user wrote it (getopt's optopt, never its '?'), and "#### ERROR:  Missing value for
// option: " and the letter, for an option string that starts with ':'.
void ReportUnknownOption(int letter);
void ReportMissingOptionValue(int letter);

}  // namespace kolm::tools

#endif
