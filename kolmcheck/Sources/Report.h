// The findings report: five levels, the four switches that select them, the report operations
// every test calls and the status lines at the start and end of a table's test. Each finding is
// one line: four blanks, the level name, ": ", the message.
#ifndef KOLMCHECK_REPORT_H
#define KOLMCHECK_REPORT_H

#include <cstdarg>
#include <cstdint>
#include <string>

namespace kolmcheck {

enum ReportLevel : int {
  kInformation = 0,
  kNotice = 1,
  kWarning = 2,
  kError = 3,
  kInternalError = 4,  // shown with the Error switch; it has no letter of its own
};

// The codes of PrintTableStatus.
enum TableStatus : int {
  kTestingRequired = 1,
  kTestingOptional = 2,
  kTestComplete = 3,
  kNotPresent = 4,
  kRequiredNotPresent = 5,
  kNotPresentRecommended = 6,
};

// True when findings of the level are shown.
bool LevelShown(int level);

// The one formatter of message formats. The formats are the program's own message tables, with
// the C library's conversions; "%#s" and "%0.4s" print as "%s" and "%.4s" do. Text from a font is
// only ever an argument, never the format. The result is never cut.
std::string FormatText(const char* format, va_list arguments);
std::string FormatText(const char* format, ...);

// Formats and reports at the level; nothing is formatted when the level is off.
void ReportMessage(int level, const char* format, ...);
void ReportMessageV(int level, const char* format, va_list arguments);
// The text as it stands; a nonzero value follows as " 0x" and eight upper-case hex digits.
void ReportText(const char* text, uint32_t value, int level);
// " - name - " and the status text of the code, as an Information finding.
void PrintTableStatus(const char* name, int code);

// While it lives, the text of every finding begins with the prefix: the findings about a part
// that several records share are reported once, naming the part.
class FindingPrefix {
 public:
  explicit FindingPrefix(std::string prefix);
  ~FindingPrefix();
  FindingPrefix(const FindingPrefix&) = delete;
  FindingPrefix& operator=(const FindingPrefix&) = delete;

 private:
  std::string previous_;
};

// Sets the switches from the letters argument of a report option (value 1 for -r, 0 for -r!).
// Answers 0 when it consumed the argument, 1 when the argument is to be read on its own.
int SetReportLevels(int value, const char* letters);

// A line written whatever the switches (banners, complaints about arguments): the text and a
// newline, as the C library's line output writes it.
void WriteLine(const char* text);
// Formatted output whatever the switches; only the newlines the format holds.
void WriteFormatted(const char* format, ...);

}  // namespace kolmcheck

#endif
