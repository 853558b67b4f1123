// The comparison of two font files: both opened read-only, their fonts paired by name (or the one
// font -f names), a header for each pair.
#include <algorithm>
#include <vector>

#include "KolmCompareErrors.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "KolmTags.h"
#include "TableDumper.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"

namespace kolmcompare {
namespace {

constexpr char kSourceFile[] = "Source/KolmCompareFiles";
constexpr int32_t kFullNameCode = 5;        // name ID 4
constexpr int32_t kVersionNameCode = 6;     // name ID 5
constexpr int32_t kPostScriptNameCode = 7;  // name ID 6
constexpr char kRule[] = "================================================================\n";

// A font list opened read-only; discarded (never saved) unless Close is called.
class FontFile {
 public:
  ~FontFile() { Discard(); }
  bool Open(const KolmFSSpec& spec, USNBlock* usn) {
    list_ = KolmFSSpecToFontList(&spec, 1, &count_, usn);
    return usn->code == 0;
  }
  void Discard() {
    if (list_ == nullptr) return;
    USNBlock scratch;
    ClearUSN(&scratch);
    KolmDisposeFontList(list_, count_, &scratch);
    list_ = nullptr;
  }
  // Closes the list; nothing is written back, as it was opened read-only.
  bool Close(USNBlock* usn) {
    KolmFontList list = list_;
    list_ = nullptr;
    KolmDisposeAndCloseFontList(count_, list, usn);
    if (usn->code == 0) return true;
    USNBlock scratch;
    ClearUSN(&scratch);
    KolmDisposeFontList(list, count_, &scratch);
    return false;
  }
  KolmFontList list() const { return list_; }
  uint32_t count() const { return count_; }

