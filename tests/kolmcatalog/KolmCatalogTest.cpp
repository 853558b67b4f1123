// kolmcatalog run on fixture font folders: fontconfig reads a configuration of the test's own
// (FONTCONFIG_FILE, inherited by the program), whose only folder holds the fonts a test puts there.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TYPE1_TABLES_H
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "FontFolder.h"
#include "InstalledFonts.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::FontFolder;
using kolmtest::Tag;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";
// fonts-urw-base35: each face as a .t1 with its .afm, and as a .pfb for X11.
const std::string kUrwTypeOne = "/usr/share/fonts/type1/urw-base35/";
const std::string kX11TypeOne = "/usr/share/fonts/X11/Type1/";

using Name = kolmtest::NameRecord;
using kolmtest::NameTable;

// The tables of a two-glyph TrueType font: glyph 1, a triangle, for 'A', U+1F600 and U+1F9C0.
std::vector<kolmtest::SfntTable> FixtureTables(const std::vector<Name>& names) {
  BigEndian glyph;
  glyph.U16(1).U16(0).U16(0).U16(100).U16(100).U16(2).U16(0);  // one contour, three points
  glyph.U8(1).U8(1).U8(1).U16(0).U16(100).U16(uint16_t(-50)).U16(0).U16(0).U16(100).U8(0);
  BigEndian loca;
  loca.U32(0).U32(0).U32(uint32_t(glyph.bytes().size()));
  std::vector<uint8_t> head = kolmtest::HeadTable(1000);
  head[51] = 1;  // long 'loca' offsets
  BigEndian hhea;
  hhea.U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(600).U16(0).U16(0).U16(100);
  hhea.U16(1).U16(0).U16(0).Zeros(8).U16(0).U16(2);
  BigEndian hmtx;
  hmtx.U16(500).U16(0).U16(600).U16(0);
  BigEndian cmap;
  cmap.U16(0).U16(2).U16(3).U16(1).U32(20).U16(3).U16(10).U32(52);
  cmap.U16(4).U16(32).U16(0).U16(4).U16(4).U16(1).U16(0).U16(0x41).U16(0xFFFF).U16(0);
  cmap.U16(0x41).U16(0xFFFF).U16(uint16_t(1 - 0x41)).U16(1).U16(0).U16(0);
  cmap.U16(12).U16(0).U32(16 + 3 * 12).U32(0).U32(3);
  for (uint32_t c : {0x41u, 0x1F600u, 0x1F9C0u}) cmap.U32(c).U32(c).U32(1);
  BigEndian post;
  post.U32(0x00030000).Zeros(28);
  return {{Tag("cmap"), cmap},
          {Tag("glyf"), glyph},
          {Tag("head"), head},
          {Tag("hhea"), hhea},
          {Tag("hmtx"), hmtx},
          {Tag("loca"), loca},
          {Tag("maxp"), kolmtest::MaxpTable(2)},
          {Tag("name"), NameTable(names)},
          {Tag("post"), post}};
}

std::vector<uint8_t> FixtureFont(const std::vector<Name>& names) {
  return kolmtest::BuildSfnt(FixtureTables(names));
}

std::vector<Name> WindowsNames(const std::vector<std::pair<uint16_t, std::string>>& texts) {
  std::vector<Name> names;
  for (const auto& [id, text] : texts) names.push_back({3, 1, 0x409, id, kolmtest::UTF16(text)});
  return names;
}

