// The file-system utility routines on a scratch folder: names and full paths, object locations
// and listings, attributes and locks, opens and verified writes, volumes, and the file copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "GlyphoraFileSystemInternal.h"
#include "Kolm.h"
#include "KolmCodes.h"
#include "PlatformPaths.h"
#include "ResourceFork.h"
#include "TestSupport.h"
#include "FileTestSupport.h"

namespace {

using namespace filetest;

// ---- Names and full paths ----

TEST(FileNames, LastComponentOfAPathname) {
  // A trailing slash is ignored, so /Disk/Fonts/ gives Fonts. The root, an empty path and a last
  // component of . or .. name no file and give an error with an empty name.
  struct Case {
    const char* pathname;
    int16_t result;
    const char* filename;
  } cases[] = {
      {"/Disk/Fonts/Test.ttf", kFSNoError, "Test.ttf"},
      {"/Disk/Fonts/", kFSNoError, "Fonts"},
      {"Test.ttf", kFSNoError, "Test.ttf"},
      {"/", kFSNotAFile, ""},
      {"", kFSNotAFile, ""},
      {"/Disk/Fonts/..", kFSNotAFile, ""},
      {"Fonts/.", kFSNotAFile, ""},
  };
  for (const Case& c : cases) {
    // The name starts as five x characters, so the error rows pass only if the call itself resets
    // the length to 0.
    unsigned char name[256] = {5, 'x', 'x', 'x', 'x', 'x'};
    EXPECT_EQ(GetFilenameFromPathname(PStr(c.pathname), name), c.result) << c.pathname;
    EXPECT_EQ(Text(name), c.filename) << c.pathname;
  }
  unsigned char name[256];
  EXPECT_EQ(GetFilenameFromPathname(nullptr, name), kFSNotAFile);
}

TEST_F(FileUtilities, FullPathsOfFilesDirectoriesAndMissingFiles) {
  MakeDir("Fonts");
  std::string file = MakeFile("Fonts/Test.ttf", "data");
  EXPECT_EQ(FullPath(file), file);
  // Folders come back with a closing slash and files without one. A slash already in the input is
  // not doubled, and the root stays a single slash.
  EXPECT_EQ(FullPath(Path("Fonts")), Path("Fonts/"));
  EXPECT_EQ(FullPath(Path("Fonts/")), Path("Fonts/"));
  EXPECT_EQ(FullPath("/"), "/");
  EXPECT_EQ(FullPath(Path("Fonts/Missing.ttf"), kFSFileNotFound), Path("Fonts/Missing.ttf"));
  EXPECT_EQ(FullPath(Path("Gone/Missing.ttf"), kFSDirectoryNotFound), "<none>");

  // The same through a volume, a directory ID and a name, and back from the text.
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  Locate(Path("Fonts"), vRefNum, dirID);
  // Volume reference numbers are negative, which sets them apart from the positive directory IDs.
  EXPECT_LT(vRefNum, 0);
  int16_t length = 0;
  KmemHandle handle = nullptr;
  ASSERT_EQ(GetFullPath(vRefNum, dirID, PStr("Test.ttf"), &length, &handle), kFSNoError);
  // The handle's text is read with the returned length rather than up to a terminator.
  EXPECT_EQ(HandleText(handle, length), file);
  KolmFSSpec located;
  // This reads the handle's bytes directly, so the handle can be disposed of only after it.
  EXPECT_EQ(FSpLocationFromFullPath(length, *handle, &located), kFSNoError);
  EXPECT_EQ(std::string(located.path), file);
  USNBlock usn;
  ClearUSN(&usn);
  KmemDisposeHandle(handle, &usn);

  int16_t foundVRefNum = 0;
  int32_t parID = 0;
  unsigned char name[256];
  EXPECT_EQ(LocationFromFullPath(int16_t(file.size()), file.data(), &foundVRefNum, &parID, name),
            kFSNoError);
  EXPECT_EQ(foundVRefNum, vRefNum);
  // The path splits into a parent and a name: parID is the ID of Fonts, and Test.ttf comes back
  // separately.
  EXPECT_EQ(parID, dirID);
  EXPECT_EQ(Text(name), "Test.ttf");
  // 8 is the length of Test.ttf. A text that does not start at the root names no volume and is
  // refused.
  EXPECT_EQ(FSpLocationFromFullPath(8, "Test.ttf", &located), kFSNoSuchVolume);
}

TEST_F(FileUtilities, DirectoryIdsNamesAndParents) {
  std::string fonts = MakeDir("Fonts");
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  Locate(fonts, vRefNum, dirID);
  unsigned char name[256];
  ASSERT_EQ(GetDirName(vRefNum, dirID, name), kFSNoError);
  EXPECT_EQ(Text(name), "Fonts");
  // The name is the only result of this call, so a null buffer for it is an error.
  EXPECT_EQ(GetDirName(vRefNum, dirID, nullptr), kFSParameterError);

  int16_t parentV = 0;
  int32_t parentID = 0;
  Locate(root_, parentV, parentID);
  int32_t parID = 0;
  // A null name asks about the directory dirID itself, so the answer is the ID of the folder above
  // Fonts.
  ASSERT_EQ(GetParentID(vRefNum, dirID, nullptr, &parID), kFSNoError);
  EXPECT_EQ(parID, parentID);

  // A file system's root is directory 2, whose parent is 1.
  int32_t theDirID = 0;
  KolmBoolean isDirectory = false;
  ASSERT_EQ(GetDirectoryID(vRefNum, 2, nullptr, &theDirID, &isDirectory), kFSNoError);
  EXPECT_EQ(theDirID, 2);
  EXPECT_TRUE(isDirectory);
  ASSERT_EQ(GetParentID(vRefNum, 2, nullptr, &parID), kFSNoError);
  EXPECT_EQ(parID, 1);

  // A file reports its folder's ID.
  MakeFile("Fonts/A.ttf", "a");
  ASSERT_EQ(GetDirectoryID(vRefNum, dirID, PStr("A.ttf"), &theDirID, &isDirectory), kFSNoError);
  EXPECT_EQ(theDirID, dirID);
  EXPECT_FALSE(isDirectory);
  // An ID that was not handed out for any folder here is answered with an error rather than with a
  // name.
  EXPECT_EQ(GetDirName(vRefNum, 12345678, name), kFSDirectoryNotFound);
}

TEST_F(FileUtilities, ObjectLocations) {
  std::string fonts = MakeDir("Fonts");
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  Locate(fonts, vRefNum, dirID);
  int16_t realV = 0;
  int32_t realParID = 0;
  unsigned char realName[256];
  // This starts as true so that the EXPECT_FALSE below proves the call set it even though the item
  // was not found.
  KolmBoolean isDirectory = true;

  EXPECT_EQ(GetObjectLocation(vRefNum, dirID, PStr("New.ttf"), &realV, &realParID, realName,
                              &isDirectory),
            kFSFileNotFound);
  // Not finding the last component is a usable answer: volume, parent and name are filled in, as a
  // caller about to create the file needs.
  EXPECT_EQ(realV, vRefNum);
  EXPECT_EQ(realParID, dirID);
  EXPECT_EQ(Text(realName), "New.ttf");
  EXPECT_FALSE(isDirectory);

  // Here a folder in the middle of the path is missing, so there is no parent to report and the
  // code differs.
  EXPECT_EQ(GetObjectLocation(vRefNum, dirID, PStr("Gone/New.ttf"), &realV, &realParID, realName,
                              &isDirectory),
            kFSDirectoryNotFound);

  int16_t rootV = 0;
  int32_t rootID = 0;
  Locate(root_, rootV, rootID);
  // With 0 for both volume and directory, the absolute path in the name decides the location
  // alone.
  ASSERT_EQ(GetObjectLocation(0, 0, PStr(fonts), &realV, &realParID, realName, &isDirectory),
            kFSNoError);
  EXPECT_TRUE(isDirectory);
  EXPECT_EQ(realParID, rootID);
  EXPECT_EQ(Text(realName), "Fonts");
}

TEST_F(FileUtilities, DirectoryItemsInBatchesWithLinksAsLeaves) {
  std::string dir = MakeDir("D");
  MakeFile("D/a.ttf", "a");
  MakeFile("D/b.ttf", "b");
  MakeDir("D/sub");
  // The link leads to a folder above D. It has to be listed among the files below; treating it as
  // a directory would make a walk over the items run in a circle.
  ASSERT_EQ(symlink(root_.c_str(), Path("D/up").c_str()), 0);
  ASSERT_TRUE(platform::WriteResourceForkBytes(Path("D/a.ttf"), (const uint8_t*)"r", 1) ==
              platform::ForkStatus::kOk);  // its sidecar is no item
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  Locate(dir, vRefNum, dirID);

  // Lists D through an array of two, so the calls must continue from index. For files, the first
  // call fills up with a.ttf and b.ttf; the next one passes over sub, finds up and runs out. That
  // last call reports kFSFileNotFound but still has one item, so the names are collected before
  // the result is tested.
  auto list = [&](bool files, bool dirs, int16_t& result) {
    std::vector<std::string> names;
    KolmFSSpec items[2];
    int16_t index = 1, count = 0;
    do {
      result = GetDirItems(vRefNum, dirID, nullptr, files, dirs, items, 2, &count, &index);
      for (int16_t i = 0; i < count; ++i) names.push_back(std::string(items[i].path));
    } while (result == kFSNoError);
    return names;
  };
  int16_t result = 0;
  EXPECT_EQ(list(true, false, result),
            (std::vector<std::string>{Path("D/a.ttf"), Path("D/b.ttf"), Path("D/up")}));
  EXPECT_EQ(result, kFSFileNotFound);
  EXPECT_EQ(list(false, true, result), (std::vector<std::string>{Path("D/sub")}));

  KolmFSSpec items[4];
  // The count starts at 7 to show that it is reset when nothing matches.
  int16_t index = 1, count = 7;
  EXPECT_EQ(GetDirItems(vRefNum, dirID, nullptr, false, false, items, 4, &count, &index),
            kFSFileNotFound);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(index, 5);  // four items read, none kept
  // Indexes start at 1, so 0 is rejected instead of being taken as the first item.
  index = 0;
  EXPECT_EQ(GetDirItems(vRefNum, dirID, nullptr, true, true, items, 4, &count, &index),
            kFSParameterError);
  index = 1;
  // The name picks the directory to list, and a.ttf is a file.
  EXPECT_EQ(GetDirItems(vRefNum, dirID, PStr("a.ttf"), true, true, items, 4, &count, &index),
            kFSDirectoryNotFound);
}

TEST_F(FileUtilities, FileSizesCountTheSidecarsFork) {
  std::string file = MakeFile("F.ttf", "0123456789");
  // The size reported below is 300, the bytes of the fork alone, not the size of the sidecar file
  // that holds them.
  std::vector<uint8_t> fork(300, 7);
  ASSERT_EQ(platform::WriteResourceForkBytes(file, fork.data(), fork.size()),
            platform::ForkStatus::kOk);
  KolmFSSpec spec = Spec(file);
  uint32_t dataSize = 0, rsrcSize = 0;
  ASSERT_EQ(FSpGetFileSize(&spec, &dataSize, &rsrcSize), kFSNoError);
  EXPECT_EQ(dataSize, 10u);
  EXPECT_EQ(rsrcSize, 300u);
  KolmFSSpec missing = Spec(Path("none"));
  EXPECT_EQ(FSpGetFileSize(&missing, &dataSize, &rsrcSize), kFSFileNotFound);
}

TEST_F(FileUtilities, MakingRecords) {
  MakeDir("Fonts");
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  Locate(Path("Fonts"), vRefNum, dirID);
  KolmFSSpec spec;
  // The record is filled in although the file does not exist, so it can be used to create it. A
  // missing folder gives the other code.
  EXPECT_EQ(FSMakeFSSpecCompat(vRefNum, dirID, PStr("New.ttf"), &spec), kFSFileNotFound);
  EXPECT_EQ(std::string(spec.path), Path("Fonts/New.ttf"));
  EXPECT_EQ(FSMakeFSSpecCompat(vRefNum, dirID, PStr("Gone/New.ttf"), &spec), kFSDirectoryNotFound);
  // Without a name the record describes the directory itself.
  EXPECT_EQ(FSMakeFSSpecCompat(vRefNum, dirID, nullptr, &spec), kFSNoError);
  EXPECT_EQ(std::string(spec.path), Path("Fonts"));
  EXPECT_EQ(FSMakeFSSpecCompat(vRefNum, dirID, PStr(".."), &spec), kFSNoError);
  // The .. is resolved away: the record holds the parent's plain path, so equal places compare
  // equal as text.
  EXPECT_EQ(std::string(spec.path), root_);
}

// ---- Attributes ----

TEST(FileStrings, TruncationKeepsWholeCharacters) {
  struct Case {
    // maxLength counts bytes. Cutting the first text at 3 would keep half of a two-byte character,
    // so the cut moves back to 2. In the third, 4 would keep three of four bytes, so only the a
    // remains.
    const char* text;
    int16_t maxLength;
    const char* expected;
  } cases[] = {
      {"ab\xC3\xA9", 3, "ab"},            // é is two bytes
      {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
      {"a\xF0\x9F\x98\x80z", 4, "a"},     // a four-byte character
      {"abc", 5, "abc"},
      {"abc", 0, ""},
      {"ab\xFF\xFE", 3, "ab\xFF"},        // stray bytes are characters of their own
  };
  for (const Case& c : cases) {
    unsigned char out[256] = {};
    TruncPString(out, PStr(c.text), c.maxLength);
    EXPECT_EQ(Text(out), c.expected) << c.text;
  }
  PStr same("ab\xC3\xA9");
  // Source and destination may be the same buffer.
  TruncPString(same.bytes, same.bytes, 3);
  EXPECT_EQ(Text(same.bytes), "ab");
}

TEST(FileMemory, TempBufferSizes) {
  // The size is a wish: 5000 gives 4096, less than was asked, while 100 and 0 are raised to 1024.
  // Callers must work with the actual size. Only the first entry spells out std::pair, because the
  // element type is deduced from it.
  for (auto [asked, expected] : {std::pair{100, 1024}, {5000, 4096}, {0, 1024}, {1024, 1024}}) {
    int32_t actual = 0;
    void* block = GetTempBuffer(asked, &actual);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(actual, expected) << asked;
    // The block is released with free, so it has to come from malloc or a relative.
    free(block);
  }
}

TEST_F(FileUtilities, LockDatesCreatorTypeAndFlags) {
  std::string file = MakeFile("F.ttf", "x");
  KolmFSSpec spec = Spec(file);
  EXPECT_EQ(FSpCheckObjectLock(&spec), kFSNoError);
  ASSERT_EQ(FSpSetFLockCompat(&spec), kFSNoError);
  // The lock is reported as an error code, so kFSNoError means unlocked. It blocks both opening
  // for writing and deleting.
  EXPECT_EQ(FSpCheckObjectLock(&spec), kFSFileLocked);
  int16_t refNum = 0;
  EXPECT_EQ(FSpOpenDFCompat(&spec, kFSWritePermission, &refNum), kFSFileLocked);
  EXPECT_EQ(FSpDeleteCompat(&spec), kFSFileLocked);
  // The lock has to come off before the rest of the test, which changes the same file.
  ASSERT_EQ(FSpRstFLockCompat(&spec), kFSNoError);
  EXPECT_EQ(FSpCheckObjectLock(&spec), kFSNoError);

  ASSERT_EQ(FSpBumpDate(&spec), kFSNoError);
  KolmCatalogInfo first;
  ASSERT_EQ(GetCatInfoNoName(0, 0, PStr(file), &first), kFSNoError);
  ASSERT_EQ(FSpBumpDate(&spec), kFSNoError);
  KolmCatalogInfo second;
  ASSERT_EQ(GetCatInfoNoName(0, 0, PStr(file), &second), kFSNoError);
  // Both bumps can fall within the same second. The second one must still move the date, by
  // exactly one, so that a watcher sees a change.
  EXPECT_EQ(second.modifyDate, first.modifyDate + 1);

  const KolmFourCharCode kType = KOLM_FOUR_CHAR('F', 'F', 'I', 'L'), kCreator = KOLM_FOUR_CHAR('K', 'o', 'l', 'm');
  ASSERT_EQ(FSpChangeCreatorType(&spec, kCreator, kType), kFSNoError);
  // A creator of 0 means leave it as it is: the type changes to sfnt while the creator from the
  // line before stays.
  ASSERT_EQ(FSpChangeCreatorType(&spec, 0, KOLM_FOUR_CHAR('s', 'f', 'n', 't')), kFSNoError);
  platform::FileTypeCreator stored;
  ASSERT_EQ(platform::ReadFileTypeCreator(file, stored), platform::ForkStatus::kOk);
  EXPECT_EQ(stored.type, KOLM_FOUR_CHAR('s', 'f', 'n', 't'));
  EXPECT_EQ(stored.creator, kCreator);
  KolmFSSpec folder = Spec(root_);
  // Only files have a type and creator here; a folder is refused.
  EXPECT_EQ(FSpChangeCreatorType(&folder, kCreator, kType), kFSNotAFile);

  ASSERT_EQ(FSpSetIsInvisible(&spec), kFSNoError);
  ASSERT_EQ(FSpSetHasCustomIcon(&spec), kFSNoError);
  // Each call changes its own bit only. After both bits are set and one is cleared, the custom
  // icon bit must be left, and the type stored earlier with it.
  ASSERT_EQ(FSpClearIsInvisible(&spec), kFSNoError);
  KolmFileDisplayInfo info;
  ASSERT_EQ(FSpGetFInfoCompat(&spec, &info), kFSNoError);
  EXPECT_EQ(info.flags, kFSHasCustomIcon);
  EXPECT_EQ(info.fileType, KOLM_FOUR_CHAR('s', 'f', 'n', 't'));
}

TEST_F(FileUtilities, DirectoryDisplayInformationAndAccess) {
  std::string dir = MakeDir("D");
  KolmFSSpec spec = Spec(dir);
  // The field values nearly all differ, so two swapped fields would show in the comparison of the
  // whole record below.
  KolmDirDisplayInfo info = {1, 2, 3, 4, kFSIsInvisible, 5, 6, 7};
  ASSERT_EQ(FSpSetDInfo(&spec, &info), kFSNoError);
  KolmDirDisplayInfo back = {};
  ASSERT_EQ(FSpGetDInfo(&spec, &back), kFSNoError);
  EXPECT_EQ(std::memcmp(&back, &info, sizeof info), 0);
  int8_t access = -1;
  ASSERT_EQ(FSpGetIOACUser(&spec, &access), kFSNoError);
  EXPECT_TRUE(userHasFullAccess(access));
  KolmFSSpec file = Spec(MakeFile("F", "x"));
  // The directory calls refuse a file instead of reading its information as if it were a folder's.
  EXPECT_EQ(FSpGetDInfo(&file, &back), kFSDirectoryNotFound);
  EXPECT_EQ(FSpGetIOACUser(&file, &access), kFSDirectoryNotFound);
}

// ---- Opens and transfers ----

TEST_F(FileUtilities, OpensWithoutDenyModesAndVerifiedWrites) {
  std::string file = MakeFile("F", "old contents");
  KolmFSSpec spec = Spec(file);
  int16_t refNum = 0;
  // Write permission with deny modes opens the file for writing only, which the failing read below
  // confirms. The plain request further down gives read and write.
  ASSERT_EQ(FSpOpenAware(&spec, kFSWritePermission | kFSDenyRead | kFSDenyWrite, &refNum),
            kFSNoError);
  char buffer[32];
  int32_t count = 4;
  EXPECT_EQ(FSReadNoCache(refNum, &count, buffer), kFSWrongAccess);  // write only
  int16_t second = 0;
  // While one writer is open, a second open for writing is refused.
  EXPECT_EQ(FSpOpenAware(&spec, kFSWritePermission, &second), kFSOpenForWriting);
  count = 3;
  // The three bytes are written, but checking them needs a read, which this open does not allow.
  // The error therefore does not mean that nothing was written.
  ASSERT_EQ(FSWriteVerify(refNum, &count, "new"), kFSWrongAccess);  // cannot read back
  ASSERT_EQ(KolmCloseFork(refNum), kFSNoError);
  // The write landed at the start of the file, so the failed read earlier did not move the mark.
  EXPECT_EQ(ReadFile(file), Bytes("new contents"));

  ASSERT_EQ(FSpOpenAware(&spec, kFSWritePermission, &refNum), kFSNoError);  // shared read/write
  // Mark 4 is just after new and the space, so CONT replaces the first four letters of contents.
  ASSERT_EQ(KolmSetForkMark(refNum, 4), kFSNoError);
  count = 4;
  ASSERT_EQ(FSWriteVerify(refNum, &count, "CONT"), kFSNoError);
  EXPECT_EQ(count, 4);
  count = 0;
  // With a count of 0 there is nothing to write or verify, and a null buffer is accepted.
  EXPECT_EQ(FSWriteVerify(refNum, &count, nullptr), kFSNoError);
  ASSERT_EQ(KolmSetForkMark(refNum, 0), kFSNoError);
  count = 32;
  // 32 bytes are asked for and 12 are there. The call reports the end of the file, yet the 12
  // bytes are delivered and count says so.
  EXPECT_EQ(FSReadNoCache(refNum, &count, buffer), kFSEndOfFile);
  EXPECT_EQ(std::string(buffer, size_t(count)), "new CONTents");

  int16_t vRefNum = 0;
  int32_t dirID = 0, rootID = 0;
  unsigned char name[256];
  // The open fork's number alone leads back to the file's folder and name.
  ASSERT_EQ(GetFileLocation(refNum, &vRefNum, &dirID, name), kFSNoError);
  Locate(root_, vRefNum, rootID);
  EXPECT_EQ(dirID, rootID);
  EXPECT_EQ(Text(name), "F");
  ASSERT_EQ(KolmCloseFork(refNum), kFSNoError);
  EXPECT_EQ(ReadFile(file), Bytes("new CONTents"));
  // A closed number is no longer valid, and closing it again is reported.
  EXPECT_EQ(KolmCloseFork(refNum), kFSBadRefNum);
}

// ---- Volumes ----

TEST(FileVolumes, ParameterBufferFieldsByVersion) {
  uint8_t buffer[kFSVolParmsBufferSize];
  // Everything is set to ones, so an accessor that read past what the version offers would return
  // something other than 0.
  std::memset(buffer, 0xFF, sizeof buffer);
  buffer[0] = 0;
  // The version is a two-byte number with the high byte first, so bytes 0 and 1 make it 1. The
  // attribute bits after it are already there in version 1, so the open-deny test sees its bit.
  buffer[1] = 1;  // version 1: the later fields are not there
  EXPECT_EQ(GetVolParmsInfoVersion(buffer), 1);
  EXPECT_EQ(GetVolParmsInfoVolumeGrade(buffer), 0);
  EXPECT_EQ(GetVolParmsInfoForeignPrivID(buffer), 0);
  EXPECT_EQ(GetVolParmsInfoExtendedAttributes(buffer), 0u);
  EXPECT_FALSE(volSupportsLongNames(buffer));
  EXPECT_TRUE(hasOpenDeny(buffer));
  EXPECT_TRUE(isNetworkVolume(buffer));
  buffer[1] = 3;
  // Bytes 2 to 5 hold the attributes, high byte first: 0x80 in byte 2 is bit 31, and 0x40 in byte
  // 4 is bit 14.
  std::memset(buffer + 2, 0, 4);
  buffer[2] = 0x80;  // bit 31
  buffer[4] = 0x40;  // bit 14
  buffer[23] = 0x20;  // extended bit 5
  // Only bytes 20 to 22 are cleared, so the 0x20 just put in byte 23 stays as the single extended
  // bit.
  std::memset(buffer + 20, 0, 3);
  EXPECT_TRUE(hasLimitFCBs(buffer));
  EXPECT_TRUE(hasCopyFile(buffer));
  EXPECT_FALSE(hasOpenDeny(buffer));
  EXPECT_TRUE(volSupportsLongNames(buffer));
  EXPECT_FALSE(volIsEjectable(buffer));
  EXPECT_TRUE(userIsOwner(0x03) && userHasDropBoxAccess(0x03));
  // The top bit decides ownership and is set when the user is not the owner: 0x03 has it clear,
  // 0x84 has it set. The cast is needed because 0x84 is 132, beyond the range of int8_t.
  EXPECT_FALSE(userIsOwner(int8_t(0x84)));
  EXPECT_TRUE(userHasBulletinBoard(int8_t(0x84)));
  // The low three bits withhold rights when set, so 0x07 leaves no access at all.
  EXPECT_TRUE(userHasNoAccess(0x07));
}

TEST_F(FileUtilities, VolumeParametersAndSizes) {
  int16_t vRefNum = 0;
  ASSERT_EQ(DetermineVRefNum(PStr(root_), 0, &vRefNum), kFSNoError);
  uint8_t parms[kFSVolParmsBufferSize];
  // On entry size is the room in the buffer; on return it is the number of bytes filled in.
  int32_t size = sizeof parms;
  ASSERT_EQ(HGetVolParms(nullptr, vRefNum, parms, &size), kFSNoError);
  EXPECT_EQ(size, 32);
  EXPECT_FALSE(hasOpenDeny(parms));
  EXPECT_FALSE(hasCopyFile(parms));
  EXPECT_FALSE(isNetworkVolume(parms));
  // A reference number that belongs to no volume gives an error, not empty parameters.
  EXPECT_EQ(HGetVolParms(nullptr, -32000, parms, &size), kFSNoSuchVolume);

  unsigned char name[256];
  uint64_t free64 = 0, total64 = 0;
  uint32_t free32 = 0, total32 = 0;
  int16_t reported = 0;
  ASSERT_EQ(XGetVInfo(vRefNum, name, &reported, &free64, &total64), kFSNoError);
  ASSERT_EQ(HGetVInfo(vRefNum, nullptr, &reported, &free32, &total32), kFSNoError);
  EXPECT_EQ(reported, vRefNum);
  struct statvfs vfs;
  // The volume's name is the path of its root, so it can be handed straight to statvfs for an
  // independent figure.
  ASSERT_EQ(statvfs(Text(name).c_str(), &vfs), 0);
  EXPECT_EQ(total64, uint64_t(vfs.f_blocks) * vfs.f_frsize);
  // The 32-bit call cannot express 4 GiB or more. It then answers 0xFFFFFE00, the largest multiple
  // of 512 that fits, instead of wrapping around to a small number.
  EXPECT_EQ(total32, total64 > 0xFFFFFFFFull ? 0xFFFFFE00u : uint32_t(total64));
  if (free64 > (8ull << 30)) {  // far enough above 4 GiB that other writers cannot matter
    EXPECT_EQ(free32, 0xFFFFFE00u);
  }
  EXPECT_EQ(CheckVolLock(PStr(root_), 0), kFSNoError);
}

TEST(FileErrors, SystemErrorsMapToOneCodeEach) {
  for (auto [error, code] : {std::pair{ENOENT, kFSFileNotFound}, {EEXIST, kFSDuplicateName},
                             {ENOTDIR, kFSDirectoryNotFound}, {EACCES, kFSPermission},
                             {ENOSPC, kFSDiskFull}, {EROFS, kFSVolumeLocked},
                             {ENOTEMPTY, kFSFileBusy}, {EXDEV, kFSDifferentVolumes},
                             {EIO, kFSIOError}})
    EXPECT_EQ(kolm::fs::CodeFromErrno(error), code) << error;
}

TEST_F(FileUtilities, OnLineListsEveryMountedFileSystemOnce) {
  // The array is meant to be larger than the number of mounts, so one call reaches the end of the
  // list. kFSNoSuchVolume marks that end and is no failure.
  std::vector<KolmFSSpec> slots(2000);
  int16_t count = 0, index = 1;
  EXPECT_EQ(OnLine(slots.data(), int16_t(slots.size()), &count, &index), kFSNoSuchVolume);
  ASSERT_GT(count, 0);
  // The index is left at the next volume to read, one past the number returned, so a further call
  // could continue there.
  EXPECT_EQ(index, count + 1);
  std::set<std::string> roots;
  for (int16_t i = 0; i < count; ++i) roots.insert(slots[size_t(i)].path);
  // Duplicates collapse in the set, so equal sizes mean that no root was listed twice.
  EXPECT_EQ(roots.size(), size_t(count));
  int16_t vRefNum = 0;
  unsigned char name[256];
  ASSERT_EQ(DetermineVRefNum(PStr(root_), 0, &vRefNum), kFSNoError);
  ASSERT_EQ(XGetVInfo(vRefNum, name, nullptr, nullptr, nullptr), kFSNoError);
  EXPECT_TRUE(roots.count(Text(name))) << Text(name);
  // As with directory items, counting starts at 1 and 0 is refused.
  index = 0;
  EXPECT_EQ(OnLine(slots.data(), 1, &count, &index), kFSParameterError);
}

TEST_F(FileUtilities, DefaultDirectoryIsTheWorkingDirectory) {
  std::string dir = MakeDir("Here");
  int16_t vRefNum = 0, oldV = 0;
  int32_t dirID = 0, oldID = 0;
  Locate(dir, vRefNum, dirID);
  ASSERT_EQ(SetDefault(vRefNum, dirID, &oldV, &oldID), kFSNoError);
  // With 0 for volume and directory, the name is taken relative to the default directory just set.
  // The result is kept and checked later, so that the old directory is restored first even if the
  // creation failed.
  int16_t created = HCreateMinimum(0, 0, PStr("made"));
  ASSERT_EQ(RestoreDefault(oldV, oldID), kFSNoError);
  EXPECT_EQ(created, kFSNoError);
  EXPECT_TRUE(Exists(Path("Here/made")));
  // Creating a file never takes over an existing one.
  EXPECT_EQ(HCreateMinimum(vRefNum, dirID, PStr("made")), kFSDuplicateName);
}

TEST_F(FileUtilities, MovesRenamesAndExchangesTakeTheSidecarAlong) {
  std::string a = MakeFile("a", "A"), b = MakeFile("b", "B");
  // Only a gets a fork, so it is easy to follow which file the sidecar goes with.
  ASSERT_EQ(platform::WriteResourceForkBytes(a, (const uint8_t*)"ra", 2), platform::ForkStatus::kOk);
  KolmFSSpec specA = Spec(a), specB = Spec(b);
  // The names stay and the contents change places. The sidecar belongs to the contents, so it ends
  // up beside b.
  ASSERT_EQ(FSpExchangeFilesCompat(&specA, &specB), kFSNoError);
  EXPECT_EQ(ReadFile(a), Bytes("B"));
  EXPECT_EQ(ReadFile(b), Bytes("A"));
  EXPECT_FALSE(Exists(platform::SidecarPath(a)));
  EXPECT_TRUE(Exists(platform::SidecarPath(b)));

  KolmFSSpec folder = Spec(MakeDir("into"));
  // The file named b, now holding A, moves and is renamed in one call, and its sidecar takes the
  // new name too.
  EXPECT_EQ(FSpMoveRename(&specB, &folder, PStr("a")), kFSNoError);
  EXPECT_EQ(ReadFile(Path("into/a")), Bytes("A"));
  EXPECT_TRUE(Exists(platform::SidecarPath(Path("into/a"))));
  // The folder already holds an item named a, so the move is refused and both files stay.
  EXPECT_EQ(FSpCatMoveCompat(&specA, &folder), kFSDuplicateName);  // never replaces
  EXPECT_EQ(ReadFile(Path("into/a")), Bytes("A"));
  EXPECT_EQ(FSpRenameCompat(&specA, PStr("c")), kFSNoError);
  EXPECT_EQ(ReadFile(Path("c")), Bytes("B"));
}

TEST_F(FileUtilities, CallsWithoutALinuxCounterpartAreNotImplemented) {
  KolmFSSpec spec = Spec(MakeFile("F", "x"));
  // The outputs start at 9 so that the checks at the end can tell a value set to 0 from one never
  // written.
  int32_t id = 0, size = 9, i1 = 9, i2 = 9, i3 = 9, i4 = 9;
  int16_t s16 = 0;
  int8_t rights = 0;
  unsigned char name[256];
  // The record starts as a non-null pointer, so the null check below shows that the mount calls
  // cleared it.
  void* record = &id;
  std::vector<std::function<int16_t()>> calls = {
      [&] { return GetVolMountInfoSize(nullptr, 0, &s16); },
      [&] { return GetVolMountInfo(nullptr, 0, name); },
      [&] { return VolumeMount(name, &s16); },
      [&] {
        return BuildServerVolMountInfo(0, 0, 0, 0, PStr("z"), PStr("s"), PStr("v"), PStr("u"),
                                       PStr("pw"), PStr("vp"), &record);
      },
      [&] {
        return BuildServerXVolMountInfo(0, 0, 0, 0, PStr("z"), PStr("s"), PStr("v"), PStr("u"),
                                        PStr("pw"), PStr("vp"), PStr("m"), 0, nullptr, &record);
      },
      [&] { return RetrieveServerVolMountInfo(name, &s16, &s16, name, name, name, name); },
      [&] { return UnmountAndEject(nullptr, 0); },
      [&] { return FSpShare(&spec); },
      [&] { return Unshare(0, 0, nullptr); },
      [&] { return LockRange(1, 1, 0); },
      [&] { return GetUGEntries(0, nullptr, 4, &id, &id); },
      [&] { return HMapName(nullptr, 0, PStr("u"), 0, &id); },
      [&] { return HGetLogInInfo(nullptr, 0, &s16, name); },
      [&] { return FSpGetDirAccess(&spec, &id, &id, &rights); },
      [&] { return GetForeignPrivs(0, 0, nullptr, name, &size, &i1, &i2, &i3, &i4); },
      [&] { return FSpCreateFileIDRef(&spec, &id); },
      [&] { return ResolveFileIDRef(nullptr, 0, 5, &id, name); },
      [&] { return FSpCopyFile(&spec, &spec, nullptr); },
  };
  // The index is printed because the lambdas carry no names of their own.
  for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i](), kFSNotImplemented) << i;
  EXPECT_EQ(record, nullptr);  // no mount record is ever made
  EXPECT_EQ(size + i1 + i2 + i3 + i4, 0);
  EXPECT_EQ(id, 0);  // GetUGEntries' count
}

