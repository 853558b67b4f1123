// The faults these tests and the fuzz targets found, each kept as a damaged case: a header count
// past the end of its table, and font text with control characters in a dump.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"
#include "KolmReader.h"
#include "TestSupport.h"

namespace {

// The test font with one 16-bit field of one table set.
std::vector<uint8_t> WithField(const std::string& name, uint32_t tag, size_t at, uint16_t value) {
  std::vector<uint8_t> font = hostile::TestFont(name);
  for (const hostile::DirectoryEntry& entry : hostile::ReadDirectory(font)) {
    if (entry.tag == tag) kolm::StoreU16(&font[entry.offset + at], value);
  }
  return font;
}

// A count that claims more records than the table holds is malformed, not 65535 records that
// each fail to read.
TEST(FoundFaults, CountPastTheTableIsAnError) {
  hostile::FontFromBytes names(WithField("TestGLYFOne.ttf", 0x6E616D65, 2, 0xFFFF));  // 'name'
  ASSERT_NE(names.font(), nullptr);
  kolmtest::RecordingUSN usn;
  EXPECT_EQ(KolmCountFontNames(names.font(), &usn), 0u);
  EXPECT_NE(usn.usn.code, 0);

  hostile::FontFromBytes maps(WithField("TestGLYFOne.ttf", 0x636D6170, 2, 0xFFFF));  // 'cmap'
  ASSERT_NE(maps.font(), nullptr);
  kolmtest::RecordingUSN other;
  EXPECT_EQ(KolmCountFontEncodings(maps.font(), &other), 0u);
  EXPECT_NE(other.usn.code, 0);
}

// Control characters in font text (here the 'OS/2' vendor bytes) must not make the dump
// malformed XML: vendor bytes that text cannot carry are written in hexadecimal.
TEST(FoundFaults, ControlCharactersInFontTextDumpAsWellFormedXML) {
  std::vector<uint8_t> font = hostile::TestFont("TestGLYFOne.ttf");
  for (const hostile::DirectoryEntry& entry : hostile::ReadDirectory(font)) {
    if (entry.tag != 0x4F532F32) continue;  // 'OS/2'
    const uint8_t vendor[4] = {'\t', 0x04, '<', '\n'};
    std::copy(vendor, vendor + 4, font.begin() + entry.offset + 58);
  }
  hostile::FontFromBytes damaged(font);
  ASSERT_NE(damaged.font(), nullptr);
  hostile::CapturedDiagnostics quiet;
  std::string dump = hostile::DumpToText(damaged.font(), 0x4F532F32, hostile::DumpOptions{});
  ASSERT_FALSE(dump.empty()) << quiet.Take();
  EXPECT_TRUE(hostile::IsWellFormedXML(dump));
  EXPECT_NE(dump.find("<vendorID value=\"0x09043C0A\""), std::string::npos);
}

}  // namespace
