// kolmaugment: adds AAT tables and glyphs to the fonts of a font file.
#include "KolmAugment.h"
#include "SafeFiles.h"

int main(int argc, char** argv) {
  kolm::platform::WatchStandardOutput();
  // A run whose standard output could not be written fails, whatever it did.
  return kolm::platform::FinishStandardOutput(kolmaugment::RunKolmAugment(argc, argv));
}
