// The callback form of the XML parser over libxml2's SAX2 interface.
#include "SaxParser.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <optional>

#include "XmlDocument.h"

namespace kolm::xml {

namespace {

// A null pointer becomes an empty string, because libxml2 passes null for absent parts, such as
// the data of an instruction without any, and a std::string must not be built from null.
const char* Text(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

std::string QualifiedName(const xmlChar* prefix, const xmlChar* localName) {
  if (prefix == nullptr) return Text(localName);
  return std::string(Text(prefix)) + ":" + Text(localName);
}

// Without entity replacement libxml2 hands an ampersand in an attribute value on as "&#38;";
// every other reference is already decoded, so this is the only one to undo. With replacement
// the value is final.
std::string AttributeValue(const xmlChar* begin, const xmlChar* end, bool replaced) {
  // libxml2 does not end the value with a zero byte, so its length comes from the two pointers.
  std::string_view raw(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
  static constexpr std::string_view kAmpersand = "&#38;";
  if (replaced || raw.find('&') == std::string_view::npos) return std::string(raw);
  std::string value;
  value.reserve(raw.size());
  // Each reference is stepped over whole and the result is not scanned again: "&#38;lt;" gives
  // "&lt;", and "&#38;#38;" gives "&#38;", not a bare ampersand. Near the end compare() sees only
  // the characters left, so a partial match counts as none.
  for (size_t i = 0; i < raw.size();) {
    if (raw.compare(i, kAmpersand.size(), kAmpersand) == 0) {
      value.push_back('&');
      i += kAmpersand.size();
    } else {
      value.push_back(raw[i++]);
    }
  }
  return value;
}

bool IsWhitespaceOnly(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

// The libxml2 callbacks; each finds its SaxParser through the context's private pointer.
struct SaxParser::Events {
  // The cast holds because Run sets userData to the context itself, which is what libxml2 hands to
  // each callback, and stores the parser in _private before the parse starts.
  static SaxParser& Of(void* context) {
    return *static_cast<SaxParser*>(static_cast<xmlParserCtxtPtr>(context)->_private);
  }

  static void StartDocument(void* context) {
    SaxParser& parser = Of(context);
    // The document is a node like the others: it stays open, as the parent of the top-level nodes,
    // until EndDocument finishes it.
    parser.Guarded([&] { parser.Begin({SaxNodeKind::kDocument, "", parser.url_, {}}, false); });
  }

  static void EndDocument(void* context) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      parser.FlushText();
      parser.Finish();
    });
  }

  static void InternalSubset(void* context, const xmlChar* name, const xmlChar*, const xmlChar*) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      parser.FlushText();
      parser.Begin({SaxNodeKind::kDocumentType, Text(name), "", {}}, false);
    });
  }

  // libxml2 calls this right after the document type declaration, also when there is no
  // external subset: it closes the document type node.
  static void ExternalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] { parser.Finish(); });
  }

  static void ElementDecl(void* context, const xmlChar* name, int, xmlElementContentPtr) {
    SaxParser& parser = Of(context);
    parser.Guarded(
        [&] { parser.Begin({SaxNodeKind::kElementTypeDeclaration, Text(name), "", {}}, true); });
  }

  static void AttributeDecl(void* context, const xmlChar* element, const xmlChar*, int, int,
                            const xmlChar*, xmlEnumerationPtr tree) {
    if (tree != nullptr) xmlFreeEnumeration(tree);  // the callback owns it
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      parser.Begin({SaxNodeKind::kAttributeListDeclaration, Text(element), "", {}}, true);
    });
  }

  static void NotationDecl(void* context, const xmlChar* name, const xmlChar*, const xmlChar*) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] { parser.Begin({SaxNodeKind::kNotation, Text(name), "", {}}, true); });
  }

  static void StartElement(void* context, const xmlChar* localName, const xmlChar* prefix,
                           const xmlChar* uri, int, const xmlChar**, int attributeCount, int,
                           const xmlChar** attributes) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      // Text gathered so far belongs before this element and under the parent still open, so it
      // must be flushed before Begin makes the element the innermost node.
      parser.FlushText();
      const bool asTree = parser.reading_ == SaxReading::kAsTree;
      // A tree names an element in a namespace by its local name alone.
      SaxNode node{SaxNodeKind::kElement,
                   asTree && uri != nullptr ? Text(localName) : QualifiedName(prefix, localName),
                   "",
                   {}};
      node.line = StartTagLine(static_cast<xmlParserCtxtPtr>(context));
      node.attributes.reserve(static_cast<size_t>(attributeCount));
      // libxml2 passes five pointers per attribute in one flat array, so attribute 2 starts at
      // index 10.
      for (int i = 0; i < attributeCount; ++i) {
        const xmlChar** attribute = attributes + 5 * i;  // name, prefix, URI, value, value end
        node.attributes.push_back({QualifiedName(attribute[1], attribute[0]),
                                   AttributeValue(attribute[3], attribute[4], asTree)});
      }
      parser.Begin(std::move(node), false);
    });
  }

  static void EndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      parser.FlushText();
      parser.Finish();
    });
  }

  // libxml2 may deliver one text in several pieces; they are joined before the node is made.
  static void Characters(void* context, const xmlChar* text, int length) {
    SaxParser& parser = Of(context);
    // Text inside a skipped node, or after the parse was stopped or refused, is dropped at once
    // instead of being gathered for a later flush.
    if (parser.skipDepth_ > 0 || parser.aborted_ || parser.refused_) return;
    parser.pendingText_.append(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  }

  static void CDATABlock(void* context, const xmlChar* text, int length) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      // The section is a node of its own, never joined with neighbouring text. Unlike FlushText,
      // this path does not drop a section that holds only whitespace.
      parser.FlushText();
      std::string value(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
      SaxNode node{SaxNodeKind::kCDATASection, "", std::move(value), {}};
      node.line = parser.CurrentLine();
      parser.Begin(std::move(node), true);
    });
  }

  static void Comment(void* context, const xmlChar* text) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      parser.FlushText();
      parser.Begin({SaxNodeKind::kComment, "", Text(text), {}}, true);
    });
  }

  static void ProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      parser.FlushText();
      parser.Begin({SaxNodeKind::kProcessingInstruction, Text(target), Text(data), {}}, true);
    });
  }

  static void Reference(void* context, const xmlChar* name) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] {
      parser.FlushText();
      parser.Begin({SaxNodeKind::kEntityReference, Text(name), "", {}}, true);
    });
  }

  static xmlParserInputPtr ResolveEntity(void* context, const xmlChar*, const xmlChar* systemID) {
    SaxParser& parser = Of(context);
    parser.Guarded([&] { parser.handler_.ResolveExternalEntity(parser, Text(systemID)); });
    // A null input gives libxml2 nothing to read for the entity; the handler is told of the
    // request but cannot supply content.
    return nullptr;
  }

  static void StructuredError(void* context, xmlErrorPtr error) {
    if (error == nullptr || error->level < XML_ERR_ERROR) return;  // warnings do not stop it
    SaxParser& parser = Of(context);
    // Only the first error is reported; libxml2 may raise others before it has unwound from the
    // stop.
    if (parser.failed_) return;
    // This flag is needed beside the context's wellFormed, which recoverable errors such as an
    // undeclared namespace prefix leave set.
    parser.failed_ = true;
    if (!parser.failure_.seen()) {
      parser.failure_.line = error->line;
      parser.failure_.message = error->message ? error->message : "";
      // libxml2 ends its messages with a line feed, which would break the line of a report that
      // quotes them.
      while (!parser.failure_.message.empty() && parser.failure_.message.back() == '\n') {
        parser.failure_.message.pop_back();
      }
    }
    SaxError report;
    report.code = error->code;
    report.description = error->message ? error->message : "";
    while (!report.description.empty() && report.description.back() == '\n') {
      report.description.pop_back();
    }
    report.line = error->line;
    // For parser errors libxml2 keeps the column in int2.
    report.column = error->int2;
    parser.Guarded([&] { parser.handler_.HandleError(parser, report); });
    parser.Abort();
  }
};

