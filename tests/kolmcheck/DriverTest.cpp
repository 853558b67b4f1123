// The per-font driver: banners, the sbit-only probe before each enabled test, the whole-font
// checksum test before 'head' (or 'bhed'), and the order of the tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FontTests.h"
#include "KolmCheckRun.h"
#include "RunProgram.h"
#include "SfntBuilder.h"

namespace {

using checktest::Count;
using checktest::FileBanner;
using checktest::RunCheck;
using kolmtest::BigEndian;
using kolmtest::Tag;

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> Filler(size_t size) { return std::vector<uint8_t>(size, 0x11); }

// A 54-byte header ('head' or 'bhed') with the checksum adjustment given.
std::vector<uint8_t> Header(uint32_t adjustment) {
  // HeadTable supplies every other field. Bytes 8 to 11 take the adjustment with its high byte
  // first, so 0xbab402eb is stored as ba b4 02 eb.
  std::vector<uint8_t> header = kolmtest::HeadTable(1000);
  for (int i = 0; i < 4; ++i) header[8 + i] = uint8_t(adjustment >> (24 - 8 * i));
  return header;
}

// A failed write is recorded without ending the test, and the path is returned all the same, so
// later checks may fail as a consequence.
std::string Write(const kolmtest::ScratchDir& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = folder.File(name);
  EXPECT_TRUE(kolmtest::WriteFile(path, bytes));
  return path;
}

// Stores the value big-endian, as sfnt files do. Bytes at to at + 3 must already exist, since
// nothing here grows or checks the vector.
void SetU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
}

// Where the tag's table starts in a single font's file.
size_t TableOffset(const std::vector<uint8_t>& font, uint32_t tag, size_t sfntAt = 0) {
  // The table count is the 16-bit number at byte 4 of the offset table. The directory starts at
  // byte 12 with 16 bytes per entry: tag first, table offset at byte 8. For i = 1 in a single
  // font, the entry is at 28 and its offset at 36.
  const uint16_t count = uint16_t(font[sfntAt + 4] << 8 | font[sfntAt + 5]);
  for (size_t i = 0; i < count; ++i) {
    size_t entry = sfntAt + 12 + 16 * i;
    uint32_t entryTag = uint32_t(font[entry]) << 24 | font[entry + 1] << 16 | font[entry + 2] << 8 | font[entry + 3];
    if (entryTag == tag) {
      // Table offsets count from the start of the file even inside a collection, so sfntAt is not
      // added.
      return size_t(font[entry + 8]) << 24 | font[entry + 9] << 16 | font[entry + 10] << 8 | font[entry + 11];
    }
  }
  // Marks the test as failed but doesn't stop it, so the caller goes on with offset 0.
  ADD_FAILURE() << "no such table";
  return 0;
}

// The font with its header's adjustment one off what the builder stored.
std::vector<uint8_t> WithBadAdjustment(std::vector<uint8_t> font, uint32_t headerTag) {
  // Byte 11 is the lowest byte of the adjustment at bytes 8 to 11. Flipping its last bit moves the
  // value up or down by one, so it can't stay correct. The font is a copy, so the caller's bytes
  // don't change.
  font[TableOffset(font, headerTag) + 11] ^= 1;
  return font;
}

TEST(Driver, TheProbeReportsBeforeEachEnabledTestOnce) {
  kolmtest::ScratchDir folder;
  const std::string path = Write(folder, "mixed.ttf", kolmtest::BuildSfnt({{Tag("bdat"), Filler(8)},
                                                                          {Tag("bhed"), Header(0)},
                                                                          {Tag("bloc"), Filler(8)},
                                                                          {Tag("glyf"), Filler(256)},
                                                                          {Tag("maxp"), kolmtest::MaxpTable(1)}}));
  // The font has no 'acnt' table, so both errors come from the probe; one enabled test gives one
  // pair of them.
  EXPECT_EQ(RunCheck({"-t", "acnt", path}),
            FileBanner(path) + " ------ sfnt: , sfnt ID: 0 ------\n"
            "    Error: Font has inconsistent indications of whether or not it is sbit-only font\n"
            "    Error: 'glyf' table should not present in sbit only font.\n");
  // Without 'bhed' the font makes no claim to be bitmap-only.
  const std::string plain = Write(folder, "plain.ttf", kolmtest::BuildSfnt({{Tag("bdat"), Filler(8)},
                                                                           {Tag("bloc"), Filler(8)},
                                                                           {Tag("glyf"), Filler(8)},
                                                                           {Tag("maxp"), kolmtest::MaxpTable(1)}}));
  // Six tests are enabled, none of whose tables the font has. Nothing follows the banner, so the
  // probe stays silent each time although 'bdat', 'bloc' and 'glyf' occur together.
  EXPECT_EQ(RunCheck({"-t", "acnt", "-t", "cvt", "-t", "EBSC", "-t", "gasp", "-t", "hsty", "-t", "morx", plain}),
            FileBanner(plain) + " ------ sfnt: , sfnt ID: 0 ------\n");
}

