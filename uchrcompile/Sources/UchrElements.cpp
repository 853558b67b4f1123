// Building and checking the element tree of a keyboard-layout document.
#include "UchrElements.h"

#include <algorithm>
#include <climits>

namespace uchr {

// ---- values ----

int64_t ParseInteger(std::string_view text) {
  // Reads leading blanks, one optional sign and then digits, stopping at the first character that
  // is none of these. Text without digits gives 0, so callers that must tell "0" from garbage go
  // through ParseWholeInteger or IsAllDigits first.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Saturates at 2147483648, one above INT32_MAX, so any number of further digits can't overflow
    // the 64-bit value. The extra one keeps -2147483648 reachable; the clamp below brings a
    // positive result back. "99999999999" gives 2147483647, and with a minus sign -2147483648.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{INT32_MAX} + 1);
  }
  if (negative) value = -value;
  return std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

// The strict form: blanks may surround the number, but between them only one sign and digits may
// stand. " +7 " gives 7, while "12 3", "7x", a lone "-" and blank text give nothing. ParseInteger
// still does the conversion, so a value beyond 32 bits comes back as the nearest limit.
std::optional<int64_t> ParseWholeInteger(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(kBlanks) + 1 - first);
  // Index of the first digit. For a lone sign it equals the text's length, which the next test
  // refuses before the search could pass an empty rest.
  const size_t digits = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
  if (digits == text.size() ||
      text.find_first_not_of("0123456789", digits) != std::string_view::npos) {
    return std::nullopt;
  }
  return ParseInteger(text);
}

namespace {

// Values below 0x10000 become one unit, lone surrogates included, so a surrogate written as a
// reference survives. Above that a pair is made: for 0x1F600, 0xF600 >> 10 is 0x3D, giving 0xD83D,
// and the low ten bits 0x200 give 0xDE00.
void AppendCodePoint(std::u16string& out, uint32_t value) {
  if (value < 0x10000) {
    out.push_back(static_cast<char16_t>(value));
  } else {
    out.push_back(static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10)));
    // Subtracting 0x10000 would not change the low ten bits, so they are taken from the value
    // directly.
    out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
  }
}

// One UTF-8 character starting at text[i] (the parser has checked the encoding; a surrogate
// from a character reference comes in its own 3-byte form).
uint32_t NextUtf8(std::string_view text, size_t& i) {
  // A plain char may be signed; the comparisons with 0xC0 and above need the unsigned value.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i++);
  // The lead byte tells how many continuation bytes follow, and its remaining bits start the
  // value. For C3 A9 that is one more byte: 0x03 shifted by six, joined with 0x29, is 0xE9.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  uint32_t value = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F
                                                                                   : lead;
  // Ends early at the end of the text or at a byte that continues nothing, so a short sequence
  // never reads past the view. The index has already moved past the lead byte, so the loop in
  // OutputUnits always advances.
  for (; extra > 0 && i < text.size() && (byte(i) & 0xC0) == 0x80; --extra) {
    value = (value << 6) | (byte(i++) & 0x3F);
  }
  return value;
}

// A sign is not a digit, so "-1" is not numeric here and counts as a state name in XMLWhen. Empty
// text passes.
bool IsAllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::u16string OutputUnits(std::string_view text) {
  // The length of the result counts UTF-16 units, not characters. One character above U+FFFF has
  // length 2, and the callers therefore treat it as a sequence.
  std::u16string out;
  for (size_t i = 0; i < text.size();) AppendCodePoint(out, NextUtf8(text, i));
  return out;
}

// ---- the base element ----

int XMLElement::Parse(const XmlNode& node) {
  // Attributes come before children whatever the element holds, and derived classes rely on it: a
  // modifierMap fills its table from defaultIndex before its selects write to it, and a
  // keyMapSelect hands its mapIndex to its modifiers. The first failure stops the whole parse.
  if (ParseAttributes(&node) != kSucceeded) return kFailed;
  for (const auto& child : node.children) {
    if (AddSubElement(*child) != kSucceeded) return kFailed;
  }
  return kSucceeded;
}

// An element that may hold children overrides this; for the others a child is a failure, without a
// message from here.
int XMLElement::AddSubElement(const XmlNode&) { return kFailed; }

int XMLElement::ParseAttributes(const XmlNode* node) {
  if (!node) return kSucceeded;
  for (const auto& [name, value] : node->attributes) {
    if (SetAttribute(name, value) != kSucceeded) return kFailed;
  }
  return kSucceeded;
}

// Accepts an attribute without looking at it. Elements that refuse unknown attributes do so in
// their own override.
int XMLElement::SetAttribute(std::string_view, std::string_view) { return kSucceeded; }

int XMLElement::Emit(ByteBuffer&) { return kSucceeded; }

