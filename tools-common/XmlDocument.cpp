// XML documents read as libxml2 trees, and the refusal of external entities.
#include "XmlDocument.h"

#include <libxml/parserInternals.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kolm::xml {

namespace {

bool gReportRefusals = false;

xmlParserInputPtr RefuseExternalEntity(const char* url, const char* id, xmlParserCtxtPtr) {
  if (gReportRefusals) {
    std::fprintf(stderr, "Refused to load the external entity %s\n", url ? url : (id ? id : "?"));
  }
  return nullptr;
}

}  // namespace

ExternalEntityRefusal::ExternalEntityRefusal(bool report)
    : saved_(xmlGetExternalEntityLoader()), savedReport_(gReportRefusals) {
  gReportRefusals = report;
  xmlSetExternalEntityLoader(RefuseExternalEntity);
}

ExternalEntityRefusal::~ExternalEntityRefusal() {
  xmlSetExternalEntityLoader(saved_);
  gReportRefusals = savedReport_;
}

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

int DocumentFile::Read(char* buffer, int length) const {
  // Large enough that the system calls are few, small enough that its pages cost little.
  constexpr size_t kBlockSize = 256 * 1024;
  if (descriptor_ < 0 || length < 0) return -1;
  size_t given = 0;
  while (given < size_t(length)) {
    if (taken_ == filled_) {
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

int BoundedStream::Read(char* buffer, int length) {
  if (exceeded_ || failed_) return -1;
  if (length <= 0) return 0;
  size_t got = std::fread(buffer, 1, size_t(length), stream_);
  if (got > limit_ - read_) {
    exceeded_ = true;
    return -1;
  }
  read_ += got;
  if (got == 0 && std::ferror(stream_)) {
    failed_ = true;
    return -1;
  }
  return int(got);
}

void BoundedStream::Drain() {
  char block[65536];
  while (Read(block, sizeof block) > 0) {
  }
}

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
  endElementNsSAX2Func end;
  const std::function<void(xmlNode*)>* whole;
};

void EndElementInPieces(void* context, const xmlChar* localName, const xmlChar* prefix,
                        const xmlChar* uri) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  const auto* pieces = static_cast<const Pieces*>(parser->_private);
  xmlNode* ended = parser->node;
  pieces->end(context, localName, prefix, uri);
  if (ended != nullptr && ended->parent != nullptr && parser->myDoc != nullptr &&
      ended->parent->parent == reinterpret_cast<xmlNode*>(parser->myDoc)) {
    (*pieces->whole)(ended);
  }
}

}  // namespace

XMLTree ParseTreeInPieces(const std::vector<char>& data, const std::string& url, bool verbose,
                          const std::function<void(xmlNode* element)>& whole) {
  ExternalEntityRefusal refusal(verbose);
  // xmlReadMemory's own steps, with the end-of-element callback taken over.
  xmlInitParser();
  xmlParserCtxtPtr parser = xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size()));
  if (parser == nullptr) return nullptr;
  xmlCtxtUseOptions(parser, TreeParseOptions(verbose));
  if (parser->input != nullptr && parser->input->filename == nullptr) {
    parser->input->filename = reinterpret_cast<char*>(xmlStrdup(BAD_CAST url.c_str()));
  }
  Pieces pieces{parser->sax->endElementNs, &whole};
  parser->sax->endElementNs = EndElementInPieces;
  parser->_private = &pieces;
  xmlParseDocument(parser);
  parser->_private = nullptr;
  xmlDocPtr document = parser->myDoc;
  if (!parser->wellFormed) {
    if (document != nullptr) xmlFreeDoc(document);
    document = nullptr;
  }
  parser->myDoc = nullptr;
  xmlFreeParserCtxt(parser);
  return XMLTree(document);
}

XMLTree ParseTree(const DocumentFile& file, const std::string& url, bool verbose) {
  if (!file.readable()) return nullptr;
  ExternalEntityRefusal refusal(verbose);
  return XMLTree(xmlReadIO(DocumentFile::ReadCallback, nullptr, const_cast<DocumentFile*>(&file),
                           url.c_str(), nullptr, TreeParseOptions(verbose)));
}

XMLTree ReadTree(xmlParserCtxtPtr context, const DocumentFile& file, const std::string& url,
                 int options) {
  if (!file.readable()) return nullptr;
  return XMLTree(xmlCtxtReadIO(context, DocumentFile::ReadCallback, nullptr,
                               const_cast<DocumentFile*>(&file), url.c_str(), nullptr, options));
}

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

bool AttributeText(const xmlNode* element, const char* name, std::string& value) {
  if (element == nullptr) return false;
  xmlChar* text = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
  if (text == nullptr) return false;
  value = reinterpret_cast<const char*>(text);
  xmlFree(text);
  return true;
}

FirstXmlError::FirstXmlError() { xmlSetStructuredErrorFunc(this, Keep); }
FirstXmlError::~FirstXmlError() { xmlSetStructuredErrorFunc(nullptr, nullptr); }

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
