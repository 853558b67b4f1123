// The 'feat' comparator: the features (matched by type) one table has and the other lacks, and
// the pairs of one type whose flags, names or settings differ. Settings of the original font are
// named from the original font.
#include <algorithm>
#include <memory>
#include <string>

#include "ComparatorRegistry.h"
#include "KolmTags.h"
#include "Tables/FeatureRecords.h"

namespace kolmcompare {
namespace {

// Matches the features of two tables by type and prints three lists: added, deleted and changed.
// FeatureCount bounds each loop to the whole records present, so ReadFeature can do without a
// check of its own. FeaturesDiffer decides whether a matched pair is printed, and PutFeature
// prints one feature with its settings. Names come from the font currently set in the base, so
// PutOriginalFeature swaps that font for the length of one call.
constexpr uint32_t kFeatClassCode = 0x66656174;  // 'feat'
constexpr size_t kFeaturesOffset = 12;
constexpr size_t kFeatureSize = 12;
constexpr size_t kSettingSize = 4;

struct Feature {
  uint16_t type = 0, settings = 0, flags = 0, name = 0;
  uint32_t settingsOffset = 0;
};

Feature ReadFeature(kolm::ByteView table, uint16_t index) {
  // index must be below FeatureCount, since a failed read is not reported here. Feature 2 starts
  // at 12 + 12 * 2 = 36.
  kolm::Cursor cursor(table, kFeaturesOffset + kFeatureSize * index);
  Feature feature;
  feature.type = cursor.U16();
  feature.settings = cursor.U16();
  // The reads follow the record, not the order of the struct's members; moving one would shift
  // those after it.
  feature.settingsOffset = cursor.U32();
  feature.flags = cursor.U16();
  feature.name = cursor.U16();
  return feature;
}

bool HasType(kolm::ByteView table, uint16_t type) {
  for (uint16_t i = 0; i < FeatureCount(table); ++i) {
    if (ReadFeature(table, i).type == type) return true;
  }
  return false;
}

// Settings are compared at the positions the modified feature has; a setting outside its table
// reads as zeros.
bool FeaturesDiffer(kolm::ByteView modifiedTable, const Feature& modified, kolm::ByteView originalTable,
                    const Feature& original) {
  if (modified.settings != original.settings || modified.flags != original.flags || modified.name != original.name) {
    return true;
  }
  // The setting counts are equal by now, so the loop covers both sides. One 32-bit read compares a
  // setting's 16-bit value and its 16-bit name together.
  for (size_t i = 0; i < modified.settings; ++i) {
    uint32_t a = 0, b = 0;
    if (!modifiedTable.U32(modified.settingsOffset + kSettingSize * i, a)) a = 0;
    if (!originalTable.U32(original.settingsOffset + kSettingSize * i, b)) b = 0;
    if (a != b) return true;
  }
  return false;
}

// What of the table cannot be read: a count of features beyond its end, or the first feature
// whose settings lie outside it; empty when nothing.
std::string FeaturesFault(kolm::ByteView table) {
  uint16_t count = 0;
  if (!table.U16(4, count)) return kHeaderTooShort;
  uint16_t held = FeatureCount(table);
  // A count beyond the end is reported alone; the settings are examined only when every counted
  // record is present.
  if (held < count) return Format("its count of %u features runs past the table's end (it holds %u)", count, held);
  for (uint16_t i = 0; i < held; ++i) {
    Feature feature = ReadFeature(table, i);
    kolm::ByteView settings;
    // The offset counts from the start of the table: 3 settings at 100 need bytes 100 to 111.
    if (!table.Sub(feature.settingsOffset, kSettingSize * feature.settings, settings)) {
      return Format("the settings of feature type %u lie outside the table", feature.type);
    }
  }
  return {};
}

class TFEATTableComparator : public TTableComparator {
 public:
  using TTableComparator::TTableComparator;
  uint32_t GetClassCode() const override { return kFeatClassCode; }

