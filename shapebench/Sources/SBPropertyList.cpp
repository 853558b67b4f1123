// XML property lists: written by hand, read through libxml2 with nothing loaded from outside.
#include "SBPropertyList.h"

#include <libxml/xmlerror.h>

#include <charconv>
#include <cmath>
#include <cstring>

#include "XmlDocument.h"
#include "XmlWriter.h"

namespace shapebench {

namespace {
// The factories below start from this and then fill only the member that belongs to the kind, so
// code that takes a value must look at kind before it picks a member.
PlistValue Of(PlistValue::Kind kind) {
  PlistValue v;
  v.kind = kind;
  return v;
}
}  // namespace

PlistValue PlistValue::String(std::string text) {
  PlistValue v = Of(Kind::kString);
  v.text = std::move(text);
  return v;
}
PlistValue PlistValue::Real(double value) {
  PlistValue v = Of(Kind::kReal);
  v.real = value;
  return v;
}
PlistValue PlistValue::Integer(int64_t value) {
  PlistValue v = Of(Kind::kInteger);
  v.integer = value;
  return v;
}
PlistValue PlistValue::Boolean(bool value) {
  PlistValue v = Of(Kind::kBoolean);
  v.boolean = value;
  return v;
}
PlistValue PlistValue::Array(std::vector<PlistValue> items) {
  PlistValue v = Of(Kind::kArray);
  v.items = std::move(items);
  return v;
}
PlistValue PlistValue::Dictionary() { return Of(Kind::kDictionary); }

// A linear search in insertion order. Null stands both for an absent key and for a value that is
// not a dictionary, so lookups can be tried without testing the kind first. The pointer refers to
// this value's own storage and must not outlive it.
const PlistValue* PlistValue::Find(const std::string& key) const {
  if (kind != Kind::kDictionary) return nullptr;
  for (const auto& [k, v] : entries)
    if (k == key) return &v;
  return nullptr;
}

// A key already present keeps its place and takes the new value, so keys stay unique and entries
// are written in the order they were first set. The kind is not changed here: call this on a
// dictionary, since Find and Write consult entries for that kind alone.
PlistValue& PlistValue::Set(const std::string& key, PlistValue value) {
  for (auto& [k, v] : entries)
    if (k == key) return v = std::move(value);
  entries.emplace_back(key, std::move(value));
  return entries.back().second;
}

// Accepts either numeric kind, so a size stored as an integer reads like a real one. Text is not
// converted: the string "12" gives the fallback. Integers beyond 2^53 may be rounded.
double PlistValue::Number(double fallback) const {
  if (kind == Kind::kReal) return real;
  if (kind == Kind::kInteger) return double(integer);
  return fallback;
}

namespace {

// True when text is well-formed UTF-8 of characters an XML 1.0 document may hold.
bool XmlCarries(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    uint32_t c;
    size_t length;
    if (lead < 0x80) c = lead, length = 1;
    else if ((lead & 0xE0) == 0xC0) c = lead & 0x1F, length = 2;
    else if ((lead & 0xF0) == 0xE0) c = lead & 0x0F, length = 3;
    else if ((lead & 0xF8) == 0xF0) c = lead & 0x07, length = 4;
    else return false;
    // A sequence cut off by the end of the text is refused here, before the loop below would read
    // past it.
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 =
      // 0xE9.
      c = (c << 6) | (next & 0x3F);
    }
    // The least code point for each sequence length, indexed by that length, which refuses
    // overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes need.
    static constexpr uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF)
      return false;
    i += length;
  }
  return true;
}

// Appends v as one element on its own indented line, recursing for containers; depth serves the
// indentation only. On failure out keeps what was already appended, which WritePropertyList then
// clears.
bool Write(const PlistValue& v, int depth, std::string& out, std::string& error) {
  using Kind = PlistValue::Kind;
  kolm::xml::AppendIndent(out, depth);
  // Escapes the text but not the name, so names must be plain literals. It does not indent: the
  // caller has done so.
  auto element = [&](const char* name, std::string_view text) {
    out.append("<").append(name).append(">");
    kolm::xml::AppendEscaped(text, out);
    out.append("</").append(name).append(">\n");
  };
  switch (v.kind) {
    case Kind::kString:
      if (!XmlCarries(v.text)) {
        error = "A string holds a character a property list cannot carry.";
        return false;
      }
      element("string", v.text);
      return true;
    case Kind::kReal: {
      // Infinity and NaN would otherwise be written as words such as "inf", so a caller with an
      // unset number must leave it out.
      if (!std::isfinite(v.real)) {
        error = "A number is not finite.";
        return false;
      }
      char digits[32];
      // Without a precision, to_chars gives the shortest text that reads back as the same double,
      // whatever the locale: 12.0 becomes "12", still a real because of its element name. The
      // longest such text fits the buffer.
      auto end = std::to_chars(digits, digits + sizeof digits, v.real).ptr;
      element("real", std::string_view(digits, size_t(end - digits)));
      return true;
    }
    case Kind::kInteger:
      element("integer", std::to_string(v.integer));
      return true;
    case Kind::kBoolean:
      out += v.boolean ? "<true/>\n" : "<false/>\n";
      return true;
    case Kind::kArray:
      if (v.items.empty()) {
        out += "<array/>\n";
        return true;
      }
      out += "<array>\n";
      for (const PlistValue& item : v.items)
        if (!Write(item, depth + 1, out, error)) return false;
      kolm::xml::AppendIndent(out, depth);
      out += "</array>\n";
      return true;
    case Kind::kDictionary:
      out += "<dict>\n";
      for (const auto& [key, value] : v.entries) {
        if (!XmlCarries(key)) {
          error = "A key holds a character a property list cannot carry.";
          return false;
        }
        // The key needs its own indentation, while the value's Write call indents itself.
        kolm::xml::AppendIndent(out, depth + 1);
        element("key", key);
        if (!Write(value, depth + 1, out, error)) return false;
      }
      kolm::xml::AppendIndent(out, depth);
      out += "</dict>\n";
      return true;
  }
  return false;
}