namespace {

// The elements that live only while they are read.
class XMLLayouts : public XMLElement {
 public:
  // The keyboard pointer is borrowed. This object is a local of XMLKeyboard::AddSubElement and is
  // gone after the parse; the layouts it reads are handed to the keyboard.
  explicit XMLLayouts(XMLKeyboard* keyboard) : keyboard_(keyboard) {}
  int Parse(const XmlNode& node) override {
    if (XMLElement::Parse(node) != kSucceeded) return kFailed;
    // The count also catches a layouts element with separate start and end tags and nothing
    // between them, which is not marked empty.
    if (node.empty || layoutCount_ == 0) {
      keyboard_->Report(Message::NoLayouts);
      return kFailed;
    }
    return kSucceeded;
  }
  int SetAttribute(std::string_view name, std::string_view) override {
    keyboard_->Report(Message::LayoutsIllegalAttribute, {name});
    return kFailed;
  }
  int AddSubElement(const XmlNode& child) override {
    if (child.name != "layout") {
      keyboard_->Report(Message::LayoutsUnexpectedElement, {child.name});
      return kFailed;
    }
    auto layout = std::make_unique<XMLLayout>(keyboard_);
    if (layout->Parse(child) != kSucceeded) return kFailed;
    keyboard_->AddLayout(std::move(layout));
    ++layoutCount_;
    return kSucceeded;
  }

 private:
  XMLKeyboard* keyboard_;
  int layoutCount_ = 0;
};

// Reads the actions shared by name. Each one is parsed in full, checked for an id and for a
// duplicate, and only then given to the keyboard, which owns it from there on.
class XMLActions : public XMLElement {
 public:
  explicit XMLActions(XMLKeyboard* keyboard) : keyboard_(keyboard) {}
  int Parse(const XmlNode& node) override {
    if (node.empty) {
      keyboard_->Report(Message::ActionsEmpty);
      return kFailed;
    }
    return XMLElement::Parse(node);
  }
  int SetAttribute(std::string_view name, std::string_view) override {
    keyboard_->Report(Message::ActionsUnknownAttribute, {name});
    return kFailed;
  }
  int AddSubElement(const XmlNode& child) override {
    if (child.name != "action") {
      keyboard_->Report(Message::ActionsUnexpectedElement, {child.name});
      return kFailed;
    }
    auto action = std::make_unique<XMLAction>(keyboard_);
    if (action->Parse(child) != kSucceeded) return kFailed;
    // Keys find a shared action by its name alone, so one without an id could never be reached.
    if (!action->HasId()) {
      keyboard_->Report(Message::GlobalActionNoName);
      return kFailed;
    }
    // Must come before the registration: RegisterAction assigns to the registry entry and would
    // silently redirect the name to the newer action.
    if (keyboard_->HasAction(action->Id())) {
      keyboard_->Report(Message::DuplicateAction, {action->Id()});
      return kFailed;
    }
    // A copy, because the action is moved away in the same call that needs its id.
    const std::string id = action->Id();
    std::string registered;
    return keyboard_->RegisterAction(id, std::move(action), registered);
  }

 private:
  XMLKeyboard* keyboard_;
};

class XMLTerminators : public XMLElement {
 public:
  explicit XMLTerminators(XMLKeyboard* keyboard) : keyboard_(keyboard) {}
  int Parse(const XmlNode& node) override {
    if (node.empty) {
      keyboard_->Report(Message::TerminatorsEmpty);
      return kFailed;
    }
    return XMLElement::Parse(node);
  }
  int SetAttribute(std::string_view name, std::string_view) override {
    keyboard_->Report(Message::TerminatorsUnknownAttribute, {name});
    return kFailed;
  }
  int AddSubElement(const XmlNode& child) override {
    if (child.name != "when") {
      keyboard_->Report(Message::TerminatorsUnexpectedElement, {child.name});
      return kFailed;
    }
    auto when = std::make_unique<XMLWhen>(keyboard_);
    if (when->Parse(child) != kSucceeded) return kFailed;
    // A terminator is the plain output for one named or numbered state. A next, through or
    // multiplier attribute makes the entry a range in XMLWhen, and "none" is the absence of a
    // pending state, so neither fits here.
    if (when->IsRange() || when->IsStateNone() || !when->HasOutput()) {
      keyboard_->Report(Message::BadTerminator);
      return kFailed;
    }
    keyboard_->AddTerminator(std::move(when));
    return kSucceeded;
  }

 private:
  XMLKeyboard* keyboard_;
};

}  // namespace

// ---- the document ----

Uchr::~Uchr() = default;

// All messages of the element classes end up here through XMLKeyboard::Report. The flush puts each
// one out before the work goes on.
void Uchr::Report(Message message, std::initializer_list<MessageValue> values) const {
  errors_ << kMessagePrefix << FormatMessage(message, values);
  errors_.flush();
}

int Uchr::Parse(const XmlNode& node) {
  if (XMLElement::Parse(node) != kSucceeded) return kFailed;
  if (!keyboard_) {
    Report(Message::NoKeyboard);
    return kFailed;
  }
  return kSucceeded;
}

int Uchr::AddSubElement(const XmlNode& child) {
  if (child.name != "keyboard") {
    Report(Message::UnexpectedTag, {child.name});
    return kFailed;
  }
  if (keyboard_) {
    Report(Message::MoreThanOneKeyboard);
    return kFailed;
  }
  auto keyboard = std::make_unique<XMLKeyboard>(this);
  // The keyboard is kept only after it has parsed completely, so a non-null keyboard_ means a
  // checked tree. Until then its elements reach this object through the owner pointer they were
  // given.
  if (keyboard->Parse(child) != kSucceeded) return kFailed;
  keyboard_ = std::move(keyboard);
  return kSucceeded;
}

