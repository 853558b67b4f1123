// The text tokenizer: whole-file reads with comment removal and continuation-line joining,
// cursor calls for tokens and lines, and the number converters.
#include "Parser/ParserCommon.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "KolmCheckpoint.h"
#include "KolmHex.h"
#include "KolmMath.h"
#include "PlatformFiles.h"

KOLM_SOURCE_FILE("UtilityLibs/Parser/ParserCommon");

#define PRS_FAIL(usn, code) KOLM_FAIL_IN((usn), (code), kPRSErrorDomain, kPRSErrorCount)
#define PRS_FAIL_EXTRA(usn, code, extra) \
  ::kolm::Fail((usn), kKolmSourceFile, __LINE__, (code), kPRSErrorDomain, kPRSErrorCount, (extra))

namespace {

constexpr size_t kMaxToken = kPRSTokenSize - 1;
constexpr int32_t kMaxFixedInteger = 32767;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool EndsToken(char c) { return c == '\0' || IsBlank(c) || IsLineEnd(c); }

int HexDigit(char c) { return kolm::hex::DigitValue(c); }

const char* SkipBlanks(const char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// ---- whole-file filters ----------------------------------------------------------------------

// Removes // and /* */ comments in place; a line comment keeps its line end, a block comment
// loses its line ends too. Returns the new length (the NUL not counted) and writes the NUL.
// lines, when given, moves along with the bytes it describes.
size_t FilterComments(char* text, size_t length, uint32_t* lines) {
  enum State { kNormal, kAfterSlash, kLineComment, kBlockComment, kBlockStar } state = kNormal;
  size_t out = 0;
  auto keep = [&](size_t from) {
    if (lines) lines[out] = lines[from];
    text[out++] = text[from];
  };
  for (size_t i = 0; i < length; ++i) {
    char c = text[i];
    switch (state) {
      case kNormal:
        if (c == '/') state = kAfterSlash;
        else keep(i);
        break;
      case kAfterSlash:
        if (c == '/') state = kLineComment;
        else if (c == '*') state = kBlockComment;
        else {
          keep(i - 1);
          keep(i);
          state = kNormal;
        }
        break;
      case kLineComment:
        if (IsLineEnd(c)) {
          keep(i);
          state = kNormal;
        }
        break;
      case kBlockComment:
        if (c == '*') state = kBlockStar;
        break;
      case kBlockStar:
        if (c == '/') state = kNormal;
        else if (c != '*') state = kBlockComment;
        break;
    }
  }
  text[out] = '\0';
  return out;
}

// The length of the line end at i: 2 for CR LF, 1 for a lone CR or LF, 0 for none.
size_t LineEndAt(const char* text, size_t i, size_t length) {
  if (i >= length || !IsLineEnd(text[i])) return 0;
  return (text[i] == '\r' && i + 1 < length && text[i + 1] == '\n') ? 2 : 1;
}

// Joins a line that begins with '+' to the line before it: the line end, the '+' and the blanks
// and tabs behind it become one blank. LF, CR LF and CR all end lines. A line end that is not
// followed by '+' is kept, and so is the one right behind it: an empty line breaks the join.
// In place; writes the NUL.
size_t FuseLongLines(char* text, size_t length, uint32_t* lines) {
  size_t out = 0;
  size_t i = 0;
  auto copy = [&](size_t from, size_t count) {
    for (size_t k = 0; k < count; ++k) {
      if (lines) lines[out] = lines[from + k];
      text[out++] = text[from + k];
    }
  };
  while (i < length) {
    size_t endLength = LineEndAt(text, i, length);
    if (endLength == 0) {
      copy(i++, 1);
      continue;
    }
    size_t next = i + endLength;
    if (next >= length) break;  // a line end at the very end of the data is dropped
    if (text[next] == '+') {
      ++next;
      while (next < length && IsBlank(text[next])) ++next;
      if (lines) lines[out] = lines[i];
      text[out++] = ' ';
      i = next;
      continue;
    }
    copy(i, endLength);
    size_t following = LineEndAt(text, next, length);
    copy(next, following ? following : 1);
    i = next + (following ? following : 1);
  }
  text[out] = '\0';
  return out;
}

// ---- cursor helpers -----------------------------------------------------------------------

// Passes blanks and tabs (and line ends when asked), then stops at a line comment's end.
char* Skip(char* p, bool lineEnds) {
  while (IsBlank(*p) || (lineEnds && IsLineEnd(*p))) ++p;
  if (p[0] == '/' && p[1] == '/')
    while (*p && !IsLineEnd(*p)) ++p;
  return p;
}

bool IsFillerLine(const char* begin, const char* end) {
  for (const char* p = begin; p < end; ++p)
    if (!IsBlank(*p) && *p != '-') return false;
  return true;
}

char* NewText(const char* begin, size_t length, USNBlock* usn) {
  kolm::ScratchUSN scratch;
  auto* copy = reinterpret_cast<char*>(KmemNewPtr(uint32_t(length + 1), &scratch));
  if (!copy) {
    PRS_FAIL(usn, kPRSErrNoMemory);
    return nullptr;
  }
  if (length) std::memcpy(copy, begin, length);
  copy[length] = '\0';
  return copy;
}

void FreeText(char* text) {
  kolm::ScratchUSN scratch;
  KmemDisposePtr(text, &scratch);
}

// Decimal digits with saturation at limit + 1, so that no text can overflow the arithmetic.
uint64_t DecimalValue(std::string_view digits, uint64_t limit) {
  uint64_t value = 0;
  for (char c : digits) {
    value = value * 10 + uint64_t(c - '0');
    if (value > limit) return limit + 1;
  }
  return value;
}

bool AllDigits(std::string_view text) {
  for (char c : text)
    if (!IsDigit(c)) return false;
  return true;
}

// The digits part behind an optional "$" or "0x" prefix (and "U+" / "u+" for Unicode).
std::string_view HexDigits(const char* text, bool unicodePrefix) {
  std::string_view s(text);
  if (s.size() >= 2 && s[0] == '$') return s.substr(1);
  if (s.size() >= 3 && s[0] == '0' && s[1] == 'x') return s.substr(2);
  if (unicodePrefix && s.size() >= 3 && (s[0] == 'U' || s[0] == 'u') && s[1] == '+') return s.substr(2);
  return s;
}

bool AllHex(std::string_view digits) {
  for (char c : digits)
    if (HexDigit(c) < 0) return false;
  return true;
}

}  // namespace

extern "C" {

char* PRSReadFileIntoBuffer(const KolmFSSpec* file, uint8_t filterComments, uint8_t fuseLines,
                            USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  int fd = file ? open(file->path, O_RDONLY | O_CLOEXEC) : -1;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) >= UINT32_MAX) {
    if (fd >= 0) close(fd);
    PRS_FAIL(usn, kPRSErrFile);
    return nullptr;
  }
  size_t length = size_t(st.st_size);
  kolm::ScratchUSN scratch;
  auto* text = reinterpret_cast<char*>(KmemNewPtr(uint32_t(length + 1), &scratch));
  if (!text) {
    close(fd);
    PRS_FAIL(usn, kPRSErrNoMemory);
    return nullptr;
  }
  bool read = kolm::platform::ReadExact(fd, text, length);
  close(fd);
  if (!read) {
    FreeText(text);
    PRS_FAIL(usn, kPRSErrFile);
    return nullptr;
  }
  text[length] = '\0';
  PRSFilterText(text, length, filterComments, fuseLines, nullptr);
  return text;
}

