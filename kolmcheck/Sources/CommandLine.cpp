// kolmcheck's command line and run.
#include "CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "CheckSettings.h"
#include "CommandLineTexts.h"
#include "FontTests.h"
#include "Report.h"
#include "TestTable.h"
#include "UnreadableFont.h"

namespace kolmcheck {
namespace {

bool Is(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }

// The path as the framework's file reference (an absolute path); false when it cannot be one.
bool MakeFileReference(const char* path, KolmFSRef& reference) {
  std::string absolute = path;
  if (path[0] != '/') {
    char* folder = ::getcwd(nullptr, 0);
    if (folder == nullptr) return false;
    absolute = std::string(folder) + "/" + path;
    std::free(folder);
  }
  if (absolute.size() >= sizeof reference.path) return false;
  std::memset(reference.path, 0, sizeof reference.path);
  std::memcpy(reference.path, absolute.data(), absolute.size());
  return true;
}

// What the argument loop keeps besides the run settings.
struct LoopState {
  int reportValue = 1;  // 0 from the first -r! on: every later -r acts as -r!
  int tableValue = 1;   // 0 from the first -t! on: every later -t acts as -t!
  bool tablesCleared = false;
  bool noFontYet = true;
  bool fileUnread = false;  // an operand could not be read as a font file
};

// Handles the argument at i (and the argument it consumes); returns the index of the last
// argument handled.
int HandleArgument(int argc, const char* const* argv, int i, LoopState& state) {
  CheckSettings& settings = Settings();
  const char* argument = argv[i];
  if (Is(argument, "-h")) {
    PrintUsage(argv[0]);
  } else if (Is(argument, "-v")) {
    settings.verbose = true;
  } else if (Is(argument, "-V")) {
    PrintVersionLine();
  } else if (Is(argument, "-vV") || Is(argument, "-Vv")) {
    settings.verbose = true;
    PrintVersionLine();
  } else if (Is(argument, "-report") || Is(argument, "-report!") || Is(argument, "-r") || Is(argument, "-r!")) {
    if (argument[std::strlen(argument) - 1] == '!') state.reportValue = 0;
    if (i + 1 >= argc) {
      if (settings.verbose) WriteLine(texts::kNoReportOption);
    } else if (SetReportLevels(state.reportValue, argv[i + 1]) == 0) {
      ++i;
    }
  } else if (Is(argument, "-table") || Is(argument, "-table!") || Is(argument, "-t") || Is(argument, "-t!")) {
    if (argument[std::strlen(argument) - 1] == '!') {
      state.tableValue = 0;
    } else if (!state.tablesCleared) {
      settings.testEnabled.fill(false);
      state.tablesCleared = true;
    }
    if (i + 1 < argc && argv[i + 1][0] != '-') {
      SetTableTest(state.tableValue, argv[++i]);
    } else {
      if (settings.verbose) WriteLine(texts::kNoTable);
      if (i + 1 < argc) ++i;  // the option that stood in the table's place is not read
    }
  } else if (argument[0] == '-') {
    if (settings.verbose) WriteFormatted(texts::kUnknownOption, argument);
  } else {
    state.noFontYet = false;
    WriteFormatted(texts::kFileBanner, argument);
    if (!ValidateFontPath(argument)) state.fileUnread = true;
  }
  return i;
}

}  // namespace

int RunKolmCheck(int argc, const char* const* argv) {
  if (argc <= 1) {
    PrintUsage(argc > 0 ? argv[0] : "kolmcheck");
    std::fflush(Output());
    return 0;
  }
  LoopState state;
  for (int i = 1; i < argc; ++i) i = HandleArgument(argc, argv, i, state);
  if (state.noFontYet && Settings().verbose) WriteLine(texts::kNoFontFile);
  std::fflush(Output());
  // Findings never fail a run; an operand that was not read as a font file does, so that a run
  // that checked nothing does not end as a success.
  return state.fileUnread ? 1 : 0;
}

void PrintVersionLine() { WriteFormatted(texts::kVersionLine, texts::kProgramVersion, KolmVersion()); }

void PrintUsage(const char* programPath) {
  (void)programPath;
  WriteLine(texts::kUsageBeforeVersion);
  PrintVersionLine();
  for (const char* line : texts::kUsageLines) WriteLine(line);
}

bool ValidateFontPath(const char* path) {
  struct stat status;
  KolmFSRef reference;
  if (::stat(path, &status) == 0 && S_ISDIR(status.st_mode)) {
    // A folder is never opened; said whether verbose or not, so that a run never skips an
    // operand in silence.
    WriteFormatted(texts::kFolderOperand, path);
    return false;
  }
  int32_t openCode = 0;
  if (!MakeFileReference(path, reference)) {
    WriteFormatted(texts::kUnknownFont, path);
    ReportMessage(kError, "the path is too long to be opened");
    return false;
  }
  if (ValidateFontFile(reference, &openCode) != 0) {
    WriteFormatted(texts::kUnknownFont, path);
    for (const std::string& cause : UnreadableFontCauses(path, openCode)) ReportMessage(kError, "%s", cause.c_str());
    return false;
  }
  return true;
}

int ValidateFontFile(const KolmFSRef& file, int32_t* openCode) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = KolmFSSpecToFontList(&file, 1, &count, &usn);
  if (openCode != nullptr) *openCode = usn.code;
  if (usn.code != 0 || list == nullptr) {
    if (list != nullptr) {
      USNBlock scratch;
      ClearUSN(&scratch);
      KolmDisposeFontList(list, count, &scratch);
    }
    return -1;
  }
  RunFontTests(&file, list, count, &usn);
  // Every font was opened read-only: the list is only discarded, never saved.
  ClearUSN(&usn);
  KolmDisposeFontList(list, count, &usn);
  return 0;
}

}  // namespace kolmcheck
