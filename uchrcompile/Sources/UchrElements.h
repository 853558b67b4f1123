// The element tree of a keyboard-layout document: one class per element, each reading its own
// attributes and children and making its own checks, and each writing its own part of the
// 'uchr' data (UchrEmit.cpp).
#ifndef UCHR_ELEMENTS_H
#define UCHR_ELEMENTS_H

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "KeyboardXmlReader.h"
#include "UchrByteBuffer.h"
#include "UchrMessages.h"

namespace uchr {

inline constexpr int kSucceeded = 0;
inline constexpr int kFailed = -1;
// keyMap indices are 8 bits, and 255 means "absent".
inline constexpr int64_t kHighestKeyMapIndex = 254;
// Single characters that an output can confuse with a sequence index (0x8000 + index).
inline constexpr char16_t kHighCharactersStart = 0x8000;
inline constexpr char16_t kHighCharactersEnd = 0xBFFF;

class XMLKeyboard;
class XMLKeyMapSet;
class Uchr;

class XMLElement {
 public:
  virtual ~XMLElement() = default;
  // Attributes first, then each element child in document order, stopping at the first failure.
  virtual int Parse(const XmlNode& node);
  virtual int AddSubElement(const XmlNode& child);
  virtual int ParseAttributes(const XmlNode* node);
  virtual int SetAttribute(std::string_view name, std::string_view value);
  virtual int Emit(ByteBuffer& out);
  void MarkOffset(const ByteBuffer& out) { outputOffset_ = static_cast<uint32_t>(out.Length()); }
  uint32_t OutputOffset() const { return outputOffset_; }

 protected:
  int32_t attributeError_ = 0;
  uint32_t outputOffset_ = 0;
};

class XMLLayout : public XMLElement {
 public:
  explicit XMLLayout(XMLKeyboard* keyboard) : keyboard_(keyboard) {}
  int Parse(const XmlNode& node) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  int Emit(ByteBuffer& out) override;

 private:
  std::optional<int32_t> first_;
  std::optional<int32_t> last_;
  XMLKeyboard* keyboard_;
  std::optional<std::string> modifiers_;
  std::optional<std::string> mapSet_;
};

class XMLModifierMap : public XMLElement {
 public:
  explicit XMLModifierMap(XMLKeyboard* keyboard);
  int Parse(const XmlNode& node) override;
  int AddSubElement(const XmlNode& child) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  int Emit(ByteBuffer& out) override;
  const std::string& Id() const { return id_; }
  XMLKeyboard* Keyboard() const { return keyboard_; }
  // Claims combination for keyMap index.
  void SetEntry(unsigned combination, uint8_t index);
  // Notes the mapIndex of a keyMapSelect.
  void NoteSelect(uint8_t index) { selected_[index] = true; }
  // Whether every keyMap index the map gives exists in the set; reports the first that does not.
  int CheckKeyMaps(const XMLKeyMapSet& set) const;

 private:
  std::bitset<256> selected_;
  std::string id_;
  bool idGiven_ = false;
  int32_t defaultIndex_ = 0xFFFF;
  int32_t tableLength_ = 0;
  XMLKeyboard* keyboard_;
  uint8_t table_[256];
};

class XMLKeyMapSelect : public XMLElement {
 public:
  explicit XMLKeyMapSelect(XMLModifierMap* map) : modifierMap_(map) {}
  int Parse(const XmlNode& node) override;
  int AddSubElement(const XmlNode& child) override;
  int SetAttribute(std::string_view name, std::string_view value) override;

 private:
  uint8_t mapIndex_ = 255;
  bool hasModifier_ = false;
  XMLModifierMap* modifierMap_;
};

class XMLModifier : public XMLElement {
 public:
  XMLModifier(XMLModifierMap* map, uint8_t mapIndex);
  int Parse(const XmlNode& node) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  virtual int AddModifierKey(std::string_view piece);
  virtual void ApplyToMap();

