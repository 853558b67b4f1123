// Resource forks: the double-file sidecar, the resource-map reader and writer, and the table of
// open resource files.
#include "ResourceFork.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include "KolmReader.h"
#include "PlatformFiles.h"
#include "PlatformPaths.h"
#include "SafeFiles.h"

namespace kolm::platform {
namespace {

// The double-file format: magic, version, 16 filler bytes, an entry count, then entries of
// (ID, offset, length) that locate each part in the file.
constexpr uint32_t kDoubleFileMagic = 0x00051607;
constexpr uint32_t kDoubleFileVersion = 0x00020000;
constexpr uint32_t kDoubleFileOldVersion = 0x00010000;
constexpr uint32_t kEntryResourceFork = 2;
constexpr uint32_t kEntryFileInfo = 9;
// 4 bytes of magic, 4 of version, 16 of filler and 2 of count make 26; an entry is three 32-bit
// numbers, 12 bytes, so entry i starts at 26 + 12 * i.
constexpr size_t kDoubleFileHeaderSize = 26;
constexpr size_t kDoubleFileEntrySize = 12;

// Both formats store numbers highest byte first: 0x1234 is appended as 0x12, 0x34.
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Follows links and accepts any kind of file, a folder included; a dangling link, or a path that
// cannot be searched, counts as missing.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// A regular file opened for reading, without waiting (a FIFO's open would wait for a writer; it
// is then refused as no regular file), and its size.
class InputFile {
 public:
  // Members are initialized in the order they are declared, so error_ must stay declared behind
  // fd_: it takes errno straight after the open. Its value means something only when fd_ is
  // negative.
  explicit InputFile(const std::string& path)
      : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)), error_(errno) {}
  ~InputFile() {
    if (fd_ >= 0) close(fd_);
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // kNoFile when the open found no file.
  ForkStatus Open(uint64_t& size) const {
    if (fd_ < 0) {
      errno = error_;
      return error_ == ENOENT ? ForkStatus::kNoFile : ForkStatus::kIoError;
    }
    return SizeOf(fd_, size);
  }
  int fd() const { return fd_; }

  // Static, so that ResourceFile::Open can put the same questions to a bound descriptor that no
  // InputFile owns.
  static ForkStatus SizeOf(int fd, uint64_t& size) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ForkStatus::kIoError;
    size = uint64_t(st.st_size);
    return ForkStatus::kOk;
  }

 private:
  int fd_;
  int error_;
};

// After a failure bytes still holds count bytes, so callers must go by the status and not by the
// size. A count of 0 succeeds without a read.
ForkStatus ReadAt(int fd, uint64_t offset, size_t count, std::vector<uint8_t>& bytes) {
  bytes.assign(count, 0);
  return PReadExact(fd, bytes.data(), count, offset) ? ForkStatus::kOk : ForkStatus::kIoError;
}

// A resource fork: a 16-byte header, room the old system reserved, then data and map.
constexpr size_t kForkHeaderSize = 16;
// Where BuildResourceFork puts the data; the readers take the offset from the header instead and
// accept other places.
constexpr uint32_t kResourceDataStart = 256;
// A 16-byte copy of the fork header, 4 bytes for the next map, 2 for a file reference, then 2 each
// for the attributes (at 22), the type list offset (at 24) and the name list offset (at 26).
constexpr size_t kMapHeaderSize = 28;
// Four bytes of type, two of resource count less one, two of offset to its references.
constexpr size_t kTypeEntrySize = 8;
// Two bytes of ID, two of name offset, one of attributes, three of data offset and four that the
// parser does not read.
constexpr size_t kReferenceSize = 12;
// Stands in a reference in place of a name offset, so no real name may start at this offset.
constexpr uint16_t kNoName = 0xFFFF;
constexpr uint16_t kMapChangedAttribute = 0x20;

// The resource fork of `length` bytes at offset in fd, read only as far as its header says its
// data and its map reach; the header is checked against the length before anything more is read
// (kMalformed when the data or the map would lie outside the fork, or the map cannot hold its
// own header), so that a fork of junk costs one small read whatever its size.
ForkStatus ReadMappedFork(int fd, uint64_t offset, uint64_t length, std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (length == 0) return ForkStatus::kNoFork;
  uint8_t header[kForkHeaderSize];
  if (length < kForkHeaderSize) return ForkStatus::kMalformed;
  if (!PReadExact(fd, header, sizeof header, offset)) return ForkStatus::kIoError;
  // The header holds the data offset, map offset, data length and map length in that order. The
  // sums are made in 64 bits, since two 32-bit values near the top would wrap to a small end and
  // pass the check.
  const uint64_t dataEnd = uint64_t(LoadU32(header)) + LoadU32(header + 8);
  const uint64_t mapEnd = uint64_t(LoadU32(header + 4)) + LoadU32(header + 12);
  if (dataEnd > length || mapEnd > length || LoadU32(header + 12) < kMapHeaderSize)
    return ForkStatus::kMalformed;
  // With data at 256 for 100 bytes and the map at 356 for 50, 406 bytes are read even if the fork
  // is 1000 long. The bytes still start at the fork's first, so the header's offsets hold within
  // them.
  return ReadAt(fd, offset, size_t(std::max(dataEnd, mapEnd)), bytes);
}

ForkStatus FromSafeStatus(SafeStatus status) {
  switch (status) {
    case SafeStatus::kOk: return ForkStatus::kOk;
    case SafeStatus::kNoFile: return ForkStatus::kNoFile;
    case SafeStatus::kPermission: return ForkStatus::kPermission;
    case SafeStatus::kBusy: return ForkStatus::kBusy;
    case SafeStatus::kChanged: return ForkStatus::kChanged;
    default: return ForkStatus::kIoError;
  }
}

