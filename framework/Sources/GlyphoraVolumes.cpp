// Volume queries and the one-call file-system wrappers: volume parameters and their tests,
// volume and catalog information, the default directory, creation, exchange and move of files,
// the FSSpec routines, and the calls Linux has no counterpart for.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "GlyphoraFileSystemInternal.h"
#include "KolmReader.h"
#include "ResourceFork.h"

using namespace kolm::fs;

namespace {

// What every volume here reports: no deny modes, no server copy, no access control, no desktop
// database; objects move and rename within a volume; long names and large files.
constexpr int16_t kVolParmsVersion = 3;
// HGetVolParms stores this word at offset 2 of its record, and hasMoveRename reads bit 13 back. A
// bit added here has to match the position its predicate tests.
constexpr uint32_t kVolAttributes = 1u << 13;                  // move-rename
// Value 0x30, stored at offset 20, where volSupports2TBFiles tests bit 4 and volSupportsLongNames
// bit 5. Both answers depend on kVolParmsVersion staying above 2, because
// GetVolParmsInfoExtendedAttributes returns 0 for older records.
constexpr uint32_t kVolExtendedAttributes = (1u << 4) | (1u << 5);  // 2 TB files, long names

constexpr uint16_t kSoftwareLockBit = 1u << 15;
constexpr uint16_t kHardwareLockBit = 1u << 7;
constexpr uint32_t kLargest32BitCount = 0xFFFFFE00;

// The view is given the length kFSVolParmsBufferSize whatever the real length of the buffer, so
// callers must pass a full record. A field that cannot be read comes back as 0, the same as a
// field that holds 0.
uint32_t Field32(const void* buffer, size_t offset) {
  uint32_t v = 0;
  return kolm::ByteView(buffer, kFSVolParmsBufferSize).U32(offset, v) ? v : 0;
}
// Signed counterpart of Field32 for the version and the foreign privilege ID, with the same need
// for a full-sized record.
int16_t Field16(const void* buffer, size_t offset) {
  int16_t v = 0;
  return kolm::ByteView(buffer, kFSVolParmsBufferSize).S16(offset, v) ? v : 0;
}

// Tests info before the lookup, so a missing output is a parameter error even when the volume does
// not exist either. The lookup's own code is passed through unchanged.
int16_t VolumeInfo(const unsigned char* pathname, int16_t vRefNum, KolmVolumeInfo* info) {
  if (!info) return kFSParameterError;
  const Volume* volume = nullptr;
  int16_t code = VolumeFor(pathname, vRefNum, volume);
  return code != kFSNoError ? code : FillVolumeInfo(*volume, info);
}

// Only counts that do not fit 32 bits are replaced: 5,000,000,000 becomes 4,294,966,784, while
// 4,294,967,295 still passes as it is. A plain cast would wrap 5,000,000,000 to 705,032,704 and
// make a large volume look small.
uint32_t Cap32(uint64_t count) { return count > 0xFFFFFFFFull ? kLargest32BitCount : uint32_t(count); }

// Both files swap places with their sidecars, so each name gets the other's forks and file
// information.
int16_t ExchangePaths(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Both files must exist before anything moves, as an exchange needs two names.
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return CodeFromErrno(errno);
  if (S_ISDIR(sa.st_mode) || S_ISDIR(sb.st_mode)) return kFSNotAFile;
  // A rename cannot cross file systems. Testing the devices here gives the caller the specific
  // code instead of whatever the errno would map to.
  if (sa.st_dev != sb.st_dev) return kFSDifferentVolumes;
  // RENAME_EXCHANGE swaps the two names in one atomic step, so neither name is missing at any
  // moment and no temporary third name is needed. A file system without support for the flag fails
  // here, before any sidecar is touched.
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
    return CodeFromErrno(errno);
  std::string ca = kolm::platform::SidecarPath(a), cb = kolm::platform::SidecarPath(b);
  // The sidecars have not moved yet, so hasA still describes the file that was called a before the
  // swap.
  bool hasA = access(ca.c_str(), F_OK) == 0, hasB = access(cb.c_str(), F_OK) == 0;
  int result = 0;
  // With two sidecars they swap; with one, it is renamed to follow its data. If only a had one,
  // a's data now sits under b, so the sidecar takes b's sidecar name and a is left without one, as
  // b was before. With none, result stays 0.
  if (hasA && hasB) result = renameat2(AT_FDCWD, ca.c_str(), AT_FDCWD, cb.c_str(), RENAME_EXCHANGE);
  else if (hasA) result = rename(ca.c_str(), cb.c_str());
  else if (hasB) result = rename(cb.c_str(), ca.c_str());
  if (result != 0) {
    // The code is taken before the next renameat2, which may overwrite errno.
    int16_t code = CodeFromErrno(errno);
    // Exchanging the same two names a second time undoes the first swap, putting the data back
    // beside sidecars that did not move.
    renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    return code;
  }
  return kFSNoError;
}

// Reads the default directory as the volume and directory ID pair that ChangeWorkingDirectory
// accepts. The two outputs are written only after both lookups succeed, so they keep their values
// on failure.
int16_t WorkingDirectory(int16_t& vRefNum, int32_t& dirID) {
  std::string cwd;
  int16_t code = DirectoryPath(0, 0, cwd);
  if (code != kFSNoError) return code;
  KolmCatalogInfo info;
  code = ReadCatalog(cwd, info);
  if (code != kFSNoError) return code;
  vRefNum = info.vRefNum;
  dirID = info.dirID;
  return kFSNoError;
}

// chdir acts on the whole process: the change is seen by all its threads and by every relative
// path used afterwards.
int16_t ChangeWorkingDirectory(int16_t vRefNum, int32_t dirID) {
  std::string path;
  int16_t code = DirectoryPath(vRefNum, dirID, path);
  if (code != kFSNoError) return code;
  return chdir(path.c_str()) == 0 ? kFSNoError : CodeFromErrno(errno);
}

}  // namespace

