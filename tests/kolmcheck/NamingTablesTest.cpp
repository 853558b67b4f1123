// The 'cmap', 'name', 'OS/2' and 'post' tests on small fonts made in code and on everyday fonts.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "KolmCheckRun.h"
#include "SfntBuilder.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::SfntTable;
using kolmtest::Tag;

constexpr char kFonts[] = "/usr/share/fonts/truetype/";

// The finding lines kolmcheck prints for a font of the tables given, banners and status lines left
// out.
std::vector<std::string> Findings(const std::vector<SfntTable>& tables, const std::string& levels,
                                  const std::string& test) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt(tables)));
  std::istringstream text(checktest::RunCheck({"-r", levels, "-t", test, path}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("    ", 0) == 0 && line.find("Table Test Complete") == std::string::npos &&
        line.find(" - Testing") == std::string::npos) {
      lines.push_back(line);
    }
  }
  return lines;
}

std::vector<std::string> FontFindings(const std::string& font, const std::vector<std::string>& arguments) {
  std::vector<std::string> all(arguments);
  all.push_back(std::string(kFonts) + font);
  std::istringstream text(checktest::RunCheck(all));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("    ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

bool HaveFont(const std::string& font) { return std::filesystem::exists(std::string(kFonts) + font); }

// ---- 'cmap'

// A format 4 subtable of the segments given as {start, end, idDelta}, none with a range offset.
std::vector<uint8_t> Format4(const std::vector<std::array<uint16_t, 3>>& segments) {
  const uint16_t n = uint16_t(segments.size());
  uint16_t power = 1, bit = 0;
  while (power * 2 <= n) power *= 2, ++bit;
  BigEndian b;
  b.U16(4).U16(uint16_t(16 + 8 * n)).U16(0).U16(2 * n).U16(2 * power).U16(bit).U16(uint16_t(2 * (n - power)));
  for (const auto& s : segments) b.U16(s[1]);
  b.U16(0);
  for (const auto& s : segments) b.U16(s[0]);
  for (const auto& s : segments) b.U16(s[2]);
  for (size_t i = 0; i < n; ++i) b.U16(0);
  return b;
}

// A 'cmap' of one encoding record per subtable offset, the subtables appended in turn.
std::vector<uint8_t> Cmap(const std::vector<std::array<uint16_t, 2>>& ids,
                          const std::vector<std::vector<uint8_t>>& subtables,
                          std::vector<uint32_t> offsets = {}) {
  BigEndian b;
  b.U16(0).U16(uint16_t(ids.size()));
  uint32_t at = 4 + 8 * uint32_t(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (offsets.size() <= i) offsets.push_back(at);
    b.U16(ids[i][0]).U16(ids[i][1]).U32(offsets[i]);
    at += uint32_t(subtables[i].size());
  }
  std::vector<uint8_t> bytes = b;
  for (const auto& s : subtables) bytes.insert(bytes.end(), s.begin(), s.end());
  return bytes;
}

std::vector<uint8_t> Format0(uint8_t glyph) {
  BigEndian b;
  b.U16(0).U16(262).U16(0);
  for (int i = 0; i < 256; ++i) b.U8(glyph);
  return b;
}

std::vector<std::string> CmapFindings(const std::vector<uint8_t>& cmap, uint16_t glyphs = 100,
                                      const std::string& levels = "ew") {
  return Findings({{Tag("cmap"), cmap}, {Tag("maxp"), kolmtest::MaxpTable(glyphs)}}, levels, "cmap");
}

TEST(CmapTest, Format4Segments) {
  struct Case {
    std::vector<std::array<uint16_t, 3>> segments;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {{{0x20, 0x7E, uint16_t(-29)}, {0xFFFF, 0xFFFF, 1}}, {}},
      {{{0x20, 0x7E, 40}, {0xFFFF, 0xFFFF, 1}},
       {"    Error: cmap format 4 segment from 32 to 126 produces glyph indices past 100"}},
      {{{0x20, 0x7E, uint16_t(-29)}}, {"    Error: 'cmap':  Format 4 end code missing final 0xFFFF"}},
      {{{0x20, 0x7E, uint16_t(-29)}, {0x70, 0x80, 0}, {0xFFFF, 0xFFFF, 1}},
       {"    Error: 'cmap':  Format 4 segment 1 from 0x0070 to 0x0080 overlaps previous segment",
        "    Error: cmap format 4 segment from 112 to 128 produces glyph indices past 100"}},
      {{{0x20, 0x7E, uint16_t(-29)}, {0xFFFF, 0xFFFF, 0}},
       {"    Error: 'cmap':  Format 4 final segment has <0xFFFF,0xFFFF> range but idDelta != 1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CmapFindings(Cmap({{3, 1}}, {Format4(c.segments)})), c.findings) << c.segments.size();
  }
}

// A subtable two encodings share is checked once, and its findings name it; what each encoding
// asks of the format is said for each.
TEST(CmapTest, SharedSubtableFindingsOnce) {
  const std::vector<uint8_t> format4 = Format4({{0x20, 0x7E, 40}, {0xFFFF, 0xFFFF, 1}});
  EXPECT_EQ(CmapFindings(Cmap({{0, 3}, {3, 1}}, {format4, {}}, {20, 20})),
            std::vector<std::string>{"    Error: 'cmap' subtable at offset 0x00000014 (encoding records 0, 1): cmap "
                                     "format 4 segment from 32 to 126 produces glyph indices past 100"});
  EXPECT_EQ(CmapFindings(Cmap({{3, 1}, {3, 10}}, {Format0(1), {}}, {20, 20})),
            (std::vector<std::string>{"    Error: bad platform (3) and script (1) for cmap format 0",
                                      "    Error: bad platform (3) and script (10) for cmap format 0"}));
}

TEST(CmapTest, RomanFormat4CodesStayBelow256) {
  EXPECT_EQ(CmapFindings(Cmap({{1, 0}}, {Format4({{0x100, 0x120, 0}, {0xFFFF, 0xFFFF, 1}})}), 1000),
            std::vector<std::string>{"    Error: 'cmap':  Format 4 segment start code[0] == 0x0100 is out of range"});
}

TEST(CmapTest, SubtablePlacement) {
  // Two records sharing one subtable pass; a second subtable starting inside the first overlaps.
  EXPECT_EQ(CmapFindings(Cmap({{1, 0}, {1, 0}}, {Format0(1), {}}, {20, 20})), std::vector<std::string>{});
  // The second record reads its header from the first subtable's bytes; only where it lies matters.
  const std::vector<std::string> overlap = CmapFindings(Cmap({{1, 0}, {1, 0}}, {Format0(1), Format0(1)}, {20, 278}));
  ASSERT_FALSE(overlap.empty());
  EXPECT_EQ(overlap.back(), "    Error: cmap subtables overlap");  // and no trailing-data finding after it
  std::vector<uint8_t> trailing = Cmap({{1, 0}}, {Format0(1)});
  trailing.resize(trailing.size() + 4);
  EXPECT_EQ(CmapFindings(trailing), std::vector<std::string>{"    Warning: cmap has unused trailing data 0x00000004"});
  EXPECT_EQ(CmapFindings(Cmap({{1, 0}}, {Format0(1)}, {0x400})),
            std::vector<std::string>{"    Error:  Subtable 0 has bad offset (0x00000400)"});
}

// Formats 13 and 14 have 32-bit lengths (14 at offset 2, without a language); format 2 serves the
// Microsoft two-byte encodings (2 to 6) as well as the Macintosh kanji scripts.
TEST(CmapTest, FormatsOfTodaysFonts) {
  const std::vector<uint8_t> format13 = BigEndian().U16(13).U16(0).U32(28).U32(0).U32(1).U32(0x20).U32(0x7E).U32(3);
  const std::vector<uint8_t> format14 = BigEndian().U16(14).U32(10).U32(0);
  BigEndian format2;
  format2.U16(2).U16(1038).U16(0).Zeros(512);  // every high byte to subheader 0
  format2.U16(0).U16(256).U16(0).U16(2);       // its 256 glyph indices right behind it
  format2.Zeros(512);
  // Formats whose mappings are not checked are noted (a fact about the check, not the font).
  EXPECT_EQ(CmapFindings(Cmap({{3, 10}}, {format13}), 100, "ewn"),
            std::vector<std::string>{"    Notice: Format 13 cmap - Not implement yet!"});
  EXPECT_EQ(CmapFindings(Cmap({{0, 5}}, {format14}), 100, "ewn"),
            std::vector<std::string>{"    Notice: Format 14 cmap - Not implement yet!"});
  EXPECT_EQ(CmapFindings(Cmap({{3, 4}}, {format2})), std::vector<std::string>{});
  EXPECT_EQ(CmapFindings(Cmap({{3, 1}}, {format2})),
            std::vector<std::string>{"    Error: non-kanji mac platform and script on cmap format 2"});
}

TEST(CmapTest, Format0GlyphsAndLanguage) {
  std::vector<uint8_t> format0 = Format0(7);
  format0[5] = 1;  // English + 1: the identifier check gets language 0
  EXPECT_EQ(CmapFindings(Cmap({{1, 0}}, {format0}), 7).size(), 256u);
  format0[5] = 12;  // language 11 in the roman script
  EXPECT_EQ(CmapFindings(Cmap({{1, 0}}, {format0})),
            std::vector<std::string>{
                "    Error: bad language ID (11) for roman script on Macintosh platform (index 0)"});
}

TEST(CmapTest, Format6EntryCountZero) {
  const std::vector<uint8_t> format6 = BigEndian().U16(6).U16(10).U16(0).U16(0x20).U16(0);
  EXPECT_EQ(CmapFindings(Cmap({{1, 0}}, {format6})),
            std::vector<std::string>{"    Error: zero entryCount in cmap format 6 (index 0) "});
}

TEST(CmapTest, Format2GlyphArrays) {
  // Subheader 0 for single bytes (256 zeros), subheader 1 for lead byte 0x81 mapping to glyph 200.
  BigEndian b;
  b.U16(2).U16(1048).U16(0);
  for (int k = 0; k < 256; ++k) b.U16(k == 0x81 ? 8 : 0);
  b.U16(0).U16(256).U16(0).U16(534 - 524);
  b.U16(0x40).U16(1).U16(0).U16(1046 - 532);
  b.Zeros(512).U16(200);
  EXPECT_EQ(CmapFindings(Cmap({{1, 1}}, {b})),
            std::vector<std::string>{"    Error: cmap format 2 subheader 1 produces out of range glyph index 200"});
}

TEST(CmapTest, DejaVuSansSharesItsFormat12Subtable) {
  if (!HaveFont("dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core not installed";
  // The two Unicode encodings share one format 12 subtable: noted once, naming it.
  EXPECT_EQ(FontFindings("dejavu/DejaVuSans.ttf", {"-r", "ewn", "-t", "cmap"}),
            std::vector<std::string>{"    Notice: 'cmap' subtable at offset 0x00000C4A (encoding records 1, 4): Format 12 "
                                     "cmap - Not implement yet!"});
}

// ---- 'name'

struct NameRecord {
  uint16_t platform, script, language, nameID;
  std::string text;
};

std::vector<uint8_t> NameTable(const std::vector<NameRecord>& records, int extraOffset = 0) {
  BigEndian b;
  b.U16(0).U16(uint16_t(records.size())).U16(uint16_t(6 + 12 * records.size() + extraOffset));
  uint16_t offset = 0;
  for (const NameRecord& r : records) {
    b.U16(r.platform).U16(r.script).U16(r.language).U16(r.nameID).U16(uint16_t(r.text.size())).U16(offset);
    offset = uint16_t(offset + r.text.size());
  }
  b.Zeros(size_t(extraOffset));
  for (const NameRecord& r : records) b.Bytes(r.text);
  return b;
}

std::string Utf16(const std::string& ascii) {
  std::string units;
  for (char c : ascii) units += std::string(1, '\0') + c;
  return units;
}

// The five names a font needs, Macintosh Roman, English.
std::vector<NameRecord> NeededNames() {
  return {{1, 0, 0, 1, "Kolm"}, {1, 0, 0, 2, "Regular"}, {1, 0, 0, 3, "Kolm 1"}, {1, 0, 0, 4, "Kolm"},
          {1, 0, 0, 6, "Kolm"}};
}

std::vector<std::string> NameFindings(const std::vector<uint8_t>& name, const std::string& levels = "ew") {
  return Findings({{Tag("name"), name}, {Tag("maxp"), kolmtest::MaxpTable(1)}}, levels, "name");
}

TEST(NameTest, HeaderGap) {
  EXPECT_EQ(NameFindings(NameTable({{1, 0, 0, 1, "K"}, {1, 0, 0, 2, "R"}, {1, 0, 0, 4, "K"}}, 2)),
            (std::vector<std::string>{"    Error: gap between name header and string data: 2 ",
                                      "    Warning: FATAL: no unique name", "    Error: FATAL: no postscript name"}));
}

TEST(NameTest, RecordFindings) {
  struct Case {
    NameRecord record;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {{1, 0, 11, 5, "1.0"}, {"    Error: bad language ID (11) for roman script on Macintosh platform (index 5)"}},
      {{1, 0, 200, 5, "1.0"},
       {"    Error: bad language ID (200) for macintosh platform (index 5)",
        "    Error: bad language ID (200) for roman script on Macintosh platform (index 5)"}},
      {{1, 8, 77, 5, "1.0"}, {}},
      {{3, 0, 0x409, 5, Utf16("1.0")}, {"    Error: bad script ID (0) for microsoft platform"}},
      {{1, 0, 0, 5, " 1.0"}, {"    Warning: name begins with a space (index 5 )"}},
      {{0, 3, 0, 5, "AB"}, {"    Warning: a Unicode name at index 5 might be ASCII and not Unicode",
                            "    Warning: a Unicode name at index 5 might be MacJapanese and not Unicode",
                            "    Warning: a Unicode name at index 5 might be MacKorean and not Unicode",
                            "    Warning: a Unicode name at index 5 might be MacSimpChinese and not Unicode",
                            "    Warning: a Unicode name at index 5 might be MacTradChinese and not Unicode"}},
      {{1, 0, 0, 40000, "x"}, {"    Warning: Not a valid name ID: 40000"}},
      {{1, 0, 0, 19, "x"}, {}},
      {{1, 0, 0, 0, ""}, {"    Error: name index 5 has zero length"}},
      // Line breaks belong in the texts of several lines (copyright, description, licence,
      // sample text) and nowhere else.
      {{3, 1, 0x409, 0, Utf16("(c) Kolm\r\nAll rights")}, {}},
      {{3, 1, 0x409, 13, Utf16("Licence\nterms")}, {}},
      {{1, 0, 0, 10, "one\ntwo"}, {}},
      {{3, 1, 0x409, 4, Utf16("Kolm\nBold")}, {"    Error: Name index (5) bad 2-byte character in name"}},
      {{1, 0, 0, 4, "Kolm\nBold"}, {"    Warning: bad 1-byte character in name (index 5 )"}},
      {{3, 1, 0x409, 0, Utf16("tab\there")}, {"    Error: Name index (5) bad 2-byte character in name"}},
  };
  for (const Case& c : cases) {
    std::vector<NameRecord> records = NeededNames();
    records.push_back(c.record);
    EXPECT_EQ(NameFindings(NameTable(records)), c.findings) << c.record.text;
  }
}

TEST(NameTest, PostScriptNames) {
  std::vector<NameRecord> records = NeededNames();
  records.push_back({3, 1, 0x409, 6, Utf16("Kolm-Regular")});  // its zero high bytes are no fault
  records.push_back({1, 0, 0, 3, "Kolm 2"});
  EXPECT_EQ(NameFindings(NameTable(records)),
            (std::vector<std::string>{"    Warning: multiple unique names: 2", "    Error: multiple postscript names: 2"}));
  // The same name on two platforms is what a font should have.
  records = NeededNames();
  records.push_back({3, 1, 0x409, 6, Utf16("Kolm")});
  EXPECT_EQ(NameFindings(NameTable(records)), std::vector<std::string>{});
  records = NeededNames();
  records.push_back({3, 1, 0x409, 6, Utf16("Kolm Regular")});
  EXPECT_EQ(NameFindings(NameTable(records)),
            (std::vector<std::string>{"    Error: Postscript name (index 5) has non-ASCII character(s)",
                                      "    Error: multiple postscript names: 2"}));
}

TEST(NameTest, ReservedNameIDIsANotice) {
  std::vector<NameRecord> records = NeededNames();
  records.push_back({1, 0, 0, 20, "x"});
  EXPECT_EQ(NameFindings(NameTable(records), "n"),
            std::vector<std::string>{"    Notice: name ID - 20 is a reserved ID"});
}

// DejaVu Sans: line feeds in its copyright and licence texts, the same unique and PostScript
// names on both platforms; nothing to report.
TEST(NameTest, DejaVuSans) {
  if (!HaveFont("dejavu/DejaVuSans.ttf")) GTEST_SKIP() << "fonts-dejavu-core not installed";
  EXPECT_EQ(FontFindings("dejavu/DejaVuSans.ttf", {"-r", "ew", "-t", "name"}), std::vector<std::string>{});
  EXPECT_EQ(FontFindings("dejavu/DejaVuSans.ttf", {"-r", "ew", "-t", "OS/2", "-t", "post"}),
            std::vector<std::string>{});
}

// ---- 'OS/2'

TEST(OS2Test, VersionSizeAndEmbedding) {
  std::vector<uint8_t> os2(86, 0);
  os2[1] = 1;
  os2[9] = 0x08;
  EXPECT_EQ(Findings({{Tag("OS/2"), os2}}, "ewni", "OS/2"),
            std::vector<std::string>{"    Information: OS/2: font's editable embedding flag is set"});
  os2.resize(96);
  os2[1] = 3;
  os2[9] = 0x01;
  EXPECT_EQ(Findings({{Tag("OS/2"), os2}}, "ew", "OS/2"),
            std::vector<std::string>{"    Error: OS/2: bad embedding flags (0x0001)"});
}

// Each version against the size of its fields: cut short is an Error, longer a Warning.
TEST(OS2Test, VersionSizes) {
  struct Case {
    uint8_t version;
    size_t size;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {0, 78, {}},
      {0, 68, {}},  // the first layout, without the typographic metrics
      {0, 72, {"    Warning: OS/2: bad size (72) for version 0 table"}},
      {0, 60, {"    Error: OS/2: bad size (60) for version 0 table"}},
      {1, 86, {}},
      {2, 98, {"    Warning: OS/2: bad size (98) for version 2 table"}},
      {3, 96, {}},
      {4, 96, {}},
      {5, 100, {}},
      {3, 86, {"    Error: OS/2: bad size (86) for version 3 table"}},
      {4, 78, {"    Error: OS/2: bad size (78) for version 4 table"}},
      {4, 68, {"    Error: OS/2: bad size (68) for version 4 table"}},
      {5, 96, {"    Error: OS/2: bad size (96) for version 5 table"}},
      {6, 100, {"    Error: OS/2: incorrect version number"}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> os2(c.size, 0);
    os2[1] = c.version;
    EXPECT_EQ(Findings({{Tag("OS/2"), os2}}, "ew", "OS/2"), c.findings) << int(c.version) << " " << c.size;
  }
}

// ---- 'post'

std::vector<uint8_t> PostHeader(uint32_t version, uint32_t fixedPitch = 0) {
  return BigEndian().U32(version).U32(0).U16(0).U16(0).U32(fixedPitch).Zeros(16);
}

std::vector<std::string> PostFindings(const std::vector<uint8_t>& post, uint16_t glyphs, const std::string& levels = "ew") {
  // Proportional metrics, so that the fixed-pitch flag 0 is right; a side bearing for each glyph
  // after the two long metrics.
  const std::vector<uint8_t> hhea = BigEndian().U32(0x00010000).Zeros(30).U16(2);
  BigEndian hmtx;
  hmtx.U16(500).U16(0).U16(600).U16(0).Zeros(glyphs > 2 ? 2 * size_t(glyphs - 2) : 0);
  return Findings({{Tag("hhea"), hhea}, {Tag("hmtx"), hmtx}, {Tag("maxp"), kolmtest::MaxpTable(glyphs)},
                   {Tag("post"), post}},
                  levels, "post");
}

TEST(PostTest, Format25IsDeprecated) {
  BigEndian post;
  post.Bytes(std::string(reinterpret_cast<const char*>(PostHeader(0x00028000).data()), 32)).U16(2).U8(0).U8(0);
  EXPECT_EQ(PostFindings(post, 2),
            std::vector<std::string>{
                "    Error: Format 2.5 is deprecated. Please convert to different 'post' table format."});
}

TEST(PostTest, Format2Names) {
  const std::vector<uint8_t> header = PostHeader(0x00020000);
  const std::string head(header.begin(), header.end());
  // Glyph 0 named "a", glyph 1 ".null" (standard index 1).
  EXPECT_EQ(PostFindings(BigEndian().Bytes(head).U16(2).U16(258).U16(1).U8(1).Bytes("a"), 2),
            std::vector<std::string>{"    Error: Glyph 0 has bad name, \"a\" instead of \".notdef\""});
  // New indices 258, 259, 261 and three strings: index 261 names a fourth, which a reader does not
  // find; glyph 1 not named .null is only a Notice.
  EXPECT_EQ(PostFindings(BigEndian().Bytes(head).U16(4).U16(0).U16(258).U16(259).U16(261).U8(1).Bytes("b").U8(1)
                             .Bytes("c").U8(1).Bytes("d"),
                         4, "ewn"),
            (std::vector<std::string>{"    Notice: Glyph 1 has bad name, \"b\" instead of \".null\"",
                                      "    Error: 'post': glyphNameIndex of glyph # 3 is 261, past the last name "
                                      "string (the table holds 3, so at most 260)"}));
  // Strings no glyph names, and indices out of order, are allowed: index 259 alone with string 258
  // unused, and 260 before 259.
  EXPECT_EQ(PostFindings(BigEndian().Bytes(head).U16(2).U16(0).U16(259).U8(1).Bytes("a").U8(1).Bytes("b"), 2),
            std::vector<std::string>{});
  EXPECT_EQ(PostFindings(BigEndian().Bytes(head).U16(3).U16(0).U16(260).U16(259).U8(1).Bytes("a").U8(1).Bytes("b")
                             .U8(1).Bytes("c"),
                         3),
            std::vector<std::string>{});
  // A name length that runs off the table.
  EXPECT_EQ(PostFindings(BigEndian().Bytes(head).U16(2).U16(0).U16(258).U8(9).Bytes("x"), 2),
            (std::vector<std::string>{"    Error:  ran off the end of the names; bad name length suspected"}));
}

TEST(PostTest, RepeatsAreReportedAgainstEveryEarlierGlyph) {
  const std::vector<uint8_t> header = PostHeader(0x00020000);
  const std::string head(header.begin(), header.end());
  // Glyphs 2, 3 and 4 share index 258.
  EXPECT_EQ(PostFindings(BigEndian().Bytes(head).U16(5).U16(0).U16(1).U16(258).U16(258).U16(258).U8(1).Bytes("b"), 5),
            (std::vector<std::string>{
                "    Error:  name index isn't unique for glyph # 3 (=258 matches that of glyph # 2)",
                "    Error:  name index isn't unique for glyph # 4 (=258 matches that of glyph # 2)",
                "    Error:  name index isn't unique for glyph # 4 (=258 matches that of glyph # 3)"}));
  // Glyphs 2, 3 and 4 named by three strings that are the same.
  EXPECT_EQ(PostFindings(BigEndian().Bytes(head).U16(5).U16(0).U16(1).U16(258).U16(259).U16(260).U8(1).Bytes("b")
                             .U8(1).Bytes("b").U8(1).Bytes("b"),
                         5),
            (std::vector<std::string>{"    Error:  name not unique: \"b\"", "    Error:  name not unique: \"b\"",
                                      "    Error:  name not unique: \"b\""}));
  // Format 2.5: the three glyphs' offsets (+1, 0, -1) all lead to glyph 1.
  const std::vector<uint8_t> header25 = PostHeader(0x00028000);
  EXPECT_EQ(PostFindings(BigEndian().Bytes(std::string(header25.begin(), header25.end())).U16(3).U8(1).U8(0).U8(0xFF),
                         3),
            (std::vector<std::string>{
                "    Error: 'post': duplicate glyph index mapping found",
                "    Error: 'post': duplicate glyph index mapping found",
                "    Error: 'post': duplicate glyph index mapping found",
                "    Error: Format 2.5 is deprecated. Please convert to different 'post' table format."}));
}

TEST(PostTest, FixedPitchIsTheWhole32BitField) {
  // Two glyphs of advance 500 and a zero-width one: monospaced.
  const std::vector<uint8_t> hhea = BigEndian().U32(0x00010000).Zeros(30).U16(3);
  const std::vector<uint8_t> hmtx = BigEndian().U16(500).U16(0).U16(0).U16(0).U16(500).U16(0);
  auto findings = [&](uint32_t fixedPitch) {
    return Findings({{Tag("hhea"), hhea}, {Tag("hmtx"), hmtx}, {Tag("maxp"), kolmtest::MaxpTable(3)},
                     {Tag("post"), PostHeader(0x00010000, fixedPitch)}},
                    "ew", "post");
  };
  EXPECT_EQ(findings(1), std::vector<std::string>{});
  EXPECT_EQ(findings(0), std::vector<std::string>{"    Warning: font is monospaced and table believes it isn't"});
}

TEST(PostTest, MonospacedFonts) {
  const char* const quiet[] = {"dejavu/DejaVuSansMono.ttf", "liberation2/LiberationMono-Regular.ttf"};
  for (const char* font : quiet) {
    if (HaveFont(font)) { EXPECT_EQ(FontFindings(font, {"-r", "w", "-t", "post"}), std::vector<std::string>{}) << font; }
  }
  if (HaveFont("freefont/FreeMono.ttf")) {
    EXPECT_EQ(FontFindings("freefont/FreeMono.ttf", {"-r", "w", "-t", "post"}),
              std::vector<std::string>{"    Warning: font is monospaced and table believes it isn't"});
  }
}

}  // namespace
