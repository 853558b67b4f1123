// Helpers of the font-object tests: fonts over framework handles and the bytes they hold.
#ifndef KOLM_TEST_FONT_SUPPORT_H
#define KOLM_TEST_FONT_SUPPORT_H

#include <cstring>
#include <vector>

#include "Kolm.h"
#include "SfntBuilder.h"

namespace fonttest {

inline KmemHandle HandleWith(const std::vector<uint8_t>& bytes) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = KmemNewHandle(uint32_t(bytes.size()), &usn);
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

inline std::vector<uint8_t> HandleBytes(KmemHandle h) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t size = KmemGetHandleSize(h, &usn);
  return std::vector<uint8_t>(*h, *h + size);
}

inline void FreeHandle(KmemHandle h) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemDisposeHandle(h, &usn);
}

inline std::vector<uint8_t> Filled(size_t size, uint8_t first = 0) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(first + i);
  return bytes;
}

// The font's table of the tag; empty when it has none.
inline std::vector<uint8_t> TableOf(KmemHandle font, const char (&tag)[5]) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t length = KolmFindFontTable(font, kolmtest::Tag(tag), nullptr, nullptr, &usn);
  std::vector<uint8_t> out(length);
  if (length) KolmFindFontTable(font, kolmtest::Tag(tag), out.data(), nullptr, &usn);
  return out;
}

inline KolmFontRecord& Record(KmemHandle font) { return *reinterpret_cast<KolmFontRecord*>(*font); }

// A font over a handle it owns, disposed of (without saving) at the end of the scope.
class MemoryFont {
 public:
  explicit MemoryFont(const std::vector<uint8_t>& bytes, bool readOnly = false)
      : data_(HandleWith(bytes)) {
    ClearUSN(&usn_);
    font_ = KolmNewFontFromHandle(data_, readOnly, &usn_);
  }
  ~MemoryFont() {
    ClearUSN(&usn_);
    if (font_) KolmDisposeFont(font_, 0, &usn_);
    FreeHandle(data_);
  }
  MemoryFont(const MemoryFont&) = delete;
  MemoryFont& operator=(const MemoryFont&) = delete;

  KmemHandle font() const { return font_; }
  KmemHandle data() const { return data_; }
  // Hands the font to the caller, who disposes of it.
  KmemHandle Release() {
    KmemHandle font = font_;
    font_ = nullptr;
    return font;
  }
  // Saves and disposes; the handle then holds the rebuilt font.
  uint8_t DisposeSaving(USNBlock* usn) {
    uint8_t wrote = KolmDisposeFont(font_, 1, usn);
    if (usn->code == 0) font_ = nullptr;
    return wrote;
  }

 private:
  USNBlock usn_;
  KmemHandle data_;
  KmemHandle font_ = nullptr;
};

}  // namespace fonttest

#endif
