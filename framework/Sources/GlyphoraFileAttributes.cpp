// File attributes, fork opening and verified I/O: display information and flags, the access
// byte, the lock, dates, creator and type, opens that honour the volume's deny modes, uncached
// and verified transfers, the location of an open file, a temporary buffer and string cutting.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "GlyphoraFileSystemInternal.h"
#include "KolmReader.h"

using namespace kolm::fs;

namespace {

// GetTempBuffer asks for whole multiples of this size, and for one at least.
constexpr int32_t kTempBufferUnit = 1024;
// Bytes left to the system when GetTempBuffer sizes its second try by the free memory.
constexpr int64_t kTempBufferReserve = 32768;

// Hands back the path along with the information, so that a caller can change the record and give
// both to WriteCatalog for the same object.
int16_t ReadObject(int16_t vRefNum, int32_t dirID, const unsigned char* name, std::string& path,
                   KolmCatalogInfo& info) {
  int16_t code = ResolveObject(vRefNum, dirID, name, path);
  return code != kFSNoError ? code : ReadCatalog(path, info);
}

// A change to an object's information is also a change to its folder, unless the object is a
// volume's root.
int16_t BumpParentDate(const KolmCatalogInfo& info) {
  if (info.parID == kRootParentID) return kFSNoError;
  // The null name makes BumpDate act on the folder itself. BumpDate does not call back here, so a
  // change reaches one level up and no further.
  return BumpDate(info.vRefNum, info.parID, nullptr);
}

// Shared body of the data and resource fork opens. A request to write is tested against the
// volume's lock before the fork is opened, so a locked volume is reported in its own right and not
// as a fault of the file.
int16_t OpenAware(int16_t vRefNum, int32_t dirID, const unsigned char* fileName, int16_t denyModes,
                  int16_t* refNum, ForkKind kind) {
  std::string path;
  int16_t code = ResolveObject(vRefNum, dirID, fileName, path);
  if (code != kFSNoError) return code;
  // Volumes here have no deny modes: the open takes the plain form, after the volume-lock check
  // a write open needs.
  if (denyModes & kFSWritePermission) {
    const Volume* volume = VolumeOfPath(ParentPath(path), &code);
    KolmVolumeInfo info;
    if (!volume) return code;
    code = FillVolumeInfo(*volume, &info);
    if (code == kFSNoError) code = VolumeLockCode(info);
    if (code != kFSNoError) return code;
  }
  // A request for exactly write or read-write, without deny bits, becomes the shared read-write
  // form, which lets a caller who asked only to write read back as well. Otherwise the deny bits
  // are masked off and the plain permission remains.
  int permission = (denyModes == kFSWritePermission || denyModes == kFSReadWritePermission)
                       ? kFSSharedReadWritePermission
                       : (denyModes & kFSReadWritePermission);
  int16_t ref = 0;
  code = OpenFork(path, kind, permission, ref);
  if (code == kFSNoError && refNum) *refNum = ref;
  return code;
}

// Equal addresses and a zero count need no comparison, so null pointers are allowed when count is
// 0.
bool EqualMemory(const void* first, const void* second, size_t count) {
  return first == second || count == 0 || std::memcmp(first, second, count) == 0;
}

// The length of the UTF-8 character whose first byte is at text[0], when all its bytes are there
// and well formed; anything else counts as one byte.
size_t CharacterLength(const unsigned char* text, size_t available) {
  unsigned char lead = text[0];
  // The tests run from the highest lead byte down, because 0xF0 would also pass the test for 0xE0.
  // Leads from 0xF5 up come out as 3 here and are turned into 1 by the next line; 0x80 to 0xC1
  // cannot begin a character and count as 1.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
  if (lead >= 0xF5 || length > available) return 1;
  for (size_t i = 1; i < length; ++i)
    if ((text[i] & 0xC0) != 0x80) return 1;
  return length;
}

}  // namespace

