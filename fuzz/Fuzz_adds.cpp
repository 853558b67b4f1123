// Fuzz target: any bytes as an Add List text, parsed against TestGLYFOne.ttf and, when they make a
// list, added to a fresh copy of it; a failed add must say why and leave every table as it was.
// fuzz/make-corpus seeds it with the lists of tests/data/adds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "HostileInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::SmallTestFont();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t>* font = fuzzing::SmallTestFont();
  if (font == nullptr) return 0;
  // The parser reads a NUL-terminated text: what follows a NUL byte is never seen.
  std::string text(reinterpret_cast<const char*>(data), size);
  hostile::AddGlyphsResult result = hostile::AddGlyphsFromText(*font, text);
  if (result.code != 0 && (!result.reported || !result.restored)) __builtin_trap();
  return 0;
}
