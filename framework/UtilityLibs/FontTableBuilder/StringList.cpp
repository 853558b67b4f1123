// String lists kept serialized in a memory table-builder buffer: a count, then each string as a
// 16-bit length, its bytes and a pad byte after an odd length.
#include "FontTableBuilder/StringList.h"

#include <cstring>
#include <string_view>

#include "KolmCheckpoint.h"
#include "KolmReader.h"

// Keeps an ordered list of byte strings inside one growable buffer, so the list in memory is
// already its serialized form. Lookups walk the entries from offset 4, since sizes vary and no
// index is stored, and check each length against the buffer's end. Changes go through the table
// builder on a separate error block, whose failure is then converted to this domain and passed to
// the caller. The count at offset 0 must agree with the entries behind it, so appending and
// removing both rewrite it last.
KOLM_SOURCE_FILE("UtilityLibs/FontTableBuilder/StringList");

#define SL_FAIL(usn, code) KOLM_FAIL_IN((usn), (code), kStringListErrorDomain, kStringListErrorCount)

namespace {

constexpr uint32_t kInitialSize = 1024;
constexpr size_t kMaxStringLength = 0xFFFF;  // the width of the length field

// The view points straight into the list's buffer, so take a new one after any call that may grow
// or move it.
kolm::ByteView Content(StringListHandle list) {
  const FTBRecord& r = **list;
  return kolm::ByteView(*r.data, r.currentLength);
}

// A buffer too short to hold the count reads as an empty list.
uint32_t Count(StringListHandle list) {
  uint32_t count = 0;
  return Content(list).U32(0, count) ? count : 0;
}

// The pad keeps each entry at an even offset: length 3 takes 2 + 3 + 1 = 6 bytes, length 4 also
// takes 6, and an empty string takes 2.
size_t EntrySize(uint16_t length) { return 2 + size_t(length) + (length & 1); }

// Where entry index starts; false when the list has no such entry.
bool Locate(StringListHandle list, uint32_t index, size_t& at, uint16_t& length) {
  kolm::ByteView content = Content(list);
  if (index >= Count(list)) return false;
  at = 4;
  for (uint32_t i = 0;; ++i) {
    // The length and the bytes are both checked, so a count larger than the data ends in false and
    // not in a read past the buffer.
    if (!content.U16(at, length) || !content.Has(at + 2, length)) return false;
    if (i == index) return true;
    at += EntrySize(length);
  }
}

// Reads without a check: at and length must come from a walk that has tested them against the
// content.
std::string_view Bytes(StringListHandle list, size_t at, uint16_t length) {
  return std::string_view(reinterpret_cast<const char*>(*(*list)->data) + at + 2, length);
}

// Runs table-builder calls on a block of their own and reports their failure in this domain.
class BuilderSteps {
 public:
  explicit BuilderSteps(USNBlock* usn) : usn_(usn) {}
  // Lets a caller write &steps wherever a builder call wants an error block. Nothing reaches the
  // caller's block until Finish.
  USNBlock* operator&() { return &scratch_; }
  bool Finish(const char* sourceFile, int line) {
    if (scratch_.block.code == 0) return true;
    // Converted before reporting, because the code is reported under the string list domain.
    StringListConvertFTBError(&scratch_);
    kolm::Fail(usn_, sourceFile, line, scratch_.block.code, kStringListErrorDomain,
               kStringListErrorCount);
    return false;
  }

 private:
  USNBlock* usn_;
  kolm::ScratchUSN scratch_;
};
#define FINISH(steps) (steps).Finish(kKolmSourceFile, __LINE__)

}  // namespace

