/* The framework's file-system utility routines: volume queries and one-call wrappers, file
   attributes and fork opening, full paths and object locations, and the file copy.

   They keep the old file system's calling style: plain functions over volume reference numbers,
   directory IDs and length-prefixed names (or a KolmFSSpec), returning a signed 16-bit result code
   (0 = success) and taking no status block. On Linux:
   - A KolmFSSpec is an absolute POSIX path. A name argument is a length-prefixed string: a name or
     relative path resolved from the directory given, or an absolute path (then the volume and
     directory arguments are not used). An empty or NULL name means the directory itself.
   - A volume is a mounted file system: its reference number is a small negative number per device
     (st_dev), its name the path of its mount point. A directory ID is the directory's inode number
     where that fits and is free, else a number of the process's own; a file system's root directory
     is ID 2 and the parent of a root is ID 1. The IDs hold for the life of the process.
   - Full paths are POSIX paths: a directory's ends with "/", a file's does not.
   - Resource forks, file type, creator and display flags live in the "._NAME" sidecar beside the
     object. A locked object is one without any write permission bit. Dates are seconds since
     1904-01-01 (the modification date is the file's; there is no settable creation or backup date).
   - There are no deny modes, no server-side copy and no access control lists, and volumes say so
     in their parameters, so the routines take their local paths.

   Calls with no Linux counterpart return kFSNotImplemented (-4) and write only the outputs they are
   documented to write in every case: network mounts and mount records (GetVolMountInfoSize,
   GetVolMountInfo, VolumeMount, BuildServerVolMountInfo, BuildServerXVolMountInfo,
   RetrieveServerVolMountInfo, RetrieveServerXVolMountInfo, UnmountAndEject), sharing and byte-range
   locks (Share, Unshare, FSpShare, FSpUnshare, LockRange, UnlockRange), users, groups and login
   (GetUGEntry, GetUGEntries, HMapID, HMapName, HGetLogInInfo, HGetDirAccess, FSpGetDirAccess,
   HSetDirAccess, FSpSetDirAccess), foreign privileges (GetForeignPrivs, FSpGetForeignPrivs,
   SetForeignPrivs, FSpSetForeignPrivs), file IDs (CreateFileIDRef, FSpCreateFileIDRef,
   DeleteFileIDRef, ResolveFileIDRef, FSpResolveFileIDRef) and server-side copy (HCopyFile,
   FSpCopyFile). No mount record, and so no password, is ever built.

   Catalog searches walk the volume's directory tree from its root (there is no catalog index to
   ask), staying on that file system. Tree walks, searches, copies and deletions never follow a
   symbolic link: a link is an item of its own, copied or deleted as a link. Linux has no desktop
   database and no legacy desktop file: DTOpen answers kFSParameterError, the application and
   icon lookups kFSItemNotFound, an object's comment is empty and a comment cannot be stored. */
#ifndef KOLM_FILE_UTILITIES_H
#define KOLM_FILE_UTILITIES_H

#include "KolmMemory.h"
#include "KolmStatus.h"
#include "KolmTypes.h"

KOLM_EXTERN_C_BEGIN

typedef uint8_t KolmBoolean;

/* Result codes of these routines. System errors map onto them in one table (ENOENT file not
   found, EEXIST duplicate name, ENOTDIR directory not found, EACCES permission, ENOSPC disk
   full, ...). */
#define kFSNoError 0
#define kFSNotImplemented (-4)
#define kFSDiskFull (-34)
#define kFSNoSuchVolume (-35)
#define kFSIOError (-36)
#define kFSBadName (-37)
#define kFSEndOfFile (-39)
#define kFSPositionError (-40)
#define kFSTooManyOpenFiles (-42)
#define kFSFileNotFound (-43)
#define kFSHardwareLocked (-44)
#define kFSFileLocked (-45)
#define kFSVolumeLocked (-46)
#define kFSFileBusy (-47)
#define kFSDuplicateName (-48)
#define kFSOpenForWriting (-49)
#define kFSParameterError (-50)
#define kFSBadRefNum (-51)
#define kFSPermission (-54)
#define kFSWrongAccess (-61)
#define kFSNoMemory (-108)
#define kFSDirectoryNotFound (-120)
#define kFSNotAFile (-1302)
#define kFSDifferentVolumes (-1303)
#define kFSCatalogChanged (-1304)
#define kFSAccessDenied (-5000)
#define kFSItemNotFound (-5012)

/* Open permissions and deny modes (one 16-bit value): access in the low two bits, deny bits
   above. 0 asks for whatever the file allows, 4 for shared reading and writing. */
enum {
  kFSCurrentPermission = 0,
  kFSReadPermission = 1,
  kFSWritePermission = 2,
  kFSReadWritePermission = 3,
  kFSSharedReadWritePermission = 4,
  kFSDenyRead = 0x10,
  kFSDenyWrite = 0x20
};

/* Catalog attributes and display flags. */
enum {
  kFSLockedAttribute = 0x01,
  kFSDirectoryAttribute = 0x10,
  kFSIsInvisible = 0x4000,
  kFSNameLocked = 0x1000,
  kFSIsStationery = 0x0800,
  kFSHasCustomIcon = 0x0400,
  kFSHasBeenInited = 0x0100
};

/* The volume-parameters buffer: 32 bytes, big-endian fields at fixed offsets (version at 0,
   attribute word at 2, local handle at 6, server address at 10, volume grade at 14, foreign
   privilege model at 18, extended attribute word at 20). */
