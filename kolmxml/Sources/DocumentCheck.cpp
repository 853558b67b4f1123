// The check of a fuse's document against its form, and the values read through the form.
#include "DocumentCheck.h"

#include "KolmXmlErrors.h"
#include "KolmXmlSettings.h"
#include "XmlDocument.h"

namespace {

// Turns a document's refusals into tool errors and reads attribute values through the form.
// Failures leave in one of two ways: functions given a USNBlock record the failure, report it and
// return false or 0, while ThrowRefusal and the SaxNode reader raise a TKolmXmlException.
// CheckDocument and the xmlNode reader return at once when the block already holds a code, so
// calls can follow one another and the first failure stands.
constexpr char kSourceFile[] = "Sources/DocumentCheck";

using kolmxml::ToolCode;

// A code carried by the refusal wins over its fault, so an attribute with its own missingCode is
// reported under that code. With 0 the fault decides.
ToolCode CodeOf(const kolmxml::form::Refusal& refusal) {
  if (refusal.code != 0) return static_cast<ToolCode>(refusal.code);
  return refusal.fault == kolmxml::form::Fault::kUnknown ? ToolCode::kXMLBadToken
                                                        : ToolCode::kXMLParse;
}

}  // namespace

namespace kolmxml {

bool ReportRefusal(const form::Refusal& refusal, USNBlock* usn) {
  if (!refusal) return false;
  KOLMXML_FAIL_EXTRA(usn, CodeOf(refusal), refusal.text);
  ReportError(usn);
  return true;
}

void ThrowRefusal(const form::Refusal& refusal) {
  // No assertion failed: the report is the refusal alone, without a line of the exception.
  TKolmXmlException exception(static_cast<int32_t>(CodeOf(refusal)), kSourceFile, __LINE__, "");
  // The text and the mark must be set before the throw, because the handler receives an object
  // made from this local one.
  exception.SetExtraText(refusal.text);
  exception.MarkRefusal();
  throw exception;
}

void ReportParseFailure(const kolm::xml::ParseFailure& failure, USNBlock* usn) {
  KOLMXML_FAIL_EXTRA(usn, ToolCode::kParserFailed, failure.Text());
  ReportError(usn);
}

bool CheckDocument(const form::Element& root, const xmlDoc* document, USNBlock* usn) {
  // False also comes back for an earlier failure, so it does not by itself mean that this document
  // was refused.
  if (usn->code != 0) return false;
  return !ReportRefusal(form::CheckTree(root, document), usn);
}

int64_t GetFormValue(const xmlNode* element, const form::Attribute& attribute, USNBlock* usn) {
  // The 0 given on failure can also be a real value, so callers have to look at usn->code to tell
  // them apart.
  if (usn->code != 0) return 0;
  std::string text;
  if (!kolm::xml::AttributeText(element, attribute.name, text)) {
    // The fallback is returned as it stands, without passing through ReadValue.
    if (attribute.presence == form::Presence::kOptional) return attribute.fallback;
    KOLMXML_FAIL_EXTRA(usn, attribute.missingCode != 0 ? ToolCode(attribute.missingCode) : ToolCode::kXMLParse,
                       "line " + std::to_string(form::LineOf(element)) + ": " +
                           kolm::xml::NodeName(element) + " lacks " + attribute.name);
    ReportError(usn);
    return 0;
  }
  // Traced before the text is converted, so that a refused value still shows up.
  if (gVerbose) PrintDiagnostic(std::string(attribute.name) + "\n" + text + "\n");
  int64_t value = 0;
  if (!form::ReadValue(attribute.type, text, value)) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse,
                       form::RefusedValueText(form::LineOf(element), kolm::xml::NodeName(element),
                                              attribute.name, text, attribute.type));
    ReportError(usn);
    return 0;
  }
  return value;
}

int64_t GetFormValue(const kolm::xml::SaxNode* node, const form::Attribute& attribute) {
  const std::string* text = node->FindAttribute(attribute.name);
  if (text == nullptr) {
    if (attribute.presence == form::Presence::kOptional) return attribute.fallback;
    // ThrowRefusal does not return, which is why text can be dereferenced below without another
    // test.
    ThrowRefusal({form::Fault::kValue,
                  "line " + std::to_string(node->line) + ": " + node->name + " lacks " + attribute.name,
                  attribute.missingCode});
  }
  if (gVerbose) std::fprintf(stderr, "%s\n%s\n", attribute.name, text->c_str());
  int64_t value = 0;
  if (!form::ReadValue(attribute.type, *text, value)) {
    ThrowRefusal({form::Fault::kValue, form::RefusedValueText(node->line, node->name,
                                                              attribute.name, *text, attribute.type)});
  }
  return value;
}

// Only builds the text; the caller has to record and report the failure.
std::string GlyphPastCountText(const xmlNode* element, uint32_t glyph, uint32_t glyphCount) {
  return "line " + std::to_string(form::LineOf(element)) + ": " + kolm::xml::NodeName(element) +
         " glyphRefID=\"" + std::to_string(glyph) + "\": the font has " + std::to_string(glyphCount) +
         " glyphs";
}

}  // namespace kolmxml
