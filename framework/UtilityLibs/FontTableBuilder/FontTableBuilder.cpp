// Table-builder buffers: memory buffers that grow in whole kilobytes, and disk buffers that keep
// a fixed window in memory and spill everything in front of it to a private temporary file.
#include "FontTableBuilder/FontTableBuilder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "KolmCheckpoint.h"
#include "KolmReader.h"
#include "PlatformFiles.h"
#include "PlatformPaths.h"

KOLM_SOURCE_FILE("UtilityLibs/FontTableBuilder/FontTableBuilder");

#define FTB_FAIL(usn, code) KOLM_FAIL_IN((usn), (code), kFTBErrorDomain, kFTBErrorCount)
// A file operation of a disk buffer failed: the system's reason (a full disk, say) goes with the
// code as its extra text.
#define FTB_FAIL_FILE(usn)                                                                   \
  ::kolm::Fail((usn), kKolmSourceFile, __LINE__, kFTBErrFile, kFTBErrorDomain, kFTBErrorCount, \
               errno != 0 ? std::strerror(errno) : "")

namespace {

constexpr uint32_t kGrowthStep = 1024;
constexpr uint32_t kTransferSize = 65536;
constexpr uint64_t kMaxLength = UINT32_MAX;

// ---- file access ----------------------------------------------------------------------------

bool WriteAt(int fd, uint64_t offset, const uint8_t* p, size_t n) {
  return kolm::platform::PWriteExact(fd, p, n, offset);
}

bool ReadAt(int fd, uint64_t offset, uint8_t* p, size_t n) {
  return kolm::platform::PReadExact(fd, p, n, offset);
}

// The one transfer block of a file-to-buffer call; never throws.
struct TransferBlock {
  std::unique_ptr<uint8_t[]> bytes;
  explicit TransferBlock(uint64_t wanted)
      : bytes(new (std::nothrow) uint8_t[std::max<uint64_t>(1, std::min<uint64_t>(wanted, kTransferSize))]) {}
  explicit operator bool() const { return bytes != nullptr; }
};

// ---- the record -----------------------------------------------------------------------------

FTBRecord& Rec(FTBHandle ftb) { return **ftb; }
uint8_t* Window(const FTBRecord& r) { return *r.data; }
bool IsDisk(const FTBRecord& r) { return r.tempFile != nullptr; }
uint32_t WindowBytes(const FTBRecord& r) { return r.currentLength - r.windowStart; }
int FileOf(const FTBRecord& r) { return int(r.tempFile->refNum); }

void FreeFileInfo(FTBFileInfo* info, bool removeFile) {
  if (!info) return;
  if (info->refNum >= 0) close(int(info->refNum));
  info->refNum = -1;
  if (removeFile && info->spec.path[0]) unlink(info->spec.path);
  kolm::ScratchUSN scratch;
  KmemDisposePtr(info, &scratch);
}

// Frees everything of a buffer: its file (deleted), its window and the record.
void FreeBuffer(FTBHandle ftb) {
  kolm::ScratchUSN scratch;
  FTBRecord& r = Rec(ftb);
  FreeFileInfo(r.tempFile, true);
  r.tempFile = nullptr;
  KmemDisposeHandle(r.data, &scratch);
  r.data = nullptr;
  KmemDisposeHandle(reinterpret_cast<KmemHandle>(ftb), &scratch);
}

// A record with a data block of dataSize bytes and every other field 0.
FTBHandle NewRecord(uint32_t dataSize, USNBlock* usn) {
  kolm::ScratchUSN scratch;
  KmemHandle record = KmemNewHandleClear(sizeof(FTBRecord), &scratch);
  KmemHandle data = record ? KmemNewHandle(dataSize, &scratch) : nullptr;
  if (!data) {
    KmemDisposeHandle(record, &scratch);
    FTB_FAIL(usn, kFTBErrNoMemory);
    return nullptr;
  }
  auto ftb = reinterpret_cast<FTBHandle>(record);
  Rec(ftb).data = data;
  return ftb;
}

// A spill file made with mkstemp, in the process's temporary folder or in directory.
FTBFileInfo* MakeFileInfo(const KolmFileRef* directory, USNBlock* usn) {
  kolm::ScratchUSN scratch;
  auto* info = reinterpret_cast<FTBFileInfo*>(KmemNewPtrClear(sizeof(FTBFileInfo), &scratch));
  if (!info) {
    FTB_FAIL(usn, kFTBErrNoMemory);
    return nullptr;
  }
  info->refNum = -1;
  std::string path;
  int fd = directory ? kolm::platform::MakeSiblingTempFile(std::string(directory->path) + "/FTB", path)
                     : kolm::platform::MakeTempFile("FTB", path);
  if (fd >= 0 && path.size() < sizeof info->spec.path) {
    std::memcpy(info->spec.path, path.c_str(), path.size() + 1);
    info->refNum = fd;
    return info;
  }
  if (fd >= 0) {
    close(fd);
    unlink(path.c_str());
  }
  KmemDisposePtr(info, &scratch);
  FTB_FAIL_FILE(usn);
  return nullptr;
}

// ---- room, spill and raw appends ---------------------------------------------------------

// Writes the window's bytes behind the file's content (the file holds exactly the bytes in front
// of the window); the window is empty afterwards. On failure the record is unchanged.
bool Spill(FTBRecord& r, USNBlock* usn) {
  uint32_t n = WindowBytes(r);
  if (n && !WriteAt(FileOf(r), r.windowStart, Window(r), n)) {
    FTB_FAIL_FILE(usn);
    return false;
  }
  r.windowStart = r.currentLength;
  return true;
}

// Room for n more bytes: a memory buffer grows in whole kilobytes; a disk buffer spills its
// window when the bytes would not fit behind what it holds. Disk requests never exceed a window.
bool MakeRoom(FTBRecord& r, uint64_t n, USNBlock* usn) {
  if (r.currentLength + n > kMaxLength) {
    FTB_FAIL(usn, kFTBErrNoMemory);
    return false;
  }
  if (IsDisk(r)) {
    if (n > r.blockSize) {
      FTB_FAIL(usn, kFTBErrRequestTooLarge);
      return false;
    }
    return WindowBytes(r) + n <= r.blockSize || Spill(r, usn);
  }
  uint64_t need = r.currentLength + n;
  if (need <= r.blockSize) return true;
  uint64_t grown = r.blockSize + (need - r.blockSize + kGrowthStep - 1) / kGrowthStep * kGrowthStep;
  kolm::ScratchUSN scratch;
  if (grown > kMaxLength || (KmemSetHandleSize(r.data, uint32_t(grown), &scratch), scratch.block.code)) {
    FTB_FAIL(usn, kFTBErrNoMemory);
    return false;
  }
  r.blockSize = uint32_t(grown);
  return true;
}

// The part of a request of n bytes (or elements of width bytes) served in one step.
uint32_t Piece(const FTBRecord& r, uint64_t n, uint32_t width = 1) {
  if (!IsDisk(r)) return uint32_t(n);
  return uint32_t(std::min<uint64_t>(n, r.blockSize / width));
}

bool PutBytes(FTBRecord& r, const uint8_t* source, uint32_t n, USNBlock* usn) {
  while (n) {
    uint32_t piece = Piece(r, n);
    if (!MakeRoom(r, piece, usn)) return false;
    std::memcpy(Window(r) + WindowBytes(r), source, piece);
    r.currentLength += piece;
    source += piece;
    n -= piece;
  }
  return true;
}

// count copies of a big-endian element of width bytes; a disk buffer takes whole elements per
// window.
bool PutRepeated(FTBRecord& r, uint32_t value, uint32_t width, uint32_t count, USNBlock* usn) {
  uint8_t element[4];
  kolm::StoreU32(element, value << (8 * (4 - width)));
  uint64_t left = count;
  while (left) {
    uint32_t piece = Piece(r, left, width);
    if (!MakeRoom(r, uint64_t(piece) * width, usn)) return false;
    uint8_t* out = Window(r) + WindowBytes(r);
    if (width == 1) std::memset(out, int(value & 0xFF), piece);
    else
      for (uint32_t i = 0; i < piece; ++i) std::memcpy(out + size_t(i) * width, element, width);
    r.currentLength += piece * width;
    left -= piece;
  }
  return true;
}

// ---- bits -----------------------------------------------------------------------------------

// The count bits (1 to 32) starting at bit bitOffset of source (bit 0 is the top bit of the first
// byte), right-aligned. Reads only the bytes that hold them.
uint32_t GrabBits(const uint8_t* source, uint32_t count, uint64_t bitOffset) {
  const uint8_t* p = source + bitOffset / 8;
  uint32_t skip = uint32_t(bitOffset % 8);
  uint32_t bytes = (skip + count + 7) / 8;
  uint64_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  v >>= bytes * 8 - skip - count;
  return uint32_t(v & ((uint64_t(1) << count) - 1));
}

// Writes the accumulator as 4 bytes; the room was made by the caller.
void PutAccumulator(FTBRecord& r, uint32_t value) {
  kolm::StoreU32(Window(r) + WindowBytes(r), value);
  r.currentLength += 4;
}

// Pending bits become whole bytes, padded with zero bits; room for 4 bytes was made by the caller.
void FlushBits(FTBRecord& r) {
  uint32_t p = r.pendingBitCount;
  if (!p) return;
  PutAccumulator(r, r.bitAccumulator << (32 - p));
  r.currentLength -= 4 - (p + 7) / 8;
  r.pendingBitCount = 0;
  r.bitAccumulator = 0;
}

// Every call that appends whole bytes writes the pending bits first.
bool WritePendingBits(FTBRecord& r, USNBlock* usn) {
  if (!r.pendingBitCount) return true;
  if (!MakeRoom(r, 8, usn)) return false;
  FlushBits(r);
  return true;
}

bool PutBits(FTBRecord& r, const uint8_t* source, uint32_t n, uint64_t bitOffset, USNBlock* usn) {
  if (!MakeRoom(r, uint64_t(n / 8) + 4, usn)) return false;
  while (n) {
    uint32_t take = std::min(n, 32 - r.pendingBitCount);
    uint32_t bits = GrabBits(source, take, bitOffset);
    r.bitAccumulator = take == 32 ? bits : (r.bitAccumulator << take) | bits;
    r.pendingBitCount += take;
    bitOffset += take;
    n -= take;
    if (r.pendingBitCount == 32) {
      PutAccumulator(r, r.bitAccumulator);
      r.pendingBitCount = 0;
      r.bitAccumulator = 0;
    }
  }
  return true;
}

// ---- bulk sources ---------------------------------------------------------------------------

// byteCount bytes of an open file from offset, through one transfer block.
bool PutFileBytes(FTBRecord& r, int fd, uint64_t offset, uint64_t byteCount, USNBlock* usn) {
  TransferBlock block(byteCount);
  if (!block) {
    FTB_FAIL(usn, kFTBErrNoMemory);
    return false;
  }
  if (lseek(fd, off_t(offset), SEEK_SET) < 0) {
    FTB_FAIL_FILE(usn);
    return false;
  }
  while (byteCount) {
    uint32_t chunk = uint32_t(std::min<uint64_t>(byteCount, kTransferSize));
    if (!kolm::platform::ReadExact(fd, block.bytes.get(), chunk)) {
      FTB_FAIL_FILE(usn);
      return false;
    }
    if (!PutBytes(r, block.bytes.get(), chunk, usn)) return false;
    byteCount -= chunk;
  }
  return true;
}

// Copies the first length bytes of one file into another, through one transfer block.
bool CopyFileBytes(int from, int to, uint64_t length) {
  TransferBlock block(length);
  if (!block) return false;
  for (uint64_t at = 0; at < length;) {
    size_t chunk = size_t(std::min<uint64_t>(length - at, kTransferSize));
    if (!ReadAt(from, at, block.bytes.get(), chunk) || !WriteAt(to, at, block.bytes.get(), chunk))
      return false;
    at += chunk;
  }
  return true;
}

// Appends source bytes [offset, offset + length), cut at the source's length.
void AppendFrom(FTBHandle destination, FTBHandle source, uint32_t offset, uint32_t length,
                USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& d = Rec(destination);
  FTBRecord& s = Rec(source);
  if (offset >= s.currentLength) return;
  length = std::min(length, s.currentLength - offset);
  if (!WritePendingBits(d, usn)) return;
  if (IsDisk(s)) {
    if (Spill(s, usn)) PutFileBytes(d, FileOf(s), offset, length, usn);
    return;
  }
  if (destination != source) {
    PutBytes(d, Window(s) + offset, length, usn);
    return;
  }
  // Growing the buffer moves its data, so a buffer appended to itself is copied out first.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
  if (!copy) {
    FTB_FAIL(usn, kFTBErrNoMemory);
    return;
  }
  std::memcpy(copy.get(), Window(s) + offset, length);
  PutBytes(d, copy.get(), length, usn);
}

// ---- patches --------------------------------------------------------------------------------

void Patch(FTBHandle ftb, uint32_t offset, const uint8_t* bytes, uint32_t width, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  // Written so that a huge offset cannot wrap round and pass.
  if (offset > r.currentLength || width > r.currentLength - offset) {
    FTB_FAIL(usn, kFTBErrBadOffset);
    return;
  }
  if (width == 0) return;
  if (!IsDisk(r) || offset >= r.windowStart) {
    std::memcpy(Window(r) + (offset - r.windowStart), bytes, width);
    return;
  }
  // A value straddling the window start must lie wholly in the file before it is written there.
  if (width > 1 && !Spill(r, usn)) return;
  if (!WriteAt(FileOf(r), offset, bytes, width)) FTB_FAIL_FILE(usn);
}

FTBHandle NewDisk(uint32_t blockSize, const KolmFileRef* directory, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (blockSize < kFTBMinimumBlockSize) {
    FTB_FAIL(usn, kFTBErrWindowTooSmall);
    return nullptr;
  }
  FTBHandle ftb = NewRecord(blockSize, usn);
  if (!ftb) return nullptr;
  FTBFileInfo* info = MakeFileInfo(directory, usn);
  if (!info) {
    FreeBuffer(ftb);
    return nullptr;
  }
  Rec(ftb).blockSize = blockSize;
  Rec(ftb).tempFile = info;
  return ftb;
}

}  // namespace

