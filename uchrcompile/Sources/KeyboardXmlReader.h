// Reads a keyboard-layout document into a plain tree of elements that know whether they were
// written as an empty-element tag. Attribute values are decoded here rather than by the parser,
// because keyboard layouts refer to characters XML itself does not allow (&#x0008; for the
// backspace key, a lone surrogate): the values hold UTF-8, a surrogate as its own 3-byte form.
#ifndef UCHR_KEYBOARD_XML_READER_H
#define UCHR_KEYBOARD_XML_READER_H

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace uchr {

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in document order
  bool empty = false;  // written as one self-closing tag
  std::vector<std::unique_ptr<XmlNode>> children;  // elements only
};

struct XmlParseFailure {
  int code = 0;
  std::string description;
  int line = 0;
  int column = 0;
  std::string entity;     // set instead when the document refers to an entity
  std::string reference;  // set instead for a reference that names no character, with:
  std::string attribute;  //   the attribute that holds it
};

// The document's top-level elements as the children of the returned node, or nothing with the
// parser's first error in failure. No network access, no external entity and no DTD is loaded,
// and no entity is expanded: a document that refers to one, in its content or in an attribute
// value, is refused. The five predefined escapes (&amp; &lt; &gt; &quot; &apos;) are not
// entities of the document and are decoded.
std::unique_ptr<XmlNode> ReadKeyboardDocument(std::string_view text, XmlParseFailure& failure);

// How an attribute value as written decodes; on failure, the reference that failed.
enum class ValueDecoding { kDecoded, kEntity, kBadReference };
ValueDecoding DecodeAttributeValue(std::string_view written, std::string& value,
                                   std::string& reference);

// Where an '&' was made "&amp;" inside an attribute value: its line and the column just after
// the inserted text, both counted as the parser counts them.
struct EscapeInsertion {
  int line;
  int column;
};

// The text with every '&' inside an attribute value written as "&amp;", so that the parser hands
// the value back exactly as it was written. Markup that holds no attribute values (comments,
// CDATA sections, processing instructions, the document type declaration) is copied as it is.
std::string EscapeAttributeAmpersands(std::string_view text,
                                      std::vector<EscapeInsertion>* insertions = nullptr);

}  // namespace uchr

#endif
