// kolminspect run as a program: the command line, the choice of fonts in a file, the failures of
// an operand and the outputs written beside their targets; and its font driver in the process.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "InspectFixtures.h"
#include "KolmInspectDriver.h"
#include "KolmInspectErrors.h"
#include "KolmInspectExceptions.h"
#include "LogCapture.h"
#include "RunProgram.h"

namespace {

using inspecttest::RunInspect;
const std::string kAbort = "##### ERROR:  Aborting after failure to process ";

bool Exists(const kolmtest::ScratchDir& folder, const std::string& name) {
  return std::filesystem::exists(folder.File(name));
}

TEST(KolmInspectDriver, CommandLineFailures) {
  kolmtest::ScratchDir folder;
  inspecttest::WriteFont(folder, "hangul.ttf", inspecttest::HangulTables());
  kolmtest::WriteFile(folder.File("notes.txt"), {'n', 'o', 't', 'e', 's', '\n'});
  inspecttest::Tables noPost = inspecttest::HangulTables();
  std::erase_if(noPost, [](const kolmtest::SfntTable& t) { return t.tag == kolmtest::Tag("post"); });
  inspecttest::WriteFont(folder, "nopost.ttf", noPost);
  struct Case {
    std::vector<std::string> args;
    std::string out;  // what the log (standard output) holds
    std::string err;
  } cases[] = {
      {{"nope.ttf"}, "", "##### ERROR:  File nope.ttf not found\n" + kAbort + "nope.ttf.\n"},
      {{"-x", "hangul.ttf"}, "", "#### ERROR:  Unknown option: x\n"},
      {{"-p"}, "", "#### ERROR:  Unknown option: p\n"},
      {{"-o", "missing/log.txt", "hangul.ttf"}, "",
       "#### ERROR:  Cannot open log file \"missing/log.txt\"\n"},
      {{"-c", "missing/c.xml", "hangul.ttf"},
       "##### ERROR: Could not open an output file.\n\tmissing/c.xml\n",
       kAbort + "hangul.ttf.\n"},
      {{"-c", "c.xml", "notes.txt"},
       "##### ERROR: The file doesn't contain any TrueType fonts.\n", kAbort + "notes.txt.\n"},
      // Several operands would write the same outputs one after another: refused before any.
      {{"-c", "c.xml", "hangul.ttf", "hangul.ttf"}, "",
       "##### ERROR:  Output files are written for one font file at a time; the outputs of several "
       "would overwrite each other\n"},
      {{"-p", "p.xml", "nopost.ttf"},
       "##### ERROR: The font's existing 'post' table is missing or malformed.\n",
       kAbort + "nopost.ttf.\n"},
  };
  for (const Case& c : cases) {
    kolmtest::RunResult result = RunInspect(folder, c.args);
    EXPECT_EQ(result.status, 1) << c.args[0];
    EXPECT_EQ(result.err, c.err) << c.args[0];
    if (!c.out.empty()) {
      EXPECT_EQ(result.out, c.out) << c.args[0];
    }
  }
  // Nothing half written stays behind: neither the file of the failed writer nor one of an
  // operand never reached.
  EXPECT_FALSE(Exists(folder, "c.xml"));
  EXPECT_FALSE(Exists(folder, "p.xml"));
}

TEST(KolmInspectDriver, UsageAndVersion) {
  kolmtest::ScratchDir folder;
  kolmtest::RunResult usage = RunInspect(folder, {});
  EXPECT_EQ(usage.status, 0);
  EXPECT_TRUE(usage.out.starts_with("kolminspect, version 1.1d1e16, KolmVersion 1.0.35\n"
                                    "Usage:  kolminspect [-hlMnUvV] [-c cmap file]"))
      << usage.out;
  EXPECT_NE(usage.out.find(" fontfile\nOptions:\n\t-c A file"), std::string::npos);
  kolmtest::RunResult version = RunInspect(folder, {"-V", "-h", "nope.ttf"});
  EXPECT_EQ(version.status, 1);
  // The usage, then the version line, then the operand all the same.
  EXPECT_TRUE(version.out.ends_with("\nkolminspect, version 1.1d1e16, KolmVersion 1.0.35\n"));
  EXPECT_NE(version.err.find("File nope.ttf not found"), std::string::npos);
}

TEST(KolmInspectDriver, OutputsInTheirOwnOrderUpToAFailure) {
  kolmtest::ScratchDir folder;
  inspecttest::WriteFont(folder, "hangul.ttf", inspecttest::HangulTables());
  // -P is written before -z, -c and -C whatever the order given; -c fails, so -C is never reached,
  // and the failure leaves none of them in place, the ones written before it included.
  kolmtest::RunResult result =
      RunInspect(folder, {"-C", "C.xml", "-c", "missing/c.xml", "-z", "z.xml", "-P", "P.xml", "hangul.ttf"});
  EXPECT_EQ(result.status, 1);
  // The report goes to the log, standard output here.
  EXPECT_NE(result.out.find("missing/c.xml"), std::string::npos) << result.out;
  for (const char* name : {"P.xml", "z.xml", "C.xml"}) EXPECT_FALSE(Exists(folder, name)) << name;
  ASSERT_EQ(RunInspect(folder, {"-C", "C.xml", "-z", "z.xml", "-P", "P.xml", "hangul.ttf"}).status, 0);
  EXPECT_TRUE(kolmtest::ReadText(folder.File("P.xml")).ends_with("</propTable>\n\n"));
  EXPECT_TRUE(kolmtest::ReadText(folder.File("z.xml")).ends_with("</ZapfTable>\n\n"));
  EXPECT_TRUE(Exists(folder, "C.xml"));
}

// A collection of fonts named only on the Windows platform.
inspecttest::Tables Named(const std::string& name) {
  inspecttest::Tables tables = inspecttest::HangulTables();
  tables.push_back({kolmtest::Tag("name"),
                    kolmtest::NameTable({{3, 1, 0x409, 4, kolmtest::UTF16(name)}})});
  return tables;
}

TEST(KolmInspectDriver, ChoiceOfAFontInACollection) {
  kolmtest::ScratchDir folder;
  kolmtest::CopyTestFont(folder, "TTC.ttc");
  kolmtest::WriteFile(folder.File("two.ttc"), kolmtest::BuildCollection({Named("One"), Named("Two")}));
  const std::string complaint =
      "##### ERROR: The font file has more than one font, and the -f option was not used!\n"
      "Please specify one of the following fonts with the -f option:\n"
      "(Don't forget the single quotes if the font name has spaces!)\n";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"-P", "P.xml", "TTC.ttc"}, 1,
       complaint + "\t'Test TTF'\n\t'Test TTF'\n" + kAbort + "TTC.ttc.\n"},
      {{"-P", "P.xml", "two.ttc"}, 1, complaint + "\t'One'\n\t'Two'\n" + kAbort + "two.ttc.\n"},
      {{"-f", "Three", "-P", "P.xml", "two.ttc"}, 1,
       "##### ERROR:  No font named 'Three' in two.ttc\n" + kAbort + "two.ttc.\n"},
      {{"-f", "Two", "-P", "P.xml", "two.ttc"}, 0, ""},
  };
  for (const Case& c : cases) {
    kolmtest::RunResult result = RunInspect(folder, c.args);
    EXPECT_EQ(result.status, c.status) << c.args.back() << " " << c.args[1];
    EXPECT_EQ(result.err, c.err) << c.args.back() << " " << c.args[1];
  }
  // Both members share the name: their outputs would overwrite each other, so none is written.
  std::filesystem::remove(folder.File("P.xml"));
  kolmtest::RunResult both = RunInspect(folder, {"-f", "Test TTF", "-P", "P.xml", "TTC.ttc"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, "##### ERROR:  More than one font of TTC.ttc is named 'Test TTF'; their output "
                      "files would overwrite each other\n" + kAbort + "TTC.ttc.\n");
  EXPECT_FALSE(Exists(folder, "P.xml"));
  // Without outputs both are analysed.
  both = RunInspect(folder, {"-f", "Test TTF", "TTC.ttc"});
  EXPECT_EQ(both.status, 0) << both.err;
}

