// Text-encoding conversion through iconv (one cached converter per direction, ASCII text passed
// through without one), and through generated tables for the single-byte Macintosh encodings
// glibc does not carry.
#include "TextEncodings.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "MacEncodingTables.h"

namespace kolm::platform {

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char kMachineUTF16[] = "UTF-16LE";
#else
constexpr const char kMachineUTF16[] = "UTF-16BE";
#endif

// Macintosh text-encoding base -> the glibc name of the encoding. A script's default encoding
// has the script's code as its base.
struct IconvEncoding {
  uint32_t encoding;
  const char* name;
};
constexpr IconvEncoding kIconvEncodings[] = {
    {1, "SHIFT_JIS"},   {2, "BIG5"},
    {3, "EUC-KR"},      {7, "MAC-CYRILLIC"}, {25, "EUC-CN"},
    {29, "MAC-CENTRALEUROPE"}, {152, "MAC-UK"},
};

// The highest script code; encodings beyond it are variants no script has as its default.
constexpr uint32_t kLastScript = 32;

const char* IconvNameForEncoding(uint32_t encoding) {
  for (const auto& entry : kIconvEncodings)
    if (entry.encoding == encoding) return entry.name;
  return nullptr;
}

const char16_t* ByteTableForEncoding(uint32_t encoding) {
  for (size_t i = 0; i < kMacByteTableCount; ++i)
    if (kMacByteTables[i].encoding == encoding) return kMacByteTables[i].units;
  return nullptr;
}

const char* IconvNameForScript(uint32_t script) {
  return script <= kLastScript ? IconvNameForEncoding(script) : nullptr;
}

const char16_t* ByteTableForScript(uint32_t script) {
  return script <= kLastScript ? ByteTableForEncoding(script) : nullptr;
}

// One open converter per direction and thread, kept for the thread's life: opening one costs
// far more than a short conversion, and fuses convert every attribute they read.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(Open(to, from)) {}
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != kNone; }

  // Converts all of the input or fails; out receives the output bytes.
  bool Run(const void* in, size_t inSize, std::string& out) {
    out.clear();
    if (!ok()) return false;
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state for every text
    char* inPtr = const_cast<char*>(static_cast<const char*>(in));
    size_t inLeft = inSize;
    char chunk[1024];
    while (inLeft > 0) {
      char* outPtr = chunk;
      size_t outLeft = sizeof chunk;
      size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(chunk, sizeof chunk - outLeft);
      if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
      if (r != static_cast<size_t>(-1) && r != 0) return false;  // irreversible substitutions
    }
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    out.append(chunk, sizeof chunk - outLeft);
    return true;
  }

 private:
  static inline const iconv_t kNone = reinterpret_cast<iconv_t>(-1);

  struct Entry {
    std::string to, from;
    iconv_t cd;
  };
  // The thread's open converters, closed when the thread ends.
  struct Cache {
    std::vector<Entry> open;
    ~Cache() {
      for (const Entry& entry : open) {
        if (entry.cd != kNone) iconv_close(entry.cd);
      }
    }
  };

  static iconv_t Open(const char* to, const char* from) {
    thread_local Cache cache;
    for (const auto& entry : cache.open) {
      if (entry.to == to && entry.from == from) return entry.cd;
    }
    iconv_t cd = iconv_open(to, from);
    cache.open.push_back({to, from, cd});  // a failed open is remembered too
    return cd;
  }

  iconv_t cd_;
};

// True when every byte is below 0x80: such text reads the same in UTF-8 and in each encoding the
// fast paths below serve.
bool IsASCII(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i] >= 0x80) return false;
  }
  return true;
}

bool IsASCII(const char16_t* units, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (units[i] >= 0x80) return false;
  }
  return true;
}

void WidenASCII(const uint8_t* bytes, size_t length, std::u16string& out) {
  out.assign(length, u'\0');
  for (size_t i = 0; i < length; ++i) out[i] = bytes[i];
}

