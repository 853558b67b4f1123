/*
 * Puts into words what a command-line run has to tell its user. Version lines go to standard
 * output and the error lines written here go to standard error. Nothing here ends the run: the
 * caller decides what follows a report. The fork functions print nothing themselves; a failed
 * opening has its status turned into a sentence, which the caller gets back for its own error
 * report.
 */
#include "FamilyTool.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>

#include "SafeFiles.h"
#include "ToolErrors.h"

namespace kolmfamily {

namespace platform = kolm::platform;

void PrintFamilyToolVersion(const char* name, const char* version) {
  std::printf("%s, version %s\n", name, version);
}

void PrintUsageOrVersion(void (*printUsage)(const char* name), const char* name,
                         const char* version, bool help, bool versionWanted, bool operands) {
  // Help wins over the version. With operands and neither option, nothing is printed.
  if (help || (!operands && !versionWanted)) {
    printUsage(name);
  } else if (versionWanted) {
    PrintFamilyToolVersion(name, version);
  }
}

// Reads getopt's global optopt, so it has to be called before the next getopt call changes it.
void ReportOptionError(int returned, const char* valued) {
  // The test for 0 is needed because strchr would find the terminating zero of valued. With valued
  // "o", a missing value for -o is reported as such, while one for -A is reported as an unknown
  // option.
  if (returned == ':' && optopt != 0 && std::strchr(valued, optopt) != nullptr) {
    kolm::tools::ReportMissingOptionValue(optopt);
  } else {
    kolm::tools::ReportUnknownOption(optopt != 0 ? optopt : returned);
  }
}

void ReportOutputFileError(const char* path) {
  std::fprintf(stderr, "##### ERROR:  Could not open output file \"%s\".\n", path);
}

void ReportAbort(int argc, char** argv, int failed) {
  std::fprintf(stderr, "##### ERROR:  Aborting after failure to process %s.\n", argv[failed]);
  // When the last operand failed nothing is left over, and the second line would have no names to
  // list.
  if (failed + 1 >= argc) return;
  std::fputs("##### ERROR:  Not processed:", stderr);
  for (int operand = failed + 1; operand < argc; ++operand) std::fprintf(stderr, " %s", argv[operand]);
  std::fputs("\n", stderr);
}

void ReportCouldNotProcess(int code, const char* path) {
  std::fprintf(stderr, "##### ERROR (%d):  Could not process %s\n", code, path);
}

std::string ForkProblem(platform::ForkStatus status, const std::string& path) {
  // Works out the place the same way as OpenFamilyFork, so the message for a missing fork
  // describes the place that was tried.
  const platform::ForkPlace place = platform::DefaultForkPlace(path);
  switch (status) {
    case platform::ForkStatus::kNoFile: return "no such file: " + path;
    case platform::ForkStatus::kNoFork:
      return place == platform::ForkPlace::kSidecar
                 ? "no resource fork: there is no sidecar " + platform::SidecarPath(path)
                 : "no resource fork: " + path + " holds no resource map";
    case platform::ForkStatus::kMalformed:
      return "the resource fork of " + path +
             " is damaged: its header or its map does not fit the fork, or its sidecar is not in "
             "the double-file format";
    case platform::ForkStatus::kPermission:
      return "the resource fork of " + path + " cannot be written here: permission denied";
    case platform::ForkStatus::kAlreadyOpen:
      return "the resource fork of " + path + " is open for writing already";
    case platform::ForkStatus::kBusy:
      return std::string(platform::SafeStatusText(platform::SafeStatus::kBusy)) + ": " + path;
    case platform::ForkStatus::kChanged:
      return std::string(platform::SafeStatusText(platform::SafeStatus::kChanged)) + ": " + path;
    case platform::ForkStatus::kTooLarge:
      return "the resource fork of " + path + " would outgrow what its map can hold";
    // Takes each status without a case of its own, so a newly added one still gets a general
    // sentence.
    default:
      return "the resource fork of " + path + " could not be read or written";
  }
}

// On success problem is left untouched and the caller has to close refNum, as DumpAllFamilies does
// after its walk.
bool OpenFamilyFork(const std::string& path, platform::ResourcePermission permission,
                    int16_t& refNum, std::string& problem) {
  const platform::ForkStatus status =
      platform::ResourceFile::Open(path, platform::DefaultForkPlace(path), permission, refNum);
  if (status == platform::ForkStatus::kOk) return true;
  problem = ForkProblem(status, path);
  return false;
}

}  // namespace kolmfamily
