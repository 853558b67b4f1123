// Fuzz target: any bytes as a font file, validated by kolmcheck with every level on and every
// registered table test enabled.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "CheckSettings.h"
#include "CommandLine.h"
#include "FuzzCommon.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzing::PrivateFile("input.ttf");
  if (!fuzzing::WriteInput(path, data, size)) return 0;
  static FILE* sink = std::fopen("/dev/null", "w");
  kolmcheck::ResetSettings();
  kolmcheck::Settings().output = sink;
  const char* argv[] = {"kolmcheck", "-r", "ewni", path.c_str()};
  kolmcheck::RunKolmCheck(4, argv);
  return 0;
}