namespace kolm::fs {

// Only statvfs is essential. When it fails, the function returns before *info is touched; after
// that the record is reset, so nothing of the caller's earlier contents survives.
int16_t FillVolumeInfo(const Volume& volume, KolmVolumeInfo* info) {
  struct statvfs vfs;
  if (statvfs(volume.root.c_str(), &vfs) != 0) return CodeFromErrno(errno);
  *info = KolmVolumeInfo();
  info->vRefNum = volume.vRefNum;
  // A read-only mount is reported as a software lock, which VolumeLockCode turns into
  // kFSVolumeLocked.
  if (vfs.f_flag & ST_RDONLY) info->attributes |= kSoftwareLockBit;
  struct statfs fs;
  // The file system type is a bonus: if statfs fails, the field keeps its default from the reset
  // and the call still succeeds.
  if (statfs(volume.root.c_str(), &fs) == 0) info->fileSystemID = uint32_t(fs.f_type);
  // f_frsize is the unit in which statvfs counts blocks; f_bsize is only the preferred transfer
  // size and would give wrong totals where the two differ.
  info->allocationBlockSize = uint32_t(vfs.f_frsize);
  // f_bavail leaves out blocks reserved for privileged processes, so this is the space an ordinary
  // program can use. The cast keeps the product in 64 bits: 2,000,000 blocks of 4096 bytes are
  // 8,192,000,000 bytes, more than 32 bits hold.
  info->freeBytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  info->totalBytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  return kFSNoError;
}

// The hardware lock is tested first, so a volume with both bits set reports kFSHardwareLocked.
int16_t VolumeLockCode(const KolmVolumeInfo& info) {
  if (info.attributes & kHardwareLockBit) return kFSHardwareLocked;
  if (info.attributes & kSoftwareLockBit) return kFSVolumeLocked;
  return kFSNoError;
}

}  // namespace kolm::fs

