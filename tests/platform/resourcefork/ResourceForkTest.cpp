// Resource forks: the double-file sidecar, the resource-map reader and writer, open resource
// files; and installed fonts through fontconfig.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "InstalledFonts.h"
#include "ResourceFork.h"
#include "TestSupport.h"

namespace {

using namespace kolm::platform;
using kolm::platform::ForkPlace;
using kolm::platform::ForkStatus;
using kolm::platform::Resource;
using kolm::platform::ResourceFile;
using kolm::platform::ResourceMap;
using kolm::platform::ResourcePermission;

// Builds small resource maps in memory, turns them into fork bytes and back, and then drives the
// same forks through sidecars, data forks and open resource files in scratch folders, ending with
// installed fonts looked up by family, ID and folder. The sample map is the common input: most
// fork tests start from its bytes and compare what comes back with them. Tests of open files go
// from open, through a reference number, to edits in memory and a close that writes them; only a
// fresh read or a second open shows what reached the disk.
constexpr uint32_t kSfnt = KOLM_FOUR_CHAR('s', 'f', 'n', 't');
constexpr uint32_t kFond = KOLM_FOUR_CHAR('F', 'O', 'N', 'D');

// A null name leaves hasName false, while an empty string would give a resource that has a name of
// no characters; the two are kept apart because the round trip compares both hasName and name. The
// caller owns the result, and the sample map takes it over.
std::unique_ptr<Resource> MakeResource(uint32_t type, int16_t id, std::vector<uint8_t> data,
                                       const char* name = nullptr, uint8_t attributes = 0) {
  auto r = std::make_unique<Resource>();
  r->type = type;
  r->id = id;
  r->data = std::move(data);
  r->attributes = attributes;
  if (name) {
    r->hasName = true;
    r->name = name;
  }
  return r;
}

// Each resource covers a different edge: 128 has no name but has an attribute, -5 has a negative
// ID and no data, and 300 has a second type and a name. Later tests rely on these values and on
// this order, for example on the five data bytes of 128 ending in 9 and on there being three
// resources.
ResourceMap SampleMap() {
  ResourceMap map;
  map.attributes = 0x0080;
  map.resources.push_back(MakeResource(kSfnt, 128, {0, 1, 0, 0, 9}, nullptr, 0x20));
  map.resources.push_back(MakeResource(kSfnt, -5, {}, "empty"));
  map.resources.push_back(MakeResource(kFond, 300, {1, 2, 3}, "Family"));
  return map;
}

// Uses EXPECT and not ASSERT because a fatal assertion returns without a value and cannot stand in
// a function that returns one. If the build fails, the test is marked failed but the caller still
// goes on with whatever bytes are there.
std::vector<uint8_t> SampleFork() {
  std::vector<uint8_t> fork;
  EXPECT_EQ(BuildResourceFork(SampleMap(), fork), ForkStatus::kOk);
  return fork;
}

// Resources are compared by position, so their order must survive as well as their contents. The
// fatal size check comes first because the loop indexes b by a's count; it leaves only this
// function, and the calling test goes on.
void ExpectSameResources(const ResourceMap& a, const ResourceMap& b) {
  ASSERT_EQ(a.resources.size(), b.resources.size());
  for (size_t i = 0; i < a.resources.size(); ++i) {
    const Resource& x = *a.resources[i];
    const Resource& y = *b.resources[i];
    EXPECT_EQ(x.type, y.type);
    EXPECT_EQ(x.id, y.id);
    EXPECT_EQ(x.attributes, y.attributes);
    EXPECT_EQ(x.hasName, y.hasName);
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.data, y.data);
  }
}

TEST(ResourceMapFormat, RoundTripsTypesIDsNamesAttributesAndData) {
  std::vector<uint8_t> fork = SampleFork();
  ResourceMap parsed;
  ASSERT_EQ(ParseResourceMap(fork.data(), fork.size(), parsed), ForkStatus::kOk);
  EXPECT_EQ(parsed.attributes, 0x0080);
  ExpectSameResources(SampleMap(), parsed);

  // Building from the parsed map must give the same bytes, which also catches a loss in parsing
  // that the field comparison does not look at.
  std::vector<uint8_t> again;
  ASSERT_EQ(BuildResourceFork(parsed, again), ForkStatus::kOk);
  EXPECT_EQ(again, fork);
}

