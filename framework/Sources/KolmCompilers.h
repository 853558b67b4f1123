/* Services of the compilers and generators that the framework's table libraries use: the glyph
   adder's Add Lists. Reported in the glyph adder's domain ('erat'). */
#ifndef KOLM_COMPILERS_H
#define KOLM_COMPILERS_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* A new Add List of one glyph with one component; the caller frees it with KmemDisposePtr. */
KOLM_EXPORT KmemPtr QuickMakeAddsList(const char* glyphName, uint16_t glyphFlags,
                                      uint16_t componentGlyph, int16_t componentXOffset,
                                      int16_t componentYOffset, USNBlock* usn);
/* Appends the list's glyphs after the font's last glyph; angle (16.16) places the second and
   later components. Nonzero when the font changed. */
KOLM_EXPORT uint8_t AddTrueTypeGlyphs(KmemHandle font, KmemPtr addList, KolmFixed angle,
                                      USNBlock* usn);

KOLM_EXTERN_C_END

#endif
