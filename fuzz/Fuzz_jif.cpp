// Fuzz target: any bytes as a Justification Input File, compiled into a fresh copy of
// TestGLYFOne.ttf; a success must store a 'just' table the dump reads, a failure must deliver one
// message and leave every table as it was. fuzz/make-corpus seeds it with tests/data/justification.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
  // The compiler reads a file.
  static const std::string path = fuzzing::PrivateFile("input.jif");
  if (font == nullptr || !fuzzing::WriteInput(path, data, size)) return 0;
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  hostile::JustTextResult result = hostile::CompileJustFile(*font, spec);
  if (!result.consistent || (result.code != 0 && result.messages != 1)) __builtin_trap();
  return 0;
}
