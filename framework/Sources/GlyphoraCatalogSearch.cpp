// Catalog search: the request's checks, the test of one item, and the search itself, a walk of
// the volume's directory tree from its root that stops after a number of matches or a time-out
// and goes on from there on the next call; the name and creator-type searches built on it.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "GlyphoraFileSystemInternal.h"
#include "KolmTags.h"

using namespace kolm::fs;

namespace {

constexpr size_t kMaxSearchName = 63;
constexpr uint32_t kUnreadableDate = 0xFFFFFFFF;
constexpr int32_t kSearchBufferSize = 16384;
// Stands for the directory itself instead of one of its items, which count from 1. A search
// stopped before its first read saves and restores it like other indexes.
constexpr int32_t kReadDirectoryItself = -1;
constexpr uint32_t kNameBits = kFSSearchPartialName | kFSSearchFullName;
constexpr uint32_t kForkLengthBits = kFSSearchDataLength | kFSSearchDataPhysicalLength |
                                     kFSSearchResourceLength | kFSSearchResourcePhysicalLength;
constexpr uint8_t kSearchableAttributes = kFSDirectoryAttribute | kFSLockedAttribute;

// One saved place of the walk: a directory, its state when the walk left it, and the next item
// to read there. Item indexes are 32 bits: a directory of more than 32767 items must not wrap.
struct SearchStackEntry {
  uint32_t modDate;
  int32_t dirID;
  int32_t index;
};

// The one directory stack of every indexed search of the process; never freed.
std::vector<SearchStackEntry>* searchStack = nullptr;

struct Options {
  bool includeFiles = false;
  bool includeDirs = false;
  bool includeNames = false;
};

// Checks the request and works out which kinds of items it wants. PassesTests relies on this: it
// reads searchInfo1 untested, and searchInfo2 once the bits hold more than name tests and
// negation, so a pure name search may leave searchInfo2 null.
int16_t VerifyUserPB(const KolmCatSearchRequest& pb, Options& options) {
  const uint32_t bits = pb.searchBits;
  if (!pb.matches || !pb.searchInfo1) return kFSParameterError;
  if ((bits & ~(kNameBits | kFSSearchNegate)) && !pb.searchInfo2) return kFSParameterError;
  options = Options();
  if (bits & kNameBits) {
    const unsigned char* name = pb.searchInfo1->name;
    // name[0] is the length byte, so 1 to 63 bytes pass. An empty name would be found in every
    // non-empty one by the partial test.
    if (!name || name[0] == 0 || name[0] > kMaxSearchName) return kFSParameterError;
    options.includeNames = true;
  }
  if (bits & kFSSearchAttributes) {
    uint8_t mask = pb.searchInfo2->attributes;
    if (mask & ~kSearchableAttributes) return kFSParameterError;
    // The mask says whether the directory bit matters, searchInfo1 which value it must have: set
    // means directories only, clear means files only.
    if (!(mask & kFSDirectoryAttribute)) {
      options.includeFiles = options.includeDirs = true;
    } else if (pb.searchInfo1->attributes & kFSDirectoryAttribute) {
      options.includeDirs = true;
    } else {
      options.includeFiles = true;
    }
  } else {
    options.includeFiles = options.includeDirs = true;
  }
  // Directories are never locked, hold no forks; files hold no items.
  if (options.includeDirs && (bits & kFSSearchAttributes) &&
      (pb.searchInfo2->attributes & kFSLockedAttribute))
    return kFSParameterError;
  if (options.includeFiles && (bits & kFSSearchItemCount)) return kFSParameterError;
  if (options.includeDirs && (bits & kForkLengthBits)) return kFSParameterError;
  return kFSNoError;
}

// Upper case for ignoring case in names: ASCII letters, and the accented Latin-1 letters in
// their two UTF-8 bytes (accents kept). Other bytes stay as they are, so UTF-8 stays valid.
std::string UpperName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = uint8_t(out[i]);
    if (c >= 'a' && c <= 'z') {
      out[i] = char(c - 'a' + 'A');
    } else if (c == 0xC3 && i + 1 < out.size()) {
      auto next = uint8_t(out[i + 1]);
      // é is C3 A9 and becomes C3 89. The range stops before BF, as the capital of ÿ lies outside
      // this block, and skips B7, the division sign, which would turn into the multiplication
      // sign.
      if (next >= 0xA0 && next <= 0xBE && next != 0xB7) out[i + 1] = char(next - 0x20);
      ++i;
    }
  }
  return out;
}

