// The command line: options read left to right and applied to the operands after them, the
// complaints about arguments, the usage and version texts, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolmCheckRun.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestTable.h"

namespace {

using checktest::Count;
using checktest::FileBanner;
using checktest::RunCheck;
using kolmtest::Tag;

const std::string kKolmcheck = KOLM_BINARY_DIR "/kolmcheck/kolmcheck";

// Which tests ran, as the registered stand-ins of 'cmap', 'name' and 'head' record them.
std::vector<std::string>& Ran() {
  static std::vector<std::string> ran;
  return ran;
}

// A font the framework opens: 'head', 'maxp' and a 'name' with a full name.
std::string WriteSmallFont(const kolmtest::ScratchDir& folder) {
  std::vector<uint8_t> name = kolmtest::BigEndian().U16(0).U16(1).U16(18).U16(1).U16(0).U16(0)
                                  .U16(4).U16(5).U16(0).Bytes("Small");
  std::string path = folder.File("f.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt({{Tag("head"), kolmtest::HeadTable(1000)},
                                                             {Tag("maxp"), kolmtest::MaxpTable(1)},
                                                             {Tag("name"), name}})));
  return path;
}

// Stands in for the table tests of 'cmap', 'name' and 'head' while this test file runs, and puts
// back what was registered before.
class RecordingTests : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint32_t tag : kTags) saved_.push_back(kolmcheck::TableTestAt(IndexOf(tag)));
    kolmcheck::RegisterTableTest(Tag("cmap"), [](KmemHandle, uint32_t, USNBlock*) { Ran().push_back("cmap"); });
    kolmcheck::RegisterTableTest(Tag("name"), [](KmemHandle, uint32_t, USNBlock*) { Ran().push_back("name"); });
    kolmcheck::RegisterTableTest(Tag("head"), [](KmemHandle, uint32_t, USNBlock*) { Ran().push_back("head"); });
    Ran().clear();
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kTags); ++i) kolmcheck::RegisterTableTest(kTags[i], saved_[i]);
  }
  static size_t IndexOf(uint32_t tag) {
    for (size_t i = 0; i < kolmcheck::kTestCount; ++i) {
      if (kolmcheck::TestEntryAt(i).tag == tag) return i;
    }
    return 0;
  }
  static constexpr uint32_t kTags[] = {KOLM_FOUR_CHAR('c', 'm', 'a', 'p'), KOLM_FOUR_CHAR('n', 'a', 'm', 'e'),
                                       KOLM_FOUR_CHAR('h', 'e', 'a', 'd')};
  std::vector<kolmcheck::TableTest> saved_;
  kolmtest::ScratchDir folder_;
};

struct ArgumentCase {
  const char* what;
  std::vector<std::string> before, after;  // around the font path
  std::vector<std::string> ran;            // of 'cmap', 'name' and 'head', in order
  bool errorsShown;                        // the report levels afterwards
  bool verbose;
};

