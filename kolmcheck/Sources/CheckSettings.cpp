// The run settings of kolmcheck.
#include "CheckSettings.h"

namespace kolmcheck {

CheckSettings& Settings() {
  static CheckSettings settings = [] {
    CheckSettings initial;
    initial.testEnabled.fill(true);
    initial.output = stdout;
    return initial;
  }();
  return settings;
}

void ResetSettings() {
  CheckSettings& settings = Settings();
  settings = CheckSettings();
  settings.testEnabled.fill(true);
  settings.output = stdout;
}

void ResetReportLevels() {
  CheckSettings& settings = Settings();
  settings.showError = true;
  settings.showWarning = settings.showNotice = settings.showInformation = false;
}

}  // namespace kolmcheck