TEST(ResourceMapFormat, EmptyMapStoresNoTypes) {
  std::vector<uint8_t> fork;
  ASSERT_EQ(BuildResourceFork(ResourceMap(), fork), ForkStatus::kOk);
  ResourceMap parsed;
  // The map starts with a resource in it, so the empty result below shows that parsing replaces
  // what the map held and does not add to it.
  parsed.resources.push_back(MakeResource(kSfnt, 1, {}));
  ASSERT_EQ(ParseResourceMap(fork.data(), fork.size(), parsed), ForkStatus::kOk);
  EXPECT_TRUE(parsed.resources.empty());
}

TEST(ResourceMapFormat, ReadsTheDfontTestFile) {
  std::vector<uint8_t> file = kolmtest::ReadFile(kolmtest::DataPath("fonts/DFONT.dfont"));
  ResourceMap map;
  ASSERT_EQ(ParseResourceMap(file.data(), file.size(), map), ForkStatus::kOk);
  ASSERT_EQ(map.resources.size(), 2u);
  const Resource& sfnt = *map.resources[0];
  EXPECT_EQ(sfnt.type, kSfnt);
  // The size is checked fatally before data[1] is read; 12 bytes is the length of the header that
  // opens an sfnt.
  ASSERT_GE(sfnt.data.size(), 12u);
  EXPECT_EQ(sfnt.data[1], 1);  // an sfnt of version 0x00010000
  const Resource& fond = *map.resources[1];
  EXPECT_EQ(fond.type, kFond);
  EXPECT_TRUE(fond.hasName);
  EXPECT_EQ(fond.name, "Test TTF");
}

TEST(ResourceMapFormat, RefusesEveryTruncationAndBadOffsetsWithoutReadingOutside) {
  std::vector<uint8_t> fork = SampleFork();
  // Starts at size 0, so no bytes at all are malformed to the parser too, although opening an
  // empty .dfont reports a missing fork. The last size tried is one byte short of the whole, which
  // works only because the fork ends exactly where its map does.
  for (size_t size = 0; size < fork.size(); ++size) {
    std::vector<uint8_t> cut(fork.begin(), fork.begin() + ptrdiff_t(size));
    ResourceMap map;
    EXPECT_EQ(ParseResourceMap(cut.data(), cut.size(), map), ForkStatus::kMalformed) << size;
  }
  struct Patch {
    const char* what;
    size_t offset;  // from the map's start, or from the fork's start when fromMap is false
    bool fromMap;
    std::vector<uint8_t> bytes;
  };
  // The fork header holds four big-endian 32-bit numbers: data offset, map offset, data length and
  // map length. Bytes 4 to 7 are thus the map offset, to which the patches marked fromMap are
  // added.
  const uint32_t mapOffset = (uint32_t(fork[4]) << 24) | (fork[5] << 16) | (fork[6] << 8) | fork[7];
  // The map offsets follow from the sample's two types. The type list starts at 28 with a 2-byte
  // count, stored as one less than the number of types, so 0x0020 claims 33. Two 8-byte type
  // entries follow, which puts the first reference at 28 + 2 + 16 = 46; its name offset is 2 bytes
  // in and its 3-byte data offset 5 bytes in. The last patch hits the 4-byte length before the
  // first resource's data, at 256 in the fork.
  const Patch patches[] = {
      {"data length past the end", 8, false, {0x7F, 0, 0, 0}},
      {"type list offset past the map", 24, true, {0xFF, 0xF0}},
      {"too many types", 28, true, {0x00, 0x20}},
      {"reference data offset past the data", 28 + 2 + 16 + 5, true, {0x7F, 0xFF, 0xFF}},
      {"name offset past the names", 28 + 2 + 16 + 2, true, {0x70, 0x00}},
      {"resource length past the data", 256, false, {0x10, 0, 0, 0}},
  };
  for (const Patch& p : patches) {
    // Each patch is applied to a fresh copy, so one damage cannot hide behind another.
    std::vector<uint8_t> bad = fork;
    size_t at = p.offset + (p.fromMap ? mapOffset : 0);
    std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + ptrdiff_t(at));
    ResourceMap map;
    EXPECT_EQ(ParseResourceMap(bad.data(), bad.size(), map), ForkStatus::kMalformed) << p.what;
  }
}

