// The glyph outline decoder on glyphs written byte by byte: flag repeats, coordinate signs,
// component arguments and scales, and glyph data that runs out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GlyfTestFonts.h"
#include "GlyphOutline.h"
#include "KolmCheckRun.h"

namespace {

using glyftest::BigEndian;
using glyftest::Bytes;
using glyftest::GlyphFont;
using glyftest::MemoryFont;
using kolmcheck::ComponentRecord;
using kolmcheck::GetGlyphOutline;
using kolmcheck::GlyphOutlineOut;

// Five points, the first off-curve: x word, then x short positive (0x37), x short negative
// (0x07), then a flag repeated once (0x39) whose x and y repeat.
Bytes SimpleFlagsGlyph() {
  return BigEndian()
      .U16(1).Zeros(8).U16(4).U16(0)
      .U8(0x00).U8(0x37).U8(0x07).U8(0x39).U8(0x01)
      .U16(100).U8(5).U8(3)
      .U16(200).U8(7).U8(2);
}

// Three components: point-number bytes 0xFF 0x01 with one scale 0x2000; the same bytes as x-y
// values; word arguments and two bytes of instructions.
Bytes ThreeComponentGlyph() {
  return BigEndian()
      .U16(0xFFFF).Zeros(8)
      .U16(0x0028).U16(1).U8(0xFF).U8(0x01).U16(0x2000)
      .U16(0x0022).U16(1).U8(0xFF).U8(0x01)
      .U16(0x0101).U16(0).U16(0x0010).U16(0x0020)
      .U16(2).U8(0xB0).U8(0x00);
}

TEST(GlyphOutline, SimpleGlyphFlagsAndCoordinates) {
  MemoryFont font(GlyphFont({{}, SimpleFlagsGlyph()}));
  USNBlock usn;
  std::vector<int16_t> x(5), y(5);
  std::vector<uint8_t> onCurve(5);
  uint16_t end = 0, components = 9;
  int16_t contours = 0;
  GlyphOutlineOut out;
  out.contourCount = &contours;
  out.endPoints = &end;
  out.x = x.data();
  out.y = y.data();
  out.onCurve = onCurve.data();
  out.componentCount = &components;
  EXPECT_EQ(GetGlyphOutline(font.font(), 2, out, &usn), 5);
  EXPECT_EQ(contours, 1);
  EXPECT_EQ(end, 4);
  EXPECT_EQ(components, 0);
  EXPECT_EQ(x, (std::vector<int16_t>{100, 105, 102, 102, 102}));
  EXPECT_EQ(y, (std::vector<int16_t>{200, 207, 205, 205, 205}));
  EXPECT_EQ(onCurve, (std::vector<uint8_t>{0, 1, 1, 1, 1}));
}

TEST(GlyphOutline, CompositeRecords) {
  MemoryFont font(GlyphFont({{}, SimpleFlagsGlyph(), ThreeComponentGlyph()}));
  USNBlock usn;
  std::vector<ComponentRecord> records(3);
  std::vector<uint8_t> instructions(2);
  uint16_t count = 0, instructionLength = 0;
  GlyphOutlineOut out;
  out.componentCount = &count;
  out.components = records.data();
  out.instructionLength = &instructionLength;
  out.instructions = instructions.data();
  EXPECT_EQ(GetGlyphOutline(font.font(), 3, out, &usn), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(records[0].glyphNumber, 2);
  EXPECT_EQ(records[0].hasScale, 1);
  EXPECT_EQ(records[0].matrix[0][0], 0x00008000);
  EXPECT_EQ(records[0].matrix[1][1], 0x00008000);
  EXPECT_EQ(records[0].matrix[2][2], 0x00010000);
  struct {
    uint16_t first, second;
    uint8_t argsAreXY;
  } arguments[] = {{255, 1, 0}, {0xFFFF, 1, 1}, {0x10, 0x20, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].argument1, arguments[i].first) << i;
    EXPECT_EQ(records[i].argument2, arguments[i].second) << i;
    EXPECT_EQ(records[i].argsAreXY, arguments[i].argsAreXY) << i;
  }
  EXPECT_EQ(records[1].hasScale, 0);
  EXPECT_EQ(instructionLength, 2);
  EXPECT_EQ(instructions, (Bytes{0xB0, 0x00}));
}

TEST(GlyphOutline, CountGlyphPointsAndGlyphsOutsideTheFont) {
  MemoryFont font(GlyphFont({{}, SimpleFlagsGlyph(), ThreeComponentGlyph()}));
  USNBlock usn;
  struct {
    uint32_t glyphNumber;
    int16_t count;
  } cases[] = {{1, 0}, {2, 5}, {3, 3}, {0, 0}, {4, 0}};
  for (const auto& c : cases) EXPECT_EQ(kolmcheck::CountGlyphPoints(font.font(), c.glyphNumber, &usn), c.count) << c.glyphNumber;
  int16_t contours = 77;
  GlyphOutlineOut out;
  out.contourCount = &contours;
  EXPECT_EQ(GetGlyphOutline(font.font(), 0, out, &usn), 0);
  EXPECT_EQ(GetGlyphOutline(font.font(), 4, out, &usn), 0);
  EXPECT_EQ(contours, 77);
}

// The y data is cut off: one Error, nothing written past the glyph, the glyph gives no points.
TEST(GlyphOutline, TruncatedGlyphIsReportedOnce) {
  Bytes cut = SimpleFlagsGlyph();
  cut.resize(cut.size() - 3);
  MemoryFont font(GlyphFont({{}, cut}));
  checktest::CapturedOutput output;
  USNBlock usn;
  std::vector<int16_t> x(5), y(5);
  GlyphOutlineOut out;
  out.x = x.data();
  out.y = y.data();
  EXPECT_EQ(GetGlyphOutline(font.font(), 2, out, &usn), 0);
  EXPECT_EQ(output.Text(), "    Error: glyph (1) data is truncated\n");
}

// What a counts-only call gives: its result, every output (each starting from a value no decoding
// writes) and the findings it reports.
std::string CountsOnly(KmemHandle font, uint32_t glyphNumber) {
  checktest::CapturedOutput output;
  USNBlock usn;
  ClearUSN(&usn);
  int16_t contours = 77;
  uint16_t instructionLength = 7777, components = 7777;
  kolmcheck::GlyphBox box{-7, -7, -7, -7};
  GlyphOutlineOut out;
  out.contourCount = &contours;
  out.instructionLength = &instructionLength;
  out.componentCount = &components;
  out.box = &box;
  const int32_t points = GetGlyphOutline(font, glyphNumber, out, &usn);
  return std::to_string(points) + " " + std::to_string(contours) + " " + std::to_string(instructionLength) + " " +
         std::to_string(components) + " " + std::to_string(box.xMin) + "," + std::to_string(box.yMax) + " | " +
         output.Text();
}

// Within a summary scope each glyph is decoded once and later calls are answered from that: the
// answers and the findings are the ones each call gets outside a scope, on sound and damaged
// glyphs, short and long 'loca', and in fonts without 'loca' or without 'head'; a glyph cut short
// is said only the first time, as one fault of the font, and so is a missing 'loca' or 'head'.
TEST(GlyphOutline, SummaryAnswersAsTheDecoderDoes) {
  Bytes truncatedSimple = SimpleFlagsGlyph();
  truncatedSimple.resize(truncatedSimple.size() - 3);  // the points run out, the counts do not
  Bytes truncatedComposite = ThreeComponentGlyph();
  truncatedComposite.resize(truncatedComposite.size() - 1);  // the instructions run out
  const Bytes header = BigEndian().U16(1).U16(5).U16(6).U16(7).U16(8);  // ends after the box
  const Bytes cutInRecords = BigEndian().U16(0xFFFF).Zeros(8).U16(0x0021).U16(1).U8(3);
  const Bytes otherNegative = BigEndian().U16(0xFFFE).U16(1).U16(2).U16(3).U16(4).U16(0);
  const std::vector<Bytes> glyphs = {{},      SimpleFlagsGlyph(), ThreeComponentGlyph(), truncatedSimple,
                                     truncatedComposite, header, cutInRecords, otherNegative,
                                     BigEndian().U16(1).U16(2)};
  const Bytes sound = GlyphFont(glyphs);
  std::vector<Bytes> fonts = {sound, GlyphFont(glyphs, 1)};
  // Renaming 'loca' leaves a font without one; a 'head' renamed away leaves no 'loca' format.
  for (const char* from : {"loca", "head"}) {
    Bytes renamed = sound;
    for (size_t at = 12; at + 4 <= 12 + 16 * 4; at += 16) {
      if (std::memcmp(renamed.data() + at, from, 4) == 0) std::memcpy(renamed.data() + at, "zzzz", 4);
    }
    fonts.push_back(renamed);
  }
  for (size_t f = 0; f < fonts.size(); ++f) {
    MemoryFont font(fonts[f]);
    std::vector<std::string> outside;
    for (uint32_t g = 0; g <= glyphs.size() + 1; ++g) outside.push_back(CountsOnly(font.font(), g));
    kolmcheck::GlyphSummaryScope scope(font.font());
    bool missingSaid = false;
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t g = 0; g <= glyphs.size() + 1; ++g) {
        std::string expected = outside[g];
        const std::string truncated = "    Error: glyph (" + std::to_string(int(g) - 1) + ") data is truncated\n";
        if (pass == 1 && expected.ends_with(truncated)) expected.resize(expected.size() - truncated.size());
        for (const std::string missing : {"    Error: No 'loca' table found in font\n", "    Error: No 'head' table found in font\n"}) {
          if (!expected.ends_with(missing)) continue;
          if (missingSaid) expected.resize(expected.size() - missing.size());
          missingSaid = true;
        }
        EXPECT_EQ(CountsOnly(font.font(), g), expected) << "font " << f << " glyph " << g << " pass " << pass;
      }
    }
  }
}

}  // namespace
