// The 'KCHR' and 'itlk' resources read with every count checked, and their conversion into
// 16-bit outputs, dead-key and completor actions, key sequences and remapped key-map sets.
#include <algorithm>
#include <map>
#include <set>

#include "KchrExport.h"
#include "KolmReader.h"

namespace kchr {

namespace {

constexpr size_t kModifierTableOffset = 2;
constexpr size_t kTableCountOffset = 258;
constexpr size_t kTablesOffset = 260;
constexpr size_t kItlkEntrySize = 8;
constexpr int kConversionFailedStatus = -1;
// Action and sequence indices share the 16-bit outputs with characters; past these they would
// read as something else.
constexpr size_t kMaxActions = kSequenceBase - kActionBase;
constexpr size_t kMaxSequences = kCharacterBase - kSequenceBase;

std::string Format(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string ShortBy(const char* what, size_t needed, size_t size) {
  return Format("%s needs %zu bytes, the resource has %zu", what, needed, size);
}

bool IsBidiOverride(char16_t unit) { return unit == 0x202D || unit == 0x202E; }
constexpr char16_t kPopDirectionalFormatting = 0x202C;

// A dead key's completions in its record's order: the completor character and the substitute it
// gives, each completor once (the first of a record wins, as the 'KCHR' is searched in order).
using Completions = std::vector<std::pair<uint16_t, uint16_t>>;

// The conversion of one keyboard, as the passes see it.
class Converter {
 public:
  Converter(KeyboardConversion& c, const EncodingSettings& settings)
      : c_(c), settings_(settings) {}

  bool Run();

 private:
  uint16_t& Output(size_t table, size_t key) { return c_.outputs[table * kKeysPerTable + key]; }
  uint8_t Byte(size_t table, size_t key) const {
    return c_.kchr.tables[table * kKeysPerTable + key];
  }

  bool ConvertCharacterCode(unsigned code, uint16_t& output);
  bool Sequence(const std::u16string& text, uint16_t& output);
  bool ConvertCompletions(const DeadKeyRecord& record, Completions& completions);
  bool MakeAction(ActionRecord record, size_t& index);
  bool DeadKeyAction(uint8_t key, uint8_t table, uint16_t terminator, Completions completions,
                     size_t& index);
  bool AddKeyStateAction(uint16_t state, uint16_t character, uint16_t output);
  template <typename DeadKeyOutput>
  bool FillOutputs(DeadKeyOutput deadKeyOutput);
  bool RunTablePasses();
  bool RunSequencePass();
  void BuildGroups();

  KeyboardConversion& c_;
  const EncodingSettings& settings_;
  std::map<size_t, Completions> completions_;  // of each dead-key action, by action index
  std::map<const DeadKeyRecord*, size_t> recordActions_;  // the action each key's record has
};

// One character code to its output; false (with the problem noted) when it does not convert.
bool Converter::ConvertCharacterCode(unsigned code, uint16_t& output) {
  output = kNoOutput;
  if (code > 0xFF) return true;
  const uint8_t byte = static_cast<uint8_t>(code);
  std::u16string units;
  if (!settings_.Decode(&byte, 1, units) || units.empty()) {
    c_.problems.push_back(Format("Conversion err: %d on %X", kConversionFailedStatus, code));
    return false;
  }
  if (units.size() > 2 && IsBidiOverride(units.front()) &&
      units.back() == kPopDirectionalFormatting) {
    units = units.substr(1, units.size() - 2);
  }
  if (units.size() == 1 && (units[0] < kActionBase || units[0] >= kCharacterBase)) {
    output = units[0];
    return true;
  }
  return Sequence(units, output);
}

// The sequence store: each text kept once.
bool Converter::Sequence(const std::u16string& text, uint16_t& output) {
  auto found = std::find(c_.sequences.begin(), c_.sequences.end(), text);
  if (found == c_.sequences.end()) {
    if (c_.sequences.size() >= kMaxSequences) {
      c_.problems.push_back("Failed key sequence allocation");
      return false;
    }
    c_.sequences.push_back(text);
    c_.longestOutput = std::max<uint32_t>(c_.longestOutput, static_cast<uint32_t>(text.size()));
    found = c_.sequences.end() - 1;
  }
  output = static_cast<uint16_t>(kSequenceBase + (found - c_.sequences.begin()));
  return true;
}

// The record's completors whose two codes are both non-zero, converted.
bool Converter::ConvertCompletions(const DeadKeyRecord& record, Completions& completions) {
  completions.clear();
  for (const auto& [completor, substitute] : record.completors) {
    if (completor == 0 || substitute == 0) continue;
    uint16_t character = kNoOutput, output = kNoOutput;
    if (!ConvertCharacterCode(completor, character) || !ConvertCharacterCode(substitute, output)) {
      return false;
    }
    const bool known = std::any_of(completions.begin(), completions.end(),
                                   [&](const auto& c) { return c.first == character; });
    if (!known) completions.emplace_back(character, output);
  }
  return true;
}

bool Converter::MakeAction(ActionRecord record, size_t& index) {
  if (c_.actions.size() >= kMaxActions) {
    c_.problems.push_back(Format("KeyState alloc: err %d", kConversionFailedStatus));
    return false;
  }
  c_.actions.push_back(std::move(record));
  index = c_.actions.size() - 1;
  return true;
}

// Finds or makes the dead-key action of a key: dead keys share one action, and so one state,
// only when both their terminator and their completions are the same; a dead key that differs
// in its completions gets a state of its own.
bool Converter::DeadKeyAction(uint8_t key, uint8_t table, uint16_t terminator,
                              Completions completions, size_t& index) {
  for (const auto& [action, known] : completions_) {
    if ((c_.actions[action].entries[0] & 0xFFFF) == terminator &&
        known.size() == completions.size() &&
        std::is_permutation(known.begin(), known.end(), completions.begin())) {
      index = action;
      return true;
    }
  }
  ActionRecord record;
  record.table = table;
  record.key = key;
  record.state = static_cast<uint16_t>(++c_.stateCount);
  record.entries.push_back(terminator);
  if (!MakeAction(std::move(record), index)) return false;
  completions_[index] = std::move(completions);
  return true;
}

// Gives the completor action for character (made when there is none) the output for the state.
bool Converter::AddKeyStateAction(uint16_t state, uint16_t character, uint16_t output) {
  auto& actions = c_.actions;
  auto completor = std::find_if(actions.begin(), actions.end(), [&](const ActionRecord& a) {
    return a.kind == ActionKind::kCompletor && a.character == character;
  });
  size_t index = static_cast<size_t>(completor - actions.begin());
  if (completor == actions.end()) {
    ActionRecord record;
    record.kind = ActionKind::kCompletor;
    record.character = character;
    if (!MakeAction(std::move(record), index)) return false;
  }
  const uint32_t entry = (uint32_t{state} << 16) | output;
  ActionRecord& action = actions[index];
  if (action.entries.size() >= kMaxEntries) {
    c_.problems.push_back(Format("State entry overflow %X ", entry));
    return false;
  }
  action.entries.push_back(entry);
  return true;
}

// Every key of every table: a character code converted, or for a key with a dead-key record what
// deadKeyOutput makes of the record; a failure names the table and key after its problem.
template <typename DeadKeyOutput>
bool Converter::FillOutputs(DeadKeyOutput deadKeyOutput) {
  const size_t tables = c_.kchr.tableCount;
  // Each key's dead-key record, the first one that names it, found in one pass over the records.
  std::vector<const DeadKeyRecord*> records(tables * kKeysPerTable, nullptr);
  for (const DeadKeyRecord& record : c_.kchr.deadKeys) {
    if (record.table >= tables || record.key >= kKeysPerTable) continue;
    const DeadKeyRecord*& slot = records[record.table * kKeysPerTable + record.key];
    if (slot == nullptr) slot = &record;
  }
  for (size_t t = 0; t < tables; ++t) {
    for (size_t k = 0; k < kKeysPerTable; ++k) {
      const uint8_t byte = Byte(t, k);
      uint16_t output = kNoOutput;
      bool ok = true;
      if (byte != 0) {
        ok = ConvertCharacterCode(byte, output);
      } else if (const DeadKeyRecord* record = records[t * kKeysPerTable + k]) {
        ok = deadKeyOutput(*record, t, k, output);
      }
      if (!ok) {
        c_.problems.back() += Format(" table %zu, vKey %zx", t, k);
        return false;
      }
      Output(t, k) = output;
    }
  }
  return true;
}

bool Converter::RunTablePasses() {
  // Character outputs and dead keys.
  const bool filled = FillOutputs([this](const DeadKeyRecord& record, size_t t, size_t k,
                                         uint16_t& output) {
    uint16_t terminator = kNoOutput;
    Completions completions;
    size_t index = 0;
    if (!ConvertCharacterCode(record.noMatch, terminator) ||
        !ConvertCompletions(record, completions) ||
        !DeadKeyAction(static_cast<uint8_t>(k), static_cast<uint8_t>(t), terminator,
                       std::move(completions), index)) {
      return false;
    }
    recordActions_[&record] = index;
    output = static_cast<uint16_t>(kActionBase + index);
    return true;
  });
  if (!filled) return false;
  // Completors, record by record; a state shared by several keys takes its completions once.
  std::set<size_t> completed;
  for (const DeadKeyRecord& record : c_.kchr.deadKeys) {
    const auto used = recordActions_.find(&record);
    if (used == recordActions_.end() || !completed.insert(used->second).second) continue;
    const uint16_t state = c_.actions[used->second].state;
    for (const auto& [character, output] : completions_.at(used->second)) {
      if (!AddKeyStateAction(state, character, output)) return false;
    }
  }
  // Keys that type a completor's character become its action.
  for (size_t a = 0; a < c_.actions.size(); ++a) {
    if (c_.actions[a].kind != ActionKind::kCompletor) continue;
    for (uint16_t& output : c_.outputs) {
      if (output == c_.actions[a].character) output = static_cast<uint16_t>(kActionBase + a);
    }
  }
  return true;
}

// Version 0x0F00: a dead-key record makes its key type the characters its pairs name.
bool Converter::RunSequencePass() {
  return FillOutputs([this](const DeadKeyRecord& record, size_t, size_t, uint16_t& output) {
    std::u16string text;
    for (const auto& [modifiers, key] : record.completors) {
      uint16_t named = kNoOutput;
      if (!ConvertCharacterCode(Byte(c_.kchr.modifierTable[modifiers], key & 0x7F), named)) {
        return false;
      }
      text += OutputText(c_, named);
    }
    return Sequence(text, output);
  });
}

bool SameRemapping(const std::vector<ItlkEntry>& itlk, const KeyMapGroup& a,
                   const KeyMapGroup& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    if (itlk[a.entries[i]].remap != itlk[b.entries[i]].remap) return false;
  }
  return true;
}

// 'itlk' entries for these keyboard types are left out.
bool IgnoredKeyboardType(uint16_t type) { return type == 3 || type == 11 || type == 259; }

void Converter::BuildGroups() {
  auto& groups = c_.groups;
  for (size_t i = 0; i < c_.itlk.size(); ++i) {
    const uint16_t type = c_.itlk[i].keyboardType;
    if (IgnoredKeyboardType(type)) continue;
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&](const KeyMapGroup& g) { return g.keyboardType == type; });
    if (group == groups.end()) {
      groups.push_back({});
      group = groups.end() - 1;
      group->keyboardType = type;
      group->keyboardTypes.push_back(type);
    }
    group->entries.push_back(i);
  }
  for (size_t i = 0; i < groups.size(); ++i) {
    for (size_t j = i + 1; j < groups.size() && groups[i].active; ++j) {
      if (groups[j].active && SameRemapping(c_.itlk, groups[i], groups[j])) {
        groups[i].keyboardTypes.push_back(groups[j].keyboardType);
        groups[j].active = false;
      }
    }
  }
  std::erase_if(groups, [](const KeyMapGroup& g) { return !g.active; });
  const auto& modifierTable = c_.kchr.modifierTable;
  for (KeyMapGroup& group : groups) {
    std::sort(group.keyboardTypes.begin(), group.keyboardTypes.end());
    group.name = "mSet";
    for (uint16_t type : group.keyboardTypes) group.name += "_" + std::to_string(type);
    group.outputs = c_.outputs;
    for (size_t index : group.entries) {
      const auto& [oldMods, oldKey, modMask, keyMask, newMods, newKey] = c_.itlk[index].remap;
      for (unsigned m = 0; m < 256; ++m) {
        if ((m & modMask) != oldMods) continue;
        const unsigned mods = (m & ~unsigned{modMask}) | (newMods & modMask);
        for (unsigned k = 0; k < kKeysPerTable; ++k) {
          if ((k & keyMask) != oldKey) continue;
          const unsigned key = ((k & ~unsigned{keyMask}) | (newKey & keyMask)) & 0x7F;
          group.outputs[modifierTable[m] * kKeysPerTable + k] =
              c_.outputs[modifierTable[mods & 0xFF] * kKeysPerTable + key];
        }
      }
    }
  }
}

