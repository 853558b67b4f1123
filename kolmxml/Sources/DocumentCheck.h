// A fuse's document checked against its table's form before anything is built from it, and the
// values of its attributes read through the same form.
#ifndef KOLMXML_DOCUMENT_CHECK_H
#define KOLMXML_DOCUMENT_CHECK_H

#include <libxml/tree.h>

#include <cstdint>

#include "AttributeNumbers.h"
#include "DocumentForm.h"
#include "Kolm.h"
#include "KolmXmlException.h"
#include "SaxParser.h"

namespace kolmxml {

namespace form = kolm::xml::form;

// Reports a refusal of the check: -78 for an element or a text the form does not know, -63 for
// the rest; false when there was none.
bool ReportRefusal(const form::Refusal& refusal, USNBlock* usn);
// The same as an exception of the class-based fusers.
[[noreturn]] void ThrowRefusal(const form::Refusal& refusal);
// A parse that failed: -87 with what stopped it (the line and libxml2's message, or the entity
// reference refused), reported.
void ReportParseFailure(const kolm::xml::ParseFailure& failure, USNBlock* usn);

// Checks the whole tree against the form; false (reported) when it refuses it.
bool CheckDocument(const form::Element& root, const xmlDoc* document, USNBlock* usn);

// The value of the element's attribute as its type reads it, the attribute's fallback when it is
// left out; a text the type does not take is -63 naming the element, its line and the text
// (reported), and gives 0.
int64_t GetFormValue(const xmlNode* element, const form::Attribute& attribute, USNBlock* usn);
// The same for a node of the callback parser; a refused text throws.
int64_t GetFormValue(const kolm::xml::SaxNode* node, const form::Attribute& attribute);

// What a refusal of a glyph past the font's glyphs says: "line 12: map glyphRefID=\"900\": the
// font has 800 glyphs".
std::string GlyphPastCountText(const xmlNode* element, uint32_t glyph, uint32_t glyphCount);

}  // namespace kolmxml

#endif
