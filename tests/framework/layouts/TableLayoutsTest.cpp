// The table layouts: every description tiles its table without gaps or overlaps, the 'OS/2'
// sizes by version, and fields read and stored by their width and sign.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "Tables/KolmTableLayouts.h"

namespace {

using kolm::layout::Field;
using kolm::layout::Layout;

// The test walks each layout with a running end offset. A gap or an overlap makes a field's offset
// differ from it, and a missing tail shows up in the final size check.
TEST(TableLayouts, FieldsTileEachTableInOrder) {
  const Layout* layouts[] = {&kolm::layout::kHead,       &kolm::layout::kHhea,
                             &kolm::layout::kVhea,       &kolm::layout::kMaxp,
                             &kolm::layout::kPostHeader, &kolm::layout::kOS2,
                             &kolm::layout::kHdmxHeader, &kolm::layout::kHdmxRecord};
  for (const Layout* layout : layouts) {
    uint32_t next = 0;
    for (const Field& field : layout->fields) {
      EXPECT_EQ(field.offset, next) << layout->name << " " << field.name;
      EXPECT_TRUE(field.width == 1 || field.width == 2 || field.width == 4 || field.width == 8)
          << layout->name << " " << field.name;
      next = field.offset + field.width;
    }
    EXPECT_EQ(next, layout->size) << layout->name;
  }
}

TEST(TableLayouts, OS2SizeByVersion) {
  const std::pair<uint16_t, uint32_t> cases[] = {{0, 78}, {1, 86}, {2, 96}, {3, 96}, {4, 96}, {5, 100}};
  for (auto [version, size] : cases) EXPECT_EQ(kolm::layout::OS2Size(version), size) << version;
  // Evaluated by the compiler, so the lookup by name must stay usable in a constant expression,
  // and a moved field stops the build.
  static_assert(kolm::layout::OffsetOf(kolm::layout::kOS2, "sTypoAscender") == 68);
}

TEST(TableLayouts, ReadAndStoreFollowWidthAndSign) {
  std::array<uint8_t, 8> bytes{};
  const Field cases[] = {{"s16", 0, 2, true}, {"u16", 0, 2, false}, {"s32", 0, 4, true},
                         {"u8", 0, 1, false}, {"date", 0, 8, true, kolm::layout::Kind::kDate}};
  // -2 and 0xFFFE both store the bytes FF FE, so only the sign flag tells them apart on reading.
  // -70000 needs more than two bytes and the date more than four, so a shortened read would change
  // them.
  const int64_t values[] = {-2, 0xFFFE, -70000, 0xFF, -1234567890123};
  for (size_t i = 0; i < std::size(cases); ++i) {
    bytes.fill(0);
    kolm::layout::Store(bytes.data(), cases[i], values[i]);
    int64_t read = 0;
    ASSERT_TRUE(kolm::layout::Read(kolm::ByteView(bytes.data(), bytes.size()), cases[i], read));
    EXPECT_EQ(read, values[i]) << cases[i].name;
  }
  int64_t value = 0;
  // The view holds 3 bytes and "s32" at offset 0 needs 4.
  EXPECT_FALSE(kolm::layout::Read(kolm::ByteView(bytes.data(), 3), cases[2], value));  // too short
}

}  // namespace
