// Catalog searches walk a whole volume, so they run on a small file system of the test's own:
// a tmpfs mounted in a private mount namespace of this process (skipped where the process may
// not mount one). Each test starts from an empty volume.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "FileTestSupport.h"
#include "Kolm.h"

namespace {

using namespace filetest;

// Runs catalog searches by name, by type and creator, and by attributes over a scratch volume, and
// checks both the matches and the result codes. ScratchVolume mounts the volume on first use, and
// the fixture empties it before each test and offers helpers to fill it. Matches come back as full
// paths, which Relative cuts down to paths below the volume. A name search can be continued, and
// its position is kept by the framework between calls, so the order of Names calls within a test
// matters.
constexpr KolmFourCharCode kAPPL = KOLM_FOUR_CHAR('A', 'P', 'P', 'L');
constexpr KolmFourCharCode kCreator = KOLM_FOUR_CHAR('K', 'o', 'L', 't');
constexpr KolmFourCharCode kFontType = KOLM_FOUR_CHAR('F', 'F', 'I', 'L');

// Output is buffered, so a write the kernel refuses may first show when fclose flushes it. fclose
// therefore comes first in the condition: the file is closed even after a failed fputs, and both
// results count.
bool WriteText(const char* path, const std::string& text) {
  FILE* file = std::fopen(path, "w");
  if (!file) return false;
  bool ok = std::fputs(text.c_str(), file) >= 0;
  return std::fclose(file) == 0 && ok;
}

// A mount namespace of the process's own: as root directly, else inside a user namespace that
// maps this user onto itself.
bool PrivateMounts() {
  if (unshare(CLONE_NEWNS) == 0) return true;
  // The IDs are read before unshare because, inside a new user namespace without a mapping, getuid
  // and getgid return the overflow ID instead.
  uid_t uid = getuid();
  gid_t gid = getgid();
  // The order matters: an unprivileged process may write gid_map only after setgroups has been
  // denied. A map line holds the inside ID, the outside ID and a count, so user 1000 writes 1000
  // 1000 1. The kernel also refuses CLONE_NEWUSER to a process with several threads, in which case
  // the tests are skipped.
  return unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 && WriteText("/proc/self/setgroups", "deny") &&
         WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

// The mount point of the scratch volume, or "" when none could be mounted. Mounted once for the
// process; it goes with the process's mount namespace.
const std::string& ScratchVolume() {
  static char pattern[] = "/tmp/kolmvolume-XXXXXX";  // outlives every static: removed at exit
  // A failure is remembered as well: the empty string stays for the rest of the process, so setup
  // is not tried again and every fixture test is skipped.
  static const std::string root = [] {
    if (!mkdtemp(pattern)) return std::string();
    // A new mount namespace can still share mount events with the one it was copied from. Making
    // the whole tree private first keeps the tmpfs from appearing outside this process.
    if (!PrivateMounts() || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("kolmtest", pattern, "tmpfs", 0, "size=8m,mode=0755") != 0) {
      rmdir(pattern);
      return std::string();
    }
    // atexit takes a plain function, so the lambda cannot capture and relies on pattern being
    // static. The unmount has to precede rmdir, since a mount point cannot be removed, and
    // MNT_DETACH lets it succeed even if something on the volume is still open.
    std::atexit([] {
      umount2(pattern, MNT_DETACH);
      rmdir(pattern);
    });
    return std::string(pattern);
  }();
  return root;
}

class CatalogSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = ScratchVolume();
    if (root_.empty()) GTEST_SKIP() << "no private scratch volume can be mounted here";
    // Removes the entries one by one and not root_ itself, which is the mount point and is used by
    // later tests.
    for (const auto& entry : std::filesystem::directory_iterator(root_))
      std::filesystem::remove_all(entry.path());
  }
  std::string Path(const std::string& name) const { return root_ + "/" + name; }
  // mkdir creates one level, so a parent must be listed before its children, as in b before b/c.
  void MakeDirs(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_EQ(mkdir(Path(name).c_str(), 0755), 0) << name;
  }
  // Each file's content is its own name.
  void MakeFiles(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_TRUE(WriteFile(Path(name), Bytes(name))) << name;
  }
  void SetTypeCreator(const char* name, KolmFourCharCode type, KolmFourCharCode creator) {
    ASSERT_EQ(platform::WriteFileTypeCreator(Path(name), {type, creator}), platform::ForkStatus::kOk);
  }
  // One batch of a name search; the matches as paths below the volume.
  int16_t Names(const char* name, bool newSearch, bool partial, std::vector<std::string>& found,
                int32_t wanted = 1) {
    std::vector<KolmFSSpec> matches(static_cast<size_t>(wanted));
    // If the call does not set count, -1 makes Relative return an empty list instead of reading
    // unset matches.
    int32_t count = -1;
    int16_t code = NameFileSearch(PStr(root_), 0, PStr(name), matches.data(), wanted, &count,
                                  newSearch, partial);
    found = Relative(matches, count);
    return code;
  }
  // Only the first count entries are read, as the array may be larger than the result. The
  // volume's root itself turns into an empty string.
  std::vector<std::string> Relative(const std::vector<KolmFSSpec>& matches, int32_t count) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(std::string(matches[size_t(i)].path).substr(root_.size()));
    return out;
  }
  std::string root_;
};

