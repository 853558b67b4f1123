// kolmfamilyread: dumps the 'FOND' resources of font files as text.
#include "KolmFamilyRead.h"
#include "SafeFiles.h"

int main(int argc, char** argv) {
  kolm::platform::WatchStandardOutput();
  // A run whose standard output could not be written fails, whatever it did.
  return kolm::platform::FinishStandardOutput(kolmfamilyread::RunKolmFamilyRead(argc, argv));
}
