// The 'mort' builder's ligature subtable data: action lists, the shared component table and the
// ligature tables. A ligature's component values sum to the byte offset of its ligature glyph
// from the state table header; the first position's values carry the ligature table's offset,
// known only when the subtable closes, so until then they hold their offset within the ligature
// area plus 1 (odd, as no other component value is).
#include <algorithm>
#include <set>

#include "BuildMorphTables/MortBuilder.h"
#include "KolmCheckpoint.h"

KOLM_SOURCE_FILE("UtilityLibs/BuildMorphTables/MortLigatures");

namespace kolm::mort {

namespace {

constexpr uint16_t kFreeSlot = 0xFFFF;
constexpr uint16_t kFirstPositionMark = 1;

// An action word's placeholder: the position in the high half, the action number in the low.
uint32_t Placeholder(uint32_t position, uint16_t action) { return (position << 16) | action; }

}  // namespace

bool Builder::SetLigatureActions(uint16_t action, uint16_t count, const uint32_t* words,
                                 USNBlock* usn) {
  // The action lists precede the component table, which the first ligature table starts.
  if (!subtableOpen_ || type_ != kLigature || !statesDumped_ || componentStart_ != 0 ||
      count == 0 || !words || actionMarks_.size() + count > kMaxActionWords)
    return Fail(usn);
  const uint32_t offset = pos_ - header_;
  if (offset > kMortActionOffsetMask || !Room(pos_ + 4u * count, usn)) return Fail(usn);
  for (uint16_t i = 0; i < count; ++i) {
    Put32(pos_, words[i], usn);
    pos_ += 4;
    actionMarks_.push_back(true);
  }
  for (size_t n = 0; n < entries_.size(); ++n) {
    if (!(entryMarks_[n] & 1) || (entries_[n].flags & kMortActionOffsetMask) != action) continue;
    const uint16_t flags = uint16_t((entries_[n].flags & ~kMortActionOffsetMask) | offset);
    if (!Put16(header_ + entryTable_ + uint32_t(n) * 4 + 2, flags, usn)) return false;
    entryMarks_[n] &= uint8_t(~1);
  }
  return true;
}

bool Builder::SetLigatureTable(uint16_t action, uint16_t componentCount, USNBlock* usn) {
  if (!subtableOpen_ || type_ != kLigature || !statesDumped_ || componentCount == 0 ||
      componentCount > kMaxPositions)
    return Fail(usn);
  if (tablePending_ && !DumpLigature(usn)) return false;
  if (componentStart_ == 0) componentStart_ = pos_;
  pending_ = {};
  pending_.action = action;
  pending_.componentCount = componentCount;
  tablePending_ = true;
  return true;
}

bool Builder::LigatureMapping(uint16_t ligature, const uint16_t* components, USNBlock* usn) {
  if (!tablePending_ || !components || pending_.glyphs.size() >= kMaxLigatures) return Fail(usn);
  std::array<uint16_t, kMaxPositions> c{};
  std::copy(components, components + pending_.componentCount, c.begin());
  pending_.components.push_back(c);
  pending_.glyphs.push_back(ligature);
  return true;
}

bool Builder::AssureNonEmptyLig(uint16_t componentCount, USNBlock* usn) {
  if (!tablePending_ || componentCount != pending_.componentCount) return Fail(usn);
  if (!pending_.glyphs.empty()) return true;
  const std::array<uint16_t, kMaxPositions> ones{1, 1, 1, 1, 1, 1, 1, 1};
  return LigatureMapping(1, ones.data(), usn);
}

// Finds the first place in the component table where the values (one per glyph, the glyphs in
// ascending order) meet only free slots or equal values and whose glyph-0 slot does not lie at
// offset 0; writes them there. unitOffset: the glyph-0 slot's offset from the state table header
// in 16-bit units.
bool Builder::PlaceComponents(const std::vector<uint16_t>& glyphs,
                              const std::vector<uint16_t>& values, int32_t& unitOffset,
                              USNBlock* usn) {
  const uint32_t lowest = glyphs.front();
  const uint32_t span = glyphs.back() - lowest + 1;
  const int32_t startUnits = int32_t((componentStart_ - header_) / 2);
  for (uint32_t at = 0;; ++at) {
    if (componentStart_ + 2 * (at + span) > kTableCapacity) return Fail(usn);
    if (startUnits + int32_t(at) - int32_t(lowest) == 0) continue;
    bool fits = true;
    for (size_t i = 0; i < glyphs.size() && fits; ++i) {
      const uint32_t slot = at + glyphs[i] - lowest;
      if (slot >= componentUsed_) continue;
      const uint16_t held = Get16(componentStart_ + 2 * slot);
      fits = held == kFreeSlot || held == values[i];
    }
    if (!fits) continue;
    for (size_t i = 0; i < glyphs.size(); ++i)
      if (!Put16(componentStart_ + 2 * (at + glyphs[i] - lowest), values[i], usn)) return false;
    componentUsed_ = std::max(componentUsed_, at + span);
    unitOffset = startUnits + int32_t(at) - int32_t(lowest);
    return true;
  }
}

bool Builder::DumpLigature(USNBlock* usn) {
  if (!tablePending_) return true;
  tablePending_ = false;
  PendingLigatures t = std::move(pending_);
  pending_ = {};
  if (t.glyphs.empty()) return true;
  const size_t k = t.componentCount;
  if (ligatureArea_.size() + t.glyphs.size() > glyphCount_) return Fail(usn);

  // 1-2: sorted by their components, first most significant; glyphs into the ligature area.
  std::vector<size_t> order(t.glyphs.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return std::lexicographical_compare(t.components[a].begin(), t.components[a].begin() + long(k),
                                        t.components[b].begin(), t.components[b].begin() + long(k));
  });
  const uint32_t base = uint32_t(ligatureArea_.size()) * 2;
  for (size_t i : order) ligatureArea_.push_back(t.glyphs[i]);

