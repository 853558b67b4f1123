// The file-system utility routines' meeting point with Linux: the error table, the process-wide
// table of volumes and directory IDs, name resolution, catalog information from stat and the
// sidecar, and open forks.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "GlyphoraFileSystemInternal.h"
#include "KolmReader.h"
#include "PlatformFiles.h"
#include "PlatformPaths.h"
#include "ResourceFork.h"
#include "SafeFiles.h"

namespace kolm::fs {
namespace {

constexpr int64_t kUnixTo1904 = 2082844800;  // seconds from 1904-01-01 to 1970-01-01
// An object counts as locked when none of these bits is set in its mode.
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// Directory IDs of one device, found from either side. The two maps change together: DirectoryID
// enters a directory in both, and DirectoryPath uses the inode kept in byID to see whether the
// path still leads to the same directory.
struct DirTable {
  std::map<ino_t, int32_t> byInode;
  std::map<int32_t, std::pair<ino_t, std::string>> byID;
  int32_t nextOwnID = INT32_MAX;  // IDs of the process's own count down from here
};

// Volumes are added and not removed, so a vRefNum keeps its meaning until the process ends. The
// unique_ptr holds each Volume at one address while the vector grows, and the pointers handed out
// rely on that.
struct Registry {
  std::vector<std::unique_ptr<Volume>> volumes;  // vRefNum = -(index + 1)
  std::map<dev_t, DirTable> dirs;
};

Registry& Table() {
  static Registry* registry = new Registry;  // lives until the process ends
  return *registry;
}

// An empty result means failure, with the errno value in error. It is copied there at once, before
// a later call can change it.
std::string RealPath(const std::string& path, int& error) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) {
    error = errno;
    return {};
  }
  std::string out = resolved;
  free(resolved);
  error = 0;
  return out;
}

// The topmost directory above dir (canonical, existing) on the same device.
std::string MountRoot(std::string dir, dev_t device) {
  while (dir != "/") {
    std::string parent = ParentPath(dir);
    struct stat st;
    // A change of device number marks the mount's edge: /mnt/disk/a/b climbs to /mnt/disk when
    // /mnt lies on another device. When a parent cannot be examined, the climb ends where it
    // stands.
    if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    dir = parent;
  }
  return dir;
}

const Volume* VolumeOfDevice(dev_t device) {
  for (const auto& v : Table().volumes)
    if (v->device == device) return v.get();
  return nullptr;
}

// There is one entry per device, so a second path on a known device gets the first entry with the
// root it already has. The limit keeps the number within 16 bits: the first volume is -1 and the
// last possible one -32767.
const Volume* RegisterVolume(dev_t device, const std::string& root) {
  if (const Volume* known = VolumeOfDevice(device)) return known;
  auto& volumes = Table().volumes;
  if (volumes.size() >= 32767) return nullptr;
  auto v = std::make_unique<Volume>();
  v->device = device;
  v->root = root;
  v->vRefNum = int16_t(-int(volumes.size() + 1));
  volumes.push_back(std::move(v));
  return volumes.back().get();
}

// Undoes the octal escapes of mountinfo: \040 is 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash
// without three digits behind it is copied as it is.
std::string UnescapeMountPath(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::isdigit(uint8_t(field[i + 1])) && std::isdigit(uint8_t(field[i + 2])) &&
        std::isdigit(uint8_t(field[i + 3]))) {
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Something must follow the prefix, so a file called just "._" is an ordinary name.
bool IsSidecarName(const std::string& name) { return name.size() > 2 && name.compare(0, 2, "._") == 0; }

// A missing fork has no case of its own and would come out as kFSIOError, so callers for whom it
// is normal test for kNoFork first.
int16_t FromForkStatus(platform::ForkStatus status) {
  using platform::ForkStatus;
  switch (status) {
    case ForkStatus::kOk: return kFSNoError;
    case ForkStatus::kNoFile: return kFSFileNotFound;
    case ForkStatus::kPermission: return kFSPermission;
    case ForkStatus::kAlreadyOpen: return kFSOpenForWriting;
    case ForkStatus::kTooLarge: return kFSDiskFull;
    default: return kFSIOError;
  }
}

// ---- Open forks ----

struct Fork {
  std::string path;
  ForkKind kind = ForkKind::kData;
  bool canRead = false;
  bool canWrite = false;
  int fd = -1;                 // a data fork open for reading only is read from the file
  std::vector<uint8_t> bytes;  // any other fork is held here until it is written
  uint64_t length = 0;         // of the file behind fd
  uint64_t mark = 0;
  bool dirty = false;

  // The descriptor decides where the contents are. A fork open for writing keeps fd at -1, which
  // is why SetForkLength and WriteFork can work on bytes without asking.
  uint64_t Length() const { return fd >= 0 ? length : bytes.size(); }
  // Covers both the erase in CloseFork and an early return from OpenFork after the file was
  // opened.
  ~Fork() {
    if (fd >= 0) close(fd);
  }
};

std::map<int16_t, std::unique_ptr<Fork>>& Forks() {
  static auto* forks = new std::map<int16_t, std::unique_ptr<Fork>>;
  return *forks;
}

Fork* FindFork(int16_t refNum) {
  auto it = Forks().find(refNum);
  return it == Forks().end() ? nullptr : it->second.get();
}

int16_t gLastForkRefNum = 0;

// Numbers run from 1 to 32767 and then begin again, passing over those still open. Going on from
// the last one given, and not from the lowest free one, puts off the reuse of a closed fork's
// number. 0 means that all are taken.
int16_t NextForkRefNum() {
  for (int tries = 0; tries < 32767; ++tries) {
    gLastForkRefNum = gLastForkRefNum >= 32767 ? 1 : int16_t(gLastForkRefNum + 1);
    if (!Forks().count(gLastForkRefNum)) return gLastForkRefNum;
  }
  return 0;
}

// The length comes from the open descriptor, so it belongs to the file being read even if the path
// is replaced meanwhile. Error codes are made before close, which may change errno.
int16_t ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CodeFromErrno(errno);
  struct stat st;
  int16_t code = kFSNoError;
  if (fstat(fd, &st) != 0) {
    code = CodeFromErrno(errno);
  } else {
    bytes.assign(size_t(st.st_size), 0);
    if (!platform::ReadExact(fd, bytes.data(), bytes.size())) code = kFSIOError;
  }
  close(fd);
  return code;
}

}  // namespace

