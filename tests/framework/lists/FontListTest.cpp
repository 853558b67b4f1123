// Font lists: recognition of font files, data-fork fonts, collections, suitcases and .dfont files
// with their temporary copies, installed fonts, and tables replaced from files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "GlyphoraListsInternal.h"
#include "InstalledFonts.h"
#include "PlatformPaths.h"
#include "ResourceFork.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kolm::platform::ForkStatus;
using kolm::platform::Resource;
using kolm::platform::ResourceMap;

constexpr KolmFourCharCode kSfnt = KOLM_FOUR_CHAR('s', 'f', 'n', 't');
constexpr KolmFourCharCode kFond = KOLM_FOUR_CHAR('F', 'O', 'N', 'D');
constexpr KolmFourCharCode kFFIL = KOLM_FOUR_CHAR('F', 'F', 'I', 'L');
constexpr KolmFourCharCode kTestTag = KOLM_FOUR_CHAR('k', 'o', 'l', 'm');
const std::vector<uint8_t> kTestTable = {1, 2, 3, 4, 5, 6, 7};

std::vector<uint8_t> Font(const char* name) { return kolmtest::ReadFile(kolmtest::DataPath(std::string("fonts/") + name)); }

// The struct starts zeroed and at most size - 1 characters are copied, so the path stays
// terminated. A longer path is cut off.
KolmFSSpec Spec(const std::string& path) {
  KolmFSSpec spec{};
  std::strncpy(spec.path, path.c_str(), sizeof spec.path - 1);
  return spec;
}

// Counts whatever lies in the shared temporary folder, so tests compare a count taken before with
// one taken after and never expect a fixed number.
size_t TempFileCount() {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(kolm::platform::TempFolder())) n += e.exists() ? 1 : 0;
  return n;
}

// A 'FOND' whose font association table lists (point size 0, style, id) entries; declared
// overrides the stored count so that a table longer than the resource can be made.
std::vector<uint8_t> Fond(const std::vector<std::pair<int16_t, int16_t>>& styleAndID, int declared = -1) {
  // 52 bytes of header that stay zero, then the two-byte count at offset 52. The entries follow
  // from offset 54, six bytes each.
  std::vector<uint8_t> data(54, 0);
  // The stored count is one less than the number of entries. One entry stores 0, an empty list
  // stores -1 as FF FF, and a declared 5000 stores 4999 whatever the list really holds.
  int16_t count = int16_t((declared < 0 ? int(styleAndID.size()) : declared) - 1);
  data[52] = uint8_t(uint16_t(count) >> 8);
  data[53] = uint8_t(count);
  for (auto [style, id] : styleAndID)
    for (int16_t v : {int16_t(0), style, id}) {
      // High byte first. The cast to unsigned comes before the shift so that a negative style or
      // ID gives its plain two's complement bytes.
      data.push_back(uint8_t(uint16_t(v) >> 8));
      data.push_back(uint8_t(v));
    }
  return data;
}

// Resources keep the order in which they are added. Later checks rely on it when they compare
// resources[0], [1] and [2] by position.
void AddResource(ResourceMap& map, uint32_t type, int16_t id, std::vector<uint8_t> data) {
  auto r = std::make_unique<Resource>();
  r->type = type;
  r->id = id;
  r->data = std::move(data);
  map.resources.push_back(std::move(r));
}

// EXPECT and not ASSERT, because gtest's fatal checks need a function that returns void. After a
// failed build the caller still gets whatever bytes there are.
std::vector<uint8_t> ForkOf(const ResourceMap& map) {
  std::vector<uint8_t> fork;
  EXPECT_EQ(BuildResourceFork(map, fork), ForkStatus::kOk);
  return fork;
}

// A suitcase: an empty data fork, type 'FFIL' and the map as resource fork in the sidecar.
void MakeSuitcase(const std::string& path, const ResourceMap& map) {
  // The empty data fork is made first, so the file exists before its type and its resource fork
  // are attached to it.
  ASSERT_TRUE(kolmtest::WriteFile(path, {}));
  ASSERT_EQ(kolm::platform::WriteFileTypeCreator(path, {kFFIL, 0}), ForkStatus::kOk);
  std::vector<uint8_t> fork = ForkOf(map);
  ASSERT_EQ(kolm::platform::WriteResourceForkBytes(path, fork.data(), fork.size()), ForkStatus::kOk);
}

// The family 300 lists only font 1001, with style 2. Font 1000 therefore belongs to no family,
// which gives the lookup tests one hit and one miss. Each call builds a fresh map, so the result
// also serves as the unchanged reference after a save.
ResourceMap TwoFontSuitcase() {
  ResourceMap map;
  AddResource(map, kSfnt, 1000, Font("TestGLYFOne.ttf"));
  AddResource(map, kSfnt, 1001, Font("TRAK.ttf"));
  AddResource(map, kFond, 300, Fond({{2, 1001}}));
  return map;
}

// Reads the fork from disk and not through an open list, so it shows what a save has really
// written, even while a list on the same file is still open.
ResourceMap ReadSuitcase(const std::string& path) {
  std::vector<uint8_t> fork;
  ResourceMap map;
  EXPECT_EQ(kolm::platform::ReadResourceForkBytes(path, fork), ForkStatus::kOk);
  EXPECT_EQ(ParseResourceMap(fork.data(), fork.size(), map), ForkStatus::kOk);
  return map;
}

