// Internal: how the file-system utility routines meet Linux. Volumes and directory IDs through one
// process-wide table, names resolved to paths, catalog information read from stat and the
// sidecar, open forks with reference numbers, and the one table from system errors to codes.
#ifndef GLYPHORA_FILE_SYSTEM_INTERNAL_H
#define GLYPHORA_FILE_SYSTEM_INTERNAL_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KolmFileUtilities.h"

namespace kolm::fs {

constexpr int32_t kRootParentID = 1;
constexpr int32_t kRootDirID = 2;

// The one table from errno values to result codes.
int16_t CodeFromErrno(int error);

// Length-prefixed names.
std::string NameText(const unsigned char* name);
void SetName(unsigned char* out, std::string_view text);  // cut to 255 bytes
bool SetSpecPath(KolmFSSpec* spec, const std::string& path);

// A name that stands for one item of a directory: not empty, no "/", not "." or "..".
bool IsItemName(const std::string& name);

// "dir/name" with one slash; "/" + name at the root.
std::string JoinPath(const std::string& dir, const std::string& name);
std::string ParentPath(const std::string& path);
std::string LastComponent(const std::string& path);

// ---- Volumes and directory IDs ----

struct Volume {
  dev_t device = 0;
  std::string root;  // the mount point, no trailing slash except "/"
  int16_t vRefNum = 0;
};

// The volume of an existing path (registered on first sight); null when the path cannot be read.
const Volume* VolumeOfPath(const std::string& path, int16_t* code = nullptr);
// vRefNum 0 is the volume of the working directory; kFSNoSuchVolume when unknown.
int16_t FindVolume(int16_t vRefNum, const Volume*& volume);
// The mounted file systems, one per device, in the system's mount order.
std::vector<const Volume*> MountedVolumes();

// The ID of an existing directory (2 for its volume's root).
int32_t DirectoryID(const std::string& path, const Volume& volume, ino_t inode);
// The path of a directory: dirID 0 is the volume's root (the working directory when vRefNum is
// 0 too), 2 the root, any other a directory seen before and still in place.
int16_t DirectoryPath(int16_t vRefNum, int32_t dirID, std::string& path);

// The object (vRefNum, dirID, name) names: an absolute name stands alone, an empty one is the
// directory itself. The path's directory part is canonical; the last component is kept (a link
// stays a link). kFSDirectoryNotFound when the directory part does not exist.
int16_t ResolveObject(int16_t vRefNum, int32_t dirID, const unsigned char* name, std::string& path);
// The same for a record's path.
int16_t CanonicalObjectPath(const std::string& in, std::string& out);
// The canonical path of a record.
int16_t SpecPath(const KolmFSSpec* spec, std::string& path);
// The volume a pathname names when it is absolute (the one holding its deepest existing part),
// else the volume vRefNum.
int16_t VolumeFor(const unsigned char* pathname, int16_t vRefNum, const Volume*& volume);
// The (vRefNum, parent ID, name) of a record: a volume's root is (vRefNum, 1, its mount point).
struct SpecLocation {
  int16_t vRefNum = 0;
  int32_t parID = 0;
  KolmStr255 name = {};
};
int16_t SpecParts(const KolmFSSpec* spec, SpecLocation& location);
// Both records' parts, for the routines that take a source and a destination.
int16_t SpecPairParts(const KolmFSSpec* source, const KolmFSSpec* destination, SpecLocation& from,
                      SpecLocation& to);
// The same, refused with kFSDifferentVolumes when the two lie on different volumes.
int16_t SpecPairOnOneVolume(const KolmFSSpec* source, const KolmFSSpec* destination,
                            SpecLocation& from, SpecLocation& to);

// Display information between its stored bytes and the interface's records.
void DecodeFileDisplayInfo(const uint8_t* bytes, KolmFileDisplayInfo& info);
void EncodeFileDisplayInfo(const KolmFileDisplayInfo& info, uint8_t* bytes);
void DecodeDirDisplayInfo(const uint8_t* bytes, KolmDirDisplayInfo& info);
void EncodeDirDisplayInfo(const KolmDirDisplayInfo& info, uint8_t* bytes);

// The volume's free and total bytes, file-system type and locks.
int16_t FillVolumeInfo(const Volume& volume, KolmVolumeInfo* info);
// kFSHardwareLocked or kFSVolumeLocked for a locked volume, else 0.
int16_t VolumeLockCode(const KolmVolumeInfo& info);

// ---- Catalog information ----

// Reads an object (following a link to its target unless asLeaf, which reads a link as a file).
int16_t ReadCatalog(const std::string& path, KolmCatalogInfo& info, bool asLeaf = false);
// Writes what the catalog holds that can change here: display and extended display
// information (into the sidecar, which is made only when they are not all zero) and the
// modification date. The lock is separate.
int16_t WriteCatalog(const std::string& path, const KolmCatalogInfo& info);
int16_t SetLock(const std::string& path, bool locked);
bool IsLocked(mode_t mode);

// Seconds since 1904 for a Unix time and the other way.
uint32_t DateFromUnix(int64_t seconds);
int64_t UnixFromDate(uint32_t date);
uint32_t CurrentDate();

// Catalog display information as the records of the interface.
uint16_t DisplayFlags(const KolmCatalogInfo& info);
void SetDisplayFlags(KolmCatalogInfo& info, uint16_t flags);

// ---- Open forks ----

enum class ForkKind { kData, kResource };

// permission: kFSCurrentPermission (whatever the file allows) to kFSSharedReadWritePermission.
int16_t OpenFork(const std::string& path, ForkKind kind, int permission, int16_t& refNum);
// Writes what was written to the fork (unless write is false) and ends its use.
int16_t CloseFork(int16_t refNum, bool write = true);
int16_t FlushFork(int16_t refNum);
int16_t GetForkLength(int16_t refNum, uint64_t& length);
int16_t SetForkLength(int16_t refNum, uint64_t length);
int16_t GetForkMark(int16_t refNum, uint64_t& mark);
int16_t SetForkMark(int16_t refNum, uint64_t mark);
// At the mark; count receives the bytes moved. A read that meets the end gives kFSEndOfFile.
int16_t ReadFork(int16_t refNum, uint32_t& count, void* buffer);
int16_t WriteFork(int16_t refNum, uint32_t& count, const void* buffer);
int16_t ForkPath(int16_t refNum, std::string& path);

// Every fork the file-system routines write reaches the disk through this one call (a complete
// new fork written beside the old and renamed over it).
int16_t StoreForkContents(const std::string& path, ForkKind kind, const std::vector<uint8_t>& bytes);

// The names in a directory, sorted, without "." and ".." and without the sidecars of the other
// items.
int16_t ListDirectory(const std::string& path, std::vector<std::string>& names);

// Makes a new empty file; kFSDuplicateName when the name is taken.
int16_t CreateEmptyFile(const std::string& path);
// Removes a file with its sidecar, or an empty directory with its sidecar.
int16_t RemoveObject(const std::string& path);
// Renames an object with its sidecar; never replaces an existing one.
int16_t MoveObject(const std::string& from, const std::string& to);

// The number of bytes the fork copy moves per read with a buffer of this size.
uint32_t CopyChunkSize(uint32_t bufferSize);

// The buffer of a copy: the caller's, or one of the routine's own (16384 bytes, else 512),
// freed with the object.
class CopyBuffer {
 public:
  // kFSNoMemory when no buffer of its own can be had.
  int16_t Take(void* given, int32_t givenSize);
  void* data() const { return data_; }
  int32_t size() const { return size_; }
  CopyBuffer() = default;
  CopyBuffer(const CopyBuffer&) = delete;
  CopyBuffer& operator=(const CopyBuffer&) = delete;
  ~CopyBuffer();

