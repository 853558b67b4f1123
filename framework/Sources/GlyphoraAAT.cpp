// What the small AAT table routines share: buffers, binary-search headers, framework blocks.
#include "GlyphoraAATInternal.h"

#include "KolmCheckpoint.h"
#include "LookupTables/LookupTables.h"

namespace kolm::aat {

// The scratch status takes whatever disposal reports, so cleaning up after a failure leaves the
// caller's error code as it was.
void BufferFree::operator()(FTBRecord** ftb) const {
  ScratchUSN scratch;
  DisposeFTBHandle(ftb, &scratch);
}

OwnedBuffer NewBuffer(uint32_t initialSize, USNBlock* usn) {
  OwnedBuffer buffer(NewFTBHandle(initialSize, usn));
  if (!buffer) KolmConvertFTBError(usn);
  return buffer;
}

KmemHandle BufferToHandle(OwnedBuffer& buffer, USNBlock* usn) {
  KmemHandle handle = FTBConvertToHandle(buffer.get(), usn);
  if (!handle) {
    // The buffer is not released on this path, so its owner still disposes of it.
    KolmConvertFTBError(usn);
    return nullptr;
  }
  buffer.release();  // converting used it up
  return handle;
}

bool BufferFailed(USNBlock* usn) {
  if (usn->code == 0) return false;
  KolmConvertFTBError(usn);
  return true;
}

void AppendSearchHeader(FTBHandle ftb, uint16_t unitSize, uint16_t count, USNBlock* usn,
                        bool withUnitSize) {
  // The three zeros are the search fields, filled in below from the unit size and count; the unit
  // size is therefore needed even when it is not written.
  LKTBinarySearchHeader header{unitSize, count, 0, 0, 0};
  ScratchUSN scratch;
  LKTFillInBinarySearchHeader(&header, &scratch);
  if (withUnitSize) FTBAppendShort(ftb, header.unitSize, usn);
  for (uint16_t field : {header.nUnits, header.searchRange, header.entrySelector, header.rangeShift})
    FTBAppendShort(ftb, field, usn);
}

bool BlockBytes(const void* block, ByteView& bytes, USNBlock* usn) {
  uint32_t size = KmemGetPtrSize(block, usn);
  // A failure already in the status block also ends here, with bytes left unchanged.
  if (KOLM_FAILED(usn)) return false;
  bytes = ByteView(block, size);
  return true;
}

}  // namespace kolm::aat
