// A sound font made in code, and a table of copies of it that each carry one fault a reader
// cannot live with: each copy must give an Error that names its fault, and the run must end.
// Where the OpenType sanitizer is installed, it accepts the sound font and refuses the copies
// whose fault it looks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GlyfTestFonts.h"
#include "KolmCheckRun.h"
#include "KolmReader.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using checktest::RunCheck;
using glyftest::BigEndian;
using glyftest::Bytes;
using glyftest::Point;
using glyftest::SimpleGlyph;
using kolmtest::SfntTable;
using kolmtest::Tag;

// The glyphs of the sound font: one box for every outline, so that the header extremes are plain.
constexpr int16_t kXMin = 10, kYMin = 100, kXMax = 300, kYMax = 300;
constexpr uint16_t kAdvance = 500;

void SetU16(Bytes& bytes, size_t at, uint16_t value) {
  bytes[at] = uint8_t(value >> 8);
  bytes[at + 1] = uint8_t(value);
}

void SetBox(Bytes& glyph) {
  const Bytes box = BigEndian().U16(kXMin).U16(kYMin).U16(kXMax).U16(kYMax);
  std::copy(box.begin(), box.end(), glyph.begin() + 2);
}

Bytes Triangle() {
  Bytes glyph = SimpleGlyph({2}, {{kXMin, kYMin, true}, {kXMax, kYMin, true}, {155, kYMax, true}});
  SetBox(glyph);
  return glyph;
}

// A composite of glyph 2 placed at (0, 0), with the component flags given besides args-are-xy.
Bytes Composite(uint16_t flags, uint16_t glyph = 2) {
  Bytes composite = BigEndian().U16(0xFFFF).Zeros(8).U16(uint16_t(0x0002 | flags)).U16(glyph).U8(0).U8(0);
  SetBox(composite);
  return composite;
}

// The tables of a four-glyph font (a triangle, an empty glyph, a triangle and a composite of it)
// that kolmcheck -r e passes and the sanitizer accepts. Every table can be replaced before the
// font is built.
struct FontTables {
  std::vector<Bytes> glyphs{Triangle(), {}, Triangle(), Composite(0)};
  Bytes head = [] {
    Bytes head = kolmtest::HeadTable(1000);
    const Bytes box = BigEndian().U16(kXMin).U16(kYMin).U16(kXMax).U16(kYMax);
    std::copy(box.begin(), box.end(), head.begin() + 36);
    return head;
  }();
  Bytes hhea = BigEndian().U32(0x00010000).U16(800).U16(uint16_t(-200)).U16(0).U16(kAdvance).U16(kXMin)
                   .U16(kAdvance - kXMax).U16(kXMax).U16(1).U16(0).Zeros(12).U16(4);
  Bytes hmtx = BigEndian().U16(kAdvance).U16(kXMin).U16(0).U16(0).U16(kAdvance).U16(kXMin).U16(kAdvance).U16(kXMin);
  Bytes os2 = [] {
    Bytes os2(96, 0);
    os2[1] = 4;
    return os2;
  }();
  std::vector<kolmtest::NameRecord> names{{1, 0, 0, 1, "Kolm"},          {1, 0, 0, 2, "Regular"},
                                          {1, 0, 0, 3, "Kolm 1"},        {1, 0, 0, 4, "Kolm"},
                                          {1, 0, 0, 6, "Kolm"},          {3, 1, 0x409, 1, kolmtest::UTF16("Kolm")},
                                          {3, 1, 0x409, 2, kolmtest::UTF16("Regular")},
                                          {3, 1, 0x409, 3, kolmtest::UTF16("Kolm 1")},
                                          {3, 1, 0x409, 4, kolmtest::UTF16("Kolm")},
                                          {3, 1, 0x409, 6, kolmtest::UTF16("Kolm")}};
  // Format 3: no glyph names, so that a glyph count of 'maxp' is checked by 'loca' alone. Every
  // glyph with an advance has the same: fixed pitch.
  Bytes post = BigEndian().U32(0x00030000).U32(0).U16(uint16_t(-100)).U16(50).U32(1).Zeros(16);
  // One format 4 subtable of the final segment only.
  Bytes cmap = BigEndian().U16(0).U16(1).U16(3).U16(1).U32(12).U16(4).U16(24).U16(0).U16(2).U16(2).U16(0).U16(0)
                   .U16(0xFFFF).U16(0).U16(0xFFFF).U16(1).U16(0);
  uint16_t numGlyphs = 4;
  uint16_t maxContours = 1;
  // Changes the bytes of the glyph table, the 'loca' offsets or the whole font at the end.
  std::function<void(Bytes& glyf, BigEndian& loca)> glyphData;
  std::function<void(Bytes& font)> finish;
  std::vector<SfntTable> extra;  // tables the sound font lacks, or replacements of its own

