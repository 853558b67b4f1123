// Compiled 'uchr' keyboard-layout data read as the published format tells a reader to translate
// a key stroke: the modifier map gives the keyMap, the keyMap the key's entry, a state record
// what an action does in a dead-key state, the terminators what a pending dead key gives when
// no key completes it, and a 16-bit output value with bits 15-14 set to 10 is a sequence index
// when the index is below the sequence count, a character otherwise. In a
// range entry the reader adds the state's delta to the output value (when it is below 0xFFFE)
// before it tells the two apart. The tests check the compiler's data with it, independently of
// the compiler's own writer.
#ifndef KOLM_TEST_UCHR_READER_H
#define KOLM_TEST_UCHR_READER_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kolmtest {

class UchrReader {
 public:
  // The data of a run's standard output or of a compile; layout is the keyboard-type entry.
  explicit UchrReader(std::vector<uint8_t> data, size_t layout = 0)
      : data_(std::move(data)), entry_(12 + 28 * layout) {}
  explicit UchrReader(const std::string& data, size_t layout = 0)
      : UchrReader(std::vector<uint8_t>(data.begin(), data.end()), layout) {}

  // The keyMap index a modifier combination selects.
  uint32_t KeyMapIndex(unsigned modifiers) const {
    const uint32_t map = U32(entry_ + 8);
    return modifiers < U32(map + 4) ? data_.at(map + 8 + modifiers) : U16(map + 2);
  }

  // The key table entry of a key code in a keyMap (0xFFFF beyond the table).
  uint16_t KeyEntry(uint32_t keyMap, unsigned code) const {
    const uint32_t set = U32(entry_ + 12);
    if (keyMap >= U32(set + 4)) throw std::out_of_range("no such keyMap");
    if (code >= U16(set + 2)) return 0xFFFF;
    return U16(U32(set + 8 + 4 * keyMap) + 2 * code);
  }

  // What the key types with these modifiers when no dead key is pending.
  std::u16string KeyText(unsigned modifiers, unsigned code) const {
    const uint16_t entry = KeyEntry(KeyMapIndex(modifiers), code);
    if ((entry & 0xC000) == 0x4000) return ActionText(entry & 0x3FFF, 0).first;
    return OutputText(entry);
  }

  // What an action gives in a state, and the state it moves to; nothing (and state 0) when
  // the action has no entry for the state.
  std::pair<std::u16string, uint32_t> ActionText(uint32_t action, uint32_t state) const {
    return ActionEntry(action, state).value_or(std::pair<std::u16string, uint32_t>{u"", 0});
  }

  // The text a pending dead key in a state gives when no key completes it.
  std::u16string Terminator(uint32_t state) const {
    const uint32_t terminators = U32(entry_ + 20);
    if (state == 0 || terminators == 0 || state > U16(terminators + 2)) return u"";
    return OutputText(static_cast<uint16_t>(U16(terminators + 2 + 2 * state)));
  }

  // A key stroke in a dead-key state: the text it types and the state it leaves. A key whose
  // action has an entry for the state takes it; any other key ends the pending dead key, which
  // gives its terminator, and then does what it does in state 0.
  std::pair<std::u16string, uint32_t> Press(uint32_t state, unsigned modifiers,
                                            unsigned code) const {
    const uint16_t entry = KeyEntry(KeyMapIndex(modifiers), code);
    if ((entry & 0xC000) == 0x4000) {
      if (auto found = ActionEntry(entry & 0x3FFF, state)) return *found;
      auto [text, next] = *ActionEntry(entry & 0x3FFF, 0);
      return {Terminator(state) + text, next};
    }
    return {Terminator(state) + OutputText(entry), 0};
  }

 private:
  // The entry of an action for a state, when it has one (state 0 always has one).
  std::optional<std::pair<std::u16string, uint32_t>> ActionEntry(uint32_t action,
                                                                 uint32_t state) const {
    const uint32_t records = U32(entry_ + 16);
    if (action >= U16(records + 2)) throw std::out_of_range("no such action");
    const uint32_t record = U32(records + 4 + 4 * action);
    if (state == 0) return std::pair<std::u16string, uint32_t>{OutputText(U16(record)), U16(record + 2)};
    const uint32_t count = U16(record + 4);
    const bool ranges = U16(record + 6) == 2;
    for (uint32_t k = 0; k < count; ++k) {
      if (!ranges) {
        const uint32_t at = record + 8 + 4 * k;
        if (U16(at) == state) return std::pair<std::u16string, uint32_t>{OutputText(U16(at + 2)), 0};
        continue;
      }
      const uint32_t at = record + 8 + 8 * k;
      const uint32_t first = U16(at);
      if (state < first || state > first + data_.at(at + 2)) continue;
      const uint32_t delta = (state - first) * data_.at(at + 3);
      uint32_t output = U16(at + 4), next = U16(at + 6);
      if (output < 0xFFFE) output = (output + delta) & 0xFFFF;
      if (next != 0) next += delta;
      return std::pair<std::u16string, uint32_t>{OutputText(static_cast<uint16_t>(output)), next};
    }
    return std::nullopt;
  }

 public:
  // An output value as text: a sequence, a character, or nothing.
  std::u16string OutputText(uint16_t value) const {
    if (value >= 0xFFFE) return u"";
    const uint32_t sequences = U32(entry_ + 24);
    if ((value & 0xC000) == 0x8000 && sequences != 0 && (value & 0x3FFFu) < U16(sequences + 2)) {
      const uint32_t index = value & 0x3FFF;
      std::u16string text;
      for (uint32_t at = U16(sequences + 4 + 2 * index); at < U16(sequences + 6 + 2 * index);
           at += 2) {
        text += static_cast<char16_t>(U16(sequences + at));
      }
      return text;
    }
    return std::u16string(1, static_cast<char16_t>(value));
  }

 private:
  uint32_t U16(size_t at) const { return (data_.at(at) << 8) | data_.at(at + 1); }
  uint32_t U32(size_t at) const { return (U16(at) << 16) | U16(at + 2); }

  std::vector<uint8_t> data_;
  size_t entry_;
};

}  // namespace kolmtest

#endif
