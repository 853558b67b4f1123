// A sound font made in code, and a table of copies of it that each carry one fault a reader
// cannot live with: each copy must give an Error that names its fault, and the run must end.
// Where the OpenType sanitizer is installed, it accepts the sound font and refuses the copies
// whose fault it looks for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "GlyfTestFonts.h"
#include "KolmCheckRun.h"
#include "KolmReader.h"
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
  // Changes the bytes of the glyph table, the 'loca' offsets or the whole font at the end.
  std::function<void(Bytes& glyf, BigEndian& loca)> glyphData;
  std::function<void(Bytes& font)> finish;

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
    SetU16(maxp, 8, 1);   // maxContours
    SetU16(maxp, 14, 2);  // maxZones
    Bytes font = kolmtest::BuildSfnt({{Tag("OS/2"), os2},
                                      {Tag("cmap"), cmap},
                                      {Tag("glyf"), glyf},
                                      {Tag("head"), head},
                                      {Tag("hhea"), hhea},
                                      {Tag("hmtx"), hmtx},
                                      {Tag("loca"), loca},
                                      {Tag("maxp"), maxp},
                                      {Tag("name"), kolmtest::NameTable(names)},
                                      {Tag("post"), post}});
    if (finish) finish(font);
    return font;
  }
};

// The lines of kolmcheck's report on the font at the levels given.
std::vector<std::string> Report(const kolmtest::ScratchDir& folder, const Bytes& font, const char* levels) {
  const std::string path = folder.File("font.ttf");
  EXPECT_TRUE(kolmtest::WriteFile(path, font));
  std::vector<std::string> lines;
  const std::string text = RunCheck({"-r", levels, path});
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

}  // namespace