void NarrowASCII(const char16_t* units, size_t count, std::string& out) {
  out.assign(count, '\0');
  for (size_t i = 0; i < count; ++i) out[i] = static_cast<char>(units[i]);
}

constexpr uint32_t kRomanScript = 0;  // its table agrees with ASCII below 0x80

std::u16string UnitsFromBytes(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

}  // namespace

bool HasMacScriptEncoding(uint32_t script) {
  return IconvNameForScript(script) != nullptr || ByteTableForScript(script) != nullptr;
}

namespace {

bool BytesToUTF16(uint32_t encoding, const char16_t* table, const char* name,
                  const uint8_t* bytes, size_t length, std::u16string& out) {
  out.clear();
  if (encoding == kRomanScript && IsASCII(bytes, length)) {
    WidenASCII(bytes, length, out);
    return true;
  }
  if (table) {
    for (size_t i = 0; i < length; ++i) {
      if (table[bytes[i]] == 0xFFFF) return false;
      out.push_back(table[bytes[i]]);
    }
    return true;
  }
  if (!name) return false;
  Iconv cd(kMachineUTF16, name);
  std::string raw;
  if (!cd.Run(bytes, length, raw)) return false;
  out = UnitsFromBytes(raw);
  return true;
}

}  // namespace

bool MacScriptToUTF16(uint32_t script, const uint8_t* bytes, size_t length, std::u16string& out) {
  return BytesToUTF16(script, ByteTableForScript(script), IconvNameForScript(script), bytes,
                      length, out);
}

bool HasMacEncoding(uint32_t encoding) {
  return IconvNameForEncoding(encoding) != nullptr || ByteTableForEncoding(encoding) != nullptr;
}

bool MacEncodingToUTF16(uint32_t encoding, const uint8_t* bytes, size_t length,
                        std::u16string& out) {
  return BytesToUTF16(encoding, ByteTableForEncoding(encoding), IconvNameForEncoding(encoding),
                      bytes, length, out);
}

bool UTF16ToMacScript(uint32_t script, const char16_t* units, size_t count, std::string& out) {
  out.clear();
  if (script == kRomanScript && IsASCII(units, count)) {
    NarrowASCII(units, count, out);
    return true;
  }
  if (const char16_t* table = ByteTableForScript(script)) {
    for (size_t i = 0; i < count; ++i) {
      size_t byte = 0;
      while (byte < 256 && table[byte] != units[i]) ++byte;
      if (byte == 256 || units[i] == 0xFFFF) return false;
      out.push_back(static_cast<char>(byte));
    }
    return true;
  }
  const char* name = IconvNameForScript(script);
  if (!name) return false;
  Iconv cd(name, kMachineUTF16);
  return cd.Run(units, count * 2, out);
}

bool UTF16ToUTF8(const char16_t* units, size_t count, std::string& out) {
  if (IsASCII(units, count)) {
    NarrowASCII(units, count, out);
    return true;
  }
  Iconv cd("UTF-8", kMachineUTF16);
  return cd.Run(units, count * 2, out);
}

bool UTF8ToUTF16(const char* bytes, size_t length, std::u16string& out) {
  out.clear();
  const auto* in = reinterpret_cast<const uint8_t*>(bytes);
  if (IsASCII(in, length)) {
    WidenASCII(in, length, out);
    return true;
  }
  // Decoded here, not through iconv (a descriptor a call costs a short text more than the text):
  // a sequence is refused when it is cut short, overlong, a surrogate or past U+10FFFF.
  out.reserve(length);
  for (size_t i = 0; i < length;) {
    const uint8_t lead = in[i];
    if (lead < 0x80) {
      out.push_back(char16_t(lead));
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t c = 0, least = 0;
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, c = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (length - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((in[i + k] & 0xC0) != 0x80) return false;
      c = (c << 6) | (in[i + k] & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if (c >= 0x10000) {
      out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
    i += extra + 1;
  }
  return true;
}

}  // namespace kolm::platform