  Bytes Build() const {
    Bytes glyf;
    BigEndian loca;
    for (const Bytes& glyph : glyphs) {
      loca.U16(uint16_t(glyf.size() / 2));
      glyf.insert(glyf.end(), glyph.begin(), glyph.end());
      if (glyf.size() % 2) glyf.push_back(0);
    }
    loca.U16(uint16_t(glyf.size() / 2));
    if (glyphData) glyphData(glyf, loca);
    Bytes maxp = kolmtest::MaxpTable(numGlyphs);
    SetU16(maxp, 6, 3);   // maxPoints
    SetU16(maxp, 8, maxContours);
    SetU16(maxp, 14, 2);  // maxZones
    std::vector<SfntTable> tables{{Tag("OS/2"), os2},
                                  {Tag("cmap"), cmap},
                                  {Tag("glyf"), glyf},
                                  {Tag("head"), head},
                                  {Tag("hhea"), hhea},
                                  {Tag("hmtx"), hmtx},
                                  {Tag("loca"), loca},
                                  {Tag("maxp"), maxp},
                                  {Tag("name"), kolmtest::NameTable(names)},
                                  {Tag("post"), post}};
    for (const SfntTable& table : extra) {
      auto same = std::find_if(tables.begin(), tables.end(), [&](const SfntTable& t) { return t.tag == table.tag; });
      if (same != tables.end()) *same = table;
      else tables.push_back(table);
    }
    Bytes font = kolmtest::BuildSfnt(tables);
    if (finish) finish(font);
    return font;
  }
};

