// Text-encoding conversion through iconv, and through generated tables for the single-byte
// Macintosh encodings glibc does not carry.
#include "TextEncodings.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "MacEncodingTables.h"

namespace kolm::platform {

namespace {

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr const char kMachineUTF16[] = "UTF-16LE";
#else
constexpr const char kMachineUTF16[] = "UTF-16BE";
#endif

// Macintosh script code -> the glibc name of its default encoding.
struct IconvScript {
  uint32_t script;
  const char* name;
};
constexpr IconvScript kIconvScripts[] = {
    {0, "MACINTOSH"},   {1, "SHIFT_JIS"},   {2, "BIG5"},
    {3, "EUC-KR"},      {7, "MAC-CYRILLIC"}, {25, "EUC-CN"},
    {29, "MAC-CENTRALEUROPE"},
};

const char* IconvNameForScript(uint32_t script) {
  for (const auto& entry : kIconvScripts)
    if (entry.script == script) return entry.name;
  return nullptr;
}

const char16_t* ByteTableForScript(uint32_t script) {
  for (size_t i = 0; i < kMacByteTableCount; ++i)
    if (kMacByteTables[i].script == script) return kMacByteTables[i].units;
  return nullptr;
}

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all of the input or fails; out receives the output bytes.
  bool Run(const void* in, size_t inSize, std::string& out) {
    out.clear();
    if (!ok()) return false;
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
  iconv_t cd_;
};

std::u16string UnitsFromBytes(const std::string& bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), bytes.data(), units.size() * 2);
  return units;
}

}  // namespace

bool HasMacScriptEncoding(uint32_t script) {
  return IconvNameForScript(script) != nullptr || ByteTableForScript(script) != nullptr;
}

bool MacScriptToUTF16(uint32_t script, const uint8_t* bytes, size_t length, std::u16string& out) {
  out.clear();
  if (const char16_t* table = ByteTableForScript(script)) {
    for (size_t i = 0; i < length; ++i) {
      if (table[bytes[i]] == 0xFFFF) return false;
      out.push_back(table[bytes[i]]);
    }
    return true;
  }
  const char* name = IconvNameForScript(script);
  if (!name) return false;
  Iconv cd(kMachineUTF16, name);
  std::string raw;
  if (!cd.Run(bytes, length, raw)) return false;
  out = UnitsFromBytes(raw);
  return true;
}

bool UTF16ToMacScript(uint32_t script, const char16_t* units, size_t count, std::string& out) {
  out.clear();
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
  Iconv cd("UTF-8", kMachineUTF16);
  return cd.Run(units, count * 2, out);
}

bool UTF8ToUTF16(const char* bytes, size_t length, std::u16string& out) {
  out.clear();
  Iconv cd(kMachineUTF16, "UTF-8");
  std::string raw;
  if (!cd.Run(bytes, length, raw)) return false;
  out = UnitsFromBytes(raw);
  return true;
}

}  // namespace kolm::platform
