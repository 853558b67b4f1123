// The check of a document against its form, and the reading and writing of typed values.
#include "DocumentForm.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

#include "KolmHex.h"
#include "ToolUtilities.h"

namespace kolm::xml::form {
namespace {

// Checks an XML document against a description of its form, and turns attribute values into
// integers and back by the same Type. A Check is fed in document order, with Begin, Text and End
// for the elements and Finish at the close; CheckTree does this for a libxml2 tree. Between calls
// it keeps a stack of open elements, each with the counts, first lines and keys of its children.
// The first refusal is kept, and from then on these calls return false. Element names match in any
// case, attribute names exactly.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string LinePrefix(int line) { return "line " + std::to_string(line) + ": "; }

std::string Quoted(std::string_view text) {
  return "\"" + values::ShortenedText(text, 64, 64) + "\"";
}

// Null means the attribute was left out, which is not the same as given with an empty value.
const AttributeView* FindGiven(std::span<const AttributeView> attributes, std::string_view name) {
  for (const AttributeView& attribute : attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

}  // namespace

const Attribute* FindAttribute(const Element& element, std::string_view name) {
  for (const Attribute& attribute : element.attributes) {
    if (name == attribute.name) return &attribute;
  }
  return nullptr;
}

// ---- values ----

bool ReadValue(const Type& type, std::string_view text, int64_t& value) {
  switch (type.kind) {
    case ValueKind::kNumber:
      return values::ReadNumber(text, type.number, value);
    case ValueKind::kWordOrNumber:
      // The number is tried first; a text that is not one falls through to the words.
      if (values::ReadNumber(text, type.number, value)) return true;
      [[fallthrough]];
    case ValueKind::kWord: {
      const std::optional<size_t> word = values::ReadWord(text, type.words);
      if (!word) return false;
      // wordValues runs parallel to words: for kYesNo, "YES" is at place 0 and gives 1. Without
      // wordValues the place itself would be the value, here 0.
      value = type.wordValues.empty() ? static_cast<int64_t>(*word) : type.wordValues[*word];
      return true;
    }
    case ValueKind::kFlags: {
      uint32_t word = 0;
      std::string unknown;
      if (!values::ReadFlagList(text, type.bits, type.zeroWord, word, unknown)) return false;
      value = word;
      return true;
    }
    case ValueKind::kTag: {
      uint32_t tag = 0;
      if (!values::ReadTag(text, tag)) return false;
      value = tag;
      return true;
    }
    case ValueKind::kText:
      // A text of this kind is accepted whatever it holds and always reads as 0, so its content
      // plays no part in a sibling key.
      value = 0;
      return true;
    case ValueKind::kCustom:
      // A custom type without a reader refuses every text.
      return type.read != nullptr && type.read(text, value);
  }
  return false;
}

std::string DescribeType(const Type& type) {
  switch (type.kind) {
    case ValueKind::kNumber:
      return values::DescribeNumber(type.number);
    case ValueKind::kWord:
      return values::DescribeWords(type.words);
    case ValueKind::kWordOrNumber:
      return values::DescribeWords(type.words) + ", or " + values::DescribeNumber(type.number);
    case ValueKind::kFlags:
      return values::DescribeFlagList(type.bits, type.zeroWord);
    case ValueKind::kTag:
      return values::DescribeTag();
    case ValueKind::kText:
      return "a text";
    case ValueKind::kCustom:
      return type.describe != nullptr ? type.describe() : std::string();
  }
  return {};
}

std::string ValueText(const Type& type, int64_t value) {
  switch (type.kind) {
    case ValueKind::kWord:
    case ValueKind::kWordOrNumber:
      for (size_t i = 0; i < type.words.size(); ++i) {
        const int64_t wordValue = type.wordValues.empty() ? static_cast<int64_t>(i) : type.wordValues[i];
        // The first word with the value wins: kBoolean reads both YES and TRUE as 1 but writes 1
        // as YES. A value that no word has leaves the loop and is written as a decimal number
        // below.
        if (wordValue == value) return type.words[i];
      }
      break;
    case ValueKind::kFlags: {
      // An empty zeroWord means the type has no word for zero; the loop below then gives an empty
      // text.
      if (value == 0 && *type.zeroWord != '\0') return type.zeroWord;
      std::string text;
      for (const layout::BitName& entry : type.bits) {
        // Names come out in the order of type.bits, whatever order a document gave them in.
        if ((static_cast<uint64_t>(value) & entry.bit) == 0) continue;
        if (!text.empty()) text += " | ";
        text += entry.name;
      }
      return text;
    }
    case ValueKind::kTag:
      return values::TagText(static_cast<uint32_t>(value));
    case ValueKind::kNumber:
      if (type.number.form == values::NumberForm::kHex) {
        // hexDigits is 0 unless the type sets it, hence the floor of one digit. With hexDigits = 4
        // and the prefix, 16 is written as 0x0010.
        return (type.hexPrefix ? "0x" : "") +
               kolm::hex::Number(static_cast<uint64_t>(value), std::max<int>(type.hexDigits, 1));
      }
      // Only 16.16 numbers are written as fractions: 98304, which is 1.5 times 65536, stands for
      // 1.5. Other fixed formats go out as their raw integer below.
      if (type.number.form == values::NumberForm::kFixed && type.number.fractionBits == 16) {
        char text[32];
        return FixedToDecimalString(static_cast<KolmFixed>(value), text);
      }
      break;
    case ValueKind::kCustom:
      if (type.write != nullptr) return type.write(value);
      break;
    default:
      break;
  }
  // The longest 64-bit value, with its sign, takes 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void AppendValue(std::string& line, const Attribute& attribute, int64_t value) {
  line += ' ';
  line += attribute.name;
  line += "=\"";
  line += ValueText(attribute.type, value);
  line += '"';
}

std::string RefusedValueText(int line, std::string_view element, std::string_view name,
                             std::string_view text, const Type& type) {
  // A report's extra text holds 255 bytes: what is allowed, last, is cut short to fit.
  constexpr size_t kMostBytes = 255;
  const std::string refused = LinePrefix(line) + values::RefusedValue(element, name, text, "");
  const std::string allowed = DescribeType(type);
  // The 2 is for the ": " between the parts: a refusal of 200 bytes leaves 53 for the description.
  // The comparison comes first because the sizes are unsigned and the subtraction would wrap.
  const size_t room = kMostBytes > refused.size() + 2 ? kMostBytes - refused.size() - 2 : 0;
  // With no room for the shortening mark and at least one character before it, the description is
  // dropped whole.
  if (room < values::kShortenedMark.size() + 1) return refused;
  return refused + ": " +
         values::ShortenedText(allowed, room, room - values::kShortenedMark.size());
}

// ---- the check ----

bool Check::Refuse(Fault fault, std::string text, int32_t code) {
  // Keeps the first refusal, the one nearest the cause, and returns false so that callers can
  // refuse and leave in one statement. The fault passed must not be kNone, or the refusal would
  // count as none.
  if (!refusal_) refusal_ = Refusal{fault, std::move(text), code};
  return false;
}

bool Check::CheckAttributes(const Element& element, std::span<const AttributeView> attributes,
                            int line) {
  // A required attribute left out (or misspelt) first, then each given in its order.
  for (const Attribute& attribute : element.attributes) {
    if (attribute.presence == Presence::kRequired && FindGiven(attributes, attribute.name) == nullptr) {
      return Refuse(Fault::kValue,
                    LinePrefix(line) + element.name + " lacks " + attribute.name + " (" +
                        DescribeType(attribute.type) + ")",
                    attribute.missingCode);
    }
  }
  for (const AttributeView& given : attributes) {
    // XML's own attributes (xml:space, xml:lang) belong to no document's form.
    if (given.name.starts_with("xml:")) continue;
    const Attribute* known = nullptr;
    for (const Attribute& attribute : element.attributes) {
      if (given.name == attribute.name) known = &attribute;
    }
    if (known == nullptr) {
      return Refuse(Fault::kValue, LinePrefix(line) + element.name + " has no attribute " +
                                       std::string(given.name));
    }
    int64_t value = 0;
    // Only whether the text reads matters here; the value is dropped, and CheckKey reads those it
    // needs again.
    if (!ReadValue(known->type, given.value, value)) {
      return Refuse(Fault::kValue,
                    RefusedValueText(line, element.name, given.name, given.value, known->type));
    }
  }
  return true;
}

// Reduces the key attributes to their values and looks them up among the earlier siblings of the
// same kind. Values are compared, not spellings: under kBoolean, YES and TRUE are the same key.
bool Check::CheckKey(Open& parent, size_t childIndex, const Element& element,
                     std::span<const AttributeView> attributes, int line) {
  const Child& child = parent.element->children[childIndex];
  if (child.key.empty()) return true;
  std::vector<int64_t> key;
  std::string shown;
  for (const char* name : child.key) {
    const Attribute& attribute = AttributeOf(element, name);
    const AttributeView* given = FindGiven(attributes, name);
    // An attribute left out counts with its fallback, so with a fallback of 0 an element without
    // it repeats one that gives 0.
    int64_t value = attribute.fallback;
    if (given != nullptr) {
      ReadValue(attribute.type, given->value, value);  // read whole by CheckAttributes already
      if (!shown.empty()) shown += ' ';
      shown += std::string(name) + "=" + Quoted(given->value);
    }
    key.push_back(value);
  }
  // emplace leaves an existing entry as it is, so found->second is the line of the earlier
  // sibling. The key may have been moved from by now and must not be used again.
  auto [found, added] = parent.keys[childIndex].emplace(std::move(key), line);
  if (added) return true;
  return Refuse(Fault::kValue,
                LinePrefix(line) + element.name + " " + shown + " repeats the one on line " +
                    std::to_string(found->second),
                child.repeatCode);
}

bool Check::Begin(std::string_view name, std::span<const AttributeView> attributes, int line) {
  if (refusal_) return false;
  const Element* element = nullptr;
  if (open_.empty()) {
    // A second element at the top level is refused even when it bears the root's name.
    if (rootSeen_ || !SameName(name, root_.name)) {
      return Refuse(Fault::kUnknown, LinePrefix(line) + std::string(name) + " where the document's " +
                                         root_.name + " belongs");
    }
    rootSeen_ = true;
    element = &root_;
  } else {
    // This reference points into open_ and must not be used after the push_back below, which may
    // move the stack's elements.
    Open& parent = open_.back();
    size_t index = 0;
    for (; index < parent.element->children.size(); ++index) {
      if (SameName(name, parent.element->children[index].element->name)) break;
    }
    if (index == parent.element->children.size()) {
      return Refuse(Fault::kUnknown, LinePrefix(line) + std::string(name) + " is no element of " +
                                         parent.element->name);
    }
    const Child& child = parent.element->children[index];
    element = child.element;
    // Counted before the comparison, so the first one too many is refused. With kAnyNumber the
    // limit is the largest value of the counter, which can never exceed it.
    if (++parent.counts[index] > child.most) {
      if (child.most == 1) {
        return Refuse(Fault::kValue, LinePrefix(line) + "a second " + element->name + " in " +
                                         parent.element->name + "; the first is on line " +
                                         std::to_string(parent.firstLines[index]));
      }
      return Refuse(Fault::kValue, LinePrefix(line) + "more than " + std::to_string(child.most) +
                                       " " + element->name + " in " + parent.element->name);
    }
    // Kept for the message about a second element where just one may stand.
    if (parent.counts[index] == 1) parent.firstLines[index] = line;
    // The attributes go first: CheckKey ignores whether a value could be read and counts on this
    // check having refused those that cannot.
    if (!CheckAttributes(*element, attributes, line)) return false;
    if (!CheckKey(parent, index, *element, attributes, line)) return false;
  }
  // The stack is still empty only for the root, which has no parent and so neither a count nor a
  // key to check.
  if (open_.empty() && !CheckAttributes(*element, attributes, line)) return false;
  const size_t children = element->children.size();
  // The vectors get one place per child of the form, so an index into children serves for them as
  // well.
  open_.push_back(Open{element, line, std::vector<uint32_t>(children, 0), std::vector<int>(children, 0),
                       std::vector<std::map<std::vector<int64_t>, int>>(children)});
  return true;
}

bool Check::Text(int line) {
  if (refusal_) return false;
  // Text outside the root passes here; inside an element it needs holdsText.
  if (open_.empty() || open_.back().element->holdsText) return true;
  return Refuse(Fault::kUnknown, LinePrefix(line) + "text in " + open_.back().element->name);
}

bool Check::End() {
  if (refusal_) return false;
  if (open_.empty()) return true;
  const Open& closing = open_.back();
  for (size_t i = 0; i < closing.element->children.size(); ++i) {
    const Child& child = closing.element->children[i];
    // Too few children can be known only when the element closes; too many were refused in Begin.
    // The message gives the line where the element began.
    if (closing.counts[i] < child.least) {
      return Refuse(Fault::kValue, LinePrefix(closing.line) + closing.element->name + " lacks " +
                                       (child.least > 1 ? "some of its " : "its ") +
                                       child.element->name);
    }
  }
  open_.pop_back();
  return true;
}

bool Check::Finish() {
  if (refusal_) return false;
  // Only a missing root is left to find here, as missing children are found by End.
  if (!rootSeen_) return Refuse(Fault::kUnknown, std::string("the document has no ") + root_.name);
  return true;
}

// ---- trees ----

int LineOf(const xmlNode* node) {
  if (node == nullptr) return 0;
  // The psvi pointer of an element carries its line number as a plain integer: it must never be
  // followed or freed. Where it is null, the line comes from libxml2 below.
  if (node->type == XML_ELEMENT_NODE && node->psvi != nullptr) {
    return static_cast<int>(reinterpret_cast<intptr_t>(node->psvi));
  }
  // libxml2 reads a CDATA section's line from its neighbours; the tree's reader kept its own.
  if (node->type == XML_CDATA_SECTION_NODE && node->line != 0) return node->line;
  return static_cast<int>(xmlGetLineNo(node));
}

std::vector<AttributeView> TreeAttributes(const xmlNode* element, std::vector<std::string>& storage) {
  // Reusing a storage ends the views an earlier call gave out. Views of values read in place last
  // as long as the tree keeps them unchanged.
  storage.clear();
  size_t count = 0;
  for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    ++count;
  }
  // An attribute adds at most two strings, its assembled value and its prefixed name, so three
  // attributes need room for six. Growth would move the strings, and a short one keeps its
  // characters inside itself, leaving its view dangling.
  storage.reserve(2 * count);  // the views point into it: it must never move
  std::vector<AttributeView> views;
  for (const xmlAttr* attribute = element->properties; attribute != nullptr; attribute = attribute->next) {
    // A value of one text node is read where it lies (a glyph's data may be long); any other is
    // assembled.
    std::string_view value;
    const xmlNode* only = attribute->children;
    if (only != nullptr && only->next == nullptr && only->type == XML_TEXT_NODE && only->content != nullptr) {
      value = reinterpret_cast<const char*>(only->content);
    } else {
      // Also the way for an empty value, which has no child nodes: the call then gives null,
      // stored as an empty string.
      xmlChar* text = xmlNodeListGetString(element->doc, attribute->children, 1);
      value = storage.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "");
      xmlFree(text);
    }
    // The tree names an attribute without its prefix; XML's own (xml:space) keep theirs.
    std::string_view name = reinterpret_cast<const char*>(attribute->name);
    // Without the prefix xml:lang would arrive as lang, and CheckAttributes, which skips names
    // beginning with "xml:", would hold it against the form.
    if (attribute->ns != nullptr && attribute->ns->prefix != nullptr &&
        xmlStrEqual(attribute->ns->prefix, BAD_CAST "xml")) {
      name = storage.emplace_back("xml:" + std::string(name));
    }
    views.push_back({name, value});
  }
  return views;
}

namespace {

bool CheckNode(Check& check, const xmlNode* element) {
  // Must outlive the call to Begin, which reads the views; Check itself keeps copies and numbers,
  // no views.
  std::vector<std::string> storage;
  std::vector<AttributeView> attributes = TreeAttributes(element, storage);
  if (!check.Begin(reinterpret_cast<const char*>(element->name), attributes, LineOf(element))) {
    return false;
  }
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    // Children go in document order, each nested one down to its End before the next begins.
    // Comments, processing instructions and blank text are passed over.
    if (child->type == XML_ELEMENT_NODE) {
      if (!CheckNode(check, child)) return false;
    } else if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) &&
               xmlIsBlankNode(const_cast<xmlNode*>(child)) == 0) {
      if (!check.Text(LineOf(child))) return false;
    }
  }
  return check.End();
}

}  // namespace

Refusal CheckTree(const Element& root, const xmlDoc* document) {
  Check check(root);
  const xmlNode* top = document != nullptr ? document->children : nullptr;
  // Walks every top-level node, not just the first element. A null document has none, and Finish
  // then refuses it for lack of a root.
  for (const xmlNode* node = top; node != nullptr; node = node->next) {
    if (node->type == XML_ELEMENT_NODE && !CheckNode(check, node)) return check.refusal();
  }
  // The result can be ignored: refusal() holds what Finish found, and is empty when the document
  // fits.
  check.Finish();
  return check.refusal();
}

}  // namespace kolm::xml::form