#define kFSVolParmsBufferSize 32

/* A file's 16 bytes of display information, and a directory's. */
typedef struct KolmFileDisplayInfo {
  KolmFourCharCode fileType;
  KolmFourCharCode creator;
  uint16_t flags;
  int16_t locationV;
  int16_t locationH;
  int16_t folder;
} KolmFileDisplayInfo;

typedef struct KolmDirDisplayInfo {
  int16_t rectTop;
  int16_t rectLeft;
  int16_t rectBottom;
  int16_t rectRight;
  uint16_t flags;
  int16_t locationV;
  int16_t locationH;
  int16_t view;
} KolmDirDisplayInfo;

/* What the volume-information routines report. */
typedef struct KolmVolumeInfo {
  int16_t vRefNum;
  uint16_t attributes; /* bit 7 hardware lock, bit 15 software lock (a read-only mount) */
  uint32_t fileSystemID; /* the file system's type number */
  uint32_t allocationBlockSize;
  uint64_t freeBytes; /* what an ordinary user may still write */
  uint64_t totalBytes;
} KolmVolumeInfo;

/* What the catalog-information routines report of a file or directory. */
typedef struct KolmCatalogInfo {
  int16_t vRefNum;
  int32_t dirID; /* a directory's own ID; 0 for a file */
  int32_t parID; /* the parent directory's ID (1 for a volume's root) */
  uint8_t attributes; /* kFSLockedAttribute, kFSDirectoryAttribute */
  int8_t accessByte; /* a directory's rights for this user: bit 7 not owner, low bits 0 full
                        access, 3 drop box, 4 bulletin board, 7 none */
  uint8_t displayInfo[16]; /* as stored: type, creator, flags at bytes 8-9, location, folder */
  uint8_t extendedInfo[16];
  uint32_t dataLength; /* logical lengths; 0xFFFFFFFF for a fork that does not fit */
  uint32_t resourceLength;
  uint32_t createDate;
  uint32_t modifyDate;
  uint32_t backupDate;
} KolmCatalogInfo;

/* ---- Volume parameters and their tests ---- */

KOLM_EXPORT int16_t HGetVolParms(const unsigned char* volName, int16_t vRefNum, void* volParmsInfo,
                                 int32_t* infoSize);
KOLM_EXPORT int16_t GetVolParmsInfoVersion(const void* volParms);
KOLM_EXPORT uint32_t GetVolParmsInfoAttrib(const void* volParms);
KOLM_EXPORT uint32_t GetVolParmsInfoLocalHand(const void* volParms);
KOLM_EXPORT uint32_t GetVolParmsInfoServerAdr(const void* volParms);
KOLM_EXPORT int32_t GetVolParmsInfoVolumeGrade(const void* volParms);
KOLM_EXPORT int16_t GetVolParmsInfoForeignPrivID(const void* volParms);
KOLM_EXPORT uint32_t GetVolParmsInfoExtendedAttributes(const void* volParms);
KOLM_EXPORT KolmBoolean isNetworkVolume(const void* volParms);

#define KOLM_VOL_PARMS_PREDICATE(name) KOLM_EXPORT KolmBoolean name(const void* volParms);
KOLM_VOL_PARMS_PREDICATE(hasLimitFCBs)
KOLM_VOL_PARMS_PREDICATE(hasLocalWList)
KOLM_VOL_PARMS_PREDICATE(hasNoMiniVandrel)
KOLM_VOL_PARMS_PREDICATE(hasNoVNEdit)
KOLM_VOL_PARMS_PREDICATE(hasNoLclSync)
KOLM_VOL_PARMS_PREDICATE(hasTrshOffLine)
KOLM_VOL_PARMS_PREDICATE(hasNoSwitchTo)
KOLM_VOL_PARMS_PREDICATE(hasNoDeskItems)
KOLM_VOL_PARMS_PREDICATE(hasNoBootBlks)
KOLM_VOL_PARMS_PREDICATE(hasAccessCntl)
KOLM_VOL_PARMS_PREDICATE(hasNoSysDir)
KOLM_VOL_PARMS_PREDICATE(hasExtFSVol)
KOLM_VOL_PARMS_PREDICATE(hasOpenDeny)
KOLM_VOL_PARMS_PREDICATE(hasCopyFile)
KOLM_VOL_PARMS_PREDICATE(hasMoveRename)
KOLM_VOL_PARMS_PREDICATE(hasDesktopMgr)
KOLM_VOL_PARMS_PREDICATE(hasShortName)
KOLM_VOL_PARMS_PREDICATE(hasFolderLock)
KOLM_VOL_PARMS_PREDICATE(hasPersonalAccessPrivileges)
KOLM_VOL_PARMS_PREDICATE(hasUserGroupList)
KOLM_VOL_PARMS_PREDICATE(hasCatSearch)
KOLM_VOL_PARMS_PREDICATE(hasFileIDs)
KOLM_VOL_PARMS_PREDICATE(hasBTreeMgr)
KOLM_VOL_PARMS_PREDICATE(hasBlankAccessPrivileges)
KOLM_VOL_PARMS_PREDICATE(supportsAsyncRequests)
KOLM_VOL_PARMS_PREDICATE(supportsTrashVolumeCache)
KOLM_VOL_PARMS_PREDICATE(volIsEjectable)
KOLM_VOL_PARMS_PREDICATE(volSupportsTarnisAPIs)
KOLM_VOL_PARMS_PREDICATE(volSupportsFSCatalogSearch)
KOLM_VOL_PARMS_PREDICATE(volSupportsFSExchangeObjects)
KOLM_VOL_PARMS_PREDICATE(volSupports2TBFiles)
KOLM_VOL_PARMS_PREDICATE(volSupportsLongNames)
KOLM_VOL_PARMS_PREDICATE(volSupportsMultiScriptNames)
KOLM_VOL_PARMS_PREDICATE(volSupportsNamedForks)
KOLM_VOL_PARMS_PREDICATE(volSupportsSubtreeIterators)
KOLM_VOL_PARMS_PREDICATE(volL2PCanMapFileBlocks)
#undef KOLM_VOL_PARMS_PREDICATE

