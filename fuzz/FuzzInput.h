// Inputs read field by field. The structure-aware targets take their choices (a font, options,
// resources, a text) from the front of the input, each field in a fixed layout, and the seed
// writer (fuzz_seedfonts) writes their seeds through InputWriter in the same layout. A field
// past the end of the input reads as zeros, so that every input means something.
#ifndef KOLM_FUZZ_INPUT_H
#define KOLM_FUZZ_INPUT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzing {

class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t left() const { return size_ - at_; }
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() {
    const uint16_t high = U8();
    return uint16_t(high << 8 | U8());
  }
  uint32_t U32() {
    const uint32_t high = U16();
    return high << 16 | U16();
  }
  // count bytes, fewer where the input ends.
  std::vector<uint8_t> Bytes(size_t count) {
    count = std::min(count, left());
    std::vector<uint8_t> bytes(data_ + at_, data_ + at_ + count);
    at_ += count;
    return bytes;
  }
  // The bytes behind a 16-bit count.
  std::vector<uint8_t> Counted() { return Bytes(U16()); }
  std::string CountedText() {
    const std::vector<uint8_t> bytes = Counted();
    return std::string(bytes.begin(), bytes.end());
  }
  std::vector<uint8_t> Rest() { return Bytes(left()); }
  std::string RestText() {
    const std::vector<uint8_t> bytes = Rest();
    return std::string(bytes.begin(), bytes.end());
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class InputWriter {
 public:
  InputWriter& U8(uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
  InputWriter& U16(uint16_t value) { return U8(uint8_t(value >> 8)).U8(uint8_t(value)); }
  InputWriter& U32(uint32_t value) { return U16(uint16_t(value >> 16)).U16(uint16_t(value)); }
  template <typename Range>
  InputWriter& Bytes(const Range& range) {
    bytes.insert(bytes.end(), std::begin(range), std::end(range));
    return *this;
  }
  // At most 65535 bytes behind their count.
  template <typename Range>
  InputWriter& Counted(const Range& range) {
    const size_t count = std::min<size_t>(std::size(range), 0xFFFF);
    U16(uint16_t(count));
    bytes.insert(bytes.end(), std::begin(range), std::begin(range) + long(count));
    return *this;
  }

  std::vector<uint8_t> bytes;
};

}  // namespace fuzzing

#endif
