// Fuzz target: any bytes as linegauge's input file, read as an XML test-case document when it
// starts with '<' and as a text script otherwise, with every detail of the report asked for but
// glyph names. It must end with a status of its own. fuzz/make-corpus seeds it with
// tests/data/linegauge.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzCommon.h"
#include "LineGauge.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzing::PrivateFile("input");
  static FILE* sink = std::fopen("/dev/null", "w");
  if (sink == nullptr || !fuzzing::WriteInput(path, data, size)) return 0;
  linegauge::Options options;
  options.xml = size > 0 && data[0] == '<';
  options.characters = options.charNames = options.glyphs = true;
  options.glyphFlags = options.offsets = options.positions = true;
  options.log = sink;
  const int status = linegauge::ProcessInput(path, options);
  if (status != 0 && status != 1 && status != linegauge::kInvalidFont &&
      status != linegauge::kParameterError)
    __builtin_trap();
  return 0;
}
