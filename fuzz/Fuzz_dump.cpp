// Fuzz target: any bytes opened as a font from memory, then kolmxml's dump of every table the
// font names, through the dispatch (so every registered form is reached), plainly and with the
// options that add names, compact data or UTF-16; the generic form too.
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
  if (font.font() == nullptr) return 0;
  hostile::DumpOptions plain;
  hostile::DumpOptions everything;
  everything.compact = everything.names = everything.utf16 = true;
  hostile::DumpOptions generic;
  generic.generic = true;
  // A seed's own bytes pick the variant for the second pass, so both stay cheap.
  const hostile::DumpOptions& second = (size % 2) != 0 ? everything : generic;
  for (uint32_t tag : hostile::FontTags(font.font())) {
    hostile::DumpTag(font.font(), tag, plain, nullptr);
    hostile::DumpTag(font.font(), tag, second, nullptr);
  }
  return 0;
}
