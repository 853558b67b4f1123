// The coverage analyser's settings and its -v trace.
#include "KolmInspectSettings.h"

#include <cstdarg>

namespace kolminspect {

Settings gSettings;

void Trace(const char* format, ...) {
  if (!gSettings.verbose) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(gSettings.log, format, args);
  va_end(args);
}

}  // namespace kolminspect
