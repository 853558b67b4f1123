// 'feat' routines: names, default features, consolidation, name lists and removals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KolmReader.h"
#include "SfntBuilder.h"
#include "TestSupport.h"

namespace {

using kolmtest::BigEndian;
using kolmtest::Tag;

// Exercises the routines that merge, query, list and remove font features, using tables built byte
// by byte. A test describes its features as plain structs, FeatTable and the similar builders for
// name and morx turn them into big-endian bytes, and those go either into a raw framework block or
// into a font opened from memory. Results come back through Parse, which follows the offsets
// stored in the table, or through the font's query methods. Blocks and lists obtained from the
// framework are released with Free, while a font is disposed of by its destructor.
struct Setting {
  uint16_t selector;
  int16_t nameIndex;
};
// The setting count and offset are not fields, because FeatTable derives both from settings. A
// table whose count disagrees with its bytes has to be damaged after it is built, as
// DamagedTableIsReported does by cutting the end off.
struct Feature {
  uint16_t type;
  uint16_t flags;
  int16_t nameIndex;
  std::vector<Setting> settings;
};

// Settings follow the records in record order; shareFirst makes every record point at the first
// record's settings (counting its own).
std::vector<uint8_t> FeatTable(const std::vector<Feature>& features, bool shareFirst = false) {
  BigEndian out;
  out.U32(0x00010000).U16(uint16_t(features.size())).U16(0).U32(0);
  // Offsets count from the start of the table, so the first settings lie behind the 12-byte header
  // and the 12-byte records. For kDuplicates that is 12 + 36 = 48, and the three records get 48,
  // 56 and 56, since the middle one has no settings and moves nothing.
  uint32_t at = uint32_t(12 + 12 * features.size());
  BigEndian settings;
  for (const Feature& f : features) {
    uint32_t offset = shareFirst ? uint32_t(12 + 12 * features.size()) : at;
    out.U16(f.type).U16(uint16_t(f.settings.size())).U32(offset).U16(f.flags).U16(uint16_t(f.nameIndex));
    // A sharing record still writes its own count, so it may not have more settings than the first
    // record, or its range would end past the table.
    if (shareFirst && &f != &features[0]) continue;
    for (const Setting& s : f.settings) settings.U16(s.selector).U16(uint16_t(s.nameIndex));
    at += uint32_t(4 * f.settings.size());
  }
  std::vector<uint8_t> bytes = out;
  bytes.insert(bytes.end(), settings.bytes().begin(), settings.bytes().end());
  return bytes;
}

// Finds settings through the stored offsets instead of assuming FeatTable's layout, so it can also
// read tables the framework has rearranged. Failures here are non-fatal and the list is returned
// regardless, which is why callers assert its size before indexing into it.
std::vector<Feature> Parse(const std::vector<uint8_t>& table) {
  kolm::ByteView v(table.data(), table.size());
  kolm::Cursor header(v, 4);
  const uint16_t count = header.U16();
  EXPECT_TRUE(header.ok()) << "no feature count";
  std::vector<Feature> out;
  for (uint16_t i = 0; i < count; ++i) {
    Feature f{};
    kolm::Cursor record(v, 12 + 12 * size_t(i));
    f.type = record.U16();
    const uint16_t n = record.U16();
    const uint32_t offset = record.U32();
    f.flags = record.U16();
    f.nameIndex = record.S16();
    kolm::Cursor setting(v, offset);
    for (uint16_t s = 0; s < n; ++s) {
      const uint16_t sel = setting.U16();
      f.settings.push_back({sel, setting.S16()});
    }
    EXPECT_TRUE(record.ok() && setting.ok()) << "feature " << i << " runs past the table";
    out.push_back(f);
  }
  return out;
}

// A name table with one Macintosh record per name ID.
std::vector<uint8_t> NameTable(const std::vector<uint16_t>& ids) {
  BigEndian records, storage;
  for (uint16_t id : ids) {
    std::string text = "n" + std::to_string(id);
    // The last field is relative to the string area, so the storage size before the text is
    // appended is this record's offset. For IDs 1 and 256, the text n1 has length 2 at offset 0
    // and n256 has length 4 at offset 2.
    records.U16(1).U16(0).U16(0).U16(id).U16(uint16_t(text.size())).U16(uint16_t(storage.bytes().size()));
    storage.Bytes(text);
  }
  BigEndian table;
  // The third field tells where the string area begins: for two IDs, 6 + 12 * 2 = 30.
  table.U16(0).U16(uint16_t(ids.size())).U16(uint16_t(6 + 12 * ids.size()));
  std::vector<uint8_t> out = table;
  out.insert(out.end(), records.bytes().begin(), records.bytes().end());
  out.insert(out.end(), storage.bytes().begin(), storage.bytes().end());
  return out;
}

// Holds a font open for the length of a test. The font is opened from the address of bytes_, and
// members are destroyed after the destructor's body has run, so the image outlasts the handle.
class Font {
 public:
  explicit Font(std::vector<kolmtest::SfntTable> tables) {
    // Goes in beside whatever the test passes, so a font made from an empty list still has one
    // table and can stand for a font without feat or morx.
    tables.push_back({Tag("maxp"), kolmtest::MaxpTable(3)});
    bytes_ = kolmtest::BuildSfnt(tables);
    USNBlock usn;
    ClearUSN(&usn);
    font_ = KolmNewFontFromPtr(bytes_.data(), 0, uint32_t(bytes_.size()), &usn);
    EXPECT_EQ(usn.code, 0);
  }
  ~Font() {
    USNBlock usn;
    ClearUSN(&usn);
    if (font_) KolmDisposeFont(font_, 0, &usn);
  }
  operator KmemHandle() const { return font_; }