// Several errno values share a code, so ENOENT and ELOOP cannot be told apart afterwards, and a
// value not listed becomes kFSIOError. Pass errno on before another call can overwrite it.
int16_t CodeFromErrno(int error) {
  switch (error) {
    case 0: return kFSNoError;
    case ENOENT:
    case ELOOP: return kFSFileNotFound;
    case EEXIST: return kFSDuplicateName;
    case ENOTDIR: return kFSDirectoryNotFound;
    case EACCES:
    case EPERM: return kFSPermission;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kFSDiskFull;
    case EROFS: return kFSVolumeLocked;
    case ENAMETOOLONG: return kFSBadName;
    case EINVAL: return kFSParameterError;
    case ENOMEM: return kFSNoMemory;
    case EMFILE:
    case ENFILE: return kFSTooManyOpenFiles;
    case EBUSY:
    case ENOTEMPTY:
    case ETXTBSY: return kFSFileBusy;
    case EXDEV: return kFSDifferentVolumes;
    case EISDIR: return kFSNotAFile;
    case EBADF: return kFSBadRefNum;
    case ENOSYS:
    case EOPNOTSUPP: return kFSNotImplemented;
    default: return kFSIOError;
  }
}

// The first byte holds the length, and no terminator is needed. Null gives an empty string, which
// ResolveObject takes for the directory itself.
std::string NameText(const unsigned char* name) {
  if (!name) return {};
  return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
}

// Text beyond 255 bytes is cut, because the length has to fit into one byte; out needs up to 256
// bytes.
void SetName(unsigned char* out, std::string_view text) {
  if (!out) return;
  size_t n = std::min<size_t>(text.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, text.data(), n);
}

bool SetSpecPath(KolmFSSpec* spec, const std::string& path) {
  // The test for equality keeps room for the final zero. A spec that is refused is left unchanged.
  if (!spec || path.size() >= sizeof spec->path) return false;
  std::memcpy(spec->path, path.c_str(), path.size() + 1);
  return true;
}

bool IsItemName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The test keeps the root from giving a double slash: "/" and "a" make "/a". An empty dir gives
// the bare name.
std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Works on the text alone: "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". The root is its
// own parent, so loops that climb with this must stop at "/" themselves.
std::string ParentPath(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string LastComponent(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- Volumes and directory IDs ----

const Volume* VolumeOfPath(const std::string& path, int16_t* code) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (code) *code = CodeFromErrno(errno);
    return nullptr;
  }
  // A known device is answered without resolving the path.
  if (const Volume* known = VolumeOfDevice(st.st_dev)) return known;
  int error = 0;
  // MountRoot climbs by cutting text, so it needs a path free of links. For a file the climb
  // begins at its folder.
  std::string dir = RealPath(S_ISDIR(st.st_mode) ? path : ParentPath(path), error);
  if (dir.empty()) {
    if (code) *code = CodeFromErrno(error);
    return nullptr;
  }
  const Volume* v = RegisterVolume(st.st_dev, MountRoot(dir, st.st_dev));
  // The code is written only on failure; on success the caller's value stays as it was.
  if (!v && code) *code = kFSTooManyOpenFiles;
  return v;
}