// Looks through the attributes in document order. The pointer leads into the node itself, so it
// holds only while the node lives and its attributes are unchanged.
const std::string* SaxNode::FindAttribute(std::string_view attributeName) const {
  for (const SaxAttribute& attribute : attributes) {
    if (attribute.name == attributeName) return &attribute.value;
  }
  return nullptr;
}

XMLElementCopy MakeElementCopy(const SaxNode& node) {
  // With no namespace given, a prefixed name such as "a:b" is kept whole as the element's name
  // rather than split.
  XMLElementCopy element(xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>(node.name.c_str())));
  if (!element) throw std::bad_alloc();
  for (const SaxAttribute& attribute : node.attributes) {
    // Without a document the value is kept as it stands: no entity is read into it.
    if (xmlNewProp(element.get(), reinterpret_cast<const xmlChar*>(attribute.name.c_str()),
                   reinterpret_cast<const xmlChar*>(attribute.value.c_str())) == nullptr) {
      // The unique_ptr frees the element and the attributes added so far as the exception leaves.
      throw std::bad_alloc();
    }
  }
  return element;
}

template <class Step>
void SaxParser::Guarded(Step&& step) {
  // libxml2 can still deliver callbacks after it was told to stop; once an exception is kept,
  // their steps are not run, so nothing replaces it. Run rethrows it after the context is freed.
  if (pending_) return;
  try {
    step();
  } catch (...) {
    pending_ = std::current_exception();
    Abort();
  }
}

