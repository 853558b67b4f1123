// The table XML documents of the analysis that kolmxml fuses into a font: two 'cmap' documents,
// 'post', 'prop' and 'Zapf'; and the comment header every report of the analyser carries.
#ifndef KOLMINSPECT_TABLE_DOCUMENTS_H
#define KOLMINSPECT_TABLE_DOCUMENTS_H

#include <cstdio>
#include <string>

#include "FontAnalysis.h"
#include "Kolm.h"

namespace kolminspect {

// The eight-line comment: the local time, the program and its version, the framework's version.
void WriteReportHeader(FILE* stream);
// Rewrites a character name for an attribute value: '"' and '\'' become '`', '&' '%', '<' '['
// and '>' ']'.
void SanitizeAttributeText(std::string& text);
// Text for inside a comment: no "--" and no '-' at the end.
std::string CommentText(std::string text);
// The framework's name of a character; a failure is left in the block (mapped to our codes).
std::string CharacterName(uint32_t character, USNBlock* usn);

// The font's Unicode mapping with a pair for each new glyph whose character the font does not map
// (glyph count + i for new glyph i).
TCharGlyphArray CharGlyphsWithNewGlyphs(TFontAnalysis& analysis);

// The character a glyph name carries in its form: "uni" and four hexadecimal digits, or "u" and
// four to six; false for any other name, a surrogate or a value beyond U+10FFFF.
bool NotationValue(const std::string& name, uint32_t& value);

// -c: every subtable of the font's 'cmap' that a document can describe, its Unicode ones updated
// with what the analysis found (the new glyphs' characters and, with -n, the unencoded glyphs
// named for a character), each as far as its format holds; characters beyond the BMP that no
// subtable holds get a Microsoft subtable of the whole repertoire.
void WriteUpdatedCmapXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// -C: a Unicode mapping made from the glyph names, one glyph per character.
void WriteGlyphNameCmapXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// -p: the 'post' header and every glyph's preferred name (new glyphs too, with -n).
void WritePostXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// -P: the glyphs' 'prop' properties.
void WritePropXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// -z: a 'Zapf' glyph record for every glyph of the font and the named glyph groups.
void WriteZapfXML(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);

}  // namespace kolminspect

#endif
