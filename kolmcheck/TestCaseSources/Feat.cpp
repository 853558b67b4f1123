// 'feat': the header, then each feature name record against the feature-type registry and the
// 'name' table, with its settings.
#include <string>

#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kFeatVersion = 0x00010000;
// Version, count and two reserved fields: 4 + 2 + 2 + 4 bytes, the same sequence that TestFeat
// reads.
constexpr size_t kFeatHeaderSize = 12;
constexpr size_t kFeatureNameSize = 12;
constexpr size_t kSettingSize = 4;
constexpr uint16_t kExclusiveSettings = 0x8000;
constexpr uint16_t kLastRegistryRangeType = 26;
constexpr uint16_t kFirstLateType = 100;  // 100 to 104 are registered too
constexpr uint16_t kLastLateType = 104;
constexpr uint16_t kFirstFontNameIndex = 256;
constexpr uint16_t kLastFontNameIndex = 32768;

struct RegisteredFeature {
  uint16_t type;
  const char* name;
  uint16_t settings;  // a selector at or above this is outside the registry
};

// Types 7, 12, 17, 100 to 102 and 104 have no row. CheckFeatureNames accepts them as registered,
// but their selectors are not compared with any limit.
constexpr RegisteredFeature kRegistry[] = {
    {0, "allTypographicFeatures", 2}, {1, "ligatures", 12},
    {2, "cursiveConnection", 3},      {3, "letterCase", 6},
    {4, "verticalSubstitution", 2},   {5, "linguisticRearrangement", 2},
    {6, "numberSpacing", 2},          {8, "smartSwash", 10},
    {9, "diacritics", 3},             {10, "verticalPosition", 4},
    {11, "fractions", 3},             {13, "overlappingCharacters", 2},
    {14, "typographicExtras", 10},    {15, "mathematicalExtras", 10},
    {16, "ornamentSets", 7},          {18, "designComplexity", 5},
    {19, "styleOptions", 6},          {20, "characterShape", 2},
    {21, "numberCase", 2},            {22, "textSpacing", 4},
    {23, "transliteration", 7},       {24, "annotation", 9},
    {25, "kanaSpacing", 2},           {26, "ideographicSpacing", 2},
    {103, "cjkRomanSpacing", 4},
};

// Passed to each check so that it can reach the font's names as well as the table. The view
// borrows from the copy that TestFeat owns.
struct FeatContext {
  KmemHandle font;
  kolm::ByteView table;
};

void CheckFeatureNameIndex(const FeatContext& context, int32_t nameIndex) {
  if (!FontHasName(context.font, nameIndex)) ReportText("feat: bad nameID", uint32_t(nameIndex), kError);
}

void ReportNonRegistrySetting(const char* registryName, uint16_t selector) {
  const std::string text = std::string("feat: non-registry setting for ") + registryName + ":";
  ReportText(text.c_str(), selector, kWarning);
}

void CheckRegistrySetting(uint16_t featureType, uint16_t selector) {
  for (const RegisteredFeature& feature : kRegistry) {
    // Selectors count from 0, so type 3 with 6 settings accepts 0 to 5 and reports 6. A type
    // without a row passes unreported.
    if (feature.type == featureType && selector >= feature.settings) ReportNonRegistrySetting(feature.name, selector);
  }
}

struct FeatureName {
  uint16_t type = 0;
  uint16_t settingCount = 0;
  uint32_t settingTableOffset = 0;
  uint16_t flags = 0;
  uint16_t nameIndex = 0;
};

// The settings of a record whose setting table lies in the table; those past its end are not read.
void CheckSettings(const FeatContext& context, const FeatureName& feature) {
  for (uint32_t i = 0; i < feature.settingCount; ++i) {
    // The setting table's offset counts from the start of 'feat', not from the feature's record.
    const size_t at = size_t{feature.settingTableOffset} + kSettingSize * i;
    uint16_t selector = 0;
    int16_t nameIndex = 0;
    if (!context.table.U16(at, selector) || !context.table.S16(at + 2, nameIndex)) return;
    // Only a type without the exclusive flag is held to even selectors: selector 3 is reported
    // with flags 0 but not with flags 0x8000.
    if (!(feature.flags & kExclusiveSettings) && (selector & 1)) {
      ReportMessage(kWarning, "feat: odd setting for non-exclusive type %u: selector %u", unsigned(feature.type),
                    unsigned(selector));
    }
    CheckRegistrySetting(feature.type, selector);
    CheckFeatureNameIndex(context, nameIndex);
  }
}

