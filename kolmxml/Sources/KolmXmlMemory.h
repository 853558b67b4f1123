// Ownership of the framework blocks that kolmxml receives.
#ifndef KOLMXML_MEMORY_H
#define KOLMXML_MEMORY_H

#include <memory>

#include "Kolm.h"

namespace kolmxml {

// Frees a framework pointer block with a status block of its own, so that a failure being
// reported is never overwritten by the clean-up.
struct FrameworkPtrFree {
  void operator()(unsigned char* block) const {
    USNBlock scratch;
    ClearUSN(&scratch);
    KmemDisposePtr(block, &scratch);
  }
};
using FrameworkPtr = std::unique_ptr<unsigned char, FrameworkPtrFree>;

// The same for a framework handle.
struct FrameworkHandleFree {
  void operator()(KmemHandle handle) const {
    USNBlock scratch;
    ClearUSN(&scratch);
    KmemDisposeHandle(handle, &scratch);
  }
};
using FrameworkHandle = std::unique_ptr<KmemPtr, FrameworkHandleFree>;

}  // namespace kolmxml

#endif