// Opens a list and checks the build left no error behind.
struct OpenList {
  KolmFontList list = nullptr;
  uint32_t count = 0;
  kolmtest::RecordingUSN usn;
  // Asserts nothing itself, since many tests expect the opening to fail. They look at list, count
  // and usn afterwards. The spec is a local that lives only for the call.
  OpenList(const std::string& path, bool readOnly) {
    KolmFSSpec spec = Spec(path);
    list = KolmFSSpecToFontList(&spec, readOnly, &count, &usn);
  }
  // Runs the disposal for a test that left early through an ASSERT or whose closing call failed.
  // Errors go to a scratch block and are ignored, because the test has already reported its own
  // result.
  ~OpenList() {
    if (!list) return;
    USNBlock scratch;
    ClearUSN(&scratch);
    KolmDisposeFontList(list, count, &scratch);
  }
  void Discard() { End(false); }
  void SaveAndClose() { End(true); }

 private:
  // Uses a block of its own, so an error that a test provoked in usn does not count here. The list
  // pointer is cleared only on success. After a failure it stays set, and the destructor tries the
  // discard.
  void End(bool save) {
    USNBlock block;
    ClearUSN(&block);
    // The two calls take their arguments in a different order: the saving one wants the count
    // first, the discarding one the list first.
    if (save) KolmDisposeAndCloseFontList(count, list, &block);
    else KolmDisposeFontList(list, count, &block);
    EXPECT_EQ(block.code, 0);
    if (block.code == 0) list = nullptr;
  }
};

// Adds the seven-byte table 'kolm' as the change that later checks look for. It works on the open
// font, and whether it reaches the file depends on how the list is closed.
void SetTestTable(KmemHandle font) {
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmSetFontTable(font, 0, kTestTag, uint32_t(kTestTable.size()), kTestTable.data(),
                             nullptr, &usn),
            1);
  EXPECT_EQ(usn.code, 0);
}

// Gives 0 when the font has no 'kolm' table. The error block is local and dropped, so asking for
// an absent table leaves no mark on the calling test.
uint32_t TestTableLength(KmemHandle font) {
  USNBlock usn;
  ClearUSN(&usn);
  return KolmFindFontTable(font, kTestTag, nullptr, nullptr, &usn);
}

// ---- Data-fork files and recognition ----

TEST(FontListFiles, ADataForkFontGivesOneEntryOfKindOne) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("a.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(path, Font("TestGLYFOne.ttf")));
  OpenList l(path, false);
  ASSERT_NE(l.list, nullptr);
  ASSERT_EQ(l.count, 1u);
  EXPECT_EQ(l.list[0].kind, kKolmEntryDataForkFont);
  EXPECT_EQ(l.list[0].readOnly, 0);
  // A data-fork font has no resource file, so the resource-related answers are all -1: this field,
  // the family ID, and the result of making it current. That last call must also leave the current
  // resource file as it was.
  EXPECT_EQ(l.list[0].u.dataFork.resFile, -1);
  EXPECT_GT(KolmCountFontTables(l.list[0].font, &l.usn), 0u);
  EXPECT_EQ(KolmGetFontFONDID(&l.list[0], &l.usn), -1);
  int16_t before = kolm::platform::CurrentResourceFile();
  EXPECT_EQ(KolmUseFontAsCurrentResFile(&l.list[0], &l.usn), -1);
  EXPECT_EQ(kolm::platform::CurrentResourceFile(), before);
  SetTestTable(l.list[0].font);
  l.SaveAndClose();

  // The file is opened a second time, so the table length comes from what was saved and not from
  // the first font in memory.
  OpenList again(path, true);
  ASSERT_NE(again.list, nullptr);
  EXPECT_EQ(TestTableLength(again.list[0].font), kTestTable.size());
}

// The extension rule decides whether a data-fork file is opened at all.
TEST(FontListFiles, ExtensionRuleAndQuietRefusal) {
  struct Case {
    const char* name;
    bool opens;
  };
  // Every case holds the same valid font bytes, so the name alone decides. A bare ".ttf" counts as
  // an extension and case does not matter, while "ttf" has no dot, "a.tt" is one letter short and
  // "a." has nothing after the dot. "x.dfont" opens although it holds a plain font and no resource
  // map.
  const Case cases[] = {{".ttf", true},  {"FONT.TTF", true}, {"x.otf", true},  {"x.ttc", true},
                        {"ttf", false},  {"a.tt", false},    {"a.", false},    {"notes.bin", false},
                        {"x.dfont", true}};
  for (const Case& c : cases) {
    kolmtest::ScratchDir dir;
    std::string path = dir.File(c.name);
    ASSERT_TRUE(kolmtest::WriteFile(path, Font("TestGLYFOne.ttf")));
    OpenList l(path, true);
    EXPECT_EQ(l.list != nullptr, c.opens) << c.name;
    if (c.opens) {
      EXPECT_EQ(l.count, 1u) << c.name;
      continue;
    }
    EXPECT_EQ(l.usn.usn.code, -50) << c.name;
    EXPECT_EQ(l.count, 0u) << c.name;
    // A refusal for the name sets the code but records no message, unlike the file in the next
    // test, whose name passes and whose content fails.
    EXPECT_TRUE(l.usn.errors.empty()) << c.name;
  }
}