 private:
  XMLModifierMap* modifierMap_;
  uint8_t mapIndex_;
  bool keysGiven_ = false;
  int32_t requirement_[8] = {};  // 0 up, 1 down, 2 either
  int32_t partner_[8];
};

class XMLKey : public XMLElement {
 public:
  explicit XMLKey(XMLKeyboard* keyboard) : keyboard_(keyboard) {}
  int Parse(const XmlNode& node) override;
  int AddSubElement(const XmlNode& child) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  int16_t Code() const { return code_; }
  // The key's entry of a key table.
  int Encode(uint16_t& value) const;

 private:
  std::u16string output_;
  std::string actionName_;
  bool hasOutput_ = false;
  XMLKeyboard* keyboard_;
  int16_t code_ = -1;
  bool namesAction_ = false;
};

class XMLKeyMap : public XMLElement {
 public:
  XMLKeyMap(XMLKeyboard* keyboard, XMLKeyMapSet* set) : keyboard_(keyboard), set_(set) {}
  int Parse(const XmlNode& node) override;
  int AddSubElement(const XmlNode& child) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  uint8_t Index() const { return index_; }
  uint32_t KeyCount() const { return keyCount_; }
  bool IsRelative() const { return baseMapSet_.has_value(); }
  const std::string& BaseMapSet() const { return *baseMapSet_; }
  const XMLKey* KeyAt(uint32_t code) const {
    return code < keys_.size() ? keys_[code].get() : nullptr;
  }
  const XMLKeyMapSet& Set() const { return *set_; }
  // "keyMapSet "ID" keyMap INDEX", as messages name it.
  std::string Name() const;
  // The keyMaps a relative keyMap takes its keys from, nearest first: its base, the base's base
  // while that is relative, and so on; kFailed (reported) for an undefined base or a cycle.
  int BaseChain(std::vector<const XMLKeyMap*>& chain) const;
  // Writes the key table of tableSize entries.
  int EmitKeys(ByteBuffer& out, uint32_t tableSize);

 private:
  uint8_t index_ = 255;
  std::vector<std::unique_ptr<XMLKey>> keys_;
  XMLKeyboard* keyboard_;
  XMLKeyMapSet* set_;
  uint32_t keyCount_ = 0;
  std::optional<std::string> baseMapSet_;
  int16_t baseIndex_ = -1;
};

class XMLKeyMapSet : public XMLElement {
 public:
  explicit XMLKeyMapSet(XMLKeyboard* keyboard) : keyboard_(keyboard) {}
  int Parse(const XmlNode& node) override;
  int AddSubElement(const XmlNode& child) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  int Emit(ByteBuffer& out) override;
  const std::string& Id() const { return id_; }
  void MarkRelative() { hasRelativeKeyMaps_ = true; }
  uint32_t KeyTableSize() const { return keyTableSize_; }
  uint32_t KeyMapCount() const { return keyMapCount_; }
  XMLKeyMap* KeyMapAt(uint32_t index) const {
    return index < keyMaps_.size() ? keyMaps_[index].get() : nullptr;
  }

 private:
  std::string id_;
  bool idGiven_ = false;
  std::vector<std::unique_ptr<XMLKeyMap>> keyMaps_;
  uint32_t keyTableSize_ = 0;
  uint32_t keyMapCount_ = 0;
  XMLKeyboard* keyboard_;
  bool hasRelativeKeyMaps_ = false;
};

class XMLWhen : public XMLElement {
 public:
  explicit XMLWhen(XMLKeyboard* keyboard) : keyboard_(keyboard) {}
  int Parse(const XmlNode& node) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  bool IsRange() const { return range_; }
  bool IsStateNone() const { return state_ == "none"; }
  bool HasOutput() const { return hasOutput_; }
  const std::string& State() const { return state_; }
  int64_t StateNumber() const { return stateNumber_; }
  int64_t Through() const { return through_; }
  // Gives named states and next states their numbers; the action's id names it in a message.
  int ResolveNames();
  // Writes the entry, as a range entry when asRange.
  int EmitEntry(ByteBuffer& out, bool asRange);
  int EncodedOutput(uint16_t& value) const;
  int64_t NextStateNumber() const { return nextStateNumber_; }
  // How far the output and next state of a range entry move from its first state to its last.
  int64_t RangeSpan() const {
    return through_ != -1 ? (through_ - stateNumber_) * multiplier_ : 0;
  }