KOLM_EXPORT KolmBoolean userIsOwner(int8_t ioACUser);
KOLM_EXPORT KolmBoolean userHasFullAccess(int8_t ioACUser);
KOLM_EXPORT KolmBoolean userHasDropBoxAccess(int8_t ioACUser);
KOLM_EXPORT KolmBoolean userHasBulletinBoard(int8_t ioACUser);
KOLM_EXPORT KolmBoolean userHasNoAccess(int8_t ioACUser);

/* ---- Volume and catalog information ---- */

KOLM_EXPORT int16_t GetVolumeInfoNoName(const unsigned char* pathname, int16_t vRefNum,
                                        KolmVolumeInfo* info);
KOLM_EXPORT int16_t XGetVolumeInfoNoName(const unsigned char* pathname, int16_t vRefNum,
                                         KolmVolumeInfo* info);
KOLM_EXPORT int16_t DetermineVRefNum(const unsigned char* pathname, int16_t vRefNum,
                                     int16_t* realVRefNum);
KOLM_EXPORT int16_t GetCatInfoNoName(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                     KolmCatalogInfo* info);
/* volName (may be NULL) receives the volume's name: its mount point. */
KOLM_EXPORT int16_t XGetVInfo(int16_t volReference, unsigned char* volName, int16_t* vRefNum,
                              uint64_t* freeBytes, uint64_t* totalBytes);
KOLM_EXPORT int16_t HGetVInfo(int16_t volReference, unsigned char* volName, int16_t* vRefNum,
                              uint32_t* freeBytes, uint32_t* totalBytes);
KOLM_EXPORT int16_t CheckVolLock(const unsigned char* pathname, int16_t vRefNum);
KOLM_EXPORT int16_t GetVolFileSystemID(const unsigned char* pathname, int16_t vRefNum,
                                       uint32_t* fileSystemID);
KOLM_EXPORT int16_t UnmountAndEject(const unsigned char* pathname, int16_t vRefNum);
/* One slot (the mount point) per mounted file system, in the system's mount order. */
KOLM_EXPORT int16_t OnLine(KolmFSSpec* volumes, int16_t reqVolCount, int16_t* actVolCount,
                           int16_t* volIndex);
/* The default directory is the process's working directory. */
KOLM_EXPORT int16_t SetDefault(int16_t newVRefNum, int32_t newDirID, int16_t* oldVRefNum,
                               int32_t* oldDirID);
KOLM_EXPORT int16_t RestoreDefault(int16_t oldVRefNum, int32_t oldDirID);

/* ---- One-call wrappers ---- */

KOLM_EXPORT int16_t HCreateMinimum(int16_t vRefNum, int32_t dirID, const unsigned char* fileName);
KOLM_EXPORT int16_t FSpCreateMinimum(const KolmFSSpec* spec);
/* Swaps the two files' contents (both forks and their file information). */
KOLM_EXPORT int16_t ExchangeFiles(int16_t vRefNum, int32_t srcDirID, const unsigned char* srcName,
                                  int32_t dstDirID, const unsigned char* dstName);
KOLM_EXPORT int16_t ResolveFileIDRef(const unsigned char* volName, int16_t vRefNum, int32_t fileID,
                                     int32_t* parID, unsigned char* fileName);
KOLM_EXPORT int16_t FSpResolveFileIDRef(const unsigned char* volName, int16_t vRefNum,
                                        int32_t fileID, KolmFSSpec* spec);
KOLM_EXPORT int16_t CreateFileIDRef(int16_t vRefNum, int32_t parID, const unsigned char* fileName,
                                    int32_t* fileID);
KOLM_EXPORT int16_t FSpCreateFileIDRef(const KolmFSSpec* spec, int32_t* fileID);
KOLM_EXPORT int16_t DeleteFileIDRef(const unsigned char* volName, int16_t vRefNum, int32_t fileID);
/* Writes what was written to the open fork so far. */
KOLM_EXPORT int16_t FlushFile(int16_t refNum);
KOLM_EXPORT int16_t LockRange(int16_t refNum, int32_t rangeLength, int32_t rangeStart);
KOLM_EXPORT int16_t UnlockRange(int16_t refNum, int32_t rangeLength, int32_t rangeStart);
/* The sizes and the four info words are set to 0 with the result kFSNotImplemented. */
KOLM_EXPORT int16_t GetForeignPrivs(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                    void* foreignPrivBuffer, int32_t* foreignPrivSize,
                                    int32_t* foreignPrivInfo1, int32_t* foreignPrivInfo2,
                                    int32_t* foreignPrivInfo3, int32_t* foreignPrivInfo4);
KOLM_EXPORT int16_t FSpGetForeignPrivs(const KolmFSSpec* spec, void* foreignPrivBuffer,
                                       int32_t* foreignPrivSize, int32_t* foreignPrivInfo1,
                                       int32_t* foreignPrivInfo2, int32_t* foreignPrivInfo3,
                                       int32_t* foreignPrivInfo4);
