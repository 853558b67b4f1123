// kolminspect's documents on two fonts made in code and on DejaVu Sans, against golden files
// (tests/data/kolminspect/FONT/LETTER.xml, the date line masked); their validity against their
// own DTDs; and runs on every test font. A missing golden file is written and the test fails:
// review the new file and commit it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "InspectFixtures.h"
#include "RunProgram.h"

namespace {

using inspecttest::RunInspect;
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kLiberationSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
// The documents, by option letter; the golden files are named after the letters, the two 'cmap'
// documents apart.
const std::vector<std::pair<std::string, std::string>> kDocuments = {
    {"-c", "cmap.xml"}, {"-C", "cmappost.xml"}, {"-p", "post.xml"}, {"-P", "prop.xml"},
    {"-z", "Zapf.xml"}};

std::string MaskDate(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("\tData generated \t")) line = "\tData generated \tDATE";
    out += line + "\n";
  }
  if (!text.ends_with('\n') && !out.empty()) out.pop_back();
  return out;
}

bool ValidXML(const std::string& path) {
  kolmtest::RunResult result = kolmtest::RunProgram("/usr/bin/xmllint", {"--noout", "--valid", path});
  EXPECT_EQ(result.err, "") << path;
  return result.status == 0;
}

// A document whose table holds no entries (a 'post' of format 3.0 names no glyph, so neither it
// nor the 'cmap' built from the names maps anything) is well-formed; its DTD, which asks for one
// entry or more, finds the empty element and nothing else.
bool ValidButForEmptyElements(const std::string& path) {
  kolmtest::RunResult result = kolmtest::RunProgram("/usr/bin/xmllint", {"--noout", "--valid", path});
  std::istringstream lines(result.err);
  bool any = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("validity error") == std::string::npos) continue;
    any = true;
    EXPECT_NE(line.find("content does not follow the DTD, expecting ("), std::string::npos) << line;
    EXPECT_NE(line.find(")+, got ()"), std::string::npos) << line;
  }
  return any;
}

void CheckGoldenDocuments(const std::string& fontPath, const std::string& goldenFolder,
                          const std::vector<std::string>& empty = {}) {
  kolmtest::ScratchDir folder;
  std::vector<std::string> args = {"-n", "-g", "add.xml"};
  for (const auto& [option, file] : kDocuments) {
    args.push_back(option);
    args.push_back(file);
  }
  args.push_back(fontPath);
  kolmtest::RunResult result = RunInspect(folder, args);
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(ValidXML(folder.File("add.xml"))) << goldenFolder;
  for (const auto& [option, file] : kDocuments) {
    std::string written = MaskDate(kolmtest::ReadText(folder.File(file)));
    if (std::find(empty.begin(), empty.end(), file) != empty.end()) {
      EXPECT_TRUE(ValidButForEmptyElements(folder.File(file))) << goldenFolder << " " << file;
    } else {
      EXPECT_TRUE(ValidXML(folder.File(file))) << goldenFolder << " " << file;
    }
    std::string golden = kolmtest::DataPath("kolminspect/" + goldenFolder + "/" + file);
    if (!std::filesystem::exists(golden)) {
      std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
      kolmtest::WriteFile(golden, std::vector<uint8_t>(written.begin(), written.end()));
      ADD_FAILURE() << "wrote " << golden << "; review it and commit it";
      continue;
    }
    EXPECT_EQ(written, kolmtest::ReadText(golden)) << golden;
  }
}

TEST(GoldenDocuments, FontsMadeInCode) {
  kolmtest::ScratchDir fonts;
  CheckGoldenDocuments(inspecttest::WriteFont(fonts, "latin.ttf", inspecttest::LatinTables()), "latin");
  CheckGoldenDocuments(inspecttest::WriteFont(fonts, "hangul.ttf", inspecttest::HangulTables()),
                       "hangul", {"post.xml", "cmappost.xml"});
}

