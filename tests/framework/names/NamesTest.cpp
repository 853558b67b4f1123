// 'name' maintenance: empty records, the PostScript-name rules, synthesized names from a family
// resource or from the font's data, packing of the string storage, and name-code bookkeeping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolmReader.h"
#include "ResourceFork.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;

using Name = kolmtest::NameRecord;
using kolmtest::NameTable;
using kolmtest::UTF16;

// A writable font over a private copy of its bytes.
class Font {
 public:
  // gtest's ASSERT macros can't be used in a constructor, so a failed open is recorded by EXPECT
  // and the object still exists. That is why the destructor tests the handle before disposing of
  // it.
  explicit Font(const std::vector<uint8_t>& nameTable) {
    bytes_ = kolmtest::BuildSfnt({{kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
                                  {kolmtest::Tag("maxp"), kolmtest::MaxpTable(3)},
                                  {kolmtest::Tag("name"), nameTable}});
    USNBlock usn;
    ClearUSN(&usn);
    font_ = KolmNewFontFromPtr(bytes_.data(), 0, uint32_t(bytes_.size()), &usn);
    EXPECT_EQ(usn.code, 0);
  }
  // The destructor body runs before the members are destroyed, so the font is disposed of while
  // the bytes it was opened over still exist.
  ~Font() {
    USNBlock usn;
    ClearUSN(&usn);
    if (font_) KolmDisposeFont(font_, 0, &usn);
  }
  KmemHandle get() const { return font_; }
  // The conversion lets a Font be passed straight to the Kolm functions. The handle still belongs
  // to the Font and must not be used after it is gone.
  operator KmemHandle() const { return font_; }

  // The first call passes no buffer and gives only the table's length; the second fills a vector
  // of that size.
  std::vector<uint8_t> NameBytes() const {
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t length = KolmFindFontTable(font_, kolmtest::Tag("name"), nullptr, nullptr, &usn);
    std::vector<uint8_t> out(length);
    KolmFindFontTable(font_, kolmtest::Tag("name"), out.data(), nullptr, &usn);
    return out;
  }

  // Every record as (platform, encoding, language, nameID, string), in table order.
  std::vector<Name> Names() const {
    USNBlock usn;
    ClearUSN(&usn);
    std::vector<Name> out;
    uint32_t count = KolmCountFontNames(font_, &usn);
    // Font name indexes start at 1, so the loop runs up to and including the count. Each record is
    // asked for twice, first for its codes and length, then for its bytes.
    for (uint32_t i = 1; i <= count; ++i) {
      uint32_t code, p, s, l;
      uint32_t length = KolmGetFontName(font_, i, &code, &p, &s, &l, nullptr, &usn);
      std::string bytes(length, '\0');
      KolmGetFontName(font_, i, nullptr, nullptr, nullptr, nullptr, bytes.data(), &usn);
      // The Kolm codes lie one above the values stored in the table, so platform 3 arrives as 4
      // and name ID 6 as 7. Taking one off lets the tests compare with the records they passed to
      // NameTable.
      out.push_back({uint16_t(p - 1), uint16_t(s - 1), uint16_t(l - 1), uint16_t(code - 1), bytes});
    }
    EXPECT_EQ(usn.code, 0);
    return out;
  }

  // Table order is kept, so the tests can index the result by ascending platform.
  std::vector<Name> PostScriptNames() const {
    std::vector<Name> out;
    for (const Name& n : Names())
      if (n.nameID == 6) out.push_back(n);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  KmemHandle font_ = nullptr;
};

// Returns the call's changed flag and expects no error. The defaults serve the tests that install
// no family resource.
uint8_t Check(const Font& font, int32_t familyID = -1, int32_t style = 0) {
  USNBlock usn;
  ClearUSN(&usn);
  uint8_t changed = KolmCheckNameTable(font, familyID, style, &usn);
  EXPECT_EQ(usn.code, 0);
  return changed;
}

// A family name and no PostScript name: alone in a table, it makes the check supply the missing
// name.
const Name kFamily{1, 0, 0, 1, "My Font"};

// One canonical PostScript name, in the Macintosh Roman English record and in one record of every
// other platform the font had: Windows and web readers need the Microsoft one.
TEST(CheckNameTable, OneCanonicalPostScriptNameOnEveryPlatform) {
  // The Macintosh text wins over the differing Microsoft "MyFont-Bold", and its space and slash
  // both become hyphens. The language 0x407 record goes, which leaves three of the five records.
  Font font(NameTable({kFamily,
                       {1, 0, 0, 6, "My Font/Bold"},
                       {3, 1, 0x407, 6, UTF16("MyFont-Bold")},
                       {3, 1, 0x409, 6, UTF16("MyFont-Bold")},
                       {0, 3, 0, 6, UTF16("My Font Bold")}}));
  EXPECT_EQ(Check(font), 1);
  const std::vector<Name> ps = font.PostScriptNames();
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(ps[0].platform, 0);
  EXPECT_EQ(ps[0].bytes, UTF16("My-Font-Bold"));
  EXPECT_EQ(ps[1].platform, 1);
  EXPECT_EQ(ps[1].language, 0);
  EXPECT_EQ(ps[1].bytes, "My-Font-Bold");
  EXPECT_EQ(ps[2].platform, 3);
  EXPECT_EQ(ps[2].language, 0x409);
  EXPECT_EQ(ps[2].bytes, UTF16("My-Font-Bold"));
  // Already in that form: nothing changes.
  EXPECT_EQ(Check(font), 0);
}

TEST(CheckNameTable, OnlyMicrosoftNameGainsAMacintoshOne) {
  Font font(NameTable({kFamily, {3, 1, 0x409, 6, UTF16("My Font")}}));
  EXPECT_EQ(Check(font), 1);
  const std::vector<Name> ps = font.PostScriptNames();
  ASSERT_EQ(ps.size(), 2u);
  EXPECT_EQ(ps[0].platform, 1);
  EXPECT_EQ(ps[0].bytes, "My-Font");
  EXPECT_EQ(ps[1].platform, 3);
  EXPECT_EQ(ps[1].bytes, UTF16("My-Font"));
}

// The only PostScript name is Macintosh but in language 11. Its text must end up under language 0,
// with no second record left behind.
TEST(CheckNameTable, EightBitPostScriptNameIsCopied) {
  Font font(NameTable({kFamily, {1, 0, 11, 6, "Plain"}}));
  EXPECT_EQ(Check(font), 1);
  std::vector<Name> ps = font.PostScriptNames();
  ASSERT_EQ(ps.size(), 1u);
  EXPECT_EQ(ps[0].language, 0);
  EXPECT_EQ(ps[0].bytes, "Plain");
}

// Gives an empty string unless exactly one PostScript name results, so callers see a missing or
// doubled name as a failed comparison.
std::string SynthesizedName(const std::vector<Name>& names) {
  Font font(NameTable(names));
  EXPECT_EQ(Check(font), 1);
  std::vector<Name> ps = font.PostScriptNames();
  return ps.size() == 1 ? ps[0].bytes : std::string();
}

TEST(CheckNameTable, SynthesizedNameIsStableAndFollowsTheData) {
  std::string first = SynthesizedName({kFamily});
  // The 20 characters are the 12 of the prefix and 8 that depend on the font. Those come from the
  // sixteen consecutive ASCII characters '0' to '?', so ':' or '<' may appear where hexadecimal
  // would have letters.
  ASSERT_EQ(first.size(), 20u);
  EXPECT_EQ(first.substr(0, 12), "SynthPSName-");
  for (char c : first.substr(12)) EXPECT_TRUE(c >= '0' && c <= '?') << first;
  EXPECT_EQ(SynthesizedName({kFamily}), first);
  EXPECT_NE(SynthesizedName({{1, 0, 0, 1, "Other Font"}}), first);
}

TEST(CheckNameTable, RemovesEmptyRecords) {
  Font font(NameTable({kFamily, {1, 0, 0, 2, ""}, {1, 0, 0, 6, "Fine"}}));
  EXPECT_EQ(Check(font), 1);
  std::vector<Name> names = font.Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].bytes, "Fine");
}

