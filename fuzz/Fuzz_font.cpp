// Fuzz target: any bytes opened as a font from memory, then every framework reader over it.
#include <cstddef>
#include <cstdint>

#include "FuzzCommon.h"
#include "HostileInput.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostile::FontFromBytes font(data, size);
  if (font.font() != nullptr) hostile::ReadEveryPart(font.font());
  return 0;
}
