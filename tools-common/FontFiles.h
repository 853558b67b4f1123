// A font file opened as a font list, and the choice of one font of it by full name (-f): the
// frame every tool that reads fonts shares.
#ifndef KOLM_TOOLS_FONT_FILES_H
#define KOLM_TOOLS_FONT_FILES_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Kolm.h"

namespace kolm::tools {

// An open font list; discarded without saving unless SaveAndClose succeeded.
class OpenFontList {
 public:
  OpenFontList(KolmFontList list, uint32_t count) : list_(list), count_(count) {}
  OpenFontList(const OpenFontList&) = delete;
  OpenFontList& operator=(const OpenFontList&) = delete;
  ~OpenFontList() { Discard(); }

  uint32_t count() const { return count_; }
  KmemHandle font(uint32_t index) const { return list_[index].font; }
  KolmFontListEntry* entry(uint32_t index) const { return &list_[index]; }
  // A font of a collection file: the framework opens these read-only.
  bool IsCollectionMember(uint32_t index) const { return list_[index].kind == kKolmEntryCollection; }

  void Discard();
  // Saves the changed fonts back into their file. On failure the framework's code stays in the
  // block and what the failed save left open is freed.
  bool SaveAndClose(USNBlock* usn);

 private:
  KolmFontList list_;
  uint32_t count_;
};

// The path as a file reference. A missing file, a file system error or a folder is reported on
// standard error here (with the file system's answer traced when verbose); false then.
bool MakeFileReference(const char* path, KolmFSRef& reference, bool verbose);

// Opens a font file as a font list. Null either after a reported file reference failure (the
// block clear) or with the framework's code in the block.
std::unique_ptr<OpenFontList> OpenFontFile(const char* path, bool readOnly, bool verbose,
                                           USNBlock* usn);

// Why the framework refused path as a font file, for a report: "PATH is not a font file", or,
// when its contents are a font's but its name is not one a font file read from its data fork
// has, that it must be named .ttf, .otf, .ttc or .dfont.
std::string NotAFontFileCause(const char* path);

// The index of the only name equal to wanted; -1 when none is, after printing the names to
// choose from on standard error, or when several are, after saying that the name is ambiguous.
// A single font is chosen whatever its name.
int32_t ChooseFontByName(const std::vector<std::string>& names, const std::string& wanted,
                         bool verbose);
// The lines ChooseFontByName prints when no font has the wanted name, on standard error.
void ReportNoFontNamed(const std::vector<std::string>& names, const std::string& wanted);

}  // namespace kolm::tools

#endif