  std::vector<uint8_t> Table(const char (&tag)[5]) const {
    USNBlock usn;
    ClearUSN(&usn);
    // The first call passes no buffer and yields the length; the second fills a buffer of that
    // size.
    uint32_t length = KolmFindFontTable(font_, Tag(tag), nullptr, nullptr, &usn);
    std::vector<uint8_t> out(length);
    KolmFindFontTable(font_, Tag(tag), out.data(), nullptr, &usn);
    return out;
  }
  bool Has(const char (&tag)[5]) const {
    USNBlock usn;
    ClearUSN(&usn);
    return KolmFontHasTable(font_, Tag(tag), &usn) != 0;
  }
  std::vector<uint16_t> NameIDs() const {
    USNBlock usn;
    ClearUSN(&usn);
    std::vector<uint16_t> out;
    uint32_t count = KolmCountFontNames(font_, &usn);
    for (uint32_t i = 1; i <= count; ++i) {
      // Names are indexed from 1 and their codes are the name ID plus one. Starting at 0 means a
      // call that leaves code untouched shows up in the list as ID 65535.
      uint32_t code = 0;
      KolmGetFontName(font_, i, &code, nullptr, nullptr, nullptr, nullptr, &usn);
      out.push_back(uint16_t(code - 1));
    }
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  KmemHandle font_ = nullptr;
};

// A framework block holding the bytes, as KolmGetFontTablePtr hands tables out.
KmemPtr Block(const std::vector<uint8_t>& bytes) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemPtr p = KmemNewPtr(uint32_t(bytes.size()), &usn);
  std::copy(bytes.begin(), bytes.end(), p);
  return p;
}

// Takes void* so that it serves both table blocks and the name lists the framework returns.
void Free(void* p) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemDisposePtr(p, &usn);
}

// Type 3 occurs twice, and selector 2 appears in both of its records with different names, 261 and
// 262. FeatTable makes this 12 + 36 + 16 = 64 bytes.
const std::vector<Feature> kDuplicates = {
    {3, 0x8000, 258, {{0, 260}, {2, 261}}},
    {5, 0, 259, {}},
    {3, 0, 300, {{2, 262}, {4, 263}}},
};

