// kolmcheck: validates font files and reports findings by level on standard output.
#include "CommandLine.h"
#include "SafeFiles.h"

int main(int argc, char** argv) {
  kolm::platform::WatchStandardOutput();
  // A run whose standard output could not be written fails, whatever it did.
  return kolm::platform::FinishStandardOutput(kolmcheck::RunKolmCheck(argc, argv));
}