  int32_t Compare() override {
    KmemHandle modifiedTable = GetTableHandle(), originalTable = GetOriginalTableHandle();
    // Checked before any lock, so this early return leaves nothing to unlock.
    if (modifiedTable == nullptr || originalTable == nullptr || GetOutputFile() == nullptr) return 1;
    PrepareToLock(modifiedTable);
    LockHandle(modifiedTable);
    PrepareToLock(originalTable);
    LockHandle(originalTable);
    kolm::ByteView modified = Bytes(modifiedTable), original = Bytes(originalTable);
    if (std::string fault = FeaturesFault(modified); !fault.empty()) NoteFault(Side::kModified, fault);
    if (std::string fault = FeaturesFault(original); !fault.empty()) NoteFault(Side::kOriginal, fault);
    PutText("### Added features:\n\n", false);
    for (uint16_t i = 0; i < FeatureCount(modified); ++i) {
      if (!HasType(original, ReadFeature(modified, i).type)) PutFeature(*this, 1, modified, i);
    }
    PutText("\n### End added features:\n\n", false);
    PutText("### Deleted features:\n\n", false);
    for (uint16_t j = 0; j < FeatureCount(original); ++j) {
      if (!HasType(modified, ReadFeature(original, j).type)) PutOriginalFeature(1, original, j);
    }
    PutText("\n### End deleted features:\n\n", false);
    PutText("### Changed features:\n\n", false);
    for (uint16_t i = 0; i < FeatureCount(modified); ++i) {
      Feature now = ReadFeature(modified, i);
      // There is no stop at the first match: if a type occurs twice in the original table, the
      // modified feature is compared with both and may be printed twice.
      for (uint16_t j = 0; j < FeatureCount(original); ++j) {
        Feature before = ReadFeature(original, j);
        if (before.type != now.type || !FeaturesDiffer(modified, now, original, before)) continue;
        PutUShortField(1, "Changed feature", now.type, false);
        PutText("\tOld data", true);
        PutOriginalFeature(2, original, j);
        PutText("\tNew data", true);
        PutFeature(*this, 2, modified, i);
      }
    }
    PutText("\n### End changed features:\n\n", false);
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    return 0;
  }

 private:
  // A feature of the original table, its names read from the original font.
  void PutOriginalFeature(int indent, kolm::ByteView original, uint16_t index) {
    // Both ways out restore this font; otherwise later features of the modified table would take
    // their names from the original font.
    KmemHandle font = GetFont();
    SetFont(GetOriginalFont());
    try {
      PutFeature(*this, indent, original, index);
    } catch (...) {
      SetFont(font);
      throw;
    }
    SetFont(font);
  }
};

const ComparatorRegistration kRegistration({kolm::tag::feat}, MakeTwoTableComparator<TFEATTableComparator>,
                                           kFeaturesOffset);

}  // namespace

uint16_t FeatureCount(kolm::ByteView table) {
  uint16_t count = 0;
  if (!table.U16(4, count)) return 0;
  // Tables below 12 bytes must be caught before the subtraction, which would wrap. With 60 bytes
  // there is room for 4 features, so a count of 10 gives 4. The cast below loses nothing, since
  // the result is never above the 16-bit count.
  size_t room = table.size() < kFeaturesOffset ? 0 : (table.size() - kFeaturesOffset) / kFeatureSize;
  return static_cast<uint16_t>(std::min<size_t>(count, room));
}

void PutFeature(TTableDumper& out, int indent, kolm::ByteView table, uint16_t index) {
  Feature feature = ReadFeature(table, index);
  out.PutUShortField(indent, "Feature type", feature.type, false);
  out.PutUShortField(indent, "Feature flags", feature.flags, true);
  out.PutNameIDField(indent, "Name", feature.name);
  // Shows the stored count, even if the loop below ends early.
  out.PutUShortField(indent, "Selector count", feature.settings, false);
  for (size_t i = 0; i < feature.settings; ++i) {
    kolm::Cursor setting(table, feature.settingsOffset + kSettingSize * i);
    uint16_t value = setting.U16();
    uint16_t name = setting.U16();
    // Tested after both reads and before any output, so a setting cut off by the table's end is
    // not printed in part, and the ones after it are left out.
    if (!setting.ok()) break;
    out.PutUShortField(indent + 1, "Selector", value, false);
    out.PutNameIDField(indent + 1, "Name", name);
  }
  out.PutText("\n", false);
}

}  // namespace kolmcompare
