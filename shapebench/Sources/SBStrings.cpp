// Scalar values and their text forms as UTF-16.
#include "SBStrings.h"

namespace shapebench {

std::u16string stringFromUnicodeScalarValue(uint32_t value) {
  if (value <= 0xFFFF) return std::u16string(1, char16_t(value));
  return {char16_t(0xD800 + ((value - 0x10000) >> 10)), char16_t(0xDC00 + (value & 0x3FF))};
}

std::u16string stringFromUnicodeIdentifier(std::string_view text) {
  size_t at = 0;
  auto skip = [&](std::string_view any) {
    if (at < text.size() && any.find(text[at]) != std::string_view::npos) ++at;
  };
  skip("\\");
  skip("Uu");
  skip("+");
  skip("0");
  skip("x");
  uint32_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    uint32_t digit;
    if (c >= '0' && c <= '9') digit = uint32_t(c - '0');
    else if (c >= 'a' && c <= 'f') digit = uint32_t(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') digit = uint32_t(c - 'A' + 10);
    else break;
    // More digits than a scalar value holds keep the value from wrapping round to a small one.
    value = value > 0x10FFFF ? value : (value << 4) | digit;
  }
  return stringFromUnicodeScalarValue(value);
}

}  // namespace shapebench
