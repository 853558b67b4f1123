// Fuzz target: any bytes as a shapebench document (a property list); what it reads must save
// again, what it refuses must say why. fuzz/make-corpus seeds it with tests/data/shapebench.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCommon.h"
#include "SBDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  shapebench::SBDocument document({"", 12});
  std::string error;
  if (document.loadDataRepresentation(std::string(reinterpret_cast<const char*>(data), size), error)) {
    std::string saved;
    if (!document.dataRepresentation(saved, error)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