// ---- The file copy ----

TEST(FileCopyChunks, ReadSizeFollowsTheBuffer) {
  // Reads are cut down to a multiple of 512: 1000 becomes 512, while 1536 is three times 512 and
  // stays. A buffer below 512 is used whole, because rounding down would give 0.
  EXPECT_EQ(kolm::fs::CopyChunkSize(1000), 512u);
  EXPECT_EQ(kolm::fs::CopyChunkSize(300), 300u);
  EXPECT_EQ(kolm::fs::CopyChunkSize(16384), 16384u);
  EXPECT_EQ(kolm::fs::CopyChunkSize(1536), 1536u);
}

class FileCopyTest : public FileUtilities {
 protected:
  // A font file with both forks, a type and a creator.
  std::string MakeSource(const std::string& name, std::string_view data, std::string_view fork) {
    std::string path = MakeFile(name, data);
    // An empty fork is not written. The file still gets a sidecar, since the type and creator need
    // one.
    if (!fork.empty()) {
      EXPECT_EQ(platform::WriteResourceForkBytes(path, (const uint8_t*)fork.data(), fork.size()),
                platform::ForkStatus::kOk);
    }
    EXPECT_EQ(platform::WriteFileTypeCreator(path, {KOLM_FOUR_CHAR('F', 'F', 'I', 'L'),
                                                    KOLM_FOUR_CHAR('K', 'o', 'l', 'm')}),
              platform::ForkStatus::kOk);
    return path;
  }
  int16_t Copy(const std::string& source, const std::string& folder, const char* copyName = nullptr,
               void* buffer = nullptr, int32_t size = 0) {
    KolmFSSpec src = Spec(source), dst = Spec(folder);
    // The temporary name lives until the call has returned. A null name makes the copy take the
    // source's name.
    return FSpFileCopy(&src, &dst, copyName ? (const unsigned char*)PStr(copyName) : nullptr, buffer,
                       size, true);
  }
};

