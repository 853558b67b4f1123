// Fonts made in memory for the 'post' building and font-map tests: a writable font over sfnt
// bytes, 'post' and 'cmap' tables, and file references.
#ifndef POSTBUILD_POST_FIXTURE_H
#define POSTBUILD_POST_FIXTURE_H

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Kolm.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace postfixture {

using Bytes = std::vector<uint8_t>;

inline uint16_t Get16(const Bytes& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }
inline uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t(Get16(b, at)) << 16) | Get16(b, at + 2);
}

constexpr int16_t kFixtureUnderline = -100;

// A 32-byte header with an underline position of its own, so that a kept header shows.
inline Bytes PostHeader(uint32_t version) {
  kolmtest::BigEndian b;
  b.U32(version).U32(0).U16(uint16_t(kFixtureUnderline)).U16(50).Zeros(20);
  return b;
}

inline Bytes Post2(const std::vector<uint16_t>& indices, const std::vector<std::string>& strings) {
  Bytes header = PostHeader(0x00020000);
  kolmtest::BigEndian b;
  b.Bytes(std::string(header.begin(), header.end()));
  b.U16(uint16_t(indices.size()));
  for (uint16_t i : indices) b.U16(i);
  for (const std::string& s : strings) b.U8(uint8_t(s.size())).Bytes(s);
  return b;
}

// A segment of a format 4 subtable: the codes start to end on consecutive glyphs from firstGlyph.
struct Segment {
  uint16_t start, end, firstGlyph;
};

// A format 4 subtable of the segments in the order given (a sound subtable has them ascending),
// the closing 0xFFFF segment added.
inline Bytes Format4Segments(const std::vector<Segment>& segments) {
  kolmtest::BigEndian b;
  const uint16_t count = uint16_t(segments.size() + 1);
  b.U16(4).U16(uint16_t(16 + 8 * count)).U16(0).U16(uint16_t(2 * count)).U16(0).U16(0).U16(0);
  for (const Segment& s : segments) b.U16(s.end);
  b.U16(0xFFFF).U16(0);
  for (const Segment& s : segments) b.U16(s.start);
  b.U16(0xFFFF);
  for (const Segment& s : segments) b.U16(uint16_t(s.firstGlyph - s.start));
  b.U16(1);
  for (uint16_t i = 0; i < count; ++i) b.U16(0);
  return b;
}

// A Unicode (platform 0) format 4 subtable mapping each code (ascending) to its glyph.
inline Bytes Format4(const std::vector<std::pair<uint16_t, uint16_t>>& pairs) {
  std::vector<Segment> segments;
  for (const auto& [code, glyph] : pairs) segments.push_back({code, code, glyph});
  return Format4Segments(segments);
}

struct Subtable {
  uint16_t platform, encoding;
  Bytes bytes;
};

inline Bytes Cmap(const std::vector<Subtable>& subtables) {
  kolmtest::BigEndian b;
  b.U16(0).U16(uint16_t(subtables.size()));
  uint32_t offset = uint32_t(4 + 8 * subtables.size());
  for (const Subtable& s : subtables) {
    b.U16(s.platform).U16(s.encoding).U32(offset);
    offset += uint32_t(s.bytes.size());
  }
  for (const Subtable& s : subtables) b.Bytes(std::string(s.bytes.begin(), s.bytes.end()));
  return b;
}

// A writable font object over sfnt bytes the object keeps; changes stay in its append file.
class Font {
 public:
  explicit Font(std::vector<kolmtest::SfntTable> tables)
      : bytes_(kolmtest::BuildSfnt(tables)) {
    USNBlock usn;
    ClearUSN(&usn);
    font_ = KolmNewFontFromPtr(bytes_.data(), 0, uint32_t(bytes_.size()), &usn);
  }
  ~Font() {
    USNBlock usn;
    ClearUSN(&usn);
    if (font_) KolmDisposeFont(font_, 0, &usn);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  KmemHandle get() const { return font_; }

  // A copy of a table; empty when the font has none.
  Bytes Table(const char (&tag)[5]) const {
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t length = 0;
    KmemPtr p = KolmGetFontTablePtr(font_, kolmtest::Tag(tag), &length, &usn);
    Bytes out;
    if (p) out.assign(p, p + length);
    if (p) KmemDisposePtr(p, &usn);
    return out;
  }

 private:
  Bytes bytes_;
  KmemHandle font_ = nullptr;
};

inline std::vector<kolmtest::SfntTable> Tables(uint16_t glyphs, const Bytes& post,
                                               const Bytes& cmap = {}) {
  std::vector<kolmtest::SfntTable> tables;
  if (!cmap.empty()) tables.push_back({kolmtest::Tag("cmap"), cmap});
  tables.push_back({kolmtest::Tag("maxp"), kolmtest::MaxpTable(glyphs)});
  if (!post.empty()) tables.push_back({kolmtest::Tag("post"), post});
  return tables;
}

inline KolmFileRef FileRef(const std::string& path) {
  KolmFileRef ref{};
  std::snprintf(ref.path, sizeof ref.path, "%s", path.c_str());
  return ref;
}

// Writes text into a file of the folder and answers its reference.
inline KolmFileRef TextFile(const kolmtest::ScratchDir& dir, const std::string& name,
                            const std::string& text) {
  kolmtest::WriteFile(dir.File(name), Bytes(text.begin(), text.end()));
  return FileRef(dir.File(name));
}

}  // namespace postfixture

#endif
