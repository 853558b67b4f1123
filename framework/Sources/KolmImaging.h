/* Glyph imaging: a glyph of a font as a 1-bit image at a point size, or as its outline, through
   exchangeable imaging systems. System 5 renders with FreeType from a copy of the font in memory;
   systems 1 to 4 are never available; 0 stands for the default system. */
#ifndef KOLM_IMAGING_H
#define KOLM_IMAGING_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

enum {
  kKimgDefaultImagingSystem = 0,
  kKimgRendererImagingSystem = 5,
  kKimgNoImagingSystem = 65535
};

/* Bounds of an image in pixels relative to the glyph's origin on the baseline, y growing
   downward. */
typedef struct KolmBitMapBounds {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
} KolmBitMapBounds;

/* One image: (bottom - top) rows of rowBytes bytes, 1 bit per pixel, the leftmost pixel in a
   byte's most significant bit, 1 where the glyph covers the pixel; the bits past the width at the
   end of each row are 0. The rows are a framework pointer block (null when the glyph draws
   nothing, and then every field is 0). */
typedef struct KolmBitMap {
  unsigned char* baseAddr;
  int16_t rowBytes;
  KolmBitMapBounds bounds;
} KolmBitMap;

/* The record an imaging context's handle holds. engine is the back end's renderer state. */
typedef struct KimgContextRecord {
  uint16_t imagingSystem;
  uint8_t fractional;
  KolmFixed pointSize;
  uint16_t pixelDepth;
  void* engine;
} KimgContextRecord;

/* A framework handle holding a KimgContextRecord. */
typedef KmemHandle KimgContext;

/* Outline handles are framework handles, freed with KmemDisposeHandle. They hold, in machine
   byte order: a uint32 contour count, then per contour a uint32 point count n, (n + 31) / 32
   uint32 words of flag bits (bit i % 32 of word i / 32 is set when point i lies on the curve,
   clear for a control point), and n points, each an x and a y in 16.16 pixels, y growing upward.
   A glyph without contours gives a handle holding only the count 0. */

KOLM_EXPORT uint16_t KimgGetDefaultImagingSystem(USNBlock* usn);
KOLM_EXPORT uint8_t KimgImagingSystemAvailable(uint16_t system, USNBlock* usn);
KOLM_EXPORT uint8_t KimgSetCurrentImagingSystem(uint16_t system, USNBlock* usn);
KOLM_EXPORT uint16_t KimgGetCurrentImagingSystem(USNBlock* usn);

KOLM_EXPORT KimgContext KimgNewContext(KmemHandle font, KolmFixed pointSize, uint8_t fractional,
                                       USNBlock* usn);
KOLM_EXPORT void KimgDisposeContext(KimgContext context, USNBlock* usn);
KOLM_EXPORT void KimgSetPointsize(KimgContext context, KolmFixed pointSize, USNBlock* usn);
KOLM_EXPORT void KimgSetPixelDepth(KimgContext context, uint16_t depth, USNBlock* usn);
KOLM_EXPORT void KimgSetFractional(KimgContext context, uint8_t fractional, USNBlock* usn);
/* advance receives the glyph's advance width in 16.16 pixels. */
KOLM_EXPORT void KimgGetImage(KimgContext context, uint16_t glyph, KolmBitMap* bitMap,
                              KolmFixed* advance, USNBlock* usn);
KOLM_EXPORT KmemHandle KimgCreateImage(KimgContext context, uint16_t glyph, KolmFixed* advance,
                                       USNBlock* usn);
KOLM_EXPORT void KimgDisposeBitMapHandle(KmemHandle bitMap, USNBlock* usn);
KOLM_EXPORT KmemHandle KimgGetOutline(KimgContext context, uint16_t glyph, USNBlock* usn);

/* The back end of system 5; callers go through the calls above. */
KOLM_EXPORT KimgContext KimgLorvaneNewContext(KmemHandle font, KolmFixed pointSize,
                                              uint8_t fractional, USNBlock* usn);
KOLM_EXPORT void KimgLorvaneDisposeContext(KimgContext context, USNBlock* usn);
KOLM_EXPORT void KimgLorvaneSetPointsize(KimgContext context, KolmFixed pointSize, USNBlock* usn);
KOLM_EXPORT void KimgLorvaneSetPixelDepth(KimgContext context, uint16_t depth, USNBlock* usn);
KOLM_EXPORT void KimgLorvaneSetFractional(KimgContext context, uint8_t fractional, USNBlock* usn);
KOLM_EXPORT void KimgLorvaneGetImage(KimgContext context, uint16_t glyph, KolmBitMap* bitMap,
                                     KolmFixed* advance, USNBlock* usn);
KOLM_EXPORT KmemHandle KimgLorvaneGetOutline(KimgContext context, uint16_t glyph, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