KOLM_EXPORT int16_t SetForeignPrivs(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                    void* foreignPrivBuffer, int32_t* foreignPrivSize,
                                    int32_t foreignPrivInfo1, int32_t foreignPrivInfo2,
                                    int32_t foreignPrivInfo3, int32_t foreignPrivInfo4);
KOLM_EXPORT int16_t FSpSetForeignPrivs(const KolmFSSpec* spec, void* foreignPrivBuffer,
                                       int32_t* foreignPrivSize, int32_t foreignPrivInfo1,
                                       int32_t foreignPrivInfo2, int32_t foreignPrivInfo3,
                                       int32_t foreignPrivInfo4);
KOLM_EXPORT int16_t HGetLogInInfo(const unsigned char* volName, int16_t vRefNum,
                                  int16_t* loginMethod, unsigned char* userName);
KOLM_EXPORT int16_t HGetDirAccess(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                  int32_t* ownerID, int32_t* groupID, int8_t* accessRights);
KOLM_EXPORT int16_t FSpGetDirAccess(const KolmFSSpec* spec, int32_t* ownerID, int32_t* groupID,
                                    int8_t* accessRights);
KOLM_EXPORT int16_t HSetDirAccess(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                  int32_t ownerID, int32_t groupID, int8_t accessRights);
KOLM_EXPORT int16_t FSpSetDirAccess(const KolmFSSpec* spec, int32_t ownerID, int32_t groupID,
                                    int8_t accessRights);
KOLM_EXPORT int16_t HMapID(const unsigned char* volName, int16_t vRefNum, int32_t ugID,
                           int16_t objType, unsigned char* name);
KOLM_EXPORT int16_t HMapName(const unsigned char* volName, int16_t vRefNum,
                             const unsigned char* name, int16_t objType, int32_t* ugID);
KOLM_EXPORT int16_t HCopyFile(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                              int16_t dstVRefNum, int32_t dstDirID,
                              const unsigned char* dstPathname, const unsigned char* copyName);
KOLM_EXPORT int16_t FSpCopyFile(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                const unsigned char* copyName);
/* Moves an object into another directory of its volume, optionally renaming it; an existing
   object of the new name is never replaced (kFSDuplicateName). */
KOLM_EXPORT int16_t HMoveRename(int16_t vRefNum, int32_t srcDirID, const unsigned char* srcName,
                                int32_t dstDirID, const unsigned char* dstpathName,
                                const unsigned char* copyName);
KOLM_EXPORT int16_t FSpMoveRename(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                  const unsigned char* copyName);
KOLM_EXPORT int16_t GetVolMountInfoSize(const unsigned char* volName, int16_t vRefNum,
                                        int16_t* size);
KOLM_EXPORT int16_t GetVolMountInfo(const unsigned char* volName, int16_t vRefNum,
                                    void* volMountInfo);
KOLM_EXPORT int16_t VolumeMount(const void* volMountInfo, int16_t* vRefNum);
KOLM_EXPORT int16_t Share(int16_t vRefNum, int32_t dirID, const unsigned char* name);
KOLM_EXPORT int16_t FSpShare(const KolmFSSpec* spec);
KOLM_EXPORT int16_t Unshare(int16_t vRefNum, int32_t dirID, const unsigned char* name);
KOLM_EXPORT int16_t FSpUnshare(const KolmFSSpec* spec);

typedef struct KolmUGEntry {
  int16_t objType;
  int32_t objID;
  unsigned char name[32];
} KolmUGEntry;

KOLM_EXPORT int16_t GetUGEntry(int16_t objType, unsigned char* objName, int32_t* objID);
/* actEntryCount is set to 0 with the result kFSNotImplemented. */
KOLM_EXPORT int16_t GetUGEntries(int16_t objType, KolmUGEntry* entries, int32_t reqEntryCount,
                                 int32_t* actEntryCount, int32_t* objID);

/* ---- Mount records (never built; see the note at the top) ---- */

KOLM_EXPORT int16_t BuildServerVolMountInfo(int16_t theFlags, uint8_t theNBPInterval,
                                            uint8_t theNBPCount, int16_t theUAMType,
                                            const unsigned char* zoneName,
                                            const unsigned char* serverName,
                                            const unsigned char* volName,
                                            const unsigned char* userName,
                                            const unsigned char* userPassword,
                                            const unsigned char* volPassword, void** theAFPInfo);
KOLM_EXPORT int16_t BuildServerXVolMountInfo(
    int16_t theFlags, uint8_t theNBPInterval, uint8_t theNBPCount, int16_t theUAMType,
    const unsigned char* zoneName, const unsigned char* serverName, const unsigned char* volName,
    const unsigned char* userName, const unsigned char* userPassword,
    const unsigned char* volPassword, const unsigned char* uamName, uint32_t alternateAddressLength,
    const void* alternateAddress, void** theAFPXInfo);
KOLM_EXPORT int16_t RetrieveServerVolMountInfo(const void* theAFPInfo, int16_t* theFlags,
                                               int16_t* theUAMType, unsigned char* zoneName,
                                               unsigned char* serverName, unsigned char* volName,
                                               unsigned char* userName);