bool SaxParser::CheckBegin(const SaxNode& node, bool isLeaf) {
  if (check_ == nullptr) return true;
  // Each node that will get a Finish is recorded here, also the document and the document type, so
  // that CheckEnd can pop one entry per end and ask the check only about elements. Leaves get no
  // Finish and so must not be pushed.
  if (!isLeaf) checkOpen_.push_back(node.kind == SaxNodeKind::kElement);
  bool accepted = true;
  if (node.kind == SaxNodeKind::kElement) {
    std::vector<form::AttributeView> attributes;
    attributes.reserve(node.attributes.size());
    for (const SaxAttribute& attribute : node.attributes) {
      attributes.push_back({attribute.name, attribute.value});
    }
    accepted = check_->Begin(node.name, attributes, node.line);
  } else if (node.kind == SaxNodeKind::kText || node.kind == SaxNodeKind::kCDATASection) {
    // Text of whitespace alone was already dropped by FlushText, but a CDATA section of whitespace
    // does reach the check.
    accepted = check_->Text(node.line);
  }
  if (!accepted) Refused();
  return accepted;
}

bool SaxParser::CheckEnd() {
  if (check_ == nullptr || checkOpen_.empty()) return true;
  const bool isElement = checkOpen_.back();
  checkOpen_.pop_back();
  // The end of the document or of the document type passes without asking the check, which was not
  // told of its beginning either.
  if (!isElement || check_->End()) return true;
  Refused();
  return false;
}

// Opens a node, or for a leaf creates and ends it in one go. A node begun with isLeaf false must
// be matched by one Finish, or the open nodes and the skip count fall out of step.
void SaxParser::Begin(SaxNode node, bool isLeaf) {
  if (aborted_ || refused_) return;
  // The check comes before the skip test, so elements the handler chose to skip are still held to
  // the form.
  if (!CheckBegin(node, isLeaf)) return;
  if (skipDepth_ > 0) {
    // While skipping, only depth is counted. For a skipped a that holds b, the count goes to 1 at
    // a, 2 at b, 1 at the end of b and 0 at the end of a, where reporting resumes.
    if (!isLeaf) ++skipDepth_;
    return;
  }
  StructureHandle handle = handler_.CreateStructure(*this, node);
  if (!handle) {
    // A refused leaf needs no count: no Finish follows that would take it back, and the rest of
    // the document would be skipped.
    if (!isLeaf) skipDepth_ = 1;
    return;
  }
  // The parent is the innermost open node, so this must run before the new node is pushed. The
  // document node has no parent and gets no AddChild.
  if (!open_.empty()) handler_.AddChild(*this, *open_.back().handle, *handle);
  if (isLeaf) {
    handler_.EndStructure(*this, *handle);
    return;
  }
  open_.push_back({std::move(handle), node.kind});
}

// Ends the node opened by the last unmatched Begin with isLeaf false. The check hears of the end
// first, then either the skip count drops or the handler's EndStructure runs.
void SaxParser::Finish() {
  if (aborted_ || refused_) return;
  if (!CheckEnd()) return;
  if (skipDepth_ > 0) {
    --skipDepth_;
    return;
  }
  if (open_.empty()) return;
  // The handle is moved out before the pop so that it lives through EndStructure; it is freed on
  // return.
  StructureHandle handle = std::move(open_.back().handle);
  open_.pop_back();
  handler_.EndStructure(*this, *handle);
}

// Callbacks that begin or end a node within the content call this first, which keeps text in
// document order: "a", a comment and "b" in one element come out as text, comment, text.
void SaxParser::FlushText() {
  std::string text = std::move(pendingText_);
  // A moved-from string has an unspecified value, so it is emptied explicitly before more text is
  // appended.
  pendingText_.clear();
  if (text.empty() || IsWhitespaceOnly(text)) return;
  SaxNode node{SaxNodeKind::kText, "", std::move(text), {}};
  node.line = CurrentLine();
  Begin(std::move(node), true);
}

