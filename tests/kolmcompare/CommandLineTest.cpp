// The built kolmcompare run from the command line: usage and version texts, operand checks,
// options, the pairing of fonts by name and the -o report file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "Kolm.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "ResourceFork.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::CopyTestFont;
using kolmtest::ReadText;
using kolmtest::RunKolmcompare;
using kolmtest::RunResult;
using kolmtest::ScratchDir;

// How often needle occurs in text.
size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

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
            "##### ERROR:  Aborting after failure to diff a.ttf and somedir.\n");
  RunResult missing = RunKolmcompare(folder, {"gone.ttf", "a.ttf"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "##### ERROR:  File gone.ttf not found\n"
            "##### ERROR:  Aborting after failure to diff gone.ttf and a.ttf.\n");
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
  const std::string report = ReadText(folder.File("report.txt"));
  EXPECT_NE(report.find("#####End tables changed\n"), std::string::npos);
  // An old report is replaced, also through a symbolic link (whose target gets the report).
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("old.txt"), {'o', 'l', 'd'}));
  std::filesystem::create_symlink("old.txt", folder.File("latest.txt"));
  RunResult overText = RunKolmcompare(folder, {"-o", "latest.txt", "a.ttf", "b.ttf"});
  EXPECT_EQ(overText.status, 0) << overText.err;
  EXPECT_EQ(ReadText(folder.File("old.txt")), report);
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("latest.txt")));

  // A font file of any container the suite reads, an operand or not, or a link to one, stays as
  // it was.
  CopyTestFont(folder, "TRAK.ttf", "victim.ttf");
  CopyTestFont(folder, "DFONT.dfont", "victim.dfont");
  CopyTestFont(folder, "TTC.ttc", "victim.ttc");
  std::filesystem::create_symlink("victim.ttf", folder.File("link.txt"));
  // Told by their contents, whatever their names: a TrueType font without an extension, under a
  // text file's name or a backup's, a suitcase under another name, and a suitcase in a sidecar.
  CopyTestFont(folder, "TRAK.ttf", "noext");
  CopyTestFont(folder, "TRAK.ttf", "notes.txt");
  CopyTestFont(folder, "TRAK.ttf", "x.otf.bak");
  CopyTestFont(folder, "DFONT.dfont", "rsrc.bin");
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("plain"), {'p'}));
  const std::vector<uint8_t> suitcase = kolmtest::ReadFile(folder.File("victim.dfont"));
  ASSERT_EQ(kolm::platform::WriteResourceForkBytes(folder.File("plain"), suitcase.data(), suitcase.size()),
            kolm::platform::ForkStatus::kOk);
  const struct {
    const char* output;
    const char* target;
    const char* why;
  } fonts[] = {
      {"b.ttf", "b.ttf", "it is one of the font files compared"},
      {"victim.ttf", "victim.ttf", "it is a font file, and a report is never written over a font"},
      {"victim.dfont", "victim.dfont", "it is a font file, and a report is never written over a font"},
      {"victim.ttc", "victim.ttc", "it is a font file, and a report is never written over a font"},
      {"link.txt", "victim.ttf", "it is a font file, and a report is never written over a font"},
      {"noext", "noext", "it is a font file, and a report is never written over a font"},
      {"notes.txt", "notes.txt", "it is a font file, and a report is never written over a font"},
      {"x.otf.bak", "x.otf.bak", "it is a font file, and a report is never written over a font"},
      {"rsrc.bin", "rsrc.bin", "it is a font file, and a report is never written over a font"},
      {"plain", "plain", "it is a font file, and a report is never written over a font"},
      {"._b.ttf", "._b.ttf", "it is the resource fork of one of the font files compared"},
  };
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("._b.ttf"), {'s'}));
  for (const auto& font : fonts) {
    const std::string before = ReadText(folder.File(font.target));
    RunResult result = RunKolmcompare(folder, {"-o", font.output, "a.ttf", "b.ttf"});
    EXPECT_EQ(result.status, 1) << font.output;
    EXPECT_EQ(result.err, std::string("#### ERROR:  Cannot open output file \"") + font.output + "\": " + font.why + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(ReadText(folder.File(font.target)), before) << font.output;
  }
  EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.txt")));
}

