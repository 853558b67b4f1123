// Full paths and object locations: an object's full path and the object a full path names, the
// last component of a path, where an object is (or would be), directory IDs, names and parents,
// directory listings and fork sizes.
#include <sys/stat.h>

#include <cstring>

#include "GlyphoraFileSystemInternal.h"
#include "KolmCheckpoint.h"

using namespace kolm::fs;

namespace {

// The name an object goes by in its folder; a volume's root goes by the volume's name.
std::string ObjectName(const std::string& path, const KolmCatalogInfo& info) {
  if ((info.attributes & kFSDirectoryAttribute) && info.dirID == kRootDirID) return path;
  return LastComponent(path);
}

// The handle holds exactly the bytes of the path, with no length byte and no terminating zero, so
// the length has to travel beside it. Both outputs are written only after the allocation has
// succeeded, which leaves the caller's zero and null in place on failure.
int16_t NewPathHandle(const std::string& text, int16_t* fullPathLength, KmemHandle* fullPath) {
  kolm::ScratchUSN scratch;
  KmemHandle handle = KmemNewHandle(uint32_t(text.size()), &scratch);
  if (!handle || scratch.block.code != 0) return kFSNoMemory;
  if (!text.empty()) std::memcpy(*handle, text.data(), text.size());
  *fullPath = handle;
  *fullPathLength = int16_t(text.size());  // paths stay below PATH_MAX, well inside 16 bits
  return kFSNoError;
}

// The record of an absolute path: kFSFileNotFound (record filled) when only the object is missing.
int16_t LocateFullPath(int16_t fullPathLength, const void* fullPath, KolmFSSpec* spec) {
  if (!spec || !fullPath || fullPathLength <= 0) return kFSParameterError;
  // The text is counted, not zero-terminated, so it is copied by length. The check above ensures
  // at least one byte, which the look at text[0] needs.
  std::string text(static_cast<const char*>(fullPath), size_t(fullPathLength));
  if (text[0] != '/') return kFSNoSuchVolume;
  std::string path;
  int16_t code = CanonicalObjectPath(text, path);
  if (code != kFSNoError) return code;
  // The record is filled before the object is looked for, so a caller that gets kFSFileNotFound
  // can still use it.
  if (!SetSpecPath(spec, path)) return kFSBadName;
  struct stat st;
  // lstat does not follow a final symbolic link, so a link counts as present even when its target
  // is gone.
  return lstat(path.c_str(), &st) == 0 ? kFSNoError : CodeFromErrno(errno);
}

}  // namespace

