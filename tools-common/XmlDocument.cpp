// XML documents read as libxml2 trees, and the refusal of external entities.
#include "XmlDocument.h"

#include <libxml/parserInternals.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <libxml/SAX2.h>
#include <libxml/entities.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace kolm::xml {

namespace {

// One value for the whole process, because libxml2's entity loader receives no argument of the
// caller's. ExternalEntityRefusal sets it and puts the former value back.
bool gReportRefusals = false;

// A null input is libxml2's sign that the entity could not be loaded, so neither a file nor a
// network address is opened for it.
xmlParserInputPtr RefuseExternalEntity(const char* url, const char* id, xmlParserCtxtPtr) {
  if (gReportRefusals) {
    std::fprintf(stderr, "Refused to load the external entity %s\n", url ? url : (id ? id : "?"));
  }
  return nullptr;
}

}  // namespace

// The former loader and report flag are saved before being replaced. Nested refusals must
// therefore end in the reverse order of their making, as scoped objects do.
ExternalEntityRefusal::ExternalEntityRefusal(bool report)
    : saved_(xmlGetExternalEntityLoader()), savedReport_(gReportRefusals) {
  gReportRefusals = report;
  xmlSetExternalEntityLoader(RefuseExternalEntity);
}

ExternalEntityRefusal::~ExternalEntityRefusal() {
  xmlSetExternalEntityLoader(saved_);
  gReportRefusals = savedReport_;
}

// A failed open is not reported here: descriptor_ stays negative, empty_ becomes true and Read
// answers -1.
DocumentFile::DocumentFile(const std::string& path)
    : descriptor_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  struct stat info {};
  // A stream's length is unknown (0): it counts as holding something until it is read.
  empty_ = descriptor_ < 0 || ::fstat(descriptor_, &info) != 0 ||
           (S_ISREG(info.st_mode) && info.st_size == 0);
}

DocumentFile::~DocumentFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// Fills buffer from block_, refilling the block as it runs out, so a count below length means the
// end of the file. With 100 bytes left in the block and 4000 asked for, it copies 100, reads the
// next block and goes on from there. A read error gives -1 even when part of the request was
// already copied. Nothing ever rewinds the descriptor, so one DocumentFile feeds one parse.
int DocumentFile::Read(char* buffer, int length) const {
  // Large enough that the system calls are few, small enough that its pages cost little.
  constexpr size_t kBlockSize = 256 * 1024;
  if (descriptor_ < 0 || length < 0) return -1;
  size_t given = 0;
  while (given < size_t(length)) {
    if (taken_ == filled_) {
      // Allocates on the first read only; later calls find the size unchanged. filled_, not the
      // vector's size, tells how many bytes are valid.
      block_.resize(kBlockSize);
      ssize_t got;
      do {
        got = ::read(descriptor_, block_.data(), block_.size());
      } while (got < 0 && errno == EINTR);
      if (got < 0) return -1;
      if (got == 0) break;
      filled_ = size_t(got);
      taken_ = 0;
    }
    const size_t part = std::min(size_t(length) - given, filled_ - taken_);
    std::memcpy(buffer + given, block_.data() + taken_, part);
    taken_ += part;
    given += part;
  }
  return int(given);
}

int DocumentFile::ReadCallback(void* file, char* buffer, int length) {
  return static_cast<const DocumentFile*>(file)->Read(buffer, length);
}

// The limit is inclusive: with limit_ 10 and read_ 8, two more bytes pass, while three set
// exceeded_ and give -1. read_ never passes limit_, so the subtraction cannot wrap. Both failures
// are lasting, and every later call returns -1 without touching the stream.
int BoundedStream::Read(char* buffer, int length) {
  if (exceeded_ || failed_) return -1;
  if (length <= 0) return 0;
  size_t got = std::fread(buffer, 1, size_t(length), stream_);
  if (got > limit_ - read_) {
    exceeded_ = true;
    return -1;
  }
  read_ += got;
  // fread returns 0 both at the end and on an error; only ferror tells them apart.
  if (got == 0 && std::ferror(stream_)) {
    failed_ = true;
    return -1;
  }
  return int(got);
}

// Discards the rest of the stream through Read, so these bytes count against the limit too and a
// failure or an excess ends the loop.
void BoundedStream::Drain() {
  char block[65536];
  while (Read(block, sizeof block) > 0) {
  }
}

