// Fuzz target: the bytes after the first as a Morph Input File text, parsed against the font the
// first byte's low seven bits number among AllFonts (the font made for the compiler, a Unicode
// 'cmap', named glyphs and a 'name' table with no 'morx' or 'feat' of its own, among them) and
// its font map, and compiled into a copy of the font when the parse succeeds, each lookup table
// in format 8 or, with the first byte's high bit, in the smallest format that holds it (as
// kolmaugment -l asks); a compilation must add both tables or, when it fails, neither.
// fuzz/make-corpus seeds it with the texts of tests/data/morph and the default Morph Input Files
// kolminspect writes for several fonts, each behind the number of its font, both ways.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "FuzzFonts.h"
#include "HostileInput.h"

namespace {

constexpr uint8_t kSmallestLookups = 0x80;

// A font with its font map, made once for each font an input chooses.
struct MapFont {
  const std::vector<uint8_t>& bytes;
  hostile::FontFromBytes font;
  KolmFontMapData* map = nullptr;
  explicit MapFont(const std::vector<uint8_t>& fontBytes) : bytes(fontBytes), font(bytes) {
    USNBlock usn;
    ClearUSN(&usn);
    if (font.font() != nullptr) map = KolmNewFontMap(font.font(), nullptr, 0, &usn);
  }
};

MapFont& Font(uint8_t number) {
  static auto* fonts = new std::map<size_t, std::unique_ptr<MapFont>>;
  const size_t index = number % fuzzing::AllFonts().size();
  std::unique_ptr<MapFont>& font = (*fonts)[index];
  if (!font) font = std::make_unique<MapFont>(fuzzing::AllFonts()[index].bytes);
  return *font;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::AllFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  MapFont& font = Font(data[0] & ~kSmallestLookups);
  if (font.map == nullptr) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  hostile::MorphTextResult result = hostile::AnalyzeMorphText(font.font.font(), font.map, text);
  if (!result.consistent) __builtin_trap();
  if (result.code == 0 &&
      !hostile::CompileMorphText(font.bytes, font.map, text, (data[0] & kSmallestLookups) != 0).consistent)
    __builtin_trap();
  return 0;
}