bool Converter::Run() {
  c_.outputs.assign(size_t{c_.kchr.tableCount} * kKeysPerTable, kNoOutput);
  const bool ok = c_.kchr.version == kSequenceVersion ? RunSequencePass() : RunTablePasses();
  BuildGroups();
  return ok;
}

}  // namespace

bool ParseKchr(const std::vector<uint8_t>& data, KchrResource& kchr, std::string& problem) {
  const kolm::ByteView view(data.data(), data.size());
  kolm::Cursor cursor(view);
  kchr.version = cursor.U16();
  if (!cursor.ok() || !view.Bytes(kModifierTableOffset, kchr.modifierTable.data(), 256) ||
      !view.U16(kTableCountOffset, kchr.tableCount)) {
    problem = ShortBy("the header", kTablesOffset, data.size());
    return false;
  }
  const size_t tableBytes = size_t{kchr.tableCount} * kKeysPerTable;
  if (!view.Has(kTablesOffset, tableBytes + 2)) {
    problem = Format("%u tables need %zu bytes, the resource has %zu", kchr.tableCount,
                     kTablesOffset + tableBytes + 2, data.size());
    return false;
  }
  for (unsigned m = 0; m < 256; ++m) {
    if (kchr.modifierTable[m] >= kchr.tableCount) {
      problem = Format("modifier combination %u selects table %u of %u", m,
                       kchr.modifierTable[m], kchr.tableCount);
      return false;
    }
  }
  kchr.tables.assign(data.begin() + kTablesOffset, data.begin() + kTablesOffset + tableBytes);
  cursor.Seek(kTablesOffset + tableBytes);
  const uint16_t recordCount = cursor.U16();
  const bool sequences = kchr.version == kSequenceVersion;
  for (unsigned r = 0; r < recordCount; ++r) {
    DeadKeyRecord record;
    record.table = cursor.U8();
    record.key = cursor.U8();
    const uint16_t count = cursor.U16();
    if (cursor.ok() && cursor.remaining() < size_t{count} * 2 + (sequences ? 0 : 2)) {
      problem = Format("dead-key record %u with %u completors runs past the resource's %zu bytes",
                       r, count, data.size());
      return false;
    }
    for (unsigned i = 0; i < count && cursor.ok(); ++i) {
      const uint8_t first = cursor.U8();
      record.completors.push_back({first, cursor.U8()});
    }
    if (!sequences) {
      cursor.Skip(1);
      record.noMatch = cursor.U8();
    }
    if (!cursor.ok()) {
      problem = Format("%u dead-key records run past the resource's %zu bytes", recordCount,
                       data.size());
      return false;
    }
    kchr.deadKeys.push_back(std::move(record));
  }
  return true;
}

