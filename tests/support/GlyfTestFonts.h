// Fixtures of the outline tests: fonts over framework handles and glyphs written byte by byte.
#ifndef KOLM_TEST_GLYF_FONTS_H
#define KOLM_TEST_GLYF_FONTS_H

#include <cstring>
#include <vector>

#include "Kolm.h"
#include "SfntBuilder.h"

namespace glyftest {

using kolmtest::BigEndian;
using kolmtest::Tag;
using Bytes = std::vector<uint8_t>;

// A font over a handle it owns, disposed of without saving at the end of the scope.
class MemoryFont {
 public:
  explicit MemoryFont(const Bytes& sfnt) {
    USNBlock usn;
    ClearUSN(&usn);
    data_ = KmemNewHandle(uint32_t(sfnt.size()), &usn);
    std::memcpy(*data_, sfnt.data(), sfnt.size());
    font_ = KolmNewFontFromHandle(data_, 0, &usn);
  }
  ~MemoryFont() {
    USNBlock usn;
    ClearUSN(&usn);
    if (font_) KolmDisposeFont(font_, 0, &usn);
    KmemDisposeHandle(data_, &usn);
  }
  MemoryFont(const MemoryFont&) = delete;
  MemoryFont& operator=(const MemoryFont&) = delete;
  KmemHandle font() const { return font_; }

 private:
  KmemHandle data_ = nullptr;
  KmemHandle font_ = nullptr;
};

inline Bytes Head(int16_t indexToLocFormat) {
  Bytes head = kolmtest::HeadTable(1000);
  head[50] = uint8_t(uint16_t(indexToLocFormat) >> 8);
  head[51] = uint8_t(indexToLocFormat);
  return head;
}

// 'head', 'maxp', 'loca' and 'glyf' for the glyphs given; short 'loca' glyphs are padded to an
// even length. Extra tables are added as given.
inline Bytes GlyphFont(const std::vector<Bytes>& glyphs, int16_t format = 0,
                       std::vector<kolmtest::SfntTable> extra = {}) {
  Bytes glyf;
  BigEndian loca;
  for (const Bytes& glyph : glyphs) {
    if (format)
      loca.U32(uint32_t(glyf.size()));
    else
      loca.U16(uint16_t(glyf.size() / 2));
    glyf.insert(glyf.end(), glyph.begin(), glyph.end());
    if (!format && glyf.size() % 2) glyf.push_back(0);
  }
  if (format)
    loca.U32(uint32_t(glyf.size()));
  else
    loca.U16(uint16_t(glyf.size() / 2));
  extra.push_back({Tag("glyf"), glyf});
  extra.push_back({Tag("head"), Head(format)});
  extra.push_back({Tag("loca"), loca});
  extra.push_back({Tag("maxp"), kolmtest::MaxpTable(uint16_t(glyphs.size()))});
  return kolmtest::BuildSfnt(extra);
}

struct Point {
  int16_t x, y;
  bool onCurve;
  bool operator==(const Point&) const = default;
};

// A simple glyph with every delta written as a 16-bit word and runs of equal flags written with
// repeat counts; the bounding box is left 0.
inline Bytes SimpleGlyph(const std::vector<uint16_t>& endPoints, const std::vector<Point>& points,
                         const Bytes& instructions = {}) {
  BigEndian g;
  g.U16(uint16_t(endPoints.size())).Zeros(8);
  for (uint16_t e : endPoints) g.U16(e);
  g.U16(uint16_t(instructions.size()));
  for (uint8_t b : instructions) g.U8(b);
  for (size_t i = 0; i < points.size();) {
    size_t run = 1;
    while (i + run < points.size() && run < 256 && points[i + run].onCurve == points[i].onCurve)
      ++run;
    uint8_t flag = points[i].onCurve ? 1 : 0;
    if (run > 1)
      g.U8(flag | 0x08).U8(uint8_t(run - 1));
    else
      g.U8(flag);
    i += run;
  }
  int16_t previous = 0;
  for (const Point& p : points) g.U16(uint16_t(int16_t(p.x - previous))), previous = p.x;
  previous = 0;
  for (const Point& p : points) g.U16(uint16_t(int16_t(p.y - previous))), previous = p.y;
  return g;
}

struct ComponentSpec {
  uint16_t glyph;
  int16_t first, second;
  bool words;
};

inline Bytes CompositeGlyph(const std::vector<ComponentSpec>& components) {
  BigEndian g;
  g.U16(0xFFFF).Zeros(8);
  for (size_t i = 0; i < components.size(); ++i) {
    const ComponentSpec& c = components[i];
    uint16_t flags = 0x0002 | (c.words ? 0x0001 : 0) | (i + 1 < components.size() ? 0x0020 : 0);
    g.U16(flags).U16(c.glyph);
    if (c.words)
      g.U16(uint16_t(c.first)).U16(uint16_t(c.second));
    else
      g.U8(uint8_t(c.first)).U8(uint8_t(c.second));
  }
  return g;
}

}  // namespace glyftest

#endif