TEST_F(RecordingTests, OptionsApplyToTheFontsAfterThem) {
  const ArgumentCase cases[] = {
      {"-r f.ttf: not consumed, levels unchanged", {"-r"}, {}, {"cmap", "head", "name"}, true, false},
      {"-t -v: -v swallowed as the table name", {"-t", "-v"}, {}, {}, true, false},
      {"-t! cmap -t name: no test at all", {"-t!", "cmap", "-t", "name"}, {}, {}, true, false},
      {"-t cmap -t name", {"-t", "cmap", "-t", "name"}, {}, {"cmap", "name"}, true, false},
      {"-t! cmap", {"-t!", "cmap"}, {}, {"head", "name"}, true, false},
      {"-r -v: -v refused by the levels, read as an option", {"-r", "-v"}, {}, {"cmap", "head", "name"}, true, true},
      {"options after the path do not apply", {}, {"-t", "name", "-r", "w"}, {"cmap", "head", "name"}, false, false},
  };
  const std::string font = WriteSmallFont(folder_);
  for (const ArgumentCase& c : cases) {
    Ran().clear();
    std::vector<std::string> arguments = c.before;
    arguments.push_back(font);
    arguments.insert(arguments.end(), c.after.begin(), c.after.end());
    checktest::CapturedOutput output;
    std::vector<const char*> argv{"kolmcheck"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    EXPECT_EQ(kolmcheck::RunKolmCheck(static_cast<int>(argv.size()), argv.data()), 0) << c.what;
    EXPECT_EQ(Ran(), c.ran) << c.what;
    EXPECT_EQ(kolmcheck::Settings().showError, c.errorsShown) << c.what;
    EXPECT_EQ(kolmcheck::Settings().verbose, c.verbose) << c.what;
    EXPECT_EQ(Count(output.Text(), FileBanner(font)), 1u) << c.what;
  }
}

TEST_F(RecordingTests, UnknownTableLeavesTheBannersAlone) {
  const std::string font = WriteSmallFont(folder_);
  EXPECT_EQ(RunCheck({"-v", "-t", "xyz", font}),
            "##### Unknown table: xyz \n" + FileBanner(font) + " ------ sfnt: Small, sfnt ID: 0 ------\n");
  EXPECT_TRUE(Ran().empty());
}

TEST_F(RecordingTests, TwoPathsAreValidatedInOrder) {
  const std::string font = WriteSmallFont(folder_);
  std::string text = RunCheck({"-t", "cmap", font, "-t", "name", font});
  EXPECT_EQ(Count(text, FileBanner(font)), 2u);
  EXPECT_EQ(Ran(), (std::vector<std::string>{"cmap", "cmap", "name"}));
}

// An unknown option is named as such, whether or not a font follows.
TEST_F(RecordingTests, UnknownOptionBeforeAFontIsNamed) {
  const std::string font = WriteSmallFont(folder_);
  EXPECT_EQ(RunCheck({"-v", "-x", "-t", "cmap", font}),
            "##### Unknown option: -x \n" + FileBanner(font) + " ------ sfnt: Small, sfnt ID: 0 ------\n");
  EXPECT_EQ(Ran(), (std::vector<std::string>{"cmap"}));
}

TEST(CommandLine, ComplaintsAboutArguments) {
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  } cases[] = {
      {{"-v", "-r", "x"},
       "##### Unknown option: x \n##### No report options specified. Default options used.\n"
       "##### Not enough arguments: no font file specified.\n"},
      {{"-r", "x", "-v"}, "##### No report options specified. Default options used.\n"
                          "##### Not enough arguments: no font file specified.\n"},
      {{"-r"}, ""},
      {{"-v", "-r"}, "##### Not enough arguments: no report option specified.\n"
                     "##### Not enough arguments: no font file specified.\n"},
      {{"-v", "-t"}, "##### Not enough arguments: no table specified. \n"
                     "##### Not enough arguments: no font file specified.\n"},
      {{"-v", "-x"}, "##### Unknown option: -x \n##### Not enough arguments: no font file specified.\n"},
      {{"-x", "-rx"}, ""},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += a + " ";
    EXPECT_EQ(RunCheck(c.arguments), c.output) << joined;
  }
}

TEST(CommandLine, HelpAndVersion) {
  const std::string usage = RunCheck({});
  EXPECT_EQ(RunCheck({"-h"}), usage);
  EXPECT_EQ(RunCheck({"-v", "-h"}), usage + "##### Not enough arguments: no font file specified.\n");
  EXPECT_EQ(RunCheck({"-V"}), "  kolmcheck version: 1.1d2e4, KolmVersion 1.0.35\n");
  EXPECT_EQ(RunCheck({"-vV"}), "  kolmcheck version: 1.1d2e4, KolmVersion 1.0.35\n"
                               "##### Not enough arguments: no font file specified.\n");
}

TEST(CommandLine, OperandsThatAreNoFonts) {
  kolmtest::ScratchDir folder;
  const std::string text = folder.File("notes.txt");
  ASSERT_TRUE(kolmtest::WriteFile(text, {'h', 'e', 'l', 'l', 'o'}));
  // Said with or without -v, so that no operand is skipped in silence.
  for (bool verbose : {false, true}) {
    std::vector<std::string> prefix = verbose ? std::vector<std::string>{"-v"} : std::vector<std::string>{};
    auto run = [&](const std::string& path) {
      std::vector<std::string> arguments = prefix;
      arguments.push_back(path);
      return RunCheck(arguments);
    };
    EXPECT_EQ(run("/no/such.ttf"), FileBanner("/no/such.ttf") + "##### Unknown font: /no/such.ttf \n"
                                   "    Error: the file cannot be read: No such file or directory\n");
    EXPECT_EQ(run(text), FileBanner(text) + "##### Unknown font: " + text + " \n" +
                             "    Error: the file begins with 'hell', no sfnt version tag (a font begins with "
                             "0x00010000, 'true' or 'OTTO', a collection with 'ttcf')\n");
    EXPECT_EQ(run(folder.path()), FileBanner(folder.path()) + "ERROR:  " + folder.path() + " is not a font file\n");
  }
}

