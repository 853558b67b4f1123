// kolmfamilyread: the command line, the per-file checks and the walk over the 'FOND' resources.
#include "KolmFamilyRead.h"

#include <getopt.h>

#include <memory>
#include <string>
#include <string_view>

#include "FamilyDumpWriter.h"
#include "FamilyMessages.h"
#include "FamilyTool.h"
#include "KolmTags.h"
#include "ResourceFork.h"
#include "SafeFiles.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"

namespace kolmfamilyread {
namespace {

constexpr char kToolVersion[] = "1.0d1e2";
constexpr char kSourceFile[] = "KolmFamilyRead.cpp";  // the location -v shows

void PrintUsage(const char* name) {
  kolmfamily::PrintFamilyToolVersion(name, kToolVersion);
  std::printf("Usage:  %s [-hvV] [-o outputfile] file(s)\n", name);
  std::fputs(
      "Options:\n"
      "\t-h Output this message\n"
      "\t-o An optional output file for the results of a dump; stdout is used if this parameter "
      "is not specified\n"
      "\t-v Verbose operation, additional data is output to stderr\n"
      "\t-V Output the tool's version to stdout\n",
      stdout);
}

// Writes the bytes to the output; nonzero when a write failed.
int WriteDumpText(size_t length, const char* bytes, FILE* output) {
  return std::fwrite(bytes, 1, length, output) == length ? 0 : 1;
}

int Fail(USNBlock* usn, int32_t code, int line, bool verbose, std::string_view detail = {}) {
  if (usn->code == 0) kolm::tools::SetError(usn, code, kSourceFile, line, detail);
  kolm::tools::ReportOnce(usn, kolmfamily::ReadMessages(), verbose);
  return kolmfamily::kReadFileIO;
}

int ProcessFamilyFile(const char* path, FILE* output, bool verbose) {
  if (verbose) std::fprintf(stderr, "Processing %s\n", path);
  KolmFSSpec file;
  if (CheckFontPath(path, &file, true, verbose, stderr) != 0) return 1;
  const int result = DumpAllFamilies(file, output, verbose);
  if (result == 0) return 0;
  kolmfamily::ReportCouldNotProcess(result, path);
  return 1;
}

}  // namespace

int DumpAllFamilies(const KolmFSSpec& file, FILE* output, bool verbose) {
  namespace platform = kolm::platform;
  USNBlock usn;
  ClearUSN(&usn);
  int16_t refNum = 0;
  std::string problem;
  if (!kolmfamily::OpenFamilyFork(file.path, platform::ResourcePermission::kRead, refNum, problem)) {
    return Fail(&usn, kolmfamily::kReadFileIO, __LINE__, verbose, problem);
  }
  platform::ResourceFile* fork = platform::ResourceFile::Find(refNum);
  const size_t count = fork->Count(kolm::tag::FOND);
  // A file without families would give no dump and no word: the run says so and fails.
  int result = count == 0 ? Fail(&usn, kolmfamily::kReadNoFamily, __LINE__, verbose) : 0;
  // The file's dumps are written once every family of it has been read: a damaged family leaves
  // no partial dump behind.
  std::string text;
  for (size_t index = 1; index <= count && result == 0; ++index) {
    const platform::Resource* resource = fork->GetIndexed(kolm::tag::FOND, index);
    if (resource == nullptr) {
      result = Fail(&usn, kolmfamily::kReadNoFamily, __LINE__, verbose);
    } else if (resource->data.empty()) {
      result = Fail(&usn, kolmfamily::kReadLoadFailed, __LINE__, verbose);
    } else {
      kolmfamily::DumpFamilyResource(
          {resource->id, resource->name, kolm::ByteView(resource->data.data(), resource->data.size())}, text,
          &usn);
      if (usn.code != 0) {
        const std::string detail = "FOND " + std::to_string(resource->id) +
                                   (kolm::tools::ExtraText(&usn).empty() ? "" : ": ") +
                                   std::string(kolm::tools::ExtraText(&usn));
        kolm::tools::SetExtraText(&usn, detail);
        result = Fail(&usn, usn.code, __LINE__, verbose);
      }
    }
  }
  if (result == 0 && WriteDumpText(text.size(), text.data(), output) != 0) {
    result = Fail(&usn, kolmfamily::kReadFileIO, __LINE__, verbose);
  }
  platform::ResourceFile::Close(refNum, false);
  return result;
}

int RunKolmFamilyRead(int argc, char** argv) {
  const char* name = GetBaseName(argv[0]);
  std::unique_ptr<kolm::platform::OutputFile> outputFile;
  std::string outputPath;
  bool failed = false, help = false, version = false, verbose = false;
  // Letters of other tools' option set are taken and refused like unknown ones.
  constexpr char kLetters[] = ":aA:cd:Df:FgGhi:klno:pt:uUxvV";
  // An output that names a font file would replace the font by its dump: refused before anything
  // is opened.
  if (CommandLineOutputNamesAnInput(argc, argv, kLetters, {{'o', true, "output file"}},
                                    "font file")) {
    return 1;
  }
  optind = 0;
  opterr = 0;  // an unknown option gets our own line
  for (int letter; (letter = getopt(argc, argv, kLetters)) != -1;) {
    switch (letter) {
      case 'h': help = true; break;
      case 'V': version = true; break;
      case 'v': verbose = true; break;
      case 'o': {
        // A later -o replaces an earlier one, which is left as it was.
        auto file = std::make_unique<kolm::platform::OutputFile>();
        if (file->Open(optarg) != kolm::platform::SafeStatus::kOk) {
          kolmfamily::ReportOutputFileError(optarg);
          failed = true;
        } else {
          outputFile = std::move(file);
          outputPath = optarg;
        }
        break;
      }
      default:
        kolmfamily::ReportOptionError(letter, "o");
        failed = true;
        break;
    }
  }
  kolmfamily::PrintUsageOrVersion(PrintUsage, name, kToolVersion, help, version, optind < argc);
  std::fflush(stdout);
  FILE* output = outputFile ? outputFile->stream() : stdout;
  if (!failed) {
    for (int operand = optind; operand < argc; ++operand) {
      if (ProcessFamilyFile(argv[operand], output, verbose) != 0) {
        kolmfamily::ReportAbort(argc, argv, operand);
        failed = true;
        break;
      }
    }
  }
  // A run that failed leaves the old output as it was, and so does one whose standard output was
  // lost. A write that failed during the dumps has been reported already.
  if (outputFile && !failed && !kolm::platform::StandardOutputWritten()) failed = true;
  if (outputFile && failed) {
    outputFile->Abandon();
  } else if (outputFile && !outputFile->Commit()) {
    USNBlock usn;
    ClearUSN(&usn);
    Fail(&usn, kolmfamily::kReadFileIO, __LINE__, verbose);
    failed = true;
  }
  return failed ? 1 : 0;
}

}  // namespace kolmfamilyread