int Uchr::Compile(const XmlNode& document) {
  // The document itself carries no attributes: its top-level elements are its children.
  for (const auto& child : document.children) {
    // Goes to AddSubElement directly, which parses the keyboard with everything below it. Emitting
    // starts only once the whole tree has been accepted, so a refused document writes nothing to
    // the output buffer.
    if (AddSubElement(*child) != kSucceeded) return kFailed;
  }
  if (!keyboard_) {
    Report(Message::NoKeyboard);
    return kFailed;
  }
  return keyboard_->Emit(output_);
}

// ---- keyboard ----

XMLKeyboard::XMLKeyboard(Uchr* owner) : owner_(owner) {}
XMLKeyboard::~XMLKeyboard() = default;

void XMLKeyboard::Report(Message message, std::initializer_list<MessageValue> values) const {
  owner_->Report(message, values);
}

int XMLKeyboard::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "name") {
    owner_->SetName(value);
    nameGiven_ = true;
  } else if (name == "group" || name == "id" || name == "maxout") {
    int64_t number = 0;
    // Group and id may be negative, a buffer size may not.
    const int64_t low = name == "maxout" ? 0 : INT32_MIN;
    if (ReadInteger(name, "keyboard", value, low, INT32_MAX, number) != kSucceeded) {
      return kFailed;
    }
    if (name == "group") {
      owner_->SetGroup(static_cast<int32_t>(number));
      groupGiven_ = true;
    } else if (name == "id") {
      owner_->SetId(static_cast<int32_t>(number));
      idGiven_ = true;
    } else {
      maxout_ = static_cast<int32_t>(number);
      // Kept as written for the message in Parse. That it is set at all also records that maxout
      // was given, since the attribute is optional.
      maxoutText_ = value;
    }
  } else {
    Report(Message::KeyboardUnknownAttribute, {name});
    return kFailed;
  }
  return kSucceeded;
}

int XMLKeyboard::AddSubElement(const XmlNode& child) {
  const std::string& name = child.name;
  if (name == "layouts") {
    // The flags and containers tested in this method enforce the order of the children: layouts,
    // modifier maps, key-map sets, then actions and terminators. Only the actions element may be
    // left out.
    if (layoutsSeen_) {
      Report(Message::MultipleLayouts);
      return kFailed;
    }
    layoutsSeen_ = true;
    XMLLayouts layouts(this);
    return layouts.Parse(child);
  }
  if (name == "modifierMap") {
    // Once a keyMapSet has been stored, no further modifierMap is accepted.
    if (!layoutsSeen_ || !keyMapSets_.empty()) {
      Report(Message::ModifierMapIllegalPosition);
      return kFailed;
    }
    auto map = std::make_unique<XMLModifierMap>(this);
    if (map->Parse(child) != kSucceeded) return kFailed;
    if (modifierMaps_.count(map->Id())) {
      Report(Message::DuplicateModifierMap, {map->Id()});
      return kFailed;
    }
    const std::string id = map->Id();
    modifierMaps_.emplace(id, std::move(map));
    return kSucceeded;
  }
  if (name == "keyMapSet") {
    // A keyMapSet after one whose keys hold anonymous actions is accepted: only the actions
    // element ends the key-map sets.
    if (!layoutsSeen_ || modifierMaps_.empty() || actionsSeen_ || terminatorsSeen_) {
      Report(Message::KeyMapSetIllegalPosition);
      return kFailed;
    }
    auto set = std::make_unique<XMLKeyMapSet>(this);
    if (set->Parse(child) != kSucceeded) return kFailed;
    if (keyMapSets_.count(set->Id())) {
      Report(Message::DuplicateKeyMapSet, {set->Id()});
      return kFailed;
    }
    const std::string id = set->Id();
    keyMapSets_.emplace(id, std::move(set));
    return kSucceeded;
  }
  if (name == "actions") {
    if (!layoutsSeen_ || modifierMaps_.empty() || keyMapSets_.empty() || actionsSeen_ ||
        terminatorsSeen_) {
      Report(Message::ActionsIllegalPosition);
      return kFailed;
    }
    actionsSeen_ = true;
    XMLActions actions(this);
    return actions.Parse(child);
  }
  if (name == "terminators") {
    // Does not ask for actions, but terminators close the list: after them neither a keyMapSet nor
    // an actions element is accepted.
    if (!layoutsSeen_ || modifierMaps_.empty() || keyMapSets_.empty() || terminatorsSeen_) {
      Report(Message::TerminatorsIllegalPosition);
      return kFailed;
    }
    terminatorsSeen_ = true;
    XMLTerminators terminators(this);
    return terminators.Parse(child);
  }
  Report(Message::KeyboardUnexpectedElement, {name});
  return kFailed;
}

int XMLKeyboard::Parse(const XmlNode& node) {
  if (XMLElement::Parse(node) != kSucceeded) return kFailed;
  // From here on the checks collect, so one run reports an empty element, missing children and
  // missing attributes together instead of stopping at the first.
  int status = kSucceeded;
  if (node.empty) {
    Report(Message::KeyboardEmpty);
    status = kFailed;
  }
  if (!layoutsSeen_ || modifierMaps_.empty() || keyMapSets_.empty()) {
    Report(Message::KeyboardMissingSubelements);
    status = kFailed;
  }
  if (!nameGiven_ || !groupGiven_ || !idGiven_) {
    Report(Message::KeyboardMissingAttribute);
    status = kFailed;
  }
  // A reader sizes its buffer by maxout: a key stroke must fit in it.
  if (status == kSucceeded && maxoutText_ && int64_t{maxout_} < int64_t{longestOutput_}) {
    Report(Message::MaxoutTooSmall, {*maxoutText_, int64_t{longestOutput_}});
    status = kFailed;
  }
  return status;
}

