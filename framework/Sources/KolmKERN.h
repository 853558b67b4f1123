/* Kerning ('kern'): the test for state-table subtables, the rewrite of an old 16-bit 'kern' in
   the 1.0 form, and a 'kern' made from the kerning pairs of a family resource. */
#ifndef KOLM_KERN_H
#define KOLM_KERN_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* 1 when a subtable of the font's 'kern' (read in the 1.0 form) has format 1; 0 for a font
   without 'kern'. A subtable shorter than its header or past the table fails with -40. */
KOLM_EXPORT uint8_t KolmDoesKERNHaveStateTables(KmemHandle font, USNBlock* usn);
/* Rewrites an old-form 'kern' (16-bit version 0) in the 1.0 form and stores it; 0 (nothing
   stored) for a font without 'kern' or with one in the 1.0 form already. A subtable shorter than
   its 6-byte header or past the table fails with -40 and stores nothing. The changed flag. */
KOLM_EXPORT uint8_t KolmUpdateKERNTable(KmemHandle font, USNBlock* usn);
/* Stores a format-0 'kern' made from the kerning pairs of one style in the 'FOND' resource
   familyID of the current resource file; character codes become glyphs through the 'cmap'
   subtable encodingIndex (1-based), distances in 4096ths of an em become font units. No
   resource, no kerning table or no pairs for the style give 0 without an error; a pair whose
   glyph lies at or past the glyph count fails with -49, a resource too short for what it
   promises with -40. The changed flag. */
KOLM_EXPORT uint8_t KolmConvertPennrowKerning(KmemHandle font, int16_t familyID, uint16_t style,
                                              uint32_t encodingIndex, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