// The expected value is the one the font stored before it was cleared (fontTools reads 0xbab402eb
// there), the actual one what the file holds now.
TEST(Driver, ChecksumOfAFontWhoseAdjustmentWasCleared) {
  std::vector<uint8_t> font = kolmtest::ReadFile(kDejaVuSans);
  // Must end the test here: TableOffset would index into an empty vector.
  ASSERT_FALSE(font.empty()) << "fonts-dejavu-core is not installed";
  // The checksum is defined with this field taken as zero, so clearing it leaves the expected
  // value as it was.
  SetU32(font, TableOffset(font, kolm::tag::head) + 8, 0);
  kolmtest::ScratchDir folder;
  const std::string path = Write(folder, "DejaVuSans.ttf", font);
  EXPECT_EQ(RunCheck({"-r", "w", "-t", "head", path}),
            FileBanner(path) + " ------ sfnt: DejaVu Sans, sfnt ID: 0 ------\n"
            "    Warning:  head - bad checkSumAdjustment, expected: 0xbab402eb, actual: 0x0\n\n");
}

TEST(Driver, NoChecksumWarningOnSoundFonts) {
  std::vector<std::string> paths;
  for (const std::string& name : kolmtest::TestFontNames({".ttf", ".otf"})) {
    paths.push_back(kolmtest::DataPath("fonts/" + name));
  }
  for (const char* folder : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2",
                             "/usr/share/fonts/truetype/freefont"}) {
    // Has to come before the iterator, whose constructor throws if the folder is missing.
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder << " is not installed";
    // Takes every entry, whatever its extension, and doesn't go into subfolders.
    for (const auto& file : std::filesystem::directory_iterator(folder)) paths.push_back(file.path());
  }
  for (const std::string& path : paths) {
    const std::string text = RunCheck({"-r", "w", "-t", "head", path});
    EXPECT_EQ(Count(text, "checkSumAdjustment"), 0u) << text;
    // One banner shows that the file was read as a font. Without this, a file that failed to load
    // would pass for lack of warnings.
    EXPECT_EQ(Count(text, " ------ sfnt: "), 1u) << path;
  }
}

TEST(Driver, ChecksumRunsBeforeTheHeaderTestInUse) {
  kolmtest::ScratchDir folder;
  const std::string outline = Write(folder, "outline.ttf",
      WithBadAdjustment(kolmtest::BuildSfnt({{Tag("head"), Header(0)}, {Tag("maxp"), kolmtest::MaxpTable(1)}}),
                        kolm::tag::head));
  const std::string bitmap = Write(folder, "bitmap.ttf",
      WithBadAdjustment(kolmtest::BuildSfnt({{Tag("bdat"), Filler(8)}, {Tag("bhed"), Header(0)},
                                             {Tag("bloc"), Filler(8)}, {Tag("maxp"), kolmtest::MaxpTable(1)}}),
                        kolm::tag::bhed));
  const std::string headless = Write(folder, "headless.ttf", kolmtest::BuildSfnt({{Tag("maxp"), kolmtest::MaxpTable(1)}}));
  struct Case {
    std::string path, table, tag;  // tag: the header the warning names; empty for none
  } cases[] = {{outline, "head", "head"}, {outline, "bhed", ""}, {bitmap, "bhed", "bhed"}, {bitmap, "head", ""}};
  // Each font has a bad adjustment and is run with its own header's test and with the other's. The
  // empty tags show that the check depends on the selected test, not just on the bad value.
  for (const Case& c : cases) {
    const std::string text = RunCheck({"-r", "w", "-t", c.table, c.path});
    EXPECT_EQ(Count(text, "bad checkSumAdjustment"), c.tag.empty() ? 0u : 1u) << c.path << " -t " << c.table;
    if (!c.tag.empty()) {
      EXPECT_EQ(Count(text, "Warning:  " + c.tag + " - bad"), 1u) << text;
    }
  }
  // With no header there is nothing to compare, so the exact text holds the missing-table error
  // and no checksum warning.
  EXPECT_EQ(RunCheck({"-t", "head", headless}), FileBanner(headless) + " ------ sfnt: , sfnt ID: 0 ------\n"
                                                                     "    Something's wrong!!!\n"
                                                                     "    Error: No 'head' table present in this font.\n");
}

