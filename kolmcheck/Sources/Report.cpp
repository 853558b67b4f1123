// The findings report and the report levels.
#include "Report.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "CheckSettings.h"
#include "ReportTexts.h"

namespace kolmcheck {
namespace {

// Turns message formats and their arguments into finding lines on the configured output, and keeps
// the switches that decide which levels appear. A report call tests its level first, then formats,
// then writes the line with the current prefix in front. That prefix is one string shared by the
// whole program, which nested scopes extend and put back. Lines written whatever the switches
// bypass both the level test and the prefix.
bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }

// The format with the flags that mean nothing to a string conversion ('#', '0') dropped from
// each %s, so that the C library meets only defined conversions.
std::string DefinedFormat(const char* format) {
  std::string out;
  for (const char* p = format; *p != '\0';) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    ++p;
    if (*p == '%') {
      out += "%%";
      ++p;
      continue;
    }
    std::string flags;
    while (*p != '\0' && IsFlag(*p)) flags += *p++;
    const char* rest = p;
    while (*p != '\0' && std::strchr("0123456789.*hlLqjzt", *p) != nullptr) ++p;
    if (*p == 's') {
      // "%0.4s" arrives here as flags "0" and rest ".4" and leaves as "%.4s"; "%02X" is no string
      // conversion, so it keeps its zero padding.
      std::string kept;
      for (char c : flags) {
        if (c != '#' && c != '0') kept += c;
      }
      flags = kept;
    }
    out += '%';
    out += flags;
    out.append(rest, p);
    // A format ending inside a conversion stops here without stepping over the terminator.
    if (*p != '\0') out += *p++;
  }
  return out;
}

std::string& CurrentPrefix() {
  static std::string prefix;
  return prefix;
}

// The level indexes the name table unchecked, so callers must pass LevelShown first, which refuses
// values outside the enum.
void WriteFinding(int level, const char* text) {
  std::fprintf(Output(), "    %s: %s%s\n", texts::kLevelNames[level], CurrentPrefix().c_str(), text);
}

}  // namespace

// The old prefix is moved out before the body joins it with the new part, so nested scopes add up:
// "a: " then "b: " gives "a: b: ".
FindingPrefix::FindingPrefix(std::string prefix) : previous_(std::move(CurrentPrefix())) {
  CurrentPrefix() = previous_ + prefix;
}

// Restoring is right only when scopes end in the reverse order of their creation.
FindingPrefix::~FindingPrefix() { CurrentPrefix() = std::move(previous_); }

bool LevelShown(int level) {
  const CheckSettings& settings = Settings();
  switch (level) {
    case kInformation: return settings.showInformation;
    case kNotice: return settings.showNotice;
    case kWarning: return settings.showWarning;
    case kError:
    case kInternalError: return settings.showError;
    default: return false;
  }
}

std::string FormatText(const char* format, va_list arguments) {
  // A format without '#' or '0' has no flag to drop and goes to the C library as it is; a line
  // that fits the buffer is formatted once.
  std::string defined;
  if (std::strpbrk(format, "#0") != nullptr) {
    defined = DefinedFormat(format);
    format = defined.c_str();
  }
  char buffer[512];
  va_list first;
  // Formatting uses up an argument list, so the first pass works on a copy and the original stays
  // fresh for a second pass.
  va_copy(first, arguments);
  int length = std::vsnprintf(buffer, sizeof buffer, format, first);
  va_end(first);
  if (length <= 0) return {};
  // 511 characters still fit beside the terminator; at 512 the text is formatted again into a
  // buffer of exact size.
  if (static_cast<size_t>(length) < sizeof buffer) return std::string(buffer, static_cast<size_t>(length));
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, arguments);
  return std::string(text.data(), static_cast<size_t>(length));
}

std::string FormatText(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // The va_list overload is a better match than the ellipsis, so this does not call itself.
  std::string text = FormatText(format, arguments);
  va_end(arguments);
  return text;
}

void ReportMessageV(int level, const char* format, va_list arguments) {
  if (!LevelShown(level)) return;
  WriteFinding(level, FormatText(format, arguments).c_str());
}

void ReportMessage(int level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ReportMessageV(level, format, arguments);
  va_end(arguments);
}

void ReportText(const char* text, uint32_t value, int level) {
  if (!LevelShown(level)) return;
  if (value == 0) {
    WriteFinding(level, text);
    return;
  }
  char number[16];
  std::snprintf(number, sizeof number, " 0x%08X", static_cast<unsigned>(value));
  WriteFinding(level, (std::string(text) + number).c_str());
}

void PrintTableStatus(const char* name, int code) {
  // Codes start at 1 and the status table at 0; this range test keeps the index below within 0 to
  // 5.
  if (code < kTestingRequired || code > kNotPresentRecommended) return;
  std::string text = std::string(" - ") + name + " - " + texts::kTableStatus[code - 1];
  ReportText(text.c_str(), 0, kInformation);
}

int SetReportLevels(int value, const char* letters) {
  if (letters[0] == '-') {
    WriteLine(texts::kNoReportOptions);
    return 1;
  }
  if (std::strlen(letters) > 4) return 1;
  CheckSettings& settings = Settings();
  // With value 0 everything is switched on and the letters switch off; otherwise only errors are
  // cleared and the letters switch on. So "w" with value 1 shows warnings but not errors, and
  // leaves notices and information as they were.
  if (value == 0) {
    settings.showError = settings.showWarning = settings.showNotice = settings.showInformation = true;
  } else {
    settings.showError = false;
  }
  const bool on = value != 0;
  bool anyLetter = false;
  for (const char* c = letters; *c != '\0'; ++c) {
    bool* flag = nullptr;
    switch (*c) {
      case 'e': flag = &settings.showError; break;
      case 'w': flag = &settings.showWarning; break;
      case 'n': flag = &settings.showNotice; break;
      case 'i': flag = &settings.showInformation; break;
      default: break;
    }
    if (flag != nullptr) {
      *flag = on;
      anyLetter = true;
    } else if (settings.verbose) {
      WriteFormatted(texts::kUnknownReportOption, *c);
    }
  }
  if (!anyLetter) {
    WriteLine(texts::kNoReportOptions);
    ResetReportLevels();
  }
  return 0;
}

void WriteLine(const char* text) {
  std::fputs(text, Output());
  std::fputc('\n', Output());
}

void WriteFormatted(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = FormatText(format, arguments);
  std::fwrite(text.data(), 1, text.size(), Output());
  va_end(arguments);
}

}  // namespace kolmcheck