extern "C" {

FTBHandle NewFTBHandle(uint32_t initialSize, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  FTBHandle ftb = NewRecord(initialSize, usn);
  if (ftb) Rec(ftb).blockSize = initialSize;
  return ftb;
}

FTBHandle NewFTBDiskHandle(uint32_t blockSize, USNBlock* usn) {
  return NewDisk(blockSize, nullptr, usn);
}

FTBHandle NewFTBDiskHandleInDir(uint32_t blockSize, const KolmFileRef* directory, USNBlock* usn) {
  if (!directory) {
    if (!KOLM_FAILED(usn)) FTB_FAIL(usn, kFTBErrFile);
    return nullptr;
  }
  return NewDisk(blockSize, directory, usn);
}

// Clean-up runs whatever the block holds, so that a caller's first error survives it.
void DisposeFTBHandle(FTBHandle ftb, USNBlock* usn) {
  if (!ftb) return;
  KOLM_CHECKPOINT(usn);
  if (!*ftb || !(*ftb)->data) {
    FTB_FAIL(usn, kFTBErrBadHandle);
    return;
  }
  FreeBuffer(ftb);
}

void FTBAppendData(FTBHandle ftb, const void* source, uint32_t byteCount, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  if (WritePendingBits(r, usn)) PutBytes(r, static_cast<const uint8_t*>(source), byteCount, usn);
}

void FTBAppendChar(FTBHandle ftb, uint8_t value, USNBlock* usn) {
  FTBAppendData(ftb, &value, 1, usn);
}

void FTBAppendShort(FTBHandle ftb, uint16_t value, USNBlock* usn) {
  uint8_t bytes[2];
  kolm::StoreU16(bytes, value);
  FTBAppendData(ftb, bytes, 2, usn);
}

void FTBAppendLong(FTBHandle ftb, uint32_t value, USNBlock* usn) {
  uint8_t bytes[4];
  kolm::StoreU32(bytes, value);
  FTBAppendData(ftb, bytes, 4, usn);
}

void FTBAppendCString(FTBHandle ftb, const char* text, USNBlock* usn) {
  if (!text || !*text) return;
  size_t n = std::strlen(text);
  if (n > kMaxLength) {
    if (!KOLM_FAILED(usn)) FTB_FAIL(usn, kFTBErrNoMemory);
    return;
  }
  FTBAppendData(ftb, text, uint32_t(n), usn);
}

void FTBAppendHandle(FTBHandle ftb, KmemHandle handle, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  uint32_t size = KmemGetHandleSize(handle, usn);
  if (KOLM_FAILED(usn)) return;
  FTBAppendData(ftb, *handle, size, usn);
}

void FTBAppendFTBHandle(FTBHandle destination, FTBHandle source, USNBlock* usn) {
  AppendFrom(destination, source, 0, UINT32_MAX, usn);
}

void FTBAppendFTBHandleParts(FTBHandle destination, FTBHandle source, uint32_t offset,
                             uint32_t length, USNBlock* usn) {
  AppendFrom(destination, source, offset, length, usn);
}

void FTBAppendFile(FTBHandle ftb, int32_t refNum, uint32_t offset, uint32_t byteCount,
                   USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  if (WritePendingBits(r, usn)) PutFileBytes(r, int(refNum), offset, byteCount, usn);
}

void FTBAppendFSSpec(FTBHandle ftb, const KolmFSSpec* file, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  int fd = file ? open(file->path, O_RDONLY | O_CLOEXEC) : -1;
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxLength) {
    if (fd >= 0) close(fd);
    FTB_FAIL_FILE(usn);
    return;
  }
  FTBRecord& r = Rec(ftb);
  if (WritePendingBits(r, usn)) PutFileBytes(r, fd, 0, uint64_t(st.st_size), usn);
  close(fd);
}