// The lines of kolmcheck's report on the font at the levels given, of every test or of the one
// named.
std::vector<std::string> Report(const kolmtest::ScratchDir& folder, const Bytes& font, const char* levels,
                                const char* test = nullptr) {
  const std::string path = folder.File("font.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, font));
  std::vector<std::string> lines;
  const std::string text = test != nullptr ? RunCheck({"-r", levels, "-t", test, path}) : RunCheck({"-r", levels, path});
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    if (text.compare(at, 4, "    ") == 0) lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

// 1 when the sanitizer accepts the font, 0 when it refuses it, -1 when it is not installed.
int SanitizerAccepts(const kolmtest::ScratchDir& folder, const Bytes& font) {
  if (std::system("command -v ots-sanitize >/dev/null 2>&1") != 0) return -1;
  const std::string path = folder.File("sanitized.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, font));
  return std::system(("ots-sanitize '" + path + "' >/dev/null 2>&1").c_str()) == 0 ? 1 : 0;
}

TEST(DamagedFontTable, SoundFontHasNoFindings) {
  kolmtest::ScratchDir folder;
  const Bytes font = FontTables().Build();
  EXPECT_EQ(Report(folder, font, "ew"), std::vector<std::string>{});
  EXPECT_NE(SanitizerAccepts(folder, font), 0);
}

struct Damage {
  const char* fault;
  std::function<void(FontTables&)> apply;
  std::string error;        // a part of the Error line that names the fault
  bool sanitizerRefuses;    // the sanitizer checks for this fault too
};

TEST(DamagedFontTable, EachFaultIsAnErrorThatNamesIt) {
  auto os2Cut = [](uint8_t version, size_t size) {
    return [version, size](FontTables& t) {
      t.os2.assign(size, 0);
      t.os2[1] = version;
    };
  };
  const Damage damages[] = {
      {"contour end points that do not increase",
       [](FontTables& t) {
         t.glyphs[2] = SimpleGlyph({3, 1}, {{10, 100, true}, {300, 100, true}, {155, 300, true}, {155, 200, true}});
         SetBox(t.glyphs[2]);
       },
       "Error: contour end points do not increase in glyph 2", true},
      {"'maxp' counts more glyphs than 'loca' has entries", [](FontTables& t) { t.numGlyphs = 6; },
       "Error: 'loca' table too short for the glyph count: 5 entries, 7 needed (maxp numGlyphs 6)", true},
      {"the last 'loca' entry past the end of 'glyf'",
       [](FontTables& t) {
         t.glyphData = [](Bytes& glyf, BigEndian& loca) {
           Bytes offsets = loca;
           SetU16(offsets, offsets.size() - 2, uint16_t(glyf.size() / 2 + 8));
           loca = BigEndian();
           for (uint8_t b : offsets) loca.U8(b);
         };
       },
       "Error: 'loca' table points beyond glyph table (glyph 4 ", true},
      // The sanitizer reads these two as the older versions whose size they have.
      {"'OS/2' version 3 cut to 86 bytes", os2Cut(3, 86), "Error: OS/2: bad size (86) for version 3 table", false},
      {"'OS/2' version 3 cut to 78 bytes", os2Cut(3, 78), "Error: OS/2: bad size (78) for version 3 table", false},
      {"'OS/2' version 4 cut to 68 bytes", os2Cut(4, 68), "Error: OS/2: bad size (68) for version 4 table", true},
      {"'OS/2' version 5 at 96 bytes", os2Cut(5, 96), "Error: OS/2: bad size (96) for version 5 table", true},
      {"'OS/2' version 6", os2Cut(6, 100), "Error: OS/2: incorrect version number", false},
      {"'head' magic number wrong", [](FontTables& t) { t.head[12] = 0; }, "Error: bad magicNumber: f3cf5", true},
      {"'hmtx' shorter than numberOfHMetrics needs", [](FontTables& t) { t.hmtx.resize(12); },
       "Error: 'hmtx' table is too short: 12 bytes, 16 needed for 4 long metrics and 0 side bearings", true},
      {"a reserved component flag", [](FontTables& t) { t.glyphs[3] = Composite(0x2000); },
       "Error: undefined component flags set in glyph (3) ", false},
      {"scaled and unscaled component offsets at once", [](FontTables& t) { t.glyphs[3] = Composite(0x1800); },
       "Error: both scaled and unscaled component offset flags set in glyph (3)", false},
      // The unscaled-offset flag is sound and must not hide the reference.
      {"a component naming a glyph past the font", [](FontTables& t) { t.glyphs[3] = Composite(0x1000, 9); },
       "Error: component glyph reference out of range in glyph (3)", true},
      {"two different PostScript names", [](FontTables& t) { t.names.back().bytes = kolmtest::UTF16("Kolm-Regular"); },
       "Error: multiple postscript names: 2", false},
      {"a line feed in a family name", [](FontTables& t) { t.names[5].bytes = kolmtest::UTF16("Ko\nlm"); },
       "Error: Name index (5) bad 2-byte character in name", false},
      {"an odd 'glyf' length with short 'loca' offsets",
       [](FontTables& t) { t.glyphData = [](Bytes& glyf, BigEndian&) { glyf.push_back(0); }; },
       "Error: 'glyf' table has an odd number of bytes (", false},
      {"a composite glyph that uses itself", [](FontTables& t) { t.glyphs[3] = Composite(0, 3); },
       "Error: composite glyph 3 uses itself as a component", true},
      {"composite glyphs that use each other",
       [](FontTables& t) {
         t.glyphs[1] = Composite(0, 3);
         t.glyphs[3] = Composite(0, 1);
       },
       "Error: composite glyphs use themselves through their components: 1 -> 3 -> 1", true},
      // The record's length is unknown: the flags are the fault named, not the bytes after them.
      {"two component scale flags", [](FontTables& t) { t.glyphs[3] = Composite(0x0048); },
       "Error: multiple component scaling flags set in glyph (3)", true},
      {"'maxp' version 1.0 of 10 bytes",
       [](FontTables& t) {
         Bytes maxp = kolmtest::MaxpTable(4);
         maxp.resize(10);
         t.extra.push_back({Tag("maxp"), maxp});
       },
       "Error: 'maxp' version 1.0 is too short: 10 bytes, 32 needed", true},
      // The sanitizer does not look into the AAT tables.
      {"'prop' format 8 lookup giving a glyph directionality class 31",
       [](FontTables& t) {
         t.extra.push_back({Tag("prop"), BigEndian().U32(0x00020000).U16(1).U16(0).U16(8).U16(1).U16(2).U16(0).U16(31)});
       },
       "Error: prop: illegal directionality class found 31; glyph 2; entry 1", false},
      {"'prop' format 8 lookup whose firstGlyph is past the font",
       [](FontTables& t) { t.extra.push_back({Tag("prop"), BigEndian().U32(0x00020000).U16(1).U16(0).U16(8).U16(9).U16(1).U16(0)}); },
       "Error: prop: value for firstGlyph, 9, in the format 8 lookup is out of range (the font has 4 glyphs)", false},
      {"'prop' format 6 lookup giving a glyph directionality class 31",
       [](FontTables& t) {
         t.extra.push_back({Tag("prop"), BigEndian().U32(0x00020000).U16(1).U16(0).U16(6).U16(4).U16(1).U16(4).U16(0).U16(0)
                                             .U16(2).U16(31).U16(0xFFFF).U16(0)});
       },
       "Error: prop: illegal directionality class found 31; glyph 2; entry 0", false},
      {"'kern' nTables 6 with one subtable",
       [](FontTables& t) {
         t.extra.push_back({Tag("kern"), BigEndian().U32(0x00010000).U32(6).U32(8 + 8 + 6).U16(0).U16(0)
                                             .U16(1).U16(6).U16(0).U16(0).U16(0).U16(2).U16(uint16_t(-50))});
       },
       "Error: 'kern' nTables is 6, but the table (30 bytes) ends after 1 subtables", false},
      {"'kern' version 0 nTables 3 with one subtable",
       [](FontTables& t) {
         t.extra.push_back({Tag("kern"), BigEndian().U16(0).U16(3).U16(0).U16(6 + 8 + 6).U16(0x0001)
                                             .U16(1).U16(6).U16(0).U16(0).U16(0).U16(2).U16(uint16_t(-50))});
       },
       "Error: 'kern' nTables is 3, but the table (24 bytes) ends after 1 subtables", false},
      {"'mort' chainLength past the table",
       [](FontTables& t) { t.extra.push_back({Tag("mort"), BigEndian().U32(0x00010000).U32(1).U32(1).U32(72).U16(0).U16(0)}); },
       "Error: Morph chain 0: chainLength 72 runs past the table: the chain starts at offset 8, the table ends 12 bytes after it",
       false},
  };
  kolmtest::ScratchDir folder;
  for (const Damage& damage : damages) {
    FontTables tables;
    damage.apply(tables);
    const Bytes font = tables.Build();
    bool named = false;
    for (const std::string& line : Report(folder, font, "e")) {
      named = named || line.find(damage.error) != std::string::npos;
    }
    EXPECT_TRUE(named) << damage.fault << ": no Error line holds \"" << damage.error << "\"";
    if (damage.sanitizerRefuses) {
      EXPECT_NE(SanitizerAccepts(folder, font), 1) << damage.fault;
    }
  }
}

// A table cut short of the fields its test reads gets one Error that says so, in place of the
// findings that zeros read from past its end gave; a test that reads the table for its own needs
// finds it as good as missing. The tables the sound font has are cut from its own; the others
// are sound headers (the bytes past the cut do not matter). Where the sanitizer checks the table,
// it refuses the cut too.
struct Cut {
  const char* test;  // the test run, named by its table's tag
  uint32_t tag;      // the table cut
  size_t length;
  std::vector<std::string> errors;  // every Error line of the test
  bool sanitizerRefuses;
};

TEST(DamagedFontTable, TableCutShortIsOneTooShortError) {
  const std::vector<SfntTable> headers{
      {Tag("bsln"), BigEndian().U32(0x00010000).U16(0).U16(0).Zeros(64)},
      {Tag("cvar"), BigEndian().U32(0x00010000).U16(0).U16(8)},
      {Tag("feat"), BigEndian().U32(0x00010000).U16(1).U16(0).U32(0)},
      {Tag("fdsc"), BigEndian().U32(0x00010000).U32(0)},
      {Tag("fvar"), BigEndian().U32(0x00010000).U16(16).U16(2).U16(0).U16(20).U16(0).U16(4)},
      {Tag("just"), BigEndian().U32(0x00010000).U16(0).U16(0).U16(0)},
      {Tag("kern"), BigEndian().U32(0x00010000).U32(0)},
      {Tag("lcar"), BigEndian().U32(0x00010000).U16(0).U16(0)},
      {Tag("opbd"), BigEndian().U32(0x00010000).U16(0).U16(0)},
      {Tag("prop"), BigEndian().U32(0x00020000).U16(0).U16(0)},
      {Tag("trak"), BigEndian().U32(0x00010000).U16(0).U16(0).U16(0).U16(0)},
      {Tag("vhea"), BigEndian().U32(0x00011000).U16(500).U16(uint16_t(-500)).Zeros(26).U16(4)},
      {Tag("Zapf"), BigEndian().U32(0x00010000).U32(8)},
  };
  auto tooShort = [](const char* tag, size_t size, size_t needed) {
    return "    Error: '" + std::string(tag) + "' table is too short: " + std::to_string(size) + " bytes, " +
           std::to_string(needed) + " needed";
  };
  const Cut cuts[] = {
      {"hhea", Tag("hhea"), 20, {tooShort("hhea", 20, 36)}, true},
      {"hhea", Tag("hhea"), 35, {tooShort("hhea", 35, 36)}, true},
      // A header too short for a field other tests read is a fault of the font's facts: the test
      // that needs the field says it, once.
      {"hmtx", Tag("hhea"), 35, {tooShort("hhea", 35, 36)}, true},
      {"head", Tag("head"), 40, {tooShort("head", 40, 54)}, true},
      {"glyf", Tag("head"), 40, {tooShort("head", 40, 54)}, true},
      {"post", Tag("post"), 20, {tooShort("post", 20, 32)}, true},
      {"cmap", Tag("cmap"), 2, {tooShort("cmap", 2, 4)}, true},
      {"cmap", Tag("cmap"), 10, {tooShort("cmap", 10, 12)}, true},
      {"name", Tag("name"), 4, {tooShort("name", 4, 6)}, true},
      {"bsln", Tag("bsln"), 6, {tooShort("bsln", 6, 8)}, false},
      {"cvar", Tag("cvar"), 4, {tooShort("cvar", 4, 8)}, false},
      {"fdsc", Tag("fdsc"), 6, {tooShort("fdsc", 6, 8)}, false},
      {"feat", Tag("feat"), 8, {tooShort("feat", 8, 12)}, false},
      {"fvar", Tag("fvar"), 12, {tooShort("fvar", 12, 16)}, false},
      {"just", Tag("just"), 8, {tooShort("just", 8, 10)}, false},
      {"kern", Tag("kern"), 6, {tooShort("kern", 6, 8)}, false},
      {"lcar", Tag("lcar"), 4, {tooShort("lcar", 4, 6)}, false},
      {"opbd", Tag("opbd"), 5, {tooShort("opbd", 5, 6)}, false},
      {"prop", Tag("prop"), 7, {tooShort("prop", 7, 8)}, false},
      {"trak", Tag("trak"), 10, {tooShort("trak", 10, 12)}, false},
      {"vhea", Tag("vhea"), 34, {tooShort("vhea", 34, 36)}, false},
      {"vmtx", Tag("vhea"), 20, {"    Error:  vhea table is needed for the vmtx test"}, false},
      {"Zapf", Tag("Zapf"), 6, {tooShort("Zapf", 6, 8)}, false},
  };
  kolmtest::ScratchDir folder;
  for (const Cut& cut : cuts) {
    FontTables tables;
    const std::vector<SfntTable> own{{Tag("hhea"), tables.hhea},
                                     {Tag("head"), tables.head},
                                     {Tag("post"), tables.post},
                                     {Tag("cmap"), tables.cmap},
                                     {Tag("name"), kolmtest::NameTable(tables.names)}};
    for (const auto* list : {&own, &headers}) {
      for (const SfntTable& table : *list) {
        if (table.tag == cut.tag) tables.extra.push_back(table);
      }
    }
    ASSERT_EQ(tables.extra.size(), 1u) << cut.test;
    Bytes& bytes = tables.extra.front().bytes;
    ASSERT_LT(cut.length, bytes.size()) << cut.test;
    bytes.resize(cut.length);
    if (cut.test == std::string("vmtx")) tables.extra.push_back({Tag("vmtx"), BigEndian().U16(1000).U16(0)});
    const Bytes font = tables.Build();
    EXPECT_EQ(Report(folder, font, "e", cut.test), cut.errors) << cut.test << " with its table cut to " << cut.length;
    if (cut.sanitizerRefuses) {
      EXPECT_NE(SanitizerAccepts(folder, font), 1) << cut.test << " cut to " << cut.length;
    }
  }
}

// The font's glyphs made up to count with empty ones, each with its side bearing.
void AddEmptyGlyphs(FontTables& t, uint16_t count) {
  while (t.glyphs.size() < count) {
    t.glyphs.push_back({});
    t.hmtx.push_back(0);
    t.hmtx.push_back(0);
  }
  t.numGlyphs = count;
}

// One fault, one finding: a fault that other checks read through is reported once, as an Error,
// and every check that needs what it damaged says in a Notice what it did not check. Each report
// holds exactly the Errors and Warnings given, and every Notice given among its Notices; where
// the sanitizer looks for the fault, it refuses the font.
struct OneFault {
  const char* fault;
  std::function<void(FontTables&)> apply;
  std::vector<std::string> findings;  // every Error and Warning line
  std::vector<std::string> notices;   // Notice lines that must be among the report's
  bool sanitizerRefuses;
};

TEST(DamagedFontTable, OneFaultIsOneFinding) {
  const std::string badFormat = "'head' indexToLocFormat is 2, so the 'loca' offsets cannot be read";
  // Two contours whose first and last points coincide, on and off the curve.
  const Bytes twoContours = [] {
    Bytes glyph = SimpleGlyph({3, 7}, {{kXMin, kYMin, true}, {kXMax, kYMin, true}, {155, kYMax, true}, {kXMin, kYMin, false},
                                       {20, 110, true}, {290, 110, true}, {150, 290, true}, {20, 110, false}});
    SetBox(glyph);
    return glyph;
  }();
  const Bytes name = kolmtest::NameTable(FontTables().names);
  const OneFault faults[] = {
      {"'head' indexToLocFormat 2", [](FontTables& t) { SetU16(t.head, 50, 2); },
       {"    Error: 'head': bad indexToLocFormat: 2 (0 for short or 1 for long 'loca' offsets expected)"},
       {"    Notice: 'glyf' glyphs not checked: " + badFormat, "    Notice: 'head' font box against the glyph boxes not checked: " + badFormat,
        "    Notice: 'hhea' metric extremes not checked: " + badFormat, "    Notice: 'loca' entries not checked: " + badFormat},
       true},
      {"'hhea' numberOfHMetrics above the glyph count", [](FontTables& t) { SetU16(t.hhea, 34, 5); },
       {"    Error:   numberLongMetrics (5) is greater than number of glyphs in the font (4)"},
       {"    Notice: 'hmtx' metrics not checked: 'hhea' numberOfHMetrics (5) is greater than the glyph count (4)"}, true},
      {"'hhea' numberOfHMetrics 0", [](FontTables& t) { SetU16(t.hhea, 34, 0); },
       {"    Error: 'hhea': numberOfHMetrics is 0: the 4 glyphs have no advance width (1 to 4 expected)"},
       {"    Notice: 'post' isFixedPitch against the advances not checked: 'hhea' numberOfHMetrics is 0"}, true},
      {"'hhea' cut to 35 bytes", [](FontTables& t) { t.hhea.resize(35); },
       {"    Error: 'hhea' table is too short: 35 bytes, 36 needed"},
       {"    Notice: 'hmtx' metrics not checked: 'hhea' is too short for numberOfHMetrics"}, true},
      {"'head' cut to 40 bytes", [](FontTables& t) { t.head.resize(40); },
       {"    Error: 'head' table is too short: 40 bytes, 54 needed"},
       {"    Notice: 'glyf' glyphs not checked: 'head' is too short for indexToLocFormat"}, true},
      {"'maxp' numGlyphs 0", [](FontTables& t) { t.numGlyphs = 0; },
       {"    Error: 'maxp': numGlyphs is 0: a font has at least its glyph 0 (.notdef)"},
       {"    Notice: 'cmap' glyph indices not checked: 'maxp' numGlyphs is 0"}, true},
      {"'name' stringOffset 12 too small",
       [name](FontTables& t) {
         Bytes bytes = name;
         SetU16(bytes, 4, uint16_t(kolm::LoadU16(bytes.data() + 4) - 12));
         t.extra.push_back({Tag("name"), bytes});
       },
       {"    Error: name string offset is too small: name string offset - 114, table size - " + std::to_string(name.size()) + " "},
       {"    Notice: 'name' strings not checked: the string storage begins inside the name records"}, false},
      // Twenty records counted where ten are: the last ten are read from the strings.
      {"'name' count 20 for 10 records",
       [name](FontTables& t) {
         Bytes bytes = name;
         SetU16(bytes, 2, 20);
         t.extra.push_back({Tag("name"), bytes});
       },
       {"    Error: name string offset is too small: name string offset - 126, table size - " + std::to_string(name.size()) + " "},
       {"    Notice: 'name' strings not checked: the string storage begins inside the name records"}, false},
      // A tuple of shared tuple 0 with private cvt numbers: its header's size depends on the axes.
      {"'cvar' without 'fvar'",
       [](FontTables& t) {
         t.extra.push_back({Tag("cvt "), BigEndian().U16(0).U16(0)});
         t.extra.push_back({Tag("cvar"), BigEndian().U32(0x00010000).U16(1).U16(12).U16(4).U16(0x2000).U8(1).U8(0).U8(0).U8(5)});
       },
       {"    Warning: 'cvar' needs an fvar"}, {"    Notice: 'cvar' tuples not checked: the font has no 'fvar' to give their axes"},
       false},
      {"two contours of one glyph with coinciding ends on and off the curve",
       [twoContours](FontTables& t) {
         t.glyphs[2] = twoContours;
         t.maxContours = 2;
       },
       {"    Warning: contour 0 of glyph 2 has overlapping start and end points with different onCurveness",
        "    Warning: contour 1 of glyph 2 has overlapping start and end points with different onCurveness"},
       {}, false},
      // The 'opbd' of the issue: a format 4 lookup of 16 segments whose nUnits (17) counts the end
      // segment, whose value (250) no reader reads; every segment's array holds the offset (122)
      // of the one record.
      {"'opbd' end segment counted in nUnits, with a value",
       [](FontTables& t) {
         AddEmptyGlyphs(t, 17);
         BigEndian opbd;
         opbd.U32(0x00010000).U16(0);
         opbd.U16(4).U16(6).U16(17).U16(0x60).U16(4).U16(6);
         for (uint16_t g = 0; g < 16; ++g) opbd.U16(g).U16(g).U16(114);
         opbd.U16(0xFFFF).U16(0xFFFF).U16(250);
         opbd.U16(122).U16(10).U16(0).U16(uint16_t(-10)).U16(0);
         t.extra.push_back({Tag("opbd"), opbd});
       },
       {}, {"    Notice: opbd: value in the lookup's 0xFFFF end unit, which no reader reads 0x000000FA"}, false},
  };
  kolmtest::ScratchDir folder;
  for (const OneFault& fault : faults) {
    FontTables tables;
    fault.apply(tables);
    const Bytes font = tables.Build();
    std::vector<std::string> findings, notices;
    for (const std::string& line : Report(folder, font, "ewn")) {
      (line.rfind("    Notice: ", 0) == 0 ? notices : findings).push_back(line);
    }
    EXPECT_EQ(findings, fault.findings) << fault.fault;
    for (const std::string& notice : fault.notices) {
      EXPECT_NE(std::find(notices.begin(), notices.end(), notice), notices.end()) << fault.fault << ": " << notice;
    }
    if (fault.sanitizerRefuses) EXPECT_NE(SanitizerAccepts(folder, font), 1) << fault.fault;
  }
}

// A 'gvar' glyph whose tuple count is one too high reads its serialized data as a third tuple
// header: an Error that names the count. fontTools cannot decode the glyph either.
TEST(DamagedFontTable, GvarTupleCountAgainstTheHeaders) {
  const Bytes sound = kolmtest::ReadFile(kolmtest::DataPath("fonts/TestGVARTwo.ttf"));
  Bytes damaged = sound;
  kolm::ByteView view(damaged.data(), damaged.size());
  uint16_t tables = 0;
  ASSERT_TRUE(view.U16(4, tables));
  uint32_t gvar = 0;
  for (uint16_t i = 0; i < tables; ++i) {
    uint32_t tag = 0, offset = 0;
    ASSERT_TRUE(view.U32(12 + 16 * size_t(i), tag) && view.U32(12 + 16 * size_t(i) + 8, offset));
    if (tag == Tag("gvar")) gvar = offset;
  }
  uint32_t dataOffset = 0, glyph0 = 0;
  ASSERT_TRUE(gvar != 0 && view.U32(gvar + 16, dataOffset) && view.U32(gvar + 20, glyph0));  // long offsets
  const size_t count = gvar + dataOffset + glyph0;
  ASSERT_EQ(kolm::LoadU16(damaged.data() + count), 0x8002);
  SetU16(damaged, count, 0x8003);
  kolmtest::ScratchDir folder;
  EXPECT_EQ(Report(folder, sound, "ew", "gvar"), std::vector<std::string>{});
  EXPECT_EQ(Report(folder, damaged, "ew", "gvar"),
            std::vector<std::string>{"    Error: 'gvar' glyph index 0: tupleVariationCount is 3, but the tuple headers before "
                                     "its serialized data (offsetToData 12) hold 2"});
  const std::string script =
      "import sys\nfrom fontTools.ttLib import TTFont\nf = TTFont(sys.argv[1])\nf['gvar'].variations[f.getGlyphOrder()[0]]\n";
  const kolmtest::RunResult soundRun = kolmtest::RunProgram("/usr/bin/python3", {"-c", script, kolmtest::DataPath("fonts/TestGVARTwo.ttf")});
  if (soundRun.status != 0) GTEST_SKIP() << "python3-fonttools not installed";
  const std::string path = folder.File("damaged.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(path, damaged));
  EXPECT_NE(kolmtest::RunProgram("/usr/bin/python3", {"-c", script, path}).status, 0);
}

}  // namespace

namespace {

// Tables that are sound, as their formats define them and readers read them, added to the sound
// font: the test of each reports nothing the table contradicts.
struct SoundTable {
  const char* what;
  const char* test;
  SfntTable table;
  std::vector<std::string> lines;  // every Error, Warning and Notice line of the test
};

// An 'opbd' table of distances whose format 4 lookup gives the four glyphs a record each, with
// nUnits counting the 0xFFFF end unit or not.
Bytes OpbdTable(bool endUnitCounted) {
  const uint16_t units = endUnitCounted ? 2 : 1;
  const uint16_t searchRange = endUnitCounted ? 12 : 6;
  BigEndian opbd;
  opbd.U32(0x00010000).U16(0);
  opbd.U16(4).U16(6).U16(units).U16(searchRange).U16(endUnitCounted ? 1 : 0).U16(0);
  opbd.U16(3).U16(0).U16(24).U16(0xFFFF).U16(0xFFFF).U16(0);   // the value array at 24 from the lookup
  for (uint16_t g = 0; g < 4; ++g) opbd.U16(uint16_t(38 + 8 * g));  // record offsets from the table
  for (uint16_t g = 0; g < 4; ++g) opbd.U16(10).U16(0).U16(uint16_t(-10)).U16(0);
  return opbd;
}

TEST(DamagedFontTable, SoundTablesGetNoFindingTheyContradict) {
  BigEndian bsln;
  bsln.U32(0x00010000).U16(2).U16(0).U16(0);  // control points on glyph 0, the triangle
  for (uint16_t point : {0, 1, 2, 0xFFFF, 0xFFFF}) bsln.U16(point);
  for (int i = 5; i < 32; ++i) bsln.U16(0xFFFF);  // no point: baselines not set
  const SoundTable tables[] = {
      {"'bsln' control points 0xFFFF (no point)", "bsln", {Tag("bsln"), bsln}, {}},
      {"'opbd' format 4 lookup, nUnits counting the end unit", "opbd", {Tag("opbd"), OpbdTable(true)}, {}},
      {"'opbd' format 4 lookup, nUnits without the end unit", "opbd", {Tag("opbd"), OpbdTable(false)}, {}},
      {"'kern' version 0 (the OpenType layout)",
       "kern",
       {Tag("kern"), BigEndian().U16(0).U16(1).U16(0).U16(20).U16(0x0001).U16(1).U16(6).U16(0).U16(0).U16(0).U16(2)
                         .U16(uint16_t(-50))},
       {}},
      // Its format names no kind of value: its carets are not read.
      {"'lcar' of format 3",
       "lcar",
       {Tag("lcar"), BigEndian().U32(0x00010000).U16(3).U16(2).U16(6).U16(1).U16(6).U16(0).U16(0).U16(2).U16(2).U16(30)
                         .U16(0xFFFF).U16(0xFFFF).U16(0).U16(3).U16(500).U16(600).U16(700)},
       {"    Warning: lcar: no 'mort' table", "    Error: lcar: bad format 0x00000003"}},
  };
  kolmtest::ScratchDir folder;
  for (const SoundTable& sound : tables) {
    FontTables font;
    font.extra.push_back(sound.table);
    EXPECT_EQ(Report(folder, font.Build(), "ewn", sound.test), sound.lines) << sound.what;
  }
}

// A font with PostScript outlines and a 'kern' table of version 0: the table is checked as it
// stands, and neither table is said to be missing.
TEST(DamagedFontTable, PostScriptOutlinesGetKernAndFmtxJudgedByTheirTables) {
  const std::string text = RunCheck({"-r", "ewn", "-t", "kern", "-t", "fmtx", kolmtest::DataPath("fonts/TestKERNOne.otf")});
  ASSERT_NE(text.find(" ------ sfnt: "), std::string::npos) << text;
  EXPECT_EQ(text.find("    Error"), std::string::npos) << text;
  EXPECT_EQ(text.find("    Warning"), std::string::npos) << text;
  EXPECT_EQ(text.find("    Notice"), std::string::npos) << text;
}

// One fault, one line: a glyph cut short is said once for the whole run of tests that decode it,
// and a track out of place once for its table.
TEST(DamagedFontTable, OneFaultIsOneLine) {
  kolmtest::ScratchDir folder;
  FontTables cut;
  cut.glyphs[2].resize(14);
  std::vector<std::string> lines = Report(folder, cut.Build(), "e");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "    Error: glyph (2) data is truncated"), 1) << ::testing::PrintToString(lines);
  for (const std::string& line : lines) EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;

  // Three tracks, the first and last swapped: -1, 0, 2 stored as 2, 0, -1.
  BigEndian trak;
  trak.U32(0x00010000).U16(0).U16(12).U16(0).U16(0);
  trak.U16(3).U16(1).U32(44);  // three tracks, one size, the size table at 44
  const int32_t tracks[] = {2, 0, -1};
  for (uint16_t i = 0; i < 3; ++i) trak.U32(uint32_t(tracks[i] * 0x10000)).U16(256).U16(uint16_t(48 + 2 * i));
  trak.U32(12 * 0x10000).U16(uint16_t(-10)).U16(0).U16(10);
  FontTables tracked;
  tracked.extra.push_back({Tag("trak"), trak});
  EXPECT_EQ(Report(folder, tracked.Build(), "e", "trak"),
            std::vector<std::string>{"    Error: horizontal track table is unsorted: track 1 (0.0000) is not above track 0 (2.0000)"});
}

}  // namespace
