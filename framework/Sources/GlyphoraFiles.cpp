// File copy: one file with both forks and its catalog attributes (lock included) into a
// directory, the fork copy and the attribute copy under it, and the temporary copy of a font file.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "GlyphoraFileSystemInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "PlatformPaths.h"

KOLM_SOURCE_FILE("Sources/GlyphoraFiles");

using namespace kolm::fs;

namespace {

constexpr uint32_t kOwnBufferSize = 16384;
constexpr uint32_t kSmallBufferSize = 512;
constexpr int32_t kTempCopyBufferSize = 32768;
constexpr int16_t kSourceOpenMode = kFSReadPermission | kFSDenyWrite;
constexpr int16_t kDestinationOpenMode = kFSWritePermission | kFSDenyRead | kFSDenyWrite;

// The destination directory's own ID, whether it is one, and whether this user may only drop
// items into it.
int16_t GetDestinationDirInfo(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                              int32_t& realDirID, bool& isDirectory, bool& isDropBox) {
  KolmCatalogInfo info;  // an access byte nobody reports reads as full access
  int16_t code = GetCatInfoNoName(vRefNum, dirID, name, &info);
  isDirectory = (info.attributes & kFSDirectoryAttribute) != 0;
  isDropBox = isDirectory && userHasDropBoxAccess(info.accessByte);
  realDirID = info.dirID;
  return code;
}

int16_t CheckForForks(const std::string& path, bool& hasDataFork, bool& hasResourceFork) {
  KolmCatalogInfo info;
  int16_t code = ReadCatalog(path, info);
  if (code == kFSNoError && (info.attributes & kFSDirectoryAttribute)) code = kFSFileNotFound;
  hasDataFork = code == kFSNoError && info.dataLength != 0;
  hasResourceFork = code == kFSNoError && info.resourceLength != 0;
  return code;
}

int16_t PreflightFileCopySpace(const std::string& source, const unsigned char* dstVolName,
                               int16_t dstVRefNum, bool& spaceOK) {
  KolmVolumeInfo volume;
  int16_t code = XGetVolumeInfoNoName(dstVolName, dstVRefNum, &volume);
  if (code != kFSNoError) return code;
  // Counted in 64 bits throughout: a volume with 2 TB or more free must not read as full.
  KolmCatalogInfo info;
  code = ReadCatalog(source, info);
  if (code != kFSNoError) return code;
  if (info.attributes & kFSDirectoryAttribute) return kFSFileNotFound;
  spaceOK = (volume.freeBytes >> 9) >= FileBlocksNeeded(info, volume.allocationBlockSize);
  return kFSNoError;
}

int16_t CopyAttributes(const std::string& source, const std::string& destination, bool copyLockBit) {
  KolmCatalogInfo info;
  int16_t code = ReadCatalog(source, info);
  if (code != kFSNoError) return code;
  bool isDirectory = (info.attributes & kFSDirectoryAttribute) != 0;
  SetDisplayFlags(info, uint16_t(DisplayFlags(info) & ~kFSHasBeenInited));
  code = WriteCatalog(destination, info);
  if (code != kFSNoError) return code;
  // Directories cannot be locked here; their lock is left, as the volumes report no folder lock.
  if (copyLockBit && (info.attributes & kFSLockedAttribute) && !isDirectory)
    return SetLock(destination, true);
  return kFSNoError;
}

// What a copy in progress holds; whatever is still held when it ends is released, and a
// destination it made is removed unless the copy completed.
struct CopyInProgress {
  int16_t sourceFork = 0;
  int16_t destinationData = 0;
  int16_t destinationResource = 0;
  std::string destination;  // set once the destination file is made
  bool done = false;