TEST(GoldenDocuments, DejaVuSans) {
  if (!std::filesystem::exists(kDejaVuSans)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
  CheckGoldenDocuments(kDejaVuSans, "DejaVuSans");
}

// The values of the attributes of every element named, one text per element, in file order.
std::vector<std::string> Values(const std::string& text, const std::string& element,
                                const std::vector<std::string>& attributes) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find("<" + element + " ") == std::string::npos) continue;
    std::string values;
    for (const std::string& attribute : attributes) {
      std::smatch match;
      if (std::regex_search(line, match, std::regex(" " + attribute + " ?= ?\"([^\"]*)\"")))
        values += match[1].str();
      values += "|";
    }
    out.push_back(values);
  }
  return out;
}

// kolmxml fuses each document into a copy of the font, and its dump of the fused table gives
// back what the document says.
TEST(GoldenDocuments, KolmxmlFusesTheDocuments) {
  kolmtest::ScratchDir folder;
  std::string font = inspecttest::WriteFont(folder, "latin.ttf", inspecttest::LatinTables());
  kolmtest::RunResult inspect =
      RunInspect(folder, {"-c", "c.xml", "-p", "p.xml", "-P", "P.xml", "-z", "z.xml", font});
  ASSERT_EQ(inspect.status, 0) << inspect.out << inspect.err;
  struct Case {
    std::string tag, document, element;
    std::vector<std::string> attributes;
  } cases[] = {
      {"cmap", "c.xml", "map", {"charValue", "glyphRefID"}},
      {"post", "p.xml", "PostScriptName", {"glyphRefID", "NameString"}},
      {"prop", "P.xml", "glyphProps", {"glyphRefID", "directionalityClass", "mirrorGlyphRefID"}},
      {"Zapf", "z.xml", "unicode", {"value"}},
      {"Zapf", "z.xml", "fontName", {"nameRefID"}},
      {"Zapf", "z.xml", "fontGlyph", {"glyphRefID"}},
  };
  for (const Case& c : cases) {
    std::filesystem::copy_file(font, folder.File(c.tag + ".ttf"),
                               std::filesystem::copy_options::overwrite_existing);
    kolmtest::RunResult fuse = kolmtest::RunKolmxml(folder, {"-t", c.tag, "-d", c.document, c.tag + ".ttf"});
    ASSERT_EQ(fuse.status, 0) << c.tag << fuse.out << fuse.err;
    kolmtest::RunResult dump = kolmtest::RunKolmxml(folder, {"-t", c.tag, "-o", c.tag + ".dump.xml", c.tag + ".ttf"});
    ASSERT_EQ(dump.status, 0) << c.tag << dump.out << dump.err;
    std::vector<std::string> said = Values(kolmtest::ReadText(folder.File(c.document)), c.element, c.attributes);
    EXPECT_FALSE(said.empty()) << c.tag << " " << c.element;
    EXPECT_EQ(Values(kolmtest::ReadText(folder.File(c.tag + ".dump.xml")), c.element, c.attributes), said)
        << c.tag << " " << c.element;
  }
}

// Every output on every test font and an everyday font (DejaVu Sans has its own test above): the
// run ends by itself, with a status and no sanitizer report; an operand may fail with a report (a
// font without a Unicode 'cmap').
TEST(GoldenDocuments, EveryTestFontRunsToTheEnd) {
  std::vector<std::string> paths;
  for (const std::string& name : kolmtest::TestFontNames({".ttf", ".otf", ".dfont"}))
    paths.push_back(kolmtest::DataPath("fonts/" + name));
  if (std::filesystem::exists(kLiberationSerif)) paths.push_back(kLiberationSerif);
  for (const std::string& path : paths) {
    kolmtest::ScratchDir folder;
    kolmtest::RunResult result =
        RunInspect(folder, {"-c", "c.xml", "-C", "C.xml", "-p", "p.xml", "-P", "P.xml", "-z",
                            "z.xml", "-g", "g.xml", path});
    EXPECT_TRUE(result.status == 0 || result.status == 1) << path << "\n" << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << path << "\n" << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << path << "\n" << result.err;
    if (result.status == 1) { EXPECT_NE(result.out.find("##### ERROR: "), std::string::npos) << path; }
  }
}

}  // namespace