TEST_F(FileCopyTest, CopiesBothForksTypeCreatorAndLock) {
  // 40000 bytes do not fit the 300-byte buffer, so that pass has to loop, at least 134 times, and
  // end on a partial read.
  std::string data(40000, 'd');
  std::string source = MakeSource("Font.ttf", data, "resource fork bytes");
  KolmFSSpec spec = Spec(source);
  ASSERT_EQ(FSpSetFLockCompat(&spec), kFSNoError);
  std::string out = MakeDir("out");
  char small[300];
  // The first pass gives no buffer, so its size of 99 must not matter; the second uses the
  // caller's own small buffer. Different names keep the two copies apart.
  for (auto [name, buffer, size] : {std::tuple{"Font.ttf", (void*)nullptr, 99},
                                    std::tuple{"Small.ttf", (void*)small, 300}}) {
    ASSERT_EQ(Copy(source, out, std::string(name) == "Font.ttf" ? nullptr : name, buffer, size),
              kFSNoError);
    std::string copy = out + "/" + name;
    EXPECT_EQ(ReadFile(copy), Bytes(data));
    std::vector<uint8_t> fork;
    ASSERT_EQ(platform::ReadResourceForkBytes(copy, fork), platform::ForkStatus::kOk);
    EXPECT_EQ(fork, Bytes("resource fork bytes"));
    platform::FileTypeCreator info;
    ASSERT_EQ(platform::ReadFileTypeCreator(copy, info), platform::ForkStatus::kOk);
    EXPECT_EQ(info.type, KOLM_FOUR_CHAR('F', 'F', 'I', 'L'));
    EXPECT_EQ(info.creator, KOLM_FOUR_CHAR('K', 'o', 'l', 'm'));
    KolmFSSpec copySpec = Spec(copy);
    // The source was locked first, so the copy has to end up locked too, after both forks and the
    // type are in place.
    EXPECT_EQ(FSpCheckObjectLock(&copySpec), kFSFileLocked);
  }
}

