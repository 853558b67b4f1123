// 'name' records of a font object: reading, finding, replacing and deleting.
#include <gtest/gtest.h>

#include <string>

#include "FontTestSupport.h"

using namespace fonttest;
using kolmtest::BigEndian;
using kolmtest::BuildSfnt;
using kolmtest::Tag;

namespace {

// One record with the values as stored in the file. The calls under test take and return them plus
// one, so nameID 4 is code 5. The text is written byte for byte, without conversion to UTF-16.
struct Name {
  uint16_t platform, encoding, language, nameID;
  std::string text;
};

// A format-0 'name' table (or format 1 with language tags), every string stored on its own.
std::vector<uint8_t> NameTable(const std::vector<Name>& names,
                               const std::vector<std::string>& languageTags = {}) {
  bool format1 = !languageTags.empty();
  // Strings begin after the 6-byte header, 12 bytes per record and, in format 1, a 2-byte tag
  // count with 4 bytes per tag. One name with two tags gives 6 + 12 + 2 + 8 = 28.
  size_t header = 6 + 12 * names.size() + (format1 ? 2 + 4 * languageTags.size() : 0);
  BigEndian table, storage;
  table.U16(format1 ? 1 : 0).U16(uint16_t(names.size())).U16(uint16_t(header));
  for (const Name& n : names) {
    table.U16(n.platform).U16(n.encoding).U16(n.language).U16(n.nameID);
    // The offset is relative to the string storage and must be taken before the text is appended.
    table.U16(uint16_t(n.text.size())).U16(uint16_t(storage.bytes().size()));
    storage.Bytes(n.text);
  }
  if (format1) {
    table.U16(uint16_t(languageTags.size()));
    for (const std::string& tag : languageTags) {
      table.U16(uint16_t(tag.size())).U16(uint16_t(storage.bytes().size()));
      storage.Bytes(tag);
    }
  }
  std::vector<uint8_t> bytes = table;
  bytes.insert(bytes.end(), storage.bytes().begin(), storage.bytes().end());
  return bytes;
}

std::vector<uint8_t> FontWithNames(const std::vector<uint8_t>& name) {
  return BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)}, {Tag("name"), name}});
}

// Sorted by platform, encoding, language and nameID, the order an edit produces. The tests rely on
// the 1-based positions.
const std::vector<Name> kNames = {{1, 0, 0, 1, "Mac Family"},
                                  {1, 0, 0, 4, "Mac Full"},
                                  {3, 1, 0x409, 1, "Win Family"},
                                  {3, 1, 0x409, 4, "Win Full"}};

// Calls twice: a null buffer yields the length, then the second call fills a string of that size.
// A failed lookup has length 0 and gives an empty string, with the error left in the USN.
std::string GetName(KmemHandle font, uint32_t index, USNBlock* usn) {
  std::string text(KolmGetFontName(font, index, nullptr, nullptr, nullptr, nullptr, nullptr, usn),
                   '\0');
  KolmGetFontName(font, index, nullptr, nullptr, nullptr, nullptr, text.data(), usn);
  return text;
}

class FontNames : public ::testing::Test {
 protected:
  void SetUp() override { ClearUSN(&usn); }
  USNBlock usn;
};

TEST_F(FontNames, ReadingAndFinding) {
  MemoryFont f(FontWithNames(NameTable(kNames)));
  EXPECT_EQ(KolmCountFontNames(f.font(), &usn), 4u);
  uint32_t code = 0, platform = 0, script = 0, language = 0;
  // Record 3 is stored as 3, 1, 0x409, 1, and each value comes back one higher.
  EXPECT_EQ(KolmGetFontName(f.font(), 3, &code, &platform, &script, &language, nullptr, &usn), 10u);
  EXPECT_EQ(code, 2u);
  EXPECT_EQ(platform, 4u);
  EXPECT_EQ(script, 2u);
  EXPECT_EQ(language, 0x40Au);
  EXPECT_EQ(GetName(f.font(), 4, &usn), "Win Full");
  for (uint32_t index : {0u, 5u}) {
    ClearUSN(&usn);
    EXPECT_EQ(KolmGetFontName(f.font(), index, nullptr, nullptr, nullptr, nullptr, nullptr, &usn), 0u);
    EXPECT_EQ(usn.code, -39);
  }
  ClearUSN(&usn);
  uint32_t index = 0;
  std::string text(8, '\0');
  // The call takes no buffer size, so the string must already have room for the 8 bytes of "Mac
  // Full". Code 5 alone matches records 2 and 4, and the first is returned.
  EXPECT_EQ(KolmFindFontName(f.font(), 5, 0, 0, 0, text.data(), &index, &usn), 8u);
  EXPECT_EQ(text, "Mac Full");
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(KolmFindFontName(f.font(), 5, 4, 0, 0, nullptr, &index, &usn), 8u);
  EXPECT_EQ(index, 4u);
  // Unlike the other criteria, a code of 0 is no wildcard: nothing is found, and no error is set.
  EXPECT_EQ(KolmFindFontName(f.font(), 0, 0, 0, 0, nullptr, nullptr, &usn), 0u);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontNames, FontWithoutName) {
  MemoryFont f(BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)}}));
  EXPECT_EQ(KolmCountFontNames(f.font(), &usn), 0u);
  EXPECT_EQ(usn.code, -40);
  ClearUSN(&usn);
  // Setting a name does not create a missing table, which the last check confirms.
  EXPECT_EQ(KolmSetFontName(f.font(), 2, 4, 2, 1034, 1, "x", nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -6);
  EXPECT_EQ(KolmFontHasTable(f.font(), Tag("name"), &usn), 0);
}

