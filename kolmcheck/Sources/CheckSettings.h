// The run settings of kolmcheck: set only while the command line is read, read by the driver and
// the report. One struct, so that tests can put every setting back with ResetSettings.
#ifndef KOLMCHECK_CHECK_SETTINGS_H
#define KOLMCHECK_CHECK_SETTINGS_H

#include <array>
#include <cstddef>
#include <cstdio>

namespace kolmcheck {

// Entries of the test table (TestTable.h).
inline constexpr size_t kTestCount = 41;

struct CheckSettings {
  bool verbose = false;
  // The four report switches; InternalError findings follow the Error switch.
  bool showError = true;
  bool showWarning = false;
  bool showNotice = false;
  bool showInformation = false;
  // One flag per entry of the test table, at the entry's index.
  std::array<bool, kTestCount> testEnabled{};
  // Every line the program writes goes here (standard output unless a test points it elsewhere).
  FILE* output = nullptr;
};

CheckSettings& Settings();
// Every setting at its initial value: quiet, errors only, every test on, standard output.
void ResetSettings();
// The report switches alone at their initial values.
void ResetReportLevels();

inline FILE* Output() { return Settings().output; }

}  // namespace kolmcheck

#endif
