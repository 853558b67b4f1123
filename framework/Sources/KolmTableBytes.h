// A font's table as a bounded view of its bytes, for the suite's programs that read a table many
// times over (a part per glyph): the bytes are read once (a large table mapped) and every later
// read is a bounded read of memory. Outside the C interface: C++ callers only.
#ifndef KOLM_TABLE_BYTES_H
#define KOLM_TABLE_BYTES_H

#include "KolmFont.h"
#include "KolmReader.h"

namespace kolm {

// The bytes of the font's table with the tag. The view stays valid until the table is replaced or
// deleted, the font is saved or disposed of. False, with an empty view, when the font has no such
// table (the status untouched) or its bytes cannot be read (the status says why).
KOLM_EXPORT bool FontTableBytes(KmemHandle font, KolmFourCharCode tag, ByteView& view,
                                USNBlock* usn);

}  // namespace kolm

#endif
