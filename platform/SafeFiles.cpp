// Saves bound to the opened file, output files written beside and renamed, and the clean-up of
// files being written when a run is ended by a signal.
#include "SafeFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "PlatformFiles.h"
#include "PlatformPaths.h"

namespace kolm::platform {
namespace {

constexpr uint64_t kStreamInputLimit = uint64_t{2} << 30;
constexpr int kOpenRetries = 16;
constexpr char kTempPrefix[] = ".kolm-save-";

// When this run started: a file left beside a target is judged only when it is older.
const timespec gRunStart = [] {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}();

// ---- Files to remove when a signal ends the run ----
// Plain fixed storage: the handler may read nothing that needs a lock or an allocation.

constexpr int kPendingSlots = 32;
struct PendingFile {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
PendingFile gPending[kPendingSlots];
int gNextPending = 0;
char gSignalFolder[PATH_MAX];
std::mutex gPendingMutex;

// Removes what a folder holds, then the folder; only async-signal-safe calls.
void RemoveTreeAt(int parent, const char* name, int depth) {
  if (unlinkat(parent, name, 0) == 0 || errno == ENOENT || depth > 8) return;
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  // Entries removed while the folder is read may hide others: a second pass finds those.
  for (int pass = 0; pass < 2; ++pass) {
    lseek(fd, 0, SEEK_SET);
    long got;
    while ((got = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
      for (long at = 0; at < got;) {
        auto* entry = reinterpret_cast<struct dirent64*>(buffer + at);
        at += entry->d_reclen;
        const char* child = entry->d_name;
        if (child[0] == '.' && (child[1] == 0 || (child[1] == '.' && child[2] == 0))) continue;
        RemoveTreeAt(fd, child, depth + 1);
      }
    }
    if (unlinkat(parent, name, AT_REMOVEDIR) == 0) break;
  }
  close(fd);
}

// The files being written and the private temporary folder go; only async-signal-safe calls.
void RemoveRunFiles() {
  int saved = errno;
  for (PendingFile& file : gPending)
    if (file.used) unlink(file.path);
  if (gSignalFolder[0]) RemoveTreeAt(AT_FDCWD, gSignalFolder, 0);
  errno = saved;
}

void CleanUpOnSignal(int signal) {
  RemoveRunFiles();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// ---- Mapped files that shrink while they are read ----
// A read of a mapped page that lies past the file's end now (another process shortened the file)
// faults with SIGBUS. The handler learns from /proc/self/maps which file the address maps, says so
// and ends the run; it reads and writes with async-signal-safe calls only.

struct sigaction gPreviousBusAction;

void WriteText(const char* text) {
  size_t length = std::strlen(text);
  while (length > 0) {
    ssize_t n = write(STDERR_FILENO, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= size_t(n);
  }
}

// The hexadecimal number at text (advanced past it).
uintptr_t ParseHex(const char*& text) {
  uintptr_t value = 0;
  for (;; ++text) {
    char c = *text;
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return value;
    value = value * 16 + uintptr_t(digit);
  }
}

// The file of the mapping that holds address, from one line of /proc/self/maps ("start-end perms
// offset device inode   path"); false for another range or a mapping of no file.
bool PathOfLine(const char* line, uintptr_t address, char* path, size_t size) {
  uintptr_t start = ParseHex(line);
  if (*line++ != '-') return false;
  uintptr_t end = ParseHex(line);
  if (address < start || address >= end) return false;
  for (int field = 0; field < 4; ++field) {  // permissions, offset, device, inode
    while (*line == ' ') ++line;
    while (*line && *line != ' ') ++line;
  }
  while (*line == ' ') ++line;
  if (*line != '/') return false;
  size_t length = std::strlen(line);
  if (length >= size) length = size - 1;
  std::memcpy(path, line, length);
  path[length] = 0;
  return true;
}

bool FileMappedAt(uintptr_t address, char* path, size_t size) {
  int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  static char buffer[PATH_MAX + 256];
  size_t held = 0;
  bool found = false;
  for (;;) {
    ssize_t got = read(fd, buffer + held, sizeof buffer - 1 - held);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    held += size_t(got);
    size_t lineStart = 0;
    for (size_t at = 0; at < held && !found; ++at) {
      if (buffer[at] != '\n') continue;
      buffer[at] = 0;
      found = PathOfLine(buffer + lineStart, address, path, size);
      lineStart = at + 1;
    }
    if (found) break;
    // A line longer than the buffer cannot be one of a file this suite names: it is dropped.
    if (lineStart == 0 && held == sizeof buffer - 1) lineStart = held;
    std::memmove(buffer, buffer + lineStart, held - lineStart);
    held -= lineStart;
  }
  close(fd);
  return found;
}

void EndOnMappedReadFault(int signal, siginfo_t* info, void* context) {
  static char path[PATH_MAX];
  // si_code > 0: raised by the fault itself, with the faulting address.
  if (info != nullptr && info->si_code > 0 &&
      FileMappedAt(reinterpret_cast<uintptr_t>(info->si_addr), path, sizeof path)) {
    WriteText("##### ERROR:  The file \"");
    WriteText(path);
    WriteText("\" changed while it was read; the run was ended.\n");
    RemoveRunFiles();
    _exit(1);
  }
  // No file's mapping: the handler that was there before takes the signal. A fault happens again
  // when the access is repeated on return; a signal sent by another process is raised again.
  sigaction(signal, &gPreviousBusAction, nullptr);
  if (info == nullptr || info->si_code <= 0) raise(signal);
}

int RegisterPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  InstallCleanupHandlers();
  std::lock_guard<std::mutex> lock(gPendingMutex);
  int slot = gNextPending;
  gNextPending = (gNextPending + 1) % kPendingSlots;
  gPending[slot].used = 0;
  std::memcpy(gPending[slot].path, path.c_str(), path.size() + 1);
  gPending[slot].used = 1;
  return slot;
}

void ForgetPending(const std::string& path) {
  std::lock_guard<std::mutex> lock(gPendingMutex);
  for (PendingFile& file : gPending)
    if (file.used && path == file.path) file.used = 0;
}

// ---- Bound files ----

struct Binding {
  int folder = -1;  // the folder, held open
  std::string name;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  bool writable = false;
};

std::mutex gBindingMutex;
std::map<int, Binding>& Bindings() {
  static auto* bindings = new std::map<int, Binding>();
  return *bindings;
}

SafeStatus StatusFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return SafeStatus::kNoFile;
    case EACCES:
    case EPERM:
    case EROFS: return SafeStatus::kPermission;
    case EWOULDBLOCK: return SafeStatus::kBusy;
    default: return SafeStatus::kIoError;
  }
}

std::string FolderPart(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamePart(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with its links resolved; a missing last part is kept as given.
std::string ResolvedPath(const std::string& path) {
  if (char* real = realpath(path.c_str(), nullptr)) {
    std::string out = real;
    free(real);
    return out;
  }
  std::string folder = FolderPart(path);
  char* real = realpath(folder.c_str(), nullptr);
  if (!real) return path;
  std::string out = real;
  free(real);
  return (out == "/" ? "" : out) + "/" + NamePart(path);
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool Unchanged(const Binding& binding, const struct stat& now) {
  return now.st_dev == binding.device && now.st_ino == binding.inode &&
         now.st_size == binding.size && now.st_mtim.tv_sec == binding.modified.tv_sec &&
         now.st_mtim.tv_nsec == binding.modified.tv_nsec;
}

void RecordState(Binding& binding, const struct stat& st) {
  binding.device = st.st_dev;
  binding.inode = st.st_ino;
  binding.size = st.st_size;
  binding.modified = st.st_mtim;
}

// A folder held only as a place (O_PATH): reading the folder is not needed to work in it.
int OpenFolder(const std::string& path) {
  return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Makes a rename in the folder durable, where the folder can be opened for that.
void SyncFolder(int folder) {
  int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

std::string FolderPathOf(int folder) { return "/proc/self/fd/" + std::to_string(folder); }

// A new file in the folder with a random name after prefix (O_EXCL); -1 when none could be made.
int MakeTempIn(int folder, const std::string& prefix, std::string& name, mode_t mode) {
  static std::mutex seedMutex;
  static std::mt19937_64 random(std::random_device{}());
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = prefix;
    {
      std::lock_guard<std::mutex> lock(seedMutex);
      for (int i = 0; i < 6; ++i) candidate += kLetters[random() % (sizeof kLetters - 1)];
    }
    int fd = openat(folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

mode_t CurrentUmask() {
  static std::mutex umaskMutex;
  std::lock_guard<std::mutex> lock(umaskMutex);
  mode_t mask = umask(022);
  umask(mask);
  return mask;
}

bool IsStandardStream(const std::string& path, int& fd) {
  if (path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1") fd = 1;
  else if (path == "/dev/stderr" || path == "/dev/fd/2" || path == "/proc/self/fd/2") fd = 2;
  else return false;
  return true;
}

FileState StateFrom(const struct stat& st) {
  FileState state;
  state.exists = true;
  state.device = st.st_dev;
  state.inode = st.st_ino;
  state.size = st.st_size;
  state.seconds = st.st_mtim.tv_sec;
  state.nanoseconds = st.st_mtim.tv_nsec;
  return state;
}

// ---- The writer's mark in the names of the files it writes beside their targets ----

// A file of /proc as text (its first 511 bytes); empty when it cannot be read, errno set.
std::string ReadProcFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[512];
  ssize_t got;
  do got = read(fd, buffer, sizeof buffer - 1);
  while (got < 0 && errno == EINTR);
  int error = got < 0 ? errno : EIO;
  close(fd);
  errno = error;
  return got > 0 ? std::string(buffer, size_t(got)) : std::string();
}

bool AllOf(const std::string& text, const char* characters) {
  return !text.empty() && text.size() <= 20 &&
         text.find_first_not_of(characters) == std::string::npos;
}

constexpr char kDigits[] = "0123456789";
constexpr char kHexDigits[] = "0123456789abcdef";

// Who wrote a file beside its target; each part as text, empty when it could not be learnt.
struct WriterMark {
  std::string boot;       // the first eight hexadecimal digits of the boot's identifier
  std::string space;      // the pid namespace (its inode number)
  std::string process;    // the process number in that namespace
  std::string startTime;  // the process's start, in clock ticks after boot
};

// Field 22 of /proc/PID/stat, the process's start time; empty when there is no such process
// (errno ENOENT) or it cannot be read. A process that has ended but not yet been waited for
// (a zombie) has no start time: it runs no more.
std::string StartTimeOf(const std::string& process) {
  std::string fields = ReadProcFile("/proc/" + process + "/stat");
  if (fields.empty()) return {};
  // The command name in parentheses may hold blanks and parentheses: fields count from the last.
  size_t name = fields.rfind(')');
  errno = EIO;
  if (name == std::string::npos) return {};
  if (fields.compare(name, 3, ") Z") == 0 || fields.compare(name, 3, ") X") == 0) {
    errno = ENOENT;
    return {};
  }
  size_t at = name + 1;
  for (int field = 3; field < 22 && at != std::string::npos; ++field) at = fields.find(' ', at + 1);
  if (at == std::string::npos) return {};
  std::string value = fields.substr(at + 1, fields.find(' ', at + 1) - at - 1);
  return AllOf(value, kDigits) ? value : std::string();
}

// This boot and pid namespace, learnt once.
const WriterMark& SystemMark() {
  static const WriterMark mark = [] {
    WriterMark made;
    for (char c : ReadProcFile("/proc/sys/kernel/random/boot_id")) {
      if (made.boot.size() == 8) break;
      if (std::strchr(kHexDigits, c) && c) made.boot += c;
    }
    if (made.boot.size() != 8) made.boot.clear();
    char link[64] = {};
    ssize_t length = readlink("/proc/self/ns/pid", link, sizeof link - 1);
    std::string target = length > 0 ? std::string(link, size_t(length)) : std::string();
    // "pid:[4026531836]"
    size_t left = target.find('['), right = target.find(']');
    if (left != std::string::npos && right != std::string::npos && right > left)
      made.space = target.substr(left + 1, right - left - 1);
    if (!AllOf(made.space, kDigits)) made.space.clear();
    // A /proc of another pid namespace (as a new namespace without a /proc of its own sees)
    // numbers the processes otherwise than this one: its entries would judge other processes.
    char self[32] = {};
    if (readlink("/proc/self", self, sizeof self - 1) <= 0 || std::to_string(getpid()) != self)
      made.space.clear();
    return made;
  }();
  return mark;
}

// The start of the names this process gives the files it writes beside their targets. Learnt
// again in a child made by fork, which is another writer.
std::string SaveNamePrefix() {
  static std::mutex mutex;
  static pid_t learntFor = 0;
  static std::string prefix;
  std::lock_guard<std::mutex> lock(mutex);
  pid_t self = getpid();
  if (self != learntFor) {
    learntFor = self;
    const WriterMark& system = SystemMark();
    std::string process = std::to_string(self), start = StartTimeOf(process);
    prefix = kTempPrefix;
    // Without every part the writer cannot be judged later: its files keep the plain name, which
    // no sweep removes.
    if (!system.boot.empty() && !system.space.empty() && !start.empty())
      prefix += system.boot + "." + system.space + "." + process + "." + start + "-";
  }
  return prefix;
}

// The writer in a name the layer gave; false for any other name.
bool ParseSaveName(const std::string& name, WriterMark& mark) {
  constexpr size_t kPrefixLength = sizeof kTempPrefix - 1;
  constexpr size_t kRandomLength = 6;
  if (name.compare(0, kPrefixLength, kTempPrefix) != 0) return false;
  size_t dash = name.rfind('-');
  if (dash == std::string::npos || dash < kPrefixLength || name.size() - dash - 1 != kRandomLength)
    return false;
  std::string parts[4];
  size_t at = kPrefixLength;
  for (int i = 0; i < 4; ++i) {
    size_t end = i < 3 ? name.find('.', at) : dash;
    if (end == std::string::npos || end > dash) return false;
    parts[i] = name.substr(at, end - at);
    at = end + 1;
  }
  mark = {parts[0], parts[1], parts[2], parts[3]};
  return mark.boot.size() == 8 && AllOf(mark.boot, kHexDigits) && AllOf(mark.space, kDigits) &&
         AllOf(mark.process, kDigits) && AllOf(mark.startTime, kDigits);
}

// True only when the writer surely runs no more: it wrote in an earlier boot, or no process of
// its number and start time runs in its pid namespace, which is this one.
bool WriterIsGone(const WriterMark& writer) {
  const WriterMark& system = SystemMark();
  if (system.boot.empty()) return false;
  if (writer.boot != system.boot) return true;
  if (system.space.empty() || writer.space != system.space) return false;
  std::string start = StartTimeOf(writer.process);
  if (start.empty()) return errno == ENOENT || errno == ESRCH;
  return start != writer.startTime;
}

bool OlderThanRun(const struct stat& st) {
  return st.st_mtim.tv_sec < gRunStart.tv_sec ||
         (st.st_mtim.tv_sec == gRunStart.tv_sec && st.st_mtim.tv_nsec < gRunStart.tv_nsec);
}

size_t RemoveLeftoversIn(int folder) {
  int fd = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* listing = fdopendir(fd);
  if (!listing) {
    close(fd);
    return 0;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(listing)) {
    if (std::strncmp(entry->d_name, kTempPrefix, sizeof kTempPrefix - 1) == 0)
      names.push_back(entry->d_name);
  }
  closedir(listing);
  size_t removed = 0;
  for (const std::string& name : names) {
    WriterMark writer;
    struct stat st;
    if (!ParseSaveName(name, writer) ||
        fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() || !OlderThanRun(st) || !WriterIsGone(writer))
      continue;
    if (unlinkat(folder, name.c_str(), 0) == 0) ++removed;
  }
  return removed;
}

// After a save in the folder: the leftovers beside it go, once per folder and run. Each folder
// swept is held open, so that its inode number cannot pass to another folder during the run.
void RemoveLeftoversAfterSave(int folder) {
  struct stat st;
  if (fstat(folder, &st) != 0) return;
  static std::mutex mutex;
  static auto* swept = new std::set<std::pair<dev_t, ino_t>>();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (swept->count({st.st_dev, st.st_ino}) || fcntl(folder, F_DUPFD_CLOEXEC, 3) < 0) return;
    swept->insert({st.st_dev, st.st_ino});
  }
  RemoveLeftoversIn(folder);
}

}  // namespace

FileState StateOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? StateFrom(st) : FileState();
}

const char* SafeStatusText(SafeStatus status) {
  switch (status) {
    case SafeStatus::kOk: return "no error";
    case SafeStatus::kNoFile: return "the file or its folder does not exist";
    case SafeStatus::kPermission: return "permission denied";
    case SafeStatus::kBusy: return "the file is already open for writing";
    case SafeStatus::kChanged:
      return "the file was replaced or changed by someone else since it was opened; nothing was "
             "saved";
    case SafeStatus::kSameFile: return "the output names an input file";
    case SafeStatus::kIoError: return "the file could not be written";
  }
  return "unknown error";
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && SameEntry(sa, sb);
}

void CopyFileMetadata(int from, int to) {
  struct stat st;
  if (fstat(from, &st) != 0) return;
  // The owner first: a change of owner clears the set-ID bits that the mode then restores.
  if (fchown(to, st.st_uid, st.st_gid) != 0) (void)fchown(to, uid_t(-1), st.st_gid);
  fchmod(to, st.st_mode & 07777);
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(size_t(size) + 1, '\0');
  size = flistxattr(from, names.data(), names.size() - 1);
  for (ssize_t at = 0; size > 0 && at < size; at += ssize_t(std::strlen(names.data() + at)) + 1) {
    const char* name = names.data() + at;
    ssize_t length = fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(size_t(length) + 1);
    length = fgetxattr(from, name, value.data(), value.size());
    // Attributes the system keeps for itself (or refuses to this process) are passed over.
    if (length >= 0) (void)fsetxattr(to, name, value.data(), size_t(length), 0);
  }
}

// ---- Bound files ----

int OpenBoundFile(const std::string& path, bool writable, SafeStatus& status) {
  status = SafeStatus::kOk;
  std::string resolved = ResolvedPath(path);
  Binding binding;
  binding.writable = writable;
  binding.name = NamePart(resolved);
  binding.folder = OpenFolder(FolderPart(resolved));
  if (binding.folder < 0) {
    status = StatusFromErrno(errno);
    return -1;
  }
  int fd = -1;
  for (int attempt = 0; attempt < kOpenRetries; ++attempt) {
    // Without waiting: a FIFO's open would wait for a writer. Only a regular file is taken.
    fd = openat(binding.folder, binding.name.c_str(),
                (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
      status = errno == ELOOP ? SafeStatus::kChanged : StatusFromErrno(errno);
      break;
    }
    struct stat st, entry;
    if (fstat(fd, &st) != 0) {
      status = StatusFromErrno(errno);
      close(fd);
      fd = -1;
      break;
    }
    if (!S_ISREG(st.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
      status = SafeStatus::kIoError;
      close(fd);
      fd = -1;
      break;
    }
    if (!writable) {
      RecordState(binding, st);
      break;
    }
    if (unsigned delay = DelayBeforeLockMilliseconds())
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      status = errno == EWOULDBLOCK ? SafeStatus::kBusy : StatusFromErrno(errno);
      close(fd);
      fd = -1;
      break;
    }
    // Locked: but another writer's save may have replaced the file between the open and the
    // lock. Then the lock guards nothing; try again on the file the path names now.
    if (fstatat(binding.folder, binding.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameEntry(st, entry) && fstat(fd, &st) == 0) {
      RecordState(binding, st);
      break;
    }
    close(fd);
    fd = -1;
    status = SafeStatus::kBusy;
  }
  if (fd < 0) {
    if (status == SafeStatus::kOk) status = SafeStatus::kIoError;
    close(binding.folder);
    return -1;
  }
  // 0 means "no file" in the framework's records, so never hand out descriptor 0.
  if (fd == 0) {
    int other = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    if (other < 0) {
      status = StatusFromErrno(errno);
      close(binding.folder);
      return -1;
    }
    fd = other;
  }
  std::lock_guard<std::mutex> lock(gBindingMutex);
  Bindings()[fd] = std::move(binding);
  return fd;
}

std::string BoundFolderPath(int fd) {
  std::lock_guard<std::mutex> lock(gBindingMutex);
  auto it = Bindings().find(fd);
  return it == Bindings().end() ? std::string() : FolderPathOf(it->second.folder);
}

int ReplaceBoundFile(int fd, const std::string& replacement, SafeStatus& status) {
  Binding binding;
  {
    std::lock_guard<std::mutex> lock(gBindingMutex);
    auto it = Bindings().find(fd);
    if (it == Bindings().end() || !it->second.writable) {
      status = SafeStatus::kIoError;
      unlink(replacement.c_str());
      ForgetPending(replacement);
      return -1;
    }
    binding = it->second;
  }
  status = SafeStatus::kOk;
  int made = open(replacement.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  int folder = fcntl(binding.folder, F_DUPFD_CLOEXEC, 0);
  struct stat st, entry;
  if (made < 0 || folder < 0) {
    status = StatusFromErrno(errno);
  } else {
    CopyFileMetadata(fd, made);
    // The new file is locked before it takes the name, so that no other writer can take it in
    // the moment between the rename and the end of this save.
    if (fsync(made) != 0 || flock(made, LOCK_EX | LOCK_NB) != 0) {
      status = StatusFromErrno(errno);
    } else if (fstatat(binding.folder, binding.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 ||
               !Unchanged(binding, entry) || fstat(fd, &st) != 0 || !Unchanged(binding, st)) {
      status = SafeStatus::kChanged;
    } else if (renameat(AT_FDCWD, replacement.c_str(), binding.folder, binding.name.c_str()) != 0) {
      status = StatusFromErrno(errno);
    }
  }
  if (status == SafeStatus::kOk) {
    SyncFolder(binding.folder);
    RemoveLeftoversAfterSave(binding.folder);
  } else {
    unlink(replacement.c_str());
  }
  ForgetPending(replacement);
  if (status != SafeStatus::kOk || fstat(made, &st) != 0) {
    if (status == SafeStatus::kOk) status = StatusFromErrno(errno);
    if (made >= 0) close(made);
    if (folder >= 0) close(folder);
    return -1;
  }
  if (made == 0) {
    int other = fcntl(made, F_DUPFD_CLOEXEC, 1);
    close(made);
    made = other;
  }
  Binding next = binding;
  next.folder = folder;
  RecordState(next, st);
  std::lock_guard<std::mutex> lock(gBindingMutex);
  Bindings()[made] = std::move(next);
  return made;
}

int ReplaceBoundFileWithData(int fd, const void* data, size_t size, SafeStatus& status) {
  std::string folder = BoundFolderPath(fd), path;
  int made = folder.empty() ? -1 : MakeSiblingTempFile(folder + "/", path);
  if (made < 0) {
    status = folder.empty() ? SafeStatus::kIoError : StatusFromErrno(errno);
    return -1;
  }
  bool ok = WriteExact(made, data, size);
  int error = errno;
  close(made);
  if (!ok) {
    unlink(path.c_str());
    ForgetPending(path);
    status = StatusFromErrno(error);
    return -1;
  }
  return ReplaceBoundFile(fd, path, status);
}

int CloseBoundFile(int fd) {
  {
    std::lock_guard<std::mutex> lock(gBindingMutex);
    auto it = Bindings().find(fd);
    if (it != Bindings().end()) {
      close(it->second.folder);
      Bindings().erase(it);
    }
  }
  return close(fd);
}

// ---- Output files ----

// The writer of an output's stream.
struct WritebackCookie {
  int fd;
  bool writeback;  // a file: its writeback is started as it grows
  uint64_t written = 0;
  uint64_t started = 0;  // writeback asked for up to here
  int error = 0;         // the first failed write's errno, which the stream does not keep
};

namespace {

// An output written beside its target starts its writeback in steps of this many bytes while
// the rest is still being made, so that the sync before a replacing rename waits only for the
// last step rather than for the whole file (a 160 MB dump took twice as long synced at the end).
constexpr uint64_t kWritebackStep = uint64_t{8} << 20;

ssize_t WriteStartingWriteback(void* cookie, const char* data, size_t size) {
  auto* out = static_cast<WritebackCookie*>(cookie);
  if (!WriteExact(out->fd, data, size)) {
    if (out->error == 0) out->error = errno != 0 ? errno : EIO;
    return 0;  // the stream's error flag
  }
  out->written += size;
  if (out->writeback && out->written - out->started >= kWritebackStep) {
    // Only starts the writeback: whatever goes wrong there shows again at the sync.
    sync_file_range(out->fd, off64_t(out->started), off64_t(out->written - out->started),
                    SYNC_FILE_RANGE_WRITE);
    out->started = out->written;
  }
  return ssize_t(size);
}

int CloseWritebackStream(void* cookie) {
  auto* out = static_cast<WritebackCookie*>(cookie);
  int result = close(out->fd);
  delete out;
  return result;
}

// A write stream over fd that keeps the reason of its first failed write and, for a file,
// starts the writeback as it grows; fd is closed with the stream, or here when no stream can be
// made.
FILE* OpenWritebackStream(int fd, bool writeback, WritebackCookie*& cookie) {
  cookie = new WritebackCookie{fd, writeback};
  FILE* stream =
      fopencookie(cookie, "w", {nullptr, WriteStartingWriteback, nullptr, CloseWritebackStream});
  if (!stream) {
    close(fd);
    delete cookie;
    cookie = nullptr;
  }
  return stream;
}

}  // namespace

OutputFile::~OutputFile() { Abandon(); }

SafeStatus OutputFile::Open(const std::string& path, const std::string& input, Direct direct) {
  Abandon();
  if (!input.empty() && SameFile(path, input)) return SafeStatus::kSameFile;
  int standard = -1;
  int target = -1;
  struct stat st;
  if (IsStandardStream(path, standard)) {
    target = fcntl(standard, F_DUPFD_CLOEXEC, 3);
  } else if (stat(path.c_str(), &st) == 0 && (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
    target = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } else if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return SafeStatus::kPermission;
  } else {
    std::string resolved = ResolvedPath(path);
    folder_ = OpenFolder(FolderPart(resolved));
    if (folder_ < 0) return StatusFromErrno(errno);
    name_ = NamePart(resolved);
    fd_ = MakeTempIn(folder_, SaveNamePrefix(), tempName_, 0600);
    if (fd_ >= 0) {
      RegisterPending(FolderPathOf(folder_) + "/" + tempName_);
      // The stream writes through a copy of the descriptor: the file stays open after the stream
      // is closed, for the sync and for CopyWrittenTo.
      const int copy = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
      if (copy >= 0) stream_ = OpenWritebackStream(copy, true, cookie_);
    }
    if (!stream_) {
      SafeStatus status = StatusFromErrno(errno);
      Abandon();
      return status;
    }
    return SafeStatus::kOk;
  }
  if (target < 0) return StatusFromErrno(errno);
  if (direct == Direct::kHeld) {
    heldTarget_ = target;
    stream_ = open_memstream(&held_, &heldSize_);
  } else {
    stream_ = OpenWritebackStream(target, false, cookie_);
  }
  if (!stream_) {
    SafeStatus status = StatusFromErrno(errno);
    Abandon();
    return status;
  }
  return SafeStatus::kOk;
}

bool OutputFile::StillAsRequired() {
  if (!stateRequired_) return true;
  struct stat now;
  FileState state = fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0
                        ? StateFrom(now)
                        : FileState();
  if (state == required_) return true;
  errno = ESTALE;
  return false;
}

bool OutputFile::Prepare() {
  if (prepared_) return true;
  if (!stream_) {
    errno = EBADF;
    return false;
  }
  FILE* stream = stream_;
  stream_ = nullptr;
  errno = 0;
  bool ok = std::fflush(stream) == 0 && !std::ferror(stream);
  int error = ok ? 0 : cookie_ && cookie_->error != 0 ? cookie_->error : errno != 0 ? errno : EIO;
  cookie_ = nullptr;  // freed with the stream
  if (std::fclose(stream) != 0 && ok) {
    ok = false;
    error = errno ? errno : EIO;
  }
  if (ok && WrittenBeside()) {
    int old = openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (old >= 0) {
      CopyFileMetadata(old, fd_);
      close(old);
    } else {
      fchmod(fd_, 0666 & ~CurrentUmask());
    }
    // Only a replacement is synced (with the folder after the rename): then the name holds the
    // old file or the whole new one whatever happens. A new name has no old contents a crash
    // could cost. An old file this process may not read is replaced all the same: it is synced
    // as well.
    struct stat existing;
    replacing_ = old >= 0 || fstatat(folder_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (replacing_ && fsync(fd_) != 0) {
      ok = false;
      error = errno;
    }
    if (ok && !StillAsRequired()) {
      ok = false;
      error = errno;
    }
  }
  prepared_ = ok;
  errno = error;
  return ok;
}

bool OutputFile::Place() {
  if (!prepared_) {
    errno = EBADF;
    return false;
  }
  prepared_ = false;
  bool ok = true;
  int error = 0;
  if (heldTarget_ >= 0) {
    ok = WriteExact(heldTarget_, held_, heldSize_);
    if (!ok) error = errno ? errno : EIO;
    if (close(heldTarget_) != 0 && ok) {
      ok = false;
      error = errno;
    }
    heldTarget_ = -1;
  } else if (WrittenBeside()) {
    ok = StillAsRequired() && renameat(folder_, tempName_.c_str(), folder_, name_.c_str()) == 0;
    if (!ok) error = errno;
    if (ok) {
      if (replacing_) SyncFolder(folder_);
      ForgetPending(FolderPathOf(folder_) + "/" + tempName_);
      tempName_.clear();
      RemoveLeftoversAfterSave(folder_);
    }
  }
  Abandon();
  errno = error;
  return ok;
}

bool OutputFile::Commit() {
  bool ok = Prepare() && Place();
  int error = errno;
  Abandon();
  errno = error;
  return ok;
}

void OutputFile::Abandon() {
  if (stream_) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  cookie_ = nullptr;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (heldTarget_ >= 0) close(heldTarget_);
  heldTarget_ = -1;
  std::free(held_);
  held_ = nullptr;
  heldSize_ = 0;
  if (folder_ >= 0) {
    if (!tempName_.empty()) {
      unlinkat(folder_, tempName_.c_str(), 0);
      ForgetPending(FolderPathOf(folder_) + "/" + tempName_);
    }
    close(folder_);
  }
  folder_ = -1;
  name_.clear();
  tempName_.clear();
  replacing_ = false;
  prepared_ = false;
  stateRequired_ = false;
}

bool OutputFile::CopyWrittenTo(FILE* out) {
  if (fd_ < 0 || (stream_ && std::fflush(stream_) != 0)) return false;
  char buffer[16384];
  for (uint64_t offset = 0;;) {
    ssize_t got = pread(fd_, buffer, sizeof buffer, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (std::fwrite(buffer, 1, size_t(got), out) != size_t(got)) return false;
    offset += uint64_t(got);
  }
}

size_t CommitTogether(const std::vector<OutputFile*>& outputs) {
  for (size_t i = 0; i < outputs.size(); ++i)
    if (!outputs[i]->Prepare()) return i;
  // What cannot be taken back goes out before anything is renamed.
  for (size_t i = 0; i < outputs.size(); ++i)
    if (!outputs[i]->WrittenBeside() && !outputs[i]->Place()) return i;
  for (size_t i = 0; i < outputs.size(); ++i)
    if (outputs[i]->WrittenBeside() && !outputs[i]->Place()) return i;
  return outputs.size();
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         const FileState* expected) {
  OutputFile output;
  if (output.Open(path) != SafeStatus::kOk) return false;
  if (expected) output.RequireState(*expected);
  if (size && std::fwrite(data, 1, size, output.stream()) != size) return false;
  return output.Commit();
}

int MakeSaveFile(const std::string& folder, std::string& path) {
  int place = OpenFolder(folder);
  if (place < 0) return -1;
  std::string name;
  int fd = MakeTempIn(place, SaveNamePrefix(), name, 0600);
  int error = errno;
  close(place);
  if (fd < 0) {
    errno = error;
    return -1;
  }
  path = folder + (folder.ends_with('/') ? "" : "/") + name;
  RegisterPending(path);
  return fd;
}

// ---- Leftovers of killed saves ----

size_t RemoveLeftoverSaves(const std::string& folder) {
  int place = OpenFolder(folder);
  if (place < 0) return 0;
  size_t removed = RemoveLeftoversIn(place);
  close(place);
  return removed;
}

// ---- Outputs that name inputs ----

std::string OutputNamingInput(const std::vector<RunFile>& outputs,
                              const std::vector<RunFile>& inputs) {
  // Streams, devices and FIFOs are written directly and replace nothing.
  auto regular = [](const RunFile& file, struct stat& st) {
    return !file.path.empty() && stat(file.path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  for (const RunFile& output : outputs) {
    struct stat written;
    if (!regular(output, written)) continue;
    for (const RunFile& input : inputs) {
      struct stat taken;
      if (!regular(input, taken) || !SameEntry(written, taken)) continue;
      return "The " + output.role + " \"" + output.path + "\" is the " + input.role + " \"" +
             input.path + "\"; nothing was written.";
    }
  }
  return {};
}

// ---- Standard output ----

namespace {

constexpr size_t kStandardOutputBuffer = 64 * 1024;
// The reason of the first write to standard output that failed.
int gStandardOutputError = 0;

ssize_t WriteStandardOutput(void*, const char* data, size_t size) {
  if (WriteExact(STDOUT_FILENO, data, size)) return ssize_t(size);
  if (gStandardOutputError == 0) gStandardOutputError = errno != 0 ? errno : EIO;
  return 0;  // the stream's error flag
}

}  // namespace

void WatchStandardOutput() {
  static bool watched = false;
  if (watched) return;
  FILE* stream = fopencookie(nullptr, "w", {nullptr, WriteStandardOutput, nullptr, nullptr});
  if (!stream) return;
  setvbuf(stream, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, kStandardOutputBuffer);
  std::fflush(stdout);
  stdout = stream;
  watched = true;
}

int ReportStandardOutputFailure(int error) {
  const std::string reason = error != 0 ? std::string(" (") + std::strerror(error) + ")" : "";
  std::fprintf(stderr, "##### ERROR:  Could not write to standard output%s.\n", reason.c_str());
  return 1;
}

int FinishStandardOutput(int status) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return status;
  return ReportStandardOutputFailure(gStandardOutputError != 0 ? gStandardOutputError
                                     : flushed                 ? 0
                                                               : error);
}

// ---- Inputs that are not regular files ----

bool IsIrregularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// ---- Write protection ----

bool IsWriteProtected(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (access(path.c_str(), W_OK) != 0) return errno != ENOENT;
  // access(2) lets the superuser write whatever the mode says. A mode that lets nobody write
  // (0444) is still the owner's word that the file is not to change.
  return geteuid() == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// ---- Bounded input ----

uint64_t StreamInputLimit() {
  // Tests may lower the bound, never raise it.
  if (const char* text = std::getenv("KOLM_TEST_STREAM_INPUT_LIMIT")) {
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end != text && *end == 0 && value < kStreamInputLimit) return value;
  }
  return kStreamInputLimit;
}

// ---- Clean-up on signals ----

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction current {};
      // A signal the caller ignores or handles itself is left to the caller.
      if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = CleanUpOnSignal;
      sigfillset(&action.sa_mask);
      sigaction(signal, &action, nullptr);
    }
  });
}

void GuardMappedReads() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = EndOnMappedReadFault;
    action.sa_flags = SA_SIGINFO;
    sigfillset(&action.sa_mask);
    sigaction(SIGBUS, &action, &gPreviousBusAction);
  });
}

void SetFolderToRemoveOnSignal(const char* folder) {
  size_t length = folder ? std::strlen(folder) : 0;
  if (length >= sizeof gSignalFolder) return;
  InstallCleanupHandlers();
  std::memcpy(gSignalFolder, folder ? folder : "", length + 1);
}

void RegisterPendingFile(const std::string& path) { RegisterPending(path); }
void ForgetPendingFile(const std::string& path) { ForgetPending(path); }

unsigned DelayBeforeLockMilliseconds() {
  const char* text = std::getenv("KOLM_TEST_DELAY_BEFORE_LOCK_MS");
  if (!text || !*text) return 0;
  unsigned long value = std::strtoul(text, nullptr, 10);
  return value > 60000 ? 60000 : unsigned(value);
}

}  // namespace kolm::platform
