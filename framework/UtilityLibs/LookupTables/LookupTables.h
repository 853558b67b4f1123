/* AAT lookup tables: a builder that collects glyph ranges and writes them as a lookup table of
   format 0, 2, 4, 6 or 8 (or the smallest of them), and readers that search such tables. */
#ifndef LOOKUP_TABLES_H
#define LOOKUP_TABLES_H

#include "KolmMemory.h"
#include "KolmTypes.h"

KOLM_EXTERN_C_BEGIN

/* The 'erlk' codes. */
enum {
  kLKTErrFTB = -1,
  kLKTErrNoMemory = -2,
  kLKTErrEmpty = -3,
  kLKTErrBadFormat = -4,
  kLKTErrGlyphRange = -5
};

/* The builder; values (glyphCount entries) lies in the same block behind the fields. */
typedef struct LKTRecord {
  uint8_t* setFlags;     /* byte g is 1 once glyph g has a value */
  uint32_t glyphCount;
  uint16_t defaultValue;
  uint16_t lowestGlyph;  /* 65535 while no range was added */
  uint16_t highestGlyph; /* 0 while no range was added */
  uint16_t values[];
} LKTRecord;

typedef LKTRecord** LKTHandle;

/* The binary-search header of formats 2, 4 and 6, in the host's byte order. */
typedef struct LKTBinarySearchHeader {
  uint16_t unitSize;
  uint16_t nUnits;
  uint16_t searchRange;
  uint16_t entrySelector;
  uint16_t rangeShift;
} LKTBinarySearchHeader;

KOLM_EXPORT LKTHandle NewLKTHandle(uint32_t glyphCount, uint16_t defaultValue, USNBlock* usn);
KOLM_EXPORT void LKTAddRange(LKTHandle lkt, uint16_t firstGlyph, uint16_t lastGlyph,
                             uint16_t value, USNBlock* usn);
KOLM_EXPORT uint16_t LKTGetValue(LKTHandle lkt, uint16_t glyph, uint8_t* found, USNBlock* usn);
KOLM_EXPORT KmemHandle LKTConvertToLookupTable(LKTHandle lkt, uint16_t format, USNBlock* usn);
KOLM_EXPORT KmemHandle LKTConvertToSmallestLookupTable(LKTHandle lkt, USNBlock* usn);
KOLM_EXPORT void DisposeLKTHandle(LKTHandle lkt, USNBlock* usn);
KOLM_EXPORT uint16_t LKTFillInBinarySearchHeader(LKTBinarySearchHeader* header, USNBlock* usn);

/* The readers take the number of bytes available from the pointer they are given and never
   read beyond them; a table that does not fit holds no glyph. */
KOLM_EXPORT uint16_t DoGenericLookup(const void* table, uint32_t tableLength, uint16_t glyph,
                                     uint8_t* found, USNBlock* usn);
/* header points at the binary-search header of a format 2 or 4 table; the result at the
   6-byte segment (lastGlyph, firstGlyph, value), or null. */
KOLM_EXPORT const uint8_t* FindSegment(const void* header, uint32_t length, uint16_t glyph,
                                       USNBlock* usn);
/* header points at the binary-search header of a format 6 table; the result at the 4-byte
   entry (glyph, value), or null. */
KOLM_EXPORT const uint8_t* FindSingle(const void* header, uint32_t length, uint16_t glyph,
                                      USNBlock* usn);
KOLM_EXPORT uint16_t LKTDoLookup32(const void* table, uint32_t tableLength, uint32_t key,
                                   uint8_t* found, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