TEST_F(FileCopyTest, AttributeCopyClearsHasBeenInitedAndLocksOnlyWhenAsked) {
  KolmFSSpec source = Spec(MakeSource("src", "s", "")), target = Spec(MakeFile("dst", "d"));
  // Two flags are set so that the test can tell them apart: the invisible flag is carried over and
  // kFSHasBeenInited is dropped.
  ASSERT_EQ(FSpChangeFDFlags(&source, true, kFSIsInvisible | kFSHasBeenInited), kFSNoError);
  ASSERT_EQ(FSpSetFLockCompat(&source), kFSNoError);
  ASSERT_EQ(FSpCopyFileMgrAttributes(&source, &target, false), kFSNoError);
  KolmFileDisplayInfo info;
  ASSERT_EQ(FSpGetFInfoCompat(&target, &info), kFSNoError);
  EXPECT_EQ(info.flags, kFSIsInvisible);
  EXPECT_EQ(info.creator, KOLM_FOUR_CHAR('K', 'o', 'l', 'm'));
  // The source is locked, but with false as the last argument the target stays open for changes.
  EXPECT_EQ(FSpCheckObjectLock(&target), kFSNoError);
  KolmCatalogInfo from, to;
  ASSERT_EQ(GetCatInfoNoName(0, 0, PStr(source.path), &from), kFSNoError);
  ASSERT_EQ(GetCatInfoNoName(0, 0, PStr(target.path), &to), kFSNoError);
  EXPECT_EQ(to.modifyDate, from.modifyDate);
  // The same call with true adds the lock, so it is the argument that decides.
  ASSERT_EQ(FSpCopyFileMgrAttributes(&source, &target, true), kFSNoError);
  EXPECT_EQ(FSpCheckObjectLock(&target), kFSFileLocked);
}