TEST(FontListFiles, AFileTooShortForAScalerFailsWithAMessage) {
  kolmtest::ScratchDir dir;
  // Three bytes, one short of the four-byte scaler type at the start of a font.
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("x.ttf"), {0, 1, 0}));
  OpenList l(dir.File("x.ttf"), true);
  EXPECT_EQ(l.list, nullptr);
  EXPECT_EQ(l.usn.usn.code, -3);
  EXPECT_EQ(l.usn.errors.size(), 1u);
}

TEST(FontListFiles, MissingFileFailsAndPendingErrorStops) {
  kolmtest::ScratchDir dir;
  OpenList missing(dir.File("gone.ttf"), true);
  EXPECT_EQ(missing.list, nullptr);
  EXPECT_EQ(missing.usn.usn.code, -188);

  kolmtest::RecordingUSN usn;
  // The font file is good, so the null result comes from the error already pending on entry. Its
  // code -7 has to survive unchanged.
  usn.usn.code = -7;
  KolmFSSpec spec = Spec(kolmtest::DataPath("fonts/TestGLYFOne.ttf"));
  uint32_t count = 99;
  EXPECT_EQ(KolmFSSpecToFontList(&spec, 1, &count, &usn), nullptr);
  EXPECT_EQ(usn.usn.code, -7);
}

// ---- Collections ----

TEST(FontListCollections, TwoFontsGiveTwoReadOnlyEntriesOfKindSix) {
  kolmtest::ScratchDir dir;
  std::vector<uint8_t> ttc = Font("TTC.ttc");
  std::vector<uint8_t> version2 = ttc;
  version2[5] = 2;  // 'ttcf' version 2.0, the usual modern form
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("one.ttc"), ttc));
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("two.TTC"), version2));
  for (const char* name : {"one.ttc", "two.TTC"}) {
    // Opened for writing, yet each entry must come back read-only. The upper-case extension of the
    // second file takes the same path as the first.
    OpenList l(dir.File(name), false);
    ASSERT_NE(l.list, nullptr) << name;
    ASSERT_EQ(l.count, 2u);
    for (uint32_t i = 0; i < 2; ++i) {
      EXPECT_EQ(l.list[i].kind, kKolmEntryCollection);
      EXPECT_EQ(l.list[i].readOnly, 1);
      EXPECT_EQ(l.list[i].u.collection.index, i);
      EXPECT_EQ(l.list[i].u.collection.reserved, -1);
      EXPECT_GT(KolmCountFontTables(l.list[i].font, &l.usn), 0u);
    }
    // The refused change gets its own block. The list can then still be closed with saving and
    // without an error, as nothing was modified.
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmSetFontTable(l.list[0].font, 0, kTestTag, 7, kTestTable.data(), nullptr, &usn), 0);
    EXPECT_EQ(usn.code, -43);
    l.SaveAndClose();
  }
}

TEST(FontListCollections, EmptyAndOverlongCounts) {
  kolmtest::ScratchDir dir;
  // A complete 12-byte header: the tag, version 1.0 and a font count of zero. No fonts is a valid
  // collection, so the list is non-null with a count of 0, and callers can't take an empty list
  // for a failure.
  std::vector<uint8_t> header = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("empty.ttc"), header));
  OpenList empty(dir.File("empty.ttc"), true);
  ASSERT_NE(empty.list, nullptr);
  EXPECT_EQ(empty.count, 0u);

  // The count becomes 0x40000000, over a thousand million fonts, in a file of 12 bytes. It has to
  // be refused against the file size before anything is sized by it.
  header[8] = 0x40;  // a count far beyond what the file holds
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("huge.ttc"), header));
  OpenList huge(dir.File("huge.ttc"), true);
  EXPECT_EQ(huge.list, nullptr);
  EXPECT_EQ(huge.usn.usn.code, -40);
}

// ---- Suitcases ----

TEST(FontListSuitcases, TwoSfntResourcesGiveTwoEntriesWithTheirFamily) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("Suitcase");
  MakeSuitcase(path, TwoFontSuitcase());
  OpenList l(path, true);
  ASSERT_NE(l.list, nullptr) << l.usn.usn.code;
  ASSERT_EQ(l.count, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(l.list[i].kind, kKolmEntrySuitcaseMemory);
    EXPECT_EQ(l.list[i].readOnly, 1);
    EXPECT_EQ(l.list[i].u.suitcase.resourceID, 1000 + int(i));
    EXPECT_GT(KolmCountFontTables(l.list[i].font, &l.usn), 0u);
  }
  // Font 1000 is in no family and gives 0, while a data-fork font gives -1. Font 1001 is found in
  // family 300, and that entry also supplies its style 2.
  EXPECT_EQ(KolmGetFontFONDID(&l.list[0], &l.usn), 0);
  EXPECT_EQ(KolmGetFontFONDID(&l.list[1], &l.usn), 300);
  EXPECT_EQ(l.list[1].u.suitcase.style, 2);

  // For a suitcase font the call returns the file that was current before and makes the suitcase
  // current.
  int16_t before = kolm::platform::CurrentResourceFile();
  EXPECT_EQ(KolmUseFontAsCurrentResFile(&l.list[1], &l.usn), before);
  EXPECT_EQ(kolm::platform::CurrentResourceFile(), l.list[1].u.suitcase.suitcaseFile);
  // The current resource file is global state, so it is put back before the list closes the
  // suitcase.
  kolm::platform::UseResourceFile(before);
  EXPECT_EQ(l.usn.usn.code, 0);
}

