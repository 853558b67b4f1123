// The English keys of the framework's error codes -1 to -193 (entry 0 serves code -1), then the
// end marker, from the code list. Each key is the English message and the message id in the
// "KolmErrorStrings" table.
#include "KolmCodes.h"

const char* const gErrorStringKeys[kKolmErrorCount + 1] = {
#define KOLM_CODE(code, name, key) key,
#include "KolmCodeList.h"
#undef KOLM_CODE
    "END OF DATA",
};