kolmtest::RunResult Catalog(const std::vector<std::string>& args) {
  return kolmtest::RunProgram(std::string(KOLM_BINARY_DIR) + "/kolmcatalog/kolmcatalog", args);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

std::vector<std::string> Columns(const std::string& line) {
  std::vector<std::string> columns;
  size_t start = 0;
  for (size_t end; (end = line.find('\t', start)) != std::string::npos; start = end + 1) {
    columns.push_back(line.substr(start, end - start));
  }
  columns.push_back(line.substr(start));
  return columns;
}

std::string Id(const std::string& path) {
  return std::to_string(kolm::platform::InstalledFontID(path, 0));
}

// ---- Type 1 fonts read from their bytes, as the published format lays them out ----

// The cleartext part of a Type 1 font: the first segment of a .pfb (a 0x80 0x01 header with a
// little-endian length), or the text of a .t1 or .pfa up to "eexec".
std::string TypeOneCleartext(const std::string& path) {
  const std::vector<uint8_t> bytes = kolmtest::ReadFile(path);
  if (bytes.size() >= 6 && bytes[0] == 0x80 && bytes[1] == 0x01) {
    const size_t length = bytes[2] | bytes[3] << 8 | bytes[4] << 16 | size_t(bytes[5]) << 24;
    return std::string(bytes.begin() + 6, bytes.begin() + 6 + std::min(length, bytes.size() - 6));
  }
  const std::string text(bytes.begin(), bytes.end());
  return text.substr(0, text.find("eexec"));
}

// A cleartext entry: /FontName's literal name, or a string entry's text (/version (2.00)).
std::string TypeOneEntry(const std::string& cleartext, const std::string& key) {
  std::smatch found;
  const std::regex entry(key == "FontName" ? "/FontName\\s*/([^\\s/]+)"
                                           : "/" + key + "\\s*\\(([^)]*)\\)");
  return std::regex_search(cleartext, found, entry) ? found[1].str() : std::string();
}

// The widest advance an AFM file gives (its "WX" entries), at 12 points of a 1000-unit em.
int AfmMaximumAdvance(const std::string& path) {
  const std::string text = kolmtest::ReadText(path);
  double widest = 0;
  const std::regex width("WX\\s+(-?[0-9.]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), width);
       it != std::sregex_iterator(); ++it)
    widest = std::max(widest, std::stod((*it)[1].str()));
  return int(widest * 12 / 1000);
}

class KolmCatalogOnFixtures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kDejaVu + "DejaVuSansMono.ttf")) {
      GTEST_SKIP() << "fonts-dejavu-core is not installed";
    }
    sans_ = folder_.Copy(kDejaVu + "DejaVuSans.ttf");
    mono_ = folder_.Copy(kDejaVu + "DejaVuSansMono.ttf");
    fixture_ = folder_.Add("z1f600.ttf", FixtureFont(WindowsNames({{1, "Z1F600"},
                                                                   {2, "Regular"},
                                                                   {3, "z1f600 unique"},
                                                                   {4, "Z1F600 Regular"},
                                                                   {5, "Version 1.0"},
                                                                   {6, "Z1F600-Regular"}})));
  }
  FontFolder folder_;
  std::string sans_, mono_, fixture_;
};

