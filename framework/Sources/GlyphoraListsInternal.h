// Internal: what the font-list code shares among its files: the recognition of font files, the
// temporary copies of suitcase fonts and their write-back, and the codes these report.
#ifndef GLYPHORA_LISTS_INTERNAL_H
#define GLYPHORA_LISTS_INTERNAL_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KolmCodes.h"
#include "KolmFontList.h"
#include "KolmTags.h"
#include "ResourceFork.h"

namespace kolm::lists {


// ---- Recognition ----

// Classification of a file by its type code.
enum FontFileType : int { kFileTypeNone = 0, kFileTypeSuitcase = 1, kFileTypeDataFork = 2, kFileTypeSfnt = 3 };

int GetFontFileType(const KolmFSSpec* file, USNBlock* usn);
bool FontFileHasOKExtension(const KolmFSSpec* file, USNBlock* usn);
// Sets -3 without delivering a message when the file cannot be read; the caller reports.
bool FontFileHasKnownScalar(const KolmFSSpec* file, USNBlock* usn);
// True after a temporary suitcase holding the file's data fork as its resource fork was made.
bool FontFileHasDataforkSuitcase(const KolmFSSpec* file, KolmFSSpec* tempSuitcase, USNBlock* usn);
bool FSRefIsTTC(const KolmFSRef* file, USNBlock* usn);
bool FSSpecIsTTC(const KolmFSSpec* file, USNBlock* usn);

// ---- Temporary copies ----

// Copies the resource into a new file in the temporary folder and names it in out.
bool MakeTempFileFromHandle(const platform::Resource& resource, uint32_t size, KolmFSSpec* out,
                            USNBlock* usn);
// Save a changed font into its working copy and the copy into its resource; the entry stays open.
bool UpdateOneTempMemFont(KolmFontListEntry* entry, USNBlock* usn);
bool UpdateOneTempDiskFont(KolmFontListEntry* entry, USNBlock* usn);
// Dispose of the font (saving when the entry is writable), write back what was saved, and free
// the working copy. What is gone is cleared in the entry, so a later discard frees nothing twice.
bool DisposeOneTempMemFont(KolmFontListEntry* entry, USNBlock* usn);
bool DisposeOneTempDiskFont(KolmFontListEntry* entry, USNBlock* usn);
// Makes the data fork of to a copy of the resource fork of from (written only when it differs).
bool CopyResourceForkToDataFork(const KolmFSSpec* from, const KolmFSSpec* to, USNBlock* usn);

// A font file opened bound and locked while its list is open for writing (see SafeFiles.h),
// kept under a path: a suitcase's own path, or for a .dfont the path of its temporary suitcase
// (CopyResourceForkToDataFork replaces the .dfont through the binding).
class FileBinding {
 public:
  FileBinding() = default;
  ~FileBinding();
  FileBinding(const FileBinding&) = delete;
  FileBinding& operator=(const FileBinding&) = delete;
  // Opens the file for writing; false (status set) when it is refused.
  bool Open(const char* path, USNBlock* usn);
  // Keeps the open file under key until Release.
  void Keep(const char* key);
  // The file kept under key (-1 when none), and its end.
  static int Find(const char* key);
  static void Release(const char* key);

 private:
  int fd_ = -1;
};

// ---- Small helpers ----

// A cleared list of count entries (null with -2 when it cannot be had), and its release.
KolmFontList NewFontList(uint32_t count, USNBlock* usn);
void FreeFontList(KolmFontList list);

// False when the path does not fit the record.
bool SetFileRef(KolmFileRef* ref, const std::string& path);
std::string_view BaseName(const KolmFileRef* ref);
// The first count bytes of a file's data fork; false on any failure or a shorter file.
bool ReadFileStart(const char* path, uint8_t* out, size_t count);
// The whole data fork of a file; false on any failure.
bool ReadDataFork(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace kolm::lists

#endif