TEST(DoubleFileSidecar, TypeAndCreatorRoundTripAndDefaultToZero) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("Suitcase");
  kolm::platform::FileTypeCreator info;
  // A missing file is an error, but a file without a sidecar is not: the same call below gives kOk
  // with type and creator zero.
  EXPECT_EQ(ReadFileTypeCreator(path, info), ForkStatus::kNoFile);
  ASSERT_TRUE(kolmtest::WriteFile(path, {1, 2, 3}));
  ASSERT_EQ(ReadFileTypeCreator(path, info), ForkStatus::kOk);
  EXPECT_EQ(info.type, 0u);
  EXPECT_EQ(info.creator, 0u);

  ASSERT_EQ(WriteFileTypeCreator(path, {KOLM_FOUR_CHAR('F', 'F', 'I', 'L'),
                                        KOLM_FOUR_CHAR('M', 'O', 'V', 'R')}),
            ForkStatus::kOk);
  ASSERT_EQ(ReadFileTypeCreator(path, info), ForkStatus::kOk);
  EXPECT_EQ(info.type, KOLM_FOUR_CHAR('F', 'F', 'I', 'L'));
  EXPECT_EQ(info.creator, KOLM_FOUR_CHAR('M', 'O', 'V', 'R'));
  EXPECT_EQ(kolmtest::ReadFile(path), (std::vector<uint8_t>{1, 2, 3}));  // data fork untouched

  std::vector<uint8_t> sidecar = kolmtest::ReadFile(dir.File("._Suitcase"));
  // The least size is a 26-byte header, one 12-byte entry and the 32 bytes of file information.
  // The four bytes checked next are the AppleDouble magic number, 0x00051607, stored big-endian.
  ASSERT_GE(sidecar.size(), 26u + 12u + 32u);
  EXPECT_EQ(sidecar[0], 0x00);
  EXPECT_EQ(sidecar[1], 0x05);
  EXPECT_EQ(sidecar[2], 0x16);
  EXPECT_EQ(sidecar[3], 0x07);
}

// A sidecar as macOS writes one: the file-info entry first, carrying more than 32 bytes, and an
// entry of another kind. Replacing the resource fork keeps both where they were, byte for byte.
TEST(DoubleFileSidecar, WritingTheForkKeepsOtherEntriesInPlace) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("font");
  ASSERT_TRUE(kolmtest::WriteFile(path, {}));
  std::vector<uint8_t> side = {0x00, 0x05, 0x16, 0x07, 0x00, 0x02, 0x00, 0x00};
  const char filler[] = "Mac OS X        ";
  // Copies 16 characters and leaves out the string's terminating zero, since the field is exactly
  // 16 bytes wide. It fills bytes 8 to 23, and the entry count of 3 follows at 24.
  side.insert(side.end(), filler, filler + 16);
  side.insert(side.end(), {0x00, 0x03});
  // Appends one 12-byte entry of ID, offset and length, each big-endian with the high byte first.
  auto entry = [&side](uint32_t id, uint32_t offset, uint32_t length) {
    for (uint32_t v : {id, offset, length})
      for (int s = 24; s >= 0; s -= 8) side.push_back(uint8_t(v >> s));
  };
  // The offsets must agree with the bytes appended below. The header and three entries end at 26 +
  // 3 * 12 = 62, the file information (9) takes 80 to 119, the other entry (15) takes 120 to 123,
  // and the resource fork (2) is empty at 124, the end of the file.
  entry(9, 80, 40);
  entry(15, 120, 4);
  entry(2, 124, 0);
  side.resize(80, 0xEE);  // a gap the writer left
  for (int i = 0; i < 40; ++i) side.push_back(uint8_t(i == 0 ? 'F' : i));
  side.insert(side.end(), {'a', 'b', 'c', 'd'});
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("._font"), side));

  std::vector<uint8_t> fork = SampleFork();
  ASSERT_EQ(WriteResourceForkBytes(path, fork.data(), fork.size()), ForkStatus::kOk);
  std::vector<uint8_t> after = kolmtest::ReadFile(dir.File("._font"));
  ASSERT_GE(after.size(), 124u + fork.size());
  // Compares the 16 filler bytes, then bytes 80 to 123, which hold both other entries. The entry
  // table is left out because the fork's own length in it has to change.
  EXPECT_TRUE(std::equal(side.begin() + 8, side.begin() + 24, after.begin() + 8));
  EXPECT_TRUE(std::equal(side.begin() + 80, side.begin() + 124, after.begin() + 80));
  std::vector<uint8_t> back;
  ASSERT_EQ(ReadResourceForkBytes(path, back), ForkStatus::kOk);
  EXPECT_EQ(back, fork);
  kolm::platform::FileTypeCreator info;
  ASSERT_EQ(ReadFileTypeCreator(path, info), ForkStatus::kOk);
  // The first four bytes of the file information are 'F', 1, 2, 3, so the type's high byte is 'F'.
  // This shows that the entry is still found after the fork was written, and not only that its
  // bytes are there.
  EXPECT_EQ(info.type >> 24, uint32_t('F'));
}

