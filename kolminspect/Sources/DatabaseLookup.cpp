// The lookup of the analyser's data files.
#include "DatabaseLookup.h"

#include <sys/stat.h>

#include <cstring>

#include "KolmInspectErrors.h"
#include "PlatformPaths.h"

namespace kolminspect {
namespace {

// Shared-folder paths longer than this are not looked for.
constexpr size_t kMaxSharedPath = 255;
constexpr char kTemplateType[] = "mift";
constexpr char kPlistType[] = "plist";

// Holds the one mutable setting that SharedDataFolder reads and SetSharedDataFolder changes. The
// local static is built on first call, so use during another file's static initialisation still
// finds it ready.
std::string& SharedFolderSetting() {
  static std::string folder = kSharedDataFolder;
  return folder;
}

bool IsFolder(const std::string& path) {
  struct stat status;
  // stat follows symbolic links, so a link to a folder counts as a folder.
  return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

void Fail(USNBlock* usn, ErrorCode code) {
  SetError(usn, code);
  ReportError(usn);
}

// The resources folder's file (name, type); empty after a failure that has been set (when a
// block is given) and reported.
std::string ResourcePath(const char* name, const char* type, USNBlock* usn) {
  // A null block turns each failure below into a silent empty path, which is how FetchBundleArray
  // probes for optional files.
  std::string folder = kolm::platform::ResourceFolder();
  if (!IsFolder(folder)) {
    if (usn) Fail(usn, ErrorCode::kNoFrameworkBundle);
    return {};
  }
  // The check comes before the name is joined, so a name holding '/' or starting with '.' never
  // becomes part of a path. The type is joined as given.
  if (!IsSafeDataName(name)) {
    if (usn) Fail(usn, ErrorCode::kNoDatabaseFile);
    return {};
  }
  std::string path = folder + "/" + name + "." + type;
  struct stat status;
  // A folder or device of that name counts as a missing file.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    if (usn) Fail(usn, ErrorCode::kNoDatabaseFile);
    return {};
  }
  return path;
}

// The shared folder's file name.type; empty when it is not to be looked for.
std::string SharedPath(const char* name, const char* type, USNBlock* usn) {
  // Unlike ResourcePath, this needs a block: it is read without a null test. A failure already in
  // it ends the lookup before any path is made.
  if (usn->code != 0) {
    ReportError(usn);
    return {};
  }
  if (!IsSafeDataName(name)) return {};
  // No separator is added because the setting ends with '/'. With the default folder,
  // "ScriptsWithMIFs" and "plist" give 16 + 15 + 1 + 5 = 37 bytes.
  std::string path = SharedDataFolder() + name + "." + type;
  return path.size() <= kMaxSharedPath ? path : std::string();
}

PlistArray ReadArray(const std::string& path) {
  return PlistArray(path.empty() ? nullptr : KolmReadPropertyListArray(path.c_str()));
}

// Reports a failure the wrapped routine left, then gives its result.
PlistArray Reported(PlistArray array, USNBlock* usn) {
  // The fetch has run by the time the block is tested here, as it is the argument. Returning null
  // also frees an array that was read while the block held a failure.
  if (usn->code != 0) {
    ReportError(usn);
    return nullptr;
  }
  return array;
}

}  // namespace

const std::string& SharedDataFolder() { return SharedFolderSetting(); }

void SetSharedDataFolder(const std::string& folder) {
  std::string& setting = SharedFolderSetting();
  setting = folder.empty() ? kSharedDataFolder : folder;
  // SharedPath relies on this final '/': "/tmp/x" is kept as "/tmp/x/".
  if (!setting.ends_with('/')) setting += '/';
}

bool IsSafeDataName(const char* name) {
  return name != nullptr && name[0] != '\0' && name[0] != '.' && std::strchr(name, '/') == nullptr;
}

PlistArray FetchBundleArray(const char* name) {
  return ReadArray(ResourcePath(name, kPlistType, nullptr));
}

PlistArray FetchDatabaseArray(const char* name, const char* type, USNBlock* usn) {
  std::string path = ResourcePath(name, type, usn);
  if (path.empty()) return nullptr;
  PlistArray array = ReadArray(path);
  // A file that exists but yields no array gets the same code as an absent one.
  if (!array) Fail(usn, ErrorCode::kNoDatabaseFile);
  return array;
}

PlistArray FetchUserDatabaseArray(const char* name, const char* type, USNBlock* usn) {
  return ReadArray(SharedPath(name, type, usn));
}

FILE* OpenTemplateFile(const char* name, USNBlock* usn) {
  std::string path = ResourcePath(name, kTemplateType, usn);
  // The caller owns the open stream and has to close it.
  return path.empty() ? nullptr : std::fopen(path.c_str(), "r");
}

FILE* OpenUserTemplateFile(const char* name, USNBlock* usn) {
  std::string path = SharedPath(name, kTemplateType, usn);
  return path.empty() ? nullptr : std::fopen(path.c_str(), "r");
}

PlistArray FetchScriptsWithMIFs(USNBlock* usn) {
  return Reported(FetchDatabaseArray("ScriptsWithMIFs", kPlistType, usn), usn);
}
PlistArray FetchScriptGlyphList(const char* script, USNBlock* usn) {
  return Reported(FetchDatabaseArray(script, "glyphlist", usn), usn);
}
PlistArray FetchScriptTemplateList(const char* script, USNBlock* usn) {
  return Reported(FetchDatabaseArray(script, "mifl", usn), usn);
}
PlistArray FetchUserScriptsWithMIFs(USNBlock* usn) {
  return Reported(FetchUserDatabaseArray("ScriptsWithMIFs", kPlistType, usn), usn);
}
PlistArray FetchUserScriptGlyphList(const char* script, USNBlock* usn) {
  return Reported(FetchUserDatabaseArray(script, "glyphlist", usn), usn);
}
PlistArray FetchUserScriptTemplateList(const char* script, USNBlock* usn) {
  return Reported(FetchUserDatabaseArray(script, "mifl", usn), usn);
}

const KolmPlistValue* PlistLookup(const KolmPlistValue* dictionary, const char* key) {
  if (dictionary == nullptr || dictionary->kind != kKolmPlistDictionary) return nullptr;
  // A linear search in which the first of several equal keys wins and items without a key are
  // passed over. The result points into the dictionary, so it lasts only as long as the array that
  // owns it.
  for (uint32_t i = 0; i < dictionary->count; ++i) {
    const KolmPlistValue& item = dictionary->items[i];
    if (item.key && std::strcmp(item.key, key) == 0) return &item;
  }
  return nullptr;
}

const char* PlistString(const KolmPlistValue* value) {
  return value && value->kind == kKolmPlistString ? value->text : nullptr;
}

}  // namespace kolminspect
