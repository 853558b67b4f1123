// Font file recognition: classification by file type, the extension and scaler tests of a
// data-fork file, the temporary suitcase of a .dfont, the recognition of collections, and whether a
// file holds fonts told by its contents alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "GlyphoraListsInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFileKinds.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "PlatformFiles.h"
#include "PlatformPaths.h"
#include "ResourceFork.h"
#include "SafeFiles.h"

KOLM_SOURCE_FILE("Sources/GlyphoraRecognition");

namespace kolm::lists {
namespace {

// The first four bytes of the fonts this framework opens from a data fork.
constexpr uint32_t kKnownScalers[] = {
    0x00010000, kolm::tag::true_, kolm::tag::OTTO, 0x806B6264, kolm::tag::ttcf, 0x806C7374,
};

// Collections of version 1.0 and of 2.0 (which adds a signature block) share their layout.
constexpr uint32_t kCollectionVersions[] = {0x00010000, 0x00020000};

constexpr std::string_view kExtensions[] = {"ttf", "otf", "ttc", "dfont"};

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// A failure the caller reports: the code and location are set, no message is delivered.
void SetQuietly(USNBlock* usn, int32_t code, int line) {
  Checkpoint(usn, kKolmSourceFile, line);
  usn->code = code;
}

bool MakeTempSuitcase(const std::vector<uint8_t>& fork, KolmFSSpec* out, USNBlock* usn) {
  if (platform::TempFolder().empty()) {
    KOLM_FAIL(usn, kErrTempFolder);
    return false;
  }
  std::string path;
  int fd = platform::MakeTempFile("suitcase-", path);
  if (fd < 0) {
    KOLM_FAIL(usn, kErrTempFile);
    return false;
  }
  close(fd);
  int16_t refNum = 0;
  platform::ForkStatus opened = platform::ForkStatus::kIoError;
  bool ok = SetFileRef(out, path) &&
            platform::WriteFileTypeCreator(path, {kolm::tag::FFIL, kolm::tag::MOVR}) ==
                platform::ForkStatus::kOk &&
            platform::WriteResourceForkBytes(path, fork.data(), fork.size()) ==
                platform::ForkStatus::kOk &&
            (opened = platform::ResourceFile::Open(path, platform::ForkPlace::kSidecar,
                                                   platform::ResourcePermission::kRead,
                                                   refNum)) == platform::ForkStatus::kOk;
  if (refNum) platform::ResourceFile::Close(refNum, false);
  if (!ok) {
    // A suitcase that could not be filled holds the user's data: it does not stay behind.
    platform::RemoveFileAndSidecar(path);
    // A map whose offsets do not fit is a damaged font file, not a failed file operation.
    KOLM_FAIL(usn, opened == platform::ForkStatus::kMalformed ? kErrBadResourceFork : kErrFileSystem);
  }
  return ok;
}

}  // namespace

bool SetFileRef(KolmFileRef* ref, const std::string& path) {
  if (path.size() >= sizeof ref->path || path.find('\0') != std::string::npos) return false;
  std::memset(ref->path, 0, sizeof ref->path);
  std::memcpy(ref->path, path.data(), path.size());
  return true;
}

std::string_view BaseName(const KolmFileRef* ref) {
  std::string_view path(ref->path, strnlen(ref->path, sizeof ref->path));
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool ReadFileStart(const char* path, uint8_t* out, size_t count) {
  // Never waits: a FIFO without a writer, or without data, fails the read.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool ok = platform::ReadExact(fd, out, count);
  return (close(fd) == 0) && ok;
}

bool ReadDataFork(const std::string& path, std::vector<uint8_t>& bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  off_t size = lseek(fd, 0, SEEK_END);
  bool ok = size >= 0 && uint64_t(size) <= UINT32_MAX && lseek(fd, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.assign(size_t(size), 0);
    ok = platform::ReadExact(fd, bytes.data(), bytes.size());
  }
  return (close(fd) == 0) && ok;
}

// The data fork starts as an sfnt font does (one of the scalers this framework opens).
bool DataForkHoldsFont(const char* path) {
  uint8_t start[4];
  if (!ReadFileStart(path, start, sizeof start)) return false;
  uint32_t scaler = LoadU32(start);
  for (uint32_t known : kKnownScalers)
    if (scaler == known) return true;
  return false;
}

int GetFontFileType(const KolmFSSpec* file, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return kFileTypeNone;
  KOLM_CHECKPOINT(usn);
  platform::FileTypeCreator info;
  platform::ForkStatus status = platform::ReadFileTypeCreator(file->path, info);
  if (status == platform::ForkStatus::kMalformed && DataForkHoldsFont(file->path)) {
    // A damaged sidecar (an empty or junk "._NAME", say) cannot hide a good font in the data
    // fork: it is read as no sidecar, and no save of the font touches it.
    platform::WarnIgnoredSidecar(file->path);
    info = platform::FileTypeCreator();
  } else if (status != platform::ForkStatus::kOk) {
    KOLM_FAIL(usn, kErrFileInfo);
    return kFileTypeNone;
  }
  switch (info.type) {
    case kolm::tag::rsrc:
    case kolm::tag::FFIL:
    case kolm::tag::tfil: {
      int16_t refNum = 0;
      platform::ForkStatus status = platform::ResourceFile::Open(
          file->path, platform::ForkPlace::kSidecar, platform::ResourcePermission::kRead, refNum);
      if (status == platform::ForkStatus::kNoFork) return kFileTypeDataFork;
      if (status != platform::ForkStatus::kOk) {
        KOLM_FAIL(usn, kErrBadResourceFork);
        return kFileTypeNone;
      }
      size_t fonts = platform::ResourceFile::Find(refNum)->Count(kolm::tag::sfnt);
      platform::ResourceFile::Close(refNum, false);
      return fonts > 0 ? kFileTypeSuitcase : kFileTypeDataFork;
    }
    case kolm::tag::sfnt:
    case kolm::tag::bass:
      return kFileTypeSfnt;
    default:
      return kFileTypeDataFork;
  }
}

bool FontFileHasOKExtension(const KolmFSSpec* file, USNBlock* usn) {
  std::string name = Lowered(BaseName(file));
  if (name.size() < 4) return false;
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string_view extension = std::string_view(name).substr(dot + 1);
  for (std::string_view known : kExtensions)
    if (extension == known) return true;
  return false;
}

bool FontFileHasKnownScalar(const KolmFSSpec* file, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  uint8_t start[4];
  if (!ReadFileStart(file->path, start, sizeof start)) {
    SetQuietly(usn, kErrFileSystem, __LINE__);
    return false;
  }
  return DataForkHoldsFont(file->path);
}

bool FontFileHasDataforkSuitcase(const KolmFSSpec* file, KolmFSSpec* tempSuitcase, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  std::string name = Lowered(BaseName(file));
  bool qualifies = name.ends_with(".dfont");
  if (!qualifies) {
    platform::FileTypeCreator info;
    if (platform::ReadFileTypeCreator(file->path, info) != platform::ForkStatus::kOk) {
      KOLM_FAIL(usn, kErrFileSystem);
      return false;
    }
    qualifies = info.type == kolm::tag::dfon;
  }
  if (!qualifies) return false;
  // Read as far as its map reaches, after its header was found to fit the file.
  std::vector<uint8_t> bytes;
  const platform::ForkStatus status =
      platform::ReadResourceMapBytes(file->path, platform::ForkPlace::kDataFork, bytes);
  if (status != platform::ForkStatus::kOk) {
    KOLM_FAIL(usn, status == platform::ForkStatus::kMalformed || status == platform::ForkStatus::kNoFork
                       ? kErrBadResourceFork
                       : kErrFileSystem);
    return false;
  }
  return MakeTempSuitcase(bytes, tempSuitcase, usn);
}

bool FSRefIsTTC(const KolmFSRef* file, USNBlock* usn) {
  if (KOLM_FAILED(usn)) {
    Report(usn);
    return false;
  }
  KOLM_CHECKPOINT(usn);
  std::string name = Lowered(BaseName(file));
  if (name.size() <= 4 || !name.ends_with(".ttc")) return false;
  uint8_t start[8];
  if (!ReadFileStart(file->path, start, sizeof start)) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  if (LoadU32(start) != kolm::tag::ttcf) return false;
  uint32_t version = LoadU32(start + 4);
  for (uint32_t known : kCollectionVersions)
    if (version == known) return true;
  return false;
}

bool FSSpecIsTTC(const KolmFSSpec* file, USNBlock* usn) { return FSRefIsTTC(file, usn); }

}  // namespace kolm::lists

namespace kolm {
namespace {

// A resource map that holds fonts ('sfnt' resources).
bool MapHoldsFonts(const std::vector<uint8_t>& fork) {
  platform::ResourceMap map;
  if (platform::ParseResourceMap(fork.data(), fork.size(), map) != platform::ForkStatus::kOk)
    return false;
  for (const auto& resource : map.resources)
    if (resource->type == kolm::tag::sfnt) return true;
  return false;
}

// A data fork this large is taken for no resource map (whose data offsets have 24 bits).
constexpr uint64_t kLargestDataForkMap = uint64_t{64} << 20;

// A resource map that holds fonts in the fork at place: the data fork of a .dfont, or the
// sidecar. The fork is read only as far as its map reaches, once its header fits.
bool ForkHoldsFonts(const std::string& path, platform::ForkPlace place) {
  std::vector<uint8_t> fork;
  return platform::ReadResourceMapBytes(path, place, fork) == platform::ForkStatus::kOk &&
         MapHoldsFonts(fork);
}

}  // namespace

bool FileHoldsFonts(const char* path) {
  struct stat st;
  if (!path || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (lists::DataForkHoldsFont(path) ||
      (uint64_t(st.st_size) <= kLargestDataForkMap &&
       ForkHoldsFonts(path, platform::ForkPlace::kDataFork)))
    return true;
  // The sidecar of the file the path names, beside the file itself rather than beside a link.
  char* resolved = realpath(path, nullptr);
  if (!resolved) return false;
  bool holds = ForkHoldsFonts(resolved, platform::ForkPlace::kSidecar);
  free(resolved);
  return holds;
}

}  // namespace kolm
