// Whole directory trees: the copy (space preflight, item filter, error callback), the walk that
// calls a function for every item down to a depth, the deletion of a tree, and the move that
// renames on the way. Every walk reads items as they stand (a link is a leaf) and stays on the
// file system it started on.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "GlyphoraFileSystemInternal.h"

using namespace kolm::fs;

namespace {

// The mode comes from lstat, so a link to a directory counts as a link and not as a directory.
bool IsLink(const TreeItem& item) { return S_ISLNK(item.st.st_mode); }
bool IsDirectory(const TreeItem& item) { return S_ISDIR(item.st.st_mode); }

// Where a walk starts: a directory given as (vRefNum, dirID, name), its own ID, its real volume
// and its device. kFSDirectoryNotFound when it is not a directory.
struct WalkStart {
  std::string path;
  int32_t dirID = 0;
  int16_t vRefNum = 0;
  // Compared with the device of each directory met on the way, to keep the walk off mounted file
  // systems.
  dev_t device = 0;
};

int16_t StartDirectory(int16_t vRefNum, int32_t dirID, const unsigned char* name, WalkStart& start) {
  KolmBoolean isDirectory = false;
  int16_t code = GetDirectoryID(vRefNum, dirID, name, &start.dirID, &isDirectory);
  if (code != kFSNoError) return code;
  if (!isDirectory) return kFSDirectoryNotFound;
  // The order matters: DirectoryPath needs the real volume found here as well as the directory ID,
  // and the device can be read only once the path is known.
  code = DetermineVRefNum(name, vRefNum, &start.vRefNum);
  if (code == kFSNoError) code = DirectoryPath(start.vRefNum, start.dirID, start.path);
  if (code != kFSNoError) return code;
  struct stat st;
  if (stat(start.path.c_str(), &st) != 0) return CodeFromErrno(errno);
  start.device = st.st_dev;
  return kFSNoError;
}

// ---- Copy ----

struct CopyLevelState {
  CopyBuffer buffer;
  CopyErrorCallback onError = nullptr;
  CopyFilterCallback filter = nullptr;
  // Differs from kFSNoError after a report only when the copy is to stop.
  int16_t error = kFSNoError;
  // Once set, each open level returns before it handles another item.
  bool stop = false;
  int16_t srcVRefNum = 0;
  int16_t dstVRefNum = 0;
  // The device of the source, since the descent is decided on source items.
  dev_t device = 0;
};

// Tells the caller of a failure; its answer (or, without a callback, always) stops the copy.
void Report(CopyLevelState& s, int16_t error, int16_t operation, int32_t srcDirID,
            const std::string* srcName, int32_t dstDirID, const std::string* dstName) {
  s.error = error;
  if (!s.onError) {
    s.stop = true;
    return;
  }
  KolmStr255 source = {}, destination = {};
  if (srcName) SetName(source, *srcName);
  if (dstName) SetName(destination, *dstName);
  // A name that was not given reaches the callback as null and not as an empty string. A failure
  // to read the source concerns no destination, so its volume is passed as 0.
  s.stop = s.onError(error, operation, s.srcVRefNum, srcDirID, srcName ? source : nullptr,
                     operation == copyOpReadItem ? int16_t(0) : s.dstVRefNum, dstDirID,
                     dstName ? destination : nullptr);
  // The callback chose to go on, so the error is forgotten and cannot become the result of the
  // whole copy.
  if (!s.stop) s.error = kFSNoError;
}

// A directory's comment and attributes, lock included, onto its copy.
int16_t CopyDirectoryAttributes(const CopyLevelState& s, int32_t srcDirID, int32_t dstDirID) {
  // The result is ignored on purpose of the order: a comment that cannot be copied does not keep
  // the attributes from following.
  DTCopyComment(s.srcVRefNum, srcDirID, nullptr, s.dstVRefNum, dstDirID, nullptr);
  return CopyFileMgrAttributes(s.srcVRefNum, srcDirID, nullptr, s.dstVRefNum, dstDirID, nullptr,
                               true);
}

// Makes a new link with the same target text and does not follow it, so a relative target is
// resolved from the new place.
int16_t CopyLink(const TreeItem& item, const std::string& destination) {
  // The size of a link is the length of its target, but some file systems report 0, and then
  // PATH_MAX is used. readlink adds no terminator, so one byte is kept for it: a target of 9
  // characters gets 10 bytes, of which readlink may fill 9.
  std::vector<char> target(size_t(item.st.st_size > 0 ? item.st.st_size : PATH_MAX) + 1);
  ssize_t length = readlink(item.path.c_str(), target.data(), target.size() - 1);
  if (length < 0) return CodeFromErrno(errno);
  target[size_t(length)] = 0;
  std::string made = JoinPath(destination, item.name);
  return symlink(target.data(), made.c_str()) == 0 ? kFSNoError : CodeFromErrno(errno);
}

// Fails when the name is already taken, so it does not merge into an existing directory. dirID is
// written once the directory is made, even if reading its catalog entry then fails.
int16_t MakeDirectory(const std::string& path, int32_t& dirID) {
  if (mkdir(path.c_str(), 0777) != 0) return CodeFromErrno(errno);
  KolmCatalogInfo info;
  int16_t code = ReadCatalog(path, info);
  dirID = info.dirID;
  return code;
}

// Copies one level and calls itself for subdirectories. Failures go to Report, and the loop takes
// the next item unless that set stop. Directories are made by path while files go through FileCopy
// by ID and name, so path and ID of both sides must name the same directories.
void CopyLevel(const std::string& source, int32_t sourceDirID, const std::string& destination,
               int32_t destinationDirID, CopyLevelState& s) {
  std::vector<std::string> names;
  int16_t code = ListDirectory(source, names);
  if (code != kFSNoError) {
    Report(s, code, copyOpReadItem, sourceDirID, nullptr, 0, nullptr);
    return;
  }
  for (const std::string& name : names) {
    // Catches a stop set by a report on the item before, since those branches simply go on with
    // the loop.
    if (s.stop) return;
    TreeItem item;
    code = ReadTreeItem(source, name, item);
    if (code == kFSFileNotFound) continue;  // gone since the listing
    if (code != kFSNoError) {
      Report(s, code, copyOpReadItem, sourceDirID, nullptr, 0, nullptr);
      continue;
    }
    if (s.filter) {
      KolmStr255 itemName;
      SetName(itemName, name);
      // Refusing a directory also leaves out everything below it.
      if (!s.filter(&item.info, itemName)) continue;
    }
    if (IsDirectory(item)) {
      std::string made = JoinPath(destination, name);
      int32_t madeID = 0;
      code = MakeDirectory(made, madeID);
      if (code != kFSNoError) {
        Report(s, code, copyOpCreateDir, item.info.dirID, nullptr, destinationDirID, &name);
        // Without a directory to receive them, the items below are skipped too.
        continue;
      }
      // A directory where another file system is mounted is made but stays empty.
      if (WalkDescends(item, s.device)) CopyLevel(item.path, item.info.dirID, made, madeID, s);
      if (s.stop) return;
      // Comes after the contents, because a lock copied first could keep items from being made in
      // the new directory. After a stop it is not reached.
      code = CopyDirectoryAttributes(s, item.info.dirID, madeID);
      if (code != kFSNoError)
        Report(s, code, copyOpDirAttributes, item.info.dirID, nullptr, madeID, nullptr);
      continue;
    }
    if (IsLink(item)) {
      code = CopyLink(item, destination);
    } else if (S_ISREG(item.st.st_mode)) {
      KolmStr255 itemName;
      SetName(itemName, name);
      code = FileCopy(s.srcVRefNum, sourceDirID, itemName, s.dstVRefNum, destinationDirID, nullptr,
                      nullptr, s.buffer.data(), s.buffer.size(), false);
    } else {
      code = kFSNotAFile;  // a device, pipe or socket: opening it could block or have effects
    }
    if (code != kFSNoError)
      Report(s, code, copyOpCopyFile, sourceDirID, &name, destinationDirID, nullptr);
  }
}

// The 512-byte blocks every file the copy would make needs on the destination.
void GetLevelSize(const std::string& directory, CopyFilterCallback filter, dev_t device,
                  uint32_t allocationBlockSize, uint64_t& needed) {
  std::vector<std::string> names;
  // An unreadable directory adds nothing to the estimate; the copy itself reports the failure when
  // it gets there.
  if (ListDirectory(directory, names) != kFSNoError) return;
  for (const std::string& name : names) {
    TreeItem item;
    if (ReadTreeItem(directory, name, item) != kFSNoError) continue;
    if (filter) {
      KolmStr255 itemName;
      SetName(itemName, name);
      // With preflight on, the filter is asked here and again in CopyLevel, so the estimate holds
      // only if it answers the same both times.
      if (!filter(&item.info, itemName)) continue;
    }
    // Only regular files are counted; the room that directories and links take is not part of the
    // estimate.
    if (S_ISREG(item.st.st_mode)) needed += FileBlocksNeeded(item.info, allocationBlockSize);
    if (WalkDescends(item, device)) GetLevelSize(item.path, filter, device, allocationBlockSize, needed);
  }
}

int16_t PreflightDirectoryCopySpace(const std::string& source, dev_t device, int16_t dstVRefNum,
                                    CopyFilterCallback filter, bool& spaceOK) {
  KolmVolumeInfo volume;
  int16_t code = XGetVolumeInfoNoName(nullptr, dstVRefNum, &volume);
  if (code != kFSNoError) return code;
  uint64_t needed = 0;
  GetLevelSize(source, filter, device, volume.allocationBlockSize, needed);
  // The shift divides by 512, the unit of needed: 1048576 free bytes are 2048 blocks, so a copy
  // needing 2048 passes and one needing 2049 does not.
  spaceOK = (volume.freeBytes >> 9) >= needed;  // 64 bits: 2 TB free must not read as full
  return kFSNoError;
}

// ---- Iteration ----

struct IterateLevelState {
  IterateFilterCallback callback = nullptr;
  void* data = nullptr;
  // 0 sets no limit; 1 visits only the items of the starting directory.
  uint16_t maxLevels = 0;
  // The number of levels now open, raised on entry and lowered on the way out.
  uint16_t level = 0;
  // Set by the callback through a pointer and shared by all levels, so it ends the whole walk.
  KolmBoolean quitFlag = false;
  int16_t error = kFSNoError;
  dev_t device = 0;
};

void IterateDirectoryLevel(const std::string& directory, IterateLevelState& s) {
  // With a limit of 2 the starting directory enters at level 0 and its subdirectories at 1, while
  // those below them arrive at 2 and are turned back.
  if (s.maxLevels != 0 && s.level >= s.maxLevels) return;
  ++s.level;
  std::vector<std::string> names;
  int16_t code = ListDirectory(directory, names);
  // A directory this user may not read is taken as empty.
  if (code != kFSNoError && code != kFSPermission) s.error = code;
  for (const std::string& name : names) {
    // Tested on each turn, so an error or a quit from a deeper level ends this loop as well.
    if (s.error != kFSNoError || s.quitFlag) break;
    TreeItem item;
    code = ReadTreeItem(directory, name, item);
    if (code == kFSFileNotFound) continue;  // gone since the listing
    if (code != kFSNoError) {
      s.error = code;
      break;
    }
    KolmStr255 itemName;
    SetName(itemName, name);
    // A directory is handed to the callback before its contents, which lets the callback quit
    // before the walk goes in.
    s.callback(&item.info, itemName, &s.quitFlag, s.data);
    if (!s.quitFlag && WalkDescends(item, s.device)) IterateDirectoryLevel(item.path, s);
  }
  // The loop leaves by break and not by return, so the count is lowered on each way out after it
  // was raised.
  --s.level;
}

// ---- Deletion ----

int16_t DeleteObject(const TreeItem& item);

// Empties a directory, unlocked first so that its items can go (and locked again after, with
// relock, when it stays).
int16_t DeleteLevel(const std::string& directory, dev_t device, bool relock = false) {
  struct stat st;
  if (stat(directory.c_str(), &st) != 0) return CodeFromErrno(errno);
  if (IsLocked(st.st_mode)) {
    int16_t code = SetLock(directory, false);
    if (code != kFSNoError) return code;
    if (relock) {
      // The directory is unlocked now, so this call passes the lock test and does the emptying.
      // The lock is then put back even if that failed, and the failure of the emptying takes
      // precedence over one of the locking. Subdirectories are not relocked, since they are
      // removed themselves.
      code = DeleteLevel(directory, device);
      int16_t locked = SetLock(directory, true);
      return code != kFSNoError ? code : locked;
    }
  }
  std::vector<std::string> names;
  int16_t code = ListDirectory(directory, names);
  // The first lasting failure ends the loop; what was deleted before it stays deleted.
  for (size_t i = 0; code == kFSNoError && i < names.size(); ++i) {
    TreeItem item;
    code = ReadTreeItem(directory, names[i], item);
    if (code == kFSFileNotFound) {  // gone already
      code = kFSNoError;
      continue;
    }
    // If the status cannot be read either, code stays set through the continue and the loop
    // condition ends the deletion with that error. Otherwise the status is enough, since the
    // catalog entry is not needed to remove an item.
    if (code != kFSNoError) {
      // A damaged sidecar does not keep an item from going.
      if (lstat(item.path.c_str(), &item.st) != 0) continue;
      code = kFSNoError;
    }
    if (WalkDescends(item, device)) code = DeleteLevel(item.path, device);
    // Comes after the descent, because a directory can be removed only when it is empty. A mount
    // point was not entered and is handed over as it stands.
    if (code == kFSNoError) code = DeleteObject(item);
  }
  return code;
}

// Removes a file, a link or an empty directory with its sidecar; a locked one is unlocked and
// removed.
int16_t DeleteObject(const TreeItem& item) {
  int16_t code = RemoveObject(item.path);
  // Unlocking is tried only after a refusal, and the removal is repeated once. Links are left out
  // because on Linux their own mode bits carry no permissions and so tell nothing of a lock.
  if (code == kFSPermission && !IsLink(item) && IsLocked(item.st.st_mode)) {
    code = SetLock(item.path, false);
    if (code == kFSNoError) code = RemoveObject(item.path);
  }
  return code;
}

int16_t DeleteContents(int16_t vRefNum, int32_t dirID, const unsigned char* name, std::string& path,
                       bool keepLock) {
  WalkStart start;
  int16_t code = StartDirectory(vRefNum, dirID, name, start);
  // Handed back so that DeleteDirectory can remove the directory itself without resolving the name
  // again.
  path = start.path;
  return code != kFSNoError ? code : DeleteLevel(start.path, start.device, keepLock);
}

}  // namespace

