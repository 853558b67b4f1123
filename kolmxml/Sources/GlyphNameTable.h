// The glyph names of a font from one copy of its 'post' table (tools-common/GlyphNames.h), under
// the name kolmxml's tables use.
#ifndef KOLMXML_GLYPH_NAME_TABLE_H
#define KOLMXML_GLYPH_NAME_TABLE_H

#include "GlyphNames.h"

namespace kolmxml {

using GlyphNameTable = kolm::tools::GlyphNameTable;

}  // namespace kolmxml

#endif
