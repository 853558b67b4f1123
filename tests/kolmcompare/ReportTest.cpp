// kolmcompare's reports on real fonts: identical fonts, fonts that differ in a few tables, a copy
// of DejaVu Sans changed with kolmxml (kept as a golden report) and copies with tables cut short
// or removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

#include <cstdlib>

#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using kolmtest::CopyTestFont;
using kolmtest::ReadText;
using kolmtest::RunKolmcompare;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;
using kolmtest::ScratchDir;

// The expected texts and golden reports hold the numbers of version 2.37 of this font; a different
// release at this path would not match them.
constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The lines from "##### Tables changed" on.
std::string ChangedTables(const std::string& report) {
  size_t at = report.find("##### Tables changed\n");
  return at == std::string::npos ? "" : report.substr(at);
}

// Each test gets its own folder with two equal copies of the font. Change, CutTable and Edit alter
// only Changed.ttf through kolmxml, and their effects add up; Compare then sets it against the
// untouched DejaVuSans.ttf, which goes first as the original.
class DejaVu : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests need not look for the
    // font themselves.
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
    std::filesystem::copy_file(kDejaVuSans, folder_.File("DejaVuSans.ttf"));
    std::filesystem::copy_file(kDejaVuSans, folder_.File("Changed.ttf"));
  }
  // Runs kolmxml on the copy to change; its failure fails the test.
  void Change(const std::vector<std::string>& args) {
    // The assertion below leaves only this function, so the calling test goes on after a failure,
    // which is still recorded.
    std::vector<std::string> all = args;
    all.push_back("Changed.ttf");
    RunResult result = RunKolmxml(folder_, all);
    ASSERT_EQ(result.status, 0) << result.err;
  }
  // Replaces the copy's table by its first `length` bytes through a generic fuse.
  void CutTable(const std::string& tag, size_t length, const std::string& hex) {
    // Each byte needs two hex digits, so 6 bytes take a string of 12; otherwise the size attribute
    // and the data line would disagree.
    ASSERT_EQ(hex.size(), 2 * length);
    std::string document = "<genericSFNTTable tag=\"" + tag + "\" size=\"" + std::to_string(length) +
                           "\"><dataLine lineNumber=\"0\" offset=\"00000000\" hex=\"" + hex +
                           "\"/></genericSFNTTable>\n";
    ASSERT_TRUE(kolmtest::WriteFile(folder_.File("cut.xml"), std::vector<uint8_t>(document.begin(), document.end())));
    Change({"-g", "-t", tag, "-d", "cut.xml"});
  }
  RunResult Compare(const std::vector<std::string>& options = {}) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"DejaVuSans.ttf", "Changed.ttf"});
    return RunKolmcompare(folder_, args);
  }
  // Dumps the copy's table, replaces what the first group of the first match holds by `to` and
  // fuses the table back.
  void Edit(const std::string& tag, const std::regex& from, const std::string& to) {
    RunResult dump = RunKolmxml(folder_, {"-t", tag, "-o", "table.xml", "Changed.ttf"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    std::string text = ReadText(folder_.File("table.xml"));
    // The match keeps iterators into text, so text must stay as it is while the match is used; the
    // result goes into a new string.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, from));
    // Only the group is replaced: with the pattern fontVersion="([^"]*)" the attribute's name and
    // quotes survive and the value alone changes.
    std::string edited = text.substr(0, match.position(1)) + to + text.substr(match.position(1) + match.length(1));
    ASSERT_TRUE(kolmtest::WriteFile(folder_.File("table.xml"), std::vector<uint8_t>(edited.begin(), edited.end())));
    Change({"-t", tag, "-d", "table.xml"});
  }

  ScratchDir folder_;
};

// The lists print their headings even when empty. "##### End tables added" has a space that the
// other two closing lines lack, so the text must match to the character.
TEST_F(DejaVu, IdenticalFontsShowOnlyTheHeaderAndTheSectionLines) {
  RunResult result = RunKolmcompare(folder_, {"DejaVuSans.ttf", "DejaVuSans.ttf"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "================================================================\n"
            "Original font: \n"
            "  file name: DejaVuSans.ttf, full name: DejaVu Sans, version: Version 2.37\n"
            "Modified font:\n"
            "  file name: DejaVuSans.ttf, full name: DejaVu Sans, version: Version 2.37\n\n"
            "================================================================\n\n"
            "##### Tables added (in modified font and not original font)\n##### End tables added\n\n"
            "##### Tables deleted (in original font but not in modified font)\n#####End tables deleted\n\n"
            "##### Tables changed\n#####End tables changed\n\n");
}

// 'kern' removed and macStyle fused to bold: the report is kept whole.
TEST_F(DejaVu, BoldCopyWithoutKerningMatchesTheGoldenReport) {
  Change({"-k", "-t", "kern"});
  RunResult dump = RunKolmxml(folder_, {"-t", "head", "-o", "head.xml", "Changed.ttf"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  std::string head = ReadText(folder_.File("head.xml"));
  // The pattern takes the whole attribute with whatever value it holds. The dump was made after
  // 'kern' was removed and is fused into that same file, so both changes end up in one copy.
  head = std::regex_replace(head, std::regex("macStyle=\"[^\"]*\""), "macStyle=\"bold\"");
  ASSERT_TRUE(kolmtest::WriteFile(folder_.File("head.xml"), std::vector<uint8_t>(head.begin(), head.end())));
  Change({"-t", "head", "-d", "head.xml"});
  RunResult result = Compare();
  EXPECT_EQ(result.status, 0) << result.err;
  // Every character counts here, so a change to the wording or layout of these sections needs a
  // new golden file.
  EXPECT_EQ(result.out, ReadText(kolmtest::DataPath("kolmcompare/DejaVuSans-bold-nokern.report.txt")));
}

TEST_F(DejaVu, ShortMaxpGetsTheHexComparison) {
  // The bytes are version 0x00005000 and the glyph count 0x186D, or 6253: a whole 'maxp' of the
  // short form, against the 32 bytes of the original. The report then shows bytes, not named
  // fields.
  CutTable("maxp", 6, "00005000186D");
  RunResult result = Compare();
  EXPECT_EQ(result.status, 0) << result.err;
  std::string changed = ChangedTables(result.out);
  EXPECT_NE(changed.find("##### Table 'maxp' (6 bytes in the modified font)\n"
                         "                   (32 bytes in the original font)\n"
                         "==> 0x00000000\t00 00 50 00 18 6D       \t|\t"),
            std::string::npos) << changed;
}

TEST_F(DejaVu, ShortHeadGetsTheHexComparison) {
  // Twenty bytes reach past the checksum adjustment at offset 8, so that field is present in the
  // data; its label must still be missing, because a table this short is compared as bytes.
  CutTable("head", 20, "0001000000025EB8BAB402EB5F0F3CF5001F0800");
  RunResult result = Compare();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(ChangedTables(result.out).find("##### Table 'head' (20 bytes in the modified font)\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Checksum adjustment"), std::string::npos);
}

// A font without 'hhea' still compares with status 0. Swapping the arguments turns the deleted
// table into an added one of the same length.
TEST_F(DejaVu, RemovedHhea) {
  Change({"-k", "-t", "hhea"});
  RunResult result = Compare();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("not in modified font)\n\t'hhea' 36 bytes\n#####End tables deleted\n"), std::string::npos)
      << result.out;
  RunResult reversed = RunKolmcompare(folder_, {"Changed.ttf", "DejaVuSans.ttf"});
  EXPECT_EQ(reversed.status, 0) << reversed.err;
  EXPECT_NE(reversed.out.find("original font)\n\t'hhea' 36 bytes\n##### End tables added\n"), std::string::npos);
}

// U+0041 of the (3,1) subtable mapped to glyph 37: that subtable alone, in a golden report.
TEST_F(DejaVu, ChangedMappingOfOneSubtable) {
  // [^>]* stays inside the subtable's tag, while [^]*? crosses lines and stops at the first U+0041
  // entry that fits. The group is the literal 36, so the edit fails if the letter is not mapped to
  // that glyph.
  Edit("cmap", std::regex("platformID = \"3\"[^>]*scriptID=\"1\"[^]*?charValue=\"0x0041\"[^>]*glyphRefID=\"(36)\""), "37");
  RunResult result = Compare();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, ReadText(kolmtest::DataPath("kolmcompare/DejaVuSans-cmap-A.report.txt")));
  RunResult named = Compare({"-p"});
  EXPECT_NE(named.out.find("\tU+0041 ==> 36 (A) ==> 37 (B)\n\n"), std::string::npos) << named.out;
}

// The font revision and italic angle of a real font, changed to 2.004 and -12, read as fontTools
// reads them from both files.
TEST_F(DejaVu, FixedPointFieldsAsFontToolsReadsThem) {
  if (std::system("/usr/bin/python3 -c 'import fontTools.ttLib' 2>/dev/null") != 0) {
    GTEST_SKIP() << "fontTools is not installed";
  }
  // 2.004 is stored as 0x00020106, and 131334 / 65536 is about 2.003998; it reads 2.004 again
  // because fontTools writes the shortest decimal that leads back to the same stored number.
  Edit("head", std::regex("fontVersion=\"([^\"]*)\""), "2.004");
  Edit("post", std::regex("italicAngle=\"([^\"]*)\""), "-12.0");
  RunResult result = Compare();
  EXPECT_EQ(result.status, 0) << result.err;
  // The revision and the angle of the changed copy, then of the original.
  std::string revision[2], angle[2];
  for (int i = 0; i < 2; ++i) {
    RunResult fontTools = kolmtest::RunProgram(
        "/usr/bin/python3",
        {"-c",
         "import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.misc.fixedTools import floatToFixedToStr\n"
         "font = TTFont(sys.argv[1])\n"
         "print(floatToFixedToStr(font['head'].fontRevision, 16), floatToFixedToStr(font['post'].italicAngle, 16))\n",
         folder_.File(i == 0 ? "Changed.ttf" : "DejaVuSans.ttf")});
    ASSERT_EQ(fontTools.status, 0) << fontTools.err;
    std::istringstream(fontTools.out) >> revision[i] >> angle[i];
  }
  // Checks that both edits took effect; the lines below only compare the report with what
  // fontTools read.
  EXPECT_EQ(revision[0] + " " + angle[0], "2.004 -12.0");
  EXPECT_NE(result.out.find("\tFont revision (mod ):\t" + revision[0] + "\n\tFont revision (orig):\t" + revision[1] + "\n"),
            std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\tItalic angle (mod ):\t" + angle[0] + "\n\tItalic angle (orig):\t" + angle[1] + "\n"),
            std::string::npos) << result.out;
}

// Fields of a version 1 'OS/2' edited one at a time: the weight class, and a PANOSE byte by name.
TEST_F(DejaVu, FieldsOfAVersion1OS2Table) {
  const struct {
    const char* element;
    const char* value;
    const char* section;
  } cases[] = {
      {"usWeightClass", "700", "\tusWeightClass (mod ):\t700\n\tusWeightClass (orig):\t400\n"},
      {"weight", "8", "\tpanose.bWeight (mod ):\t8\n\tpanose.bWeight (orig):\t6\n"},
  };
  for (const auto& c : cases) {
    // Starts each case from the original again, so the section holds one field's change and can be
    // matched from its size line to its closing line.
    ASSERT_TRUE(kolmtest::WriteFile(folder_.File("Changed.ttf"), kolmtest::ReadFile(folder_.File("DejaVuSans.ttf"))));
    Edit("OS/2", std::regex(std::string("<") + c.element + " value=\"([^\"]*)\""), c.value);
    RunResult result = Compare();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(std::string("(86 bytes in the original font)\n") + c.section + "\n#####"),
              std::string::npos)
        << result.out;
  }
}

TEST(TestFonts, TablesChangedBetweenTwoBuildsOfOneFont) {
  ScratchDir folder;
  CopyTestFont(folder, "TestMORXTen.ttf");
  CopyTestFont(folder, "aat-morx.ttf");
  RunResult result = RunKolmcompare(folder, {"TestMORXTen.ttf", "aat-morx.ttf"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string changed = ChangedTables(result.out);
  // The dot does not match a newline, so (.*\n)* steps over whole lines from 'OS/2' to 'head'.
  EXPECT_TRUE(std::regex_search(changed, std::regex("^##### Tables changed\n\n\t'OS/2'\n(.*\n)*\n\t'head'\n")))
      << changed;
  size_t tagLines = 0;
  // A table's heading is a quoted tag after a blank line. Exactly two of them, with the two names
  // found above, show that no other table changed.
  for (size_t at = changed.find("\n\n\t'"); at != std::string::npos; at = changed.find("\n\n\t'", at + 1)) ++tagLines;
  EXPECT_EQ(tagLines, 2u) << changed;
  EXPECT_NE(changed.find("\tachVendID (mod ):\t'UKWN'\n\tachVendID (orig):\t'UNIC'\n"), std::string::npos) << changed;
  // The modified font carries the earlier date: the labels follow the order of the arguments, not
  // the dates.
  EXPECT_NE(changed.find("\tChecksum adjustment (mod ):\t0x80F43EA3\n\tChecksum adjustment (orig):\t0x98CE4E29\n"
                         "\tDate modified (mod ):\t01/11/2018\n\tDate modified (orig):\t02/26/2019\n"),
            std::string::npos) << changed;
}

TEST(TestFonts, AddedTableWithItsLength) {
  ScratchDir folder;
  CopyTestFont(folder, "aat-trak.ttf");
  CopyTestFont(folder, "TRAK.ttf");
  RunResult result = RunKolmcompare(folder, {"aat-trak.ttf", "TRAK.ttf"});
  EXPECT_EQ(result.status, 0) << result.err;
  // The heading and the closing line enclose the entry directly, so 'STAT' must be the only table
  // added.
  EXPECT_NE(result.out.find("##### Tables added (in modified font and not original font)\n\t'STAT' 20 bytes\n##### End tables added\n"),
            std::string::npos) << result.out;
}

}  // namespace