extern "C" {

// ---- Volume parameters ----

int16_t HGetVolParms(const unsigned char* volName, int16_t vRefNum, void* volParmsInfo,
                     int32_t* infoSize) {
  // *infoSize is the caller's capacity on entry and the number of bytes copied on return. A
  // negative capacity is refused, since it would become a huge length once cast to size_t for the
  // copy.
  if (!volParmsInfo || !infoSize || *infoSize < 0) return kFSParameterError;
  const Volume* volume = nullptr;
  int16_t code = VolumeFor(volName, vRefNum, volume);
  if (code != kFSNoError) return code;
  // Starting from zeros gives every field not stored below a defined answer: the server address
  // reads as 0, for example, so isNetworkVolume is false for records made here.
  uint8_t record[kFSVolParmsBufferSize] = {};
  // The fields are packed without padding: a 2-byte version puts the 4-byte attributes at offset
  // 2. That is why the record is written by byte offsets and not through a struct. The offsets
  // must agree with those in the getters below.
  kolm::StoreU16(&record[0], uint16_t(kVolParmsVersion));
  kolm::StoreU32(&record[2], kVolAttributes);
  kolm::StoreU32(&record[20], kVolExtendedAttributes);
  // A short buffer receives the front of the record and no error: with a capacity of 6 only the
  // version and the attributes are copied and *infoSize returns as 6. A capacity of 0 copies
  // nothing and also succeeds.
  int32_t size = *infoSize < int32_t(sizeof record) ? *infoSize : int32_t(sizeof record);
  std::memcpy(volParmsInfo, record, size_t(size));
  *infoSize = size;
  return kFSNoError;
}

int16_t GetVolParmsInfoVersion(const void* volParms) { return Field16(volParms, 0); }
uint32_t GetVolParmsInfoAttrib(const void* volParms) { return Field32(volParms, 2); }
uint32_t GetVolParmsInfoLocalHand(const void* volParms) { return Field32(volParms, 6); }
uint32_t GetVolParmsInfoServerAdr(const void* volParms) { return Field32(volParms, 10); }
// The volume grade counts only from version 2 on; for a version 1 record the bytes at offset 14
// are ignored and the answer is 0.
int32_t GetVolParmsInfoVolumeGrade(const void* volParms) {
  return GetVolParmsInfoVersion(volParms) > 1 ? int32_t(Field32(volParms, 14)) : 0;
}
int16_t GetVolParmsInfoForeignPrivID(const void* volParms) {
  return GetVolParmsInfoVersion(volParms) > 1 ? Field16(volParms, 18) : 0;
}
// These attributes need version 3 or later, so all the extended predicates below answer false for
// an older record.
uint32_t GetVolParmsInfoExtendedAttributes(const void* volParms) {
  return GetVolParmsInfoVersion(volParms) > 2 ? Field32(volParms, 20) : 0;
}
// A volume counts as a network volume when its record carries a server address other than 0.
KolmBoolean isNetworkVolume(const void* volParms) {
  return GetVolParmsInfoServerAdr(volParms) != 0;
}

// Bits are counted from the low-order end. For the attributes 0x2000, hasMoveRename shifts right
// by 13 and gets 1, while hasCopyFile shifts by 14 and gets 0. Masking with 1 after the shift
// keeps the higher bits out of the KolmBoolean.
#define ATTRIBUTE_PREDICATE(name, bit) \
  KolmBoolean name(const void* volParms) { return (GetVolParmsInfoAttrib(volParms) >> (bit)) & 1; }
ATTRIBUTE_PREDICATE(hasLimitFCBs, 31)
ATTRIBUTE_PREDICATE(hasLocalWList, 30)
ATTRIBUTE_PREDICATE(hasNoMiniVandrel, 29)
ATTRIBUTE_PREDICATE(hasNoVNEdit, 28)
ATTRIBUTE_PREDICATE(hasNoLclSync, 27)
ATTRIBUTE_PREDICATE(hasTrshOffLine, 26)
ATTRIBUTE_PREDICATE(hasNoSwitchTo, 25)
ATTRIBUTE_PREDICATE(hasNoDeskItems, 20)
ATTRIBUTE_PREDICATE(hasNoBootBlks, 19)
ATTRIBUTE_PREDICATE(hasAccessCntl, 18)
ATTRIBUTE_PREDICATE(hasNoSysDir, 17)
ATTRIBUTE_PREDICATE(hasExtFSVol, 16)
ATTRIBUTE_PREDICATE(hasOpenDeny, 15)
ATTRIBUTE_PREDICATE(hasCopyFile, 14)
ATTRIBUTE_PREDICATE(hasMoveRename, 13)
ATTRIBUTE_PREDICATE(hasDesktopMgr, 12)
ATTRIBUTE_PREDICATE(hasShortName, 11)
ATTRIBUTE_PREDICATE(hasFolderLock, 10)
ATTRIBUTE_PREDICATE(hasPersonalAccessPrivileges, 9)
ATTRIBUTE_PREDICATE(hasUserGroupList, 8)
ATTRIBUTE_PREDICATE(hasCatSearch, 7)
ATTRIBUTE_PREDICATE(hasFileIDs, 6)
ATTRIBUTE_PREDICATE(hasBTreeMgr, 5)
ATTRIBUTE_PREDICATE(hasBlankAccessPrivileges, 4)
ATTRIBUTE_PREDICATE(supportsAsyncRequests, 3)
ATTRIBUTE_PREDICATE(supportsTrashVolumeCache, 2)
#undef ATTRIBUTE_PREDICATE

#define EXTENDED_PREDICATE(name, bit)                                       \
  KolmBoolean name(const void* volParms) {                                  \
    return (GetVolParmsInfoExtendedAttributes(volParms) >> (bit)) & 1;      \
  }
EXTENDED_PREDICATE(volIsEjectable, 0)
EXTENDED_PREDICATE(volSupportsTarnisAPIs, 1)
EXTENDED_PREDICATE(volSupportsFSCatalogSearch, 2)
EXTENDED_PREDICATE(volSupportsFSExchangeObjects, 3)
EXTENDED_PREDICATE(volSupports2TBFiles, 4)
EXTENDED_PREDICATE(volSupportsLongNames, 5)
EXTENDED_PREDICATE(volSupportsMultiScriptNames, 6)
EXTENDED_PREDICATE(volSupportsNamedForks, 7)
EXTENDED_PREDICATE(volSupportsSubtreeIterators, 8)
EXTENDED_PREDICATE(volL2PCanMapFileBlocks, 9)
#undef EXTENDED_PREDICATE

KolmBoolean userIsOwner(int8_t ioACUser) { return ioACUser >= 0; }
// The mask drops the sign bit that userIsOwner looks at, so ownership and access are independent:
// -128 is not an owner yet has full access, because its low three bits are 0.
KolmBoolean userHasFullAccess(int8_t ioACUser) { return (ioACUser & 0x07) == 0; }
// The three bits are compared as one value, not tested singly: 7 also has the two bits of 3 set,
// but it means no access and not a drop box.
KolmBoolean userHasDropBoxAccess(int8_t ioACUser) { return (ioACUser & 0x07) == 3; }
KolmBoolean userHasBulletinBoard(int8_t ioACUser) { return (ioACUser & 0x07) == 4; }
KolmBoolean userHasNoAccess(int8_t ioACUser) { return (ioACUser & 0x07) == 7; }

// ---- Volume and catalog information ----

int16_t GetVolumeInfoNoName(const unsigned char* pathname, int16_t vRefNum, KolmVolumeInfo* info) {
  return VolumeInfo(pathname, vRefNum, info);
}

int16_t XGetVolumeInfoNoName(const unsigned char* pathname, int16_t vRefNum, KolmVolumeInfo* info) {
  // Needs no path of its own, because FillVolumeInfo computes the byte counts in 64 bits for both
  // calls.
  return VolumeInfo(pathname, vRefNum, info);
}

int16_t DetermineVRefNum(const unsigned char* pathname, int16_t vRefNum, int16_t* realVRefNum) {
  const Volume* volume = nullptr;
  int16_t code = VolumeFor(pathname, vRefNum, volume);
  // The output is optional and is written only on success. Passing null turns the call into a
  // plain test that the volume exists.
  if (code == kFSNoError && realVRefNum) *realVRefNum = volume->vRefNum;
  return code;
}

int16_t GetCatInfoNoName(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                         KolmCatalogInfo* info) {
  if (!info) return kFSParameterError;
  std::string path;
  int16_t code = ResolveObject(vRefNum, dirID, name, path);
  return code != kFSNoError ? code : ReadCatalog(path, *info);
}

int16_t XGetVInfo(int16_t volReference, unsigned char* volName, int16_t* vRefNum,
                  uint64_t* freeBytes, uint64_t* totalBytes) {
  const Volume* volume = nullptr;
  int16_t code = FindVolume(volReference, volume);
  KolmVolumeInfo info;
  // Each step runs only while code is still clear, so a failed lookup never reaches the
  // dereference of volume.
  if (code == kFSNoError) code = FillVolumeInfo(*volume, &info);
  if (code != kFSNoError) return code;
  // The path of the volume's root serves as its name. None of the outputs is written before both
  // steps above have succeeded.
  SetName(volName, volume->root);
  // This is the reference number of the volume found, not an echo of volReference.
  if (vRefNum) *vRefNum = info.vRefNum;
  if (freeBytes) *freeBytes = info.freeBytes;
  if (totalBytes) *totalBytes = info.totalBytes;
  return kFSNoError;
}

int16_t HGetVInfo(int16_t volReference, unsigned char* volName, int16_t* vRefNum,
                  uint32_t* freeBytes, uint32_t* totalBytes) {
  uint64_t freeCount = 0, totalCount = 0;
  // The sizes are fetched in full and capped afterwards, so a volume too large for 32 bits reports
  // a large count and not a wrapped one.
  int16_t code = XGetVInfo(volReference, volName, vRefNum, &freeCount, &totalCount);
  if (code != kFSNoError) return code;
  if (freeBytes) *freeBytes = Cap32(freeCount);
  if (totalBytes) *totalBytes = Cap32(totalCount);
  return kFSNoError;
}

// The result carries the lock state itself: kFSNoError means the volume was found and has neither
// lock bit set, and a lookup failure comes back with its own code.
int16_t CheckVolLock(const unsigned char* pathname, int16_t vRefNum) {
  KolmVolumeInfo info;
  int16_t code = GetVolumeInfoNoName(pathname, vRefNum, &info);
  return code != kFSNoError ? code : VolumeLockCode(info);
}

int16_t GetVolFileSystemID(const unsigned char* pathname, int16_t vRefNum, uint32_t* fileSystemID) {
  KolmVolumeInfo info;
  int16_t code = GetVolumeInfoNoName(pathname, vRefNum, &info);
  if (code == kFSNoError && fileSystemID) *fileSystemID = info.fileSystemID;
  return code;
}

// The volume is looked up first so that a bad name or reference gets its own error. For a volume
// that exists the answer is kFSNotImplemented, and nothing is unmounted.
int16_t UnmountAndEject(const unsigned char* pathname, int16_t vRefNum) {
  KolmVolumeInfo info;
  int16_t code = GetVolumeInfoNoName(pathname, vRefNum, &info);
  return code != kFSNoError ? code : kFSNotImplemented;
}

int16_t OnLine(KolmFSSpec* volumes, int16_t reqVolCount, int16_t* actVolCount, int16_t* volIndex) {
  // *volIndex counts from 1, so 0 and below are refused before the subtraction in the loop could
  // wrap. A null volumes array is accepted only when no entries are asked for.
  if (!actVolCount || !volIndex || *volIndex < 1 || (reqVolCount > 0 && !volumes))
    return kFSParameterError;
  *actVolCount = 0;
  // The list is fetched anew by each call, so an index carried over from an earlier call refers to
  // the mounts as they are now.
  std::vector<const Volume*> mounted = MountedVolumes();
  while (*actVolCount < reqVolCount) {
    size_t index = size_t(*volIndex - 1);
    // Running off the end is how a caller learns it has seen everything. With three volumes and
    // requests for two, starting at index 1, the first call returns two, sets the index to 3 and
    // gives no error. The second returns one, sets the index to 4 and gives kFSNoSuchVolume. The
    // entries counted in *actVolCount are valid even then.
    if (index >= mounted.size()) return kFSNoSuchVolume;
    if (!SetSpecPath(&volumes[*actVolCount], mounted[index]->root)) return kFSBadName;
    // Both counters move only after the entry is filled, so on a failure they describe exactly the
    // volumes delivered.
    ++*volIndex;
    ++*actVolCount;
  }
  return kFSNoError;
}

int16_t SetDefault(int16_t newVRefNum, int32_t newDirID, int16_t* oldVRefNum, int32_t* oldDirID) {
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  int16_t code = WorkingDirectory(vRefNum, dirID);
  if (code != kFSNoError) return code;
  // The old directory is handed out before the change is tried, so the caller has a valid pair for
  // RestoreDefault whether or not the change succeeds.
  if (oldVRefNum) *oldVRefNum = vRefNum;
  if (oldDirID) *oldDirID = dirID;
  return ChangeWorkingDirectory(newVRefNum, newDirID);
}

// Takes the pair that SetDefault returned through its old-directory outputs.
int16_t RestoreDefault(int16_t oldVRefNum, int32_t oldDirID) {
  return ChangeWorkingDirectory(oldVRefNum, oldDirID);
}

// ---- One-call wrappers ----

int16_t HCreateMinimum(int16_t vRefNum, int32_t dirID, const unsigned char* fileName) {
  std::string path;
  int16_t code = ResolveObject(vRefNum, dirID, fileName, path);
  return code != kFSNoError ? code : CreateEmptyFile(path);
}

int16_t FSpCreateMinimum(const KolmFSSpec* spec) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  return code != kFSNoError ? code : CreateEmptyFile(path);
}