int XMLKeyboard::ReadInteger(std::string_view attribute, std::string_view element,
                             std::string_view value, int64_t low, int64_t high,
                             int64_t& number) const {
  // Both limits are inclusive, and number is written only on success, so a caller's initial value
  // stays after a failure. The attribute and element names serve the messages alone.
  const std::optional<int64_t> parsed = ParseWholeInteger(value);
  if (!parsed) {
    Report(Message::NotAWholeNumber, {attribute, value, element});
    return kFailed;
  }
  if (*parsed < low || *parsed > high) {
    Report(Message::IntegerOutOfRange, {attribute, value, element, low, high});
    return kFailed;
  }
  number = *parsed;
  return kSucceeded;
}

int XMLKeyboard::RegisterAction(std::optional<std::string> name,
                                std::unique_ptr<XMLAction> action, std::string& registeredName) {
  // Action indexes share the 16-bit key entry with characters and sequences (0x4000-0x7FFF).
  if (actionsRegistered_ > 0x3FFF) {
    Report(Message::TooManyActions, {int64_t{actionsRegistered_}});
    return kFailed;
  }
  // An anonymous action gets a name no document can give: attribute text holds no U+0001.
  registeredName = name ? *name : "\x01" "anonymous " + std::to_string(actionsRegistered_);
  action->SetIndex(static_cast<int32_t>(actionsRegistered_++));
  // The registry only points at the action; actions_ owns it. The pointer is taken before the move
  // and stays good when actions_ grows, because the action itself does not move.
  actionRegistry_[registeredName] = action.get();
  actions_.push_back(std::move(action));
  return kSucceeded;
}

void XMLKeyboard::RegisterOutput(const std::u16string& text, bool asKey) {
  // Called for each output attribute as it is read, before the tree is complete, so the totals are
  // ready when XMLKeyboard::Parse checks them.
  longestOutput_ = std::max(longestOutput_, static_cast<uint32_t>(text.size()));
  if (text.size() >= 2) {
    // The -1 stands until the sequence has a real index. A repeated text leaves the existing entry
    // as it is, so equal outputs share one sequence.
    sequenceDictionary_.emplace(text, -1);
  } else if (text.size() == 1) {
    const char16_t c = text[0];
    // In a key entry these values mean an action or a sequence, so such a character can't stand
    // there as itself and is stored as a sequence of one. The output "中", U+4E2D, takes this way
    // for a key, but not in a when element, which passes false.
    if (asKey && c >= 0x4000 && c <= 0x7FFF) {
      sequenceDictionary_.emplace(text, -1);
    } else if (c >= kHighCharactersStart && c <= kHighCharactersEnd && c < lowestHighCharacter_) {
      lowestHighCharacter_ = c;
    }
  }
}

void XMLKeyboard::RegisterRangeOutput(char16_t c, int64_t span) {
  // The range covers c to c + span; its lowest character inside the high area is c itself or, if c
  // lies below, the start of that area. Working in 64 bits keeps c + span from wrapping at 0xFFFF.
  const int64_t lowestHigh = std::max<int64_t>(c, kHighCharactersStart);
  if (lowestHigh <= std::min<int64_t>(c + span, kHighCharactersEnd) &&
      lowestHigh < lowestHighCharacter_) {
    lowestHighCharacter_ = static_cast<uint16_t>(lowestHigh);
  }
}

// ---- layout ----

int XMLLayout::Parse(const XmlNode& node) {
  if (!node.empty) {
    keyboard_->Report(Message::LayoutNotEmpty);
    return kFailed;
  }
  if (ParseAttributes(&node) != kSucceeded) return kFailed;
  // All four attributes are required. The modifiers and mapSet names are only stored: the maps and
  // sets they refer to come later in the document, so they can't be looked up yet.
  if (!first_ || !last_ || !modifiers_ || !mapSet_) {
    keyboard_->Report(Message::LayoutMissingAttribute);
    return kFailed;
  }
  return kSucceeded;
}

int XMLLayout::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "first" || name == "last") {
    int64_t type = 0;
    if (keyboard_->ReadInteger(name, "layout", value, INT32_MIN, INT32_MAX, type) != kSucceeded) {
      return kFailed;
    }
    (name == "first" ? first_ : last_) = static_cast<int32_t>(type);
  } else if (name == "modifiers") {
    modifiers_ = std::string(value);
  } else if (name == "mapSet") {
    mapSet_ = std::string(value);
  } else {
    keyboard_->Report(Message::LayoutUnknownAttribute, {name});
    return kFailed;
  }
  return kSucceeded;
}

// ---- modifierMap, keyMapSelect, modifier ----

XMLModifierMap::XMLModifierMap(XMLKeyboard* keyboard) : keyboard_(keyboard) {
  // 0xFF is no valid keyMap index, so it marks entries that neither defaultIndex nor a select has
  // set.
  std::fill(std::begin(table_), std::end(table_), 0xFF);
}