TEST(CheckNameTable, PackedTableIsLeftAlone) {
  Font font(NameTable({kFamily, {1, 0, 0, 6, "Fine"}}));
  std::vector<uint8_t> before = font.NameBytes();
  EXPECT_EQ(Check(font), 0);
  EXPECT_EQ(font.NameBytes(), before);
}

TEST(CheckNameTable, SharedStringsAndSlackArePacked) {
  const std::vector<Name> names = {{1, 0, 0, 1, "Fine"}, {1, 0, 0, 4, "Fine"}, {1, 0, 0, 6, "Fine"}};
  // The first case has records sharing one string, the second has 7 bytes of slack. Both must give
  // the same packed table, where the storage holds three separate copies of the four-byte "Fine",
  // 12 bytes in all.
  for (auto [share, slack] : {std::pair{true, size_t(0)}, std::pair{false, size_t(7)}}) {
    Font font(NameTable(names, share, slack));
    EXPECT_EQ(Check(font), 1);
    std::vector<uint8_t> table = font.NameBytes();
    EXPECT_EQ(table.size(), 14u + 12u * 3u + 12u);
    kolm::ByteView view(table.data(), table.size());
    uint16_t storage = 0;
    ASSERT_TRUE(view.U16(4, storage));
    EXPECT_EQ(storage, 14 + 12 * 3);
    std::vector<Name> after = font.Names();
    ASSERT_EQ(after.size(), 3u);
    for (const Name& n : after) EXPECT_EQ(n.bytes, "Fine");
  }
}