KOLM_EXPORT int16_t RetrieveServerXVolMountInfo(
    const void* theAFPXInfo, int16_t* theFlags, int16_t* theUAMType, unsigned char* zoneName,
    unsigned char* serverName, unsigned char* volName, unsigned char* userName,
    unsigned char* uamName, uint32_t* alternateAddressLength, void** alternateAddress);

/* ---- FSSpec compatibility routines ---- */

/* Resolves (vRefNum, dirID, name) to a record: kFSFileNotFound with the record filled when only
   the object is missing, kFSDirectoryNotFound when its directory is. */
KOLM_EXPORT int16_t FSMakeFSSpecCompat(int16_t vRefNum, int32_t dirID, const unsigned char* fileName,
                                       KolmFSSpec* spec);
KOLM_EXPORT int16_t FSpOpenDFCompat(const KolmFSSpec* spec, int8_t permission, int16_t* refNum);
KOLM_EXPORT int16_t FSpOpenRFCompat(const KolmFSSpec* spec, int8_t permission, int16_t* refNum);
KOLM_EXPORT int16_t FSpCreateCompat(const KolmFSSpec* spec, KolmFourCharCode creator,
                                    KolmFourCharCode fileType, int16_t scriptTag);
KOLM_EXPORT int16_t FSpDirCreateCompat(const KolmFSSpec* spec, int16_t scriptTag,
                                       int32_t* createdDirID);
KOLM_EXPORT int16_t FSpDeleteCompat(const KolmFSSpec* spec);
KOLM_EXPORT int16_t FSpGetFInfoCompat(const KolmFSSpec* spec, KolmFileDisplayInfo* fndrInfo);
KOLM_EXPORT int16_t FSpSetFInfoCompat(const KolmFSSpec* spec, const KolmFileDisplayInfo* fndrInfo);
KOLM_EXPORT int16_t FSpSetFLockCompat(const KolmFSSpec* spec);
KOLM_EXPORT int16_t FSpRstFLockCompat(const KolmFSSpec* spec);
KOLM_EXPORT int16_t FSpRenameCompat(const KolmFSSpec* spec, const unsigned char* newName);
KOLM_EXPORT int16_t FSpCatMoveCompat(const KolmFSSpec* source, const KolmFSSpec* dest);
KOLM_EXPORT int16_t FSpExchangeFilesCompat(const KolmFSSpec* source, const KolmFSSpec* dest);
/* The resource file's reference number, or -1. */
KOLM_EXPORT int16_t FSpOpenResFileCompat(const KolmFSSpec* spec, int8_t permission);
/* Gives the file (made when missing) an empty resource map; returns the result code. */
KOLM_EXPORT int16_t FSpCreateResFileCompat(const KolmFSSpec* spec, KolmFourCharCode creator,
                                           KolmFourCharCode fileType, int16_t scriptTag);

/* ---- Open forks ---- */

/* Ends the use of a fork opened by the routines here, writing what was written to it. */
KOLM_EXPORT int16_t KolmCloseFork(int16_t refNum);
KOLM_EXPORT int16_t KolmGetForkLength(int16_t refNum, int32_t* logicalLength);
/* Moves the fork's mark to offset bytes from its start. */
KOLM_EXPORT int16_t KolmSetForkMark(int16_t refNum, int32_t offset);

/* ---- File attributes, fork opening and verified I/O ---- */

KOLM_EXPORT int16_t GetDInfo(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                             KolmDirDisplayInfo* fndrInfo);
KOLM_EXPORT int16_t FSpGetDInfo(const KolmFSSpec* spec, KolmDirDisplayInfo* fndrInfo);
KOLM_EXPORT int16_t SetDInfo(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                             const KolmDirDisplayInfo* fndrInfo);
KOLM_EXPORT int16_t FSpSetDInfo(const KolmFSSpec* spec, const KolmDirDisplayInfo* fndrInfo);
KOLM_EXPORT int16_t GetIOACUser(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                int8_t* ioACUser);
KOLM_EXPORT int16_t FSpGetIOACUser(const KolmFSSpec* spec, int8_t* ioACUser);
KOLM_EXPORT int16_t CheckObjectLock(int16_t vRefNum, int32_t dirID, const unsigned char* name);
KOLM_EXPORT int16_t FSpCheckObjectLock(const KolmFSSpec* spec);
KOLM_EXPORT int16_t BumpDate(int16_t vRefNum, int32_t dirID, const unsigned char* name);
KOLM_EXPORT int16_t FSpBumpDate(const KolmFSSpec* spec);
KOLM_EXPORT int16_t ChangeCreatorType(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                      KolmFourCharCode creator, KolmFourCharCode fileType);
KOLM_EXPORT int16_t FSpChangeCreatorType(const KolmFSSpec* spec, KolmFourCharCode creator,
                                         KolmFourCharCode fileType);
KOLM_EXPORT int16_t ChangeFDFlags(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                  KolmBoolean setBits, uint16_t flagBits);
KOLM_EXPORT int16_t FSpChangeFDFlags(const KolmFSSpec* spec, KolmBoolean setBits,
                                     uint16_t flagBits);

#define KOLM_FLAG_ROUTINE(name)                                                               \
  KOLM_EXPORT int16_t name(int16_t vRefNum, int32_t dirID, const unsigned char* objectName); \
  KOLM_EXPORT int16_t FSp##name(const KolmFSSpec* spec);
