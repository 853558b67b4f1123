// The generic AAT state-table check on small tables made in code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolmCheckRun.h"
#include "Report.h"
#include "SfntBuilder.h"
#include "StateTable.h"

namespace {

using kolmtest::BigEndian;

struct Shape {
  int16_t classCount = 4;
  uint16_t classTableOffset = 8;
  uint16_t entryCount = 2;
  uint16_t entry0Flags = 0;
  bool orphanState = false;  // a third row that no entry names
};

// Header, class table (glyphs 0 and 1 in class 1) at 8, state array at 14, entries after it:
// every entry goes to state 0, state 0 reaches entry 1 through class 3.
std::vector<uint8_t> StateTable(const Shape& shape) {
  const uint16_t rows = shape.orphanState ? 3 : 2;
  const uint16_t stateArray = 14;
  const uint16_t entryTable = uint16_t(stateArray + rows * 4);
  BigEndian table;
  table.U16(uint16_t(shape.classCount)).U16(shape.classTableOffset).U16(stateArray).U16(entryTable);
  table.U16(0).U16(2).U8(1).U8(1);
  for (uint16_t row = 0; row < rows; ++row) table.U8(0).U8(0).U8(0).U8(row == 0 ? 1 : 0);
  for (uint16_t e = 0; e < shape.entryCount; ++e) table.U16(stateArray).U16(e == 0 ? shape.entry0Flags : 0);
  return table;
}

std::string Check(const std::vector<uint8_t>& table, uint16_t definedFlags = 0xC000) {
  checktest::CapturedOutput output;
  kolmcheck::SetReportLevels(1, "ewni");
  std::vector<uint32_t> boundaries;
  kolmcheck::CheckStateTable(kolm::ByteView(table.data(), table.size()), 10, 3, 4, definedFlags, boundaries);
  return output.Text();
}

TEST(StateTable, Findings) {
  struct Case {
    const char* what;
    Shape shape;
    std::string first;  // the first finding, "" for none
  };
  const std::vector<Case> cases = {
      {"sound", {}, ""},
      {"class table too near", {4, 7}, "    Error: class table offset 0x0007 is too small\n"},
      {"three classes", {3}, "    Error: bad state table row width 3\n"},
      {"300 entries", {4, 8, 300}, "    Notice: there are 300 state entries; no entry above 255 can be referenced\n"},
      {"undefined flags", {4, 8, 2, 0x0010}, "    Warning: the action flags for entry 0 contain undefined flags 0x0016\n"},
      {"orphan state", {4, 8, 2, 0, true}, "    Notice: state 2 is never referenced\n"},
  };
  for (const Case& c : cases) {
    const std::string text = Check(StateTable(c.shape));
    EXPECT_EQ(text.substr(0, text.find('\n') == std::string::npos ? 0 : text.find('\n') + 1), c.first) << c.what << "\n" << text;
  }
  // Only the first 256 entries are examined: 2 … 255 are unreferenced, 256 and up not reported.
  const std::string many = Check(StateTable({4, 8, 300}));
  EXPECT_NE(many.find("entry 255 is never referenced"), std::string::npos);
  EXPECT_EQ(many.find("entry 256 is never referenced"), std::string::npos);
}

TEST(StateTable, BadLinksAreNotWalked) {
  std::vector<uint8_t> table = StateTable({});
  table[14 + 3] = 9;  // state 0, class 3 names entry 9 of 2
  table[22 + 1] = 15;  // entry 0 goes to 15: not on a row boundary
  const std::string text = Check(table);
  EXPECT_NE(text.find("    Error: state 0, class 3: bad index 9\n"), std::string::npos) << text;
  EXPECT_NE(text.find("    Error: the new state value 0x000f for entry 0 is not on a state boundary\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("never referenced"), std::string::npos) << text;
}

TEST(StateTable, ListHelpers) {
  std::vector<uint32_t> list{30, 8, 14};
  EXPECT_EQ(kolmcheck::AddUniqueValue(list, 3, 14), 3u);
  EXPECT_EQ(kolmcheck::AddUniqueValue(list, 3, 22), 4u);
  kolmcheck::SortValues(list);
  EXPECT_EQ(list, (std::vector<uint32_t>{8, 14, 22, 30}));
  EXPECT_EQ(kolmcheck::NextBoundary(list, 14), 22u);
  EXPECT_EQ(kolmcheck::NextBoundary(list, 40), 30u);  // never past the list
}

}  // namespace