TEST(CheckNameTable, FontWithoutNameTableFails) {
  // Built by hand because the Font class puts a 'name' table in every font it makes.
  std::vector<uint8_t> bytes = kolmtest::BuildSfnt({{kolmtest::Tag("maxp"), kolmtest::MaxpTable(3)}});
  kolmtest::RecordingUSN r;
  KmemHandle font = KolmNewFontFromPtr(bytes.data(), 0, uint32_t(bytes.size()), &r);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(KolmCheckNameTable(font, -1, 0, &r), 0);
  EXPECT_EQ(r.usn.code, -40);
  USNBlock usn;
  ClearUSN(&usn);
  KolmDisposeFont(font, 0, &usn);
}

// ---- Family resources ----

struct FamilyStrings {
  std::vector<std::string> strings;  // string 1 first
  bool slot = false;                 // string 1 in a 256-byte slot
};

// A 'FOND' whose style-mapping table lies at offset 52 with the given index bytes.
std::vector<uint8_t> Family(const FamilyStrings& s, std::vector<std::pair<int, uint8_t>> styles) {
  // 24 + 4 + 24 bytes put the style table at 52, the offset stored in the header. Changing the
  // padding means changing that number too.
  BigEndian fond;
  fond.Zeros(24).U32(52).Zeros(24);           // header up to the style table at 52
  fond.U16(0).U32(0).U32(0);                  // class, glyph-encoding offset, reserved
  std::vector<uint8_t> index(48, 0);
  // Styles must be 0 to 47 here, as the index has 48 bytes. A byte is a string number counted from
  // 1; 0 means no suffix.
  for (auto [style, byte] : styles) index[style] = byte;
  for (uint8_t b : index) fond.U8(b);
  fond.U16(uint16_t(s.strings.size()));
  for (size_t i = 0; i < s.strings.size(); ++i) {
    fond.U8(uint8_t(s.strings[i].size())).Bytes(s.strings[i]);
    // The length byte, the text and this padding add up to 256 bytes, so string 2 starts at a
    // fixed distance whatever the length of string 1.
    if (i == 0 && s.slot) fond.Zeros(255 - s.strings[i].size());
  }
  return fond;
}

class FamilyResource : public ::testing::Test {
 protected:
  void SetUp() override { path_ = dir_.File("family"); }
  void TearDown() override {
    if (ref_) {
      // The earlier resource file is made current again before this one is closed, so the current
      // file is never a closed one.
      kolm::platform::UseResourceFile(previous_);
      kolm::platform::ResourceFile::Close(ref_);
    }
  }
  void Install(const std::vector<uint8_t>& fond) {
    using namespace kolm::platform;
    ASSERT_EQ(ResourceFile::CreateEmpty(path_, ForkPlace::kSidecar), ForkStatus::kOk);
    ASSERT_EQ(ResourceFile::Open(path_, ForkPlace::kSidecar, ResourcePermission::kReadWrite, ref_),
              ForkStatus::kOk);
    ASSERT_EQ(ResourceFile::Find(ref_)->Add(KOLM_FOUR_CHAR('F', 'O', 'N', 'D'), 300, nullptr, fond),
              ForkStatus::kOk);
    // NameFor passes only a family number, so the file holding the 'FOND' has to be the current
    // one. The previous file is kept for TearDown.
    previous_ = UseResourceFile(ref_);
  }
  std::string NameFor(int32_t familyID, int32_t style) {
    Font font(NameTable({kFamily}));
    EXPECT_EQ(Check(font, familyID, style), 1);
    std::vector<Name> ps = font.PostScriptNames();
    return ps.size() == 1 ? ps[0].bytes : std::string();
  }

