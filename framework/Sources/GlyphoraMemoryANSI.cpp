// Framework memory: pointer blocks with a tag-and-size header and handles whose master holds the
// data address. Which blocks are ours is answered by a registry of live blocks, never by reading
// memory in front of an arbitrary pointer, so a foreign block is refused safely (-171).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmMemory.h"
#include "KolmTags.h"

KOLM_SOURCE_FILE("Sources/GlyphoraMemoryANSI");

namespace {

// 16 bytes keep the caller's data aligned as malloc's.
struct PtrHeader {
  uint32_t tag;
  uint32_t size;
  uint64_t reserved;
};
static_assert(sizeof(PtrHeader) == 16);

struct Master {
  uint64_t tag;
  KmemPtr data;  // the handle is the address of this field
};

class Registry {
 public:
  void Add(const void* p) {
    std::lock_guard<std::mutex> l(m_);
    live_.insert(p);
  }
  void Remove(const void* p) {
    std::lock_guard<std::mutex> l(m_);
    live_.erase(p);
  }
  bool Has(const void* p) {
    std::lock_guard<std::mutex> l(m_);
    return live_.count(p) != 0;
  }

 private:
  std::mutex m_;
  std::unordered_set<const void*> live_;
};

Registry& Ptrs() {
  static Registry* r = new Registry;  // outlives every static destructor that may free blocks
  return *r;
}
Registry& Handles() {
  static Registry* r = new Registry;
  return *r;
}

PtrHeader* HeaderOf(const void* p) {
  return reinterpret_cast<PtrHeader*>(static_cast<uint8_t*>(const_cast<void*>(p)) - sizeof(PtrHeader));
}
Master* MasterOf(const void* h) {
  return reinterpret_cast<Master*>(static_cast<uint8_t*>(const_cast<void*>(h)) - offsetof(Master, data));
}

bool IsPtr(const void* p) { return p && Ptrs().Has(p) && HeaderOf(p)->tag == kolm::tag::Kolp; }
bool IsHandle(const void* h) {
  return h && Handles().Has(h) && MasterOf(h)->tag == kolm::tag::Kolh;
}
// Both tags right: the master, and the data when it is there.
bool IsWholeHandle(const void* h) {
  if (!IsHandle(h)) return false;
  KmemPtr data = MasterOf(h)->data;
  return data == nullptr || IsPtr(data);
}

uint32_t HeaderSize(KmemPtr data) { return data ? HeaderOf(data)->size : 0; }

KmemPtr AllocPtr(uint32_t size, bool clear) {
  size_t total = sizeof(PtrHeader) + size_t(size);
  void* raw = clear ? std::calloc(1, total) : std::malloc(total);
  if (!raw) return nullptr;
  auto* header = static_cast<PtrHeader*>(raw);
  header->tag = kolm::tag::Kolp;
  header->size = size;
  header->reserved = 0;
  KmemPtr p = static_cast<uint8_t*>(raw) + sizeof(PtrHeader);
  Ptrs().Add(p);
  return p;
}

void FreePtr(KmemPtr p) {
  Ptrs().Remove(p);
  std::free(HeaderOf(p));
}

KmemHandle AllocHandle(uint32_t size, bool clear, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  auto* master = static_cast<Master*>(std::malloc(sizeof(Master)));
  if (!master) {
    KOLM_FAIL(usn, kErrNoMemory);
    return nullptr;
  }
  master->tag = kolm::tag::Kolh;
  master->data = AllocPtr(size, clear);
  if (!master->data) {
    std::free(master);
    KOLM_FAIL(usn, kErrNoMemory);
    return nullptr;
  }
  KmemHandle h = &master->data;
  Handles().Add(h);
  return h;
}

}  // namespace

