/* Glyph properties ('prop'): property words of every glyph from a table and back, mirror-pair
   bits, floating glyphs, the whitespace test, and the directionality classes with their Unicode
   bidirectional tags. */
#ifndef KOLM_PROP_H
#define KOLM_PROP_H

#include "KolmMemory.h"
#include "KolmNAMEUnicode.h" /* KolmTessalyString */
#include "KolmTypes.h"

KOLM_EXTERN_C_BEGIN

/* Property word bits. */
#define kKolmPropFloater 0x8000u
#define kKolmPropMirrorPair 0x1000u
#define kKolmPropMirrorOffsetMask 0x0F00u
#define kKolmPropDirectionalityMask 0x001Fu
/* Classes above this one have no tag (the field's values 19 to 31 are reserved). */
#define kKolmPropLastDirectionalityClass 18u

/* Property arrays are framework pointer blocks of one uint16_t word per glyph (machine order),
   indexed by glyph and freed with KmemDisposePtr; their size bounds every access. Tables are
   framework blocks too: a handle, or a table "in memory" given as a pointer block (as
   KolmGetFontTablePtr hands out, or a handle's data). */

/* Every glyph's word: the table's default, or what its lookup (formats 0, 2, 4, 6, 8) gives. A
   table shorter than its 8-byte header fails with -40. */
KOLM_EXPORT uint16_t* KolmMakeArrayFromPropTable(KmemHandle propTable, uint32_t glyphCount,
                                                 USNBlock* usn);
/* The smaller of a lookup-format-0 and a lookup-format-2 table (format 0 at equal sizes), version
   1.0 when version1 is set, else 2.0. An array of fewer than glyphCount words fails with -49. */
KOLM_EXPORT KmemHandle KolmMakePropTableFromArray(const uint16_t* propArray, uint32_t glyphCount,
                                                  uint8_t version1, USNBlock* usn);
/* The mirror bits of glyph for its partner: the signed distance (-8 to 7) in bits 8 to 11, plus
   0x1000 unless noMirrorFlag is set. -179 when either glyph is 0xFFFF, -180 when the distance does
   not fit; 0 on failure. */
KOLM_EXPORT uint16_t KolmMakePairMask(uint16_t glyph, uint16_t mirrorGlyph, uint8_t noMirrorFlag,
                                      USNBlock* usn);
/* pairs holds pairCount (glyph, mirror glyph) pairs. Sets the mirror bits of both glyphs of every
   pair and the floater bit of the font's floating glyphs, then builds the table as
   KolmMakePropTableFromArray does. Every pair and the floater search are checked before any word
   changes: a glyph at or past the array's end fails with -49. */
KOLM_EXPORT KmemHandle KolmMakeFullPropTable(KmemHandle font, uint16_t* propArray,
                                             uint32_t glyphCount, const uint16_t* pairs,
                                             uint32_t pairCount, uint8_t noMirrorFlag,
                                             uint8_t version1, USNBlock* usn);
/* Sets 0x8000 on the words of the zero-width glyphs that carry ink: outlines judged through
   'hmtx' and 'glyf', or for a font without 'hmtx' the bitmaps of the last strike of 'bloc'. The
   array must hold a word for every glyph of the font (-49 otherwise, nothing changed). */
KOLM_EXPORT void KolmPropDoFloaterCheck(KmemHandle font, uint16_t* propArray, USNBlock* usn);
/* 1 when the glyph's directionality class is 10 (whitespace). A null table answers 0. */
KOLM_EXPORT uint8_t KolmIsWhitespaceProp(const void* propTable, uint16_t glyph, USNBlock* usn);

/* The bidirectional tag of the directionality class in the low five bits of a property word
   (0 "L" to 18 "BN"; "ON" for a reserved class); a constant text. */
KOLM_EXPORT const char* KolmPropDirectionalityClassToUnicodeTag(uint16_t directionalityClass);

/* The class (0 to 11) of a bidirectional tag, compared without regard to ASCII case with the tags
   of classes 0 to 11 (those the Unicode data's reading keeps); 11 for any other tag. A null tag
   gives 11. Neither call can fail. */
KOLM_EXPORT uint16_t KolmPropUnicodeTagToDirectionality(const char* tag);
KOLM_EXPORT uint16_t KolmPropTessalyUnicodeTagToDirectionality(const KolmTessalyString* tag);

KOLM_EXTERN_C_END

#endif
