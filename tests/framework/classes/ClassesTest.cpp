// The class layer: fonts, font lists, table copies and their generic XML, exceptions.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "FontTestSupport.h"
#include "TestSupport.h"

using namespace fonttest;
using kolmtest::Tag;

namespace {

// Builds a spec from a path. The braces zero the whole struct first, and snprintf cuts a path that
// is too long for the field and still ends it with a null.
KolmFSSpec SpecOf(const std::string& path) {
  KolmFSSpec spec{};
  std::snprintf(spec.path, sizeof spec.path, "%s", path.c_str());
  return spec;
}

// Collects what WriteToXML prints, so a test can compare the exact text.
std::string XmlOf(const TKolmFontTable& table, int32_t indent = 0) {
  std::ostringstream out;
  table.WriteToXML(out, indent);
  return out.str();
}

// Sixteen bytes go on a line, so twenty give a full line and one of four bytes at offset 0x10. The
// unicode column reads the bytes in big-endian pairs and prints the low byte: 0x41 0x42 shows as
// B.
TEST(FontTableXML, TwentyBytesGiveTwoLines) {
  std::vector<uint8_t> bytes;
  for (uint8_t b = 0x41; b <= 0x54; ++b) bytes.push_back(b);
  TKolmFontTable table(TKolmFont(), Tag("test"), uint32_t(bytes.size()), bytes.data());
  EXPECT_EQ(XmlOf(table, 1),
            "<genericSFNTTable tag=\"test\" size=\"20\">\n"
            "\t<dataLine lineNumber=\"0\" offset=\"00000000\" hex=\"4142434445464748494A4B4C4D4E4F50\""
            " ascii=\"ABCDEFGHIJKLMNOP\" unicode=\"BDFHJLNP\" />\n"
            "\t<dataLine lineNumber=\"1\" offset=\"00000010\" hex=\"51525354\" ascii=\"QRST\""
            " unicode=\"RT\" />\n"
            "\t</genericSFNTTable>\n\n");
  // The table stands on the left of the operator. Its output has to equal that of WriteToXML with
  // indent 0.
  std::ostringstream viaOperator;
  table << viaOperator;
  EXPECT_EQ(viaOperator.str(), XmlOf(table));
}

TEST(FontTableXML, EmptyTableAndEscaping) {
  // In the tag, markup characters become entities and the control byte 0x01 becomes a dot.
  TKolmFontTable empty(TKolmFont(), KOLM_FOUR_CHAR('<', '&', '"', 0x01), 0, nullptr);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(XmlOf(empty),
            "<genericSFNTTable tag=\"&lt;&amp;&quot;.\" size=\"0\">\n</genericSFNTTable>\n\n");

  // In the ascii column markup characters turn into dots instead of entities. Five bytes make two
  // pairs, and the fifth has no partner, so the unicode column has two dots.
  const uint8_t odd[] = {'<', 0, '&', 0x80, '"'};
  TKolmFontTable table(TKolmFont(), Tag("abcd"), 5, odd);
  EXPECT_NE(XmlOf(table).find("hex=\"3C00268022\" ascii=\".....\" unicode=\"..\" />"),
            std::string::npos);
}

// The original is destroyed before the copies are read, so a copy that shared its buffer would
// fail here.
TEST(FontTable, CopiesOwnTheirBytes) {
  const uint8_t bytes[] = {1, 2, 3};
  auto original = std::make_unique<TKolmFontTable>(TKolmFont(), Tag("abcd"), 3, bytes);
  TKolmFontTable copy(*original);
  TKolmFontTable assigned;
  EXPECT_EQ(assigned.GetTag(), Tag("NULL"));
  assigned = *original;
  EXPECT_NE(copy.GetData(), original->GetData());
  EXPECT_NE(assigned.GetData(), original->GetData());
  original.reset();
  EXPECT_EQ(std::vector<uint8_t>(copy.GetData(), copy.GetData() + copy.GetSize()),
            std::vector<uint8_t>({1, 2, 3}));
  EXPECT_EQ(assigned.GetSize(), 3u);
  EXPECT_EQ(assigned.GetData()[2], 3);
}

class FontListClass : public ::testing::Test {
 protected:
  // Each test works on its own copy of the font, which lets one of them write to it without
  // touching the test data.
  void SetUp() override {
    path = dir.File("font.ttf");
    ASSERT_TRUE(kolmtest::WriteFile(path, kolmtest::ReadFile(kolmtest::DataPath("fonts/TestGLYFOne.ttf"))));
  }
  kolmtest::ScratchDir dir;
  std::string path;
};

TEST_F(FontListClass, FontsAndTables) {
  TKolmFontList list(SpecOf(path), true);
  ASSERT_EQ(list.GetFontCount(), 1u);
  EXPECT_TRUE(list.IsReadOnly());
  // Fonts are indexed from 0, so 1 is already past the end of a list of one.
  EXPECT_EQ(list.GetIndFont(1), nullptr);
  std::unique_ptr<TKolmFont> font(list.GetIndFont(0));
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsReadOnly());

