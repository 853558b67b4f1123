/* The framework's version. */
#ifndef KOLM_VERSION_H
#define KOLM_VERSION_H

#include "KolmTypes.h"

KOLM_EXTERN_C_BEGIN

/* "KolmVersion " followed by the framework's version; the same pointer on every call. */
KOLM_EXPORT const char* KolmVersion(void);

KOLM_EXTERN_C_END

#endif
