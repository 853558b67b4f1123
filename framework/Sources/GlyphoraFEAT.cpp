// 'feat' routines: feature and setting names, default features from the morph tables, merging of
// duplicate feature records, name lists, and removal of a feature type or of the morph suite.
#include <algorithm>
#include <cstring>
#include <vector>

#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFEAT.h"
#include "KolmFont.h"
#include "KolmMorph.h"
#include "KolmNAME.h"
#include "KolmReader.h"
#include "KolmTags.h"

// Turns a font's 'feat' table into a FeatTable in memory, works on that copy and writes changes
// back by laying out the whole table afresh. Tables from a font come in through ReadFontFeat and
// those in a caller's block through ParseFeatBlock; both end in ParseFeat, so both sources get the
// same bounds checks. Edited tables leave through BuildFeat. Names travel between the routines as
// codes made by NameCode, gathered by AppendCodes for lists and deletions. The exported routines
// that take part in this do nothing when usn already holds a failure, so several calls can be made
// and checked once.
KOLM_SOURCE_FILE("Sources/GlyphoraFEAT");

namespace {

constexpr uint32_t kFeatVersion = 0x00010000;
constexpr size_t kFeatHeaderSize = 12;
constexpr size_t kFeatureRecordSize = 12;
constexpr size_t kSettingRecordSize = 4;
// KolmGetFontDefaultFeatures takes a default from a 'feat' record only when this bit is set.
constexpr uint16_t kExclusiveFeature = 0x8000;
// The low byte of an exclusive feature's flags names its default setting by index when this bit
// is set; without it the first setting is the default.
constexpr uint16_t kDefaultSettingGiven = 0x4000;
constexpr uint16_t kDefaultSettingIndex = 0x00FF;

// The two fields are stored one after the other as 16-bit values, which makes the four bytes of
// kSettingRecordSize.
struct Setting {
  uint16_t selector;
  int16_t nameIndex;
};

struct Feature {
  uint16_t type = 0;
  uint16_t flags = 0;
  int16_t nameIndex = 0;
  std::vector<Setting> settings;
};

struct FeatTable {
  uint32_t version = kFeatVersion;
  std::vector<Feature> features;
};

// Codes are shifted up by one so that an index of -1 becomes 0, the value the lookups return for
// no name; index 268 becomes 269.
int16_t NameCode(int16_t nameIndex) { return int16_t(nameIndex + 1); }

// Reads every record and its settings; false when any of them lies outside the table.
bool ParseFeat(kolm::ByteView table, FeatTable& feat) {
  kolm::Cursor header(table);
  feat.version = header.U32();
  uint16_t count = header.U16();
  if (!header.ok()) return false;
  feat.features.clear();
  for (uint16_t i = 0; i < count; ++i) {
    // A fresh cursor for each record, because the settings lie elsewhere: record 2 starts at 12 +
    // 12 * 2 = 36 whatever the earlier records pointed to.
    kolm::Cursor record(table, kFeatHeaderSize + kFeatureRecordSize * size_t(i));
    Feature f;
    f.type = record.U16();
    uint16_t nSettings = record.U16();
    uint32_t settingTable = record.U32();
    f.flags = record.U16();
    f.nameIndex = record.S16();
    // The offset counts from the start of the table, not from the record. Two records may
    // therefore point at the same settings, and each gets its own copy.
    kolm::Cursor settings(table, settingTable);
    // Stopping at the first failed read keeps a damaged count from filling the list with entries
    // that were never there.
    for (uint16_t s = 0; s < nSettings && settings.ok(); ++s) {
      uint16_t selector = settings.U16();
      f.settings.push_back({selector, settings.S16()});
    }
    // Checked before the record is added, so feat holds whole records only, even when the parse is
    // given up.
    if (!record.ok() || !settings.ok()) return false;
    feat.features.push_back(std::move(f));
  }
  return true;
}

// Header, the feature records, then every record's settings in record order.
std::vector<uint8_t> BuildFeat(const FeatTable& feat) {
  // The full size is worked out first, so offsets into the buffer stay good. One feature with two
  // settings takes 12 + 12 + 4 * 2 = 32 bytes, with its settings at 24. Header bytes 6 to 11 stay
  // zero.
  size_t settingCount = 0;
  for (const Feature& f : feat.features) settingCount += f.settings.size();
  size_t settingsStart = kFeatHeaderSize + kFeatureRecordSize * feat.features.size();
  std::vector<uint8_t> out(settingsStart + kSettingRecordSize * settingCount, 0);
  kolm::StoreU32(&out[0], feat.version);
  kolm::StoreU16(&out[4], uint16_t(feat.features.size()));
  // Runs on across the records, so settings are packed without gaps, and settings that two records
  // once shared are written out for each of them.
  size_t at = settingsStart;
  for (size_t i = 0; i < feat.features.size(); ++i) {
    const Feature& f = feat.features[i];
    uint8_t* record = &out[kFeatHeaderSize + kFeatureRecordSize * i];
    kolm::StoreU16(record, f.type);
    kolm::StoreU16(record + 2, uint16_t(f.settings.size()));
    kolm::StoreU32(record + 4, uint32_t(at));
    kolm::StoreU16(record + 8, f.flags);
    kolm::StoreU16(record + 10, uint16_t(f.nameIndex));
    for (const Setting& s : f.settings) {
      kolm::StoreU16(&out[at], s.selector);
      kolm::StoreU16(&out[at + 2], uint16_t(s.nameIndex));
      at += kSettingRecordSize;
    }
  }
  return out;
}

// The font's 'feat', parsed. False with no error when the font has none; false with -40 when
// the table is damaged.
bool ReadFontFeat(KmemHandle font, FeatTable& feat, bool& present, USNBlock* usn) {
  // Lets the caller tell a font without the table from a failed read, since both return false.
  present = KolmFontHasTable(font, kolm::tag::feat, usn) != 0;
  if (!present || KOLM_FAILED(usn)) return false;
  std::vector<uint8_t> bytes;
  kolm::font::ReadTableByTag(font, kolm::tag::feat, bytes, usn);
  if (KOLM_FAILED(usn)) return false;
  if (!ParseFeat(kolm::ByteView(bytes.data(), bytes.size()), feat)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return false;
  }
  return true;
}

// A 'feat' table handed in as a framework block, parsed within the block's size.
bool ParseFeatBlock(KmemPtr table, FeatTable& feat, uint32_t& size, USNBlock* usn) {
  size = KmemGetPtrSize(table, usn);  // refuses (and reports) a block that is not ours
  if (KOLM_FAILED(usn)) return false;
  if (!ParseFeat(kolm::ByteView(table, size), feat)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return false;
  }
  return true;
}

// Keeps one record per feature type, in order of first appearance. The first record supplies flags
// and name; settings of later records are added behind its own when their selector is new.
// Settings 0 and 1 in one record and 1 and 2 in the next give 0, 1, 2, with setting 1 taken from
// the first.
FeatTable Consolidate(const FeatTable& feat) {
  FeatTable out;
  // The result carries the fixed version, not the one that was read; KolmRemoveFeature keeps the
  // table's own.
  out.version = kFeatVersion;
  std::vector<uint16_t> seenTypes;
  for (size_t i = 0; i < feat.features.size(); ++i) {
    const Feature& first = feat.features[i];
    if (std::find(seenTypes.begin(), seenTypes.end(), first.type) != seenTypes.end()) continue;
    seenTypes.push_back(first.type);
    Feature kept;
    kept.type = first.type;
    kept.flags = first.flags;
    kept.nameIndex = first.nameIndex;
    // Starts at i itself, so a selector repeated inside the first record is merged too.
    for (size_t j = i; j < feat.features.size(); ++j) {
      if (feat.features[j].type != first.type) continue;
      for (const Setting& s : feat.features[j].settings) {
        bool known = std::any_of(kept.settings.begin(), kept.settings.end(),
                                 [&s](const Setting& k) { return k.selector == s.selector; });
        if (!known) kept.settings.push_back(s);
      }
    }
    // A type that has no settings in any of its records is dropped here.
    if (!kept.settings.empty()) out.features.push_back(std::move(kept));
  }
  return out;
}

// The feature's own name comes first, then its settings in table order. Codes of 0 are kept, so a
// feature with three settings adds four entries.
void AppendCodes(const Feature& f, std::vector<int16_t>& codes) {
  codes.push_back(NameCode(f.nameIndex));
  for (const Setting& s : f.settings) codes.push_back(NameCode(s.nameIndex));
}

// A new framework block holding the codes; null with -2 when memory runs out.
KolmNameEntryList NewNameList(const std::vector<int16_t>& codes, uint32_t* count, USNBlock* usn) {
  KmemPtr list = KmemNewPtr(uint32_t(codes.size() * sizeof(int16_t)), usn);
  if (!list) return nullptr;
  // With no codes the vector's data may be null, so the copy is skipped.
  if (!codes.empty()) std::memcpy(list, codes.data(), codes.size() * sizeof(int16_t));
  if (count) *count = uint32_t(codes.size());
  return list;
}

// Shared body of the two list routines, which differ only in select. The count is zeroed before
// anything can fail, so a null result goes with a count of 0.
template <typename Select>
KolmNameEntryList MakeIndexList(KmemPtr table, uint32_t* count, USNBlock* usn, Select select) {
  if (count) *count = 0;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  FeatTable feat;
  uint32_t size = 0;
  if (!ParseFeatBlock(table, feat, size, usn)) return nullptr;
  std::vector<int16_t> codes;
  for (const Feature& f : feat.features)
    if (select(f)) AppendCodes(f, codes);
  return NewNameList(codes, count, usn);
}

// Pairs (0, 0) and then those of every feature entry enabled by its chain's default flags; false
// when a chain or its feature entries do not fit.
bool MorphDefaults(kolm::ByteView bytes, bool extended, std::vector<KolmFeaturePair>& pairs) {
  kolm::morph::Table table;
  if (!kolm::morph::ReadTable(bytes, extended ? kolm::morph::Format::kMorx : kolm::morph::Format::kMort, table)) {
    return false;
  }
  // Makes type 0 count as known later on, so a 'feat' record of type 0 adds no default when the
  // font has a morph table.
  pairs.push_back({0, 0});
  for (const kolm::morph::Chain& chain : table.chains) {
    if (chain.features.size() < chain.featureCount) return false;
    for (const kolm::morph::FeatureEntry& entry : chain.features) {
      // One common bit is enough: enableFlags 6 with defaultFlags 4 is on, 2 with 4 is not.
      if (entry.enableFlags & chain.defaultFlags) pairs.push_back({entry.type, entry.setting});
    }
  }
  return true;
}

}  // namespace

