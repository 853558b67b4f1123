// The XML ADD file turned into an Add List: the parse, the tree walk that writes the Add List's
// lines and the temporary file the enabler reads them from.
#include "XMLAddFile.h"

#include <libxml/parser.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "AugmentMessages.h"
#include "PlatformPaths.h"
#include "ToolErrors.h"
#include "ToolUtilities.h"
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

bool IsYes(const xmlNode* element, const char* name) {
  std::string value;
  return kolm::xml::AttributeText(element, name, value) && strcasecmp(value.c_str(), "yes") == 0;
}

// Whether an attribute is there; kFailed when it is longer than the walk takes.
enum class Found { kYes, kNo, kFailed };

long IntegerValue(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
double RealValue(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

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
  std::string line = name + "\t" + std::to_string(CountChildren(glyph));
  switch (Attribute(glyph, "Unicode", kMaxUnicodeBytes, unicode)) {
    case Found::kFailed: return Fail(kAugmentXMLError, unicode);
    case Found::kNo: break;
    case Found::kYes: {
      uint32_t character = 0;
      // The whole scalar is kept: a character beyond the BMP must not lose its plane.
      if (!ParseUnicodeAttribute(unicode, character))
        return Fail(kAugmentXMLError, "Unicode=\"" + unicode + "\" of " + element);
      if (log_ != nullptr) {
        std::fprintf(log_, "Adding new mapping #%d, U+%04X => %d\n", int(out_.mappings.size()),
                     unsigned(character), int(glyphCount_ + position));
      }
      out_.mappings.push_back({name, character});
      line += " -v " + std::to_string(character);
      break;
    }
  }
  if (IsYes(glyph, "useClusterAdvance")) line += " -C";
  if (IsYes(glyph, "zeroSidebearings")) line += " -Z";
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
                                      glyphName_ + "\"");
  }
  const bool link = IsYes(piece, "linkToPrior"), gap = IsYes(piece, "addGap");
  const long relativeComponent =
      kolm::xml::AttributeText(piece, "relativeComponent", relative) ? IntegerValue(relative) : 0;
  long x = 0, y = 0;
  bool zones = false;
  double xScale = 1.0, yScale = 1.0;
  for (const xmlNode* child = piece->children; child != nullptr; child = child->next) {
    if (IsSkipped(child)) continue;
    Trace(child, depth + 1);
    std::string xText, yText, value;
    if (kolm::xml::NodeNameIs(child, "position")) {
      if (!kolm::xml::AttributeText(child, "X", xText) ||
          !kolm::xml::AttributeText(child, "Y", yText)) {
        return Fail(kAugmentXMLMissingAttribute);
      }
      x = IntegerValue(xText);
      y = IntegerValue(yText);
      zones = IsYes(child, "useZones");
    } else if (kolm::xml::NodeNameIs(child, "scale")) {
      if (CountChildren(child) != 1) return Fail(kAugmentXMLError);
      const xmlNode* factor = child->children;
      while (IsSkipped(factor)) factor = factor->next;
      Trace(factor, depth + 2);
      if (kolm::xml::NodeNameIs(factor, "doubleScale")) {
        if (!kolm::xml::AttributeText(factor, "value", value)) return Fail(kAugmentXMLMissingAttribute);
        xScale = yScale = RealValue(value);
      } else if (kolm::xml::NodeNameIs(factor, "scalePair")) {
        if (!kolm::xml::AttributeText(factor, "X", xText) ||
            !kolm::xml::AttributeText(factor, "Y", yText)) {
          return Fail(kAugmentXMLMissingAttribute);
        }
        xScale = RealValue(xText);
        yScale = RealValue(yText);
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

int TreeOptions(bool verbose) {
  // Validation against the document's own DTD adds the implied attributes; nothing outside the
  // document (an external DTD or entity, the network) is read.
  int options = XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_DTDVALID | XML_PARSE_NOBLANKS |
                XML_PARSE_NONET;
  if (!verbose) options |= XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
  return options;
}

}  // namespace

bool ConvertXMLAddData(const std::vector<char>& data, uint32_t glyphCount, bool verbose,
                       FILE* log, AddList& out, USNBlock* usn, const std::string& path) {
  if (data.empty()) {
    kolm::tools::SetError(usn, kAugmentNoXMLData, "", 0);
    return false;
  }
  kolm::xml::XMLTree tree;
  {
    kolm::xml::ExternalEntityRefusal refusal(verbose);
    tree.reset(xmlReadMemory(data.data(), int(data.size()), path.c_str(), nullptr,
                             TreeOptions(verbose)));
  }
  if (!tree) {
    if (verbose) TraceLowLevelParse(data, log);
    kolm::tools::SetError(usn, kAugmentXMLNotParsed, "", 0);
    return false;
  }
  AddListWriter writer(glyphCount, verbose ? log : nullptr, out, usn);
  return writer.WriteAddListGlyph(tree->children, 0);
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
