/* The text tokenizer: reads a text file whole (optionally without comments and with '+'
   continuation lines joined) and takes it apart with calls that move a cursor over it, with
   converters from tokens to numbers. */
#ifndef PARSER_COMMON_H
#define PARSER_COMMON_H

#include "KolmMemory.h"
#include "KolmTypes.h"

KOLM_EXTERN_C_BEGIN

/* The 'erpr' codes. */
enum {
  kPRSErrGeneral = -1,
  kPRSErrNoMemory = -2,
  kPRSErrNotDigit = -3,
  kPRSErrUnexpectedEnd = -4,
  kPRSErrUnexpectedToken = -5,
  kPRSErrTokenTooLong = -6,
  kPRSErrRestTooLong = -7,
  kPRSErrFile = -8,
  kPRSErrNotFixed = -9,
  kPRSErrFixedTooLarge = -10,
  kPRSErrNotUnicode = -11,
  kPRSErrUnicodeTooLarge = -12
};

/* A token or rest of line holds at most 255 characters; its buffer holds 256 bytes. */
#define kPRSTokenSize 256

/* A new framework pointer holding the file's bytes and a NUL. */
KOLM_EXPORT char* PRSReadFileIntoBuffer(const KolmFSSpec* file, uint8_t filterComments,
                                        uint8_t fuseLines, USNBlock* usn);
/* The filters of PRSReadFileIntoBuffer on length bytes of text in memory (a NUL behind them),
   in place; the new length. lines, when not null, holds length entries (say the line each byte
   stands on) and is moved along with the bytes, so that its first entries describe those kept. */
KOLM_EXPORT size_t PRSFilterText(char* text, size_t length, uint8_t filterComments,
                                 uint8_t fuseLines, uint32_t* lines);
KOLM_EXPORT void PRSGetToken(char** cursor, char* token, uint8_t foldCase, USNBlock* usn);
KOLM_EXPORT void PRSGetCheckToken(char** cursor, char* token, uint8_t foldCase,
                                  const char* expected, USNBlock* usn);
KOLM_EXPORT uint8_t PRSCheckMatchString(char** cursor, const char* expected, USNBlock* usn);
/* Lines are new framework pointers holding a NUL-terminated copy, or null. */
KOLM_EXPORT char* PRSGetALine(char** cursor, uint8_t endAllowed, USNBlock* usn);
KOLM_EXPORT char* PRSGetALongLine(char** cursor, uint8_t endAllowed, USNBlock* usn);
KOLM_EXPORT char* PRSGetATrimmedLine(char** cursor, uint8_t endAllowed, USNBlock* usn);
KOLM_EXPORT void PRSGetRestOfLine(const char* text, char* buffer, USNBlock* usn);

KOLM_EXPORT int32_t PRSConvertNumber(const char* text, USNBlock* usn);
KOLM_EXPORT int32_t PRSConvertSignedNumber(const char* text, USNBlock* usn);
KOLM_EXPORT uint32_t PRSConvertHexNumber(const char* text, USNBlock* usn);
KOLM_EXPORT uint16_t PRSConvertUnicode(const char* text, USNBlock* usn);
KOLM_EXPORT KolmFixed PRSConvertFixed(const char* text, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