TEST_F(FileCopyTest, EmptyForksAreNotWritten) {
  std::string out = MakeDir("out");
  std::string dataOnly = MakeFile("data", "just data");
  ASSERT_EQ(Copy(dataOnly, out), kFSNoError);
  EXPECT_EQ(ReadFile(out + "/data"), Bytes("just data"));
  EXPECT_FALSE(Exists(out + "/._data"));  // no fork, no type: no sidecar

  std::string forkOnly = MakeSource("fork", "", "only a fork");
  ASSERT_EQ(Copy(forkOnly, out), kFSNoError);
  // The data fork is empty, yet the file must exist, since the sidecar belongs to it.
  EXPECT_TRUE(ReadFile(out + "/fork").empty());
  std::vector<uint8_t> fork;
  ASSERT_EQ(platform::ReadResourceForkBytes(out + "/fork", fork), platform::ForkStatus::kOk);
  EXPECT_EQ(fork, Bytes("only a fork"));
}

TEST_F(FileCopyTest, AnExistingDestinationIsLeftAlone) {
  std::string source = MakeSource("Font.ttf", "new", "new fork");
  std::string out = MakeDir("out");
  std::string existing = out + "/Font.ttf";
  ASSERT_TRUE(WriteFile(existing, Bytes("old")));
  ASSERT_EQ(platform::WriteResourceForkBytes(existing, (const uint8_t*)"old fork", 8),
            platform::ForkStatus::kOk);
  // The sidecar is saved byte by byte, because a copy that failed only after writing the fork
  // would spoil it while leaving the data intact.
  std::vector<uint8_t> sidecar = ReadFile(platform::SidecarPath(existing));
  EXPECT_EQ(Copy(source, out), kFSDuplicateName);
  EXPECT_EQ(ReadFile(existing), Bytes("old"));
  EXPECT_EQ(ReadFile(platform::SidecarPath(existing)), sidecar);
}