TEST(ConsolidateFeatures, MergesRecordsOfOneType) {
  KmemPtr table = Block(FeatTable(kDuplicates));
  USNBlock usn;
  ClearUSN(&usn);
  // Merging happens inside the block, and the result is the new length: one header, one record and
  // three settings make 36 of the former 64 bytes. Only that many bytes are parsed below.
  uint32_t length = KolmConsolidateFeatures(table, &usn);
  EXPECT_EQ(usn.code, 0);
  EXPECT_EQ(length, 12u + 12u + 12u);
  std::vector<Feature> merged = Parse(std::vector<uint8_t>(table, table + length));
  ASSERT_EQ(merged.size(), 1u);  // type 5 has no settings at all and is dropped
  EXPECT_EQ(merged[0].type, 3);
  EXPECT_EQ(merged[0].flags, 0x8000);
  EXPECT_EQ(merged[0].nameIndex, 258);
  ASSERT_EQ(merged[0].settings.size(), 3u);
  EXPECT_EQ(merged[0].settings[0].selector, 0);
  EXPECT_EQ(merged[0].settings[1].selector, 2);
  EXPECT_EQ(merged[0].settings[1].nameIndex, 261);  // the first record's name wins
  EXPECT_EQ(merged[0].settings[2].selector, 4);
  Free(table);
}

TEST(ConsolidateFeatures, RefusesToGrowPastTheBlock) {
  // Two types share one settings table: apart they need more bytes than the table has.
  std::vector<uint8_t> shared = FeatTable({{1, 0, 256, {{0, 257}, {1, 258}}}, {2, 0, 259, {{0, 257}, {1, 258}}}}, true);
  KmemPtr table = Block(shared);
  kolmtest::RecordingUSN r;
  // The shared table takes 12 + 24 + 8 = 44 bytes, but with separate settings it would take 52.
  // The refusal returns 0, sets code -1 and must leave every byte as it was.
  EXPECT_EQ(KolmConsolidateFeatures(table, &r), 0u);
  EXPECT_EQ(r.usn.code, -1);
  EXPECT_EQ(std::vector<uint8_t>(table, table + shared.size()), shared);
  Free(table);

  Font font({{Tag("feat"), shared}});
  kolmtest::RecordingUSN f;
  EXPECT_EQ(KolmConsolidateFEATTable(font, &f), 0);
  EXPECT_EQ(f.usn.code, -1);
  EXPECT_EQ(font.Table("feat"), shared);
}

TEST(ConsolidateFEATTable, StoresOnlyAShorterTable) {
  Font merged({{Tag("feat"), FeatTable(kDuplicates)}});
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmConsolidateFEATTable(merged, &usn), 1);
  EXPECT_EQ(merged.Table("feat").size(), 36u);
  // The table was brought down to 36 bytes by the first call, so a second pass finds nothing to
  // shorten and reports no change. A font without the table gives the same 0 and no error.
  EXPECT_EQ(KolmConsolidateFEATTable(merged, &usn), 0);
  Font none({});
  EXPECT_EQ(KolmConsolidateFEATTable(none, &usn), 0);
  EXPECT_EQ(usn.code, 0);
}

TEST(FeatureNames, CodesAreNameIndexPlusOne) {
  Font font({{Tag("feat"), FeatTable({{1, 0, 259, {{0, -1}, {1, 270}}}, {1, 0, 280, {{0, 281}}}})}});
  USNBlock usn;
  ClearUSN(&usn);
  // Two records have type 1, and the first one answers: 259 + 1 = 260, not 281. A result of 0
  // means that no name was found, as for type 9.
  EXPECT_EQ(KolmFeatureTypeToName(font, 1, &usn), 260);
  EXPECT_EQ(KolmFeatureTypeToName(font, 9, &usn), 0);
  EXPECT_EQ(KolmFeatureTypeSettingToName(font, 1, 1, &usn), 271);
  // A setting without a name does not end the search; the next record of the type answers.
  EXPECT_EQ(KolmFeatureTypeSettingToName(font, 1, 0, &usn), 282);
  EXPECT_EQ(KolmFeatureTypeSettingToName(font, 1, 7, &usn), 0);
  Font none({});
  EXPECT_EQ(KolmFeatureTypeToName(none, 1, &usn), 0);
  EXPECT_EQ(usn.code, 0);
}

TEST(FeatureNames, DamagedTableIsReported) {
  std::vector<uint8_t> feat = FeatTable({{1, 0, 259, {{0, 260}}}});
  feat.resize(feat.size() - 2);  // the last setting is cut short
  Font font({{Tag("feat"), feat}});
  kolmtest::RecordingUSN r;
  // The table is cut from 28 to 26 bytes. The record with the feature's name is still whole, yet
  // asking for that name alone fails with -40, so the settings are bounds-checked here too.
  EXPECT_EQ(KolmFeatureTypeToName(font, 1, &r), 0);
  EXPECT_EQ(r.usn.code, -40);
}

