// The comparison of two font files: both opened read-only, their fonts paired by name (or the one
// font -f names), a header for each pair.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "FontFiles.h"
#include "KolmCompareErrors.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "KolmTags.h"
#include "TableDumper.h"
#include "Tables/NameRecords.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"

namespace kolmcompare {
namespace {

constexpr char kSourceFile[] = "Source/KolmCompareFiles";
constexpr int32_t kFullNameCode = 5;        // name ID 4 (codes are the sfnt ID + 1)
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
                     KmemHandle originalFont) {
  std::string header = kRule;
  header += "Original font: \n";
  header += Format("  file name: %s, full name: %s, version: %s\n", originalPath,
                   GetFontNameUTF8(originalFont, kFullNameCode).c_str(),
                   GetFontNameUTF8(originalFont, kVersionNameCode).c_str());
  header += "Modified font:\n";
  header += Format("  file name: %s, full name: %s, version: %s\n\n", modifiedPath,
                   GetFontNameUTF8(modifiedFont, kFullNameCode).c_str(),
                   GetFontNameUTF8(modifiedFont, kVersionNameCode).c_str());
  header += kRule;
  header += "\n";
  std::fputs(header.c_str(), gOutputFile);
}

// Pairs every font of the modified file with the original font of the same name; complete
// turns false when a table of a pair cannot be read.
void DiffFontsByName(const char* modifiedPath, const FontFile& modified, const char* originalPath,
                     const FontFile& original, bool& complete, USNBlock* usn) {
  for (uint32_t i = 0; i < modified.count() && usn->code == 0; ++i) {
    KmemHandle modifiedFont = modified.list()[i].font;
    std::string name = GetFontNameUTF8(modifiedFont, kFullNameCode);
    uint32_t match = FindFontByName(original.list(), original.count(), name);
    if (match == original.count()) {
      std::fprintf(stderr, "##### WARNING! Could not find match for font %s!\n", name.c_str());
      continue;
    }
    KmemHandle originalFont = original.list()[match].font;
    WritePairHeader(modifiedPath, modifiedFont, originalPath, originalFont);
    complete = DiffFontTables(modifiedFont, originalFont, usn) && complete;
  }
}

// Compares the font -f names, which both files must hold.
void DiffNamedFonts(const FontFile& modified, const FontFile& original, bool& complete, USNBlock* usn) {
  uint32_t modifiedIndex = FindFontByName(modified.list(), modified.count(), gFontName);
  uint32_t originalIndex = FindFontByName(original.list(), original.count(), gFontName);
  if (modifiedIndex == modified.count() || originalIndex == original.count()) {
    kolm::tools::SetError(usn, kFontNotFound, kSourceFile, __LINE__, gFontName);
    return;
  }
  complete = DiffFontTables(modified.list()[modifiedIndex].font, original.list()[originalIndex].font, usn);
}

// The font's name records that can be read, in table order: a damaged 'name' table names the
// font by the records that lie inside it, so that a damaged build still pairs with its good one.
std::vector<std::pair<uint16_t, std::string>> ReadableNames(KmemHandle font) {
  std::vector<std::pair<uint16_t, std::string>> names;
  USNBlock usn;
  ClearUSN(&usn);
  kolm::OwnedHandle table(KolmGetFontTableHandle(font, kolm::tag::name, nullptr, &usn));
  if (usn.code != 0 || table == nullptr) return names;
  std::string text;
  for (const NameRecord& record : ReadNameRecords(kolm::HandleBytes(table.get()))) {
    if (ConvertedNameText(record, text)) names.emplace_back(record.nameID, text);
  }
  return names;
}

}  // namespace

std::string GetFontNameUTF8(KmemHandle font, int32_t nameCode) {
  for (const auto& [nameID, text] : ReadableNames(font)) {
    if (nameID + 1 == nameCode && !text.empty()) return text;
  }
  return {};
}

uint32_t FindFontByName(const KolmFontList list, uint32_t count, const std::string& name) {
  if (gVerbose) std::fprintf(stderr, "Looking for match for font name '%s'\n", name.c_str());
  for (uint32_t font = 0; font < count; ++font) {
    for (const auto& [nameID, text] : ReadableNames(list[font].font)) {
      if (nameID + 1 != kFullNameCode && nameID + 1 != kPostScriptNameCode) continue;
      if (gVerbose) std::fprintf(stderr, "\tFound '%s'\n", text.c_str());
      if (text == name) return font;
    }
  }
  return count;
}

DiffStatus DiffFontFiles(const char* modifiedPath, const char* originalPath) {
  USNBlock usn;
  ClearUSN(&usn);
  if (gVerbose) std::fprintf(gOutputFile, "Diffing \"%s\" and \"%s\"\n", modifiedPath, originalPath);
  KolmFSSpec modifiedSpec, originalSpec;
  if (CheckFontPath(modifiedPath, &modifiedSpec, true, gVerbose, gOutputFile) != 0) return kDiffFailed;
  if (CheckFontPath(originalPath, &originalSpec, true, gVerbose, gOutputFile) != 0) return kDiffFailed;

  kolm::tools::SetSourceLocation(&usn, kSourceFile, __LINE__);
  FontFile modified, original;
  for (auto [file, spec, path] : {std::tuple{&modified, &modifiedSpec, modifiedPath},
                                  std::tuple{&original, &originalSpec, originalPath}}) {
    if (file->Open(*spec, &usn)) continue;
    // The file named, and why: the framework refuses a file it does not know as a font with its
    // bad-parameter code, whose text says nothing about files.
    std::string detail = usn.code == kErrBadParameter
                             ? kolm::tools::NotAFontFileCause(path)
                             : std::string(path) + " cannot be read as a font file: " +
                                   FaultText(TKolmCompareKolmException(usn.code));
    MapFrameworkStatus(&usn);
    kolm::tools::SetExtraText(&usn, detail);
    ReportError(&usn);
    return kDiffFailed;
  }
  bool complete = true;
  if (gFontName.empty()) {
    DiffFontsByName(modifiedPath, modified, originalPath, original, complete, &usn);
  } else {
    DiffNamedFonts(modified, original, complete, &usn);
  }
  if (usn.code != 0) {
    original.Discard();
    modified.Discard();
    ReportError(&usn);
    return kDiffFailed;
  }
  kolm::tools::SetSourceLocation(&usn, kSourceFile, __LINE__);
  if (!original.Close(&usn) || !modified.Close(&usn)) {
    FrameworkCallFailed(&usn);
    return kDiffFailed;
  }
  return complete ? kDiffComplete : kDiffIncomplete;
}

}  // namespace kolmcompare