TEST_F(FileCopyTest, AFailedResourceForkRemovesTheCopy) {
  std::string source = MakeSource("Font.ttf", "data", "fork");
  std::string out = MakeDir("out");
  // A folder occupies the sidecar's name. The data can be copied, but the fork cannot be stored,
  // so the copy fails halfway.
  ASSERT_EQ(mkdir((out + "/._Font.ttf").c_str(), 0755), 0);  // the fork cannot be stored there
  EXPECT_NE(Copy(source, out), kFSNoError);
  // A copy without its fork must not stay behind looking complete, so the data file is removed
  // again.
  EXPECT_FALSE(Exists(out + "/Font.ttf"));
}

// A damaged sidecar fails the copy: its fork must not pass for an empty one and be dropped.
TEST_F(FileCopyTest, ADamagedSidecarIsAnErrorNotAnEmptyFork) {
  std::string source = MakeFile("Font.ttf", "data");
  ASSERT_TRUE(WriteFile(platform::SidecarPath(source), Bytes("not a sidecar at all")));
  KolmFSSpec spec = Spec(source);
  uint32_t dataSize = 0, rsrcSize = 0;
  // Asking for the sizes fails as well; answering 0 would be the same as saying that there is no
  // fork.
  EXPECT_EQ(FSpGetFileSize(&spec, &dataSize, &rsrcSize), kFSIOError);
  std::string out = MakeDir("out");
  EXPECT_EQ(Copy(source, out), kFSIOError);
  EXPECT_FALSE(Exists(out + "/Font.ttf"));
}

