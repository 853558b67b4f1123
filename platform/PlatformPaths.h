// Folders the framework works in: the process's private temporary folder, the user's cache folder
// and the folder of data files; and temporary files made safely inside the temporary folder.
#ifndef KOLM_PLATFORM_PATHS_H
#define KOLM_PLATFORM_PATHS_H

#include <string>

#include "SafeFiles.h"  // WriteFileAtomically, for the many callers that include this header

namespace kolm::platform {

// One private folder per process (mkdtemp under $TMPDIR, else /tmp, named after the process
// number), made on first use and removed with its contents when the process exits or is ended by
// SIGINT, SIGTERM or SIGHUP; making it first removes the folders of runs that no longer exist.
// Empty when it cannot be made.
const std::string& TempFolder();

// Makes a new empty file in the temporary folder (mkstemp, O_EXCL) whose name starts with stem;
// returns its descriptor (open for reading and writing) and sets path, or -1.
int MakeTempFile(const char* stem, std::string& path);

// Makes a new empty file beside target (same folder, so that a rename replaces target
// atomically); returns its descriptor and sets path, or -1.
int MakeSiblingTempFile(const std::string& target, std::string& path);

// The path with its links resolved; the path as given when it cannot be resolved.
std::string CanonicalPath(const std::string& path);

// $XDG_CACHE_HOME/kolm, else ~/.cache/kolm; made when missing. Empty when it cannot be made.
std::string CacheFolder();
// Tests and callers may point the cache elsewhere; an empty path restores the default.
void SetCacheFolder(const std::string& path);

// The folder of the framework's data files: share/kolm beside the installed programs, else the
// source tree's resources/. Tests point it at fixture folders with SetResourceFolder.
std::string ResourceFolder();
void SetResourceFolder(const std::string& path);

}  // namespace kolm::platform

#endif
