// Every table of every test font dumps in the generic form, and fusing the dump back gives the
// same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GenericTable.h"
#include "Kolm.h"
#include "KolmFontList.h"
#include "KolmXmlSettings.h"
#include "RunProgram.h"
#include "TestSupport.h"

namespace {

std::vector<uint8_t> TableBytes(KmemHandle font, uint32_t tag) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t length = 0;
  KmemPtr table = KolmGetFontTablePtr(font, tag, &length, &usn);
  EXPECT_EQ(usn.code, 0);
  std::vector<uint8_t> bytes(table, table + (table ? length : 0));
  KmemDisposePtr(table, &usn);
  return bytes;
}

std::string TagText(uint32_t tag) {
  return {static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
          static_cast<char>(tag)};
}

// Dumps one table to a temporary file and, unless the font cannot be written, fuses that file
// back into the same font.
void RoundTrip(KmemHandle font, uint32_t tag, bool writable, const std::string& where) {
  std::vector<uint8_t> original = TableBytes(font, tag);
  if (original.empty()) return;  // a table without data has nothing to dump
  FILE* document = std::tmpfile();
  ASSERT_NE(document, nullptr);
  USNBlock usn;
  ClearUSN(&usn);
  gOutputFile = document;
  gTableTag = tag;
  ProcessGenericDump(font, tag, &usn);
  gOutputFile = stdout;
  ASSERT_EQ(usn.code, 0) << where;
  if (!writable) {
    std::fclose(document);
    return;
  }
  std::rewind(document);
  gInputFile = document;
  ProcessGenericFuse(font, tag, &usn);
  gInputFile = stdin;
  std::fclose(document);
  ASSERT_EQ(usn.code, 0) << where;
  EXPECT_EQ(TableBytes(font, tag), original) << where;
}

TEST(KolmxmlGenericRoundTrip, EveryTableOfEveryTestFont) {
  kolmtest::ScratchDir folder;
  size_t tables = 0;
  for (const std::string& name : kolmtest::TestFontNames({".ttf", ".otf", ".ttc", ".dfont"})) {
    std::string copy = kolmtest::CopyTestFont(folder, name);
    std::vector<uint8_t> before = kolmtest::ReadFile(copy);
    KolmFSRef reference{};
    std::snprintf(reference.path, sizeof(reference.path), "%s", copy.c_str());
    USNBlock usn;
    ClearUSN(&usn);
    uint32_t count = 0;
    KolmFontList list = KolmFSRefToFontList(&reference, 0, &count, &usn);
    ASSERT_EQ(usn.code, 0) << copy;
    for (uint32_t i = 0; i < count; ++i) {
      KmemHandle font = list[i].font;
      uint32_t tableCount = KolmCountFontTables(font, &usn);
      for (uint32_t index = 1; index <= tableCount; ++index) {
        KolmFourCharCode tag = 0;
        KolmGetFontTable(font, index, nullptr, &tag, &usn);
        ASSERT_EQ(usn.code, 0);
        // The framework keeps fonts of collections read-only.
        RoundTrip(font, tag, list[i].readOnly == 0, copy + " '" + TagText(tag) + "'");
        ++tables;
      }
    }
    KolmDisposeAndCloseFontList(count, list, &usn);
    EXPECT_EQ(usn.code, 0) << copy;
    EXPECT_EQ(kolmtest::ReadFile(copy), before) << copy;
  }
  EXPECT_GT(tables, 300u);
}

}  // namespace