void XMLModifierMap::SetEntry(unsigned combination, uint8_t index) {
  // A later entry replaces an earlier one: where two selects claim the same combination, the last
  // in the document wins.
  table_[combination] = index;
  // The length reaches just past the highest combination written: combination 5 makes it at least
  // 6. Entries below it that no select claimed keep the default index.
  tableLength_ = std::max<int32_t>(tableLength_, static_cast<int32_t>(combination) + 1);
}

int XMLModifierMap::Parse(const XmlNode& node) {
  // After a failed attribute or child the element's own checks would only repeat it.
  if (XMLElement::Parse(node) != kSucceeded) return kFailed;
  int status = kSucceeded;
  if (!idGiven_ || defaultIndex_ == 0xFFFF) {
    keyboard_->Report(Message::ModifierMapMissingAttribute);
    status = kFailed;
  }
  // Even a modifier with keys="" writes the entry for combination 0, so a zero length means that
  // no keyMapSelect was read.
  if (tableLength_ == 0) {
    keyboard_->Report(Message::NoModifiers);
    status = kFailed;
  }
  return status;
}

int XMLModifierMap::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "id") {
    id_ = value;
    idGiven_ = true;
  } else if (name == "defaultIndex") {
    int64_t index = 0;
    if (keyboard_->ReadInteger(name, "modifierMap", value, 0, kHighestKeyMapIndex, index) !=
        kSucceeded) {
      return kFailed;
    }
    defaultIndex_ = static_cast<int32_t>(index);
    // Overwrites the whole table, which is right only because the attributes are read before any
    // keyMapSelect writes to it.
    std::fill(std::begin(table_), std::end(table_), static_cast<uint8_t>(defaultIndex_));
  } else {
    keyboard_->Report(Message::ModifierMapUnknownAttribute, {name});
    return kFailed;
  }
  return kSucceeded;
}

int XMLModifierMap::AddSubElement(const XmlNode& child) {
  if (child.name != "keyMapSelect") {
    keyboard_->Report(Message::ModifierMapUnexpectedElement, {child.name});
    return kFailed;
  }
  // The select is temporary. Its modifiers write straight into this map's table, and nothing of it
  // is needed afterwards.
  XMLKeyMapSelect select(this);
  return select.Parse(child);
}

int XMLKeyMapSelect::Parse(const XmlNode& node) {
  XMLKeyboard* keyboard = modifierMap_->Keyboard();
  if (node.empty) {
    keyboard->Report(Message::KeyMapSelectEmpty);
    return kFailed;
  }
  if (XMLElement::Parse(node) != kSucceeded) return kFailed;
  int status = kSucceeded;
  if (!hasModifier_) {
    keyboard->Report(Message::KeyMapSelectNoModifier);
    status = kFailed;
  }
  // By now the modifiers have already written 255 into the table, but the failure ends the compile
  // before the table is used.
  if (mapIndex_ == 255) {
    keyboard->Report(Message::KeyMapSelectMissingMapIndex);
    status = kFailed;
  }
  if (status == kSucceeded) modifierMap_->NoteSelect(mapIndex_);
  return status;
}

int XMLKeyMapSelect::SetAttribute(std::string_view name, std::string_view value) {
  XMLKeyboard* keyboard = modifierMap_->Keyboard();
  if (name != "mapIndex") {
    keyboard->Report(Message::KeyMapSelectUnknownAttribute, {name});
    return kFailed;
  }
  // 255 would read as "absent", anything above as another keyMap.
  int64_t index = 0;
  if (keyboard->ReadInteger(name, "keyMapSelect", value, 0, kHighestKeyMapIndex, index) !=
      kSucceeded) {
    return kFailed;
  }
  mapIndex_ = static_cast<uint8_t>(index);
  return kSucceeded;
}

int XMLKeyMapSelect::AddSubElement(const XmlNode& child) {
  if (child.name != "modifier") {
    modifierMap_->Keyboard()->Report(Message::KeyMapSelectUnknownElement, {child.name});
    return kFailed;
  }
  // Set before the modifier is parsed; if that fails, the parse stops and the flag is not
  // consulted.
  hasModifier_ = true;
  XMLModifier modifier(modifierMap_, mapIndex_);
  return modifier.Parse(child);
}

XMLModifier::XMLModifier(XMLModifierMap* map, uint8_t mapIndex)
    : modifierMap_(map), mapIndex_(mapIndex) {
  // At first each key is its own partner, so both halves of the test in ApplyToMap ask the same
  // question. Only an "any" name links two different keys.
  for (int bit = 0; bit < 8; ++bit) partner_[bit] = bit;
}

int XMLModifier::Parse(const XmlNode& node) {
  XMLKeyboard* keyboard = modifierMap_->Keyboard();
  if (!node.empty) {
    keyboard->Report(Message::ModifierNotEmpty);
    return kFailed;
  }
  if (ParseAttributes(&node) != kSucceeded) return kFailed;
  if (!keysGiven_) {
    keyboard->Report(Message::ModifierMissingKeys);
    return kFailed;
  }
  // Waits until all the names are known, since each combination is judged against the complete set
  // of requirements.
  ApplyToMap();
  return kSucceeded;
}

