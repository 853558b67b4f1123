// The run settings of kolmxml: set once from the command line, read by every dump and fuse.
#ifndef KOLMXML_SETTINGS_H
#define KOLMXML_SETTINGS_H

#include <cstdint>
#include <cstdio>
#include <string>
#include "KolmTags.h"

extern bool gAutoDump, gAutoFuse, gAutoKill;
extern bool gCompact;
extern bool gGeneric;
extern bool gGlyphNamesFirst;
// -x: accepted, but without effect: the 'name' dump writes records that make no text as
// hexadecimal whether or not it is given.
extern bool gHexNames;
extern bool gIncludeNameEntries;
extern bool gIncludePSNames;
extern bool gIncludeUnicodeNames;
extern bool gInstalledByID, gInstalledByName;
extern bool gKill;
extern bool gList;
extern bool gLongLoca;
extern bool gUTF16;
extern bool gVerbose;
extern bool gWaitAtExit;
extern int16_t gBitmapSize;
extern int16_t gGlyphIDDelta;
extern uint32_t gTableTag;
extern std::string gFontName;
extern std::string gProgramName;
extern std::string gFontDirectory;
// The dump output and the fuse input: standard output and input unless -o, -d or auto mode
// replaced them.
extern FILE* gOutputFile;
extern FILE* gInputFile;

// The tag 'SBIT' that -B sets in place of a table tag.

#endif
