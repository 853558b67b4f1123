// The ground floor: the one bounds-checked big-endian reader for font data, and the matching writers for
// buffers the framework owns. A read past the end is an error the caller sees, never a crash.
#ifndef KOLM_READER_H
#define KOLM_READER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kolm {

class ByteView {
 public:
  constexpr ByteView() = default;
  constexpr ByteView(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // True when [offset, offset + count) lies inside the view; never overflows.
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }

  [[nodiscard]] bool U8(size_t offset, uint8_t& v) const {
    if (!Has(offset, 1)) return false;
    v = data_[offset];
    return true;
  }
  [[nodiscard]] bool U16(size_t offset, uint16_t& v) const {
    if (!Has(offset, 2)) return false;
    v = static_cast<uint16_t>((data_[offset] << 8) | data_[offset + 1]);
    return true;
  }
  [[nodiscard]] bool S16(size_t offset, int16_t& v) const {
    uint16_t u;
    if (!U16(offset, u)) return false;
    v = static_cast<int16_t>(u);
    return true;
  }
  [[nodiscard]] bool U24(size_t offset, uint32_t& v) const {
    if (!Has(offset, 3)) return false;
    v = (uint32_t(data_[offset]) << 16) | (uint32_t(data_[offset + 1]) << 8) | data_[offset + 2];
    return true;
  }
  [[nodiscard]] bool U32(size_t offset, uint32_t& v) const {
    if (!Has(offset, 4)) return false;
    v = (uint32_t(data_[offset]) << 24) | (uint32_t(data_[offset + 1]) << 16) |
        (uint32_t(data_[offset + 2]) << 8) | data_[offset + 3];
    return true;
  }
  [[nodiscard]] bool S32(size_t offset, int32_t& v) const {
    uint32_t u;
    if (!U32(offset, u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  [[nodiscard]] bool U64(size_t offset, uint64_t& v) const {
    uint32_t hi, lo;
    if (!U32(offset, hi) || !U32(offset + 4, lo)) return false;
    v = (uint64_t(hi) << 32) | lo;
    return true;
  }
  [[nodiscard]] bool Bytes(size_t offset, void* out, size_t count) const {
    if (!Has(offset, count)) return false;
    if (count) std::memcpy(out, data_ + offset, count);
    return true;
  }
  // The part [offset, offset + count); false (and an empty view) when it does not fit.
  [[nodiscard]] bool Sub(size_t offset, size_t count, ByteView& out) const {
    if (!Has(offset, count)) {
      out = ByteView();
      return false;
    }
    out = ByteView(data_ + offset, count);
    return true;
  }
  // From offset to the end; empty when offset is past the end.
  ByteView From(size_t offset) const {
    return offset <= size_ ? ByteView(data_ + offset, size_ - offset) : ByteView();
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Entry i of an offset array that starts at `start`, in its long form (32-bit offsets) or its short
// form (16-bit words holding half the offset), as 'loca' and 'gvar' store them.
[[nodiscard]] inline bool OffsetArrayEntry(ByteView view, size_t start, size_t i, bool longForm, uint32_t& offset) {
  if (longForm) return view.U32(start + 4 * i, offset);
  uint16_t half;
  if (!view.U16(start + 2 * i, half)) return false;
  offset = uint32_t(half) * 2;
  return true;
}

// Reads fields one after another; the first read past the end makes ok() false for good and
// every later read gives 0, so a caller checks once after a group of reads.
class Cursor {
 public:
  explicit Cursor(ByteView view, size_t offset = 0) : view_(view), pos_(offset) {
    if (offset > view.size()) ok_ = false;
  }
  bool ok() const { return ok_; }
  size_t position() const { return pos_; }
  size_t remaining() const { return ok_ ? view_.size() - pos_ : 0; }
  void Seek(size_t offset) {
    if (offset > view_.size()) ok_ = false;
    else pos_ = offset;
  }
  void Skip(size_t count) {
    if (!view_.Has(pos_, count)) ok_ = false;
    else pos_ += count;
  }
  uint8_t U8() { return Take<uint8_t, 1>(&ByteView::U8); }
  uint16_t U16() { return Take<uint16_t, 2>(&ByteView::U16); }
  int16_t S16() { return static_cast<int16_t>(U16()); }
  uint32_t U24() { return Take<uint32_t, 3>(&ByteView::U24); }
  uint32_t U32() { return Take<uint32_t, 4>(&ByteView::U32); }
  int32_t S32() { return static_cast<int32_t>(U32()); }
  uint64_t U64() { return Take<uint64_t, 8>(&ByteView::U64); }
  ByteView Bytes(size_t count) {
    ByteView out;
    if (!ok_ || !view_.Sub(pos_, count, out)) {
      ok_ = false;
      return ByteView();
    }
    pos_ += count;
    return out;
  }

 private:
  template <typename T, size_t N>
  T Take(bool (ByteView::*read)(size_t, T&) const) {
    T v{};
    if (!ok_ || !(view_.*read)(pos_, v)) {
      ok_ = false;
      return T{};
    }
    pos_ += N;
    return v;
  }
  ByteView view_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// Big-endian stores into memory the caller owns and has sized.
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
inline uint16_t LoadU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t LoadU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace kolm

#endif
