// Small sfnt fonts and 'cmap' tables made in memory for the 'cmap' and 'post' tests.
#ifndef CMAP_SFNT_FIXTURE_H
#define CMAP_SFNT_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Kolm.h"
#include "KolmFontList.h"

namespace fixture {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
inline uint16_t Get16(const Bytes& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }
inline uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t(Get16(b, at)) << 16) | Get16(b, at + 2);
}

inline uint32_t Tag(const char* t) { return KOLM_FOUR_CHAR(t[0], t[1], t[2], t[3]); }

struct Table {
  const char* tag;
  Bytes data;
};

// An sfnt with the given tables, directory sorted by tag, each table 4-byte aligned.
inline Bytes MakeSfnt(std::vector<Table> tables) {
  std::sort(tables.begin(), tables.end(),
            [](const Table& a, const Table& b) { return Tag(a.tag) < Tag(b.tag); });
  Bytes out;
  Put32(out, 0x00010000);
  Put16(out, uint32_t(tables.size()));
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  size_t offset = 12 + 16 * tables.size();
  for (const Table& t : tables) {
    Put32(out, Tag(t.tag));
    Put32(out, 0);
    Put32(out, uint32_t(offset));
    Put32(out, uint32_t(t.data.size()));
    offset += (t.data.size() + 3) & ~size_t(3);
  }
  for (const Table& t : tables) {
    out.insert(out.end(), t.data.begin(), t.data.end());
    while (out.size() % 4) out.push_back(0);
  }
  return out;
}

inline Bytes Maxp(uint16_t glyphs) {
  Bytes b;
  Put32(b, 0x00005000);
  Put16(b, glyphs);
  return b;
}

struct Encoding {
  uint16_t platform, encoding;
  Bytes subtable;
};

// A whole 'cmap' with one encoding record per subtable, in the order given.
inline Bytes MakeCmap(const std::vector<Encoding>& encodings) {
  Bytes out;
  Put16(out, 0);
  Put16(out, uint32_t(encodings.size()));
  size_t offset = 4 + 8 * encodings.size();
  for (const Encoding& e : encodings) {
    Put16(out, e.platform);
    Put16(out, e.encoding);
    Put32(out, uint32_t(offset));
    offset += e.subtable.size();
  }
  for (const Encoding& e : encodings) out.insert(out.end(), e.subtable.begin(), e.subtable.end());
  return out;
}

inline Bytes HandleBytes(KmemHandle h) {
  USNBlock usn;
  ClearUSN(&usn);
  if (!h) return {};
  uint32_t size = KmemGetHandleSize(h, &usn);
  return Bytes(*h, *h + size);
}

// A copy in a framework pointer, as the 'cmap' reader wants it.
inline KmemPtr NewPtrCopy(const Bytes& b) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemPtr p = KmemNewPtr(uint32_t(b.size()), &usn);
  if (!b.empty()) std::memcpy(p, b.data(), b.size());
  return p;
}

// A read-only font object over bytes that the object keeps alive.
class MemoryFont {
 public:
  explicit MemoryFont(Bytes bytes) : bytes_(std::move(bytes)) {
    USNBlock usn;
    ClearUSN(&usn);
    font_ = KolmNewFontFromPtr(bytes_.data(), 1, uint32_t(bytes_.size()), &usn);
  }
  ~MemoryFont() {
    USNBlock usn;
    ClearUSN(&usn);
    if (font_) KolmDisposeFont(font_, 0, &usn);
  }
  MemoryFont(const MemoryFont&) = delete;
  MemoryFont& operator=(const MemoryFont&) = delete;
  KmemHandle get() const { return font_; }

 private:
  Bytes bytes_;
  KmemHandle font_ = nullptr;
};

// Calls visit for every font of every font file (.ttf, .otf, .ttc, .dfont) in folder, opened
// read-only through a font list; answers the number of fonts visited, or -1 when a file fails.
inline int ForEachFont(const std::string& folder,
                       const std::function<void(KmemHandle, const std::string&)>& visit) {
  int fonts = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string ext = entry.path().extension().string();
    if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".dfont") continue;
    KolmFileRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", entry.path().c_str());
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t count = 0;
    KolmFontList list = KolmFSRefToFontList(&ref, 1, &count, &usn);
    if (!list || usn.code != 0) return -1;
    for (uint32_t i = 0; i < count; ++i, ++fonts)
      visit(list[i].font, entry.path().filename().string() + "#" + std::to_string(i));
    KolmDisposeFontList(list, count, &usn);
  }
  return fonts;
}

}  // namespace fixture

#endif
