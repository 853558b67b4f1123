// Fonts whose Unicode 'cmap' segments are out of order, or overlap: every reader is safe for
// them. Each code maps through the first segment in the table that holds it, the same in the
// char-glyph array (in code order, one entry a code) and in the text mapper, which searches the
// segments of a table in order by halving and walks those of any other in turn. Every program ends
// with its own status and no sanitizer report, kolmcheck names the segment out of order, and
// the tracer stays inside the index it keeps of the basic plane.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "HostileInput.h"
#include "KolmCMAP.h"
#include "KolmFont.h"
#include "KolmOwners.h"
#include "MetamorphosisFixtures.h"
#include "MorphTrace.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

// The metamorphosis fixture font (eight glyphs, a 'morx' of every subtable kind) with a 'cmap' of
// the segments.
std::vector<uint8_t> FontWithCmap(const std::vector<kolmtest::CmapSegment>& segments) {
  return kolmtest::FixtureFont(kolmtest::Tag("morx"), kolmtest::FixtureMetamorphosis(true).table,
                               {{kolmtest::Tag("cmap"), kolmtest::Format4CmapTable(segments)}});
}

// a-c, A-C and the space, their segments from the highest down.
const std::vector<kolmtest::CmapSegment> kFalling = {{0x61, 0x63, 4}, {0x41, 0x43, 1}, {0x20, 0x20, 7}};
// Rising ends, the second segment starting inside the first.
const std::vector<kolmtest::CmapSegment> kOverlapping = {{0x41, 0x50, 1}, {0x45, 0x60, 3}};
// Rising ends, the second segment reaching below the first: a code below the first segment is
// the second's, though the first is the first whose end is not below it.
const std::vector<kolmtest::CmapSegment> kReachingBack = {{0x50, 0x55, 1}, {0x41, 0x60, 3}};
// In order, with gaps and segments that meet: the mapper searches these by halving.
const std::vector<kolmtest::CmapSegment> kOrdered = {
    {0x20, 0x20, 7}, {0x41, 0x43, 1}, {0x44, 0x44, 6}, {0x61, 0x63, 4}, {0xFF00, 0xFFFE, 2}};

// The glyph of each code the segments map: that of the first segment in the table that holds it.
std::vector<std::pair<uint32_t, uint16_t>> FirstSegmentGlyphs(const std::vector<kolmtest::CmapSegment>& segments) {
  std::vector<std::pair<uint32_t, uint16_t>> glyphs;
  for (uint32_t code = 0; code < 0xFFFF; ++code) {
    for (const kolmtest::CmapSegment& s : segments) {
      if (s.start <= code && code <= s.end) {
        glyphs.push_back({code, uint16_t(s.firstGlyph + (code - s.start))});
        break;
      }
    }
  }
  return glyphs;
}

// The char-glyph array and the text mapper give every code the glyph of its first segment,
// whatever the order of the segments, and the mapper gives glyph 0 to every code in no segment.
TEST(UnsortedCharacterMaps, EveryCodeMapsThroughItsFirstSegment) {
  for (const auto* segments : {&kFalling, &kOverlapping, &kReachingBack, &kOrdered}) {
    const std::vector<std::pair<uint32_t, uint16_t>> expected = FirstSegmentGlyphs(*segments);
    hostile::FontFromBytes font(FontWithCmap(*segments));
    ASSERT_NE(font.font(), nullptr);
    kolmtest::RecordingUSN usn;
    uint32_t count = 0;
    uint16_t format = 0;
    kolm::OwnedPtrOf<KolmCGEntry> entries(KolmMakeCGArrayFromFont(font.font(), 1, &count, &format, &usn.usn));
    ASSERT_EQ(usn.usn.code, 0);
    ASSERT_EQ(count, expected.size());
    std::vector<uint16_t> glyphs(0x10000, 0);
    for (uint32_t k = 0; k < count; ++k) {
      const auto [code, glyph] = expected[k];
      EXPECT_EQ(entries.get()[k].charCode, code);
      EXPECT_EQ(entries.get()[k].glyph, glyph) << code;
      glyphs[code] = glyph;
    }
    // Every 16-bit code in one text; the mapper's units are in machine order.
    std::vector<uint16_t> text(0x10000);
    for (uint32_t code = 0; code < text.size(); ++code) text[code] = uint16_t(code);
    std::vector<uint16_t> mapped(text.size());
    uint32_t bytes = uint32_t(2 * text.size());
    ASSERT_EQ(KolmApplyFontEncoding(font.font(), 1, &bytes, text.data(), uint32_t(text.size()), mapped.data(),
                                    nullptr, &usn.usn),
              text.size());
    EXPECT_EQ(usn.usn.code, 0);
    for (uint32_t code = 0; code < text.size(); ++code) EXPECT_EQ(mapped[code], glyphs[code]) << code;
  }
}

