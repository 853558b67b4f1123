// The lines both family tools print the same way around their work.
#ifndef KOLMFAMILY_TOOL_H
#define KOLMFAMILY_TOOL_H

namespace kolmfamily {

// "NAME, version VERSION": the family tools name no framework version.
void PrintFamilyToolVersion(const char* name, const char* version);
// "#### ERROR:  Unknown option: " and the letter getopt returned.
void ReportUnknownOption(int letter);
void ReportOutputFileError(const char* path);
void ReportAbort(const char* operand);
// "##### ERROR (CODE):  Could not process PATH".
void ReportCouldNotProcess(int code, const char* path);

}  // namespace kolmfamily

#endif