// NOENT puts an entity's text in place of its reference, DTDATTR adds attribute defaults from the
// document type, NOBLANKS drops ignorable white space and NONET forbids network access. Without
// verbose libxml2 prints no errors or warnings.
int TreeParseOptions(bool verbose) {
  int options = XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NOBLANKS | XML_PARSE_NONET;
  if (!verbose) options |= XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  return options;
}

XMLTree ParseTree(const std::vector<char>& data, const std::string& url, bool verbose) {
  ExternalEntityRefusal refusal(verbose);
  return XMLTree(xmlReadMemory(data.data(), static_cast<int>(data.size()), url.c_str(), nullptr,
                               TreeParseOptions(verbose)));
}

namespace {

// What a parse in pieces needs in libxml2's end-of-element callback.
struct Pieces {
  // libxml2's own handler, which must still run for the parser to step back to the parent element.
  endElementNsSAX2Func end;
  const std::function<void(xmlNode*)>* whole;
};

// Calls whole for the children of the root element only: in a document a holding b holding c, it
// is called for b, once c is already inside it, and not for c or a.
void EndElementInPieces(void* context, const xmlChar* localName, const xmlChar* prefix,
                        const xmlChar* uri) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  const auto* pieces = static_cast<const Pieces*>(parser->_private);
  // Taken before libxml2's handler runs, since that handler moves parser->node on to the parent.
  xmlNode* ended = parser->node;
  pieces->end(context, localName, prefix, uri);
  if (ended != nullptr && ended->parent != nullptr && parser->myDoc != nullptr &&
      ended->parent->parent == reinterpret_cast<xmlNode*>(parser->myDoc)) {
    (*pieces->whole)(ended);
  }
}

}  // namespace

// The pieces are handed out while the parse is still running. A fault further on makes the result
// null and frees the tree after whole has already seen some elements, so the caller must be ready
// to discard what it gathered and keep no node pointers.
XMLTree ParseTreeInPieces(const std::vector<char>& data, const std::string& url, bool verbose,
                          const std::function<void(xmlNode* element)>& whole) {
  ExternalEntityRefusal refusal(verbose);
  // xmlReadMemory's own steps, with the end-of-element callback taken over.
  xmlInitParser();
  xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size()));
  if (parser == nullptr) return nullptr;
  xmlCtxtUseOptions(parser, TreeParseOptions(verbose));
  // A memory parser has no file name, so messages would lack one. The context frees this string,
  // hence the copy.
  if (parser->input != nullptr && parser->input->filename == nullptr) {
    parser->input->filename = reinterpret_cast<char*>(xmlStrdup(BAD_CAST url.c_str()));
  }
  Pieces pieces{parser->sax->endElementNs, &whole};
  parser->sax->endElementNs = EndElementInPieces;
  parser->_private = &pieces;
  xmlParseDocument(parser);
  parser->_private = nullptr;
  xmlDocPtr document = parser->myDoc;
  // xmlFreeParserCtxt does not free the document, so a broken one is freed here, and a good one
  // passes to the returned XMLTree.
  if (!parser->wellFormed) {
    if (document != nullptr) xmlFreeDoc(document);
    document = nullptr;
  }
  parser->myDoc = nullptr;
  xmlFreeParserCtxt(parser);
  return XMLTree(document);
}

// No close callback is given, because the descriptor belongs to file and is closed by its
// destructor.
XMLTree ParseTree(const DocumentFile& file, const std::string& url, bool verbose) {
  if (!file.readable()) return nullptr;
  ExternalEntityRefusal refusal(verbose);
  return XMLTree(xmlReadIO(DocumentFile::ReadCallback, nullptr, const_cast<DocumentFile*>(&file),
                           url.c_str(), nullptr, TreeParseOptions(verbose)));
}

// Installs no refusal of external entities itself; the caller holds one around the call, as
// ParseDocumentTree does.
XMLTree ReadTree(xmlParserCtxtPtr context, const DocumentFile& file, const std::string& url,
                 int options) {
  if (!file.readable()) return nullptr;
  return XMLTree(xmlCtxtReadIO(context, DocumentFile::ReadCallback, nullptr,
                               const_cast<DocumentFile*>(&file), url.c_str(), nullptr, options));
}

std::string ParseFailure::Text() const {
  return line > 0 ? "line " + std::to_string(line) + ": " + message : message;
}

