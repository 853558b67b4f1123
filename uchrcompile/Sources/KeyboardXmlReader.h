// Reads a keyboard-layout document into a plain tree of elements whose attribute values are the
// text as written (character references not decoded) and which know whether they were written
// as an empty-element tag: the compiler decides both itself.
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
  std::string entity;  // set instead when the document refers to an entity in its content
};

// The document's top-level elements as the children of the returned node, or nothing with the
// parser's first error in failure. No network access, no external entity and no DTD is loaded,
// and no entity is expanded: a document that refers to one in its content is refused.
std::unique_ptr<XmlNode> ReadKeyboardDocument(std::string_view text, XmlParseFailure& failure);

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
