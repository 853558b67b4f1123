/* PostScript glyph names from 'post' tables: glyph to name, name to glyph, the 258 standard names,
   sorted name lookups and glyph references. */
#ifndef KOLM_POST_H
#define KOLM_POST_H

#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmMemory.h"
#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

/* A framework handle holding a copy of a font's 'post' table. */
typedef KmemHandle PostTable;

/* A framework handle: uint32 count, then count records of (uint16 glyph, uint16 width w, w bytes
   of name padded with blanks), sorted by name, one per distinct name; machine byte order. */
typedef KmemHandle KolmPostLookupHandle;

/* The standard Macintosh order of 258 glyph names. */
KOLM_EXPORT extern const char* const gStandard258Names[258];

/* Name buffers hold 256 bytes; names come back NUL-terminated. Glyph 65535 means no glyph. */
KOLM_EXPORT void KolmFindPSGlyphNameFromTable(PostTable post, uint16_t glyph, char* name,
                                              USNBlock* usn);
KOLM_EXPORT uint16_t KolmFindGlyphIndexFromPSTable(PostTable post, const char* name, USNBlock* usn);
KOLM_EXPORT uint16_t KolmFindGlyphIndexFromPSName(KmemHandle font, const char* name, USNBlock* usn);
KOLM_EXPORT uint16_t KolmPostTableGlyphNameCount(PostTable post, USNBlock* usn);
KOLM_EXPORT const char* KolmStandard258IndexToName(uint16_t index, USNBlock* usn);
KOLM_EXPORT int16_t KolmStandard258NameToIndex(const char* name, USNBlock* usn);

KOLM_EXPORT KolmPostLookupHandle KolmNewPostLookupHandle(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint16_t KolmFindGlyphFromPostLookup(KolmPostLookupHandle lookup, const char* name,
                                                 USNBlock* usn);
KOLM_EXPORT void KolmDisposePostLookupHandle(KolmPostLookupHandle lookup, USNBlock* usn);

/* A glyph reference: "U+" and hexadecimal digits, a decimal glyph number, or (when namesAllowed)
   a glyph name. 0 after a failure. */
KOLM_EXPORT uint16_t KolmConvertGlyphNameNumber(KmemHandle font, const char* text,
                                                uint8_t namesAllowed, USNBlock* usn);
KOLM_EXPORT uint16_t KolmConvertGlyphNameNumberFast(KolmPostLookupHandle lookup, const char* text,
                                                    uint8_t namesAllowed, USNBlock* usn);

/* For a font with a format 2.0 'post': a framework handle holding, big-endian, uint32 count,
   uint32 header length (12 + 4 * count), count + 1 uint32 offsets from the handle's start (glyph
   g's name starts at offset g; the last one is the end of the names), then the names, each
   followed by a zero byte; glyphs with equal names share one string. NULL without an error for
   other 'post' versions. */
KOLM_EXPORT KmemHandle KolmNewPostIndexToNameHandle(KmemHandle font, USNBlock* usn);
KOLM_EXPORT void KolmGetGlyphName(KmemHandle font, uint16_t glyph, char* name, USNBlock* usn);

/* Appends the glyph as text: its name from the 'post' copy, else (no copy, or an empty name) its
   decimal number; then one blank when appendBlank is nonzero. */
KOLM_EXPORT void FTBAppendKolmGlyphcode(FTBHandle ftb, int32_t glyph, PostTable post,
                                        uint8_t appendBlank, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