size_t PRSFilterText(char* text, size_t length, uint8_t filterComments, uint8_t fuseLines,
                     uint32_t* lines) {
  if (filterComments) length = FilterComments(text, length, lines);
  if (fuseLines) length = FuseLongLines(text, length, lines);
  return length;
}

void PRSGetToken(char** cursor, char* token, uint8_t foldCase, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  char* p = Skip(*cursor, true);
  size_t n = 0;
  for (; !EndsToken(*p); ++p, ++n) {
    if (n == kMaxToken) {
      token[0] = '\0';
      *cursor = p;
      PRS_FAIL(usn, kPRSErrTokenTooLong);
      return;
    }
    char c = *p;
    token[n] = (foldCase && c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  token[n] = '\0';
  *cursor = p;
}

void PRSGetCheckToken(char** cursor, char* token, uint8_t foldCase, const char* expected,
                      USNBlock* usn) {
  PRSGetToken(cursor, token, foldCase, usn);
  if (KOLM_FAILED(usn)) return;
  if (std::strncmp(token, expected, std::strlen(expected)) != 0)
    PRS_FAIL_EXTRA(usn, kPRSErrUnexpectedToken, token);
}

uint8_t PRSCheckMatchString(char** cursor, const char* expected, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  char* p = Skip(*cursor, true);
  size_t n = std::strlen(expected);
  if (std::strncmp(p, expected, n) == 0) {
    *cursor = p + n;
    return 1;
  }
  *cursor = p;
  return 0;
}

char* PRSGetALine(char** cursor, uint8_t endAllowed, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  char* p = *cursor;
  while (true) {
    while (IsLineEnd(*p)) ++p;
    if (*p == '\0') {
      *cursor = p;
      if (!endAllowed) PRS_FAIL(usn, kPRSErrUnexpectedEnd);
      return nullptr;
    }
    char* end = p;
    while (*end && !IsLineEnd(*end)) ++end;
    if (IsFillerLine(p, end)) {
      p = end;
      continue;
    }
    char* line = NewText(p, size_t(end - p), usn);
    if (!line) {
      *cursor = p;
      return nullptr;
    }
    *cursor = IsLineEnd(*end) ? end + 1 : end;
    return line;
  }
}

char* PRSGetALongLine(char** cursor, uint8_t endAllowed, USNBlock* usn) {
  char* line = PRSGetALine(cursor, endAllowed, usn);
  if (!line) return nullptr;
  std::string joined;
  bool extended = false;
  while (true) {
    char* remembered = *cursor;
    char* next = PRSGetALine(cursor, endAllowed, usn);
    if (KOLM_FAILED(usn)) {
      FreeText(line);
      return nullptr;
    }
    if (!next || next[0] != '+') {
      if (next) FreeText(next);
      *cursor = remembered;
      break;
    }
    try {
      if (!extended) joined = line;
      joined += next + 1;
    } catch (const std::bad_alloc&) {
      FreeText(next);
      FreeText(line);
      PRS_FAIL(usn, kPRSErrNoMemory);
      return nullptr;
    }
    extended = true;
    FreeText(next);
  }
  if (!extended) return line;
  FreeText(line);
  return NewText(joined.data(), joined.size(), usn);
}

char* PRSGetATrimmedLine(char** cursor, uint8_t endAllowed, USNBlock* usn) {
  char* line = PRSGetALine(cursor, endAllowed, usn);
  if (!line) return nullptr;
  size_t n = std::strlen(line);
  while (n > 0 && IsBlank(line[n - 1])) --n;
  line[n] = '\0';
  return line;
}

void PRSGetRestOfLine(const char* text, char* buffer, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  const char* p = SkipBlanks(text);
  size_t n = std::strlen(p);
  if (n > kMaxToken) {
    buffer[0] = '\0';
    PRS_FAIL(usn, kPRSErrRestTooLong);
    return;
  }
  while (n > 0 && IsBlank(p[n - 1])) --n;
  std::memcpy(buffer, p, n);
  buffer[n] = '\0';
}

int32_t PRSConvertNumber(const char* text, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::string_view digits(SkipBlanks(text));
  uint64_t value = DecimalValue(digits, INT32_MAX);
  // A value beyond 32 bits is refused rather than handed on wrapped.
  if (!AllDigits(digits) || value > INT32_MAX) {
    PRS_FAIL_EXTRA(usn, kPRSErrNotDigit, digits);
    return 0;
  }
  return int32_t(value);
}

int32_t PRSConvertSignedNumber(const char* text, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::string_view rest(SkipBlanks(text));
  bool negative = !rest.empty() && rest[0] == '-';
  std::string_view digits = negative ? rest.substr(1) : rest;
  uint64_t limit = negative ? uint64_t(INT32_MAX) + 1 : uint64_t(INT32_MAX);
  uint64_t value = DecimalValue(digits, limit);
  if (!AllDigits(digits) || (negative && digits.empty()) || value > limit) {
    PRS_FAIL_EXTRA(usn, kPRSErrNotDigit, rest);
    return 0;
  }
  return negative ? int32_t(-int64_t(value)) : int32_t(value);
}

uint32_t PRSConvertHexNumber(const char* text, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::string_view digits = HexDigits(SkipBlanks(text), false);
  // More than 8 digits cannot be held in 32 bits; they are refused rather than wrapped.
  if (!AllHex(digits) || digits.size() > 8) {
    PRS_FAIL_EXTRA(usn, kPRSErrNotDigit, digits);
    return 0;
  }
  uint32_t value = 0;
  for (char c : digits) value = value * 16 + uint32_t(HexDigit(c));
  return value;
}

uint16_t PRSConvertUnicode(const char* text, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0xFFFF;
  KOLM_CHECKPOINT(usn);
  std::string_view digits = HexDigits(SkipBlanks(text), true);
  if (!AllHex(digits)) {
    PRS_FAIL_EXTRA(usn, kPRSErrNotUnicode, digits);
    return 0xFFFF;
  }
  uint32_t value = 0;
  for (char c : digits) {
    value = value * 16 + uint32_t(HexDigit(c));
    if (value >= 0x10000) {
      PRS_FAIL(usn, kPRSErrUnicodeTooLarge);
      return 0xFFFF;
    }
  }
  return uint16_t(value);
}

KolmFixed PRSConvertFixed(const char* text, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::string_view rest(SkipBlanks(text));
  bool negative = !rest.empty() && rest[0] == '-';
  if (negative) rest.remove_prefix(1);
  size_t dot = rest.find('.');
  std::string_view integer = rest.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  // A second '.' makes no number either.
  if (!AllDigits(integer) || !AllDigits(fraction)) {
    PRS_FAIL_EXTRA(usn, kPRSErrNotFixed, rest);
    return 0;
  }
  // -32768 is the one value whose integer part exceeds 32767 and still fits 16.16.
  uint64_t limit = negative ? uint64_t(kMaxFixedInteger) + 1 : uint64_t(kMaxFixedInteger);
  uint64_t whole = DecimalValue(integer, limit);
  if (whole > limit) {
    PRS_FAIL(usn, kPRSErrFixedTooLarge);
    return 0;
  }
  // The fraction as one decimal number, turned into 1/65536ths once and rounded to the nearest:
  // rounding each digit's share on its own would lose up to one unit per digit ("1.25" would
  // come out as 0x13FFF).
  uint64_t digits = 0;
  uint64_t power = 1;
  for (size_t k = 0; k < fraction.size() && k < 9; ++k) {
    digits = digits * 10 + uint64_t(fraction[k] - '0');
    power *= 10;
  }
  uint64_t share = (digits * 65536 + power / 2) / power;
  uint64_t magnitude = (whole << 16) + share;
  // A fraction that rounds up past the largest value is that value, not an overflow.
  const uint64_t largest = negative ? uint64_t(0x80000000) : uint64_t(INT32_MAX);
  if (whole <= kMaxFixedInteger && magnitude > largest) magnitude = largest;
  if (magnitude > largest) {
    PRS_FAIL(usn, kPRSErrFixedTooLarge);
    return 0;
  }
  return negative ? KolmFixed(-int64_t(magnitude)) : KolmFixed(magnitude);
}

}  // extern "C"
