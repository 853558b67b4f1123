/* TrueType glyph outlines: glyph bytes through 'loca', part counts through nested composites,
   simple-glyph decoding into 16.16 coordinates and re-encoding, component arguments, bounds,
   long 'loca' and resizing one glyph's slot in 'glyf'. */
#ifndef KOLM_GLYF_H
#define KOLM_GLYF_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* Component flags the outline routines read. */
enum {
  kKolmComponentArgsAreWords = 0x0001,
  kKolmComponentHasScale = 0x0008,
  kKolmComponentMoreComponents = 0x0020,
  kKolmComponentHasXYScale = 0x0040,
  kKolmComponentHasTwoByTwo = 0x0080
};

/* Glyph data arguments are framework blocks (as KolmGetTTGlyphData returns, or a handle's data):
   their size bounds every read.
   Coordinates block: uint32 point count n, then n pairs (x, y) of 16.16 values, big-endian.
   Points block: uint32 point count n, then n 14-byte points: x and y (16.16), contour index
   (uint32, from 0), on-curve flag (uint16), big-endian. */

KOLM_EXPORT KmemPtr KolmGetTTGlyphData(KmemHandle font, uint16_t glyph, USNBlock* usn);
KOLM_EXPORT uint32_t KolmCountTTGlyphParts(KmemHandle font, uint16_t glyph, uint32_t* points,
                                           uint32_t* contours, uint32_t* components, USNBlock* usn);
KOLM_EXPORT KmemPtr KolmExtractGLYFCoords(const void* glyphData, USNBlock* usn);
KOLM_EXPORT KmemPtr KolmExtractGLYFPoints(const void* glyphData, USNBlock* usn);
KOLM_EXPORT void KolmMergeGLYFCoords(KmemHandle glyphData, const void* coordinates, USNBlock* usn);
KOLM_EXPORT void KolmGetTTComponentDeltas(KmemHandle font, uint16_t glyph, uint32_t componentIndex,
                                          int16_t* firstArgument, int16_t* secondArgument,
                                          USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetTTComponentSizeFromFlags(uint16_t flags, uint8_t includeHead);
/* bounds: xMin, yMin, xMax, yMax. */
KOLM_EXPORT void KolmGetTTGlyphBounds(KmemHandle font, uint16_t glyph, int16_t xOffset,
                                      int16_t yOffset, int16_t bounds[4], USNBlock* usn);

KOLM_EXPORT uint32_t KolmGetGlyphLocation(KmemHandle font, uint32_t glyph, uint32_t* length,
                                          USNBlock* usn);
KOLM_EXPORT KmemPtr KolmMakeLongLOCA(KmemHandle font, USNBlock* usn);
/* A short 'loca' whose offsets would pass 131070 bytes is made long, and 'head' says so. */
KOLM_EXPORT void KolmResetGlyphSize(KmemHandle font, uint16_t glyph, uint32_t newSize,
                                    USNBlock* usn);

KOLM_EXTERN_C_END

#endif