TEST(KolmCatalog, CommandLine) {
  FontFolder folder;  // no fonts: fontconfig starts at once
  const kolmtest::RunResult usage = Catalog({});
  EXPECT_EQ(usage.status, 0);
  const std::vector<std::string> lines = Lines(usage.out);
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "kolmcatalog, version 1.1d1e2, KolmVersion 1.0.35");
  EXPECT_EQ(lines[1],
            "Usage:  kolmcatalog [-fFhilmpqruvV] [-o progress output] [-U Unicode scalar value]");
  EXPECT_EQ(lines[6], "\t-i Output whether the font is fixed pitch or not");
  EXPECT_EQ(lines[8], "\t-m Output the font's maximum advance");
  EXPECT_EQ(lines[17], "");

  // Nothing to list without a column option.
  const kolmtest::RunResult nothing = Catalog({"-P"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.out, "");

  // Option errors: one line naming the letter or the value, exit status 1, nothing listed and an
  // -o file left as it was (opened before the bad value; the first one also after it).
  kolmtest::ScratchDir scratch;
  const std::string output = scratch.File("out.txt");
  const std::vector<uint8_t> before = {'o', 'l', 'd', '\n'};
  const std::string invalid = " is not a Unicode character (hexadecimal, 0 to 10FFFF)\n";
  const struct {
    std::vector<std::string> args;
    std::string err;
  } errors[] = {
      {{"-z", "-p"}, "#### ERROR:  Unknown option: z\n"},
      {{"-p", "-o"}, "#### ERROR:  Missing value for option: o\n"},
      {{"-p", "-U"}, "#### ERROR:  Missing value for option: U\n"},
      {{"-U", "ZZZ", "-p"}, "#### ERROR:  -U ZZZ" + invalid},
      {{"-U", "41G"}, "#### ERROR:  -U 41G" + invalid},
      {{"-U", "U+"}, "#### ERROR:  -U U+" + invalid},
      {{"-U", ""}, "#### ERROR:  -U " + invalid},
      {{"-U", "U+U+41"}, "#### ERROR:  -U U+U+41" + invalid},
      {{"-U", "110000"}, "#### ERROR:  -U 110000" + invalid},
      {{"-U", "FFFFFFFF"}, "#### ERROR:  -U FFFFFFFF" + invalid},
      {{"-U", "-41"}, "#### ERROR:  -U -41" + invalid},
      {{"-U", "100000000000000000041"}, "#### ERROR:  -U 100000000000000000041" + invalid},
      {{"-o", "/no/such/folder/out.txt", "-p"},
       "#### ERROR:  Cannot open output file \"/no/such/folder/out.txt\"\n"},
      // The installed fonts are the table's only source: a file named is refused, not ignored.
      {{"-p", "f.ttf"},
       "#### ERROR:  Unexpected operand: f.ttf (kolmcatalog lists the installed fonts and takes "
       "no files)\n"},
  };
  for (const auto& c : errors) {
    const kolmtest::RunResult run = Catalog(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, "") << c.err;
    if (c.args.front() != "-U") continue;
    const bool first = &c == &errors[3];
    for (bool outputFirst : first ? std::vector<bool>{true, false} : std::vector<bool>{true}) {
      ASSERT_TRUE(kolmtest::WriteFile(output, before));
      std::vector<std::string> args = c.args;
      args.insert(outputFirst ? args.begin() : args.end(), {"-o", output});
      const kolmtest::RunResult refused = Catalog(args);
      EXPECT_EQ(refused.status, 1) << c.err;
      EXPECT_EQ(refused.err, c.err);
      EXPECT_EQ(kolmtest::ReadText(output), "old\n") << c.err;
    }
  }
}

