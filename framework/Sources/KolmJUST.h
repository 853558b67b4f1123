/* Justification ('just'): simple tables built from a font's glyph properties, and the test for
   class state tables. */
#ifndef KOLM_JUST_H
#define KOLM_JUST_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* Glyphs are classified as whitespace ('prop' class 10) or not through KolmIsWhitespaceProp:
   propTable is a 'prop' table in a framework pointer block (or a handle's data), or null when no
   glyph is whitespace. */

/* Whitespace glyphs may grow and shrink by a quarter to a whole em on both sides; with othersFixed
   set the other glyphs keep their widths, else they get the same limits. */
KOLM_EXPORT KmemHandle KolmMakeGenericJustTable(KmemHandle font, const void* propTable,
                                                uint8_t othersFixed, USNBlock* usn);
/* The caller's justification class state table is copied in as it is; kashidaGlyphs is a handle
   of uint16_t glyphs (machine order), each of which must lie below the font's glyph count (-49).
   Kashida glyphs get the postcompensation action that adds kashidaGlyph. Either handle may be
   null (no class table, no kashida glyphs). */
KOLM_EXPORT KmemHandle KolmMakeKashidaJustTable(KmemHandle font, const void* propTable,
                                                KmemHandle classStateTable,
                                                KmemHandle kashidaGlyphs, uint16_t kashidaGlyph,
                                                USNBlock* usn);
/* 1 when a direction table of the font's 'just' names a class state table; 0 for a font without
   'just'. An offset past the table fails with -40. */
KOLM_EXPORT uint8_t KolmDoesJUSTHaveStateTables(KmemHandle font, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
