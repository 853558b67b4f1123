// The XML ADD file turned into an Add List: the parse, the tree walk that writes the Add List's
// lines and the temporary file the enabler reads them from.
#include "XMLAddFile.h"

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "AugmentMessages.h"
#include "GlyphAddListDTD.h"
#include "KolmCompilers.h"
#include "PlatformPaths.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"
#include "ValueText.h"
#include "XmlDocument.h"

namespace kolmaugment {

namespace {

constexpr uint32_t kLastScalar = 0x10FFFF;
constexpr uint32_t kFirstSurrogate = 0xD800, kLastSurrogate = 0xDFFF;
constexpr unsigned long kLastGlyphIndex = 0xFFFF;
// What separates the tokens of an Add List line: a name holding one would split its line.
constexpr char kSeparators[] = " \t\r\n";

bool IsSkipped(const xmlNode* node) {
  return node->type == XML_PI_NODE || kolm::xml::IsIgnorableNode(node);
}

// The text a node stands for in traces and reports: an element's name, else its content.
std::string NodeText(const xmlNode* node) {
  if (node->type == XML_ELEMENT_NODE || node->content == nullptr) return kolm::xml::NodeName(node);
  return reinterpret_cast<const char*>(node->content);
}

uint32_t CountChildren(const xmlNode* element) {
  uint32_t count = 0;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (!IsSkipped(child)) ++count;
  }
  return count;
}

// Whether an attribute is there; kFailed when it is longer than the walk takes.
enum class Found { kYes, kNo, kFailed };

// The values an Add List line holds: offsets in font units (16 bits), scales in 2.14 (-2 up to
// just under 2), references to one of the first three pieces.
constexpr kolm::values::NumberFormat kOffsetNumber = kolm::values::kInt16Number;
constexpr kolm::values::NumberFormat kReferenceNumber{kolm::values::NumberForm::kDecimal, 0,
                                                      kAddGlyphMaxComponents - 1};
constexpr double kSmallestScale = -2.0;
constexpr double kLargestScale = 1.99993896484375;  // 0x7FFF in 2.14
constexpr const char* kYesNo[] = {"yes", "no"};

// printf-style text of any length (a factor of 1e300 writes 300 digits).
std::string Formatted(const char* format, ...) {
  va_list arguments, again;
  va_start(arguments, format);
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text(size_t(length > 0 ? length : 0), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

}  // namespace

bool ParseUnicodeAttribute(const std::string& text, uint32_t& character) {
  const char* p = text.c_str();
  if (*p == '\\') ++p;
  if (*p == 'U' || *p == 'u') ++p;
  if (*p == '+') ++p;
  if (*p == '\0') return false;
  uint32_t value = 0;
  for (; *p; ++p) {
    const char c = *p;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + uint32_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    if (value > kLastScalar) return false;
  }
  // A surrogate code point is no character.
  if (value >= kFirstSurrogate && value <= kLastSurrogate) return false;
  character = value;
  return true;
}

bool ParseGlyphReference(const std::string& text) {
  if (text.empty() || text.find_first_of(kSeparators) != std::string::npos) return false;
  if (!std::isdigit(static_cast<unsigned char>(text[0]))) return true;
  // A number is a glyph index, which has 16 bits.
  if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5) return false;
  return std::stoul(text) <= kLastGlyphIndex;
}

std::string ScaleSuffix(double x, double y) {
  if (x == 1.0) return y == 1.0 ? std::string() : Formatted("\t-Y %f", y);
  if (x == y) return Formatted("\t-S %f", x);
  if (y == 1.0) return Formatted("\t-X %f", x);
  return Formatted("\t-X %f\t-Y %f", x, y);
}

bool AddListWriter::Fail(int32_t code, const std::string& detail) {
  // The report names the failure and its text, not a place in our code.
  kolm::tools::SetError(usn_, code, "", 0, detail);
  return false;
}

void AddListWriter::Trace(const xmlNode* node, int depth) {
  if (log_ == nullptr) return;
  for (int level = 0; level < depth; ++level) std::fputc('\t', log_);
  std::fprintf(log_, "%s\n", NodeText(node).c_str());
}

namespace {

// The attribute's text into value; Found::kFailed (with -194 set by the caller) when it is longer
// than maxBytes.
Found Attribute(const xmlNode* element, const char* name, size_t maxBytes, std::string& value) {
  if (!kolm::xml::AttributeText(element, name, value)) return Found::kNo;
  return value.size() > maxBytes ? Found::kFailed : Found::kYes;
}

}  // namespace

bool AddListWriter::Refuse(const std::string& where, const char* name, const std::string& text,
                           const std::string& allowed) {
  // As the other refusals of the walk: the value, then the element that holds it.
  return Fail(kAugmentXMLError,
              kolm::values::RefusedValue("", name, text, "") + " of " + where + ": " + allowed);
}

bool AddListWriter::ReadYesNo(const xmlNode* element, const std::string& where, const char* name,
                              bool& value) {
  std::string text;
  value = false;
  if (!kolm::xml::AttributeText(element, name, text)) return true;
  const std::optional<size_t> word = kolm::values::ReadWord(text, kYesNo);
  if (!word) return Refuse(where, name, text, kolm::values::DescribeWords(kYesNo));
  value = *word == 0;
  return true;
}

bool AddListWriter::ReadInteger(const xmlNode* element, const std::string& where, const char* name,
                                const kolm::values::NumberFormat& format, int64_t& value) {
  std::string text;
  if (!kolm::xml::AttributeText(element, name, text)) return Fail(kAugmentXMLMissingAttribute, where);
  if (!kolm::values::ReadNumber(text, format, value))
    return Refuse(where, name, text, kolm::values::DescribeNumber(format));
  return true;
}

bool AddListWriter::ReadScale(const xmlNode* element, const std::string& where, const char* name,
                              double& value) {
  std::string text;
  if (!kolm::xml::AttributeText(element, name, text)) return Fail(kAugmentXMLMissingAttribute, where);
  if (!kolm::values::ReadReal(text, kSmallestScale, kLargestScale, value))
    return Refuse(where, name, text, kolm::values::DescribeReal(kSmallestScale, kLargestScale));
  return true;
}

bool AddListWriter::WriteAddListGlyph(const xmlNode* first, int depth) {
  uint32_t position = 0;
  for (const xmlNode* node = first; node != nullptr; node = node->next) {
    if (IsSkipped(node)) continue;
    Trace(node, depth);
    bool ok;
    if (node->type != XML_ELEMENT_NODE) {
      ok = Fail(kAugmentXMLUnexpectedToken, NodeText(node));
    } else if (kolm::xml::NodeNameIs(node, "glyphAddList")) {
      ok = WriteAddListGlyph(node->children, depth + 1);
    } else if (kolm::xml::NodeNameIs(node, "newGlyph")) {
      ok = WriteNewGlyph(node, position, depth);
    } else if (kolm::xml::NodeNameIs(node, "pieceGlyph")) {
      ok = WriteAddListComponent(node, depth);
    } else {
      ok = Fail(kAugmentXMLUnexpectedToken, NodeText(node));
    }
    if (!ok) return false;
    ++position;
  }
  return true;
}

bool AddListWriter::WriteNewGlyph(const xmlNode* glyph, uint32_t position, int depth) {
  std::string name, unicode, width;
  switch (Attribute(glyph, "name", kMaxNameBytes, name)) {
    case Found::kNo: return Fail(kAugmentXMLMissingAttribute);
    case Found::kFailed: return Fail(kAugmentXMLError, name);
    case Found::kYes: break;
  }
  const std::string element = "newGlyph name=\"" + name + "\"";
  // One glyph per name: the font would get two glyphs that no name tells apart.
  if (name.empty() || name.find_first_of(kSeparators) != std::string::npos)
    return Fail(kAugmentXMLError, element);
  if (!names_.insert(name).second) return Fail(kAugmentXMLError, "a second " + element);
  glyphName_ = name;
  const uint32_t pieces = CountChildren(glyph);
  // A composite of the glyph adder holds one to four pieces.
  if (pieces < 1 || pieces > kAddGlyphMaxComponents) {
    return Fail(kAugmentXMLError, element + " has " + std::to_string(pieces) +
                                      " pieces; a new glyph is made of 1 to " +
                                      std::to_string(kAddGlyphMaxComponents));
  }
  std::string line = name + "\t" + std::to_string(pieces);
  switch (Attribute(glyph, "Unicode", kMaxUnicodeBytes, unicode)) {
    case Found::kFailed: return Fail(kAugmentXMLError, unicode);
    case Found::kNo: break;
    case Found::kYes: {
      uint32_t character = 0;
      // The whole scalar is kept: a character beyond the BMP must not lose its plane.
      if (!ParseUnicodeAttribute(unicode, character))
        return Fail(kAugmentXMLError, "Unicode=\"" + unicode + "\" of " + element +
                                          ": U+ and hexadecimal digits, at most 10FFFF and no "
                                          "surrogate");
      if (log_ != nullptr) {
        std::fprintf(log_, "Adding new mapping #%d, U+%04X => %d\n", int(out_.mappings.size()),
                     unsigned(character), int(glyphCount_ + position));
      }
      out_.mappings.push_back({name, character});
      line += " -v " + std::to_string(character);
      break;
    }
  }
  bool clusterAdvance = false, zeroSidebearings = false;
  if (!ReadYesNo(glyph, element, "useClusterAdvance", clusterAdvance) ||
      !ReadYesNo(glyph, element, "zeroSidebearings", zeroSidebearings)) {
    return false;
  }
  if (clusterAdvance) line += " -C";
  if (zeroSidebearings) line += " -Z";
  switch (Attribute(glyph, "forceAdvanceWidth", kMaxNameBytes, width)) {
    case Found::kFailed: return Fail(kAugmentXMLError, width);
    case Found::kYes: line += " -W " + width; break;
    case Found::kNo: break;
  }
  out_.text += line + "\n";
  return WriteAddListGlyph(glyph->children, depth + 1);
}

bool AddListWriter::WriteAddListComponent(const xmlNode* piece, int depth) {
  std::string reference, relative;
  switch (Attribute(piece, "glyphRefID", kMaxNameBytes, reference)) {
    case Found::kNo: return Fail(kAugmentXMLMissingAttribute);
    case Found::kFailed: return Fail(kAugmentXMLError, reference);
    case Found::kYes: break;
  }
  if (!ParseGlyphReference(reference)) {
    return Fail(kAugmentXMLError, "glyphRefID=\"" + reference + "\" of a pieceGlyph of newGlyph name=\"" +
                                      glyphName_ + "\": a glyph name without blanks, or a glyph "
                                      "index from 0 to 65535");
  }
  const std::string where = "pieceGlyph glyphRefID=\"" + reference + "\" of newGlyph name=\"" +
                            glyphName_ + "\"";
  bool link = false, gap = false;
  if (!ReadYesNo(piece, where, "linkToPrior", link) || !ReadYesNo(piece, where, "addGap", gap)) {
    return false;
  }
  int64_t relativeComponent = 0;
  if (kolm::xml::AttributeText(piece, "relativeComponent", relative) &&
      !ReadInteger(piece, where, "relativeComponent", kReferenceNumber, relativeComponent)) {
    return false;
  }
  int64_t x = 0, y = 0;
  bool zones = false;
  double xScale = 1.0, yScale = 1.0;
  for (const xmlNode* child = piece->children; child != nullptr; child = child->next) {
    if (IsSkipped(child)) continue;
    Trace(child, depth + 1);
    if (kolm::xml::NodeNameIs(child, "position")) {
      const std::string at = "the position of " + where;
      if (!ReadInteger(child, at, "X", kOffsetNumber, x) ||
          !ReadInteger(child, at, "Y", kOffsetNumber, y) ||
          !ReadYesNo(child, at, "useZones", zones)) {
        return false;
      }
    } else if (kolm::xml::NodeNameIs(child, "scale")) {
      if (CountChildren(child) != 1) return Fail(kAugmentXMLError);
      const xmlNode* factor = child->children;
      while (IsSkipped(factor)) factor = factor->next;
      Trace(factor, depth + 2);
      if (kolm::xml::NodeNameIs(factor, "doubleScale")) {
        if (!ReadScale(factor, "the doubleScale of " + where, "value", xScale)) return false;
        yScale = xScale;
      } else if (kolm::xml::NodeNameIs(factor, "scalePair")) {
        const std::string at = "the scalePair of " + where;
        if (!ReadScale(factor, at, "X", xScale) || !ReadScale(factor, at, "Y", yScale)) return false;
      } else {
        return Fail(kAugmentXMLUnexpectedToken, NodeText(factor));
      }
    } else {
      return Fail(kAugmentXMLUnexpectedToken, NodeText(child));
    }
  }
  std::string line = reference + "\t" + std::to_string(x) + "\t" + std::to_string(y);
  if (zones) line += "\t-Z";
  if (link) line += "\t-L";
  if (gap) line += "\t-G";
  if (relativeComponent != 0) line += "\t-R" + std::to_string(relativeComponent);
  out_.text += line + ScaleSuffix(xScale, yScale) + "\n";
  return true;
}

namespace {

// The event-driven parse of a document the tree parse refused, traced on log so that the user
// sees where it went wrong.
struct LowLevelTrace {
  FILE* log;
  int depth = 0;
};

void TraceStart(void* context, const xmlChar* name, const xmlChar**) {
  auto* trace = static_cast<LowLevelTrace*>(context);
  std::fprintf(trace->log, "XMLCreateStrucure: element %s (depth %d)\n",
               reinterpret_cast<const char*>(name), trace->depth);
  ++trace->depth;
}

void TraceEnd(void* context, const xmlChar* name) {
  auto* trace = static_cast<LowLevelTrace*>(context);
  --trace->depth;
  std::fprintf(trace->log, "XMLEndStructure: element %s\n", reinterpret_cast<const char*>(name));
}

void TraceText(void* context, const xmlChar* text, int length) {
  auto* trace = static_cast<LowLevelTrace*>(context);
  const std::string content(reinterpret_cast<const char*>(text), size_t(length));
  if (content.find_first_not_of(" \t\r\n") == std::string::npos) return;
  std::fprintf(trace->log, "XMLCreateStrucure: text \"%s\"\n", content.c_str());
}

void TraceError(void* context, xmlErrorPtr error) {
  auto* trace = static_cast<LowLevelTrace*>(context);
  std::string message = error->message ? error->message : "";
  while (!message.empty() && message.back() == '\n') message.pop_back();
  std::fprintf(trace->log, "Parse error (%d) %s on line %d, character %d\n", error->code,
               message.c_str(), error->line, error->int2);
}

void TraceLowLevelParse(const std::vector<char>& data, FILE* log) {
  LowLevelTrace trace{log};
  xmlSAXHandler handler{};
  handler.startElement = TraceStart;
  handler.endElement = TraceEnd;
  handler.characters = TraceText;
  kolm::xml::ExternalEntityRefusal refusal(true);
  xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &trace, nullptr, 0, nullptr);
  bool parsed = false;
  if (context != nullptr) {
    xmlCtxtUseOptions(context, XML_PARSE_NONET);
    xmlSetStructuredErrorFunc(&trace, TraceError);
    xmlParseChunk(context, data.data(), int(data.size()), 1);
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    parsed = context->wellFormed != 0;
    xmlFreeParserCtxt(context);
  }
  std::fputs("The high-level XML parse failed; switching to the low-level parser\n", log);
  std::fputs(parsed ? "##### The low-level XML parser succeeded where the high-level one failed.\n"
                    : "##### ERROR: XML parse failed!\n",
             log);
  std::fputs("=====\n", log);
}

struct DtdFree {
  void operator()(xmlDtd* dtd) const { xmlFreeDtd(dtd); }
};
struct ValidFree {
  void operator()(xmlValidCtxt* context) const { xmlFreeValidCtxt(context); }
};

// The file format's own declarations, parsed once.
xmlDtd* FormatDocumentType() {
  static const std::unique_ptr<xmlDtd, DtdFree> dtd([] {
    const char* text = kolm::xml::kGlyphAddListDeclarations;
    xmlParserInputBufferPtr input =
        xmlParserInputBufferCreateMem(text, int(std::strlen(text)), XML_CHAR_ENCODING_UTF8);
    return input ? xmlIOParseDTD(nullptr, input, XML_CHAR_ENCODING_UTF8) : nullptr;
  }());
  return dtd.get();
}

// Whether the document follows its own document type (when it has one) and the file format's;
// complaint says why not. A document type that names an outside file is refused: nothing outside
// the document is read, so what it declares cannot be checked.
bool CheckDocumentType(xmlDoc* doc, std::string& complaint) {
  const xmlDtd* own = doc->intSubset;
  if (doc->extSubset != nullptr || (own != nullptr && (own->SystemID || own->ExternalID))) {
    const xmlChar* name = own && own->SystemID ? own->SystemID : own ? own->ExternalID : nullptr;
    complaint = "the document type names an outside file";
    if (name) complaint += std::string(" (") + reinterpret_cast<const char*>(name) + ")";
    complaint += ", which is not read";
    return false;
  }
  // The format asks for one new glyph at least, but kolminspect writes an empty list for a font
  // that lacks nothing: such a list adds nothing and is taken as it is.
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (root != nullptr && xmlStrcmp(root->name, BAD_CAST "glyphAddList") == 0 &&
      xmlFirstElementChild(const_cast<xmlNode*>(root)) == nullptr && root->properties == nullptr) {
    return true;
  }
  xmlDtd* format = FormatDocumentType();
  if (format == nullptr) {
    complaint = "the file format's document type could not be read";
    return false;
  }
  kolm::xml::FirstXmlError first;
  std::unique_ptr<xmlValidCtxt, ValidFree> validation(xmlNewValidCtxt());
  if (!validation) return false;
  const bool valid = (own == nullptr || xmlValidateDocument(validation.get(), doc) == 1) &&
                     xmlValidateDtd(validation.get(), doc, format) == 1;
  if (!valid) {
    complaint = "the document does not follow its document type: " + first.message();
    if (first.line() > 0) complaint += " (line " + std::to_string(first.line()) + ")";
  }
  return valid;
}

}  // namespace