  const uint32_t count = font->CountTables();
  ASSERT_GT(count, 1u);
  // Tables are indexed from 1 to count. Both neighbours of that range give the tag NULL, and
  // asking for the table gives a null pointer.
  EXPECT_EQ(font->GetIndTableTag(0), Tag("NULL"));
  EXPECT_EQ(font->GetIndTableTag(count + 1), Tag("NULL"));
  EXPECT_EQ(font->GetIndTable(count + 1), nullptr);
  KolmFourCharCode tag = 0;
  USNBlock usn;
  ClearUSN(&usn);
  // With no buffer the call reports just the tag and the length, which the class must repeat.
  const uint32_t length = KolmGetFontTable(font->GetKolmFont(), 1, nullptr, &tag, &usn);
  EXPECT_EQ(font->GetIndTableTag(1), tag);
  std::unique_ptr<TKolmFontTable> table(font->GetIndTable(1));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->GetTag(), tag);
  EXPECT_EQ(table->GetSize(), length);
  EXPECT_EQ(font->GetTaggedTable(Tag("zzzz")), nullptr);

  // On a read-only font the deletion is refused and the table count stays.
  EXPECT_FALSE(font->DeleteFontTable(0, tag, nullptr));
  EXPECT_EQ(font->CountTables(), count);
}

TEST_F(FontListClass, FailuresThrowWithTheErrorText) {
  TKolmFontList list(SpecOf(path), true);
  std::unique_ptr<TKolmFont> font(list.GetIndFont(0));
  try {
    // The exception must carry the same code, text and line as the font's own error block.
    font->GetFontName(9999, nullptr, nullptr, nullptr, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const TKolmException& failure) {
    EXPECT_NE(failure.GetCode(), 0);
    EXPECT_EQ(failure.GetCode(), font->GetUSN()->code);
    char text[2048];
    KolmGenerateErrorText(text, sizeof text, font->GetUSN());
    EXPECT_STREQ(failure.GetUIMessage(), text);
    EXPECT_STRNE(failure.GetFile(), "");
    EXPECT_EQ(int32_t(failure.GetLine()), font->GetUSN()->sourceLine);
  }

  KolmFSSpec missing = SpecOf(dir.File("missing.ttf"));
  EXPECT_THROW(TKolmFontList(missing, true), TKolmException);
  // A null file name is turned into an empty string, so GetFile can be compared as text.
  TKolmException plain(-5, nullptr, 7);
  EXPECT_STREQ(plain.GetFile(), "");
  EXPECT_EQ(plain.GetLine(), 7u);
}

TEST_F(FontListClass, WritableListSavesOnClose) {
  TKolmFontList list(SpecOf(path), false);
  TKolmFontList moved(std::move(list));
  // Moving empties the source: it counts no fonts and hands out none.
  EXPECT_EQ(list.GetFontCount(), 0u);
  EXPECT_EQ(list.GetIndFont(0), nullptr);
  std::unique_ptr<TKolmFont> font(moved.GetIndFont(0));
  const uint32_t count = font->CountTables();
  // Indexes start at 1, so count itself is the index of the last table.
  const KolmFourCharCode last = font->GetIndTableTag(count);
  EXPECT_TRUE(font->DeleteFontTable(0, last, nullptr));
  font.reset();
  moved.Close();
  moved.Close();  // closing twice does nothing

  // Opening the path afresh reads what is on disk, so the deletion shows up only if Close saved
  // it.
  TKolmFontList reopened(SpecOf(path), true);
  std::unique_ptr<TKolmFont> again(reopened.GetIndFont(0));
  EXPECT_EQ(again->CountTables(), count - 1);
  EXPECT_FALSE(again->HasTaggedTable(last));
}

TEST(USNClass, ProgressGoesToTheLog) {
  FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  MUSNClass::fgLog = log;
  TKolmFont font;
  USNBlock* usn = font.GetUSN();
  usn->progressProc(usn->progressRefCon, reinterpret_cast<const unsigned char*>("step"), 4);
  // fgLog is static and shared by all error blocks, so it is set back to null here. The callback
  // must then drop its text: the file holds four bytes, not eight.
  MUSNClass::fgLog = nullptr;
  usn->progressProc(usn->progressRefCon, reinterpret_cast<const unsigned char*>("lost"), 4);
  std::rewind(log);
  // The buffer starts zeroed, so the four bytes read are followed by a null and compare as a
  // string.
  char text[16] = "";
  EXPECT_EQ(std::fread(text, 1, sizeof text, log), 4u);
  EXPECT_STREQ(text, "step");
  std::fclose(log);

  TKolmFont copy(font);
  EXPECT_EQ(copy.GetUSN()->progressProc, &MUSNClass::WriteStringToLog);
}

}  // namespace
