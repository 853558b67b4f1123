// The faults these tests and the fuzz targets found, each kept as a damaged case: a header count
// past the end of its table, font text with control characters in a dump, a directory that
// names a tag twice under a failed enabler run, and a 'cmap' out of order under the tracer.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "Checks.h"
#include "Damage.h"
#include "HostileInput.h"
#include "KolmReader.h"
#include "MorphTrace.h"
#include "PostFixture.h"
#include "RunProgram.h"
#include "SfntBuilder.h"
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

// A directory may name a tag twice (here the 'name' entry is retagged 'glyf'). Only the first
// table of a tag can be read or written, so a failed enabler run has nothing to put back in the
// second, and must not put the second's bytes over the first.
TEST(FoundFaults, FailedEnablerRunKeepsBothTablesOfARepeatedTag) {
  std::vector<uint8_t> font = hostile::TestFont("TestGLYFOne.ttf");
  const uint16_t count = kolm::LoadU16(&font[4]);
  for (size_t entry = 12; entry < 12 + 16 * size_t(count); entry += 16) {
    if (kolm::LoadU32(&font[entry]) == kolm::tag::name) kolm::StoreU32(&font[entry], kolm::tag::glyf);
  }
  kolmtest::ScratchDir folder;
  const std::string names = folder.File("names.txt");
  ASSERT_TRUE(kolmtest::WriteFile(names, std::vector<uint8_t>{'g', '\n'}));  // one name for 4 glyphs
  EMFEnablerContext context{};
  context.familyResourceID = -1;
  std::snprintf(context.glyphNamesFile.path, sizeof context.glyphNamesFile.path, "%s", names.c_str());
  const hostile::EnablerResult result = hostile::EnableFontFromBytes(font, context);
  ASSERT_TRUE(result.opened);
  EXPECT_NE(result.code, 0);
  EXPECT_TRUE(result.restored);
}

}  // namespace

namespace {

// The test font with a Unicode 'cmap' whose format 4 segments are out of order (b before a), as
// the fuzz target's first finding had them.
std::vector<uint8_t> WithUnsortedCmap() {
  hostile::FontFromBytes sound(hostile::TestFont("TestMORXOne.ttf"));
  const std::vector<uint8_t> cmap =
      postfixture::Cmap({{3, 1, postfixture::Format4Segments({{'b', 'b', 2}, {'a', 'a', 1}})}});
  std::vector<kolmtest::SfntTable> tables;
  for (auto& [tag, table] : hostile::TableBytes(sound.font())) {
    tables.push_back({tag, tag == kolmtest::Tag("cmap") ? cmap : table});
  }
  return kolmtest::BuildSfnt(tables);
}

}  // namespace

// The tracer searched the map of an unsorted 'cmap' as if it were sorted and wrote past its
// buffer. A Unicode subtable whose segments are out of order is now named as damaged and nothing
// is traced (readers disagree on its mapping); trace-driver refuses the font.
TEST(FoundFaults, TracerMapsACharacterMapOutOfOrder) {
  const std::vector<uint8_t> bytes = WithUnsortedCmap();
  hostile::FontFromBytes font(bytes);
  ASSERT_NE(font.font(), nullptr);
  const uint16_t text[] = {'a', 'b', 0xFFFF};
  std::ostringstream trace;
  USNBlock usn;
  ClearUSN(&usn);
  kolm::trace::TraceMetamorphosis(font.font(), 0, nullptr, text, trace, &usn);
  EXPECT_EQ(usn.code, -18);
  EXPECT_EQ(trace.str(),
            "The 'cmap' subtable (platform 3, encoding 1, format 4) is damaged: its segments are out of order or "
            "overlap (segment 2, U+0061 to U+0061, does not begin after segment 1, U+0062 to U+0062); nothing "
            "traced\n");
  ClearUSN(&usn);
  EXPECT_TRUE(kolm::trace::RunMetamorphosis(font.font(), 0, nullptr, text, &usn).empty());
  EXPECT_EQ(usn.code, -18);

  kolmtest::ScratchDir folder;
  kolmtest::WriteFile(folder.File("unsorted.ttf"), bytes);
  kolmtest::WriteFile(folder.File("text.txt"), std::vector<uint8_t>{'a', 'b', '\n'});
  const kolmtest::RunResult run = kolmtest::RunProgram(
      KOLM_BINARY_DIR "/bench/trace-driver", {folder.File("unsorted.ttf"), folder.File("text.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "trace-driver: " + folder.File("unsorted.ttf") +
                         ": the font's Unicode character map cannot be read (-18)\n");
}