bool ConvertXMLAddData(const std::vector<char>& data, uint32_t glyphCount, bool verbose,
                       FILE* log, AddList& out, USNBlock* usn, const std::string& path) {
  if (data.empty()) {
    kolm::tools::SetError(usn, kAugmentNoXMLData, "", 0);
    return false;
  }
  // The document's own declarations add the implied attributes; nothing outside the document is
  // read. Validation follows the walk (CheckDocumentType).
  const kolm::xml::XMLTree tree = kolm::xml::ParseTree(data, path, verbose);
  if (!tree) {
    if (verbose) TraceLowLevelParse(data, log);
    kolm::tools::SetError(usn, kAugmentXMLNotParsed, "", 0);
    return false;
  }
  // The walk first, whose complaints name the element and the value; then what only the
  // document types tell (an attribute they do not declare, a misplaced element).
  AddListWriter writer(glyphCount, verbose ? log : nullptr, out, usn);
  if (!writer.WriteAddListGlyph(tree->children, 0)) return false;
  std::string complaint;
  if (!CheckDocumentType(tree.get(), complaint)) {
    kolm::tools::SetError(usn, kAugmentXMLError, "", 0, complaint);
    return false;
  }
  return true;
}

bool TemporaryAddList::Create(const std::string& text) {
  Remove();
  std::string path;
  const int descriptor = kolm::platform::MakeTempFile("AddList", path);
  if (descriptor < 0) return false;
  path_ = path;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(descriptor, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += size_t(n);
  }
  const bool closed = ::close(descriptor) == 0;
  return closed && written == text.size();
}