TEST(FontListSuitcases, SaveAndCloseRewritesOnlyTheChangedResource) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("Suitcase");
  MakeSuitcase(path, TwoFontSuitcase());
  {
    OpenList l(path, false);
    ASSERT_NE(l.list, nullptr);
    // Only the second font is changed. In the saved map its 'sfnt' must differ, while the first
    // font and the 'FOND' keep their exact bytes and their places.
    SetTestTable(l.list[1].font);
    l.SaveAndClose();
  }
  ResourceMap after = ReadSuitcase(path);
  ResourceMap before = TwoFontSuitcase();
  ASSERT_EQ(after.resources.size(), 3u);
  EXPECT_EQ(after.resources[0]->data, before.resources[0]->data);
  EXPECT_NE(after.resources[1]->data, before.resources[1]->data);
  EXPECT_EQ(after.resources[2]->data, before.resources[2]->data);
  // The data fork was empty before and must stay so, because the fonts live in the resource fork
  // alone.
  EXPECT_EQ(kolmtest::ReadFile(path), std::vector<uint8_t>());

  OpenList again(path, true);
  ASSERT_NE(again.list, nullptr);
  EXPECT_EQ(TestTableLength(again.list[0].font), 0u);
  EXPECT_EQ(TestTableLength(again.list[1].font), kTestTable.size());
}

TEST(FontListSuitcases, DiscardAndUnchangedSavesLeaveEveryByte) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("Suitcase");
  MakeSuitcase(path, TwoFontSuitcase());
  std::vector<uint8_t> data = kolmtest::ReadFile(path);
  // The sidecar holds the resource fork, so comparing it as raw bytes also catches a rewrite that
  // stores the same resources in another arrangement.
  std::vector<uint8_t> sidecar = kolmtest::ReadFile(dir.File("._Suitcase"));
  {
    OpenList l(path, false);
    ASSERT_NE(l.list, nullptr);
    SetTestTable(l.list[0].font);
    l.Discard();
  }
  {
    OpenList l(path, false);
    ASSERT_NE(l.list, nullptr);
    // Closed with saving but without a change. An unmodified font must not trigger a write, or the
    // sidecar could differ afterwards.
    l.SaveAndClose();
  }
  EXPECT_EQ(kolmtest::ReadFile(path), data);
  EXPECT_EQ(kolmtest::ReadFile(dir.File("._Suitcase")), sidecar);
}

TEST(FontListSuitcases, SaveKeepsTheListOpenAndWritesAtOnce) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("Suitcase");
  MakeSuitcase(path, TwoFontSuitcase());
  OpenList l(path, false);
  ASSERT_NE(l.list, nullptr);
  SetTestTable(l.list[0].font);
  KolmSaveFontListChanges(l.count, l.list, &l.usn);
  EXPECT_EQ(l.usn.usn.code, 0);
  // Read from disk while the list is still open, so the save can't have been put off until
  // closing. The font stays usable, and the discard that follows must end without an error.
  EXPECT_NE(ReadSuitcase(path).resources[0]->data, TwoFontSuitcase().resources[0]->data);
  EXPECT_EQ(TestTableLength(l.list[0].font), kTestTable.size());
  l.Discard();
}

TEST(FontListSuitcases, OpeningErrors) {
  kolmtest::ScratchDir dir;
  // Typed as a suitcase, but without fonts: a data-fork file, refused quietly for its name.
  ResourceMap noFonts;
  AddResource(noFonts, kFond, 1, Fond({}));
  MakeSuitcase(dir.File("Empty"), noFonts);
  OpenList empty(dir.File("Empty"), true);
  EXPECT_EQ(empty.list, nullptr);
  EXPECT_EQ(empty.usn.usn.code, -50);
  EXPECT_TRUE(empty.usn.errors.empty());

  MakeSuitcase(dir.File("Suitcase"), TwoFontSuitcase());
  // The first list stays open to the end of the test and holds the file for writing. The second
  // request to write is then refused with -192.
  OpenList first(dir.File("Suitcase"), false);
  ASSERT_NE(first.list, nullptr);
  OpenList second(dir.File("Suitcase"), false);
  EXPECT_EQ(second.list, nullptr);
  EXPECT_EQ(second.usn.usn.code, -192);

  // A resource fork that is no resource map.
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("Bad"), {}));
  ASSERT_EQ(kolm::platform::WriteFileTypeCreator(dir.File("Bad"), {kFFIL, 0}), ForkStatus::kOk);
  // The first byte is 0xFF and the rest are zero. A resource fork starts with the offset of its
  // data, which here reads 0xFF000000, far past the 40 bytes.
  const uint8_t junk[40] = {0xFF};
  ASSERT_EQ(kolm::platform::WriteResourceForkBytes(dir.File("Bad"), junk, sizeof junk), ForkStatus::kOk);
  OpenList bad(dir.File("Bad"), true);
  EXPECT_EQ(bad.list, nullptr);
  EXPECT_EQ(bad.usn.usn.code, -189);
}

