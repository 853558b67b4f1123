// The strict reader of numeric attribute texts.
#include "AttributeNumbers.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "KolmHex.h"

namespace kolmxml {
namespace {

constexpr size_t kShownTextBytes = 64;  // of a refused value, in its message

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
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

}  // namespace

NumberFormat FieldFormat(const kolm::layout::Field& field) {
  if (field.kind == kolm::layout::Kind::kFixed) return kFixedNumber;
  return IntegerFormat(field.width, field.isSigned,
                       field.kind == kolm::layout::Kind::kHex ? NumberForm::kHex
                                                              : NumberForm::kDecimal);
}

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

std::string RefusedAttributeText(std::string_view name, std::string_view text) {
  std::string shown(text);
  if (shown.size() > kShownTextBytes) {
    size_t cut = kShownTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    shown = shown.substr(0, cut) + "...";
  }
  return std::string(name) + "=\"" + shown + "\"";
}

}  // namespace kolmxml
