// kolmcheck -r e over a corpus of good fonts (those that browsers, FreeType and the OpenType
// sanitizer accept): the Debian fonts of scripts/packages.txt and the test fonts of
// tests/data/fonts. An Error is allowed only where KnownDefects.h lists it for the font, with its
// reason; and the listed defects are checked to be real against fontTools.
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "KnownDefects.h"
#include "../KolmCheckRun.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

// Defined when the address sanitizer's runtime is linked in.
extern "C" void __asan_init() __attribute__((weak));

namespace {

using checktest::Count;
using checktest::RunCheck;

// The folders the font packages of scripts/packages.txt install into.
constexpr const char* kDebianFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu",  "/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/truetype/freefont",
    "/usr/share/fonts/truetype/unifont", "/usr/share/fonts/opentype/unifont",     "/usr/share/fonts/truetype/wqy",
};
constexpr char kLargeCollection[] = "wqy-zenhei.ttc";

struct CorpusFont {
  std::string path;
  std::string name;  // the file name
};

bool IsFontFile(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".ttf" || extension == ".otf" || extension == ".ttc" || extension == ".dfont";
}

std::vector<CorpusFont> CorpusFonts() {
  std::vector<CorpusFont> fonts;
  for (const char* folder : kDebianFontFolders) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      if (IsFontFile(entry.path())) fonts.push_back({entry.path().string(), entry.path().filename().string()});
    }
  }
  for (const std::string& name : kolmtest::TestFontNames({".ttf", ".otf", ".ttc", ".dfont"})) {
    fonts.push_back({kolmtest::DataPath("fonts/" + name), name});
  }
  std::sort(fonts.begin(), fonts.end(), [](const CorpusFont& a, const CorpusFont& b) { return a.path < b.path; });
  return fonts;
}

bool MatchesFontPatterns(const char* patterns, const std::string& name) {
  const std::string all(patterns);
  for (size_t at = 0;;) {
    const size_t bar = all.find('|', at);
    if (fnmatch(all.substr(at, bar - at).c_str(), name.c_str(), 0) == 0) return true;
    if (bar == std::string::npos) return false;
    at = bar + 1;
  }
}

// The Error and InternalError lines of a report that no known defect of the font explains.
std::vector<std::string> UnlistedErrors(const std::string& font, const std::string& report) {
  static const std::vector<std::regex> findings = [] {
    std::vector<std::regex> compiled;
    for (const corpus::KnownDefect& defect : corpus::kKnownDefects) compiled.emplace_back(defect.finding);
    return compiled;
  }();
  constexpr char kError[] = "    Error: ";
  std::vector<std::string> unlisted;
  for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string line = report.substr(at, end - at);
    if (line.rfind("    InternalError: ", 0) == 0) {
      unlisted.push_back(line);
      continue;
    }
    if (line.rfind(kError, 0) != 0) continue;
    const std::string text = line.substr(sizeof kError - 1);
    bool listed = false;
    for (size_t i = 0; i < std::size(corpus::kKnownDefects) && !listed; ++i) {
      listed = MatchesFontPatterns(corpus::kKnownDefects[i].fonts, font) && std::regex_search(text, findings[i]);
    }
    if (!listed) unlisted.push_back(line);
  }
  return unlisted;
}

bool UnderAddressSanitizer() { return &__asan_init != nullptr; }

class GoodFontCorpus : public testing::TestWithParam<CorpusFont> {};

TEST_P(GoodFontCorpus, NoErrorBeyondItsKnownDefects) {
  const CorpusFont& font = GetParam();
  std::vector<std::string> arguments{"-r", "e"};
  // Under the sanitizers the tests that decode every glyph take about a minute on the three
  // faces of 44,960 glyphs of the large collection: there they run on the other fonts only (and
  // on all of them in a build without the sanitizers).
  if (UnderAddressSanitizer() && font.name == kLargeCollection) {
    arguments.insert(arguments.end(), {"-t!", "glyf", "-t!", "head", "-t!", "hhea", "-t!", "vhea"});
  }
  arguments.push_back(font.path);
  const std::string report = RunCheck(arguments);
  ASSERT_NE(report.find(" ------ sfnt: "), std::string::npos) << font.path << " was not opened:\n" << report;
  const std::vector<std::string> unlisted = UnlistedErrors(font.name, report);
  std::string shown;
  for (size_t i = 0; i < unlisted.size() && i < 20; ++i) shown += unlisted[i] + "\n";
  EXPECT_TRUE(unlisted.empty()) << font.path << ": " << unlisted.size() << " Errors that no known defect explains:\n"
                                << shown;
}

std::string TestName(const testing::TestParamInfo<CorpusFont>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fonts, GoodFontCorpus, testing::ValuesIn(CorpusFonts()), TestName);

