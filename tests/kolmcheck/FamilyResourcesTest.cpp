// The 'FOND' family test over suitcases made with the resource-fork writer, and the 'FOND' layout
// routines it shares with the family tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "FondLayout.h"
#include "KolmCheckRun.h"
#include "KolmTags.h"
#include "ResourceFork.h"
#include "SfntBuilder.h"

namespace {

using kolm::platform::ForkStatus;
using kolmtest::BigEndian;

constexpr int16_t kSfntID = 128;

struct Family {
  int16_t familyID = kSfntID;
  uint16_t boxLeft = 0;
  uint8_t styleIndex = 0;
};

// A 'FOND' listing 'sfnt' 128, with a one-entry offset table, a bounding box for the plain style
// and a style-mapping table of base name "Kolm" whose 48 style index bytes are all the same.
std::vector<uint8_t> Fond(const Family& family) {
  constexpr uint32_t kStyleMapping = 78;
  BigEndian b;
  b.U16(0).U16(uint16_t(family.familyID)).Zeros(12).U32(0).U32(0).U32(kStyleMapping).Zeros(24);
  b.U16(0).U16(0).U16(0).U16(uint16_t(kSfntID));    // association table: one outline font
  b.U16(0).U32(6);                                   // offset table: the box table 6 bytes on
  b.U16(0).U16(0).U16(family.boxLeft).U16(0).U16(0x0AB0).U16(0x0C00);  // bounding-box table
  b.U16(0).U32(0).U32(0);                            // style mapping: flags, no encoding, reserved
  for (int k = 0; k < 48; ++k) b.U8(family.styleIndex);
  b.U16(1).U8(4).Bytes("Kolm");
  return b;
}

// kolmcheck -r LEVELS -t FOND over a suitcase (a file with a sidecar resource fork) of the family
// and one 'sfnt' resource; the finding lines.
std::vector<std::string> SuitcaseFindings(const Family& family, const std::string& levels) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("Suitcase");
  EXPECT_TRUE(kolmtest::WriteFile(path, {}));
  kolm::platform::ResourceMap map;
  const std::pair<uint32_t, std::vector<uint8_t>> resources[] = {
      {kolm::tag::FOND, Fond(family)},
      {kolm::tag::sfnt, kolmtest::BuildSfnt({{kolmtest::Tag("maxp"), kolmtest::MaxpTable(1)}})}};
  for (const auto& [type, data] : resources) {
    auto resource = std::make_unique<kolm::platform::Resource>();
    resource->type = type;
    resource->id = kSfntID;
    resource->data = data;
    map.resources.push_back(std::move(resource));
  }
  std::vector<uint8_t> fork;
  EXPECT_EQ(kolm::platform::BuildResourceFork(map, fork), ForkStatus::kOk);
  EXPECT_EQ(kolm::platform::WriteFileTypeCreator(path, {kolmtest::Tag("FFIL"), 0}), ForkStatus::kOk);
  EXPECT_EQ(kolm::platform::WriteResourceForkBytes(path, fork.data(), fork.size()), ForkStatus::kOk);
  std::istringstream text(checktest::RunCheck({"-r", levels, "-t", "FOND", path}));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("    ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(FamilyTest, FamilyIDMustBeTheResourceID) {
  EXPECT_EQ(SuitcaseFindings({}, "ew"), std::vector<std::string>{});
  EXPECT_EQ(SuitcaseFindings({.familyID = 130}, "ew"),
            std::vector<std::string>{
                "    Error: The FOND resource ID (128) does not match the font family ID (130)"});
}

TEST(FamilyTest, InvalidStyleCodeStopsTheStyles) {
  EXPECT_EQ(SuitcaseFindings({.styleIndex = 0x85}, "e"),
            (std::vector<std::string>{"    Error: FOND style code invalid: 65413",
                                      "    Error: Request for invalid FOND name, -123"}));
}

TEST(FamilyTest, BoundingBoxValues) {
  const std::vector<std::string> lines = SuitcaseFindings({.boxLeft = 0xF000}, "i");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "    Information: 1-point bounding-box left: 0xF000  /* -1.0000, -12 at 12-pt */"),
            lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "    Information: 1-point bounding-box top: 0x0C00  /* 0.7500, 9 at 12-pt */"),
            lines.end());
  EXPECT_EQ(lines.back(), "    Information:  - FOND - Table Test Complete.");
  // Below -4.0 the value is stored as sign and magnitude.
  const std::vector<std::string> signMagnitude = SuitcaseFindings({.boxLeft = 0x8800}, "i");
  EXPECT_NE(std::find(signMagnitude.begin(), signMagnitude.end(),
                      "    Information: 1-point bounding-box left: 0x8800  /* -0.5000, -6 at 12-pt */"),
            signMagnitude.end());
}

TEST(FamilyTest, PlainFontHasNoFamilyResource) {
  kolmtest::ScratchDir folder;
  const std::string path = folder.File("font.ttf");
  ASSERT_TRUE(kolmtest::WriteFile(path, kolmtest::BuildSfnt({{kolmtest::Tag("maxp"), kolmtest::MaxpTable(1)}})));
  EXPECT_EQ(checktest::RunCheck({"-r", "i", "-t", "FOND", path}),
            checktest::FileBanner(path) + "    Information: No 'FOND' resource found.\n ------ sfnt: , sfnt ID: 0 ------\n");
}

TEST(FondLayout, ScaleOnePointValue) {
  const int32_t cases[][3] = {{0x0800, 12, 6}, {0x0155, 12, 1}, {-0x0200, 12, -1}, {-0x1000, 12, -12}};
  for (const auto& c : cases) EXPECT_EQ(kolm::tools::ScaleOnePointValue(c[0], c[1]), c[2]) << c[0];
}

TEST(FondLayout, TableOffsets) {
  // No width, kerning or style-mapping table: no offset or bounding-box table either.
  std::vector<uint8_t> bare(60, 0);
  auto offsets = kolm::tools::NewFONDTableOffsets(kolm::ByteView(bare.data(), bare.size()));
  EXPECT_EQ(offsets.offsetTable, 0u);
  EXPECT_EQ(offsets.boundingBoxTable, 0u);
  // A width table right behind the association table: still none.
  bare[19] = 60;
  offsets = kolm::tools::NewFONDTableOffsets(kolm::ByteView(bare.data(), bare.size()));
  EXPECT_EQ(offsets.offsetTable, 0u);
  const std::vector<uint8_t> fond = Fond({});
  offsets = kolm::tools::NewFONDTableOffsets(kolm::ByteView(fond.data(), fond.size()));
  EXPECT_EQ(offsets.offsetTable, 60u);
  EXPECT_EQ(offsets.boundingBoxTable, 66u);
  EXPECT_EQ(offsets.styleMappingTable, 78u);
}

TEST(FondLayout, GetFONDString) {
  const std::vector<uint8_t> list = BigEndian().U16(2).U8(1).Bytes("a").U8(2).Bytes("bc");
  const kolm::ByteView view(list.data(), list.size());
  EXPECT_EQ(kolm::tools::GetFONDString(view, 2), "bc");
  EXPECT_FALSE(kolm::tools::GetFONDString(view, 0));
  EXPECT_FALSE(kolm::tools::GetFONDString(view, 3));
}

}  // namespace