TEST(FontListSuitcases, AFamilyTableLongerThanItsResourceIsReadOnlyAsFarAsItGoes) {
  kolmtest::ScratchDir dir;
  ResourceMap map;
  AddResource(map, kSfnt, 7, Font("TestGLYFOne.ttf"));
  AddResource(map, kFond, 1, Fond({{0, 99}}, 5000));  // claims 5000 entries, holds one
  AddResource(map, kFond, 2, std::vector<uint8_t>(20, 0xFF));  // too short for the table
  // Font 7 is the second entry here. The search has to get past the two damaged families before
  // it, and past the first entry, to arrive at family 3 and style 4.
  AddResource(map, kFond, 3, Fond({{1, 99}, {4, 7}}));
  MakeSuitcase(dir.File("Suitcase"), map);
  OpenList l(dir.File("Suitcase"), true);
  ASSERT_NE(l.list, nullptr);
  EXPECT_EQ(KolmGetFontFONDID(&l.list[0], &l.usn), 3);
  EXPECT_EQ(l.list[0].u.suitcase.style, 4);
}

// A save that fails part-way leaves the list for the discard, which frees each thing once.
TEST(FontListSuitcases, DiscardAfterAFailedSaveFreesNothingTwice) {
  kolmtest::ScratchDir dir;
  // A folder of its own inside the scratch folder, so that it can be removed whole while the list
  // is open.
  std::string folder = dir.File("sub");
  fs::create_directory(folder);
  std::string path = folder + "/Suitcase";
  MakeSuitcase(path, TwoFontSuitcase());
  OpenList l(path, false);
  ASSERT_NE(l.list, nullptr);
  SetTestTable(l.list[0].font);
  fs::remove_all(folder);  // the write-back has nowhere to go
  USNBlock usn;
  ClearUSN(&usn);
  // Called directly and not through SaveAndClose, which expects code 0. The wrapper's list pointer
  // stays set, so the Discard below works on the same half-finished list and must itself succeed.
  KolmDisposeAndCloseFontList(l.count, l.list, &usn);
  EXPECT_EQ(usn.code, -3);
  l.Discard();
}

TEST(FontListFiles, DiscardAfterAFailedDataForkSaveFreesNothingTwice) {
  kolmtest::ScratchDir dir;
  std::string folder = dir.File("sub");
  fs::create_directory(folder);
  ASSERT_TRUE(kolmtest::WriteFile(folder + "/a.ttf", Font("TestGLYFOne.ttf")));
  OpenList l(folder + "/a.ttf", false);
  ASSERT_NE(l.list, nullptr);
  // Without a change the save would have nothing to write, and the missing folder would go
  // unnoticed.
  SetTestTable(l.list[0].font);
  fs::remove_all(folder);
  USNBlock usn;
  ClearUSN(&usn);
  KolmDisposeAndCloseFontList(l.count, l.list, &usn);
  EXPECT_EQ(usn.code, -3);
  l.Discard();
}

// The working copy in a temporary file, used when memory for the copy cannot be had.
TEST(FontListSuitcases, AFileCopyIsWrittenBackIntoItsResourceAndDeleted) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("Suitcase");
  MakeSuitcase(path, TwoFontSuitcase());
  // This test builds the list entry by hand, because opening a list would choose the copy in
  // memory. It opens the suitcase itself and so has to close it itself.
  int16_t refNum = 0;
  ASSERT_EQ(kolm::platform::ResourceFile::Open(path, kolm::platform::ForkPlace::kSidecar,
                                               kolm::platform::ResourcePermission::kReadWrite, refNum),
            ForkStatus::kOk);
  // The index counts from 1, so 2 is the second 'sfnt', ID 1001. In the zero-based map read back
  // later it is resources[1].
  Resource* resource = kolm::platform::ResourceFile::Find(refNum)->GetIndexed(kSfnt, 2);
  ASSERT_NE(resource, nullptr);
  kolmtest::RecordingUSN usn;
  KolmFontListEntry entry{};
  ASSERT_TRUE(kolm::lists::MakeTempFileFromHandle(*resource, uint32_t(resource->data.size()),
                                                  &entry.u.suitcase.workingFile, &usn));
  // Kept as a string of its own, because the file's absence is checked after the entry has been
  // disposed.
  std::string temp = entry.u.suitcase.workingFile.path;
  EXPECT_EQ(kolmtest::ReadFile(temp), resource->data);
  entry.kind = kKolmEntrySuitcaseFile;
  // The write-back needs both the resource that receives the bytes and the file that is rewritten
  // with it.
  entry.u.suitcase.resource = resource;
  entry.u.suitcase.suitcaseFile = refNum;
  entry.font = KolmNewFontFromFile(&entry.u.suitcase.workingFile, 0, &usn);
  ASSERT_NE(entry.font, nullptr);

  ASSERT_TRUE(kolm::lists::UpdateOneTempDiskFont(&entry, &usn));  // unchanged: nothing written
  EXPECT_EQ(ReadSuitcase(path).resources[1]->data, TwoFontSuitcase().resources[1]->data);
  SetTestTable(entry.font);
  ASSERT_TRUE(kolm::lists::UpdateOneTempDiskFont(&entry, &usn));
  std::vector<uint8_t> updated = ReadSuitcase(path).resources[1]->data;
  // The changed font goes first into the temporary file and from there into the resource, so the
  // two must be identical afterwards.
  EXPECT_EQ(updated, kolmtest::ReadFile(temp));
  EXPECT_NE(updated, TwoFontSuitcase().resources[1]->data);

  // Disposal clears the font pointer and deletes the working file. That is what lets the second
  // call below succeed with nothing to do.
  ASSERT_TRUE(kolm::lists::DisposeOneTempDiskFont(&entry, &usn));
  EXPECT_EQ(entry.font, nullptr);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(kolm::lists::DisposeOneTempDiskFont(&entry, &usn));  // nothing left to free
  // Closed after the entry, whose resource came from this file, and before the path is opened
  // again as a list.
  EXPECT_EQ(kolm::platform::ResourceFile::Close(refNum), ForkStatus::kOk);
  EXPECT_EQ(usn.usn.code, 0);

  OpenList again(path, true);
  ASSERT_NE(again.list, nullptr);
  EXPECT_EQ(TestTableLength(again.list[1].font), kTestTable.size());
  EXPECT_EQ(ReadSuitcase(path).resources[0]->data, TwoFontSuitcase().resources[0]->data);
}