// Tables the formats allow, as shipping fonts and font tools make them, made in code: each table's
// test gives no Error.
TEST(GoodFontCorpusMadeInCode, TablesTheFormatsAllowGiveNoError) {
  using kolmtest::BigEndian;
  using kolmtest::Tag;
  // A format 2 lookup of glyphs 1 and 2 whose nUnits (2) counts the 0xFFFF end unit, its search
  // fields made from that count; each glyph's value is the offset (30) of the record after it.
  auto countedEnd = [](uint16_t tableFormat) {
    return BigEndian().U32(0x00010000).U16(tableFormat).U16(2).U16(6).U16(2).U16(12).U16(1).U16(0)
        .U16(2).U16(1).U16(30).U16(0xFFFF).U16(0xFFFF).U16(0);
  };
  const std::vector<uint8_t> opbd = countedEnd(0).U16(uint16_t(-20)).U16(0).U16(15).U16(0);
  const std::vector<uint8_t> lcar = countedEnd(0).U16(1).U16(100);
  // A format 0 'kern' subtable of two sorted pairs and no end pair after them.
  const std::vector<uint8_t> kern = BigEndian().U32(0x00010000).U32(1).U32(28).U16(0).U16(0)
      .U16(2).U16(12).U16(1).U16(0).U16(1).U16(2).U16(uint16_t(-50)).U16(2).U16(1).U16(uint16_t(-30));
  // 'post' 2.0 naming glyphs 1 and 2 by strings 259 and 260: string 258 is there, unused.
  BigEndian post;
  post.U32(0x00020000).Zeros(28).U16(3).U16(0).U16(259).U16(260);
  post.U8(6).Bytes("unused").U8(1).Bytes("a").U8(1).Bytes("b");
  const std::vector<uint8_t> hhea = BigEndian().U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(600)
      .Zeros(6).U16(1).U16(0).Zeros(12).U16(3);
  const std::vector<uint8_t> hmtx = BigEndian().U16(500).U16(0).U16(600).U16(0).U16(400).U16(0);
  const struct {
    const char* test;
    std::vector<kolmtest::SfntTable> tables;
  } cases[] = {
      {"opbd", {{Tag("maxp"), kolmtest::MaxpTable(3)}, {Tag("opbd"), opbd}}},
      {"lcar", {{Tag("hhea"), hhea}, {Tag("hmtx"), hmtx}, {Tag("lcar"), lcar}, {Tag("maxp"), kolmtest::MaxpTable(3)}}},
      {"kern", {{Tag("kern"), kern}, {Tag("maxp"), kolmtest::MaxpTable(3)}}},
      {"post", {{Tag("hhea"), hhea}, {Tag("hmtx"), hmtx}, {Tag("maxp"), kolmtest::MaxpTable(3)}, {Tag("post"), post}}},
  };
  kolmtest::ScratchDir folder;
  for (const auto& c : cases) {
    const std::string path = folder.File(std::string(c.test) + ".ttf");
    ASSERT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt(c.tables)));
    const std::string report = RunCheck({"-r", "e", "-t", c.test, path});
    EXPECT_EQ(Count(report, "Error: "), 0u) << c.test << "\n" << report;  // InternalError too
  }
  // fontTools reads the 'post' names as kolmcheck takes them.
  const std::string script = "import sys\nfrom fontTools.ttLib import TTFont\nprint(TTFont(sys.argv[1]).getGlyphOrder())\n";
  const kolmtest::RunResult names = kolmtest::RunProgram("/usr/bin/python3", {"-c", script, folder.File("post.ttf")});
  if (names.status != 0) GTEST_SKIP() << "python3-fonttools not installed";
  EXPECT_EQ(names.out, "['.notdef', 'a', 'b']\n");
}

TEST(GoodFontCorpusFolders, DebianFontsAreInstalled) {
  std::string missing;
  for (const char* folder : kDebianFontFolders) {
    if (!std::filesystem::is_directory(folder)) missing += std::string(" ") + folder;
  }
  if (!missing.empty()) GTEST_SKIP() << "not in the corpus, not installed:" << missing;
}

// What fonttools_defects.py prints for the font, or empty when fontTools cannot be had.
std::string FontToolsFacts(const std::string& font) {
  const std::string script = std::string(KOLM_TEST_DATA_DIR) + "/../kolmcheck/corpus/fonttools_defects.py";
  const kolmtest::RunResult result = kolmtest::RunProgram("/usr/bin/python3", {script, font});
  return result.status == 0 ? result.out : std::string();
}

// The value kolmcheck expects for an 'hhea' field it reports as wrong; empty when it is right.
std::string ExpectedHheaValue(const std::string& report, const std::string& field) {
  const std::regex line("\n    Error:   " + field + " \\(-?\\d+\\) is wrong, it should be (-?\\d+)\n");
  std::smatch match;
  return std::regex_search(report, match, line) ? match[1].str() : std::string();
}

// The glyph boxes and 'hhea' extremes listed as known defects of DejaVu Sans Mono, and the name
// Liberation Serif Bold gives two glyphs, are what fontTools reads too.
TEST(GoodFontCorpusDefects, AreRealByFontTools) {
  const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  const std::string serif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf";
  if (!std::filesystem::exists(mono) || !std::filesystem::exists(serif)) GTEST_SKIP() << "fonts not installed";
  const std::string monoFacts = FontToolsFacts(mono);
  if (monoFacts.empty()) GTEST_SKIP() << "python3-fonttools not installed";

  const std::string glyf = RunCheck({"-r", "e", "-t", "glyf", mono});
  EXPECT_NE(monoFacts.find("boxes " + std::to_string(Count(glyf, "Error: Bad bounding box computed for glyph ")) + "\n"),
            std::string::npos)
      << monoFacts;
  const std::string hhea = RunCheck({"-r", "e", "-t", "hhea", mono});
  std::smatch recalculated;
  ASSERT_TRUE(std::regex_search(monoFacts, recalculated, std::regex("hhea (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)\n")));
  const char* fields[] = {"advanceMax", "sideBearingMin", "otherSideBearingMin", "extentMax"};
  int reported = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string expected = ExpectedHheaValue(hhea, fields[i]);
    if (expected.empty()) continue;
    ++reported;
    EXPECT_EQ(expected, recalculated[i + 1].str()) << fields[i];
  }
  EXPECT_EQ(reported, 3) << hhea;

  EXPECT_NE(FontToolsFacts(serif).find("names uni00AD 2\n"), std::string::npos);
  EXPECT_EQ(Count(RunCheck({"-r", "e", "-t", "post", serif}), "    Error:  name not unique: \"uni00AD\"\n"), 1u);
}

}  // namespace