extern "C" {

KmemPtr KmemNewPtr(uint32_t size, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  KmemPtr p = AllocPtr(size, false);
  if (!p) KOLM_FAIL(usn, kErrNoMemory);
  return p;
}

KmemPtr KmemNewPtrClear(uint32_t size, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  KmemPtr p = AllocPtr(size, true);
  if (!p) KOLM_FAIL(usn, kErrNoMemory);
  return p;
}

KmemHandle KmemNewHandle(uint32_t size, USNBlock* usn) { return AllocHandle(size, false, usn); }
KmemHandle KmemNewHandleClear(uint32_t size, USNBlock* usn) { return AllocHandle(size, true, usn); }
KmemHandle KmemNewLargeHandle(uint32_t size, USNBlock* usn) { return AllocHandle(size, false, usn); }

void KmemDisposePtr(void* p, USNBlock* usn) {
  if (!p) return;
  KOLM_CHECKPOINT(usn);
  if (!IsPtr(p)) {
    KOLM_FAIL(usn, kErrNotOurMemory);
    return;
  }
  FreePtr(static_cast<KmemPtr>(p));
}

void KmemDisposeHandle(void* h, USNBlock* usn) {
  if (!h) return;
  KOLM_CHECKPOINT(usn);
  // Both tags are checked before anything is freed, so a refused handle keeps its data and a
  // master never points at freed memory.
  if (!IsWholeHandle(h)) {
    KOLM_FAIL(usn, kErrNotOurMemory);
    return;
  }
  Master* master = MasterOf(h);
  if (master->data) FreePtr(master->data);
  master->data = nullptr;
  Handles().Remove(h);
  std::free(master);
}

uint32_t KmemGetPtrSize(const void* p, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  if (!IsPtr(p)) {
    KOLM_FAIL(usn, kErrNotOurMemory);
    return 0;
  }
  return HeaderOf(p)->size;
}

uint32_t KmemGetHandleSize(const void* h, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  if (!IsWholeHandle(h)) {
    KOLM_FAIL(usn, kErrNotOurMemory);
    return 0;
  }
  return HeaderSize(MasterOf(h)->data);
}

void KmemSetPtrSize(void* p, uint32_t newSize, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  if (!IsPtr(p)) {
    KOLM_FAIL(usn, kErrNotOurMemory);
    return;
  }
  // A pointer block never moves: it can shrink in place but not grow.
  PtrHeader* header = HeaderOf(p);
  if (newSize > header->size) {
    KOLM_FAIL(usn, kErrUnsupported);
    return;
  }
  header->size = newSize;
}

void KmemSetHandleSize(void* h, uint32_t newSize, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  if (!IsWholeHandle(h)) {
    KOLM_FAIL(usn, kErrNotOurMemory);
    return;
  }
  Master* master = MasterOf(h);
  KmemPtr old = master->data;
  void* raw = std::realloc(old ? HeaderOf(old) : nullptr, sizeof(PtrHeader) + size_t(newSize));
  if (!raw) {
    KOLM_FAIL(usn, kErrNoMemory);
    return;
  }
  if (old) Ptrs().Remove(old);
  auto* header = static_cast<PtrHeader*>(raw);
  header->tag = kolm::tag::Kolp;
  header->size = newSize;
  master->data = static_cast<uint8_t*>(raw) + sizeof(PtrHeader);
  Ptrs().Add(master->data);
}

void KmemHandToHand(KmemHandle* h, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  if (!h || !IsWholeHandle(*h)) {
    KOLM_FAIL(usn, kErrNotOurMemory);
    return;
  }
  const uint32_t size = HeaderSize(**h);
  // Tested by its result, not by the block: a block that already held an error must not make
  // the new handle look failed and leak it.
  KmemHandle copy = KmemNewHandle(size, usn);
  if (!copy) return;
  if (size) std::memcpy(*copy, **h, size);
  *h = copy;
}

void KmemBlockMoveData(const void* source, void* destination, uint32_t byteCount, USNBlock* usn) {
  if (byteCount) std::memmove(destination, source, byteCount);
}

KmemHandle KmemRecoverHandle(const void* p, USNBlock* usn) { return nullptr; }

int8_t KmemHGetState(void* h, USNBlock* usn) {
  KmemValidateHandle(h, usn);
  return 0;
}
void KmemHSetState(void* h, int8_t state, USNBlock* usn) { KmemValidateHandle(h, usn); }
void KmemHLock(void* h, USNBlock* usn) { KmemValidateHandle(h, usn); }
void KmemHLockHi(void* h, USNBlock* usn) { KmemValidateHandle(h, usn); }
void KmemHUnlock(void* h, USNBlock* usn) { KmemValidateHandle(h, usn); }

void KmemValidatePtr(const void* p, USNBlock* usn) {
  if (!p) return;
  KOLM_CHECKPOINT(usn);
  if (!IsPtr(p)) KOLM_FAIL(usn, kErrNotOurMemory);
}

void KmemValidateHandle(const void* h, USNBlock* usn) {
  if (!h) return;
  KOLM_CHECKPOINT(usn);
  if (!IsWholeHandle(h)) KOLM_FAIL(usn, kErrNotOurMemory);
}

void KolmFillBlockWithCharConstant(void* first, uint8_t value, uint32_t count, uint32_t stride,
                                   USNBlock* usn) {
  auto* p = static_cast<uint8_t*>(first);
  for (uint32_t i = 0; i < count; ++i) p[size_t(i) * stride] = value;
}

void KolmFillBlockWithShortConstant(void* first, uint16_t value, uint32_t count, uint32_t stride,
                                    USNBlock* usn) {
  auto* p = static_cast<uint8_t*>(first);
  for (uint32_t i = 0; i < count; ++i) std::memcpy(p + size_t(i) * stride, &value, sizeof value);
}

void KolmFillBlockWithLongConstant(void* first, uint32_t value, uint32_t count, uint32_t stride,
                                   USNBlock* usn) {
  auto* p = static_cast<uint8_t*>(first);
  for (uint32_t i = 0; i < count; ++i) std::memcpy(p + size_t(i) * stride, &value, sizeof value);
}

}  // extern "C"
