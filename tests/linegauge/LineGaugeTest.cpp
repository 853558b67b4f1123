// linegauge run as a program: the command line, the operand checks, a text script measured into
// its report and XML test cases measured into their result (lines of both directions, blanks
// after a first word), under a font folder of the test's own whose only font (and so
// fontconfig's "sans-serif") is DejaVu Sans.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "FontFolder.h"
#include "LineGauge.h"
#include "RunProgram.h"
#include "TestSupport.h"
#include "TextLayout.h"

namespace {

using kolmtest::FontFolder;
using kolmtest::RunResult;
using kolmtest::ScratchDir;

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

RunResult RunLineGauge(const ScratchDir& folder, const std::vector<std::string>& args) {
  kolmtest::RunOptions options;
  options.folder = folder.path();
  return kolmtest::RunProgram(std::string(KOLM_BINARY_DIR) + "/linegauge/linegauge", args, options);
}

// The report with its font IDs, which follow from the font folder's path, as "ID #".
std::string MaskFontIDs(const std::string& report) {
  return std::regex_replace(report, std::regex("ID [0-9]+\\)"), "ID #)");
}

void WriteText(const std::string& path, const std::string& text) {
  kolmtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LineGaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    fonts_.Copy(kDejaVuSans);
  }
  FontFolder fonts_;
  ScratchDir work_;
};

