// Whole directory trees on a scratch folder: iteration down to a depth, deletion of locked items
// and links, the filtered copy with its error callback, the move that renames through a private
// folder, and the desktop-database calls that have no database to work with.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "FileTestSupport.h"
#include "GlyphoraFileSystemInternal.h"
#include "Kolm.h"

namespace {

using namespace filetest;

// Runs the tree operations on folders built in a scratch directory and compares what is on disk
// before and after. One fixture builds a small standard tree, a second adds a destination folder
// and a recording error callback, and each test checks both the returned code and the resulting
// files. Snapshot ties them together: it turns a tree into a map, so one comparison shows that a
// copy matches or that a refused call changed nothing. The copy tests share two globals, which
// have to be set before each copy whose reports are checked.
constexpr KolmFourCharCode kType = KOLM_FOUR_CHAR('F', 'F', 'I', 'L');
constexpr KolmFourCharCode kCreator = KOLM_FOUR_CHAR('K', 'o', 'l', 'm');

// Every path below root, with each file's bytes and mode and each link's target: a tree that
// compares equal was not touched.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Sidecars are ordinary files here, so a lost or altered one makes two snapshots differ just as
  // a font file would.
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Dropping the root makes the keys relative, so top and dest/Copy can compare equal although
    // they lie in different places.
    std::string path = entry.path().string().substr(root.size());
    struct stat st;
    // lstat describes a link itself. With stat, a link to a folder would look like a folder and a
    // dangling one would leave st unfilled.
    lstat(entry.path().c_str(), &st);
    // st_mode carries the type bits as well as the permissions, so a lock that was lifted and not
    // put back shows up as a difference.
    std::string what = std::to_string(st.st_mode) + ":";
    if (S_ISLNK(st.st_mode)) {
      what += std::filesystem::read_symlink(entry.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      // Contents are read for regular files only; folders and special files such as pipes are
      // compared by path and mode alone.
      auto bytes = ReadFile(entry.path().string());
      what.append(bytes.begin(), bytes.end());
    }
    out[path] = what;
  }
  return out;
}

class DirectoryTrees : public FileUtilities {
 protected:
  // top/ holds a.txt, sub/ (b.txt, deep/ (c.txt)) and a link to a folder outside the tree.
  void MakeTree() {
    // Parents come before their contents, because MakeDir uses a plain mkdir that creates one
    // level at a time.
    MakeDir("top");
    MakeFile("top/a.txt", "a");
    MakeDir("top/sub");
    MakeFile("top/sub/b.txt", "b");
    MakeDir("top/sub/deep");
    MakeFile("top/sub/deep/c.txt", "c");
    MakeDir("outside");
    MakeFile("outside/keep.txt", "keep");
    ASSERT_EQ(symlink(Path("outside").c_str(), Path("top/out").c_str()), 0);
  }
  KolmFSSpec TopSpec() { return Spec(Path("top")); }
};

// ---- Iteration ----

struct Visit {
  std::vector<std::string> names;
  // Record compares this with the count after adding a name, which is at least 1, so 0 can never
  // match.
  size_t quitAfter = 0;  // 0: never
};

void Record(const KolmCatalogInfo*, const unsigned char* name, KolmBoolean* quitFlag, void* data) {
  auto* visit = static_cast<Visit*>(data);
  visit->names.push_back(Text(name));
  // The name is stored before the test, so quitAfter 1 still records the first item and then ends
  // the whole iteration.
  if (visit->names.size() == visit->quitAfter) *quitFlag = true;
}