  static int16_t Close(int16_t& refNum, bool write = true) {
    int16_t code = refNum ? CloseFork(refNum, write) : kFSNoError;
    refNum = 0;
    return code;
  }
  // A copy that failed writes nothing more: its destination is about to go.
  ~CopyInProgress() {
    Close(sourceFork);
    Close(destinationData, done);
    Close(destinationResource, done);
    if (!done && !destination.empty()) RemoveObject(destination);
  }
};

// Copies one fork of source onto the same fork of the destination, then closes both. The
// destination's close writes it, so its result counts.
int16_t CopyOneFork(CopyInProgress& copy, int16_t& destinationFork, void* buffer, int32_t size) {
  int16_t code = CopyFork(copy.sourceFork, destinationFork, buffer, size);
  int16_t closeCode = CopyInProgress::Close(destinationFork);
  CopyInProgress::Close(copy.sourceFork);
  return code != kFSNoError ? code : closeCode;
}

int16_t HandCopy(const std::string& source, const std::string& folder, bool isDropBox,
                 const unsigned char* copyName, void* copyBuffer, int32_t copyBufferSize) {
  CopyBuffer buffer;
  int16_t code = buffer.Take(copyBuffer, copyBufferSize);
  if (code != kFSNoError) return code;
  copyBuffer = buffer.data();
  copyBufferSize = buffer.size();
  CopyInProgress copy;
  code = OpenFork(source, ForkKind::kData, kSourceOpenMode & kFSReadWritePermission,
                          copy.sourceFork);
  if (code != kFSNoError) return code;
  std::string name = NameText(copyName);
  if (name.empty()) {
    std::string opened;
    ForkPath(copy.sourceFork, opened);
    name = LastComponent(opened);
  }
  if (!IsItemName(name)) return kFSBadName;
  std::string target = JoinPath(folder, name);
  code = CreateEmptyFile(target);
  if (code != kFSNoError) return code;  // an existing file of that name is left alone
  copy.destination = target;
  if (isDropBox) {
    code = CopyAttributes(source, target, false);
    if (code != kFSNoError) return code;
  }
  // Volumes here keep no desktop database, so there is no comment to carry over.
  bool hasData = false, hasResource = false;
  code = CheckForForks(source, hasData, hasResource);
  if (code != kFSNoError) return code;
  const int destinationPermission = kDestinationOpenMode & kFSReadWritePermission;
  if (hasData) code = OpenFork(target, ForkKind::kData, destinationPermission, copy.destinationData);
  if (code == kFSNoError && hasResource)
    code = OpenFork(target, ForkKind::kResource, destinationPermission, copy.destinationResource);
  if (code != kFSNoError) return code;
  if (hasData) {
    code = CopyOneFork(copy, copy.destinationData, copyBuffer, copyBufferSize);
    if (code != kFSNoError) return code;
  } else {
    CopyInProgress::Close(copy.sourceFork);
  }
  if (hasResource) {
    code = OpenFork(source, ForkKind::kResource, kSourceOpenMode & kFSReadWritePermission,
                    copy.sourceFork);
    if (code == kFSNoError)
      code = CopyOneFork(copy, copy.destinationResource, copyBuffer, copyBufferSize);
    if (code != kFSNoError) return code;
  }
  copy.done = true;
  // Written again now that the forks are there, with the lock; a drop box may refuse it, and the
  // copy stands all the same.
  CopyAttributes(source, target, true);
  return kFSNoError;
}

}  // namespace

namespace kolm::fs {

int16_t CopyBuffer::Take(void* given, int32_t givenSize) {
  if (given) {
    data_ = given;
    size_ = givenSize;
    return kFSNoError;
  }
  for (uint32_t size : {kOwnBufferSize, kSmallBufferSize}) {
    data_ = std::malloc(size);
    if (data_) {
      size_ = int32_t(size);
      own_ = true;
      return kFSNoError;
    }
  }
  return kFSNoMemory;
}

CopyBuffer::~CopyBuffer() {
  if (own_) std::free(data_);
}

uint64_t FileBlocksNeeded(const KolmCatalogInfo& info, uint32_t allocationBlockSize) {
  uint64_t blocksPerAllocation = std::max<uint64_t>(allocationBlockSize / 512, 1);
  auto allocationBlocks = [&](uint64_t length) {
    uint64_t blocks = (length + 511) / 512;
    return (blocks + blocksPerAllocation - 1) / blocksPerAllocation;
  };
  return (allocationBlocks(info.dataLength) + allocationBlocks(info.resourceLength)) *
         blocksPerAllocation;
}

}  // namespace kolm::fs

