// kolmcompare's front end: the options, the usage and version texts, and the one comparison.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "KolmFileKinds.h"
#include "ResourceFork.h"
#include "SafeFiles.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"

namespace {

using namespace kolmcompare;

// '+' makes glibc stop at the first operand, as POSIX getopt does.
constexpr char kOptionLetters[] = "+f:ho:puvV";

void PrintUsage(const char* programName) {
  PrintVersion(programName, kToolVersion);
  std::printf("Usage:  %s [-hpuvV] [-f font name] [-o output file] originalfontfile modifiedfontfile \n",
              programName);
  std::fputs(
      "Options:\n"
      "\t-f The name of the font within the font files to compare; use single quotes if the font name has spaces in it\n"
      "\t-o An optional output file for the results of a diff; stdout is used if this parameter is not specified\n"
      "\t-h Output this message\n"
      "\t-p Show the PostScript names of glyphs\n"
      "\t-u Show the Unicode names of characters\n"
      "\t-v Verbose operation, additional data is output to stderr\n"
      "\t-V Output the tool's version to stdout\n",
      stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  kolm::platform::WatchStandardOutput();
  gOutputFile = stdout;  // set before the call, it would name the stream it replaced
  const char* programName = GetBaseName(argc > 0 && argv[0] != nullptr ? argv[0] : "kolmcompare");
  bool helpWanted = false, versionWanted = false, optionError = false;
  const char* outputPath = nullptr;
  int letter;
  while (!optionError && (letter = getopt(argc, argv, kOptionLetters)) != -1) {
    switch (letter) {
      case 'f': gFontName = optarg; break;
      case 'h': helpWanted = true; break;
      case 'o': outputPath = optarg; break;
      case 'p': gShowGlyphNames = true; break;
      case 'u': gShowUnicodeNames = true; break;
      case 'v': gVerbose = true; break;
      case 'V': versionWanted = true; break;
      default:
        // getopt answers '?' for every bad option; the letter itself is in optopt.
        kolm::tools::ReportUnknownOption(letter == '?' ? optopt : letter);
        optionError = true;
    }
  }
  int operands = argc - optind;
  // The report is written beside its target and put in place once it is whole; it is never
  // written over either font, nor over any other font file.
  kolm::platform::OutputFile output;
  if (!optionError && outputPath != nullptr) {
    const char* reason = nullptr;
    for (int i = optind; i < argc && reason == nullptr; ++i) {
      if (kolm::platform::SameFile(outputPath, argv[i])) reason = "it is one of the font files compared";
      else if (kolm::platform::SameFile(outputPath, kolm::platform::SidecarPath(argv[i])))
        reason = "it is the resource fork of one of the font files compared";
    }
    // A font is known by its contents, whatever its name (through any links).
    if (reason == nullptr && kolm::FileHoldsFonts(outputPath)) reason = "it is a font file, and a report is never written over a font";
    kolm::platform::SafeStatus opened = kolm::platform::SafeStatus::kOk;
    if (reason == nullptr) opened = output.Open(outputPath);
    if (reason != nullptr || opened != kolm::platform::SafeStatus::kOk) {
      std::fprintf(stderr, "#### ERROR:  Cannot open output file \"%s\"", outputPath);
      if (reason != nullptr) std::fprintf(stderr, ": %s", reason);
      std::fputc('\n', stderr);
      optionError = true;
    } else {
      gOutputFile = output.stream();
    }
  }

  if (helpWanted || operands == 0) PrintUsage(programName);
  if (versionWanted) PrintVersion(programName, kToolVersion);
  if (operands == 0) return kolm::platform::FinishStandardOutput(optionError ? 1 : 0);
  if (operands != 2) {
    std::fprintf(stderr,
                 "##### ERROR:  There must be exactly two font files as arguments, when there "
                 "appears to be %d!\n",
                 operands);
    return 1;
  }
  if (optionError) return 1;
  const char* original = argv[optind];
  const char* modified = argv[optind + 1];
  std::string changedPath;
  DiffStatus status = DiffFontFiles(modified, original, changedPath);
  // The files are named in the order of the command line, the original first.
  if (status == kDiffFailed) {
    std::fprintf(stderr, "##### ERROR:  Aborting after failure to diff %s and %s.\n", original, modified);
  } else if (status == kDiffIncomplete) {
    std::fprintf(stderr, "##### ERROR:  Some tables of %s and %s could not be read; their sections say why.\n",
                 original, modified);
  } else if (status == kDiffChanged) {
    std::fprintf(stderr, "##### ERROR:  The file \"%s\" changed while it was read; the run was ended.\n",
                 changedPath.c_str());
  }
  int exitStatus = status == kDiffComplete ? 0 : 1;
  if (output.is_open()) {
    gOutputFile = stdout;
    // A run that failed leaves the old file as it was. A report whose tables could not all be
    // read is still whole (each such section says why), and is put in place.
    if (status == kDiffFailed || status == kDiffChanged) {
      output.Abandon();
    } else if (!output.Commit()) {
      std::fprintf(stderr, "##### ERROR:  Could not write output file \"%s\" (%s).\n", outputPath,
                   std::strerror(errno));
      exitStatus = 1;
    }
  }
  return kolm::platform::FinishStandardOutput(exitStatus);
}