extern "C" {

void StringListConvertFTBError(USNBlock* usn) {
  // Codes other than no-memory, reserved and file become the general one; reserved and file keep
  // their numbers.
  if (!usn || usn->code == 0) return;
  if (usn->code == kFTBErrNoMemory) usn->code = kStringListErrNoMemory;
  else if (usn->code != kFTBErrReserved && usn->code != kFTBErrFile) usn->code = kStringListErrOther;
}

StringListHandle NewStringList(USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  BuilderSteps steps(usn);
  FTBHandle list = NewFTBHandle(kInitialSize, &steps);
  // The zero count must be the first thing in the buffer, as entries are expected from offset 4.
  FTBAppendLong(list, 0, &steps);
  if (FINISH(steps)) return list;
  // The caller's block already holds the failure, so the disposal gets a fresh one.
  kolm::ScratchUSN scratch;
  DisposeFTBHandle(list, &scratch);
  return nullptr;
}

void DisposeStringList(StringListHandle list, USNBlock* usn) { DisposeFTBHandle(list, usn); }

uint32_t GetStringListCount(StringListHandle list, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  return Count(list);
}

uint8_t FindStringInList(StringListHandle list, const char* text, uint32_t* index, USNBlock* usn) {
  uint32_t count = Count(list);
  uint32_t i = 0;
  if (!KOLM_FAILED(usn) && text) {
    std::string_view wanted(text);
    kolm::ByteView content = Content(list);
    size_t at = 4;
    uint16_t length = 0;
    for (; i < count && content.U16(at, length) && content.Has(at + 2, length); ++i) {
      if (Bytes(list, at, length) == wanted) {
        if (index) *index = i;
        return 1;
      }
      // With "abc" and "de" stored, the walk goes from 4 to 4 + 6 = 10.
      at += EntrySize(length);
    }
  }
  // A miss, a null text or an earlier error gives the count, which is one past the last valid
  // index.
  if (index) *index = count;
  return 0;
}

// Returns the new string's index, or that of the equal string found when unique is set. Failure
// also returns 0, so only the error block tells it from index 0.
uint32_t AppendStringToList(StringListHandle list, const char* text, uint8_t unique,
                            USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (!text) text = "";
  uint32_t found = 0;
  if (unique && FindStringInList(list, text, &found, usn)) return found;
  size_t length = std::strlen(text);
  // A longer string would overflow its 16-bit length and corrupt every entry behind it.
  if (length > kMaxStringLength) {
    SL_FAIL(usn, kStringListErrOther);
    return 0;
  }
  uint32_t count = Count(list);
  BuilderSteps steps(usn);
  // Asks for the worst case at once: 2 length bytes, the text and 1 pad byte.
  FTBGuaranteeAvailability(list, uint32_t(length) + 3, &steps);
  FTBAppendShort(list, uint16_t(length), &steps);
  FTBAppendData(list, text, uint32_t(length), &steps);
  FTBForceAlignment(list, 2, &steps);
  FTBSetOffsetLong(list, 0, count + 1, &steps);
  return FINISH(steps) ? count : 0;
}

uint32_t AppendPStringToList(StringListHandle list, const unsigned char* text, uint8_t unique,
                             USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  // A length byte reaches 255 at most, so one zero always remains to end the copy. Null text is
  // appended as an empty string.
  char copy[256] = {};
  if (text) std::memcpy(copy, text + 1, text[0]);
  return AppendStringToList(list, copy, unique, usn);
}

// No buffer size is passed: call with a null buffer to learn the length, then supply at least that
// much room.
uint32_t GetIthString(StringListHandle list, uint32_t index, void* buffer, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  size_t at = 0;
  uint16_t length = 0;
  if (!Locate(list, index, at, length)) {
    SL_FAIL(usn, kStringListErrBadIndex);
    return 0;
  }
  if (buffer && length) std::memcpy(buffer, Bytes(list, at, length).data(), length);
  return length;
}

uint32_t GetAllocIthString(StringListHandle list, uint32_t index, KmemPtr* string, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  size_t at = 0;
  uint16_t length = 0;
  if (!Locate(list, index, at, length)) {
    SL_FAIL(usn, kStringListErrBadIndex);
    return 0;
  }
  // Without a place for the pointer this is just a length query.
  if (!string) return length;
  kolm::ScratchUSN scratch;
  *string = KmemNewPtr(length, &scratch);
  if (!*string) {
    SL_FAIL(usn, kStringListErrNoMemory);
    return 0;
  }
  if (length) std::memcpy(*string, Bytes(list, at, length).data(), length);
  return length;
}

// The entries behind the removed one move down in place; the result is the same list a rebuild
// without the entry would give.
void RemoveStringFromList(StringListHandle list, uint32_t index, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  size_t at = 0;
  uint16_t length = 0;
  if (!Locate(list, index, at, length)) {
    SL_FAIL(usn, kStringListErrBadIndex);
    return;
  }
  uint32_t count = Count(list);
  FTBRecord& r = **list;
  size_t size = EntrySize(length);
  size_t tail = r.currentLength - (at + size);
  // With "abc" at 4 and "de" at 10 in 14 bytes, removing index 0 moves the 4 tail bytes from 10 to
  // 4; the 6 leftover bytes at the end are then cut off. The ranges may overlap, hence memmove.
  if (tail) std::memmove(*r.data + at, *r.data + at + size, tail);
  BuilderSteps steps(usn);
  FTBRemoveData(list, uint32_t(size), &steps);
  // Locate has proved index < count, so the count is at least 1 here.
  FTBSetOffsetLong(list, 0, count - 1, &steps);
  FINISH(steps);
}

void ResetStringList(StringListHandle list, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  BuilderSteps steps(usn);
  FTBResetHandle(list, &steps);
  // Puts the count back, so that the next entry starts at offset 4 again.
  FTBAppendLong(list, 0, &steps);
  FINISH(steps);
}

KmemPtr SerializeStringList(StringListHandle list, uint32_t** offsets, uint8_t nulTerminate,
                            USNBlock* usn) {
  // Cleared before any early return, so the caller never sees a stale pointer.
  if (offsets) *offsets = nullptr;
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t count = Count(list);
  // An empty list gives null without an error.
  if (count == 0) return nullptr;
  kolm::ScratchUSN scratch;
  auto* starts = reinterpret_cast<uint32_t*>(KmemNewPtr((count + 1) * sizeof(uint32_t), &scratch));
  if (!starts) {
    SL_FAIL(usn, kStringListErrNoMemory);
    return nullptr;
  }
  // Every entry is at least 2 bytes, so the text never outgrows the serialized list.
  uint64_t total = 0;
  size_t at = 4;
  uint16_t length = 0;
  kolm::ByteView content = Content(list);
  for (uint32_t i = 0; i < count; ++i) {
    if (!content.U16(at, length) || !content.Has(at + 2, length)) {
      KmemDisposePtr(starts, &scratch);
      SL_FAIL(usn, kStringListErrOther);
      return nullptr;
    }
    // With "abc" and "de" and NULs wanted, the starts are 0 and 4 and the total is 7.
    starts[i] = uint32_t(total);
    total += length + (nulTerminate ? 1 : 0);
    at += EntrySize(length);
  }
  starts[count] = uint32_t(total);
  KmemPtr text = KmemNewPtr(uint32_t(total), &scratch);
  if (!text) {
    KmemDisposePtr(starts, &scratch);
    SL_FAIL(usn, kStringListErrNoMemory);
    return nullptr;
  }
  at = 4;
  for (uint32_t i = 0; i < count && content.U16(at, length); ++i) {  // every entry proved above
    if (length) std::memcpy(text + starts[i], Bytes(list, at, length).data(), length);
    if (nulTerminate) text[starts[i] + length] = 0;
    at += EntrySize(length);
  }
  // The caller takes over the starts if it asked for them; otherwise they were only working
  // storage.
  if (offsets) *offsets = starts;
  else KmemDisposePtr(starts, &scratch);
  return text;
}

}  // extern "C"
