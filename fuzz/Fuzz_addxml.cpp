// Fuzz target: any bytes as the XML ADD file of kolmaugment -A (the document kolminspect -g
// writes), parsed and validated against its own DTD and applied by kolmaugment to a copy of
// TestGLYFOne.ttf on disk: the composite glyphs added by the enabler, then their 'cmap'
// mappings. A failed run must leave the font file as it was. fuzz/make-corpus seeds it with
// the XML ADD files of tests/data/adds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "KolmAugment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::SmallTestFont();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string addFile = fuzzing::PrivateFile("add.xml");
  static const std::string fontFile = fuzzing::PrivateFile("font.ttf");
  static FILE* sink = std::fopen("/dev/null", "w");
  const std::vector<uint8_t>* font = fuzzing::SmallTestFont();
  if (font == nullptr || sink == nullptr || !fuzzing::WriteInput(addFile, data, size) ||
      !fuzzing::WriteInput(fontFile, font->data(), font->size())) {
    return 0;
  }
  kolmaugment::AugmentSettings settings;
  settings.xmlAddFile = addFile;
  settings.log = sink;
  if (kolmaugment::AugmentFontFile(fontFile.c_str(), settings) != 0 &&
      fuzzing::ReadFile(fontFile) != *font) {
    __builtin_trap();
  }
  return 0;
}
