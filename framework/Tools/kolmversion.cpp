// Prints the framework's version.
#include <cstdio>

#include "Kolm.h"

int main() {
  std::printf("%s\n", KolmVersion());
  return 0;
}
