// Fixtures of the enabler's tests: font maps made by hand, fonts whose glyphs carry names of the
// glyph database (so that their maps hold those characters), and a status block that records.
#ifndef ENABLER_FIXTURE_H
#define ENABLER_FIXTURE_H

#include <dirent.h>

#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Kolm.h"
#include "PlatformPaths.h"
#include "PostFixture.h"
#include "TestSupport.h"

namespace enablerfixture {

using Bytes = std::vector<uint8_t>;

inline USNBlock Clear() {
  USNBlock usn;
  ClearUSN(&usn);
  return usn;
}

// A map of the given (vChar, glyph) pairs; vCharLimit is one past the largest vChar.
class HandMap {
 public:
  HandMap(std::initializer_list<std::pair<int32_t, uint16_t>> pairs, uint32_t glyphCount = 400)
      : byVChar_(0x110000, 0xFFFF) {
    map_.glyphCount = glyphCount;
    map_.vCharLimit = 1;
    for (auto [vChar, glyph] : pairs) {
      byVChar_[size_t(vChar)] = glyph;
      map_.vCharLimit = std::max(map_.vCharLimit, uint32_t(vChar) + 1);
    }
    map_.glyphsByVChar = byVChar_.data();
  }
  KolmFontMapData* get() { return &map_; }

 private:
  std::vector<uint16_t> byVChar_;
  KolmFontMapData map_{};
};

inline Bytes NameTable() {
  const std::string family = "Fixture";
  kolmtest::BigEndian b;
  b.U16(0).U16(1).U16(6 + 12);
  b.U16(1).U16(0).U16(0).U16(1).U16(uint16_t(family.size())).U16(0);
  b.Bytes(family);
  return b;
}

// A writable font whose glyph 1 onwards carry the names (a format 2 'post'), with a 'name'
// table, its font map and a copy of its 'post'.
class NamedFont {
 public:
  explicit NamedFont(const std::vector<std::string>& names) {
    std::vector<uint16_t> indices(names.size() + 1, 0);
    for (size_t i = 0; i < names.size(); ++i) indices[i + 1] = uint16_t(258 + i);
    std::vector<kolmtest::SfntTable> tables =
        postfixture::Tables(uint16_t(names.size() + 1), postfixture::Post2(indices, names));
    tables.push_back({kolmtest::Tag("name"), NameTable()});
    bytes_ = kolmtest::BuildSfnt(tables);
    USNBlock usn = Clear();
    font_ = KolmNewFontFromPtr(bytes_.data(), 0, uint32_t(bytes_.size()), &usn);
    uint32_t length = 0;
    if (font_) map_ = KolmNewFontMap(font_, nullptr, 0, &usn);
    if (font_) post_ = KolmGetFontTableHandle(font_, kolmtest::Tag("post"), &length, &usn);
    code_ = usn.code;
  }
  ~NamedFont() {
    USNBlock usn = Clear();
    if (post_) KmemDisposeHandle(post_, &usn);
    if (map_) KolmDisposeFontMap(map_, &usn);
    if (font_) KolmDisposeFont(font_, 0, &usn);
  }
  NamedFont(const NamedFont&) = delete;
  NamedFont& operator=(const NamedFont&) = delete;
  int32_t code() const { return code_; }
  KmemHandle font() const { return font_; }
  KolmFontMapData* map() const { return map_; }
  PostTable post() const { return post_; }

 private:
  Bytes bytes_;
  KmemHandle font_ = nullptr;
  KolmFontMapData* map_ = nullptr;
  PostTable post_ = nullptr;
  int32_t code_ = 0;
};

// The text of a file.
inline std::string FileText(const std::string& path) {
  Bytes bytes = kolmtest::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// The table builders' files in the process's temporary folder (a generated file is one of
// them).
inline std::set<std::string> BuilderFiles() {
  std::set<std::string> names;
  if (DIR* dir = opendir(kolm::platform::TempFolder().c_str())) {
    while (dirent* entry = readdir(dir))
      if (std::string_view(entry->d_name).starts_with("FTB")) names.insert(entry->d_name);
    closedir(dir);
  }
  return names;
}

// The text of the golden file under tests/data; KOLM_WRITE_GOLDEN=1 rewrites it from the run
// instead.
inline std::string Golden(const std::string& relativePath, const std::string& actual) {
  const std::string path = kolmtest::DataPath(relativePath);
  if (const char* write = std::getenv("KOLM_WRITE_GOLDEN"); write && *write == '1')
    kolmtest::WriteFile(path, std::vector<uint8_t>(actual.begin(), actual.end()));
  return FileText(path);
}

}  // namespace enablerfixture

#endif