int16_t ExchangeFiles(int16_t vRefNum, int32_t srcDirID, const unsigned char* srcName,
                      int32_t dstDirID, const unsigned char* dstName) {
  std::string a, b;
  // One volume reference serves both files; only the directory IDs and names differ. ExchangePaths
  // still compares the devices of the resolved paths.
  int16_t code = ResolveObject(vRefNum, srcDirID, srcName, a);
  if (code == kFSNoError) code = ResolveObject(vRefNum, dstDirID, dstName, b);
  return code != kFSNoError ? code : ExchangePaths(a, b);
}

// The file ID calls only return a code and leave their outputs unwritten, so callers must look at
// the code before reading them.
int16_t ResolveFileIDRef(const unsigned char*, int16_t, int32_t, int32_t*, unsigned char*) {
  return kFSNotImplemented;
}
int16_t FSpResolveFileIDRef(const unsigned char*, int16_t, int32_t, KolmFSSpec*) {
  return kFSNotImplemented;
}
int16_t CreateFileIDRef(int16_t, int32_t, const unsigned char*, int32_t*) {
  return kFSNotImplemented;
}
int16_t FSpCreateFileIDRef(const KolmFSSpec*, int32_t*) { return kFSNotImplemented; }
int16_t DeleteFileIDRef(const unsigned char*, int16_t, int32_t) { return kFSNotImplemented; }

