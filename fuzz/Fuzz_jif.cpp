// Fuzz target: the bytes after the first as a Justification Input File, compiled into a fresh
// copy of the font the first byte numbers among AllFonts; a success must store a 'just' table
// the dump reads (in a font with 'post', which the dump requires), a failure must deliver one
// message and leave every table as it was.
// fuzz/make-corpus seeds it with tests/data/justification and the default files kolminspect
// writes for several fonts, each behind the number of its font.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzFonts.h"
#include "HostileInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  fuzzing::AllFonts();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The compiler reads a file.
  static const std::string path = fuzzing::PrivateFile("input.jif");
  if (size < 1 || !fuzzing::WriteInput(path, data + 1, size - 1)) return 0;
  // A font the framework refuses (the bitmap-only seed font) has nothing to compile into.
  const std::vector<uint8_t>& font = fuzzing::ChosenFont(data[0]);
  if (hostile::FontFromBytes(font).font() == nullptr) return 0;
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  hostile::JustTextResult result = hostile::CompileJustFile(font, spec);
  if (!result.consistent || (result.code != 0 && result.messages != 1)) __builtin_trap();
  return 0;
}