// ---- .dfont files ----

TEST(FontListDfont, AChangedTableRoundTripsThroughTheTemporarySuitcase) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("DFONT.dfont");
  std::vector<uint8_t> original = Font("DFONT.dfont");
  ASSERT_TRUE(kolmtest::WriteFile(path, original));
  size_t tempFiles = TempFileCount();
  // Declared outside the block because the list that holds this path is freed at the end of it.
  std::string temp;
  {
    OpenList l(path, false);
    ASSERT_NE(l.list, nullptr) << l.usn.usn.code;
    ASSERT_EQ(l.count, 1u);
    EXPECT_EQ(l.list[0].kind, kKolmEntrySuitcaseMemory);
    EXPECT_EQ(l.list[0].u.suitcase.dataForkSuitcase, 1);
    EXPECT_STREQ(l.list[0].u.suitcase.dataForkSuitcaseFile.path, path.c_str());
    // Opening a .dfont copies its fonts into a temporary suitcase. The entry records both paths:
    // this copy, and the original that a saving close writes back to.
    temp = l.list[0].u.suitcase.tempSuitcase.path;
    EXPECT_TRUE(fs::exists(temp));
    EXPECT_EQ(temp.find("DFONT"), std::string::npos);  // never named after the input
    EXPECT_GT(KolmCountFontTables(l.list[0].font, &l.usn), 0u);
    SetTestTable(l.list[0].font);
    l.SaveAndClose();
  }
  EXPECT_FALSE(fs::exists(temp));
  // The temporary suitcase consists of two files, its data fork and the sidecar with the fonts,
  // and both have to go.
  EXPECT_FALSE(fs::exists(kolm::platform::SidecarPath(temp)));
  EXPECT_EQ(TempFileCount(), tempFiles);
  EXPECT_NE(kolmtest::ReadFile(path), original);

  OpenList again(path, true);
  ASSERT_NE(again.list, nullptr);
  EXPECT_EQ(TestTableLength(again.list[0].font), kTestTable.size());
  // Reading only needs a temporary suitcase as well, so the count is checked again after this
  // close.
  again.Discard();
  EXPECT_EQ(TempFileCount(), tempFiles);
}

TEST(FontListDfont, DiscardAndReadOnlyCloseLeaveTheFileAsItWas) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("DFONT.dfont");
  std::vector<uint8_t> original = Font("DFONT.dfont");
  ASSERT_TRUE(kolmtest::WriteFile(path, original));
  size_t tempFiles = TempFileCount();
  {
    OpenList l(path, false);
    ASSERT_NE(l.list, nullptr);
    SetTestTable(l.list[0].font);
    KolmSaveFontListChanges(l.count, l.list, &l.usn);  // reaches the temporary suitcase only
    EXPECT_EQ(l.usn.usn.code, 0);
    l.Discard();
  }
  {
    OpenList l(path, true);
    ASSERT_NE(l.list, nullptr);
    l.SaveAndClose();
  }
  EXPECT_EQ(kolmtest::ReadFile(path), original);
  // A .dfont keeps its resources in the data fork, so no sidecar may appear beside the original.
  EXPECT_FALSE(fs::exists(kolm::platform::SidecarPath(path)));
  EXPECT_EQ(TempFileCount(), tempFiles);
}

