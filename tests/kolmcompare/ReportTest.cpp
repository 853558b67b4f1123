// kolmcompare's reports on real fonts: identical fonts, fonts that differ in a few tables, a copy
// of DejaVu Sans changed with kolmxml (kept as a golden report) and copies with tables cut short
// or removed.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using kolmtest::CopyTestFont;
using kolmtest::ReadText;
using kolmtest::RunKolmcompare;
using kolmtest::RunKolmxml;
using kolmtest::RunResult;
using kolmtest::ScratchDir;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The lines from "##### Tables changed" on.
std::string ChangedTables(const std::string& report) {
  size_t at = report.find("##### Tables changed\n");
  return at == std::string::npos ? "" : report.substr(at);
}

class DejaVu : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "DejaVu Sans is not installed";
    std::filesystem::copy_file(kDejaVuSans, folder_.File("DejaVuSans.ttf"));
    std::filesystem::copy_file(kDejaVuSans, folder_.File("Changed.ttf"));
  }
  // Runs kolmxml on the copy to change; its failure fails the test.
  void Change(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back("Changed.ttf");
    RunResult result = RunKolmxml(folder_, all);
    ASSERT_EQ(result.status, 0) << result.err;
  }
  // Replaces the copy's table by its first `length` bytes through a generic fuse.
  void CutTable(const std::string& tag, size_t length, const std::string& hex) {
    ASSERT_EQ(hex.size(), 2 * length);
    std::string document = "<genericSFNTTable tag=\"" + tag + "\" size=\"" + std::to_string(length) +
                           "\"><dataLine lineNumber=\"0\" offset=\"00000000\" hex=\"" + hex +
                           "\"/></genericSFNTTable>\n";
    ASSERT_TRUE(kolmtest::WriteFile(folder_.File("cut.xml"), std::vector<uint8_t>(document.begin(), document.end())));
    Change({"-g", "-t", tag, "-d", "cut.xml"});
  }
  RunResult Compare() { return RunKolmcompare(folder_, {"DejaVuSans.ttf", "Changed.ttf"}); }

  ScratchDir folder_;
};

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
  head = std::regex_replace(head, std::regex("macStyle=\"[^\"]*\""), "macStyle=\"bold\"");
  ASSERT_TRUE(kolmtest::WriteFile(folder_.File("head.xml"), std::vector<uint8_t>(head.begin(), head.end())));
  Change({"-t", "head", "-d", "head.xml"});
  RunResult result = Compare();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, ReadText(kolmtest::DataPath("kolmcompare/DejaVuSans-bold-nokern.report.txt")));
}

TEST_F(DejaVu, ShortMaxpGetsTheHexComparison) {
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
  CutTable("head", 20, "0001000000025EB8BAB402EB5F0F3CF5001F0800");
  RunResult result = Compare();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(ChangedTables(result.out).find("##### Table 'head' (20 bytes in the modified font)\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("Checksum adjustment"), std::string::npos);
}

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

TEST(TestFonts, TablesChangedBetweenTwoBuildsOfOneFont) {
  ScratchDir folder;
  CopyTestFont(folder, "TestMORXTen.ttf");
  CopyTestFont(folder, "aat-morx.ttf");
  RunResult result = RunKolmcompare(folder, {"TestMORXTen.ttf", "aat-morx.ttf"});
  EXPECT_EQ(result.status, 0) << result.err;
  std::string changed = ChangedTables(result.out);
  EXPECT_TRUE(std::regex_search(changed, std::regex("^##### Tables changed\n\n\t'OS/2'\n(.*\n)*\n\t'head'\n")))
      << changed;
  size_t tagLines = 0;
  for (size_t at = changed.find("\n\n\t'"); at != std::string::npos; at = changed.find("\n\n\t'", at + 1)) ++tagLines;
  EXPECT_EQ(tagLines, 2u) << changed;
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
  EXPECT_NE(result.out.find("##### Tables added (in modified font and not original font)\n\t'STAT' 20 bytes\n##### End tables added\n"),
            std::string::npos) << result.out;
}

}  // namespace