 private:
  void* data_ = nullptr;
  int32_t size_ = 0;
  bool own_ = false;
};

// The 512-byte blocks a file's two forks take on a volume of that allocation block size, in
// whole allocation blocks.
uint64_t FileBlocksNeeded(const KolmCatalogInfo& info, uint32_t allocationBlockSize);

// ---- Tree walks ----

// An item of a directory as it stands there: a symbolic link is an item of its own (read as a
// file), never what it points to.
struct TreeItem {
  std::string path;
  std::string name;
  struct stat st = {};
  KolmCatalogInfo info = {};
};
// kFSFileNotFound when the item is gone since the listing.
int16_t ReadTreeItem(const std::string& directory, const std::string& name, TreeItem& item);
// A walk goes down into real directories of its own file system only.
bool WalkDescends(const TreeItem& item, dev_t device);

// The move and rename of an object through a private folder beside it, for volumes that cannot
// do both in one call: moved into the folder, renamed there, moved on; on a failure it goes
// back where it was under its old name, and the folder is always removed.
int16_t MoveRenameThroughFolder(int16_t vRefNum, int32_t srcDirID, const unsigned char* srcName,
                                int32_t dstDirID, const unsigned char* dstpathName,
                                const unsigned char* copyName);

}  // namespace kolm::fs

#endif
