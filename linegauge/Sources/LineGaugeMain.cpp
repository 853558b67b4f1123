// linegauge: breaks text into lines and measures them.
#include "LineGauge.h"
#include "SafeFiles.h"

int main(int argc, char** argv) {
  kolm::platform::WatchStandardOutput();
  // A run whose standard output could not be written fails, whatever it did.
  return kolm::platform::FinishStandardOutput(linegauge::RunLineGauge(argc, argv));
}
