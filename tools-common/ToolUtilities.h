// Small routines every command-line tool of the suite shares.
#ifndef KOLM_TOOL_UTILITIES_H
#define KOLM_TOOL_UTILITIES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "KolmTypes.h"
#include "SafeFileNames.h"

// The text after the path's last '/'; the whole text when it has none. Points into path.
const char* GetBaseName(const char* path);

// Writes the tool's banner to standard output: the program name, ", version ", the tool's own
// version text, ", " and the framework's version text.
void PrintVersion(const char* programName, const char* toolVersion);

// Resolves a font-file operand to a file reference holding its absolute path. 0 on success;
// else a negative file-system code (-43 for a missing file, -50 for a null argument), or nonzero
// for a folder, after a message on standard error. Without mustExist a missing file is no
// failure (the reference stays empty). With verbose the file system's answer is traced on log.
int16_t CheckFontPath(const char* path, KolmFSSpec* spec, bool mustExist, bool verbose = false,
                      FILE* log = stderr);

// The directory part of path: everything up to and including its last '/' (empty for a bare
// name).
std::string GetDirectoryPart(std::string_view path);

// The exact decimal text of a 16.16 value ("1.5", "-0.5", "0.0000152587890625"). Written into
// buffer (at least 24 bytes) or, without one, into a static buffer the next call overwrites.
char* FixedToDecimalString(KolmFixed value, char* buffer);

// Safe file names made from font data (the platform's routine, shared with the programs that
// link nothing of the font suite).
using kolm::platform::SafeFileName;

#endif
