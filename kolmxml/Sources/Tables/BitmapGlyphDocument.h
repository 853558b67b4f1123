// The BitmapGlyph document shared by the embedded-bitmap dump, its fuse and the generated strike
// of -B: its DTD and the text of a bitMap element's data.
#ifndef KOLMXML_BITMAP_GLYPH_DOCUMENT_H
#define KOLMXML_BITMAP_GLYPH_DOCUMENT_H

#include <cstdint>
#include <string>

#include "Kolm.h"

namespace kolmxml {

// The DTD lines, a list ending in a null pointer (for OutputLines).
extern const char* const kBitmapGlyphDTD[];

// The data attribute's value for an image of rowBytes bytes per row: each row cut to
// writtenBytes bytes, the bits past the image's width cleared. Verbose rows start on a line of
// their own and show "@" and "_"; compact rows are hexadecimal, one blank between rows. Empty when
// rowBytes is 0 or less.
std::string BitmapDataText(const KolmBitMap& bitMap, int32_t writtenBytes, bool compact);

}  // namespace kolmxml

#endif
