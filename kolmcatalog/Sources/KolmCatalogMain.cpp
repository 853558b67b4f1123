// kolmcatalog: lists the installed fonts.
#include "KolmCatalog.h"
#include "SafeFiles.h"

int main(int argc, char** argv) {
  kolm::platform::WatchStandardOutput();
  // A run whose standard output could not be written fails, whatever it did.
  return kolm::platform::FinishStandardOutput(kolmcatalog::RunKolmCatalog(argc, argv));
}
