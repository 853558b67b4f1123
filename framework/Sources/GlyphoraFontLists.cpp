// Font lists from font files: data-fork fonts, suitcases of 'sfnt' resources, .dfont files
// through their temporary suitcase, and collections; the family of a suitcase font; and the
// three ways a list ends or is saved.
#include <sys/stat.h>

#include <cstring>

#include "GlyphoraListsInternal.h"
#include "InstalledFonts.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "SafeFiles.h"

KOLM_SOURCE_FILE("Sources/GlyphoraFontLists");

namespace kolm::lists {
namespace {

using platform::ForkStatus;
using platform::ResourceFile;

constexpr uint32_t kCollectionHeaderSize = 12;
// 'FOND': the font association table's count (less one) and its entries of point size, style
// and resource ID.
constexpr size_t kFondAssociationCount = 52;
constexpr size_t kFondAssociationEntries = 54;
constexpr size_t kFondAssociationEntrySize = 6;

// Every exit of a list build makes the caller's current resource file current again.
class CurrentResFileKeeper {
 public:
  CurrentResFileKeeper() : saved_(platform::CurrentResourceFile()) {}
  ~CurrentResFileKeeper() { platform::UseResourceFile(saved_); }

 private:
  int16_t saved_;
};

int32_t OpenError(ForkStatus status, int32_t otherwise) {
  if (status == ForkStatus::kAlreadyOpen) return kErrAlreadyOpenForWriting;
  if (status == ForkStatus::kPermission) return kErrLocked;
  return otherwise;
}

bool ValidRef(const KolmFileRef* file) {
  return file && file->path[0] == '/' && strnlen(file->path, sizeof file->path) < sizeof file->path;
}

// A refusal without a message: the file is no font this framework opens.
KolmFontList RefuseQuietly(uint32_t* count, USNBlock* usn, int line) {
  Checkpoint(usn, kKolmSourceFile, line);
  usn->code = kErrBadParameter;
  if (count) *count = 0;
  return nullptr;
}

// The family that lists a suitcase font, and the style it lists it under; family 0 when none.
int16_t FindFONDForSFNT(ResourceFile& suitcase, const platform::Resource& sfnt, int16_t* style,
                        USNBlock* usn) {
  *style = 0;
  size_t families = suitcase.Count(kolm::tag::FOND);
  for (size_t i = 1; i <= families; ++i) {
    const platform::Resource* fond = suitcase.GetIndexed(kolm::tag::FOND, i);
    if (!fond) {
      KOLM_FAIL(usn, kErrNoMemory);
      return 0;
    }
    ByteView v(fond->data.data(), fond->data.size());
    int16_t countLess1 = 0;
    if (!v.S16(kFondAssociationCount, countLess1)) continue;
    // The count comes from the resource: entries are read only while they lie inside it.
    for (int32_t k = 0; k <= int32_t(countLess1); ++k) {
      Cursor c(v, kFondAssociationEntries + kFondAssociationEntrySize * size_t(k));
      int16_t pointSize = c.S16();
      int16_t entryStyle = c.S16();
      int16_t id = c.S16();
      if (!c.ok()) break;
      if (pointSize == 0 && id == sfnt.id) {
        *style = entryStyle;
        return fond->id;
      }
    }
  }
  return 0;
}

bool FillSuitcaseEntry(KolmFontListEntry& entry, ResourceFile& suitcase, size_t index,
                       const KolmFSSpec* file, const KolmFSSpec* dataForkSuitcase, bool readOnly,
                       USNBlock* usn) {
  platform::Resource* resource = suitcase.GetIndexed(kolm::tag::sfnt, index);
  if (!resource) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  int16_t style = 0;
  int16_t family = FindFONDForSFNT(suitcase, *resource, &style, usn);
  if (KOLM_FAILED(usn)) return false;
  auto size = uint32_t(resource->data.size());
  // Memory is tried first; without it the font is worked on in a temporary file.
  ScratchUSN attempt;
  KmemHandle handle = KmemNewHandle(size, &attempt);
  KmemHandle font = nullptr;
  if (handle) {
    if (size) std::memcpy(*handle, resource->data.data(), size);
    font = KolmNewFontFromHandle(handle, readOnly, usn);
    if (!font) {
      ScratchUSN scratch;
      KmemDisposeHandle(handle, &scratch);
      return false;
    }
    entry.kind = kKolmEntrySuitcaseMemory;
    entry.u.suitcase.workingHandle = handle;
  } else {
    if (!MakeTempFileFromHandle(*resource, size, &entry.u.suitcase.workingFile, usn)) return false;
    font = KolmNewFontFromFile(&entry.u.suitcase.workingFile, readOnly, usn);
    if (!font) {
      platform::RemoveFileAndSidecar(entry.u.suitcase.workingFile.path);
      return false;
    }
    entry.kind = kKolmEntrySuitcaseFile;
  }
  entry.font = font;
  entry.readOnly = readOnly ? 1 : 0;
  entry.u.suitcase.resource = resource;
  entry.u.suitcase.resourceID = resource->id;
  entry.u.suitcase.familyID = family;
  entry.u.suitcase.style = style;
  entry.u.suitcase.suitcaseFile = suitcase.refNum();
  if (dataForkSuitcase) {
    entry.u.suitcase.dataForkSuitcase = 1;
    entry.u.suitcase.dataForkSuitcaseFile = *dataForkSuitcase;
    entry.u.suitcase.tempSuitcase = *file;
  }
  return true;
}

// Disposes of a suitcase entry's font and working copy (not the shared suitcase).
bool DisposeSuitcaseEntry(KolmFontListEntry& entry, USNBlock* usn) {
  return entry.kind == kKolmEntrySuitcaseMemory ? DisposeOneTempMemFont(&entry, usn)
                                                : DisposeOneTempDiskFont(&entry, usn);
}

KolmFontList OpenSuitcase(const KolmFSSpec* file, const KolmFSSpec* dataForkSuitcase,
                          bool readOnly, uint32_t* count, USNBlock* usn) {
  // A suitcase opened for writing is locked (through its file) before its fork is read, so that
  // two writers of one suitcase never lose a change; a .dfont's is locked already.
  FileBinding binding;
  if (!readOnly && !dataForkSuitcase && !binding.Open(file->path, usn)) return nullptr;
  int16_t refNum = 0;
  ForkStatus status = ResourceFile::Open(
      file->path, platform::ForkPlace::kSidecar,
      readOnly ? platform::ResourcePermission::kRead : platform::ResourcePermission::kReadWrite,
      refNum);
  if (status != ForkStatus::kOk) {
    KOLM_FAIL(usn, OpenError(status, kErrOpenResourceFork));
    return nullptr;
  }
  ResourceFile* suitcase = ResourceFile::Find(refNum);
  size_t fonts = suitcase->Count(kolm::tag::sfnt);
  if (fonts == 0) {
    ResourceFile::Close(refNum, false);
    KOLM_FAIL(usn, kErrNoTrueTypeInSuitcase);
    return nullptr;
  }
  KolmFontList list = NewFontList(uint32_t(fonts), usn);
  if (!list) {
    ResourceFile::Close(refNum, false);
    return nullptr;
  }
  for (size_t i = 0; i < fonts; ++i) {
    if (FillSuitcaseEntry(list[i], *suitcase, i + 1, file, dataForkSuitcase, readOnly, usn))
      continue;
    ScratchUSN scratch;
    for (size_t j = 0; j < i; ++j) {
      list[j].readOnly = 1;
      DisposeSuitcaseEntry(list[j], &scratch);
    }
    ResourceFile::Close(refNum, false);
    FreeFontList(list);
    return nullptr;
  }
  if (!readOnly && !dataForkSuitcase) binding.Keep(file->path);
  *count = uint32_t(fonts);
  return list;
}

KolmFontList OpenDataForkFont(const KolmFSSpec* file, bool readOnly, uint32_t* count,
                              USNBlock* usn) {
  // The font is opened (for writing: locked) before its sidecar is read, so that a second writer
  // waits for the first one's save and then reads the new sidecar with the new font.
  KmemHandle font = KolmNewFontFromFile(file, readOnly, usn);
  if (!font) return nullptr;
  auto dropFont = [font] {
    ScratchUSN scratch;
    KolmDisposeFont(font, 0, &scratch);
  };
  int16_t refNum = 0;
  ForkStatus status = ResourceFile::Open(
      file->path, platform::ForkPlace::kSidecar,
      readOnly ? platform::ResourcePermission::kRead : platform::ResourcePermission::kReadWrite,
      refNum);
  if (status == ForkStatus::kAlreadyOpen || status == ForkStatus::kPermission) {
    dropFont();
    KOLM_FAIL(usn, OpenError(status, kErrFileSystem));
    return nullptr;
  }
  if (status != ForkStatus::kOk) refNum = -1;  // no resource fork: nothing more to it
  KolmFontList list = NewFontList(1, usn);
  if (!list) {
    if (refNum > 0) ResourceFile::Close(refNum, false);
    dropFont();
    return nullptr;
  }
  *count = 1;
  KolmFontListEntry& entry = list[0];
  entry.kind = kKolmEntryDataForkFont;
  entry.readOnly = readOnly ? 1 : 0;
  entry.u.dataFork.file = *file;
  entry.u.dataFork.resFile = refNum;
  entry.font = font;
  return list;
}

KolmFontList FSSpecToFontList(const KolmFSSpec* file, const KolmFSSpec* dataForkSuitcase,
                              bool readOnly, uint32_t* count, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  CurrentResFileKeeper keeper;
  int type = GetFontFileType(file, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  if (type == kFileTypeNone) {
    KOLM_FAIL(usn, kErrBadFileType);
    return nullptr;
  }
  if (!readOnly) {
    if (platform::FontFolders().empty()) {
      KOLM_FAIL(usn, kErrTempFolder);
      return nullptr;
    }
    if (platform::IsDirectlyInFontFolder(file->path)) {
      KOLM_FAIL(usn, kErrSystemFontWrite);
      return nullptr;
    }
  }
  if (type == kFileTypeSuitcase) return OpenSuitcase(file, dataForkSuitcase, readOnly, count, usn);
  if (dataForkSuitcase) {
    // A temporary suitcase always classifies as a suitcase unless it holds no fonts.
    KOLM_FAIL(usn, kErrInternal);
    return nullptr;
  }
  if (type == kFileTypeSfnt) return OpenDataForkFont(file, readOnly, count, usn);
  if (!FontFileHasOKExtension(file, usn)) return RefuseQuietly(count, usn, __LINE__);
  if (FontFileHasKnownScalar(file, usn)) return OpenDataForkFont(file, readOnly, count, usn);
  if (KOLM_FAILED(usn)) {
    Report(usn);
    return nullptr;
  }
  // A .dfont opened for writing is bound and locked before its data fork is read, so that the
  // save replaces exactly the file read and no other writer's change is lost.
  FileBinding binding;
  if (!readOnly && !binding.Open(file->path, usn)) return nullptr;
  KolmFSSpec temp;
  if (FontFileHasDataforkSuitcase(file, &temp, usn)) {
    KolmFontList list = FSSpecToFontList(&temp, file, readOnly, count, usn);
    if (!list) platform::RemoveFileAndSidecar(temp.path);
    else if (!readOnly) binding.Keep(temp.path);
    return list;
  }
  if (KOLM_FAILED(usn)) return nullptr;
  return RefuseQuietly(count, usn, __LINE__);
}

KolmFontList TTCFSRefToFontList(const KolmFSRef* file, bool readOnly, uint32_t* count,
                                USNBlock* usn) {
  if (KOLM_FAILED(usn)) {
    Report(usn);
    return nullptr;
  }
  KOLM_CHECKPOINT(usn);
  if (!FSRefIsTTC(file, usn)) return nullptr;
  struct stat st;
  uint8_t header[kCollectionHeaderSize];
  if (stat(file->path, &st) != 0 || !ReadFileStart(file->path, header, sizeof header)) {
    KOLM_FAIL(usn, kErrFileSystem);
    return nullptr;
  }
  uint32_t fonts = LoadU32(header + 8);
  // Each font needs its 4-byte offset in the header: a count the file cannot hold is refused.
  if (uint64_t(kCollectionHeaderSize) + 4 * uint64_t(fonts) > uint64_t(st.st_size)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return nullptr;
  }
  KolmFontList list = NewFontList(fonts, usn);
  if (!list) return nullptr;
  for (uint32_t i = 0; i < fonts; ++i) {
    KolmFontListEntry& entry = list[i];
    entry.kind = kKolmEntryCollection;
    entry.readOnly = 1;
    entry.u.collection.file = *file;
    entry.u.collection.index = i;
    entry.u.collection.reserved = -1;
    entry.font = KolmNewFontFromTTC(file, i, 1, usn);
    if (!entry.font) {
      ScratchUSN scratch;
      KolmDisposeFontList(list, i + 1, &scratch);
      return nullptr;
    }
  }
  *count = fonts;
  return list;
}

enum class Ending { kDiscard, kSaveAndClose };

// At the suitcase's last entry: close the suitcase and, for a .dfont, copy the temporary
// suitcase back (when saving) and delete it.
bool CloseSuitcase(KolmFontListEntry& entry, Ending how, USNBlock* usn) {
  int16_t refNum = entry.u.suitcase.suitcaseFile;
  ResourceFile* suitcase = ResourceFile::Find(refNum);
  if (suitcase && !entry.u.suitcase.dataForkSuitcase) {
    // The suitcase's lock ends with it (a failed write forgets the file too).
    std::string path = suitcase->path();
    ForkStatus closed = ResourceFile::Close(refNum, how == Ending::kSaveAndClose);
    FileBinding::Release(path.c_str());
    if (closed != ForkStatus::kOk) {
      KOLM_FAIL(usn, kErrFileSystem);
      return false;
    }
    return true;
  }
  if (suitcase && ResourceFile::Close(refNum, how == Ending::kSaveAndClose) != ForkStatus::kOk) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  if (!entry.u.suitcase.dataForkSuitcase) return true;
  if (how == Ending::kSaveAndClose &&
      !CopyResourceForkToDataFork(&entry.u.suitcase.tempSuitcase,
                                  &entry.u.suitcase.dataForkSuitcaseFile, usn))
    return false;
  FileBinding::Release(entry.u.suitcase.tempSuitcase.path);
  ForkStatus removed = platform::RemoveFileAndSidecar(entry.u.suitcase.tempSuitcase.path);
  if (removed != ForkStatus::kOk && removed != ForkStatus::kNoFile) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  entry.u.suitcase.dataForkSuitcase = 0;
  return true;
}

// Ends one entry; what is released is cleared in the entry at once and the kind becomes 0 when
// nothing is left, so that a discard after a failed save touches nothing twice.
bool EndEntry(KolmFontList list, uint32_t index, uint32_t count, Ending how, USNBlock* usn) {
  KolmFontListEntry& entry = list[index];
  if (how == Ending::kDiscard) entry.readOnly = 1;
  bool save = how == Ending::kSaveAndClose && entry.readOnly == 0;
  switch (entry.kind) {
    case kKolmEntryDataForkFont:
      if (entry.font) {
        KolmDisposeFont(entry.font, save, usn);
        if (KOLM_FAILED(usn)) return false;
        entry.font = nullptr;
      }
      if (entry.u.dataFork.resFile > 0) {
        int16_t refNum = entry.u.dataFork.resFile;
        entry.u.dataFork.resFile = -1;
        if (ResourceFile::Close(refNum, save) != ForkStatus::kOk) {
          KOLM_FAIL(usn, kErrFileSystem);
          return false;
        }
      }
      break;
    case kKolmEntrySuitcaseMemory:
    case kKolmEntrySuitcaseFile:
      if (!DisposeSuitcaseEntry(entry, usn)) return false;
      if (index == count - 1 && !CloseSuitcase(entry, how, usn)) return false;
      break;
    case kKolmEntryInstalled:
    case kKolmEntryCollection:
      if (entry.font) {
        KolmDisposeFont(entry.font, 0, usn);
        if (KOLM_FAILED(usn)) return false;
        entry.font = nullptr;
      }
      break;
    default:
      return true;
  }
  entry.kind = kKolmEntryEmpty;
  return true;
}

void EndList(KolmFontList list, uint32_t count, Ending how, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (!list) return;
  for (uint32_t i = 0; i < count; ++i)
    if (!EndEntry(list, i, count, how, usn)) return;
  FreeFontList(list);
}

}  // namespace

KolmFontList NewFontList(uint32_t count, USNBlock* usn) {
  if (count > UINT32_MAX / sizeof(KolmFontListEntry)) {
    KOLM_FAIL(usn, kErrNoMemory);
    return nullptr;
  }
  return reinterpret_cast<KolmFontList>(
      KmemNewPtrClear(uint32_t(count * sizeof(KolmFontListEntry)), usn));
}

void FreeFontList(KolmFontList list) {
  ScratchUSN scratch;
  KmemDisposePtr(list, &scratch);
}

}  // namespace kolm::lists

using namespace kolm::lists;

extern "C" {

KolmFontList KolmFSSpecToFontList(const KolmFSSpec* file, uint8_t readOnly, uint32_t* count,
                                  USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (!count || !ValidRef(file)) {
    KOLM_FAIL(usn, !count ? kErrInternal : kErrFileSystem);
    return nullptr;
  }
  *count = 0;
  // A FIFO or a device is no font file: reading one could block or never end.
  if (kolm::platform::IsIrregularFile(file->path)) return RefuseQuietly(count, usn, __LINE__);
  if (FSSpecIsTTC(file, usn)) return TTCFSRefToFontList(file, readOnly != 0, count, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  return FSSpecToFontList(file, nullptr, readOnly != 0, count, usn);
}

KolmFontList KolmFSRefToFontList(const KolmFSRef* file, uint8_t readOnly, uint32_t* count,
                                 USNBlock* usn) {
  // A file reference and a file specification are the same path record here.
  return KolmFSSpecToFontList(file, readOnly, count, usn);
}

void KolmDisposeFontList(KolmFontList list, uint32_t count, USNBlock* usn) {
  EndList(list, count, Ending::kDiscard, usn);
}

void KolmDisposeAndCloseFontList(uint32_t count, KolmFontList list, USNBlock* usn) {
  EndList(list, count, Ending::kSaveAndClose, usn);
}

void KolmSaveFontListChanges(uint32_t count, KolmFontList list, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  if (!list) return;
  for (uint32_t i = 0; i < count; ++i) {
    KolmFontListEntry& entry = list[i];
    switch (entry.kind) {
      case kKolmEntryDataForkFont:
        if (!entry.readOnly && entry.font) KolmFlushFontData(entry.font, usn);
        break;
      case kKolmEntrySuitcaseMemory:
        UpdateOneTempMemFont(&entry, usn);
        break;
      case kKolmEntrySuitcaseFile:
        UpdateOneTempDiskFont(&entry, usn);
        break;
      default:
        break;
    }
    if (KOLM_FAILED(usn)) return;
  }
}

int32_t KolmGetFontFONDID(const KolmFontListEntry* entry, USNBlock* usn) {
  if (entry && (entry->kind == kKolmEntrySuitcaseMemory || entry->kind == kKolmEntrySuitcaseFile))
    return entry->u.suitcase.familyID;
  return -1;
}

int16_t KolmUseFontAsCurrentResFile(const KolmFontListEntry* entry, USNBlock* usn) {
  if (!entry) return -1;
  int16_t refNum = -1;
  if (entry->kind == kKolmEntryDataForkFont) refNum = entry->u.dataFork.resFile;
  else if (entry->kind == kKolmEntrySuitcaseMemory || entry->kind == kKolmEntrySuitcaseFile)
    refNum = entry->u.suitcase.suitcaseFile;
  if (refNum <= 0) return -1;
  return kolm::platform::UseResourceFile(refNum);
}

}  // extern "C"
