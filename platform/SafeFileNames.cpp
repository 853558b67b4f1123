// File names made from untrusted text.
#include "SafeFileNames.h"

namespace kolm::platform {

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

}  // namespace kolm::platform