TEST_F(KolmCatalogOnFixtures, NamesAndIDs) {
  const kolmtest::RunResult run = Catalog({"-p", "-f"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> expected = {
      "Font\tID\tPostScript name\tFull name",
      "0\t" + Id(sans_) + "\tDejaVuSans\tDejaVu Sans",
      "1\t" + Id(mono_) + "\tDejaVuSansMono\tDejaVu Sans Mono",
      "2\t" + Id(fixture_) + "\tZ1F600-Regular\tZ1F600 Regular"};
  EXPECT_EQ(Lines(run.out), expected);
  EXPECT_EQ(Catalog({"-p", "-f"}).out, run.out);  // the IDs are stable from run to run

  EXPECT_EQ(Lines(Catalog({"-i", "-m", "-u", "-r", "-l"}).out),
            (std::vector<std::string>{
                "Font\tID\tis fixed-pitch\tmax advance\tUnique name\tVersion name\tLocation",
                "0\t" + Id(sans_) + "\tno\t22\tDejaVu Sans\tVersion 2.37\t" + sans_,
                "1\t" + Id(mono_) + "\tYES\t7\tDejaVu Sans Mono\tVersion 2.37\t" + mono_,
                // fontconfig's spacing: every glyph the fixture maps has one advance.
                "2\t" + Id(fixture_) + "\tYES\t7\tz1f600 unique\tVersion 1.0\t" + fixture_}));

  // The family columns: the plain member's ID and the family name.
  const std::vector<std::string> family = Lines(Catalog({"-q"}).out);
  ASSERT_EQ(family.size(), 4u);
  EXPECT_EQ(family[1], "0\t" + Id(sans_) + "\t" + Id(sans_) + "\tDejaVu Sans");
}

TEST_F(KolmCatalogOnFixtures, CanDraw) {
  // Debian's DejaVu Sans maps U+1F600 (its Emoticons block), DejaVu Sans Mono does not; neither
  // maps U+1F9C0. Each answer follows the font's own 'cmap'.
  const struct {
    const char* character;
    const char* sans;
    const char* mono;
    const char* fixture;
    const char* hex;  // as fc-list's ':charset=' takes it
  } cases[] = {{"1F600", "YES", "no", "YES", "1f600"},
               {"\\u1F9C0", "no", "no", "YES", "1f9c0"},
               {"U+0041", "YES", "YES", "YES", "41"},
               // Each of the backslash, the "U" and the "+" may stand alone before the digits.
               {"+41", "YES", "YES", "YES", "41"},
               {"0", "no", "no", "no", "0"},
               // The values whose low 16 bits are FFFF are characters like the others.
               {"FFFF", "no", "no", "no", "ffff"},
               {"1FFFF", "no", "no", "no", "1ffff"},
               {"U+10FFFF", "no", "no", "no", "10ffff"}};
  for (const auto& c : cases) {
    const kolmtest::RunResult run = Catalog({"-U", c.character, "-l"});
    EXPECT_EQ(run.status, 0) << c.character;
    EXPECT_EQ(run.err, "") << c.character;
    const std::vector<std::string> lines = Lines(run.out);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Font\tID\tCan draw\tLocation",
                                        "0\t" + Id(sans_) + "\t" + c.sans + "\t" + sans_,
                                        "1\t" + Id(mono_) + "\t" + c.mono + "\t" + mono_,
                                        "2\t" + Id(fixture_) + "\t" + c.fixture + "\t" + fixture_}))
        << c.character;
    // fc-list names the same faces.
    const kolmtest::RunResult listed = kolmtest::RunProgram(
        "/usr/bin/fc-list", {"-f", "%{file}\n", std::string(":charset=") + c.hex});
    ASSERT_EQ(listed.status, 0);
    std::vector<std::string> having = Lines(listed.out), drawing;
    for (size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> columns = Columns(lines[i]);
      if (columns[2] == "YES") drawing.push_back(columns[3]);
    }
    std::sort(having.begin(), having.end());
    std::sort(drawing.begin(), drawing.end());
    EXPECT_EQ(drawing, having) << c.character;
  }
}

