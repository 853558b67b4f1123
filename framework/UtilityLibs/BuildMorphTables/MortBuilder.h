// Internal to the 'mort' builder: the builder that a context handle holds, and the guard through
// which every exported call reaches it.
#ifndef MORT_BUILDER_H
#define MORT_BUILDER_H

#include <array>
#include <cstdint>
#include <vector>

#include "KolmCompilers.h"
#include "KolmMemory.h"
#include "KolmMorph.h"
#include "KolmStatus.h"

namespace kolm::mort {

// Capacities of the table and its work areas.
constexpr uint32_t kTableCapacity = 65536;
constexpr uint32_t kFeatImageCapacity = 780;
constexpr uint32_t kMaxSettings = 64;
constexpr uint32_t kMaxNames = 4160;
constexpr uint32_t kMaxEntries = 256;
constexpr uint32_t kMaxLigatures = 256;
constexpr uint32_t kMaxPositions = 8;
constexpr uint32_t kMaxActionWords = 2048;
constexpr uint16_t kFirstNameIndex = 256;

// Subtable types (the low byte of the coverage, as the builder's clients give it).
enum SubtableType : uint8_t {
  kRearrangement = kolm::morph::kRearrangement,
  kContextual = kolm::morph::kContextual,
  kLigature = kolm::morph::kLigature,
  kNoncontextual = kolm::morph::kNoncontextual,
  kLaidOutLikeRearrangement = 6
};

constexpr uint16_t kUnmapped = 0xFFFF;
using kolm::morph::kActionOffsetMask;
using kolm::morph::kMortActionOffsetMask;  // entry flags: the ligature action offset
using kolm::morph::kOutOfBoundsClass;
constexpr uint32_t kActionFlagBits = kolm::morph::kActionLast | kolm::morph::kActionStore;

struct Entry {
  uint16_t newState;  // byte offset of the row
  uint16_t flags;
  uint16_t markForm, currentForm;  // contextual only: form numbers as requested
  bool operator==(const Entry&) const = default;
};

struct PendingLigatures {
  uint16_t action = 0;
  uint16_t componentCount = 0;
  std::vector<std::array<uint16_t, kMaxPositions>> components;
  std::vector<uint16_t> glyphs;  // the ligature glyph of each
};

class Builder {
 public:
  Builder(uint16_t glyphCount, KmemHandle table, KmemHandle feat)
      : glyphCount_(glyphCount), table_(table), feat_(feat), work_(glyphCount, kUnmapped) {}
  ~Builder();

  KmemHandle table() const { return table_; }
  KmemHandle feat() const { return feat_; }
  uint32_t length() const { return pos_; }

  // Each returns false after a failure it has reported in the block.
  bool Start(USNBlock* usn);
  bool NewChain(uint32_t defaultFlags, USNBlock* usn);
  bool AddFeatureTableEntry(uint32_t typeAndSetting, uint32_t enable, uint32_t clear,
                            USNBlock* usn);
  void DumpFeatureTable();
  bool DumpChain(USNBlock* usn);
  bool NewFeatureType(uint16_t type, uint16_t flags, const char* name, USNBlock* usn);
  bool AddFeatureSelector(uint16_t selector, const char* name, USNBlock* usn);
  bool DumpRunFeatures(USNBlock* usn);

  bool NewSubtable(uint16_t coverage, uint32_t flags, uint16_t classCount, uint16_t stateCount,
                   USNBlock* usn);
  bool DumpSubtable(USNBlock* usn);
  KmemHandle ExtractSubtable(USNBlock* usn);

  bool ClassMapping(uint16_t first, uint16_t last, uint8_t glyphClass, USNBlock* usn);
  bool DumpClassMapping(USNBlock* usn);
  // newState is a state number; the forms are form numbers (contextual subtables only).
  bool SetState(uint16_t state, uint16_t newState, uint16_t flags, uint16_t markForm,
                uint16_t currentForm, USNBlock* usn);
  bool StateMapping(uint16_t glyphClass, uint16_t newState, uint16_t flags, uint16_t markForm,
                    uint16_t currentForm, USNBlock* usn);
  bool SameMap(uint16_t glyphClass, USNBlock* usn);
  bool CopyState(uint16_t from, uint16_t to, USNBlock* usn);
  bool DumpState(USNBlock* usn);

