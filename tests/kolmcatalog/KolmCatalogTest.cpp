// kolmcatalog run on fixture font folders: fontconfig reads a configuration of the test's own
// (FONTCONFIG_FILE, inherited by the program), whose only folder holds the fonts a test puts there.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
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
  // Each missing name is reported where it is met.
  const std::string missing = "##### ERROR: Can't get the name of a font from Lorvane.\n";
  EXPECT_EQ(run.err, missing + missing);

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
  EXPECT_EQ(missingNames.err, missing + missing);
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

// The machine's own fonts, as fontconfig's default configuration lists them: every face once,
// with fc-list's PostScript name, full name, pitch and file, and each face of a collection with
// its family as fc-list has it (Debian's WenQuanYi Zen Hei collection: three families of one
// Medium face each).
TEST(KolmCatalog, InstalledFonts) {
  const kolmtest::RunResult run = Catalog({"-p", "-f", "-u", "-r", "-l", "-i", "-m", "-q"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  EXPECT_EQ(lines.size(), kolm::platform::ListInstalledFonts().size() + 1);
  const kolmtest::RunResult listed = kolmtest::RunProgram(
      "/usr/bin/fc-list", {"-f", "%{file}\t%{index}\t%{family[0]}\t%{postscriptname}\t"
                                 "%{fullname[0]}\t%{spacing}\n"});
  ASSERT_EQ(listed.status, 0);
  std::map<std::string, std::vector<std::string>> peer;  // Font ID -> fc-list's columns
  for (const std::string& line : Lines(listed.out)) {
    const std::vector<std::string> columns = Columns(line);
    ASSERT_EQ(columns.size(), 6u) << line;
    peer[std::to_string(kolm::platform::InstalledFontID(columns[0], std::stoul(columns[1])))] =
        columns;
  }
  size_t collectionFaces = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> columns = Columns(lines[i]);
    ASSERT_EQ(columns.size(), 11u) << lines[i];
    const auto found = peer.find(columns[1]);
    ASSERT_NE(found, peer.end()) << lines[i];
    const std::vector<std::string>& fc = found->second;
    EXPECT_EQ(columns[10], fc[0]) << lines[i];
    EXPECT_EQ(columns[6], fc[3]) << lines[i];
    EXPECT_EQ(columns[7], fc[4]) << lines[i];
    EXPECT_EQ(columns[2], fc[5].empty() ? "no" : "YES") << lines[i];
    if (fc[0].ends_with(".ttc")) {
      ++collectionFaces;
      EXPECT_EQ(columns[5].substr(0, fc[2].size()), fc[2]) << lines[i];
      EXPECT_NE(columns[4], "ERROR") << lines[i];
    }
  }
  EXPECT_GT(collectionFaces, 0u);
}

}  // namespace
