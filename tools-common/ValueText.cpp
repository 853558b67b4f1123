// The strict readers of value texts: numbers, words, flag lists, hexadecimal runs.
#include "ValueText.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "KolmHex.h"

namespace kolm::values {
namespace {

constexpr size_t kShownTextBytes = 64;  // of a refused value, in its message

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char FoldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

// Takes an optional sign off the text; true when it was a minus.
bool TakeSign(std::string_view& text) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  bool negative = text.front() == '-';
  text.remove_prefix(1);
  return negative;
}

// Digits only, at least one; false on any other character or a value beyond limit.
bool ReadDigits(std::string_view digits, unsigned base, uint64_t limit, uint64_t& magnitude) {
  if (digits.empty()) return false;
  magnitude = 0;
  for (char c : digits) {
    int digit = base == 16 ? kolm::hex::DigitValue(c) : (IsDigit(c) ? c - '0' : -1);
    if (digit < 0) return false;
    if (magnitude > (limit - static_cast<uint64_t>(digit)) / base) return false;
    magnitude = magnitude * base + static_cast<uint64_t>(digit);
  }
  return true;
}

bool ReadDecimalInteger(std::string_view text, int64_t& value) {
  bool negative = TakeSign(text);
  uint64_t magnitude = 0;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (!ReadDigits(text, 10, kLimit, magnitude)) return false;
  if (!negative && magnitude == kLimit) return false;
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool ReadHexInteger(std::string_view text, int64_t& value) {
  static constexpr std::string_view kPrefixes[] = {"0x", "0X", "U+", "u+", "\\u", "\\U", "$"};
  for (std::string_view prefix : kPrefixes) {
    if (text.starts_with(prefix)) {
      text.remove_prefix(prefix.size());
      break;
    }
  }
  uint64_t magnitude = 0;
  if (!ReadDigits(text, 16, uint64_t{std::numeric_limits<int64_t>::max()}, magnitude)) return false;
  value = static_cast<int64_t>(magnitude);
  return true;
}

bool ReadScaled(std::string_view text, const NumberFormat& format, int64_t& value) {
  double number = 0;
  if (!ReadDecimal(text, number)) return false;
  const double exact = std::ldexp(number, format.fractionBits);
  double scaled = format.rounding == Rounding::kNearest ? std::round(exact) : std::trunc(exact);
  // The nearest value the field holds: a text less than one unit past an end of the range (a
  // hand-typed 1.99999 for a 2.14 field) reads as that end; farther out it is refused.
  const double minimum = static_cast<double>(format.minimum);
  const double maximum = static_cast<double>(format.maximum);
  if (scaled > maximum && exact < maximum + 1) scaled = maximum;
  if (scaled < minimum && exact > minimum - 1) scaled = minimum;
  // Beyond the range of any field: refused before the conversion could overflow.
  if (!(std::fabs(scaled) < 0x1p62)) return false;
  value = static_cast<int64_t>(scaled);
  return true;
}

// The shortest decimal text that reads back as the value.
std::string ShortestText(double value) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

}  // namespace

bool ReadNumber(std::string_view text, const NumberFormat& format, int64_t& value) {
  text = Trimmed(text);
  int64_t number = 0;
  bool read = false;
  switch (format.form) {
    case NumberForm::kDecimal: read = ReadDecimalInteger(text, number); break;
    case NumberForm::kHex: read = ReadHexInteger(text, number); break;
    case NumberForm::kFixed: read = ReadScaled(text, format, number); break;
  }
  if (!read || number < format.minimum || number > format.maximum) return false;
  value = number;
  return true;
}

bool ReadDecimal(std::string_view text, double& value) {
  text = Trimmed(text);
  std::string_view unsignedText = text;
  TakeSign(unsignedText);
  // Digits with an optional fraction: "12", "12.", "12.5", ".5"; nothing else (from_chars alone
  // would also take "inf", "nan" and exponents).
  size_t i = 0, digits = 0;
  for (; i < unsignedText.size() && IsDigit(unsignedText[i]); ++i) ++digits;
  if (i < unsignedText.size() && unsignedText[i] == '.') {
    for (++i; i < unsignedText.size() && IsDigit(unsignedText[i]); ++i) ++digits;
  }
  if (digits == 0 || i != unsignedText.size()) return false;
  // from_chars takes a minus but not a plus.
  std::string_view number = !text.empty() && text.front() == '+' ? unsignedText : text;
  double parsed = 0;
  auto [end, error] =
      std::from_chars(number.data(), number.data() + number.size(), parsed, std::chars_format::fixed);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(parsed)) {
    return false;
  }
  value = parsed;
  return true;
}