// One part of the file. The offset is where the part was read from until SerializeSidecar sets it
// to where the part will be written.
struct SidecarEntry {
  uint32_t id = 0;
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
  bool keepPlace = true;  // false once the entry's size changed or it is new
};

struct Sidecar {
  uint32_t version = kDoubleFileVersion;
  uint8_t filler[16] = {};
  std::vector<SidecarEntry> entries;

  // The first entry with the ID wins. The pointer leads into entries, so adding an entry makes it
  // invalid.
  SidecarEntry* Find(uint32_t id) {
    for (auto& e : entries)
      if (e.id == id) return &e;
    return nullptr;
  }
};

// What a read of a sidecar loads: every entry (to write the sidecar again), the file-info entry,
// the resource fork as it stands, or the resource fork as far as its map reaches.
enum class SidecarPart { kAll, kFileInfo, kFork, kMappedFork };

// The sidecar of fd: its header and entry table first, each entry checked against the file's
// size, then the bytes of the entries the part asks for (and only those).
ForkStatus ReadSidecar(int fd, uint64_t size, SidecarPart part, Sidecar& sidecar) {
  uint8_t header[kDoubleFileHeaderSize];
  if (size < sizeof header) return ForkStatus::kMalformed;
  if (!PReadExact(fd, header, sizeof header, 0)) return ForkStatus::kIoError;
  const uint32_t magic = LoadU32(header), version = LoadU32(header + 4);
  if (magic != kDoubleFileMagic ||
      (version != kDoubleFileVersion && version != kDoubleFileOldVersion))
    return ForkStatus::kMalformed;
  const size_t count = LoadU16(header + 24);
  // Checked before the table is allocated and read, so a count larger than the file can hold is
  // refused early.
  if (kDoubleFileHeaderSize + kDoubleFileEntrySize * count > size) return ForkStatus::kMalformed;
  std::vector<uint8_t> table;
  if (ReadAt(fd, kDoubleFileHeaderSize, kDoubleFileEntrySize * count, table) != ForkStatus::kOk)
    return ForkStatus::kIoError;
  // A sidecar of the older version is accepted, but is written again with the current version
  // number.
  sidecar.version = kDoubleFileVersion;
  std::memcpy(sidecar.filler, header + 8, sizeof sidecar.filler);
  sidecar.entries.clear();
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* at = table.data() + kDoubleFileEntrySize * i;
    SidecarEntry e;
    e.id = LoadU32(at);
    e.offset = LoadU32(at + 4);
    const uint32_t length = LoadU32(at + 8);
    // Applies to entries that are not wanted too: a single entry reaching past the end of the file
    // makes the whole sidecar malformed. The sum is made in 64 bits so that it cannot wrap.
    if (uint64_t(e.offset) + length > size) return ForkStatus::kMalformed;
    const bool wanted = part == SidecarPart::kAll ||
                        (part == SidecarPart::kFileInfo ? e.id == kEntryFileInfo
                                                        : e.id == kEntryResourceFork);
    if (!wanted) continue;
    ForkStatus status = part == SidecarPart::kMappedFork
                            ? ReadMappedFork(fd, e.offset, length, e.bytes)
                            : ReadAt(fd, e.offset, length, e.bytes);
    // An empty resource fork entry also leaves here when the mapped fork is asked for, as kNoFork.
    if (status != ForkStatus::kOk) return status;
    sidecar.entries.push_back(std::move(e));
  }
  return ForkStatus::kOk;
}

// Entries that kept their size stay where they were (other software may point into them, as
// macOS does into its extended-attribute block); changed and new entries go behind them.
ForkStatus SerializeSidecar(Sidecar& sidecar, std::vector<uint8_t>& out) {
  // Only the bytes are laid out in this order; the entry table further down keeps the order of
  // sidecar.entries.
  std::vector<SidecarEntry*> order;
  for (auto& e : sidecar.entries) order.push_back(&e);
  // Kept entries come first, by their old offset. Two changed entries compare as equal, so the
  // stable sort leaves them in table order.
  std::stable_sort(order.begin(), order.end(), [](const SidecarEntry* a, const SidecarEntry* b) {
    if (a->keepPlace != b->keepPlace) return a->keepPlace;
    return a->keepPlace && a->offset < b->offset;
  });
  uint64_t cursor = kDoubleFileHeaderSize + kDoubleFileEntrySize * order.size();
  for (SidecarEntry* e : order) {
    // With two entries the table ends at 26 + 24 = 50. A kept entry at 82 of 32 bytes stays there
    // and moves the cursor to 114, where a changed one goes. If a third entry makes the table end
    // at 62, a kept entry that lay at 50 moves to 62, since the table now covers its place.
    uint64_t place = (e->keepPlace && e->offset >= cursor) ? e->offset : cursor;
    if (place + e->bytes.size() > UINT32_MAX) return ForkStatus::kTooLarge;
    e->offset = uint32_t(place);
    cursor = place + e->bytes.size();
  }
  // Zeros fill the gaps left between parts that kept their places.
  out.assign(size_t(cursor), 0);
  StoreU32(&out[0], kDoubleFileMagic);
  StoreU32(&out[4], sidecar.version);
  std::memcpy(&out[8], sidecar.filler, sizeof sidecar.filler);
  StoreU16(&out[24], uint16_t(sidecar.entries.size()));
  size_t at = kDoubleFileHeaderSize;
  for (const auto& e : sidecar.entries) {
    StoreU32(&out[at], e.id);
    StoreU32(&out[at + 4], e.offset);
    StoreU32(&out[at + 8], uint32_t(e.bytes.size()));
    at += kDoubleFileEntrySize;
    // An empty entry at the end has an offset equal to the size of out, which must not be indexed.
    if (!e.bytes.empty()) std::memcpy(&out[e.offset], e.bytes.data(), e.bytes.size());
  }
  return ForkStatus::kOk;
}