  bool SetFormTable(uint16_t form, USNBlock* usn);
  bool Map(uint16_t glyph, uint16_t value, USNBlock* usn);  // forms and swashes
  bool DumpForm(USNBlock* usn);
  bool AssureNonEmptyForm(USNBlock* usn);

  bool SetLigatureTable(uint16_t action, uint16_t componentCount, USNBlock* usn);
  bool LigatureMapping(uint16_t ligature, const uint16_t* components, USNBlock* usn);
  bool SetLigatureActions(uint16_t action, uint16_t count, const uint32_t* words, USNBlock* usn);
  bool DumpLigature(USNBlock* usn);
  bool AssureNonEmptyLig(uint16_t componentCount, USNBlock* usn);

  bool DumpMorphTable(USNBlock* usn);
  // The 'feat' table: records sorted by type, settings by selector, every name index shifted.
  std::vector<uint8_t> FeatImage(int32_t shift) const;
  const std::vector<const char*>& names() const { return names_; }

 private:
  bool Fail(USNBlock* usn, int32_t code = kBMTErrTable);
  bool Room(uint32_t end, USNBlock* usn);
  bool Put8(uint32_t at, uint8_t v, USNBlock* usn);
  bool Put16(uint32_t at, uint16_t v, USNBlock* usn);
  bool Put32(uint32_t at, uint32_t v, USNBlock* usn);
  uint16_t Get16(uint32_t at) const;
  uint32_t Get32(uint32_t at) const;
  void AlignTo(uint32_t unit, uint32_t from);
  bool IsStateType() const;
  void ClearWork(uint16_t value);
  bool FindEntry(uint16_t newState, uint16_t flags, uint16_t markForm, uint16_t currentForm,
                 uint8_t& number, USNBlock* usn);
  bool AddName(const char* name, uint16_t& index, USNBlock* usn);
  bool FeatFits(uint32_t features, uint32_t settings, USNBlock* usn);
  bool WriteLookup(USNBlock* usn);
  bool CloseLigatures(USNBlock* usn);
  bool PlaceComponents(const std::vector<uint16_t>& glyphs, const std::vector<uint16_t>& values,
                       int32_t& unitOffset, USNBlock* usn);

  uint16_t glyphCount_;
  KmemHandle table_;
  KmemHandle feat_;
  uint32_t pos_ = 0;
  bool closed_ = false;  // DumpMorphTable cut the buffer

  // The glyph work array and the glyphs given a value.
  std::vector<uint16_t> work_;
  uint32_t lowest_ = 0xFFFF, highest_ = 0;

  struct Feature {
    uint16_t type, flags, nameIndex;
    uint32_t firstSetting;
  };
  std::vector<Feature> features_;
  std::vector<std::pair<uint16_t, uint16_t>> settings_;  // selector, name index
  std::vector<const char*> names_;

  // The chain.
  bool chainOpen_ = false;
  uint32_t chainStart_ = 0, featureEntryPos_ = 0;
  uint16_t featureEntries_ = 0, subtables_ = 0;
  bool featuresDumped_ = false;
  uint32_t chainCount_ = 0;

  // The subtable.
  bool subtableOpen_ = false;
  uint32_t start_ = 0, header_ = 0;
  uint8_t type_ = 0;
  uint16_t stateCount_ = 0, stateSize_ = 0;
  bool placed_ = false, statesDumped_ = false;
  uint32_t stateArray_ = 0, entryTable_ = 0;  // from the state table header
  uint16_t currentRow_ = 0;
  std::vector<Entry> entries_;
  std::vector<uint8_t> entryMarks_;  // bit 0: mark or action placeholder, bit 1: current
  uint8_t lastEntry_ = 0;
  uint16_t pendingForm_ = 0xFFFF;

  // The ligature subtable.
  std::vector<bool> actionMarks_;  // per action word: still a placeholder
  uint32_t actionStart_ = 0;
  uint32_t componentStart_ = 0, componentUsed_ = 0;  // in 16-bit units
  std::vector<uint16_t> ligatureArea_;
  bool tablePending_ = false;
  PendingLigatures pending_;
};

}  // namespace kolm::mort

#endif