// Only bits set in the mask count: 0x41 and 0x61 differ in bit 0x20, so they agree under mask 0xDF
// and not under 0xFF.
bool CompareMasked(const uint8_t* first, const uint8_t* second, const uint8_t* mask, size_t words) {
  for (size_t i = 0; i < words * 4; ++i)
    if ((first[i] ^ second[i]) & mask[i]) return false;
  return true;
}

bool Between(uint32_t low, uint32_t value, uint32_t high) { return low <= value && value <= high; }

// What the search knows of one item.
struct SearchItem {
  std::string path;
  std::string name;
  bool isDirectory = false;
  // Fields that do not apply stay zero: the physical fork lengths of a directory, and the item
  // count of a file or of a search that does not test it.
  KolmSearchInfo info = {};
};

uint32_t Cap32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : uint32_t(value); }

void FillSearchItem(const TreeItem& tree, uint32_t searchBits, SearchItem& item) {
  item.path = tree.path;
  item.name = tree.name;
  item.isDirectory = (tree.info.attributes & kFSDirectoryAttribute) != 0;
  KolmSearchInfo& info = item.info;
  info.attributes = tree.info.attributes;
  std::memcpy(info.displayInfo, tree.info.displayInfo, 16);
  std::memcpy(info.extendedInfo, tree.info.extendedInfo, 16);
  info.parID = tree.info.parID;
  info.dataLength = tree.info.dataLength;
  info.resourceLength = tree.info.resourceLength;
  info.createDate = tree.info.createDate;
  info.modifyDate = tree.info.modifyDate;
  info.backupDate = tree.info.backupDate;
  if (!item.isDirectory) {
    info.dataPhysicalLength = Cap32(uint64_t(tree.st.st_blocks) * 512);
    uint64_t unit = tree.st.st_blksize > 0 ? uint64_t(tree.st.st_blksize) : 512;
    // Rounds up to whole blocks: 5000 bytes with a unit of 4096 give 9095 / 4096 * 4096 = 8192,
    // and an empty fork stays 0. The 64-bit sum cannot wrap before Cap32 limits it.
    info.resourcePhysicalLength = Cap32((uint64_t(info.resourceLength) + unit - 1) / unit * unit);
  } else if (searchBits & kFSSearchItemCount) {
    std::vector<std::string> names;
    if (ListDirectory(tree.path, names) == kFSNoError)
      info.itemCount = uint16_t(std::min<size_t>(names.size(), UINT16_MAX));
  }
}