KOLM_FLAG_ROUTINE(SetIsInvisible)
KOLM_FLAG_ROUTINE(ClearIsInvisible)
KOLM_FLAG_ROUTINE(SetNameLocked)
KOLM_FLAG_ROUTINE(ClearNameLocked)
KOLM_FLAG_ROUTINE(SetIsStationery)
KOLM_FLAG_ROUTINE(ClearIsStationery)
KOLM_FLAG_ROUTINE(SetHasCustomIcon)
KOLM_FLAG_ROUTINE(ClearHasCustomIcon)
KOLM_FLAG_ROUTINE(ClearHasBeenInited)
#undef KOLM_FLAG_ROUTINE

KOLM_EXPORT int16_t HOpenAware(int16_t vRefNum, int32_t dirID, const unsigned char* fileName,
                               int16_t denyModes, int16_t* refNum);
KOLM_EXPORT int16_t FSpOpenAware(const KolmFSSpec* spec, int16_t denyModes, int16_t* refNum);
KOLM_EXPORT int16_t HOpenRFAware(int16_t vRefNum, int32_t dirID, const unsigned char* fileName,
                                 int16_t denyModes, int16_t* refNum);
KOLM_EXPORT int16_t FSpOpenRFAware(const KolmFSSpec* spec, int16_t denyModes, int16_t* refNum);
KOLM_EXPORT int16_t FSReadNoCache(int16_t refNum, int32_t* count, void* buffPtr);
KOLM_EXPORT int16_t FSWriteNoCache(int16_t refNum, int32_t* count, const void* buffPtr);
KOLM_EXPORT int16_t FSWriteVerify(int16_t refNum, int32_t* count, const void* buffPtr);
KOLM_EXPORT int16_t GetFileLocation(int16_t refNum, int16_t* vRefNum, int32_t* dirID,
                                    unsigned char* fileName);
KOLM_EXPORT int16_t FSpGetFileLocation(int16_t refNum, KolmFSSpec* spec);
KOLM_EXPORT int16_t CopyDirectoryAccess(int16_t srcVRefNum, int32_t srcDirID,
                                        const unsigned char* srcName, int16_t dstVRefNum,
                                        int32_t dstDirID, const unsigned char* dstName);
KOLM_EXPORT int16_t FSpCopyDirectoryAccess(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec);
/* A block from malloc (free it with free), or NULL; actualSize receives its size. */
KOLM_EXPORT void* GetTempBuffer(int32_t buffReqSize, int32_t* buffActSize);
/* Cuts a length-prefixed UTF-8 string to at most maxLength bytes without splitting a character. */
KOLM_EXPORT void TruncPString(unsigned char* destination, const unsigned char* source,
                              int16_t maxLength);

/* ---- Full paths and object locations ---- */

/* fullPath receives a new framework handle (KmemDisposeHandle) holding the path's bytes only. */
KOLM_EXPORT int16_t FSpGetFullPath(const KolmFSSpec* spec, int16_t* fullPathLength,
                                   KmemHandle* fullPath);
KOLM_EXPORT int16_t GetFullPath(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                int16_t* fullPathLength, KmemHandle* fullPath);
KOLM_EXPORT int16_t FSpLocationFromFullPath(int16_t fullPathLength, const void* fullPath,
                                            KolmFSSpec* spec);
KOLM_EXPORT int16_t LocationFromFullPath(int16_t fullPathLength, const void* fullPath,
                                         int16_t* vRefNum, int32_t* parID, unsigned char* name);
KOLM_EXPORT int16_t GetFilenameFromPathname(const unsigned char* pathname, unsigned char* filename);
KOLM_EXPORT int16_t GetObjectLocation(int16_t vRefNum, int32_t dirID, const unsigned char* pathname,
                                      int16_t* realVRefNum, int32_t* realParID,
                                      unsigned char* realName, KolmBoolean* isDirectory);
KOLM_EXPORT int16_t GetParentID(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                int32_t* parID);
KOLM_EXPORT int16_t GetDirName(int16_t vRefNum, int32_t dirID, unsigned char* name);
KOLM_EXPORT int16_t GetDirectoryID(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                   int32_t* theDirID, KolmBoolean* isDirectory);
KOLM_EXPORT int16_t FSpGetDirectoryID(const KolmFSSpec* spec, int32_t* theDirID,
                                      KolmBoolean* isDirectory);
KOLM_EXPORT int16_t GetDirItems(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                KolmBoolean getFiles, KolmBoolean getDirectories,
                                KolmFSSpec* items, int16_t reqItemCount, int16_t* actItemCount,
                                int16_t* itemIndex);
KOLM_EXPORT int16_t GetFileSize(int16_t vRefNum, int32_t dirID, const unsigned char* fileName,
                                uint32_t* dataSize, uint32_t* rsrcSize);
KOLM_EXPORT int16_t FSpGetFileSize(const KolmFSSpec* spec, uint32_t* dataSize, uint32_t* rsrcSize);

/* ---- File copy ---- */

KOLM_EXPORT int16_t FileCopy(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                             int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstPathname,
                             const unsigned char* copyName, void* copyBufferPtr,
                             int32_t copyBufferSize, KolmBoolean preflight);
KOLM_EXPORT int16_t FSpFileCopy(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                const unsigned char* copyName, void* copyBufferPtr,
                                int32_t copyBufferSize, KolmBoolean preflight);
KOLM_EXPORT int16_t CopyFork(int16_t srcRefNum, int16_t dstRefNum, void* copyBufferPtr,
                             int32_t copyBufferSize);
KOLM_EXPORT int16_t CopyFileMgrAttributes(int16_t srcVRefNum, int32_t srcDirID,
                                          const unsigned char* srcName, int16_t dstVRefNum,
                                          int32_t dstDirID, const unsigned char* dstName,
                                          KolmBoolean copyLockBit);
