// Writing the checked element tree as 'uchr' keyboard-layout data: header and keyboard-type
// entries, feature information, modifier maps, key-map sets, state records, terminators and
// sequences, each section padded to four bytes, then the forward references filled in.
#include <algorithm>
#include <cstdio>
#include <string>

#include "UchrElements.h"

namespace uchr {
namespace {

constexpr uint16_t kHeaderFormat = 0x1002;
constexpr uint16_t kDataVersion = 0x0100;
constexpr uint16_t kFeatureInfoFormat = 0x2001;
constexpr uint16_t kModifierMapFormat = 0x3001;
constexpr uint16_t kKeyMapSetFormat = 0x4001;
constexpr uint16_t kStateRecordsFormat = 0x5001;
constexpr uint16_t kTerminatorsFormat = 0x6001;
constexpr uint16_t kSequencesFormat = 0x7001;
// The header is two 16-bit and two 32-bit fields, and a keyboard-type entry is the seven 32-bit
// fields XMLLayout::Emit writes. XMLKeyboard::Emit computes an offset from these sizes, so they
// must change together with those writes.
constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kKeyboardTypeEntrySize = 28;
constexpr uint16_t kNoOutput = 0xFFFF;
// In a key table 0x4000 + n stands for action n and 0x8000 + n for sequence n, so action values
// stay clear of sequence values only for indices up to 0x3FFF.
constexpr uint16_t kActionBase = 0x4000;
constexpr uint16_t kSequenceBase = 0x8000;
// 0x8000 + 0x7FFF would read as "no output".
constexpr uint32_t kHighestSequenceIndex = 0x7FFE;
constexpr int64_t kStateLimit = 65536;

// Pads to four hex digits, so 0x41 gives U+0041; a range's last output can pass 0xFFFF and then
// takes five, as in U+10010.
std::string CodePointText(int64_t c) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04llX", static_cast<long long>(c));
  return text;
}

}  // namespace

// The order of steps matters. State names get their numbers and the markers are made before any
// layout is written, because XMLLayout::Emit writes 0 for a missing marker and ResolveNames needs
// the numbers. Sequences come after the sections whose outputs still add to the sequence list. On
// failure, out keeps the bytes written so far.
int XMLKeyboard::Emit(ByteBuffer& out) {
  out.Put16(kHeaderFormat);
  out.Put16(kDataVersion);
  // The feature information directly follows the layouts, so its offset is known here without a
  // forward reference: 12 + 28 = 40 for one layout. 0 means there is none.
  out.Put32(maxout_ ? kHeaderSize + kKeyboardTypeEntrySize * static_cast<uint32_t>(layouts_.size())
                    : 0);
  out.Put32(static_cast<uint32_t>(layouts_.size()));

  const size_t registeredSequences = sequenceDictionary_.size();
  // A marker is a bare element that only carries its section's offset, which lets layouts refer to
  // the section before it is written.
  if (registeredSequences > 0) sequenceMarker_ = std::make_unique<XMLElement>();
  // Once there are more sequences than the lowest literal character above 0x8000 leaves room
  // for, such characters are written as sequences too, so none reads as a sequence index.
  if (registeredSequences > static_cast<uint32_t>(lowestHighCharacter_ - kSequenceBase)) {
    // If the lowest such character is 0x8005, five sequences take 0x8000 to 0x8004 and still fit;
    // a sixth would take 0x8005 itself.
    highCharactersAsSequences_ = true;
  }
  // Names are numbered in map order, after the numbers already claimed: if 4 was the highest, the
  // first two names get 5 and 6. The counter starts at 1, which keeps 0 for the state "none".
  for (auto& [name, number] : stateNames_) number = nextStateNumber_++;
  // The counter is one past the last state, so 65536 still passes: the last state is then 65535,
  // which fits 16 bits.
  if (nextStateNumber_ > kStateLimit) {
    Report(Message::StateLimit, {nextStateNumber_ - 1});
    return kFailed;
  }
  // Keys that run actions need the records also when no dead-key state exists.
  if (nextStateNumber_ > 1 || !actions_.empty()) stateMarker_ = std::make_unique<XMLElement>();
  if (!terminators_.empty()) terminatorMarker_ = std::make_unique<XMLElement>();

  for (const auto& layout : layouts_) {
    if (layout->Emit(out) != kSucceeded) return kFailed;
  }
  if (maxout_) {
    out.Put16(kFeatureInfoFormat);
    out.Put16(0);
    out.Put32(static_cast<uint32_t>(maxout_));
  }
  for (const auto& [id, map] : modifierMaps_) {
    if (map->Emit(out) != kSucceeded) return kFailed;
  }
  for (const auto& [id, set] : keyMapSets_) {
    if (set->Emit(out) != kSucceeded) return kFailed;
  }
  if (stateMarker_ && EmitStateRecords(out) != kSucceeded) return kFailed;
  if (terminatorMarker_ && EmitTerminators(out) != kSucceeded) return kFailed;
  if (sequenceMarker_ && EmitSequences(out) != kSucceeded) return kFailed;
  return ResolveForwardReferences(out);
}