TEST_F(FileCopyTest, ALinkIsCopiedAsTheFileItNames) {
  std::string target = MakeSource("Real.ttf", "real data", "");
  ASSERT_EQ(symlink(target.c_str(), Path("Link.ttf").c_str()), 0);
  std::string out = MakeDir("out");
  ASSERT_EQ(Copy(Path("Link.ttf"), out), kFSNoError);
  struct stat st;
  ASSERT_EQ(lstat((out + "/Link.ttf").c_str(), &st), 0);
  // lstat looks at the item itself, so this fails if a link was made. The copy of a single file
  // follows links, while the directory copy keeps them as links.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(out + "/Link.ttf"), Bytes("real data"));
}

TEST_F(FileCopyTest, DestinationErrors) {
  std::string source = MakeSource("Font.ttf", "data", "");
  std::string file = MakeFile("notadir", "x");
  EXPECT_EQ(Copy(source, file), kFSDirectoryNotFound);
  // The folder is made while the arguments are evaluated, so the missing source is the only thing
  // wrong.
  EXPECT_EQ(Copy(Path("missing.ttf"), MakeDir("out")), kFSFileNotFound);
  int16_t src = 0, dst = 0;
  char buffer[16];
  // The buffer and its size are checked before the reference numbers, which name no open fork
  // here.
  EXPECT_EQ(CopyFork(src, dst, nullptr, 16), kFSParameterError);
  EXPECT_EQ(CopyFork(src, dst, buffer, 0), kFSParameterError);
}

