// Fuzz target: the bytes after the first as the XML ADD file of kolmaugment -A (the document
// kolminspect -g writes), parsed and validated against its own DTD and applied by kolmaugment to
// a copy on disk of the font the first byte numbers among AllFonts: the composite glyphs added
// by the enabler, then their 'cmap' mappings. A failed run must leave the font file as it was.
// fuzz/make-corpus seeds it with the XML ADD files of tests/data/adds (behind the number of
// TestGLYFOne.ttf) and those kolminspect writes for several fonts (behind each one's number).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzFonts.h"
#include "KolmAugment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::AllFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string addFile = fuzzing::PrivateFile("add.xml");
  static const std::string fontFile = fuzzing::PrivateFile("font.ttf");
  static FILE* sink = std::fopen("/dev/null", "w");
  if (size < 1 || sink == nullptr) return 0;
  const std::vector<uint8_t>& font = fuzzing::ChosenFont(data[0]);
  if (!fuzzing::WriteInput(addFile, data + 1, size - 1) || !fuzzing::WriteInput(fontFile, font.data(), font.size())) {
    return 0;
  }
  kolmaugment::AugmentSettings settings;
  settings.xmlAddFile = addFile;
  settings.log = sink;
  if (kolmaugment::AugmentFontFile(fontFile.c_str(), settings) != 0 &&
      fuzzing::ReadFile(fontFile) != font) {
    __builtin_trap();
  }
  return 0;
}