// Number 0 means the volume of the current directory, which this call may register. Any other
// number must have been given out before, through VolumeOfPath or MountedVolumes.
int16_t FindVolume(int16_t vRefNum, const Volume*& volume) {
  volume = nullptr;
  if (vRefNum == 0) {
    int error = 0;
    std::string cwd = RealPath(".", error);
    if (cwd.empty()) return CodeFromErrno(error);
    int16_t code = kFSNoSuchVolume;
    volume = VolumeOfPath(cwd, &code);
    return volume ? kFSNoError : code;
  }
  for (const auto& v : Table().volumes)
    if (v->vRefNum == vRefNum) {
      volume = v.get();
      return kFSNoError;
    }
  return kFSNoSuchVolume;
}

// Takes each device once, at the first of its mount points that is a directory, in the order of
// mountinfo. A volume registered earlier keeps its number and its root.
std::vector<const Volume*> MountedVolumes() {
  std::vector<const Volume*> out;
  std::ifstream in("/proc/self/mountinfo");
  std::string line;
  std::set<dev_t> seen;
  while (std::getline(in, line)) {
    // ID, parent ID, major:minor, root, mount point, ...
    size_t at = 0;
    // Each round steps past one space, so after four rounds the position is on the fifth field,
    // the mount point. A line with fewer fields ends at npos and is passed over.
    for (int field = 0; field < 4 && at != std::string::npos; ++field) {
      at = line.find(' ', at);
      if (at != std::string::npos) ++at;
    }
    if (at == std::string::npos) continue;
    std::string mountPoint = UnescapeMountPath(line.substr(at, line.find(' ', at) - at));
    struct stat st;
    if (stat(mountPoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || seen.count(st.st_dev))
      continue;
    seen.insert(st.st_dev);
    if (const Volume* v = RegisterVolume(st.st_dev, mountPoint)) out.push_back(v);
  }
  return out;
}

// Gives a directory its number and records it so that DirectoryPath can find the way back; an ID
// is therefore good only within this process. The path must be canonical, or the comparison with
// the volume's root misses.
int32_t DirectoryID(const std::string& path, const Volume& volume, ino_t inode) {
  if (path == volume.root) return kRootDirID;
  DirTable& table = Table().dirs[volume.device];
  auto known = table.byInode.find(inode);
  if (known != table.byInode.end()) {
    table.byID[known->second].second = path;  // the latest name of a directory that moved
    return known->second;
  }
  int32_t id = 0;
  // The inode itself serves as ID when it lies above kRootDirID, fits into 31 bits and is free; a
  // number counted down earlier may already have taken it. Inode 5000000000 is too large, and the
  // first such directory on a device gets 2147483647 if that is free.
  if (inode > ino_t(kRootDirID) && inode <= ino_t(INT32_MAX) && !table.byID.count(int32_t(inode))) {
    id = int32_t(inode);
  } else {
    while (table.byID.count(table.nextOwnID)) --table.nextOwnID;
    id = table.nextOwnID--;
  }
  table.byInode[inode] = id;
  table.byID[id] = {inode, path};
  return id;
}

// With dirID 0 the result is the current directory when vRefNum is 0 too, and otherwise the
// volume's root. Apart from the root's, an ID works only after DirectoryID has given it out.
int16_t DirectoryPath(int16_t vRefNum, int32_t dirID, std::string& path) {
  const Volume* volume = nullptr;
  int16_t code = FindVolume(vRefNum, volume);
  if (code != kFSNoError) return code;
  if (dirID == 0 && vRefNum == 0) {
    int error = 0;
    path = RealPath(".", error);
    return path.empty() ? CodeFromErrno(error) : kFSNoError;
  }
  if (dirID == 0 || dirID == kRootDirID) {
    path = volume->root;
    return kFSNoError;
  }
  auto tables = Table().dirs.find(volume->device);
  if (tables == Table().dirs.end()) return kFSDirectoryNotFound;
  auto entry = tables->second.byID.find(dirID);
  if (entry == tables->second.byID.end()) return kFSDirectoryNotFound;
  struct stat st;
  const std::string& known = entry->second.second;
  // The name may belong to another directory by now, so device and inode are compared with the
  // recorded ones. A moved directory is not searched for: its ID works again once DirectoryID has
  // seen it under its new path.
  if (stat(known.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != volume->device ||
      st.st_ino != entry->second.first)
    return kFSDirectoryNotFound;
  path = known;
  return kFSNoError;
}

// Links are followed in the parent but not in the last component, so the object need not exist and
// a link stays itself. If /data/x leads to /srv, then "/data/x/new/" becomes "/srv/new".
int16_t CanonicalObjectPath(const std::string& in, std::string& out) {
  if (in.empty() || in[0] != '/') return kFSBadName;
  std::string p = in;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  if (p == "/") {
    out = p;
    return kFSNoError;
  }
  std::string base = LastComponent(p);
  int error = 0;
  std::string parent = RealPath(ParentPath(p), error);
  if (parent.empty())
    return error == ENOENT || error == ENOTDIR ? kFSDirectoryNotFound : CodeFromErrno(error);
  struct stat st;
  if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kFSDirectoryNotFound;
  // These two are not entries that can be kept by name, so the whole path is resolved here and has
  // to exist.
  if (base == "." || base == "..") {
    out = RealPath(p, error);
    return out.empty() ? CodeFromErrno(error) : kFSNoError;
  }
  // Longer names would not fit the one-byte length that SetName writes.
  if (base.size() > 255) return kFSBadName;
  out = JoinPath(parent, base);
  return kFSNoError;
}

// An absolute name wins, and vRefNum and dirID are then not looked at; SpecParts relies on this
// when it names a volume's root by its full path. An empty or null name means the directory
// itself.
int16_t ResolveObject(int16_t vRefNum, int32_t dirID, const unsigned char* name, std::string& path) {
  std::string text = NameText(name);
  if (!text.empty() && text[0] == '/') return CanonicalObjectPath(text, path);
  std::string base;
  int16_t code = DirectoryPath(vRefNum, dirID, base);
  if (code != kFSNoError) return code;
  if (text.empty()) {
    path = base;
    return kFSNoError;
  }
  return CanonicalObjectPath(JoinPath(base, text), path);
}

int16_t SpecPath(const KolmFSSpec* spec, std::string& path) {
  if (!spec) return kFSParameterError;
  // strnlen stops at the end of the field, so a path that fills it without a final zero is still
  // read within its bounds.
  return CanonicalObjectPath(std::string(spec->path, strnlen(spec->path, sizeof spec->path)), path);
}

// Only an absolute pathname chooses the volume; with any other, vRefNum decides.
int16_t VolumeFor(const unsigned char* pathname, int16_t vRefNum, const Volume*& volume) {
  std::string text = NameText(pathname);
  if (text.empty() || text[0] != '/') return FindVolume(vRefNum, volume);
  // The object need not exist yet, so the loop climbs to the nearest ancestor that does. An
  // absolute path reaches "/" at the latest.
  struct stat st;
  while (text != "/" && stat(text.c_str(), &st) != 0) text = ParentPath(text);
  int16_t code = kFSNoSuchVolume;
  volume = VolumeOfPath(text, &code);
  return volume ? kFSNoError : code;
}

// Splits a spec into the volume, parent and name that the other routines take. A volume's root has
// no parent on its own volume, so it gets kRootParentID and its full path as the name.
int16_t SpecParts(const KolmFSSpec* spec, SpecLocation& location) {
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    const Volume* volume = VolumeOfPath(path, &code);
    if (!volume) return code;
    if (volume->root == path) {
      // SetName would cut a longer path, and the result would name something else.
      if (path.size() > 255) return kFSBadName;
      location.vRefNum = volume->vRefNum;
      location.parID = kRootParentID;
      SetName(location.name, path);
      return kFSNoError;
    }
  }
  // The object itself may be missing, as for a file about to be created, but its parent must exist
  // to get an ID.
  std::string parent = ParentPath(path);
  if (stat(parent.c_str(), &st) != 0) return kFSDirectoryNotFound;
  const Volume* volume = VolumeOfPath(parent, &code);
  if (!volume) return code;
  location.vRefNum = volume->vRefNum;
  location.parID = DirectoryID(parent, *volume, st.st_ino);
  SetName(location.name, LastComponent(path));
  return kFSNoError;
}

int16_t SpecPairParts(const KolmFSSpec* source, const KolmFSSpec* destination, SpecLocation& from,
                      SpecLocation& to) {
  int16_t code = SpecParts(source, from);
  return code != kFSNoError ? code : SpecParts(destination, to);
}

// Volumes are compared after both specs are resolved, so a bad spec is reported with its own code
// and not as a difference of volumes.
int16_t SpecPairOnOneVolume(const KolmFSSpec* source, const KolmFSSpec* destination,
                            SpecLocation& from, SpecLocation& to) {
  int16_t code = SpecPairParts(source, destination, from, to);
  if (code == kFSNoError && from.vRefNum != to.vRefNum) code = kFSDifferentVolumes;
  return code;
}

// Both records are 16 bytes of big-endian fields in their stored order; a file's begins with its
// two four-character codes, every other field is 16 bits.
static void LoadWords(const uint8_t* bytes, size_t first, uint16_t* words, size_t count) {
  // Built byte by byte, so the machine's byte order does not matter: 0x12 followed by 0x34 reads
  // as 0x1234.
  for (size_t i = 0; i < count; ++i)
    words[i] = uint16_t(bytes[first + 2 * i] << 8 | bytes[first + 2 * i + 1]);
}
static void StoreWords(uint8_t* bytes, size_t first, const uint16_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) kolm::StoreU16(bytes + first + 2 * i, words[i]);
}