TEST(KolmInspectDriver, DejaVuSansTextOutputsAndACompilableMIF) {
  const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  kolmtest::ScratchDir folder;
  kolmtest::RunResult result = RunInspect(
      folder, {"-n", "-m", "m.mif", "-U", "-s", "s.txt", "-u", "u.txt", "-F", "p", font});
  EXPECT_EQ(result.status, 0) << result.out << result.err;
  for (const char* name : {"m.mif", "s.txt", "u.txt", "p.fprf"}) EXPECT_TRUE(Exists(folder, name)) << name;
  std::vector<uint8_t> bytes = kolmtest::ReadFile(folder.File("m.mif"));
  std::string mif(bytes.begin(), bytes.end());
  // Its 'GSUB' features, the Arabic joining table, all of it taken by the compiler.
  EXPECT_NE(mif.find("//\tOpenType feature 0 = "), std::string::npos);
  EXPECT_NE(mif.find("Type\tContextual"), std::string::npos);
  EXPECT_TRUE(mif.ends_with("//\tEnd of auto-generated MIF data\n"
                            "//====================================================\n\n"));
  EXPECT_EQ(inspecttest::CompileIntoCopy(inspecttest::TablesOf(kolmtest::ReadFile(font)), mif), 0);
}

}  // namespace

namespace kolminspect {
namespace {

void ThrowingWriter(TFontAnalysis&, FILE* stream, const std::string&, USNBlock*) {
  std::fputs("half a document", stream);
  throw TKolmInspectException();
}

// A query that throws while a writer runs fails the font as an analysis failure, and leaves no
// file behind.
TEST(AnalyzeOneFont, AWriterThatThrowsFailsTheFont) {
  inspecttest::LogCapture log;
  kolmtest::ScratchDir folder;
  inspecttest::AnalysedFont font(inspecttest::HangulTables());
  CommandLine options;
  OutputOption* output = options.Find('c');
  output->writer = ThrowingWriter;
  output->path = folder.File("c.xml");
  USNBlock usn;
  ClearUSN(&usn);
  AnalyzeOneFont(font.entry(), "", options, &usn);
  EXPECT_EQ(usn.code, static_cast<int32_t>(ErrorCode::kAlreadyReported));
  EXPECT_EQ(log.Take(), "##### ERROR: An error occurred while analyzing the font.\n");
  EXPECT_FALSE(std::filesystem::exists(output->path));
}

TEST(FontProofPath, TheExtensionIsAddedOnce) {
  EXPECT_EQ(FontProofPath("proof"), "proof.fprf");
  EXPECT_EQ(FontProofPath("proof.fprf"), "proof.fprf");
}

}  // namespace
}  // namespace kolminspect
