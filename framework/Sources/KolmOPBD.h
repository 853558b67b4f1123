/* Baselines ('bsln') and optical bounds ('opbd'): a format-0 baseline table, and the optical
   bounds of a font's glyphs. */
#ifndef KOLM_OPBD_H
#define KOLM_OPBD_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* One glyph's optical bounds (machine order): distances in font units for a format-0 'opbd',
   control-point numbers for format 1, where -1 (0xFFFF) means no control point. */
typedef struct KolmOpticalBounds {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
} KolmOpticalBounds;

/* A new 72-byte 'bsln' of format 0 (default baseline Roman) with the deltas of the five named
   baseline classes; the other 27 are 0. */
KOLM_EXPORT KmemHandle KolmMakeFormat0BaselineTable(int16_t roman, int16_t ideographicCentered,
                                                    int16_t ideographicLow, int16_t hanging,
                                                    int16_t math, USNBlock* usn);

/* 1 when the font has 'opbd' (its format then goes to format, which may be null), else 0 with
   format untouched. */
KOLM_EXPORT uint8_t KolmGetOpticalBoundsFormat(KmemHandle font, uint16_t* format, USNBlock* usn);
/* The glyph's bounds: all 0 for a font without 'opbd' or a glyph its format-0 table does not
   list, all -1 for one its format-1 table does not list (a lookup value of 0 lists no record). -49 for a glyph at or past the glyph
   count and -40 for a record offset past the table, bounds untouched. */
KOLM_EXPORT void KolmGetGlyphOpticalBounds(KmemHandle font, uint16_t glyph,
                                           KolmOpticalBounds* bounds, USNBlock* usn);
/* A new framework pointer block of one record per glyph of the font; null without an error when
   the font has no 'opbd', null with the error when any glyph fails. */
KOLM_EXPORT KolmOpticalBounds* KolmCreateOpticalBoundsArray(KmemHandle font, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