bool ReadReal(std::string_view text, double minimum, double maximum, double& value) {
  double number = 0;
  if (!ReadDecimal(text, number) || number < minimum || number > maximum) return false;
  value = number;
  return true;
}

std::string DescribeNumber(const NumberFormat& format) {
  switch (format.form) {
    case NumberForm::kDecimal:
      return "an integer from " + std::to_string(format.minimum) + " to " +
             std::to_string(format.maximum);
    case NumberForm::kHex:
      return "a hexadecimal number from " + kolm::hex::Number(uint64_t(format.minimum), 1) +
             " to " + kolm::hex::Number(uint64_t(format.maximum), 1);
    case NumberForm::kFixed:
      return DescribeReal(std::ldexp(double(format.minimum), -format.fractionBits),
                          std::ldexp(double(format.maximum), -format.fractionBits));
  }
  return {};
}

std::string DescribeReal(double minimum, double maximum) {
  return "a decimal number from " + ShortestText(minimum) + " to " + ShortestText(maximum);
}

std::optional<size_t> ReadWord(std::string_view text, std::span<const char* const> words) {
  text = Trimmed(text);
  for (size_t i = 0; i < words.size(); ++i) {
    if (SameWord(text, words[i])) return i;
  }
  return std::nullopt;
}

std::string DescribeWords(std::span<const char* const> words) {
  if (words.size() == 1) return words[0];
  if (words.size() == 2) return std::string(words[0]) + " or " + words[1];
  std::string text = "one of ";
  for (size_t i = 0; i < words.size(); ++i) {
    if (i != 0) text += ", ";
    text += words[i];
  }
  return text;
}

bool ReadFlagList(std::string_view text, std::span<const kolm::layout::BitName> names,
                  std::string_view zeroWord, uint32_t& word, std::string& unknown) {
  text = Trimmed(text);
  unknown.clear();
  if (!zeroWord.empty() && SameWord(text, zeroWord)) {
    word = 0;
    return true;
  }
  uint32_t bits = 0;
  while (true) {
    const size_t bar = text.find('|');
    const std::string_view name = Trimmed(text.substr(0, bar));
    const kolm::layout::BitName* found = nullptr;
    for (const kolm::layout::BitName& entry : names) {
      if (SameWord(name, entry.name)) found = &entry;
    }
    if (found == nullptr) {
      unknown = name;
      return false;
    }
    bits |= found->bit;
    if (bar == std::string_view::npos) break;
    text.remove_prefix(bar + 1);
  }
  word = bits;
  return true;
}

namespace {

// A name that ends in a number: its stem and the number (kBit11: "kBit", 11); false otherwise.
bool NumberedName(std::string_view name, std::string_view& stem, int& number) {
  size_t digits = name.size();
  while (digits > 0 && IsDigit(name[digits - 1])) --digits;
  if (digits == name.size() || digits == 0 || name.size() - digits > 4) return false;
  stem = name.substr(0, digits);
  number = std::stoi(std::string(name.substr(digits)));
  return true;
}

}  // namespace