int SaxParser::CurrentLine() const {
  const auto* context = static_cast<const xmlParserCtxt*>(context_);
  return context != nullptr && context->input != nullptr ? context->input->line : 0;
}

// The handler hears nothing more, but the document is read to its end: one that is not well
// formed is refused for that, whatever its form.
void SaxParser::Refused() { refused_ = true; }

void SaxParser::Abort() {
  // The flag makes Begin and Finish ignore callbacks that still arrive while libxml2 unwinds. Run
  // clears it at its start, so a call made before a parse has no effect on that parse.
  aborted_ = true;
  if (context_ != nullptr) xmlStopParser(static_cast<xmlParserCtxtPtr>(context_));
}

bool SaxParser::Parse(const std::vector<char>& data) {
  // xmlCreateMemoryParserCtxt takes the size as an int, so a larger buffer would be passed with a
  // wrong length.
  if (data.empty() || data.size() > static_cast<size_t>(INT_MAX)) return false;
  return Run(xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size())));
}

namespace {

int ReadStreamBlock(void* stream, char* buffer, int length) {
  // libxml2 hands back the pointer given to xmlCreateIOParserCtxt. It takes a positive result as
  // bytes read, 0 as the end and a negative one as a read error.
  return static_cast<BoundedStream*>(stream)->Read(buffer, length);
}

}  // namespace

bool SaxParser::Parse(const DocumentFile& file) {
  if (!file.readable()) return false;
  // No close callback is given, so the file stays open and in the caller's hands. The const_cast
  // is there only because libxml2 takes the callback's argument as a plain void pointer.
  return Run(xmlCreateIOParserCtxt(nullptr, nullptr, DocumentFile::ReadCallback, nullptr,
                                   const_cast<DocumentFile*>(&file), XML_CHAR_ENCODING_NONE));
}

bool SaxParser::Parse(BoundedStream& stream) {
  return Run(xmlCreateIOParserCtxt(nullptr, nullptr, ReadStreamBlock, nullptr, &stream,
                                   XML_CHAR_ENCODING_NONE));
}

