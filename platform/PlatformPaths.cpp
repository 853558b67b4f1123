// Temporary, cache and data folders, and atomic file replacement.
#include "PlatformPaths.h"

#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

#include "PlatformFiles.h"

namespace kolm::platform {
namespace {

std::mutex gMutex;
std::string gCacheOverride;
std::string gResourceOverride;

void RemoveTempFolder();

std::string MakeTempFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (base && *base) ? base : "/tmp";
  if (pattern.back() != '/') pattern += '/';
  pattern += "kolm-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) return {};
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
  for (const char* s = stem ? stem : ""; *s && safeStem.size() < 32; ++s)
    safeStem += (*s == '/' || *s < 0x20) ? '_' : *s;
  return MakeFromPattern(folder + "/" + safeStem + "XXXXXX", path);
}

int MakeSiblingTempFile(const std::string& target, std::string& path) {
  std::filesystem::path p(target);
  std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  return MakeFromPattern(folder + "/.kolm-save-XXXXXX", path);
}

std::string CacheFolder() {
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    folder = gCacheOverride;
  }
  if (folder.empty()) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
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

bool WriteFileAtomically(const std::string& path, const void* data, size_t size) {
  std::string temp;
  int fd = MakeSiblingTempFile(path, temp);
  if (fd < 0) return false;
  bool ok = WriteExact(fd, data, size);
  struct stat st;
  if (ok && stat(path.c_str(), &st) == 0) fchmod(fd, st.st_mode & 07777);
  else if (ok) fchmod(fd, 0644);
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
}

}  // namespace kolm::platform
