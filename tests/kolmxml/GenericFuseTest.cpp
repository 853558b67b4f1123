// The generic fuse reads its document as it streams: a document that leaves the form is refused
// at the first place that does, naming it; within the form, what it reports for a damaged
// document is what a walk of the whole document finds first; a stream is read as it comes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "GenericTable.h"
#include "Kolm.h"
#include "KolmXmlSettings.h"
#include "TestSupport.h"

namespace {

// The tag as four ASCII bytes, highest first: 0x68 'h', 0x65 'e', 0x61 'a', 0x64 'd'.
constexpr uint32_t kHead = 0x68656164;

// Kept for failed fuses too, so a case can check the code and the report together.
struct Outcome {
  int32_t code = 0;
  std::string said;             // standard error
  std::vector<uint8_t> table;  // 'head' after the fuse
};

const std::string kFont = kolmtest::DataPath("fonts/TestGLYFOne.ttf");

// Fuses the document, given as a file or (stream) through a pipe, into 'head'.
Outcome Fuse(const std::string& document, bool stream = false) {
  // Each call starts from a fresh copy of the font, so no fuse sees what an earlier one stored.
  fonttest::MemoryFont target(kolmtest::ReadFile(kFont));
  FILE* input = nullptr;
  if (stream) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    // Nothing reads the pipe until the fuse starts, so a document larger than the pipe's capacity
    // would block the write below for good.
    EXPECT_LT(document.size(), 65536u);  // fits the pipe: written before it is read
    EXPECT_EQ(write(ends[1], document.data(), document.size()), ssize_t(document.size()));
    // The reader meets the end of the input only once the write end is closed; left open, the fuse
    // would wait for more.
    close(ends[1]);
    input = fdopen(ends[0], "rb");
  } else {
    input = std::tmpfile();
    std::fwrite(document.data(), 1, document.size(), input);
    std::rewind(input);
  }
  USNBlock usn;
  ClearUSN(&usn);
  // The fuse takes its document from this global, not from an argument, so it must be set before
  // the call.
  gInputFile = input;
  testing::internal::CaptureStderr();
  ProcessGenericFuse(target.font(), kHead, &usn);
  Outcome outcome;
  outcome.said = testing::internal::GetCapturedStderr();
  // Put back before the file is closed, so the global never points at a closed stream.
  gInputFile = stdin;
  std::fclose(input);
  outcome.code = usn.code;
  outcome.table = fonttest::TableOf(target.font(), "head");
  return outcome;
}

// The generic dump of 'head' of the test font.
std::string HeadDocument() {
  fonttest::MemoryFont source(kolmtest::ReadFile(kFont));
  FILE* output = std::tmpfile();
  USNBlock usn;
  ClearUSN(&usn);
  gOutputFile = output;
  ProcessGenericDump(source.font(), kHead, &usn);
  gOutputFile = stdout;
  EXPECT_EQ(usn.code, 0);
  // The dump wrote from the start of an empty file, so the position it stopped at is the length of
  // the text.
  std::string text(std::ftell(output), '\0');
  // Besides going back to the start, this is the positioning call that C requires between writing
  // a stream and reading it.
  std::rewind(output);
  EXPECT_EQ(std::fread(text.data(), 1, text.size(), output), text.size());
  std::fclose(output);
  return text;
}

// Only the first occurrence changes. A text that is not found fails the test but returns the
// document as it was, so a case cannot pass unnoticed on an unedited dump.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The hex attribute of the first dataLine set to value.
std::string FirstHex(const std::string& document, const std::string& value) {
  // The blank before hex and the equals sign after it keep the pattern off the DTD's declaration
  // of the attribute. The value goes into a replacement format, where a dollar sign would have a
  // meaning of its own.
  return std::regex_replace(document, std::regex(" hex=\"[^\"]*\""), " hex=\"" + value + "\"",
                            std::regex_constants::format_first_only);
}

// The line of the document on which text first stands.
int LineOfText(const std::string& document, const std::string& text) {
  const size_t at = document.find(text);
  EXPECT_NE(at, std::string::npos) << text;
  return 1 + static_cast<int>(std::count(document.begin(), document.begin() + long(at), '\n'));
}

// The first dataLine without its hex attribute.
std::string WithoutFirstHex(const std::string& document) {
  return std::regex_replace(document, std::regex(" hex=\"[^\"]*\""), "",
                            std::regex_constants::format_first_only);
}

