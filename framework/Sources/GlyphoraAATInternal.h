// Internal: what the small AAT table routines ('prop', 'just', 'kern', 'bsln', 'opbd') share:
// a table-builder buffer owner, the binary-search header and block sizes.
#ifndef GLYPHORA_AAT_INTERNAL_H
#define GLYPHORA_AAT_INTERNAL_H

#include <cstdint>
#include <memory>

#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodes.h"
#include "KolmMemory.h"
#include "KolmReader.h"

namespace kolm::aat {

// Owns a table-builder buffer until it is disposed of or turned into a handle.
struct BufferFree {
  void operator()(FTBRecord** ftb) const;
};
using OwnedBuffer = std::unique_ptr<FTBRecord*, BufferFree>;

// A new memory buffer; null (the failure converted) when it cannot be made.
OwnedBuffer NewBuffer(uint32_t initialSize, USNBlock* usn);
// The buffer's bytes as a new handle (the buffer is used up); null with the failure converted.
KmemHandle BufferToHandle(OwnedBuffer& buffer, USNBlock* usn);
// After a run of appends: true (the failure converted into the framework's codes) when one failed.
bool BufferFailed(USNBlock* usn);
inline uint32_t BufferLength(const OwnedBuffer& buffer) { return (**buffer).currentLength; }

// Appends the binary-search header over count units of unitSize bytes: all five fields of a
// lookup table's, or without the unit size, as a format-0 'kern' subtable has it.
void AppendSearchHeader(FTBHandle ftb, uint16_t unitSize, uint16_t count, USNBlock* usn,
                        bool withUnitSize = true);

inline uint32_t RoundUp4(uint32_t n) { return (n + 3u) & ~3u; }

// The bytes of a framework pointer block (a handle's data is one too); false (and the memory
// layer's -171 in the block) for memory the framework did not hand out.
bool BlockBytes(const void* block, ByteView& bytes, USNBlock* usn);

}  // namespace kolm::aat

#endif