// A file the framework does not read as fonts is named in the failure.
TEST(CommandLine, OperandThatIsNoFontFileIsNamed) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("notes.txt"), {'h', 'i', '\n'}));
  RunResult result = RunKolmcompare(folder, {"a.ttf", "notes.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(std::regex_match(result.err, std::regex("##### ERROR: The Glyphora reported a problem\\.\n"
                                                      "\tnotes\\.txt is not a font file\n"
                                                      "\tSource file .*\n"
                                                      "##### ERROR:  Aborting after failure to diff a\\.ttf and notes\\.txt\\.\n")))
      << result.err;
}

// A table that cannot be read ends only its own section: the report is written whole (and put
// in place), and the exit status says that not everything could be compared.
TEST(CommandLine, UnreadableTableStillGivesTheWholeReport) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  std::vector<uint8_t> font = kolmtest::ReadFile(CopyTestFont(folder, "TRAK.ttf", "b.ttf"));
  // The 'hmtx' directory entry cut to 2 bytes, and the last byte of 'trak', a later table, changed.
  for (size_t entry = 12; entry + 16 <= font.size() && entry < 12 + 16 * 13; entry += 16) {
    std::string tag(font.begin() + entry, font.begin() + entry + 4);
    uint32_t offset = (font[entry + 8] << 24) | (font[entry + 9] << 16) | (font[entry + 10] << 8) | font[entry + 11];
    uint32_t length = (font[entry + 12] << 24) | (font[entry + 13] << 16) | (font[entry + 14] << 8) | font[entry + 15];
    if (tag == "hmtx") font[entry + 12] = font[entry + 13] = font[entry + 14] = 0, font[entry + 15] = 2;
    if (tag == "trak") font[offset + length - 1] ^= 0xFF;
  }
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("b.ttf"), font));
  RunResult result = RunKolmcompare(folder, {"-o", "report.txt", "a.ttf", "b.ttf"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "##### ERROR:  Some tables of a.ttf and b.ttf could not be read; their sections say why.\n");
  std::string report = ReadText(folder.File("report.txt"));
  EXPECT_NE(report.find("##### The 'hmtx' table cannot be read: "), std::string::npos) << report;
  EXPECT_NE(report.find("\n\t'trak'\n##### Table 'trak' (52 bytes in the modified font)\n"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("#####End tables changed\n\n")) << report;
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
                 "\t\"TestTRAK Regular\" is not in b\\.ttf\n"
                 "\tSource file Source/KolmCompareFiles, line [0-9]+\n"
                 "##### ERROR:  Aborting after failure to diff a\\.ttf and b\\.ttf\\.\n")))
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