TEST_F(DirectoryTrees, IterationFollowsTheLevelLimitAndTheQuitFlag) {
  MakeTree();
  struct Case {
    uint16_t maxLevels;
    size_t quitAfter;
    std::set<std::string> names;
  };
  // Level 1 is the contents of top, level 2 adds those of sub, and 0 sets no limit, so c.txt at
  // level 3 appears only there. The last row also relies on a.txt being visited first. The link
  // out is listed as an item, but keep.txt behind it must not appear.
  const Case cases[] = {
      {1, 0, {"a.txt", "out", "sub"}},
      {2, 0, {"a.txt", "out", "sub", "b.txt", "deep"}},
      {0, 0, {"a.txt", "out", "sub", "b.txt", "deep", "c.txt"}},  // never into the link
      {0, 1, {"a.txt"}},
  };
  for (const Case& c : cases) {
    Visit visit;
    visit.quitAfter = c.quitAfter;
    KolmFSSpec top = TopSpec();
    EXPECT_EQ(FSpIterateDirectory(&top, c.maxLevels, Record, &visit), kFSNoError);
    EXPECT_EQ(std::set<std::string>(visit.names.begin(), visit.names.end()), c.names)
        << "maxLevels " << c.maxLevels << " quitAfter " << c.quitAfter;
    // The set comparison above hides repeats, so the plain count is checked too: an item visited
    // twice would pass the first check and fail this one.
    EXPECT_EQ(visit.names.size(), c.names.size()) << "each item once";
  }
  KolmFSSpec file = Spec(Path("top/a.txt")), top = TopSpec();
  Visit visit;
  // Iteration needs a directory to start from and a callback to call; a file and a null callback
  // get different codes.
  EXPECT_EQ(FSpIterateDirectory(&file, 0, Record, &visit), kFSDirectoryNotFound);
  EXPECT_EQ(FSpIterateDirectory(&top, 0, nullptr, &visit), kFSParameterError);
}

// ---- Deletion ----

TEST_F(DirectoryTrees, DeletionRemovesLockedItemsAndLinksButNothingOutside) {
  MakeTree();
  // A link loop, a link back up to the tree's top, locked files and a locked folder.
  ASSERT_EQ(symlink("loop2", Path("top/sub/loop1").c_str()), 0);
  // loop1 and loop2 name each other, so resolving either one fails. Deletion has to unlink them
  // without asking what they point to.
  ASSERT_EQ(symlink("loop1", Path("top/sub/loop2").c_str()), 0);
  // Followed as a folder, this link would lead from top/sub back to top and the deletion would
  // walk in circles or remove too much.
  ASSERT_EQ(symlink("..", Path("top/sub/up").c_str()), 0);
  // This gives a.txt a real sidecar, so the deletion also has to cope with a locked file that has
  // one.
  ASSERT_EQ(platform::WriteFileTypeCreator(Path("top/a.txt"), {kType, kCreator}),
            platform::ForkStatus::kOk);
  MakeFile("top/sub/damaged", "d");
  // The name has the sidecar form but the contents cannot be parsed as one. The deletion must
  // remove the pair anyway.
  MakeFile("top/sub/._damaged", "not a sidecar");
  ASSERT_EQ(chmod(Path("top/a.txt").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Path("top/sub/deep/c.txt").c_str(), 0444), 0);
  ASSERT_EQ(chmod(Path("top/sub/deep").c_str(), 0555), 0);
  // The folders are locked last, and sub after everything in it exists: a folder without write
  // permission takes no new entries from an ordinary user.
  ASSERT_EQ(chmod(Path("top/sub").c_str(), 0555), 0);
  auto outside = Snapshot(Path("outside"));

  int16_t vRefNum = 0;
  int32_t dirID = 0;
  Locate(Path("top/sub"), vRefNum, dirID);
  // A null name means the directory given by dirID itself. Only its contents go, which the next
  // checks confirm.
  EXPECT_EQ(DeleteDirectoryContents(vRefNum, dirID, nullptr), kFSNoError);
  struct stat st;
  ASSERT_EQ(stat(Path("top/sub").c_str(), &st), 0) << "the directory itself stays";
  // An ordinary user cannot remove entries from a 0555 folder, so the mode has to be lifted for
  // the work and restored afterwards.
  EXPECT_EQ(st.st_mode & 0777, 0555u) << "and keeps its lock";
  EXPECT_TRUE(std::filesystem::is_empty(Path("top/sub")));

  Locate(Path("top"), vRefNum, dirID);
  EXPECT_EQ(DeleteDirectory(vRefNum, dirID, nullptr), kFSNoError);
  EXPECT_FALSE(Exists(Path("top")));
  EXPECT_FALSE(Exists(Path("._top")));
  // top/out pointed here. Equal snapshots prove that the link was removed and not the folder
  // behind it.
  EXPECT_EQ(Snapshot(Path("outside")), outside);

  KolmFSSpec file = Spec(Path("outside/keep.txt"));
  // With volume and directory 0, the full path in the name locates the item. It is a file, so the
  // call refuses and leaves it in place.
  EXPECT_EQ(DeleteDirectory(0, 0, PStr(Path("outside/keep.txt"))), kFSDirectoryNotFound);
  EXPECT_TRUE(Exists(file.path));
}

