// Helpers of the AAT table tests: fonts made of a few tables, their tables read back, property
// arrays as framework blocks, and the reference files fontTools wrote.
#ifndef KOLM_TEST_AAT_FIXTURES_H
#define KOLM_TEST_AAT_FIXTURES_H

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "Kolm.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace aattest {

using Bytes = std::vector<uint8_t>;
using fonttest::MemoryFont;
using fonttest::TableOf;
using kolmtest::BigEndian;
using kolmtest::Tag;

// A font of the tables given plus 'head' and 'maxp' (unless given), directory sorted.
inline Bytes FontWith(uint16_t glyphCount, std::vector<kolmtest::SfntTable> tables,
                      uint16_t unitsPerEm = 1000) {
  auto has = [&](const char (&tag)[5]) {
    return std::any_of(tables.begin(), tables.end(), [&](const auto& t) { return t.tag == Tag(tag); });
  };
  if (!has("head")) tables.push_back({Tag("head"), kolmtest::HeadTable(unitsPerEm)});
  if (!has("maxp")) tables.push_back({Tag("maxp"), kolmtest::MaxpTable(glyphCount)});
  std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  return kolmtest::BuildSfnt(tables);
}

// The bytes of a handle the framework handed out, which is then freed.
inline Bytes TakeHandle(KmemHandle h) {
  if (!h) return {};
  Bytes out = fonttest::HandleBytes(h);
  fonttest::FreeHandle(h);
  return out;
}

// A property array as the framework takes it: a pointer block of machine-order words.
class WordArray {
 public:
  explicit WordArray(const std::vector<uint16_t>& words) {
    USNBlock usn;
    ClearUSN(&usn);
    block_ = reinterpret_cast<uint16_t*>(KmemNewPtr(uint32_t(2 * words.size()), &usn));
    if (!words.empty()) std::memcpy(block_, words.data(), 2 * words.size());
  }
  // Takes a block the framework made (may be null).
  explicit WordArray(uint16_t* block) : block_(block) {}
  ~WordArray() {
    USNBlock usn;
    ClearUSN(&usn);
    if (block_) KmemDisposePtr(block_, &usn);
  }
  WordArray(const WordArray&) = delete;
  WordArray& operator=(const WordArray&) = delete;
  uint16_t* get() const { return block_; }
  std::vector<uint16_t> words() const {
    if (!block_) return {};
    USNBlock usn;
    ClearUSN(&usn);
    return std::vector<uint16_t>(block_, block_ + KmemGetPtrSize(block_, &usn) / 2);
  }

 private:
  uint16_t* block_ = nullptr;
};

// The lines of a reference file in tests/data/aat, each split into its numbers.
inline std::vector<std::vector<long>> ReferenceLines(const std::string& name, bool hex = false) {
  std::ifstream in(kolmtest::DataPath("aat/" + name));
  std::vector<std::vector<long>> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<long> numbers;
    std::string field;
    while (fields >> field) numbers.push_back(std::stol(field, nullptr, hex && numbers.size() == 1 ? 16 : 10));
    if (!numbers.empty()) lines.push_back(numbers);
  }
  return lines;
}

inline uint16_t U16At(const Bytes& b, size_t at) { return uint16_t((b.at(at) << 8) | b.at(at + 1)); }
inline uint32_t U32At(const Bytes& b, size_t at) { return (uint32_t(U16At(b, at)) << 16) | U16At(b, at + 2); }

}  // namespace aattest

#endif
