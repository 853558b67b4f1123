// kchrexport: 'KCHR' keyboard resources of a resource file to keyboard-layout XML and icon files.
#include <cstdio>

#include "KchrExport.h"
#include "SafeFiles.h"

int main(int argc, char** argv) {
  kolm::platform::WatchStandardOutput();
  // A run whose standard output could not be written fails, whatever it did.
  return kolm::platform::FinishStandardOutput(kchr::RunKchrExport(argc, argv, stdout));
}
