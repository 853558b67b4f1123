// Fonts for the glyph-adder tests: a writable copy of a test font or of an SfntBuilder fixture,
// opened through the framework, saved and reopened; big-endian reads of its tables.
#ifndef ADDGLYPHS_FIXTURE_H
#define ADDGLYPHS_FIXTURE_H

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Kolm.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace addglyphs {

using Bytes = std::vector<uint8_t>;

inline uint16_t U16(const Bytes& b, size_t at) { return uint16_t((b.at(at) << 8) | b.at(at + 1)); }
inline int16_t S16(const Bytes& b, size_t at) { return int16_t(U16(b, at)); }
inline uint32_t U32(const Bytes& b, size_t at) { return (uint32_t(U16(b, at)) << 16) | U16(b, at + 2); }

// A font file in a scratch folder, open for writing until Close or the end of the scope.
class FontFile {
 public:
  // A copy of tests/data/fonts/name.
  explicit FontFile(const std::string& name) : path_(kolmtest::CopyTestFont(dir_, name)) { Open(); }
  // A font built from tables.
  explicit FontFile(const std::vector<kolmtest::SfntTable>& tables) : path_(dir_.File("fixture.ttf")) {
    kolmtest::WriteFile(path_, kolmtest::BuildSfnt(tables));
    Open();
  }
  ~FontFile() { Close(false); }
  FontFile(const FontFile&) = delete;
  FontFile& operator=(const FontFile&) = delete;

  KmemHandle font() const { return font_; }
  const std::string& path() const { return path_; }
  Bytes FileBytes() const { return kolmtest::ReadFile(path_); }

  // Saves the changes (when asked) and opens the file again.
  void Reopen(bool save = true) {
    Close(save);
    Open();
  }
  void Close(bool save) {
    if (!font_) return;
    USNBlock usn;
    ClearUSN(&usn);
    KolmDisposeFont(font_, save, &usn);
    font_ = nullptr;
  }

  // The table's bytes; empty when the font has none.
  Bytes Table(KolmFourCharCode tag) const {
    USNBlock usn;
    ClearUSN(&usn);
    Bytes bytes(KolmFindFontTable(font_, tag, nullptr, nullptr, &usn));
    if (!bytes.empty()) KolmFindFontTable(font_, tag, bytes.data(), nullptr, &usn);
    return bytes;
  }
  bool HasTable(KolmFourCharCode tag) const {
    USNBlock usn;
    ClearUSN(&usn);
    return KolmFontHasTable(font_, tag, &usn) != 0;
  }
  // Every table, tag and bytes, in directory order.
  std::vector<std::pair<uint32_t, Bytes>> AllTables() const {
    USNBlock usn;
    ClearUSN(&usn);
    std::vector<std::pair<uint32_t, Bytes>> out;
    const uint32_t count = KolmCountFontTables(font_, &usn);
    for (uint32_t i = 1; i <= count; ++i) {
      KolmFourCharCode tag = 0;
      Bytes bytes(KolmGetFontTable(font_, i, nullptr, &tag, &usn));
      KolmGetFontTable(font_, i, bytes.data(), nullptr, &usn);
      out.emplace_back(tag, bytes);
    }
    return out;
  }
  uint32_t GlyphCount() const {
    USNBlock usn;
    ClearUSN(&usn);
    return KolmCountFontGlyphs(font_, &usn);
  }

 private:
  void Open() {
    KolmFileRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", path_.c_str());
    USNBlock usn;
    ClearUSN(&usn);
    font_ = KolmNewFontFromFile(&ref, 0, &usn);
  }

  kolmtest::ScratchDir dir_;
  std::string path_;
  KmemHandle font_ = nullptr;
};

// A list made by the parser, freed at the end of the scope.
class List {
 public:
  List() = default;
  explicit List(KmemPtr p) : p_(p) {}
  ~List() { Reset(nullptr); }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  void Reset(KmemPtr p) {
    if (p_) {
      USNBlock usn;
      ClearUSN(&usn);
      KmemDisposePtr(p_, &usn);
    }
    p_ = p;
  }
  KmemPtr get() const { return p_; }
  AddGlyphInfo* info() const { return reinterpret_cast<AddGlyphInfo*>(p_); }
  AddGlyphEntry& entry(uint32_t i) const { return info()->entries[i]; }
  std::string name(uint32_t i) const {
    return reinterpret_cast<const char*>(p_) + info()->namesOffset + info()->entries[i].nameOffset;
  }

 private:
  KmemPtr p_ = nullptr;
};

// A simple glyph of one contour whose points span the box (flags and coordinates as words),
// padded to an even length.
inline Bytes SimpleGlyph(int16_t xMin, int16_t yMin, int16_t xMax, int16_t yMax, uint16_t points = 3) {
  kolmtest::BigEndian b;
  b.U16(1).U16(uint16_t(xMin)).U16(uint16_t(yMin)).U16(uint16_t(xMax)).U16(uint16_t(yMax));
  b.U16(uint16_t(points - 1)).U16(0);
  for (uint16_t i = 0; i < points; ++i) b.U8(0x01);
  b.U16(uint16_t(xMin)).U16(uint16_t(xMax - xMin));
  for (uint16_t i = 2; i < points; ++i) b.U16(0);
  b.U16(uint16_t(yMin)).U16(uint16_t(yMax - yMin));
  for (uint16_t i = 2; i < points; ++i) b.U16(0);
  Bytes out = b;
  if (out.size() % 2) out.push_back(0);
  return out;
}

// A composite of the glyphs, each at the offset given.
inline Bytes CompositeGlyph(const std::vector<std::array<int16_t, 3>>& pieces) {
  kolmtest::BigEndian b;
  b.U16(0xFFFF).U16(0).U16(0).U16(100).U16(100);
  for (size_t i = 0; i < pieces.size(); ++i) {
    b.U16(uint16_t(0x0003 | (i + 1 < pieces.size() ? 0x0020 : 0)));
    b.U16(uint16_t(pieces[i][0])).U16(uint16_t(pieces[i][1])).U16(uint16_t(pieces[i][2]));
  }
  return b;
}

struct FixtureGlyph {
  std::string name;
  Bytes outline;  // empty for a glyph without outline
  uint16_t advance;
  int16_t bearing;
};

inline Bytes HheaTable(uint16_t metricCount) {
  kolmtest::BigEndian b;
  b.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(0).U16(0).U16(0).U16(0);
  b.U16(1).U16(0).U16(0).Zeros(8).U16(0).U16(metricCount);
  return b;
}

// A TrueType font of the glyphs: 'head', 'maxp', 'hhea', 'hmtx', 'loca', 'glyf' and a 2.0
// 'post' naming every glyph; extra tables follow, sorted in with the rest.
inline std::vector<kolmtest::SfntTable> GlyfFont(const std::vector<FixtureGlyph>& glyphs,
                                                 std::vector<kolmtest::SfntTable> extra = {},
                                                 bool longLoca = false) {
  Bytes head = kolmtest::HeadTable(1000);
  head[51] = longLoca ? 1 : 0;
  kolmtest::BigEndian hmtx, loca, glyf, post;
  uint32_t offset = 0;
  post.U32(0x00020000).Zeros(28).U16(uint16_t(glyphs.size()));
  for (size_t g = 0; g < glyphs.size(); ++g) post.U16(uint16_t(258 + g));
  for (const FixtureGlyph& g : glyphs) {
    hmtx.U16(g.advance).U16(uint16_t(g.bearing));
    longLoca ? loca.U32(offset) : loca.U16(uint16_t(offset / 2));
    glyf.Bytes(std::string(g.outline.begin(), g.outline.end()));
    offset += uint32_t(g.outline.size());
    post.U8(uint8_t(g.name.size())).Bytes(g.name);
  }
  longLoca ? loca.U32(offset) : loca.U16(uint16_t(offset / 2));
  std::vector<kolmtest::SfntTable> tables = {
      {kolmtest::Tag("head"), head},
      {kolmtest::Tag("hhea"), HheaTable(uint16_t(glyphs.size()))},
      {kolmtest::Tag("maxp"), kolmtest::MaxpTable(uint16_t(glyphs.size()))},
      {kolmtest::Tag("hmtx"), hmtx},
      {kolmtest::Tag("loca"), loca},
      {kolmtest::Tag("glyf"), glyf},
      {kolmtest::Tag("post"), post}};
  tables.insert(tables.end(), extra.begin(), extra.end());
  std::sort(tables.begin(), tables.end(), [](const auto& a, const auto& b) { return a.tag < b.tag; });
  return tables;
}

// Three glyphs: an empty .notdef, "base" (advance 600, bearing 50, box 50,0-550,700) and "mark"
// (advance 0, box -100,500-100,600).
inline std::vector<FixtureGlyph> ThreeGlyphs() {
  return {{".notdef", {}, 500, 0},
          {"base", SimpleGlyph(50, 0, 550, 700), 600, 50},
          {"mark", SimpleGlyph(-100, 500, 100, 600), 0, -100}};
}

// Adds the list text to the font; the status code through code.
inline uint8_t AddText(KmemHandle font, const std::string& text, int32_t& code) {
  kolmtest::RecordingUSN usn;
  List list(MakeAddsListFromString(text.c_str(), font, &usn));
  uint8_t changed = list.get() ? AddTrueTypeGlyphs(font, list.get(), 0, &usn) : 0;
  code = usn.usn.code;
  return changed;
}

}  // namespace addglyphs

#endif
