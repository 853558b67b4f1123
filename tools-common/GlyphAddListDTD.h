// The document type of the XML ADD file (glyph add list): the declarations that the coverage
// analyser writes inside every file it makes and against which the augmenting tool checks every
// file it reads.
#ifndef KOLM_GLYPH_ADD_LIST_DTD_H
#define KOLM_GLYPH_ADD_LIST_DTD_H

namespace kolm::xml {

// The element and attribute declarations, one a line, each ending in a line feed (the text
// between "<!DOCTYPE glyphAddList [" and "]>").
extern const char kGlyphAddListDeclarations[];

}  // namespace kolm::xml

#endif
