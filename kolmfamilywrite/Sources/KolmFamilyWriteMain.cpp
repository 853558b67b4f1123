// kolmfamilywrite: puts a 'FOND' resource read from its text dump back into font files.
#include "KolmFamilyWrite.h"
#include "SafeFiles.h"

int main(int argc, char** argv) {
  kolm::platform::WatchStandardOutput();
  // A run whose standard output could not be written fails, whatever it did.
  return kolm::platform::FinishStandardOutput(kolmfamilywrite::RunKolmFamilyWrite(argc, argv));
}