TEST(KolmCatalog, NamesThatNeedConverting) {
  FontFolder folder;
  const std::string japanese = "\x93\xfa\x96\x7b";  // "日本" in Shift-JIS
  const std::string a = folder.Add("a-no-postscript.ttf",
                                   FixtureFont(WindowsNames({{1, "NoPS"}, {4, "No PostScript"}})));
  const std::string b = folder.Add("b-japanese.ttf",
                                   FixtureFont({{1, 1, 11, 4, japanese}, {1, 1, 11, 6, japanese}}));
  const std::string c = folder.Add("c-unconvertible.ttf",
                                   FixtureFont({{3, 0, 0x409, 4, "\xff\xfe\x80"}}));

  const kolmtest::RunResult run = Catalog({"-i", "-m", "-p", "-f"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                "Font\tID\tis fixed-pitch\tmax advance\tPostScript name\tFull name",
                // Without a PostScript name the pitch is not asked; the advance is the font's.
                "0\t" + Id(a) + "\t???\t7\tNO_POSTSCRIPT_NAME\tNo PostScript",
                // fontconfig reads no Japanese Macintosh names: these are the records'.
                "1\t" + Id(b) + "\tYES\t7\t\xe6\x97\xa5\xe6\x9c\xac\t\xe6\x97\xa5\xe6\x9c\xac",
                "2\t" + Id(c) + "\t???\t7\tNO_POSTSCRIPT_NAME\t?"}));
  // Each missing name is reported where it is met, naming the face and the name.
  const auto missingIn = [](const std::string& path) {
    return "##### ERROR: Can't get the name of a font from Lorvane.\n\t" + path +
           " has no PostScript name (name ID 6)\n";
  };
  const std::string missing = missingIn(a) + missingIn(c);
  EXPECT_EQ(run.err, missing);

  // With -F a name that does not convert ends the table; a missing one does not.
  const kolmtest::RunResult failing = Catalog({"-F", "-f"});
  EXPECT_EQ(failing.status, 1);
  EXPECT_EQ(failing.err, "##### ERROR: Could not convert a font name to Unicode (UTF-8).\n");
  EXPECT_EQ(Lines(failing.out).size(), 3u);
  // ... and leaves an -o file as it was.
  kolmtest::ScratchDir scratch;
  kolmtest::WriteFile(scratch.File("k.txt"), std::vector<uint8_t>{'k', '\n'});
  EXPECT_EQ(Catalog({"-F", "-f", "-o", scratch.File("k.txt")}).status, 1);
  EXPECT_EQ(kolmtest::ReadFile(scratch.File("k.txt")), (std::vector<uint8_t>{'k', '\n'}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.path()), {}), 1);
  const kolmtest::RunResult missingNames = Catalog({"-F", "-p"});
  EXPECT_EQ(missingNames.status, 0);
  EXPECT_EQ(missingNames.err, missing);
  EXPECT_EQ(Lines(missingNames.out).back(), "2\t" + Id(c) + "\tNO_POSTSCRIPT_NAME");
}

// A collection of two faces, each the only face of its family and Medium (as the WenQuanYi Zen
// Hei collection is): each is its family's plain member; its Location is the file's path, the
// Font ID tells the two apart.
TEST(KolmCatalog, CollectionFacesAndMediumFamilies) {
  FontFolder folder;
  const auto face = [](const std::string& family) {
    return FixtureTables(WindowsNames({{1, family},
                                       {2, "Medium"},
                                       {4, family + " Medium"},
                                       {6, family + "-Medium"}}));
  };
  const std::string ttc =
      folder.Add("pair.ttc", kolmtest::BuildCollection({face("Pair One"), face("Pair Two")}));
  const kolmtest::RunResult run = Catalog({"-q", "-p", "-l"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 3u) << run.out;
  // fontTools says which face of the file holds which PostScript name.
  const kolmtest::RunResult faces = kolmtest::RunProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys\nfrom fontTools.ttLib import TTCollection\n"
       "for f in TTCollection(sys.argv[1]).fonts: print(f['name'].getDebugName(6))",
       ttc});
  ASSERT_EQ(faces.status, 0) << faces.err;
  const std::vector<std::string> names = Lines(faces.out);
  ASSERT_EQ(names.size(), 2u);
  for (uint32_t index = 0; index < 2; ++index) {
    const std::vector<std::string> columns = Columns(lines[1 + index]);
    ASSERT_EQ(columns.size(), 6u) << lines[1 + index];
    const std::string id = std::to_string(kolm::platform::InstalledFontID(ttc, index));
    EXPECT_EQ(columns[1], id);
    EXPECT_EQ(columns[2], id);  // its own family's plain member
    EXPECT_EQ(columns[3], index == 0 ? "Pair One" : "Pair Two");
    EXPECT_EQ(columns[4], names[index]);
    EXPECT_EQ(columns[5], ttc);
  }
}