XMLModifierMap* XMLKeyboard::FindModifierMap(const std::string& id) const {
  const auto found = modifierMaps_.find(id);
  return found == modifierMaps_.end() ? nullptr : found->second.get();
}

XMLKeyMapSet* XMLKeyboard::FindKeyMapSet(const std::string& id) const {
  const auto found = keyMapSets_.find(id);
  return found == keyMapSets_.end() ? nullptr : found->second.get();
}

const XMLAction* XMLKeyboard::FindAction(const std::string& name) const {
  const auto found = actionRegistry_.find(name);
  return found == actionRegistry_.end() ? nullptr : found->second;
}

// A known name yields -1 until XMLKeyboard::Emit has numbered the names.
std::optional<int64_t> XMLKeyboard::StateNameNumber(const std::string& name) const {
  const auto found = stateNames_.find(name);
  if (found == stateNames_.end()) return std::nullopt;
  return found->second;
}

// Writes a zero placeholder and remembers where it is. The target is held by plain pointer, so it
// must stay alive, and must have marked its offset, by the time ResolveForwardReferences runs.
void XMLKeyboard::AddForwardReference(ByteBuffer& out, const XMLElement* target) {
  forwardReferences_.push_back({target, static_cast<uint32_t>(out.Length()), 4});
  out.Put32(0);
}

int XMLKeyboard::ResolveForwardReferences(ByteBuffer& out) {
  for (const ForwardReference& reference : forwardReferences_) {
    // An offset of 0 can only mean the target was never written, since the header occupies the
    // start of the data.
    const uint32_t offset = reference.target->OutputOffset();
    if (offset == 0) {
      Report(Message::UnresolvedForwardReference, {int64_t{reference.offset}});
      return kFailed;
    }
    if (reference.size < 4 && (offset >> (8 * reference.size)) != 0) {
      Report(Message::OffsetOverflow, {int64_t{reference.offset}});
      return kFailed;
    }
    out.Patch(reference.offset, offset, reference.size);
  }
  return kSucceeded;
}

// Gives text its 16-bit value: the character itself where that is unambiguous, else a sequence.
// asKey is for key tables, where 0x4000 to 0x7FFF would read as an action; other outputs keep
// those characters literal.
int XMLKeyboard::EncodeOutput(const std::u16string& text, bool asKey, uint16_t& value) {
  if (text.empty()) {
    value = kNoOutput;
    return kSucceeded;
  }
  if (text.size() == 1) {
    const char16_t c = text[0];
    const bool sequence =
        (asKey && c >= 0x4000 && c <= 0x7FFF) ||
        (highCharactersAsSequences_ && c >= kHighCharactersStart && c <= kHighCharactersEnd);
    if (!sequence) {
      value = c;
      return kSucceeded;
    }
  }
  auto [entry, added] = sequenceDictionary_.emplace(text, -1);
  // A text still at -1 gets its index on first use and later uses share it. Index and list
  // position advance together, so a sequence's index is its place in sequenceList_.
  if (entry->second == -1) {
    if (sequencesIndexed_ > kHighestSequenceIndex) {
      Report(Message::TooManySequences, {int64_t{sequencesIndexed_}});
      return kFailed;
    }
    entry->second = static_cast<int32_t>(sequencesIndexed_++);
    sequenceList_.push_back(text);
  }
  value = static_cast<uint16_t>(kSequenceBase + entry->second);
  return kSucceeded;
}

