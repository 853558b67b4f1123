// The texts of the keyboard-layout compiler's messages. "%@" stands for a text, "%d" for a
// decimal number and "%#x" for a hexadecimal one with its "0x".
#include "UchrMessages.h"

#include <array>
#include <cstdio>
#include <utility>

namespace uchr {
namespace {

// Turns a message code and a list of values into finished message text. A constant table holds one
// pattern per code, and two compile-time checks prove that a code's number is also its position in
// the table, so FormatMessage indexes it directly instead of searching. FormatMessage then walks
// the pattern once from left to right, copying ordinary characters and handing each placeholder's
// value to AppendValue, which appends to the same output string. The table is the sole shared
// state and is never written, so calls don't depend on one another or on any order.
struct MessageText {
  Message message;
  std::string_view text;
};

// Entries must follow the order of the Message enumerators, since lookup is by position. A new
// message needs its enumerator before Count and its text at the same place here. The order of the
// placeholders in a text is a contract with the callers: values are matched by position alone, so
// rewording a text so that two placeholders change places means changing the callers too. Each
// text carries its own closing newline. Only the three placeholder forms are recognised; any other
// percent sequence would be printed as it stands.
constexpr MessageText kMessages[] = {
    {Message::UnexpectedTag, "Unexpected tag \"%@\" in XML file\n"},
    {Message::MoreThanOneKeyboard, "More than one keyboard defined in XML file\n"},
    {Message::NoKeyboard, "No keyboard defined in XML file\n"},
    {Message::XmlParseError, "XML parse error (%d) %@ on line %d, character %d\n"},
    {Message::EntityNotRead, "Entity \"%@\" in the document is not read: no entity is expanded\n"},
    {Message::BadReference,
     "Reference \"%@\" in attribute \"%@\" on line %d names no character\n"},
    {Message::ExtraOperand,
     "Only one file is compiled at a time: \"%@\" is not read\n"},
    {Message::UnknownOption, "Unknown option \"%@\"\n"},
    {Message::CannotReadFile, "Cannot read file \"%@\": %@\n"},
    {Message::FileIsFolder, "\"%@\" is a folder, not a keyboard-layout file\n"},
    {Message::FileIsEmpty, "\"%@\" is empty: a keyboard-layout file holds a keyboard element\n"},
    {Message::NotAWholeNumber, "%@ \"%@\" on %@ element is not a whole decimal number\n"},
    {Message::IntegerOutOfRange, "%@ \"%@\" on %@ element is outside %d to %d\n"},
    {Message::KeyboardUnknownAttribute, "Unknown attribute \"%@\" on keyboard element\n"},
    {Message::MultipleLayouts, "Multiple layouts elements\n"},
    {Message::ModifierMapIllegalPosition, "modifierMap element in illegal position\n"},
    {Message::DuplicateModifierMap, "More than one modifierMap with same ID \"%@\"\n"},
    {Message::KeyMapSetIllegalPosition, "keyMapSet element in illegal position\n"},
    {Message::DuplicateKeyMapSet, "More than one keyMapSet with ID \"%@\"\n"},
    {Message::ActionsIllegalPosition, "actions element in illegal position\n"},
    {Message::TerminatorsIllegalPosition, "terminators element in illegal position\n"},
    {Message::KeyboardUnexpectedElement, "Unexpected element \"%@\" in keyboard\n"},
    {Message::KeyboardEmpty, "keyboard element is empty\n"},
    {Message::KeyboardMissingSubelements, "keyboard element missing required subelements\n"},
    {Message::KeyboardMissingAttribute, "keyboard element missing required attribute\n"},
    {Message::MaxoutTooSmall,
     "maxout \"%@\" on keyboard element is less than %d, the length of the longest output\n"},
    {Message::LayoutsIllegalAttribute, "Illegal attribute \"%@\" on layouts element\n"},
    {Message::LayoutsUnexpectedElement, "Unexpected element \"%@\" in layouts\n"},
    {Message::NoLayouts, "No layout elements in layouts\n"},
    {Message::LayoutNotEmpty, "layout element must be empty\n"},
    {Message::LayoutUnknownAttribute, "Unknown attribute \"%@\" on layout element\n"},
    {Message::LayoutMissingAttribute, "Required attribute missing from layout element\n"},
    {Message::ModifierMapUnknownAttribute, "Unknown attribute \"%@\" on modifierMap element\n"},
    {Message::ModifierMapUnexpectedElement, "Unexpected element \"%@\" in modifierMap\n"},
    {Message::ModifierMapMissingAttribute, "Required attribute missing from modifierMap element\n"},
    {Message::NoModifiers, "No modifiers specified for modifierMap element\n"},
    {Message::KeyMapSelectEmpty, "keyMapSelect element cannot be empty\n"},
    {Message::KeyMapSelectUnknownAttribute, "Unknown attribute \"%@\" on keyMapSelect element\n"},
    {Message::KeyMapSelectUnknownElement, "Unknown element \"%@\" in modifierMap element\n"},
    {Message::KeyMapSelectNoModifier, "keyMapSelect element must contain at least one modifier\n"},
    {Message::KeyMapSelectMissingMapIndex, "Required attribute mapIndex missing from keyMapSelect\n"},
    {Message::ModifierNotEmpty, "modifier element must be empty\n"},
    {Message::ModifierUnknownAttribute, "Unknown attribute \"%@\" on modifier element\n"},
    {Message::IllegalModifier, "Illegal modifier \"%@\" in modifier element\n"},
    {Message::ModifierMissingKeys, "Required attribute keys missing from modifier element\n"},
    {Message::KeyMapSetEmpty, "keyMapSet element cannot be empty\n"},
    {Message::KeyMapSetUnknownAttribute, "Unknown attribute \"%@\" on keyMapSet element\n"},
    {Message::KeyMapSetUnexpectedElement, "Unexpected element \"%@\" in keyMapSet\n"},
    {Message::DuplicateKeyMap, "More than one keyMap with table number %d\n"},
    {Message::KeyMapSetNoId, "keyMapSet element must have ID attribute\n"},
    {Message::KeyMapSetNoKeyMaps, "keyMapSet element has no keyMaps\n"},
    {Message::KeyMapSetGap, "keyMapSet: gap in table numbers\n"},
    {Message::KeyMapEmpty, "keyMap cannot be empty\n"},
    {Message::KeyMapUnknownAttribute, "Unknown attribute \"%@\" on keyMap element\n"},
    {Message::KeyMapUnexpectedElement, "Unexpected element \"%@\" in keyMap element\n"},
    {Message::DuplicateKey, "More than one key with keycode %d\n"},
    {Message::KeyMapMissingIndex, "Required attribute index missing from keyMap element\n"},
    {Message::KeyMapNoKeys, "Non-relative keyMap element must have at least one key\n"},
    {Message::KeyMapBaseAttributes, "baseKeyMap and baseIndex attributes must appear together\n"},
    {Message::KeyUnknownAttribute, "Unknown attribute \"%@\" on key element\n"},
    {Message::KeyOutputAndAction, "key has both output and action attributes\n"},
    {Message::KeyResultAndAnonymousAction, "key specifies both result and anonymous action\n"},
    {Message::NamedActionInKey, "Named actions cannot be embedded in a key element\n"},
    {Message::KeyUnexpectedElement, "Unexpected element \"%@\" in key element\n"},
    {Message::KeyNoOutputOrAction, "key has neither output nor action\n"},
    {Message::KeyNoCode, "No virtual key code specified for key\n"},
    {Message::ActionsEmpty, "actions element cannot be empty\n"},
    {Message::ActionsUnknownAttribute, "Unknown attribute \"%@\" on actions element\n"},
    {Message::GlobalActionNoName, "Global action must have a name\n"},
    {Message::DuplicateAction, "More than one action with name \"%@\"\n"},
    {Message::ActionsUnexpectedElement, "Unexpected element \"%@\" in actions element\n"},
    {Message::TooManyActions, "More than 16,384 actions: action index %d cannot be encoded\n"},
    {Message::ActionEmpty, "action element cannot be empty\n"},
    {Message::ActionUnknownAttribute, "Unknown attribute \"%@\" on action element\n"},
    {Message::ActionUnexpectedElement, "Unexpected element \"%@\" in action element\n"},
    {Message::WhenNotEmpty, "when element must be empty\n"},
    {Message::WhenUnknownAttribute, "Unknown attribute \"%@\" on when element\n"},
    {Message::WhenNoState, "when element must have state attribute\n"},
    {Message::WhenNoneIsRange, "when element specifies state \"none\" (zero) and is a range\n"},
    {Message::WhenRangeStateNotNumeric,
     "when element specifying a range must specify state numerically\n"},
    {Message::WhenInvalidRange, "when element has invalid range\n"},
    {Message::WhenRangeNextNotNumeric,
     "when element specifying range must have numeric next state\n"},
    {Message::WhenRangeWithSequence,
     "when element with range or multiplier cannot have anonymous character sequence\n"},
    {Message::TerminatorsEmpty, "terminators element cannot be empty\n"},
    {Message::TerminatorsUnknownAttribute, "Unknown attribute \"%@\" on terminators element\n"},
    {Message::TerminatorsUnexpectedElement, "Unexpected element \"%@\" in terminators element\n"},
    {Message::BadTerminator, "non-terminal or state 0 when element in terminators section\n"},
    {Message::StateLimit,
     "Highest state number referenced (%d) exceeds implementation limit of 65,535\n"},
    {Message::UndefinedModifierMap, "Reference to undefined modifierMap \"%@\"\n"},
    {Message::UndefinedKeyMapSet, "Reference to undefined keyMapSet \"%@\"\n"},
    {Message::SelectWithoutKeyMap,
     "keyMapSelect mapIndex %d in modifierMap \"%@\" has no keyMap in keyMapSet \"%@\", whose "
     "keyMaps are 0 to %d\n"},
    {Message::DefaultWithoutKeyMap,
     "defaultIndex %d of modifierMap \"%@\" has no keyMap in keyMapSet \"%@\", whose keyMaps "
     "are 0 to %d\n"},
    {Message::UnresolvedForwardReference, "Unresolved forward reference at offset %#x\n"},
    {Message::OffsetOverflow, "Offset overflow at offset %#x\n"},
    {Message::RelativeUndefinedMapSet, "Relative keyMap references undefined mapSet \"%@\"\n"},
    {Message::RelativeUndefinedIndex, "Relative keyMap references undefined table index %d\n"},
    {Message::RelativeCycle, "Relative keyMaps take their keys from each other in a cycle: %@\n"},
    {Message::UndefinedAction, "Reference to undefined action \"%@\"\n"},
    {Message::UndefinedState, "Reference to undefined state \"%@\"\n"},
    {Message::UndefinedNextState, "Reference to undefined next state \"%@\"\n"},
    {Message::NoStateNoneEntry,
     "Action does not have correct when entry for state \"none\" (zero)\n"},
    {Message::OverlappingWhen, "Duplicate or overlapping when states for action \"%@\"\n"},
    {Message::RangeTooLarge, "Range exceeds 255 in when entry\n"},
    {Message::MultiplierTooLarge, "Multiplier exceeds 255 in when entry\n"},
    {Message::RangeOutputTooHigh,
     "when entry for states %d through %d with output %@ reaches %@: a range's outputs stay "
     "below U+FFFE\n"},
    {Message::DuplicateTerminator, "More than one terminator for the same state\n"},
    {Message::TooManySequences,
     "More than 32,768 output sequences: sequence index %d cannot be encoded\n"},
    {Message::SequencesTooLong,
     "Output sequences too long: offset %d in the sequence index exceeds 65,535\n"},
};

// The array takes its size from its initializer, and Count, as the last enumerator, equals the
// number of codes before it. Adding a code without a text, or a text without a code, therefore
// stops the build. Equal sizes alone would still let two entries be swapped or one be repeated,
// which the order check below rules out.
static_assert(std::size(kMessages) == static_cast<size_t>(Message::Count),
              "every message has its text");

// Compares each entry's code with its index at compile time. The enumerators have no explicit
// values and so count up from 0: UnexpectedTag is 0, MoreThanOneKeyboard 1, NoKeyboard 2. If the
// last two were swapped in the table, index 1 would hold code 2 and the result would be false.
// Together with the size check this means that every code below Count has exactly one entry.
constexpr bool InCodeOrder() {
  for (size_t i = 0; i < std::size(kMessages); ++i) {
    if (static_cast<size_t>(kMessages[i].message) != i) return false;
  }
  return true;
}
static_assert(InCodeOrder(), "the texts are listed in the order of their codes");

// The type held by the value decides how it is written, not the placeholder: a text is appended
// unchanged even at "%d", and a number given for "%@" comes out in decimal. The hex flag matters
// only for numbers.
void AppendValue(std::string& out, const MessageValue& value, bool hex) {
  if (const auto* text = std::get_if<std::string_view>(&value)) {
    out.append(*text);
    return;
  }
  // The longest result is the lowest 64-bit number in decimal, 20 characters with its sign, plus
  // the terminating zero, so 32 bytes hold any value without truncation.
  char digits[32];
  const int64_t number = std::get<int64_t>(value);
  // The "#" flag supplies the "0x", so 26 is written as "0x1a"; by the rules of printf, zero gets
  // no prefix and is written as "0". The cast matches the argument to the "ll" length, because
  // int64_t is plain long on some platforms.
  std::snprintf(digits, sizeof digits, hex ? "%#llx" : "%lld", static_cast<long long>(number));
  out.append(digits);
}

}  // namespace

// The code must be below Count, as it is used as an index without a check. Texts among the values
// are only views and must stay alive until the call returns; the result is a string of its own
// that holds copies.
std::string FormatMessage(Message message, std::initializer_list<MessageValue> values) {
  const std::string_view pattern = kMessages[static_cast<size_t>(message)].text;
  std::string out;
  // Advances only when a placeholder takes a value, so the first value goes to the first
  // placeholder, whatever its kind.
  auto next = values.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    // Looking at the remainder of the pattern lets the tests below run near its end without bounds
    // checks, as starts_with is simply false when too few characters are left.
    const std::string_view rest = pattern.substr(i);
    const bool text = rest.starts_with("%@");
    const bool number = rest.starts_with("%d");
    const bool hex = rest.starts_with("%#x");
    // With too few values, the remaining placeholders fail this test and are copied literally, so
    // the message shows a visible "%@" or "%d" and the end of the list is never dereferenced.
    // Surplus values are ignored.
    if ((text || number || hex) && next != values.end()) {
      // The value goes straight to the output, while the loop reads only the pattern. A tag name
      // that itself contains "%d" is thus printed as it is and takes no later value.
      AppendValue(out, *next++, hex);
      // Skips all but one character of the placeholder, and the loop's own increment skips the
      // last. "%#x" has three characters, so 2 is added here; "%@" and "%d" have two, so 1 is
      // added. A new placeholder of another length needs its own step, or part of it would be left
      // in the message or following text lost.
      i += hex ? 2 : 1;
      continue;
    }
    out.push_back(pattern[i]);
  }
  return out;
}

}  // namespace uchr
