// A font file opened as a font list, and the choice of one font of it by full name.
#include "FontFiles.h"

#include <cstdio>

#include "KolmFileKinds.h"
#include "ToolUtilities.h"

namespace kolm::tools {

// Clearing list_ makes a second call do nothing, so the destructor can follow an explicit Discard.
// Any code from the disposal goes to a local block and is dropped.
void OpenFontList::Discard() {
  if (list_ == nullptr) return;
  USNBlock scratch;
  ClearUSN(&scratch);
  KolmDisposeFontList(list_, count_, &scratch);
  list_ = nullptr;
}

// list_ is cleared before the save, so the destructor does not free the list again, whether the
// save worked or not. count_ keeps its value, but font() and entry() must not be called
// afterwards: they would index a null list.
bool OpenFontList::SaveAndClose(USNBlock* usn) {
  KolmFontList list = list_;
  list_ = nullptr;
  KolmDisposeAndCloseFontList(count_, list, usn);
  if (usn->code == 0) return true;
  // A separate block keeps the save's own code in usn for the caller.
  USNBlock scratch;
  ClearUSN(&scratch);
  KolmDisposeFontList(list, count_, &scratch);  // frees what the failed save left open
  return false;
}

bool MakeFileReference(const char* path, KolmFSRef& reference, bool verbose) {
  return CheckFontPath(path, &reference, true, verbose, stderr) == 0;
}

std::unique_ptr<OpenFontList> OpenFontFile(const char* path, bool readOnly, bool verbose,
                                           USNBlock* usn) {
  KolmFSRef reference;
  // usn is not touched on this path, which lets callers tell a failure already reported from a
  // framework code.
  if (!MakeFileReference(path, reference, verbose)) return nullptr;
  uint32_t count = 0;
  KolmFontList list = KolmFSRefToFontList(&reference, readOnly ? 1 : 0, &count, usn);
  if (usn->code != 0) return nullptr;
  return std::make_unique<OpenFontList>(list, count);
}

std::string NotAFontFileCause(const char* path) {
  if (FileHoldsFonts(path)) {
    return std::string(path) +
           " holds a font, but a font file read from its data fork must be named .ttf, .otf, .ttc "
           "or .dfont";
  }
  return std::string(path) + " is not a font file";
}

int32_t ChooseFontByName(const std::vector<std::string>& names, const std::string& wanted,
                         bool verbose) {
  if (names.size() == 1) return 0;
  if (!wanted.empty()) {
    if (verbose) std::fprintf(stderr, "Attempting to find a match for '%s'\n", wanted.c_str());
    // match holds the last index found and counts only when matches is 1: with names A, B, B,
    // wanting A gives 0 and wanting B gives -1.
    int32_t matches = 0, match = 0;
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == wanted) {
        ++matches;
        match = static_cast<int32_t>(i);
      }
    }
    if (matches == 1) return match;
    // Listing the names would show the same name again: it cannot choose between them.
    if (matches > 1) {
      std::fprintf(stderr,
                   "##### ERROR:  The name '%s' is ambiguous: %d fonts of the file have it as "
                   "their full name\n",
                   wanted.c_str(), matches);
      return -1;
    }
  }
  // An empty wanted name also ends here unless there is exactly one font, so leaving the name out
  // lists the choices.
  ReportNoFontNamed(names, wanted);
  return -1;
}

void ReportNoFontNamed(const std::vector<std::string>& names, const std::string& wanted) {
  std::fprintf(stderr, "##### ERROR:  Unable to find a match for name '%s'\n", wanted.c_str());
  std::fputs("\tPlease use one of the following names with the -f parameter:\n", stderr);
  for (const std::string& name : names) std::fprintf(stderr, "\t'%s'\n", name.c_str());
}

}  // namespace kolm::tools
