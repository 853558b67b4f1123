/* Readable texts for the platform, script (encoding), language and name-type codes of the 'name'
   and 'cmap' tables. Codes are the sfnt value plus 1, with 0 meaning none. */
#ifndef KOLM_CODE_TEXTS_H
#define KOLM_CODE_TEXTS_H

#include "KolmStatus.h"

KOLM_EXTERN_C_BEGIN

/* Each call returns the length of its text in bytes (UTF-8). When that length is below
   maxLength and a buffer is given, the text is written there NUL-terminated; otherwise nothing
   is written. None of them sets an error. */
KOLM_EXPORT uint32_t KolmPlatformToString(int32_t platformCode, uint32_t maxLength, char* buffer,
                                          USNBlock* usn);
KOLM_EXPORT uint32_t KolmScriptToString(int32_t platformCode, int32_t scriptCode, uint32_t maxLength,
                                        char* buffer, USNBlock* usn);
KOLM_EXPORT uint32_t KolmLanguageToString(int32_t platformCode, int32_t scriptCode,
                                          int32_t languageCode, uint32_t maxLength, char* buffer,
                                          USNBlock* usn);
KOLM_EXPORT uint32_t KolmNameTypeToString(int32_t nameCode, uint32_t maxLength, char* buffer,
                                          USNBlock* usn);
KOLM_EXPORT uint32_t UnicodeScriptToString(int32_t scriptCode, uint32_t maxLength, char* buffer,
                                           USNBlock* usn);
KOLM_EXPORT uint32_t MacintoshScriptToString(int32_t scriptCode, uint32_t maxLength, char* buffer,
                                             USNBlock* usn);
KOLM_EXPORT uint32_t WindowsScriptToString(int32_t scriptCode, uint32_t maxLength, char* buffer,
                                           USNBlock* usn);

/* Fills each name that is given (a length byte, then the text) with the texts of the three codes,
   each given as the sfnt value plus 1. Without a script name, no language name is made either. */
KOLM_EXPORT void KolmGetPlatformScriptLanguageNames(int32_t platform, int32_t script,
                                                    int32_t language, KolmStr255 platformName,
                                                    KolmStr255 scriptName, KolmStr255 languageName,
                                                    USNBlock* usn);

KOLM_EXTERN_C_END

#endif
