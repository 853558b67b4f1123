// The 'mort' builder's table writing: chains, feature entries, subtables, class tables, state
// rows, entries, contextual forms, noncontextual lookups and ligature tables. Every write goes
// through Put*, which refuses anything past the table's capacity.
#include "BuildMorphTables/MortBuilder.h"

#include <algorithm>
#include <cstring>

#include "KolmCheckpoint.h"
#include "KolmReader.h"

// Lays out a 'mort' table from front to back in one buffer of fixed capacity, with pos_ marking
// the end of what has been placed. Counts, lengths and offsets that are unknown when a header is
// written start as zero and are patched later, mostly by the matching Dump call. Opening a chain
// or subtable first closes the one still open. A state subtable needs its calls in order: class
// ranges, DumpClassMapping, the state rows, DumpState, then the data that follows the entries. The
// 'feat' data stays in vectors apart from this buffer and becomes bytes only in FeatImage.
KOLM_SOURCE_FILE("UtilityLibs/BuildMorphTables/MortBuilder");

namespace kolm::mort {

namespace {

constexpr uint32_t kFeatVersion = 0x00010000;
constexpr uint32_t kChainHeaderSize = 12;
constexpr uint32_t kFeatureEntrySize = 12;
constexpr uint32_t kSubtableHeaderSize = 8;
constexpr uint32_t kFeatHeaderSize = 12;
constexpr uint32_t kFeatRecordSize = 12;
constexpr uint32_t kSettingSize = 4;
constexpr uint16_t kFormat8Span = 200;  // a single run narrower than this is written in format 8
constexpr uint16_t kLookupFormat4 = 4, kLookupFormat8 = 8;
constexpr uint16_t kSegmentSize = 6;

// The first four 16-bit fields are shared: class count, then the offsets of the class table, state
// array and entry table. Contextual subtables add one more offset at +8, which DumpState fills in;
// ligature subtables have three more fields.
uint32_t StateHeaderSize(uint8_t type) {
  return type == kContextual ? 10 : type == kLigature ? 14 : 8;
}

}  // namespace

// The builder owns both handles. Disposal reports into a local block because a destructor has no
// caller's block to use.
Builder::~Builder() {
  kolm::ScratchUSN scratch;
  if (table_) KmemDisposeHandle(table_, &scratch);
  if (feat_) KmemDisposeHandle(feat_, &scratch);
}

// The result is false in every case, so a caller can report and leave with a single return.
bool Builder::Fail(USNBlock* usn, int32_t code) {
  KOLM_FAIL_IN(usn, code, kBuildMorphErrorDomain, kBuildMorphErrorCount);
  return false;
}

// The end is exclusive, so a write that ends exactly at 65536 still fits. Once DumpMorphTable has
// cut the buffer, closed_ makes every request fail, whatever its position.
bool Builder::Room(uint32_t end, USNBlock* usn) {
  if (closed_ || end > kTableCapacity) return Fail(usn);
  return true;
}

bool Builder::Put8(uint32_t at, uint8_t v, USNBlock* usn) {
  if (!Room(at + 1, usn)) return false;
  (*table_)[at] = v;
  return true;
}

bool Builder::Put16(uint32_t at, uint16_t v, USNBlock* usn) {
  if (!Room(at + 2, usn)) return false;
  kolm::StoreU16(*table_ + at, v);
  return true;
}

bool Builder::Put32(uint32_t at, uint32_t v, USNBlock* usn) {
  if (!Room(at + 4, usn)) return false;
  kolm::StoreU32(*table_ + at, v);
  return true;
}

uint16_t Builder::Get16(uint32_t at) const {
  return !closed_ && at + 2 <= kTableCapacity ? kolm::LoadU16(*table_ + at) : 0;
}

uint32_t Builder::Get32(uint32_t at) const {
  return !closed_ && at + 4 <= kTableCapacity ? kolm::LoadU32(*table_ + at) : 0;
}

// Moves the write position to the next multiple of unit counted from `from`; the bytes skipped
// keep their 0xFF.
void Builder::AlignTo(uint32_t unit, uint32_t from) {
  // With from = 8, pos_ = 13 and unit = 2, rel is 5 and rounds up to 6, which gives 14. The
  // position must not lie before from, since the subtraction is unsigned.
  const uint32_t rel = pos_ - from;
  pos_ = from + (rel + unit - 1) / unit * unit;
}

bool Builder::IsStateType() const {
  return type_ == kRearrangement || type_ == kContextual || type_ == kLigature ||
         type_ == kLaidOutLikeRearrangement;
}

// Setting lowest_ above highest_ means that no glyph has a value yet. The min and max updates in
// ClassMapping and Map then work from the first glyph without a special case.
void Builder::ClearWork(uint16_t value) {
  std::fill(work_.begin(), work_.end(), value);
  lowest_ = 0xFFFF;
  highest_ = 0;
}

// Must run before the first chain. The table handle has to hold kTableCapacity bytes already, as
// the whole capacity is filled here. The 0xFF fill is what later shows in alignment gaps.
bool Builder::Start(USNBlock* usn) {
  std::memset(*table_, 0xFF, kTableCapacity);
  pos_ = 8;
  return Put32(0, kolm::morph::kMortVersion, usn) && Put32(4, 0, usn);
}

// ---- Chains and feature entries ----

bool Builder::NewChain(uint32_t defaultFlags, USNBlock* usn) {
  if (chainOpen_ && !DumpChain(usn)) return false;
  chainStart_ = pos_;
  // The chain header holds the default flags, the length at +4, the feature entry count at +8 and
  // the subtable count at +10. The length stays 0 until DumpChain. The table's chain count at
  // offset 4 is raised in the same step, before chainCount_ itself, so a failed write leaves the
  // member unchanged.
  if (!Put32(pos_, defaultFlags, usn) || !Put32(pos_ + 4, 0, usn) || !Put16(pos_ + 8, 0, usn) ||
      !Put16(pos_ + 10, 0, usn) || !Put32(4, chainCount_ + 1, usn))
    return false;
  ++chainCount_;
  chainOpen_ = true;
  pos_ += kChainHeaderSize;
  featureEntryPos_ = pos_;
  featureEntries_ = subtables_ = 0;
  featuresDumped_ = false;
  return true;
}

bool Builder::AddFeatureTableEntry(uint32_t typeAndSetting, uint32_t enable, uint32_t clear,
                                   USNBlock* usn) {
  // Entries come before the chain's first subtable.
  if (!chainOpen_ || featuresDumped_ || featureEntries_ == 0xFFFF) return Fail(usn);
  const uint32_t at = featureEntryPos_;
  // The third word is stored inverted, as a mask to keep: clear = 0x1 becomes 0xFFFFFFFE. The
  // count in the chain header is rewritten with each entry, so it needs no patch when the entries
  // end.
  if (!Put32(at, typeAndSetting, usn) || !Put32(at + 4, enable, usn) ||
      !Put32(at + 8, ~clear, usn) || !Put16(chainStart_ + 8, uint16_t(featureEntries_ + 1), usn))
    return false;
  ++featureEntries_;
  featureEntryPos_ += kFeatureEntrySize;
  pos_ = featureEntryPos_;
  return true;
}

// Ends the entry list by fixing where the first subtable starts. Later calls return early, which
// matters because resetting pos_ after a subtable has been written would move it back over that
// subtable.
void Builder::DumpFeatureTable() {
  if (!chainOpen_ || featuresDumped_) return;
  pos_ = featureEntryPos_;
  featuresDumped_ = true;
}

bool Builder::DumpChain(USNBlock* usn) {
  // The open subtable has to be closed first: closing it can append data and padding, and the
  // chain length is measured from pos_.
  if (subtableOpen_ && !DumpSubtable(usn)) return false;
  if (!chainOpen_) return true;
  DumpFeatureTable();
  if (!Put32(chainStart_ + 4, pos_ - chainStart_, usn)) return false;
  chainOpen_ = false;
  return true;
}

// ---- 'feat' records ----

bool Builder::AddName(const char* name, uint16_t& index, USNBlock* usn) {
  // Only the pointer is stored, so the caller's text must outlive every use of names(). Indexes
  // follow the order of arrival from 256, so the third name gets 258. A null name becomes an empty
  // string but still takes an index.
  if (names_.size() >= kMaxNames) return Fail(usn);
  index = uint16_t(kFirstNameIndex + names_.size());
  names_.push_back(name ? name : "");
  return true;
}

// With all 64 settings in use, 780 - 12 - 256 leaves 512 bytes, enough for 42 feature records of
// 12 bytes.
bool Builder::FeatFits(uint32_t features, uint32_t settings, USNBlock* usn) {
  if (settings > kMaxSettings ||
      kFeatHeaderSize + features * kFeatRecordSize + settings * kSettingSize > kFeatImageCapacity)
    return Fail(usn);
  return true;
}

bool Builder::NewFeatureType(uint16_t type, uint16_t flags, const char* name, USNBlock* usn) {
  uint16_t index = 0;
  // The capacity test comes before AddName so that a refused feature doesn't use up a name index.
  if (!FeatFits(uint32_t(features_.size() + 1), uint32_t(settings_.size()), usn) ||
      !AddName(name, index, usn))
    return false;
  // A feature records only where its settings begin. Those added next belong to it until another
  // feature is created.
  features_.push_back({type, flags, index, uint32_t(settings_.size())});
  return true;
}

bool Builder::AddFeatureSelector(uint16_t selector, const char* name, USNBlock* usn) {
  uint16_t index = 0;
  // A setting needs a feature to belong to. FeatFits and AddName report their own failures, so
  // only the empty feature list still has to be reported on the way out.
  if (features_.empty() ||
      !FeatFits(uint32_t(features_.size()), uint32_t(settings_.size() + 1), usn) ||
      !AddName(name, index, usn))
    return features_.empty() ? Fail(usn) : false;
  settings_.push_back({selector, index});
  return true;
}

std::vector<uint8_t> Builder::FeatImage(int32_t shift) const {
  // Indexes are sorted instead of the features themselves, because the end of a feature's settings
  // is the firstSetting of the next one in creation order. Features of equal type keep their
  // creation order.
  std::vector<size_t> order(features_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return features_[a].type < features_[b].type; });
  const size_t count = features_.size();
  std::vector<uint8_t> image(kFeatHeaderSize + count * kFeatRecordSize +
                             settings_.size() * kSettingSize);
  kolm::StoreU32(image.data(), kFeatVersion);
  kolm::StoreU16(image.data() + 4, uint16_t(count));
  // Settings follow all the records: with two features the first setting is at 12 + 2 * 12 = 36.
  // Header bytes that aren't stored explicitly remain zero from the vector's initialisation.
  size_t settingAt = kFeatHeaderSize + count * kFeatRecordSize;
  for (size_t r = 0; r < count; ++r) {
    const size_t f = order[r];
    const uint32_t first = features_[f].firstSetting;
    const uint32_t end = f + 1 < count ? features_[f + 1].firstSetting : uint32_t(settings_.size());
    std::vector<std::pair<uint16_t, uint16_t>> mine(settings_.begin() + first,
                                                    settings_.begin() + end);
    std::stable_sort(mine.begin(), mine.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    uint8_t* rec = image.data() + kFeatHeaderSize + r * kFeatRecordSize;
    kolm::StoreU16(rec, features_[f].type);
    kolm::StoreU16(rec + 2, uint16_t(mine.size()));
    kolm::StoreU32(rec + 4, uint32_t(settingAt));
    kolm::StoreU16(rec + 8, features_[f].flags);
    // The shift is added to feature and setting names alike and leaves the stored indexes
    // untouched, so images with different shifts can be made from the same builder.
    kolm::StoreU16(rec + 10, uint16_t(features_[f].nameIndex + shift));
    for (const auto& [selector, name] : mine) {
      kolm::StoreU16(image.data() + settingAt, selector);
      kolm::StoreU16(image.data() + settingAt + 2, uint16_t(name + shift));
      settingAt += kSettingSize;
    }
  }
  return image;
}

bool Builder::DumpRunFeatures(USNBlock* usn) {
  const std::vector<uint8_t> image = FeatImage(0);
  // The handle is dereferenced only after the resize, so the copy goes to the block's current
  // address.
  KmemSetHandleSize(feat_, uint32_t(image.size()), usn);
  if (KOLM_FAILED(usn)) return Fail(usn, kBMTErrNoMemory);
  std::memcpy(*feat_, image.data(), image.size());
  return true;
}

// ---- Subtables ----

bool Builder::NewSubtable(uint16_t coverage, uint32_t flags, uint16_t classCount,
                          uint16_t stateCount, USNBlock* usn) {
  if (!chainOpen_) return Fail(usn);
  // Feature entries end here, before the previous subtable is closed and start_ is taken from
  // pos_.
  DumpFeatureTable();
  if (subtableOpen_ && !DumpSubtable(usn)) return false;
  start_ = pos_;
  header_ = start_ + kSubtableHeaderSize;
  type_ = uint8_t(coverage & kolm::morph::kMortTypeByte);
  // Classes are bytes; so are the entry numbers the state rows hold.
  if (IsStateType() && classCount > 256) return Fail(usn);
  // The length is a placeholder until DumpSubtable knows where the data ends.
  if (!Put16(start_, 0, usn) || !Put16(start_ + 2, coverage, usn) || !Put32(start_ + 4, flags, usn))
    return false;
  stateCount_ = stateCount;
  stateSize_ = classCount;
  placed_ = statesDumped_ = false;
  stateArray_ = entryTable_ = 0;
  currentRow_ = 0;
  entries_.clear();
  entryMarks_.clear();
  lastEntry_ = 0;
  pendingForm_ = 0xFFFF;
  actionMarks_.clear();
  actionStart_ = componentStart_ = componentUsed_ = 0;
  ligatureArea_.clear();
  tablePending_ = false;
  pending_ = {};
  pos_ = header_;
  if (IsStateType()) {
    const uint32_t size = StateHeaderSize(type_);
    // The buffer holds 0xFF at this point, so the header fields are zeroed before the later steps
    // fill in their offsets.
    for (uint32_t at = header_; at < header_ + size; at += 2)
      if (!Put16(at, 0, usn)) return false;
    if (!Put16(header_, classCount, usn)) return false;
    pos_ = header_ + size;
    // A glyph inside the class table's span that ClassMapping never named will be written with
    // this class. Other subtable types need a value that marks gaps instead.
    ClearWork(kOutOfBoundsClass);
  } else {
    ClearWork(kUnmapped);
  }
  // Set last, so a failure after the previous subtable was closed leaves no subtable open.
  subtableOpen_ = true;
  return true;
}

bool Builder::DumpSubtable(USNBlock* usn) {
  if (!subtableOpen_) return true;
  // These steps write data still held in memory and move pos_, so they must precede the length
  // calculation.
  if (type_ == kContextual && !DumpForm(usn)) return false;
  if (type_ == kNoncontextual && !WriteLookup(usn)) return false;
  if (type_ == kLigature && !CloseLigatures(usn)) return false;
  // Rounds up to a multiple of four, so 29 bytes become 32 and the next subtable starts aligned.
  // The length field has 16 bits, hence the limit below.
  const uint32_t length = (pos_ - start_ + 3) / 4 * 4;
  if (length > 0xFFFF || subtables_ == 0xFFFF) return Fail(usn);
  if (!Room(start_ + length, usn) || !Put16(start_, uint16_t(length), usn) ||
      !Put16(chainStart_ + 10, uint16_t(subtables_ + 1), usn))
    return false;
  ++subtables_;
  pos_ = start_ + length;
  subtableOpen_ = false;
  return true;
}

// Returns a copy that the builder doesn't track, so the caller must dispose of it. The subtable
// stays open, and the copy holds only what has been placed: its length field is still 0, and data
// waiting for DumpSubtable is absent.
KmemHandle Builder::ExtractSubtable(USNBlock* usn) {
  if (!subtableOpen_) {
    Fail(usn);
    return nullptr;
  }
  const uint32_t size = pos_ - start_;
  KmemHandle copy = KmemNewHandle(size, usn);
  if (!copy) {
    Fail(usn, kBMTErrNoMemory);
    return nullptr;
  }
  std::memcpy(*copy, *table_ + start_, size);
  return copy;
}

// ---- Classes and states ----

bool Builder::ClassMapping(uint16_t first, uint16_t last, uint8_t glyphClass, USNBlock* usn) {
  if (!subtableOpen_ || !IsStateType() || placed_ || first > last || last >= glyphCount_)
    return Fail(usn);
  // Later ranges overwrite earlier ones. The counter is wider than last, so a range that ends at
  // the highest 16-bit value couldn't wrap and loop forever.
  for (uint32_t g = first; g <= last; ++g) work_[g] = glyphClass;
  lowest_ = std::min<uint32_t>(lowest_, first);
  highest_ = std::max<uint32_t>(highest_, last);
  return true;
}

bool Builder::DumpClassMapping(USNBlock* usn) {
  if (!subtableOpen_ || !IsStateType() || placed_) return Fail(usn);
  const bool any = lowest_ <= highest_;
  const uint16_t first = any ? uint16_t(lowest_) : 0;
  const uint16_t count = any ? uint16_t(highest_ - lowest_ + 1) : 0;
  // Class table, state array and entry table follow one another, with offsets counted from
  // header_. With an 8-byte header, five glyphs, three states and six classes, the class table
  // takes bytes 8 to 16, the states start at 18 and the entries at 36.
  const uint32_t classTable = pos_;
  if (!Room(classTable + 4 + count, usn) || !Put16(classTable, first, usn) ||
      !Put16(classTable + 2, count, usn))
    return false;
  for (uint32_t i = 0; i < count; ++i) (*table_)[classTable + 4 + i] = uint8_t(work_[first + i]);
  pos_ = classTable + 4 + count;
  AlignTo(2, header_);
  const uint32_t stateArray = pos_;
  pos_ += uint32_t(stateCount_) * stateSize_;
  AlignTo(2, header_);
  if (!Room(pos_, usn)) return false;
  stateArray_ = stateArray - header_;
  entryTable_ = pos_ - header_;
  // From here the class ranges are frozen and rows can be written. pos_ stays at the start of the
  // entry table while entries are added; DumpState moves it past them.
  placed_ = true;
  return Put16(header_ + 2, uint16_t(classTable - header_), usn) &&
         Put16(header_ + 4, uint16_t(stateArray_), usn) &&
         Put16(header_ + 6, uint16_t(entryTable_), usn);
}

// The number of an equal entry, or of a new one appended to the entry table.
bool Builder::FindEntry(uint16_t newState, uint16_t flags, uint16_t markForm,
                        uint16_t currentForm, uint8_t& number, USNBlock* usn) {
  if (!placed_ || newState >= stateCount_) return Fail(usn);
  // The new state is the row's byte offset; the forms count in contextual subtables alone.
  Entry e{uint16_t(stateArray_ + uint32_t(newState) * stateSize_), flags, 0, 0};
  if (type_ == kContextual) {
    e.markForm = markForm;
    e.currentForm = currentForm;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    // Equal entries share a number, which keeps the table within the 256 that a byte can address.
    // The search comes before the limit test, so an existing entry can still be used when the
    // table is full or dumped.
    if (entries_[i] == e) {
      number = lastEntry_ = uint8_t(i);
      return true;
    }
  }
  // Data after the entry table is placed once the states are dumped.
  if (entries_.size() >= kMaxEntries || statesDumped_) return Fail(usn);
  const uint32_t size = type_ == kContextual ? 8 : 4;
  const uint32_t at = header_ + entryTable_ + uint32_t(entries_.size()) * size;
  if (!Put16(at, e.newState, usn) || !Put16(at + 2, e.flags, usn)) return false;
  uint8_t marks = 0;
  if (type_ == kContextual) {
    if (!Put16(at + 4, e.markForm, usn) || !Put16(at + 6, e.currentForm, usn)) return false;
    // A mark means that the word in the table is still a form number, to be replaced by an offset
    // in DumpForm. Form 0 gets no mark, so its zero stays.
    if (e.markForm) marks |= 1;
    if (e.currentForm) marks |= 2;
  } else if (type_ == kLigature && e.flags != 0) {
    marks |= 1;
  }
  entries_.push_back(e);
  entryMarks_.push_back(marks);
  number = lastEntry_ = uint8_t(entries_.size() - 1);
  return true;
}

bool Builder::SetState(uint16_t state, uint16_t newState, uint16_t flags, uint16_t markForm,
                       uint16_t currentForm, USNBlock* usn) {
  uint8_t number = 0;
  if (!placed_ || state >= stateCount_) return Fail(usn);
  if (!FindEntry(newState, flags, markForm, currentForm, number, usn)) return false;
  const uint32_t row = header_ + stateArray_ + uint32_t(state) * stateSize_;
  if (!Room(row + stateSize_, usn)) return false;
  // The whole row gets one entry as its default. StateMapping then changes single classes of this
  // row, which currentRow_ remembers.
  std::memset(*table_ + row, number, stateSize_);
  currentRow_ = state;
  return true;
}

bool Builder::StateMapping(uint16_t glyphClass, uint16_t newState, uint16_t flags,
                           uint16_t markForm, uint16_t currentForm, USNBlock* usn) {
  uint8_t number = 0;
  if (!placed_ || glyphClass >= stateSize_ || currentRow_ >= stateCount_) return Fail(usn);
  if (!FindEntry(newState, flags, markForm, currentForm, number, usn)) return false;
  return Put8(header_ + stateArray_ + uint32_t(currentRow_) * stateSize_ + glyphClass, number, usn);
}

// Reuses the entry of the latest SetState or StateMapping call, so several classes can share it
// without repeating its arguments.
bool Builder::SameMap(uint16_t glyphClass, USNBlock* usn) {
  if (!placed_ || glyphClass >= stateSize_ || currentRow_ >= stateCount_) return Fail(usn);
  return Put8(header_ + stateArray_ + uint32_t(currentRow_) * stateSize_ + glyphClass, lastEntry_,
              usn);
}

bool Builder::CopyState(uint16_t from, uint16_t to, USNBlock* usn) {
  if (!placed_ || from >= stateCount_ || to >= stateCount_) return Fail(usn);
  const uint32_t rows = header_ + stateArray_;
  // Entry numbers don't depend on the row, so the bytes can be copied as they are. The copy
  // becomes the current row, and later StateMapping calls change it and not the source.
  std::memmove(*table_ + rows + uint32_t(to) * stateSize_,
               *table_ + rows + uint32_t(from) * stateSize_, stateSize_);
  currentRow_ = to;
  return true;
}

bool Builder::DumpState(USNBlock* usn) {
  if (!placed_ || statesDumped_) return Fail(usn);
  // This must match the entry size in FindEntry, or the data that follows would overlap the
  // entries or leave a gap.
  const uint32_t size = type_ == kContextual ? 8 : 4;
  pos_ = header_ + entryTable_ + uint32_t(entries_.size()) * size;
  statesDumped_ = true;
  if (type_ == kContextual) return Put16(header_ + 8, uint16_t(pos_ - header_), usn);
  if (type_ == kLigature) {
    AlignTo(4, header_);
    actionStart_ = pos_;
    return Put16(header_ + 8, uint16_t(pos_ - header_), usn);
  }
  return Room(pos_, usn);
}

// ---- Contextual forms ----

bool Builder::SetFormTable(uint16_t form, USNBlock* usn) {
  // The previous form must be written before ClearWork wipes its glyph values. 0xFFFF in
  // pendingForm_ means that none is waiting.
  if (!DumpForm(usn)) return false;
  pendingForm_ = form;
  ClearWork(kUnmapped);
  return true;
}

bool Builder::Map(uint16_t glyph, uint16_t value, USNBlock* usn) {
  if (!subtableOpen_ || glyph >= glyphCount_) return Fail(usn);
  work_[glyph] = value;
  lowest_ = std::min<uint32_t>(lowest_, glyph);
  highest_ = std::max<uint32_t>(highest_, glyph);
  return true;
}

bool Builder::DumpForm(USNBlock* usn) {
  if (!subtableOpen_ || type_ != kContextual || pendingForm_ == 0xFFFF) return true;
  // Until DumpState has run, pos_ is still at the start of the entry table and the form would
  // overwrite the entries.
  if (!statesDumped_) return Fail(usn);
  const bool any = lowest_ <= highest_;
  uint32_t first = any ? lowest_ : 0;
  const uint32_t last = any ? highest_ : 0;
  // The offset is in 16-bit words and is biased so that adding the glyph number finds its word. At
  // 100 bytes past the header with lowest glyph 40, it is 50 - 40 = 10. With lowest glyph 60 it is
  // -10, stored as 0xFFF6, and adding 60 in 16 bits gives 50 again.
  int32_t unit = int32_t((pos_ - header_) / 2) - int32_t(first);
  // An offset of 0 reads as "no substitution": start one glyph lower.
  if (unit == 0) {
    --first;
    unit = 1;
  }
  const uint32_t count = any ? last - first + 1 : 0;
  if (!Room(pos_ + 2 * count, usn)) return false;
  for (size_t n = 0; n < entries_.size(); ++n) {
    const uint32_t at = header_ + entryTable_ + uint32_t(n) * 8;
    // entries_ keeps the requested form number while only the table word is replaced, so FindEntry
    // can still match it. Clearing the mark stops a later form with the same number from patching
    // the entry again.
    if ((entryMarks_[n] & 1) && entries_[n].markForm == pendingForm_) {
      if (!Put16(at + 4, uint16_t(unit), usn)) return false;
      entryMarks_[n] &= uint8_t(~1);
    }
    if ((entryMarks_[n] & 2) && entries_[n].currentForm == pendingForm_) {
      if (!Put16(at + 6, uint16_t(unit), usn)) return false;
      entryMarks_[n] &= uint8_t(~2);
    }
  }
  for (uint32_t g = first; g < first + count; ++g) {
    if (!Put16(pos_, g < work_.size() ? work_[g] : kUnmapped, usn)) return false;
    pos_ += 2;
  }
  pendingForm_ = 0xFFFF;
  return true;
}

bool Builder::AssureNonEmptyForm(USNBlock* usn) {
  // An empty form gets glyph 1 mapped to itself, so that one word is written. This needs at least
  // two glyphs, otherwise Map reports a failure.
  if (lowest_ <= highest_) return true;
  return Map(1, 1, usn);
}

// ---- Noncontextual lookups ----

// Format 8 for a single run narrower than 200 glyphs, else format 4 with one segment per run.
bool Builder::WriteLookup(USNBlock* usn) {
  std::vector<std::pair<uint16_t, uint16_t>> runs;  // first, last
  // With nothing mapped, lowest_ is above highest_ and the loop doesn't run. The result is then a
  // format 8 lookup with a count of zero.
  for (uint32_t g = lowest_; g <= highest_ && g < work_.size(); ++g) {
    if (work_[g] == kUnmapped) continue;
    if (!runs.empty() && runs.back().second + 1u == g) runs.back().second = uint16_t(g);
    else runs.push_back({uint16_t(g), uint16_t(g)});
  }
  const uint32_t at = pos_;
  // The test is on last minus first, so glyphs 10 to 209 differ by 199 and take format 8, while 10
  // to 210 take format 4.
  if (runs.size() <= 1 && (runs.empty() || runs[0].second - runs[0].first < kFormat8Span)) {
    const uint16_t first = runs.empty() ? 0 : runs[0].first;
    const uint16_t count = runs.empty() ? 0 : uint16_t(runs[0].second - first + 1);
    if (!Room(at + 6 + 2u * count, usn) || !Put16(at, kLookupFormat8, usn) ||
        !Put16(at + 2, first, usn) || !Put16(at + 4, count, usn))
      return false;
    for (uint32_t i = 0; i < count; ++i) Put16(at + 6 + 2 * i, work_[first + i], usn);
    pos_ = at + 6 + 2u * count;
    return true;
  }
  const uint32_t n = uint32_t(runs.size());
  // Finds the largest power of two not above n for the binary search fields. For n = 5, k is 2,
  // the search range is 6 * 4 = 24 and the range shift is (5 - 4) * 6 = 6.
  uint32_t k = 0;
  while ((2u << k) <= n) ++k;
  const uint32_t segments = at + 12;
  // One extra segment is reserved for the terminator, so with n = 5 the values begin 12 + 36 = 48
  // bytes into the lookup.
  uint32_t values = segments + kSegmentSize * (n + 1);
  uint32_t total = 0;
  for (const auto& r : runs) total += uint32_t(r.second - r.first + 1);
  // Segments hold 16-bit offsets from the start of the lookup, so its total size is limited too.
  // This check covers every write below, which is why their results aren't tested one by one.
  if (!Room(values + 2 * total, usn) || values + 2 * total - at > 0xFFFF) return Fail(usn);
  Put16(at, kLookupFormat4, usn);
  Put16(at + 2, kSegmentSize, usn);
  Put16(at + 4, uint16_t(n), usn);
  Put16(at + 6, uint16_t(kSegmentSize << k), usn);
  Put16(at + 8, uint16_t(k), usn);
  Put16(at + 10, uint16_t((n - (1u << k)) * kSegmentSize), usn);
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t seg = segments + kSegmentSize * i;
    Put16(seg, runs[i].second, usn);
    Put16(seg + 2, runs[i].first, usn);
    Put16(seg + 4, uint16_t(values - at), usn);
    for (uint32_t g = runs[i].first; g <= runs[i].second; ++g, values += 2)
      Put16(values, work_[g], usn);
  }
  // The closing segment has 0xFFFF as both last and first glyph and isn't included in the stored
  // count n.
  const uint32_t end = segments + kSegmentSize * n;
  Put16(end, 0xFFFF, usn);
  Put16(end + 2, 0xFFFF, usn);
  Put16(end + 4, 0, usn);
  pos_ = values;
  return !KOLM_FAILED(usn);
}

// ---- Output ----

bool Builder::DumpMorphTable(USNBlock* usn) {
  if (closed_) return true;
  if (chainOpen_ && !DumpChain(usn)) return false;
  // The open chain is closed first so that pos_ is the final length. closed_ is set only after the
  // resize succeeds; from then on writes are refused, reads through Get16 and Get32 give 0, and a
  // repeated call simply succeeds.
  KmemSetHandleSize(table_, pos_, usn);
  if (KOLM_FAILED(usn)) return Fail(usn, kBMTErrNoMemory);
  closed_ = true;
  return true;
}

}  // namespace kolm::mort
