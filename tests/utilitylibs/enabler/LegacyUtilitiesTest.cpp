// The legacy enabler utilities: the stand-ins for the event, mouse and dialog services, short
// strings, name lookup, the string pile and log messages from the program's string lists, and
// the resource files and the 'mort'/'prop' resource writer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kolm.h"
#include "MorphCompilerFixture.h"
#include "PlatformStrings.h"
#include "ResourceFork.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

namespace platform = kolm::platform;
using Bytes = std::vector<uint8_t>;


// Builds the file record the utilities take. snprintf cuts a path longer than the record's buffer
// and still ends it with a zero byte.
KolmFSSpec Spec(const std::string& path) {
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  return spec;
}

// Byte 0 holds the length and the characters follow from byte 1, so the text is taken by length
// and needs no terminator.
std::string Str(const KolmStr255 s) {
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// The length must fit one byte: a text of 256 characters would store 0 while the copy still wrote
// all 256. No terminating zero is written.
void SetStr(KolmStr255 s, const std::string& text) {
  s[0] = uint8_t(text.size());
  std::memcpy(s + 1, text.data(), text.size());
}

// The calls must return at once with "no" or an error code. A WaitForMouseClick that really waited
// would hang the test here.
TEST(LegacyUtilities, ServicesWithoutACounterpartAnswerAsNotAvailable) {
  USNBlock usn;
  ClearUSN(&usn);
  KolmEventRecord commandPeriod{};
  commandPeriod.message = '.';
  commandPeriod.modifiers = 0x0100;
  EXPECT_EQ(AbortRequested(&usn), 0);
  EXPECT_EQ(IsCommandPeriod(&commandPeriod, &usn), 0);
  // AbortCheck is tried with a clear code and with a cancel code already set: it must neither
  // raise a cancel of its own nor wipe out one the caller holds.
  AbortCheck(&usn);
  EXPECT_EQ(usn.code, 0);
  usn.code = kEMFErrUserCancelled;
  AbortCheck(&usn);
  EXPECT_EQ(usn.code, kEMFErrUserCancelled);
  EXPECT_EQ(IsTrapAvailable(0xA9ED), 0);
  WaitForMouseClick();
  KolmFSSpec chosen{};
  // The answer is -50 with or without a record to fill, and the record's path stays empty, so a
  // caller can't mistake it for a chosen file.
  EXPECT_EQ(SmartPutFile(128, 1, nullptr, kolm::tag::rsrc, &chosen), -50);
  EXPECT_EQ(SmartPutFile(128, 1, nullptr, kolm::tag::rsrc, nullptr), -50);
  EXPECT_EQ(chosen.path[0], '\0');
}

TEST(LegacyUtilities, CatStr255KeepsAtMost255Characters) {
  KolmStr255 first, second;
  // 200 characters leave room for 55 more, so of the 100 appended the 50 b's and 5 c's arrive and
  // 45 c's are cut off.
  SetStr(first, std::string(200, 'a'));
  SetStr(second, std::string(50, 'b') + std::string(50, 'c'));
  CatStr255(first, second, nullptr);
  EXPECT_EQ(Str(first), std::string(200, 'a') + std::string(50, 'b') + std::string(5, 'c'));
  SetStr(first, "ab");
  SetStr(second, "cd");
  CatStr255(first, second, nullptr);
  EXPECT_EQ(Str(first), "abcd");
}

TEST(LegacyUtilities, PSNameToVirtualFindsTheFirstEqualName) {
  // "alpha", "b\x90ta" (e with circumflex in the legacy Roman encoding), "gamma", "beta".
  kolmtest::BigEndian list;
  // A 16-bit count of 4, then each string as a length byte and its characters.
  list.U16(4).U8(5).Bytes("alpha").U8(4).Bytes("b\x90ta").U8(5).Bytes("gamma").U8(4).Bytes("beta");
  const Bytes bytes = list;
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = KmemNewHandle(uint32_t(bytes.size()), &usn);
  std::copy(bytes.begin(), bytes.end(), *h);
  // The index counts from 0. "beta" answers 1 and not 3, because an accented e compares equal to a
  // plain one and the earlier string wins. Case does count, and a mere beginning such as "alph" is
  // no match.
  struct Case {
    const char* name;
    int32_t index;
  } cases[] = {{"alpha", 0}, {"beta", 1}, {"b\x8Fta", 1}, {"gamma", 2},
               {"Gamma", -1}, {"delta", -1}, {"alph", -1}};
  for (const Case& c : cases) {
    KolmStr255 name;
    SetStr(name, c.name);
    EXPECT_EQ(PSNameToVirtual(name, h, &usn), c.index) << c.name;
  }
  // A list whose count claims more strings than it holds ends the search.
  KmemSetHandleSize(h, 8, &usn);
  // The 8 bytes kept are the count, still 4, and "alpha" with its length byte. The search for
  // "gamma" must stop at the handle's end rather than trust the count.
  KolmStr255 name;
  SetStr(name, "gamma");
  EXPECT_EQ(PSNameToVirtual(name, h, &usn), -1);
  KmemDisposeHandle(h, &usn);
  EXPECT_EQ(usn.code, 0);
}

// With their terminating zeros the two strings take 4 and 6 bytes, exactly the 10 bytes of the
// pile in the test below.
const char* const kPile[] = {"one", "three"};
const char* const kLog[] = {"Started", "Done", "Working on ", "", "", "", "", "", "", "", "",
                            "", "", "", "Summary"};

TEST(LegacyUtilities, StringPileFromTheProgramsList) {
  platform::RegisterMessageList({kolm::tag::STR_, 132, 2, kPile});
  char pile[10];
  uint32_t used = 0;
  USNBlock usn;
  ClearUSN(&usn);
  // String numbers count from 1. The answer points at the copy inside the pile, and the used
  // length moves from 0 to 4 and then to 10.
  EXPECT_EQ(AddStringToPile(pile, sizeof pile, &used, 1, &usn), pile);
  EXPECT_EQ(AddStringToPile(pile, sizeof pile, &used, 2, &usn), pile + 4);
  EXPECT_EQ(used, 10u);
  EXPECT_EQ(std::string(pile, 10), std::string("one\0three\0", 10));
  EXPECT_EQ(usn.code, 0);
  // Full: nothing written past the pile.
  EXPECT_EQ(AddStringToPile(pile, sizeof pile, &used, 1, &usn), nullptr);
  EXPECT_EQ(usn.code, kEMFErrFile);
  EXPECT_EQ(used, 10u);
  ClearUSN(&usn);
  // The pile is still full here, yet the code names the missing string: a number past the list is
  // reported ahead of the lack of room.
  EXPECT_EQ(AddStringToPile(pile, sizeof pile, &used, 3, &usn), nullptr);
  EXPECT_EQ(usn.code, kEMFErrMissingResource);
}

TEST(LegacyUtilities, LogMessagesFromTheProgramsList) {
  kolmtest::RecordingUSN usn;
  KolmStr255 text;
  SetStr(text, "font.ttf");
  // With an empty list registered, message 3 has no text, so nothing is delivered.
  platform::RegisterMessageList({kolm::tag::STR_, 131, 0, nullptr});
  LogMessage(3, text, &usn);
  EXPECT_TRUE(usn.errors.empty());

  platform::RegisterMessageList({kolm::tag::STR_, 131, 15, kLog});
  LogMessage(3, text, &usn);
  LogMessage(1, nullptr, &usn);
  LogMessage(15, nullptr, &usn);
  // The parts are joined before comparing, so the test doesn't depend on how a message is split
  // into deliveries. Message 3 is indented by two blanks and takes the given text at its end;
  // message 15 is followed by an empty line.
  std::string all;
  for (const std::string& part : usn.errors) all += part;
  EXPECT_EQ(all, "  Working on font.ttf\nStarted\nSummary\n\n");
  EXPECT_EQ(usn.usn.code, 0);
}

TEST(LegacyUtilities, CreateOpenResFileMakesAMissingFileAResourceFile) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("new.rsrc");
  const KolmFSSpec spec = Spec(path);
  USNBlock usn;
  ClearUSN(&usn);
  // CreateOpenResFile makes the new file the current one, so the earlier one is remembered here
  // and put back after the close.
  const int16_t before = platform::CurrentResourceFile();
  const int16_t ref = CreateOpenResFile(&spec, &usn);
  ASSERT_NE(ref, 0);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(platform::CurrentResourceFile(), ref);
  EXPECT_EQ(platform::ResourceFile::Close(ref), platform::ForkStatus::kOk);
  platform::UseResourceFile(before);
  platform::FileTypeCreator info;
  ASSERT_EQ(platform::ReadFileTypeCreator(path, info), platform::ForkStatus::kOk);
  EXPECT_EQ(info.type, kolm::tag::rsrc);
  EXPECT_EQ(info.creator, kolm::tag::Kred);

  // The parent folder doesn't exist, so the file can't be created: the answer is reference 0, with
  // the code set.
  const KolmFSSpec nowhere = Spec(folder.File("missing/dir/x.rsrc"));
  EXPECT_EQ(CreateOpenResFile(&nowhere, &usn), 0);
  EXPECT_EQ(usn.code, kEMFErrFile);
}

