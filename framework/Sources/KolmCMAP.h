/* Char-glyph arrays, the readers of 'cmap' subtables into them and the subtable builders. */
#ifndef KOLM_CMAP_H
#define KOLM_CMAP_H

#include "KolmMemory.h"
#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

/* One char-glyph pair in the machine's byte order; arrays are packed at a stride of six bytes. */
#pragma pack(push, 2)
typedef struct KolmCGEntry {
  uint32_t charCode;
  uint16_t glyph;
} KolmCGEntry;
#pragma pack(pop)

/* Orders entries by charCode alone, ascending as unsigned 32-bit values. */
KOLM_EXPORT int CharGlyphCompareFunction(const void* a, const void* b);

/* Readers. encodingIndex is 1-based; the array is a new framework pointer in ascending code order.
   cmapTable is a framework pointer (as KolmGetFontTablePtr gives it): its block size bounds every
   read of the table. */
KOLM_EXPORT KolmCGEntry* KolmMakeCGArrayFromCMAPTable(KmemPtr cmapTable, uint32_t encodingIndex,
                                                       uint32_t* count, uint16_t* format,
                                                       USNBlock* usn);
KOLM_EXPORT KolmCGEntry* KolmMakeCGArrayFromFont(KmemHandle font, uint32_t encodingIndex,
                                                  uint32_t* count, uint16_t* format, USNBlock* usn);
KOLM_EXPORT KolmCGEntry* KolmFleshOutCGArray(KmemHandle font, uint32_t* count, KolmCGEntry* array,
                                              uint32_t fillCode, USNBlock* usn);

/* Checks and conversions of the codes of an array. */
KOLM_EXPORT uint8_t KolmGetMaximumCharByteCount(uint32_t count, const KolmCGEntry* array,
                                                USNBlock* usn);
KOLM_EXPORT uint8_t KolmIsValidUTF16Data(uint32_t count, const KolmCGEntry* array, USNBlock* usn);
KOLM_EXPORT uint8_t KolmIsValidUTF32Data(uint32_t count, const KolmCGEntry* array, USNBlock* usn);
KOLM_EXPORT uint8_t KolmPairedSurrogatesToUnicodeScalars(uint32_t count, KolmCGEntry* array,
                                                         USNBlock* usn);
KOLM_EXPORT uint8_t KolmUnicodeScalarsToPairedSurrogates(uint32_t count, KolmCGEntry* array,
                                                         USNBlock* usn);
/* platform and script are the sfnt value plus 1 (script 0 = any); language is the raw value. */
KOLM_EXPORT uint8_t KolmHasRealMap(KmemHandle font, uint32_t platform, uint32_t script,
                                   uint32_t language, uint8_t acceptLanguageZero, USNBlock* usn);

/* Builders: each returns a new handle holding exactly one subtable. All but format 0 sort the
   caller's array in place; format 12 also moves the unique codes to its front. */
KOLM_EXPORT KmemHandle KolmMakeFormat0MappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                   uint32_t language, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmMakeFormat2MappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                   uint32_t language, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmMakeFormat4MappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                   uint32_t language, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmMakeFormat6MappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                   uint32_t language, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmMakeFormat8MappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                   uint32_t language, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmMakeFormat10MappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                    uint32_t language, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmMakeFormat12MappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                    uint32_t language, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmMakeFormat14MappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                    uint32_t language, USNBlock* usn);
KOLM_EXPORT KmemHandle KolmMakeBestOneByteMappingTable(uint32_t count, KolmCGEntry* cgArray,
                                                       uint32_t language, USNBlock* usn);
/* width 0 to 4: best one-byte, format 2, the smaller of 4 and 6, format 8, format 12. */
KOLM_EXPORT KmemHandle KolmMakeOptimalCMAP(uint32_t count, KolmCGEntry* cgArray, uint32_t language,
                                           uint32_t width, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
