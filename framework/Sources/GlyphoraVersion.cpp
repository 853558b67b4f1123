// The framework's version string, made once and kept for the life of the process.
#include <string>

#include "KolmVersion.h"

extern "C" const char* KolmVersion(void) {
  static const std::string version = std::string("KolmVersion ") + KOLM_FRAMEWORK_VERSION;
  return version.c_str();
}
