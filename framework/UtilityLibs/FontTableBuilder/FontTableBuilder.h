/* Table-builder buffers: growable big-endian byte buffers held in memory or spilled to a
   temporary file, filled front to back, patched in place and turned into a handle, pointer or
   file at the end. */
#ifndef FONT_TABLE_BUILDER_H
#define FONT_TABLE_BUILDER_H

#include "KolmMemory.h"
#include "KolmTypes.h"

KOLM_EXTERN_C_BEGIN

/* The 'erft' codes. */
enum {
  kFTBErrReserved = -1,
  kFTBErrNoMemory = -2,
  kFTBErrBadOffset = -3,
  kFTBErrFile = -4,
  kFTBErrRequestTooLarge = -5, /* internal: requests are cut into window-sized pieces */
  kFTBErrWindowTooSmall = -6,
  kFTBErrNotDiskBuffer = -7,
  kFTBErrBadHandle = -8
};

/* The smallest window a disk buffer accepts. */
#define kFTBMinimumBlockSize 128u

/* The spill file of a disk buffer: its path and its descriptor while it is open for reading
   and writing (-1 when it is not). */
typedef struct FTBFileInfo {
  KolmFileRef spec;
  int32_t refNum;
} FTBFileInfo;

/* Field order is part of the interface: programs read the record directly. */
typedef struct FTBRecord {
  uint32_t currentLength;   /* bytes held; the offset of the next append */
  uint32_t blockSize;       /* memory buffer: capacity of data; disk buffer: window size */
  uint32_t windowStart;     /* disk buffer: offset of the first byte in memory; else 0 */
  uint32_t pendingBitCount; /* 0 to 31 bits appended and not yet written */
  uint32_t bitAccumulator;  /* the pending bits, right-aligned */
  FTBFileInfo* tempFile;    /* null for a memory buffer */
  KmemHandle data;          /* memory buffer: the whole content; disk buffer: the window */
} FTBRecord;

/* A framework handle whose data block is one FTBRecord. */
typedef FTBRecord** FTBHandle;

KOLM_EXPORT FTBHandle NewFTBHandle(uint32_t initialSize, USNBlock* usn);
KOLM_EXPORT FTBHandle NewFTBDiskHandle(uint32_t blockSize, USNBlock* usn);
/* The spill file goes into the given folder instead of the process's temporary folder. */
KOLM_EXPORT FTBHandle NewFTBDiskHandleInDir(uint32_t blockSize, const KolmFileRef* directory,
                                            USNBlock* usn);
KOLM_EXPORT void DisposeFTBHandle(FTBHandle ftb, USNBlock* usn);

KOLM_EXPORT void FTBAppendChar(FTBHandle ftb, uint8_t value, USNBlock* usn);
KOLM_EXPORT void FTBAppendShort(FTBHandle ftb, uint16_t value, USNBlock* usn);
KOLM_EXPORT void FTBAppendLong(FTBHandle ftb, uint32_t value, USNBlock* usn);
KOLM_EXPORT void FTBAppendData(FTBHandle ftb, const void* source, uint32_t byteCount,
                               USNBlock* usn);
KOLM_EXPORT void FTBAppendCString(FTBHandle ftb, const char* text, USNBlock* usn);
KOLM_EXPORT void FTBAppendHandle(FTBHandle ftb, KmemHandle handle, USNBlock* usn);
KOLM_EXPORT void FTBAppendFTBHandle(FTBHandle destination, FTBHandle source, USNBlock* usn);
KOLM_EXPORT void FTBAppendFTBHandleParts(FTBHandle destination, FTBHandle source,
                                         uint32_t offset, uint32_t length, USNBlock* usn);
/* refNum is an open file descriptor; its position is left behind the bytes read. */
KOLM_EXPORT void FTBAppendFile(FTBHandle ftb, int32_t refNum, uint32_t offset,
                               uint32_t byteCount, USNBlock* usn);
KOLM_EXPORT void FTBAppendFSSpec(FTBHandle ftb, const KolmFSSpec* file, USNBlock* usn);

KOLM_EXPORT void FTBAppendBits(FTBHandle ftb, const void* bitSource, uint32_t bitCount,
                               uint32_t firstBitOffset, USNBlock* usn);
KOLM_EXPORT void FTBFillBits(FTBHandle ftb, uint32_t bitCount, uint8_t ones, USNBlock* usn);
/* The fill calls take the count before the value. */
KOLM_EXPORT void FTBFillChars(FTBHandle ftb, uint32_t count, uint8_t value, USNBlock* usn);
KOLM_EXPORT void FTBFillShorts(FTBHandle ftb, uint32_t count, uint16_t value, USNBlock* usn);
KOLM_EXPORT void FTBFillLongs(FTBHandle ftb, uint32_t count, uint32_t value, USNBlock* usn);
KOLM_EXPORT void FTBForceAlignment(FTBHandle ftb, uint32_t alignment, USNBlock* usn);
KOLM_EXPORT void FTBAdvanceCurrent(FTBHandle ftb, uint32_t byteCount, USNBlock* usn);
KOLM_EXPORT void FTBGuaranteeAvailability(FTBHandle ftb, uint32_t byteCount, USNBlock* usn);
KOLM_EXPORT void FTBRemoveData(FTBHandle ftb, uint32_t byteCount, USNBlock* usn);

KOLM_EXPORT void FTBSetOffsetChar(FTBHandle ftb, uint32_t offset, uint8_t value, USNBlock* usn);
KOLM_EXPORT void FTBSetOffsetShort(FTBHandle ftb, uint32_t offset, uint16_t value,
                                   USNBlock* usn);
KOLM_EXPORT void FTBSetOffsetLong(FTBHandle ftb, uint32_t offset, uint32_t value, USNBlock* usn);
KOLM_EXPORT void FTBSetOffsetData(FTBHandle ftb, uint32_t offset, uint32_t length,
                                  const void* source, USNBlock* usn);

KOLM_EXPORT void FTBResetHandle(FTBHandle ftb, USNBlock* usn);
KOLM_EXPORT FTBHandle FTBCopyFTBHandle(FTBHandle ftb, USNBlock* usn);
KOLM_EXPORT KmemHandle FTBConvertToHandle(FTBHandle ftb, USNBlock* usn);
KOLM_EXPORT KmemPtr FTBConvertToPtr(FTBHandle ftb, USNBlock* usn);
/* Disk buffers only: the spill file then holds the whole content and belongs to the caller. */
KOLM_EXPORT void FTBConvertToFile(FTBHandle ftb, KolmFSSpec* file, USNBlock* usn);

KOLM_EXPORT void FTBAppendNumber(FTBHandle ftb, int32_t value, uint8_t appendBlank,
                                 USNBlock* usn);

KOLM_EXTERN_C_END

#endif
