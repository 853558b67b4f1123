// Fuzz target: any bytes as a Morph Input File text, parsed against a font made for the compiler
// (a Unicode 'cmap', named glyphs, a 'name' table, and no 'morx' or 'feat' of its own) and its
// font map, and compiled into a copy of the font when the parse succeeds; a compilation must add
// both tables or, when it fails, neither. fuzz/make-corpus seeds it with the texts of
// tests/data/morph and the default Morph Input Files kolminspect writes for several fonts.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "HostileInput.h"
#include "SeedFonts.h"

namespace {
struct MapFont {
  std::vector<uint8_t> bytes;
  hostile::FontFromBytes font;
  KolmFontMapData* map = nullptr;
  explicit MapFont(const std::vector<uint8_t>& fontBytes) : bytes(fontBytes), font(bytes) {
    USNBlock usn;
    ClearUSN(&usn);
    if (font.font() != nullptr) map = KolmNewFontMap(font.font(), nullptr, 0, &usn);
  }
};

MapFont* Font() {
  static MapFont* font = [] {
    return new MapFont(fuzzing::MorphCompilerFont());
  }();
  return font;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  Font();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MapFont* font = Font();
  if (font == nullptr || font->map == nullptr) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  hostile::MorphTextResult result = hostile::AnalyzeMorphText(font->font.font(), font->map, text);
  if (!result.consistent) __builtin_trap();
  if (result.code == 0 &&
      !hostile::CompileMorphText(font->bytes, font->map, text).consistent)
    __builtin_trap();
  return 0;
}
