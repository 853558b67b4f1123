/* Embedded bitmaps: an edit handle over a font's strikes of 1-bit glyph images ('bloc'/'bdat' or
   'EBLC'/'EBDT'), the import of legacy 'NFNT' bitmap fonts into it, and two queries on a font's
   'bloc'/'bdat' that need no handle. Strikes are named by their ppem. */
#ifndef KOLM_SBIT_H
#define KOLM_SBIT_H

#include "KolmImaging.h"

KOLM_EXTERN_C_BEGIN

/* A glyph offset meaning "no bitmap for this glyph in this strike". */
#define kSBITNoGlyphRecord 0xFFFFFFFFu
/* KolmGetBDATAdvance's answer for a glyph that no index subtable of the strike covers. */
#define kSBITNoAdvance 0xFFFFFFFFu

/* One strike of an edit handle. workFile is the strike's private work file, open for reading and
   writing as workFileRefNum for the handle's whole life; glyphOffsets is a framework handle of
   one uint32_t (machine order) per glyph: the position of the glyph's record in the work file,
   kSBITNoGlyphRecord when the glyph has no bitmap. The line metrics are the 12 bytes of the
   tables' sbitLineMetrics (ascender, descender, widthMax, caretSlopeNumerator,
   caretSlopeDenominator, caretOffset, minOriginSB, minAdvanceSB, maxBeforeBL, minAfterBL, pad1,
   pad2). */
typedef struct SBITStrikeRecord {
  KolmFSSpec workFile;
  KmemHandle glyphOffsets;
  int32_t workFileRefNum;
  uint16_t ppem;
  uint8_t horiLineMetrics[12];
  uint8_t vertLineMetrics[12];
} SBITStrikeRecord;

/* The block of an edit handle: strikes in the handle's order (the font's after opening, added
   strikes at the end, a deleted strike's place taken by the last one). */
typedef struct SBITEditRecord {
  KmemHandle font;
  uint32_t glyphCount;
  uint32_t strikeCount;
  KolmFourCharCode dataTag;
  KolmFourCharCode locationTag;
  SBITStrikeRecord strikes[];
} SBITEditRecord;

typedef KmemHandle SBITEditHandle;

/* Glyph metrics are the 8 bytes of the tables' bigGlyphMetrics: height, width, horiBearingX,
   horiBearingY, horiAdvance, vertBearingX, vertBearingY, vertAdvance. 0xFF in the last three
   means "no vertical metrics". Bitmaps are KolmBitMap records in framework handles, freed with
   KimgDisposeBitMapHandle. */

KOLM_EXPORT uint32_t SBITFontHasBitmaps(KmemHandle font, USNBlock* usn);
KOLM_EXPORT SBITEditHandle NewSBITEditHandle(KmemHandle font, USNBlock* usn);
/* With save nonzero the tables are rebuilt and stored in the font first; the work files are
   deleted and the handle freed whatever happens. */
KOLM_EXPORT void DisposeSBITEditHandle(SBITEditHandle editHandle, uint8_t save, USNBlock* usn);
/* A block that already holds an error makes it deliver that error's message again and return 0. */
KOLM_EXPORT uint32_t SBITCountSizes(SBITEditHandle editHandle, USNBlock* usn);
KOLM_EXPORT uint16_t SBITGetIndSize(SBITEditHandle editHandle, uint32_t index, USNBlock* usn);
/* A new framework pointer of count uint16_t ppems (machine order), in the handle's order. */
KOLM_EXPORT KmemPtr SBITGetPointSizeList(SBITEditHandle editHandle, uint32_t* count,
                                         USNBlock* usn);
KOLM_EXPORT void SBITAddSize(SBITEditHandle editHandle, uint16_t ppem,
                             const uint8_t* horiLineMetrics, const uint8_t* vertLineMetrics,
                             USNBlock* usn);
KOLM_EXPORT void SBITDeleteSize(SBITEditHandle editHandle, uint16_t ppem, USNBlock* usn);
KOLM_EXPORT void SBITGetMetrics(SBITEditHandle editHandle, uint16_t ppem, uint16_t glyph,
                                uint8_t* metrics, USNBlock* usn);
KOLM_EXPORT KmemHandle SBITGetBitmap(SBITEditHandle editHandle, uint16_t ppem, uint16_t glyph,
                                     uint8_t* advance, USNBlock* usn);
KOLM_EXPORT void SBITSetBitmap(SBITEditHandle editHandle, uint16_t ppem, uint16_t glyph,
                               KmemHandle bitMap, uint8_t advance, USNBlock* usn);
/* Note the order: glyph before ppem. */
KOLM_EXPORT void SBITSetGlyphMetrics(SBITEditHandle editHandle, uint16_t glyph, uint16_t ppem,
                                     const uint8_t* metrics, USNBlock* usn);

/* Adds one glyph to the font's outlines (a ".notdef" made of glyph 1) and to every strike (a copy
   of glyph 1's image, or glyph 0's where glyph 1 has none, without vertical metrics). A failure
   leaves the handle and the font as they were. */
KOLM_EXPORT void SBITAppendEmptyGlyph(SBITEditHandle editHandle, USNBlock* usn);

/* 'NFNT' imports. nfnt is the resource as the resource layer holds it: a pointer to a
   kolm::platform::Resource, which the caller keeps. Codes and glyphs past the ranges below are
   never visited. */
KOLM_EXPORT void SBITAddGlyphNFNT(SBITEditHandle editHandle, const void* nfnt, uint16_t ppem,
                                  uint16_t glyphBase, uint8_t useRange, uint16_t rangeStart,
                                  uint16_t rangeEnd, uint8_t replace, USNBlock* usn);
/* codes holds one character code per glyph index visited, 0xFFFF for none. */
KOLM_EXPORT void SBITAddMappedNFNT(SBITEditHandle editHandle, const void* nfnt, uint16_t ppem,
                                   const uint16_t* codes, uint8_t replace, uint8_t includeUnmapped,
                                   uint8_t useRange, uint16_t firstGlyph, uint16_t lastGlyph,
                                   USNBlock* usn);

/* A new framework pointer: a uint32_t count (machine order), then each strike's ppemX byte in
   table order; null without an error when the font has no 'bloc'. */
KOLM_EXPORT KmemPtr KolmGetBDATPointSizes(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetBDATAdvance(KmemHandle font, uint16_t ppem, uint16_t glyph,
                                        USNBlock* usn);

KOLM_EXTERN_C_END

#endif
