// kolmxml's front end: the options, the usage and version texts, and the loop over the operands.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "FontOperations.h"
#include "InstalledFonts.h"
#include "Kolm.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "SafeFiles.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"
#include "ValueText.h"

namespace {

// The option letters; '+' makes glibc stop at the first operand, as POSIX getopt does.
constexpr char kOptionLetters[] = "+aA:B:cd:Df:FgGhi:IklLnNo:pt:uUxvV";

// What main learns from the command line besides the run settings.
struct CommandLine {
  bool tagGiven = false;
  bool fuseMode = false;
  bool helpWanted = false;
  bool versionWanted = false;
  bool optionError = false;
  const char* outputPath = nullptr;
  const char* dataPath = nullptr;  // the -d file
  FILE* inputFile = nullptr;
  // Written beside its target and put in place only when the whole run succeeded.
  kolm::platform::OutputFile output;
};

void PrintUsage(const char* programName) {
  PrintVersion(programName, GetToolVersion());
  std::printf("Usage:  %s [-t table] [-cFgGhIklLnNpuUxvV] [-A d|f|k] [-B size] [-f font] "
              "[-d datafile] [-i ID delta] [-o outputfile] fontfile\n", programName);
  std::printf(
      "Options:\n"
      "\t-A Do an auto-dump, auto-fuse, or auto-kill.\n\tYou select between three options using the parameter\n"
      "\t\tfollowing the -A; '-A d' means do an auto-dump, '-A f' means do an auto-fuse, and '-A k' means do an auto-kill.\n"
      "\t\tWith these operations, the file name is automatically generated using the\n"
      "\t\tfull name of the font followed by the table.  Thus '%s -A d -t cmap Foo.ttf'\n"
      "\t\twould create a file, Foo.cmap.xml, and put the results of the dump in that file.\n",
      programName);
  std::fputs(
      "\t-B Auto-generate a set of bitmaps of the given size for the font\n"
      "\t-c Use a compact format for data (e.g., with bitmaps or the 'glyf' table)\n"
      "\t-d The datafile to use for a fuse operation\n"
      "\t-f The full name of the font within the font file on which to act\n"
      "\t-F Do a fuse operation using stdin as the data source\n"
      "\t-g Force the use of the generic table dumper/fuser instead of the table-specific one\n"
      "\t-G Give glyph names precedence over glyph IDs in fuse operations\n"
      "\t-h Output this message\n"
      "\t-i A delta to add to glyph ID's when dumping bitmaps\n"
      "\t-I Interpret the \"fontfile\" argument(s) as decimal font IDs of installed fonts\n"
      "\t-k Remove the table from the font\n"
      "\t-l List the tables from the font; the -t option is required if and only if the -l option is not used \n"
      "\t-L Force the 'loca' table to be long-aligned when fusing in glyph data\n"
      "\t-n Include name table entries in the dump\n"
      "\t-N Interpret the \"fontfile\" argument(s) as names of installed fonts\n"
      "\t-o An optional output file for the results of a dump; stdout is used if this parameter is not specified\n\t\tand -A d is not used\n"
      "\t-p Include PostScript glyph names in the dump\n"
      "\t-t (required if -l is not used) The four character tag for the table to dump or fuse\n\t\tSingle quotes around the tag are optional,\n"
      "\t\texcept for tags with fewer than four non-space characters (e.g., 'cvt ')\n"
      "\t-u Include Unicode character names in the dump\n"
      "\t-U Use as UTF-16 for output, not UTF-8\n"
      "\t-x Output bad 'name' table entries as hex\n"
      "\t-v Verbose operation, additional data is output to stderr\n"
      "\t-V Output the tool's version to stdout\n"
      "\nNOTE:  The tool allows dumps from multiple font files to a single text\n"
      "\ttext file, but it does *not* allow fuses from a single text file to\n"
      "\tmultiple font files.  The text input file for a fuse operation *must*\n"
      "\tconsist of the XML source for a single table.\n"
      "\tA 'gvar' fuse only checks the document and reports the size of the\n"
      "\ttable it describes; it stores nothing and exits with status 1.\n",
      stdout);
}

// The tag of a -t argument: an opening quote is skipped, missing bytes count as zero.
uint32_t ParseTag(const char* argument) {
  const char* p = argument[0] == '\'' ? argument + 1 : argument;
  uint32_t tag = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t byte = *p != '\0' ? static_cast<uint8_t>(*p++) : 0;
    tag = (tag << 8) | byte;
  }
  return tag;
}

// A strike's pixels per em is one byte; a glyph ID delta is added to 16-bit glyph IDs.
constexpr kolm::values::NumberFormat kBitmapSizeNumber = kolm::values::kUInt8Number;
constexpr kolm::values::NumberFormat kGlyphIDDeltaNumber = kolm::values::kInt16Number;
constexpr kolm::values::NumberFormat kFontIDNumber = kolm::values::kUInt32Number;

