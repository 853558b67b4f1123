// The event-by-event parse that, under -v, shows where a document that failed to parse goes wrong.
#include "KolmXmlDiagnosticParse.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <cstdio>
#include <cstring>
#include <limits>

namespace kolmxml {
namespace {

// The texts of the nodes that are open, innermost last.
struct TraceState {
  // Create pushes and End pops, so back() is the parent of whatever node comes next.
  std::vector<std::string> open;
};

// Prints the new node, links it to the innermost open one, then opens it. For <a><b/></a> the
// stack grows from the document's URL to a and then b, so b is shown as added to a. The document
// itself comes first and has no parent to print.
void Create(TraceState& state, const char* kindLine, const char* label, const std::string& text) {
  std::fprintf(stderr, "=====\nCalling XMLCreateStrucure, %s%s%s\n", kindLine, label, text.c_str());
  if (!state.open.empty()) {
    std::fprintf(stderr, "=====\nCalling XMLAddChild\n\tParent being added to: %s\n"
                 "\tChild being added: %s\n", state.open.back().c_str(), text.c_str());
  }
  state.open.push_back(text);
}

void End(TraceState& state) {
  // Calling back() or pop_back() on an empty vector is undefined, so an end without an open node
  // is ignored.
  if (state.open.empty()) return;
  std::fprintf(stderr, "=====\nCalling XMLEndStructure\n%s\n", state.open.back().c_str());
  state.open.pop_back();
}

// A node that begins and ends at once (text, comment, instruction).
void Leaf(TraceState& state, const char* kindLine, const char* label, const std::string& text) {
  // The paired calls leave the stack as it was, so the next sibling gets the same parent.
  Create(state, kindLine, label, text);
  End(state);
}

// Relies on RunDiagnosticParse having set userData to the parser context itself and _private to
// the trace state.
TraceState& StateOf(void* context) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  return *static_cast<TraceState*>(parser->_private);
}

void OnStartDocument(void* context) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  // Of the callbacks here only this one passes its event on to libxml2's own handler, which
  // creates the document in myDoc that RunDiagnosticParse frees later.
  xmlSAX2StartDocument(context);
  Create(StateOf(context), "Data Type ID: kTessalyXMLNodeTypeDocument\n", "Document URL: ",
         parser->input && parser->input->filename ? parser->input->filename : "");
}

void OnEndDocument(void* context) { End(StateOf(context)); }

void OnStartElement(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int, int, const xmlChar**) {
  // Only the local name is traced; the prefix, namespace and attributes are left out.
  Create(StateOf(context), "Data Type ID: kTessalyXMLNodeTypeElement\n", "Element: ",
         reinterpret_cast<const char*>(localName));
}

void OnEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  End(StateOf(context));
}

