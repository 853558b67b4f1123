// Temporary, cache and data folders.
#include "PlatformPaths.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "PlatformFiles.h"
#include "SafeFiles.h"

namespace kolm::platform {
namespace {

// Guards both overrides below and is also held while TempFolder makes its folder. It is not
// recursive, so nothing called under it may take it again.
std::mutex gMutex;
std::string gCacheOverride;
std::string gResourceOverride;

void RemoveTempFolder();

constexpr char kTempFolderPrefix[] = "kolm-";

// Folders "kolm-PID-XXXXXX" of this user in base whose process no longer runs: left by a run
// that was killed. A folder of the older form, without the process number, is left alone.
void RemoveStaleTempFolders(const std::string& base) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(kTempFolderPrefix, 0) != 0) continue;
    // sizeof counts the closing NUL, hence the minus 1: in "kolm-123-abcdef" digits is 5 and end
    // is 8.
    size_t digits = sizeof kTempFolderPrefix - 1, end = name.find('-', digits);
    // At most nine digits, so stol and pid_t can hold the number; "kolm-12x-" is skipped because
    // the first non-digit, at 7, is not the hyphen at 8.
    if (end == std::string::npos || end == digits || end - digits > 9 ||
        name.find_first_not_of("0123456789", digits) != end)
      continue;
    pid_t pid = pid_t(std::stol(name.substr(digits, end - digits)));
    struct stat st;
    // lstat does not follow links, so a link with a matching name is no directory and is skipped.
    if (pid == getpid() || lstat(entry.path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != geteuid())
      continue;
    // Signal 0 is only a probe. ESRCH alone means the process is gone; EPERM means it runs under
    // another user, so its folder stays.
    if (kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::filesystem::remove_all(entry.path(), ec);
  }
}

std::string MakeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string folder = (base && *base) ? base : "/tmp";
  if (folder.back() != '/') folder += '/';
  RemoveStaleTempFolders(folder);
  std::string pattern = folder + kTempFolderPrefix + std::to_string(getpid()) + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with a closing NUL.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
  // Exit handlers do not run when a signal ends the process, so the name is handed over for that
  // case too.
  SetFolderToRemoveOnSignal(buf.data());
  return buf.data();
}

// Never destroyed, so that the exit handler that removes the folder can still read its name.
std::string& TempFolderStorage() {
  static std::string* folder = [] {
    auto* made = new std::string(MakeTempFolder());
    if (!made->empty()) std::atexit(RemoveTempFolder);
    return made;
  }();
  return *folder;
}

void RemoveTempFolder() {
  std::error_code ec;
  const std::string& folder = TempFolderStorage();
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

bool MakeDirs(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // create_directories returns false for a folder that already exists, so the folder itself is
  // asked.
  return std::filesystem::is_directory(path, ec);
}

int MakeFromPattern(std::string pattern, std::string& path) {
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkstemp(buf.data());
  if (fd >= 0) path = buf.data();
  return fd;
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no NUL; the byte held back above leaves room for it.
  if (n <= 0) return {};
  buf[n] = '\0';
  return std::filesystem::path(buf).parent_path().string();
}

}  // namespace

const std::string& TempFolder() {
  std::lock_guard<std::mutex> lock(gMutex);
  return TempFolderStorage();
}

int MakeTempFile(const char* stem, std::string& path) {
  const std::string& folder = TempFolder();
  if (folder.empty()) return -1;
  std::string safeStem;
  // The stem becomes part of one file name: "a/b" gives "a_b", and what lies behind 32 bytes is
  // dropped.
  for (const char* s = stem ? stem : ""; *s && safeStem.size() < 32; ++s)
    safeStem += (*s == '/' || *s < 0x20) ? '_' : *s;
  return MakeFromPattern(folder + "/" + safeStem + "XXXXXX", path);
}

int MakeSiblingTempFile(const std::string& target, std::string& path) {
  std::filesystem::path p(target);
  return MakeSaveFile(p.has_parent_path() ? p.parent_path().string() : ".", path);
}

std::string CanonicalPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which must be freed here.
  char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string out = resolved;
  free(resolved);
  return out;
}

std::string CacheFolder() {
  std::string folder;
  {
    // Copied under the lock, which is released before the slower folder work.
    std::lock_guard<std::mutex> lock(gMutex);
    folder = gCacheOverride;
  }
  if (folder.empty()) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // Only an absolute path counts; a relative one is passed over for the home folder.
    if (xdg && *xdg == '/') {
      folder = std::string(xdg) + "/kolm";
    } else {
      const char* home = std::getenv("HOME");
      if (!home || !*home) {
        const passwd* pw = getpwuid(getuid());
        home = pw ? pw->pw_dir : nullptr;
      }
      if (!home) return {};
      folder = std::string(home) + "/.cache/kolm";
    }
  }
  return MakeDirs(folder) ? folder : std::string();
}

void SetCacheFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gCacheOverride = path;
}

std::string ResourceFolder() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gResourceOverride.empty()) return gResourceOverride;
  }
  std::error_code ec;
  std::string exe = ExecutableFolder();
  if (!exe.empty()) {
    std::string installed = exe + "/../share/kolm";
    if (std::filesystem::is_directory(installed, ec)) return installed;
  }
  return KOLM_RESOURCE_DIR;
}

void SetResourceFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(gMutex);
  gResourceOverride = path;
}

}  // namespace kolm::platform