// Two files of one font each are paired whatever the fonts' names, a font without any name too;
// in files of several fonts, a font whose name the other file lacks is named and fails the run,
// after the pairs that were found.
TEST(CommandLine, FontsArePairedOrNamed) {
  ScratchDir folder;
  CopyTestFont(folder, "TRAK.ttf", "a.ttf");
  CopyTestFont(folder, "TestMORXTen.ttf", "b.ttf");
  RunResult result = RunKolmcompare(folder, {"a.ttf", "b.ttf"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("  file name: b.ttf, full name: TestMORXTen Regular"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\n\t'trak' "), std::string::npos) << result.out;  // a.ttf's table, deleted in b.ttf

  // A font without a 'name' table, and a copy with its 'morx' table removed as well.
  ASSERT_EQ(kolmtest::RunKolmxml(folder, {"-k", "-t", "name", "b.ttf"}).status, 0);
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("c.ttf"), kolmtest::ReadFile(folder.File("b.ttf"))));
  ASSERT_EQ(kolmtest::RunKolmxml(folder, {"-k", "-t", "morx", "c.ttf"}).status, 0);
  RunResult nameless = RunKolmcompare(folder, {"b.ttf", "c.ttf"});
  EXPECT_EQ(nameless.status, 0) << nameless.err;
  EXPECT_EQ(nameless.err, "");
  EXPECT_NE(nameless.out.find("##### Tables deleted (in original font but not in modified font)\n\t'morx' "),
            std::string::npos)
      << nameless.out;

  CopyTestFont(folder, "TTC.ttc", "two.ttc");
  RunResult unpaired = RunKolmcompare(folder, {"a.ttf", "two.ttc"});
  EXPECT_EQ(unpaired.status, 1);
  EXPECT_TRUE(std::regex_match(
      unpaired.err,
      std::regex("(##### ERROR: A font of the modified file has no font of its name in the original file; it was not "
                  "compared\\.\n\tfont [12] of two\\.ttc, full name \"Test TTF\", PostScript name \"TestTTF-Regular\"\n"
                  "\tSource file Source/KolmCompareFiles, line [0-9]+\n){2}"
                  "##### ERROR: A font of the original file has no font of its name in the modified file; it was not "
                  "compared\\.\n\tfont 1 of a\\.ttf, full name \"TestTRAK Regular\", PostScript name \"[^\"]+\"\n"
                  "\tSource file Source/KolmCompareFiles, line [0-9]+\n")))
      << unpaired.err;
  EXPECT_EQ(unpaired.out, "");
}

// The tables of a small font whose full and PostScript names are given (none when empty).
std::vector<kolmtest::SfntTable> NamedFont(const std::string& name) {
  std::vector<kolmtest::NameRecord> names;
  if (!name.empty()) names = {{3, 1, 0x409, 4, kolmtest::UTF16(name)}, {3, 1, 0x409, 6, kolmtest::UTF16(name)}};
  return {{kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
          {kolmtest::Tag("maxp"), kolmtest::MaxpTable(1)},
          {kolmtest::Tag("name"), kolmtest::NameTable(names)}};
}

// A font that one file has and the other lacks is named, whichever file it is in, the run
// failing; the pairs found are still compared. Messages name the files in the order of the
// command line, and with -f the file that lacks the font.
TEST(CommandLine, UnpairedFontOfEitherFileIsNamed) {
  ScratchDir folder;
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("two.ttc"), kolmtest::BuildCollection({NamedFont("Alpha"), NamedFont("Beta")})));
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("one.ttf"), kolmtest::BuildSfnt(NamedFont("Alpha"))));
  const std::string beta = "\tfont 2 of two\\.ttc, full name \"Beta\", PostScript name \"Beta\"\n"
                           "\tSource file Source/KolmCompareFiles, line [0-9]+\n";
  RunResult original = RunKolmcompare(folder, {"two.ttc", "one.ttf"});
  EXPECT_EQ(original.status, 1);
  EXPECT_TRUE(std::regex_match(original.err, std::regex("##### ERROR: A font of the original file has no font of its name in "
                                                        "the modified file; it was not compared\\.\n" + beta)))
      << original.err;
  EXPECT_NE(original.out.find("  file name: two.ttc, full name: Alpha\nModified font:\n  file name: one.ttf, full name: Alpha\n"),
            std::string::npos)
      << original.out;
  RunResult modified = RunKolmcompare(folder, {"one.ttf", "two.ttc"});
  EXPECT_EQ(modified.status, 1);
  EXPECT_TRUE(std::regex_match(modified.err, std::regex("##### ERROR: A font of the modified file has no font of its name in "
                                                        "the original file; it was not compared\\.\n" + beta)))
      << modified.err;

  RunResult named = RunKolmcompare(folder, {"-f", "Beta", "one.ttf", "two.ttc"});
  EXPECT_EQ(named.status, 1);
  EXPECT_TRUE(std::regex_match(named.err, std::regex("##### ERROR: The requested named font was not found within one of the font "
                                                     "files\\.\n\t\"Beta\" is not in one\\.ttf\n"
                                                     "\tSource file Source/KolmCompareFiles, line [0-9]+\n"
                                                     "##### ERROR:  Aborting after failure to diff one\\.ttf and two\\.ttc\\.\n")))
      << named.err;
  RunResult neither = RunKolmcompare(folder, {"-f", "Gamma", "one.ttf", "two.ttc"});
  EXPECT_NE(neither.err.find("\t\"Gamma\" is not in one.ttf and two.ttc\n"), std::string::npos) << neither.err;
}

