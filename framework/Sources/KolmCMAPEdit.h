/* Editing a font's 'cmap': adding a subtable under a new encoding record, deleting the subtables
   that match, replacing one kind of subtable by one built from a char-glyph array, extending the
   Unicode subtables, building Unicode and Macintosh script subtables from a font map or from
   'UNCD' and 'SMAP' resources, and keeping the encoding records sorted. Platform and script are
   the sfnt value plus 1; languages are raw subtable values. Results are changed flags. */
#ifndef KOLM_CMAP_EDIT_H
#define KOLM_CMAP_EDIT_H

#include "KolmCMAP.h"
#include "KolmFontMap.h"

KOLM_EXTERN_C_BEGIN

/* The subtable handle stays the caller's. */
KOLM_EXPORT uint8_t KolmMergeNewCMap(KmemHandle font, KmemHandle subtable, uint32_t platform,
                                     uint32_t script, USNBlock* usn);
/* matchAny lets a platform, script or language of 0 match any value. Nothing is removed when
   no record or every record matches; matchCount tells how many did. */
KOLM_EXPORT uint8_t KolmDeleteMapping(KmemHandle font, uint32_t platform, uint32_t script,
                                      uint32_t language, uint8_t matchAny, uint32_t* matchCount,
                                      USNBlock* usn);
KOLM_EXPORT uint8_t KolmAddBogusMap(KmemHandle font, USNBlock* usn);
KOLM_EXPORT uint8_t KolmDeleteBogusMap(KmemHandle font, USNBlock* usn);

/* The arrays are sorted, and wide Unicode data converted, in place. */
KOLM_EXPORT uint8_t KolmAddCMAPFromCG(KmemHandle font, uint32_t platform, uint32_t script,
                                      uint32_t language, KolmCGEntry* cgArray, uint32_t count,
                                      USNBlock* usn);
KOLM_EXPORT uint8_t KolmAddUnicodeCMAPFromCG(KmemHandle font, KolmCGEntry* cgArray,
                                             uint32_t count, USNBlock* usn);
/* Every Unicode subtable takes the extra pairs its format can hold; an extra pair replaces the
   subtable's mapping of the same code. A character beyond U+FFFF that no subtable can hold gives
   the font a Microsoft subtable of the whole repertoire (encoding 10, format 12): the Unicode
   mapping it had with every extra pair. */
KOLM_EXPORT uint8_t KolmAppendUnicodeCMAPFromCG(KmemHandle font, KolmCGEntry* cgArray,
                                                uint32_t count, USNBlock* usn);

/* Unicode values above 0xFFFF are left out of the format-4 subtable. */
KOLM_EXPORT uint8_t KolmAddUnicodeCMAP(KmemHandle font, const KolmFontMapData* fontMap,
                                       USNBlock* usn);
/* Resources are looked up in the current resource file. */
KOLM_EXPORT uint8_t KolmMakeUnicodeCmap(KmemHandle font, const uint16_t* glyphs, uint32_t count,
                                        int16_t resourceID, USNBlock* usn);
KOLM_EXPORT uint8_t KolmAddScriptCMAP(KmemHandle font, const KolmFontMapData* fontMap,
                                      int16_t script, uint8_t twoByte, USNBlock* usn);

KOLM_EXPORT uint8_t KolmCheckSortCMAPTable(KmemHandle font, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
