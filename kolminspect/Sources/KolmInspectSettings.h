// The coverage analyser's process-wide settings: set once by the command line before the first
// operand, read by the analysis, the records and the writers.
#ifndef KOLMINSPECT_SETTINGS_H
#define KOLMINSPECT_SETTINGS_H

#include <cstdio>

namespace kolminspect {

struct Settings {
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
