// The Justification Input File, the font proof, the sample text and the Unicode coverage map,
// written from analyses of small fonts; the Unicode 4.0 block lookup and the UTF-16BE writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FontAnalysis.h"
#include "InspectFixtures.h"
#include "KolmInspectDriver.h"
#include "KolmCompilers.h"
#include "LogCapture.h"
#include "PlatformPaths.h"
#include "RunProgram.h"
#include "TextOutputs.h"
#include "UnicodeBlocks.h"

namespace kolminspect {
namespace {

using Writer = void (*)(TFontAnalysis&, FILE*, USNBlock*);

// Runs one writer over a fresh analysis of a font built from the tables and returns the bytes it
// wrote. The log capture is declared first and so destroyed last, which keeps it in place while
// the font and the analysis are set up and torn down. The log is read only when the code differs
// from the expected one, to explain the failure.
std::string Write(Writer writer, const inspecttest::Tables& tables, int32_t expectedCode = 0) {
  inspecttest::LogCapture log;
  inspecttest::AnalysedFont font(tables);
  TFontAnalysis analysis(font.entry());
  inspecttest::StreamCapture out;
  USNBlock usn;
  ClearUSN(&usn);
  writer(analysis, out.file(), &usn);
  EXPECT_EQ(usn.code, expectedCode) << log.Take();
  return out.Take();
}

// Adapts WriteUnicodeTable, which takes the font and not the analysis, to the Writer signature so
// that Write can run it.
void WriteCoverage(TFontAnalysis& analysis, FILE* stream, USNBlock* usn) {
  WriteUnicodeTable(analysis.GetFont(), stream, usn);
}

// A font of n glyphs mapping the characters to glyphs 1, 2, ...
inspecttest::Tables Mapping(const std::vector<uint16_t>& characters) {
  // Glyph 0 stays unmapped, hence the + 1 here and in the glyph count: {0x41, 0x42, 0xE9} gives
  // four glyphs, with U+00E9 on glyph 3.
  std::vector<std::pair<uint16_t, uint16_t>> pairs;
  for (size_t i = 0; i < characters.size(); ++i) pairs.push_back({characters[i], uint16_t(i + 1)});
  return postfixture::Tables(uint16_t(characters.size() + 1), postfixture::PostHeader(0x00030000),
                             postfixture::Cmap({{0, 3, postfixture::Format4(pairs)}}));
}

// Puts a zero byte before each character, which is right for ASCII only. The zero is built with a
// count because a "\0" literal would be read as an empty string.
std::string UTF16(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, '\0') + c;
  return out;
}

// Built from a range so that zero bytes are kept; a plain literal would end at the first one.
std::string Bytes(std::initializer_list<uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// U+AC01 is one past the first syllable, U+AC00, so it splits into the first lead and vowel,
// U+1100 and U+1161, and the first trailing consonant, U+11A8. After the byte order mark come four
// fields parted by tabs: the syllable, its jamo, the jamo each followed by a zero width space
// (U+200B), and the equation in ASCII.
TEST(TextOutputs, SampleTextOfAHangulSyllable) {
  EXPECT_EQ(Write(WriteSampleText, inspecttest::HangulTables()),
            Bytes({0xFE, 0xFF, 0xAC, 0x01, 0x00, 0x09, 0x11, 0x00, 0x11, 0x61, 0x11, 0xA8, 0x00, 0x09,
                   0x11, 0x00, 0x20, 0x0B, 0x11, 0x61, 0x20, 0x0B, 0x11, 0xA8, 0x20, 0x0B, 0x00, 0x09}) +
                UTF16("U+AC01 == U+1100 U+1161 U+11A8") + Bytes({0x00, 0x0A}));
}

TEST(TextOutputs, UnicodeCoverageRows) {
  // A row has sixteen cells, each a tab and then the character or a space. U+0041 fills the second
  // cell, which leaves fourteen blank ones after it.
  std::string cells;
  for (int k = 0; k < 14; ++k) cells += Bytes({0x00, 0x09, 0x00, 0x20});
  EXPECT_EQ(Write(WriteCoverage, Mapping({0x41})),
            Bytes({0xFE, 0xFF}) + UTF16("U+0040-U+004F") +
                Bytes({0x00, 0x09, 0x00, 0x20, 0x00, 0x09, 0x00, 0x41}) + cells + Bytes({0x00, 0x0A}));
  // Only the rows with a mapped character.
  std::string two = Write(WriteCoverage, Mapping({0x1F, 0xFFF0}));
  // The byte order mark takes 2 bytes. Each of the two rows takes 26 for its 13-character label,
  // 64 for sixteen cells of two units and 2 for the newline, so the total is 186.
  EXPECT_EQ(two.size(), 2 + 2 * (2 * 13 + 2 * 32 + 2));
  EXPECT_NE(two.find(UTF16("U+0010-U+001F")), std::string::npos);
  EXPECT_NE(two.find(UTF16("U+FFF0-U+FFFF")), std::string::npos);
}

TEST(TextOutputs, UTF16Characters) {
  struct Case {
    uint32_t value;
    std::string bytes;
  } cases[] = {{0x41, Bytes({0x00, 0x41})},
               {0x1D15E, Bytes({0xD8, 0x34, 0xDD, 0x5E})},
               {0x10FFFD, Bytes({0xDB, 0xFF, 0xDF, 0xFD})},
               {0xFFFE, ""},
               {0x1FFFF, ""}};
  // Beyond the BMP a surrogate pair is expected: 0x1D15E less 0x10000 is 0xD15E, whose upper bits
  // 0x34 give D834 and lower ten bits 0x15E give DD5E. The noncharacters 0xFFFE and 0x1FFFF must
  // write nothing.
  for (const Case& c : cases) {
    inspecttest::StreamCapture out;
    WriteUTF16Char(c.value, out.file(), nullptr);
    EXPECT_EQ(out.Take(), c.bytes) << std::hex << c.value;
  }
}

TEST(TextOutputs, UnicodeBlocks) {
  struct Case {
    uint32_t codePoint;
    int32_t block;
  } cases[] = {{0x0041, 0},  {0x0600, 12},    {0x06FF, 12},    {0x0750, -1},     {0x3400, 85},
               {0xD7A3, 90}, {0xE000, 94},    {0xFFFF, 104},   {0x10000, 105},   {0x10FFFF, 124},
               {0x110000, -1}};
  // Despite its name, the function yields a block number, or -1 outside every block. The cases
  // probe both ends of a block (U+0600 and U+06FF are both 12), a gap at U+0750 and the first
  // value past U+10FFFF.
  for (const Case& c : cases) EXPECT_EQ(FindUnicodeBlockName(c.codePoint), c.block) << std::hex << c.codePoint;
  EXPECT_STREQ(kUnicodeBlocks[7].name, "Greek and Coptic");
}

TEST(TextOutputs, FontProofGroupsCharactersByBlock) {
  std::string proof = Write(WriteFontProof, Mapping({0x41, 0x42, 0xE9}));
  // One unbroken match proves the grouping: 66 closes the array of the first block, and 233 opens
  // a new dict with the next index.
  EXPECT_NE(proof.find("\t\t\t\t<integer>65</integer>\t<!-- LATIN CAPITAL LETTER A -->\n"
                       "\t\t\t\t<integer>66</integer>\t<!-- LATIN CAPITAL LETTER B -->\n"
                       "\t\t\t</array>\n\t\t\t<key>Index</key>\n\t\t\t<integer>0</integer>\n\t\t</dict>\n"
                       "\t\t<dict>\n\t\t\t<key>Characters</key>\n\t\t\t<array>\n"
                       "\t\t\t\t<integer>233</integer>\t<!-- LATIN SMALL LETTER E WITH ACUTE -->\n"
                       "\t\t\t</array>\n\t\t\t<key>Index</key>\n\t\t\t<integer>1</integer>\n\t\t</dict>\n"
                       "\t</array>\n"),
            std::string::npos)
      << proof;
  EXPECT_NE(proof.find("\t<key>MaxUnicode</key>\n\t<integer>1114111</integer>\n"), std::string::npos);
  EXPECT_NE(proof.find("\t<key>Size</key>\n\t<real>26</real>\n"), std::string::npos);
  // U+00E9's decomposition, and a '<' in a name kept out of the markup.
  EXPECT_NE(proof.find("<key>Composing</key>\n\t\t\t<string>e\xCC\x81</string>"), std::string::npos);
  // U+226E decomposes into '<' and U+0338, whose UTF-8 form is CC B8, so the '<' reaches the
  // Composing string and has to be written as an entity.
  std::string escaped = Write(WriteFontProof, Mapping({0x3C, 0x226E}));
  EXPECT_NE(escaped.find("<string>&lt;\xCC\xB8</string>"), std::string::npos) << escaped;

  kolmtest::ScratchDir folder;
  for (const std::string& text : {proof, escaped}) {
    kolmtest::WriteFile(folder.File("p.fprf"), std::vector<uint8_t>(text.begin(), text.end()));
    // With --noout xmllint just parses the file, so status 0 means that the proof is well-formed
    // XML.
    kolmtest::RunResult lint = kolmtest::RunProgram("/usr/bin/xmllint", {"--noout", folder.File("p.fprf")});
    EXPECT_EQ(lint.status, 0) << lint.err;
  }
}

// The files in the process's private temporary folder.
size_t TemporaryFiles() {
  size_t count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(kolm::platform::TempFolder()))
    ++count;
  return count;
}

TEST(TextOutputs, JustificationInputFileCompilesAndLeavesNoTemporaryFile) {
  size_t before = TemporaryFiles();
  std::string jif = Write(WriteDefaultJIF, inspecttest::LatinTables());
  EXPECT_TRUE(jif.starts_with("Direction\tH\n\nTablePart\tFactors")) << jif.substr(0, 200);
  // Counted before the ScratchDir below exists, so that the test's own files cannot change the
  // number.
  EXPECT_EQ(TemporaryFiles(), before);

  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("j.jif"), std::vector<uint8_t>(jif.begin(), jif.end()));
  postfixture::Font font(inspecttest::LatinTables());
  KolmFSSpec file = postfixture::FileRef(folder.File("j.jif"));
  kolmtest::RecordingUSN usn;
  AddJustificationFromFile(&file, font.get(), 1, &usn);
  EXPECT_EQ(usn.usn.code, 0);
  for (const std::string& error : usn.errors) ADD_FAILURE() << error;

}

TEST(TextOutputs, FailedRunLeavesNoTemporaryFile) {
  // The JIF is written, then the MIF's folder is missing: the run fails and puts neither in place.
  kolmtest::ScratchDir folder;
  std::string font = inspecttest::WriteFont(folder, "latin.ttf", inspecttest::LatinTables());
  std::string jif = folder.File("j.jif"), mif = folder.File("missing/m.mif");
  std::vector<std::string> args = {"kolminspect", "-j", jif, "-m", mif, font};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, so args must not grow or go away before the run
  // ends.
  for (std::string& arg : args) argv.push_back(arg.data());
  size_t before = TemporaryFiles();
  // The driver runs inside the test process, so the capture also puts the global settings back
  // afterwards.
  inspecttest::LogCapture log;
  EXPECT_EQ(RunKolmInspect(int(argv.size()), argv.data()), 1);
  EXPECT_FALSE(std::filesystem::exists(jif));
  EXPECT_EQ(TemporaryFiles(), before);
}

}  // namespace
}  // namespace kolminspect