 private:
  XMLKeyboard* keyboard_;
  std::string state_;
  bool stateGiven_ = false;
  int64_t stateNumber_ = -1;
  int64_t through_ = -1;
  int64_t multiplier_ = 1;
  bool multiplierGiven_ = false;
  std::u16string output_;
  bool hasOutput_ = false;
  std::optional<std::string> next_;
  int64_t nextStateNumber_ = 0;
  bool range_ = false;
};

class XMLAction : public XMLElement {
 public:
  explicit XMLAction(XMLKeyboard* keyboard) : keyboard_(keyboard) {}
  int Parse(const XmlNode& node) override;
  int AddSubElement(const XmlNode& child) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  int Emit(ByteBuffer& out) override;
  bool HasId() const { return id_.has_value(); }
  const std::string& Id() const { return *id_; }
  int32_t Index() const { return index_; }
  void SetIndex(int32_t index) { index_ = index; }

 private:
  std::vector<std::unique_ptr<XMLWhen>> whens_;
  std::optional<std::string> id_;
  int32_t index_ = -1;
  bool usesRanges_ = false;
  XMLKeyboard* keyboard_;
};

class XMLKeyboard : public XMLElement {
 public:
  explicit XMLKeyboard(Uchr* owner);
  ~XMLKeyboard() override;
  int Parse(const XmlNode& node) override;
  int AddSubElement(const XmlNode& child) override;
  int SetAttribute(std::string_view name, std::string_view value) override;
  int Emit(ByteBuffer& out) override;

  void Report(Message message, std::initializer_list<MessageValue> values = {}) const;
  // Reads an integer attribute of element whole and within low to high, else reports it.
  int ReadInteger(std::string_view attribute, std::string_view element, std::string_view value,
                  int64_t low, int64_t high, int64_t& number) const;

  // Called while the tree is built.
  void AddLayout(std::unique_ptr<XMLLayout> layout) { layouts_.push_back(std::move(layout)); }
  int RegisterAction(std::optional<std::string> name, std::unique_ptr<XMLAction> action,
                     std::string& registeredName);
  bool HasAction(const std::string& name) const { return actionRegistry_.count(name) != 0; }
  void AddTerminator(std::unique_ptr<XMLWhen> when) { terminators_.push_back(std::move(when)); }
  void RegisterOutput(const std::u16string& text, bool asKey);
  // A range entry's output c moves by up to span across its states.
  void RegisterRangeOutput(char16_t c, int64_t span);
  void NoteStateName(const std::string& name) { stateNames_.emplace(name, -1); }
  void RaiseNextStateNumber(int64_t highest) {
    if (highest + 1 > nextStateNumber_) nextStateNumber_ = highest + 1;
  }

  // Called while the data is written.
  XMLModifierMap* FindModifierMap(const std::string& id) const;
  XMLKeyMapSet* FindKeyMapSet(const std::string& id) const;
  const XMLAction* FindAction(const std::string& name) const;
  std::optional<int64_t> StateNameNumber(const std::string& name) const;
  int EncodeOutput(const std::u16string& text, bool asKey, uint16_t& value);
  // The output of a range entry whose output c moves by up to span across its states.
  int EncodeRangeOutput(char16_t c, int64_t span, uint16_t& value);
  void AddForwardReference(ByteBuffer& out, const XMLElement* target);

