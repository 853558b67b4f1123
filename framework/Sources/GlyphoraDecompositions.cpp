// Unicode decompositions: collapsing array entries into the compact block form and expanding a
// block of 16-bit characters back into array entries.
#include <ctime>
#include <memory>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmDecompositions.h"
#include "KolmMemory.h"
#include "KolmOwners.h"
#include "KolmReader.h"

KOLM_SOURCE_FILE("Sources/GlyphoraDecompositions");

namespace {
constexpr size_t kHeaderSize = 16;
constexpr size_t kEntryOverhead = 8;
constexpr uint32_t kSecondsFrom1904To1970 = 2082844800u;

// The platform's current date and time: seconds since 1904, as a 32-bit number.
uint32_t CurrentDateTime() { return uint32_t(uint64_t(std::time(nullptr)) + kSecondsFrom1904To1970); }

// Units before the terminator; an entry without one within its ten slots has ten.
uint32_t CountUnits(const uint16_t* units) {
  uint32_t n = 0;
  while (n < kKolmDecompositionUnits && units[n] != kKolmDecompositionEnd) ++n;
  return n;
}


template <typename Entry, size_t kCharBytes>
DecompositionBlock* Collapse(const Entry* entries, uint32_t count, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (count == 0 || !entries) {
    KOLM_FAIL(usn, kErrBadParameter);
    return nullptr;
  }
  uint64_t size = kHeaderSize;
  for (uint32_t i = 0; i < count; ++i)
    size += kEntryOverhead + 2 * uint64_t(CountUnits(entries[i].decomposition));
  if (size > UINT32_MAX) {
    KOLM_FAIL(usn, kErrNoMemory);
    return nullptr;
  }
  kolm::OwnedPtr block(KmemNewPtrClear(uint32_t(size), usn));
  if (!block) return nullptr;
  uint8_t* p = block.get();
  kolm::StoreU32(p, uint32_t(size));
  kolm::StoreU32(p + 4, 0);
  kolm::StoreU32(p + 8, CurrentDateTime());
  kolm::StoreU32(p + 12, count);
  p += kHeaderSize;
  for (uint32_t i = 0; i < count; ++i) {
    const Entry& e = entries[i];
    uint32_t n = CountUnits(e.decomposition);
    if constexpr (kCharBytes == 4) {
      kolm::StoreU32(p, e.character);
    } else {
      kolm::StoreU16(p, e.character);
    }
    kolm::StoreU32(p + kCharBytes, n);
    for (uint32_t u = 0; u < n; ++u) kolm::StoreU16(p + kCharBytes + 4 + 2 * u, e.decomposition[u]);
    p += kEntryOverhead + 2 * n;
  }
  return block.release();
}

}  // namespace

extern "C" {

DecompositionBlock* KolmCollapseDecomposition(const DecompositionEntry* entries, uint32_t count,
                                              USNBlock* usn) {
  return Collapse<DecompositionEntry, 2>(entries, count, usn);
}

DecompositionBlock* KolmCollapseCharDecomposition(const CharDecompositionEntry* entries,
                                                  uint32_t count, USNBlock* usn) {
  return Collapse<CharDecompositionEntry, 4>(entries, count, usn);
}

DecompositionEntry* KolmExpandDecomposition(const DecompositionBlock* block, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t size = 0, count = 0;
  if (!block || !kolm::ByteView(block, kHeaderSize).U32(0, size) || size < kHeaderSize) {
    KOLM_FAIL(usn, kErrBadParameter);
    return nullptr;
  }
  kolm::ByteView view(block, size);
  // Every entry takes at least 8 bytes, so a count the block cannot hold is refused up front.
  if (!view.U32(12, count) || count == 0 || count > (size - kHeaderSize) / kEntryOverhead) {
    KOLM_FAIL(usn, kErrBadParameter);
    return nullptr;
  }
  kolm::OwnedPtr array(KmemNewPtrClear(count * uint32_t(sizeof(DecompositionEntry)), usn));
  if (!array) return nullptr;
  auto* out = reinterpret_cast<DecompositionEntry*>(array.get());
  kolm::Cursor cursor(view, kHeaderSize);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t character = cursor.U16();
    uint32_t n = cursor.U32();
    if (!cursor.ok()) {
      KOLM_FAIL(usn, kErrBadParameter);
      return nullptr;
    }
    // Ten units would leave no slot for the terminator inside the entry.
    if (n >= kKolmDecompositionUnits) {
      KOLM_FAIL(usn, kErrDecompositionTooComplex);
      return nullptr;
    }
    out[i].character = character;
    for (uint32_t u = 0; u < n; ++u) out[i].decomposition[u] = cursor.U16();
    out[i].decomposition[n] = kKolmDecompositionEnd;
    cursor.Skip(2);  // the two bytes after the units that collapsing leaves unwritten
    if (!cursor.ok()) {
      KOLM_FAIL(usn, kErrBadParameter);
      return nullptr;
    }
  }
  return reinterpret_cast<DecompositionEntry*>(array.release());
}

}  // extern "C"
