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

#include "InstalledFonts.h"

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

// fontconfig's answers remembered between runs in the same way: starting fontconfig (its whole
// configuration parsed, its caches mapped) costs a short run most of its time, for a question
// (a family, a PostScript name, the default font) whose answer changes only when the
// configuration or a font folder does. Each answer is kept with the identity of every file and
// folder it depends on (the configuration's files, every font folder and its subfolders, the
// per-user places) and the environment, and is given again only while they are all as they were.
class FontAnswerCache {
 public:
  explicit FontAnswerCache(std::string path) : path_(std::move(path)) {}
  // The remembered answer to the question: whether fontconfig found anything, and the fonts it
  // gave (without IDs). False when there is none, or it is no longer current.
  bool Find(const std::string& question, bool& found, std::vector<InstalledFont>& fonts);
  // Remembers the answer with what it depends on (watched: the files and folders of
  // fontconfig's configuration and fonts, as its loaded configuration names them); the file is
  // written beside and renamed into place. Answers that cannot be stored (a tab or a line end in
  // a name) are not remembered.
  void Remember(const std::string& question, bool found, const std::vector<InstalledFont>& fonts,
                const std::vector<std::string>& watched);

 private:
  struct Answer {
    bool found = false;
    std::vector<InstalledFont> fonts;
  };
  void Load();

  std::string path_;
  bool loaded_ = false;
  // The watched paths of the answers read or given, and the answers themselves.
  std::vector<std::string> watched_;
  std::vector<std::pair<std::string, Answer>> answers_;
};

}  // namespace kolm::platform

#endif