TEST(DoubleFileSidecar, MalformedSidecarIsRefused) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("f");
  ASSERT_TRUE(kolmtest::WriteFile(path, {}));
  // The header names one entry: the resource fork (2), at offset 40 and 256 bytes long. The file
  // itself has only 38 bytes, so the entry starts beyond its end.
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("._f"), {0x00, 0x05, 0x16, 0x07, 0, 2, 0, 0, 0, 0, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0,
                                                      0, 2, 0, 0, 0, 40, 0, 0, 1, 0}));
  std::vector<uint8_t> bytes;
  EXPECT_EQ(ReadResourceForkBytes(path, bytes), ForkStatus::kMalformed);
  int16_t ref = 0;
  EXPECT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kRead, ref),
            ForkStatus::kMalformed);
}

TEST(OpenResourceFile, OpenReportsMissingFileAndMissingFork) {
  kolmtest::ScratchDir dir;
  int16_t ref = 0;
  EXPECT_EQ(ResourceFile::Open(dir.File("none"), ForkPlace::kSidecar, ResourcePermission::kRead, ref),
            ForkStatus::kNoFile);
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("plain"), {1}));
  EXPECT_EQ(ResourceFile::Open(dir.File("plain"), ForkPlace::kSidecar, ResourcePermission::kRead, ref),
            ForkStatus::kNoFork);
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("empty.dfont"), {}));
  EXPECT_EQ(ResourceFile::Open(dir.File("empty.dfont"), ForkPlace::kDataFork,
                               ResourcePermission::kRead, ref),
            ForkStatus::kNoFork);
  // The reference number keeps its starting value through all the failed opens.
  EXPECT_EQ(ref, 0);
}

