// Prints the framework's version.
#include <cstdio>

#include "Kolm.h"
#include "SafeFiles.h"

// Writes one line; the exit status comes from FinishStandardOutput, given 0.
int main() {
  kolm::platform::WatchStandardOutput();
  std::printf("%s\n", KolmVersion());
  return kolm::platform::FinishStandardOutput(0);
}
