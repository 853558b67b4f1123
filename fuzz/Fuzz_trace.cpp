// Fuzz target: any bytes as a font, traced by the metamorphosis tracer over the characters its
// Unicode 'cmap' maps, once with the default features and once with features turned on and off,
// and run without a trace; and shapebench's feature list read from its 'feat' table. fuzz/make-corpus
// seeds it with the test fonts that have 'morx'.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "HostileInput.h"
#include "MorphParser.h"
#include "SBDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hostile::FontFromBytes font(data, size);
  if (font.font() == nullptr) return 0;
  std::vector<uint16_t> text = hostile::MappedText(font.font(), 64);
  text.push_back(shapebench::kTextEnd);
  std::ostringstream trace;
  USNBlock usn;
  ClearUSN(&usn);
  shapebench::TraceMetamorphosis(font.font(), 0, nullptr, text.data(), trace, &usn);
  ClearUSN(&usn);
  const shapebench::FeaturePair features[] = {{1, 2}, {3, 2}, {11, 0}, {14, 5}};
  shapebench::RunMetamorphosis(font.font(), 4, features, text.data(), &usn);
  std::string fault;
  shapebench::FeaturesOfFont(font.font(), 0, &fault);
  return 0;
}