// A reader adds a range entry's delta to the stored output before it tells a sequence index
// from a character. A range whose characters could read as sequence indices therefore gets a run
// of sequences of one character each, one for every character it reaches, so that the stored
// index plus the delta names the sequence holding the output plus the delta.
int XMLKeyboard::EncodeRangeOutput(char16_t c, int64_t span, uint16_t& value) {
  // True when c to c + span touches the high block anywhere, even if c lies below it: 0x7FFE with
  // a span of 4 reaches 0x8002.
  const bool reachesHigh = c <= kHighCharactersEnd && c + span >= kHighCharactersStart;
  if (!highCharactersAsSequences_ || !reachesHigh) {
    value = c;
    return kSucceeded;
  }
  if (sequencesIndexed_ + span > kHighestSequenceIndex) {
    Report(Message::TooManySequences, {int64_t{sequencesIndexed_} + span});
    return kFailed;
  }
  value = static_cast<uint16_t>(kSequenceBase + sequencesIndexed_);
  // The run bypasses sequenceDictionary_, because reusing an existing index would break its
  // consecutive order. With 10 sequences indexed and a span of 4, value is 0x800A and the run
  // takes indices 10 to 14.
  for (int64_t delta = 0; delta <= span; ++delta) {
    sequenceList_.emplace_back(1, static_cast<char16_t>(c + delta));
    ++sequencesIndexed_;
  }
  return kSucceeded;
}

int XMLKeyboard::EmitStateRecords(ByteBuffer& out) {
  stateMarker_->MarkOffset(out);
  out.Put16(kStateRecordsFormat);
  out.Put16(static_cast<uint32_t>(actions_.size()));
  // The offsets precede the records and follow the order of actions_, since a key entry finds its
  // action by index.
  for (const auto& action : actions_) AddForwardReference(out, action.get());
  for (const auto& action : actions_) {
    if (action->Emit(out) != kSucceeded) return kFailed;
  }
  out.PadToFour();
  return kSucceeded;
}

int XMLKeyboard::EmitTerminators(ByteBuffer& out) {
  terminatorMarker_->MarkOffset(out);
  // All names are resolved first because the numbers index byState; this also lets a named and a
  // numbered terminator for the same state show up as duplicates.
  for (const auto& when : terminators_) {
    if (when->ResolveNames() != kSucceeded) return kFailed;
  }
  std::vector<const XMLWhen*> byState;
  for (const auto& when : terminators_) {
    const auto state = static_cast<size_t>(when->StateNumber());
    if (state >= byState.size()) byState.resize(state + 1);
    if (byState[state]) {
      Report(Message::DuplicateTerminator);
      return kFailed;
    }
    byState[state] = when.get();
  }
  // State 0 gets no entry, so state n is entry n - 1. Terminators for states 1 and 3 give a count
  // of 3, with "no output" for state 2.
  const size_t count = byState.size() - 1;
  out.Put16(kTerminatorsFormat);
  out.Put16(static_cast<uint32_t>(count));
  for (size_t state = 1; state <= count; ++state) {
    uint16_t value = kNoOutput;
    if (byState[state] && byState[state]->EncodedOutput(value) != kSucceeded) return kFailed;
    out.Put16(value);
  }
  out.PadToFour();
  return kSucceeded;
}

int XMLKeyboard::EmitSequences(ByteBuffer& out) {
  sequenceMarker_->MarkOffset(out);
  // One more offset than sequences is written, so each sequence ends where the next offset points.
  // Two 16-bit fields and count + 1 offsets take 2 * count + 6 bytes: sequences of 2 and 3 units
  // give 10, 14 and 20.
  const size_t count = sequenceList_.size();
  // The offsets are 16 bits, counted from the start of this section.
  std::vector<uint32_t> offsets{static_cast<uint32_t>(2 * count + 6)};
  for (const auto& sequence : sequenceList_) {
    offsets.push_back(offsets.back() + 2 * static_cast<uint32_t>(sequence.size()));
  }
  if (offsets.back() > 0xFFFF) {
    Report(Message::SequencesTooLong, {int64_t{offsets.back()}});
    return kFailed;
  }
  out.Put16(kSequencesFormat);
  out.Put16(static_cast<uint32_t>(count));
  for (uint32_t offset : offsets) out.Put16(offset);
  for (const auto& sequence : sequenceList_) {
    for (char16_t unit : sequence) out.Put16(unit);
  }
  out.PadToFour();
  return kSucceeded;
}

