// Hexadecimal text for the framework and the tools alike: bytes as digit pairs, numbers with a
// least count of digits, and the value of a digit. Upper-case digits throughout.
#ifndef KOLM_HEX_H
#define KOLM_HEX_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace kolm::hex {

inline constexpr char kDigits[] = "0123456789ABCDEF";

// The two digits of every byte value, so that a dump writes a byte in one step.
struct DigitPairs {
  char pairs[256][2];
  constexpr DigitPairs() : pairs() {
    for (int i = 0; i < 256; ++i) {
      pairs[i][0] = kDigits[i >> 4];
      pairs[i][1] = kDigits[i & 0xF];
    }
  }
};
inline constexpr DigitPairs kDigitPairs;

// Writes each byte as two digits at out; returns the end.
inline char* PutBytes(const uint8_t* bytes, size_t count, char* out) {
  for (size_t i = 0; i < count; ++i, out += 2) std::memcpy(out, kDigitPairs.pairs[bytes[i]], 2);
  return out;
}

// Appends each byte as two digits.
inline void AppendBytes(const uint8_t* bytes, size_t count, std::string& out) {
  size_t at = out.size();
  out.resize(at + 2 * count);
  PutBytes(bytes, count, out.data() + at);
}

// Appends value with at least minDigits digits (as printf's "%0*X").
inline void AppendNumber(uint64_t value, int minDigits, std::string& out) {
  char digits[16];
  int count = 0;
  do {
    digits[count++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = count; i < minDigits; ++i) out.push_back('0');
  while (count > 0) out.push_back(digits[--count]);
}

inline std::string Number(uint64_t value, int minDigits) {
  std::string out;
  AppendNumber(value, minDigits, out);
  return out;
}

// The value of a hexadecimal digit in either case; -1 for any other character.
constexpr int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kolm::hex

#endif