TEST(LegacyUtilities, WriteItl5TablesStoresMortAndPropAsNamedResources) {
  // The two tables differ in their second byte, so a swap of the resources would show.
  const Bytes mort = {0, 1, 0, 0, 0, 0, 0, 0};
  const Bytes prop = {0, 2, 0, 0, 0, 0, 0, 0};
  const Bytes fontBytes = kolmtest::BuildSfnt(morxfixture::Tables(
      {{kolmtest::Tag("mort"), mort}, {kolmtest::Tag("prop"), prop}}));
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("copy.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(path, fontBytes));
  const KolmFSSpec spec = Spec(path);
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle font = KolmNewFontFromFile(&spec, 1, &usn);
  ASSERT_NE(font, nullptr);
  const int16_t before = platform::CurrentResourceFile();
  WriteItl5Tables(font, &spec, 128, &usn);
  WriteItl5Tables(font, &spec, 128, &usn);  // again: the resources are replaced
  KolmDisposeFont(font, 0, &usn);
  ASSERT_EQ(usn.code, 0);
  EXPECT_EQ(platform::CurrentResourceFile(), before);
  // The font file itself must stay byte for byte the same; the resources are read from the sidecar
  // below.
  EXPECT_EQ(kolmtest::ReadFile(path), fontBytes);

  int16_t ref = 0;
  ASSERT_EQ(platform::ResourceFile::Open(path, platform::ForkPlace::kSidecar,
                                         platform::ResourcePermission::kRead, ref),
            platform::ForkStatus::kOk);
  platform::ResourceFile* file = platform::ResourceFile::Find(ref);
  // One 'mort' after two writes shows that the second call replaced the resource instead of adding
  // another.
  EXPECT_EQ(file->Count(kolm::tag::mort), 1u);
  const platform::Resource* m = file->Get(kolm::tag::mort, 128);
  const platform::Resource* p = file->Get(kolm::tag::prop, 128);
  ASSERT_TRUE(m && p);
  EXPECT_EQ(m->name, "Mort");
  EXPECT_EQ(m->data, mort);
  EXPECT_EQ(p->name, "Prop");
  EXPECT_EQ(p->data, prop);
  platform::ResourceFile::Close(ref, false);
}

}  // namespace
