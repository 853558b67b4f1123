// 'name' records read and written as UTF-16 and UTF-8, the convertibility tests, and character
// names at the start of UTF-16 texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FontTestSupport.h"
#include "PlatformPaths.h"
#include "TestSupport.h"
#include "TextEncodings.h"

using namespace fonttest;
using kolmtest::BigEndian;
using kolmtest::BuildSfnt;
using kolmtest::Tag;

namespace {

// Builds small fonts in memory from a list of records and checks the name calls against them, both
// for the text returned and for the status code left behind. NameTable lays out the records,
// FontWithNames wraps them in a font, and ReadUTF8 and RawRecord read a record back as text or as
// stored bytes. The NameUnicode tests get a new font each, so what one writes does not reach the
// next. The status block keeps its code until ClearUSN, so tests clear it between expected
// failures. The later tests turn to character names, which need the resource and cache folders set
// first, and to real font files.
struct Name {
  uint16_t platform, encoding, language, nameID;
  std::string bytes;
};

// Record headers and string bytes grow in two separate buffers, joined at the end. The header
// gives the start of the strings as 6 + 12 * count, so the five records of kNames put it at 66.
std::vector<uint8_t> NameTable(const std::vector<Name>& names) {
  BigEndian table, storage;
  table.U16(0).U16(uint16_t(names.size())).U16(uint16_t(6 + 12 * names.size()));
  for (const Name& n : names) {
    table.U16(n.platform).U16(n.encoding).U16(n.language).U16(n.nameID);
    // The size of the storage so far is this string's offset, so it must be taken before the bytes
    // are appended. For kNames the offsets come out as 0, 1, 5, 7 and 8.
    table.U16(uint16_t(n.bytes.size())).U16(uint16_t(storage.bytes().size()));
    storage.Bytes(n.bytes);
  }
  std::vector<uint8_t> bytes = table;
  bytes.insert(bytes.end(), storage.bytes().begin(), storage.bytes().end());
  return bytes;
}

// BuildSfnt gets only 'head' and 'name', which is enough for the name calls tested here.
std::vector<uint8_t> FontWithNames(const std::vector<Name>& names) {
  return BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)}, {Tag("name"), NameTable(names)}});
}

// Record codes are the sfnt value plus 1 in the calls.
const std::vector<Name> kNames = {
    {1, 0, 0, 1, "\xA5"},                          // 1: Macintosh Roman bullet
    {2, 0, 0, 1, std::string("\0A\0b", 4)},        // 2: ISO, UTF-16 of ASCII
    {2, 0, 0, 2, "Ab"},                            // 3: ISO, ASCII
    {2, 0, 0, 3, "\xE9"},                          // 4: ISO, not ASCII
    {3, 1, 0x409, 1, std::string("\0A\0b", 4)},    // 5: Microsoft Unicode BMP
};

// Calls twice: a null buffer gives the byte count, then the second call fills a string of that
// size. A record that does not convert gives an empty string and leaves its code in usn, so the
// caller must pass a cleared block to tell this from an empty name.
std::string ReadUTF8(KmemHandle font, uint32_t index, USNBlock* usn) {
  uint32_t count = KolmGetFontNameAsUTF8(font, index, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         usn);
  std::string text(count, '\0');
  KolmGetFontNameAsUTF8(font, index, nullptr, nullptr, nullptr, nullptr, text.data(), usn);
  return text;
}

// Measures and then fills in the same way as ReadUTF8, but without conversion, so a test can check
// the exact bytes a write has stored.
std::string RawRecord(KmemHandle font, uint32_t index, USNBlock* usn) {
  std::string bytes(KolmGetFontName(font, index, nullptr, nullptr, nullptr, nullptr, nullptr, usn),
                    '\0');
  KolmGetFontName(font, index, nullptr, nullptr, nullptr, nullptr, bytes.data(), usn);
  return bytes;
}

class NameUnicode : public ::testing::Test {
 protected:
  // The font member is built before SetUp runs. A fatal failure here skips the test body, which
  // would otherwise work on a null font.
  void SetUp() override { ASSERT_NE(font.font(), nullptr); }
  MemoryFont font{FontWithNames(kNames)};
  kolmtest::RecordingUSN usn;
};

