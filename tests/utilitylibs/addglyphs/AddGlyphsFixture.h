// Fonts for the glyph-adder tests: a writable copy of a test font or of an SfntBuilder fixture,
// opened through the framework, saved and reopened; big-endian reads of its tables.
#ifndef ADDGLYPHS_FIXTURE_H
#define ADDGLYPHS_FIXTURE_H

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

}  // namespace addglyphs

#endif
