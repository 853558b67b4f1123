// The callback form of the XML parser: libxml2's SAX2 events turned into nodes that are created,
// added to their parent and ended, with a handler that can skip a node and all it holds.
#ifndef KOLM_TOOLS_SAX_PARSER_H
#define KOLM_TOOLS_SAX_PARSER_H

#include <libxml/tree.h>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentForm.h"
#include "XmlDocument.h"

namespace kolm::xml {

enum class SaxNodeKind : int {
  kDocument = 1,
  kElement,
  kText,
  kCDATASection,
  kComment,
  kProcessingInstruction,
  kEntityReference,
  kDocumentType,
  kElementTypeDeclaration,
  kAttributeListDeclaration,
  kNotation,
  kWhitespace,
};

struct SaxAttribute {
  std::string name;
  std::string value;
};

// One node as the parser reports it. Names and texts are UTF-8; attribute values hold the
// characters the document gives, the five predefined entities and character references decoded.
struct SaxNode {
  SaxNodeKind kind = SaxNodeKind::kElement;
  std::string name;  // element, target, entity, notation or document type name
  std::string text;  // text, comment, CDATA, instruction data, the document's URL
  std::vector<SaxAttribute> attributes;
  int line = 0;  // of an element's start tag, of a text's end

  // The value of the named attribute (names compare exactly); null when the element lacks it.
  const std::string* FindAttribute(std::string_view attributeName) const;
};

// A libxml2 element with the node's name and attributes, for the tree-form attribute getters.
struct XMLNodeFree {
  void operator()(xmlNode* node) const { xmlFreeNode(node); }
};
using XMLElementCopy = std::unique_ptr<xmlNode, XMLNodeFree>;
XMLElementCopy MakeElementCopy(const SaxNode& node);

// What a node stands for while it is open: its description text. None skips the node.
using StructureHandle = std::unique_ptr<std::string>;

struct SaxError {
  int code = 0;
  std::string description;  // without its line end
  int line = 0;
  int column = 0;
};

class SaxParser;

// Receives the nodes in document order: CreateStructure for each node, AddChild once a node and
// its parent both exist, EndStructure when the node's content is done (the handle is freed right
// after). Nodes inside a skipped node are never reported. The handler may throw: the parse
// stops and the first exception comes out of SaxParser::Parse.
class SaxHandler {
 public:
  virtual ~SaxHandler() = default;
  virtual StructureHandle CreateStructure(SaxParser& parser, const SaxNode& node) = 0;
  virtual void AddChild(SaxParser& parser, const std::string& parent, const std::string& child) = 0;
  virtual void EndStructure(SaxParser& parser, const std::string& structure) = 0;
  // An external entity was asked for; nothing outside the document is ever loaded.
  virtual void ResolveExternalEntity(SaxParser& parser, const std::string& systemID) = 0;
  // A parse error; the parse stops after it.
  virtual void HandleError(SaxParser& parser, const SaxError& error) = 0;
};

// How a document is read.
enum class SaxReading {
  // As the callback parser reads it: entities reported as nodes, not replaced; no attributes
  // added from the DTD; element and attribute names with their prefixes; any error stops the
  // parse through HandleError.
  kCallbacks,
  // As ParseTree reads it into a tree, so that the nodes are the ones a walk of that tree would
  // meet: TreeParseOptions (entities replaced, attributes defaulted from the DTD), an element's
  // name without a prefix that is bound to a namespace (the tree keeps such a prefix apart).
  // Only a document that is not well formed fails; HandleError is not called, and libxml2
  // writes its own messages on standard error when verbose, as the tree's parse does.
  kAsTree,
};

class SaxParser {
 public:
  SaxParser(std::string url, SaxHandler& handler, SaxReading reading = SaxReading::kCallbacks,
            bool verbose = false)
      : url_(std::move(url)), handler_(handler), reading_(reading), verbose_(verbose) {}
  SaxParser(const SaxParser&) = delete;
  SaxParser& operator=(const SaxParser&) = delete;

  // Parses the whole document as the reading says; no validation, nothing loaded from outside,
  // whitespace-only text not reported. False when the document is malformed or the parse was
  // aborted.
  bool Parse(const std::vector<char>& data);
  // The same over an open file, read in blocks as the parse goes: the document is never held
  // whole in memory. A read failure fails the parse.
  bool Parse(const DocumentFile& file);
  // The same over a stream; a stream that fails or runs past its bound fails the parse.
  bool Parse(BoundedStream& stream);
  // Stops the parse from inside a callback; the parse then fails.
  void Abort();
  // The check refused the document (see SetCheck).
  void Refused();
  const std::string& url() const { return url_; }
  // Checks every element against a document form before the handler sees it (an element's end
  // before the handler's EndStructure): after the first refusal the handler hears nothing more
  // and the parse fails; the refusal stays in the check. The rest of the document is still read,
  // so that one not well formed fails for that (failure() then tells it), whatever its form.
  // The check must outlive the parse.
  void SetCheck(form::Check* check) { check_ = check; }
  // Refuses every reference to an entity other than the five predefined ones (a character
  // reference is none): the parse fails and failure() names the entity and its line.
  void RefuseEntityReferences() { refusesEntities_ = true; }
  const form::Check* check() const { return check_; }
  // What stopped the last parse: libxml2's first error (read as callbacks) or a refused entity
  // reference; empty when it was neither.
  const ParseFailure& failure() const { return failure_; }

 private:
  struct OpenNode {
    StructureHandle handle;  // never null: a skipped node is counted in skipDepth_ instead
    SaxNodeKind kind;
  };
  // Runs the check on a node as it begins or ends; false when the check refused it (the parse
  // is stopped).
  bool CheckBegin(const SaxNode& node, bool isLeaf);
  bool CheckEnd();
  // The line the parse has reached; 0 outside a parse.
  int CurrentLine() const;
  struct Events;
  friend struct Events;

  // Runs the parse over a context made for the document; frees the context.
  bool Run(void* context);
  void Begin(SaxNode node, bool isLeaf);
  void Finish();
  void FlushText();
  // Runs one step of a callback; a throw is kept (the first one only) and stops the parse, since
  // no exception may pass through the parser's own frames.
  template <class Step>
  void Guarded(Step&& step);

  std::string url_;
  SaxHandler& handler_;
  SaxReading reading_;
  bool verbose_;
  void* context_ = nullptr;  // the libxml2 parser context during Parse
  std::vector<OpenNode> open_;
  int skipDepth_ = 0;
  std::string pendingText_;
  bool aborted_ = false;
  bool refused_ = false;  // the check refused the document
  bool failed_ = false;
  std::exception_ptr pending_;
  form::Check* check_ = nullptr;
  bool refusesEntities_ = false;
  std::vector<bool> checkOpen_;  // per open node, skipped ones too: whether it is an element
  ParseFailure failure_;
};

// Reads the whole file; false when it cannot be read.
bool ReadDocumentFile(const std::string& path, std::vector<char>& data);

// file:// and the path, for the document node.
std::string FileURL(const std::string& path);

}  // namespace kolm::xml

#endif
