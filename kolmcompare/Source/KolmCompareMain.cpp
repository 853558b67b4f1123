// kolmcompare's front end: the options, the usage and version texts, and the one comparison.
#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "SafeFiles.h"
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
        std::fprintf(stderr, "#### ERROR:  Unknown option: %c\n", letter == '?' ? optopt : letter);
        optionError = true;
    }
  }
  int operands = argc - optind;
  // The report is written beside its target and put in place only after a successful run; it
  // must not name either font.
  kolm::platform::OutputFile output;
  if (!optionError && outputPath != nullptr) {
    bool namesFont = false;
    for (int i = optind; i < argc; ++i) namesFont = namesFont || kolm::platform::SameFile(outputPath, argv[i]);
    if (namesFont || output.Open(outputPath) != kolm::platform::SafeStatus::kOk) {
      std::fprintf(stderr, "#### ERROR:  Cannot open output file \"%s\"\n", outputPath);
      optionError = true;
    } else {
      gOutputFile = output.stream();
    }
  }

  if (helpWanted || operands == 0) PrintUsage(programName);
  if (versionWanted) PrintVersion(programName, kToolVersion);
  if (operands == 0) return optionError ? 1 : 0;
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
  int status = DiffFontFiles(modified, original);
  if (status == 1) {
    std::fprintf(stderr, "##### ERROR:  Aborting after failure to diff %s and %s.\n", modified, original);
  }
  std::fflush(stdout);
  if (output.is_open()) {
    gOutputFile = stdout;
    if (status != 0) {
      output.Abandon();
    } else if (!output.Commit()) {
      std::fprintf(stderr, "##### ERROR:  Could not write output file \"%s\" (%s).\n", outputPath,
                   std::strerror(errno));
      status = 1;
    }
  }
  return status;
}