std::string Content(const xmlNode* node) {
  // libxml2 returns a newly allocated copy that the caller must free, hence the copy into a string
  // first.
  xmlChar* text = xmlNodeGetContent(node);
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

// The element children of node, comments and blank text passed over; false when node holds
// other text.
bool Elements(const xmlNode* node, std::vector<const xmlNode*>& out) {
  for (const xmlNode* child = node->children; child; child = child->next) {
    if (kolm::xml::IsIgnorableNode(child)) continue;
    if (child->type != XML_ELEMENT_NODE) return false;
    out.push_back(child);
  }
  return true;
}

// Fills v from node by element name, setting the kind before the content, so after a failure v may
// be partly filled. The root is at depth 0.
bool Read(const xmlNode* node, PlistValue& v, int depth, std::string& error) {
  const std::string name = kolm::xml::NodeName(node);
  auto fail = [&](const std::string& why) {
    error = "its property list is damaged at line " + std::to_string(xmlGetLineNo(node)) + ": " + why;
    return false;
  };
  // Deeper nesting than any document of ours has is refused before it can exhaust the stack.
  if (depth > 64) return fail("it is nested too deeply");
  if (name == "string") {
    v = PlistValue::String(Content(node));
    return true;
  }
  if (name == "real" || name == "integer") {
    const std::string text = Content(node);
    const char* first = text.data();
    const char* last = first + text.size();
    if (name == "integer") {
      v = PlistValue::Integer(0);
      // from_chars takes a minus sign but no plus, so a leading plus is skipped: "+12" gives 12.
      // Requiring end to equal last refuses "12a"; empty text, leading blanks and values beyond 64
      // bits fail too.
      auto [end, ec] = std::from_chars(first + (text.starts_with('+') ? 1 : 0), last, v.integer);
      if (ec != std::errc() || end != last) return fail("not an integer: \"" + text + "\"");
    } else {
      v = PlistValue::Real(0);
      auto [end, ec] = std::from_chars(first + (text.starts_with('+') ? 1 : 0), last, v.real);
      if (ec != std::errc() || end != last) return fail("not a real number: \"" + text + "\"");
    }
    return true;
  }
  if (name == "true" || name == "false") {
    v = PlistValue::Boolean(name == "true");
    return true;
  }
  std::vector<const xmlNode*> children;
  if (!Elements(node, children)) return fail("unexpected text in <" + name + ">");
  if (name == "array") {
    v = PlistValue::Array();
    // Sized beforehand so that each child is read directly into its final slot.
    v.items.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i)
      if (!Read(children[i], v.items[i], depth + 1, error)) return false;
    return true;
  }
  if (name == "dict") {
    v = PlistValue::Dictionary();
    // Children come in pairs, key then value. With three children, the step at i = 2 finds a key
    // with nothing after it and fails.
    for (size_t i = 0; i < children.size(); i += 2) {
      if (kolm::xml::NodeName(children[i]) != std::string("key") || i + 1 == children.size())
        return fail("a dictionary entry without its key or value");
      PlistValue value;
      if (!Read(children[i + 1], value, depth + 1, error)) return false;
      // Through Set, a repeated key keeps its first position and its last value.
      v.Set(Content(children[i]), std::move(value));
    }
    return true;
  }
  return fail("unknown element <" + name + ">");
}

}  // namespace

bool WritePropertyList(const PlistValue& root, std::string& out, std::string& error) {
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  if (!Write(root, 0, out, error)) {
    out.clear();
    return false;
  }
  out += "</plist>\n";
  return true;
}

bool ReadPropertyList(const std::string& data, PlistValue& root, std::string& error) {
  // libxml2 keeps its last error between calls; without this reset, an earlier document's fault
  // could be reported for this one.
  xmlResetLastError();
  kolm::xml::XMLTree tree =
      kolm::xml::ParseTree(std::vector<char>(data.begin(), data.end()), "document", false);
  const xmlNode* top = tree ? xmlDocGetRootElement(tree.get()) : nullptr;
  if (!top) {
    const xmlError* last = xmlGetLastError();
    // libxml2 ends its messages with a newline, which is trimmed because the text goes inside
    // parentheses in a clause.
    std::string why = last && last->message ? last->message : "";
    while (!why.empty() && why.back() == '\n') why.pop_back();
    error = "it is not XML";
    if (last && last->line > 0) error += " (line " + std::to_string(last->line) + (why.empty() ? ")" : ": " + why + ")");
    else if (!why.empty()) error += " (" + why + ")";
    return false;
  }
  std::vector<const xmlNode*> children;
  if (kolm::xml::NodeName(top) != std::string("plist")) {
    error = "it is XML but not a property list (its root element is <" + std::string(kolm::xml::NodeName(top)) + ">)";
    return false;
  }
  if (!Elements(top, children) || children.size() != 1) {
    error = "its property list does not hold exactly one value";
    return false;
  }
  // Reads straight into root, so a caller that must keep its old value on failure should pass a
  // fresh one.
  return Read(children[0], root, 0, error);
}

}  // namespace shapebench
