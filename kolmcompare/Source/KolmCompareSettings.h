// The run settings of kolmcompare: set once from the command line, read by the whole tool.
#ifndef KOLMCOMPARE_SETTINGS_H
#define KOLMCOMPARE_SETTINGS_H

#include <cstdio>
#include <string>

namespace kolmcompare {

inline constexpr char kToolVersion[] = "1.1d1e11";

extern std::string gFontName;    // -f: the one font to compare; empty pairs every font by name
extern FILE* gOutputFile;        // the report; standard output unless -o names a file
extern bool gShowGlyphNames;     // -p
extern bool gShowUnicodeNames;   // -u
extern bool gVerbose;            // -v

}  // namespace kolmcompare

#endif