// ---- Copy ----

struct CopyReport {
  int16_t error;
  int16_t operation;
  std::string srcName;
};
// The error callback has no parameter for caller data, so its reports and its answer have to pass
// through globals.
std::vector<CopyReport> gReports;
KolmBoolean gStopAnswer = false;

// Returning true stops the copy with the reported error; false lets it go on to the next item.
KolmBoolean OnCopyError(int16_t error, int16_t operation, int16_t, int32_t, const unsigned char* srcName,
                        int16_t, int32_t, const unsigned char*) {
  gReports.push_back({error, operation, srcName ? Text(srcName) : ""});
  return gStopAnswer;
}

// For a filter, false means leave the item out.
KolmBoolean RejectAll(const KolmCatalogInfo*, const unsigned char*) { return false; }

class TreeCopy : public DirectoryTrees {
 protected:
  void SetUp() override {
    // The base SetUp has to run first because it fills root_, on which MakeDir builds its paths.
    DirectoryTrees::SetUp();
    // Globals outlive a test, so reports from an earlier one are dropped here.
    gReports.clear();
    MakeDir("dest");
  }
  int16_t Copy(CopyErrorCallback onError, CopyFilterCallback filter, const char* copyName = nullptr) {
    KolmFSSpec top = TopSpec(), dest = Spec(Path("dest"));
    // The temporary PStr lives until the end of the full expression, so its pointer stays valid
    // for the whole call. A null copyName keeps the source folder's name.
    return FSpFilteredDirectoryCopy(&top, &dest, copyName ? (const unsigned char*)PStr(copyName) : nullptr,
                                    nullptr, 0, true, onError, filter);
  }
};

TEST_F(TreeCopy, CopiesTheTreeWithSidecarsAndLinksAsLinks) {
  MakeTree();
  std::string font = MakeFile("top/sub/Font.ttf", "font data");
  const std::string fork = "resource fork bytes";
  ASSERT_EQ(platform::WriteResourceForkBytes(font, (const uint8_t*)fork.data(), fork.size()),
            platform::ForkStatus::kOk);
  ASSERT_EQ(platform::WriteFileTypeCreator(font, {kType, kCreator}), platform::ForkStatus::kOk);
  KolmDirDisplayInfo dirInfo = {1, 2, 3, 4, kFSIsInvisible, 5, 6, 7};
  KolmFSSpec sub = Spec(Path("top/sub"));
  // The folder gets display information of its own, so the copy is tested for folder attributes as
  // well as for files.
  ASSERT_EQ(FSpSetDInfo(&sub, &dirInfo), kFSNoError);

  EXPECT_EQ(Copy(nullptr, nullptr, "Copy"), kFSNoError);
  auto source = Snapshot(Path("top")), copy = Snapshot(Path("dest/Copy"));
  // Paths are relative to each root and the link's target is absolute, so a faithful copy under
  // another name gives the very same map.
  EXPECT_EQ(copy, source) << "every file, sidecar and link, byte for byte";
  EXPECT_EQ(std::filesystem::read_symlink(Path("dest/Copy/out")), Path("outside"));
  platform::FileTypeCreator copied;
  ASSERT_EQ(platform::ReadFileTypeCreator(Path("dest/Copy/sub/Font.ttf"), copied),
            platform::ForkStatus::kOk);
  EXPECT_EQ(copied.type, kType);
  EXPECT_EQ(copied.creator, kCreator);
  KolmDirDisplayInfo copiedInfo;
  KolmFSSpec copiedSub = Spec(Path("dest/Copy/sub"));
  ASSERT_EQ(FSpGetDInfo(&copiedSub, &copiedInfo), kFSNoError);
  EXPECT_EQ(copiedInfo.flags, kFSIsInvisible);
  EXPECT_EQ(copiedInfo.view, 7);
  EXPECT_TRUE(gReports.empty());
}

TEST_F(TreeCopy, AFilterRejectingEverythingMakesOnlyTheTopFolder) {
  MakeTree();
  KolmDirDisplayInfo topInfo = {0, 0, 0, 0, kFSHasCustomIcon, 10, 20, 0};
  KolmFSSpec top = TopSpec();
  ASSERT_EQ(FSpSetDInfo(&top, &topInfo), kFSNoError);
  EXPECT_EQ(Copy(nullptr, RejectAll), kFSNoError);
  // The filter applies to the contents of top, not to top itself, which is still created along
  // with its display information.
  EXPECT_TRUE(std::filesystem::is_empty(Path("dest/top")));
  KolmDirDisplayInfo copied;
  KolmFSSpec made = Spec(Path("dest/top"));
  ASSERT_EQ(FSpGetDInfo(&made, &copied), kFSNoError);
  EXPECT_EQ(copied.flags, kFSHasCustomIcon);
  EXPECT_EQ(copied.locationH, 20);
}

