// 'just' and 'kern' routines: the generic and kashida tables, the state-table tests, the old-form
// 'kern' rewrite and the 'kern' made from a family resource's kerning.
#include <gtest/gtest.h>

#include "AatFixtures.h"
#include "ResourceFork.h"

namespace {

using namespace aattest;

constexpr uint32_t kOne = 0x00010000, kMinusQuarter = 0xFFFFC000;

// A 'prop' table (default word 0) with lookup format 0 over the given words.
Bytes PropOf(const std::vector<uint16_t>& words) {
  BigEndian prop;
  prop.U32(0x00020000).U16(1).U16(0).U16(0);
  for (uint16_t w : words) prop.U16(w);
  return prop;
}

// One width-delta cluster of one entry.
void Cluster(BigEndian& out, uint32_t grow, uint32_t shrink, uint16_t flags) {
  // Count (4), class (4), four limits (16) and two flag words (4) make 28 bytes, so the second of
  // two such clusters starts at offset 28, the value whitespace glyphs get in the lookup.
  out.U32(1).U32(0).U32(grow).U32(shrink).U32(grow).U32(shrink).U16(flags).U16(flags);
}

// Field order is that of a lookup format 2 segment, last glyph ahead of first: {3, 2, 28} covers
// glyphs 2 to 3. The value is an offset from the start of the clusters, so 0 is the first cluster.
struct Segment {
  uint16_t last, first, value;
};

// The generic table as laid out: header, lookup of segments, padding, two clusters.
Bytes GenericJust(const std::vector<Segment>& segments, uint16_t searchRange, uint16_t entrySelector,
                  uint16_t rangeShift, bool othersFixed) {
  // 34 is 16 bytes of headers, 12 of lookup header and 6 of closing segment, rounded up so the
  // clusters start on a multiple of 4. One segment gives 40 with no padding; two would give 46 and
  // round to 48.
  const uint16_t widths = uint16_t((34 + 6 * segments.size() + 3) & ~size_t(3));
  BigEndian out;
  out.U32(0x00010000).U16(0).U16(10).U16(0).U16(0).U16(widths).U16(0);
  out.U16(2).U16(6).U16(uint16_t(segments.size())).U16(searchRange).U16(entrySelector).U16(rangeShift);
  for (const Segment& s : segments) out.U16(s.last).U16(s.first).U16(s.value);
  out.U16(0xFFFF).U16(0xFFFF).U16(0);
  out.Zeros(widths - out.bytes().size());
  Cluster(out, othersFixed ? 0 : kOne, othersFixed ? 0 : kMinusQuarter, 2);
  Cluster(out, kOne, kMinusQuarter, 1);
  return out;
}

Bytes MakeGeneric(uint16_t glyphCount, const Bytes* prop, uint8_t othersFixed) {
  MemoryFont font(FontWith(glyphCount, {}));
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle propHandle = prop ? fonttest::HandleWith(*prop) : nullptr;
  Bytes table = TakeHandle(KolmMakeGenericJustTable(font.font(), propHandle ? *propHandle : nullptr, othersFixed, &usn));
  if (propHandle) fonttest::FreeHandle(propHandle);
  EXPECT_EQ(usn.code, 0);
  return table;
}

TEST(GenericJust, WithoutWhitespaceOneRunAndNinetySixBytes) {
  const Bytes table = MakeGeneric(5, nullptr, 0);
  ASSERT_EQ(table.size(), 96u);
  EXPECT_EQ(U16At(table, 12), 40);
  EXPECT_EQ(table, GenericJust({{4, 0, 0}}, 6, 0, 0, false));
  EXPECT_EQ(MakeGeneric(5, nullptr, 1), GenericJust({{4, 0, 0}}, 6, 0, 0, true));
}

TEST(GenericJust, WhitespaceRunsPointAtTheirCluster) {
  // Glyphs 2 and 3 are whitespace, class 10; 0x800A shows that the high flag bit must not hide the
  // class. Neighbours with the same answer merge into three runs. The largest power of two within
  // 3 is 2, hence search range 12, selector 1 and shift 18 - 12 = 6.
  const Bytes prop = PropOf({0, 1, 10, 0x800A, 11, 0});
  EXPECT_EQ(MakeGeneric(6, &prop, 1), GenericJust({{1, 0, 0}, {3, 2, 28}, {5, 4, 0}}, 12, 1, 6, true));
}

TEST(KashidaJust, PartsAlignedAndKashidasWinOverWhitespace) {
  MemoryFont font(FontWith(4, {}));
  USNBlock usn;
  ClearUSN(&usn);
  // Glyph 1 is whitespace here and is also in the kashida list below, so its cluster offset shows
  // which of the two wins.
  KmemHandle prop = fonttest::HandleWith(PropOf({0, 10, 0, 0}));
  KmemHandle classes = fonttest::HandleWith({1, 2, 3, 4, 5, 6});
  const uint16_t kashidas[] = {1, 3};
  KmemHandle list = fonttest::HandleWith(Bytes(reinterpret_cast<const uint8_t*>(kashidas),
                                               reinterpret_cast<const uint8_t*>(kashidas) + sizeof kashidas));
  const Bytes table = TakeHandle(KolmMakeKashidaJustTable(font.font(), *prop, classes, list, 3, &usn));
  ASSERT_EQ(usn.code, 0);
  // The lookup ends at 26 and the class table starts at 28; its 6 bytes end at 34 and the clusters
  // start at 36, taking 28 + 28 + 52 bytes up to 144. The second lookup ends at 154, and the
  // action record of 4 + 2 * 12 bytes runs from 156 to 184.
  ASSERT_EQ(table.size(), 184u);
  EXPECT_EQ(U16At(table, 10), 28);   // class table
  EXPECT_EQ(U16At(table, 12), 36);   // width-delta clusters
  EXPECT_EQ(U16At(table, 14), 144);  // postcompensation
  // These offsets count from the start of the clusters: 56 is the kashida cluster, where 28 would
  // be the whitespace one.
  const std::vector<uint16_t> clusters = {U16At(table, 18), U16At(table, 20), U16At(table, 22), U16At(table, 24)};
  EXPECT_EQ(clusters, (std::vector<uint16_t>{0, 56, 0, 56}));
  EXPECT_EQ(Bytes(table.begin() + 28, table.begin() + 34), (Bytes{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(U32At(table, 36 + 28 + 8), 0x00001000u);  // cluster 1: grows by 1/16 em
  EXPECT_EQ(U32At(table, 36 + 56), 2u);                // cluster 2 has two entries
  // These count from the postcompensation table at 144, so 12 leads to 156, and 0 means no action.
  const std::vector<uint16_t> actions = {U16At(table, 146), U16At(table, 148), U16At(table, 150), U16At(table, 152)};
  EXPECT_EQ(actions, (std::vector<uint16_t>{0, 12, 0, 12}));  // the action record follows at 156
  EXPECT_EQ(U32At(table, 156), 2u);
  EXPECT_EQ(U16At(table, 156 + 4 + 2), 1);   // add-glyph action
  EXPECT_EQ(U16At(table, 156 + 4 + 8), 3);   // the kashida glyph
  EXPECT_EQ(U16At(table, 156 + 16), 1);      // second action's class

  // Glyph 4 is one past the end of a four-glyph font. The list keeps its size, so the handle's
  // contents can be overwritten in place.
  const uint16_t outside[] = {1, 4};
  std::memcpy(*list, outside, sizeof outside);
  EXPECT_EQ(KolmMakeKashidaJustTable(font.font(), *prop, classes, list, 3, &usn), nullptr);
  EXPECT_EQ(usn.code, -49);
  for (KmemHandle h : {prop, classes, list}) fonttest::FreeHandle(h);
}

TEST(KashidaJust, PartsPastSixteenBitOffsetsAreRefused) {
  MemoryFont font(FontWith(33000, {}));  // the two per-glyph lookups alone pass 64 KB
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmMakeKashidaJustTable(font.font(), nullptr, nullptr, nullptr, 3, &usn), nullptr);
  EXPECT_EQ(usn.code, -82);
}

TEST(JustStateTables, EitherDirectionWithAClassTable) {
  struct Case {
    uint16_t horizontal, vertical, classTable;
    uint8_t answer;
    int32_t code;
  };
  // The table built below is 16 bytes. A header at 10 with a class table offset other than 0 is
  // enough for a yes: 0x20 lies past the end and still counts. A header at 0x40 can't be read,
  // which gives -40.
  const Case cases[] = {{10, 0, 0, 0, 0}, {10, 0, 0x20, 1, 0}, {0, 10, 0x20, 1, 0}, {0, 0, 0x20, 0, 0},
                        {0x40, 0, 0x20, 0, -40}};
  for (const Case& c : cases) {
    BigEndian just;
    just.U32(0x00010000).U16(0).U16(c.horizontal).U16(c.vertical).U16(c.classTable).U16(0).U16(0);
    MemoryFont font(FontWith(2, {{Tag("just"), just}}));
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmDoesJUSTHaveStateTables(font.font(), &usn), c.answer) << c.horizontal << "," << c.vertical;
    EXPECT_EQ(usn.code, c.code);
  }
  MemoryFont none(FontWith(2, {}));
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmDoesJUSTHaveStateTables(none.font(), &usn), 0);
  EXPECT_EQ(usn.code, 0);
}

// ---- 'kern' ----

// An old-form table of format-0 subtables with one pair each; length overrides the first one's.
Bytes OldKern(const std::vector<uint16_t>& coverages, uint16_t firstLength = 20) {
  // A subtable is 6 bytes of header, 8 of search fields and one 6-byte pair, 20 in all.
  // firstLength changes the stated length but not the bytes written, so the two can disagree.
  BigEndian kern;
  kern.U16(0).U16(uint16_t(coverages.size()));
  for (size_t i = 0; i < coverages.size(); ++i)
    kern.U16(0).U16(i == 0 ? firstLength : 20).U16(coverages[i]).U16(1).U16(6).U16(0).U16(0).U16(1).U16(2).U16(0xFFCE);
  return kern;
}

TEST(UpdateKern, TestFontBecomesTheOneDotZeroFormWithItsPairs) {
  MemoryFont font(kolmtest::ReadFile(kolmtest::DataPath("fonts/TestKERNOne.otf")));
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmUpdateKERNTable(font.font(), &usn), 1);
  ASSERT_EQ(usn.code, 0);
  const Bytes kern = TableOf(font.font(), "kern");
  ASSERT_EQ(kern.size(), 56u);
  EXPECT_EQ(U32At(kern, 0), 0x00010000u);
  EXPECT_EQ(U32At(kern, 4), 1u);
  EXPECT_EQ(U32At(kern, 8), 48u);
  EXPECT_EQ(U16At(kern, 12), 0);  // horizontal, format 0
  EXPECT_EQ(U16At(kern, 14), 0);
  const auto reference = ReferenceLines("TestKERNOne.kern.txt");
  ASSERT_EQ(U16At(kern, 16), reference.size());
  for (size_t i = 0; i < reference.size(); ++i) {
    const size_t at = 24 + 6 * i;
    EXPECT_EQ((std::vector<long>{U16At(kern, at), U16At(kern, at + 2), int16_t(U16At(kern, at + 4))}), reference[i]);
  }
  // A table already in the new form is left alone, so a second call returns 0.
  EXPECT_EQ(KolmUpdateKERNTable(font.font(), &usn), 0);
  EXPECT_EQ(TableOf(font.font(), "kern"), kern);
}