// The programs on both fonts: each ends with 0 or 1 within its bound and no sanitizer report, and
// kolmcheck names the segment out of order.
TEST(UnsortedCharacterMaps, ProgramsEndWithTheirOwnStatus) {
  kolmtest::ScratchDir folder;
  const std::string falling = folder.File("falling.ttf"), overlapping = folder.File("overlapping.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(falling, FontWithCmap(kFalling)));
  ASSERT_TRUE(kolmtest::WriteFile(overlapping, FontWithCmap(kOverlapping)));
  const std::string bin = KOLM_BINARY_DIR;
  struct Run {
    std::string program;
    std::vector<std::string> args;
  };
  for (const std::string& font : {falling, overlapping}) {
    const Run runs[] = {
        {"kolmxml/kolmxml", {"-t", "cmap", "-o", folder.File("cmap.xml"), font}},
        {"kolmcheck/kolmcheck", {"-r", "ew", "-t", "cmap", font}},
        {"kolminspect/kolminspect", {"-c", folder.File("inspected.xml"), font}},
        {"kolmcompare/kolmcompare", {font, font == falling ? overlapping : falling}},
    };
    for (const Run& run : runs) {
      const std::string what = run.program + " on " + font;
      const kolmtest::RunResult result =
          kolmtest::RunProgram(bin + "/" + run.program, run.args, {folder.path(), "/dev/null", std::chrono::seconds(60)});
      EXPECT_TRUE(result.status == 0 || result.status == 1) << what << ": " << result.status << "\n" << result.err;
      EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << what << "\n" << result.err;
      EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << what << "\n" << result.err;
      if (run.program.starts_with("kolmcheck") && font == falling) {
        EXPECT_NE(result.out.find("Format 4 segment 1 from 0x0041 to 0x0043 overlaps previous segment"),
                  std::string::npos)
            << result.out;
      }
    }
  }
}

// The tracer over the characters of both fonts: whatever glyphs it finds for them, the trace is
// written (or the run refused) without a write past the index it keeps of the basic plane, which
// the sanitizers would report.
TEST(UnsortedCharacterMaps, TheTracerStaysInsideItsIndex) {
  for (const auto* segments : {&kFalling, &kOverlapping}) {
    hostile::FontFromBytes font(FontWithCmap(*segments));
    ASSERT_NE(font.font(), nullptr);
    const std::vector<uint16_t> text = {'a', 'b', 'c', ' ', 'A', 'B', 'C', 0x50, 0x60, kolm::trace::kTextEnd};
    std::ostringstream trace;
    kolmtest::RecordingUSN usn;
    hostile::SharedCaseTimer().Start("trace over a 'cmap' out of order");
    kolm::trace::TraceMetamorphosis(font.font(), 0, nullptr, text.data(), trace, &usn.usn);
    hostile::SharedCaseTimer().Stop();
    EXPECT_TRUE(!trace.str().empty() || usn.usn.code != 0);
  }
}

}  // namespace
