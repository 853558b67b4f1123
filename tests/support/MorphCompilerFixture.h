// Fixture fonts for the morph compilers' tests: a writable font with named glyphs, a Unicode
// 'cmap' and a 'name' table; the compilation of a Morph Input File into it; the 'morx' table read
// back into chains, feature entries and subtables; and the font shaped with HarfBuzz.
#ifndef BUILDMORX_MORPH_COMPILER_FIXTURE_H
#define BUILDMORX_MORPH_COMPILER_FIXTURE_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kolm.h"
#include "SfntBuilder.h"

namespace morxfixture {

using Bytes = std::vector<uint8_t>;

// 400 glyphs; glyphs 1 to 11 are named a b c d f i ff ffi x y z, and the letters a, b, c, d, f
// and i map to their glyphs from U+0061 on.
constexpr uint16_t kGlyphCount = 400;
enum : uint16_t { kA = 1, kB, kC, kD, kF, kI, kFF, kFFI, kX, kY, kZ };

// The fixture's tables (extra ones added, replacing those of the same tag).
std::vector<kolmtest::SfntTable> Tables(const std::vector<kolmtest::SfntTable>& extra = {});

// A writable font over the tables, with its font map.
class Font {
 public:
  explicit Font(const std::vector<kolmtest::SfntTable>& tables = Tables());
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  KmemHandle get() const { return font_; }
  KolmFontMapData* map() const { return map_; }
  // A copy of a table; empty when the font has none.
  Bytes Table(const char (&tag)[5]) const;
  // Every table, by tag.
  std::map<uint32_t, Bytes> AllTables() const;
  // The font as sfnt bytes, its directory sorted.
  Bytes Save() const;
  // The Macintosh name records, by name ID.
  std::map<uint16_t, std::string> MacNames() const;

 private:
  Bytes bytes_;
  KmemHandle font_ = nullptr;
  KolmFontMapData* map_ = nullptr;
};

struct Compiled {
  int32_t code = 0;
  uint8_t changed = 0;
  std::vector<std::string> errors;
  std::string progress;
};
Compiled Compile(Font& font, const std::string& text, bool smallest = true);

// The eight header lines of a subtable after its type line.
struct HeaderText {
  std::string name = "Test Feature";
  int type = 9;
  std::string setting = "On";
  int selector = 0;
  bool isDefault = true;
  std::string orientation = "HV";
  bool forward = true;
  bool exclusive = false;
  std::string Text(const std::string& kind) const;
};

// 'morx' read back.
struct FeatureEntry {
  uint16_t type, selector;
  uint32_t enable, disable;
  bool operator==(const FeatureEntry&) const = default;
};
struct Subtable {
  uint32_t coverage, flags;
  Bytes body;  // after the 12-byte header
};
struct Chain {
  uint32_t defaults;
  std::vector<FeatureEntry> features;
  std::vector<Subtable> subtables;
};
std::vector<Chain> ReadMorx(const Bytes& morx);

// 'feat' read back: per feature type in table order, its flags, name and settings.
struct Feature {
  uint16_t type, flags, nameID;
  std::vector<std::pair<uint16_t, uint16_t>> settings;
  bool operator==(const Feature&) const = default;
};
std::vector<Feature> ReadFeat(const Bytes& feat);

// The glyphs HarfBuzz makes of the text (letters a to z as their characters).
std::vector<uint16_t> Shape(const Bytes& font, const std::string& text);

uint16_t U16(const Bytes& b, size_t at);
uint32_t U32(const Bytes& b, size_t at);
std::string Hex(const Bytes& b);

}  // namespace morxfixture

#endif
