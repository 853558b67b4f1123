// uchrcompile: compiles a keyboard-layout XML file into 'uchr' data on standard output.
#include <unistd.h>

#include <cerrno>
#include <iostream>

#include "UchrCompiler.h"

int main(int argc, char** argv) {
  std::vector<uint8_t> data;
  const int status = uchr::RunUchrCompile(argc, argv, std::cout, std::cerr, data);
  errno = 0;
  std::cout.flush();
  // Messages and usage lost on the way out fail the run like lost data.
  if (!std::cout.good()) {
    std::perror("uchrcompile: standard output");
    return 1;
  }
  // The data goes out unchanged in one write; a pipe may take it in pieces.
  size_t written = 0;
  while (written < data.size()) {
    const ssize_t n = write(STDOUT_FILENO, data.data() + written, data.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::perror("uchrcompile: standard output");
      return 1;
    }
    written += static_cast<size_t>(n);
  }
  return status;
}