// The type 'dfon' marks a data-fork suitcase whatever its name, but only after the name passed
// the extension rule.
TEST(FontListDfont, TheDfonTypeCountsAfterTheExtensionRule) {
  kolmtest::ScratchDir dir;
  constexpr KolmFourCharCode kDfon = KOLM_FOUR_CHAR('d', 'f', 'o', 'n');
  for (const char* name : {"Fonts", "x.ttf"}) {
    // The same content and type under two names. "Fonts" has no extension and is refused before
    // its type matters. "x.ttf" passes, and then the type makes it a suitcase and not a plain
    // font.
    ASSERT_TRUE(kolmtest::WriteFile(dir.File(name), Font("DFONT.dfont")));
    ASSERT_EQ(kolm::platform::WriteFileTypeCreator(dir.File(name), {kDfon, 0}), ForkStatus::kOk);
  }
  OpenList plain(dir.File("Fonts"), true);
  EXPECT_EQ(plain.list, nullptr);
  EXPECT_EQ(plain.usn.usn.code, -50);
  EXPECT_TRUE(plain.usn.errors.empty());
  OpenList typed(dir.File("x.ttf"), true);
  ASSERT_NE(typed.list, nullptr);
  ASSERT_EQ(typed.count, 1u);
  EXPECT_EQ(typed.list[0].kind, kKolmEntrySuitcaseMemory);
  EXPECT_EQ(typed.list[0].u.suitcase.dataForkSuitcase, 1);
}

TEST(FontListDfont, WithoutFontsFailsWithMinusOneAndLeavesNoTemporaryFile) {
  kolmtest::ScratchDir dir;
  ResourceMap map;
  AddResource(map, kFond, 1, Fond({}));
  // The resource map is written as the data fork, which is what makes the file a .dfont. The map
  // is valid but has no 'sfnt', so the code is -1 and not the one for a damaged map.
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("none.dfont"), ForkOf(map)));
  size_t tempFiles = TempFileCount();
  OpenList l(dir.File("none.dfont"), true);
  EXPECT_EQ(l.list, nullptr);
  EXPECT_EQ(l.usn.usn.code, -1);
  EXPECT_EQ(TempFileCount(), tempFiles);

  // Every offset in this file reads 0x7F7F7F7F, far beyond its 64 bytes, so parsing the map fails.
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("junk.dfont"), std::vector<uint8_t>(64, 0x7F)));
  OpenList junk(dir.File("junk.dfont"), true);
  EXPECT_EQ(junk.list, nullptr);
  EXPECT_EQ(junk.usn.usn.code, kErrBadResourceFork);  // a damaged map, not a failed file operation
  EXPECT_EQ(TempFileCount(), tempFiles);
}

// ---- Installed fonts ----

TEST(FontListInstalled, IDZeroAndUnknownFamiliesAreRefused) {
  kolmtest::RecordingUSN usn;
  // Preset to a value that no successful lookup here would give.
  uint32_t count = 5;
  EXPECT_EQ(KolmFontIDToFontList(0, &count, &usn), nullptr);
  EXPECT_EQ(usn.usn.code, -185);

  kolmtest::RecordingUSN name;
  EXPECT_EQ(KolmFontNameToFontList("No Such Family Anywhere", &count, &name), nullptr);
  EXPECT_EQ(name.usn.code, -185);

  kolmtest::RecordingUSN object, manager;
  EXPECT_EQ(KolmNewFontFromFontObjectID(1, 0, &object), nullptr);
  EXPECT_EQ(object.usn.code, -44);
  EXPECT_EQ(KolmNewFontFromFMFont(1, &manager), nullptr);
  EXPECT_EQ(manager.usn.code, -86);
}

TEST(FontListInstalled, AFamilyGivesOneReadOnlyEntryPerPlainMember) {
  kolmtest::RecordingUSN usn;
  uint32_t count = 0;
  KolmFontList list = KolmFontNameToFontList("DejaVu Sans", &count, &usn);
  ASSERT_NE(list, nullptr);
  std::vector<kolm::platform::InstalledFont> members;
  ASSERT_TRUE(kolm::platform::PlainMembersOfFamily("DejaVu Sans", members));
  ASSERT_EQ(count, members.size());
  // The list leaves out styled faces such as bold, so exactly one member remains. This test needs
  // the DejaVu Sans font on the machine.
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(fs::path(members[0].path).filename(), "DejaVuSans.ttf");
  EXPECT_EQ(list[0].kind, kKolmEntryInstalled);
  EXPECT_EQ(list[0].readOnly, 1);
  uint32_t id = list[0].u.installed.fontID;
  // The ID is computed from the path and the face index 0, so it can be worked out again here
  // without the list.
  EXPECT_EQ(id, kolm::platform::InstalledFontID(members[0].path, 0));
  if (members[0].path == "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf") {
    EXPECT_EQ(id, 0x6BB6EABFu);  // the same number on every machine with this path
  }
  EXPECT_EQ(KolmFontHasTable(list[0].font, KOLM_FOUR_CHAR('h', 'e', 'a', 'd'), &usn), 1);
  EXPECT_EQ(KolmSetFontTable(list[0].font, 0, kTestTag, 7, kTestTable.data(), nullptr, &usn), 0);
  EXPECT_EQ(usn.usn.code, -43);
  // The refused change left -43 behind. It is cleared so that the check after the disposal shows
  // that call's own result.
  usn.usn.code = 0;
  KolmDisposeFontList(list, count, &usn);
  EXPECT_EQ(usn.usn.code, 0);

  kolmtest::RecordingUSN byID;
  uint32_t one = 0;
  // The ID alone leads back to the font, and gives a list of just this one face and not its
  // family.
  KolmFontList again = KolmFontIDToFontList(id, &one, &byID);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(one, 1u);
  EXPECT_GT(KolmCountFontTables(again[0].font, &byID), 0u);
  KolmDisposeFontList(again, one, &byID);
  EXPECT_EQ(byID.usn.code, 0);
}

