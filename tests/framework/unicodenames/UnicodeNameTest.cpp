// Tests of Unicode character names (by rule and from a small UnicodeData.txt fixture, through the
// caches) and of the bidirectional-tag conversions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "GlyphoraUnicodeNameInternal.h"
#include "KolmPROP.h"
#include "KolmUnicodeName.h"
#include "PlatformPaths.h"
#include "TestSupport.h"

namespace {

// Checks that a scalar's name comes from a rule, from UnicodeData.txt or from the two cache files
// built out of it, and that bidirectional tags and classes convert both ways. The fixture directs
// the framework to its own data and cache folders; a test calls InstallData when it needs the
// database, then asks for names through Name or directly with a recording block. Loaded databases
// stay in memory between calls, so tests unload them whenever the next lookup has to go back to
// the files.
constexpr size_t kPropertyCacheSize = 0x880000;
const char kNameCache[] = "org.kolm.KolmCharNameDatabase";
const char kPropertyCache[] = "org.kolm.KolmCharPropertyDatabase";

// Points the framework at a data folder (with or without the fixture) and a scratch cache.
class UnicodeNames : public ::testing::Test {
 protected:
  // Unloading here keeps databases loaded by an earlier test from answering for this test's
  // folders.
  void SetUp() override {
    kolm::platform::SetCacheFolder(cache_.path());
    kolm::platform::SetResourceFolder(data_.path());
    kolm::unicodenames::UnloadUnicodeDatabases();
  }
  void TearDown() override {
    kolm::unicodenames::UnloadUnicodeDatabases();
    kolm::platform::SetResourceFolder("");
    kolm::platform::SetCacheFolder("");
  }
  // Call at most once per test: copy_file throws when the target already exists.
  void InstallData() {
    std::filesystem::copy_file(kolmtest::DataPath("unicode/UnicodeData.txt"),
                               data_.File("UnicodeData.txt"));
  }
  // Returns an empty string on failure, so the "junk" placed in the buffer never passes for a
  // name; code receives the block's result.
  std::string Name(uint32_t scalar, int32_t& code) {
    USNBlock usn;
    ClearUSN(&usn);
    char name[256] = "junk";
    KolmGetUnicodeScalarName(scalar, name, &usn);
    code = usn.code;
    return code == 0 ? name : "";
  }
  // For scalars that must have a name: any error code fails the test, with the scalar printed in
  // hex.
  std::string Name(uint32_t scalar) {
    int32_t code = 0;
    std::string name = Name(scalar, code);
    EXPECT_EQ(code, 0) << std::hex << scalar;
    return name;
  }
  // GoogleTest builds a new fixture object for each test, so both folders belong to one test
  // alone.
  kolmtest::ScratchDir data_, cache_;
};

struct NameCase {
  uint32_t scalar;
  const char* name;
};

// Names that need no database.
const NameCase kRuleNames[] = {
    {0xAC00, "HANGUL SYLLABLE GA"},
    {0xAC01, "HANGUL SYLLABLE GAG"},
    {0xD7A3, "HANGUL SYLLABLE HIH"},
    {0xC544, "HANGUL SYLLABLE A"},
    {0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},
    {0x3400, "CJK UNIFIED IDEOGRAPH-3400"},
    {0x20000, "CJK UNIFIED IDEOGRAPH-20000"},
    {0xE000, "<Private Use Character U+E000>"},
    {0xF8FF, "<Private Use Character U+F8FF>"},
};

// Hangul names are computed from the offset to 0xAC00. For 0xC544 that is 6468 = 11 * 588, which
// selects the silent initial, vowel A and no final, hence plain "A"; 0xAC01 has offset 1 and gains
// the final G.
TEST_F(UnicodeNames, RuleNamesNeedNoData) {
  for (const NameCase& c : kRuleNames) EXPECT_EQ(Name(c.scalar), c.name) << std::hex << c.scalar;
}

TEST_F(UnicodeNames, WithoutDataOtherScalarsFail) {
  int32_t code = 0;
  Name(0x41, code);
  EXPECT_EQ(code, -173);
  // Unlike 0xE000, this private-use scalar is not named by rule, so it fails without data.
  Name(0xF0000, code);
  EXPECT_EQ(code, -173);
  // The range error -84 wins over the missing-data error -173: 0x110000 is one past the last
  // scalar.
  Name(0x110000, code);
  EXPECT_EQ(code, -84);
  kolm::platform::SetResourceFolder(data_.File("missing"));
  Name(0x41, code);
  EXPECT_EQ(code, -173);
}

TEST_F(UnicodeNames, NamesFromTheData) {
  InstallData();
  const NameCase cases[] = {
      {0x41, "LATIN CAPITAL LETTER A"},
      {0x09, "<control>"},
      {0x20, "SPACE"},
      {0x1F600, "GRINNING FACE"},
      // Inside First/Last ranges of the data beyond the ranges named by rule.
      {0x4DBF, "CJK UNIFIED IDEOGRAPH-4DBF"},
      {0x2A6DD, "CJK UNIFIED IDEOGRAPH-2A6DD"},
      {0x2A6DF, "CJK UNIFIED IDEOGRAPH-2A6DF"},
      // Other range markers are no names.
      {0x9FA6, "<Unassigned U+9FA6>"},
      {0xD800, "<Unassigned U+D800>"},
      {0x0042, "<Unassigned U+0042>"},
      {0x1D000, "<Unassigned U+1D000>"},
      {0xF0000, "<Private Use Character U+0F0000>"},
      {0x10FFFD, "<Private Use Character U+10FFFD>"},
  };
  for (const NameCase& c : cases) EXPECT_EQ(Name(c.scalar), c.name) << std::hex << c.scalar;
  // Installing the data must not change the names given by rule.
  for (const NameCase& c : kRuleNames) EXPECT_EQ(Name(c.scalar), c.name) << std::hex << c.scalar;
  int32_t code = 0;
  Name(0x110000, code);
  EXPECT_EQ(code, -84);
  Name(0xFFFFFFFF, code);
  EXPECT_EQ(code, -84);
}

TEST_F(UnicodeNames, AnOverlongNameIsCutToTheBuffer) {
  InstallData();
  // The 255 characters and the terminator fill the 256-byte buffer in Name. Cutting is no error,
  // since this overload also expects code 0.
  std::string name = Name(0x1FFF0);
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name.substr(0, 10), "LONG NAME ");
}

