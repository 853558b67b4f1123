/* Unicode decompositions: lists of characters and the units they decompose into, as fixed-size
   array entries or as a compact block with a size and creation-date header. */
#ifndef KOLM_DECOMPOSITIONS_H
#define KOLM_DECOMPOSITIONS_H

#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

#define kKolmDecompositionUnits 10
#define kKolmDecompositionEnd 0xFFFF

/* Array form, machine byte order: the character, then its units ended by 0xFFFF (22 bytes). */
typedef struct DecompositionEntry {
  uint16_t character;
  uint16_t decomposition[kKolmDecompositionUnits];
} DecompositionEntry;

/* Array form with a 32-bit character (24 bytes). */
typedef struct CharDecompositionEntry {
  uint32_t character;
  uint16_t decomposition[kKolmDecompositionUnits];
} CharDecompositionEntry;

/* Block form, big-endian: total size, 0, creation time (seconds since 1904), entry count, then
   the entries (character, unit count, units), each 8 + 2n bytes. */
typedef unsigned char DecompositionBlock;

/* Results are new framework pointer blocks; the caller frees them with KmemDisposePtr. */
KOLM_EXPORT DecompositionBlock* KolmCollapseDecomposition(const DecompositionEntry* entries,
                                                          uint32_t count, USNBlock* usn);
KOLM_EXPORT DecompositionBlock* KolmCollapseCharDecomposition(const CharDecompositionEntry* entries,
                                                              uint32_t count, USNBlock* usn);
KOLM_EXPORT DecompositionEntry* KolmExpandDecomposition(const DecompositionBlock* block,
                                                        USNBlock* usn);

KOLM_EXTERN_C_END

#endif