TEST_F(CatalogSearch, NameSearchGoesOnOneMatchPerCallThenStartsOver) {
  MakeDirs({"a", "b", "b/c", "d"});
  MakeFiles({"a/Target.ttf", "a/other.ttf", "b/c/TARGET.TTF", "b/x.txt", "d/target.ttf",
             "z-Target.ttf"});
  ASSERT_EQ(mkdir(Path("b/Target.ttf").c_str(), 0755), 0);  // a directory of that name: no match
  std::vector<std::string> found;
  std::vector<std::string> walk;
  EXPECT_EQ(Names("target.ttf", true, false, found), kFSNoError);
  walk.insert(walk.end(), found.begin(), found.end());
  // With room for one match per call, the first call and these two collect the three files. The
  // fourth call then reports the end with nothing found, and that end resets the search, so the
  // fifth begins at the first file again.
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(Names("target.ttf", false, false, found), kFSNoError);
    walk.insert(walk.end(), found.begin(), found.end());
  }
  EXPECT_EQ(walk, (std::vector<std::string>{"/a/Target.ttf", "/b/c/TARGET.TTF", "/d/target.ttf"}));
  EXPECT_EQ(Names("target.ttf", false, false, found), kFSEndOfFile);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(Names("target.ttf", false, false, found), kFSNoError) << "the end starts over";
  EXPECT_EQ(found, std::vector<std::string>{"/a/Target.ttf"});
}

TEST_F(CatalogSearch, PartialNamesIgnoreCaseAndTakeFilesOnly) {
  MakeDirs({"ttf-fonts"});
  MakeFiles({"Font.TTF", "ttf-fonts/font.ttf", "font.otf", "Caf\xC3\xA9.txt"});
  std::vector<std::string> found;
  // Asking for more matches than exist gives the end-of-file code together with the matches found.
  // The directory ttf-fonts contains the text but is not reported, though the search does descend
  // into it.
  EXPECT_EQ(Names("ttf", true, true, found, 10), kFSEndOfFile);
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
            (std::set<std::string>{"/Font.TTF", "/ttf-fonts/font.ttf"}));
  EXPECT_EQ(Names("CAF\xC3\x89", true, true, found, 10), kFSEndOfFile);
  EXPECT_EQ(found, std::vector<std::string>{"/Caf\xC3\xA9.txt"}) << "accented letters fold too";
}