TEST_F(NameUnicode, ReadsEachEncoding) {
  struct Case {
    uint32_t index;
    std::u16string units;
    std::string utf8;
  };
  // Index 4 is left out because its byte does not convert. In case 1 the Macintosh byte 0xA5
  // becomes U+2022, which is E2 80 A2 in UTF-8.
  for (const Case& c : {Case{1, u"\u2022", "\xE2\x80\xA2"}, Case{2, u"Ab", "Ab"},
                        Case{3, u"Ab", "Ab"}, Case{5, u"Ab", "Ab"}}) {
    SCOPED_TRACE(c.index);
    int32_t platform = 0, script = 0;
    uint32_t count = KolmGetFontNameAsUnicode(font.font(), c.index, nullptr, &platform, &script,
                                              nullptr, nullptr, &usn);
    // The count is in 16-bit units, not bytes, so it sizes the u16string directly.
    std::u16string units(count, u'\0');
    KolmGetFontNameAsUnicode(font.font(), c.index, nullptr, nullptr, nullptr, nullptr,
                             reinterpret_cast<uint16_t*>(units.data()), &usn);
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(ReadUTF8(font.font(), c.index, &usn), c.utf8);
    // Indexes count from 1 and the vector from 0. Record 5 has sfnt platform 3 and encoding 1, so
    // the call must report 4 and 2.
    EXPECT_EQ(platform, int32_t(kNames[c.index - 1].platform) + 1);
    EXPECT_EQ(script, int32_t(kNames[c.index - 1].encoding) + 1);
    EXPECT_EQ(KolmCanGetFontNameAsUnicode(font.font(), c.index, nullptr, nullptr, nullptr, nullptr,
                                          &usn), 1);
    ASSERT_EQ(usn.usn.code, 0);
  }
}

TEST_F(NameUnicode, UnconvertibleRecordIsReported) {
  EXPECT_EQ(KolmCanGetFontNameAsUnicode(font.font(), 4, nullptr, nullptr, nullptr, nullptr, &usn),
            0);
  // A start value no record can have, so that the check below proves the call wrote the index.
  uint32_t index = 99;
  // The codes 4, 3, 1, 1 are name ID 3, platform 2, encoding 0 and language 0, which is record 4.
  // The answer is 0, yet the index of the record found is still returned.
  EXPECT_EQ(KolmCanFindFontNameAsUnicode(font.font(), 4, 3, 1, 1, &index, &usn), 0);
  EXPECT_EQ(index, 4u);
  ASSERT_EQ(usn.usn.code, 0);
  EXPECT_EQ(KolmGetFontNameAsUTF8(font.font(), 4, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  &usn), 0u);
  EXPECT_EQ(usn.usn.code, -66);
  // Without this the -66 expected below could be left over from the call above.
  ClearUSN(&usn.usn);
  EXPECT_EQ(KolmFindFontNameAsUnicode(font.font(), 4, 3, 1, 1, nullptr, nullptr, &usn), 0u);
  EXPECT_EQ(usn.usn.code, -66);
}

TEST_F(NameUnicode, MissingRecord) {
  uint32_t index = 77;
  // No record has name ID 8. The answer is still 1, so 1 does not mean that a record was found;
  // only the unchanged index shows that none was.
  EXPECT_EQ(KolmCanFindFontNameAsUnicode(font.font(), 9, 0, 0, 0, &index, &usn), 1);
  EXPECT_EQ(index, 77u);
  char buffer[16];
  // A missing record gives a count of 0 with status 0, whereas one that does not convert gives 0
  // with -66.
  EXPECT_EQ(KolmFindFontNameAsUTF8(font.font(), 9, 0, 0, 0, buffer, &index, &usn), 0u);
  EXPECT_EQ(index, 77u);
  EXPECT_EQ(usn.usn.code, 0);
  // Found through the "any" codes: the Microsoft record of name ID 1.
  EXPECT_EQ(KolmFindFontNameAsUTF8(font.font(), 2, 4, 0, 0, buffer, &index, &usn), 2u);
  EXPECT_EQ(index, 5u);
}