bool PassesTests(const SearchItem& item, const KolmCatSearchRequest& pb, const std::string& upperName) {
  const uint32_t bits = pb.searchBits;
  const KolmSearchInfo& value = item.info;
  const KolmSearchInfo& low = *pb.searchInfo1;
  if (bits & kFSSearchPartialName) {
    if (item.name.empty() || UpperName(item.name).find(upperName) == std::string::npos) return false;
    if (bits == kFSSearchPartialName) return true;
  }
  if (bits & kFSSearchFullName) {
    if (UpperName(item.name) != upperName) return false;
    if (bits == kFSSearchFullName) return true;
  }
  // Must stay ahead of the dereference of searchInfo2, which may be null for name tests and
  // negation alone.
  if (!(bits & ~(kNameBits | kFSSearchNegate))) return true;
  const KolmSearchInfo& high = *pb.searchInfo2;
  if ((bits & kFSSearchParentID) &&
      !Between(uint32_t(low.parID), uint32_t(value.parID), uint32_t(high.parID)))
    return false;
  if ((bits & kFSSearchAttributes) && ((value.attributes ^ low.attributes) & high.attributes))
    return false;
  if ((bits & kFSSearchItemCount) && !Between(low.itemCount, value.itemCount, high.itemCount))
    return false;
  if ((bits & kFSSearchDisplayInfo) &&
      !CompareMasked(value.displayInfo, low.displayInfo, high.displayInfo, 4))
    return false;
  if ((bits & kFSSearchExtendedInfo) &&
      !CompareMasked(value.extendedInfo, low.extendedInfo, high.extendedInfo, 4))
    return false;
  struct Bound {
    uint32_t bit;
    uint32_t KolmSearchInfo::*field;
  };
  static constexpr Bound kBounds[] = {
      {kFSSearchDataLength, &KolmSearchInfo::dataLength},
      {kFSSearchDataPhysicalLength, &KolmSearchInfo::dataPhysicalLength},
      {kFSSearchResourceLength, &KolmSearchInfo::resourceLength},
      {kFSSearchResourcePhysicalLength, &KolmSearchInfo::resourcePhysicalLength},
      {kFSSearchCreateDate, &KolmSearchInfo::createDate},
      {kFSSearchModifyDate, &KolmSearchInfo::modifyDate},
      {kFSSearchBackupDate, &KolmSearchInfo::backupDate}};
  for (const Bound& bound : kBounds)
    if ((bits & bound.bit) && !Between(low.*bound.field, value.*bound.field, high.*bound.field))
      return false;
  return true;
}

// Tests one item and records it when it matches. A match whose path does not fit a record is
// not recorded.
void CheckForMatches(const SearchItem& item, KolmCatSearchRequest& pb, const std::string& upperName,
                     const Options& options) {
  bool excluded = item.isDirectory ? !options.includeDirs : !options.includeFiles;
  bool matches = !excluded && PassesTests(item, pb, upperName);
  // Inverts the kind check too: in a negated files-only search a directory is excluded, so it
  // counts as no match and becomes one.
  if (pb.searchBits & kFSSearchNegate) matches = !matches;
  // Needs actMatchCount below reqMatchCount, which the loop in IndexedSearch tests before each
  // item. When the path is refused, the count stays and the next match reuses the record.
  if (matches && SetSpecPath(&pb.matches[pb.actMatchCount], item.path)) ++pb.actMatchCount;
}

// ---- The walk ----

// A directory's state as the walk saw it: its modification time to the nanosecond and its
// names, folded into 32 bits, so that an item added or removed within one clock tick counts as
// a change too.
uint32_t DirectoryState(const struct stat& st, const std::vector<std::string>& names) {
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  auto mix = [&hash](const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      hash ^= static_cast<const uint8_t*>(bytes)[i];
      hash *= 1099511628211ull;
    }
  };
  int64_t stamp[2] = {int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec)};
  mix(stamp, sizeof stamp);
  // The ending NUL is hashed too, so "ab", "c" and "a", "bc" give different input. The order of
  // the names counts as well.
  for (const auto& name : names) mix(name.c_str(), name.size() + 1);
  uint32_t folded = uint32_t(hash ^ (hash >> 32));
  return folded == kUnreadableDate ? 0 : folded;
}

struct Level {
  std::string path;
  int32_t dirID = 0;
  std::vector<std::string> names;
  uint32_t modDate = kUnreadableDate;
  int32_t index = 1;
};

// Reads the directory's items and state; an unreadable directory has none.
bool EnterLevel(const std::string& path, int32_t dirID, int32_t index, Level& level) {
  // Wipes the old level even when stat then fails, so path must not refer to level.path, and a
  // caller that wants the old place back has to Push it first.
  level = Level();
  level.path = path;
  level.dirID = dirID;
  level.index = index;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  // A directory that cannot be listed counts as empty, so the walk reaches its end at once and
  // goes back up.
  if (ListDirectory(path, level.names) != kFSNoError) level.names.clear();
  level.modDate = DirectoryState(st, level.names);
  return true;
}