TEST_F(UnicodeNames, CachesAreWrittenAndUsed) {
  InstallData();
  kolmtest::RecordingUSN usn;
  char name[256];
  KolmGetUnicodeScalarName(0x41, name, &usn);
  ASSERT_EQ(usn.usn.code, 0);
  // These two messages mark a parse of the data; later checks use their presence or absence to
  // tell a rebuild from a cache read.
  ASSERT_EQ(usn.progress.size(), 2u);
  EXPECT_EQ(usn.progress[0], "Loading and caching the Unicode database...");
  EXPECT_EQ(usn.progress[1], "done!");

  std::vector<uint8_t> properties = kolmtest::ReadFile(cache_.File(kPropertyCache));
  ASSERT_EQ(properties.size(), kPropertyCacheSize);
  // Reads a big-endian 16-bit value from a scalar's 8-byte record; 0x110000 records make the
  // 0x880000 bytes of the file. For 0x41 the record starts at 0x208, so offset 2 reads bytes 0x20A
  // and 0x20B, 'L' and 'u'.
  auto record = [&](uint32_t s, size_t at) {
    return (properties[s * 8 + at] << 8) | properties[s * 8 + at + 1];
  };
  EXPECT_EQ(record(0x41, 0), 0);       // L
  EXPECT_EQ(record(0x41, 2), 0x4C75);  // "Lu"
  EXPECT_EQ(record(0x627, 0), 2);      // AL
  EXPECT_EQ(record(0x20, 0), 10);      // WS
  EXPECT_EQ(record(0x1FFF0, 0), 11);   // an unknown tag
  std::vector<uint8_t> names = kolmtest::ReadFile(cache_.File(kNameCache));
  ASSERT_FALSE(names.empty());
  // The name cache opens with an empty string, so offset 0 is never a real name.
  EXPECT_EQ(names[0], 0);

  // A second process reads the caches without parsing.
  kolm::unicodenames::UnloadUnicodeDatabases();
  kolmtest::RecordingUSN again;
  KolmGetUnicodeScalarName(0x627, name, &again);
  EXPECT_EQ(again.usn.code, 0);
  EXPECT_STREQ(name, "ARABIC LETTER ALEF");
  EXPECT_TRUE(again.progress.empty());
}