TEST_F(FontNames, SettingReplacesAndKeepsTheRecordsSorted) {
  // Unsorted on purpose: the edit sorts the whole list.
  MemoryFont f(FontWithNames(NameTable({kNames[2], kNames[0], kNames[3], kNames[1]})));
  uint32_t index = 0;
  // Language 1034 is 0x409 + 1, so this replaces "Win Family". It is first in the file, but the
  // edit sorts the list and reports its new position, 3.
  EXPECT_EQ(KolmSetFontName(f.font(), 2, 4, 2, 1034, 3, "New", &index, &usn), 1);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(KolmCountFontNames(f.font(), &usn), 4u);
  std::vector<std::string> texts;
  for (uint32_t i = 1; i <= 4; ++i) texts.push_back(GetName(f.font(), i, &usn));
  EXPECT_EQ(texts, std::vector<std::string>({"Mac Family", "Mac Full", "New", "Win Full"}));
  // A new record is added in its sorted place.
  EXPECT_EQ(KolmSetFontName(f.font(), 7, 2, 1, 1, 2, "TM", &index, &usn), 1);
  EXPECT_EQ(index, 3u);
  EXPECT_EQ(Record(f.font()).modified, 1);
  EXPECT_EQ(usn.code, 0);
}

TEST_F(FontNames, RefusedEditsLeaveTheTable) {
  MemoryFont f(FontWithNames(NameTable(kNames)));
  // Platform 0 is a wildcard when searching, but a new record needs a definite platform.
  EXPECT_EQ(KolmSetFontName(f.font(), 2, 0, 2, 1034, 1, "x", nullptr, &usn), 0);
  EXPECT_NE(usn.code, 0);
  ClearUSN(&usn);
  // A record holds its string length in 16 bits, so 70000 bytes cannot be represented.
  std::string huge(70000, 'x');
  EXPECT_EQ(KolmSetFontName(f.font(), 2, 4, 2, 1034, uint32_t(huge.size()), huge.data(), nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -6);
  EXPECT_EQ(Record(f.font()).modified, 0);
  ClearUSN(&usn);
  EXPECT_EQ(GetName(f.font(), 3, &usn), "Win Family");

  MemoryFont readOnly(FontWithNames(NameTable(kNames)), true);
  EXPECT_EQ(KolmDeleteFontName(readOnly.font(), 1, 0, 0, 0, 0, nullptr, &usn), 0);
  EXPECT_EQ(usn.code, -43);
}

TEST_F(FontNames, LanguageTagsSurviveAnEdit) {
  // Language 0x8000 refers to the first language tag, "en-GB". Losing or reordering the tags would
  // change its meaning.
  MemoryFont f(FontWithNames(NameTable({{0, 4, 0x8000, 1, "Fam"}}, {"en-GB", "de"})));
  EXPECT_EQ(KolmSetFontName(f.font(), 3, 1, 1, 1, 3, "Reg", nullptr, &usn), 1);
  std::vector<uint8_t> name(KolmFindFontTable(f.font(), Tag("name"), nullptr, nullptr, &usn));
  KolmFindFontTable(f.font(), Tag("name"), name.data(), nullptr, &usn);
  // The comparison is byte for byte, so it also fixes the layout: strings in sorted record order,
  // followed by the tags.
  EXPECT_EQ(name, NameTable({{0, 0, 0, 2, "Reg"}, {0, 4, 0x8000, 1, "Fam"}}, {"en-GB", "de"}));
}

TEST_F(FontNames, DeletingKeepsSharedStrings) {
  // Records 1 and 2 share "Shared"; record 3 has its own string.
  BigEndian table;
  table.U16(0).U16(3).U16(6 + 36);
  table.U16(1).U16(0).U16(0).U16(1).U16(6).U16(0);
  table.U16(1).U16(0).U16(0).U16(2).U16(6).U16(0);
  table.U16(1).U16(0).U16(0).U16(3).U16(5).U16(6);
  table.Bytes("SharedOther");
  MemoryFont f(FontWithNames(table));
  uint32_t deleted = 0;
  // Index 0 means the record is searched by the criteria that follow. Code 9 matches nothing, so
  // the font stays unmodified.
  EXPECT_EQ(KolmDeleteFontName(f.font(), 0, 9, 0, 0, 0, &deleted, &usn), 0);
  EXPECT_EQ(Record(f.font()).modified, 0);
  // Code 2 is nameID 1, the first of the two records that share a string. The bytes must stay for
  // the other record, which moves up to index 1.
  EXPECT_EQ(KolmDeleteFontName(f.font(), 0, 2, 0, 0, 0, &deleted, &usn), 1);
  EXPECT_EQ(deleted, 1u);
  EXPECT_EQ(KolmCountFontNames(f.font(), &usn), 2u);
  EXPECT_EQ(GetName(f.font(), 1, &usn), "Shared");
  EXPECT_EQ(GetName(f.font(), 2, &usn), "Other");
  EXPECT_EQ(KolmDeleteFontName(f.font(), 3, 0, 0, 0, 0, &deleted, &usn), 0);
  EXPECT_EQ(usn.code, -39);
}

TEST_F(FontNames, StringsOutsideTheTableAreRefused) {
  BigEndian table;
  // The record claims 200 bytes, but the storage at offset 18 holds 3.
  table.U16(0).U16(1).U16(18).U16(1).U16(0).U16(0).U16(1).U16(200).U16(0).Bytes("abc");
  MemoryFont f(FontWithNames(table));
  EXPECT_EQ(KolmGetFontName(f.font(), 1, nullptr, nullptr, nullptr, nullptr, nullptr, &usn), 0u);
  EXPECT_EQ(usn.code, -6);
}

}  // namespace