// The volume's identity: its reference number, size, block size, file-system type and device.
int16_t CheckVol(const unsigned char* pathname, int16_t vRefNum, const Volume*& volume,
                 uint32_t& volumeID) {
  int16_t code = VolumeFor(pathname, vRefNum, volume);
  KolmVolumeInfo info;
  if (code == kFSNoError) code = FillVolumeInfo(*volume, &info);
  if (code != kFSNoError) return code;
  uint32_t blockSize = info.allocationBlockSize ? info.allocationBlockSize : 1;
  // The sum may wrap, as it is only compared for equality on later calls. It uses the total size,
  // not the free space, so files written between calls do not change it.
  volumeID = uint32_t(int32_t(info.vRefNum)) + uint32_t(info.totalBytes / blockSize) + blockSize +
             info.fileSystemID + uint32_t(volume->device);
  if (volumeID == 0) volumeID = 1;  // 0 would start every call afresh
  return kFSNoError;
}

int16_t Push(const Level& level, uint16_t& depth) {
  // depth is 16 bits wide; at 65535 one more level would wrap it to 0.
  if (depth == UINT16_MAX) return kFSNoMemory;
  try {
    if (!searchStack) searchStack = new std::vector<SearchStackEntry>;
    // Pop lowers depth without shrinking the vector, so this drops entries above depth and
    // push_back lands at index depth.
    searchStack->resize(depth);
    searchStack->push_back({level.modDate, level.dirID, level.index});
  } catch (const std::bad_alloc&) {
    return kFSNoMemory;
  }
  ++depth;
  return kFSNoError;
}

// Back to the saved place on top of the stack: kFSCatalogChanged when that directory is gone or
// changed since.
int16_t Pop(const Volume& volume, uint16_t& depth, Level& level) {
  if (!searchStack || depth > searchStack->size()) return kFSCatalogChanged;
  // Needs a depth of at least 1, which the callers ensure. It goes down before the checks, so
  // after kFSCatalogChanged the position points at the parent's entry, and a caller that keeps it
  // goes on there.
  SearchStackEntry entry = (*searchStack)[--depth];
  std::string path;
  if (DirectoryPath(volume.vRefNum, entry.dirID, path) != kFSNoError ||
      !EnterLevel(path, entry.dirID, entry.index, level) || level.modDate != entry.modDate)
    return kFSCatalogChanged;
  return kFSNoError;
}

struct Deadline {
  bool set = false;
  timespec at = {};

  // Zero sets no limit, a positive time is in milliseconds, a negative one in microseconds: 1500
  // gives 1500000 microseconds, -250 gives 250. Widening before negation keeps the lowest int32_t
  // from overflowing.
  explicit Deadline(int32_t searchTime) {
    if (searchTime == 0) return;
    int64_t micros = searchTime > 0 ? int64_t(searchTime) * 1000 : -int64_t(searchTime);
    clock_gettime(CLOCK_MONOTONIC, &at);
    int64_t nanos = int64_t(at.tv_nsec) + micros * 1000;
    at.tv_sec += time_t(nanos / 1000000000);
    at.tv_nsec = long(nanos % 1000000000);
    set = true;
  }
  bool Passed() const {
    if (!set) return false;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec > at.tv_sec || (now.tv_sec == at.tv_sec && now.tv_nsec >= at.tv_nsec);
  }
};