TEST(UpdateKern, CoveragesOfBothBitOrders) {
  // Old bit 0 means horizontal, so 1 becomes 0, and 0 becomes the vertical flag 0x8000.
  // Cross-stream moves from bit 2 to 0x4000, and the format from the high byte to the low one
  // (0x0201 gives 0x0002). An old 0x8000 is the horizontal bit in reversed order, so it converts
  // to 0 too.
  const std::pair<uint16_t, uint16_t> cases[] = {{0x0001, 0x0000}, {0x0000, 0x8000}, {0x0005, 0x4000},
                                                 {0x8000, 0x0000}, {0x0201, 0x0002}};
  for (const auto& [old, converted] : cases) {
    const Bytes oldTable = OldKern({old});
    MemoryFont font(FontWith(3, {{Tag("kern"), oldTable}}));
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmUpdateKERNTable(font.font(), &usn), 1);
    const Bytes kern = TableOf(font.font(), "kern");
    // One pair needs 8 + 8 + 6 = 22 bytes, padded to 24; the 8-byte table header makes 32.
    ASSERT_EQ(kern.size(), 32u) << old;
    EXPECT_EQ(U32At(kern, 8), 24u);
    EXPECT_EQ(U16At(kern, 12), converted) << std::hex << old;
    EXPECT_EQ(Bytes(kern.begin() + 16, kern.begin() + 30), Bytes(oldTable.begin() + 10, oldTable.end()));
  }
}