namespace kolm::fs {

// Name, path and status are filled before the catalog entry is read, so they are there even when
// that read fails; DeleteLevel counts on the path.
int16_t ReadTreeItem(const std::string& directory, const std::string& name, TreeItem& item) {
  item.name = name;
  item.path = JoinPath(directory, name);
  if (lstat(item.path.c_str(), &item.st) != 0) return CodeFromErrno(errno);
  return ReadCatalog(item.path, item.info, true);
}

// The status comes from lstat, so links to directories are not followed and cannot lead the walk
// in circles. A mounted file system shows another device number and is left out.
bool WalkDescends(const TreeItem& item, dev_t device) {
  return S_ISDIR(item.st.st_mode) && item.st.st_dev == device;
}

// Moves and renames by way of a private folder, so that the new name need not be free beside the
// source, nor the old name in the destination. Giving "a" the new name "b" moves it to private/a,
// then private/b, then folder/b.
int16_t MoveRenameThroughFolder(int16_t vRefNum, int32_t srcDirID, const unsigned char* srcName,
                                int32_t dstDirID, const unsigned char* dstpathName,
                                const unsigned char* copyName) {
  if (!copyName || copyName[0] == 0)
    return HMoveRename(vRefNum, srcDirID, srcName, dstDirID, dstpathName, nullptr);
  std::string newName = NameText(copyName);
  // Checked before anything is moved.
  if (!IsItemName(newName)) return kFSBadName;
  int16_t realVRefNum = 0;
  int32_t realParID = 0;
  KolmStr255 realName;
  KolmBoolean isDirectory = false;
  int16_t code = GetObjectLocation(vRefNum, srcDirID, srcName, &realVRefNum, &realParID, realName,
                                   &isDirectory);
  std::string object, folder;
  if (code == kFSNoError) code = ResolveObject(vRefNum, srcDirID, srcName, object);
  if (code == kFSNoError) code = ResolveObject(vRefNum, dstDirID, dstpathName, folder);
  if (code != kFSNoError) return code;
  // The private folder lies beside the object, on its file system, under a name nobody can
  // predict or take first.
  std::string pattern = JoinPath(ParentPath(object), ".kolm-move-XXXXXX");
  // mkdtemp replaces the six X characters in place, so pattern holds the real folder name
  // afterwards and privateFolder refers to that same string.
  if (!mkdtemp(pattern.data())) return CodeFromErrno(errno);
  const std::string& privateFolder = pattern;
  const std::string oldName = LastComponent(object);
  const std::string inFolder = JoinPath(privateFolder, oldName);
  const std::string renamed = JoinPath(privateFolder, newName);
  code = MoveObject(object, inFolder);
  if (code == kFSNoError) {
    // When the new name equals the old one, both paths are the same and there is nothing to
    // rename.
    int16_t named = inFolder == renamed ? kFSNoError : MoveObject(inFolder, renamed);
    code = named;
    if (named == kFSNoError) {
      code = MoveObject(renamed, JoinPath(folder, newName));
      // A failure is undone backwards, first to the old name and then, below, to the old place.
      // The results of these moves are ignored, so code keeps the failure that caused them.
      if (code != kFSNoError && inFolder != renamed) MoveObject(renamed, inFolder);
    }
    if (code != kFSNoError) MoveObject(inFolder, object);
  }
  // rmdir removes only an empty folder, so an object that could not be moved back stays in it and
  // is not lost.
  rmdir(privateFolder.c_str());
  return code;
}

}  // namespace kolm::fs

