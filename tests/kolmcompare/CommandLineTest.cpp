// The built kolmcompare run from the command line: usage and version texts, operand checks,
// options, the pairing of fonts by name and the -o report file.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "Kolm.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

using kolmtest::CopyTestFont;
using kolmtest::ReadText;
using kolmtest::RunKolmcompare;
using kolmtest::RunResult;
using kolmtest::ScratchDir;

std::string VersionLine() { return std::string("kolmcompare, version 1.1d1e11, ") + KolmVersion() + "\n"; }

const char kUsage[] =
    "Usage:  kolmcompare [-hpuvV] [-f font name] [-o output file] originalfontfile modifiedfontfile \n"
    "Options:\n"
    "\t-f The name of the font within the font files to compare; use single quotes if the font name has spaces in it\n"
    "\t-o An optional output file for the results of a diff; stdout is used if this parameter is not specified\n"
    "\t-h Output this message\n"
    "\t-p Show the PostScript names of glyphs\n"
    "\t-u Show the Unicode names of characters\n"
    "\t-v Verbose operation, additional data is output to stderr\n"
    "\t-V Output the tool's version to stdout\n";

TEST(CommandLine, UsageAndVersion) {
  ScratchDir folder;
  RunResult plain = RunKolmcompare(folder, {});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, VersionLine() + kUsage);
  EXPECT_EQ(VersionLine(), "kolmcompare, version 1.1d1e11, KolmVersion 1.0.35\n");
  RunResult version = RunKolmcompare(folder, {"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, VersionLine() + kUsage + VersionLine());
}

TEST(CommandLine, ExactlyTwoOperands) {
  ScratchDir folder;
  for (const auto& [args, count] : {std::pair{std::vector<std::string>{"a.ttf"}, 1},
                                    std::pair{std::vector<std::string>{"a.ttf", "b.ttf", "c.ttf"}, 3}}) {
    RunResult result = RunKolmcompare(folder, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "##### ERROR:  There must be exactly two font files as arguments, when there appears to be " +
                              std::to_string(count) + "!\n");
  }
}

TEST(CommandLine, OperandsThatAreNoFontFiles) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  std::filesystem::create_directory(folder.File("somedir"));
  RunResult directory = RunKolmcompare(folder, {"a.ttf", "somedir"});
  EXPECT_EQ(directory.status, 1);
  EXPECT_EQ(directory.err,
            "##### ERROR:  somedir is a directory, not a file\n"
            "##### ERROR:  Aborting after failure to diff somedir and a.ttf.\n");
  RunResult missing = RunKolmcompare(folder, {"gone.ttf", "a.ttf"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "##### ERROR:  File gone.ttf not found\n"
            "##### ERROR:  Aborting after failure to diff a.ttf and gone.ttf.\n");
}

TEST(CommandLine, OptionErrorsCompareNothing) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  RunResult unknown = RunKolmcompare(folder, {"-x", "a.ttf", "a.ttf"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("#### ERROR:  Unknown option: x\n"), std::string::npos) << unknown.err;
  EXPECT_EQ(unknown.out, "");
  RunResult output = RunKolmcompare(folder, {"-o", "no/such/folder/report.txt", "a.ttf", "a.ttf"});
  EXPECT_EQ(output.status, 1);
  EXPECT_EQ(output.err, "#### ERROR:  Cannot open output file \"no/such/folder/report.txt\"\n");
  EXPECT_EQ(output.out, "");
}

TEST(CommandLine, ReportGoesToTheOutputFileButNeverOverAFont) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  CopyTestFont(folder, "aat-trak.ttf", "b.ttf");
  RunResult toFile = RunKolmcompare(folder, {"-o", "report.txt", "a.ttf", "b.ttf"});
  EXPECT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(toFile.out, "");
  EXPECT_NE(ReadText(folder.File("report.txt")).find("#####End tables changed\n"), std::string::npos);
  const std::string font = ReadText(folder.File("b.ttf"));
  RunResult overFont = RunKolmcompare(folder, {"-o", "b.ttf", "a.ttf", "b.ttf"});
  EXPECT_EQ(overFont.status, 1);
  EXPECT_EQ(ReadText(folder.File("b.ttf")), font);
}

TEST(CommandLine, NamedFontMissingFromOneFile) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  CopyTestFont(folder, "TestMORXTen.ttf", "b.ttf");
  RunResult result = RunKolmcompare(folder, {"-f", "TestTRAK Regular", "a.ttf", "b.ttf"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::regex_match(
      result.err,
      std::regex("##### ERROR: The requested named font was not found within one of the font files\\.\n"
                 "\tTestTRAK Regular\n"
                 "\tSource file Source/KolmCompareFiles, line [0-9]+\n"
                 "##### ERROR:  Aborting after failure to diff b\\.ttf and a\\.ttf\\.\n")))
      << result.err;
  EXPECT_EQ(result.out, "");
}

TEST(CommandLine, NamedFontInBothFilesHasNoPairHeader) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  CopyTestFont(folder, "aat-trak.ttf", "b.ttf");
  RunResult result = RunKolmcompare(folder, {"-f", "TestTRAK Regular", "b.ttf", "a.ttf"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("##### Tables added (in modified font and not original font)\n\t'STAT' 20 bytes\n", 0), 0u)
      << result.out;
}

TEST(CommandLine, UnmatchedFontsAreOnlyWarnedAbout) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  CopyTestFont(folder, "TestMORXTen.ttf", "b.ttf");
  RunResult result = RunKolmcompare(folder, {"a.ttf", "b.ttf"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "##### WARNING! Could not find match for font TestMORXTen Regular!\n");
  EXPECT_EQ(result.out, "");
  // A font without a 'name' table has no names to pair by: a warning, not a failure.
  ASSERT_EQ(kolmtest::RunKolmxml(folder, {"-k", "-t", "name", "b.ttf"}).status, 0);
  RunResult nameless = RunKolmcompare(folder, {"b.ttf", "b.ttf"});
  EXPECT_EQ(nameless.status, 0);
  EXPECT_EQ(nameless.err, "##### WARNING! Could not find match for font !\n");
}

}  // namespace
