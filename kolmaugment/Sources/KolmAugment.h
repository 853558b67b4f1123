// kolmaugment: the command line, the choice of fonts and one run of the multiscript enabler for
// each chosen font, with the 'cmap' mappings of the glyphs an XML ADD file adds.
#ifndef KOLMAUGMENT_KOLM_AUGMENT_H
#define KOLMAUGMENT_KOLM_AUGMENT_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Kolm.h"
#include "KolmCompilers.h"
#include "SafeFiles.h"
#include "XMLAddFile.h"

namespace kolmaugment {

// The options of one run, set by the command line before the first operand.
struct AugmentSettings {
  bool allFonts = false;          // -a
  bool checks = false;            // -c
  bool standardAnalyses = false;  // -d
  bool fontDescriptor = false;    // -D
  bool smallLookups = false;      // -l
  bool verbose = false;           // -v
  std::string fontName;           // -f
  std::string xmlAddFile;         // -A
  // The enabler's file slots; an empty path means none.
  KolmFSSpec addList{};              // -O
  KolmFSSpec nameList{};             // -n
  KolmFSSpec spareFile1{};           // -i
  KolmFSSpec spareFile2{};           // -I
  KolmFSSpec morphInputFile{};       // -m
  KolmFSSpec justificationFile{};    // -j
  KolmFSSpec analysisOutputFile{};   // -e
  FILE* log = stdout;                // -o: the log's stream,
  kolm::platform::OutputFile* logFile = nullptr;  // its file,
  std::string logPath;                            // and its path
};

// The enabler's step flags the options ask for.
uint32_t StepFlags(const AugmentSettings& settings);

void PrintUsage(const char* name);

// Writes a progress text to the log stream (the reference constant); the status block's progress
// callback with -v.
int32_t PrintProgressText(intptr_t refCon, const unsigned char* text, uint32_t length);

// Finds each new mapping's glyph by its name in the enabled font. A name the font does not have,
// or a glyph beyond its count, prints the "New character" line and fails with -226.
bool CheckNewMappings(KmemHandle font, const std::vector<NewMapping>& mappings,
                      std::vector<KolmCGEntry>& entries, USNBlock* usn);

// Enables the chosen fonts of one font file and saves it; 0, or 1 after a reported failure (the
// file is then left as it was).
int AugmentFontFile(const char* path, const AugmentSettings& settings);

// The whole program; the exit status.
int RunKolmAugment(int argc, char** argv);

}  // namespace kolmaugment

#endif
