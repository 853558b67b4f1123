// The coverage analyser's process-wide settings: set once by the command line before the first
// operand, read by the analysis, the records and the writers.
#ifndef KOLMINSPECT_SETTINGS_H
#define KOLMINSPECT_SETTINGS_H

#include <cstdio>
#include <string>

namespace kolminspect {

// The analyser's own version, in its banner and in the header of its documents.
inline constexpr char kToolVersion[] = "1.1d1e16";

struct Settings {
  std::string programName = "kolminspect";  // the last part of the path it was started under
  FILE* log = stdout;      // error reports and the -v trace
  bool verbose = false;    // -v
  bool newGlyphs = false;  // -n (also turned on by -g): keep the proposed new glyphs
  bool legacyEncodings = false;  // -M: analyse the Macintosh and Unicode legacy subtables
  bool familyScriptOnly = false;  // -l: only the Macintosh subtables of the family's script
  bool magicTables = false;  // -U
};

extern Settings gSettings;

// Writes to the log, only under -v.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kolminspect

#endif
