// The run settings of kolmxml.
#include "KolmXmlSettings.h"

// Gives each setting its starting value: switches off, numbers zero, names empty and both streams
// on the standard ones. Code that reads a setting before anything has changed it works with these
// values.
bool gAutoDump = false, gAutoFuse = false, gAutoKill = false;
bool gCompact = false;
bool gGeneric = false;
bool gGlyphNamesFirst = false;
bool gHexNames = false;
bool gIncludeNameEntries = false;
bool gIncludePSNames = false;
bool gIncludeUnicodeNames = false;
bool gInstalledByID = false, gInstalledByName = false;
bool gKill = false;
bool gList = false;
bool gLongLoca = false;
bool gUTF16 = false;
bool gVerbose = false;
bool gWaitAtExit = false;
int16_t gBitmapSize = 0;
int16_t gGlyphIDDelta = 0;
uint32_t gTableTag = 0;
std::string gFontName;
std::string gProgramName;
std::string gFontDirectory;
FILE* gOutputFile = stdout;
FILE* gInputFile = stdin;
