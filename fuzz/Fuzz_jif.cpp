// Fuzz target: any bytes as a Justification Input File, compiled into a fresh copy of
// TestGLYFOne.ttf; a success must store a 'just' table the dump reads, a failure must deliver one
// message and leave every table as it was. fuzz/make-corpus seeds it with tests/data/justification.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzCommon.h"
#include "HostileInput.h"

namespace {

const std::vector<uint8_t>* Font() {
  static const std::vector<uint8_t>* font = fuzzing::KeepTestFile("fonts/TestGLYFOne.ttf");
  return font;
}

// The compiler reads a file: every input is written to one file of a private folder.
const std::string* InputPath() {
  static const std::string* path = [] {
    char folder[] = "/tmp/fuzz_jif.XXXXXX";
    return mkdtemp(folder) ? new std::string(std::string(folder) + "/input.jif") : nullptr;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  Font();
  InputPath();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t>* font = Font();
  const std::string* path = InputPath();
  if (font == nullptr || path == nullptr) return 0;
  FILE* file = std::fopen(path->c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path->c_str());
  hostile::JustTextResult result = hostile::CompileJustFile(*font, spec);
  if (!result.consistent || (result.code != 0 && result.messages != 1)) __builtin_trap();
  return 0;
}