extern "C" {

// A directory's path ends in a slash: "/a/b" becomes "/a/b/" with length 5 if b is a directory,
// and stays at length 4 if it is a file. A missing object yields both a handle and
// kFSFileNotFound, so a caller must not take that code to mean that there is no handle to dispose
// of.
int16_t FSpGetFullPath(const KolmFSSpec* spec, int16_t* fullPathLength, KmemHandle* fullPath) {
  if (!fullPathLength || !fullPath) return kFSParameterError;
  *fullPathLength = 0;
  *fullPath = nullptr;
  std::string path;
  int16_t code = SpecPath(spec, path);
  if (code != kFSNoError) return code;
  struct stat st;
  int16_t result = kFSNoError;
  // stat follows links, so a link to a directory gets the slash too, and a link whose target is
  // gone takes the ENOENT branch.
  if (stat(path.c_str(), &st) == 0) {
    // The root already ends in its slash; without the test it would come out as "//".
    if (S_ISDIR(st.st_mode) && path != "/") path += '/';
  } else if (errno == ENOENT) {
    result = kFSFileNotFound;  // where the object would be; the caller gets the path too
  } else {
    return CodeFromErrno(errno);
  }
  code = NewPathHandle(path, fullPathLength, fullPath);
  // A failed allocation outranks kFSFileNotFound, since that code promises a path.
  return code != kFSNoError ? code : result;
}

int16_t GetFullPath(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                    int16_t* fullPathLength, KmemHandle* fullPath) {
  if (!fullPathLength || !fullPath) return kFSParameterError;
  *fullPathLength = 0;
  *fullPath = nullptr;
  KolmFSSpec spec;
  int16_t code = FSMakeFSSpecCompat(vRefNum, dirID, name, &spec);
  // kFSFileNotFound passes through because FSpGetFullPath looks for the object itself and returns
  // the path of a missing one as well.
  if (code != kFSNoError && code != kFSFileNotFound) return code;
  return FSpGetFullPath(&spec, fullPathLength, fullPath);
}

int16_t FSpLocationFromFullPath(int16_t fullPathLength, const void* fullPath, KolmFSSpec* spec) {
  return LocateFullPath(fullPathLength, fullPath, spec);
}

// Here a missing object is a plain failure: the outputs are written only when the object exists,
// whereas FSpLocationFromFullPath fills its record for a missing one too.
int16_t LocationFromFullPath(int16_t fullPathLength, const void* fullPath, int16_t* vRefNum,
                             int32_t* parID, unsigned char* name) {
  KolmFSSpec spec;
  int16_t code = LocateFullPath(fullPathLength, fullPath, &spec);
  if (code != kFSNoError) return code;
  SpecLocation at;
  code = SpecParts(&spec, at);
  if (code != kFSNoError) return code;
  if (vRefNum) *vRefNum = at.vRefNum;
  if (parID) *parID = at.parID;
  // The first byte of the name is its length, so length plus one bytes are copied.
  if (name) std::memcpy(name, at.name, size_t(at.name[0]) + 1);
  return kFSNoError;
}

// Trailing slashes are ignored. For "/a/b//" the last other character is at 3 and the slash before
// it at 2, so one character from 3 is taken: "b". A text without a slash is its own last
// component.
int16_t GetFilenameFromPathname(const unsigned char* pathname, unsigned char* filename) {
  // Emptied first so that each failure leaves an empty name; pathname must therefore not share
  // this buffer.
  if (filename) filename[0] = 0;
  std::string text = NameText(pathname);
  size_t end = text.find_last_not_of('/');
  if (end == std::string::npos) return kFSNotAFile;  // empty, or the root
  size_t slash = text.rfind('/', end);
  std::string component = text.substr(slash == std::string::npos ? 0 : slash + 1,
                                      end + 1 - (slash == std::string::npos ? 0 : slash + 1));
  if (component == "." || component == "..") return kFSNotAFile;  // names a directory by relation
  SetName(filename, component);
  return kFSNoError;
}

// There are three main outcomes: the object exists and its location is returned; only the object
// is missing and the place it would have is returned with kFSFileNotFound; or its folder is
// missing too and the answer is kFSDirectoryNotFound.
int16_t GetObjectLocation(int16_t vRefNum, int32_t dirID, const unsigned char* pathname,
                          int16_t* realVRefNum, int32_t* realParID, unsigned char* realName,
                          KolmBoolean* isDirectory) {
  if (!realVRefNum || !realParID || !isDirectory) return kFSParameterError;
  *realVRefNum = 0;
  *realParID = 0;
  *isDirectory = false;
  if (realName) realName[0] = 0;
  int16_t code = DetermineVRefNum(pathname, vRefNum, realVRefNum);
  if (code != kFSNoError) return code;
  std::string path;
  code = ResolveObject(vRefNum, dirID, pathname, path);
  if (code == kFSDirectoryNotFound) return kFSDirectoryNotFound;
  if (code != kFSNoError) return code;
  KolmCatalogInfo info;
  code = ReadCatalog(path, info);
  if (code == kFSNoError) {
    *realVRefNum = info.vRefNum;
    *realParID = info.parID;
    *isDirectory = (info.attributes & kFSDirectoryAttribute) != 0;
    if (*isDirectory) {
      // A directory's name comes from the resolved path, because pathname may be empty or end in
      // "..", which GetFilenameFromPathname refuses.
      SetName(realName, ObjectName(path, info));
      return kFSNoError;
    }
    return GetFilenameFromPathname(pathname, realName);
  }
  if (code != kFSFileNotFound) return code;
  // Missing: say where it would be, when its folder exists.
  if (GetFilenameFromPathname(pathname, realName) != kFSNoError) return kFSDirectoryNotFound;
  KolmCatalogInfo parent;
  // The catalog record read here is the folder's own, so its dirID, not its parID, is the parent
  // of the missing object. For a missing "x" in folder 57, realParID becomes 57.
  if (ReadCatalog(ParentPath(path), parent) != kFSNoError) return kFSDirectoryNotFound;
  *realVRefNum = parent.vRefNum;
  *realParID = parent.dirID;
  return kFSFileNotFound;
}

int16_t GetParentID(int16_t vRefNum, int32_t dirID, const unsigned char* name, int32_t* parID) {
  KolmCatalogInfo info;
  int16_t code = GetCatInfoNoName(vRefNum, dirID, name, &info);
  if (code == kFSNoError && parID) *parID = info.parID;
  return code;
}

int16_t GetDirName(int16_t vRefNum, int32_t dirID, unsigned char* name) {
  if (!name) return kFSParameterError;
  std::string path;
  int16_t code = DirectoryPath(vRefNum, dirID, path);
  KolmCatalogInfo info;
  if (code == kFSNoError) code = ReadCatalog(path, info);
  if (code != kFSNoError) return code;
  SetName(name, ObjectName(path, info));
  return kFSNoError;
}

int16_t GetDirectoryID(int16_t vRefNum, int32_t dirID, const unsigned char* name, int32_t* theDirID,
                       KolmBoolean* isDirectory) {
  KolmCatalogInfo info;
  int16_t code = GetCatInfoNoName(vRefNum, dirID, name, &info);
  if (code != kFSNoError) return code;
  bool directory = (info.attributes & kFSDirectoryAttribute) != 0;
  if (isDirectory) *isDirectory = directory;
  // The result is a directory's ID in both cases: the object's own if it is a directory, otherwise
  // that of the folder holding the file.
  if (theDirID) *theDirID = directory ? info.dirID : info.parID;
  return kFSNoError;
}

int16_t FSpGetDirectoryID(const KolmFSSpec* spec, int32_t* theDirID, KolmBoolean* isDirectory) {
  SpecLocation at;
  int16_t code = SpecParts(spec, at);
  return code != kFSNoError ? code : GetDirectoryID(at.vRefNum, at.parID, at.name, theDirID, isDirectory);
}

// Items are read as they stand in the directory: a symbolic link is an item of its own (a file),
// never the directory it may point to, so no walk built on this leaves the tree.
int16_t GetDirItems(int16_t vRefNum, int32_t dirID, const unsigned char* name,
                    KolmBoolean getFiles, KolmBoolean getDirectories, KolmFSSpec* items,
                    int16_t reqItemCount, int16_t* actItemCount, int16_t* itemIndex) {
  // *itemIndex is a position counted from 1 that is both read and advanced, so passing it back
  // unchanged continues the walk. With five files and three requested, the first call returns 3
  // items, index 4 and kFSNoError; the second returns 2 items, index 6 and kFSFileNotFound, which
  // marks the end.
  if (!itemIndex || !actItemCount || *itemIndex < 1 || (reqItemCount > 0 && !items))
    return kFSParameterError;
  int16_t realVRefNum = 0;
  int16_t code = DetermineVRefNum(name, vRefNum, &realVRefNum);
  std::string path;
  if (code == kFSNoError) code = ResolveObject(vRefNum, dirID, name, path);
  KolmCatalogInfo info;
  if (code == kFSNoError) code = ReadCatalog(path, info);
  if (code != kFSNoError) return code;
  if (!(info.attributes & kFSDirectoryAttribute)) return kFSDirectoryNotFound;
  std::vector<std::string> names;
  // The directory is listed anew on each call, so entries added or removed between calls can shift
  // what an index refers to.
  code = ListDirectory(path, names);
  if (code != kFSNoError) return code;
  *actItemCount = 0;
  while (*actItemCount < reqItemCount) {
    size_t index = size_t(*itemIndex - 1);
    if (index >= names.size()) return kFSFileNotFound;
    // Stops here because the increment below would take a 16-bit index past 32767 and make it
    // negative.
    if (*itemIndex == INT16_MAX) return kFSFileNotFound;
    // Advanced before the item is examined, so vanished and filtered items are passed too and the
    // continue below cannot loop on one entry.
    ++*itemIndex;
    std::string item = JoinPath(path, names[index]);
    struct stat st;
    if (lstat(item.c_str(), &st) != 0) continue;  // gone since the listing
    bool directory = S_ISDIR(st.st_mode);
    if ((directory && getDirectories) || (!directory && getFiles)) {
      // On kFSBadName the index is already past this item, and *actItemCount still counts the
      // records stored before it.
      if (!SetSpecPath(&items[*actItemCount], item)) return kFSBadName;
      ++*actItemCount;
    }
  }
  return kFSNoError;
}

int16_t GetFileSize(int16_t vRefNum, int32_t dirID, const unsigned char* fileName,
                    uint32_t* dataSize, uint32_t* rsrcSize) {
  KolmCatalogInfo info;
  int16_t code = GetCatInfoNoName(vRefNum, dirID, fileName, &info);
  if (code != kFSNoError) return code;
  // A directory has no forks to measure, so it is answered like a missing file and the sizes are
  // left untouched.
  if (info.attributes & kFSDirectoryAttribute) return kFSFileNotFound;
  if (dataSize) *dataSize = info.dataLength;
  if (rsrcSize) *rsrcSize = info.resourceLength;
  return kFSNoError;
}

int16_t FSpGetFileSize(const KolmFSSpec* spec, uint32_t* dataSize, uint32_t* rsrcSize) {
  SpecLocation at;
  int16_t code = SpecParts(spec, at);
  return code != kFSNoError ? code : GetFileSize(at.vRefNum, at.parID, at.name, dataSize, rsrcSize);
}

}  // extern "C"