TEST(KolmxmlGenericFuse, ReportsTheFirstPlaceThatLeavesTheFormOrWhatAWalkMeetsFirst) {
  const std::string dump = HeadDocument();
  const std::string end = "</genericSFNTTable>";
  // The leading tab is part of the text, so whatever a case inserts before it lands on the same
  // line as the dataLine.
  const std::string firstLine = "\t<dataLine lineNumber=\"0\"";
  const std::string badDigit = FirstHex(dump, "00G1");
  // These prefixes are taken from the unedited dump. They hold for the edited documents because no
  // case adds or removes a newline ahead of the place it expects to be named.
  const std::string first = "line " + std::to_string(LineOfText(dump, firstLine)) + ": ";
  const std::string root = "line " + std::to_string(LineOfText(dump, "<genericSFNTTable")) + ": ";
  const std::string last = "line " + std::to_string(LineOfText(dump, end)) + ": ";
  // Several cases hold two faults, to fix which one is reported. A bad digit gives way to a
  // document cut short, to an unknown element before or after it, and to a tag for another table;
  // it is reported only when it stands alone. Length counts as well: 1,024 digits are refused
  // though each pair is good.
  struct Case {
    const char* what;
    std::string document;
    std::string said;  // the report line, without its code's place
  } cases[] = {
      {"a bad digit, then the document cut short", badDigit.substr(0, badDigit.size() - 40),
       "The system XML parser could not parse the data file. (line "},
      {"a bad digit, then an unknown element", Replace(badDigit, end, "<other/>" + end),
       "A bad token occurred in XML data. (" + last + "other is no element of genericSFNTTable)"},
      {"a lone last digit", FirstHex(dump, "AB CD E"),
       "An error occurred when parsing XML data. (" + first + "dataLine lineNumber=\"0\" hex=\"AB "
       "CD E\": pairs of hexadecimal digits, blanks allowed between pairs)"},
      {"a bad digit", badDigit,
       "A non-hex digit was found in a hexadecimal number. (" + first + "dataLine lineNumber=\"0\" "
       "hex=\"00G1\": pairs of hexadecimal digits, blanks allowed between pairs)"},
      {"an unknown element, then a bad digit", Replace(badDigit, firstLine, "<other/>" + firstLine),
       "A bad token occurred in XML data. (" + first + "other is no element of genericSFNTTable)"},
      {"what a line holds", Replace(dump, "\" />\n", "\"><x>text</x></dataLine>\n"),
       "A bad token occurred in XML data. (" + first + "x is no element of dataLine)"},
      {"another tag, then a bad digit", Replace(badDigit, "tag=\"head\"", "tag=\"hhea\""),
       "The table indicated in the source data and on the command line are different; cannot "
       "proceed."},
      {"a tag too short", Replace(dump, "tag=\"head\"", "tag=\"hea\""),
       "An error occurred when parsing XML data. (" + root + "genericSFNTTable tag=\"hea\": four "
       "characters of printable ASCII, an apostrophe before and after them allowed)"},
      {"the root renamed", Replace(Replace(dump, "<genericSFNTTable", "<genericTable"), end,
                                   "</genericTable>"),
       "A bad token occurred in XML data. (" + root + "genericTable where the document's "
       "genericSFNTTable belongs)"},
      {"no tag", Replace(dump, " tag=\"head\"", ""),
       "An error occurred when parsing XML data. (" + root + "genericSFNTTable lacks tag (four "
       "characters of printable ASCII, an apostrophe before and after them allowed))"},
      {"an instruction before the root",
       Replace(dump, "<genericSFNTTable", "<?note x?><genericSFNTTable"),
       "A bad token occurred in XML data. (note)"},
      {"an instruction after the root", dump + "<?note x?>",
       "A bad token occurred in XML data. (note)"},
      {"text in the root", Replace(dump, firstLine, "words" + firstLine),
       "A bad token occurred in XML data. (" + first + "text in genericSFNTTable)"},
      {"a CDATA section in the root", Replace(dump, firstLine, "<![CDATA[x]]>" + firstLine),
       "A bad token occurred in XML data. (" + first + "text in genericSFNTTable)"},
      {"a line from an entity",
       Replace(Replace(dump, "]>", "<!ENTITY line '<DATALINE hex=\"ABCD\"/>'>]>"), firstLine,
               "&line;" + firstLine),
       "The system XML parser could not parse the data file. (" + first + "the entity reference "
       "&line; is refused: a document may use only the predefined entities and character "
       "references)"},
      {"1,024 digits", FirstHex(dump, std::string(1024, '0')),
       "An error occurred when parsing XML data. (hex)"},
      {"an empty document", "", "An error occurred when reading XML data from the file."},
  };
  for (const Case& c : cases) {
    // File and pipe must give the same report; the empty document reaches the pipe's reader as an
    // immediate end of input.
    for (bool stream : {false, true}) {
      Outcome outcome = Fuse(c.document, stream);
      EXPECT_NE(outcome.code, 0) << c.what;
      // Position 0 means the report starts with the expected text, so nothing may be printed ahead
      // of it, while the code's place may follow.
      EXPECT_EQ(outcome.said.find("##### ERROR:  " + c.said), 0u)
          << c.what << (stream ? " (stream)" : "") << "\n" << outcome.said;
    }
  }
}