int XMLModifier::SetAttribute(std::string_view name, std::string_view value) {
  if (name != "keys") {
    modifierMap_->Keyboard()->Report(Message::ModifierUnknownAttribute, {name});
    return kFailed;
  }
  // Set for an empty value too: keys="" is a valid way to claim the combination with no modifier
  // held.
  keysGiven_ = true;
  size_t start = 0;
  // Pieces are split at single spaces, and the empty ones that double, leading or trailing spaces
  // leave are skipped. Start becomes size + 1 after the last piece, which ends the loop.
  while (start <= value.size()) {
    size_t end = value.find(' ', start);
    if (end == std::string_view::npos) end = value.size();
    const std::string_view piece = value.substr(start, end - start);
    if (!piece.empty() && AddModifierKey(piece) != kSucceeded) return kFailed;
    start = end + 1;
  }
  return kSucceeded;
}

int XMLModifier::AddModifierKey(std::string_view piece) {
  static constexpr struct {
    std::string_view name;
    int bit;
    int partner;  // the other key of an "any" name, or the bit itself
  } kNames[] = {
      {"command", 0, 0},      {"shift", 1, 1},         {"caps", 2, 2},
      {"option", 3, 3},       {"control", 4, 4},       {"rightShift", 5, 5},
      {"rightOption", 6, 6},  {"rightControl", 7, 7},  {"anyShift", 1, 5},
      {"anyOption", 3, 6},    {"anyControl", 4, 7},
  };
  const bool optional = piece.ends_with('?');
  const std::string_view name = optional ? piece.substr(0, piece.size() - 1) : piece;
  for (const auto& entry : kNames) {
    if (entry.name != name) continue;
    // 1 means the key must be down, 2 that it may be either; a key never named stays at 0 and must
    // be up. If a key is named twice, the later piece sets its requirement.
    const int32_t requirement = optional ? 2 : 1;
    requirement_[entry.bit] = requirement;
    requirement_[entry.partner] = requirement;
    if (entry.partner != entry.bit) {
      partner_[entry.bit] = entry.partner;
      partner_[entry.partner] = entry.bit;
    }
    return kSucceeded;
  }
  modifierMap_->Keyboard()->Report(Message::IllegalModifier, {piece});
  return kFailed;
}

void XMLModifier::ApplyToMap() {
  // Only combinations up to the highest named key are visited. Those with a higher key held are
  // not written and so don't lengthen the table.
  int highest = -1;
  for (int bit = 0; bit < 8; ++bit) {
    if (requirement_[bit] != 0) highest = bit;
  }
  const unsigned combinations = 1u << (highest + 1);
  for (unsigned c = 0; c < combinations; ++c) {
    // Every key must meet its own requirement or have a partner that meets its own. "shift caps?"
    // visits 0 to 7 and claims 2 and 6: shift down, command up, caps either way. "anyShift" visits
    // 0 to 63 and claims 2, 32 and 34, that is left, right or both.
    bool claimed = true;
    for (int bit = 0; bit < 8 && claimed; ++bit) {
      const int p = partner_[bit];
      claimed = requirement_[bit] == 2 || requirement_[bit] == static_cast<int>((c >> bit) & 1) ||
                requirement_[p] == 2 || requirement_[p] == static_cast<int>((c >> p) & 1);
    }
    if (claimed) modifierMap_->SetEntry(c, mapIndex_);
  }
}

// ---- keyMapSet, keyMap, key ----

int XMLKeyMapSet::Parse(const XmlNode& node) {
  if (node.empty) {
    keyboard_->Report(Message::KeyMapSetEmpty);
    return kFailed;
  }
  if (XMLElement::Parse(node) != kSucceeded) return kFailed;
  if (!idGiven_) {
    keyboard_->Report(Message::KeyMapSetNoId);
    return kFailed;
  }
  if (keyMapCount_ == 0) {
    keyboard_->Report(Message::KeyMapSetNoKeyMaps);
    return kFailed;
  }
  // The list is indexed by keyMap index, so a skipped index leaves a null slot: maps 0 and 2
  // without 1 are refused here. The maps may come in any order, which is why this waits for the
  // last one.
  for (const auto& keyMap : keyMaps_) {
    if (!keyMap) {
      keyboard_->Report(Message::KeyMapSetGap);
      return kFailed;
    }
  }
  return kSucceeded;
}

int XMLKeyMapSet::SetAttribute(std::string_view name, std::string_view value) {
  if (name != "id") {
    keyboard_->Report(Message::KeyMapSetUnknownAttribute, {name});
    return kFailed;
  }
  id_ = value;
  idGiven_ = true;
  return kSucceeded;
}

int XMLKeyMapSet::AddSubElement(const XmlNode& child) {
  if (child.name != "keyMap") {
    keyboard_->Report(Message::KeyMapSetUnexpectedElement, {child.name});
    return kFailed;
  }
  auto keyMap = std::make_unique<XMLKeyMap>(keyboard_, this);
  if (keyMap->Parse(child) != kSucceeded) return kFailed;
  // Read before the keyMap is moved into its slot.
  const uint8_t index = keyMap->Index();
  if (index < keyMaps_.size() && keyMaps_[index]) {
    keyboard_->Report(Message::DuplicateKeyMap, {int64_t{index}});
    return kFailed;
  }
  if (index >= keyMaps_.size()) keyMaps_.resize(index + 1);
  // The set's table is as wide as its largest keyMap, so a map with fewer keys must be treated as
  // having missing ones at the end.
  keyTableSize_ = std::max(keyTableSize_, keyMap->KeyCount());
  keyMaps_[index] = std::move(keyMap);
  keyMapCount_ = static_cast<uint32_t>(keyMaps_.size());
  return kSucceeded;
}

