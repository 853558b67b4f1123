// The XML ADD file (-g): the glyphs to add to the font, each a composite of glyphs it has. The
// new glyphs of the analysis come first, then the characters that the glyph-piece database
// says can be built from the font's pieces.
#ifndef KOLMINSPECT_GLYPH_ADD_LIST_H
#define KOLMINSPECT_GLYPH_ADD_LIST_H

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "FontAnalysis.h"
#include "Kolm.h"
#include "KolmDatabase.h"

namespace kolminspect {

void WriteGlyphAddList(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// The same, with the given glyph-piece database (an array; null for none).
void WriteGlyphAddList(TFontAnalysis& analysis, FILE* stream, const KolmPlistValue* pieces,
                       USNBlock* usn);

// The names and characters of the new glyphs a file holds so far.
struct WrittenGlyphs {
  std::set<std::string> names;
  std::set<uint32_t> characters;
};

// The add-list elements of one glyph-piece database entry: its plain form when the font lacks
// the character and has every piece, then its ".small" form likewise; a form whose name the
// font's glyphs or those written already have, or whose character one written already has, is
// left out. Throws TKolmInspectKolmException when a name cannot be found.
void WritePieceDatabaseEntry(TFontAnalysis& analysis, FILE* stream, const KolmPlistValue* entry,
                             WrittenGlyphs& written);

// Text and characters with the XML specials replaced by references.
void WriteXMLEscapedText(FILE* stream, const char* text);
void WriteXMLEscapedChar(FILE* stream, char c);

}  // namespace kolminspect

#endif
