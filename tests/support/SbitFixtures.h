// Embedded-bitmap fixtures: glyph images in every image format, 'bloc'/'bdat' (or 'EBLC'/'EBDT')
// tables built from strikes of index subtables, fonts holding them, and a reader of the index
// structure of saved tables.
#ifndef KOLM_TEST_SBIT_FIXTURES_H
#define KOLM_TEST_SBIT_FIXTURES_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "SfntBuilder.h"

namespace sbittest {

using kolmtest::BigEndian;
using Bytes = std::vector<uint8_t>;

// One glyph: its 8 big metrics (0xFF 0xFF 0xFF vertical for "none") and byte-aligned rows.
struct Glyph {
  std::array<uint8_t, 8> metrics;
  Bytes rows;
  uint8_t height() const { return metrics[0]; }
  uint8_t width() const { return metrics[1]; }
  bool operator==(const Glyph&) const = default;
};

// A glyph of width x height whose pixel (x, y) is set when (x * 7 + y * 3 + seed) % 5 < 2.
inline Glyph Pattern(uint8_t width, uint8_t height, int seed = 0, int8_t bearingX = 0,
                     int8_t bearingY = 0, uint8_t advance = 0,
                     std::array<uint8_t, 3> vertical = {0xFF, 0xFF, 0xFF}) {
  Glyph g{{height, width, uint8_t(bearingX), uint8_t(bearingY), advance ? advance : width,
           vertical[0], vertical[1], vertical[2]},
          {}};
  const size_t rowBytes = (width + 7) / 8;
  g.rows.assign(rowBytes * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if ((x * 7 + y * 3 + seed) % 5 < 2) g.rows[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
  return g;
}

// The rows of a glyph packed bit-aligned, padded only at the end.
inline Bytes Packed(const Glyph& g) {
  Bytes out((g.height() * g.width() + 7) / 8, 0);
  const size_t rowBytes = (g.width() + 7) / 8;
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x)
      if (g.rows[y * rowBytes + x / 8] & (0x80 >> (x % 8))) {
        const int bit = y * g.width() + x;
        out[bit / 8] |= uint8_t(0x80 >> (bit % 8));
      }
  return out;
}

// The glyph's image as it stands in the data table in the image format (5: rows only).
inline Bytes Image(const Glyph& g, uint16_t imageFormat) {
  Bytes out;
  if (imageFormat == 1 || imageFormat == 2) out.assign(g.metrics.begin(), g.metrics.begin() + 5);
  if (imageFormat == 6 || imageFormat == 7) out.assign(g.metrics.begin(), g.metrics.end());
  const Bytes bits = (imageFormat == 1 || imageFormat == 6) ? g.rows : Packed(g);
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

// An index subtable over consecutive glyphs from first; format 2 takes the metrics of glyphs[0].
struct Subtable {
  uint16_t indexFormat;
  uint16_t imageFormat;
  uint16_t first;
  std::vector<Glyph> glyphs;
};

struct Strike {
  uint8_t ppem;
  std::vector<Subtable> subtables;
};

struct BitmapTables {
  Bytes location;
  Bytes data;
};

// Builds the location and data tables (version 2.0) of the strikes, in the order given.
inline BitmapTables BuildBitmapTables(const std::vector<Strike>& strikes) {
  BigEndian data;
  data.U32(0x00020000);
  std::vector<Bytes> indexData;
  for (const Strike& strike : strikes) {
    BigEndian array, subtables;
    const uint32_t arrayBytes = 8 * uint32_t(strike.subtables.size());
    for (const Subtable& s : strike.subtables) {
      array.U16(s.first).U16(uint16_t(s.first + s.glyphs.size() - 1));
      array.U32(arrayBytes + uint32_t(subtables.bytes().size()));
      const uint32_t imageDataOffset = uint32_t(data.bytes().size());
      subtables.U16(s.indexFormat).U16(s.imageFormat).U32(imageDataOffset);
      if (s.indexFormat == 2) {
        const Glyph& g0 = s.glyphs[0];
        subtables.U32(uint32_t((g0.height() * g0.width() + 7) / 8));
        for (uint8_t m : g0.metrics) subtables.U8(m);
      }
      for (const Glyph& g : s.glyphs) {
        const uint32_t offset = uint32_t(data.bytes().size()) - imageDataOffset;
        if (s.indexFormat == 1) subtables.U32(offset);
        if (s.indexFormat == 3) subtables.U16(uint16_t(offset));
        for (uint8_t b : Image(g, s.imageFormat)) data.U8(b);
      }
      const uint32_t end = uint32_t(data.bytes().size()) - imageDataOffset;
      if (s.indexFormat == 1) subtables.U32(end);
      if (s.indexFormat == 3) subtables.U16(uint16_t(end));
      while (subtables.bytes().size() % 4) subtables.U8(0);
    }
    Bytes bytes = array;
    bytes.insert(bytes.end(), subtables.bytes().begin(), subtables.bytes().end());
    indexData.push_back(bytes);
  }
  BigEndian location;
  location.U32(0x00020000).U32(uint32_t(strikes.size()));
  uint32_t arrayOffset = 8 + 48 * uint32_t(strikes.size());
  for (size_t i = 0; i < strikes.size(); ++i) {
    const Strike& strike = strikes[i];
    uint16_t first = strike.subtables.empty() ? 0 : strike.subtables.front().first;
    uint16_t last = 0;
    for (const Subtable& s : strike.subtables)
      last = std::max<uint16_t>(last, uint16_t(s.first + s.glyphs.size() - 1));
    location.U32(arrayOffset).U32(uint32_t(indexData[i].size()));
    location.U32(uint32_t(strike.subtables.size())).U32(0);
    for (int k = 0; k < 12; ++k) location.U8(uint8_t(k + 1));      // hori
    for (int k = 0; k < 12; ++k) location.U8(uint8_t(0x40 + k));   // vert
    location.U16(first).U16(last).U8(strike.ppem).U8(strike.ppem).U8(1).U8(1);
    arrayOffset += uint32_t(indexData[i].size());
  }
  Bytes out = location;
  for (const Bytes& d : indexData) out.insert(out.end(), d.begin(), d.end());
  return {out, data};
}

// One 13-ppem strike over glyphs 0-12 (none for 10 and 11) holding every index format and
// image format the reader knows, a 48-pixel bit-aligned glyph and an empty image among them.
inline std::vector<Strike> EveryFormat() {
  std::vector<Glyph> mono(3, Pattern(9, 4, 1, 0, 4, 10, {0, 0, 12}));
  return {{13,
           {{1, 1, 0, {Pattern(3, 10, 0, 1, 8, 4), Pattern(10, 3, 1, -2, 5)}},
            {1, 2, 2, {Pattern(3, 10, 2), Pattern(17, 2, 3, 0, 2)}},
            {2, 5, 4, mono},
            {3, 6, 7, {Pattern(12, 12, 4, 0, 12, 13, {5, 6, 7}), Pattern(1, 1, 5)}},
            {3, 7, 9, {Pattern(48, 48, 6, -3, 40, 50, {1, 1, 50})}},
            {1, 1, 12, {Pattern(0, 0, 0, 0, 0, 4)}}}}};
}

// A font of glyphCount glyphs ('head', 'maxp') and, when strikes are given, bitmap tables under
// 'bloc'/'bdat' or, with openType, 'EBLC'/'EBDT'.
inline Bytes BitmapFont(uint16_t glyphCount, const std::vector<Strike>& strikes = {},
                        bool openType = false) {
  std::vector<kolmtest::SfntTable> tables;
  if (!strikes.empty()) {
    BitmapTables t = BuildBitmapTables(strikes);
    tables.push_back({kolmtest::Tag(openType ? "EBDT" : "bdat"), t.data});
    tables.push_back({kolmtest::Tag(openType ? "EBLC" : "bloc"), t.location});
  }
  tables.push_back({kolmtest::Tag("head"), kolmtest::HeadTable(1000)});
  tables.push_back({kolmtest::Tag("maxp"), kolmtest::MaxpTable(glyphCount)});
  std::sort(tables.begin(), tables.end(),
            [](const auto& a, const auto& b) { return a.tag < b.tag; });
  return kolmtest::BuildSfnt(tables);
}

// The index structure of a saved location table.
struct SavedSubtable {
  uint16_t first, last, indexFormat, imageFormat;
  uint32_t imageSize;  // index format 2 only
  bool operator==(const SavedSubtable&) const = default;
};
struct SavedStrike {
  uint8_t ppem;
  std::vector<SavedSubtable> subtables;
};

inline uint32_t U32At(const Bytes& b, size_t at) {
  return (uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) | (uint32_t(b.at(at + 2)) << 8) |
         b.at(at + 3);
}
inline uint16_t U16At(const Bytes& b, size_t at) { return uint16_t((b.at(at) << 8) | b.at(at + 1)); }

inline std::vector<SavedStrike> ReadLocation(const Bytes& location) {
  std::vector<SavedStrike> strikes;
  const uint32_t count = U32At(location, 4);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t record = 8 + 48 * size_t(i);
    SavedStrike strike{location.at(record + 44), {}};
    const uint32_t arrayOffset = U32At(location, record), n = U32At(location, record + 8);
    for (uint32_t k = 0; k < n; ++k) {
      const size_t element = arrayOffset + 8 * size_t(k);
      const size_t subtable = arrayOffset + U32At(location, element + 4);
      const uint16_t indexFormat = U16At(location, subtable);
      strike.subtables.push_back({U16At(location, element), U16At(location, element + 2),
                                  indexFormat, U16At(location, subtable + 2),
                                  indexFormat == 2 ? U32At(location, subtable + 8) : 0});
    }
    strikes.push_back(strike);
  }
  return strikes;
}

}  // namespace sbittest

#endif