// Relies on first_, last_, modifiers_ and mapSet_ all holding values by now.
int XMLLayout::Emit(ByteBuffer& out) {
  out.Put32(static_cast<uint32_t>(*first_));
  out.Put32(static_cast<uint32_t>(*last_));
  const XMLModifierMap* map = keyboard_->FindModifierMap(*modifiers_);
  if (!map) {
    keyboard_->Report(Message::UndefinedModifierMap, {*modifiers_});
    return kFailed;
  }
  keyboard_->AddForwardReference(out, map);
  const XMLKeyMapSet* set = keyboard_->FindKeyMapSet(*mapSet_);
  if (!set) {
    keyboard_->Report(Message::UndefinedKeyMapSet, {*mapSet_});
    return kFailed;
  }
  // The check belongs here because a layout is what pairs a modifier map with a key-map set; the
  // same map may be used with sets of different sizes.
  if (map->CheckKeyMaps(*set) != kSucceeded) return kFailed;
  keyboard_->AddForwardReference(out, set);
  for (const XMLElement* marker : {keyboard_->StateMarker(), keyboard_->TerminatorMarker(),
                                   keyboard_->SequenceMarker()}) {
    if (marker) {
      keyboard_->AddForwardReference(out, marker);
    } else {
      out.Put32(0);
    }
  }
  return kSucceeded;
}

int XMLModifierMap::CheckKeyMaps(const XMLKeyMapSet& set) const {
  const int64_t count = set.KeyMapCount();
  if (defaultIndex_ >= count) {
    keyboard_->Report(Message::DefaultWithoutKeyMap,
                      {int64_t{defaultIndex_}, id_, set.Id(), count - 1});
    return kFailed;
  }
  // With three keyMaps the valid indices are 0 to 2, so any selected index from 3 up is an error.
  for (int64_t index = count; index < static_cast<int64_t>(selected_.size()); ++index) {
    if (selected_[static_cast<size_t>(index)]) {
      keyboard_->Report(Message::SelectWithoutKeyMap, {index, id_, set.Id(), count - 1});
      return kFailed;
    }
  }
  return kSucceeded;
}

int XMLModifierMap::Emit(ByteBuffer& out) {
  MarkOffset(out);
  out.Put16(kModifierMapFormat);
  out.Put16(static_cast<uint32_t>(defaultIndex_));
  out.Put32(static_cast<uint32_t>(tableLength_));
  for (int32_t c = 0; c < tableLength_; ++c) out.Put8(table_[c]);
  out.PadToFour();
  return kSucceeded;
}

int XMLKeyMapSet::Emit(ByteBuffer& out) {
  MarkOffset(out);
  // A relative keyMap can take keys beyond its own set's table from a base, so the shared table
  // size grows to the largest in any chain: 50 entries here and 128 in a base give 128. This must
  // precede writing the size.
  if (hasRelativeKeyMaps_) {
    for (const auto& keyMap : keyMaps_) {
      std::vector<const XMLKeyMap*> chain;
      if (keyMap->BaseChain(chain) != kSucceeded) return kFailed;
      for (const XMLKeyMap* base : chain) {
        keyTableSize_ = std::max(keyTableSize_, base->Set().KeyTableSize());
      }
    }
  }
  out.Put16(kKeyMapSetFormat);
  out.Put16(keyTableSize_);
  out.Put32(keyMapCount_);
  for (const auto& keyMap : keyMaps_) keyboard_->AddForwardReference(out, keyMap.get());
  for (const auto& keyMap : keyMaps_) {
    if (keyMap->EmitKeys(out, keyTableSize_) != kSucceeded) return kFailed;
  }
  out.PadToFour();
  return kSucceeded;
}