int16_t FlushFile(int16_t refNum) { return FlushFork(refNum); }

int16_t LockRange(int16_t, int32_t, int32_t) { return kFSNotImplemented; }
int16_t UnlockRange(int16_t, int32_t, int32_t) { return kFSNotImplemented; }

// Outputs may be null and are then skipped.
static void ClearForeignPrivOutputs(int32_t* size, int32_t* info1, int32_t* info2, int32_t* info3,
                                    int32_t* info4) {
  for (int32_t* out : {size, info1, info2, info3, info4})
    if (out) *out = 0;
}

int16_t GetForeignPrivs(int16_t, int32_t, const unsigned char*, void*, int32_t* foreignPrivSize,
                        int32_t* foreignPrivInfo1, int32_t* foreignPrivInfo2,
                        int32_t* foreignPrivInfo3, int32_t* foreignPrivInfo4) {
  // Sizes and values are zeroed although the call fails, so a caller that goes on regardless finds
  // an empty result and not leftovers.
  ClearForeignPrivOutputs(foreignPrivSize, foreignPrivInfo1, foreignPrivInfo2, foreignPrivInfo3,
                          foreignPrivInfo4);
  return kFSNotImplemented;
}
int16_t FSpGetForeignPrivs(const KolmFSSpec*, void* buffer, int32_t* foreignPrivSize,
                           int32_t* foreignPrivInfo1, int32_t* foreignPrivInfo2,
                           int32_t* foreignPrivInfo3, int32_t* foreignPrivInfo4) {
  // The spec is not examined. Zeros and a null name can stand in for it because GetForeignPrivs
  // ignores those arguments.
  return GetForeignPrivs(0, 0, nullptr, buffer, foreignPrivSize, foreignPrivInfo1,
                         foreignPrivInfo2, foreignPrivInfo3, foreignPrivInfo4);
}
int16_t SetForeignPrivs(int16_t, int32_t, const unsigned char*, void*, int32_t*, int32_t, int32_t,
                        int32_t, int32_t) {
  return kFSNotImplemented;
}
int16_t FSpSetForeignPrivs(const KolmFSSpec*, void*, int32_t*, int32_t, int32_t, int32_t,
                           int32_t) {
  return kFSNotImplemented;
}
// This and the calls down to FSpCopyFile touch none of their arguments; the code is their whole
// answer.
int16_t HGetLogInInfo(const unsigned char*, int16_t, int16_t*, unsigned char*) {
  return kFSNotImplemented;
}
int16_t HGetDirAccess(int16_t, int32_t, const unsigned char*, int32_t*, int32_t*, int8_t*) {
  return kFSNotImplemented;
}
int16_t FSpGetDirAccess(const KolmFSSpec*, int32_t*, int32_t*, int8_t*) {
  return kFSNotImplemented;
}
int16_t HSetDirAccess(int16_t, int32_t, const unsigned char*, int32_t, int32_t, int8_t) {
  return kFSNotImplemented;
}
int16_t FSpSetDirAccess(const KolmFSSpec*, int32_t, int32_t, int8_t) { return kFSNotImplemented; }
int16_t HMapID(const unsigned char*, int16_t, int32_t, int16_t, unsigned char*) {
  return kFSNotImplemented;
}
int16_t HMapName(const unsigned char*, int16_t, const unsigned char*, int16_t, int32_t*) {
  return kFSNotImplemented;
}
// Agrees with kVolAttributes, where the bit read by hasCopyFile is clear, so a program that asks
// first will not expect a server copy.
int16_t HCopyFile(int16_t, int32_t, const unsigned char*, int16_t, int32_t, const unsigned char*,
                  const unsigned char*) {
  return kFSNotImplemented;
}
int16_t FSpCopyFile(const KolmFSSpec*, const KolmFSSpec*, const unsigned char*) {
  return kFSNotImplemented;
}

