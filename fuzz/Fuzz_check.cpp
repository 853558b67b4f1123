// Fuzz target: any bytes as a font file in the place the first byte picks (a data-fork font or
// collection, named ".ttf" or ".ttc", a .dfont, or the "._NAME" sidecar of an empty file), validated by kolmcheck with
// every level on and every registered table test enabled, the family resource's ('FOND') among
// them. fuzz/make-corpus seeds it with the single fonts, collections (named both ways) and .dfont
// files of the test data and a sidecar made of each .dfont's map.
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
  fuzzing::FontPlace place;
  const std::string path = fuzzing::WritePlacedFontFile(data, size, place);
  if (path.empty()) return 0;
  static FILE* sink = std::fopen("/dev/null", "w");
  kolmcheck::ResetSettings();
  kolmcheck::Settings().output = sink;
  const char* argv[] = {"kolmcheck", "-r", "ewni", path.c_str()};
  kolmcheck::RunKolmCheck(4, argv);
  return 0;
}