// Builds a morx table with an 8-byte header and one chain that has feature entries but no
// subtables. The chain's length field covers its own 16-byte header and 12 bytes per entry, so one
// entry gives 28 and a table of 36 bytes.
std::vector<uint8_t> MorxOneChain(uint32_t defaults,
                                  std::vector<std::tuple<uint16_t, uint16_t, uint32_t>> entries) {
  BigEndian t;
  t.U16(2).U16(0).U32(1);
  t.U32(defaults).U32(uint32_t(16 + 12 * entries.size())).U32(uint32_t(entries.size())).U32(0);
  for (auto [type, setting, enable] : entries) t.U16(type).U16(setting).U32(enable).U32(0);
  return t;
}

TEST(DefaultFeatures, ChainDefaultsThenExclusiveFeatures) {
  std::vector<uint8_t> morx = MorxOneChain(1, {{1, 0, 1}, {1, 1, 2}});
  Font font({{Tag("morx"), morx}});
  USNBlock usn;
  ClearUSN(&usn);
  // Without an array the call just counts. No capacity is passed in, so the array given to the
  // second call must have room for the whole count.
  EXPECT_EQ(KolmGetFontDefaultFeatures(font, nullptr, &usn), 2u);
  KolmFeaturePair pairs[2];
  ASSERT_EQ(KolmGetFontDefaultFeatures(font, pairs, &usn), 2u);
  // The pair 0, 0 comes ahead of the chain's features. Setting 0 of type 1 follows because its
  // enable bit 1 is in the defaults 1, while setting 1 needs bit 2, which is not.
  EXPECT_EQ(pairs[0].featureType, 0);
  EXPECT_EQ(pairs[0].selector, 0);
  EXPECT_EQ(pairs[1].featureType, 1);
  EXPECT_EQ(pairs[1].selector, 0);

  // An exclusive type the chains leave out has its default setting: the one its flags name by
  // index (0x4000 and the index in the low byte), else its first, whatever their selectors.
  Font both({{Tag("morx"), morx},
             {Tag("feat"), FeatTable({{1, 0x8000, 256, {{0, 257}}},
                                      {7, 0x8000, 258, {{3, 259}, {4, 260}}},
                                      {8, 0, 260, {{0, 261}}},
                                      {9, 0xC001, 262, {{0, 263}, {1, 264}}},
                                      {10, 0xC005, 265, {{6, 266}, {8, 267}}}})}});
  KolmFeaturePair pairs5[5];
  ASSERT_EQ(KolmGetFontDefaultFeatures(both, pairs5, &usn), 5u);
  // Type 1 is already covered by the chain and is not repeated, and type 8 is left out because its
  // flags lack 0x8000. Type 7 lacks 0x4000 and takes its first selector, 3. Type 9 names index 1,
  // so selector 1. Type 10 names index 5 but has two settings, so it falls back to its first, 6.
  const std::pair<uint16_t, uint16_t> expected[] = {{0, 0}, {1, 0}, {7, 3}, {9, 1}, {10, 6}};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(pairs5[i].featureType, expected[i].first) << i;
    EXPECT_EQ(pairs5[i].selector, expected[i].second) << i;
  }
  Font none({});
  EXPECT_EQ(KolmGetFontDefaultFeatures(none, nullptr, &usn), 0u);
  EXPECT_EQ(usn.code, 0);
}

TEST(DefaultFeatures, ChainThatCannotAdvanceIsDamage) {
  std::vector<uint8_t> morx = MorxOneChain(1, {{1, 0, 1}});
  kolm::StoreU32(&morx[4], 2);  // two chains, the second runs off the table
  Font font({{Tag("morx"), morx}});
  kolmtest::RecordingUSN r;
  EXPECT_EQ(KolmGetFontDefaultFeatures(font, nullptr, &r), 0u);
  EXPECT_EQ(r.usn.code, -40);
}