void FTBAppendBits(FTBHandle ftb, const void* bitSource, uint32_t bitCount, uint32_t firstBitOffset,
                   USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  auto* source = static_cast<const uint8_t*>(bitSource);
  uint64_t offset = firstBitOffset;
  // A disk window must hold a piece's bytes and the accumulator's four.
  uint32_t maxPiece = IsDisk(r) ? uint32_t(std::min<uint64_t>((uint64_t(r.blockSize) - 4) * 8, UINT32_MAX))
                                : UINT32_MAX;
  while (bitCount) {
    uint32_t piece = std::min(bitCount, maxPiece);
    if (!PutBits(r, source, piece, offset, usn)) return;
    offset += piece;
    bitCount -= piece;
  }
}

void FTBFillBits(FTBHandle ftb, uint32_t bitCount, uint8_t ones, USNBlock* usn) {
  static const uint8_t kOnes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  static const uint8_t kZeros[4] = {0, 0, 0, 0};
  while (bitCount && !KOLM_FAILED(usn)) {
    uint32_t piece = std::min<uint32_t>(bitCount, 32);
    FTBAppendBits(ftb, ones ? kOnes : kZeros, piece, 0, usn);
    bitCount -= piece;
  }
}

void FTBFillChars(FTBHandle ftb, uint32_t count, uint8_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  if (WritePendingBits(r, usn)) PutRepeated(r, value, 1, count, usn);
}