// Each saved directory is checked when the walk comes back to it: at once for the one the search
// stopped in, on the way up for those above.
TEST_F(CatalogSearch, ResumingAfterAChangeOnTheSavedPathIsRefused) {
  for (const char* added : {"a/b/new", "a/new"}) {
    // gtest has run this once for the test; calling it again empties the volume so that the second
    // round does not meet the files of the first.
    SetUp();
    MakeDirs({"a", "a/b"});
    MakeFiles({"a/b/x1", "a/b/x2"});
    std::vector<std::string> found;
    ASSERT_EQ(Names("x", true, true, found), kFSNoError);
    ASSERT_EQ(found, std::vector<std::string>{"/a/b/x1"});
    MakeFiles({added});
    // The search stopped inside a/b, which this change did not touch, so x2 is still delivered.
    // The change to a is noticed on the next call, when the walk climbs back up. In the other
    // round a/b itself changed, and the very first continuation is refused.
    if (std::string(added) == "a/new") {
      EXPECT_EQ(Names("x", false, true, found), kFSNoError);
      EXPECT_EQ(found, std::vector<std::string>{"/a/b/x2"});
    }
    EXPECT_EQ(Names("x", false, true, found), kFSCatalogChanged) << added;
    EXPECT_TRUE(found.empty());
  }
}

TEST_F(CatalogSearch, CreatorAndTypeComeFromTheSidecars) {
  MakeDirs({"apps"});
  MakeFiles({"apps/Tool", "apps/Other", "font.ttf", "plain.txt"});
  SetTypeCreator("apps/Tool", kAPPL, kCreator);
  SetTypeCreator("apps/Other", kAPPL, KOLM_FOUR_CHAR('o', 't', 'h', 'r'));
  SetTypeCreator("font.ttf", kFontType, kCreator);
  struct Case {
    KolmFourCharCode creator, type;
    std::set<std::string> found;
  };
  // A zero creator or type matches anything, so the first row also finds plain.txt, which was
  // given neither. The comparison is exact, so a sidecar reported as a match would fail it.
  const Case cases[] = {
      {0, 0, {"/apps/Tool", "/apps/Other", "/font.ttf", "/plain.txt"}},
      {kCreator, 0, {"/apps/Tool", "/font.ttf"}},
      {0, kAPPL, {"/apps/Tool", "/apps/Other"}},
      {kCreator, kAPPL, {"/apps/Tool"}},
  };
  for (const Case& c : cases) {
    std::vector<KolmFSSpec> matches(10);
    int32_t count = 0;
    EXPECT_EQ(CreatorTypeFileSearch(PStr(root_), 0, c.creator, c.type, matches.data(), 10, &count, true),
              kFSEndOfFile);
    auto found = Relative(matches, count);
    EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), c.found);
  }
}

TEST_F(CatalogSearch, NegationWithAFilesOnlyMaskFindsDirectories) {
  MakeDirs({"d1", "d1/d2"});
  MakeFiles({"f1", "d1/f2"});
  KolmFSSpec matches[10];
  KolmSearchInfo info1 = {}, info2 = {};
  info2.attributes = kFSDirectoryAttribute;
  PStr volume(root_);
  KolmCatSearchRequest pb = {};
  pb.volName = volume;
  pb.matches = matches;
  pb.reqMatchCount = 10;
  // The mask in info2 selects the directory bit and info1 wants it clear, which describes files.
  // Negation turns that into directories, so f1 and d1/f2 are left out.
  pb.searchBits = kFSSearchAttributes | kFSSearchNegate;
  pb.searchInfo1 = &info1;
  pb.searchInfo2 = &info2;
  EXPECT_EQ(PBCatSearchSyncCompat(&pb), kFSEndOfFile);
  auto found = Relative(std::vector<KolmFSSpec>(matches, matches + 10), pb.actMatchCount);
  EXPECT_EQ(std::set<std::string>(found.begin(), found.end()),
            (std::set<std::string>{"", "/d1", "/d1/d2"}))
      << "the volume's root is tested first";
}

