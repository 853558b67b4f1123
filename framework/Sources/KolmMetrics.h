/* Header and metrics tables: 'head' flags and modified date, one glyph's horizontal or vertical
   metrics, the 'hhea' and 'maxp' extrema of added glyphs, the caret slope, the font's slant
   measured on its colon, and the AAT font descriptor table 'fdsc'. */
#ifndef KOLM_METRICS_H
#define KOLM_METRICS_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* One glyph's advance and side bearing (left from 'hmtx', top from 'vmtx'). */
typedef struct KolmLongMetrics {
  uint16_t advance;
  int16_t sideBearing;
} KolmLongMetrics;

/* Options of KolmMakeFdscTable. */
enum {
  kKolmFdscWiderWhenNoOS2 = 0x1, /* weight and width 1.125 when 'OS/2' gives none */
  kKolmFdscAlphabetic = 0x2      /* alphabetic, slanted by the font's angle */
};

/* 1 when the header was stored, 0 when the font has neither 'head' nor 'bhed'. */
KOLM_EXPORT uint8_t KolmAddHeadFlags(KmemHandle font, uint16_t flags, USNBlock* usn);
KOLM_EXPORT void KolmUpdateHeadModifiedDate(KmemHandle font, USNBlock* usn);

KOLM_EXPORT void KolmGetHMTXMetrics(KmemHandle font, uint32_t glyph, KolmLongMetrics* metrics,
                                    USNBlock* usn);
KOLM_EXPORT void KolmGetVMTXMetrics(KmemHandle font, uint32_t glyph, KolmLongMetrics* metrics,
                                    USNBlock* usn);

/* selector must lie from 1 to 47; the result is 1 when 'hhea' or 'maxp' was stored. */
KOLM_EXPORT uint8_t KolmCheckHHEAAndMAXPTables(KmemHandle font, int32_t selector, USNBlock* usn);
KOLM_EXPORT uint8_t KolmFixHHEAAngle(KmemHandle font, USNBlock* usn);

/* Angles are 16.16 degrees; a positive angle leans to the right. */
KOLM_EXPORT KolmFixed KolmCalculateFontAngle(KmemHandle font, uint8_t* angleKnown, USNBlock* usn);
KOLM_EXPORT KolmFixed KolmGetFDSCAngle(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint8_t KolmMakeFdscTable(KmemHandle font, KolmFixed* angle, uint8_t* angleKnown,
                                      uint32_t options, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