void OnCharacters(void* context, const xmlChar* text, int length) {
  // libxml2 hands over a pointer into its buffer with no terminating NUL, so the length is needed.
  // It may also deliver one run of text in several calls, each of which becomes a node of its own
  // in the trace.
  std::string value(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  if (value.find_first_not_of(" \t\r\n") == std::string::npos) return;  // whitespace is skipped
  Leaf(StateOf(context), "Data Type ID: kTessalyXMLNodeTypeText\n", "Text:", value);
}

void OnCDATA(void* context, const xmlChar* text, int length) {
  Leaf(StateOf(context), "Data Type ID:\tkTessalyXMLDataTypeCDATASection\n", "CDATA: ",
       std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
}

void OnComment(void* context, const xmlChar* text) {
  Leaf(StateOf(context), "Data Type ID: kTessalyXMLNodeTypeComment\n", "Comment: ",
       reinterpret_cast<const char*>(text));
}

void OnInstruction(void* context, const xmlChar* target, const xmlChar*) {
  // Shows the target only, not the instruction's data.
  Leaf(StateOf(context), "Data Type ID:\tkTessalyXMLNodeTypeProcessingInstruction\n", "PI: ",
       reinterpret_cast<const char*>(target));
}

void OnInternalSubset(void* context, const xmlChar* name, const xmlChar*, const xmlChar*) {
  Leaf(StateOf(context), "Data Type ID: kTessalyXMLNodeTypeDocumentType\n", "DTD: ",
       name ? reinterpret_cast<const char*>(name) : "");
}

void OnReference(void* context, const xmlChar* name) {
  Leaf(StateOf(context), "Data Type ID:\tkTessalyXMLNodeTypeEntityReference\n",
       "Entity reference: ", reinterpret_cast<const char*>(name));
}

xmlParserInputPtr OnResolveEntity(void*, const xmlChar*, const xmlChar*) {
  std::fputs("=====\nCalling XMLResolveEntity\n", stderr);
  return nullptr;  // external entities are never loaded
}

void OnError(void* context, xmlErrorPtr error) {
  // Warnings are below XML_ERR_ERROR and let the parse go on.
  if (error == nullptr || error->level < XML_ERR_ERROR) return;
  // libxml2 ends its messages with a newline; it is stripped below so that the position follows on
  // the same line.
  std::string message = error->message ? error->message : "";
  while (!message.empty() && message.back() == '\n') message.pop_back();
  std::fprintf(stderr, "Parse error (%d) %s on line %d, character %d\n", error->code,
               message.c_str(), error->line, error->int2);
  // Stopping here makes the first error the end of the trace, so the nodes printed just before it
  // show where the document goes wrong.
  xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
}

}  // namespace

void RunDiagnosticParse(const std::vector<char>& data, const std::string& location) {
  std::fputs("##### ERROR:  Error in XML parsing; switching to low-level parser to diagnose\n", stderr);
  xmlSAXHandler handler;
  std::memset(&handler, 0, sizeof(handler));
  // Fills in libxml2's defaults and marks the handler as SAX2, without which startElementNs,
  // endElementNs and serror would not be used. It must come before the assignments below, since it
  // would overwrite them.
  xmlSAXVersion(&handler, 2);
  handler.startDocument = OnStartDocument;
  handler.endDocument = OnEndDocument;
  handler.startElementNs = OnStartElement;
  handler.endElementNs = OnEndElement;
  handler.characters = OnCharacters;
  // Shares OnCharacters, which drops text made only of white space.
  handler.ignorableWhitespace = OnCharacters;
  handler.cdataBlock = OnCDATA;
  handler.comment = OnComment;
  handler.processingInstruction = OnInstruction;
  handler.internalSubset = OnInternalSubset;
  handler.externalSubset = nullptr;
  handler.reference = OnReference;
  handler.resolveEntity = OnResolveEntity;
  handler.serror = OnError;

  TraceState state;
  bool parsed = false;
  // The libxml2 call takes its size as an int. Larger data is not parsed at all and ends in the
  // failure message below.
  if (data.size() <= static_cast<size_t>(std::numeric_limits<int>::max())) {
    xmlParserCtxtPtr parser =
        xmlCreateMemoryParserCtxt(data.data(), static_cast<int>(data.size()));
    if (parser != nullptr) {
      // The contents are copied into the context's own handler instead of swapping the pointer,
      // because xmlFreeParserCtxt frees that structure and must not be given this local one.
      std::memcpy(parser->sax, &handler, sizeof(handler));
      parser->_private = &state;
      // The callbacks cast their context argument to a parser context, so userData has to be the
      // parser.
      parser->userData = parser;
      // XML_PARSE_NOENT is not among the options, so references to general entities reach
      // OnReference instead of being replaced by their text.
      xmlCtxtUseOptions(parser, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
      if (parser->input && !parser->input->filename) {
        // A parse from memory has no file name, and OnStartDocument prints this one as the URL. It
        // is duplicated with xmlStrdup because the parser input frees its file name itself.
        parser->input->filename = reinterpret_cast<char*>(xmlStrdup(
            reinterpret_cast<const xmlChar*>(location.c_str())));
      }
      parsed = xmlParseDocument(parser) == 0 && parser->wellFormed;
      // xmlFreeParserCtxt does not free the document, so this has to happen first, while the
      // context can still be read.
      if (parser->myDoc) xmlFreeDoc(parser->myDoc);
      xmlFreeParserCtxt(parser);
    }
  }
  std::fputs(parsed ? "##### ERROR: Low-level XML parse succeeded when high-level parse failed!\n"
                    : "##### ERROR: XML parse failed!\n",
             stderr);
  std::fputs("=====\n", stderr);
}

}  // namespace kolmxml
