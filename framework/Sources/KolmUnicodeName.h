/* Unicode character names: the Unicode Character Database's names, and names made by rule for
   CJK ideographs, Hangul syllables, private-use and unassigned code points. */
#ifndef KOLM_UNICODE_NAME_H
#define KOLM_UNICODE_NAME_H

#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

/* Writes the character name of a scalar into name (256 bytes) as a NUL-terminated string.
   -84 for scalars from 0x110000 up; names that need the database fail with -172/-173 when
   UnicodeData.txt cannot be found and -3 when its caches cannot be written or read. */
KOLM_EXPORT void KolmGetUnicodeScalarName(uint32_t scalar, char* name, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
