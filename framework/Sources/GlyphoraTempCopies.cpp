// Temporary font copies: a suitcase font's working copy in memory or in a temporary file, its
// write-back into the 'sfnt' resource, the copy of a temporary suitcase back into its .dfont
// file, and the replacement of a table by the contents of a file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "GlyphoraListsInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmTags.h"
#include "PlatformFiles.h"
#include "PlatformPaths.h"
#include "SafeFiles.h"

KOLM_SOURCE_FILE("Sources/GlyphoraTempCopies");

namespace kolm::lists {
namespace {

// The new bytes replace the resource's in the open suitcase, which is then written as a complete
// new fork renamed over the old one: a failure leaves the suitcase on disk as it was.
bool WriteBackToResource(KolmFontListEntry* entry, std::vector<uint8_t> bytes, USNBlock* usn) {
  auto* file = platform::ResourceFile::Find(entry->u.suitcase.suitcaseFile);
  auto* resource = static_cast<platform::Resource*>(entry->u.suitcase.resource);
  if (!file || !resource) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  if (file->SetData(*resource, std::move(bytes)) != platform::ForkStatus::kOk) {
    KOLM_FAIL(usn, kErrNoMemory);
    return false;
  }
  if (file->Update() != platform::ForkStatus::kOk) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  return true;
}

bool HandleBytes(KmemHandle handle, std::vector<uint8_t>& bytes, USNBlock* usn) {
  uint32_t size = KmemGetHandleSize(handle, usn);
  if (KOLM_FAILED(usn)) return false;
  bytes.assign(*handle, *handle + size);
  return true;
}

bool FileBytes(const KolmFSSpec& file, std::vector<uint8_t>& bytes, USNBlock* usn) {
  if (!ReadDataFork(file.path, bytes)) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  return true;
}

bool WriteBackMemoryCopy(KolmFontListEntry* entry, USNBlock* usn) {
  std::vector<uint8_t> bytes;
  return HandleBytes(entry->u.suitcase.workingHandle, bytes, usn) &&
         WriteBackToResource(entry, std::move(bytes), usn);
}

bool WriteBackFileCopy(KolmFontListEntry* entry, USNBlock* usn) {
  std::vector<uint8_t> bytes;
  return FileBytes(entry->u.suitcase.workingFile, bytes, usn) &&
         WriteBackToResource(entry, std::move(bytes), usn);
}

// Disposes of the entry's font (saving when the entry is writable); wrote tells whether the
// working copy was rewritten. A font already gone counts as disposed without writing.
bool DisposeEntryFont(KolmFontListEntry* entry, bool& wrote, USNBlock* usn) {
  wrote = false;
  if (!entry->font) return true;
  wrote = KolmDisposeFont(entry->font, entry->readOnly == 0, usn) != 0;
  if (KOLM_FAILED(usn)) return false;
  entry->font = nullptr;
  return true;
}

}  // namespace

bool MakeTempFileFromHandle(const platform::Resource& resource, uint32_t size, KolmFSSpec* out,
                            USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  if (platform::TempFolder().empty()) {
    KOLM_FAIL(usn, kErrTempFolder);
    return false;
  }
  std::string path;
  int fd = platform::MakeTempFile("sfnt-", path);
  if (fd < 0) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  bool ok = size <= resource.data.size() && platform::WriteExact(fd, resource.data.data(), size);
  ok = close(fd) == 0 && ok;
  ok = ok && SetFileRef(out, path);
  if (!ok) {
    unlink(path.c_str());
    KOLM_FAIL(usn, kErrFileSystem);
  }
  return ok;
}

bool UpdateOneTempMemFont(KolmFontListEntry* entry, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  if (!entry->font) return true;
  uint8_t wrote = KolmFlushFontData(entry->font, usn);
  if (KOLM_FAILED(usn)) return false;
  return !wrote || WriteBackMemoryCopy(entry, usn);
}

bool UpdateOneTempDiskFont(KolmFontListEntry* entry, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  if (!entry->font) return true;
  uint8_t wrote = KolmFlushFontData(entry->font, usn);
  if (KOLM_FAILED(usn)) return false;
  return !wrote || WriteBackFileCopy(entry, usn);
}

bool DisposeOneTempMemFont(KolmFontListEntry* entry, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  bool wrote = false;
  if (!DisposeEntryFont(entry, wrote, usn)) return false;
  // When the write-back fails the handle stays with the entry, for the list's discard to free.
  if (wrote && !WriteBackMemoryCopy(entry, usn)) return false;
  ScratchUSN scratch;
  KmemDisposeHandle(entry->u.suitcase.workingHandle, &scratch);
  entry->u.suitcase.workingHandle = nullptr;
  entry->u.suitcase.resource = nullptr;
  return true;
}

bool DisposeOneTempDiskFont(KolmFontListEntry* entry, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  bool wrote = false;
  if (!DisposeEntryFont(entry, wrote, usn)) return false;
  if (wrote && !WriteBackFileCopy(entry, usn)) return false;
  KolmFSSpec& file = entry->u.suitcase.workingFile;
  if (file.path[0] && unlink(file.path) != 0 && errno != ENOENT) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  file.path[0] = '\0';
  entry->u.suitcase.resource = nullptr;
  return true;
}

bool CopyResourceForkToDataFork(const KolmFSSpec* from, const KolmFSSpec* to, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> fork;
  if (platform::ReadResourceForkBytes(from->path, fork) != platform::ForkStatus::kOk) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  bool exists = access(to->path, F_OK) == 0;
  std::vector<uint8_t> current;
  // Unchanged bytes are not written again: a list that changed nothing leaves the file alone.
  if (exists && ReadDataFork(to->path, current) && current == fork) return true;
  int bound = FileBinding::Find(from->path);
  if (bound >= 0) {
    platform::SafeStatus status;
    int saved = platform::ReplaceBoundFileWithData(bound, fork.data(), fork.size(), status);
    if (saved < 0) {
      KOLM_FAIL_EXTRA(usn, status == platform::SafeStatus::kBusy ? kErrAlreadyOpenForWriting : kErrFileSystem,
                      std::string(platform::SafeStatusText(status)) + ": " + to->path);
      return false;
    }
    platform::CloseBoundFile(saved);
    return true;
  }
  if (!platform::WriteFileAtomically(to->path, fork.data(), fork.size()) ||
      (!exists && platform::WriteFileTypeCreator(to->path, {kolm::tag::dfon, kolm::tag::MOVR}) !=
                      platform::ForkStatus::kOk)) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  return true;
}

namespace {

std::mutex gBindingsMutex;
std::map<std::string, int>& KeptBindings() {
  static auto* kept = new std::map<std::string, int>();
  return *kept;
}

}  // namespace

FileBinding::~FileBinding() {
  if (fd_ >= 0) platform::CloseBoundFile(fd_);
}

bool FileBinding::Open(const char* path, USNBlock* usn) {
  platform::SafeStatus status;
  fd_ = platform::OpenBoundFile(path, true, status);
  if (fd_ >= 0) return true;
  KOLM_FAIL(usn, status == platform::SafeStatus::kBusy         ? kErrAlreadyOpenForWriting
                 : status == platform::SafeStatus::kPermission ? kErrLocked
                                                               : kErrFileSystem);
  return false;
}

void FileBinding::Keep(const char* tempSuitcase) {
  std::lock_guard<std::mutex> lock(gBindingsMutex);
  int& kept = KeptBindings()[tempSuitcase];
  if (kept > 0) platform::CloseBoundFile(kept);
  kept = fd_;
  fd_ = -1;
}

int FileBinding::Find(const char* tempSuitcase) {
  std::lock_guard<std::mutex> lock(gBindingsMutex);
  auto it = KeptBindings().find(tempSuitcase);
  return it == KeptBindings().end() ? -1 : it->second;
}

void FileBinding::Release(const char* tempSuitcase) {
  std::lock_guard<std::mutex> lock(gBindingsMutex);
  auto it = KeptBindings().find(tempSuitcase);
  if (it == KeptBindings().end()) return;
  platform::CloseBoundFile(it->second);
  KeptBindings().erase(it);
}

}  // namespace kolm::lists

extern "C" {

uint8_t KolmSetFontTableFromFile(KmemHandle font, KolmFourCharCode tag, const KolmFSSpec* dataFile,
                                 USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  // The whole file is read before anything is stored, so a failure leaves the font as it was.
  std::vector<uint8_t> bytes;
  if (!dataFile || !kolm::lists::ReadDataFork(dataFile->path, bytes) || bytes.empty()) {
    KOLM_FAIL(usn, kErrFileSystem);
    return 0;
  }
  return KolmSetFontTable(font, 0, tag, uint32_t(bytes.size()), bytes.data(), nullptr, usn);
}

}  // extern "C"
