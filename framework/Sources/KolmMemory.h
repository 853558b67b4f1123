/* Framework memory: tagged pointer and handle blocks, and the block fillers. */
#ifndef KOLM_MEMORY_H
#define KOLM_MEMORY_H

#include "KolmStatus.h"

/* Declares the interface to memory blocks of two kinds: pointer blocks, reached directly, and
   handles, reached through a second pointer. Each kind has its own calls to make, measure, resize,
   validate and free a block, so a block must stay with the calls of its kind. Sizes are 32-bit,
   and every call takes a USNBlock. */
KOLM_EXTERN_C_BEGIN

typedef unsigned char* KmemPtr;
/* The data's address is read as *h, so holders of the handle need no update when that pointer
   changes. */
typedef KmemPtr* KmemHandle;

KOLM_EXPORT KmemPtr KmemNewPtr(uint32_t size, USNBlock* usn);
KOLM_EXPORT KmemPtr KmemNewPtrClear(uint32_t size, USNBlock* usn);
KOLM_EXPORT KmemHandle KmemNewHandle(uint32_t size, USNBlock* usn);
KOLM_EXPORT KmemHandle KmemNewHandleClear(uint32_t size, USNBlock* usn);
KOLM_EXPORT KmemHandle KmemNewLargeHandle(uint32_t size, USNBlock* usn);
/* The pointer comes by value, so the caller's variable still holds the old address afterwards. */
KOLM_EXPORT void KmemDisposePtr(void* p, USNBlock* usn);
KOLM_EXPORT void KmemDisposeHandle(void* h, USNBlock* usn);
KOLM_EXPORT uint32_t KmemGetPtrSize(const void* p, USNBlock* usn);
KOLM_EXPORT uint32_t KmemGetHandleSize(const void* h, USNBlock* usn);
/* With no result and p passed by value, this call cannot hand back a new address. */
KOLM_EXPORT void KmemSetPtrSize(void* p, uint32_t newSize, USNBlock* usn);
KOLM_EXPORT void KmemSetHandleSize(void* h, uint32_t newSize, USNBlock* usn);
/* Takes the handle's address, so the caller's variable itself can be replaced. */
KOLM_EXPORT void KmemHandToHand(KmemHandle* h, USNBlock* usn);
KOLM_EXPORT void KmemBlockMoveData(const void* source, void* destination, uint32_t byteCount,
                                   USNBlock* usn);
KOLM_EXPORT KmemHandle KmemRecoverHandle(const void* p, USNBlock* usn);
KOLM_EXPORT int8_t KmemHGetState(void* h, USNBlock* usn);
KOLM_EXPORT void KmemHSetState(void* h, int8_t state, USNBlock* usn);
KOLM_EXPORT void KmemHLock(void* h, USNBlock* usn);
KOLM_EXPORT void KmemHLockHi(void* h, USNBlock* usn);
KOLM_EXPORT void KmemHUnlock(void* h, USNBlock* usn);
KOLM_EXPORT void KmemValidatePtr(const void* p, USNBlock* usn);
KOLM_EXPORT void KmemValidateHandle(const void* h, USNBlock* usn);

KOLM_EXPORT void KolmFillBlockWithCharConstant(void* first, uint8_t value, uint32_t count,
                                               uint32_t stride, USNBlock* usn);
KOLM_EXPORT void KolmFillBlockWithShortConstant(void* first, uint16_t value, uint32_t count,
                                                uint32_t stride, USNBlock* usn);
KOLM_EXPORT void KolmFillBlockWithLongConstant(void* first, uint32_t value, uint32_t count,
                                               uint32_t stride, USNBlock* usn);

KOLM_EXTERN_C_END

#endif
