// Fuzz target: any bytes as a font file, validated by kolmcheck with every level on and every
// registered table test enabled.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "CheckSettings.h"
#include "CommandLine.h"
#include "FuzzCommon.h"

namespace {

// The file each input is written to, in a folder of this process.
const std::string& InputPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/kolmcheck-fuzz-XXXXXX";
    return std::string(mkdtemp(folder) != nullptr ? folder : "/tmp") + "/input.ttf";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  if (!written) return 0;
  static FILE* sink = std::fopen("/dev/null", "w");
  kolmcheck::ResetSettings();
  kolmcheck::Settings().output = sink;
  const char* argv[] = {"kolmcheck", "-r", "ewni", InputPath().c_str()};
  kolmcheck::RunKolmCheck(4, argv);
  return 0;
}
