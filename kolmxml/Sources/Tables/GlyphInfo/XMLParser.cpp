// The 'Zapf' record base: the writer of the records' XML and the steps every record shares.
#include "GlyphInfo/XMLParser.h"

#include <algorithm>
#include <cstring>

#include "GlyphNameTable.h"
#include "KolmPOST.h"
#include "KolmTags.h"
#include "KolmXmlInput.h"
#include "KolmXmlOutput.h"
#include "XmlWriter.h"
#include "KolmXmlSettings.h"

namespace kolmxml::zapf {
namespace {

// Supplies what the 'Zapf' records have in common: an XML writer, default forms of the record
// methods, and helpers for errors, nodes and text. OutputXML and PrintXML each wrap their target
// in an XMLWriter and hand it to the record's virtual WriteXML, so a record has one description
// for both the output document and a trace. Errors are reported where they arise and then only
// passed on, with the first code kept. NodeStatus does this for constructors that read XML.
constexpr char kSourceFile[] = "Sources/XMLParser";
// Limits the text attached to an error, whoever supplies it.
constexpr size_t kMaxExtraBytes = 255;

}  // namespace

// ---- writer ----

XMLWriter::~XMLWriter() = default;

bool XMLWriter::Write(uint32_t level, std::string_view text) {
  std::string line(level, '\t');
  line.append(text);
  // A trace goes straight to its stream and needs no status block.
  if (trace_ != nullptr) {
    std::fwrite(line.data(), 1, line.size(), trace_);
    return true;
  }
  // After a failure every later write returns false, which ends the && chains in the records'
  // WriteXML.
  if (usn_ == nullptr || usn_->code != 0) return false;
  KOLMXML_STEP(usn_);
  if (::OutputASCIIString(line.c_str()) != 0) {
    Fail(usn_, ToolCode::kFileIO, kSourceFile, __LINE__, text.substr(0, kMaxExtraBytes));
    return false;
  }
  return true;
}

std::string XMLWriter::GlyphName(KmemHandle font, uint16_t glyph) {
  // Used whenever the font yields no name: glyph 36 becomes "a36".
  std::string fallback = "a" + std::to_string(glyph);
  USNBlock lookup;
  ClearUSN(&lookup);
  auto known = names_.find(font);
  if (known == names_.end()) {
    // The table enters the map before it is opened and stays there even if that fails, so each
    // font is opened at most once per writer.
    known = names_.emplace(font, std::make_unique<GlyphNameTable>()).first;
    known->second->Open(font, &lookup);
  }
  if (lookup.code == 0 && known->second->HoldsNames()) {
    std::string name;
    known->second->Name(glyph, name, &lookup);
    if (lookup.code == 0 && !name.empty()) return name;
  }
  // Reported but kept out of usn_, so a missing name doesn't stop the output.
  if (lookup.code != 0) {
    MapFrameworkStatus(&lookup);
    ReportError(&lookup);
  }
  return fallback;
}

bool XMLWriter::FrameworkFailure(USNBlock& block) {
  // Only the first failure is taken over. The result is false either way, so a WriteXML can return
  // this call directly.
  if (usn_ != nullptr && usn_->code == 0) {
    usn_->code = block.code;
    std::memcpy(usn_->extraText, block.extraText, sizeof(block.extraText));
    MapFrameworkStatus(usn_);
    KOLMXML_STEP(usn_);
    ReportError(usn_);
  }
  return false;
}

// ---- base ----

void TXMLParser::OutputXML(uint32_t level, USNBlock* usn) const {
  if (usn->code != 0) return;
  XMLWriter writer(usn);
  // The result can be dropped, since a failed write has left its code in usn.
  WriteXML(writer, level);
}

void TXMLParser::PrintXML(uint32_t level, FILE* stream) const {
  XMLWriter writer(stream);
  WriteXML(writer, level);
}

bool TXMLParser::WriteXML(XMLWriter&, uint32_t) const { return true; }

// For callers that don't need the length. An override of the other form hides this one, hence the
// using declarations in the derived classes.
void TXMLParser::Resurrect(kolm::ByteView data, USNBlock* usn) {
  uint32_t consumed = 0;
  Resurrect(data, consumed, usn);
}

void TXMLParser::Resurrect(kolm::ByteView, uint32_t& consumed, USNBlock*) { consumed = 0; }

uint32_t TXMLParser::GetFlattenedSize(USNBlock*) const { return 0; }

void TXMLParser::Flatten(KmemHandle, FTBHandle, USNBlock*) const {}

// ---- shared steps ----

NodeStatus::NodeStatus(USNBlock* caller) : caller_(caller) { ClearUSN(&usn_); }

// Runs when the reading constructor ends. An earlier code in the caller's block is kept, and a
// null caller is allowed.
NodeStatus::~NodeStatus() {
  // The failure was reported where it arose; the caller only learns that there was one.
  if (usn_.code != 0 && caller_ != nullptr && caller_->code == 0) {
    caller_->code = static_cast<int32_t>(ToolCode::kAlreadyReported);
  }
}

void Fail(USNBlock* usn, ToolCode code, const char* sourceFile, int line, std::string_view extra) {
  SetToolError(usn, code, sourceFile, line, extra.substr(0, std::min(extra.size(), kMaxExtraBytes)));
  ReportError(usn);
}

bool BuilderFailed(USNBlock* usn, bool keepBuilderCode) {
  // A clean block returns before anything is mapped or reported, so this can follow any group of
  // appends.
  if (usn->code == 0) return false;
  if (!keepBuilderCode) MapFrameworkStatus(usn);
  ReportError(usn);
  return true;
}

void ShowNode(const xmlNode* node) {
  if (!gVerbose || node == nullptr) return;
  std::fprintf(stderr, "<%s> (XML node of type %d)\n", NodeName(node), static_cast<int>(node->type));
}

bool CheckNode(const xmlNode* node, const char* sourceFile, int line, USNBlock* usn) {
  if (node != nullptr && node->name != nullptr) return true;
  Fail(usn, ToolCode::kXMLParse, sourceFile, line);
  return false;
}

void FailUnexpectedNode(const xmlNode* node, const char* sourceFile, int line, USNBlock* usn) {
  std::string what = NodeName(node);
  // A text node is shown by its content, which says more than its node name.
  if (node->type == XML_TEXT_NODE && node->content != nullptr) {
    what = reinterpret_cast<const char*>(node->content);
  }
  std::string roman;
  // If the text can't be converted, the error is still reported, only without it.
  if (!ConvertToMacRoman(what.c_str(), kMaxExtraBytes, roman)) roman.clear();
  Fail(usn, ToolCode::kXMLBadToken, sourceFile, line, roman);
}

std::vector<const xmlNode*> ElementChildren(const xmlNode* element) {
  std::vector<const xmlNode*> children;
  if (element == nullptr) return children;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    // The pointers belong to the document and are good only as long as its tree is.
    if (!IsIgnorableNode(child)) children.push_back(child);
  }
  return children;
}