void DecodeFileDisplayInfo(const uint8_t* bytes, KolmFileDisplayInfo& info) {
  info.fileType = kolm::LoadU32(bytes);
  info.creator = kolm::LoadU32(bytes + 4);
  uint16_t w[4];
  // The four words begin at byte 8, behind the two codes.
  LoadWords(bytes, 8, w, 4);
  info.flags = w[0];
  info.locationV = int16_t(w[1]);
  info.locationH = int16_t(w[2]);
  info.folder = int16_t(w[3]);
}

void EncodeFileDisplayInfo(const KolmFileDisplayInfo& info, uint8_t* bytes) {
  kolm::StoreU32(bytes, info.fileType);
  kolm::StoreU32(bytes + 4, info.creator);
  const uint16_t w[4] = {info.flags, uint16_t(info.locationV), uint16_t(info.locationH),
                         uint16_t(info.folder)};
  StoreWords(bytes, 8, w, 4);
}

// The rectangle takes the first four words, which puts the flags in bytes 8 and 9, the same place
// as in a file's record. DisplayFlags and SetDisplayFlags serve both kinds because of that.
void DecodeDirDisplayInfo(const uint8_t* bytes, KolmDirDisplayInfo& info) {
  uint16_t w[8];
  LoadWords(bytes, 0, w, 8);
  info = {int16_t(w[0]), int16_t(w[1]), int16_t(w[2]), int16_t(w[3]),
          w[4],          int16_t(w[5]), int16_t(w[6]), int16_t(w[7])};
}