 private:
  KolmFontList list_ = nullptr;
  uint32_t count_ = 0;
};

void WritePairHeader(const char* modifiedPath, KmemHandle modifiedFont, const char* originalPath,
                     KmemHandle originalFont, USNBlock* usn) {
  std::string modifiedName = GetFontNameUTF8(modifiedFont, kFullNameCode, usn);
  std::string modifiedVersion = GetFontNameUTF8(modifiedFont, kVersionNameCode, usn);
  std::string originalName = GetFontNameUTF8(originalFont, kFullNameCode, usn);
  std::string originalVersion = GetFontNameUTF8(originalFont, kVersionNameCode, usn);
  if (usn->code != 0) return;
  std::string header = kRule;
  header += "Original font: \n";
  header += Format("  file name: %s, full name: %s, version: %s\n", originalPath,
                   originalName.c_str(), originalVersion.c_str());
  header += "Modified font:\n";
  header += Format("  file name: %s, full name: %s, version: %s\n\n", modifiedPath,
                   modifiedName.c_str(), modifiedVersion.c_str());
  header += kRule;
  header += "\n";
  std::fputs(header.c_str(), gOutputFile);
}

// Pairs every font of the modified file with the original font of the same name.
void DiffFontsByName(const char* modifiedPath, const FontFile& modified, const char* originalPath,
                     const FontFile& original, USNBlock* usn) {
  for (uint32_t i = 0; i < modified.count() && usn->code == 0; ++i) {
    KmemHandle modifiedFont = modified.list()[i].font;
    std::string name = GetFontNameUTF8(modifiedFont, kFullNameCode, usn);
    if (usn->code != 0) return;
    uint32_t match = FindFontByName(original.list(), original.count(), name, usn);
    if (usn->code != 0) return;
    if (match == original.count()) {
      std::fprintf(stderr, "##### WARNING! Could not find match for font %s!\n", name.c_str());
      continue;
    }
    KmemHandle originalFont = original.list()[match].font;
    WritePairHeader(modifiedPath, modifiedFont, originalPath, originalFont, usn);
    if (usn->code != 0) return;
    DiffFontTables(modifiedFont, originalFont, usn);
  }
}

// Compares the font -f names, which both files must hold.
void DiffNamedFonts(const FontFile& modified, const FontFile& original, USNBlock* usn) {
  uint32_t modifiedIndex = FindFontByName(modified.list(), modified.count(), gFontName, usn);
  if (usn->code != 0) return;
  uint32_t originalIndex = FindFontByName(original.list(), original.count(), gFontName, usn);
  if (usn->code != 0) return;
  if (modifiedIndex == modified.count() || originalIndex == original.count()) {
    kolm::tools::SetError(usn, kFontNotFound, kSourceFile, __LINE__, gFontName);
    return;
  }
  DiffFontTables(modified.list()[modifiedIndex].font, original.list()[originalIndex].font, usn);
}

// A font without a 'name' table has no names (the framework's name calls fail on it).
bool HasNames(KmemHandle font, USNBlock* usn) {
  uint8_t present = KolmFontHasTable(font, kolm::tag::name, usn);
  return !FrameworkCallFailed(usn) && present != 0;
}

}  // namespace

std::string GetFontNameUTF8(KmemHandle font, int32_t nameCode, USNBlock* usn) {
  kolm::tools::SetSourceLocation(usn, kSourceFile, __LINE__);
  if (!HasNames(font, usn)) return {};
  KolmCanFindFontNameAsUnicode(font, nameCode, 0, 0, 0, nullptr, usn);
  if (FrameworkCallFailed(usn)) return {};
  uint32_t length = KolmFindFontNameAsUTF8(font, nameCode, 0, 0, 0, nullptr, nullptr, usn);
  if (FrameworkCallFailed(usn) || length == 0) return {};
  std::vector<char> text(length);
  length = std::min<uint32_t>(KolmFindFontNameAsUTF8(font, nameCode, 0, 0, 0, text.data(), nullptr, usn), length);
  if (FrameworkCallFailed(usn)) return {};
  return std::string(text.data(), length);
}

uint32_t FindFontByName(const KolmFontList list, uint32_t count, const std::string& name,
                        USNBlock* usn) {
  kolm::tools::SetSourceLocation(usn, kSourceFile, __LINE__);
  if (gVerbose) std::fprintf(stderr, "Looking for match for font name '%s'\n", name.c_str());
  for (uint32_t font = 0; font < count; ++font) {
    KmemHandle handle = list[font].font;
    if (!HasNames(handle, usn)) {
      if (usn->code != 0) return count;
      continue;
    }
    uint32_t records = KolmCountFontNames(handle, usn);
    if (FrameworkCallFailed(usn)) return count;
    for (uint32_t index = 1; index <= records; ++index) {
      int32_t nameCode = 0, platform = 0, script = 0, language = 0;
      uint8_t convertible = KolmCanGetFontNameAsUnicode(handle, index, &nameCode, &platform,
                                                        &script, &language, usn);
      if (FrameworkCallFailed(usn)) return count;
      if (!convertible || (nameCode != kFullNameCode && nameCode != kPostScriptNameCode)) continue;
      uint32_t length = KolmGetFontNameAsUTF8(handle, index, &nameCode, &platform, &script,
                                              &language, nullptr, usn);
      if (FrameworkCallFailed(usn)) return count;
      std::vector<char> text(length);
      length = std::min<uint32_t>(KolmGetFontNameAsUTF8(handle, index, &nameCode, &platform, &script,
                                                        &language, text.data(), usn),
                                  length);
      if (FrameworkCallFailed(usn)) return count;
      std::string candidate(text.data(), length);
      if (gVerbose) std::fprintf(stderr, "\tFound '%s'\n", candidate.c_str());
      if (candidate == name) return font;
    }
  }
  return count;
}

int DiffFontFiles(const char* modifiedPath, const char* originalPath) {
  USNBlock usn;
  ClearUSN(&usn);
  if (gVerbose) std::fprintf(gOutputFile, "Diffing \"%s\" and \"%s\"\n", modifiedPath, originalPath);
  KolmFSSpec modifiedSpec, originalSpec;
  if (CheckFontPath(modifiedPath, &modifiedSpec, true, gVerbose, gOutputFile) != 0) return 1;
  if (CheckFontPath(originalPath, &originalSpec, true, gVerbose, gOutputFile) != 0) return 1;

  kolm::tools::SetSourceLocation(&usn, kSourceFile, __LINE__);
  FontFile modified, original;
  if (!modified.Open(modifiedSpec, &usn) || !original.Open(originalSpec, &usn)) {
    FrameworkCallFailed(&usn);
    return 1;
  }
  if (gFontName.empty()) {
    DiffFontsByName(modifiedPath, modified, originalPath, original, &usn);
  } else {
    DiffNamedFonts(modified, original, &usn);
  }
  if (usn.code != 0) {
    original.Discard();
    modified.Discard();
    ReportError(&usn);
    return 1;
  }
  kolm::tools::SetSourceLocation(&usn, kSourceFile, __LINE__);
  if (!original.Close(&usn) || !modified.Close(&usn)) {
    FrameworkCallFailed(&usn);
    return 1;
  }
  return 0;
}

}  // namespace kolmcompare