namespace {

// The innermost living refusal, one for the whole process. While it is null the hooks below refuse
// nothing and pass entities on to libxml2's own handlers.
EntityReferenceRefusal* gLiveRefusal = nullptr;

const char* Chars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

}  // namespace

// The hooks of a readied context. A reference in the document's content or attribute values asks
// getEntity; a parameter entity, which serves only to be referred to, is refused where it is
// declared (its declaration and its use cannot be told apart in getParameterEntity).
struct EntityHooks {
  // Needs a living refusal; both callers test for it. Only the first refusal is recorded, so the
  // message names the reference that ended the parse.
  static void Refuse(xmlParserCtxtPtr context, const xmlChar* name, const char* sign) {
    EntityReferenceRefusal* refusal = gLiveRefusal;
    if (!refusal->refused_) {
      refusal->refused_ = true;
      refusal->failure_.line = context->input != nullptr ? context->input->line : 0;
      refusal->failure_.message = std::string("the entity reference ") + sign + Chars(name) +
                                  "; is refused: a document may use only the predefined entities "
                                  "and character references";
    }
    xmlStopParser(context);
  }

  static xmlEntityPtr GetEntity(void* context, const xmlChar* name) {
    if (xmlEntityPtr predefined = xmlGetPredefinedEntity(name)) return predefined;
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    // In the document type an entity's own declaration asks for it too.
    if (gLiveRefusal != nullptr && parser->inSubset == 0) {
      Refuse(parser, name, "&");
      return nullptr;
    }
    return xmlSAX2GetEntity(context, name);
  }

  // A general entity may be declared, and is refused only when content or an attribute refers to
  // it.
  static void EntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicID,
                         const xmlChar* systemID, xmlChar* content) {
    if (gLiveRefusal != nullptr &&
        (type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY)) {
      Refuse(static_cast<xmlParserCtxtPtr>(context), name, "%");
      return;
    }
    if (static_cast<xmlParserCtxtPtr>(context)->myDoc == nullptr) return;
    xmlSAX2EntityDecl(context, name, type, publicID, systemID, content);
  }

  // libxml2's handler goes first, because it creates the node that KeepElementLine then finds in
  // context->node.
  static void StartElementKeepingLine(void* context, const xmlChar* localName,
                                      const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                                      const xmlChar** namespaces, int attributeCount,
                                      int defaultedCount, const xmlChar** attributes) {
    xmlSAX2StartElementNs(context, localName, prefix, uri, namespaceCount, namespaces,
                          attributeCount, defaultedCount, attributes);
    KeepElementLine(static_cast<xmlParserCtxtPtr>(context));
  }

  // libxml2 gives a CDATA section no line of its own: it takes the line its section ends on.
  static void CdataKeepingLine(void* context, const xmlChar* value, int length) {
    xmlSAX2CDataBlock(context, value, length);
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    xmlNodePtr parent = parser->node;
    if (parent == nullptr || parent->last == nullptr || parent->last->type != XML_CDATA_SECTION_NODE) {
      return;
    }
    const int line = parser->input != nullptr ? parser->input->line : 0;
    parent->last->line = static_cast<unsigned short>(line > 65535 ? 65535 : line);
  }
};

xmlEntityPtr RefusingGetEntity(void* context, const xmlChar* name) {
  return EntityHooks::GetEntity(context, name);
}

void RefusingEntityDecl(void* context, const xmlChar* name, int type, const xmlChar* publicID,
                        const xmlChar* systemID, xmlChar* content) {
  EntityHooks::EntityDecl(context, name, type, publicID, systemID, content);
}

// failure is written to while the parse runs and must outlive this object. The outer refusal is
// remembered so that nested ones can be undone.
EntityReferenceRefusal::EntityReferenceRefusal(ParseFailure& failure)
    : failure_(failure), outer_(gLiveRefusal) {
  gLiveRefusal = this;
}

EntityReferenceRefusal::~EntityReferenceRefusal() { gLiveRefusal = outer_; }

void ReadyDocumentContext(xmlParserCtxtPtr context, bool keepLines) {
  context->sax->getEntity = EntityHooks::GetEntity;
  context->sax->entityDecl = EntityHooks::EntityDecl;
  if (keepLines) {
    context->sax->startElementNs = EntityHooks::StartElementKeepingLine;
    context->sax->cdataBlock = EntityHooks::CdataKeepingLine;
  }
}

