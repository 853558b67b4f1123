// Owners of framework memory blocks for C++ code inside and outside the framework. A block is
// freed with a status block of its own, so that a failure being reported is never overwritten
// by the clean-up.
#ifndef KOLM_OWNERS_H
#define KOLM_OWNERS_H

#include <memory>

#include "KolmMemory.h"
#include "KolmReader.h"

namespace kolm {

struct PtrFree {
  void operator()(void* block) const {
    USNBlock scratch;
    ClearUSN(&scratch);
    KmemDisposePtr(block, &scratch);
  }
};

struct HandleFree {
  void operator()(KmemHandle handle) const {
    USNBlock scratch;
    ClearUSN(&scratch);
    KmemDisposeHandle(handle, &scratch);
  }
};

// A pointer block (of bytes, or of the type the framework handed out); unique_ptr never calls the
// deleter for a null block.
template <typename T = unsigned char>
using OwnedPtrOf = std::unique_ptr<T, PtrFree>;
using OwnedPtr = OwnedPtrOf<>;
// A handle block.
using OwnedHandle = std::unique_ptr<KmemPtr, HandleFree>;

// The bytes of a handle block (empty for none, or for a block the framework does not know).
inline ByteView HandleBytes(KmemHandle handle) {
  if (handle == nullptr) return ByteView();
  USNBlock scratch;
  ClearUSN(&scratch);
  uint32_t size = KmemGetHandleSize(handle, &scratch);
  return ByteView(*handle, scratch.code == 0 ? size : 0);
}

}  // namespace kolm

#endif
