/* Glyph properties ('prop'): the directionality classes and their Unicode bidirectional tags. */
#ifndef KOLM_PROP_H
#define KOLM_PROP_H

#include "KolmNAMEUnicode.h" /* KolmTessalyString */
#include "KolmTypes.h"

KOLM_EXTERN_C_BEGIN

/* The bidirectional tag of the directionality class in the low four bits of a property word;
   a constant text. */
KOLM_EXPORT const char* KolmPropDirectionalityClassToUnicodeTag(uint16_t directionalityClass);

/* The class (0 to 11) of a bidirectional tag, compared without regard to ASCII case; 11 for a tag
   that is none of the twelve. A null tag gives 11. Neither call can fail. */
KOLM_EXPORT uint16_t KolmPropUnicodeTagToDirectionality(const char* tag);
KOLM_EXPORT uint16_t KolmPropTessalyUnicodeTagToDirectionality(const KolmTessalyString* tag);

KOLM_EXTERN_C_END

#endif
