// XML documents read as libxml2 trees: the tree's owner, the refusal of everything from outside
// the document, and the small node helpers every fuse walks with.
#ifndef KOLM_TOOLS_XML_DOCUMENT_H
#define KOLM_TOOLS_XML_DOCUMENT_H

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdint>
#include <cstdio>
#include <functional>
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
  // The next length bytes of the file into buffer (fewer only at its end): the count, 0 at the
  // end, -1 when reading fails. The file is read in large blocks: libxml2 asks for 4,000 bytes
  // at a time, and a system call for each was a fifth of the processor time of a large parse.
  int Read(char* buffer, int length) const;
  // Read as libxml2's read callback, the context being the file.
  static int ReadCallback(void* file, char* buffer, int length);

 private:
  int descriptor_ = -1;
  bool empty_ = true;
  // The block read last, and how much of it has been handed on.
  mutable std::vector<char> block_;
  mutable size_t filled_ = 0, taken_ = 0;
};

// A document that arrives on a stream (standard input, a pipe, a device), read in blocks as the
// parse goes and never held whole, up to a bound: a stream may never end.
class BoundedStream {
 public:
  BoundedStream(FILE* stream, uint64_t limit) : stream_(stream), limit_(limit) {}
  BoundedStream(const BoundedStream&) = delete;
  BoundedStream& operator=(const BoundedStream&) = delete;
  // Up to length bytes into buffer: the count, 0 at the end, -1 when the stream fails or runs
  // past the bound.
  int Read(char* buffer, int length);
  // Reads on to the end of the stream or the bound, for a caller that must know whether the
  // stream was too long even though its reading stopped early.
  void Drain();
  bool exceeded() const { return exceeded_; }
  bool failed() const { return failed_; }
  uint64_t bytesRead() const { return read_; }

 private:
  FILE* stream_;
  uint64_t limit_;
  uint64_t read_ = 0;
  bool exceeded_ = false, failed_ = false;
};

// The libxml2 options of a tree's parse: the predefined and internal entities replaced, DTD
// default attributes added, blank text dropped, nothing loaded from outside; libxml2's own
// messages only when verbose.
int TreeParseOptions(bool verbose);

// Parses a whole document into a tree, with TreeParseOptions. Null when the document is
// malformed.
XMLTree ParseTree(const std::vector<char>& data, const std::string& url, bool verbose);
XMLTree ParseTree(const DocumentFile& file, const std::string& url, bool verbose);
// The tree of the file through a parser context the caller has set up, with the options.
XMLTree ReadTree(xmlParserCtxtPtr context, const DocumentFile& file, const std::string& url,
                 int options);
// The same parse (the same tree, the same failures), handing each child element of the root to
// `whole` as soon as its end tag has been read, while the rest is still to come: a walk can take
// each part as it comes and free what it no longer needs (the element stays in the tree).
XMLTree ParseTreeInPieces(const std::vector<char>& data, const std::string& url, bool verbose,
                          const std::function<void(xmlNode* element)>& whole);

// Why a parse failed: libxml2's first error, or an entity reference refused, with its line (0
// when there is none).
struct ParseFailure {
  int line = 0;
  std::string message;
  bool seen() const { return !message.empty(); }
  // "line 3: Attribute unitsPerEm redefined", or the message alone.
  std::string Text() const;
};

// While it lives, a context readied by ReadyDocumentContext refuses every reference to an
// entity other than the five predefined ones (a character reference is no entity reference):
// the parse stops and failure names the entity and its line. No parse nests in another.
class EntityReferenceRefusal {
 public:
  explicit EntityReferenceRefusal(ParseFailure& failure);
  ~EntityReferenceRefusal();
  EntityReferenceRefusal(const EntityReferenceRefusal&) = delete;
  EntityReferenceRefusal& operator=(const EntityReferenceRefusal&) = delete;
  // True when a reference was refused.
  bool refused() const { return refused_; }

 private:
  friend struct EntityHooks;
  ParseFailure& failure_;
  EntityReferenceRefusal* outer_;
  bool refused_ = false;
};

// Readies a parser context for a document of the suite's own forms: its entity references go to
// the live EntityReferenceRefusal, and with keepLines each element of the tree keeps its whole
// line (form::LineOf reads it), past the 65535 that libxml2 itself keeps.
void ReadyDocumentContext(xmlParserCtxtPtr context, bool keepLines);
// For a reader with its own element start: keeps the line of the element just begun.
void KeepElementLine(xmlParserCtxtPtr context);
// The line of the '<' of the start tag the parser has just read.
int StartTagLine(xmlParserCtxtPtr context);
// The two hooks ReadyDocumentContext installs, for a reader with a SAX handler of its own (a
// general entity's declaration is kept only where the parse builds a document).
xmlEntityPtr RefusingGetEntity(void* context, const xmlChar* name);
void RefusingEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicID,
                        const xmlChar* systemID, xmlChar* content);

// Parses a document of the suite's own forms into a tree (TreeParseOptions, no comments when
// dropComments): entity references refused, each element's line kept. Null, with failure set,
// when the document is malformed or refers to an entity.
XMLTree ParseDocumentTree(const DocumentFile& file, const std::string& url, bool verbose,
                          bool dropComments, ParseFailure& failure);

// True for the nodes a document walk passes over: comments, the document type declaration and
// whitespace-only text.
bool IsIgnorableNode(const xmlNode* node);
// The node's name as text ("" when it has none).
const char* NodeName(const xmlNode* node);
// Compares an element's name without regard to case.
bool NodeNameIs(const xmlNode* node, const char* name);
// The attribute's value; false when the element lacks it.
bool AttributeText(const xmlNode* element, const char* name, std::string& value);

// The first error libxml2 meets while the object lives (a parse's, a validation's), kept in
// place of libxml2's own printing: its message without the line end, and its line (0 when it has
// none). Warnings are passed over.
class FirstXmlError {
 public:
  FirstXmlError();
  ~FirstXmlError();
  FirstXmlError(const FirstXmlError&) = delete;
  FirstXmlError& operator=(const FirstXmlError&) = delete;
  bool seen() const { return seen_; }
  const std::string& message() const { return message_; }
  int line() const { return line_; }

 private:
  static void Keep(void* context, xmlErrorPtr error);
  bool seen_ = false;
  std::string message_;
  int line_ = 0;
};

}  // namespace kolm::xml

#endif