void EncodeDirDisplayInfo(const KolmDirDisplayInfo& info, uint8_t* bytes) {
  const uint16_t w[8] = {uint16_t(info.rectTop),   uint16_t(info.rectLeft),
                         uint16_t(info.rectBottom), uint16_t(info.rectRight),
                         info.flags,                uint16_t(info.locationV),
                         uint16_t(info.locationH),  uint16_t(info.view)};
  StoreWords(bytes, 0, w, 8);
}

// ---- Catalog information ----

bool IsLocked(mode_t mode) { return (mode & kWriteBits) == 0; }

// Times outside the 32-bit range stop at 0 or UINT32_MAX and do not wrap. Unix time 0 gives
// 2082844800.
uint32_t DateFromUnix(int64_t seconds) {
  int64_t date = seconds + kUnixTo1904;
  return uint32_t(std::clamp<int64_t>(date, 0, UINT32_MAX));
}

// Widened before the subtraction, so dates before 1970 come out negative: 0 gives -2082844800.
int64_t UnixFromDate(uint32_t date) { return int64_t(date) - kUnixTo1904; }

uint32_t CurrentDate() { return DateFromUnix(int64_t(time(nullptr))); }

uint16_t DisplayFlags(const KolmCatalogInfo& info) {
  return uint16_t(info.displayInfo[8] << 8 | info.displayInfo[9]);
}

void SetDisplayFlags(KolmCatalogInfo& info, uint16_t flags) {
  info.displayInfo[8] = uint8_t(flags >> 8);
  info.displayInfo[9] = uint8_t(flags);
}