// A fork's header is checked against the fork's size before more is read, and the fork is read
// only as far as its data and map reach: an all-zero fork of 256 MB (sparse, so the test costs no
// disk) is refused as damaged from its header, as a .dfont, as a sidecar and as a sidecar's fork
// entry; a fork followed by other bytes gives the fork alone.
TEST(OpenResourceFile, ForkHeaderIsCheckedBeforeTheForkIsRead) {
  kolmtest::ScratchDir dir;
  const off_t large = off_t{256} << 20;
  // truncate lengthens the file to the full size, and what lies past the head reads as zeros. The
  // assertions leave only the lambda, not the test.
  const auto sparse = [&](const std::string& path, const std::vector<uint8_t>& head) {
    ASSERT_TRUE(kolmtest::WriteFile(path, head));
    ASSERT_EQ(truncate(path.c_str(), large), 0);
  };
  sparse(dir.File("zero.dfont"), {});
  // The data file has to exist beside the sidecar; without it the answer would be a missing file
  // and the sidecar would not be judged.
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("zero"), {}));
  sparse(dir.File("._zero"), {});
  // A double-file sidecar whose one entry, the resource fork, is all the rest of the file.
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("entry"), {}));
  std::vector<uint8_t> head{0x00, 0x05, 0x16, 0x07, 0, 2, 0, 0};
  head.resize(24, 0);
  // Finishes the 38-byte head: an entry count of 1, then ID 2 and offset 38, which is where the
  // head itself ends (24 + 2 + 4 + 4 + 4).
  head.insert(head.end(), {0, 1, 0, 0, 0, 2, 0, 0, 0, 38});
  // The entry runs to the file's last byte: 268435456 - 38 = 268435418. Its bounds are therefore
  // right, and only the zero fork header inside it can be the reason for the refusal.
  const uint32_t forkLength = uint32_t(large - 38);
  for (int shift = 24; shift >= 0; shift -= 8) head.push_back(uint8_t(forkLength >> shift));
  sparse(dir.File("._entry"), head);
  const struct {
    const char* name;
    ForkPlace place;
  } refused[] = {{"zero.dfont", ForkPlace::kDataFork},
                 {"zero", ForkPlace::kSidecar},
                 {"entry", ForkPlace::kSidecar}};
  for (const auto& c : refused) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(ReadResourceMapBytes(dir.File(c.name), c.place, bytes), ForkStatus::kMalformed)
        << c.name;
    EXPECT_TRUE(bytes.empty());
    int16_t ref = 0;
    EXPECT_EQ(ResourceFile::Open(dir.File(c.name), c.place, ResourcePermission::kRead, ref),
              ForkStatus::kMalformed)
        << c.name;
  }
  kolm::platform::FileTypeCreator info;
  // The two sidecars differ here. The all-zero one is damaged as a sidecar, so nothing can be read
  // from it, while the other has a sound entry table, and its bad fork does not keep the type and
  // creator from being read.
  EXPECT_EQ(ReadFileTypeCreator(dir.File("zero"), info), ForkStatus::kMalformed);
  EXPECT_EQ(ReadFileTypeCreator(dir.File("entry"), info), ForkStatus::kOk);

  const std::vector<uint8_t> fork = SampleFork();
  std::vector<uint8_t> followed = fork;
  followed.resize(fork.size() + 1000, 0xEE);
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("followed.dfont"), followed));
  std::vector<uint8_t> bytes;
  ASSERT_EQ(ReadResourceMapBytes(dir.File("followed.dfont"), ForkPlace::kDataFork, bytes),
            ForkStatus::kOk);
  EXPECT_EQ(bytes, fork);
  // A map that would reach past the fork's end.
  std::vector<uint8_t> past = fork;
  // Byte 15 is the low byte of the map length. The sample's map ends at the fork's last byte, so
  // one more is already too many.
  past[15] += 1;
  ASSERT_TRUE(kolmtest::WriteFile(dir.File("past.dfont"), past));
  EXPECT_EQ(ReadResourceMapBytes(dir.File("past.dfont"), ForkPlace::kDataFork, bytes),
            ForkStatus::kMalformed);
}