TEST(UpdateKern, SubtablesThatDoNotFitStoreNothing) {
  // A length of 4 can't hold the 6-byte subtable header. The table is 44 bytes and its first
  // subtable starts at 4, so a length of 42 would end at 46, two bytes too far.
  for (uint16_t length : {uint16_t(4), uint16_t(42)}) {
    const Bytes old = OldKern({1, 1}, length);
    MemoryFont font(FontWith(3, {{Tag("kern"), old}}));
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmUpdateKERNTable(font.font(), &usn), 0);
    EXPECT_EQ(usn.code, -40) << length;
    EXPECT_EQ(TableOf(font.font(), "kern"), old);
  }
}

TEST(KernStateTables, FormatOneSubtableFound) {
  MemoryFont sample(kolmtest::ReadFile(kolmtest::DataPath("fonts/prop-sample.ttf")));
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmDoesKERNHaveStateTables(sample.font(), &usn), 0);
  EXPECT_EQ(usn.code, 0);
  // The format 1 subtable below has 12 bytes, so a stated 13 passes the end of the table by one.
  for (uint32_t secondLength : {12u, 13u}) {
    BigEndian kern;
    kern.U32(0x00010000).U32(2);
    kern.U32(16).U16(0x0000).U16(0).U16(0).U16(6).U16(0).U16(0);  // format 0, no pairs
    kern.U32(secondLength).U16(0x0001).U16(0).U32(0);             // format 1
    MemoryFont font(FontWith(3, {{Tag("kern"), kern}}));
    USNBlock one;
    ClearUSN(&one);
    EXPECT_EQ(KolmDoesKERNHaveStateTables(font.font(), &one), secondLength == 12 ? 1 : 0);
    EXPECT_EQ(one.code, secondLength == 12 ? 0 : -40);
  }
}