// Faces of one full name are paired in their order among the faces of that name: a collection
// compared with its copy shows no change and succeeds, and a change to its second face is shown
// in the second pair alone.
TEST(CommandLine, FacesOfOneNamePairInTheirOrder) {
  ScratchDir folder;
  auto face = [](uint16_t unitsPerEm) {
    std::vector<kolmtest::SfntTable> tables = NamedFont("Test TTF");
    tables[0].bytes = kolmtest::HeadTable(unitsPerEm);
    return tables;
  };
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("x.ttc"), kolmtest::BuildCollection({face(1000), face(2048)})));
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("copy.ttc"), kolmtest::ReadFile(folder.File("x.ttc"))));
  const std::string noChange = "##### Tables changed\n#####End tables changed\n";
  RunResult copy = RunKolmcompare(folder, {"x.ttc", "copy.ttc"});
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(copy.err, "");
  EXPECT_EQ(Count(copy.out, noChange), 2u) << copy.out;

  ASSERT_TRUE(kolmtest::WriteFile(folder.File("edited.ttc"), kolmtest::BuildCollection({face(1000), face(1024)})));
  RunResult edited = RunKolmcompare(folder, {"x.ttc", "edited.ttc"});
  EXPECT_EQ(edited.status, 0) << edited.err;
  const size_t second = edited.out.find(noChange);
  ASSERT_NE(second, std::string::npos) << edited.out;
  EXPECT_NE(edited.out.find("Units per em (mod ):\t1024\n\tUnits per em (orig):\t2048\n", second), std::string::npos)
      << edited.out;

  // Three faces of the name against two: the third is the one left without a partner.
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("three.ttc"),
                                  kolmtest::BuildCollection({face(1000), face(2048), face(4096)})));
  RunResult three = RunKolmcompare(folder, {"x.ttc", "three.ttc"});
  EXPECT_EQ(three.status, 1);
  EXPECT_NE(three.err.find("font 3 of three.ttc"), std::string::npos) << three.err;
  EXPECT_EQ(Count(three.out, noChange), 2u) << three.out;

  // The collection of the example, a real file whose fonts 1 and 2 share "Test TTF".
  CopyTestFont(folder, "TTC.ttc", "ttc.ttc");
  CopyTestFont(folder, "TTC.ttc", "ttc-copy.ttc");
  RunResult real = RunKolmcompare(folder, {"ttc.ttc", "ttc-copy.ttc"});
  EXPECT_EQ(real.status, 0) << real.err;
  EXPECT_EQ(real.out.find("(mod )"), std::string::npos) << real.out;
}

// Tables whose bytes differ while what they say is the same get a line that says so, not an
// empty section: a 'cmap' whose subtable lies 4 bytes further on, and a 'name' with two zero
// bytes after its strings (no padding to a multiple of four).
TEST(CommandLine, SameContentsInOtherBytesIsSaidSo) {
  ScratchDir folder;
  std::vector<kolmtest::SfntTable> tables = NamedFont("Alpha");
  tables[2].bytes = kolmtest::NameTable({{3, 1, 0x409, 4, kolmtest::UTF16("Alpha")}, {3, 1, 0x409, 6, kolmtest::UTF16("Alph")}});
  ASSERT_EQ(tables[2].bytes.size() % 4, 0u);
  const std::vector<uint8_t> cmap = kolmtest::Format4CmapTable({{0x41, 0x43, 1}});
  tables.push_back({kolmtest::Tag("cmap"), cmap});
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("a.ttf"), kolmtest::BuildSfnt(tables)));
  std::vector<uint8_t> moved(cmap.begin(), cmap.begin() + 12);
  moved[11] = 16;  // the subtable's offset
  moved.insert(moved.end(), 4, 0);
  moved.insert(moved.end(), cmap.begin() + 12, cmap.end());
  tables[3].bytes = moved;
  tables[2].bytes.insert(tables[2].bytes.end(), 2, 0);
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("b.ttf"), kolmtest::BuildSfnt(tables)));
  RunResult result = RunKolmcompare(folder, {"a.ttf", "b.ttf"});
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string same = "                   No changes in what the table says: only its bytes are laid out differently\n";
  for (const char* tag : {"cmap", "name"}) {
    const size_t section = result.out.find(std::string("\n\t'") + tag + "'\n");
    ASSERT_NE(section, std::string::npos) << tag << result.out;
    EXPECT_EQ(result.out.find("bytes in the original font)\n" + same, section),
              result.out.find("bytes in the original font)\n", section))
        << tag << result.out;
  }
  EXPECT_EQ(result.out.find("### Changed"), std::string::npos) << result.out;
}

