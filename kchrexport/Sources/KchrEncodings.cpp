// The legacy text encodings of keyboards: the script and region a resource ID implies, our one
// table of scripts and regions to encodings (with the encodings' names and numbers), -map files,
// and the choice made for each keyboard.
#include <cstdio>
#include <cstring>

#include "KchrExport.h"
#include "TextEncodings.h"

namespace kchr {

namespace {

// The encodings a keyboard can get: base, name, and the script or the region that chooses it.
// Variant and format are 0 (the default) throughout.
struct EncodingEntry {
  uint32_t base;
  const char* name;
};
constexpr EncodingEntry kEncodings[] = {
    {0, "Mac OS Roman"},         {1, "Mac OS Japanese"},      {2, "Mac OS Chinese Traditional"},
    {3, "Mac OS Korean"},        {4, "Mac OS Arabic"},        {5, "Mac OS Hebrew"},
    {6, "Mac OS Greek"},         {7, "Mac OS Cyrillic"},      {9, "Mac OS Devanagari"},
    {10, "Mac OS Gurmukhi"},     {11, "Mac OS Gujarati"},     {12, "Mac OS Oriya"},
    {13, "Mac OS Bengali"},      {14, "Mac OS Tamil"},        {15, "Mac OS Telugu"},
    {16, "Mac OS Kannada"},      {17, "Mac OS Malayalam"},    {18, "Mac OS Sinhalese"},
    {19, "Mac OS Burmese"},      {20, "Mac OS Khmer"},        {21, "Mac OS Thai"},
    {22, "Mac OS Laotian"},      {23, "Mac OS Georgian"},     {24, "Mac OS Armenian"},
    {25, "Mac OS Chinese Simplified"}, {26, "Mac OS Tibetan"}, {27, "Mac OS Mongolian"},
    {28, "Mac OS Ethiopic"},     {29, "Mac OS Central European"}, {30, "Mac OS Vietnamese"},
    {31, "Mac OS Extended Arabic"}, {32, "Mac OS Uninterpreted"}, {33, "Mac OS Symbol"},
    {34, "Mac OS Dingbats"},     {35, "Mac OS Turkish"},      {36, "Mac OS Croatian"},
    {37, "Mac OS Icelandic"},    {38, "Mac OS Romanian"},     {140, "Mac OS Farsi"},
    {152, "Mac OS Ukrainian"},
};

// Regions whose keyboards use an encoding of their own, whatever their script.
struct RegionEncoding {
  int16_t region;
  uint32_t base;
};
constexpr RegionEncoding kRegionEncodings[] = {
    {20, 6},    // Greece: Greek
    {21, 37},   // Iceland: Icelandic
    {24, 35},   // Turkey: Turkish
    {39, 38},   // Romania: Romanian
    {62, 152},  // Ukraine: Ukrainian
    {68, 36},   // Croatia (and Slovenia): Croatian
    {72, 7},    // Bulgaria: Cyrillic
};

// The resource IDs that imply a region, and the region.
struct IdRegion {
  int16_t id;
  int16_t region;
};
constexpr IdRegion kIdRegions[] = {{20, 20}, {21, 21}, {24, 24}, {39, 39}, {62, 62},
                                   {66, 68}, {68, 68}, {72, 72}};

constexpr int16_t kFirstNonRomanId = 0x4000;
constexpr uint32_t kLastScript = 32;

const EncodingEntry* FindEncoding(uint32_t base) {
  for (const auto& entry : kEncodings)
    if (entry.base == base) return &entry;
  return nullptr;
}

constexpr size_t kMappingLineLimit = 511;

// The Macintosh Roman table a -map file changes: the converter's bytes, with 0xDB the euro sign.
std::array<char16_t, 256> RomanTable() {
  std::array<char16_t, 256> table{};
  for (int byte = 0; byte < 256; ++byte) {
    const uint8_t b = static_cast<uint8_t>(byte);
    std::u16string units;
    table[byte] = kolm::platform::MacEncodingToUTF16(0, &b, 1, units) && units.size() == 1
                      ? units[0]
                      : kNoOutput;
  }
  table[0xDB] = 0x20AC;
  return table;
}

}  // namespace

int16_t ScriptForResourceID(int16_t id) {
  int16_t script = id < kFirstNonRomanId ? 0 : static_cast<int16_t>((id >> 9) - 31);
  if (script == 1 || script == 2 || script == 3 || script == 25) script = 0;
  return script;
}

int16_t RegionForResourceID(int16_t id) {
  for (const auto& entry : kIdRegions)
    if (entry.id == id) return entry.region;
  return kNotSet;
}

bool EncodingForScript(int16_t script, int16_t region, TextEncoding& encoding) {
  encoding = TextEncoding{};
  for (const auto& entry : kRegionEncodings) {
    if (entry.region == region) {
      encoding.base = entry.base;
      return true;
    }
  }
  if (script < 0 || static_cast<uint32_t>(script) > kLastScript ||
      !FindEncoding(static_cast<uint32_t>(script))) {
    return false;
  }
  encoding.base = static_cast<uint32_t>(script);
  return true;
}

std::string DescribeEncoding(const TextEncoding& encoding) {
  if (encoding.mapping) return "user defined";
  const EncodingEntry* entry = FindEncoding(encoding.base);
  char numbers[48];
  std::snprintf(numbers, sizeof numbers, " (%u-%u-%u)", encoding.base, encoding.variant,
                encoding.format);
  return std::string(entry ? entry->name : "unknown encoding") + numbers;
}

bool HasConverter(const TextEncoding& encoding) {
  return encoding.mapping || kolm::platform::HasMacEncoding(encoding.base);
}

bool ReadMappingFile(const std::string& path, std::array<char16_t, 256>& table,
                     std::string& problem) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    problem = "user defined by the mapping file " + path + ", which cannot be opened";
    return false;
  }
  table = RomanTable();
  bool ok = true;
  std::string line;
  int c = 0;
  while (ok && c != EOF) {
    line.clear();
    while ((c = std::fgetc(file)) != EOF && c != '\r' && c != '\n') {
      if (line.size() < kMappingLineLimit) line.push_back(static_cast<char>(c));
    }
    if (line.empty() || line[0] == '#') continue;
    unsigned byte = 0, value = 0;
    if (std::sscanf(line.c_str(), "%x %x", &byte, &value) != 2 || byte > 0xFF || value > 0xFFFF) {
      problem = "user defined by the mapping file " + path + ", whose line \"" + line +
                "\" is not a byte and a value in hexadecimal";
      ok = false;
      break;
    }
    table[byte] = static_cast<char16_t>(value);
  }
  std::fclose(file);
  return ok;
}

bool EncodingSettings::Choose(int16_t id, std::string& problem) {
  script = ScriptForResourceID(id);
  region = RegionForResourceID(id);
  TextEncoding chosen;
  const auto found = overrides.find(id);
  if (found != overrides.end()) {
    chosen = found->second.encoding;
    if (chosen.mapping && !ReadMappingFile(found->second.mappingPath, mappingTable, problem)) {
      return false;
    }
  } else if (!EncodingForScript(script, region, chosen)) {
    problem = "script " + std::to_string(script) + ", which has no encoding";
    return false;
  }
  current = chosen;
  if (!HasConverter(current)) {
    problem = DescribeEncoding(current) + ", which has no converter";
    return false;
  }
  return true;
}

bool EncodingSettings::Decode(const uint8_t* bytes, size_t length, std::u16string& out) const {
  if (current.mapping) {
    out.clear();
    for (size_t i = 0; i < length; ++i) out.push_back(mappingTable[bytes[i]]);
    return true;
  }
  return kolm::platform::MacEncodingToUTF16(current.base, bytes, length, out);
}

}  // namespace kchr