void FTBFillShorts(FTBHandle ftb, uint32_t count, uint16_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  if (WritePendingBits(r, usn)) PutRepeated(r, value, 2, count, usn);
}

void FTBFillLongs(FTBHandle ftb, uint32_t count, uint32_t value, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  if (WritePendingBits(r, usn)) PutRepeated(r, value, 4, count, usn);
}

void FTBForceAlignment(FTBHandle ftb, uint32_t alignment, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  if (!MakeRoom(r, 8, usn)) return;
  FlushBits(r);
  uint32_t pad = 0;
  if (alignment == 2) pad = r.currentLength % 2;
  else if (alignment > 2) pad = (4 - r.currentLength % 4) % 4;
  static const uint8_t kZeros[4] = {0, 0, 0, 0};
  PutBytes(r, kZeros, pad, usn);
}

// The reserved bytes are cleared, so that no stale memory reaches a table or a file.
void FTBAdvanceCurrent(FTBHandle ftb, uint32_t byteCount, USNBlock* usn) {
  FTBFillChars(ftb, byteCount, 0, usn);
}

void FTBGuaranteeAvailability(FTBHandle ftb, uint32_t byteCount, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  uint64_t need = uint64_t(byteCount) + (r.pendingBitCount ? 4 : 0);
  if (!IsDisk(r)) {
    MakeRoom(r, need, usn);
    return;
  }
  // Pending bits stay pending: only the window is spilled when it cannot take the bytes.
  if (WindowBytes(r) + need > r.blockSize) Spill(r, usn);
}

