// Fuzz target: the bytes after the first as an Add List text, parsed against the font the first
// byte numbers among AllFonts and, when they make a list, added to a fresh copy of it; a failed
// add must say why and leave every table as it was. fuzz/make-corpus seeds it with the lists of
// tests/data/adds behind the number of their font, TestGLYFOne.ttf, and of several others.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzFonts.h"
#include "HostileInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::AllFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::vector<uint8_t>& font = fuzzing::ChosenFont(data[0]);
  // The parser reads a NUL-terminated text: what follows a NUL byte is never seen.
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  hostile::AddGlyphsResult result = hostile::AddGlyphsFromText(font, text);
  if (result.code != 0 && (!result.reported || !result.restored)) __builtin_trap();
  return 0;
}