// ---- family kerning ----

// A 'cmap' with one Macintosh Roman format-0 subtable.
Bytes RomanCmap(const std::vector<std::pair<uint8_t, uint8_t>>& codeGlyphs) {
  BigEndian cmap;
  cmap.U16(0).U16(1).U16(1).U16(0).U32(12).U16(0).U16(262).U16(0);
  Bytes glyphs(256, 0);
  for (auto [code, glyph] : codeGlyphs) glyphs[code] = glyph;
  for (uint8_t g : glyphs) cmap.U8(g);
  return cmap;
}

struct FamilyPair {
  char first, second;
  uint16_t distance;
};

// A 'FOND' of nothing but the kerning table, one entry per (style, pairs).
Bytes Fond(const std::vector<std::pair<uint16_t, std::vector<FamilyPair>>>& styles) {
  BigEndian fond;
  // The long at 20 holds the kerning table's offset, 24, where it begins. The count is stored less
  // one, so styles must not be empty: 0 would wrap to 0xFFFF.
  fond.Zeros(20).U32(24).U16(uint16_t(styles.size() - 1));
  for (const auto& [style, pairs] : styles) {
    fond.U16(style).U16(uint16_t(pairs.size()));
    for (const FamilyPair& p : pairs) fond.U8(uint8_t(p.first)).U8(uint8_t(p.second)).U16(p.distance);
  }
  return fond;
}

