// The growable big-endian byte buffer the 'uchr' data is built in.
#ifndef UCHR_BYTE_BUFFER_H
#define UCHR_BYTE_BUFFER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace uchr {

class ByteBuffer {
 public:
  size_t Length() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Release() { return std::move(bytes_); }

  void Put8(uint32_t value) { bytes_.push_back(static_cast<uint8_t>(value)); }
  void Put16(uint32_t value) {
    Put8(value >> 8);
    Put8(value);
  }
  void Put32(uint32_t value) {
    Put16(value >> 16);
    Put16(value);
  }
  void PadToFour() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  // Writes the low size bytes of value, big-endian, at offset (already inside the buffer).
  void Patch(size_t offset, uint32_t value, size_t size) {
    for (size_t k = 0; k < size; ++k) {
      bytes_[offset + k] = static_cast<uint8_t>(value >> (8 * (size - 1 - k)));
    }
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace uchr

#endif
