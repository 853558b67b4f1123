/* Per-glyph records of the glyph-information table 'Zapf': a copy of one glyph's record and the
   padded size of a record. */
#ifndef KOLM_ZAPF_H
#define KOLM_ZAPF_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* A new framework pointer holding a copy of the glyph's record (unpadded); null without an error
   when the font has no 'Zapf'. -49 for a glyph at or above the glyph count. */
KOLM_EXPORT KmemPtr KolmGetZAPFGyphInfo(KmemHandle font, uint16_t glyph, USNBlock* usn);

/* The record's size rounded up to a multiple of 4; 0 for null, and 0 (the error delivered again)
   when the block already holds an error. The record is a framework pointer block: its size bounds
   the measuring, and a record that runs past it fails with -40. */
KOLM_EXPORT uint32_t KolmZAPFGlyphInfoSize(const void* glyphInfo, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