class FamilyKerning : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace kolm::platform;
    const std::string path = dir_.File("family");
    ASSERT_EQ(ResourceFile::CreateEmpty(path, ForkPlace::kSidecar), ForkStatus::kOk);
    ASSERT_EQ(ResourceFile::Open(path, ForkPlace::kSidecar, ResourcePermission::kReadWrite, ref_), ForkStatus::kOk);
    const Bytes fond = Fond({{0, {{'V', 'A', 0xFF00}, {'A', 'V', 0x9000}, {'A', 'T', 0xFF00}}}, {2, {{'A', 'Z', 10}}}});
    ASSERT_EQ(ResourceFile::Find(ref_)->Add(Tag("FOND"), 300, nullptr, fond), ForkStatus::kOk);
    previous_ = UseResourceFile(ref_);
  }
  // This runs even after a failed assertion in SetUp; ref_ is still 0 if no file was opened. The
  // earlier file becomes current again before this one is closed.
  void TearDown() override {
    if (!ref_) return;
    kolm::platform::UseResourceFile(previous_);
    kolm::platform::ResourceFile::Close(ref_, false);
  }
  // 'Z' maps to glyph 9 although the font has 5 glyphs, which is what makes style 2 fail.
  static Bytes FontBytes() {
    return FontWith(5, {{Tag("cmap"), RomanCmap({{'A', 1}, {'V', 2}, {'T', 3}, {'Z', 9}})}}, 2048);
  }

  kolmtest::ScratchDir dir_;
  int16_t ref_ = 0, previous_ = 0;
};

TEST_F(FamilyKerning, PairsScaledSortedAndStored) {
  MemoryFont font(FontBytes());
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmConvertPennrowKerning(font.font(), 300, 0, 1, &usn), 1);
  ASSERT_EQ(usn.code, 0);
  BigEndian expected;
  expected.U32(0x00010000).U32(1).U32(22 + 18).U16(0).U16(0).U16(3).U16(12).U16(1).U16(6);
  // Pairs are sorted by first, then second glyph. Distances are fractions of the em with 0x1000 as
  // 1: 0xFF00 counts as -256, and -256 / 4096 * 2048 = -128, while 0x9000 is taken as a sign bit
  // and 0x1000, giving -2048.
  expected.U16(1).U16(2).U16(uint16_t(-2048)).U16(1).U16(3).U16(uint16_t(-128)).U16(2).U16(1).U16(uint16_t(-128));
  // The closing entry is in the length, 16 + 18 + 6 = 40, but not in the pair count of 3.
  expected.U16(0xFFFF).U16(0xFFFF).U16(0);
  EXPECT_EQ(TableOf(font.font(), "kern"), expected.bytes());
}

TEST_F(FamilyKerning, NoKerningIsNoErrorAndBadGlyphsStoreNothing) {
  struct Case {
    int16_t family;
    uint16_t style;
    int32_t code;
  };
  // Style 1 isn't in the 'FOND' and family 301 isn't in the file; both simply mean no kerning.
  // Style 2 is found but leads to a glyph outside the font.
  const Case cases[] = {{300, 1, 0}, {301, 0, 0}, {300, 2, -49}};
  for (const Case& c : cases) {
    MemoryFont font(FontBytes());
    USNBlock usn;
    ClearUSN(&usn);
    EXPECT_EQ(KolmConvertPennrowKerning(font.font(), c.family, c.style, 1, &usn), 0);
    EXPECT_EQ(usn.code, c.code) << c.family << "/" << c.style;
    EXPECT_TRUE(TableOf(font.font(), "kern").empty());
  }
}

}  // namespace