  bool HasStateRecords() const { return stateMarker_ != nullptr; }
  XMLElement* StateMarker() const { return stateMarker_.get(); }
  XMLElement* TerminatorMarker() const { return terminatorMarker_.get(); }
  XMLElement* SequenceMarker() const { return sequenceMarker_.get(); }

 private:
  struct ForwardReference {
    const XMLElement* target;
    uint32_t offset;
    uint32_t size;
  };
  int EmitStateRecords(ByteBuffer& out);
  int EmitTerminators(ByteBuffer& out);
  int EmitSequences(ByteBuffer& out);
  int ResolveForwardReferences(ByteBuffer& out);

  Uchr* owner_;
  int32_t maxout_ = 0;
  std::optional<std::string> maxoutText_;  // as written, when given
  uint32_t longestOutput_ = 0;             // in code units
  bool nameGiven_ = false, groupGiven_ = false, idGiven_ = false;
  bool layoutsSeen_ = false, terminatorsSeen_ = false;
  std::vector<std::unique_ptr<XMLLayout>> layouts_;
  std::map<std::string, std::unique_ptr<XMLModifierMap>> modifierMaps_;
  std::map<std::string, std::unique_ptr<XMLKeyMapSet>> keyMapSets_;
  std::map<std::string, XMLAction*> actionRegistry_;
  std::vector<std::unique_ptr<XMLWhen>> terminators_;
  std::map<std::string, int64_t> stateNames_;
  std::map<std::u16string, int32_t> sequenceDictionary_;
  std::vector<std::u16string> sequenceList_;
  std::vector<ForwardReference> forwardReferences_;
  std::vector<std::unique_ptr<XMLAction>> actions_;  // registration order
  std::unique_ptr<XMLElement> stateMarker_, terminatorMarker_, sequenceMarker_;
  int64_t nextStateNumber_ = 1;
  uint32_t sequencesIndexed_ = 0;
  uint32_t actionsRegistered_ = 0;
  uint16_t lowestHighCharacter_ = 0xFFFF;
  bool actionsSeen_ = false;
  bool highCharactersAsSequences_ = false;
};

// The document: the one keyboard and what the compile hands back.
class Uchr : public XMLElement {
 public:
  explicit Uchr(std::ostream& errors) : errors_(errors) {}
  ~Uchr() override;
  int Parse(const XmlNode& node) override;
  int AddSubElement(const XmlNode& child) override;
  // Builds and checks the tree of the document, then writes the data.
  int Compile(const XmlNode& document);

  void Report(Message message, std::initializer_list<MessageValue> values = {}) const;
  void SetName(std::string_view name) { layoutName_ = name; }
  void SetGroup(int32_t group) { group_ = group; }
  void SetId(int32_t id) { id_ = id; }
  const std::string& LayoutName() const { return layoutName_; }
  int32_t Group() const { return group_; }
  int32_t Id() const { return id_; }
  ByteBuffer& Output() { return output_; }

 private:
  std::string layoutName_;
  int32_t group_ = static_cast<int32_t>(0x80000000);
  int32_t id_ = static_cast<int32_t>(0x80000000);
  ByteBuffer output_;
  std::unique_ptr<XMLKeyboard> keyboard_;
  std::ostream& errors_;
};

// Integer text read up to its first character that is not a digit: leading blanks, an optional
// sign and decimal digits; out-of-range values saturate at the 32-bit limits.
int64_t ParseInteger(std::string_view text);

// An integer attribute as a whole: an optional sign and decimal digits, with blanks around them
// at most; nothing for any other text. Values beyond 32 bits saturate, for a range check to
// refuse. The suite's ReadNumber (tools-common/ValueText.h) takes the same text; this program
// does not link it.
std::optional<int64_t> ParseWholeInteger(std::string_view text);

// An output attribute's decoded text (KeyboardXmlReader.h) as UTF-16 code units.
std::u16string OutputUnits(std::string_view text);

}  // namespace uchr

#endif
