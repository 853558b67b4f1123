#include "FamilyTool.h"

#include <cstdio>

namespace kolmfamily {

void PrintFamilyToolVersion(const char* name, const char* version) {
  std::printf("%s, version %s\n", name, version);
}

void ReportUnknownOption(int letter) { std::fprintf(stderr, "#### ERROR:  Unknown option: %c\n", letter); }

void ReportOutputFileError(const char* path) {
  std::fprintf(stderr, "##### ERROR:  Could not open output file \"%s\".\n", path);
}

void ReportAbort(const char* operand) {
  std::fprintf(stderr, "##### ERROR:  Aborting after failure to process %s.\n", operand);
}

void ReportCouldNotProcess(int code, const char* path) {
  std::fprintf(stderr, "##### ERROR (%d):  Could not process %s\n", code, path);
}

}  // namespace kolmfamily
