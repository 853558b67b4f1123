// The font folders remembered between runs, with what they were learnt from.
#include "FontFolderCache.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "PlatformPaths.h"

namespace kolm::platform {
namespace {

// Keeps two line-based text records, one of font folders and one of answers to font questions,
// each reused only while its sources still match. A record holds a header, the environment,
// watched paths with their identities, the results and an end line. Both readers compare the
// opening as a prefix, take the identities again and give up the whole record at the first
// mismatch or malformed line. The folder record is checked and, when stale, rebuilt within one
// call; the answer record is loaded once per object, searched in memory and rewritten whole when
// an answer is added.
constexpr char kHeader[] = "kolm font folders 1";
constexpr char kEnd[] = "end";
// What fontconfig reads from the environment to find its configuration and the folders it names.
constexpr const char* kEnvironment[] = {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
                                        "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                        "XDG_DATA_DIRS"};

// The record's opening: its header and the environment as it is now.
std::string Opening() {
  std::string text = std::string(kHeader) + "\n";
  for (const char* name : kEnvironment) {
    const char* value = std::getenv(name);
    // An unset variable leaves out the "=", so "env HOME" (unset) and "env HOME=" (set but empty)
    // differ and a change between them makes the record stale.
    text += "env " + std::string(name) + (value ? "=" + std::string(value) : "") + "\n";
  }
  return text;
}

// A path as it stands: "-" when it is not there, else its device, inode, size and times.
std::string Identity(const std::string& path) {
  struct stat st;
  // Any failure of stat counts as not there, so a path that appears later changes from "-" to
  // numbers and is noticed.
  if (stat(path.c_str(), &st) != 0) return "-";
  char text[160];
  // The change time is kept beside the modification time because a program can set the latter
  // back. Nanoseconds are padded to nine digits: 5 s and 7 ns give "5.000000007". The text has
  // spaces but no tab, so a tab can end it in a record line.
  std::snprintf(text, sizeof text, "%llu %llu %lld %lld.%09ld %lld.%09ld",
                static_cast<unsigned long long>(st.st_dev),
                static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec,
                static_cast<long long>(st.st_ctim.tv_sec), st.st_ctim.tv_nsec);
  return text;
}

// fontconfig's per-user configuration places, as fonts-conf(5) gives them.
std::vector<std::string> UserConfigurationPlaces() {
  std::vector<std::string> places;
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const bool hasHome = home && *home;
  // An empty XDG_CONFIG_HOME counts as unset and falls back to .config under HOME; with neither,
  // no place is added here.
  const std::string config = xdg && *xdg ? xdg : hasHome ? std::string(home) + "/.config" : "";
  if (!config.empty()) {
    for (const char* place : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
      places.push_back(config + place);
  }
  if (hasHome) {
    for (const char* place : {"/.fonts.conf", "/.fonts.conf.d"})
      places.push_back(home + std::string(place));
  }
  return places;
}

// The folders of a record whose sources are all as they were; false for any other record.
bool ReadCurrent(const std::string& record, std::vector<std::string>& folders) {
  const std::string opening = Opening();
  if (record.compare(0, opening.size(), opening) != 0) return false;
  std::istringstream lines(record.substr(opening.size()));
  std::string line;
  while (std::getline(lines, line)) {
    // The first space ends the kind and the first tab ends the middle part, which may itself hold
    // spaces: in "watch 5 9 120 ...<tab>/etc/fonts" the kind is "watch", the identity "5 9 120
    // ..." and the path "/etc/fonts".
    const size_t space = line.find(' '), tab = line.find('\t');
    // The end line counts only as the very last one; anything after it rejects the record.
    if (line == kEnd) return lines.peek() == std::char_traits<char>::eof();
    if (space == std::string::npos || tab == std::string::npos || tab < space) return false;
    const std::string kind = line.substr(0, space);
    const std::string first = line.substr(space + 1, tab - space - 1);
    const std::string second = line.substr(tab + 1);
    if (kind == "watch") {
      if (Identity(second) != first) return false;
    } else if (kind == "folder") {
      // The name is resolved again, so a folder whose name now leads elsewhere makes the record
      // stale.
      if (CanonicalPath(first) != second) return false;
      folders.push_back(second);
    } else {
      return false;
    }
  }
  return false;  // no end: cut short
}

// Tabs separate the fields and line feeds the lines of a record, so a text with either could not
// be read back as it was written.
bool Storable(const std::string& text) { return text.find_first_of("\t\n") == std::string::npos; }

bool EnvironmentStorable() {
  for (const char* name : kEnvironment) {
    const char* value = std::getenv(name);
    if (value && !Storable(value)) return false;
  }
  return true;
}

bool ReadRecord(const std::string& path, std::string& record) {
  std::ifstream in(path, std::ios::binary);
  record.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  // A file that cannot be opened leaves the record empty, and so reads the same as having no
  // record.
  return !in.bad() && !record.empty();
}

}  // namespace

std::vector<std::string> CachedFontFolders(const std::string& cache,
                                           const FontFolderLearner& learn) {
  std::vector<std::string> folders;
  std::string record;
  if (!cache.empty() && ReadRecord(cache, record) && ReadCurrent(record, folders)) return folders;
  // A record refused halfway may already have added folders; they must go before the learnt ones
  // are added.
  folders.clear();
  std::vector<std::string> named, configuration;
  // A failed learn returns before anything is written, so the cache file stays as it was.
  if (!learn(named, configuration)) return {};
  // The set drops paths named twice and gives the watch lines a fixed order.
  std::set<std::string> watched(configuration.begin(), configuration.end());
  for (const std::string& place : UserConfigurationPlaces()) watched.insert(place);
  record = Opening();
  // A text that cannot be stored only prevents the writing; the folders are still returned, and
  // the next run learns them again.
  bool storable = EnvironmentStorable();
  for (const std::string& path : watched) {
    record += "watch " + Identity(path) + "\t" + path + "\n";
    storable = storable && Storable(path);
  }
  for (const std::string& folder : named) {
    folders.push_back(CanonicalPath(folder));
    record += "folder " + folder + "\t" + folders.back() + "\n";
    storable = storable && Storable(folder) && Storable(folders.back());
  }
  record += std::string(kEnd) + "\n";
  if (!cache.empty() && storable) WriteFileAtomically(cache, record.data(), record.size());
  return folders;
}

namespace {

constexpr char kAnswersHeader[] = "kolm font answers 1";

}  // namespace

void FontAnswerCache::Load() {
  // Set before reading, so a missing or refused record is not tried again by this object.
  loaded_ = true;
  std::string record;
  if (path_.empty() || !ReadRecord(path_, record)) return;
  std::string opening = Opening();
  // The opening starts with the folder record's header; exchanging it keeps either record from
  // being accepted as the other.
  opening.replace(0, std::strlen(kHeader), kAnswersHeader);
  if (record.compare(0, opening.size(), opening) != 0) return;
  std::istringstream lines(record.substr(opening.size()));
  std::vector<std::string> watched;
  std::vector<std::pair<std::string, Answer>> answers;
  for (std::string line; std::getline(lines, line);) {
    if (line == kEnd) {
      if (lines.peek() != std::char_traits<char>::eof()) return;
      // The members change only here, once the end line is reached, so a record refused earlier
      // leaves them empty.
      watched_ = std::move(watched);
      answers_ = std::move(answers);
      return;
    }
    std::vector<std::string> fields;
    std::istringstream split(line);
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (fields.size() == 2 && fields[0].rfind("watch ", 0) == 0) {
      // Any source changed: every answer is stale.
      if (Identity(fields[1]) != fields[0].substr(6)) return;
      watched.push_back(fields[1]);
    } else if (fields.size() >= 2 && fields[0] == "answer" && fields.size() % 2 == 1) {
      Answer answer;
      answer.found = fields.size() > 3 || fields[2] == "found";
      for (size_t i = 3; i + 1 < fields.size(); i += 2) {
        InstalledFont font;
        font.path = fields[i];
        // A face index that is not a whole decimal number means the record is damaged.
        const std::string& index = fields[i + 1];
        const auto [end, error] =
            std::from_chars(index.data(), index.data() + index.size(), font.faceIndex);
        // The whole field must be used up: "2" passes, while "2x" stops at the "x" and rejects the
        // record.
        if (index.empty() || error != std::errc() || end != index.data() + index.size()) return;
        answer.fonts.push_back(std::move(font));
      }
      answers.emplace_back(fields[1], std::move(answer));
    } else {
      return;
    }
  }
}

// True means the question has a remembered answer, which may itself be that nothing was found; the
// outputs are untouched on false. Identities are compared while loading, not on each call.
bool FontAnswerCache::Find(const std::string& question, bool& found,
                           std::vector<InstalledFont>& fonts) {
  if (!loaded_) Load();
  for (const auto& [asked, answer] : answers_) {
    if (asked != question) continue;
    found = answer.found;
    fonts = answer.fonts;
    return true;
  }
  return false;
}

void FontAnswerCache::Remember(const std::string& question, bool found,
                               const std::vector<InstalledFont>& fonts,
                               const std::vector<std::string>& watched) {
  if (!loaded_) Load();
  // Without watched paths nothing could show later that the answer had gone stale, so it is not
  // kept.
  if (path_.empty() || watched.empty() || !EnvironmentStorable() || !Storable(question)) return;
  for (const InstalledFont& font : fonts) {
    if (!Storable(font.path)) return;
  }
  std::set<std::string> sources(watched.begin(), watched.end());
  // Compared as sets, so the order or repetition of the caller's paths does not discard answers.
  for (const std::string& place : UserConfigurationPlaces()) sources.insert(place);
  // Answers given under other sources are dropped: they may no longer hold.
  if (std::set<std::string>(watched_.begin(), watched_.end()) != sources) answers_.clear();
  watched_.assign(sources.begin(), sources.end());
  Answer answer{found, fonts};
  answers_.emplace_back(question, std::move(answer));
  // The latest answers only: a run that asks for many names keeps the record small.
  constexpr size_t kKeptAnswers = 256;
  // New answers go to the end, so the oldest are dropped from the front: with 257, the first one
  // goes.
  if (answers_.size() > kKeptAnswers)
    answers_.erase(answers_.begin(), answers_.end() - ptrdiff_t(kKeptAnswers));
  std::string record = Opening();
  record.replace(0, std::strlen(kHeader), kAnswersHeader);
  for (const std::string& path : watched_) {
    // Leaves the file unwritten, though the answer stays in memory for later calls on this object.
    if (!Storable(path)) return;
    record += "watch " + Identity(path) + "\t" + path + "\n";
  }
  for (const auto& [asked, given] : answers_) {
    // The outcome is written even without fonts, so "found" with an empty list reads back as
    // found.
    record += "answer\t" + asked + (given.found ? "\tfound" : "\tnone");
    for (const InstalledFont& font : given.fonts)
      record += "\t" + font.path + "\t" + std::to_string(font.faceIndex);
    record += "\n";
  }
  record += std::string(kEnd) + "\n";
  WriteFileAtomically(path_, record.data(), record.size());
}

}  // namespace kolm::platform