TEST(OpenResourceFile, PartialWritesResizeAndUpdateReachTheSidecar) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("Suitcase");
  ASSERT_TRUE(kolmtest::WriteFile(path, {7, 7}));
  // The type is written before the fork so that the sidecar holds both; the end of the test checks
  // that saving the edited fork left the type alone.
  ASSERT_EQ(WriteFileTypeCreator(path, {KOLM_FOUR_CHAR('F', 'F', 'I', 'L'), 0}), ForkStatus::kOk);
  std::vector<uint8_t> fork = SampleFork();
  ASSERT_EQ(WriteResourceForkBytes(path, fork.data(), fork.size()), ForkStatus::kOk);

  int16_t ref = 0;
  ASSERT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kReadWrite, ref),
            ForkStatus::kOk);
  ResourceFile* file = ResourceFile::Find(ref);
  ASSERT_NE(file, nullptr);
  int16_t second = 0;
  EXPECT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kReadWrite, second),
            ForkStatus::kAlreadyOpen);
  EXPECT_EQ(file->CountTypes(), 2u);
  // Types and resources are counted from 1, so the second type is at 2 and the first sfnt at 1.
  EXPECT_EQ(file->TypeAt(2), kFond);
  EXPECT_EQ(file->Count(kSfnt), 2u);
  Resource* r = file->GetIndexed(kSfnt, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->id, 128);
  EXPECT_EQ(file->GetNamed(kFond, "Family"), file->Get(kFond, 300));

  uint8_t buf[3] = {};
  // The resource has 5 bytes. Reading 3 from offset 3 would need 6 and is refused whole, while 3
  // from offset 2 ends exactly at the last byte.
  EXPECT_EQ(file->ReadPartial(*r, 3, buf, 3), ForkStatus::kOutOfRange);
  EXPECT_EQ(file->ReadPartial(*r, 2, buf, 3), ForkStatus::kOk);
  EXPECT_EQ(buf[2], 9);
  const uint8_t grown[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A write never lengthens a resource: 8 bytes do not fit in 5, so the size has to be set first.
  EXPECT_EQ(file->WritePartial(*r, 0, grown, 8), ForkStatus::kOutOfRange);
  ASSERT_EQ(file->SetSize(*r, 8), ForkStatus::kOk);
  ASSERT_EQ(file->WritePartial(*r, 0, grown, 8), ForkStatus::kOk);
  std::string name = "new";
  // Type and ID together must be unique within a file, so 128 is refused for a second sfnt and 129
  // is taken.
  EXPECT_EQ(file->Add(kSfnt, 128, nullptr, {}), ForkStatus::kExists);
  ASSERT_EQ(file->Add(kSfnt, 129, &name, {5}), ForkStatus::kOk);
  ASSERT_EQ(file->Remove(file->Get(kSfnt, -5)), ForkStatus::kOk);
  // Closing is what writes the edits, as the reopen below shows. It also ends the reference
  // number, so the file pointer and the resource pointers taken from it must not be used
  // afterwards and are fetched again.
  ASSERT_EQ(ResourceFile::Close(ref), ForkStatus::kOk);
  EXPECT_EQ(ResourceFile::Find(ref), nullptr);

  ASSERT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kRead, ref),
            ForkStatus::kOk);
  file = ResourceFile::Find(ref);
  // Still two: 129 was added and -5 removed, which leaves 128 first and 129 second.
  ASSERT_EQ(file->Count(kSfnt), 2u);
  EXPECT_EQ(file->GetIndexed(kSfnt, 1)->data, std::vector<uint8_t>(grown, grown + 8));
  EXPECT_EQ(file->GetIndexed(kSfnt, 2)->name, "new");
  EXPECT_EQ(file->GetIndexed(kSfnt, 1)->attributes, 0x20);  // the changed mark is not stored
  EXPECT_EQ(file->SetSize(*file->GetIndexed(kSfnt, 1), 1), ForkStatus::kReadOnly);
  EXPECT_EQ(ResourceFile::Close(ref), ForkStatus::kOk);

  kolm::platform::FileTypeCreator info;
  ASSERT_EQ(ReadFileTypeCreator(path, info), ForkStatus::kOk);
  EXPECT_EQ(info.type, KOLM_FOUR_CHAR('F', 'F', 'I', 'L'));
  EXPECT_EQ(kolmtest::ReadFile(path), (std::vector<uint8_t>{7, 7}));
}

TEST(OpenResourceFile, DataForkMapsAreCreatedAndRewrittenWhole) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("New.dfont");
  // The path's name alone decides here, as neither file exists yet: a .dfont keeps its resources
  // in the data fork, a name without an extension in a sidecar.
  EXPECT_EQ(kolm::platform::DefaultForkPlace(path), ForkPlace::kDataFork);
  EXPECT_EQ(kolm::platform::DefaultForkPlace(dir.File("New")), ForkPlace::kSidecar);
  ASSERT_EQ(ResourceFile::CreateEmpty(path, ForkPlace::kDataFork), ForkStatus::kOk);
  EXPECT_EQ(ResourceFile::CreateEmpty(path, ForkPlace::kDataFork), ForkStatus::kExists);
  int16_t ref = 0;
  ASSERT_EQ(ResourceFile::Open(path, ForkPlace::kDataFork, ResourcePermission::kReadWrite, ref),
            ForkStatus::kOk);
  ASSERT_EQ(ResourceFile::Find(ref)->Add(kSfnt, 1, nullptr, {0, 1, 0, 0}), ForkStatus::kOk);
  ASSERT_EQ(ResourceFile::Close(ref), ForkStatus::kOk);
  // The whole map went into the file itself, and no sidecar was made beside it.
  EXPECT_FALSE(std::filesystem::exists(dir.File("._New.dfont")));
  std::vector<uint8_t> bytes = kolmtest::ReadFile(path);
  ResourceMap map;
  ASSERT_EQ(ParseResourceMap(bytes.data(), bytes.size(), map), ForkStatus::kOk);
  ASSERT_EQ(map.resources.size(), 1u);
  EXPECT_EQ(map.resources[0]->data, (std::vector<uint8_t>{0, 1, 0, 0}));
}

