// The keyboard-layout compiler's messages: one code per message, its text in UchrMessages.cpp,
// and the one routine that fills in a message's values.
#ifndef UCHR_MESSAGES_H
#define UCHR_MESSAGES_H

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace uchr {

enum class Message {
  // The document.
  UnexpectedTag,
  MoreThanOneKeyboard,
  NoKeyboard,
  XmlParseError,
  EntityNotRead,
  BadReference,
  ExtraOperand,
  UnknownOption,
  CannotReadFile,
  FileIsFolder,
  FileIsEmpty,
  NotAWholeNumber,
  IntegerOutOfRange,
  // keyboard
  KeyboardUnknownAttribute,
  MultipleLayouts,
  ModifierMapIllegalPosition,
  DuplicateModifierMap,
  KeyMapSetIllegalPosition,
  DuplicateKeyMapSet,
  ActionsIllegalPosition,
  TerminatorsIllegalPosition,
  KeyboardUnexpectedElement,
  KeyboardEmpty,
  KeyboardMissingSubelements,
  KeyboardMissingAttribute,
  MaxoutTooSmall,
  // layouts, layout
  LayoutsIllegalAttribute,
  LayoutsUnexpectedElement,
  NoLayouts,
  LayoutNotEmpty,
  LayoutUnknownAttribute,
  LayoutMissingAttribute,
  // modifierMap, keyMapSelect, modifier
  ModifierMapUnknownAttribute,
  ModifierMapUnexpectedElement,
  ModifierMapMissingAttribute,
  NoModifiers,
  KeyMapSelectEmpty,
  KeyMapSelectUnknownAttribute,
  KeyMapSelectUnknownElement,
  KeyMapSelectNoModifier,
  KeyMapSelectMissingMapIndex,
  ModifierNotEmpty,
  ModifierUnknownAttribute,
  IllegalModifier,
  ModifierMissingKeys,
  // keyMapSet, keyMap, key
  KeyMapSetEmpty,
  KeyMapSetUnknownAttribute,
  KeyMapSetUnexpectedElement,
  DuplicateKeyMap,
  KeyMapSetNoId,
  KeyMapSetNoKeyMaps,
  KeyMapSetGap,
  KeyMapEmpty,
  KeyMapUnknownAttribute,
  KeyMapUnexpectedElement,
  DuplicateKey,
  KeyMapMissingIndex,
  KeyMapNoKeys,
  KeyMapBaseAttributes,
  KeyUnknownAttribute,
  KeyOutputAndAction,
  KeyResultAndAnonymousAction,
  NamedActionInKey,
  KeyUnexpectedElement,
  KeyNoOutputOrAction,
  KeyNoCode,
  // actions, action, when, terminators
  ActionsEmpty,
  ActionsUnknownAttribute,
  GlobalActionNoName,
  DuplicateAction,
  ActionsUnexpectedElement,
  TooManyActions,
  ActionEmpty,
  ActionUnknownAttribute,
  ActionUnexpectedElement,
  WhenNotEmpty,
  WhenUnknownAttribute,
  WhenNoState,
  WhenNoneIsRange,
  WhenRangeStateNotNumeric,
  WhenInvalidRange,
  WhenRangeNextNotNumeric,
  WhenRangeWithSequence,
  TerminatorsEmpty,
  TerminatorsUnknownAttribute,
  TerminatorsUnexpectedElement,
  BadTerminator,
  // Emission.
  StateLimit,
  UndefinedModifierMap,
  UndefinedKeyMapSet,
  SelectWithoutKeyMap,
  DefaultWithoutKeyMap,
  UnresolvedForwardReference,
  OffsetOverflow,
  RelativeUndefinedMapSet,
  RelativeUndefinedIndex,
  RelativeCycle,
  UndefinedAction,
  UndefinedState,
  UndefinedNextState,
  NoStateNoneEntry,
  OverlappingWhen,
  RangeTooLarge,
  MultiplierTooLarge,
  RangeOutputTooHigh,
  DuplicateTerminator,
  TooManySequences,
  SequencesTooLong,
  Count
};

// A value put into a message: a text for "%@", a number for "%d" and "%#x".
using MessageValue = std::variant<std::string_view, int64_t>;

// The message's text with its values filled in, in order; the text of the value never acts as
// a pattern.
std::string FormatMessage(Message message, std::initializer_list<MessageValue> values = {});

// Every message starts with this on standard error.
inline constexpr std::string_view kMessagePrefix = "uchr XML compiler: ";

}  // namespace uchr

#endif