TEST_F(UnicodeNames, ADamagedCacheIsRebuilt) {
  InstallData();
  struct Damage {
    const char* file;
    std::vector<uint8_t> bytes;
  };
  // The right length lets this cache pass a size check, so only the bad offset can give it away.
  std::vector<uint8_t> badOffsets(kPropertyCacheSize, 0);
  badOffsets[0x41 * 8 + 4] = 0x7F;  // a name offset far beyond the name cache
  const Damage damages[] = {
      {kPropertyCache, std::vector<uint8_t>(100, 0)},  // newer than the data, wrong length
      {kPropertyCache, badOffsets},
      {kNameCache, std::vector<uint8_t>(100, 'x')},  // no leading empty name
  };
  for (const Damage& d : damages) {
    kolm::unicodenames::UnloadUnicodeDatabases();
    // Makes sure good caches exist before one of them is overwritten; in the first round this call
    // builds them.
    EXPECT_EQ(Name(0x41), "LATIN CAPITAL LETTER A");
    ASSERT_TRUE(kolmtest::WriteFile(cache_.File(d.file), d.bytes));
    // Without this, the lookup would be answered from memory and never meet the damaged file.
    kolm::unicodenames::UnloadUnicodeDatabases();
    kolmtest::RecordingUSN usn;
    char name[256];
    KolmGetUnicodeScalarName(0x41, name, &usn);
    EXPECT_EQ(usn.usn.code, 0) << d.file;
    EXPECT_STREQ(name, "LATIN CAPITAL LETTER A");
    // Two messages prove that the caches were rebuilt, not merely that the name came out right.
    EXPECT_EQ(usn.progress.size(), 2u) << d.file;
    EXPECT_EQ(kolmtest::ReadFile(cache_.File(kPropertyCache)).size(), kPropertyCacheSize);
  }
}

TEST_F(UnicodeNames, AnErrorInTheBlockStopsTheCall) {
  USNBlock usn;
  ClearUSN(&usn);
  usn.code = -5;
  char name[256] = "untouched";
  // 0xAC00 is named by rule and needs no data, so only the error already in the block can stop
  // this call.
  KolmGetUnicodeScalarName(0xAC00, name, &usn);
  EXPECT_EQ(usn.code, -5);
  EXPECT_STREQ(name, "untouched");
}

TEST(BidiTags, TagsAndClasses) {
  const struct {
    const char* tag;
    uint16_t cls;
  } cases[] = {{"L", 0},   {"R", 1},  {"AL", 2}, {"EN", 3}, {"ES", 4}, {"ET", 5},
               {"AN", 6},  {"CS", 7}, {"B", 8},  {"S", 9},  {"WS", 10}, {"ws", 10},
               {"oN", 11}, {"XX", 11}, {"", 11}, {"LRE", 11}, {"W", 11}};
  // Each tag goes through both the C string and the UTF-16 entry point. Case is ignored, but the
  // whole tag must match: "W" gives 11, not the 10 of "WS".
  for (const auto& c : cases) {
    EXPECT_EQ(KolmPropUnicodeTagToDirectionality(c.tag), c.cls) << c.tag;
    std::u16string wide(c.tag, c.tag + std::strlen(c.tag));
    // text only points into wide, which must therefore outlive the call.
    KolmTessalyString text{reinterpret_cast<const uint16_t*>(wide.data()), uint32_t(wide.size())};
    EXPECT_EQ(KolmPropTessalyUnicodeTagToDirectionality(&text), c.cls) << c.tag;
  }
  EXPECT_EQ(KolmPropUnicodeTagToDirectionality(nullptr), 11);
  // A character outside ASCII never matches, even one that folds to a tag's letter elsewhere.
  std::u16string accented = u"\u0130";
  KolmTessalyString text{reinterpret_cast<const uint16_t*>(accented.data()), 1};
  EXPECT_EQ(KolmPropTessalyUnicodeTagToDirectionality(&text), 11);

  // The five-bit class of a property word; the reserved classes 19 to 31 read as ON.
  const char* expected[32] = {"L",   "R",   "AL",  "EN",  "ES",  "ET",  "AN", "CS", "B",  "S", "WS",
                              "ON",  "LRE", "LRO", "RLE", "RLO", "PDF", "NSM", "BN"};
  // The initializer covers classes 0 to 18; the remaining pointers are null until this loop fills
  // them.
  for (uint16_t c = 19; c < 32; ++c) expected[c] = "ON";
  for (uint16_t c = 0; c < 32; ++c) {
    EXPECT_STREQ(KolmPropDirectionalityClassToUnicodeTag(c), expected[c]);
    // 0x1260 has its low five bits clear, so the class survives: for 17 the word is 0x1271, and
    // 0x1271 & 0x1F is 17.
    EXPECT_STREQ(KolmPropDirectionalityClassToUnicodeTag(uint16_t(0x1260 | c)), expected[c]);
  }
  // The Unicode data's reading knows only the first twelve tags.
  EXPECT_EQ(KolmPropUnicodeTagToDirectionality(KolmPropDirectionalityClassToUnicodeTag(17)), 11);
}

}  // namespace
