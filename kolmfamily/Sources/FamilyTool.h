// The lines both family tools print the same way around their work.
#ifndef KOLMFAMILY_TOOL_H
#define KOLMFAMILY_TOOL_H

#include <string>

#include "ResourceFork.h"

namespace kolmfamily {

// "NAME, version VERSION": the family tools name no framework version.
void PrintFamilyToolVersion(const char* name, const char* version);
// The usage when -h asked for it, or when there is no operand and no -V; else the version line
// when -V asked for it (the usage starts with that line, so it is never printed twice).
void PrintUsageOrVersion(void (*printUsage)(const char* name), const char* name,
                         const char* version, bool help, bool versionWanted, bool operands);
// An option getopt refused, the option string starting with ':': a missing value of one of the
// letters in valued is named as such, anything else is an unknown option, by its letter.
void ReportOptionError(int returned, const char* valued);
void ReportOutputFileError(const char* path);
// The abort line for argv[failed], and the operands after it, which the run leaves unprocessed.
void ReportAbort(int argc, char** argv, int failed);
// "##### ERROR (CODE):  Could not process PATH".
void ReportCouldNotProcess(int code, const char* path);

// What a failed opening (or writing) of path's resource fork found, for the report's detail:
// the fork that is missing (the sidecar it looked for), damaged, or not writable.
std::string ForkProblem(kolm::platform::ForkStatus status, const std::string& path);
// Opens the resource fork where the file keeps it (a .dfont's data fork, else the sidecar);
// false with the problem when it cannot.
bool OpenFamilyFork(const std::string& path, kolm::platform::ResourcePermission permission,
                    int16_t& refNum, std::string& problem);

}  // namespace kolmfamily

#endif