// Returns 0 when the family can't be found. Zero is never a usable ID, so the caller can test for
// it.
uint32_t PlainDejaVuSansID() {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KolmFontList list = KolmFontNameToFontList("DejaVu Sans", &count, &usn);
  uint32_t id = list && count ? list[0].u.installed.fontID : 0;
  KolmDisposeFontList(list, count, &usn);
  return id;
}

// Run by the next test in a process of its own.
TEST(FontListInstalled, DISABLED_PrintPlainDejaVuSansID) {
  // The other test scans for this exact text, so the two format strings have to change together.
  std::printf("installed-font-id %u\n", PlainDejaVuSansID());
}

TEST(FontListInstalled, AnIDIsTheSameInAnotherRun) {
  uint32_t here = PlainDejaVuSansID();
  ASSERT_NE(here, 0u);
  // The link is resolved here and not in the command, because inside the shell /proc/self would
  // name the shell and not this test program.
  std::string command = fs::read_symlink("/proc/self/exe").string() +
                        " --gtest_also_run_disabled_tests"
                        " --gtest_filter=FontListInstalled.DISABLED_PrintPlainDejaVuSansID 2>&1";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  char line[512];
  // Starts at 0, which no font has. The child's output also holds gtest's own lines, and those
  // don't match the pattern and leave the number alone.
  uint32_t there = 0;
  while (std::fgets(line, sizeof line, child)) std::sscanf(line, "installed-font-id %u", &there);
  // Zero means the child ran to its end and its test passed.
  EXPECT_EQ(pclose(child), 0);
  EXPECT_EQ(there, here);
}

TEST(FontListInstalled, AFamilyWithoutPlainMembersGivesAnEmptyList) {
  std::vector<kolm::platform::InstalledFont> members;
  // False means the family is unknown on this machine, which is not the case under test. True with
  // no members means that it exists in styled faces only.
  if (!kolm::platform::PlainMembersOfFamily("DejaVu Sans Condensed", members))
    GTEST_SKIP() << "fonts-dejavu-extra is not installed";
  ASSERT_TRUE(members.empty());
  kolmtest::RecordingUSN usn;
  // Preset to 9, so the 0 checked below must have been written by the call. The list is non-null
  // here, while an unknown family gives null.
  uint32_t count = 9;
  KolmFontList list = KolmFontNameToFontList("DejaVu Sans Condensed", &count, &usn);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(count, 0u);
  KolmDisposeFontList(list, count, &usn);
  EXPECT_EQ(usn.usn.code, 0);
}

// ---- Tables from files ----

TEST(FontListTableFromFile, A600KBFileIsStoredWhole) {
  kolmtest::ScratchDir dir;
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("a.ttf"), Font("TestGLYFOne.ttf")));
  std::vector<uint8_t> big(600 * 1024);
  // i * 7 alone repeats every 256 bytes. The added i >> 18 grows by one every 262144 bytes, so
  // byte 0 is 0 and byte 262144 is 1, and a copy that repeats or misplaces a large block is
  // caught.
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + (i >> 18));
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("table.bin"), big));
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("empty.bin"), {}));

  OpenList l(dir.File("a.ttf"), false);
  ASSERT_NE(l.list, nullptr);
  KmemHandle font = l.list[0].font;
  KolmFSSpec table = Spec(dir.File("table.bin"));
  EXPECT_EQ(KolmSetFontTableFromFile(font, kTestTag, &table, &l.usn), 1);
  uint32_t length = 0;
  KmemPtr copy = KolmGetFontTablePtr(font, kTestTag, &length, &l.usn);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(length, big.size());
  EXPECT_EQ(std::memcmp(copy, big.data(), big.size()), 0);
  // The call hands out a copy that belongs to the caller.
  KmemDisposePtr(copy, &l.usn);

  uint32_t tables = KolmCountFontTables(font, &l.usn);
  for (const char* name : {"empty.bin", "missing.bin"}) {
    // A block for each file keeps the expected errors out of l.usn, which must still be 0 at the
    // end. An empty file counts as a failure just like a missing one, and neither may leave a 'new
    // ' table behind.
    kolmtest::RecordingUSN usn;
    KolmFSSpec file = Spec(dir.File(name));
    EXPECT_EQ(KolmSetFontTableFromFile(font, KOLM_FOUR_CHAR('n', 'e', 'w', ' '), &file, &usn), 0);
    EXPECT_EQ(usn.usn.code, -3) << name;
    EXPECT_EQ(KolmCountFontTables(font, &l.usn), tables) << name;
  }
  EXPECT_EQ(l.usn.usn.code, 0);
}

}  // namespace
