// Fuzz target: any bytes as a Morph Input File text, parsed against the first test font and its
// font map; fuzz/make-corpus seeds it with the texts of tests/data/morph.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "HostileInput.h"

namespace {
struct MapFont {
  hostile::FontFromBytes font;
  KolmFontMapData* map = nullptr;
  explicit MapFont(const std::vector<uint8_t>& bytes) : font(bytes) {
    USNBlock usn;
    ClearUSN(&usn);
    if (font.font() != nullptr) map = KolmNewFontMap(font.font(), nullptr, 0, &usn);
  }
};

MapFont* Font() {
  static MapFont* font = [] {
    std::vector<std::vector<uint8_t>> fonts = fuzzing::LoadTestFonts();
    return fonts.empty() ? nullptr : new MapFont(fonts.front());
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
  return 0;
}