// Puts the record together from stat, the ID tables and the sidecar. After an error info may be
// partly filled, so it is usable only with kFSNoError. With asLeaf a symbolic link is described
// itself and returns before the sidecar is looked at.
int16_t ReadCatalog(const std::string& path, KolmCatalogInfo& info, bool asLeaf) {
  info = KolmCatalogInfo();
  struct stat st;
  if ((asLeaf ? lstat(path.c_str(), &st) : stat(path.c_str(), &st)) != 0)
    return CodeFromErrno(errno);
  bool isDirectory = S_ISDIR(st.st_mode);
  bool isLink = S_ISLNK(st.st_mode);
  int16_t code = kFSNoError;
  std::string parent = ParentPath(path);
  // For anything but a directory the volume comes from the parent. VolumeOfPath follows links, so
  // it could not place a link whose target is gone.
  const Volume* volume = VolumeOfPath(isDirectory ? path : parent, &code);
  if (!volume) return code;
  info.vRefNum = volume->vRefNum;
  if (isDirectory) {
    info.attributes |= kFSDirectoryAttribute;
    info.dirID = DirectoryID(path, *volume, st.st_ino);
  }
  // BumpParentDate tests for this parent ID to know that there is no folder above to touch.
  if (isDirectory && info.dirID == kRootDirID) {
    info.parID = kRootParentID;
  } else {
    struct stat parentStat;
    if (stat(parent.c_str(), &parentStat) != 0) return CodeFromErrno(errno);
    const Volume* parentVolume = VolumeOfPath(parent, &code);
    if (!parentVolume) return code;
    info.parID = DirectoryID(parent, *parentVolume, parentStat.st_ino);
  }
  if (!isLink && IsLocked(st.st_mode)) info.attributes |= kFSLockedAttribute;
  if (isDirectory) {
    int8_t access = 0;
    // Sets 0x80 when another user owns the directory, 0x03 when it cannot be both read and
    // entered, and 0x04 when it cannot be written and entered. Another user's directory that may
    // only be read and entered gives 0x84.
    if (st.st_uid != geteuid()) access = int8_t(access | 0x80);
    if (::access(path.c_str(), R_OK | X_OK) != 0) access |= 0x03;
    if (::access(path.c_str(), W_OK | X_OK) != 0) access |= 0x04;
    info.accessByte = access;
  }
  info.modifyDate = DateFromUnix(st.st_mtim.tv_sec);
  // Stays in place when the file system has no birth time, which statx shows by leaving
  // STATX_BTIME out of the mask.
  info.createDate = info.modifyDate;
  struct statx sx;
  if (statx(AT_FDCWD, path.c_str(), asLeaf ? AT_SYMLINK_NOFOLLOW : 0, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME))
    info.createDate = DateFromUnix(sx.stx_btime.tv_sec);
  if (isLink) {
    info.dataLength = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), UINT32_MAX));
    return kFSNoError;
  }
  // A sidecar that is there but cannot be read fails the reading: its fork must not look empty.
  uint8_t entry[platform::kFileInfoEntrySize];
  platform::ForkStatus status = platform::ReadFileInfoEntry(path, entry);
  if (status != platform::ForkStatus::kOk) return FromForkStatus(status);
  std::memcpy(info.displayInfo, entry, 16);
  std::memcpy(info.extendedInfo, entry + 16, 16);
  if (!isDirectory) {
    // A longer file is reported as UINT32_MAX and not by the low 32 bits of its length.
    info.dataLength = uint32_t(std::min<uint64_t>(uint64_t(st.st_size), UINT32_MAX));
    std::vector<uint8_t> fork;
    status = platform::ReadResourceForkBytes(path, fork);
    // A missing fork is normal and leaves the length at 0.
    if (status != platform::ForkStatus::kOk && status != platform::ForkStatus::kNoFork)
      return FromForkStatus(status);
    info.resourceLength = uint32_t(std::min<uint64_t>(fork.size(), UINT32_MAX));
  }
  return kFSNoError;
}

// Stores the 32 bytes of information and the modification date, nothing else: lock, lengths, IDs
// and creation date in info are ignored. Callers start from a record that ReadCatalog filled, so
// fields they did not touch match the object and cause no write.
int16_t WriteCatalog(const std::string& path, const KolmCatalogInfo& info) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return CodeFromErrno(errno);
  uint8_t current[platform::kFileInfoEntrySize];
  platform::ForkStatus status = platform::ReadFileInfoEntry(path, current);
  if (status != platform::ForkStatus::kOk) return FromForkStatus(status);
  uint8_t wanted[platform::kFileInfoEntrySize];
  std::memcpy(wanted, info.displayInfo, 16);
  std::memcpy(wanted + 16, info.extendedInfo, 16);
  if (std::memcmp(current, wanted, sizeof wanted) != 0) {
    status = platform::WriteFileInfoEntry(path, wanted);
    if (status != platform::ForkStatus::kOk) return FromForkStatus(status);
  }
  // Compared in whole seconds, so an unchanged date keeps the fraction the file has, while a new
  // one is set to a full second. UTIME_OMIT leaves the access time alone.
  if (DateFromUnix(st.st_mtim.tv_sec) != info.modifyDate) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(UnixFromDate(info.modifyDate)), 0}};
    if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return CodeFromErrno(errno);
  }
  return kFSNoError;
}

// Locking takes all write bits away. Unlocking acts only when none is set, so a file that someone
// may already write keeps its mode.
int16_t SetLock(const std::string& path, bool locked) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return CodeFromErrno(errno);
  mode_t mode = st.st_mode & 07777;
  if (locked) {
    mode &= ~kWriteBits;
  } else if (IsLocked(mode)) {
    // The mask can be read only by setting it, hence the second call to put it back. Mode 0444
    // with mask 022 becomes 0444 | 0200 | (0222 & ~022) = 0644; the owner's bit is added whatever
    // the mask says.
    mode_t mask = umask(0);
    umask(mask);
    mode |= S_IWUSR | (kWriteBits & ~mask);
  }
  // An object already in the wanted state needs no chmod, so the call succeeds even when the
  // caller could not change its mode.
  if (mode != (st.st_mode & 07777) && chmod(path.c_str(), mode) != 0) return CodeFromErrno(errno);
  return kFSNoError;
}

// ---- Open forks ----