TEST_F(NameUnicode, WritesEachEncoding) {
  uint32_t index = 0;
  // These codes are name ID 6, platform 3, encoding 1 and language 0x409. The 2 is the length of
  // the text in bytes.
  EXPECT_EQ(KolmSetFontNameFromUTF8(font.font(), 7, 4, 2, 0x40A, 2, "Ab", &index, &usn), 1);
  ASSERT_EQ(usn.usn.code, 0);
  EXPECT_EQ(RawRecord(font.font(), index, &usn), std::string("\0A\0b", 4));

  // Three UTF-8 bytes hold two characters, which Macintosh Roman stores in one byte each: 0x8E for
  // the accented e, then the exclamation mark.
  EXPECT_EQ(KolmSetFontNameFromUTF8(font.font(), 7, 2, 1, 1, 3, "\xC3\xA9\x21", &index, &usn), 1);
  EXPECT_EQ(RawRecord(font.font(), index, &usn), "\x8E!");

  // One character, U+1F600, as a surrogate pair. The record keeps both units in big-endian order,
  // and reading it as UTF-8 must join them into a single four-byte sequence, not two of three
  // bytes.
  const uint16_t units[] = {0xD83D, 0xDE00};
  EXPECT_EQ(KolmSetFontNameFromUnicode(font.font(), 8, 1, 4, 1, 2, units, &index, &usn), 1);
  EXPECT_EQ(RawRecord(font.font(), index, &usn), std::string("\xD8\x3D\xDE\x00", 4));
  EXPECT_EQ(ReadUTF8(font.font(), index, &usn), "\xF0\x9F\x98\x80");
  ASSERT_EQ(usn.usn.code, 0);

  // Counted before the refused write, to show that a failure adds no record. Platform code 3 is
  // ISO, which can be read but not written from Unicode, even for plain ASCII.
  uint32_t before = KolmCountFontNames(font.font(), &usn);
  EXPECT_EQ(KolmSetFontNameFromUTF8(font.font(), 7, 3, 1, 1, 2, "Ab", &index, &usn), 0);
  EXPECT_EQ(usn.usn.code, -66);
  ClearUSN(&usn.usn);
  EXPECT_EQ(KolmCountFontNames(font.font(), &usn), before);
}

TEST_F(NameUnicode, WriteFailures) {
  uint32_t index = 0;
  // Text Macintosh Roman cannot hold, and malformed UTF-8.
  EXPECT_EQ(KolmSetFontNameFromUTF8(font.font(), 7, 2, 1, 1, 3, "\xE4\xB8\x80", &index, &usn), 0);
  EXPECT_EQ(usn.usn.code, -66);
  ClearUSN(&usn.usn);
  // 0xC3 opens a two-byte sequence, but the length of 1 ends the text before its second byte.
  EXPECT_EQ(KolmSetFontNameFromUTF8(font.font(), 7, 4, 2, 0x40A, 1, "\xC3", &index, &usn), 0);
  EXPECT_EQ(usn.usn.code, -66);

  struct Case {
    int32_t platform, script;
    uint8_t canSet;
  };
  // Less 1, the codes are sfnt pairs: 4/11 is 3/10 and may be set, 4/4 is 3/3 and may not. 3/1 is
  // ISO, refused here although records 2 and 3 of the same kind can be read.
  for (const Case& c : {Case{1, 1, 1}, Case{4, 1, 1}, Case{4, 2, 1}, Case{4, 11, 1}, Case{4, 4, 0},
                        Case{2, 1, 1}, Case{3, 1, 0}}) {
    ClearUSN(&usn.usn);
    EXPECT_EQ(KolmCanSetFontNameFromUnicode(font.font(), 2, c.platform, c.script, 1, &usn),
              c.canSet)
        << c.platform << "/" << c.script;
  }
}

TEST(NameConversions, TessalyStringAndCounts) {
  MemoryFont font(FontWithNames({}));
  kolmtest::RecordingUSN usn;
  const uint16_t text[] = {'O', 'k'};
  // The text has no terminating zero; the length of 2 alone ends it.
  KolmTessalyString string{text, 2};
  uint32_t index = 0;
  EXPECT_EQ(KolmSetFontNameFromTessalyString(font.font(), 2, 4, 2, 0x40A, &string, &index, &usn),
            1);
  // The font starts without names, so the first record added gets index 1.
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(RawRecord(font.font(), 1, &usn), std::string("\0O\0k", 4));

  // An empty text counts as ASCII, even with a null pointer, while 0x7F in the next check does
  // not.
  EXPECT_EQ(IsPureASCII(nullptr, 0), 1);
  EXPECT_EQ(IsPureASCII(reinterpret_cast<const uint8_t*>("A\x7F"), 2), 0);
  const uint8_t odd[] = {0, 'A', 0};
  // Three bytes are no whole number of UTF-16 units. The ISO codes refuse them, while the Unicode
  // codes in the next call count one unit and leave the last byte out.
  EXPECT_EQ(CanConvertNameToUnicode(3, 1, 1, 3, odd, &usn), 0);
  EXPECT_EQ(ConvertNameToUnicode(1, 1, 1, 3, odd, nullptr, &usn), 1u);
  // With no output buffer the call only measures: two units need two bytes in Macintosh Roman.
  EXPECT_EQ(ConvertNameFromUnicode(2, 1, 1, 2, text, nullptr, &usn), 2u);
  EXPECT_EQ(usn.usn.code, 0);
  EXPECT_EQ(ConvertNameFromUnicode(3, 1, 1, 2, text, nullptr, &usn), 0u);
  EXPECT_EQ(usn.usn.code, -66);
}