// Runs one slice of a depth-first walk. A volumeID of 0 in catPosition starts at startDirID;
// another value resumes from the top saved entry. With items A, a directory, and B, reading A
// raises index to 2, Push saves it, the items of A follow, and Pop brings back index 2, which is
// B. A slice ended by enough matches or by the time-out returns kFSNoError with its place saved;
// the end of the tree returns kFSEndOfFile.
int16_t IndexedSearch(KolmCatSearchRequest& pb, int32_t startDirID) {
  const Deadline deadline(pb.searchTime);
  Options options;
  int16_t code = VerifyUserPB(pb, options);
  if (code != kFSNoError) return code;
  pb.actMatchCount = 0;
  std::string upperName = options.includeNames ? UpperName(NameText(pb.searchInfo1->name)) : "";
  if (!searchStack) {
    searchStack = new (std::nothrow) std::vector<SearchStackEntry>;
    if (!searchStack) return kFSNoMemory;
  }
  const Volume* volume = nullptr;
  uint32_t volumeID = 0;
  uint16_t depth = pb.catPosition.depth;
  Level level;
  if (pb.catPosition.volumeID == 0) {
    code = CheckVol(pb.volName, pb.vRefNum, volume, volumeID);
    if (code != kFSNoError) return code;
    pb.catPosition.volumeID = volumeID;
    depth = 0;
    std::string start;
    code = DirectoryPath(volume->vRefNum, startDirID, start);
    if (code != kFSNoError) return code;
    if (!EnterLevel(start, startDirID, kReadDirectoryItself, level)) return kFSDirectoryNotFound;
  } else {
    code = CheckVol(pb.volName, pb.vRefNum, volume, volumeID);
    if (code != kFSNoError) return code;
    if (volumeID != pb.catPosition.volumeID) return kFSCatalogChanged;
    // A slice that ends with kFSNoError has pushed its place, so its position has a depth of at
    // least 1. The end of the tree leaves 0, so going on after kFSEndOfFile is refused.
    if (depth == 0) return kFSParameterError;
    code = Pop(*volume, depth, level);
    if (code != kFSNoError) {
      pb.catPosition.depth = depth;
      return code;
    }
  }
  // The limits are tested between items, so no item is left half done. If the array fills on the
  // very last item, this call returns kFSNoError, and the next one finds the end and returns
  // kFSEndOfFile with no matches.
  while (code == kFSNoError && pb.actMatchCount < pb.reqMatchCount && !deadline.Passed()) {
    TreeItem tree;
    if (level.index == kReadDirectoryItself) {
      level.index = 1;
      if (ReadTreeItem(ParentPath(level.path), LastComponent(level.path), tree) != kFSNoError)
        continue;
      SearchItem item;
      FillSearchItem(tree, pb.searchBits, item);
      CheckForMatches(item, pb, upperName, options);
      continue;
    }
    if (size_t(level.index) > level.names.size()) {  // the end of this directory
      if (depth == 0) {
        code = kFSEndOfFile;
      } else {
        code = Pop(*volume, depth, level);
      }
      continue;
    }
    const std::string& name = level.names[size_t(level.index - 1)];
    // Moved on before the read and before Push, so an unreadable item is passed over and the place
    // saved is the item after the directory entered.
    ++level.index;
    if (ReadTreeItem(level.path, name, tree) != kFSNoError) continue;  // gone, or unreadable
    SearchItem item;
    FillSearchItem(tree, pb.searchBits, item);
    CheckForMatches(item, pb, upperName, options);
    if (WalkDescends(tree, volume->device)) {
      code = Push(level, depth);
      if (code == kFSNoError && !EnterLevel(tree.path, tree.info.dirID, 1, level)) {
        code = Pop(*volume, depth, level);  // gone at once: go on where we were
      }
    }
  }
  // The next call begins with a Pop, so the directory in progress goes on the stack as well.
  if (code == kFSNoError) code = Push(level, depth);
  pb.catPosition.depth = depth;
  return code;
}

// The saved position of one of the two searches below.
struct SavedSearch {
  // Holds the place only, not what was searched for: a continued call applies the criteria passed
  // that time from this place on.
  KolmCatPosition position = {};
  int16_t lastVRefNum = 0;
};

int16_t RunSavedSearch(SavedSearch& saved, KolmCatSearchRequest& pb, KolmBoolean newSearch,
                       int32_t* actMatchCount) {
  if (newSearch || pb.vRefNum != saved.lastVRefNum) saved.position = KolmCatPosition();
  pb.catPosition = saved.position;
  pb.optBuffer = GetTempBuffer(kSearchBufferSize, &pb.optBufSize);
  int16_t code = PBCatSearchSyncCompat(&pb);
  std::free(pb.optBuffer);
  if (actMatchCount)
    *actMatchCount = code == kFSNoError || code == kFSEndOfFile ? pb.actMatchCount : 0;
  // kFSCatalogChanged keeps the position, which Pop may have moved up to the parent, so the next
  // call can go on. The end of the volume and other failures clear it, and the next call starts
  // over.
  if (code != kFSNoError && code != kFSCatalogChanged) {
    saved.position = KolmCatPosition();
  } else {
    saved.position = pb.catPosition;
    saved.lastVRefNum = pb.vRefNum;
  }
  return code;
}

