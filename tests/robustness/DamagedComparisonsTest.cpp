// kolmcompare over damaged fonts: each damaged case compared with the sound font it was made
// from, both ways round. Each comparison must end with the report's closing line or a reported
// failure; never a crash, a sanitizer report or a hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CaseTimer.h"
#include "Checks.h"
#include "Damage.h"
#include "EveryDumper.h"
#include "HostileInput.h"
#include "SbitFixtures.h"
#include "SfntBuilder.h"
#include "KolmCompareErrors.h"
#include "KolmCompareFonts.h"
#include "KolmCompareSettings.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "TestSupport.h"

namespace {

using hostile::DamagedFont;

// Fonts with the tables the comparators read field by field or walk: 'head', 'hhea', 'hmtx',
// 'maxp', 'post', 'OS/2', 'cmap', 'name' and 'glyf' in all of them, 'feat', 'morx', 'prop' and
// 'cvt '.
const char* const kFonts[] = {"TestGLYFOne.ttf", "aat-feat.ttf", "TestCMAPMacTurkish.ttf", "TestMORXTen.ttf",
                              "prop-sample.ttf"};
// 'vhea', 'vmtx' and 'gvar' too, with only their lengths cut (extreme fields in a font of this
// size take long).
const char* const kVerticalFont = "TestGVAROne.ttf";

// True when the two copies of a table differ only by zero bytes that pad the longer one to a
// multiple of four, which the comparison does not count as a change.
bool PaddingOnly(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const std::vector<uint8_t>& longer = a.size() > b.size() ? a : b;
  const std::vector<uint8_t>& shorter = a.size() > b.size() ? b : a;
  if (longer.size() == shorter.size() || longer.size() % 4 != 0 || longer.size() - shorter.size() > 3) return false;
  return std::equal(shorter.begin(), shorter.end(), longer.begin()) &&
         std::all_of(longer.begin() + shorter.size(), longer.end(), [](uint8_t byte) { return byte == 0; });
}

// True for a 'head' or 'bhed' whose copies differ only in checkSumAdjustment (bytes 8 to 11),
// which follows from the rest of the file: the comparison does not count it as a change.
bool ChecksumAdjustmentOnly(uint32_t tag, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if ((tag != kolm::tag::head && tag != kolm::tag::bhed) || a.size() != b.size() || a.size() < 12) return false;
  return std::equal(a.begin(), a.begin() + 8, b.begin()) && std::equal(a.begin() + 12, a.end(), b.begin() + 12);
}

// The tags of the tables both fonts have whose bytes differ, as the framework reads them.
std::vector<uint32_t> ChangedTables(KmemHandle modified, KmemHandle original) {
  std::vector<uint32_t> changed;
  auto originalTables = hostile::TableBytes(original);
  for (const auto& [tag, bytes] : hostile::TableBytes(modified)) {
    auto other = std::find_if(originalTables.begin(), originalTables.end(),
                              [&](const auto& table) { return table.first == tag; });
    if (other == originalTables.end() || bytes.empty() || other->second.empty()) continue;
    if (bytes != other->second && !PaddingOnly(bytes, other->second) && !ChecksumAdjustmentOnly(tag, bytes, other->second)) {
      changed.push_back(tag);
    }
  }
  return changed;
}

// A damaged table ends only its own section: the report runs to its closing line and names
// every changed table, those after the damaged one included.
void CompareOneWay(KmemHandle modified, KmemHandle original, const std::string& where,
                   hostile::CapturedDiagnostics& diagnostics) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* report = open_memstream(&buffer, &size);
  ASSERT_NE(report, nullptr);
  kolmcompare::gOutputFile = report;
  USNBlock usn;
  ClearUSN(&usn);
  hostile::SharedCaseTimer().Start(where);
  const bool complete = kolmcompare::DiffFontTables(modified, original, &usn);
  hostile::SharedCaseTimer().Stop();
  std::fclose(report);
  kolmcompare::gOutputFile = stdout;
  std::string text(buffer, size);
  std::free(buffer);
  diagnostics.Take();
  EXPECT_EQ(usn.code, 0) << where;
  EXPECT_TRUE(text.ends_with("#####End tables changed\n\n")) << where << "\n" << text;
  for (uint32_t tag : ChangedTables(modified, original)) {
    EXPECT_NE(text.find("\n\t'" + hostile::TagText(tag) + "'\n"), std::string::npos)
        << where << ": the changed '" << hostile::TagText(tag) << "' table is not named";
  }
  // A section that says a table cannot be read makes the comparison incomplete, and only such.
  EXPECT_EQ(complete, text.find("table cannot be read: ") == std::string::npos) << where << "\n" << text;
}

