// The XML ADD file (-g): the glyphs to add to the font, each a composite of glyphs it has. The
// new glyphs of the analysis come first, then the characters that the glyph-piece database
// says can be built from the font's pieces.
#ifndef KOLMINSPECT_GLYPH_ADD_LIST_H
#define KOLMINSPECT_GLYPH_ADD_LIST_H

#include <cstdio>

#include "FontAnalysis.h"
#include "Kolm.h"
#include "KolmDatabase.h"

namespace kolminspect {

void WriteGlyphAddList(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// The same, with the given glyph-piece database (an array; null for none).
void WriteGlyphAddList(TFontAnalysis& analysis, FILE* stream, const KolmPlistValue* pieces,
                       USNBlock* usn);

// The add-list elements of one glyph-piece database entry: its plain form when the font lacks
// the character and has every piece, then its ".small" form likewise. Throws
// TKolmInspectKolmException when a name cannot be found.
void WritePieceDatabaseEntry(TFontAnalysis& analysis, FILE* stream, const KolmPlistValue* entry);

// Text and characters with the XML specials replaced by references.
void WriteXMLEscapedText(FILE* stream, const char* text);
void WriteXMLEscapedChar(FILE* stream, char c);

}  // namespace kolminspect

#endif