bool SaxParser::Run(void* newContext) {
  // Everything an earlier parse left is reset, so one SaxParser can read several documents in
  // turn. The check, the handler and the entity setting are kept.
  open_.clear();
  skipDepth_ = 0;
  pendingText_.clear();
  aborted_ = failed_ = refused_ = false;
  pending_ = nullptr;
  checkOpen_.clear();
  failure_ = ParseFailure{};
  auto context = static_cast<xmlParserCtxtPtr>(newContext);
  if (context == nullptr) return false;
  const bool asTree = reading_ == SaxReading::kAsTree;

  xmlSAXHandler events{};
  // Without this mark libxml2 would ignore the namespace-aware element callbacks and the
  // structured error callback.
  events.initialized = XML_SAX2_MAGIC;
  events.startDocument = Events::StartDocument;
  events.endDocument = Events::EndDocument;
  events.internalSubset = Events::InternalSubset;
  events.externalSubset = Events::ExternalSubset;
  events.elementDecl = Events::ElementDecl;
  events.attributeDecl = Events::AttributeDecl;
  events.notationDecl = Events::NotationDecl;
  events.startElementNs = Events::StartElement;
  events.endElementNs = Events::EndElement;
  events.characters = Events::Characters;
  // Whitespace that libxml2 judges ignorable is gathered like other text, so that the joined text
  // is complete; FlushText decides whether to drop it.
  events.ignorableWhitespace = Events::Characters;
  events.cdataBlock = Events::CDATABlock;
  events.comment = Events::Comment;
  events.processingInstruction = Events::ProcessingInstruction;
  events.reference = Events::Reference;
  events.resolveEntity = Events::ResolveEntity;
  if (refusesEntities_) {
    events.getEntity = RefusingGetEntity;
    events.entityDecl = RefusingEntityDecl;
  }
  if (asTree) {
    // libxml2's own report of a problem, which the options below silence unless verbose.
    events.warning = xmlParserWarning;
    events.error = events.fatalError = xmlParserError;
  } else {
    // Only this reading can set failed_; a tree's reading leaves serror null and fails by the
    // context's wellFormed.
    events.serror = Events::StructuredError;
  }

  // The name libxml2's messages give the document, as in a tree's parse.
  if (asTree && context->input != nullptr && context->input->filename == nullptr) {
    // The name must be a copy made by libxml2's allocator, since libxml2 frees it along with the
    // input.
    context->input->filename = reinterpret_cast<char*>(xmlStrdup(BAD_CAST url_.c_str()));
  }
  // The context came with a handler that libxml2 allocated and will free. It is put back before
  // xmlFreeParserCtxt, which would otherwise try to free the local events.
  xmlSAXHandlerPtr ownEvents = context->sax;
  // The events go in before the options are set, because options can alter the handler the context
  // holds.
  context->sax = &events;
  context->userData = context;
  context->_private = this;
  // From here until it is cleared, Abort can stop the parse and CurrentLine can tell the line.
  context_ = context;
  // Read as callbacks: no entity replacement, no DTD loading or validation, no network.
  xmlCtxtUseOptions(context, asTree ? TreeParseOptions(verbose_) : XML_PARSE_NONET);
  int result;
  bool wellFormed;
  bool entityRefused = false;
  {
    ExternalEntityRefusal noExternalEntities(asTree && verbose_);
    ParseFailure refusedEntity;
    std::optional<EntityReferenceRefusal> noEntities;
    if (refusesEntities_) noEntities.emplace(refusedEntity);
    // Read as a tree, libxml2 reports through its own channel, printing under verbose only; the
    // first error is kept for the report when it does not print.
    std::optional<FirstXmlError> first;
    if (asTree && !verbose_) first.emplace();
    result = xmlParseDocument(context);
    wellFormed = context->wellFormed != 0;
    // The outcome is read while the guards of this block still exist; they are gone before the
    // context is taken apart.
    entityRefused = noEntities && noEntities->refused();
    if (entityRefused) {
      // A refused reference replaces whatever error was noted before, so that the failure names
      // the entity rather than a consequence of the refusal.
      failure_ = refusedEntity;
    } else if (first && first->seen() && !failure_.seen()) {
      failure_ = ParseFailure{first->line(), first->message()};
    }
  }
  context->sax = ownEvents;
  context_ = nullptr;
  // xmlFreeParserCtxt does not free the document. libxml2 may have made one to keep entity
  // declarations, even though these callbacks build no tree.
  if (context->myDoc != nullptr) xmlFreeDoc(context->myDoc);
  context->myDoc = nullptr;
  xmlFreeParserCtxt(context);
  // After a stopped parse some nodes are still open; their handles are freed here without an
  // EndStructure.
  open_.clear();
  pendingText_.clear();
  if (pending_) {
    // The rethrow waits until the context is freed, so an exception from the handler leaks
    // nothing.
    std::exception_ptr thrown = pending_;
    pending_ = nullptr;
    std::rethrow_exception(thrown);
  }
  // A document not well formed fails for that, also when the check refused it first.
  if (refused_ && (!wellFormed || failed_) && !failure_.seen()) {
    failure_.message = "the document is not well formed";
  }
  bool parsed = result == 0 && wellFormed && !aborted_ && !failed_ && !entityRefused && !refused_;
  // The check's closing verdict is asked for only when all else succeeded, and it can still fail
  // the parse.
  if (parsed && check_ != nullptr && !check_->Finish()) parsed = false;
  return parsed;
}

bool ReadDocumentFile(const std::string& path, std::vector<char>& data) {
  data.clear();
  int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  // Sized once from the file's length, then read in large blocks; a file that grows meanwhile
  // is read to its end all the same.
  struct stat info {};
  // When the length is unknown or zero the capacity is 0, and the buffer grows from a single byte
  // by doubling.
  size_t capacity = ::fstat(file, &info) == 0 && info.st_size > 0 ? size_t(info.st_size) : 0;
  // The spare byte lets the read that finds the end run without growing the buffer: 100 bytes fill
  // 100 of 101, and the next read, of one byte, returns 0.
  data.resize(capacity + 1);
  size_t filled = 0;
  bool ok = true;
  while (true) {
    // A read into no room returns 0, which would pass for the end of the file, so a full buffer is
    // enlarged first.
    if (filled == data.size()) data.resize(data.size() * 2);
    ssize_t got = ::read(file, data.data() + filled, data.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    filled += size_t(got);
  }
  ::close(file);
  // Cuts the unused room away; after a read error the data holds what was read up to then.
  data.resize(filled);
  return ok;
}

std::string FileURL(const std::string& path) { return "file://" + path; }

}  // namespace kolm::xml