std::string XMLKeyMap::Name() const {
  return "keyMapSet \"" + set_->Id() + "\" keyMap " + std::to_string(index_);
}

// A relative keyMap's base, the base's own base when that is relative too, and so on to a keyMap
// that is not relative; a chain that comes back to a keyMap in it is refused, naming the chain.
int XMLKeyMap::BaseChain(std::vector<const XMLKeyMap*>& chain) const {
  chain.clear();
  for (const XMLKeyMap* keyMap = this; keyMap->IsRelative();) {
    const XMLKeyMapSet* baseSet = keyboard_->FindKeyMapSet(*keyMap->baseMapSet_);
    if (!baseSet) {
      keyboard_->Report(Message::RelativeUndefinedMapSet, {*keyMap->baseMapSet_});
      return kFailed;
    }
    const XMLKeyMap* base = nullptr;
    // A baseIndex_ of -1 must not reach the unsigned cast; it leaves base null and is reported
    // like an index the set lacks.
    if (keyMap->baseIndex_ >= 0) base = baseSet->KeyMapAt(static_cast<uint32_t>(keyMap->baseIndex_));
    if (!base) {
      keyboard_->Report(Message::RelativeUndefinedIndex, {int64_t{keyMap->baseIndex_}});
      return kFailed;
    }
    // The starting keyMap is never put in chain, so it needs its own test; a keyMap based on
    // itself is caught by it at the first step. Refusing repeats is also what ends the loop.
    if (base == this || std::find(chain.begin(), chain.end(), base) != chain.end()) {
      std::string names = Name();
      for (const XMLKeyMap* link : chain) names += " -> " + link->Name();
      keyboard_->Report(Message::RelativeCycle, {names + " -> " + base->Name()});
      return kFailed;
    }
    chain.push_back(base);
    keyMap = base;
  }
  return kSucceeded;
}

int XMLKeyMap::EmitKeys(ByteBuffer& out, uint32_t tableSize) {
  MarkOffset(out);
  std::vector<const XMLKeyMap*> chain;
  if (BaseChain(chain) != kSucceeded) return kFailed;
  for (uint32_t code = 0; code < tableSize; ++code) {
    const XMLKey* key = KeyAt(code);
    // The nearest keyMap that has the key wins. A key present with empty output counts as found,
    // so it gives "no output" and hides the base's key.
    for (size_t link = 0; !key && link < chain.size(); ++link) key = chain[link]->KeyAt(code);
    uint16_t value = kNoOutput;
    if (key && key->Encode(value) != kSucceeded) return kFailed;
    out.Put16(value);
  }
  return kSucceeded;
}

int XMLKey::Encode(uint16_t& value) const {
  if (!namesAction_) return keyboard_->EncodeOutput(output_, true, value);
  const XMLAction* action = keyboard_->FindAction(actionName_);
  if (!action) {
    keyboard_->Report(Message::UndefinedAction, {actionName_});
    return kFailed;
  }
  value = static_cast<uint16_t>(kActionBase + action->Index());
  return kSucceeded;
}

// Needs the state names numbered already. A resolved state is not looked up again, so repeated
// calls do no harm.
int XMLWhen::ResolveNames() {
  if (stateNumber_ == -1) {
    const std::optional<int64_t> number = keyboard_->StateNameNumber(state_);
    // State names start at -1, so a name not yet numbered is refused like an unknown one.
    if (!number || *number <= 0) {
      keyboard_->Report(Message::UndefinedState, {state_});
      return kFailed;
    }
    stateNumber_ = *number;
  }
  if (next_ && nextStateNumber_ == 0) {
    const std::optional<int64_t> number = keyboard_->StateNameNumber(*next_);
    if (!number) {
      keyboard_->Report(Message::UndefinedNextState, {*next_});
      return kFailed;
    }
    nextStateNumber_ = *number;
  }
  return kSucceeded;
}

int XMLWhen::EncodedOutput(uint16_t& value) const {
  return keyboard_->EncodeOutput(output_, false, value);
}

