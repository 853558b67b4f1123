/* String lists: ordered lists of byte strings addressed by a 0-based index, stored serialized
   in one memory table-builder buffer. */
#ifndef STRING_LIST_H
#define STRING_LIST_H

#include "FontTableBuilder/FontTableBuilder.h"

KOLM_EXTERN_C_BEGIN

/* The 'ersl' codes. */
enum {
  kStringListErrFTB = -1,
  kStringListErrBadIndex = -2,
  kStringListErrNoMemory = -3,
  kStringListErrFile = -4,
  kStringListErrOther = -5
};

/* A string list is a memory buffer: a 32-bit count, then per string a 16-bit length, the bytes
   and a zero pad byte after an odd length. */
typedef FTBHandle StringListHandle;

KOLM_EXPORT StringListHandle NewStringList(USNBlock* usn);
KOLM_EXPORT void DisposeStringList(StringListHandle list, USNBlock* usn);
KOLM_EXPORT uint32_t GetStringListCount(StringListHandle list, USNBlock* usn);
KOLM_EXPORT uint32_t AppendStringToList(StringListHandle list, const char* text, uint8_t unique,
                                        USNBlock* usn);
KOLM_EXPORT uint32_t AppendPStringToList(StringListHandle list, const unsigned char* text,
                                         uint8_t unique, USNBlock* usn);
KOLM_EXPORT uint8_t FindStringInList(StringListHandle list, const char* text, uint32_t* index,
                                     USNBlock* usn);
/* buffer may be null; it receives the bytes without a NUL. */
KOLM_EXPORT uint32_t GetIthString(StringListHandle list, uint32_t index, void* buffer,
                                  USNBlock* usn);
/* *string (when string is given) receives a new framework pointer with exactly the bytes. */
KOLM_EXPORT uint32_t GetAllocIthString(StringListHandle list, uint32_t index, KmemPtr* string,
                                       USNBlock* usn);
KOLM_EXPORT void RemoveStringFromList(StringListHandle list, uint32_t index, USNBlock* usn);
KOLM_EXPORT void ResetStringList(StringListHandle list, USNBlock* usn);
/* The strings back to back (each followed by a NUL when nulTerminate is set); *offsets receives
   a new framework pointer to count + 1 host-order starts, the last one the total length. */
KOLM_EXPORT KmemPtr SerializeStringList(StringListHandle list, uint32_t** offsets,
                                        uint8_t nulTerminate, USNBlock* usn);
/* Maps a table-builder code in the block into this domain, in place. */
KOLM_EXPORT void StringListConvertFTBError(USNBlock* usn);

KOLM_EXTERN_C_END

#endif