// The sidecar of an existing file (empty when it has none), as far as the part asks; kNoFile
// when the file is missing. Only a sidecar loaded whole (kAll) may be stored again.
ForkStatus LoadSidecar(const std::string& path, Sidecar& sidecar,
                       SidecarPart part = SidecarPart::kAll) {
  if (!FileExists(path)) return ForkStatus::kNoFile;
  InputFile file(SidecarPath(path));
  uint64_t size = 0;
  ForkStatus status = file.Open(size);
  // A missing sidecar is no error: the file exists but has no parts. The sidecar argument is left
  // untouched, so callers must pass a fresh one.
  if (status == ForkStatus::kNoFile) return ForkStatus::kOk;
  if (status != ForkStatus::kOk) return status;
  return ReadSidecar(file.fd(), size, part, sidecar);
}

ForkStatus StoreSidecar(const std::string& path, Sidecar& sidecar,
                        const FileState* expected = nullptr) {
  std::vector<uint8_t> bytes;
  ForkStatus status = SerializeSidecar(sidecar, bytes);
  if (status != ForkStatus::kOk) return status;
  // A null expected sets no condition on the sidecar being replaced. Update reads errno after a
  // kIoError from here to recognize a changed sidecar, so nothing that may set errno belongs
  // between the write and the return.
  if (!WriteFileAtomically(SidecarPath(path), bytes.data(), bytes.size(), expected))
    return errno == EACCES || errno == EPERM || errno == EROFS ? ForkStatus::kPermission
                                                               : ForkStatus::kIoError;
  return ForkStatus::kOk;
}