TEST_F(FileCopyTest, TempFontFileReplacesAnEarlierCopy) {
  std::string source = MakeSource("Temp Copy.ttf", "version 1", "fork");
  KolmFSSpec spec = Spec(source), copy;
  kolmtest::RecordingUSN usn;
  ASSERT_EQ(KolmMakeTempFontFile(&copy, &spec, nullptr, &usn), kFSNoError);
  ASSERT_EQ(usn.usn.code, 0);
  EXPECT_EQ(std::string(copy.path), platform::TempFolder() + "/Temp Copy.ttf");
  ASSERT_TRUE(WriteFile(source, Bytes("version 2")));
  // Unlike the plain file copy, which refuses a name that exists, the second call replaces the
  // earlier temporary file.
  ASSERT_EQ(KolmMakeTempFontFile(&copy, &spec, nullptr, &usn), kFSNoError);
  ASSERT_EQ(usn.usn.code, 0);
  EXPECT_EQ(ReadFile(copy.path), Bytes("version 2"));
  std::vector<uint8_t> fork;
  ASSERT_EQ(platform::ReadResourceForkBytes(copy.path, fork), platform::ForkStatus::kOk);
  EXPECT_EQ(fork, Bytes("fork"));

  KolmFSSpec missing = Spec(Path("missing.ttf"));
  // The return value is 0 even though the source is missing. The failure is reported through the
  // usn record only, so callers have to look there.
  EXPECT_EQ(KolmMakeTempFontFile(&copy, &missing, nullptr, &usn), 0);
  EXPECT_EQ(usn.usn.code, kErrFileSystem);
}

}  // namespace