  // 3: each position's distinct glyphs, ranked, times the product of the later positions' counts.
  std::vector<std::vector<uint16_t>> distinct(k);
  for (size_t p = 0; p < k; ++p) {
    std::set<uint16_t> glyphs;
    for (const auto& c : t.components) glyphs.insert(c[p]);
    distinct[p].assign(glyphs.begin(), glyphs.end());
  }
  std::vector<uint32_t> multiplier(k);
  multiplier[k - 1] = 2;
  for (size_t p = k - 1; p-- > 0;)
    multiplier[p] = multiplier[p + 1] * uint32_t(distinct[p + 1].size());

  for (size_t p = 0; p < k; ++p) {
    std::vector<uint16_t> values;
    for (size_t rank = 0; rank < distinct[p].size(); ++rank) {
      uint32_t v = uint32_t(rank) * multiplier[p];
      if (p == 0) v += base + kFirstPositionMark;
      if (v >= kFreeSlot) return Fail(usn);
      values.push_back(uint16_t(v));
    }
    // 4-5: placed in the shared table; this table's placeholders for the position point there.
    int32_t unitOffset = 0;
    if (!PlaceComponents(distinct[p], values, unitOffset, usn)) return false;
    const uint32_t placeholder = Placeholder(uint32_t(p), t.action);
    for (size_t w = 0; w < actionMarks_.size(); ++w) {
      const uint32_t at = actionStart_ + 4 * uint32_t(w);
      const uint32_t word = Get32(at);
      if (!actionMarks_[w] || (word & kActionOffsetMask) != placeholder) continue;
      const uint32_t fixed = (word & kActionFlagBits) | (uint32_t(unitOffset) & kActionOffsetMask);
      if (!Put32(at, fixed, usn)) return false;
      actionMarks_[w] = false;
    }
  }
  return true;
}

// Stores the component and ligature table offsets, copies the ligature area after the component
// table and gives the first positions' values their final offsets.
bool Builder::CloseLigatures(USNBlock* usn) {
  if (!DumpLigature(usn)) return false;
  if (!statesDumped_ && !DumpState(usn)) return false;
  if (componentStart_ == 0) componentStart_ = pos_;
  const uint32_t ligatures = componentStart_ + 2 * componentUsed_;
  const uint32_t end = ligatures + 2 * uint32_t(ligatureArea_.size());
  if (!Room(end, usn) || ligatures - header_ > 0xFFFF) return Fail(usn);
  const uint32_t ligatureOffset = ligatures - header_;
  for (uint32_t i = 0; i < componentUsed_; ++i) {
    const uint32_t at = componentStart_ + 2 * i;
    const uint16_t v = Get16(at);
    if (v == kFreeSlot || !(v & kFirstPositionMark)) continue;
    const uint32_t fixed = v - kFirstPositionMark + ligatureOffset;
    if (fixed > 0xFFFF) return Fail(usn);
    if (!Put16(at, uint16_t(fixed), usn)) return false;
  }
  for (size_t i = 0; i < ligatureArea_.size(); ++i)
    if (!Put16(ligatures + 2 * uint32_t(i), ligatureArea_[i], usn)) return false;
  if (!Put16(header_ + 10, uint16_t(componentStart_ - header_), usn) ||
      !Put16(header_ + 12, uint16_t(ligatureOffset), usn))
    return false;
  pos_ = end;
  actionMarks_.clear();
  ligatureArea_.clear();
  ligatureArea_.shrink_to_fit();
  return true;
}

}  // namespace kolm::mort
