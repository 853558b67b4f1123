/* 'name' records read and written as Unicode (UTF-16 units in the machine's byte order) and as
   UTF-8, the tests of whether a record converts, and the character name at the start of a UTF-16
   text. Codes follow the 'name' record calls: the sfnt value plus 1, 0 = any in a search. */
#ifndef KOLM_NAME_UNICODE_H
#define KOLM_NAME_UNICODE_H

#include "KolmMemory.h"

KOLM_EXTERN_C_BEGIN

/* A string of the object framework: its UTF-16 characters in machine order. */
typedef struct KolmTessalyString {
  const uint16_t* characters;
  uint32_t length;
} KolmTessalyString;

KOLM_EXPORT uint8_t KolmCanGetFontNameAsUnicode(KmemHandle font, uint32_t index, int32_t* nameCode,
                                                int32_t* platform, int32_t* script,
                                                int32_t* language, USNBlock* usn);
KOLM_EXPORT uint8_t KolmCanFindFontNameAsUnicode(KmemHandle font, int32_t nameCode,
                                                 int32_t platform, int32_t script,
                                                 int32_t language, uint32_t* index, USNBlock* usn);
KOLM_EXPORT uint8_t KolmCanSetFontNameFromUnicode(KmemHandle font, int32_t nameCode,
                                                  int32_t platform, int32_t script,
                                                  int32_t language, USNBlock* usn);

/* A UTF-16 buffer holds 3 units per byte of the record's string; a UTF-8 buffer 6 bytes per
   UTF-16 unit. Results are counts; converted names carry no terminator. */
KOLM_EXPORT uint32_t KolmGetFontNameAsUnicode(KmemHandle font, uint32_t index, int32_t* nameCode,
                                              int32_t* platform, int32_t* script,
                                              int32_t* language, uint16_t* buffer, USNBlock* usn);
KOLM_EXPORT uint32_t KolmFindFontNameAsUnicode(KmemHandle font, int32_t nameCode,
                                               int32_t platform, int32_t script, int32_t language,
                                               uint16_t* buffer, uint32_t* index, USNBlock* usn);
KOLM_EXPORT uint32_t KolmGetFontNameAsUTF8(KmemHandle font, uint32_t index, int32_t* nameCode,
                                           int32_t* platform, int32_t* script, int32_t* language,
                                           char* buffer, USNBlock* usn);
KOLM_EXPORT uint32_t KolmFindFontNameAsUTF8(KmemHandle font, int32_t nameCode, int32_t platform,
                                            int32_t script, int32_t language, char* buffer,
                                            uint32_t* index, USNBlock* usn);

KOLM_EXPORT uint8_t KolmSetFontNameFromUnicode(KmemHandle font, int32_t nameCode, int32_t platform,
                                               int32_t script, int32_t language, uint32_t count,
                                               const uint16_t* text, uint32_t* index,
                                               USNBlock* usn);
KOLM_EXPORT uint8_t KolmSetFontNameFromUTF8(KmemHandle font, int32_t nameCode, int32_t platform,
                                            int32_t script, int32_t language, uint32_t byteCount,
                                            const char* text, uint32_t* index, USNBlock* usn);
KOLM_EXPORT uint8_t KolmSetFontNameFromTessalyString(KmemHandle font, int32_t nameCode,
                                                     int32_t platform, int32_t script,
                                                     int32_t language,
                                                     const KolmTessalyString* string,
                                                     uint32_t* index, USNBlock* usn);

/* Name buffers hold 256 bytes. The text must hold at least two units (a terminating 0 serves). */
KOLM_EXPORT void KolmGetUnicodeName(const uint16_t* text, char* name, USNBlock* usn);
KOLM_EXPORT void KolmGetUTF16Name(const uint16_t** text, char* name, USNBlock* usn);

/* The conversions behind the calls above; platform and script are the sfnt value plus 1. */
KOLM_EXPORT uint8_t IsPureASCII(const uint8_t* bytes, uint32_t length);
KOLM_EXPORT uint8_t CanConvertNameToUnicode(int32_t platform, int32_t script, int32_t language,
                                            uint32_t length, const uint8_t* bytes, USNBlock* usn);
KOLM_EXPORT uint32_t ConvertNameToUnicode(int32_t platform, int32_t script, int32_t language,
                                          uint32_t length, const uint8_t* bytes, uint16_t* buffer,
                                          USNBlock* usn);
KOLM_EXPORT uint32_t ConvertNameFromUnicode(int32_t platform, int32_t script, int32_t language,
                                            uint32_t count, const uint16_t* text, uint8_t* buffer,
                                            USNBlock* usn);

KOLM_EXTERN_C_END

#endif