int16_t HMoveRename(int16_t vRefNum, int32_t srcDirID, const unsigned char* srcName,
                    int32_t dstDirID, const unsigned char* dstpathName,
                    const unsigned char* copyName) {
  std::string from, folder;
  int16_t code = ResolveObject(vRefNum, srcDirID, srcName, from);
  // dstpathName leads to the folder that receives the object, not to its new name, which comes
  // from copyName.
  if (code == kFSNoError) code = ResolveObject(vRefNum, dstDirID, dstpathName, folder);
  if (code != kFSNoError) return code;
  struct stat st;
  // A destination that cannot be reached and one that is no directory give the same code. stat
  // follows links, so a link to a directory is accepted.
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kFSDirectoryNotFound;
  std::string name = NameText(copyName);
  // An empty copyName means a move without a rename: /a/x moved into /b becomes /b/x, or /b/y when
  // copyName is y.
  if (name.empty()) name = LastComponent(from);
  // The kept name passes the same test as a new one, before it is joined to the folder.
  if (!IsItemName(name)) return kFSBadName;
  return MoveObject(from, JoinPath(folder, name));
}

int16_t FSpMoveRename(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                      const unsigned char* copyName) {
  SpecLocation from, to;
  // Splits both specs into volume, parent and name and makes sure they share a volume, which is
  // why from.vRefNum alone can be passed on for both ends. The destination spec names the
  // receiving folder itself.
  int16_t code = SpecPairOnOneVolume(srcSpec, dstSpec, from, to);
  return code != kFSNoError ? code : HMoveRename(from.vRefNum, from.parID, from.name, to.parID, to.name, copyName);
}

int16_t GetVolMountInfoSize(const unsigned char*, int16_t, int16_t*) { return kFSNotImplemented; }
int16_t GetVolMountInfo(const unsigned char*, int16_t, void*) { return kFSNotImplemented; }
int16_t VolumeMount(const void*, int16_t*) { return kFSNotImplemented; }
int16_t Share(int16_t, int32_t, const unsigned char*) { return kFSNotImplemented; }
int16_t FSpShare(const KolmFSSpec*) { return kFSNotImplemented; }
int16_t Unshare(int16_t, int32_t, const unsigned char*) { return kFSNotImplemented; }
int16_t FSpUnshare(const KolmFSSpec*) { return kFSNotImplemented; }
int16_t GetUGEntry(int16_t, unsigned char*, int32_t*) { return kFSNotImplemented; }
int16_t GetUGEntries(int16_t, KolmUGEntry*, int32_t, int32_t* actEntryCount, int32_t*) {
  // A count of 0 keeps a caller's loop over the entries from running on an array that was never
  // filled.
  if (actEntryCount) *actEntryCount = 0;
  return kFSNotImplemented;
}

// ---- Mount records ----