extern "C" {

int16_t FileCopy(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                 int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstPathname,
                 const unsigned char* copyName, void* copyBufferPtr, int32_t copyBufferSize,
                 KolmBoolean preflight) {
  std::string source;
  int16_t code = ResolveObject(srcVRefNum, srcDirID, srcName, source);
  if (code != kFSNoError) return code;
  if (preflight) {
    bool spaceOK = false;
    code = PreflightFileCopySpace(source, dstPathname, dstVRefNum, spaceOK);
    if (code != kFSNoError) return code;
    if (!spaceOK) return kFSDiskFull;
  }
  int32_t realDirID = 0;
  bool isDirectory = false, isDropBox = false;
  code = GetDestinationDirInfo(dstVRefNum, dstDirID, dstPathname, realDirID, isDirectory, isDropBox);
  if (code != kFSNoError) return code;
  if (!isDirectory) return kFSDirectoryNotFound;
  int16_t realVRefNum = 0;
  code = DetermineVRefNum(dstPathname, dstVRefNum, &realVRefNum);
  if (code != kFSNoError) return code;
  std::string folder;
  code = ResolveObject(dstVRefNum, dstDirID, dstPathname, folder);
  if (code != kFSNoError) return code;
  // No volume here copies on a server, so every copy is made by hand.
  return HandCopy(source, folder, isDropBox, copyName, copyBufferPtr, copyBufferSize);
}

int16_t FSpFileCopy(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                    const unsigned char* copyName, void* copyBufferPtr, int32_t copyBufferSize,
                    KolmBoolean preflight) {
  SpecLocation from, to;
  int16_t code = SpecPairParts(srcSpec, dstSpec, from, to);
  if (code != kFSNoError) return code;
  return FileCopy(from.vRefNum, from.parID, from.name, to.vRefNum, to.parID, to.name, copyName,
                  copyBufferPtr, copyBufferSize, preflight);
}

int16_t CopyFork(int16_t srcRefNum, int16_t dstRefNum, void* copyBufferPtr, int32_t copyBufferSize) {
  if (!copyBufferPtr || copyBufferSize <= 0) return kFSParameterError;
  uint64_t length = 0;
  int16_t code = GetForkLength(srcRefNum, length);
  if (code == kFSNoError) code = SetForkLength(dstRefNum, length);
  if (code == kFSNoError) code = SetForkMark(srcRefNum, 0);
  if (code == kFSNoError) code = SetForkMark(dstRefNum, 0);
  if (code != kFSNoError) return code;
  const uint32_t chunk = CopyChunkSize(uint32_t(copyBufferSize));
  int16_t readCode = kFSNoError, writeCode = kFSNoError;
  while (readCode == kFSNoError && writeCode == kFSNoError) {
    uint32_t count = chunk;
    readCode = ReadFork(srcRefNum, count, copyBufferPtr);
    if (readCode == kFSNoError || readCode == kFSEndOfFile)
      writeCode = WriteFork(dstRefNum, count, copyBufferPtr);
  }
  if (writeCode != kFSNoError) return writeCode;
  return readCode == kFSEndOfFile ? kFSNoError : readCode;
}

int16_t CopyFileMgrAttributes(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                              int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstName,
                              KolmBoolean copyLockBit) {
  std::string source, destination;
  int16_t code = ResolveObject(srcVRefNum, srcDirID, srcName, source);
  if (code == kFSNoError) code = ResolveObject(dstVRefNum, dstDirID, dstName, destination);
  return code != kFSNoError ? code : CopyAttributes(source, destination, copyLockBit);
}

int16_t FSpCopyFileMgrAttributes(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                 KolmBoolean copyLockBit) {
  std::string source, destination;
  int16_t code = SpecPath(srcSpec, source);
  if (code == kFSNoError) code = SpecPath(dstSpec, destination);
  return code != kFSNoError ? code : CopyAttributes(source, destination, copyLockBit);
}

int16_t KolmMakeTempFontFile(KolmFSSpec* copy, const KolmFSSpec* source, void* copyBuffer,
                             USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::string sourcePath;
  if (!copy || SpecPath(source, sourcePath) != kFSNoError) {
    KOLM_FAIL(usn, kErrFileSystem);
    return 0;
  }
  // The process's private folder: nobody else can place or predict a file there.
  const std::string& folder = kolm::platform::TempFolder();
  KolmFSSpec folderSpec;
  if (folder.empty() || !SetSpecPath(&folderSpec, folder)) {
    KOLM_FAIL(usn, kErrTempFolder);
    return 0;
  }
  std::string target = JoinPath(folder, LastComponent(sourcePath));
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 ? RemoveObject(target) != kFSNoError : errno != ENOENT) {
    KOLM_FAIL(usn, kErrFileSystem);
    return 0;
  }
  std::unique_ptr<void, decltype(&std::free)> ownBuffer(nullptr, &std::free);
  if (!copyBuffer) {
    ownBuffer.reset(std::malloc(kTempCopyBufferSize));
    if (!ownBuffer) {
      KOLM_FAIL(usn, kErrNoMemory);
      return 0;
    }
    copyBuffer = ownBuffer.get();
  }
  if (FSpFileCopy(source, &folderSpec, nullptr, copyBuffer, kTempCopyBufferSize, true) !=
      kFSNoError) {
    KOLM_FAIL(usn, kErrFileSystem);
    return 0;
  }
  KolmFSSpec made;
  int16_t result = SetSpecPath(&made, target) ? kFSNoError : kFSBadName;
  if (result == kFSNoError) *copy = made;
  return result;
}

}  // extern "C"