extern "C" {

// Answers from the first record of the type, even when its code is 0. A missing table, an unknown
// type and a failure also give 0, and only usn sets the failure apart.
int16_t KolmFeatureTypeToName(KmemHandle font, uint16_t featureType, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  FeatTable feat;
  bool present = false;
  if (!ReadFontFeat(font, feat, present, usn)) return 0;
  for (const Feature& f : feat.features)
    if (f.type == featureType) return NameCode(f.nameIndex);
  return 0;
}

// Unlike the lookup by type alone, this goes on through all records of the type and passes over
// settings whose code is 0, so a later duplicate record can still supply the name.
int16_t KolmFeatureTypeSettingToName(KmemHandle font, uint16_t featureType, uint16_t selector,
                                     USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  FeatTable feat;
  bool present = false;
  if (!ReadFontFeat(font, feat, present, usn)) return 0;
  for (const Feature& f : feat.features) {
    if (f.type != featureType) continue;
    for (const Setting& s : f.settings)
      if (s.selector == selector && NameCode(s.nameIndex) != 0) return NameCode(s.nameIndex);
  }
  return 0;
}

// Collects the morph table's defaults first and then adds exclusive 'feat' types not among them.
// With null pairs only the number is returned, so a caller can ask for it, make room and call
// again; the copy needs room for all the pairs.
uint32_t KolmGetFontDefaultFeatures(KmemHandle font, KolmFeaturePair* pairs, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<KolmFeaturePair> found;
  for (uint32_t tag : {kolm::tag::mort, kolm::tag::morx}) {
    if (!KolmFontHasTable(font, tag, usn)) continue;
    std::vector<uint8_t> bytes;
    kolm::font::ReadTableByTag(font, tag, bytes, usn);
    if (KOLM_FAILED(usn)) return 0;
    if (!MorphDefaults(kolm::ByteView(bytes.data(), bytes.size()), tag == kolm::tag::morx, found)) {
      KOLM_FAIL(usn, kErrReadPastEnd);
      return 0;
    }
    break;  // 'mort' when present, else 'morx'
  }
  FeatTable feat;
  bool present = false;
  if (ReadFontFeat(font, feat, present, usn)) {
    for (const Feature& f : feat.features) {
      // The list grows inside this loop, so a type with two exclusive records is added once, from
      // the first.
      bool known = std::any_of(found.begin(), found.end(),
                               [&f](const KolmFeaturePair& p) { return p.featureType == f.type; });
      if (!(f.flags & kExclusiveFeature) || known) continue;
      // The default setting's selector, which need not be 0; a type without settings has (type, 0).
      size_t index = (f.flags & kDefaultSettingGiven) ? (f.flags & kDefaultSettingIndex) : 0;
      // An index past the last setting falls back to the first: flags 0xC005 ask for setting 5,
      // and on a type with three settings setting 0 is used.
      if (index >= f.settings.size()) index = 0;
      found.push_back({f.type, f.settings.empty() ? uint16_t(0) : f.settings[index].selector});
    }
  }
  // ReadFontFeat returns false both for no table and for an error; only the error sets usn, and
  // then no pairs are handed out.
  if (KOLM_FAILED(usn)) return 0;
  if (pairs && !found.empty()) std::memcpy(pairs, found.data(), found.size() * sizeof(KolmFeaturePair));
  return uint32_t(found.size());
}

// Rewrites the caller's block in place. The block keeps its size, so bytes past the returned
// length are left over from the old table, and the caller must go by that length.
uint32_t KolmConsolidateFeatures(KmemPtr featTable, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  FeatTable feat;
  uint32_t size = 0;
  if (!ParseFeatBlock(featTable, feat, size, usn)) return 0;
  std::vector<uint8_t> built = BuildFeat(Consolidate(feat));
  // Records that shared their settings can consolidate into more bytes than the block holds.
  if (built.size() > size) {
    KOLM_FAIL(usn, kErrInternal);
    return 0;
  }
  std::memcpy(featTable, built.data(), built.size());
  return uint32_t(built.size());
}

uint8_t KolmConsolidateFEATTable(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  FeatTable feat;
  bool present = false;
  if (!ReadFontFeat(font, feat, present, usn)) return 0;
  std::vector<uint8_t> old;
  kolm::font::ReadTableByTag(font, kolm::tag::feat, old, usn);
  std::vector<uint8_t> built = BuildFeat(Consolidate(feat));
  if (built.size() > old.size()) {
    KOLM_FAIL(usn, kErrInternal);
    return 0;
  }
  // Length is the test for a change. Merging away a duplicate record with one repeated setting
  // takes off 12 + 4 = 16 bytes; at equal length the font is not written.
  if (built.size() == old.size()) return 0;
  return KolmSetFontTable(font, 0, kolm::tag::feat, uint32_t(built.size()), built.data(), nullptr,
                          usn);
}

KolmNameEntryList KolmMakeFeatIndexList(KmemPtr featTable, uint32_t* count, USNBlock* usn) {
  return MakeIndexList(featTable, count, usn, [](const Feature&) { return true; });
}

KolmNameEntryList KolmMakeFeatureIndexList(KmemPtr featTable, uint16_t featureType,
                                           uint32_t* count, USNBlock* usn) {
  return MakeIndexList(featTable, count, usn,
                       [featureType](const Feature& f) { return f.type == featureType; });
}

// The names go first and the table second, so when deleting names fails, 'feat' is left as it was.
uint8_t KolmRemoveFeature(KmemHandle font, uint16_t featureType, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  FeatTable feat;
  bool present = false;
  if (!ReadFontFeat(font, feat, present, usn)) return 0;
  FeatTable kept;
  kept.version = feat.version;
  std::vector<int16_t> removedCodes, keptCodes;
  for (const Feature& f : feat.features) {
    if (f.type == featureType) {
      AppendCodes(f, removedCodes);
    } else {
      AppendCodes(f, keptCodes);
      kept.features.push_back(f);
    }
  }
  // A name that a remaining feature or setting still uses stays in the font.
  std::erase_if(removedCodes, [&keptCodes](int16_t code) {
    // If types 1 and 3 both use code 260, removing type 1 keeps 260.
    return std::find(keptCodes.begin(), keptCodes.end(), code) != keptCodes.end();
  });
  uint8_t changed =
      KolmDeleteNameEntryList(font, removedCodes.data(), uint32_t(removedCodes.size()), usn);
  if (KOLM_FAILED(usn)) return 0;
  // Removing the last feature deletes the table, so no 'feat' without records is written.
  if (kept.features.empty())
    return changed | KolmDeleteFontTable(font, 0, kolm::tag::feat, nullptr, usn);
  std::vector<uint8_t> built = BuildFeat(kept);
  return changed | KolmSetFontTable(font, 0, kolm::tag::feat, uint32_t(built.size()), built.data(),
                                    nullptr, usn);
}

// Deletes the two morph tables and then 'feat' with its names. No name is held back for other
// features as in KolmRemoveFeature, because no feature remains.
uint8_t KolmRemoveMorphSuite(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t changed = 0;
  for (uint32_t tag : {kolm::tag::mort, kolm::tag::morx})
    if (KolmFontHasTable(font, tag, usn)) changed |= KolmDeleteFontTable(font, 0, tag, nullptr, usn);
  if (KOLM_FAILED(usn)) return 0;
  FeatTable feat;
  bool present = false;
  // A font without 'feat' ends here normally and reports what deleting the morph tables changed.
  if (!ReadFontFeat(font, feat, present, usn)) return KOLM_FAILED(usn) ? 0 : changed;
  changed |= KolmDeleteFontTable(font, 0, kolm::tag::feat, nullptr, usn);
  std::vector<int16_t> codes;
  // The parsed copy outlives the table, so the codes can still be gathered after the deletion.
  for (const Feature& f : feat.features) AppendCodes(f, codes);
  changed |= KolmDeleteNameEntryList(font, codes.data(), uint32_t(codes.size()), usn);
  return KOLM_FAILED(usn) ? 0 : changed;
}

}  // extern "C"