extern "C" {

int16_t GetDInfo(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                 KolmDirDisplayInfo* fndrInfo) {
  KolmCatalogInfo info;
  int16_t code = GetCatInfoNoName(vRefNum, dirID, name, &info);
  if (code != kFSNoError) return code;
  // The same 16 bytes hold different fields for a file, so a file is refused before anything is
  // decoded.
  if (!(info.attributes & kFSDirectoryAttribute)) return kFSDirectoryNotFound;
  if (fndrInfo) DecodeDirDisplayInfo(info.displayInfo, *fndrInfo);
  return kFSNoError;
}

// Reads the whole record and replaces only its display bytes, so WriteCatalog finds the extended
// information and the date unchanged and leaves them alone.
int16_t SetDInfo(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                 const KolmDirDisplayInfo* fndrInfo) {
  if (!fndrInfo) return kFSParameterError;
  std::string path;
  KolmCatalogInfo info;
  int16_t code = ReadObject(vRefNum, dirID, name, path, info);
  if (code != kFSNoError) return code;
  if (!(info.attributes & kFSDirectoryAttribute)) return kFSDirectoryNotFound;
  EncodeDirDisplayInfo(*fndrInfo, info.displayInfo);
  return WriteCatalog(path, info);
}

// ReadCatalog works out an access byte for directories only, which is why a file is refused.
int16_t GetIOACUser(int16_t vRefNum, int32_t dirID, const unsigned char* name, int8_t* ioACUser) {
  KolmCatalogInfo info;
  int16_t code = GetCatInfoNoName(vRefNum, dirID, name, &info);
  if (code != kFSNoError) return code;
  if (!(info.attributes & kFSDirectoryAttribute)) return kFSDirectoryNotFound;
  if (ioACUser) *ioACUser = info.accessByte;
  return kFSNoError;
}

// The lock is reported through the return code, as are failures to reach the object. Only
// kFSNoError means that it exists and is unlocked.
int16_t CheckObjectLock(int16_t vRefNum, int32_t dirID, const unsigned char* name) {
  KolmCatalogInfo info;
  int16_t code = GetCatInfoNoName(vRefNum, dirID, name, &info);
  if (code != kFSNoError) return code;
  return (info.attributes & kFSLockedAttribute) ? kFSFileLocked : kFSNoError;
}

int16_t BumpDate(int16_t vRefNum, int32_t dirID, const unsigned char* name) {
  std::string path;
  KolmCatalogInfo info;
  int16_t code = ReadObject(vRefNum, dirID, name, path, info);
  if (code != kFSNoError) return code;
  // Always later than the stored date, so that a change is seen even when the stored date is
  // already now or ahead of the clock (a date moving back would hide the change).
  uint32_t now = CurrentDate();
  // Stored 100 with the clock at 100 gives 101, and stored 500 gives 501. At UINT32_MAX adding one
  // would wrap to 0, so the current date is taken instead.
  info.modifyDate = now > info.modifyDate || info.modifyDate == UINT32_MAX ? now : info.modifyDate + 1;
  return WriteCatalog(path, info);
}

// A code of 0 leaves that field as it is, so either one can be changed alone.
int16_t ChangeCreatorType(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                          KolmFourCharCode creator, KolmFourCharCode fileType) {
  std::string path;
  KolmCatalogInfo info;
  int16_t code = ReadObject(vRefNum, dirID, name, path, info);
  if (code != kFSNoError) return code;
  if (info.attributes & kFSDirectoryAttribute) return kFSNotAFile;
  // The type sits in bytes 0 to 3 and the creator in bytes 4 to 7, the order in which
  // DecodeFileDisplayInfo reads them.
  if (creator != 0) kolm::StoreU32(&info.displayInfo[4], creator);
  if (fileType != 0) kolm::StoreU32(&info.displayInfo[0], fileType);
  code = WriteCatalog(path, info);
  return code != kFSNoError ? code : BumpParentDate(info);
}

// Works on files and directories alike, because both display records keep their flags in bytes 8
// and 9. Other flags survive: clearing 0x0001 in 0x0101 leaves 0x0100.
int16_t ChangeFDFlags(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                      KolmBoolean setBits, uint16_t flagBits) {
  std::string path;
  KolmCatalogInfo info;
  int16_t code = ReadObject(vRefNum, dirID, name, path, info);
  if (code != kFSNoError) return code;
  uint16_t flags = DisplayFlags(info);
  SetDisplayFlags(info, setBits ? uint16_t(flags | flagBits) : uint16_t(flags & ~flagBits));
  code = WriteCatalog(path, info);
  // The object is already written at this point. When the folder's date cannot be changed, the new
  // flags stay and the error is still returned.
  return code != kFSNoError ? code : BumpParentDate(info);
}

// Makes two exported routines for a flag, one taking volume, directory and name and one with the
// FSp prefix taking a spec. Both fix the bits and the direction and leave the work to
// ChangeFDFlags, directly or through FSpChangeFDFlags.
#define FLAG_ROUTINE(name, setBits, flagBits)                                              \
  int16_t name(int16_t vRefNum, int32_t dirID, const unsigned char* objectName) {          \
    return ChangeFDFlags(vRefNum, dirID, objectName, (setBits), (flagBits));               \
  }                                                                                        \
  int16_t FSp##name(const KolmFSSpec* spec) { return FSpChangeFDFlags(spec, (setBits), (flagBits)); }
FLAG_ROUTINE(SetIsInvisible, true, kFSIsInvisible)
FLAG_ROUTINE(ClearIsInvisible, false, kFSIsInvisible)
FLAG_ROUTINE(SetNameLocked, true, kFSNameLocked)
FLAG_ROUTINE(ClearNameLocked, false, kFSNameLocked)
FLAG_ROUTINE(SetIsStationery, true, kFSIsStationery)
FLAG_ROUTINE(ClearIsStationery, false, kFSIsStationery)
FLAG_ROUTINE(SetHasCustomIcon, true, kFSHasCustomIcon)
FLAG_ROUTINE(ClearHasCustomIcon, false, kFSHasCustomIcon)
FLAG_ROUTINE(ClearHasBeenInited, false, kFSHasBeenInited)
#undef FLAG_ROUTINE

int16_t HOpenAware(int16_t vRefNum, int32_t dirID, const unsigned char* fileName, int16_t denyModes,
                   int16_t* refNum) {
  return OpenAware(vRefNum, dirID, fileName, denyModes, refNum, ForkKind::kData);
}

int16_t HOpenRFAware(int16_t vRefNum, int32_t dirID, const unsigned char* fileName,
                     int16_t denyModes, int16_t* refNum) {
  return OpenAware(vRefNum, dirID, fileName, denyModes, refNum, ForkKind::kResource);
}

// The count is the number of bytes wanted on entry and the number moved on return. It is stored on
// errors too, so a read that meets the end reports what it got together with kFSEndOfFile.
int16_t FSReadNoCache(int16_t refNum, int32_t* count, void* buffPtr) {
  // Negative counts must go before the cast below, which would turn -1 into 4294967295. A null
  // buffer is accepted only for a count of 0.
  if (!count || *count < 0 || (*count > 0 && !buffPtr)) return kFSParameterError;
  uint32_t moved = uint32_t(*count);
  int16_t code = ReadFork(refNum, moved, buffPtr);
  *count = int32_t(moved);
  return code;
}

// Follows the count rules of FSReadNoCache. WriteFork takes all the bytes or none, so the count
// comes back as it was or as 0.
int16_t FSWriteNoCache(int16_t refNum, int32_t* count, const void* buffPtr) {
  if (!count || *count < 0 || (*count > 0 && !buffPtr)) return kFSParameterError;
  uint32_t moved = uint32_t(*count);
  int16_t code = WriteFork(refNum, moved, buffPtr);
  *count = int32_t(moved);
  return code;
}

// The fork must be open for reading as well as writing, since the bytes are read back through
// ReadFork, which otherwise returns kFSWrongAccess. After success the mark stands behind the
// written bytes, as after a plain write.
int16_t FSWriteVerify(int16_t refNum, int32_t* count, const void* buffPtr) {
  if (!count || *count < 0 || (*count > 0 && !buffPtr)) return kFSParameterError;
  if (*count == 0) return kFSNoError;
  int32_t verifySize = *count;
  void* verify = std::malloc(size_t(verifySize));
  // A smaller buffer will do, because the loop goes piece by piece: 10000 bytes through a buffer
  // of 4096 take steps of 4096, 4096 and 1808. Both allocations come from malloc, so one free
  // serves for either.
  if (!verify) verify = GetTempBuffer(*count, &verifySize);
  if (!verify) return kFSNoMemory;
  uint64_t start = 0;
  uint32_t written = uint32_t(*count);
  // Taken before the write, which moves the mark; the reading back has to begin here.
  int16_t code = GetForkMark(refNum, start);
  if (code == kFSNoError) {
    code = WriteFork(refNum, written, buffPtr);
    *count = int32_t(written);
  }
  if (code == kFSNoError) code = SetForkMark(refNum, start);
  const auto* data = static_cast<const uint8_t*>(buffPtr);
  for (uint32_t done = 0; code == kFSNoError && done < written;) {
    uint32_t chunk = std::min<uint32_t>(written - done, uint32_t(verifySize));
    std::memcpy(verify, data + done, chunk);
    uint32_t got = chunk;
    code = ReadFork(refNum, got, verify);
    if (code == kFSNoError && !EqualMemory(verify, data + done, chunk)) code = kFSIOError;
    done += chunk;
  }
  std::free(verify);
  return code;
}

// An open fork keeps only its path, so the directory ID is found by reading the parent and taking
// the parent's own ID. Any of the three outputs may be null.
int16_t GetFileLocation(int16_t refNum, int16_t* vRefNum, int32_t* dirID, unsigned char* fileName) {
  std::string path;
  int16_t code = ForkPath(refNum, path);
  if (code != kFSNoError) return code;
  std::string parent = ParentPath(path);
  KolmCatalogInfo info;
  code = ReadCatalog(parent, info);
  if (code != kFSNoError) return code;
  if (vRefNum) *vRefNum = info.vRefNum;
  if (dirID) *dirID = info.dirID;
  SetName(fileName, LastComponent(path));
  return kFSNoError;
}

int16_t FSpGetFileLocation(int16_t refNum, KolmFSSpec* spec) {
  std::string path;
  int16_t code = ForkPath(refNum, path);
  if (code != kFSNoError) return code;
  // Fails when spec is null or the path does not fit into it with its final zero.
  return SetSpecPath(spec, path) ? kFSNoError : kFSParameterError;
}

// Owner and group are copied as bare numbers, so they must mean the same on both sides: the source
// needs access control too and must report the same server address. A destination without access
// control has nothing to set, which counts as success.
int16_t CopyDirectoryAccess(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                            int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstName) {
  uint8_t dstParms[kFSVolParmsBufferSize], srcParms[kFSVolParmsBufferSize];
  int32_t size = kFSVolParmsBufferSize;
  int16_t code = HGetVolParms(dstName, dstVRefNum, dstParms, &size);
  if (code != kFSNoError) return code;
  if (!hasAccessCntl(dstParms)) return kFSNoError;
  // The first call received this by pointer and may have changed it, so it is set again.
  size = kFSVolParmsBufferSize;
  code = HGetVolParms(srcName, srcVRefNum, srcParms, &size);
  if (code != kFSNoError) return code;
  if (!hasAccessCntl(srcParms) ||
      GetVolParmsInfoServerAdr(srcParms) != GetVolParmsInfoServerAdr(dstParms))
    return kFSParameterError;
  int32_t owner = 0, group = 0;
  int8_t rights = 0;
  code = HGetDirAccess(srcVRefNum, srcDirID, srcName, &owner, &group, &rights);
  if (code != kFSNoError) return code;
  return HSetDirAccess(dstVRefNum, dstDirID, dstName, owner, group, rights);
}

// The block may be smaller or larger than the request: sizes are rounded down to whole units, so
// 5000 gives 4096, while 500 gives 1024. Callers must go by buffActSize, which is 0 when nothing
// could be had, and release the block with free.
void* GetTempBuffer(int32_t buffReqSize, int32_t* buffActSize) {
  int32_t size = buffReqSize > 0 ? buffReqSize - buffReqSize % kTempBufferUnit : 0;
  if (size < kTempBufferUnit) size = kTempBufferUnit;
  void* block = std::malloc(size_t(size));
  if (!block && size > kTempBufferUnit) {
    // What the system still has, less a reserve, in whole units (never more than was refused).
    int64_t available = int64_t(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    // With 100000 bytes available, (100000 - 32768) / 1024 is 65 whole units, or 66560 bytes. Less
    // than a unit above the reserve gives 0 or a negative size, and a single unit is tried.
    int64_t retry = (available - kTempBufferReserve) / kTempBufferUnit * kTempBufferUnit;
    if (retry >= size) retry = size - kTempBufferUnit;
    if (retry <= 0) retry = kTempBufferUnit;
    size = int32_t(retry);
    block = std::malloc(size_t(size));
  }
  if (buffActSize) *buffActSize = block ? size : 0;
  return block;
}

// Cuts between whole characters and not inside one. For two letters followed by a three-byte
// character and a maxLength of 4, the step from 2 would reach 5, so two bytes are kept.
void TruncPString(unsigned char* destination, const unsigned char* source, int16_t maxLength) {
  if (!destination || !source) return;
  size_t length = source[0];
  if (maxLength <= 0) {
    length = 0;
  } else if (length > size_t(maxLength)) {
    size_t cut = 0;
    while (cut < length) {
      size_t next = cut + CharacterLength(source + 1 + cut, length - cut);
      if (next > size_t(maxLength)) break;
      cut = next;
    }
    length = cut;
  }
  // The text moves first, so that a destination overlapping the source anywhere stays right.
  if (destination != source) std::memmove(destination + 1, source + 1, length);
  // Written last, because with a destination inside the source this byte may be text that still
  // had to be moved.
  destination[0] = uint8_t(length);
}

// ---- The FSSpec forms ----

#define SPEC_FORWARD(call, ...)                                                              \
  SpecLocation at;                                                                           \
  int16_t code = SpecParts(spec, at);                                                        \
  return code != kFSNoError ? code : call(at.vRefNum, at.parID, at.name __VA_OPT__(, ) __VA_ARGS__)

int16_t FSpGetDInfo(const KolmFSSpec* spec, KolmDirDisplayInfo* fndrInfo) {
  // The macro declares its own locals and ends in a return, so it has to be the whole body. A null
  // spec comes back as kFSParameterError from SpecPath, before the routine named here is called.
  SPEC_FORWARD(GetDInfo, fndrInfo);
}
int16_t FSpSetDInfo(const KolmFSSpec* spec, const KolmDirDisplayInfo* fndrInfo) {
  SPEC_FORWARD(SetDInfo, fndrInfo);
}
int16_t FSpGetIOACUser(const KolmFSSpec* spec, int8_t* ioACUser) {
  SPEC_FORWARD(GetIOACUser, ioACUser);
}
int16_t FSpCheckObjectLock(const KolmFSSpec* spec) { SPEC_FORWARD(CheckObjectLock); }
int16_t FSpBumpDate(const KolmFSSpec* spec) { SPEC_FORWARD(BumpDate); }
int16_t FSpChangeCreatorType(const KolmFSSpec* spec, KolmFourCharCode creator,
                             KolmFourCharCode fileType) {
  SPEC_FORWARD(ChangeCreatorType, creator, fileType);
}
int16_t FSpChangeFDFlags(const KolmFSSpec* spec, KolmBoolean setBits, uint16_t flagBits) {
  SPEC_FORWARD(ChangeFDFlags, setBits, flagBits);
}
int16_t FSpOpenAware(const KolmFSSpec* spec, int16_t denyModes, int16_t* refNum) {
  SPEC_FORWARD(HOpenAware, denyModes, refNum);
}
int16_t FSpOpenRFAware(const KolmFSSpec* spec, int16_t denyModes, int16_t* refNum) {
  SPEC_FORWARD(HOpenRFAware, denyModes, refNum);
}

int16_t FSpCopyDirectoryAccess(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec) {
  SpecLocation from, to;
  // Both specs are resolved before any access right is read or set.
  int16_t code = SpecPairParts(srcSpec, dstSpec, from, to);
  if (code != kFSNoError) return code;
  return CopyDirectoryAccess(from.vRefNum, from.parID, from.name, to.vRefNum, to.parID, to.name);
}

// ---- Open forks ----

int16_t KolmCloseFork(int16_t refNum) { return CloseFork(refNum); }

// The result is a signed 32-bit number, so a longer fork is reported as 2147483647 and not as a
// wrapped value.
int16_t KolmGetForkLength(int16_t refNum, int32_t* logicalLength) {
  uint64_t length = 0;
  int16_t code = GetForkLength(refNum, length);
  if (code == kFSNoError && logicalLength)
    *logicalLength = length > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(length);
  return code;
}

// A negative offset is refused with the mark left alone. An offset past the end returns the same
// code, but SetForkMark has then moved the mark to the end.
int16_t KolmSetForkMark(int16_t refNum, int32_t offset) {
  if (offset < 0) return kFSPositionError;
  return SetForkMark(refNum, uint64_t(offset));
}

}  // extern "C"
