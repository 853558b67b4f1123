// The font folders remembered between runs: reading fontconfig's configuration costs a run that
// only saves a font (a fuse) several milliseconds and its libraries, so the folders it names are
// kept in the cache folder with what they were learnt from, and learnt again only when that
// changed: the environment fontconfig reads, the identity (device, inode, size, times) of every
// file and folder of its configuration, and the per-user configuration places fonts-conf(5)
// names, watched while they do not exist, so that creating one is seen.
#ifndef KOLM_PLATFORM_FONT_FOLDER_CACHE_H
#define KOLM_PLATFORM_FONT_FOLDER_CACHE_H

#include <functional>
#include <string>
#include <vector>

namespace kolm::platform {

// Reads fontconfig's configuration: the font folders it names and the files and folders it was
// read from; false when it could not be read.
using FontFolderLearner =
    std::function<bool(std::vector<std::string>& folders, std::vector<std::string>& configuration)>;

// The font folders (resolved) as the cache file records them while they are current, else as
// learn reads them, then recorded in the cache file (written beside and renamed into place)
// when it can be. Empty when learn fails.
std::vector<std::string> CachedFontFolders(const std::string& cache,
                                           const FontFolderLearner& learn);

}  // namespace kolm::platform

#endif
