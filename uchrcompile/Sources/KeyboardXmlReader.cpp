// The keyboard-layout document reader: an escaping pass over the text, then libxml2's streaming
// reader, which tells empty-element tags apart and hands back attribute values as text.
#include "KeyboardXmlReader.h"

#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <climits>
#include <optional>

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

// UTF-8, a surrogate code unit as its own 3-byte form so that a lone one survives.
void AppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

constexpr uint32_t kLastCodePoint = 0x10FFFF;

// The code point of a character reference's body ("#x1F600", "#233"), or nothing when the body
// is not one: no digits, a digit of another base, a capital "X", or beyond U+10FFFF.
std::optional<uint32_t> CharacterReference(std::string_view body) {
  if (!body.starts_with('#')) return std::nullopt;
  body.remove_prefix(1);
  const bool hex = body.starts_with('x');
  if (hex) body.remove_prefix(1);
  if (body.empty()) return std::nullopt;
  uint32_t value = 0;
  for (const char c : body) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    value = value * (hex ? 16 : 10) + digit;
    if (value > kLastCodePoint) return std::nullopt;
  }
  return value;
}

// The five escapes every XML document has without declaring them.
std::optional<char> PredefinedEscape(std::string_view name) {
  static constexpr std::pair<std::string_view, char> kEscapes[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [escape, c] : kEscapes) {
    if (escape == name) return c;
  }
  return std::nullopt;
}

// Whether the body could name an entity: not empty, no blank or markup character, not
// starting with a digit, '.' or '-'.
bool IsEntityName(std::string_view body) {
  if (body.empty() || (body[0] >= '0' && body[0] <= '9') || body[0] == '.' || body[0] == '-') {
    return false;
  }
  return body.find_first_of(" \t\r\n&<>\"'#;") == std::string_view::npos;
}

}  // namespace

ValueDecoding DecodeAttributeValue(std::string_view written, std::string& value,
                                   std::string& reference) {
  value.clear();
  size_t i = 0;
  while (i < written.size()) {
    const size_t amp = written.find('&', i);
    value.append(written.substr(i, amp == std::string_view::npos ? amp : amp - i));
    if (amp == std::string_view::npos) break;
    const size_t semicolon = written.find(';', amp);
    const std::string_view body =
        semicolon == std::string_view::npos ? written.substr(amp + 1)
                                            : written.substr(amp + 1, semicolon - amp - 1);
    const bool ended = semicolon != std::string_view::npos;
    if (const std::optional<uint32_t> c = ended ? CharacterReference(body) : std::nullopt) {
      AppendUtf8(value, *c);
    } else if (const std::optional<char> escape = ended ? PredefinedEscape(body) : std::nullopt) {
      value.push_back(*escape);
    } else if (ended && IsEntityName(body)) {
      reference = body;
      return ValueDecoding::kEntity;
    } else {
      // The reference as far as it goes: through its ';', or up to a blank, at most 32 bytes.
      std::string_view shown = written.substr(amp, ended ? semicolon + 1 - amp : written.size());
      shown = shown.substr(0, std::min(shown.find(' '), size_t{32}));
      reference = shown;
      return ValueDecoding::kBadReference;
    }
    i = semicolon + 1;
  }
  return ValueDecoding::kDecoded;
}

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
    failure = {XML_ERR_INTERNAL_ERROR, "Document too large", 0, 0, {}, {}, {}};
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
    failure = {XML_ERR_NO_MEMORY, "The parser could not be created", 0, 0, {}, {}, {}};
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
    for (auto& [name, value] : node->attributes) {
      std::string decoded, reference;
      const ValueDecoding decoding = DecodeAttributeValue(value, decoded, reference);
      if (decoding == ValueDecoding::kEntity) {
        failure.entity = std::move(reference);
        return nullptr;
      }
      if (decoding == ValueDecoding::kBadReference) {
        failure.reference = std::move(reference);
        failure.attribute = name;
        failure.line = static_cast<int>(xmlGetLineNo(xmlTextReaderCurrentNode(reader.get())));
        return nullptr;
      }
      value = std::move(decoded);
    }
    XmlNode* added = node.get();
    open.back()->children.push_back(std::move(node));
    if (!added->empty) open.push_back(added);
  }
  if (status == 0 && !first.seen) return document;

  failure = first.seen ? first.failure
                       : XmlParseFailure{XML_ERR_INTERNAL_ERROR, "The document could not be read",
                                         0, 0, {}, {}, {}};
  // Report the column of the text as written, before the escaping pass lengthened its line.
  int shift = 0;
  for (const EscapeInsertion& insertion : insertions) {
    if (insertion.line == failure.line && insertion.column <= failure.column) shift += 4;
  }
  failure.column -= shift;
  return nullptr;
}

}  // namespace uchr
