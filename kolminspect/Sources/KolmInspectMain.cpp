// kolminspect: analyses the character and glyph coverage of fonts.
#include "KolmInspectDriver.h"
#include "SafeFiles.h"

int main(int argc, char** argv) {
  kolm::platform::WatchStandardOutput();
  // A run whose standard output could not be written fails, whatever it did.
  return kolm::platform::FinishStandardOutput(kolminspect::RunKolmInspect(argc, argv));
}
