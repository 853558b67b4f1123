// The form of an XML document, written down once per document: its elements, each element's
// attributes with the type of each value (a number and its range, signed or not, a word of an
// enumeration, a list of flag names, a tag) and whether it must be given, and the elements each
// element holds, how many of each and which attributes tell siblings apart. A check of a
// document against its form refuses what no document of the form holds (an element or an
// attribute it does not know, a required one left out, one given twice, a value outside its
// type), naming the element, its line and the value; the readers and the writers of the values
// take the types from the same description, so that what a dump writes a fuse takes back.
#ifndef KOLM_TOOLS_DOCUMENT_FORM_H
#define KOLM_TOOLS_DOCUMENT_FORM_H

#include <libxml/tree.h>

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Tables/KolmTableLayouts.h"
#include "ValueText.h"

namespace kolm::xml::form {

// How the text of a value reads.
enum class ValueKind : uint8_t {
  kNumber,        // a number of the number format (decimal, hexadecimal or fixed, in range)
  kWord,          // one of the words, in any case
  kWordOrNumber,  // one of the words, or a number of the number format
  kFlags,         // flag names joined by "|", or the zero word alone
  kTag,           // four characters of printable ASCII
  kText,          // any text: the document's own code reads it
  kCustom,        // read by the type's own reader
};

struct Type {
  ValueKind kind = ValueKind::kText;
  values::NumberFormat number{};
  std::span<const char* const> words{};
  // The value of each word; empty: the word's place in the list (0 for the first).
  std::span<const int64_t> wordValues{};
  std::span<const layout::BitName> bits{};
  const char* zeroWord = "";
  // kCustom: the reader of the whole text, what it takes, and the writer of a value.
  bool (*read)(std::string_view text, int64_t& value) = nullptr;
  std::string (*describe)() = nullptr;
  std::string (*write)(int64_t value) = nullptr;
  // How a dump writes a hexadecimal number: at least this many digits, after "0x" when prefixed.
  uint8_t hexDigits = 0;
  bool hexPrefix = true;
};

constexpr Type Number(values::NumberFormat format, uint8_t hexDigits = 0, bool hexPrefix = true) {
  Type type;
  type.kind = ValueKind::kNumber;
  type.number = format;
  type.hexDigits = hexDigits;
  type.hexPrefix = hexPrefix;
  return type;
}
constexpr Type Word(std::span<const char* const> words, std::span<const int64_t> wordValues = {}) {
  Type type;
  type.kind = ValueKind::kWord;
  type.words = words;
  type.wordValues = wordValues;
  return type;
}
constexpr Type WordOrNumber(std::span<const char* const> words, std::span<const int64_t> wordValues,
                            values::NumberFormat format) {
  Type type = Word(words, wordValues);
  type.kind = ValueKind::kWordOrNumber;
  type.number = format;
  return type;
}
constexpr Type Flags(std::span<const layout::BitName> bits, const char* zeroWord) {
  Type type;
  type.kind = ValueKind::kFlags;
  type.bits = bits;
  type.zeroWord = zeroWord;
  return type;
}
constexpr Type Tag() {
  Type type;
  type.kind = ValueKind::kTag;
  return type;
}
constexpr Type Text() { return Type{}; }
constexpr Type Custom(bool (*read)(std::string_view, int64_t&), std::string (*describe)(),
                      std::string (*write)(int64_t) = nullptr) {
  Type type;
  type.kind = ValueKind::kCustom;
  type.read = read;
  type.describe = describe;
  type.write = write;
  return type;
}

// The words of the common forms of a yes-or-no value.
inline constexpr const char* kYesNoWords[] = {"YES", "NO"};
inline constexpr int64_t kYesNoValues[] = {1, 0};
inline constexpr const char* kTrueFalseWords[] = {"TRUE", "FALSE"};
inline constexpr Type kYesNo = Word(kYesNoWords, kYesNoValues);
inline constexpr Type kTrueFalse = Word(kTrueFalseWords, kYesNoValues);
// Either pair of words.
inline constexpr const char* kBooleanWords[] = {"YES", "NO", "TRUE", "FALSE"};
inline constexpr int64_t kBooleanValues[] = {1, 0, 1, 0};
inline constexpr Type kBoolean = Word(kBooleanWords, kBooleanValues);

enum class Presence : uint8_t { kRequired, kOptional };

struct Attribute {
  const char* name;
  Type type;
  Presence presence = Presence::kRequired;
  int64_t fallback = 0;  // the value of an optional attribute that is left out
  // The code a reader reports for a required attribute left out, where its document has one of
  // its own; 0: the code of any other refusal.
  int32_t missingCode = 0;
};

struct Element;

inline constexpr uint32_t kAnyNumber = UINT32_MAX;

// An element an element holds: at least least and at most most of it; siblings of it must
// differ in the values of the key attributes (an empty key: no such rule).
struct Child {
  const Element* element;
  uint32_t least = 1;
  uint32_t most = 1;
  std::span<const char* const> key = {};
  // The code a reader reports for a key that repeats, where its document has one of its own; 0:
  // the code of any other refusal.
  int32_t repeatCode = 0;
};

struct Element {
  const char* name;
  std::span<const Attribute> attributes = {};
  std::span<const Child> children = {};
  bool holdsText = false;  // text that is not blank may stand inside it
};

// Fails to compile when used in a constant expression: a name the element lacks.
inline const Attribute& NoSuchAttribute() {
  static const Attribute none{"", Type{}};
  return none;
}
// The attribute of the element's form by its name; null when the form has none of the name.
const Attribute* FindAttribute(const Element& element, std::string_view name);

constexpr const Attribute& AttributeOf(const Element& element, std::string_view name) {
  for (const Attribute& attribute : element.attributes) {
    if (name == attribute.name) return attribute;
  }
  return NoSuchAttribute();
}

// ---- values ----

// The value of a whole text of the type; false when the text is not one.
bool ReadValue(const Type& type, std::string_view text, int64_t& value);
// What the type takes, for a refusal: "an integer from 0 to 65535", "TRUE or FALSE".
std::string DescribeType(const Type& type);
// The text a dump writes for a value of the type: a 16.16 number as its exact decimal text, a
// hexadecimal one with its digits (and prefix), a word or a flag list by its names (a value
// without a word as its number), a kCustom one by its writer; a kText one as the number.
std::string ValueText(const Type& type, int64_t value);
// Appends ` name="text"` for a value of the attribute's type.
void AppendValue(std::string& line, const Attribute& attribute, int64_t value);

// ---- refusals ----

enum class Fault : uint8_t {
  kNone,
  kUnknown,  // an element, or text, where the form has none
  kValue,    // an attribute left out, unknown, given twice or outside its type; an element given
             // twice or left out
};

struct Refusal {
  Fault fault = Fault::kNone;
  std::string text;  // "line 12: headTable unitsPerEm=\"x\": an integer from 0 to 65535"
  int32_t code = 0;  // the attribute's missingCode, for one left out
  explicit operator bool() const { return fault != Fault::kNone; }
};

// The text of a refused value at a line of a document.
std::string RefusedValueText(int line, std::string_view element, std::string_view name,
                             std::string_view text, const Type& type);

// ---- the check ----

struct AttributeView {
  std::string_view name;
  std::string_view value;
};

// Checks a document's elements as they come, in document order; the first refusal ends it.
class Check {
 public:
  explicit Check(const Element& root) : root_(root) {}

