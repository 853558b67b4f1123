// Resource forks on Linux: the double-file sidecar "._NAME" beside a file (its file type, creator
// and resource fork), the reader and writer of resource maps, and open resource files with
// reference numbers and a current file. A .dfont file's data fork is itself a resource map.
#ifndef KOLM_PLATFORM_RESOURCE_FORK_H
#define KOLM_PLATFORM_RESOURCE_FORK_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SafeFiles.h"

namespace kolm::platform {

enum class ForkStatus {
  kOk,
  kNoFile,       // the file itself does not exist
  kNoFork,       // the file has no resource fork (no sidecar, no fork entry, or an empty fork)
  kMalformed,    // a sidecar or resource map whose offsets or lengths do not fit
  kAlreadyOpen,  // the fork is already open for writing in this process
  kPermission,   // writing is forbidden (read-only file, folder or volume)
  kIoError,
  kNotFound,     // no such resource
  kTooLarge,     // the map cannot hold this much (24-bit data offsets, 16-bit map offsets)
  kReadOnly,     // a change to a file opened read-only
  kOutOfRange,   // a partial read or write outside the resource's bytes
  kExists,       // a resource fork, or a resource of that type and ID, exists already
  kBusy,         // another writer (in any process) has the file open for writing
  kChanged       // the file or its sidecar was replaced or changed since the open; nothing written
};

// ---- The double-file sidecar ----

// "dir/._name" for "dir/name".
std::string SidecarPath(const std::string& path);

struct FileTypeCreator {
  uint32_t type = 0;
  uint32_t creator = 0;
};

// A file without a sidecar, or a sidecar without a file-info entry, has type and creator 0.
ForkStatus ReadFileTypeCreator(const std::string& path, FileTypeCreator& info);
// Creates or rewrites the sidecar (beside, then renamed); other entries are kept.
ForkStatus WriteFileTypeCreator(const std::string& path, const FileTypeCreator& info);

// The whole resource fork as bytes; kNoFork when there is none. Of the sidecar only its header,
// its entry table and the fork are read.
ForkStatus ReadResourceForkBytes(const std::string& path, std::vector<uint8_t>& bytes);
enum class ForkPlace { kSidecar, kDataFork };
// The resource fork (in the sidecar, or the file's data fork as a .dfont's) read only as far as
// its header says its data and its map reach, the header checked against the fork's size first:
// kMalformed, with nothing more read, when they lie outside it; kNoFork for an empty fork.
ForkStatus ReadResourceMapBytes(const std::string& path, ForkPlace place,
                                std::vector<uint8_t>& bytes);
// Replaces the resource fork in the sidecar (made when missing); the file-info entry is kept.
// With expected, only if the sidecar is still in that state (kIoError, errno ESTALE, else).
ForkStatus WriteResourceForkBytes(const std::string& path, const uint8_t* bytes, size_t size,
                                  const FileState* expected = nullptr);

// The whole 32-byte file-info entry (type and creator, display flags, location, then the
// extended display information); zeros when there is none. Writing keeps the other entries.
constexpr size_t kFileInfoEntrySize = 32;
ForkStatus ReadFileInfoEntry(const std::string& path, uint8_t (&info)[kFileInfoEntrySize]);
ForkStatus WriteFileInfoEntry(const std::string& path, const uint8_t (&info)[kFileInfoEntrySize]);

// Says on standard error that the sidecar of path (empty, too short or not in the double-file
// format) is ignored and left as it is.
void WarnIgnoredSidecar(const std::string& path);

// Removes the file and its sidecar; a missing sidecar is no error.
ForkStatus RemoveFileAndSidecar(const std::string& path);

// ---- Resource maps ----

constexpr uint8_t kResourceChangedAttribute = 0x02;

struct Resource {
  uint32_t type = 0;
  int16_t id = 0;
  uint8_t attributes = 0;
  bool hasName = false;
  std::string name;  // the bytes of the name (at most 255)
  std::vector<uint8_t> data;
};

struct ResourceMap {
  uint16_t attributes = 0;
  // Grouped by type in the map's type order, references in their list order.
  std::vector<std::unique_ptr<Resource>> resources;
};

ForkStatus ParseResourceMap(const uint8_t* fork, size_t size, ResourceMap& map);
ForkStatus BuildResourceFork(const ResourceMap& map, std::vector<uint8_t>& fork);

// ---- Open resource files ----

// kDataFork for names ending in ".dfont" (any case), else kSidecar.
ForkPlace DefaultForkPlace(const std::string& path);

enum class ResourcePermission {
  kRead,
  kReadWrite,
  // kReadWrite for a caller that holds no lock of its own on the file, as a save of the framework
  // does: the file is opened bound and locked before its fork is read (a second writer, in any
  // process, is refused with kBusy), and a write replaces only the file or sidecar that was read,
  // unchanged since (kChanged else). The lock ends with Close.
  kReadWriteLocked
};

// A resource fork held in memory while open; changes reach the disk only through Update or
// Close, always as a complete new fork written beside the old one and renamed over it.
class ResourceFile {
 public:
  // Opens the fork and registers it under a new positive reference number. The current
  // resource file is not changed.
  static ForkStatus Open(const std::string& path, ForkPlace place, ResourcePermission permission,
                         int16_t& refNum);
  // Gives path an empty resource map (making an empty data fork when the file is missing);
  // kExists when it has a resource fork already.
  static ForkStatus CreateEmpty(const std::string& path, ForkPlace place);
  static ResourceFile* Find(int16_t refNum);
  // Writes pending changes (unless write is false) and forgets the file, also when the write
  // fails.
  static ForkStatus Close(int16_t refNum, bool write = true);

