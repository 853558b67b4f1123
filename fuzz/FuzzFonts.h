// The fonts a target's input chooses among, and the names of the fonts in a file, for the
// targets whose input picks a font by number or names one with -f.
#ifndef KOLM_FUZZ_FONTS_H
#define KOLM_FUZZ_FONTS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "FontNames.h"
#include "FuzzCommon.h"
#include "FuzzInput.h"
#include "Kolm.h"
#include "SeedFonts.h"

namespace fuzzing {

// The test fonts, then the seed fonts made in code, each in byte order of their names: the
// fonts an input's font byte numbers (modulo their count), as fuzz/make-corpus numbers them.
inline const std::vector<SeedFont>& AllFonts() {
  static const std::vector<SeedFont>* fonts = [] {
    auto* all = new std::vector<SeedFont>;
    for (auto& [name, bytes] : LoadNamedTestFonts()) all->push_back({name, std::move(bytes)});
    for (SeedFont& seed : SeedFonts()) all->push_back(std::move(seed));
    return all;
  }();
  return *fonts;
}

// The font a font byte numbers.
inline const std::vector<uint8_t>& ChosenFont(uint8_t number) {
  return AllFonts()[number % AllFonts().size()].bytes;
}

// The number of the font of that name among AllFonts(); 0 when there is none.
inline uint8_t FontNumber(const std::string& name) {
  for (size_t i = 0; i < AllFonts().size(); ++i) {
    if (AllFonts()[i].name == name) return uint8_t(i);
  }
  return 0;
}

// The full names of the fonts of a font file, in list order, as kolmxml and kolmaugment match
// -f against them; empty when no font opens.
inline std::vector<std::string> FontNamesInFile(const std::string& path) {
  std::vector<std::string> names;
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = KolmFSSpecToFontList(&spec, 1, &count, &usn);
  if (list == nullptr) return names;
  for (uint32_t i = 0; i < count; ++i) {
    ClearUSN(&usn);
    names.push_back(list[i].font != nullptr ? kolm::tools::FullNameUTF8(list[i].font, &usn) : std::string());
  }
  ClearUSN(&usn);
  KolmDisposeFontList(list, count, &usn);
  return names;
}

// The -f name an input gives for a file: a byte, 0xFF for a name given as text behind a 16-bit
// count, else the number of the file's font whose name is meant (modulo their count). Read
// before the file is written, resolved once it is.
struct FontNameChoice {
  static constexpr uint8_t kText = 0xFF;
  uint8_t choice = 0;
  std::string text;

  static FontNameChoice Read(InputReader& in) {
    FontNameChoice name{in.U8(), {}};
    if (name.choice == kText) name.text = in.CountedText();
    return name;
  }
  void Write(InputWriter& out) const {
    out.U8(choice);
    if (choice == kText) out.Counted(text);
  }
  // The name; empty when it is a number and the file has no font.
  std::string For(const std::string& path) const {
    if (choice == kText) return text;
    const std::vector<std::string> names = FontNamesInFile(path);
    return names.empty() ? std::string() : names[choice % names.size()];
  }
};

}  // namespace fuzzing

#endif
