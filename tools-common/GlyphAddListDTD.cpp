// The XML ADD file's declarations, as the file format gives them. A font that lacks nothing still
// gets a list, empty, which these do not allow; the glyph adder takes it as adding nothing.
#include "GlyphAddListDTD.h"

namespace kolm::xml {

const char kGlyphAddListDeclarations[] =
    "<!ELEMENT glyphAddList (newGlyph+)>\n"
    "<!ELEMENT newGlyph (pieceGlyph+)>\n"
    "<!ELEMENT pieceGlyph (position, (scale?))>\n"
    "<!ELEMENT position EMPTY>\n"
    "<!ELEMENT scale (doubleScale | scalePair)>\n"
    "<!ELEMENT doubleScale EMPTY>\n"
    "<!ELEMENT scalePair EMPTY>\n"
    "<!ATTLIST newGlyph name CDATA #REQUIRED\n"
    "\tUnicode CDATA #IMPLIED\n"
    "\tuseClusterAdvance CDATA #IMPLIED\n"
    "\tzeroSidebearings CDATA #IMPLIED\n"
    "\tforceAdvanceWidth CDATA #IMPLIED\n"
    ">\n"
    "<!ATTLIST pieceGlyph glyphRefID CDATA #REQUIRED\n"
    "\tlinkToPrior CDATA #IMPLIED\n"
    "\taddGap CDATA #IMPLIED\n"
    "\trelativeComponent CDATA #IMPLIED\n"
    ">\n"
    "<!ATTLIST position X CDATA #REQUIRED\n"
    "\tY CDATA #REQUIRED\n"
    "\tuseZones CDATA #IMPLIED\n"
    ">\n"
    "<!ATTLIST doubleScale value CDATA #REQUIRED\n"
    ">\n"
    "<!ATTLIST scalePair X CDATA #REQUIRED\n"
    "\tY CDATA #REQUIRED\n"
    ">\n";

}  // namespace kolm::xml