int StartTagLine(xmlParserCtxtPtr context) {
  const xmlParserInputPtr input = context->input;
  if (input == nullptr || input->cur == nullptr || input->base == nullptr) return 0;
  // The element is reported once its start tag has been read: the line of its '<' is the current
  // line less the line ends since ('<' stands in no attribute value).
  int line = input->line;
  for (const xmlChar* p = input->cur; p > input->base;) {
    --p;
    if (*p == '<') break;
    if (*p == '\n') --line;
  }
  return line;
}

void KeepElementLine(xmlParserCtxtPtr context) {
  xmlNodePtr node = context->node;
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return;
  // The number itself is stored in the pointer field, which escapes the 16-bit limit of
  // node->line. It is no address and must only be cast back to an integer.
  node->psvi = reinterpret_cast<void*>(static_cast<intptr_t>(StartTagLine(context)));
}

namespace {

struct ParserContextFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

}  // namespace

// The returned tree alone tells success: a recoverable error can fill failure although a tree
// comes back. An unreadable file gives null with failure left blank.
XMLTree ParseDocumentTree(const DocumentFile& file, const std::string& url, bool verbose,
                          bool dropComments, ParseFailure& failure) {
  failure = ParseFailure{};
  if (!file.readable()) return nullptr;
  std::unique_ptr<xmlParserCtxt, ParserContextFree> context(xmlNewParserCtxt());
  if (!context) {
    failure.message = "out of memory";
    return nullptr;
  }
  ReadyDocumentContext(context.get(), true);
  if (dropComments) context->sax->comment = nullptr;
  ExternalEntityRefusal noExternalEntities(verbose);
  EntityReferenceRefusal noEntities(failure);
  XMLTree tree;
  {
    // Listens only during the read, and its findings are copied out before the scope ends. A
    // refused entity has already filled failure, and that text takes precedence over libxml2's.
    FirstXmlError first;
    tree = ReadTree(context.get(), file, url, TreeParseOptions(verbose));
    if (!noEntities.refused() && first.seen()) {
      failure.line = first.line();
      failure.message = first.message();
    }
  }
  if (noEntities.refused() || !tree) {
    if (!failure.seen()) failure.message = "the document is not well formed";
    return nullptr;
  }
  return tree;
}

// Blank text is ignorable, but a CDATA section is not, even a blank one.
bool IsIgnorableNode(const xmlNode* node) {
  switch (node->type) {
    case XML_COMMENT_NODE:
    case XML_DTD_NODE:
    case XML_DOCUMENT_TYPE_NODE:
      return true;
    case XML_TEXT_NODE:
      return xmlIsBlankNode(const_cast<xmlNode*>(node)) != 0;
    default:
      return false;
  }
}

const char* NodeName(const xmlNode* node) {
  return node != nullptr && node->name != nullptr ? reinterpret_cast<const char*>(node->name) : "";
}

bool NodeNameIs(const xmlNode* node, const char* name) {
  return node != nullptr && node->name != nullptr && strcasecmp(NodeName(node), name) == 0;
}

// An empty attribute gives true and an empty value; a missing one gives false and leaves value as
// it was. Attributes with a namespace are not found.
bool AttributeText(const xmlNode* element, const char* name, std::string& value) {
  if (element == nullptr) return false;
  xmlChar* text = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
  if (text == nullptr) return false;
  value = reinterpret_cast<const char*>(text);
  xmlFree(text);
  return true;
}

// libxml2 keeps this object's address until the destructor clears the handler. No earlier handler
// is restored, so two of these must not overlap.
FirstXmlError::FirstXmlError() { xmlSetStructuredErrorFunc(this, Keep); }
FirstXmlError::~FirstXmlError() { xmlSetStructuredErrorFunc(nullptr, nullptr); }

// Warnings are passed over, and later errors are dropped because they often only follow from the
// first.
void FirstXmlError::Keep(void* context, xmlErrorPtr error) {
  auto* first = static_cast<FirstXmlError*>(context);
  if (first->seen_ || error == nullptr || error->level < XML_ERR_ERROR) return;
  first->seen_ = true;
  first->message_ = error->message ? error->message : "";
  while (!first->message_.empty() &&
         (first->message_.back() == '\n' || first->message_.back() == ' ')) {
    first->message_.pop_back();
  }
  first->line_ = error->line;
}

}  // namespace kolm::xml
