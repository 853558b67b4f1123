// kolminspect's command line and its drivers: one operand (a font file) at a time, one font of it
// at a time, each analysed and then written into every output its options ask for.
#ifndef KOLMINSPECT_DRIVER_H
#define KOLMINSPECT_DRIVER_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FontAnalysis.h"
#include "Kolm.h"
#include "SafeFiles.h"

namespace kolminspect {

// Writes one output of the analysis into an open stream (path is where it will land); a failure
// is left in the block.
using OutputWriter = void (*)(TFontAnalysis& analysis, FILE* stream, const std::string& path,
                              USNBlock* usn);

// One output option: its letter, its path (empty: not asked for) and its writer. An option whose
// writer is not built into this program is refused on the command line and left out of the usage.
struct OutputOption {
  char letter;
  OutputWriter writer;
  std::string path;
};

// The outputs in the order they are written, whatever the order of the options.
inline constexpr char kOutputOrder[] = "FjmpPzgcCsu";

// An output written and not yet in place.
struct WrittenOutput {
  std::string path;
  std::unique_ptr<kolm::platform::OutputFile> file;
};

// The options of one run, besides the process-wide settings.
struct CommandLine {
  std::string fontName;  // -f
  bool wait = false;     // -d
  OutputOption outputs[sizeof(kOutputOrder) - 1];
  // The outputs written, put in place with the log once the whole run has succeeded.
  std::vector<WrittenOutput> written;
  CommandLine();
  OutputOption* Find(char letter);
};

// The whole program: options, operands, exit status (0, or 1 after an option error or a failed
// operand).
int RunKolmInspect(int argc, char** argv);

void PrintUsage(const char* programName);

// One operand: 0 when it was handled, 1 when it failed (the failure has been reported).
int AnalyzeFontFile(const char* path, CommandLine& options);

// One font: the analysis and the outputs, written beside their targets (or, for a device or a
// stream, held) and kept in options.written; the block holds 0 or an already reported failure.
void AnalyzeOneFont(KolmFontListEntry* entry, const std::string& fontPath, CommandLine& options,
                    USNBlock* usn);

// The -F path: ".fprf" is appended unless it ends in it.
std::string FontProofPath(const std::string& path);

}  // namespace kolminspect

#endif
