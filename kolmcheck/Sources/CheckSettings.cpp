// The run settings of kolmcheck.
#include "CheckSettings.h"

namespace kolmcheck {
namespace {

// Keeps the run's settings in one shared object, made on first use from the defaults that both
// resets return to.
CheckSettings InitialSettings() {
  CheckSettings initial;
  initial.testEnabled.fill(true);
  initial.output = stdout;
  return initial;
}

}  // namespace

CheckSettings& Settings() {
  static CheckSettings settings = InitialSettings();
  return settings;
}

void ResetSettings() { Settings() = InitialSettings(); }

void ResetReportLevels() {
  // Only the four report levels are copied back; enabled tests and output stay as set.
  const CheckSettings initial = InitialSettings();
  CheckSettings& settings = Settings();
  settings.showError = initial.showError;
  settings.showWarning = initial.showWarning;
  settings.showNotice = initial.showNotice;
  settings.showInformation = initial.showInformation;
}

}  // namespace kolmcheck
