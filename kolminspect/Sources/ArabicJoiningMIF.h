// The Arabic joining table of the default Morph Input File, made for the font: Unicode's joining
// data classes every letter of the Arabic script, and each glyph is the one the font holds for
// its character, in its 'cmap' or by its glyph name.
#ifndef KOLMINSPECT_ARABIC_JOINING_MIF_H
#define KOLMINSPECT_ARABIC_JOINING_MIF_H

#include <cstdio>

#include "FontAnalysis.h"

namespace kolminspect {

// Writes the subtable. Dual-joining letters are Quads and right-joining ones Doubles, whether or
// not the font has their forms; transparent characters are Ignores, and so is every glyph the
// file's composition ligatures (the font's 'ccmp', the precomposed glyphs) make of them alone;
// join-causing characters are Joiners. A character the font's 'cmap' maps is written U+XXXX, one
// it holds only under a glyph name by that name, one it lacks not at all. A letter with
// presentation forms of which the font holds none is named in a warning on the log. A font
// without any Arabic letter, mark or joiner gets a comment line instead.
void WriteArabicJoiningTable(TFontAnalysis& analysis, FILE* stream);

}  // namespace kolminspect

#endif