// A plain entry is 4 bytes, state and output, and carries no next state; a range entry is 8 bytes.
int XMLWhen::EmitEntry(ByteBuffer& out, bool asRange) {
  // Only a single character over a real span needs EncodeRangeOutput; any other output is encoded
  // at once. States 1 through 5 with multiplier 2 span 8, so 0x61 ends at 0x69.
  const bool moves = asRange && output_.size() == 1 && RangeSpan() > 0;
  uint16_t output;
  if (!moves && EncodedOutput(output) != kSucceeded) return kFailed;
  if (!asRange) {
    out.Put16(static_cast<uint32_t>(stateNumber_));
    out.Put16(output);
    return kSucceeded;
  }
  // Range and multiplier are each stored in one byte. Both are checked before returning, so one
  // run reports both errors, and the span used below is at most 255 * 255.
  const int64_t range = through_ != -1 ? through_ - stateNumber_ : 0;
  int status = kSucceeded;
  if (range > 255) {
    keyboard_->Report(Message::RangeTooLarge);
    status = kFailed;
  }
  if (multiplier_ > 255) {
    keyboard_->Report(Message::MultiplierTooLarge);
    status = kFailed;
  }
  if (status != kSucceeded) return status;
  // The last state's output must still be a character, not "no output" or a wrap past 0xFFFF.
  if (moves && output_[0] + RangeSpan() >= kNoOutput - 1) {
    keyboard_->Report(Message::RangeOutputTooHigh,
                      {stateNumber_, through_, CodePointText(output_[0]),
                       CodePointText(output_[0] + RangeSpan())});
    return kFailed;
  }
  // Encoding waits until the checks have passed, since it can add a whole run of sequences.
  if (moves && keyboard_->EncodeRangeOutput(output_[0], RangeSpan(), output) != kSucceeded) {
    return kFailed;
  }
  out.Put16(static_cast<uint32_t>(stateNumber_));
  out.Put8(static_cast<uint32_t>(range));
  out.Put8(static_cast<uint32_t>(multiplier_));
  out.Put16(output);
  out.Put16(static_cast<uint32_t>(nextStateNumber_));
  return status;
}

// Writes an 8-byte head for state "none", then the other entries in state order. Needs at least
// one when. Entries are 4 or 8 bytes, so records keep four-byte alignment without padding.
int XMLAction::Emit(ByteBuffer& out) {
  MarkOffset(out);
  for (const auto& when : whens_) {
    if (when->ResolveNames() != kSucceeded) return kFailed;
  }
  // Sorting has to follow name resolution, as named states have no usable number before it. State
  // 0 then comes first if present.
  std::stable_sort(whens_.begin(), whens_.end(), [](const auto& a, const auto& b) {
    return a->StateNumber() < b->StateNumber();
  });
  const XMLWhen& first = *whens_.front();
  if (first.StateNumber() != 0 || first.IsRange()) {
    keyboard_->Report(Message::NoStateNoneEntry);
    return kFailed;
  }
  uint16_t output;
  if (first.EncodedOutput(output) != kSucceeded) return kFailed;
  out.Put16(output);
  out.Put16(static_cast<uint32_t>(first.NextStateNumber()));
  out.Put16(static_cast<uint32_t>(whens_.size() - 1));
  // One range entry puts the whole action in format 2, where single states are written as ranges
  // of length 0.
  out.Put16(usesRanges_ ? 2 : 1);
  int64_t lowestUncovered = 1;
  for (size_t k = 1; k < whens_.size(); ++k) {
    XMLWhen& when = *whens_[k];
    if (when.StateNumber() < lowestUncovered) {
      keyboard_->Report(Message::OverlappingWhen, {id_ ? std::string_view(*id_) : ""});
      return kFailed;
    }
    // After a range from 2 through 5 the next entry must start at 6 or later, so one for state 4
    // is refused. Starting at 1 also refuses a second entry for state 0.
    lowestUncovered = (when.Through() != -1 ? when.Through() : when.StateNumber()) + 1;
    if (when.EmitEntry(out, usesRanges_) != kSucceeded) return kFailed;
  }
  return kSucceeded;
}

}  // namespace uchr