// Only text is folded, and only its ASCII letters, so tail must be given in lower case.
bool EndsWithIgnoringCase(const std::string& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = text[text.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a writer needs: the file (or the sidecar) writable and its folder open to a rename.
ForkStatus CheckWriteAccess(const std::string& path, ForkPlace place) {
  auto denied = [](const std::string& p) {
    // Only a refusal counts as denied; other failures, such as a missing file, pass here and are
    // left for the later steps to report.
    return access(p.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
  };
  // A save renames a new file over the old one, which changes the folder, so a writable file in a
  // read-only folder is not enough.
  if (denied(path) || denied(FolderOf(path))) return ForkStatus::kPermission;
  if (place == ForkPlace::kSidecar && FileExists(SidecarPath(path)) && denied(SidecarPath(path)))
    return ForkStatus::kPermission;
  return ForkStatus::kOk;
}

// The table owns the open files: a pointer from ResourceFile::Find is good only until Close erases
// the entry. The table and the two numbers below are used without a lock, so calls must not
// overlap between threads.
std::map<int16_t, std::unique_ptr<ResourceFile>>& OpenFiles() {
  static std::map<int16_t, std::unique_ptr<ResourceFile>> files;
  return files;
}

// 0 stands for no current file, which is why NextRefNum does not give out 0 as a number.
int16_t gCurrentFile = 0;
int16_t gLastRefNum = 0;

int16_t NextRefNum() {
  auto& files = OpenFiles();
  // Goes on from the last number given, so a number just closed is not reused at once. After 32767
  // comes 1, or 2 if 1 is still open; 0 is returned when all 32767 numbers are in use.
  for (int tries = 0; tries < 32767; ++tries) {
    gLastRefNum = gLastRefNum >= 32767 ? 1 : int16_t(gLastRefNum + 1);
    if (!files.count(gLastRefNum)) return gLastRefNum;
  }
  return 0;
}

}  // namespace

// ---- Sidecar ----

std::string SidecarPath(const std::string& path) {
  // "dir/a" gives "dir/._a": the prefix goes on the file name, not on the whole path.
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "._" + path;
  return path.substr(0, slash + 1) + "._" + path.substr(slash + 1);
}

ForkStatus ReadFileTypeCreator(const std::string& path, FileTypeCreator& info) {
  info = FileTypeCreator();
  Sidecar sidecar;
  ForkStatus status = LoadSidecar(path, sidecar, SidecarPart::kFileInfo);
  if (status != ForkStatus::kOk) return status;
  const SidecarEntry* entry = sidecar.Find(kEntryFileInfo);
  if (!entry) return ForkStatus::kOk;
  ByteView v(entry->bytes.data(), entry->bytes.size());
  uint32_t type = 0, creator = 0;
  // Both values are read before either is set, so an entry shorter than 8 bytes leaves info as it
  // was reset above, with kOk. A file without the entry gives the same result.
  if (v.U32(0, type) && v.U32(4, creator)) {
    info.type = type;
    info.creator = creator;
  }
  return ForkStatus::kOk;
}

// The file-info entry of a loaded sidecar, made (zeroed, first) or widened when needed.
static SidecarEntry& FileInfoEntry(Sidecar& sidecar) {
  SidecarEntry* entry = sidecar.Find(kEntryFileInfo);
  if (!entry) {
    sidecar.entries.insert(sidecar.entries.begin(), SidecarEntry{kEntryFileInfo, 0, {}, false});
    entry = &sidecar.entries.front();
  }
  if (entry->bytes.size() < kFileInfoEntrySize) {
    entry->bytes.resize(kFileInfoEntrySize, 0);
    // The wider entry could run into the part behind it, so it gives up its old place.
    entry->keepPlace = false;
  }
  return *entry;
}

ForkStatus WriteFileTypeCreator(const std::string& path, const FileTypeCreator& info) {
  Sidecar sidecar;
  ForkStatus status = LoadSidecar(path, sidecar);
  if (status != ForkStatus::kOk) return status;
  SidecarEntry& entry = FileInfoEntry(sidecar);
  // Only the first eight bytes change; whatever else the entry holds is written back as it was
  // read.
  StoreU32(&entry.bytes[0], info.type);
  StoreU32(&entry.bytes[4], info.creator);
  return StoreSidecar(path, sidecar);
}

ForkStatus ReadFileInfoEntry(const std::string& path, uint8_t (&info)[kFileInfoEntrySize]) {
  std::memset(info, 0, sizeof info);
  Sidecar sidecar;
  ForkStatus status = LoadSidecar(path, sidecar, SidecarPart::kFileInfo);
  if (status != ForkStatus::kOk) return status;
  // A shorter entry leaves the rest of info zero, and a longer one is cut to the size of info.
  if (const SidecarEntry* entry = sidecar.Find(kEntryFileInfo))
    std::memcpy(info, entry->bytes.data(), std::min(entry->bytes.size(), sizeof info));
  return ForkStatus::kOk;
}

ForkStatus WriteFileInfoEntry(const std::string& path, const uint8_t (&info)[kFileInfoEntrySize]) {
  Sidecar sidecar;
  ForkStatus status = LoadSidecar(path, sidecar);
  if (status != ForkStatus::kOk) return status;
  // An entry longer than info keeps the bytes behind it.
  std::memcpy(FileInfoEntry(sidecar).bytes.data(), info, sizeof info);
  return StoreSidecar(path, sidecar);
}

// Gives the whole entry, including bytes that lie behind the data and the map, and checks nothing
// inside it. ReadResourceMapBytes is the one to use when the fork is to be parsed.
ForkStatus ReadResourceForkBytes(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  Sidecar sidecar;
  ForkStatus status = LoadSidecar(path, sidecar, SidecarPart::kFork);
  if (status != ForkStatus::kOk) return status;
  SidecarEntry* entry = sidecar.Find(kEntryResourceFork);
  if (!entry || entry->bytes.empty()) return ForkStatus::kNoFork;
  bytes = std::move(entry->bytes);
  return ForkStatus::kOk;
}

ForkStatus ReadResourceMapBytes(const std::string& path, ForkPlace place,
                                std::vector<uint8_t>& bytes) {
  bytes.clear();
  if (place == ForkPlace::kSidecar) {
    Sidecar sidecar;
    ForkStatus status = LoadSidecar(path, sidecar, SidecarPart::kMappedFork);
    if (status != ForkStatus::kOk) return status;
    SidecarEntry* entry = sidecar.Find(kEntryResourceFork);
    if (!entry) return ForkStatus::kNoFork;
    bytes = std::move(entry->bytes);
    return ForkStatus::kOk;
  }
  // In the data fork the whole file is the resource fork, so it starts at offset 0 and its length
  // is the file size.
  InputFile file(path);
  uint64_t size = 0;
  ForkStatus status = file.Open(size);
  return status == ForkStatus::kOk ? ReadMappedFork(file.fd(), 0, size, bytes) : status;
}

ForkStatus WriteResourceForkBytes(const std::string& path, const uint8_t* bytes, size_t size,
                                  const FileState* expected) {
  Sidecar sidecar;
  ForkStatus status = LoadSidecar(path, sidecar);
  if (status != ForkStatus::kOk) return status;
  SidecarEntry* entry = sidecar.Find(kEntryResourceFork);
  if (!entry) {
    sidecar.entries.push_back(SidecarEntry{kEntryResourceFork, 0, {}, false});
    entry = &sidecar.entries.back();
  }
  // New bytes of the old size go where the old ones were: 400 bytes over 400 stay in place, while
  // 420 over 400 move behind the kept entries.
  if (entry->bytes.size() != size) entry->keepPlace = false;
  entry->bytes.assign(bytes, bytes + size);
  return StoreSidecar(path, sidecar, expected);
}

void WarnIgnoredSidecar(const std::string& path) {
  std::fprintf(stderr,
               "##### WARNING:  The sidecar file \"%s\" is empty, too short or not in the "
               "double-file format; it is ignored and left as it is.\n",
               SidecarPath(path).c_str());
}

ForkStatus RemoveFileAndSidecar(const std::string& path) {
  ForkStatus status = ForkStatus::kOk;
  if (unlink(path.c_str()) != 0)
    status = errno == ENOENT ? ForkStatus::kNoFile : ForkStatus::kIoError;
  // The sidecar is removed even when the file itself was already gone. A missing sidecar is no
  // failure, and a failure here does not replace one already found for the file.
  if (unlink(SidecarPath(path).c_str()) != 0 && errno != ENOENT && status == ForkStatus::kOk)
    status = ForkStatus::kIoError;
  return status;
}

// ---- Resource maps ----

ForkStatus ParseResourceMap(const uint8_t* fork, size_t size, ResourceMap& map) {
  ByteView v(fork, size);
  uint32_t dataOffset = 0, mapOffset = 0, dataLength = 0, mapLength = 0;
  if (!v.U32(0, dataOffset) || !v.U32(4, mapOffset) || !v.U32(8, dataLength) ||
      !v.U32(12, mapLength))
    return ForkStatus::kMalformed;
  ByteView data, mapView;
  if (!v.Sub(dataOffset, dataLength, data) || !v.Sub(mapOffset, mapLength, mapView))
    return ForkStatus::kMalformed;
  uint16_t attributes = 0, typeListOffset = 0, nameListOffset = 0;
  if (!mapView.U16(22, attributes) || !mapView.U16(24, typeListOffset) ||
      !mapView.U16(26, nameListOffset))
    return ForkStatus::kMalformed;
  ByteView typeList = mapView.From(typeListOffset);
  ByteView names = mapView.From(nameListOffset);
  uint16_t typeCountLess1 = 0;
  if (!typeList.U16(0, typeCountLess1)) return ForkStatus::kMalformed;
  // The count is stored less one; an empty map stores 0xFFFF.
  size_t typeCount = (size_t(typeCountLess1) + 1) & 0xFFFF;

  // Filled apart and moved into map only at the end, so a malformed fork leaves the caller's map
  // unchanged.
  ResourceMap out;
  out.attributes = attributes;
  for (size_t t = 0; t < typeCount; ++t) {
    // The list opens with its 2-byte count, so entry t starts at 2 + 8 * t.
    Cursor tc(typeList, 2 + kTypeEntrySize * t);
    uint32_t type = tc.U32();
    // Stored less one, so a listed type has at least one resource: 0 means 1 and 0xFFFF means
    // 65536.
    size_t count = size_t(tc.U16()) + 1;
    uint16_t referenceOffset = tc.U16();
    if (!tc.ok()) return ForkStatus::kMalformed;
    for (size_t r = 0; r < count; ++r) {
      // With a single type, the references as BuildResourceFork lays them out start at 2 + 8 = 10
      // within the type list.
      Cursor rc(typeList, referenceOffset + kReferenceSize * r);
      auto res = std::make_unique<Resource>();
      res->type = type;
      res->id = rc.S16();
      uint16_t nameOffset = rc.U16();
      res->attributes = rc.U8();
      uint32_t offset = rc.U24();
      if (!rc.ok()) return ForkStatus::kMalformed;
      if (nameOffset != kNoName) {
        uint8_t nameLength = 0;
        ByteView name;
        // A name is one length byte and then that many bytes, so it can have at most 255. A length
        // of 0 gives a resource with an empty name, which differs from one without a name.
        if (!names.U8(nameOffset, nameLength) || !names.Sub(size_t(nameOffset) + 1, nameLength, name))
          return ForkStatus::kMalformed;
        res->hasName = true;
        res->name.assign(reinterpret_cast<const char*>(name.data()), name.size());
      }
      uint32_t length = 0;
      ByteView bytes;
      // Each resource's data has its 32-bit length in front: at offset 0 with length 5, the bytes
      // are 4 to 8 and the next resource can start at 9.
      if (!data.U32(offset, length) || !data.Sub(size_t(offset) + 4, length, bytes))
        return ForkStatus::kMalformed;
      res->data.assign(bytes.data(), bytes.data() + bytes.size());
      out.resources.push_back(std::move(res));
    }
  }
  map = std::move(out);
  return ForkStatus::kOk;
}

// Gathers the resources by type, since the format lists each type once with its references in one
// run. Data, names and references are built as separate blocks, because the offsets in the map
// depend on their sizes, and are joined at the end. fork is untouched when a limit is exceeded.
ForkStatus BuildResourceFork(const ResourceMap& map, std::vector<uint8_t>& fork) {
  std::vector<uint32_t> types;
  std::vector<std::vector<const Resource*>> groups;
  for (const auto& r : map.resources) {
    // Types keep the order in which they first appear: resources of types A, B, A give the groups
    // A with two and B with one.
    auto it = std::find(types.begin(), types.end(), r->type);
    if (it == types.end()) {
      types.push_back(r->type);
      groups.emplace_back();
      it = types.end() - 1;
    }
    groups[size_t(it - types.begin())].push_back(r.get());
  }
  size_t typeCount = types.size();
  size_t referenceCount = map.resources.size();
  if (typeCount > 0xFFFF) return ForkStatus::kTooLarge;

  std::vector<uint8_t> data, names;
  std::vector<uint8_t> references;
  for (const auto& group : groups) {
    // The count is stored less one in 16 bits, so 65536 is the most a type can have.
    if (group.size() > 0x10000) return ForkStatus::kTooLarge;
    for (const Resource* r : group) {
      // A reference has 24 bits for the offset, which limits where a resource starts but not where
      // it ends. The second test counts the 4 length bytes and keeps the whole section within 32
      // bits; it cannot wrap, because the first has already bounded data.size().
      if (data.size() > 0xFFFFFF || r->data.size() > UINT32_MAX - 4 - data.size())
        return ForkStatus::kTooLarge;
      uint32_t dataOffset = uint32_t(data.size());
      Put32(data, uint32_t(r->data.size()));
      data.insert(data.end(), r->data.begin(), r->data.end());
      uint16_t nameOffset = kNoName;
      if (r->hasName) {
        // The length must fit one byte, and the offset must stay below 0xFFFF, which would read
        // back as no name.
        if (r->name.size() > 255 || names.size() >= kNoName) return ForkStatus::kTooLarge;
        nameOffset = uint16_t(names.size());
        names.push_back(uint8_t(r->name.size()));
        names.insert(names.end(), r->name.begin(), r->name.end());
      }
      Put16(references, uint16_t(r->id));
      Put16(references, nameOffset);
      // The changed flag describes the open file only, so it is left out of the stored fork.
      references.push_back(uint8_t(r->attributes & ~kResourceChangedAttribute));
      references.push_back(uint8_t(dataOffset >> 16));
      references.push_back(uint8_t(dataOffset >> 8));
      references.push_back(uint8_t(dataOffset));
      Put32(references, 0);
    }
  }
  // With two types and three resources the type list takes 2 + 16 = 18 bytes, and the names start
  // at 28 + 18 + 36 = 82 in the map.
  size_t typeListSize = 2 + kTypeEntrySize * typeCount;
  size_t nameListOffset = kMapHeaderSize + typeListSize + kReferenceSize * referenceCount;
  // This offset is stored in 16 bits. The reference offsets written below are smaller, so this one
  // test covers their casts as well.
  if (nameListOffset > 0xFFFF) return ForkStatus::kTooLarge;
  size_t mapLength = nameListOffset + names.size();
  uint64_t forkSize = uint64_t(kResourceDataStart) + data.size() + mapLength;
  if (forkSize > UINT32_MAX) return ForkStatus::kTooLarge;
  uint32_t mapOffset = uint32_t(kResourceDataStart + data.size());

  std::vector<uint8_t> header;
  // ParseResourceMap and ReadMappedFork read these four numbers in this order.
  Put32(header, kResourceDataStart);
  Put32(header, mapOffset);
  Put32(header, uint32_t(data.size()));
  Put32(header, uint32_t(mapLength));

  fork.clear();
  fork.reserve(size_t(forkSize));
  fork.insert(fork.end(), header.begin(), header.end());
  // Zeros up to 256, so that the data starts where the header says it does.
  fork.resize(kResourceDataStart, 0);
  fork.insert(fork.end(), data.begin(), data.end());
  fork.insert(fork.end(), header.begin(), header.end());  // the map begins with a copy
  Put32(fork, 0);                                         // next map (in memory only)
  Put16(fork, 0);                                         // file reference (in memory only)
  Put16(fork, uint16_t(map.attributes & ~kMapChangedAttribute));
  Put16(fork, uint16_t(kMapHeaderSize));
  Put16(fork, uint16_t(nameListOffset));
  Put16(fork, uint16_t(typeCount - 1));  // 0xFFFF when there are no types
  size_t referencesBefore = 0;
  for (size_t t = 0; t < typeCount; ++t) {
    Put32(fork, types[t]);
    Put16(fork, uint16_t(groups[t].size() - 1));
    // For types with two resources and one, the type list takes 18 bytes, so their references
    // start at 18 and at 18 + 24 = 42.
    Put16(fork, uint16_t(typeListSize + kReferenceSize * referencesBefore));
    referencesBefore += groups[t].size();
  }
  fork.insert(fork.end(), references.begin(), references.end());
  fork.insert(fork.end(), names.begin(), names.end());
  return ForkStatus::kOk;
}

// ---- Open resource files ----

ForkPlace DefaultForkPlace(const std::string& path) {
  return EndsWithIgnoringCase(path, ".dfont") ? ForkPlace::kDataFork : ForkPlace::kSidecar;
}

// A file gets into the table only after every step has succeeded; until then the unique_ptr owns
// it, and an early return closes a bound descriptor through the destructor. A file without a fork
// gives kNoFork here, and CreateEmpty is what makes one.
ForkStatus ResourceFile::Open(const std::string& path, ForkPlace place,
                              ResourcePermission permission, int16_t& refNum) {
  refNum = 0;
  if (!FileExists(path)) return ForkStatus::kNoFile;
  bool locked = permission == ResourcePermission::kReadWriteLocked;
  bool write = locked || permission == ResourcePermission::kReadWrite;
  std::string canonical = CanonicalPath(path);
  if (write) {
    // One writer for each file and place: readers neither block a writer nor are refused, and the
    // data fork and the sidecar of one file may each have a writer. Paths are compared with links
    // resolved, so two names of one file are recognized.
    for (const auto& [num, file] : OpenFiles())
      if (file->writable_ && file->place_ == place && CanonicalPath(file->path_) == canonical)
        return ForkStatus::kAlreadyOpen;
    ForkStatus access = CheckWriteAccess(path, place);
    if (access != ForkStatus::kOk) return access;
  }
  std::unique_ptr<ResourceFile> file(new ResourceFile());
  if (locked) {
    SafeStatus bound;
    // Binds the file itself even when the fork is in its sidecar; in that case the sidecar is
    // still read by path below.
    file->bound_ = OpenBoundFile(path, true, bound);
    if (file->bound_ < 0) return FromSafeStatus(bound);
  }
  // Taken before the read: a sidecar that changes from here on is never written over.
  file->sidecar_ = place == ForkPlace::kSidecar ? StateOf(SidecarPath(path)) : FileState();
  std::vector<uint8_t> bytes;
  ForkStatus status = ForkStatus::kOk;
  if (locked && place == ForkPlace::kDataFork) {
    uint64_t size = 0;
    // Read through the bound descriptor, so that the bytes come from the very file that is held,
    // even if the path has come to name another.
    status = InputFile::SizeOf(file->bound_, size);
    if (status == ForkStatus::kOk) status = ReadMappedFork(file->bound_, 0, size, bytes);
  } else {
    status = ReadResourceMapBytes(path, place, bytes);
  }
  if (status != ForkStatus::kOk) return status;
  status = ParseResourceMap(bytes.data(), bytes.size(), file->map_);
  if (status != ForkStatus::kOk) return status;
  // Taken last, so a failed open uses up no number. 0 means that no number is free, reported as
  // kTooLarge.
  int16_t num = NextRefNum();
  if (num == 0) return ForkStatus::kTooLarge;
  file->path_ = path;
  file->place_ = place;
  file->writable_ = write;
  file->refNum_ = num;
  OpenFiles()[num] = std::move(file);
  refNum = num;
  return ForkStatus::kOk;
}

ForkStatus ResourceFile::CreateEmpty(const std::string& path, ForkPlace place) {
  if (!FileExists(path)) {
    // O_EXCL makes the open fail if a file has appeared since the check, so it is not taken for a
    // new one.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EACCES || errno == EROFS ? ForkStatus::kPermission
                                                         : ForkStatus::kIoError;
    close(fd);
  } else {
    std::vector<uint8_t> existing;
    InputFile file(path);
    uint64_t size = 0;
    ForkStatus status = place == ForkPlace::kDataFork ? file.Open(size)
                                                      : ReadResourceForkBytes(path, existing);
    // Only one of the two is ever filled: size for the data fork, where a single byte already
    // counts as content, and existing for the sidecar.
    if (status == ForkStatus::kOk && (size > 0 || !existing.empty())) return ForkStatus::kExists;
    // kNoFork is the usual answer for a file without a resource fork, and the case this method is
    // for.
    if (status != ForkStatus::kOk && status != ForkStatus::kNoFork) return status;
  }
  std::vector<uint8_t> fork;
  // An empty map cannot exceed a limit, so the status is not looked at. The fork has 256 + 28 + 2
  // = 286 bytes, the last two being the type count 0xFFFF.
  BuildResourceFork(ResourceMap(), fork);
  if (place == ForkPlace::kSidecar) return WriteResourceForkBytes(path, fork.data(), fork.size());
  return WriteFileAtomically(path, fork.data(), fork.size()) ? ForkStatus::kOk
                                                             : ForkStatus::kIoError;
}

ResourceFile* ResourceFile::Find(int16_t refNum) {
  auto it = OpenFiles().find(refNum);
  return it == OpenFiles().end() ? nullptr : it->second.get();
}

// The file leaves the table whatever Update returns, and its resources go with it. A caller that
// wants to try again after a failed write must call Update itself before Close. Asking for a write
// on a read-only file is no error; it is simply not done.
ForkStatus ResourceFile::Close(int16_t refNum, bool write) {
  auto it = OpenFiles().find(refNum);
  if (it == OpenFiles().end()) return ForkStatus::kNotFound;
  ForkStatus status = write && it->second->writable_ ? it->second->Update() : ForkStatus::kOk;
  OpenFiles().erase(it);
  if (gCurrentFile == refNum) gCurrentFile = 0;
  return status;
}

ResourceFile::~ResourceFile() {
  if (bound_ >= 0) CloseBoundFile(bound_);
}

size_t ResourceFile::CountTypes() const {
  std::vector<uint32_t> types;
  for (const auto& r : map_.resources)
    if (std::find(types.begin(), types.end(), r->type) == types.end()) types.push_back(r->type);
  return types.size();
}

// Counts distinct types from 1 in order of first appearance: with resources of types A, B, A,
// index 2 gives B. Index 0 or one past CountTypes gives 0.
uint32_t ResourceFile::TypeAt(size_t index) const {
  std::vector<uint32_t> types;
  for (const auto& r : map_.resources) {
    if (std::find(types.begin(), types.end(), r->type) != types.end()) continue;
    types.push_back(r->type);
    if (types.size() == index) return r->type;
  }
  return 0;
}

size_t ResourceFile::Count(uint32_t type) const {
  return size_t(std::count_if(map_.resources.begin(), map_.resources.end(),
                              [type](const auto& r) { return r->type == type; }));
}

// The index starts at 1 and counts only resources of the type, since seen goes up only after the
// type has matched. Index 0 gives null.
Resource* ResourceFile::GetIndexed(uint32_t type, size_t index) {
  size_t seen = 0;
  for (auto& r : map_.resources)
    if (r->type == type && ++seen == index) return r.get();
  return nullptr;
}

Resource* ResourceFile::Get(uint32_t type, int16_t id) {
  for (auto& r : map_.resources)
    if (r->type == type && r->id == id) return r.get();
  return nullptr;
}

// Names are compared byte for byte, case included. A resource without a name is not found by an
// empty name.
Resource* ResourceFile::GetNamed(uint32_t type, std::string_view name) {
  for (auto& r : map_.resources)
    if (r->type == type && r->hasName && r->name == name) return r.get();
  return nullptr;
}

ForkStatus ResourceFile::ReadPartial(const Resource& resource, size_t offset, void* out,
                                     size_t count) const {
  ByteView v(resource.data.data(), resource.data.size());
  return v.Bytes(offset, out, count) ? ForkStatus::kOk : ForkStatus::kOutOfRange;
}

ForkStatus ResourceFile::CheckWritable() const {
  return writable_ ? ForkStatus::kOk : ForkStatus::kReadOnly;
}

// Both marks are needed: changed_ is what Update goes by, while the attribute tells which resource
// was touched.
void ResourceFile::MarkChanged(Resource& resource) {
  resource.attributes |= kResourceChangedAttribute;
  changed_ = true;
}

ForkStatus ResourceFile::WritePartial(Resource& resource, size_t offset, const void* in,
                                      size_t count) {
  if (ForkStatus s = CheckWritable(); s != ForkStatus::kOk) return s;
  // Subtracting avoids a sum that could wrap: with 10 bytes, offset 8 and count 3, 3 is more than
  // the 2 left. The resource is not made longer here; SetSize has to come first.
  if (offset > resource.data.size() || count > resource.data.size() - offset)
    return ForkStatus::kOutOfRange;
  // Skipped for a count of 0, where the data pointer of an empty vector may be null. The resource
  // is marked as changed all the same.
  if (count) std::memcpy(resource.data.data() + offset, in, count);
  MarkChanged(resource);
  return ForkStatus::kOk;
}

ForkStatus ResourceFile::SetSize(Resource& resource, size_t size) {
  if (ForkStatus s = CheckWritable(); s != ForkStatus::kOk) return s;
  if (size > UINT32_MAX) return ForkStatus::kTooLarge;
  // Growing adds zeros, shrinking drops the end. The bytes may move, so pointers into them do not
  // outlast this call.
  resource.data.resize(size, 0);
  MarkChanged(resource);
  return ForkStatus::kOk;
}

ForkStatus ResourceFile::SetData(Resource& resource, std::vector<uint8_t> data) {
  if (ForkStatus s = CheckWritable(); s != ForkStatus::kOk) return s;
  if (data.size() > UINT32_MAX) return ForkStatus::kTooLarge;
  resource.data = std::move(data);
  MarkChanged(resource);
  return ForkStatus::kOk;
}

ForkStatus ResourceFile::SetAttributes(Resource& resource, uint8_t attributes) {
  if (ForkStatus s = CheckWritable(); s != ForkStatus::kOk) return s;
  // Replaces every bit; MarkChanged then sets the changed flag again, even when the given
  // attributes leave it out.
  resource.attributes = attributes;
  MarkChanged(resource);
  return ForkStatus::kOk;
}

ForkStatus ResourceFile::Add(uint32_t type, int16_t id, const std::string* name,
                             std::vector<uint8_t> data, Resource** out) {
  if (out) *out = nullptr;
  if (ForkStatus s = CheckWritable(); s != ForkStatus::kOk) return s;
  // The checks come before anything is made, so a refused call leaves the map as it was and *out
  // null.
  if (Get(type, id)) return ForkStatus::kExists;
  if ((name && name->size() > 255) || data.size() > UINT32_MAX) return ForkStatus::kTooLarge;
  auto res = std::make_unique<Resource>();
  res->type = type;
  res->id = id;
  if (name) {
    res->hasName = true;
    res->name = *name;
  }
  res->data = std::move(data);
  // Behind the last resource of its type, so that each type stays one run.
  auto last = std::find_if(map_.resources.rbegin(), map_.resources.rend(),
                           [type](const auto& r) { return r->type == type; });
  // base() of a reverse iterator is the position just behind its element: adding an A to A1, B1
  // gives position 1 and the order A1, A2, B1. A new type goes to the end.
  auto at = last == map_.resources.rend() ? map_.resources.end() : last.base();
  // The resource lives on the heap and the vector holds only its owner, so this pointer outlasts
  // the move and later insertions, until Remove or Close.
  Resource* raw = res.get();
  map_.resources.insert(at, std::move(res));
  MarkChanged(*raw);
  if (out) *out = raw;
  return ForkStatus::kOk;
}

ForkStatus ResourceFile::Remove(Resource* resource) {
  if (ForkStatus s = CheckWritable(); s != ForkStatus::kOk) return s;
  // The pointer is only compared, not followed, so null or a resource of another file gives
  // kNotFound. On success the resource is destroyed and the caller's pointer with it.
  auto it = std::find_if(map_.resources.begin(), map_.resources.end(),
                         [resource](const auto& r) { return r.get() == resource; });
  if (it == map_.resources.end()) return ForkStatus::kNotFound;
  map_.resources.erase(it);
  changed_ = true;
  return ForkStatus::kOk;
}

ForkStatus ResourceFile::Update() {
  // Comes before the write check, so an unchanged file gives kOk even when it is open only for
  // reading.
  if (!changed_) return ForkStatus::kOk;
  if (ForkStatus s = CheckWritable(); s != ForkStatus::kOk) return s;
  std::vector<uint8_t> fork;
  ForkStatus status = BuildResourceFork(map_, fork);
  if (status != ForkStatus::kOk) return status;
  if (place_ == ForkPlace::kSidecar) {
    // sidecar_ is the state taken at Open or after the last save; a sidecar that no longer matches
    // it is reported as kChanged instead of being replaced.
    status = WriteResourceForkBytes(path_, fork.data(), fork.size(), &sidecar_);
    if (status == ForkStatus::kIoError && errno == ESTALE) status = ForkStatus::kChanged;
    // Taken anew, or the next Update would take this save for a change by someone else.
    if (status == ForkStatus::kOk) sidecar_ = StateOf(SidecarPath(path_));
  } else if (bound_ >= 0) {
    SafeStatus saved;
    // The replacement comes with its own descriptor. The old one is closed only once the new one
    // is there, so after a failure the file stays bound as before.
    int replaced = ReplaceBoundFileWithData(bound_, fork.data(), fork.size(), saved);
    if (replaced < 0) return FromSafeStatus(saved);
    CloseBoundFile(bound_);
    bound_ = replaced;
  } else if (!WriteFileAtomically(path_, fork.data(), fork.size())) {
    status = ForkStatus::kIoError;
  }
  if (status != ForkStatus::kOk) return status;
  // The marks are cleared only after a successful write, so a failed Update can be called again
  // with nothing lost.
  for (auto& r : map_.resources) r->attributes &= uint8_t(~kResourceChangedAttribute);
  changed_ = false;
  return ForkStatus::kOk;
}

int16_t CurrentResourceFile() { return gCurrentFile; }

int16_t UseResourceFile(int16_t refNum) {
  int16_t previous = gCurrentFile;
  // 0 selects no file, and an unknown number leaves the current one. Returning the previous number
  // lets a caller switch files and switch back.
  if (refNum == 0 || ResourceFile::Find(refNum)) gCurrentFile = refNum;
  return previous;
}

}  // namespace kolm::platform