  int16_t refNum() const { return refNum_; }
  const std::string& path() const { return path_; }
  ForkPlace place() const { return place_; }
  bool writable() const { return writable_; }
  bool changed() const { return changed_; }

  size_t CountTypes() const;
  uint32_t TypeAt(size_t index) const;  // 1-based; 0 when out of range
  size_t Count(uint32_t type) const;
  Resource* GetIndexed(uint32_t type, size_t index);  // 1-based
  Resource* Get(uint32_t type, int16_t id);
  Resource* GetNamed(uint32_t type, std::string_view name);

  ForkStatus ReadPartial(const Resource& resource, size_t offset, void* out, size_t count) const;
  // The bytes must lie inside the resource; SetSize first to grow it.
  ForkStatus WritePartial(Resource& resource, size_t offset, const void* in, size_t count);
  ForkStatus SetSize(Resource& resource, size_t size);
  ForkStatus SetData(Resource& resource, std::vector<uint8_t> data);
  ForkStatus SetAttributes(Resource& resource, uint8_t attributes);
  // Adds a resource (name may be null for none); out receives it. kExists for a duplicate ID.
  ForkStatus Add(uint32_t type, int16_t id, const std::string* name, std::vector<uint8_t> data,
                 Resource** out = nullptr);
  ForkStatus Remove(Resource* resource);

  // Writes the fork when anything changed; kChanged, with nothing written, when the sidecar (or,
  // opened locked, the file) is no longer the one read.
  ForkStatus Update();

  ResourceFile(const ResourceFile&) = delete;
  ResourceFile& operator=(const ResourceFile&) = delete;
  ~ResourceFile();

 private:
  ResourceFile() = default;
  ForkStatus CheckWritable() const;
  void MarkChanged(Resource& resource);

  std::string path_;
  ForkPlace place_ = ForkPlace::kSidecar;
  bool writable_ = false;
  bool changed_ = false;
  int16_t refNum_ = 0;
  ResourceMap map_;
  FileState sidecar_;  // the sidecar as it was read, which a write may replace
  int bound_ = -1;     // the file, opened bound and locked (kReadWriteLocked)
};

// The current resource file (0 when none) and the call that changes it; UseResourceFile returns
// the file that was current before.
int16_t CurrentResourceFile();
int16_t UseResourceFile(int16_t refNum);

}  // namespace kolm::platform

#endif