class UnicodeNames : public ::testing::Test {
 protected:
  // Runs once for the suite, so its tests share one cache folder. The pointer is static because no
  // test object exists yet at this point.
  static void SetUpTestSuite() {
    scratch = new kolmtest::ScratchDir;
    kolm::platform::SetCacheFolder(scratch->path());
    kolm::platform::SetResourceFolder(kolmtest::DataPath("unicode"));
  }
  static void TearDownTestSuite() {
    delete scratch;
    scratch = nullptr;
  }
  static kolmtest::ScratchDir* scratch;
};
kolmtest::ScratchDir* UnicodeNames::scratch = nullptr;

TEST_F(UnicodeNames, NamesTheFirstCharacter) {
  kolmtest::RecordingUSN usn;
  char name[256] = "";
  const uint16_t grinning[] = {0xD83D, 0xDE00, 0x41, 0};
  KolmGetUnicodeName(grinning, name, &usn);
  ASSERT_EQ(usn.usn.code, 0);
  EXPECT_STREQ(name, "GRINNING FACE");

  // The cursor moves by the units of the character just named: two for the surrogate pair, then
  // one for the letter, which leaves it on the final zero.
  const uint16_t* cursor = grinning;
  KolmGetUTF16Name(&cursor, name, &usn);
  EXPECT_EQ(cursor, grinning + 2);
  KolmGetUTF16Name(&cursor, name, &usn);
  EXPECT_EQ(cursor, grinning + 3);
  EXPECT_STREQ(name, "LATIN CAPITAL LETTER A");
  EXPECT_EQ(usn.usn.code, 0);
}

TEST_F(UnicodeNames, UnpairedSurrogates) {
  // A high surrogate before a letter, a lone low surrogate after a letter, and a high surrogate
  // before the end. The second is refused although its first unit is a whole character.
  const uint16_t cases[][2] = {{0xD83D, 0x0041}, {0x0041, 0xDC00}, {0xDBFF, 0}};
  for (const auto& text : cases) {
    kolmtest::RecordingUSN usn;
    char name[256] = "";
    const uint16_t* cursor = text;
    KolmGetUTF16Name(&cursor, name, &usn);
    EXPECT_EQ(usn.usn.code, -88);
    // On failure the cursor stays put, so a caller looping until the zero must check the status or
    // it will not advance.
    EXPECT_EQ(cursor, text);
  }
}

// Every record of the test fonts either reads as well-formed UTF-8 or is reported as one that
// does not convert.
TEST(NameUnicodeRealFonts, EveryRecordReadsOrIsReported) {
  size_t fonts = 0, records = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(kolmtest::DataPath("fonts"))) {
    std::string ext = entry.path().extension();
    if (ext != ".ttf" && ext != ".otf") continue;
    SCOPED_TRACE(entry.path().filename().string());
    kolmtest::RecordingUSN usn;
    KolmFileRef ref{};
    std::snprintf(ref.path, sizeof ref.path, "%s", entry.path().c_str());
    KmemHandle font = KolmNewFontFromFile(&ref, 1, &usn);
    ASSERT_EQ(usn.usn.code, 0);
    ++fonts;
    uint32_t count = KolmCountFontNames(font, &usn);
    for (uint32_t i = 1; i <= count; ++i) {
      // An earlier record may have left -66, which would make the check after the next call fail.
      ClearUSN(&usn.usn);
      uint8_t can = KolmCanGetFontNameAsUnicode(font, i, nullptr, nullptr, nullptr, nullptr, &usn);
      ASSERT_EQ(usn.usn.code, 0);
      std::string text = ReadUTF8(font, i, &usn);
      if (usn.usn.code == 0) {
        EXPECT_EQ(can, 1);
        std::u16string units;
        // The conversion serves only as a test that the bytes are well-formed UTF-8; the units are
        // not used.
        EXPECT_TRUE(kolm::platform::UTF8ToUTF16(text.data(), text.size(), units)) << i;
        ++records;
      } else {
        EXPECT_EQ(usn.usn.code, -66) << i;
      }
    }
    // The last record may have left -66 in the block that is passed on to the dispose call.
    ClearUSN(&usn.usn);
    KolmDisposeFont(font, 0, &usn);
  }
  // Lower bounds keep the test from passing when the folder holds few fonts or hardly any name
  // converts.
  EXPECT_GT(fonts, 10u);
  EXPECT_GT(records, 100u);
}

}  // namespace