uint16_t Get16BitAttribute(const xmlNode* element, const char* name, USNBlock* usn) {
  // The range given here makes the cast lossless.
  return static_cast<uint16_t>(GetLongAttributeInRange(element, name, 0, 65535, usn));
}

bool HasAttribute(const xmlNode* element, const char* name) {
  return element != nullptr &&
         xmlHasProp(const_cast<xmlNode*>(element), reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

std::string AttributeText(std::string_view macRoman) {
  // Converts first, so that the escaping works on the UTF-8 that is written.
  return kolm::xml::Escaped(MacRomanToUTF8(macRoman));
}

std::string CommentText(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    // XML forbids two hyphens in a row inside a comment, so a space parts them: "---" becomes "- -
    // -".
    if (c == '-' && !out.empty() && out.back() == '-') out.push_back(' ');
    // Testing c > 0 lets the bytes of multibyte UTF-8 characters through where char is signed and
    // they are negative.
    if (c > 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      out += "\xEF\xBF\xBD";  // no XML document may hold the other control characters
    } else {
      out.push_back(c);
    }
  }
  return out;
}

bool CountGlyphs(KmemHandle font, uint32_t& count, USNBlock* usn) {
  KOLMXML_STEP(usn);
  count = KolmCountFontGlyphs(font, usn);
  return !FrameworkCallFailed(usn);
}

}  // namespace kolmxml::zapf