TEST(OpenResourceFile, CurrentFileFollowsUseAndClose) {
  kolmtest::ScratchDir dir;
  std::string path = dir.File("f");
  ASSERT_TRUE(kolmtest::WriteFile(path, {}));
  ASSERT_EQ(ResourceFile::CreateEmpty(path, ForkPlace::kSidecar), ForkStatus::kOk);
  int16_t ref = 0;
  ASSERT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kRead, ref),
            ForkStatus::kOk);
  // Read after the open, so the test does not depend on whether opening a file also makes it the
  // current one.
  int16_t before = kolm::platform::CurrentResourceFile();
  EXPECT_EQ(kolm::platform::UseResourceFile(ref), before);
  EXPECT_EQ(kolm::platform::CurrentResourceFile(), ref);
  EXPECT_EQ(kolm::platform::UseResourceFile(12345), ref);  // not open: nothing changes
  EXPECT_EQ(kolm::platform::CurrentResourceFile(), ref);
  ASSERT_EQ(ResourceFile::Close(ref), ForkStatus::kOk);
  // Closing the current file leaves no file current, which is 0.
  EXPECT_EQ(kolm::platform::CurrentResourceFile(), 0);
}

TEST(OpenResourceFile, WriteAccessToAReadOnlyFileIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  kolmtest::ScratchDir dir;
  std::string path = dir.File("locked");
  ASSERT_TRUE(kolmtest::WriteFile(path, {}));
  ASSERT_EQ(ResourceFile::CreateEmpty(path, ForkPlace::kSidecar), ForkStatus::kOk);
  // Only the data file loses its write permission, and only after the empty fork was made. The
  // sidecar that holds the fork stays as it was, so the refusal comes from the data file's own
  // permissions.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  int16_t ref = 0;
  EXPECT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kReadWrite, ref),
            ForkStatus::kPermission);
}

TEST(FontconfigFonts, IDsAreFixedFunctionsOfPathAndFace) {
  // Fixed values: an ID computed in any run on any machine for the same path and face.
  EXPECT_EQ(kolm::platform::InstalledFontID("/a.ttf", 0), 0x56A9A7A7u);
  EXPECT_EQ(kolm::platform::InstalledFontID("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0),
            0x6BB6EABFu);
  // The face index is part of the ID, so two faces of one font file stay apart.
  EXPECT_NE(kolm::platform::InstalledFontID("/a.ttf", 0), kolm::platform::InstalledFontID("/a.ttf", 1));
}

TEST(FontconfigFonts, DejaVuSansHasOnePlainMemberFoundAgainByID) {
  std::vector<kolm::platform::InstalledFont> members;
  ASSERT_TRUE(kolm::platform::PlainMembersOfFamily("DejaVu Sans", members));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(std::filesystem::path(members[0].path).filename(), "DejaVuSans.ttf");
  kolm::platform::InstalledFont found;
  ASSERT_TRUE(kolm::platform::FindInstalledFont(members[0].id, found));
  EXPECT_EQ(found.path, members[0].path);
  // An ID of 0 finds no font, and an unknown family gives false.
  EXPECT_FALSE(kolm::platform::FindInstalledFont(0, found));
  EXPECT_FALSE(kolm::platform::PlainMembersOfFamily("No Such Family Anywhere", members));
}

TEST(FontconfigFonts, OnlyFilesDirectlyInAFontFolderCount) {
  std::vector<std::string> folders = kolm::platform::FontFolders();
  ASSERT_FALSE(folders.empty());
  kolmtest::ScratchDir dir;
  // None of the three files is created, so the answer rests on the path's parent folder: it must
  // be a font folder itself, and one level further down does not count.
  EXPECT_FALSE(kolm::platform::IsDirectlyInFontFolder(dir.File("x.ttf")));
  EXPECT_TRUE(kolm::platform::IsDirectlyInFontFolder(folders[0] + "/x.ttf"));
  EXPECT_FALSE(kolm::platform::IsDirectlyInFontFolder(folders[0] + "/sub/x.ttf"));
}

}  // namespace

