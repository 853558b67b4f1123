// kolmfamilywrite: the command line, the checks of the font and data files and the replacement of
// the 'FOND' resource.
#include "KolmFamilyWrite.h"

#include <getopt.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "FamilyDumpReader.h"
#include "FamilyMessages.h"
#include "FamilyTool.h"
#include "KolmTags.h"
#include "ResourceFork.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"

namespace kolmfamilywrite {
namespace {

namespace platform = kolm::platform;

constexpr char kToolVersion[] = "1.1d1e2";
constexpr char kSourceFile[] = "KolmFamilyWrite.cpp";  // the location -v shows
constexpr uint8_t kPurgeableAttribute = 0x20;
constexpr int kFailed = -1;

void PrintUsage(const char* name) {
  kolmfamily::PrintFamilyToolVersion(name, kToolVersion);
  std::printf("Usage:  %s [-hvV] [-d datafile] [-o outputfile] file\n", name);
  std::fputs(
      "Options:\n"
      "\t-d A required input file containing the FOND data\n"
      "\t-h Output this message\n"
      "\t-o An optional output file for the results of a dump; stdout is used if this parameter "
      "is not specified\n"
      "\t-v Verbose operation, additional data is output to stderr\n"
      "\t-V Output the tool's version to stdout\n",
      stdout);
}

int Fail(USNBlock* usn, int32_t code, int line, bool verbose, std::string_view detail = {}) {
  if (usn->code == 0) kolm::tools::SetError(usn, code, kSourceFile, line, detail);
  kolm::tools::ReportOnce(usn, kolmfamily::FuseMessages(), verbose);
  return kFailed;
}

// The -o file is never written, so it is not opened either (opening would empty it); it only has
// to be a file this run could write.
bool CouldWriteOutput(const std::string& path) {
  if (access(path.c_str(), F_OK) == 0) return access(path.c_str(), W_OK) == 0;
  const std::string folder = GetDirectoryPart(path);
  return access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

int FuseFamilyFile(const char* fontPath, const std::string& dataPath, bool verbose) {
  if (verbose) std::fprintf(stderr, "Processing %s using data in %s\n", fontPath, dataPath.c_str());
  KolmFSSpec font, data;
  if (CheckFontPath(fontPath, &font, true, verbose, stderr) != 0 ||
      CheckFontPath(dataPath.c_str(), &data, true, verbose, stderr) != 0) {
    return 1;
  }
  const int result = FuseFamilyIntoFont(data, font, verbose);
  if (result == 0) return 0;
  kolmfamily::ReportCouldNotProcess(result, fontPath);
  return 1;
}

}  // namespace

int FuseFamilyIntoFont(const KolmFSSpec& data, const KolmFSSpec& font, bool verbose) {
  USNBlock usn;
  ClearUSN(&usn);
  kolmfamily::DumpText text;
  std::vector<uint8_t> resource;
  if (!kolmfamily::ReadFamilyDumpFile(&data, text, &usn) ||
      !kolmfamily::ParseFamilyDump(text, resource, &usn)) {
    return Fail(&usn, kolmfamily::kFuseInternal, __LINE__, verbose);
  }
  // The fork is opened only now, after the whole dump was read and assembled; the file stays
  // locked against other writers until the fork is closed, and is replaced only if it is still
  // the file read.
  int16_t refNum = 0;
  std::string problem;
  if (!kolmfamily::OpenFamilyFork(font.path, platform::ResourcePermission::kReadWriteLocked, refNum, problem)) {
    return Fail(&usn, kolmfamily::kFuseFileIO, __LINE__, verbose, problem);
  }
  platform::ResourceFile* fork = platform::ResourceFile::Find(refNum);
  platform::Resource* old = fork->Get(kolm::tag::FOND, kolmfamily::FamilyIDOf(resource));
  if (old == nullptr) {
    platform::ResourceFile::Close(refNum, false);
    return Fail(&usn, kolmfamily::kFuseNoMatchingFamily, __LINE__, verbose);
  }
  kolmfamily::KeepUnshownWidthWords(resource, kolm::ByteView(old->data.data(), old->data.size()));
  const int16_t id = old->id;
  const bool named = old->hasName;
  const std::string name = old->name;
  const uint8_t attributes = old->attributes;
  platform::Resource* added = nullptr;
  // The change lives in memory until Close writes the whole fork; a failure here closes without
  // writing, so that the old resource survives on disk.
  const bool replaced = fork->Remove(old) == platform::ForkStatus::kOk &&
                        fork->Add(kolm::tag::FOND, id, named ? &name : nullptr, std::move(resource), &added) ==
                            platform::ForkStatus::kOk &&
                        fork->SetAttributes(*added, attributes | kPurgeableAttribute) == platform::ForkStatus::kOk;
  if (!replaced) {
    platform::ResourceFile::Close(refNum, false);
    return Fail(&usn, kolmfamily::kFuseFileIO, __LINE__, verbose);
  }
  if (const platform::ForkStatus closed = platform::ResourceFile::Close(refNum, true);
      closed != platform::ForkStatus::kOk) {
    return Fail(&usn, kolmfamily::kFuseFileIO, __LINE__, verbose,
                kolmfamily::ForkProblem(closed, font.path));
  }
  return 0;
}

int RunKolmFamilyWrite(int argc, char** argv) {
  const char* name = GetBaseName(argv[0]);
  std::string dataPath;
  bool failed = false, help = false, version = false, verbose = false;
  constexpr char kLetters[] = ":d:ho:vV";
  if (CommandLineOutputNamesAnInput(argc, argv, kLetters,
                                    {{'o', true, "output file"}, {'d', false, "data file"}},
                                    "font file")) {
    return 1;
  }
  optind = 0;
  opterr = 0;  // an unknown option gets our own line
  for (int letter; (letter = getopt(argc, argv, kLetters)) != -1;) {
    switch (letter) {
      case 'd': dataPath = optarg; break;
      case 'h': help = true; break;
      case 'o':
        if (!CouldWriteOutput(optarg)) {
          kolmfamily::ReportOutputFileError(optarg);
          failed = true;
        }
        break;
      case 'v': verbose = true; break;
      case 'V': version = true; break;
      default:
        kolmfamily::ReportOptionError(letter, "do");
        failed = true;
        break;
    }
  }
  kolmfamily::PrintUsageOrVersion(PrintUsage, name, kToolVersion, help, version, optind < argc);
  std::fflush(stdout);
  if (failed) return 1;
  // A dump named without a font to put it in would be a fuse that did nothing.
  if (!dataPath.empty() && optind >= argc && !help && !version) {
    std::fprintf(stderr, "##### ERROR:  No font file was specified for the data file %s.\n",
                 dataPath.c_str());
    return 1;
  }
  for (int operand = optind; operand < argc; ++operand) {
    if (dataPath.empty()) {
      std::fputs("##### ERROR:  No data file was specified.\n", stderr);
      kolmfamily::ReportAbort(argc, argv, operand);
      return 1;
    }
    if (FuseFamilyFile(argv[operand], dataPath, verbose) != 0) {
      kolmfamily::ReportAbort(argc, argv, operand);
      return 1;
    }
  }
  return 0;
}

}  // namespace kolmfamilywrite
