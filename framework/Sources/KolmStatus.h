/* Status blocks, error domains and error texts of the Kolm framework. */
#ifndef KOLM_STATUS_H
#define KOLM_STATUS_H

#include "KolmTypes.h"

KOLM_EXTERN_C_BEGIN

/* Receives message texts as they arise. The text is not NUL-terminated; length counts every
   byte delivered. The result is ignored. */
typedef int32_t (*USNMessageProc)(intptr_t refCon, const unsigned char* text, uint32_t length);

/* The caller-owned status block passed last to every call that can fail. Field order is part of
   the interface; reference constants are pointer-sized so that they can carry an address. */
typedef struct USNBlock {
  int32_t code;
  USNMessageProc errorProc;
  intptr_t errorRefCon;
  KolmFourCharCode suppressType;
  int32_t suppressCode;
  KolmStr255 message;
  KolmStr255 extraText;
  int32_t progressIndex;
  USNMessageProc progressProc;
  intptr_t progressRefCon;
  KolmStr255 progressText;
  uint8_t sourceFileLength;
  char sourceFile[255];
  int32_t sourceLine;
  uint32_t userData[64];
} USNBlock;

/* Error domains: the four-character type of each library's message list and its count. */
#define kKolmErrorDomain KOLM_FOUR_CHAR('e', 'r', 'f', 'x')
#define kKolmErrorCount 193
#define kFTBErrorDomain KOLM_FOUR_CHAR('e', 'r', 'f', 't')
#define kFTBErrorCount 8
#define kLKTErrorDomain KOLM_FOUR_CHAR('e', 'r', 'l', 'k')
#define kLKTErrorCount 5
#define kPRSErrorDomain KOLM_FOUR_CHAR('e', 'r', 'p', 'r')
#define kPRSErrorCount 12
#define kStringListErrorDomain KOLM_FOUR_CHAR('e', 'r', 's', 'l')
#define kStringListErrorCount 5
#define kPJFErrorDomain KOLM_FOUR_CHAR('e', 'r', 'p', 'j')
#define kPJFErrorCount 71
#define kATTGErrorDomain KOLM_FOUR_CHAR('e', 'r', 'a', 't')
#define kATTGErrorCount 32
#define kBuildMorphErrorDomain KOLM_FOUR_CHAR('e', 'r', 'b', 'm')
#define kBuildMorphErrorCount 5
#define kLigCompilerErrorDomain KOLM_FOUR_CHAR('e', 'r', 'l', 'c')
#define kLigCompilerErrorCount 3
#define kKolmMessageListID 128
#define kKolmAnyMessageType KOLM_FOUR_CHAR('?', '?', '?', '?')

/* The English keys of the framework's codes -1 to -193, then "END OF DATA". */
KOLM_EXPORT extern const char* const gErrorStringKeys[kKolmErrorCount + 1];

KOLM_EXPORT void ClearUSN(USNBlock* usn);
KOLM_EXPORT uint32_t USNStrlen(const char* text);
KOLM_EXPORT void GenericErrorText(KolmFourCharCode type, int16_t resourceID, int32_t messageCount,
                                  USNBlock* usn);
KOLM_EXPORT void USNReportProgress(KolmFourCharCode type, int16_t resourceID, int32_t messageCount,
                                   const char* text, uint32_t length, USNBlock* usn);

KOLM_EXPORT void KolmConvertFTBError(USNBlock* usn);
KOLM_EXPORT void KolmConvertLKTError(USNBlock* usn);
KOLM_EXPORT void KolmConvertPRSError(USNBlock* usn);
KOLM_EXPORT void KolmConvertStringListError(USNBlock* usn);
KOLM_EXPORT int32_t KolmConvertErrorToOSStatus(const USNBlock* usn);

/* The code's text with its detail and location. The buffer may be null (the length is returned
   either way); bufferSize bounds what is written, NUL included. The old interface had no size:
   callers pass the capacity of their buffer. */
KOLM_EXPORT int32_t KolmGenerateErrorText(char* buffer, uint32_t bufferSize, const USNBlock* usn);
/* The localized text of a framework code (-1 to -193) alone, measured in bytes; written with its
   NUL only when its length is below bufferSize. 0 for any other code. */
KOLM_EXPORT uint32_t KolmErrorCodeToString(uint32_t bufferSize, char* buffer, const USNBlock* usn);

KOLM_EXTERN_C_END

#endif