KOLM_EXPORT int16_t FSpCopyFileMgrAttributes(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                             KolmBoolean copyLockBit);

/* ---- Desktop database ---- */

/* Without a desktop database: kFSParameterError (dtRefNum and newDatabase are not written). */
KOLM_EXPORT int16_t DTOpen(const unsigned char* volName, int16_t vRefNum, int16_t* dtRefNum,
                           KolmBoolean* newDatabase);
/* The application of that creator: with searchCatalog, the first file of type 'APPL' and that
   creator a catalog search of the volume finds; kFSItemNotFound when there is none. */
KOLM_EXPORT int16_t DTXGetAPPL(const unsigned char* volName, int16_t vRefNum,
                               KolmFourCharCode creator, KolmBoolean searchCatalog,
                               int16_t* applVRefNum, int32_t* applParID, unsigned char* applName);
KOLM_EXPORT int16_t DTGetAPPL(const unsigned char* volName, int16_t vRefNum, KolmFourCharCode creator,
                              int16_t* applVRefNum, int32_t* applParID, unsigned char* applName);
KOLM_EXPORT int16_t FSpDTXGetAPPL(const unsigned char* volName, int16_t vRefNum,
                                  KolmFourCharCode creator, KolmBoolean searchCatalog,
                                  KolmFSSpec* spec);
KOLM_EXPORT int16_t FSpDTGetAPPL(const unsigned char* volName, int16_t vRefNum,
                                 KolmFourCharCode creator, KolmFSSpec* spec);
/* iconHandle is set to NULL; no icon is ever found (kFSItemNotFound). */
KOLM_EXPORT int16_t DTGetIcon(const unsigned char* volName, int16_t vRefNum, int16_t iconType,
                              KolmFourCharCode fileCreator, KolmFourCharCode fileType,
                              KmemHandle* iconHandle);
/* Nowhere to store a comment: DTOpen's result. */
KOLM_EXPORT int16_t DTSetComment(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                 const unsigned char* comment);
KOLM_EXPORT int16_t FSpDTSetComment(const KolmFSSpec* spec, const unsigned char* comment);
/* comment (room for 256 bytes) receives the object's comment, always empty here. */
KOLM_EXPORT int16_t DTGetComment(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                 unsigned char* comment);
KOLM_EXPORT int16_t FSpDTGetComment(const KolmFSSpec* spec, unsigned char* comment);
/* An empty comment is not copied (0, nothing written). */
KOLM_EXPORT int16_t DTCopyComment(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                                  int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstName);
KOLM_EXPORT int16_t FSpDTCopyComment(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec);

/* ---- Catalog search ---- */

/* Search bits: an item matches when every selected test passes (kFSSearchNegate inverts that). */
enum {
  kFSSearchPartialName = 0x0001,   /* the name contains searchInfo1's name, ignoring case */
  kFSSearchFullName = 0x0002,      /* the name equals it, ignoring case */
  kFSSearchAttributes = 0x0004,    /* (attributes XOR info1's) AND info2's = 0 */
  kFSSearchDisplayInfo = 0x0008,   /* the 16 bytes as four words, masked the same way */
  kFSSearchItemCount = 0x0010,     /* a directory's number of items, between the bounds */
  kFSSearchDataLength = 0x0020,    /* the other tests: the value between info1's and info2's */
  kFSSearchDataPhysicalLength = 0x0040,
  kFSSearchResourceLength = 0x0080,
  kFSSearchResourcePhysicalLength = 0x0100,
  kFSSearchCreateDate = 0x0200,
  kFSSearchModifyDate = 0x0400,
  kFSSearchBackupDate = 0x0800,
  kFSSearchExtendedInfo = 0x1000,
  kFSSearchParentID = 0x2000,
  kFSSearchNegate = 0x4000
};

/* Values and lower bounds (searchInfo1), or masks and upper bounds (searchInfo2). */
typedef struct KolmSearchInfo {
  const unsigned char* name; /* searchInfo1 only: the name searched for, 1 to 63 bytes */
  uint8_t attributes;        /* kFSLockedAttribute, kFSDirectoryAttribute */
  uint8_t displayInfo[16];
  uint8_t extendedInfo[16];
  uint16_t itemCount;
  int32_t parID;
  uint32_t dataLength;
  uint32_t dataPhysicalLength;
  uint32_t resourceLength;
  uint32_t resourcePhysicalLength;
  uint32_t createDate;
  uint32_t modifyDate;
  uint32_t backupDate;
} KolmSearchInfo;

/* Where a search stopped: the volume's identity (0 starts a new search) and the depth of the
   process-wide directory stack. One resumable search at a time per process. */
typedef struct KolmCatPosition {
  uint32_t volumeID;
  uint16_t depth;
  uint8_t reserved[10];
} KolmCatPosition;

typedef struct KolmCatSearchRequest {
  const unsigned char* volName; /* or NULL: the volume vRefNum */
  int16_t vRefNum;
  KolmFSSpec* matches;     /* room for reqMatchCount records */
  int32_t reqMatchCount;
  int32_t actMatchCount;   /* set by the search */
  uint32_t searchBits;
  KolmSearchInfo* searchInfo1;
  KolmSearchInfo* searchInfo2;
  int32_t searchTime;      /* 0: no time-out; above 0 milliseconds; below 0 minus microseconds */
  KolmCatPosition catPosition;
  void* optBuffer;
  int32_t optBufSize;
} KolmCatSearchRequest;

