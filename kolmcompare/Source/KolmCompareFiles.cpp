// The comparison of two font files: both opened read-only, their fonts paired by name (or the one
// font -f names), a header for each pair.
#include <sys/stat.h>

#include <algorithm>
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

// What tells a file's contents changed: the file the path names (through links), its size and
// the time of its last change.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const FileIdentity& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

FileIdentity FileIdentityOf(const char* path) {
  FileIdentity identity;
  struct stat status;
  if (::stat(path, &status) != 0) return identity;
  identity = {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
  return identity;
}

// A font file opened read-only: its font list, or, for a single font file whose directory places
// tables outside the file, its font of the tables that lie inside (and the entries of the others).
// Discarded (never saved) unless Close is called.
class FontFile {
 public:
  ~FontFile() { Discard(); }
  bool Open(const char* path, const KolmFSSpec& spec, USNBlock* usn) {
    path_ = path;
    opened_ = FileIdentityOf(path);
    list_ = KolmFSSpecToFontList(&spec, 1, &count_, usn);
    if (usn->code == 0) return true;
    // A table the directory places past the end of the file, or a directory cut short, fails the
    // list; the font's other tables are still compared.
    if (usn->code != kErrReadPastEnd && usn->code != kErrFileSystem) return false;
    USNBlock lenient;
    ClearUSN(&lenient);
    readable_ = kolm::NewFontOfReadableTables(&spec, outside_, &lenient);
    if (readable_ == nullptr) return false;
    ClearUSN(usn);
    return true;
  }
  void Discard() {
    USNBlock scratch;
    ClearUSN(&scratch);
    if (readable_ != nullptr) KolmDisposeFont(readable_, 0, &scratch);
    readable_ = nullptr;
    if (list_ == nullptr) return;
    KolmDisposeFontList(list_, count_, &scratch);
    list_ = nullptr;
  }
  // Closes the file; nothing is written back, as it was opened read-only.
  bool Close(USNBlock* usn) {
    if (readable_ != nullptr) {
      KolmDisposeFont(readable_, 0, usn);
      readable_ = nullptr;
      return usn->code == 0;
    }
    KolmFontList list = list_;
    list_ = nullptr;
    KolmDisposeAndCloseFontList(count_, list, usn);
    if (usn->code == 0) return true;
    USNBlock scratch;
    ClearUSN(&scratch);
    KolmDisposeFontList(list, count_, &scratch);
    return false;
  }
  uint32_t count() const { return readable_ != nullptr ? 1 : count_; }
  KmemHandle font(uint32_t index) const { return readable_ != nullptr ? readable_ : list_[index].font; }
  PairFont pair(uint32_t index) const {
    return readable_ != nullptr ? PairFont{readable_, &outside_} : PairFont{list_[index].font};
  }
  // The index of the first font that has the name as a full or PostScript name; count() when none.
  uint32_t Find(const std::string& name) const;
  // The font's full and PostScript names, in its table's order.
  std::vector<std::string> FullAndPostScriptNames(uint32_t index) const;
  // Whether the file is no longer the one opened, as it was: another process changed it (cut it
  // short, or wrote it) since, and what was read of it may be of neither state.
  bool Changed() const { return !(FileIdentityOf(path_.c_str()) == opened_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  FileIdentity opened_;
  KolmFontList list_ = nullptr;
  uint32_t count_ = 0;
  KmemHandle readable_ = nullptr;
  kolm::OutsideTables outside_;
};

// "  file name: PATH, full name: NAME, version: TEXT": a name the font lacks is left out, and a
// font without a full name is named by its PostScript name.
std::string FontLine(const char* path, KmemHandle font) {
  std::string line = Format("  file name: %s", path);
  const std::string full = GetFontNameUTF8(font, kFullNameCode);
  const std::string postScript = full.empty() ? GetFontNameUTF8(font, kPostScriptNameCode) : std::string();
  if (!full.empty()) line += ", full name: " + full;
  else if (!postScript.empty()) line += ", PostScript name: " + postScript;
  const std::string version = GetFontNameUTF8(font, kVersionNameCode);
  if (!version.empty()) line += ", version: " + version;
  return line + "\n";
}

void WritePairHeader(const char* modifiedPath, KmemHandle modifiedFont, const char* originalPath,
                     KmemHandle originalFont) {
  std::string header = kRule;
  header += "Original font: \n";
  header += FontLine(originalPath, originalFont);
  header += "Modified font:\n";
  header += FontLine(modifiedPath, modifiedFont) + "\n";
  header += kRule;
  header += "\n";
  std::fputs(header.c_str(), gOutputFile);
}

// The name a font is paired by: its full name, or its PostScript name when it has none.
std::string PairingName(KmemHandle font) {
  std::string name = GetFontNameUTF8(font, kFullNameCode);
  return name.empty() ? GetFontNameUTF8(font, kPostScriptNameCode) : name;
}

// A font in words, for a message: where it is and the names it has.
std::string DescribeFont(const char* path, uint32_t index, KmemHandle font) {
  std::string text = Format("font %u of %s", index + 1, path);
  const std::string full = GetFontNameUTF8(font, kFullNameCode);
  const std::string postScript = GetFontNameUTF8(font, kPostScriptNameCode);
  text += full.empty() ? ", no full name" : ", full name \"" + full + "\"";
  text += postScript.empty() ? ", no PostScript name" : ", PostScript name \"" + postScript + "\"";
  return text;
}

// A font left without a partner: which file's, and the font in words.
struct UnpairedFont {
  bool original = false;
  std::string font;
};

// What a font is paired by: its pairing name, and every full and PostScript name it has.
struct FontNames {
  std::string pairing;
  std::vector<std::string> names;
  bool Has(const std::string& name) const { return std::find(names.begin(), names.end(), name) != names.end(); }
};

std::vector<FontNames> NamesOfFonts(const FontFile& file) {
  std::vector<FontNames> fonts(file.count());
  for (uint32_t i = 0; i < file.count(); ++i) {
    fonts[i].pairing = PairingName(file.font(i));
    fonts[i].names = file.FullAndPostScriptNames(i);
  }
  return fonts;
}

// For each modified font, the index of its original partner; the original count for none. The
// fonts of one name are paired in their order among the fonts of that name in each file (first
// with first, second with second), so that a collection of several faces of one full name pairs
// with its copy face by face. A font whose pairing name no original font has as its own is
// paired, the same way, among the unpaired original fonts that have the name as a full or
// PostScript name.
std::vector<uint32_t> PairFonts(const FontFile& modified, const FontFile& original) {
  std::vector<uint32_t> partner(modified.count(), original.count());
  if (modified.count() == 1 && original.count() == 1) {
    partner[0] = 0;
    return partner;
  }
  const std::vector<FontNames> modifiedNames = NamesOfFonts(modified), originalNames = NamesOfFonts(original);
  std::vector<bool> taken(original.count(), false);
  // Pairs the modified fonts still unpaired among the original fonts still free that match.
  auto pairBy = [&](auto matches) {
    std::vector<bool> done(modified.count(), false);
    for (uint32_t i = 0; i < modified.count(); ++i) {
      const std::string& name = modifiedNames[i].pairing;
      if (done[i] || partner[i] != original.count() || name.empty()) continue;
      if (gVerbose) std::fprintf(stderr, "Looking for match for font name '%s'\n", name.c_str());
      std::vector<uint32_t> fonts, candidates;  // the modified fonts of the name, the original ones
      for (uint32_t j = i; j < modified.count(); ++j) {
        if (partner[j] == original.count() && modifiedNames[j].pairing == name) fonts.push_back(j);
      }
      for (uint32_t k = 0; k < original.count(); ++k) {
        if (!taken[k] && matches(originalNames[k], name)) candidates.push_back(k);
      }
      for (size_t n = 0; n < fonts.size(); ++n) {
        done[fonts[n]] = true;
        if (n >= candidates.size()) continue;
        partner[fonts[n]] = candidates[n];
        taken[candidates[n]] = true;
        if (gVerbose) std::fprintf(stderr, "\tFound '%s' in font %u\n", name.c_str(), candidates[n] + 1);
      }
    }
  };
  pairBy([](const FontNames& font, const std::string& name) { return font.pairing == name; });
  pairBy([](const FontNames& font, const std::string& name) { return font.Has(name); });
  return partner;
}

// Compares each modified font with its partner, in the modified file's order. complete turns
// false when a table of a pair cannot be read; the fonts of either file without a partner are
// described in unpaired.
void DiffFontsByName(const char* modifiedPath, const FontFile& modified, const char* originalPath,
                     const FontFile& original, bool& complete, std::vector<UnpairedFont>& unpaired, USNBlock* usn) {
  const std::vector<uint32_t> partner = PairFonts(modified, original);
  std::vector<bool> originalPaired(original.count(), false);
  for (uint32_t i = 0; i < modified.count() && usn->code == 0; ++i) {
    KmemHandle modifiedFont = modified.font(i);
    const uint32_t match = partner[i];
    if (match == original.count()) {
      unpaired.push_back({false, DescribeFont(modifiedPath, i, modifiedFont)});
      continue;
    }
    originalPaired[match] = true;
    WritePairHeader(modifiedPath, modifiedFont, originalPath, original.font(match));
    complete = DiffFontTables(modified.pair(i), original.pair(match), usn) && complete;
  }
  for (uint32_t i = 0; i < original.count() && usn->code == 0; ++i) {
    if (!originalPaired[i]) unpaired.push_back({true, DescribeFont(originalPath, i, original.font(i))});
  }
}

// Compares the font -f names, which both files must hold; the detail of the failure names the
// files that lack it, the original first.
void DiffNamedFonts(const FontFile& modified, const FontFile& original, bool& complete, USNBlock* usn) {
  uint32_t modifiedIndex = modified.Find(gFontName);
  uint32_t originalIndex = original.Find(gFontName);
  const bool inModified = modifiedIndex != modified.count(), inOriginal = originalIndex != original.count();
  if (!inModified || !inOriginal) {
    std::string lacking = !inOriginal ? original.path() : modified.path();
    if (!inOriginal && !inModified) lacking += " and " + modified.path();
    kolm::tools::SetError(usn, kFontNotFound, kSourceFile, __LINE__,
                          "\"" + gFontName + "\" is not in " + lacking);
    return;
  }
  complete = DiffFontTables(modified.pair(modifiedIndex), original.pair(originalIndex), usn);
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

std::vector<std::string> FontFile::FullAndPostScriptNames(uint32_t index) const {
  std::vector<std::string> names;
  for (const auto& [nameID, text] : ReadableNames(font(index))) {
    if (nameID + 1 == kFullNameCode || nameID + 1 == kPostScriptNameCode) names.push_back(text);
  }
  return names;
}

uint32_t FontFile::Find(const std::string& name) const {
  if (gVerbose) std::fprintf(stderr, "Looking for match for font name '%s'\n", name.c_str());
  for (uint32_t index = 0; index < count(); ++index) {
    for (const auto& [nameID, text] : ReadableNames(font(index))) {
      if (nameID + 1 != kFullNameCode && nameID + 1 != kPostScriptNameCode) continue;
      if (gVerbose) std::fprintf(stderr, "\tFound '%s'\n", text.c_str());
      if (text == name) return index;
    }
  }
  return count();
}

DiffStatus DiffFontFiles(const char* modifiedPath, const char* originalPath, std::string& changedPath) {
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
    if (file->Open(path, *spec, &usn)) continue;
    if (file->Changed()) {
      changedPath = path;
      return kDiffChanged;
    }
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
  std::vector<UnpairedFont> unpaired;
  if (gFontName.empty()) {
    DiffFontsByName(modifiedPath, modified, originalPath, original, complete, unpaired, &usn);
  } else {
    DiffNamedFonts(modified, original, complete, &usn);
  }
  // A file another process changed while it was read (a read past a cut that the framework
  // reported as a failure, or a table read before the change and compared with one read after)
  // gives a report of neither state: it is not put in place.
  for (const FontFile* file : {&original, &modified}) {
    if (!file->Changed()) continue;
    changedPath = file->path();
    original.Discard();
    modified.Discard();
    return kDiffChanged;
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
  // The pairs that were made are compared and their report is whole; each font left out is
  // named.
  for (const UnpairedFont& font : unpaired) {
    USNBlock unpairedUsn;
    ClearUSN(&unpairedUsn);
    kolm::tools::SetError(&unpairedUsn, font.original ? kOriginalFontUnpaired : kFontUnpaired, kSourceFile, __LINE__,
                          font.font);
    ReportError(&unpairedUsn);
  }
  if (!complete) return kDiffIncomplete;
  return unpaired.empty() ? kDiffComplete : kDiffUnpaired;
}

DiffStatus DiffFontFiles(const char* modifiedPath, const char* originalPath) {
  std::string changedPath;
  return DiffFontFiles(modifiedPath, originalPath, changedPath);
}

}  // namespace kolmcompare