// withDumpers also runs the dumper of each damaged table.
void CheckComparisons(const std::string& name, const std::vector<uint8_t>& sound,
                      const std::vector<DamagedFont>& cases, bool withDumpers = false) {
  ASSERT_FALSE(cases.empty()) << name;
  hostile::CapturedDiagnostics diagnostics;
  hostile::FontFromBytes original(sound);
  ASSERT_NE(original.font(), nullptr) << name;
  for (const DamagedFont& damaged : cases) {
    hostile::FontFromBytes modified(damaged.bytes);
    if (modified.font() == nullptr) continue;
    const std::string where = name + " " + damaged.what;
    CompareOneWay(modified.font(), original.font(), where + " (modified)", diagnostics);
    CompareOneWay(original.font(), modified.font(), where + " (original)", diagnostics);
    if (withDumpers) {
      hostile::SharedCaseTimer().Start(where + " (dumpers)");
      kolmtest::RunEveryDumper(modified.font(), damaged.targets);
      hostile::SharedCaseTimer().Stop();
      diagnostics.Take();
    }
    if (::testing::Test::HasFailure()) return;  // one broken case says enough
  }
}

// The tables of a single font file by tag, as far as its directory lies in the file: each table's
// bytes, or none when its entry places it past the end of the file (the first entry of a tag
// counts).
std::map<uint32_t, std::optional<std::vector<uint8_t>>> FileTables(const std::vector<uint8_t>& file) {
  std::map<uint32_t, std::optional<std::vector<uint8_t>>> tables;
  kolm::ByteView view(file.data(), file.size());
  uint16_t count = 0;
  if (!view.U16(4, count)) return tables;
  for (size_t i = 0; i < count; ++i) {
    uint32_t tag = 0, offset = 0, length = 0;
    if (!view.U32(12 + 16 * i, tag) || !view.U32(12 + 16 * i + 8, offset) || !view.U32(12 + 16 * i + 12, length)) break;
    if (tables.count(tag) != 0) continue;
    if (view.Has(offset, length)) tables[tag] = std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length);
    else tables[tag] = std::nullopt;
  }
  return tables;
}

// Two font files compared as the program compares them: a table whose directory entry or bytes
// lie outside its file ends only its own section, and every table both files hold is compared.
void CompareFiles(const std::string& name, const std::vector<uint8_t>& sound, const std::vector<DamagedFont>& cases) {
  ASSERT_FALSE(cases.empty()) << name;
  hostile::CapturedDiagnostics diagnostics;
  kolmtest::ScratchDir folder;
  const std::string good = folder.File("good.ttf"), bad = folder.File("bad.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(good, sound));
  for (const DamagedFont& damaged : cases) {
    ASSERT_TRUE(kolmtest::WriteFile(bad, damaged.bytes));
    for (const bool damagedModified : {true, false}) {
      const std::string where = name + " " + damaged.what + (damagedModified ? " (modified)" : " (original)");
      char* buffer = nullptr;
      size_t size = 0;
      FILE* report = open_memstream(&buffer, &size);
      ASSERT_NE(report, nullptr);
      kolmcompare::gOutputFile = report;
      hostile::SharedCaseTimer().Start(where);
      const kolmcompare::DiffStatus status = damagedModified ? kolmcompare::DiffFontFiles(bad.c_str(), good.c_str())
                                                             : kolmcompare::DiffFontFiles(good.c_str(), bad.c_str());
      hostile::SharedCaseTimer().Stop();
      std::fclose(report);
      kolmcompare::gOutputFile = stdout;
      const std::string text(buffer, size);
      std::free(buffer);
      diagnostics.Take();
      // Only a file without a whole offset table is no font at all.
      if (damaged.bytes.size() < 12) {
        EXPECT_EQ(status, kolmcompare::kDiffFailed) << where;
        continue;
      }
      ASSERT_NE(status, kolmcompare::kDiffFailed) << where;
      EXPECT_TRUE(text.ends_with("#####End tables changed\n\n")) << where << "\n" << text;
      const auto damagedTables = FileTables(damaged.bytes);
      const auto soundTables = FileTables(sound);
      for (const auto& [tag, bytes] : damagedTables) {
        const auto other = soundTables.find(tag);
        if (other == soundTables.end()) continue;
        const std::string tagLine = "\n\t'" + hostile::TagText(tag) + "'\n";
        if (!bytes) {
          EXPECT_NE(text.find(tagLine + "\n##### The '" + hostile::TagText(tag) + "' table cannot be read: in the " +
                              (damagedModified ? "modified" : "original") + " font, its directory entry places it"),
                    std::string::npos)
              << where << "\n" << text;
        } else if (*bytes != *other->second && !PaddingOnly(*bytes, *other->second)) {
          EXPECT_NE(text.find(tagLine), std::string::npos) << where << ": the changed table is not named\n" << text;
        }
      }
      if (::testing::Test::HasFailure()) return;  // one broken case says enough
    }
  }
}

TEST(DamagedComparisons, DirectoryOutsideTheFile) {
  for (const char* name : kFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CompareFiles(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, font.size() / 24 + 1)));
    CompareFiles(name, font, hostile::DirectoryExtremes(font));
  }
}