// A collection member sums its own offset table, directory and tables.
TEST(Driver, ChecksumOfCollectionMembers) {
  const std::vector<kolmtest::SfntTable> one = {{Tag("head"), Header(0)}, {Tag("maxp"), kolmtest::MaxpTable(3)}};
  const std::vector<kolmtest::SfntTable> two = {{Tag("head"), Header(0)}, {Tag("maxp"), kolmtest::MaxpTable(7)}};
  std::vector<uint8_t> collection = kolmtest::BuildCollection({one, two});
  // The collection header keeps its member offsets from byte 12 on, so this is the first member's.
  const size_t memberAt = size_t(collection[12]) << 24 | collection[13] << 16 | collection[14] << 8 | collection[15];
  // 12 bytes of offset table plus two 16-byte directory entries, 44 in all. The 2 must match the
  // number of tables in the member.
  uint32_t sum = kolmtest::SumWords(std::vector<uint8_t>(collection.begin() + memberAt,
                                                         collection.begin() + memberAt + 12 + 2 * 16));
  // Order doesn't matter, as the 32-bit sum wraps. The 'head' adjustment must still be zero here,
  // or it would count towards its own checksum.
  for (const kolmtest::SfntTable& table : one) {
    const size_t at = TableOffset(collection, table.tag, memberAt);
    sum += kolmtest::SumWords(std::vector<uint8_t>(collection.begin() + at, collection.begin() + at + table.bytes.size()));
  }
  // Unsigned subtraction wraps as the format intends: a sum of 0xC0000000 would give 0xF1B0AFBA.
  SetU32(collection, TableOffset(collection, kolm::tag::head, memberAt) + 8, 0xB1B0AFBA - sum);
  kolmtest::ScratchDir folder;
  const std::string path = Write(folder, "two.ttc", collection);
  const std::string text = RunCheck({"-r", "w", "-t", "head", path});
  // The last banner belongs to the second member, whose adjustment was not set; the only warning
  // must come after it.
  const size_t second = text.rfind(" ------ sfnt: ");
  EXPECT_EQ(Count(text, "bad checkSumAdjustment"), 1u) << text;
  // A missing text would give npos, which also exceeds second, so this relies on the count above
  // being 1.
  EXPECT_GT(text.find("bad checkSumAdjustment"), second) << text;
}

// The whole run on real fonts of tests/data, one of each kind of font file, word for word.
TEST(Driver, GoldenReports) {
  for (const char* name : {"TestGLYFOne.ttf", "TTC.ttc", "DFONT.dfont"}) {
    kolmtest::ScratchDir folder;
    kolmtest::CopyTestFont(folder, name);
    kolmtest::RunOptions options;
    options.folder = folder.path();
    // The font is passed by bare name, so the scratch folder's path, different between runs, stays
    // out of the compared report.
    kolmtest::RunResult result = kolmtest::RunProgram(KOLM_BINARY_DIR "/kolmcheck/kolmcheck", {"-r", "ewni", name}, options);
    EXPECT_EQ(result.status, 0) << name;
    EXPECT_EQ(result.err, "") << name;
    // For the first font this is kolmcheck/TestGLYFOne.ttf.ewni.txt; any change to the wording of
    // a report it contains means updating that file too.
    EXPECT_EQ(result.out, kolmtest::ReadText(kolmtest::DataPath(std::string("kolmcheck/") + name + ".ewni.txt"))) << name;
  }
}

}  // namespace