TEST(FeatIndexLists, ListFeatureThenSettingCodes) {
  KmemPtr table = Block(FeatTable(kDuplicates));
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  // Records are listed as they stand, without merging: 258 gives 259, followed by its settings 261
  // and 262, then 260 for type 5, then 301, 263 and 264. The caller owns the list.
  KolmNameEntryList all = KolmMakeFeatIndexList(table, &count, &usn);
  ASSERT_NE(all, nullptr);
  const int16_t* codes = reinterpret_cast<const int16_t*>(all);
  EXPECT_EQ(std::vector<int16_t>(codes, codes + count),
            (std::vector<int16_t>{259, 261, 262, 260, 301, 263, 264}));
  KolmNameEntryList one = KolmMakeFeatureIndexList(table, 5, &count, &usn);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(reinterpret_cast<const int16_t*>(one)[0], 260);
  EXPECT_EQ(usn.code, 0);
  Free(all);
  Free(one);
  Free(table);
}

TEST(RemoveFeature, RemovingTheOnlyTypeDeletesTheTable) {
  Font font({{Tag("feat"), FeatTable({{3, 0, 256, {{0, 257}}}})}, {Tag("name"), NameTable({1, 256, 257})}});
  USNBlock usn;
  ClearUSN(&usn);
  // With no feature left the whole table goes, and so do names 256 and 257. Name 1 belongs to no
  // feature and stays.
  EXPECT_EQ(KolmRemoveFeature(font, 3, &usn), 1);
  EXPECT_EQ(usn.code, 0);
  EXPECT_FALSE(font.Has("feat"));
  EXPECT_EQ(font.NameIDs(), std::vector<uint16_t>{1});
}

TEST(RemoveFeature, KeepsOtherFeaturesAndTheNamesTheyUse) {
  Font font({{Tag("feat"), FeatTable({{1, 0, 256, {{0, 257}}},
                                      {3, 0x8000, 258, {{0, 259}, {1, 257}, {2, 260}}},
                                      {4, 0, 261, {{5, 262}, {6, 263}}}})},
             {Tag("name"), NameTable({1, 256, 257, 258, 259, 260, 261, 262, 263})}});
  USNBlock usn;
  ClearUSN(&usn);
  EXPECT_EQ(KolmRemoveFeature(font, 3, &usn), 1);
  EXPECT_EQ(usn.code, 0);
  // Type 4's settings began at 48 + 4 + 12 = 64, behind those of the removed type. Parse follows
  // the offset now stored, so the checks below fail if offsets and settings were not kept in step.
  std::vector<Feature> left = Parse(font.Table("feat"));
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].type, 1);
  EXPECT_EQ(left[1].type, 4);
  ASSERT_EQ(left[1].settings.size(), 2u);
  EXPECT_EQ(left[1].settings[0].selector, 5);
  EXPECT_EQ(left[1].settings[0].nameIndex, 262);
  EXPECT_EQ(left[1].settings[1].selector, 6);
  EXPECT_EQ(left[1].settings[1].nameIndex, 263);
  // 257 is also the name of feature 1's setting, so it stays.
  EXPECT_EQ(font.NameIDs(), (std::vector<uint16_t>{1, 256, 257, 261, 262, 263}));
}

TEST(RemoveMorphSuite, RemovesTheTablesAndTheFeatureNames) {
  Font font({{Tag("feat"), FeatTable({{1, 0, 256, {{0, 257}}}})},
             {Tag("morx"), MorxOneChain(1, {{1, 0, 1}})},
             {Tag("name"), NameTable({1, 256, 257, 300})}});
  USNBlock usn;
  ClearUSN(&usn);
  // Names 256 and 257 go with the feat table, while 300, which no feature refers to, remains. A
  // second call finds neither table and returns 0.
  EXPECT_EQ(KolmRemoveMorphSuite(font, &usn), 1);
  EXPECT_EQ(usn.code, 0);
  EXPECT_FALSE(font.Has("feat"));
  EXPECT_FALSE(font.Has("morx"));
  EXPECT_EQ(font.NameIDs(), (std::vector<uint16_t>{1, 300}));
  EXPECT_EQ(KolmRemoveMorphSuite(font, &usn), 0);
}

}  // namespace