// The number a value of option letter gives, the whole text; false, with the value, the option
// and what it takes reported, for any other text. what names the value ("parameter", "font ID").
bool ReadOptionNumber(char letter, const char* what, const char* text,
                      const kolm::values::NumberFormat& format, int64_t& value) {
  if (kolm::values::ReadNumber(text, format, value)) return true;
  std::fprintf(stderr, "##### ERROR:  Invalid %s for option %c \"%s\": %s.\n", what, letter, text,
               kolm::values::DescribeNumber(format).c_str());
  return false;
}

void ParseShortOption(char letter, const char* argument, const kolm::values::NumberFormat& format,
                      int16_t& setting, CommandLine& line) {
  int64_t value = 0;
  if (ReadOptionNumber(letter, "parameter", argument, format, value)) {
    setting = static_cast<int16_t>(value);
  } else {
    line.optionError = true;
  }
}

// Every operand an installed-font ID, wholly; false (reported) otherwise.
bool CheckFontIDs(int argc, char* argv[]) {
  int64_t id = 0;
  for (int i = optind; i < argc; ++i) {
    if (!ReadOptionNumber('I', "font ID", argv[i], kFontIDNumber, id)) return false;
  }
  return true;
}

// The ID of an operand CheckFontIDs has taken.
uint32_t FontID(const char* operand) {
  int64_t id = 0;
  kolm::values::ReadNumber(operand, kFontIDNumber, id);
  return static_cast<uint32_t>(id);
}

void ParseAutoMode(const char* argument, CommandLine& line) {
  switch (argument[0]) {
    case 'f': case 'F': gAutoFuse = true; break;
    case 'd': case 'D': gAutoDump = true; break;
    case 'k': case 'K': gAutoKill = true; break;
    default:
      std::fprintf(stderr, "##### ERROR:  Invalid parameter for option A \"%s\".\n", argument);
      line.optionError = true;
  }
  if (gVerbose) {
    std::fprintf(stderr, "gAutoDump == %s, gAutoFuse == %s, gAutoKill == %s\n",
                 gAutoDump ? "TRUE" : "false", gAutoFuse ? "TRUE" : "false",
                 gAutoKill ? "TRUE" : "false");
  }
}

void ParseOption(int letter, const char* argument, CommandLine& line) {
  switch (letter) {
    case 'A': ParseAutoMode(argument, line); break;
    case 'B':
      ParseShortOption('B', argument, kBitmapSizeNumber, gBitmapSize, line);
      gTableTag = kolm::tag::SBIT;
      line.tagGiven = true;
      break;
    case 'c': gCompact = true; break;
    case 'd':
      line.fuseMode = true;
      if (line.inputFile != nullptr) std::fclose(line.inputFile);
      line.dataPath = argument;
      line.inputFile = std::fopen(argument, "r");
      if (line.inputFile == nullptr) {
        std::fprintf(stderr, "##### ERROR:  Could not open input file \"%s\".\n", argument);
        line.optionError = true;
      }
      break;
    case 'D': gWaitAtExit = true; break;
    case 'f': gFontName = argument; break;
    case 'F': line.fuseMode = true; break;
    case 'g': gGeneric = true; break;
    case 'G': gGlyphNamesFirst = true; break;
    case 'h': line.helpWanted = true; break;
    case 'i': ParseShortOption('i', argument, kGlyphIDDeltaNumber, gGlyphIDDelta, line); break;
    case 'I': gInstalledByID = true; break;
    case 'k': gKill = true; break;
    case 'l': gList = true; break;
    case 'L': gLongLoca = true; break;
    case 'n': gIncludeNameEntries = true; break;
    case 'N': gInstalledByName = true; break;
    // The -o file is opened only once every option has been checked, so that a run refused for
    // a bad option leaves it untouched.
    case 'o': line.outputPath = argument; break;
    case 'p': gIncludePSNames = true; break;
    case 't':
      gTableTag = ParseTag(argument);
      line.tagGiven = true;
      break;
    case 'u': gIncludeUnicodeNames = true; break;
    case 'U': gUTF16 = true; break;
    case 'v': gVerbose = true; break;
    case 'V': line.versionWanted = true; break;
    case 'x': gHexNames = true; break;
    default:
      kolm::tools::ReportUnknownOption(letter == '?' ? optopt : letter);
      line.optionError = true;
  }
}

int ProcessOperand(const char* operand, const CommandLine& line) {
  if (!line.tagGiven && gList) {
    if (gInstalledByName) return ListTablesOfInstalledFontName(operand);
    if (gInstalledByID) return ListTablesOfInstalledFontID(FontID(operand));
    return ListTablesInFile(operand);
  }
  if (gKill || gAutoKill) {
    if (gInstalledByName || gInstalledByID) {
      std::fprintf(stderr, "##### ERROR:  Cannot kill tables in an installed font (%s; aborting run.\n",
                   operand);
      return 2;
    }
    return KillTableInFile(operand);
  }
  bool fuse = line.fuseMode || gAutoFuse;
  if (!gInstalledByName && !gInstalledByID) return ProcessFontFile(operand, fuse);
  if (fuse) {
    std::fprintf(stderr, "##### ERROR:  Cannot fuse tables into an installed font (%s; aborting run.\n",
                 operand);
    return 2;
  }
  if (gInstalledByName) return DumpInstalledFontByName(operand);
  return DumpInstalledFontByID(FontID(operand));
}