// Type 1 faces (fonts-urw-base35, as many desktops install it): a face has no name records,
// so its names are what its own cleartext and FreeType give, and its advance the widest of its
// glyphs. D050000L.t1 is named as its family is, the case where fontconfig's names could be made
// up from the file's name. Each missing name (a Type 1 face has no unique name) is reported once,
// naming the face.
TEST(KolmCatalog, TypeOneFaces) {
  if (!std::filesystem::exists(kUrwTypeOne + "D050000L.t1") ||
      !std::filesystem::exists(kX11TypeOne + "C059-Roman.pfb")) {
    GTEST_SKIP() << "fonts-urw-base35 is not installed";
  }
  FontFolder folder;
  const std::string pfb = folder.Copy(kX11TypeOne + "C059-Roman.pfb");
  const std::string t1 = folder.Copy(kUrwTypeOne + "D050000L.t1");
  const kolmtest::RunResult run = Catalog({"-p", "-f", "-m", "-u", "-r", "-l"});
  EXPECT_EQ(run.status, 0) << run.err;
  const kolmtest::RunResult listed = kolmtest::RunProgram(
      "/usr/bin/fc-list", {"-f", "%{file}\t%{fullname[0]}\n"});
  ASSERT_EQ(listed.status, 0);
  std::map<std::string, std::string> fullNames;
  for (const std::string& line : Lines(listed.out)) {
    const std::vector<std::string> columns = Columns(line);
    fullNames[columns[0]] = columns[1];
  }
  std::vector<std::string> expected = {
      "Font\tID\tmax advance\tPostScript name\tFull name\tUnique name\tVersion name\tLocation"};
  std::string missing;
  for (const std::string& path : {pfb, t1}) {
    const std::string cleartext = TypeOneCleartext(path);
    const std::string stem = std::filesystem::path(path).stem().string();
    expected.push_back(std::to_string(expected.size() - 1) + "\t" + Id(path) + "\t" +
                       std::to_string(AfmMaximumAdvance(kUrwTypeOne + stem + ".afm")) + "\t" +
                       TypeOneEntry(cleartext, "FontName") + "\t" + fullNames[path] +
                       "\tNO_UNIQUE_NAME\t" + TypeOneEntry(cleartext, "version") + "\t" + path);
    missing += "##### ERROR: Can't get the name of a font from Lorvane.\n\t" + path +
               " has no unique name (name ID 3)\n";
  }
  EXPECT_EQ(Lines(run.out), expected);
  EXPECT_EQ(run.err, missing);
  // The names as the font and fontconfig have them, not made up.
  EXPECT_EQ(Columns(Lines(run.out)[2])[3], "D050000L");
  EXPECT_EQ(Columns(Lines(run.out)[2])[4], "D050000L Regular");
}