// A pipe cannot be copied: the copy reports it and the callback decides.
TEST_F(TreeCopy, TheErrorCallbackDecidesWhetherTheCopyGoesOn) {
  MakeDir("top");
  MakeFile("top/a.txt", "a");
  // The pipe's name sorts between a.txt and c.txt, so c.txt shows whether the copy went past the
  // failure.
  ASSERT_EQ(mkfifo(Path("top/b.pipe").c_str(), 0644), 0);
  MakeFile("top/c.txt", "c");
  struct Case {
    CopyErrorCallback callback;
    KolmBoolean stop;
    int16_t result;
    bool copiedLast;
  };
  // Stopping returns the pipe's error, going on returns success although an item was left out, and
  // having no callback acts like stopping.
  const Case cases[] = {
      {OnCopyError, true, kFSNotAFile, false},
      {OnCopyError, false, kFSNoError, true},
      {nullptr, false, kFSNotAFile, false},
  };
  for (const Case& c : cases) {
    // A dest/top left from the previous case would make the folder creation itself fail and add a
    // different report.
    std::filesystem::remove_all(Path("dest/top"));
    gReports.clear();
    gStopAnswer = c.stop;
    EXPECT_EQ(Copy(c.callback, nullptr), c.result);
    EXPECT_EQ(ReadFile(Path("dest/top/a.txt")), Bytes("a")) << "what was copied stays";
    EXPECT_FALSE(Exists(Path("dest/top/b.pipe")));
    EXPECT_EQ(Exists(Path("dest/top/c.txt")), c.copiedLast);
    if (c.callback) {
      ASSERT_EQ(gReports.size(), 1u);
      EXPECT_EQ(gReports[0].error, kFSNotAFile);
      EXPECT_EQ(gReports[0].operation, copyOpCopyFile);
      EXPECT_EQ(gReports[0].srcName, "b.pipe");
    }
  }
}

// A folder of the copy's name is there already: the copy reports it and, told to go on, copies
// into the destination itself.
TEST_F(TreeCopy, AFolderThatCannotBeMadeIsReported) {
  MakeDir("top");
  MakeFile("top/a.txt", "a");
  MakeDir("dest/top");
  // Both entries are converted to the callback type because a braced list needs one common element
  // type.
  for (CopyErrorCallback callback : {CopyErrorCallback(OnCopyError), CopyErrorCallback(nullptr)}) {
    gReports.clear();
    gStopAnswer = false;
    EXPECT_EQ(Copy(callback, nullptr), callback ? kFSNoError : kFSDuplicateName);
    // With the callback the copy goes on without a new folder, so a.txt lands directly in dest.
    // Without it nothing is copied.
    EXPECT_EQ(Exists(Path("dest/a.txt")), callback != nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(Path("dest/top")));
    if (callback) {
      ASSERT_EQ(gReports.size(), 1u);
      EXPECT_EQ(gReports[0].error, kFSDuplicateName);
      EXPECT_EQ(gReports[0].operation, copyOpCreateDir);
    }
    // The second pass must start without a.txt, or its check that nothing was copied would fail.
    // Removing a missing file is no error here.
    std::filesystem::remove(Path("dest/a.txt"));
  }
}

TEST_F(TreeCopy, RefusedDestinations) {
  MakeTree();
  auto before = Snapshot(root_);
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  Locate(Path("top"), vRefNum, dirID);
  // Onto a volume: it would have to be renamed.
  EXPECT_EQ(DirectoryCopy(vRefNum, dirID, nullptr, vRefNum, 1, nullptr, nullptr, nullptr, 0, false,
                          nullptr),
            kFSNotImplemented);
  KolmFSSpec top = TopSpec(), file = Spec(Path("top/a.txt"));
  // The destination must be a directory, and so must the source in the next call; each gets the
  // same code.
  EXPECT_EQ(FSpDirectoryCopy(&top, &file, nullptr, nullptr, 0, false, nullptr), kFSDirectoryNotFound);
  EXPECT_EQ(FSpDirectoryCopy(&file, &top, nullptr, nullptr, 0, false, nullptr), kFSDirectoryNotFound);
  EXPECT_EQ(Snapshot(root_), before);
}

