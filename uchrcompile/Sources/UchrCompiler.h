// Compiling a keyboard-layout XML file into 'uchr' data, and the program's command line.
#ifndef UCHR_COMPILER_H
#define UCHR_COMPILER_H

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace uchr {

struct CompiledLayout {
  std::vector<uint8_t> data;
  std::string name;
  int32_t group = 0;
  int32_t id = 0;
};

// Compiles the document text; messages go to errors. 0 and the data, or -1.
int CompileKeyboardLayout(std::string_view text, std::ostream& errors, CompiledLayout& result);

// The same for a file (UTF-8 path).
int CompileKeyboardLayoutFile(const char* path, std::ostream& errors, CompiledLayout& result);

void PrintUsage(const char* programPath, std::ostream& out);

// The whole program but the final write: the usage on out when asked for (-h), messages and
// the usage after a mistake on errors, the compiled data in data. Returns the exit status: 0
// after -h, 1 without a file, with a second one or after an unknown option, -1 after a failed
// compile.
int RunUchrCompile(int argc, char** argv, std::ostream& out, std::ostream& errors,
                   std::vector<uint8_t>& data);

}  // namespace uchr

#endif