int XMLKeyMap::Parse(const XmlNode& node) {
  if (node.empty) {
    keyboard_->Report(Message::KeyMapEmpty);
    return kFailed;
  }
  if (XMLElement::Parse(node) != kSucceeded) return kFailed;
  if (index_ == 255) {
    keyboard_->Report(Message::KeyMapMissingIndex);
    return kFailed;
  }
  // A keyMap without keys of its own is fine when it names a base set to take them from.
  if (keyCount_ == 0 && !baseMapSet_) {
    keyboard_->Report(Message::KeyMapNoKeys);
    return kFailed;
  }
  // baseMapSet and baseIndex work only as a pair; one without the other names no keyMap.
  if (baseMapSet_.has_value() != (baseIndex_ != -1)) {
    keyboard_->Report(Message::KeyMapBaseAttributes);
    return kFailed;
  }
  return kSucceeded;
}

int XMLKeyMap::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "index" || name == "baseIndex") {
    int64_t index = 0;
    if (keyboard_->ReadInteger(name, "keyMap", value, 0, kHighestKeyMapIndex, index) !=
        kSucceeded) {
      return kFailed;
    }
    if (name == "index") {
      index_ = static_cast<uint8_t>(index);
    } else {
      baseIndex_ = static_cast<int16_t>(index);
      // Either base attribute marks the whole set, not just this keyMap, as relative.
      set_->MarkRelative();
    }
  } else if (name == "baseMapSet") {
    baseMapSet_ = std::string(value);
    set_->MarkRelative();
  } else {
    keyboard_->Report(Message::KeyMapUnknownAttribute, {name});
    return kFailed;
  }
  return kSucceeded;
}

int XMLKeyMap::AddSubElement(const XmlNode& child) {
  if (child.name != "key") {
    keyboard_->Report(Message::KeyMapUnexpectedElement, {child.name});
    return kFailed;
  }
  auto key = std::make_unique<XMLKey>(keyboard_);
  if (key->Parse(child) != kSucceeded) return kFailed;
  const auto code = static_cast<uint32_t>(key->Code());
  if (code < keys_.size() && keys_[code]) {
    keyboard_->Report(Message::DuplicateKey, {int64_t{code}});
    return kFailed;
  }
  // The vector is indexed by key code, with null for codes the keyMap does not give. Unlike gaps
  // between keyMaps these are allowed. KeyCount is thus the highest code plus one: a lone key 36
  // makes it 37.
  if (code >= keys_.size()) keys_.resize(code + 1);
  keys_[code] = std::move(key);
  keyCount_ = static_cast<uint32_t>(keys_.size());
  return kSucceeded;
}

int XMLKey::Parse(const XmlNode& node) {
  if (XMLElement::Parse(node) != kSucceeded) return kFailed;
  int status = kSucceeded;
  if (!hasOutput_ && !namesAction_) {
    keyboard_->Report(Message::KeyNoOutputOrAction);
    status = kFailed;
  }
  if (code_ == -1) {
    keyboard_->Report(Message::KeyNoCode);
    status = kFailed;
  }
  return status;
}

int XMLKey::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "code") {
    // The key tables are indexed by code; a negative or huge code has no place in them.
    int64_t code = 0;
    if (keyboard_->ReadInteger(name, "key", value, 0, INT16_MAX, code) != kSucceeded) {
      return kFailed;
    }
    code_ = static_cast<int16_t>(code);
  } else if (name == "output" || name == "action") {
    // One check covers both attributes in either order: a key has one result, either text or an
    // action.
    if (hasOutput_ || namesAction_) {
      keyboard_->Report(Message::KeyOutputAndAction);
      return kFailed;
    }
    if (name == "output") {
      output_ = OutputUnits(value);
      hasOutput_ = true;
      // True marks the text as a key's own output, so that a character whose code would read as an
      // action or sequence is stored as a sequence.
      keyboard_->RegisterOutput(output_, true);
    } else {
      actionName_ = value;
      namesAction_ = true;
    }
  } else {
    keyboard_->Report(Message::KeyUnknownAttribute, {name});
    return kFailed;
  }
  return kSucceeded;
}

int XMLKey::AddSubElement(const XmlNode& child) {
  if (child.name != "action") {
    keyboard_->Report(Message::KeyUnexpectedElement, {child.name});
    return kFailed;
  }
  // The attributes have been read by now, so this refuses a nested action next to either of them.
  // It also refuses a second nested action, because the first has set namesAction_.
  if (hasOutput_ || namesAction_) {
    keyboard_->Report(Message::KeyResultAndAnonymousAction);
    return kFailed;
  }
  auto action = std::make_unique<XMLAction>(keyboard_);
  if (action->Parse(child) != kSucceeded) return kFailed;
  if (action->HasId()) {
    keyboard_->Report(Message::NamedActionInKey);
    return kFailed;
  }
  // The generated name is written to actionName_, so afterwards this key refers to its action by
  // name just like a key with an action attribute.
  if (keyboard_->RegisterAction(std::nullopt, std::move(action), actionName_) != kSucceeded) {
    return kFailed;
  }
  namesAction_ = true;
  return kSucceeded;
}

// ---- action, when ----