  // An element begins on line: false when the form has no such element there, when it repeats
  // or when its attributes are not the element's.
  bool Begin(std::string_view name, std::span<const AttributeView> attributes, int line);
  // Text that is not blank, inside the innermost open element.
  bool Text(int line);
  // The innermost element ends: false when it lacks an element it must hold.
  bool End();
  // The document has ended: false when it held no root element.
  bool Finish();

  const Refusal& refusal() const { return refusal_; }
  const Element& root() const { return root_; }
  // The form of the innermost open element (the one just begun); null outside the root.
  const Element* current() const { return open_.empty() ? nullptr : open_.back().element; }

 private:
  struct Open {
    const Element* element;  // null: an element refused already (never the case while checking)
    int line;
    std::vector<uint32_t> counts;      // per child of the form
    std::vector<int> firstLines;       // per child of the form
    std::vector<std::map<std::vector<int64_t>, int>> keys;  // per keyed child: key -> line
  };
  bool Refuse(Fault fault, std::string text, int32_t code = 0);
  bool CheckAttributes(const Element& element, std::span<const AttributeView> attributes, int line);
  bool CheckKey(Open& parent, size_t childIndex, const Element& element,
                std::span<const AttributeView> attributes, int line);

  const Element& root_;
  std::vector<Open> open_;
  bool rootSeen_ = false;
  Refusal refusal_;
};

// The line of an element of a tree that a fuse's parse read (its whole line, past 65535 too).
int LineOf(const xmlNode* node);

// Checks a whole tree against the form; the first refusal, or none.
Refusal CheckTree(const Element& root, const xmlDoc* document);

// The attributes of a tree element, for Check::Begin; the texts live in the tree or in storage.
std::vector<AttributeView> TreeAttributes(const xmlNode* element, std::vector<std::string>& storage);

}  // namespace kolm::xml::form

#endif