TEST(KolmxmlGenericFuse, ReadsTheDocumentAsATreeWouldHoldIt) {
  const std::string dump = HeadDocument();
  // The expected bytes come from fusing the unedited dump, which the first case then repeats
  // through both kinds of input.
  const std::vector<uint8_t> original = Fuse(dump).table;
  // The slices below skip 16 bytes, which leaves 38 of the 54 for the later lines.
  ASSERT_EQ(original.size(), 54u);
  const std::string firstLine = "\t<dataLine lineNumber=\"0\"";
  // Lines other than the first keep the font's bytes; the first line's 16 become these.
  auto withFirstLine = [&](std::vector<uint8_t> bytes) {
    // The table's length follows the hex given: AB CD 0E in place of the first 16 bytes makes 3 +
    // 38 = 41 bytes, and the default 0F makes 39.
    std::vector<uint8_t> table = bytes;
    table.insert(table.end(), original.begin() + 16, original.end());
    return table;
  };
  struct Case {
    const char* what;
    std::string document;
    std::vector<uint8_t> table;
  } cases[] = {
      {"as dumped", dump, original},
      {"blanks between pairs", FirstHex(dump, "AB \t CD 0E"), withFirstLine({0xAB, 0xCD, 0x0E})},
      {"a comment, lines in another case",
       Replace(dump, firstLine,
               "<!-- note --><DATALINE lineNumber=\"9\" offset=\"0\" hex=\"ABCD\"/>" + firstLine),
       [&] {
         // The added line comes first in the document, so its two bytes lead and the table grows
         // to 56. Its lineNumber of 9 and its offset of 0 neither move it nor overwrite anything.
         std::vector<uint8_t> table{0xAB, 0xCD};
         table.insert(table.end(), original.begin(), original.end());
         return table;
       }()},
      {"hex from the DTD's default",
       WithoutFirstHex(Replace(dump, "hex CDATA #REQUIRED", "hex CDATA \"0F\"")),
       withFirstLine({0x0F})},
  };
  for (const Case& c : cases) {
    for (bool stream : {false, true}) {
      Outcome outcome = Fuse(c.document, stream);
      EXPECT_EQ(outcome.code, 0) << c.what << "\n" << outcome.said;
      EXPECT_EQ(outcome.table, c.table) << c.what << (stream ? " (stream)" : "");
    }
  }
}

// A stream past the bound fails as such, even where its document would not have parsed: a copy
// of the stream met the bound before any parse.
TEST(KolmxmlGenericFuse, StreamPastTheBoundFailsBeforeItsParse) {
  const std::string dump = HeadDocument();
  // 500 bytes is less than both the whole dump and its first 800 bytes, so all three inputs pass
  // the bound.
  ASSERT_EQ(setenv("KOLM_TEST_STREAM_INPUT_LIMIT", "500", 1), 0);
  // The cut document would also fail to parse, so its report shows which check comes first. The
  // third input is a plain file, held to the same bound as the pipes.
  Outcome whole = Fuse(dump, true), cut = Fuse(dump.substr(0, 800), true), file = Fuse(dump);
  // Removed before the checks, since the environment belongs to the whole process and a limit left
  // behind would refuse the documents of later tests.
  unsetenv("KOLM_TEST_STREAM_INPUT_LIMIT");
  for (const Outcome* outcome : {&whole, &cut, &file}) {
    EXPECT_NE(outcome->code, 0);
    EXPECT_NE(outcome->said.find("the input is longer than 500 bytes"), std::string::npos)
        << outcome->said;
  }
}

}  // namespace