void FTBRemoveData(FTBHandle ftb, uint32_t byteCount, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  uint32_t inWindow = WindowBytes(r);
  if (!IsDisk(r) || byteCount <= inWindow) {
    r.currentLength -= std::min(byteCount, inWindow);
    return;
  }
  uint32_t fromFile = byteCount - inWindow;
  uint32_t newLength = r.windowStart > fromFile ? r.windowStart - fromFile : 0;
  if (ftruncate(FileOf(r), off_t(newLength)) != 0) {
    FTB_FAIL_FILE(usn);
    return;
  }
  r.windowStart = newLength;
  r.currentLength = newLength;
}

void FTBSetOffsetChar(FTBHandle ftb, uint32_t offset, uint8_t value, USNBlock* usn) {
  Patch(ftb, offset, &value, 1, usn);
}

void FTBSetOffsetShort(FTBHandle ftb, uint32_t offset, uint16_t value, USNBlock* usn) {
  uint8_t bytes[2];
  kolm::StoreU16(bytes, value);
  Patch(ftb, offset, bytes, 2, usn);
}

void FTBSetOffsetLong(FTBHandle ftb, uint32_t offset, uint32_t value, USNBlock* usn) {
  uint8_t bytes[4];
  kolm::StoreU32(bytes, value);
  Patch(ftb, offset, bytes, 4, usn);
}