extern "C" {

int16_t FilteredDirectoryCopy(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                              int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstName,
                              const unsigned char* copyName, void* copyBufferPtr,
                              int32_t copyBufferSize, KolmBoolean preflight,
                              CopyErrorCallback copyErrHandler, CopyFilterCallback copyFilterProc) {
  CopyLevelState s;
  int16_t code = s.buffer.Take(copyBufferPtr, copyBufferSize);
  if (code != kFSNoError) return code;
  WalkStart from, into;
  code = StartDirectory(srcVRefNum, srcDirID, srcName, from);
  if (code != kFSNoError) return code;
  // A volume cannot be renamed here, so nothing can be copied onto one.
  if (dstDirID == kRootParentID && (!dstName || dstName[0] == 0)) return kFSNotImplemented;
  code = StartDirectory(dstVRefNum, dstDirID, dstName, into);
  if (code != kFSNoError) return code;
  const std::string& source = from.path;
  const std::string& destination = into.path;
  const int32_t sourceID = from.dirID, destinationID = into.dirID;
  s.srcVRefNum = from.vRefNum;
  s.dstVRefNum = into.vRefNum;
  s.device = from.device;
  // Runs before anything is made, so kFSDiskFull leaves the destination as it was.
  if (preflight) {
    bool spaceOK = false;
    code = PreflightDirectoryCopySpace(source, s.device, s.dstVRefNum, copyFilterProc, spaceOK);
    if (code != kFSNoError) return code;
    if (!spaceOK) return kFSDiskFull;
  }
  KolmStr255 sourceName;
  code = GetDirName(s.srcVRefNum, sourceID, sourceName);
  if (code != kFSNoError) return code;
  // A null or empty copyName falls back on the name of the source directory.
  std::string name = NameText(copyName && copyName[0] ? copyName : sourceName);
  // Set only now: the failures above are returned directly and do not reach the handler.
  s.onError = copyErrHandler;
  s.filter = copyFilterProc;
  int32_t copyID = destinationID;
  std::string copy = destination;
  code = IsItemName(name) ? MakeDirectory(JoinPath(destination, name), copyID) : kFSBadName;
  if (code == kFSNoError) {
    copy = JoinPath(destination, name);
  } else {
    Report(s, code, copyOpCreateDir, sourceID, nullptr, destinationID, &name);
    if (s.stop) return s.error;
    // MakeDirectory may have written copyID before it failed, so the ID is set back to match the
    // path in copy.
    copyID = destinationID;  // goes on into the destination itself
  }
  CopyLevel(source, sourceID, copy, copyID, s);
  if (s.stop) return s.error;
  code = CopyDirectoryAttributes(s, sourceID, copyID);
  if (code != kFSNoError) {
    Report(s, code, copyOpDirAttributes, sourceID, nullptr, copyID, nullptr);
    // Nothing is left to copy, so this failure is returned whatever the handler answered.
    return code;
  }
  // Failures the handler chose to pass over inside CopyLevel do not show in the result.
  return kFSNoError;
}

int16_t DirectoryCopy(int16_t srcVRefNum, int32_t srcDirID, const unsigned char* srcName,
                      int16_t dstVRefNum, int32_t dstDirID, const unsigned char* dstName,
                      const unsigned char* copyName, void* copyBufferPtr, int32_t copyBufferSize,
                      KolmBoolean preflight, CopyErrorCallback copyErrHandler) {
  return FilteredDirectoryCopy(srcVRefNum, srcDirID, srcName, dstVRefNum, dstDirID, dstName,
                               copyName, copyBufferPtr, copyBufferSize, preflight, copyErrHandler,
                               nullptr);
}

int16_t FSpFilteredDirectoryCopy(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                                 const unsigned char* copyName, void* copyBufferPtr,
                                 int32_t copyBufferSize, KolmBoolean preflight,
                                 CopyErrorCallback copyErrHandler, CopyFilterCallback copyFilterProc) {
  SpecLocation from, to;
  int16_t code = SpecPairParts(srcSpec, dstSpec, from, to);
  if (code != kFSNoError) return code;
  return FilteredDirectoryCopy(from.vRefNum, from.parID, from.name, to.vRefNum, to.parID, to.name,
                               copyName, copyBufferPtr, copyBufferSize, preflight, copyErrHandler,
                               copyFilterProc);
}

int16_t FSpDirectoryCopy(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                         const unsigned char* copyName, void* copyBufferPtr, int32_t copyBufferSize,
                         KolmBoolean preflight, CopyErrorCallback copyErrHandler) {
  return FSpFilteredDirectoryCopy(srcSpec, dstSpec, copyName, copyBufferPtr, copyBufferSize,
                                  preflight, copyErrHandler, nullptr);
}

int16_t IterateDirectory(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                         uint16_t maxLevels, IterateFilterCallback iterateFilter, void* yourDataPtr) {
  // Refused here because the walk calls it for each item without a test.
  if (!iterateFilter) return kFSParameterError;
  WalkStart start;
  int16_t code = StartDirectory(vRefNum, dirID, name, start);
  if (code != kFSNoError) return code;
  IterateLevelState s;
  s.callback = iterateFilter;
  s.data = yourDataPtr;
  s.maxLevels = maxLevels;
  s.device = start.device;
  IterateDirectoryLevel(start.path, s);
  // A quit by the callback is not an error and returns kFSNoError.
  return s.error;
}

int16_t FSpIterateDirectory(const KolmFSSpec* spec, uint16_t maxLevels,
                            IterateFilterCallback iterateFilter, void* yourDataPtr) {
  SpecLocation at;
  int16_t code = SpecParts(spec, at);
  if (code != kFSNoError) return code;
  return IterateDirectory(at.vRefNum, at.parID, at.name, maxLevels, iterateFilter, yourDataPtr);
}

int16_t DeleteDirectoryContents(int16_t vRefNum, int32_t dirID, const unsigned char* name) {
  std::string path;
  // The directory itself stays, so a lock on it is put back after the emptying.
  return DeleteContents(vRefNum, dirID, name, path, true);
}

int16_t DeleteDirectory(int16_t vRefNum, int32_t dirID, const unsigned char* name) {
  std::string path;
  int16_t code = DeleteContents(vRefNum, dirID, name, path, false);
  if (code != kFSNoError) return code;
  TreeItem item;
  item.path = path;
  // Read after the emptying, which may have unlocked the directory, so DeleteObject sees its
  // present mode. That function needs only the path and this status.
  if (lstat(path.c_str(), &item.st) != 0) return CodeFromErrno(errno);
  return DeleteObject(item);
}

int16_t HMoveRenameCompat(int16_t vRefNum, int32_t srcDirID, const unsigned char* srcName,
                          int32_t dstDirID, const unsigned char* dstpathName,
                          const unsigned char* copyName) {
  uint8_t parms[kFSVolParmsBufferSize] = {};
  int32_t size = sizeof parms;
  int16_t code = HGetVolParms(srcName, vRefNum, parms, &size);
  // kFSParameterError is taken as a volume that cannot tell its abilities, and the way through the
  // folder is used; other failures are returned.
  if (code != kFSNoError && code != kFSParameterError) return code;
  if (code == kFSNoError && hasMoveRename(parms))
    return HMoveRename(vRefNum, srcDirID, srcName, dstDirID, dstpathName, copyName);
  return MoveRenameThroughFolder(vRefNum, srcDirID, srcName, dstDirID, dstpathName, copyName);
}

int16_t FSpMoveRenameCompat(const KolmFSSpec* srcSpec, const KolmFSSpec* dstSpec,
                            const unsigned char* copyName) {
  SpecLocation from, to;
  // Only one volume number is passed on for both places, so the two specs must lie on the same
  // volume.
  int16_t code = SpecPairOnOneVolume(srcSpec, dstSpec, from, to);
  return code != kFSNoError ? code : HMoveRenameCompat(from.vRefNum, from.parID, from.name, to.parID, to.name, copyName);
}

}  // extern "C"