int16_t OpenFork(const std::string& path, ForkKind kind, int permission, int16_t& refNum) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return CodeFromErrno(errno);
  if (S_ISDIR(st.st_mode)) return kFSFileNotFound;
  // Settles kFSCurrentPermission, which falls back to reading when the file cannot be written. An
  // explicit request to write fails further down instead.
  bool writable = !IsLocked(st.st_mode) && access(path.c_str(), W_OK) == 0;
  auto fork = std::make_unique<Fork>();
  fork->path = path;
  fork->kind = kind;
  switch (permission) {
    case kFSCurrentPermission:
      fork->canRead = true;
      fork->canWrite = writable;
      break;
    case kFSReadPermission: fork->canRead = true; break;
    case kFSWritePermission: fork->canWrite = true; break;
    default:
      fork->canRead = true;
      fork->canWrite = true;
      break;
  }
  if (fork->canWrite && permission != kFSCurrentPermission) {
    // The mode is tested apart from access, which lets a privileged process write whatever the
    // bits say.
    if (IsLocked(st.st_mode)) return kFSFileLocked;
    if (access(path.c_str(), W_OK) != 0) return CodeFromErrno(errno);
  }
  // One writer for each fork of a path. Readers are let in beside it, and so is a writer of the
  // file's other fork. The paths are compared as text, so they should come from ResolveObject or
  // SpecPath.
  if (fork->canWrite)
    for (const auto& [ref, open] : Forks())
      if (open->canWrite && open->kind == kind && open->path == path) return kFSOpenForWriting;
  int16_t code = kFSNoError;
  if (kind == ForkKind::kResource) {
    platform::ForkStatus status = platform::ReadResourceForkBytes(path, fork->bytes);
    // A file without a resource fork opens as an empty one.
    if (status != platform::ForkStatus::kOk && status != platform::ForkStatus::kNoFork)
      return FromForkStatus(status);
  } else if (fork->canWrite) {
    // The file is held whole in memory, and changes reach the disk only when FlushFork or
    // CloseFork stores them.
    code = ReadWholeFile(path, fork->bytes);
  } else {
    fork->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fork->fd < 0) return CodeFromErrno(errno);
    fork->length = uint64_t(st.st_size);
  }
  if (code != kFSNoError) return code;
  // Taken last, when nothing but a lack of numbers can still fail. Until the fork is entered in
  // the table, the unique_ptr owns it and closes its file on return.
  int16_t ref = NextForkRefNum();
  if (ref == 0) return kFSTooManyOpenFiles;
  Forks()[ref] = std::move(fork);
  refNum = ref;
  return kFSNoError;
}

int16_t StoreForkContents(const std::string& path, ForkKind kind, const std::vector<uint8_t>& bytes) {
  if (kind == ForkKind::kResource)
    return FromForkStatus(platform::WriteResourceForkBytes(path, bytes.data(), bytes.size()));
  // Cleared first, so that an errno left by an earlier call is not taken for the cause; if it is
  // still 0 after a failure, the code is kFSIOError.
  errno = 0;
  if (platform::WriteFileAtomically(path, bytes.data(), bytes.size())) return kFSNoError;
  return errno ? CodeFromErrno(errno) : kFSIOError;
}

int16_t FlushFork(int16_t refNum) {
  Fork* fork = FindFork(refNum);
  if (!fork) return kFSBadRefNum;
  if (!fork->dirty) return kFSNoError;
  int16_t code = StoreForkContents(fork->path, fork->kind, fork->bytes);
  // The mark of unsaved changes stays after a failed store, so a later flush tries again.
  if (code == kFSNoError) fork->dirty = false;
  return code;
}

// The fork is gone afterwards even when storing failed, and the returned code is then the only
// sign. A caller who wants a second try must call FlushFork before closing. With write false,
// unsaved changes are dropped.
int16_t CloseFork(int16_t refNum, bool write) {
  if (!FindFork(refNum)) return kFSBadRefNum;
  int16_t code = write ? FlushFork(refNum) : kFSNoError;
  Forks().erase(refNum);
  return code;
}

int16_t GetForkLength(int16_t refNum, uint64_t& length) {
  Fork* fork = FindFork(refNum);
  if (!fork) return kFSBadRefNum;
  length = fork->Length();
  return kFSNoError;
}

// Growing fills with zeros, and shrinking pulls the mark back to the new end, so the mark stays
// within the contents. The file itself changes at the next flush.
int16_t SetForkLength(int16_t refNum, uint64_t length) {
  Fork* fork = FindFork(refNum);
  if (!fork) return kFSBadRefNum;
  if (!fork->canWrite) return kFSWrongAccess;
  if (length > SIZE_MAX / 2) return kFSDiskFull;
  fork->bytes.resize(size_t(length), 0);
  fork->mark = std::min(fork->mark, length);
  fork->dirty = true;
  return kFSNoError;
}

int16_t GetForkMark(int16_t refNum, uint64_t& mark) {
  Fork* fork = FindFork(refNum);
  if (!fork) return kFSBadRefNum;
  mark = fork->mark;
  return kFSNoError;
}

// A mark past the end is moved to the end and reported: with a length of 10, asking for 15 sets 10
// and returns kFSPositionError.
int16_t SetForkMark(int16_t refNum, uint64_t mark) {
  Fork* fork = FindFork(refNum);
  if (!fork) return kFSBadRefNum;
  if (mark > fork->Length()) {
    fork->mark = fork->Length();
    return kFSPositionError;
  }
  fork->mark = mark;
  return kFSNoError;
}

