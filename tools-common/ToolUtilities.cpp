// Small routines every command-line tool of the suite shares.
#include "ToolUtilities.h"

#include <cstdint>
#include <cstring>

const char* GetBaseName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

std::string GetDirectoryPart(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

char* FixedToDecimalString(KolmFixed value, char* buffer) {
  static char shared[32];
  char* out = buffer ? buffer : shared;
  char* p = out;
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *p++ = '-';
    magnitude = 0u - magnitude;  // unsigned, so the most negative value stays representable
  }
  char digits[8];
  int count = 0;
  uint32_t whole = magnitude >> 16;
  do {
    digits[count++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole != 0);
  while (count > 0) *p++ = digits[--count];
  *p++ = '.';
  uint32_t fraction = magnitude & 0xFFFF;
  do {
    fraction *= 10;
    *p++ = static_cast<char>('0' + (fraction >> 16));
    fraction &= 0xFFFF;
  } while (fraction != 0);
  *p = '\0';
  return out;
}

namespace {

// Length of the UTF-8 sequence that starts with lead, 1 for a stray byte.
size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::string SafeFileName(std::string_view name, size_t maxBytes) {
  std::string safe;
  size_t i = 0;
  while (i < name.size()) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    size_t length = c < 0x80 ? 1 : SequenceLength(c);
    if (i + length > name.size()) length = 1;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) length = 1;
    }
    if (safe.size() + length > maxBytes) break;
    if (c < 0x20 || c == 0x7F || c == '/' || (c >= 0x80 && length == 1)) {
      safe.push_back('_');
    } else {
      safe.append(name.substr(i, length));
    }
    i += length;
  }
  if (safe.empty()) return "_";
  if (safe[0] == '.') safe[0] = '_';
  return safe;
}
