// The framework's version string, made once and kept for the life of the process.
#include <string>

#include "KolmVersion.h"

namespace {

// "KolmVersion " and the configured version, unless that already names itself; at most 255 bytes,
// as the text always fitted a 256-byte buffer.
std::string MakeVersionString(const std::string& version) {
  std::string text = version.rfind("Kolm", 0) == 0 ? version : "KolmVersion " + version;
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace

extern "C" const char* KolmVersion(void) {
  static const std::string version = MakeVersionString(KOLM_FRAMEWORK_VERSION);
  return version.c_str();
}