TEST(DamagedComparisons, CutShort) {
  for (const char* name : kFonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    size_t step = font.size() / 24 + 1;
    CheckComparisons(name, font, hostile::Truncations(font, hostile::TruncationLengths(font.size(), 0, step), true));
  }
}

TEST(DamagedComparisons, TableLengthsCutShort) {
  std::vector<const char*> fonts(std::begin(kFonts), std::end(kFonts));
  fonts.push_back(kVerticalFont);
  for (const char* name : fonts) {
    std::vector<uint8_t> font = hostile::TestFont(name);
    CheckComparisons(name, font, hostile::TableLengthCuts(font), true);
  }
}

// One case per font, so that the test's shards share out the longest of these sweeps.
class DamagedComparisonsOfFont : public testing::TestWithParam<const char*> {};

TEST_P(DamagedComparisonsOfFont, TableFieldsAtExtremes) {
  std::vector<uint8_t> font = hostile::TestFont(GetParam());
  CheckComparisons(GetParam(), font, hostile::TableFieldExtremes(font, 64), true);
}

INSTANTIATE_TEST_SUITE_P(TestFonts, DamagedComparisonsOfFont, testing::ValuesIn(kFonts));

TEST(DamagedComparisons, TablesSwapped) {
  std::vector<uint8_t> font = hostile::TestFont("TestGLYFOne.ttf");
  CheckComparisons("TestGLYFOne.ttf", font, hostile::SwappedTables(font));
}

// Embedded bitmaps and their scales: the 'bdat' comparator walks 'bloc', the 'EBSC' one its records.
TEST(DamagedComparisons, BitmapTables) {
  sbittest::BitmapTables bitmaps = sbittest::BuildBitmapTables(sbittest::EveryFormat());
  kolmtest::BigEndian scales;
  scales.U32(0x00020000).U32(2);
  for (int record = 0; record < 2; ++record) {
    for (uint8_t byte = 0; byte < 28; ++byte) scales.U8(static_cast<uint8_t>(byte + record));
  }
  std::vector<uint8_t> font = kolmtest::BuildSfnt({{kolmtest::Tag("EBSC"), scales},
                                                   {kolmtest::Tag("bdat"), bitmaps.data},
                                                   {kolmtest::Tag("bloc"), bitmaps.location},
                                                   {kolmtest::Tag("head"), kolmtest::HeadTable(1000)},
                                                   {kolmtest::Tag("maxp"), kolmtest::MaxpTable(13)}});
  CheckComparisons("bitmaps", font, hostile::TableLengthCuts(font), true);
  CheckComparisons("bitmaps", font, hostile::TableFieldExtremes(font, 64), true);
}

}  // namespace
