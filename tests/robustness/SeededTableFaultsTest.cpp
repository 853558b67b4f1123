// The faults the dump, fuse and check targets found once their seeds held every table kolmxml
// and kolmcheck read ('bsln', 'opbd', 'just', 'hdmx', 'Zapf', 'mort', the bitmap tables), each
// kept as a case.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "CheckSettings.h"
#include "CommandLine.h"
#include "HostileInput.h"
#include "KolmTags.h"
#include "SbitFixtures.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;

// kolmcheck -r ewni on the font in this process; its report.
std::string CheckReport(const std::vector<uint8_t>& font) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.ttf");
  const std::string reportPath = folder.File("report.txt");
  EXPECT_TRUE(kolmtest::WriteFile(path, font));
  FILE* report = std::fopen(reportPath.c_str(), "w");
  EXPECT_NE(report, nullptr);
  if (report == nullptr) return {};
  kolmcheck::ResetSettings();
  kolmcheck::Settings().output = report;
  const char* argv[] = {"kolmcheck", "-r", "ewni", path.c_str()};
  EXPECT_EQ(kolmcheck::RunKolmCheck(4, argv), 0);
  kolmcheck::ResetSettings();
  std::fclose(report);
  const std::vector<uint8_t> bytes = kolmtest::ReadFile(reportPath);
  return std::string(bytes.begin(), bytes.end());
}

long PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// A long 'loca' that gives glyph 0 almost 2 GB of a small 'glyf': the checks that decode
// outlines took a zero-filled block of the claimed size for the glyph in every test that walks
// the glyphs. Only what 'glyf' holds is read: a whole glyph (one contour, one point at 100,200)
// decodes, its box matching the glyph's and the font's headers; a glyph cut short by the
// table's end is reported as truncated; and memory stays small.
TEST(SeededTableFaults, LocaLengthPastTheGlyphTableReadsOnlyTheTable) {
  const std::vector<uint8_t> glyph =
      BigEndian().U16(1).U16(100).U16(200).U16(100).U16(200).U16(0).U16(0).U8(0x37).U8(100).U8(200);
  std::vector<uint8_t> head = kolmtest::HeadTable(1000);
  for (auto [at, value] : {std::pair{36, 100}, std::pair{38, 200}, std::pair{40, 100}, std::pair{42, 200},
                           std::pair{50, 1}}) {
    head[at] = uint8_t(value >> 8);
    head[at + 1] = uint8_t(value);
  }
  for (const size_t held : {glyph.size(), glyph.size() - 2}) {
    const std::vector<uint8_t> font = kolmtest::BuildSfnt(
        {{kolm::tag::glyf, std::vector<uint8_t>(glyph.begin(), glyph.begin() + long(held))},
         {kolm::tag::head, head},
         {kolm::tag::loca, BigEndian().U32(0).U32(0x7FFFFFF0).U32(0x7FFFFFF0)},
         {kolm::tag::maxp, kolmtest::MaxpTable(2)}});
    const long before = PeakMegabytes();
    const std::string report = CheckReport(font);
    EXPECT_LT(PeakMegabytes() - before, 256) << held;
    if (held == glyph.size()) {
      EXPECT_NE(report.find("maxp: maximum contour count should be 1."), std::string::npos) << report;
      for (const char* fault : {"truncated", "bounding box"}) {
        EXPECT_EQ(report.find(fault), std::string::npos) << fault << "\n" << report;
      }
    } else {
      EXPECT_NE(report.find("glyph (0) data is truncated"), std::string::npos) << report;
    }
  }
}

// A bitmap of height rows but no width (right == left) with row bytes and data: the repack to the
// stored width copied zero bytes to the null start of an empty image. The image is fused with no
// rows and dumps again as a blank one.
TEST(SeededTableFaults, BitmapOfNoWidthFusesAsAnEmptyImage) {
  hostile::FontFromBytes font(sbittest::BitmapFont(14, sbittest::EveryFormat()));
  ASSERT_NE(font.font(), nullptr);
  hostile::CapturedDiagnostics diagnostics;
  std::string document = hostile::DumpToText(font.font(), kolm::tag::bloc, hostile::DumpOptions{});
  const std::string bounds = "<bitMap top=\"-8\" left=\"1\" bottom=\"2\" right=\"4\" rowBytes=\"1\"";
  const size_t at = document.find(bounds);
  ASSERT_NE(at, std::string::npos) << document;
  document.replace(at, bounds.size(), "<bitMap top=\"-8\" left=\"1\" bottom=\"2\" right=\"1\" rowBytes=\"1\"");
  ASSERT_EQ(hostile::FuseDocument(font.font(), kolm::tag::bloc, document, hostile::FuseOptions{}), 0)
      << diagnostics.Take();
  const std::string again = hostile::DumpToText(font.font(), kolm::tag::bloc, hostile::DumpOptions{});
  // The glyph keeps its metrics; its image has no pixel set.
  const size_t glyph = again.find("<bitmapGlyphData glyphRefID=\"0\" height=\"10\" width=\"3\"");
  ASSERT_NE(glyph, std::string::npos) << again;
  const size_t data = again.find("data=\"", glyph);
  ASSERT_NE(data, std::string::npos) << again;
  const std::string image = again.substr(data, again.find('"', data + 6) - data);
  EXPECT_EQ(image.find('@'), std::string::npos) << image;
  EXPECT_NE(image.find('_'), std::string::npos) << image;
}

}  // namespace