int TemporaryAddList::Remove() {
  if (path_.empty()) return 0;
  const int result = ::unlink(path_.c_str()) == 0 ? 0 : -errno;
  path_.clear();
  return result;
}

namespace {

bool ReadWholeFile(const std::string& path, std::vector<char>& data) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[8192];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.insert(data.end(), buffer, buffer + got);
  const bool ok = !std::ferror(file);
  std::fclose(file);
  return ok;
}

}  // namespace

bool ConvertXMLAddFile(const XMLAddSettings& settings, uint32_t glyphCount, TemporaryAddList& file,
                       KolmFSSpec& addListSlot, AddList& out, USNBlock* usn) {
  std::vector<char> data;
  if (settings.verbose) {
    std::fprintf(stderr, "TessalyURLCreateWithFileSystemPath returned %s\n", settings.path.c_str());
  }
  // A file that cannot be read has no data for the parser, as an empty one.
  if (!ReadWholeFile(settings.path, data)) data.clear();
  if (settings.verbose) std::fputs("Generated XML data\n", stderr);
  if (!ConvertXMLAddData(data, glyphCount, settings.verbose, settings.log, out, usn, settings.path))
    return false;
  if (!file.Create(out.text) ||
      CheckFontPath(file.path().c_str(), &addListSlot, true, settings.verbose, settings.log) != 0) {
    kolm::tools::SetError(usn, kEMFErrFile, "", 0);
    return false;
  }
  if (settings.verbose) {
    std::fprintf(settings.log, "Creating a temporary add file (old-style): %s\n", file.path().c_str());
  }
  return true;
}

}  // namespace kolmaugment