// The machine's own fonts, as fontconfig's default configuration lists them, whatever they are:
// the faces are fc-list's (named instances of variable fonts aside), each once, and each face's
// columns are fc-list's and FreeType's: its PostScript name (NO_POSTSCRIPT_NAME where FreeType
// finds none and fontconfig made one up), its full name (where fontconfig read the face's own
// family), family, pitch, file and maximum advance; a Type 1 face's PostScript name and version
// are also what its cleartext declares. Every difference is listed, not only the first; every
// missing name is reported once, naming the face.
TEST(KolmCatalog, InstalledFonts) {
  const kolmtest::RunResult run = Catalog({"-p", "-f", "-u", "-r", "-l", "-i", "-m", "-q"});
  EXPECT_EQ(run.status, 0) << run.err;
  const kolmtest::RunResult listed = kolmtest::RunProgram(
      "/usr/bin/fc-list", {"-f", "%{file}\t%{index}\t%{family[0]}\t%{postscriptname}\t"
                                 "%{fullname[0]}\t%{spacing}\t%{fontformat}\n"});
  ASSERT_EQ(listed.status, 0);
  std::map<std::string, std::vector<std::string>> peer;  // Font ID -> fc-list's columns
  for (const std::string& line : Lines(listed.out)) {
    const std::vector<std::string> columns = Columns(line);
    ASSERT_EQ(columns.size(), 7u) << line;
    const unsigned long index = std::stoul(columns[1]);
    if (index >> 16 != 0) continue;  // a named instance of a variable font
    peer[std::to_string(kolm::platform::InstalledFontID(columns[0], uint32_t(index)))] = columns;
  }
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  std::vector<std::string> differences;
  auto differ = [&](const std::string& line, const std::string& what, const std::string& got,
                    const std::string& want) {
    if (got != want) differences.push_back(what + ": \"" + got + "\", not \"" + want + "\": " + line);
  };
  std::set<std::string> listedIds;
  size_t missingNames = 0, typeOneFaces = 0;
  const std::vector<std::string> lines = Lines(run.out);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> columns = Columns(lines[i]);
    if (columns.size() != 11u) {
      differences.push_back("not 11 columns: " + lines[i]);
      continue;
    }
    if (!listedIds.insert(columns[1]).second) differences.push_back("listed twice: " + lines[i]);
    const auto found = peer.find(columns[1]);
    if (found == peer.end()) continue;  // the sets of IDs are compared below
    const std::vector<std::string>& fc = found->second;
    FT_Face face = nullptr;
    if (FT_New_Face(library, fc[0].c_str(), FT_Long(std::stoul(fc[1])), &face) != 0) {
      differences.push_back("FreeType cannot open the face: " + lines[i]);
      continue;
    }
    const char* postScriptName = FT_Get_Postscript_Name(face);
    differ(lines[i], "PostScript name", columns[6],
           postScriptName ? postScriptName : "NO_POSTSCRIPT_NAME");
    if (postScriptName) differ(lines[i], "fontconfig's PostScript name", columns[6], fc[3]);
    if (face->family_name) differ(lines[i], "full name", columns[7], fc[4]);
    const bool proportional = fc[5].empty() || fc[5] == "0";
    differ(lines[i], "pitch", columns[2], !postScriptName ? "???" : proportional ? "no" : "YES");
    differ(lines[i], "location", columns[10], fc[0]);
    const bool scaled = FT_IS_SCALABLE(face) && face->units_per_EM > 0;
    differ(lines[i], "max advance", columns[3],
           std::to_string(scaled ? face->max_advance_width * 12 / face->units_per_EM : 0));
    if (columns[4] != "ERROR" || columns[5] != "ERROR")
      differ(lines[i], "family", columns[5].substr(0, fc[2].size()), fc[2]);
    if (fc[6] == "Type 1") {
      ++typeOneFaces;
      const std::string cleartext = TypeOneCleartext(fc[0]);
      const std::string version = TypeOneEntry(cleartext, "version");
      differ(lines[i], "/FontName", columns[6], TypeOneEntry(cleartext, "FontName"));
      differ(lines[i], "/version", columns[9], version.empty() ? "NO_VERSION_NAME" : version);
      differ(lines[i], "unique name", columns[8], "NO_UNIQUE_NAME");
    }
    FT_Done_Face(face);
    for (size_t column = 6; column <= 9; ++column)
      missingNames += columns[column].starts_with("NO_") && columns[column].ends_with("_NAME");
  }
  FT_Done_FreeType(library);
  std::set<std::string> peerIds;
  for (const auto& [id, columns] : peer) peerIds.insert(id);
  EXPECT_EQ(listedIds, peerIds);
  std::string all;
  for (const std::string& difference : differences) all += difference + "\n";
  EXPECT_TRUE(differences.empty()) << differences.size() << " differences:\n" << all;
  // Each missing name: the message, then the face and the name, once.
  const std::vector<std::string> reports = Lines(run.err);
  std::set<std::string> named;
  ASSERT_EQ(reports.size(), 2 * missingNames) << run.err;
  for (size_t i = 0; i < reports.size(); i += 2) {
    EXPECT_EQ(reports[i], "##### ERROR: Can't get the name of a font from Lorvane.");
    EXPECT_TRUE(reports[i + 1].starts_with("\t/") && reports[i + 1].ends_with(")"))
        << reports[i + 1];
    EXPECT_TRUE(named.insert(reports[i + 1]).second) << reports[i + 1];
  }
  std::cout << lines.size() - 1 << " faces, " << typeOneFaces << " of them Type 1, "
            << missingNames << " names missing\n";
}

}  // namespace