namespace {

// A sidecar rewritten by someone else while its fork is open is not written over.
TEST(ResourceFiles, SidecarChangedSinceTheOpenIsNotReplaced) {
  kolmtest::ScratchDir dir;
  const std::string path = dir.File("suitcase");
  ASSERT_EQ(ResourceFile::CreateEmpty(path, ForkPlace::kSidecar), ForkStatus::kOk);
  int16_t refNum = 0;
  ASSERT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kReadWrite, refNum),
            ForkStatus::kOk);
  ASSERT_EQ(ResourceFile::Find(refNum)->Add(kSfnt, 128, nullptr, {1, 2, 3}), ForkStatus::kOk);
  // Plays the other writer: it rewrites the sidecar while the open file still holds an unsaved
  // resource.
  ASSERT_EQ(WriteFileTypeCreator(path, {kFond, kSfnt}), ForkStatus::kOk);
  const std::vector<uint8_t> theirs = kolmtest::ReadFile(SidecarPath(path));
  // Any status but kOk will do here; what matters is the next check, that the other writer's bytes
  // are still there.
  EXPECT_NE(ResourceFile::Close(refNum, true), ForkStatus::kOk);
  EXPECT_EQ(kolmtest::ReadFile(SidecarPath(path)), theirs);
}

// A fork opened locked: a second writer, in any process, is refused; the save replaces the file
// read (through a link: its target, the link kept); a path swapped for a link to another file
// since the open is refused and nothing is written.
TEST(ResourceFiles, LockedForkRefusesASecondWriterAndAFileChangedSinceTheOpen) {
  for (bool swapped : {false, true}) {
    kolmtest::ScratchDir dir;
    const std::string path = dir.File("suitcase.dfont"), other = dir.File("other.dfont");
    ASSERT_TRUE(kolmtest::WriteFile(path, SampleFork()));
    ASSERT_TRUE(kolmtest::WriteFile(other, SampleFork()));
    // The target is relative, so it is looked up in the link's own folder, by name. Once
    // suitcase.dfont is swapped below, the same link leads on to other.dfont.
    ASSERT_EQ(symlink("suitcase.dfont", dir.File("link.dfont").c_str()), 0);
    int16_t refNum = 0, second = 0;
    ASSERT_EQ(ResourceFile::Open(dir.File("link.dfont"), ForkPlace::kDataFork,
                                 ResourcePermission::kReadWriteLocked, refNum),
              ForkStatus::kOk);
    SafeStatus status;
    // The fork was opened through the link and is tried again here by its real path, so the lock
    // holds for the file and not for the name used to reach it.
    EXPECT_EQ(OpenBoundFile(path, true, status), -1);
    EXPECT_EQ(status, SafeStatus::kBusy);
    // A different file can still be locked at the same time; one lock does not block the rest.
    EXPECT_EQ(ResourceFile::Open(other, ForkPlace::kDataFork, ResourcePermission::kReadWriteLocked,
                                 second),
              ForkStatus::kOk);
    ResourceFile::Close(second, false);
    ASSERT_EQ(ResourceFile::Find(refNum)->Add(kSfnt, 7, nullptr, {7}), ForkStatus::kOk);
    if (swapped) {
      // The file that was read lives on as moved.dfont, and its old name now leads to other.dfont.
      // A save that only followed the name would write over the wrong file.
      ASSERT_EQ(rename(path.c_str(), dir.File("moved.dfont").c_str()), 0);
      ASSERT_EQ(symlink("other.dfont", path.c_str()), 0);
    }
    EXPECT_EQ(ResourceFile::Close(refNum, true),
              swapped ? ForkStatus::kChanged : ForkStatus::kOk);
    EXPECT_EQ(kolmtest::ReadFile(other), SampleFork());
    std::vector<uint8_t> bytes = kolmtest::ReadFile(swapped ? dir.File("moved.dfont") : path);
    ResourceMap map;
    ASSERT_EQ(ParseResourceMap(bytes.data(), bytes.size(), map), ForkStatus::kOk);
    // The sample has 3 resources. The save adds the one with ID 7 and makes 4; the refused save
    // leaves the moved file at 3.
    EXPECT_EQ(map.resources.size(), swapped ? 3u : 4u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.dfont")));
    // The lock ended with the close.
    int next = OpenBoundFile(path, true, status);
    EXPECT_GE(next, 0);
    CloseBoundFile(next);
  }
}

}  // namespace