  kolmtest::ScratchDir dir_;
  std::string path_;
  int16_t ref_ = 0, previous_ = 0;
};

TEST_F(FamilyResource, StyleSuffixesFollowTheBaseName) {
  for (bool slot : {false, true}) {
    SCOPED_TRACE(slot);
    // Style 1 has index byte 2, so string 2 lists the suffix parts: strings 3 and 4, "-" and
    // "Bold". Style 2 points to string 1, the base name itself, and so adds nothing.
    Install(Family({{"My Fam", "\x03\x04", "-", "Bold"}, slot}, {{0, 0}, {1, 2}, {2, 1}}));
    EXPECT_EQ(NameFor(300, 1), "My-Fam-Bold");
    EXPECT_EQ(NameFor(300, 0), "My-Fam");
    EXPECT_EQ(NameFor(300, 2), "My-Fam");
    TearDown();
    // Clearing the reference keeps gtest's own TearDown from closing the file again after the last
    // round. The file is removed so that the next Install can create it anew.
    ref_ = 0;
    kolm::platform::RemoveFileAndSidecar(path_);
  }
}

TEST_F(FamilyResource, BadOrMissingFamilyFallsBackToTheSynthesizedName) {
  // One bad link discards the whole family name: style 1 must not give "My-Fam" or a partly built
  // suffix, although string 1 and the "-" are readable.
  Install(Family({{"My Fam", "\x03\x09", "-"}}, {{1, 2}, {3, 40}}));
  EXPECT_EQ(NameFor(300, 1).substr(0, 12), "SynthPSName-");  // suffix 9 of 3 strings
  EXPECT_EQ(NameFor(300, 3).substr(0, 12), "SynthPSName-");  // index byte beyond the count
  EXPECT_EQ(NameFor(300, 48).substr(0, 12), "SynthPSName-");  // style outside 0..47
  EXPECT_EQ(NameFor(301, 0).substr(0, 12), "SynthPSName-");  // no such family
}

TEST_F(FamilyResource, LongNamesAreCapped) {
  std::string part(200, 'x');
  // String 2 names string 3 twice, so the full name would be 200 + 200 + 200 = 600 characters
  // before the cut to 255.
  Install(Family({{part, "\x03\x03", part}}, {{0, 2}}));
  EXPECT_EQ(NameFor(300, 0).size(), 255u);
}

// ---- Name-code bookkeeping ----

TEST(NextAvailableName, OneAboveTheHighestCodeButAtLeast256) {
  // Codes are one above name IDs: ID 300 is code 301, so the next is 302. ID 254 is code 255,
  // which gives 256, the same as the minimum for an empty table.
  struct Case {
    std::vector<Name> names;
    uint32_t next;
  } cases[] = {
      {{kFamily, {1, 0, 0, 300, "x"}, {1, 0, 0, 6, "y"}}, 302},
      {{kFamily, {1, 0, 0, 254, "x"}}, 256},
      {{}, 256},
  };
  for (const Case& c : cases) {
    Font font(NameTable(c.names));
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmNextAvailableName(font, &usn), c.next);
    EXPECT_EQ(usn.code, 0);
  }
}

TEST(DeleteNameEntryList, RemovesEveryRecordOfTheListedCodes) {
  Font font(NameTable({kFamily, {1, 0, 0, 256, "a"}, {3, 1, 0x409, 256, UTF16("a")}, {1, 0, 0, 257, "b"}}));
  USNBlock usn;
  ClearUSN(&usn);
  const int16_t absent[] = {300};
  EXPECT_EQ(KolmDeleteNameEntryList(font, absent, 1, &usn), 0);
  EXPECT_EQ(KolmDeleteNameEntryList(font, absent, 0, &usn), 0);
  // Code 257 stands for name ID 256, so both "a" records go, on either platform, while the record
  // with ID 257 stays.
  const int16_t codes[] = {0, 257};  // code 0 (no name) matches nothing
  EXPECT_EQ(KolmDeleteNameEntryList(font, codes, 2, &usn), 1);
  EXPECT_EQ(usn.code, 0);
  std::vector<Name> names = font.Names();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].nameID, 1);
  EXPECT_EQ(names[1].nameID, 257);
}

}  // namespace