// A file that cannot be opened gets, after its "Unknown font" line, an Error for each fault that
// keeps it from being read, saying what is wrong and where; the run fails, and the file is as it
// was. The damaged fonts are copies of one small font made in code (its tables at 12 + 16 * 3 =
// 60: 'head' 54 bytes at 60, 'maxp' 32 at 116, 'name' 23 at 148, the file 172 bytes long).
TEST(CommandLine, FontThatCannotBeOpenedIsGivenItsCause) {
  kolmtest::ScratchDir folder;
  const std::vector<uint8_t> font = kolmtest::ReadFile(WriteSmallFont(folder));
  ASSERT_EQ(font.size(), 172u);
  auto with = [&font](size_t at, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> copy = font;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + at);
    return copy;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> errors;
  } cases[] = {
      {"cut.ttf", std::vector<uint8_t>(font.begin(), font.begin() + 150),
       {"the file (150 bytes) ends before the end of table 'name' (offset 148, 23 bytes)"}},
      {"tag.ttf", with(0, {'a', 'b', 'c', 'd'}),
       {"the file begins with 'abcd', no sfnt version tag (a font begins with 0x00010000, 'true' or 'OTTO', a "
        "collection with 'ttcf')"}},
      {"long.ttf", with(12 + 16 + 12, {0, 0, 1, 0}),  // 'maxp' 256 bytes long
       {"the file (172 bytes) ends before the end of table 'maxp' (offset 116, 256 bytes)"}},
      // Four entries counted: the directory runs into 'head', whose first bytes are read as an entry.
      {"count.ttf", with(4, {0, 4}),
       {"the file (172 bytes) ends before the end of table 0x00010000 (offset 3965150718, 1594834165 bytes)",
        "its directory makes parts of the file overlap: the offset table and directory (bytes 0 to 76) with table "
        "'head' (offset 60, 54 bytes)"}},
      {"short.ttf", std::vector<uint8_t>(font.begin(), font.begin() + 40),
       {"its table directory of 3 entries (numTables) ends at byte 60, past the end of the file (40 bytes), which "
        "holds 1 of them",
        "the file (40 bytes) ends before the end of table 'head' (offset 60, 54 bytes)"}},
      {"type1.pfb", {0x80, 0x01, 0x10, 0, 0, 0, '%', '!', 'P', 'S'},
       {"the file is a Type 1 font in PFB segments: kolmcheck checks sfnt fonts (TrueType and OpenType), their "
        "collections and suitcases"}},
      {"type1.t1", {'%', '!', 'P', 'S', '-', 'A', 'd', 'o', 'b', 'e', 'F', 'o', 'n', 't', '-', '1'},
       {"the file is a Type 1 font in PostScript text: kolmcheck checks sfnt fonts (TrueType and OpenType), their "
        "collections and suitcases"}},
  };
  for (const auto& c : cases) {
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(kolmtest::WriteFile(path, c.bytes));
    std::string expected = FileBanner(path) + "##### Unknown font: " + path + " \n";
    for (const std::string& error : c.errors) expected += "    Error: " + error + "\n";
    kolmtest::RunResult run = kolmtest::RunProgram(kKolmcheck, {path});
    EXPECT_EQ(run.out, expected) << c.name;
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(kolmtest::ReadFile(path), c.bytes) << c.name;
  }
  // A collection whose second font's table lies past the end is named by its place.
  std::vector<uint8_t> collection = kolmtest::BuildCollection({{{Tag("head"), kolmtest::HeadTable(1000)}},
                                                               {{Tag("head"), kolmtest::HeadTable(2048)}}});
  collection.resize(collection.size() - 8);
  const std::string ttc = folder.File("cut.ttc");
  ASSERT_TRUE(kolmtest::WriteFile(ttc, collection));
  EXPECT_NE(RunCheck({ttc}).find("    Error: font 2 of the collection: the file ("), std::string::npos);
}

// The built program: its usage, version, complaints and findings on standard output alone.
// Findings leave the status 0; an operand that was not read as a font file (missing, not a font,
// a folder) makes it 1, so that a run that checked nothing does not end as a success.
TEST(CommandLine, TheProgramFailsOnlyForAFileItCouldNotRead) {
  kolmtest::RunResult usage = kolmtest::RunProgram(kKolmcheck, {});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.out, kolmtest::ReadText(kolmtest::DataPath("kolmcheck/usage.txt")));
  EXPECT_EQ(Count(usage.out, "\n"), 22u);  // 20 lines, two of them followed by an empty line
  kolmtest::ScratchDir folder;
  const std::string font = WriteSmallFont(folder);
  const std::string damaged = kolmtest::DataPath("fonts/TestGLYFOne.ttf");
  const struct {
    std::vector<std::string> arguments;
    int status;
  } runs[] = {
      {{"-V"}, 0},
      {{"-v", "-r", "x"}, 0},
      {{"-r", "ewni", "-t"}, 0},
      {{"-r", "ewni", font}, 0},
      {{"-r", "ewni", damaged}, 0},
      {{"-v", "/no/such.ttf"}, 1},
      {{"/nonexistent.ttf"}, 1},
      {{"/"}, 1},
      {{font, "/no/such.ttf", font}, 1},
  };
  for (const auto& run : runs) {
    kolmtest::RunResult result = kolmtest::RunProgram(kKolmcheck, run.arguments);
    EXPECT_EQ(result.status, run.status) << run.arguments.back();
    EXPECT_EQ(result.err, "") << run.arguments.back();
  }
  // Every operand is still handled after the one that could not be read.
  kolmtest::RunResult both = kolmtest::RunProgram(kKolmcheck, {"/no/such.ttf", font});
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.out.find("##### Unknown font: /no/such.ttf \n"), std::string::npos) << both.out;
  EXPECT_NE(both.out.find(" ------ sfnt: Small, sfnt ID: 0 ------"), std::string::npos) << both.out;
}

}  // namespace
