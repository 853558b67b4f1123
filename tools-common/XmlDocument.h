// XML documents read as libxml2 trees: the tree's owner, the refusal of everything from outside
// the document, and the small node helpers every fuse walks with.
#ifndef KOLM_TOOLS_XML_DOCUMENT_H
#define KOLM_TOOLS_XML_DOCUMENT_H

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <vector>

namespace kolm::xml {

struct XMLDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XMLTree = std::unique_ptr<xmlDoc, XMLDocFree>;

// While it lives, libxml2 loads no external entity (no external DTD, nothing from the network);
// with report set each refusal is traced on standard error. The process-wide loader is restored
// however the parse ends.
class ExternalEntityRefusal {
 public:
  explicit ExternalEntityRefusal(bool report = false);
  ~ExternalEntityRefusal();
  ExternalEntityRefusal(const ExternalEntityRefusal&) = delete;
  ExternalEntityRefusal& operator=(const ExternalEntityRefusal&) = delete;

 private:
  xmlExternalEntityLoader saved_;
  bool savedReport_;
};

// A document file open for reading, closed with the object; the parsers read it in blocks as
// they go, so that a document is read once and never held whole beside what is built from it.
class DocumentFile {
 public:
  explicit DocumentFile(const std::string& path);
  ~DocumentFile();
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;
  // False when the file cannot be opened or holds nothing.
  bool readable() const { return descriptor_ >= 0 && !empty_; }
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
  bool empty_ = true;
};

// Parses a whole document into a tree: the predefined and internal entities replaced, DTD
// default attributes added, blank text dropped, nothing loaded from outside. libxml2's own
// messages appear only when verbose. Null when the document is malformed.
XMLTree ParseTree(const std::vector<char>& data, const std::string& url, bool verbose);
XMLTree ParseTree(const DocumentFile& file, const std::string& url, bool verbose);

// True for the nodes a document walk passes over: comments, the document type declaration and
// whitespace-only text.
bool IsIgnorableNode(const xmlNode* node);
// The node's name as text ("" when it has none).
const char* NodeName(const xmlNode* node);
// Compares an element's name without regard to case.
bool NodeNameIs(const xmlNode* node, const char* name);
// The attribute's value; false when the element lacks it.
bool AttributeText(const xmlNode* element, const char* name, std::string& value);

}  // namespace kolm::xml

#endif