/* 0: stopped early (time-out or enough matches; call again with the same request to go on),
   kFSEndOfFile: the whole volume searched, kFSCatalogChanged: a directory on the saved path
   changed since the position was saved. */
KOLM_EXPORT int16_t PBCatSearchSyncCompat(KolmCatSearchRequest* request);
/* Files whose name equals fileName, or with partial contains it, ignoring case. newSearch false
   goes on from where the last call on the same volume stopped. */
KOLM_EXPORT int16_t NameFileSearch(const unsigned char* volName, int16_t vRefNum,
                                   const unsigned char* fileName, KolmFSSpec* matches,
                                   int32_t reqMatchCount, int32_t* actMatchCount,
                                   KolmBoolean newSearch, KolmBoolean partial);
/* Files of that creator and type (0 = any), from the sidecars. */
KOLM_EXPORT int16_t CreatorTypeFileSearch(const unsigned char* volName, int16_t vRefNum,
                                          KolmFourCharCode creator, KolmFourCharCode fileType,
                                          KolmFSSpec* matches, int32_t reqMatchCount,
                                          int32_t* actMatchCount, KolmBoolean newSearch);

/* ---- Directory trees ---- */

/* The operations a copy error is reported for. */
enum { copyOpReadItem = 1, copyOpDirAttributes = 4, copyOpCreateDir = 5, copyOpCopyFile = 6 };

/* Told of each failure of a directory copy: true stops the copy, false goes on. */
typedef KolmBoolean (*CopyErrorCallback)(int16_t error, int16_t failedOperation,
                                         int16_t srcVRefNum, int32_t srcDirID,
                                         const unsigned char* srcName, int16_t dstVRefNum,
                                         int32_t dstDirID, const unsigned char* dstName);
/* An item's catalog information and name: true copies it. */
typedef KolmBoolean (*CopyFilterCallback)(const KolmCatalogInfo* cpbPtr, const unsigned char* name);
/* Called for each item; setting *quitFlag ends the iteration. */
typedef void (*IterateFilterCallback)(const KolmCatalogInfo* cpbPtr, const unsigned char* name,
                                      KolmBoolean* quitFlag, void* yourDataPtr);

/* Copies the source directory with its contents into the destination directory, as copyName
   (NULL: the source's name). A destination of directory 1 with no name (a volume) is
   kFSNotImplemented: a volume cannot be renamed here. copyBuffer NULL: the routine's own. */
KOLM_EXPORT int16_t FilteredDirectoryCopy(int16_t srcVRefNum, int32_t srcDirID,
                                          const unsigned char* srcName, int16_t dstVRefNum,
                                          int32_t dstDirID, const unsigned char* dstName,
                                          const unsigned char* copyName, void* copyBufferPtr,
                                          int32_t copyBufferSize, KolmBoolean preflight,
                                          CopyErrorCallback copyErrHandler,
                                          CopyFilterCallback copyFilterProc);
KOLM_EXPORT int16_t DirectoryCopy(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                                  int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstName,
                                  const unsigned char* copyName, void* copyBufferPtr,
                                  int32_t copyBufferSize, KolmBoolean preflight,
                                  CopyErrorCallback copyErrHandler);
KOLM_EXPORT int16_t FSpFilteredDirectoryCopy(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                             const unsigned char* copyName, void* copyBufferPtr,
                                             int32_t copyBufferSize, KolmBoolean preflight,
                                             CopyErrorCallback copyErrHandler,
                                             CopyFilterCallback copyFilterProc);
KOLM_EXPORT int16_t FSpDirectoryCopy(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                     const unsigned char* copyName, void* copyBufferPtr,
                                     int32_t copyBufferSize, KolmBoolean preflight,
                                     CopyErrorCallback copyErrHandler);
/* maxLevels 1 visits the directory's own items, 2 those of its subdirectories too, 0 all. */
KOLM_EXPORT int16_t IterateDirectory(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                                     uint16_t maxLevels, IterateFilterCallback iterateFilter,
                                     void* yourDataPtr);
KOLM_EXPORT int16_t FSpIterateDirectory(const KolmFSSpec* spec, uint16_t maxLevels,
                                        IterateFilterCallback iterateFilter, void* yourDataPtr);
/* Locked items are unlocked and deleted. */
KOLM_EXPORT int16_t DeleteDirectoryContents(int16_t vRefNum, int32_t dirID, const unsigned char* name);
KOLM_EXPORT int16_t DeleteDirectory(int16_t vRefNum, int32_t dirID, const unsigned char* name);
/* Moves an object into another directory of its volume under copyName (NULL: its own name). */
KOLM_EXPORT int16_t HMoveRenameCompat(int16_t vRefNum, int32_t srcDirID, const unsigned char* srcName,
                                      int32_t dstDirID, const unsigned char* dstpathName,
                                      const unsigned char* copyName);
KOLM_EXPORT int16_t FSpMoveRenameCompat(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                        const unsigned char* copyName);

/* Copies a whole font file (both forks, type and creator) into the process's private temporary
   folder under its own name, replacing an earlier copy there, and returns the copy's record. A
   framework call: failures go to the status block (-2 no memory, -3 the copy failed, -90 no
   temporary folder). */
KOLM_EXPORT int16_t KolmMakeTempFontFile(KolmFSSpec* copy, const KolmFSSpec* source,
                                         void* copyBuffer, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