std::string DescribeFlagList(std::span<const kolm::layout::BitName> names,
                             std::string_view zeroWord) {
  std::string text;
  if (!zeroWord.empty()) text = std::string(zeroWord) + ", or ";
  text += "names joined by | from ";
  // Three or more numbered names in a row are given as a range ("kBit11 to kBit15"), so that the
  // list stays short enough for a one-line report.
  for (size_t i = 0; i < names.size();) {
    size_t end = i + 1;
    std::string_view stem, nextStem;
    int number = 0, next = 0;
    if (NumberedName(names[i].name, stem, number)) {
      while (end < names.size() && NumberedName(names[end].name, nextStem, next) &&
             nextStem == stem && next == number + int(end - i)) {
        ++end;
      }
    }
    if (i != 0) text += ", ";
    text += names[i].name;
    if (end - i >= 3) {
      text += std::string(" to ") + names[end - 1].name;
    } else {
      end = i + 1;
    }
    i = end;
  }
  return text;
}

bool ReadTag(std::string_view text, uint32_t& tag) {
  if (text.size() != 4) return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < 0x20 || c > 0x7E) return false;
    value = value << 8 | static_cast<unsigned char>(c);
  }
  tag = value;
  return true;
}

std::string DescribeTag() { return "four characters of printable ASCII"; }

bool IsPrintableTag(uint32_t tag) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const uint32_t c = tag >> shift & 0xFF;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

std::string TagText(uint32_t tag) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text.push_back(static_cast<char>(tag >> shift & 0xFF));
  return text;
}

namespace {

// The value of each byte as a hexadecimal digit: 0-15, kHexBlank for blank and tab, kNotHex for
// anything else; one look-up per byte, for the runs of a whole 'glyf' table.
constexpr int8_t kHexBlank = -2, kNotHex = -1;
struct HexDigitTable {
  int8_t value[256];
  constexpr HexDigitTable() : value() {
    for (int c = 0; c < 256; ++c) value[c] = static_cast<int8_t>(kolm::hex::DigitValue(char(c)));
    value[' '] = value['\t'] = kHexBlank;
  }
};
constexpr HexDigitTable kHexDigitTable;

}  // namespace

HexRunFault ReadHexRun(std::string_view text, std::vector<uint8_t>& bytes) {
  const size_t start = bytes.size();
  // The bytes go through a small buffer appended a block at a time: room made beforehand would
  // be zero-filled only to be written again.
  constexpr size_t kBlock = 4096;
  uint8_t block[kBlock];
  size_t filled = 0;
  int high = -1;
  HexRunFault fault = HexRunFault::kNone;
  for (const char c : text) {
    const int value = kHexDigitTable.value[static_cast<unsigned char>(c)];
    if (value >= 0) {
      if (high < 0) {
        high = value;
      } else {
        block[filled++] = static_cast<uint8_t>(high << 4 | value);
        high = -1;
        if (filled == kBlock) {
          bytes.insert(bytes.end(), block, block + filled);
          filled = 0;
        }
      }
    } else if (value == kHexBlank) {
      if (high >= 0) {
        fault = HexRunFault::kBlankInPair;
        break;
      }
    } else {
      fault = HexRunFault::kNotADigit;
      break;
    }
  }
  if (fault == HexRunFault::kNone && high >= 0) fault = HexRunFault::kOddDigits;
  if (fault == HexRunFault::kNone) bytes.insert(bytes.end(), block, block + filled);
  else bytes.resize(start);
  return fault;
}

std::string DescribeHexRun() {
  return "pairs of hexadecimal digits, blanks allowed between pairs";
}

std::string ShortenedText(std::string_view text, size_t longest, size_t kept) {
  if (text.size() <= longest) return std::string(text);
  size_t cut = kept;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + std::string(kShortenedMark);
}

std::string RefusedValue(std::string_view where, std::string_view name, std::string_view text,
                         std::string_view allowed) {
  std::string refused;
  if (!where.empty()) refused = std::string(where) + " ";
  refused += std::string(name) + "=\"" + ShortenedText(text, kShownTextBytes, kShownTextBytes) + "\"";
  if (!allowed.empty()) refused += ": " + std::string(allowed);
  return refused;
}

}  // namespace kolm::values