int16_t BuildServerVolMountInfo(int16_t, uint8_t, uint8_t, int16_t, const unsigned char*,
                                const unsigned char*, const unsigned char*, const unsigned char*,
                                const unsigned char*, const unsigned char*, void** theAFPInfo) {
  // The caller's pointer is cleared so that it does not go on to use or free an old address.
  if (theAFPInfo) *theAFPInfo = nullptr;
  return kFSNotImplemented;
}
int16_t BuildServerXVolMountInfo(int16_t, uint8_t, uint8_t, int16_t, const unsigned char*,
                                 const unsigned char*, const unsigned char*, const unsigned char*,
                                 const unsigned char*, const unsigned char*, const unsigned char*,
                                 uint32_t, const void*, void** theAFPXInfo) {
  if (theAFPXInfo) *theAFPXInfo = nullptr;
  return kFSNotImplemented;
}
int16_t RetrieveServerVolMountInfo(const void*, int16_t*, int16_t*, unsigned char*, unsigned char*,
                                   unsigned char*, unsigned char*) {
  return kFSNotImplemented;
}
int16_t RetrieveServerXVolMountInfo(const void*, int16_t*, int16_t*, unsigned char*,
                                    unsigned char*, unsigned char*, unsigned char*, unsigned char*,
                                    uint32_t*, void** alternateAddress) {
  // Only the pointer output is cleared; the numbers and strings keep what the caller had in them.
  if (alternateAddress) *alternateAddress = nullptr;
  return kFSNotImplemented;
}

// ---- FSSpec routines ----

int16_t FSMakeFSSpecCompat(int16_t vRefNum, int32_t dirID, const unsigned char* fileName,
                           KolmFSSpec* spec) {
  if (!spec) return kFSParameterError;
  std::string path;
  int16_t code = ResolveObject(vRefNum, dirID, fileName, path);
  if (code != kFSNoError) return code;
  // The spec is filled before the file is looked for. For a file that does not exist yet the
  // caller gets an error code and still has a spec to hand to FSpCreateCompat.
  if (!SetSpecPath(spec, path)) return kFSBadName;
  struct stat st;
  // lstat does not follow links, so a link whose target is gone still counts as an existing
  // object.
  return lstat(path.c_str(), &st) == 0 ? kFSNoError : CodeFromErrno(errno);
}

int16_t FSpOpenDFCompat(const KolmFSSpec* spec, int8_t permission, int16_t* refNum) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  // The fork is opened into a local, so *refNum keeps its value when opening fails.
  int16_t ref = 0;
  code = OpenFork(path, ForkKind::kData, permission, ref);
  if (code == kFSNoError && refNum) *refNum = ref;
  return code;
}

int16_t FSpOpenRFCompat(const KolmFSSpec* spec, int8_t permission, int16_t* refNum) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  int16_t ref = 0;
  // Differs from FSpOpenDFCompat only in the kind of fork asked for.
  code = OpenFork(path, ForkKind::kResource, permission, ref);
  if (code == kFSNoError && refNum) *refNum = ref;
  return code;
}

int16_t FSpCreateCompat(const KolmFSSpec* spec, KolmFourCharCode creator, KolmFourCharCode fileType,
                        int16_t) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code == kFSNoError) code = CreateEmptyFile(path);
  // With both codes 0 there is nothing to record and the plain empty file is the result. If only
  // one is 0, both are still written.
  if (code != kFSNoError || (creator == 0 && fileType == 0)) return code;
  // The record takes the type first and the creator second, the reverse of the parameter order.
  kolm::platform::FileTypeCreator info{fileType, creator};
  if (kolm::platform::WriteFileTypeCreator(path, info) != kolm::platform::ForkStatus::kOk) {
    // The new file is taken away again, so a failed call does not leave one without its type and
    // creator.
    RemoveObject(path);
    return kFSIOError;
  }
  return kFSNoError;
}

int16_t FSpDirCreateCompat(const KolmFSSpec* spec, int16_t, int32_t* createdDirID) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  // The process's umask narrows the 0777. mkdir makes only the last folder of the path and fails
  // when the name is already taken, so an existing folder is never reported as created.
  if (mkdir(path.c_str(), 0777) != 0) return CodeFromErrno(errno);
  KolmCatalogInfo info;
  code = ReadCatalog(path, info);
  if (code == kFSNoError && createdDirID) *createdDirID = info.dirID;
  return code;
}

int16_t FSpDeleteCompat(const KolmFSSpec* spec) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  struct stat st;
  // lstat looks at the object itself, so for a link it is the link that is judged and not its
  // target.
  if (lstat(path.c_str(), &st) != 0) return CodeFromErrno(errno);
  // Linux lets a file be unlinked according to its directory's permissions, not its own, so the
  // file's lock would not stop the removal and has to be tested here. Objects other than regular
  // files skip the test.
  if (S_ISREG(st.st_mode) && IsLocked(st.st_mode)) return kFSFileLocked;
  return RemoveObject(path);
}

int16_t FSpGetFInfoCompat(const KolmFSSpec* spec, KolmFileDisplayInfo* fndrInfo) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  KolmCatalogInfo info;
  if (code == kFSNoError) code = ReadCatalog(path, info);
  if (code != kFSNoError) return code;
  // File information exists only for files, so a directory is answered as if no such file were
  // there.
  if (info.attributes & kFSDirectoryAttribute) return kFSFileNotFound;
  // Without an output the call still tells whether the spec leads to a file.
  if (fndrInfo) DecodeFileDisplayInfo(info.displayInfo, *fndrInfo);
  return kFSNoError;
}