// The request of a files-only search of the volume.
int16_t FileSearchRequest(const unsigned char* volName, int16_t vRefNum, KolmFSSpec* matches,
                          int32_t reqMatchCount, KolmSearchInfo& info1, KolmSearchInfo& info2,
                          KolmCatSearchRequest& pb) {
  int16_t realVRefNum = 0;
  int16_t code = DetermineVRefNum(volName, vRefNum, &realVRefNum);
  if (code != kFSNoError) return code;
  // Clears the whole request, so searchBits has to be set after this call. pb keeps pointers to
  // info1 and info2, which must live as long as the search runs.
  pb = KolmCatSearchRequest();
  pb.vRefNum = realVRefNum;
  pb.matches = matches;
  pb.reqMatchCount = reqMatchCount;
  pb.searchInfo1 = &info1;
  pb.searchInfo2 = &info2;
  info2.attributes = kFSDirectoryAttribute;
  return kFSNoError;
}

SavedSearch gNameSearch;
SavedSearch gCreatorTypeSearch;

}  // namespace

extern "C" {

int16_t PBCatSearchSyncCompat(KolmCatSearchRequest* request) {
  if (!request) return kFSParameterError;
  uint8_t parms[kFSVolParmsBufferSize] = {};
  int32_t size = sizeof parms;
  int16_t code = HGetVolParms(request->volName, request->vRefNum, parms, &size);
  if (code != kFSNoError && code != kFSParameterError) return code;
  // No volume here offers a catalog index to ask, so every search walks the tree.
  return IndexedSearch(*request, kRootDirID);
}

int16_t NameFileSearch(const unsigned char* volName, int16_t vRefNum, const unsigned char* fileName,
                       KolmFSSpec* matches, int32_t reqMatchCount, int32_t* actMatchCount,
                       KolmBoolean newSearch, KolmBoolean partial) {
  KolmSearchInfo info1 = {}, info2 = {};
  KolmCatSearchRequest pb;
  int16_t code = FileSearchRequest(volName, vRefNum, matches, reqMatchCount, info1, info2, pb);
  if (code != kFSNoError) return code;
  pb.searchBits = (partial ? kFSSearchPartialName : kFSSearchFullName) | kFSSearchAttributes;
  // A null, empty or too long name is not caught here but by VerifyUserPB, whose error also clears
  // the saved position.
  info1.name = fileName;
  return RunSavedSearch(gNameSearch, pb, newSearch, actMatchCount);
}

int16_t CreatorTypeFileSearch(const unsigned char* volName, int16_t vRefNum, KolmFourCharCode creator,
                              KolmFourCharCode fileType, KolmFSSpec* matches, int32_t reqMatchCount,
                              int32_t* actMatchCount, KolmBoolean newSearch) {
  KolmSearchInfo info1 = {}, info2 = {};
  KolmCatSearchRequest pb;
  int16_t code = FileSearchRequest(volName, vRefNum, matches, reqMatchCount, info1, info2, pb);
  if (code != kFSNoError) return code;
  pb.searchBits = kFSSearchAttributes | kFSSearchDisplayInfo;
  KolmFileDisplayInfo value = {}, mask = {};
  value.fileType = fileType;
  value.creator = creator;
  // A type or creator of 0 means any: its mask is 0, so CompareMasked ignores it. The other fields
  // of mask stay zero and are not compared either.
  mask.fileType = fileType ? 0xFFFFFFFF : 0;
  mask.creator = creator ? 0xFFFFFFFF : 0;
  EncodeFileDisplayInfo(value, info1.displayInfo);
  EncodeFileDisplayInfo(mask, info2.displayInfo);
  return RunSavedSearch(gCreatorTypeSearch, pb, newSearch, actMatchCount);
}

}  // extern "C"