int XMLAction::Parse(const XmlNode& node) {
  if (node.empty) {
    keyboard_->Report(Message::ActionEmpty);
    return kFailed;
  }
  if (XMLElement::Parse(node) != kSucceeded) return kFailed;
  // The first check sees only a self-closing tag; this one catches an action with separate tags
  // and no when element inside.
  if (whens_.empty()) {
    keyboard_->Report(Message::ActionEmpty);
    return kFailed;
  }
  return kSucceeded;
}

int XMLAction::SetAttribute(std::string_view name, std::string_view value) {
  if (name != "id") {
    keyboard_->Report(Message::ActionUnknownAttribute, {name});
    return kFailed;
  }
  id_ = std::string(value);
  return kSucceeded;
}

int XMLAction::AddSubElement(const XmlNode& child) {
  if (child.name != "when") {
    keyboard_->Report(Message::ActionUnexpectedElement, {child.name});
    return kFailed;
  }
  auto when = std::make_unique<XMLWhen>(keyboard_);
  if (when->Parse(child) != kSucceeded) return kFailed;
  if (when->IsRange()) usesRanges_ = true;
  whens_.push_back(std::move(when));
  return kSucceeded;
}

int XMLWhen::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "state") {
    state_ = value;
    stateGiven_ = true;
  } else if (name == "next") {
    next_ = std::string(value);
  } else if (name == "output") {
    output_ = OutputUnits(value);
    // Keeps output="" apart from a missing output; the text alone is empty in both cases.
    hasOutput_ = true;
    keyboard_->RegisterOutput(output_, false);
  } else if (name == "through" || name == "multiplier") {
    // Numbers beyond the state limit and the 8-bit fields are refused with their own messages.
    int64_t number = 0;
    if (keyboard_->ReadInteger(name, "when", value, 0, INT32_MAX, number) != kSucceeded) {
      return kFailed;
    }
    if (name == "through") {
      through_ = number;
    } else {
      multiplier_ = number;
      multiplierGiven_ = true;
    }
    // Either attribute makes the entry a range, even with a value that changes nothing, such as
    // multiplier="1".
    range_ = true;
  } else {
    keyboard_->Report(Message::WhenUnknownAttribute, {name});
    return kFailed;
  }
  return kSucceeded;
}

int XMLWhen::Parse(const XmlNode& node) {
  if (!node.empty) {
    keyboard_->Report(Message::WhenNotEmpty);
    return kFailed;
  }
  if (ParseAttributes(&node) != kSucceeded) return kFailed;
  if (!stateGiven_) {
    keyboard_->Report(Message::WhenNoState);
    return kFailed;
  }
  // "none" is state 0. Other states are numbers if they consist of digits alone; anything else is
  // a name, which the keyboard notes.
  const bool none = state_ == "none";
  const bool numericState = !none && IsAllDigits(state_);
  if (none) {
    stateNumber_ = 0;
  } else if (numericState) {
    stateNumber_ = ParseInteger(state_);
  } else {
    keyboard_->NoteStateName(state_);
  }
  const bool numericNext = next_ && IsAllDigits(*next_);
  if (numericNext) nextStateNumber_ = ParseInteger(*next_);

  const bool throughGiven = through_ != -1;
  int status = kSucceeded;
  // The checks below all run, so one when element can report several faults.
  const auto fail = [&](Message message) {
    keyboard_->Report(message);
    status = kFailed;
  };
  if (none && (throughGiven || multiplierGiven_)) fail(Message::WhenNoneIsRange);
  // Leaving a pending state for another one is held as a range too, even if it covers a single
  // state. From "none" it is not.
  if (next_ && !none) range_ = true;
  if (throughGiven && !none && !numericState) fail(Message::WhenRangeStateNotNumeric);
  if (numericState && throughGiven && through_ < stateNumber_) fail(Message::WhenInvalidRange);
  // Over a numeric state other than 0, a next given by name is accepted only if through repeats
  // the state. With state="5" and next="acute", through="5" passes and a missing through is
  // refused.
  if (next_ && !numericNext && numericState && stateNumber_ != 0 && through_ != stateNumber_) {
    fail(Message::WhenRangeNextNotNumeric);
  }
  // A range steps its output by adding to one character, and a sequence of several units has
  // nothing to add to.
  if (range_ && (throughGiven || multiplier_ != 1) && output_.size() >= 2) {
    fail(Message::WhenRangeWithSequence);
  }
  // RegisterOutput has seen only the first character of the range; the rest must also count
  // towards the lowest high character.
  if (status == kSucceeded && output_.size() == 1 && RangeSpan() > 0) {
    keyboard_->RegisterRangeOutput(output_[0], RangeSpan());
  }

  // The highest state this entry can reach; every state number must stay below the keyboard's
  // next state number.
  int64_t highest = 0;
  if (through_ > 0) highest = std::max(highest, through_);
  if (none || numericState) highest = std::max(highest, stateNumber_);
  if (numericNext) {
    const int64_t end = throughGiven ? through_ : stateNumber_;
    // A range ends at next plus its width times the multiplier: state 10 through 20 with next 100
    // and multiplier 2 reaches 100 + 10 * 2 = 120. Without through the width is 0 and next itself
    // counts. Both factors stay below 2^31, so the product fits in 64 bits.
    const int64_t reached =
        range_ ? nextStateNumber_ + (end - stateNumber_) * multiplier_ : nextStateNumber_;
    highest = std::max(highest, reached);
  }
  keyboard_->RaiseNextStateNumber(highest);
  return status;
}

}  // namespace uchr
