// kolmcheck's command line, read by hand from left to right in one pass: an option changes the
// settings when it is read, and each operand is a font file validated at once with the settings
// read so far. Everything goes to standard output. Findings leave the status 0; an operand that
// could not be read as a font file makes it 1.
#ifndef KOLMCHECK_COMMAND_LINE_H
#define KOLMCHECK_COMMAND_LINE_H

#include "Kolm.h"

namespace kolmcheck {

// The whole run; returns the exit status: 1 when an operand could not be read as a font file,
// else 0.
int RunKolmCheck(int argc, const char* const* argv);

void PrintUsage(const char* programPath);
void PrintVersionLine();

// Validates one font path operand: a folder is refused, a file opened as a font list and tested.
// False when it was not read as a font file (a folder, a missing file, not a font); a file that
// cannot be opened gets an Error for each fault that keeps it from being read.
bool ValidateFontPath(const char* path);
// 0 when the file was opened as a font list and tested, -1 when it could not be opened (the
// framework's answer in openCode, when given).
int ValidateFontFile(const KolmFSRef& file, int32_t* openCode = nullptr);

}  // namespace kolmcheck

#endif