// The count is cleared before the checks, so an error reports 0 bytes. With length 10, mark 8 and
// 5 bytes asked for, 2 are copied, the mark goes to 10 and kFSEndOfFile is returned.
int16_t ReadFork(int16_t refNum, uint32_t& count, void* buffer) {
  Fork* fork = FindFork(refNum);
  uint32_t asked = count;
  count = 0;
  if (!fork) return kFSBadRefNum;
  if (!fork->canRead) return kFSWrongAccess;
  uint64_t left = fork->Length() - std::min(fork->mark, fork->Length());
  uint32_t n = uint32_t(std::min<uint64_t>(asked, left));
  if (n > 0) {
    if (fork->fd >= 0) {
      // Returns before the mark moves, so the same read can be tried again.
      if (!platform::PReadExact(fork->fd, buffer, n, fork->mark)) return kFSIOError;
    } else {
      std::memcpy(buffer, fork->bytes.data() + fork->mark, n);
    }
  }
  fork->mark += n;
  count = n;
  return n < asked ? kFSEndOfFile : kFSNoError;
}

// Takes all the bytes or none. Writing past the end makes the contents longer: length 10, mark 8
// and 5 bytes give length 13. Errors of the disk show up at the flush and not here.
int16_t WriteFork(int16_t refNum, uint32_t& count, const void* buffer) {
  Fork* fork = FindFork(refNum);
  uint32_t asked = count;
  count = 0;
  if (!fork) return kFSBadRefNum;
  if (!fork->canWrite) return kFSWrongAccess;
  uint64_t end = fork->mark + asked;
  if (end > SIZE_MAX / 2) return kFSDiskFull;
  if (end > fork->bytes.size()) fork->bytes.resize(size_t(end), 0);
  if (asked > 0) std::memcpy(fork->bytes.data() + fork->mark, buffer, asked);
  fork->mark = end;
  fork->dirty = true;
  count = asked;
  return kFSNoError;
}

int16_t ForkPath(int16_t refNum, std::string& path) {
  Fork* fork = FindFork(refNum);
  if (!fork) return kFSBadRefNum;
  path = fork->path;
  return kFSNoError;
}

// Leaves out a sidecar only when the object it belongs to is listed too: "._a" is hidden beside
// "a" and shown without it. The sort comes first because binary_search needs it, and it also
// orders the result.
int16_t ListDirectory(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = opendir(path.c_str());
  if (!dir) return CodeFromErrno(errno);
  std::vector<std::string> all;
  while (struct dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") all.push_back(std::move(name));
  }
  closedir(dir);
  std::sort(all.begin(), all.end());
  for (const auto& name : all)
    if (!IsSidecarName(name) || !std::binary_search(all.begin(), all.end(), name.substr(2)))
      names.push_back(name);
  return kFSNoError;
}

// O_EXCL makes the test for the name and the creation a single step. A name already taken gives
// kFSDuplicateName, and the existing file is not emptied.
int16_t CreateEmptyFile(const std::string& path) {
  int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return CodeFromErrno(errno);
  close(fd);
  return kFSNoError;
}

// Uses lstat, so a link is removed and not its target. A directory that still has entries gives
// kFSFileBusy. The sidecar goes only after the object, so a failed removal keeps it; its own
// result is ignored, as there may be none.
int16_t RemoveObject(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return CodeFromErrno(errno);
  if ((S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str())) != 0)
    return CodeFromErrno(errno);
  unlink(platform::SidecarPath(path).c_str());
  return kFSNoError;
}

// Moves an object and its sidecar as a pair. A target name already taken is refused with
// kFSDuplicateName, not replaced. When the sidecar cannot follow, the object is moved back so that
// the two stay together; the code is saved before that, since the move back may change errno.
int16_t MoveObject(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
    return CodeFromErrno(errno);
  std::string fromSidecar = platform::SidecarPath(from);
  struct stat st;
  if (lstat(fromSidecar.c_str(), &st) == 0 &&
      renameat2(AT_FDCWD, fromSidecar.c_str(), AT_FDCWD, platform::SidecarPath(to).c_str(),
                RENAME_NOREPLACE) != 0) {
    int16_t code = CodeFromErrno(errno);
    renameat2(AT_FDCWD, to.c_str(), AT_FDCWD, from.c_str(), RENAME_NOREPLACE);
    return code;
  }
  return kFSNoError;
}

// Rounds down to a multiple of 512: 1000 gives 512, and 1536 stays. Sizes below 512 hold no whole
// block and are returned as they are, 0 included.
uint32_t CopyChunkSize(uint32_t bufferSize) {
  if (bufferSize > 511 && bufferSize % 512 != 0) return bufferSize & ~uint32_t(511);
  return bufferSize;
}

}  // namespace kolm::fs