TEST_F(CatalogSearch, InvalidRequests) {
  KolmFSSpec matches[1];
  PStr name("x"), volume(root_);
  struct Case {
    const char* what;
    uint32_t bits;
    uint8_t attributes, mask;
    bool noMatches, noInfo2;
  };
  // Every row breaks one rule and must be refused before any search takes place. The mask 0x11
  // covers the directory and lock bits, and 0x02 lies outside it. The last row sets no attribute
  // test, so directories are not excluded from a comparison of fork lengths.
  const Case cases[] = {
      {"no match array", kFSSearchFullName, 0, 0, true, false},
      {"a value test without searchInfo2", kFSSearchDataLength, 0, 0, false, true},
      {"an attribute mask beyond directory and lock", kFSSearchAttributes, 0, 0x02, false, false},
      {"locked directories", kFSSearchAttributes, kFSDirectoryAttribute, 0x11, false, false},
      {"an item count of files", kFSSearchItemCount | kFSSearchAttributes, 0, 0x10, false, false},
      {"fork lengths of directories", kFSSearchDataLength, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    KolmSearchInfo info1 = {}, info2 = {};
    info1.name = name;
    info1.attributes = c.attributes;
    info2.attributes = c.mask;
    KolmCatSearchRequest pb = {};
    pb.volName = volume;
    pb.matches = c.noMatches ? nullptr : matches;
    pb.reqMatchCount = 1;
    pb.searchBits = c.bits;
    pb.searchInfo1 = &info1;
    pb.searchInfo2 = c.noInfo2 ? nullptr : &info2;
    EXPECT_EQ(PBCatSearchSyncCompat(&pb), kFSParameterError) << c.what;
  }
  std::vector<std::string> found;
  // The longest name accepted is 63 characters: 64 is a parameter error, while 63 is searched for
  // and simply not found on the empty volume.
  EXPECT_EQ(Names(std::string(64, 'n').c_str(), true, false, found), kFSParameterError);
  EXPECT_EQ(Names(std::string(63, 'n').c_str(), true, false, found), kFSEndOfFile);
}

TEST_F(CatalogSearch, DesktopApplicationLookupSearchesTheCatalog) {
  MakeDirs({"apps"});
  MakeFiles({"apps/Tool", "apps/Tool.txt"});
  SetTypeCreator("apps/Tool.txt", kFontType, kCreator);
  SetTypeCreator("apps/Tool", kAPPL, kCreator);
  int16_t vRefNum = 0, appVRefNum = 0;
  int32_t appParID = 0;
  KolmStr255 appName = {};
  ASSERT_EQ(DetermineVRefNum(PStr(root_), 0, &vRefNum), kFSNoError);
  // Both lookups ask for the same creator on the same volume. With false as the fourth argument
  // the application is not found, while DTGetAPPL goes on to search the catalog and finds it.
  EXPECT_EQ(DTXGetAPPL(nullptr, vRefNum, kCreator, false, &appVRefNum, &appParID, appName),
            kFSItemNotFound);
  EXPECT_EQ(DTGetAPPL(nullptr, vRefNum, kCreator, &appVRefNum, &appParID, appName), kFSNoError);
  EXPECT_EQ(appVRefNum, vRefNum);
  // Tool.txt has the same creator but a font's type, so it must not be taken for the application.
  EXPECT_EQ(Text(appName), "Tool");
  int32_t appsID = 0;
  KolmBoolean isDirectory = false;
  ASSERT_EQ(GetDirectoryID(0, 0, PStr(Path("apps")), &appsID, &isDirectory), kFSNoError);
  // The parent ID must be the one GetDirectoryID gives for apps, the directory that holds Tool.
  EXPECT_EQ(appParID, appsID);
  KolmFSSpec spec;
  EXPECT_EQ(FSpDTGetAPPL(PStr(root_), 0, KOLM_FOUR_CHAR('n', 'o', 'n', 'e'), &spec), kFSItemNotFound);
}

}  // namespace