TEST_F(LineGaugeTest, WithoutOperandsPrintsVersionAndUsage) {
  const RunResult run = RunLineGauge(work_, {});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  const std::vector<std::string> lines = Lines(run.err);
  ASSERT_EQ(lines.size(), 15u) << run.err;
  EXPECT_EQ(lines[0], "linegauge, version 1.1d1e9, KolmVersion 1.0.35");
  EXPECT_EQ(lines[1], "Usage:  linegauge [-AcfghOpPuvV] [-o log file] inputfile(s)");
  EXPECT_EQ(lines[2], "Options:");
  EXPECT_EQ(lines[3], "\t-A Use Lorvane (the default is Pennrow)");
  EXPECT_EQ(lines[14], "\t-V Output the tool's version to stdout");
  // -h with an operand still handles it.
  WriteText(work_.File("script.txt"), "text\n");
  const RunResult help = RunLineGauge(work_, {"-h", "script.txt"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, run.err);
  EXPECT_NE(help.out.find("File:\tscript.txt\n"), std::string::npos);
}

TEST_F(LineGaugeTest, RefusedOperandsEndTheRun) {
  kolmtest::CopyTestFont(work_, "TestGLYFOne.ttf");
  std::filesystem::create_directory(work_.File("folder"));
  WriteText(work_.File("later.txt"), "never read\n");
  const struct {
    std::string operand, message;
  } cases[] = {
      {"TestGLYFOne.ttf",
       "##### ERROR:  TestGLYFOne.ttf is a font file, not a text file; aborting.\n"},
      {"missing.txt", "##### ERROR:  File missing.txt not found\n"},
      {"folder", "##### ERROR:  folder is a directory, not a file\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunLineGauge(work_, {c.operand, "later.txt"});
    EXPECT_EQ(run.status, 1) << c.operand;
    EXPECT_EQ(run.err, c.message + "##### ERROR:  " + c.operand +
                           " does not appear to be a valid input file; aborting.\n"
                           "##### ERROR:  Aborting after failure to process \"" +
                           c.operand + "\".\n");
    EXPECT_EQ(run.out, "") << "the later operand must not be handled";
  }
}

TEST_F(LineGaugeTest, OptionErrorsHandleNoOperand) {
  WriteText(work_.File("script.txt"), "text\n");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-x", "script.txt"}, "#### ERROR:  Unknown option: x\n"},
      {{"-o"}, "#### ERROR:  Missing value for option: o\n"},
      {{"-o", "no/such/folder/log.txt", "script.txt"},
       "#### ERROR:  Cannot open log file \"no/such/folder/log.txt\"\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunLineGauge(work_, c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    // Without an operand the usage follows.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
    EXPECT_EQ(run.out, "") << c.err;
  }
}

TEST_F(LineGaugeTest, ScriptThatCannotBeOpenedFailsItsOperand) {
  // A socket is no regular file: refused before it is opened, and the operands after it are not
  // read.
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = work_.File("s");
  ASSERT_LT(path.size(), sizeof(address.sun_path));
  std::copy(path.begin(), path.end(), address.sun_path);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  WriteText(work_.File("later.txt"), "never read\n");
  const RunResult run = RunLineGauge(work_, {"s", "later.txt"});
  close(fd);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "##### ERROR:  s is not a regular file (a FIFO, a device or a socket); it is not read\n"
                     "##### ERROR:  s does not appear to be a valid input file; aborting.\n"
                     "##### ERROR:  Aborting after failure to process \"s\".\n");
}

// The report of the fixture script, with the values the golden file holds checked for what they
// must be whatever the font: segments that cover the line in order, each within the width.
TEST_F(LineGaugeTest, TextScriptReport) {
  // "Style: bold italic" measures with the family's bold oblique face.
  fonts_.Copy("/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf");
  std::filesystem::copy_file(kolmtest::DataPath("linegauge/script.txt"), work_.File("script.txt"));
  const RunResult run = RunLineGauge(work_, {"-o", "report.txt", "script.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string report = kolmtest::ReadText(work_.File("report.txt"));
  EXPECT_EQ(MaskFontIDs(report),
            kolmtest::ReadText(kolmtest::DataPath("linegauge/script.report.txt")));
  EXPECT_EQ(report.find('\r'), std::string::npos);

  long expectedStart = 0, bytes = 0, width = 0, code = -1;
  std::string text;
  int segments = 0;
  for (const std::string& line : Lines(report)) {
    if (line.rfind("\tInput line number:\t", 0) == 0 && line != "\tInput line number:\t5") break;
    if (line.rfind("\tLine width:\t", 0) == 0) {
      EXPECT_EQ(line, "\tLine width:\t300");
    }
    if (line.rfind("\tBreak code:\t", 0) == 0) code = std::stol(line.substr(13));
    if (line.rfind("\tStarting position on line:\t", 0) == 0) {
      EXPECT_EQ(std::stol(line.substr(28)), expectedStart);
    }
    if (line.rfind("\tBytes on line:\t", 0) == 0) bytes = std::stol(line.substr(16));
    if (line.rfind("\tText width:\t", 0) == 0) width = std::stol(line.substr(13));
    if (line.rfind("\tText on line:\t\"", 0) == 0) {
      text = line.substr(16, line.size() - 17);
      EXPECT_EQ(long(text.size()), bytes);
      const bool oneWord = text.find(' ') == std::string::npos || text.find(' ') == text.size() - 1;
      EXPECT_TRUE(width <= 300 || oneWord) << text;
      EXPECT_TRUE(code == 0 || code == 1 || code == 2) << code;
      expectedStart += bytes;
      ++segments;
    }
  }
  EXPECT_EQ(expectedStart, 1000);
  EXPECT_GT(segments, 3);
  EXPECT_NE(report.find("\tBreak code:\t1\n"), std::string::npos) << "the long word is cut";
  EXPECT_NE(report.find("Switching to tStyle 3\n"), std::string::npos);
  EXPECT_NE(report.find("Next input line:\t\"Give 100%d now, \xC2\xA9 on"), std::string::npos);
}

// The fonts of a run are opened once per size and kept, a few at a time: a script of more sizes
// than are kept measures a size it comes back to as it did the first time.
TEST_F(LineGaugeTest, SizeMeasuredAgainAfterManyOthers) {
  std::string script = "# Size: 12\nHello, world\n";
  for (int size = 13; size <= 40; ++size)
    script += "# Size: " + std::to_string(size) + "\nHello, world\n";
  script += "# Size: 12\nHello, world\n";
  WriteText(work_.File("script.txt"), script);
  const RunResult run = RunLineGauge(work_, {"script.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Each line's measures: its block from "Break code" to "Text on line" without its number.
  std::vector<std::string> blocks;
  bool inBlock = false;
  for (const std::string& line : Lines(run.out)) {
    if (line.rfind("\tBreak code:", 0) == 0) {
      blocks.emplace_back();
      inBlock = true;
    }
    if (inBlock && line.rfind("\tInput line number:", 0) != 0) blocks.back() += line + "\n";
    if (line.rfind("\tText on line:", 0) == 0) inBlock = false;
  }
  ASSERT_EQ(blocks.size(), 30u) << run.out;
  EXPECT_EQ(blocks.back(), blocks.front());
  EXPECT_NE(blocks[1], blocks.front());  // another size, other measures
}

// An ID no font has is said, and the lines after it are not measured in any other font; the ID
// with only the high bit set is one like any other.
TEST_F(LineGaugeTest, UnknownFontIDIsSaid) {
  const struct {
    std::string id, shown;
  } cases[] = {{"12345", "12345"}, {"2147483648", "-2147483648"}};
  for (const auto& c : cases) {
    WriteText(work_.File("script.txt"), "# FontID: " + c.id + "\nsome text\n");
    const RunResult run = RunLineGauge(work_, {"script.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("Switching to font \"\" (Pennrow ID " + c.shown +
                           ")\n##### ERROR:  No installed font has the ID " + c.id +
                           "; lines cannot be measured until another font is chosen\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Next input line:\t\"some text\"\n"
                           "#####ERROR! Line break failed, aborting line break loop!\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("\tBreak code:"), std::string::npos) << run.out;
  }
}

TEST_F(LineGaugeTest, ForbiddenBytesEndTheScript) {
  const struct {
    std::string script, message;
  } cases[] = {
      {"caf\xA9\nlater\n",
       "##### ERROR:  Encountered a non-ASCII character (0xA9) while reading the first line; "
       "aborting\n"},
      {"first\nbad \x01 byte\nlater\n",
       "##### ERROR:  Encountered a control code (0x01) while reading the line 'bad \x01 byte'; "
       "aborting\n"},
      // A control byte on the first line is no "non-ASCII" character; a NUL is named.
      {"bad \x02\nlater\n",
       "##### ERROR:  Encountered a control code (0x02) while reading the line 'bad \x02'; "
       "aborting\n"},
      {std::string("nul \0 here\nlater\n", 14),
       "##### ERROR:  Encountered a NUL byte (0x00) on line 1; aborting\n"},
      {std::string("first\n\0\nlater\n", 14),
       "##### ERROR:  Encountered a NUL byte (0x00) on line 2; aborting\n"},
  };
  for (const auto& c : cases) {
    WriteText(work_.File("script.txt"), c.script);
    const RunResult run = RunLineGauge(work_, {"script.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find(c.message + "Exiting ProcessData()\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("\"later\""), std::string::npos);
    EXPECT_EQ(run.err, "##### ERROR:  Aborting after failure to process \"script.txt\".\n");
  }
}

// A directive's value is taken whole or the script ends there: its line, its value and what it
// takes in the report, exit status 1, and nothing measured after it. The ends of the ranges are
// taken.
TEST_F(LineGaugeTest, DirectiveValuesAreWholeOrRefused) {
  const std::string sizes = "an integer from 0 to 32767";
  const std::string pointSizes = "an integer from 1 to 32767";
  const struct {
    std::string directive, message;
  } refused[] = {
      {"# Size: 100000", "Line 2 Size=\"100000\": " + pointSizes},
      {"# Size: -5", "Line 2 Size=\"-5\": " + pointSizes},
      {"# Size: abc", "Line 2 Size=\"abc\": " + pointSizes},
      {"# Size: 12pt", "Line 2 Size=\"12pt\": " + pointSizes},
      {"# Size:", "Line 2 Size=\"\": " + pointSizes},
      // A size of 0 would be measured at another size than the report gives.
      {"# Size: 0", "Line 2 Size=\"0\": " + pointSizes},
      // A family no installed font has would be measured in another font.
      {"# Font: No Such Family",
       "Line 2 Font=\"No Such Family\": the name of an installed family that has a plain face"},
      {"# Width: 70000", "Line 2 Width=\"70000\": " + sizes},
      {"# Width: 32768", "Line 2 Width=\"32768\": " + sizes},
      {"# Width: 3.5", "Line 2 Width=\"3.5\": " + sizes},
      {"# FontID: 12abc", "Line 2 FontID=\"12abc\": an integer from 0 to 4294967295"},
      {"# FractEnable: no", "Line 2 FractEnable=\"no\": a word that begins with t or f"},
      {"# OutlinePreferred: 1", "Line 2 OutlinePreferred=\"1\": a word that begins with t or f"},
      {"# Style: bold italc",
       "Line 2 Style=\"bold italc\": words that begin with bold, italic, underlin, outline, shadow, "
       "condense or extend"},
  };
  for (const auto& c : refused) {
    WriteText(work_.File("script.txt"), "first\n" + c.directive + "\nlater\n");
    const RunResult run = RunLineGauge(work_, {"script.txt"});
    EXPECT_EQ(run.status, 1) << c.directive;
    EXPECT_NE(run.out.find("##### ERROR:  " + c.message + "; aborting\nExiting ProcessData()\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("\"later\""), std::string::npos) << c.directive;
    EXPECT_EQ(run.err, "##### ERROR:  Aborting after failure to process \"script.txt\".\n");
  }
  WriteText(work_.File("script.txt"),
            "# Size: 32767\n# Width: 0\n# Size: 1\n# Style: bold\n# FractEnable: False\n"
            "# OutlinePreferred:\n# Font: DejaVu Sans\n");
  const RunResult taken = RunLineGauge(work_, {"script.txt"});
  EXPECT_EQ(taken.status, 0) << taken.out;
  EXPECT_NE(taken.out.find("Switching to point tSize 32767\n"), std::string::npos) << taken.out;
  EXPECT_NE(taken.out.find("Switching to point tSize 1\n"), std::string::npos) << taken.out;
  EXPECT_NE(taken.out.find("Switching to font \"DejaVu Sans\" (Pennrow ID "), std::string::npos)
      << taken.out;
}

// A family refused because no installed font has it is found once one is installed: what an
// earlier run learnt of the installed fonts holds only while the font folders are as they were.
TEST_F(LineGaugeTest, FamilyFoundOnceInstalled) {
  const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  if (!std::filesystem::exists(mono)) GTEST_SKIP() << mono << " is not installed";
  WriteText(work_.File("script.txt"), "# Font: DejaVu Sans Mono\ntext\n");
  const RunResult before = RunLineGauge(work_, {"script.txt"});
  EXPECT_EQ(before.status, 1);
  EXPECT_NE(before.out.find("Line 1 Font=\"DejaVu Sans Mono\": the name of an installed family"),
            std::string::npos)
      << before.out;
  fonts_.Copy(mono);
  const RunResult after = RunLineGauge(work_, {"script.txt"});
  EXPECT_EQ(after.status, 0) << after.out;
  EXPECT_NE(after.out.find("\tFont:\tDejaVu Sans Mono (ID "), std::string::npos) << after.out;
}

// True when the document is valid against its own document type.
bool IsValid(const std::string& document) {
  xmlParserCtxt* context = xmlNewParserCtxt();
  xmlDoc* doc =
      xmlCtxtReadMemory(context, document.data(), int(document.size()), "result.xml", nullptr,
                        XML_PARSE_DTDVALID | XML_PARSE_NONET | XML_PARSE_NOERROR);
  const bool valid = doc != nullptr && context->valid != 0;
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(context);
  return valid;
}

// The result of the fixture test cases: the whole document is a golden file; it must be valid
// against its own document type, escape what the text holds and give the surrogate pair as one
// character.
TEST_F(LineGaugeTest, XmlTestCasesResult) {
  std::filesystem::copy_file(kolmtest::DataPath("linegauge/cases.xml"), work_.File("cases.xml"));
  RunResult run = RunLineGauge(work_, {"-A", "-c", "-u", "-g", "-p", "cases.xml"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kolmtest::ReadText(kolmtest::DataPath("linegauge/cases.result.xml")));
  EXPECT_TRUE(IsValid(run.out));
  // Characters and glyphs are numbered from 0 within their line; a surrogate pair is one.
  EXPECT_NE(run.out.find("<char index=\"0\" value=\"U+1D11E\" name=\"MUSICAL SYMBOL G CLEF\" />\n"
                         "\t\t\t<char index=\"1\" value=\"U+0020\""),
            std::string::npos);
  EXPECT_NE(run.out.find("<glyph index=\"11\" glyphRefID=\"71\" glyphName=\"d\" />\n"
                         "\t\t</line>"),
            std::string::npos);
  EXPECT_NE(run.out.find("text=\"a &lt; b &amp; &quot;c&quot;\""), std::string::npos);
  // The glyph details go beyond the document type; they follow the glyph's ID in their order.
  run = RunLineGauge(work_, {"-A", "-g", "-f", "-O", "-P", "cases.xml"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("\t\t\t<glyph index=\"1\" glyphRefID=\"72\" flags=\"0x00000000\" "
                         "originalOffset=\"1\" realPos=\"9\" />\n"),
            std::string::npos);
}

// Test-case files that cannot be measured as written end the run with a word on what is wrong.
TEST_F(LineGaugeTest, RefusedTestCaseFiles) {
  const auto cases = [](const std::string& attributes) {
    return "<linegauge><testCase " + attributes + ">Hi</testCase></linegauge>\n";
  };
  const struct {
    std::string document, message;
  } refused[] = {
      {cases("pointSize=\"40000\""),
       "##### ERROR:  testCase pointSize=\"40000\": an integer from 0 to 32767\n"},
      {cases("pointSize=\"-12\""),
       "##### ERROR:  testCase pointSize=\"-12\": an integer from 0 to 32767\n"},
      {cases("pointSize=\"abc\""),
       "##### ERROR:  testCase pointSize=\"abc\": an integer from 0 to 32767\n"},
      {cases("pointSize=\"12abc\""),
       "##### ERROR:  testCase pointSize=\"12abc\": an integer from 0 to 32767\n"},
      {cases("lineWidth=\"99999999999999999999\""),
       "##### ERROR:  testCase lineWidth=\"99999999999999999999\": an integer from 0 to 32767\n"},
      {cases("useOmbrel=\"maybe\""), "##### ERROR:  testCase useOmbrel=\"maybe\": yes or no\n"},
      {cases("antialiasText=\"1\""), "##### ERROR:  testCase antialiasText=\"1\": yes or no\n"},
      {"", "##### ERROR:  cases.xml is empty: it holds no test cases\n"},
      {"<tests><testCase>Hi</testCase></tests>\n",
       "##### ERROR:  The root element of cases.xml is \"tests\", not \"linegauge\"\n"},
      {"<linegauge>\n<testCase pointSize=12>Hi</testCase></linegauge>\n",
       "##### ERROR:  cases.xml is not well-formed XML: AttValue: \" or ' expected (line 2)\n"},
      // A result must hold a test result: a file of none has none to give.
      {"<linegauge/>\n", "##### ERROR:  cases.xml holds no test case\n"},
      {"<linegauge><other>Hi</other></linegauge>\n",
       "##### ERROR:  cases.xml holds no test case\n"},
      // A case refused after others leaves no part of the result behind.
      {"<linegauge><testCase>Hi</testCase><testCase pointSize=\"-1\">Ho</testCase></linegauge>\n",
       "##### ERROR:  testCase pointSize=\"-1\": an integer from 0 to 32767\n"},
  };
  for (const auto& c : refused) {
    WriteText(work_.File("cases.xml"), c.document);
    const RunResult run = RunLineGauge(work_, {"-A", "cases.xml"});
    EXPECT_EQ(run.status, 1) << c.document;
    EXPECT_EQ(run.err, c.message + "##### ERROR:  Aborting after failure to process \"cases.xml\".\n");
    EXPECT_EQ(run.out, "") << c.document;
  }
  // The last file refused into a log: the old log stays as it was.
  WriteText(work_.File("old.log"), "the old log\n");
  const RunResult logged = RunLineGauge(work_, {"-o", "old.log", "-A", "cases.xml"});
  EXPECT_EQ(logged.status, 1);
  EXPECT_EQ(logged.err, std::string(std::rbegin(refused)->message) +
                            "##### ERROR:  Aborting after failure to process \"cases.xml\".\n");
  EXPECT_EQ(kolmtest::ReadText(work_.File("old.log")), "the old log\n");
  // 32767 and 0 are sizes the file may hold.
  WriteText(work_.File("cases.xml"), cases("pointSize=\"32767\" lineWidth=\"0\""));
  const RunResult largest = RunLineGauge(work_, {"-A", "cases.xml"});
  EXPECT_EQ(largest.status, 0) << largest.err;
  EXPECT_NE(largest.out.find("<testResult pointSize=\"32767\" lineWidth=\"0\""), std::string::npos);
}

// The lines of a result's last-ending testResult that measure its own text (after the nested
// cases it holds).
std::string LastCaseLines(const std::string& result) {
  std::string lines, last;
  for (const std::string& line : Lines(result)) {
    if (line.rfind("\t\t", 0) == 0) {
      lines += line + "\n";
      continue;
    }
    if (line == "\t</testResult>") last = lines;
    lines.clear();
  }
  return last;
}

// An outer test case keeps its font while the cases nested in it open more sizes than the run
// keeps at once: its line is measured as it is alone.
TEST_F(LineGaugeTest, OuterCaseMeasuredAfterManyNestedSizes) {
  const std::string outer = "<testCase pointSize=\"11\" lineWidth=\"300\">";
  std::string nested;
  for (int size = 12; size <= 30; ++size) {
    nested += "<testCase pointSize=\"" + std::to_string(size) +
              "\" lineWidth=\"300\">Nested line</testCase>";
  }
  WriteText(work_.File("alone.xml"), "<linegauge>" + outer + "Hello, world</testCase></linegauge>\n");
  WriteText(work_.File("nested.xml"),
            "<linegauge>" + outer + nested + "Hello, world</testCase></linegauge>\n");
  const RunResult alone = RunLineGauge(work_, {"-A", "-g", "-P", "alone.xml"});
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_NE(LastCaseLines(alone.out).find(" text=\"Hello, world\">"), std::string::npos) << alone.out;
  const RunResult run = RunLineGauge(work_, {"-A", "-g", "-P", "nested.xml"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(LastCaseLines(run.out), LastCaseLines(alone.out));
}

// An outer test case measured after a nested case of another font writes the glyph names of its
// own font: with a font, its names; without one, none.
TEST_F(LineGaugeTest, OuterCaseKeepsItsGlyphNamesAfterNestedCases) {
  const std::string named = " font=\"DejaVuSans\"";
  const struct {
    std::string outerFont, nestedFont;
    bool names;
  } cases[] = {{named, "", true}, {"", named, false}};
  for (const auto& c : cases) {
    const std::string outer = "<linegauge><testCase pointSize=\"12\" lineWidth=\"300\"" +
                              c.outerFont + ">";
    WriteText(work_.File("alone.xml"), outer + "Hello</testCase></linegauge>\n");
    WriteText(work_.File("nested.xml"), outer + "<testCase pointSize=\"12\" lineWidth=\"300\"" +
                                            c.nestedFont +
                                            ">Nested</testCase>Hello</testCase></linegauge>\n");
    const RunResult alone = RunLineGauge(work_, {"-A", "-g", "-p", "alone.xml"});
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::string lines = LastCaseLines(alone.out);
    ASSERT_NE(lines.find(" text=\"Hello\">"), std::string::npos) << alone.out;
    EXPECT_EQ(lines.find("glyphName=\"H\"") != std::string::npos, c.names) << alone.out;
    const RunResult run = RunLineGauge(work_, {"-A", "-g", "-p", "nested.xml"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LastCaseLines(run.out), lines) << run.out;
  }
}

TEST_F(LineGaugeTest, ExternalEntitiesAreNotLoaded) {
  WriteText(work_.File("secret.txt"), "hidden words");
  WriteText(work_.File("cases.xml"),
            "<?xml version=\"1.0\"?>\n<!DOCTYPE linegauge [\n<!ENTITY secret SYSTEM \"" +
                work_.File("secret.txt") +
                "\">\n]>\n<linegauge><testCase pointSize=\"12\">&secret;</testCase></linegauge>\n");
  const RunResult run = RunLineGauge(work_, {"-A", "cases.xml"});
  EXPECT_TRUE(run.status == 0 || run.status == 1) << run.status;
  EXPECT_EQ(run.out.find("hidden"), std::string::npos) << run.out;
}

TEST_F(LineGaugeTest, ScanListsTheCharacterMap) {
  const RunResult run = RunLineGauge(work_, {"-l"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kolmtest::ReadText(kolmtest::DataPath("linegauge/DejaVuSans.scan.txt")));
  EXPECT_NE(run.out.find("\nU+0041\t36\n"), std::string::npos);
}

// The values of an attribute in the result, in order.
std::vector<int> AttributeValues(const std::string& result, const std::string& name) {
  std::vector<int> values;
  const std::regex attribute(" " + name + "=\"(-?[0-9]+)\"");
  for (std::sregex_iterator it(result.begin(), result.end(), attribute), end; it != end; ++it)
    values.push_back(std::stoi((*it)[1]));
  return values;
}

// A Hebrew line holding a Latin word: its glyphs in visual order, the Latin word left to right at
// the left end, the Hebrew word from its last letter; pen positions grow from the left.
TEST_F(LineGaugeTest, MixedDirectionsInVisualOrder) {
  WriteText(work_.File("cases.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<linegauge><testCase pointSize=\"12\" "
            "lineWidth=\"300\" font=\"DejaVuSans\">\u05E9\u05DC\u05D5\u05DD abc</testCase></linegauge>\n");
  const RunResult run = RunLineGauge(work_, {"-A", "-g", "-O", "-P", "cases.xml"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(AttributeValues(run.out, "originalOffset"), (std::vector<int>{5, 6, 7, 4, 3, 2, 1, 0}));
  const std::vector<int> positions = AttributeValues(run.out, "realPos");
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << run.out;
}

// A paragraph broken into two lines orders each line as the whole paragraph resolved it: the
// colon between the Hebrew words is right to left, the blank that ends the first line goes to
// its end.
TEST_F(LineGaugeTest, BrokenParagraphLinesInTheParagraphsOrder) {
  WriteText(work_.File("cases.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<linegauge><testCase pointSize=\"12\" "
            "lineWidth=\"60\" font=\"DejaVuSans\">abc \u05D0\u05D1\u05D2 : "
            "\u05D3\u05D4\u05D5</testCase></linegauge>\n");
  const RunResult run = RunLineGauge(work_, {"-A", "-g", "-O", "cases.xml"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(AttributeValues(run.out, "length"), (std::vector<int>{10, 3})) << run.out;
  EXPECT_EQ(AttributeValues(run.out, "originalOffset"),
            (std::vector<int>{0, 1, 2, 3, 8, 7, 6, 5, 4, 9, 12, 11, 10}));
}

// A line whose first word fits only without the blanks after it keeps them: no line of blanks.
TEST_F(LineGaugeTest, BlanksAfterAFirstWordHang) {
  auto font = kolm::platform::LayoutFont::Open(kDejaVuSans, 0, 12);
  ASSERT_NE(font, nullptr);
  const int width = (font->Shape(u"hello").advance + 63) / 64;
  ASSERT_LT(width * 64, font->Shape(u"hello ").advance);
  WriteText(work_.File("cases.xml"),
            "<?xml version=\"1.0\"?>\n<linegauge><testCase pointSize=\"12\" lineWidth=\"" + std::to_string(width) +
                "\" font=\"DejaVuSans\">hello  hell</testCase></linegauge>\n");
  const RunResult run = RunLineGauge(work_, {"-A", "cases.xml"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(" text=\"hello  \">"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(" text=\"hell\">"), std::string::npos) << run.out;
  EXPECT_EQ(AttributeValues(run.out, "length"), (std::vector<int>{7, 4}));
}

TEST(LineGaugeStatus, NegativeCodesNeverExitAsSuccess) {
  EXPECT_EQ(linegauge::ExitStatus(0), 0);
  EXPECT_EQ(linegauge::ExitStatus(1), 1);
  EXPECT_EQ(linegauge::ExitStatus(linegauge::kInvalidFont), linegauge::kInvalidFont);
  EXPECT_EQ(linegauge::ExitStatus(-256), 1);
}

}  // namespace
