// The run settings of kolmcompare.
#include "KolmCompareSettings.h"

namespace kolmcompare {

std::string gFontName;
FILE* gOutputFile = stdout;
bool gShowGlyphNames = false;
bool gShowUnicodeNames = false;
bool gVerbose = false;

}  // namespace kolmcompare