// A font without names shows none in its pair header; a 'head' that differs only in its
// checksum adjustment (the tables in another order) is not a change; any other field is.
TEST(CommandLine, PairHeaderAndHeadShowWhatTheFontsSay) {
  ScratchDir folder;
  std::vector<kolmtest::SfntTable> tables = NamedFont("");
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("a.ttf"), kolmtest::BuildSfnt(tables)));
  std::reverse(tables.begin(), tables.end());
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("b.ttf"), kolmtest::BuildSfnt(tables)));
  RunResult reordered = RunKolmcompare(folder, {"a.ttf", "b.ttf"});
  EXPECT_EQ(reordered.status, 0) << reordered.err;
  EXPECT_NE(reordered.out.find("Original font: \n  file name: a.ttf\nModified font:\n  file name: b.ttf\n\n"), std::string::npos)
      << reordered.out;
  EXPECT_NE(reordered.out.find("##### Tables changed\n#####End tables changed\n"), std::string::npos) << reordered.out;
  tables.back().bytes[18] ^= 0x01;  // 'head' unitsPerEm
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("b.ttf"), kolmtest::BuildSfnt(tables)));
  RunResult changed = RunKolmcompare(folder, {"a.ttf", "b.ttf"});
  EXPECT_NE(changed.out.find("\n\t'head'\n"), std::string::npos) << changed.out;
  EXPECT_NE(changed.out.find("Units per em"), std::string::npos) << changed.out;
}

// A file that another process cuts short while it is compared: what was read of it belongs to
// neither state, so the comparison ends as changed, naming the file, and main puts no report in
// place. The cut is made as the list of changed tables begins, before any table's bytes are read
// (tables this small are read, not mapped: the read past the cut fails, and the file's new size
// tells why).
TEST(CommandLine, FileCutWhileItIsComparedIsNamed) {
  ScratchDir folder;
  std::vector<kolmtest::SfntTable> tables = NamedFont("Alpha");
  tables.push_back({kolmtest::Tag("zzzz"), std::vector<uint8_t>(4000, 7)});
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("a.ttf"), kolmtest::BuildSfnt(tables)));
  tables.back().bytes[100] = 8;
  ASSERT_TRUE(kolmtest::WriteFile(folder.File("b.ttf"), kolmtest::BuildSfnt(tables)));
  struct Cut {
    std::string path;
    std::string written;
    bool done = false;
  } cut{folder.File("b.ttf")};
  cookie_io_functions_t functions{};
  functions.write = [](void* cookie, const char* bytes, size_t size) -> ssize_t {
    auto* cut = static_cast<Cut*>(cookie);
    cut->written.append(bytes, size);
    if (!cut->done && cut->written.find("##### Tables changed") != std::string::npos) {
      cut->done = ::truncate(cut->path.c_str(), 200) == 0;
    }
    return ssize_t(size);
  };
  FILE* out = fopencookie(&cut, "w", functions);
  ASSERT_NE(out, nullptr);
  std::setvbuf(out, nullptr, _IONBF, 0);
  kolmcompare::gOutputFile = out;
  std::string changedPath;
  ::testing::internal::CaptureStderr();
  const kolmcompare::DiffStatus status =
      kolmcompare::DiffFontFiles(folder.File("b.ttf").c_str(), folder.File("a.ttf").c_str(), changedPath);
  ::testing::internal::GetCapturedStderr();
  kolmcompare::gOutputFile = stdout;
  std::fclose(out);
  EXPECT_TRUE(cut.done);
  EXPECT_EQ(status, kolmcompare::kDiffChanged) << cut.written;
  EXPECT_EQ(changedPath, folder.File("b.ttf"));
}

}  // namespace