// Handles one operand; an exception that escapes the operation fails the operand.
int ProcessOperandGuarded(const char* operand, const CommandLine& line) {
  kolmxml::ToolCode failure;
  try {
    return ProcessOperand(operand, line);
  } catch (const std::bad_alloc&) {
    failure = kolmxml::ToolCode::kNoMemory;
  } catch (...) {
    failure = kolmxml::ToolCode::kUncaughtException;
  }
  USNBlock usn;
  ClearUSN(&usn);
  kolmxml::SetToolError(&usn, failure, "Sources/KolmXmlMain", __LINE__);
  ReportError(&usn);
  return 1;
}

// The -o file must not be a file the run reads: a dump into the font or the document it reads
// would destroy it. Installed fonts are named by their ID or family name.
bool OutputNamesAnInput(const CommandLine& line, int argc, char* argv[]) {
  std::vector<RunFile> inputs;
  if (line.dataPath != nullptr) inputs.push_back({line.dataPath, "data file"});
  for (int i = optind; i < argc; ++i) {
    std::vector<kolm::platform::InstalledFont> installed;
    if (gInstalledByName) {
      kolm::platform::PlainMembersOfFamily(argv[i], installed);
    } else if (gInstalledByID) {
      installed.emplace_back();
      const uint32_t id = FontID(argv[i]);
      if (!kolm::platform::FindInstalledFont(id, installed[0])) installed.clear();
    } else {
      AddFontInput(inputs, argv[i]);
    }
    for (const auto& font : installed) AddFontInput(inputs, font.path);
  }
  return ::OutputNamesAnInput({{line.outputPath, "output file"}}, inputs);
}

int Finish(int status, CommandLine& line) {
  if (line.inputFile != nullptr) std::fclose(line.inputFile);
  gInputFile = stdin;
  gOutputFile = stdout;
  if (line.output.is_open()) {
    // A failed run leaves the old output as it was; a successful one leaves this run's output,
    // an empty file when it wrote nothing there (a fuse or a removal without traces), as the -o
    // file of a run always was.
    if (status != 0) {
      line.output.Abandon();
    } else if (!line.output.Commit()) {
      std::fprintf(stderr, "##### ERROR:  Could not write output file \"%s\" (%s).\n",
                   line.outputPath, std::strerror(errno));
      status = 1;
    }
  }
  status = kolm::platform::FinishStandardOutput(status);
  if (gWaitAtExit) {
    for (;;) pause();
  }
  return status;
}

}  // namespace

int main(int argc, char* argv[]) {
  kolm::platform::WatchStandardOutput();
  gOutputFile = stdout;  // set before the call, it would name the stream it replaced
  gProgramName = GetBaseName(argc > 0 && argv[0] != nullptr ? argv[0] : "kolmxml");
  CommandLine line;
  int letter;
  while ((letter = getopt(argc, argv, kOptionLetters)) != -1) ParseOption(letter, optarg, line);
  if (line.inputFile != nullptr) gInputFile = line.inputFile;
  bool haveOperand = optind < argc;

  if (line.helpWanted || !haveOperand) PrintUsage(gProgramName.c_str());
  if (line.versionWanted) PrintVersion(gProgramName.c_str(), GetToolVersion());
  if (line.tagGiven && gList) {
    std::fputs("##### ERROR:  Both the -t and -l options were used; you can't do that.\n", stderr);
    return Finish(1, line);
  }
  if (!line.tagGiven && !gList && haveOperand) {
    std::fputs("##### ERROR:  Neither the -t nor -l options were used; you have to have one or the other.\n",
               stderr);
    return Finish(1, line);
  }
  if (line.optionError || !haveOperand) return Finish(line.optionError ? 1 : 0, line);
  if (gInstalledByID && !CheckFontIDs(argc, argv)) return Finish(1, line);
  if (line.outputPath != nullptr) {
    if (OutputNamesAnInput(line, argc, argv)) return Finish(1, line);
    if (line.output.Open(line.outputPath) != kolm::platform::SafeStatus::kOk) {
      std::fprintf(stderr, "##### ERROR:  Could not open output file \"%s\".\n", line.outputPath);
      return Finish(1, line);
    }
    gOutputFile = line.output.stream();
  }

  int status = 0;
  for (int i = optind; i < argc && status == 0; ++i) {
    status = ProcessOperandGuarded(argv[i], line);
    if (status == 1) std::fprintf(stderr, "##### ERROR:  Aborting after failure to process %s.\n", argv[i]);
  }
  return Finish(status != 0 ? 1 : 0, line);
}
