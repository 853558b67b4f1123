/* 'name' table maintenance: removing empty records, the PostScript-name rules (one Macintosh Roman
   English record without spaces or slashes), packing the string storage, deleting the records of
   a list of name codes and finding the next free name code. Name codes are the sfnt value plus 1. */
#ifndef KOLM_NAME_H
#define KOLM_NAME_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* Family resource ID for "no family resource". */
#define kKolmNoFamilyResource (-1)

KOLM_EXPORT uint8_t KolmCheckNameTable(KmemHandle font, int32_t familyID, int32_t style,
                                       USNBlock* usn);
KOLM_EXPORT uint8_t KolmDeleteNameEntryList(KmemHandle font, const int16_t* nameCodes,
                                            uint32_t codeCount, USNBlock* usn);
KOLM_EXPORT uint32_t KolmNextAvailableName(KmemHandle font, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
