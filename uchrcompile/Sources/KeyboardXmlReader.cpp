// The keyboard-layout document reader: an escaping pass over the text, then libxml2's streaming
// reader, which tells empty-element tags apart and hands back attribute values as text.
#include "KeyboardXmlReader.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <climits>

namespace uchr {
namespace {

// Copies text from position i up to and including the first occurrence of end (or to the end of
// the text), counting lines and columns as it goes.
struct Scanner {
  std::string_view text;
  std::string out;
  size_t i = 0;
  int line = 1;
  int column = 1;

  bool At(std::string_view s) const { return text.substr(i).starts_with(s); }

  void Copy() {
    const unsigned char c = static_cast<unsigned char>(text[i++]);
    out.push_back(static_cast<char>(c));
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {  // the parser counts characters, not UTF-8 bytes
      ++column;
    }
  }

  void CopyThrough(std::string_view end) {
    while (i < text.size() && !At(end)) Copy();
    for (size_t k = 0; k < end.size() && i < text.size(); ++k) Copy();
  }

  // A declaration such as <!DOCTYPE ...>, whose internal subset may hold quoted texts, comments
  // and '>' characters of its own.
  void CopyDeclaration() {
    int depth = 0;
    char quote = 0;
    while (i < text.size()) {
      if (!quote && At("<!--")) {
        CopyThrough("-->");
        continue;
      }
      const char c = text[i];
      Copy();
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++depth;
      } else if (c == ']') {
        --depth;
      } else if (c == '>' && depth <= 0) {
        return;
      }
    }
  }

  void CopyTag(std::vector<EscapeInsertion>* insertions) {
    char quote = 0;
    while (i < text.size()) {
      const char c = text[i];
      if (quote && c == '&') {
        ++i;
        out.append("&amp;");
        column += 5;
        if (insertions) insertions->push_back({line, column});
        continue;
      }
      Copy();
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        return;
      }
    }
  }
};

struct ReaderFree {
  void operator()(xmlTextReader* reader) const { xmlFreeTextReader(reader); }
};

struct FirstError {
  bool seen = false;
  XmlParseFailure failure;
};

void KeepFirstError(void* context, xmlError* error) {
  auto* first = static_cast<FirstError*>(context);
  if (!error || error->level < XML_ERR_ERROR || first->seen) return;
  first->seen = true;
  first->failure.code = error->code;
  std::string description = error->message ? error->message : "";
  while (!description.empty() && (description.back() == '\n' || description.back() == ' ')) {
    description.pop_back();
  }
  first->failure.description = std::move(description);
  first->failure.line = error->line;
  first->failure.column = error->int2;
}

// libxml2 reports some failures through its generic channel as well; the compiler reports the
// first error itself, so nothing else may reach standard error.
void IgnoreGenericError(void*, const char*, ...) {}

struct GenericErrorsSilenced {
  GenericErrorsSilenced() { xmlSetGenericErrorFunc(nullptr, IgnoreGenericError); }
  ~GenericErrorsSilenced() { xmlSetGenericErrorFunc(nullptr, nullptr); }
};

std::string Text(const xmlChar* text) {
  return text ? reinterpret_cast<const char*>(text) : "";
}

}  // namespace

std::string EscapeAttributeAmpersands(std::string_view text,
                                      std::vector<EscapeInsertion>* insertions) {
  Scanner scan{text, {}, 0, 1, 1};
  scan.out.reserve(text.size() + text.size() / 8);
  while (scan.i < text.size()) {
    if (scan.At("<!--")) {
      scan.CopyThrough("-->");
    } else if (scan.At("<![CDATA[")) {
      scan.CopyThrough("]]>");
    } else if (scan.At("<?")) {
      scan.CopyThrough("?>");
    } else if (scan.At("<!")) {
      scan.CopyDeclaration();
    } else if (scan.At("<")) {
      scan.CopyTag(insertions);
    } else {
      scan.Copy();
    }
  }
  return std::move(scan.out);
}

std::unique_ptr<XmlNode> ReadKeyboardDocument(std::string_view text, XmlParseFailure& failure) {
  std::vector<EscapeInsertion> insertions;
  const std::string escaped = EscapeAttributeAmpersands(text, &insertions);
  if (escaped.size() > INT_MAX) {
    failure = {XML_ERR_INTERNAL_ERROR, "Document too large", 0, 0, {}};
    return nullptr;
  }
  GenericErrorsSilenced silenced;
  // No XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDVALID: no entity is substituted and
  // nothing outside the document is read.
  std::unique_ptr<xmlTextReader, ReaderFree> reader(
      xmlReaderForMemory(escaped.data(), static_cast<int>(escaped.size()), nullptr, nullptr,
                         XML_PARSE_NONET | XML_PARSE_NOCDATA));
  FirstError first;
  if (!reader) {
    failure = {XML_ERR_NO_MEMORY, "The parser could not be created", 0, 0, {}};
    return nullptr;
  }
  xmlTextReaderSetStructuredErrorHandler(reader.get(), KeepFirstError, &first);

  auto document = std::make_unique<XmlNode>();
  std::vector<XmlNode*> open{document.get()};
  int status;
  while ((status = xmlTextReaderRead(reader.get())) == 1) {
    const int type = xmlTextReaderNodeType(reader.get());
    if (type == XML_READER_TYPE_END_ELEMENT) {
      if (open.size() > 1) open.pop_back();
      continue;
    }
    if (type == XML_READER_TYPE_ENTITY_REFERENCE) {
      failure.entity = Text(xmlTextReaderConstName(reader.get()));
      return nullptr;
    }
    if (type != XML_READER_TYPE_ELEMENT) continue;
    auto node = std::make_unique<XmlNode>();
    node->name = Text(xmlTextReaderConstName(reader.get()));
    node->empty = xmlTextReaderIsEmptyElement(reader.get()) == 1;
    while (xmlTextReaderMoveToNextAttribute(reader.get()) == 1) {
      node->attributes.emplace_back(Text(xmlTextReaderConstName(reader.get())),
                                    Text(xmlTextReaderConstValue(reader.get())));
    }
    xmlTextReaderMoveToElement(reader.get());
    XmlNode* added = node.get();
    open.back()->children.push_back(std::move(node));
    if (!added->empty) open.push_back(added);
  }
  if (status == 0 && !first.seen) return document;

  failure = first.seen ? first.failure
                       : XmlParseFailure{XML_ERR_INTERNAL_ERROR, "The document could not be read",
                                         0, 0, {}};
  // Report the column of the text as written, before the escaping pass lengthened its line.
  int shift = 0;
  for (const EscapeInsertion& insertion : insertions) {
    if (insertion.line == failure.line && insertion.column <= failure.column) shift += 4;
  }
  failure.column -= shift;
  return nullptr;
}

}  // namespace uchr