// ---- Move and rename ----

TEST_F(DirectoryTrees, MoveRenameTakesTheSidecarAndUndoesAFailedMove) {
  using MoveRename = int16_t (*)(int16_t, int32_t, const unsigned char*, int32_t,
                                 const unsigned char*, const unsigned char*);
  // Both functions share one signature and must give the same visible result, so the same steps
  // run against each.
  const std::pair<const char*, MoveRename> ways[] = {
      {"in one call", HMoveRenameCompat},
      {"through a private folder", kolm::fs::MoveRenameThroughFolder},
  };
  MakeDir("from");
  MakeDir("to");
  for (const auto& [way, moveRename] : ways) {
    std::string font = MakeFile("from/Font.ttf", "font");
    ASSERT_EQ(platform::WriteFileTypeCreator(font, {kType, kCreator}), platform::ForkStatus::kOk);
    MakeFile("to/Taken.ttf", "taken");
    int16_t vRefNum = 0;
    int32_t fromID = 0, toID = 0;
    Locate(Path("from"), vRefNum, fromID);
    Locate(Path("to"), vRefNum, toID);
    auto before = Snapshot(root_);

    EXPECT_EQ(moveRename(vRefNum, fromID, PStr("Font.ttf"), toID, nullptr, PStr("Taken.ttf")),
              kFSDuplicateName)
        << way;
    // Equal snapshots of the whole root show that the font, its sidecar and Taken.ttf are
    // untouched and that no helper folder remains.
    EXPECT_EQ(Snapshot(root_), before) << way << ": back under its old name, no folder left";

    EXPECT_EQ(moveRename(vRefNum, fromID, PStr("Font.ttf"), toID, nullptr, PStr("New.ttf")),
              kFSNoError)
        << way;
    EXPECT_FALSE(Exists(font));
    EXPECT_FALSE(Exists(Path("from/._Font.ttf")));
    platform::FileTypeCreator moved;
    ASSERT_EQ(platform::ReadFileTypeCreator(Path("to/New.ttf"), moved), platform::ForkStatus::kOk);
    EXPECT_EQ(moved.creator, kCreator) << way;
    EXPECT_TRUE(std::filesystem::is_empty(Path("from"))) << way;
    // New.ttf would make the second way fail with a duplicate name, so the destination is rebuilt.
    std::filesystem::remove_all(Path("to"));
    MakeDir("to");
  }
}

// ---- Desktop database ----

TEST_F(DirectoryTrees, DesktopCallsAnswerAsForAVolumeWithoutADatabase) {
  std::string file = MakeFile("file.txt", "x");
  std::string other = MakeFile("other.txt", "y");
  int16_t dtRefNum = 0;
  KolmBoolean isNew = false;
  EXPECT_EQ(DTOpen(PStr(root_), 0, &dtRefNum, &isNew), kFSParameterError);

  // The handle starts out as a non-null dummy that is never dereferenced here, so the null check
  // below proves that the call cleared it.
  KmemHandle icon = reinterpret_cast<KmemHandle>(&dtRefNum);
  for (int16_t type : {1, 7})
    EXPECT_EQ(DTGetIcon(PStr(root_), 0, type, kCreator, kType, &icon), kFSItemNotFound);
  EXPECT_EQ(icon, nullptr);

  KolmFSSpec spec = Spec(file), otherSpec = Spec(other);
  // The buffer starts with a length of 5; only a call that really writes an empty comment brings
  // it to 0.
  KolmStr255 comment = {5, 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(FSpDTGetComment(&spec, comment), kFSNoError);
  EXPECT_EQ(comment[0], 0);
  EXPECT_EQ(FSpDTGetComment(&spec, nullptr), kFSParameterError);
  // Setting a comment fails, while copying one further down succeeds without writing: there is no
  // comment on the source to carry over.
  EXPECT_EQ(FSpDTSetComment(&spec, PStr("a comment")), kFSParameterError);
  auto before = Snapshot(root_);
  EXPECT_EQ(FSpDTCopyComment(&spec, &otherSpec), kFSNoError);
  EXPECT_EQ(Snapshot(root_), before) << "nothing written";
}

}  // namespace
