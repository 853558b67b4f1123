// Small routines every command-line tool of the suite shares.
#ifndef KOLM_TOOL_UTILITIES_H
#define KOLM_TOOL_UTILITIES_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "KolmTypes.h"
#include "SafeFileNames.h"
#include "SafeFiles.h"

// The text after the path's last '/'; the whole text when it has none. Points into path.
const char* GetBaseName(const char* path);

// Writes the tool's banner to standard output: the program name, ", version ", the tool's own
// version text, ", " and the framework's version text.
void PrintVersion(const char* programName, const char* toolVersion);

// Resolves a font-file operand to a file reference holding its absolute path. 0 on success;
// else a negative file-system code (-43 for a missing file, -50 for a null argument), or nonzero
// for a folder or for what is not a regular file (a FIFO, a device), after a message on standard
// error. Without mustExist a missing file is no
// failure (the reference stays empty). With verbose the file system's answer is traced on log.
int16_t CheckFontPath(const char* path, KolmFSSpec* spec, bool mustExist, bool verbose = false,
                      FILE* log = stderr);

// The directory part of path: everything up to and including its last '/' (empty for a bare
// name).
std::string GetDirectoryPart(std::string_view path);

// The exact decimal text of a 16.16 value ("1.5", "-0.5", "0.0000152587890625"). Written into
// buffer (at least 24 bytes) or, without one, into a static buffer the next call overwrites.
char* FixedToDecimalString(KolmFixed value, char* buffer);

// ---- Outputs that name inputs ----

using kolm::platform::RunFile;

// A font file among the inputs of a run: the file and its sidecar resource fork, which is read
// with it.
void AddFontInput(std::vector<RunFile>& inputs, const std::string& path);

// When an output of the run names one of its inputs, says so on standard error ("##### ERROR:  "
// and the sentence of kolm::platform::OutputNamingInput) and returns true: the run then ends
// with status 1 before it opens any output.
bool OutputNamesAnInput(const std::vector<RunFile>& outputs, const std::vector<RunFile>& inputs);

// An option whose argument names a file of the run.
struct FileOption {
  char letter;
  bool output;
  const char* role;  // "log file", "XML ADD file"
  // The file's path made from the argument, where the program adds to it; null: the argument.
  std::string (*path)(const std::string& argument) = nullptr;
};

// Reads the command line as getopt reads it with letters, acting on no option and printing
// nothing, and applies OutputNamesAnInput to the files it names: the argument of each listed
// option (the last one given, where a letter comes more than once) and the operands, inputs of
// operandRole (with their sidecars, when they are font files). getopt starts afresh afterwards
// (optind 0).
bool CommandLineOutputNamesAnInput(int argc, char** argv, const char* letters,
                                   const std::vector<FileOption>& options,
                                   const char* operandRole);

// Safe file names made from font data (the platform's routine, shared with the programs that
// link nothing of the font suite).
using kolm::platform::SafeFileName;

#endif
