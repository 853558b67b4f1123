// Fuzz target: any bytes as a keyboard-layout XML document, compiled by uchrcompile's compiler.
// It must give data and no message, or fail with a message and no data. fuzz/make-corpus seeds
// it with the layouts of tests/data/keyboards.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "FuzzCommon.h"
#include "UchrCompiler.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::SilenceDiagnostics();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::ostringstream errors;
  uchr::CompiledLayout result;
  const int status = uchr::CompileKeyboardLayout(
      std::string_view(reinterpret_cast<const char*>(data), size), errors, result);
  const bool said = !errors.str().empty();
  if (status == 0 ? result.data.empty() || said : status != -1 || !said || !result.data.empty())
    __builtin_trap();
  return 0;
}