void CheckFeatureNames(const FeatContext& context, uint16_t count) {
  uint16_t previousType = 0;
  for (uint32_t i = 0; i < count; ++i) {
    kolm::ByteView record;
    // A count larger than the table can hold ends the loop at the first record that does not fit.
    if (!context.table.Sub(kFeatHeaderSize + kFeatureNameSize * i, kFeatureNameSize, record)) return;
    FeatureName feature;
    kolm::Cursor fields(record);
    // The cursor moves on with each read, so these lines must keep the order of the record's
    // fields; together they use up its 12 bytes.
    feature.type = fields.U16();
    feature.settingCount = fields.U16();
    feature.settingTableOffset = fields.U32();
    feature.flags = fields.U16();
    feature.nameIndex = fields.U16();
    // Types must rise strictly, so a repeated type is reported too. The first record has nothing
    // before it and is exempt, which lets type 0 come first.
    if (i != 0 && feature.type <= previousType) ReportText("feat: FeatureName out of order", feature.type, kError);
    // Updated even after an Error, so each record is compared with its direct neighbour: types 5,
    // 3, 4 report 3 but not 4.
    previousType = feature.type;
    if (feature.flags & ~kExclusiveSettings) ReportText("feat: undefined FeatureName flags", feature.flags, kWarning);
    // Types 27 to 99 and those above 104 are reported, but the rest of the record is still
    // checked.
    if (feature.type > kLastRegistryRangeType && (feature.type < kFirstLateType || feature.type > kLastLateType)) {
      ReportText("feat: feature type not in registry", feature.type, kWarning);
    }
    // The name is looked up only when its index lies in the range 256 to 32768, so an index draws
    // one finding at most.
    if (feature.nameIndex >= kFirstFontNameIndex && feature.nameIndex <= kLastFontNameIndex) {
      CheckFeatureNameIndex(context, feature.nameIndex);
    } else {
      ReportText("feat: FeatureName nameIndex out of range", feature.nameIndex, kError);
    }
    if (feature.settingTableOffset == 0 || feature.settingTableOffset > context.table.size()) {
      ReportText("feat: FeatureName settingTableOffset out of range", feature.settingTableOffset, kError);
    } else if (feature.settingCount == 0) {
      ReportText("feat: FeatureName nSettings is zero", 0, kError);
    } else {
      // Reached only with a nonzero offset not beyond the table's end and at least one setting.
      CheckSettings(context, feature);
    }
  }
}

void TestFeat(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("feat", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::feat, usn));
  if (copy == nullptr) {
    PrintTableStatus("feat", kNotPresent);
    return;
  }
  const FeatContext context{font, BlockView(copy.get())};
  kolm::Cursor header(context.table);
  const uint32_t version = header.U32();
  const uint16_t count = header.U16();
  const uint16_t reserved16 = header.U16();
  const uint32_t reserved32 = header.U32();
  // One test after all the reads covers the whole header, so none of the values may be used before
  // it.
  if (!header.ok()) {
    ReportTableTooShort("feat", context.table.size(), kFeatHeaderSize);
  } else if (version > kFeatVersion) {
    ReportText("feat: bad version", version, kError);
  } else if (count == 0) {
    ReportText("feat: featureNameCount is zero", 0, kError);
  } else {
    // Nonzero reserved fields only draw a Warning, and the records are checked all the same.
    if (reserved16 != 0 || reserved32 != 0) ReportText("feat: reserved fields are nonzero", 0, kWarning);
    CheckFeatureNames(context, count);
  }
  // Printed after any outcome above, so it says that the test ran to its end, not that the table
  // passed.
  PrintTableStatus("feat", kTestComplete);
}

// Static initialization registers TestFeat for the 'feat' tag.
TableTestRegistration registration(tag::feat, TestFeat);

}  // namespace
}  // namespace kolmcheck