bool ParseItlk(const std::vector<uint8_t>& data, std::vector<ItlkEntry>& entries,
               std::string& problem) {
  const kolm::ByteView view(data.data(), data.size());
  uint16_t count = 0;
  if (!view.U16(0, count) || !view.Has(2, size_t{count} * kItlkEntrySize)) {
    problem = Format("'itlk' of %u entries needs %zu bytes, the resource has %zu", count,
                     2 + size_t{count} * kItlkEntrySize, data.size());
    return false;
  }
  kolm::Cursor in(view, 2);  // every entry proved inside above
  for (size_t i = 0; i < count; ++i) {
    ItlkEntry entry;
    entry.keyboardType = in.U16();
    const kolm::ByteView remap = in.Bytes(entry.remap.size());
    std::copy(remap.data(), remap.data() + remap.size(), entry.remap.begin());
    entries.push_back(entry);
  }
  return true;
}

std::u16string OutputText(const KeyboardConversion& conversion, uint16_t output) {
  if (output == kNoOutput) return {};
  if (output >= kSequenceBase && output < kCharacterBase) {
    const size_t index = output - kSequenceBase;
    return index < conversion.sequences.size() ? conversion.sequences[index] : std::u16string{};
  }
  return std::u16string(1, static_cast<char16_t>(output));
}

bool ConvertKeyboard(KeyboardConversion& conversion, const EncodingSettings& settings) {
  return Converter(conversion, settings).Run();
}

}  // namespace kchr