int16_t FSpSetFInfoCompat(const KolmFSSpec* spec, const KolmFileDisplayInfo* fndrInfo) {
  if (!fndrInfo) return kFSParameterError;
  std::string path;
  int16_t code = SpecPath(spec, path);
  KolmCatalogInfo info;
  // The whole catalog record is read first, because WriteCatalog takes a complete one: only the
  // display information is replaced and the other fields go back as they were read.
  if (code == kFSNoError) code = ReadCatalog(path, info);
  if (code != kFSNoError) return code;
  if (info.attributes & kFSDirectoryAttribute) return kFSFileNotFound;
  EncodeFileDisplayInfo(*fndrInfo, info.displayInfo);
  return WriteCatalog(path, info);
}

// Directories cannot be locked: volumes here report no folder lock.
static int16_t SpecLock(const KolmFSSpec* spec, bool locked) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  struct stat st;
  // stat follows links, so a link to a directory is refused like the directory itself.
  if (stat(path.c_str(), &st) != 0) return CodeFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kFSNotAFile;
  return SetLock(path, locked);
}

int16_t FSpSetFLockCompat(const KolmFSSpec* spec) { return SpecLock(spec, true); }
int16_t FSpRstFLockCompat(const KolmFSSpec* spec) { return SpecLock(spec, false); }

int16_t FSpRenameCompat(const KolmFSSpec* spec, const unsigned char* newName) {
  std::string path, name = NameText(newName);
  // The new name is checked before the spec, so a bad name is reported even when the file is
  // missing too.
  if (!IsItemName(name)) return kFSBadName;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return CodeFromErrno(errno);
  // A rename, too, is governed by the directory's permissions and not the file's, so the lock is
  // enforced here as in FSpDeleteCompat.
  if (S_ISREG(st.st_mode) && IsLocked(st.st_mode)) return kFSFileLocked;
  // Joining the new name to the old parent keeps the object in its folder: /a/x renamed to y
  // becomes /a/y.
  return MoveObject(path, JoinPath(ParentPath(path), name));
}

int16_t FSpCatMoveCompat(const KolmFSSpec* source, const KolmFSSpec* dest) {
  std::string from, folder;
  int16_t code = SpecPath(source, from);
  // dest is the folder to move into, not the object's future path.
  if (code == kFSNoError) code = SpecPath(dest, folder);
  if (code != kFSNoError) return code;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kFSDirectoryNotFound;
  // The object keeps its own name: moving /a/x into /b gives /b/x.
  return MoveObject(from, JoinPath(folder, LastComponent(from)));
}

int16_t FSpExchangeFilesCompat(const KolmFSSpec* source, const KolmFSSpec* dest) {
  std::string a, b;
  int16_t code = SpecPath(source, a);
  if (code == kFSNoError) code = SpecPath(dest, b);
  // ExchangePaths does the checks on files and devices, so this call and ExchangeFiles fail with
  // the same codes.
  return code != kFSNoError ? code : ExchangePaths(a, b);
}

int16_t FSpOpenResFileCompat(const KolmFSSpec* spec, int8_t permission) {
  std::string path;
  // The return value is a reference number, so every failure here and below is the single value -1
  // and its cause is lost to the caller.
  if (SpecPath(spec, path) != kFSNoError) return -1;
  using namespace kolm::platform;
  int16_t refNum = 0;
  // Only kFSReadPermission opens for reading alone; every other permission value is treated as
  // read and write.
  ResourcePermission access =
      permission == kFSReadPermission ? ResourcePermission::kRead : ResourcePermission::kReadWrite;
  if (ResourceFile::Open(path, DefaultForkPlace(path), access, refNum) != ForkStatus::kOk) return -1;
  return refNum;
}

int16_t FSpCreateResFileCompat(const KolmFSSpec* spec, KolmFourCharCode creator,
                               KolmFourCharCode fileType, int16_t) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  using namespace kolm::platform;
  // Has to be noted before CreateEmpty, after which the path exists either way and a new file
  // could not be told from an old one.
  bool existed = access(path.c_str(), F_OK) == 0;
  ForkStatus status = ResourceFile::CreateEmpty(path, DefaultForkPlace(path));
  // An existing resource fork is a duplicate, whereas an existing file without one can still be
  // given an empty fork.
  if (status == ForkStatus::kExists) return kFSDuplicateName;
  if (status != ForkStatus::kOk) return status == ForkStatus::kPermission ? kFSPermission : kFSIOError;
  // Only a file made by this call gets the type and creator. One that was there before keeps its
  // own, even when the caller passed others.
  if (existed || (creator == 0 && fileType == 0)) return kFSNoError;
  return WriteFileTypeCreator(path, FileTypeCreator{fileType, creator}) == ForkStatus::kOk
             ? kFSNoError
             : kFSIOError;
}

}  // extern "C"