void FTBSetOffsetData(FTBHandle ftb, uint32_t offset, uint32_t length, const void* source,
                      USNBlock* usn) {
  Patch(ftb, offset, static_cast<const uint8_t*>(source), length, usn);
}

void FTBResetHandle(FTBHandle ftb, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  if (IsDisk(r) && ftruncate(FileOf(r), 0) != 0) {
    FTB_FAIL_FILE(usn);
    return;
  }
  r.currentLength = 0;
  r.windowStart = 0;
  r.pendingBitCount = 0;
  r.bitAccumulator = 0;
}

FTBHandle FTBCopyFTBHandle(FTBHandle ftb, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  const FTBRecord& s = Rec(ftb);
  FTBHandle copy = NewRecord(s.blockSize, usn);
  if (!copy) return nullptr;
  FTBRecord& d = Rec(copy);
  KmemHandle data = d.data;
  d = s;
  d.data = data;
  d.tempFile = nullptr;
  if (WindowBytes(s)) std::memcpy(Window(d), Window(s), WindowBytes(s));
  if (!IsDisk(s)) return copy;
  d.tempFile = MakeFileInfo(nullptr, usn);
  if (!d.tempFile) {
    FreeBuffer(copy);
    return nullptr;
  }
  if (!CopyFileBytes(FileOf(s), FileOf(d), s.windowStart)) {
    FreeBuffer(copy);
    FTB_FAIL_FILE(usn);
    return nullptr;
  }
  return copy;
}

KmemHandle FTBConvertToHandle(FTBHandle ftb, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  kolm::ScratchUSN scratch;
  KmemHandle result = nullptr;
  if (IsDisk(r) && r.windowStart > 0) {
    result = KmemNewHandle(r.currentLength, &scratch);
    if (!result) {
      FTB_FAIL(usn, kFTBErrNoMemory);
      return nullptr;
    }
    if (!ReadAt(FileOf(r), 0, *result, r.windowStart)) {
      KmemDisposeHandle(result, &scratch);
      FTB_FAIL_FILE(usn);
      return nullptr;
    }
    if (WindowBytes(r)) std::memcpy(*result + r.windowStart, Window(r), WindowBytes(r));
  } else {
    KmemSetHandleSize(r.data, r.currentLength, &scratch);
    if (scratch.block.code) {
      FTB_FAIL(usn, kFTBErrNoMemory);
      return nullptr;
    }
    result = r.data;
    r.data = nullptr;
  }
  FreeBuffer(ftb);
  return result;
}

KmemPtr FTBConvertToPtr(FTBHandle ftb, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  kolm::ScratchUSN scratch;
  KmemPtr result = KmemNewPtr(r.currentLength, &scratch);
  if (!result) {
    FTB_FAIL(usn, kFTBErrNoMemory);
    return nullptr;
  }
  if (IsDisk(r) && r.windowStart > 0 && !ReadAt(FileOf(r), 0, result, r.windowStart)) {
    KmemDisposePtr(result, &scratch);
    FTB_FAIL_FILE(usn);
    return nullptr;
  }
  if (WindowBytes(r)) std::memcpy(result + r.windowStart, Window(r), WindowBytes(r));
  FreeBuffer(ftb);
  return result;
}

void FTBConvertToFile(FTBHandle ftb, KolmFSSpec* file, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  FTBRecord& r = Rec(ftb);
  if (!IsDisk(r)) {
    FTB_FAIL(usn, kFTBErrNotDiskBuffer);
    return;
  }
  if (!Spill(r, usn)) return;
  if (close(FileOf(r)) != 0) {
    r.tempFile->refNum = -1;
    FTB_FAIL_FILE(usn);
    return;
  }
  r.tempFile->refNum = -1;
  // Without a place to hand the file over to, nobody could ever delete it.
  if (file) *file = r.tempFile->spec;
  FreeFileInfo(r.tempFile, !file);
  r.tempFile = nullptr;
  FreeBuffer(ftb);
}

void FTBAppendNumber(FTBHandle ftb, int32_t value, uint8_t appendBlank, USNBlock* usn) {
  char text[16];
  int n = std::snprintf(text, sizeof text, appendBlank ? "%d " : "%d", int(value));
  FTBAppendData(ftb, text, uint32_t(n), usn);
}

}  // extern "C"
