// Changing a font object: the append file that takes every stored byte, setting, patching and
// deleting tables, the rebuild of the whole font with fresh checksums, its write-back to the
// source, copies of the font and disposal.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodes.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"
#include "PlatformFiles.h"
#include "PlatformPaths.h"
#include "SafeFiles.h"

KOLM_SOURCE_FILE("Sources/GlyphoraAccessRebuild");

namespace kolm::font {
namespace {

constexpr uint32_t kChecksumMagic = 0xB1B0AFBA;
constexpr const kolm::layout::Field& kAdjustment =
    kolm::layout::FieldOf(kolm::layout::kHead, "checkSumAdjustment");
constexpr uint32_t kDiskBlockSize = 65536;
constexpr char kAppendPathText[] = "Path for temp file in SetUpForAppend() == '%s'\n";

bool IsHeadTag(KolmFourCharCode tag) { return tag == kolm::tag::head || tag == kolm::tag::bhed; }

void ReportAppendPath(USNBlock* usn, const std::string& path) {
  if (!usn->progressProc) return;
  std::string text(kAppendPathText);
  text.replace(text.find("%s"), 2, path);
  usn->progressProc(usn->progressRefCon, reinterpret_cast<const unsigned char*>(text.data()),
                    uint32_t(text.size()));
}

// The append position (the append file's end), making the file on first use.
bool SetUpForAppend(KmemHandle font, uint64_t& position, USNBlock* usn) {
  KolmFontRecord& record = Record(font);
  if (record.appendRefNum <= 0) {
    if (platform::TempFolder().empty()) {
      KOLM_FAIL(usn, kErrTempFolder);
      return false;
    }
    std::string path;
    int fd = platform::MakeTempFile("Kolm", path);
    if (fd < 0 || path.size() >= KOLM_PATH_CAPACITY) {
      if (fd >= 0) {
        close(fd);
        unlink(path.c_str());
      }
      KOLM_FAIL(usn, kErrFileSystem);
      return false;
    }
    ReportAppendPath(usn, path);
    std::memset(record.appendFile.path, 0, KOLM_PATH_CAPACITY);
    std::memcpy(record.appendFile.path, path.data(), path.size());
    record.appendRefNum = fd;
  }
  off_t end = lseek(record.appendRefNum, 0, SEEK_END);
  if (end < 0) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  position = uint64_t(end);
  return true;
}

// Writes data to the append file and describes it as one piece; pieces hold 32-bit positions.
bool AppendData(KmemHandle font, const void* data, uint32_t length, KolmTablePiece& piece,
                USNBlock* usn) {
  uint64_t position = 0;
  if (!SetUpForAppend(font, position, usn)) return false;
  if (position + length > UINT32_MAX ||
      !kolm::platform::PWriteExact(Record(font).appendRefNum, data, length, position)) {
    KOLM_FAIL(usn, kErrFileSystem);
    return false;
  }
  piece = KolmTablePiece{};
  piece.offset = uint32_t(position);
  piece.length = length;
  piece.kind = kKolmSourceDataFork;
  piece.refNum = Record(font).appendRefNum;
  return true;
}

void CloseAppendFile(KolmFontRecord& record) {
  if (record.appendRefNum <= 0) return;
  close(record.appendRefNum);
  unlink(record.appendFile.path);
  record.appendRefNum = 0;
  std::memset(record.appendFile.path, 0, KOLM_PATH_CAPACITY);
}

// Puts a new record for the table in the directory: in place of the record with its tag, or
// added and the directory sorted by tag. Returns the table's 1-based index, 0 on failure.
uint32_t AddReplacePieces(KmemHandle font, const TableParts& parts, USNBlock* usn) {
  KmemHandle table = NewTableRecord(parts, usn);
  if (!table) return 0;
  KmemHandle directory = Record(font).directory;
  uint32_t found = FindTagInDirectory(directory, parts.tag, usn);
  if (found) {
    DisposeTableRecord(Directory(font).tables[found - 1]);
    Directory(font).tables[found - 1] = table;
    return found;
  }
  uint32_t count = Directory(font).count;
  KmemSetHandleSize(directory, DirectorySize(count + 1), usn);
  if (KOLM_FAILED(usn)) {
    DisposeTableRecord(table);
    return 0;
  }
  KolmFontDirectory& dir = Directory(font);
  dir.tables[count] = table;
  dir.count = count + 1;
  std::stable_sort(dir.tables, dir.tables + dir.count, [](KmemHandle a, KmemHandle b) {
    return Table(a).tag < Table(b).tag;
  });
  return uint32_t(std::find(dir.tables, dir.tables + dir.count, table) - dir.tables) + 1;
}

// Resolves a table by index (1-based) or, with index 0, by tag. 0 when absent or out of range.
uint32_t ResolveTable(KmemHandle font, uint32_t index, KolmFourCharCode tag, USNBlock* usn) {
  if (index) return index <= Directory(font).count ? index : 0;
  return FindTagInDirectory(Record(font).directory, tag, usn);
}

void RemoveTable(KmemHandle font, uint32_t index) {
  KolmFontDirectory& dir = Directory(font);
  DisposeTableRecord(dir.tables[index - 1]);
  std::copy(dir.tables + index, dir.tables + dir.count, dir.tables + index - 1);
  --dir.count;
  Record(font).modified = 1;
}

uint32_t SumWords(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 4 <= size; i += 4) sum += LoadU32(data + i);
  return sum;
}

// Owns a table-builder buffer until it is converted.
class Builder {
 public:
  explicit Builder(FTBHandle ftb) : ftb_(ftb) {}
  ~Builder() {
    ScratchUSN scratch;
    if (ftb_) DisposeFTBHandle(ftb_, &scratch);
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;
  FTBHandle get() const { return ftb_; }
  FTBHandle Release() {
    FTBHandle ftb = ftb_;
    ftb_ = nullptr;
    return ftb;
  }

 private:
  FTBHandle ftb_;
};

// A buffer's failure, reported in the framework's domain.
bool BufferFailed(USNBlock* usn) {
  if (!KOLM_FAILED(usn) || usn->code == 0) return false;
  KolmConvertFTBError(usn);
  Report(usn);
  return true;
}

// The rebuilt font in memory, for a handle or pointer source.
bool BuildInMemory(KmemHandle font, KmemPtr& bytes, uint32_t& size, USNBlock* usn) {
  Builder builder(NewFTBHandle(1024, usn));
  if (!builder.get()) return !BufferFailed(usn);
  if (!BuildSfnt(font, builder.get(), usn)) return false;
  size = (*builder.get())->currentLength;
  bytes = FTBConvertToPtr(builder.get(), usn);
  if (!bytes) return !BufferFailed(usn);
  builder.Release();
  return true;
}

// Builds the font into a file beside the source, in the folder held open since the source was
// opened, and renames it over the source only if that is still the file opened, unchanged: a
// failure or a refusal leaves the source as it was. The new file keeps the old one's owner,
// group, mode and extended attributes (and any sidecar); savedFd receives it.
bool ReplaceSourceFile(KmemHandle font, int& savedFd, USNBlock* usn) {
  const int source = Record(font).sourceRefNum;
  const std::string parent = platform::BoundFolderPath(source);
  if (parent.empty()) {
    KOLM_FAIL(usn, Record(font).readOnly ? kErrLocked : kErrFileSystem);
    return false;
  }
  KolmFileRef folder{};
  std::memcpy(folder.path, parent.data(), std::min(parent.size(), sizeof folder.path - 1));
  Builder builder(NewFTBDiskHandleInDir(kDiskBlockSize, &folder, usn));
  if (!builder.get()) return !BufferFailed(usn);
  if (!BuildSfnt(font, builder.get(), usn)) return false;
  KolmFileRef built{};
  FTBConvertToFile(builder.get(), &built, usn);
  if (BufferFailed(usn)) return false;
  builder.Release();
  platform::SafeStatus status;
  savedFd = platform::ReplaceBoundFile(source, built.path, status);
  if (savedFd < 0) {
    const auto* file = reinterpret_cast<const KolmFileRef*>(Record(font).source);
    std::string why = std::string(platform::SafeStatusText(status)) + ": " + file->path;
    KOLM_FAIL_EXTRA(usn, status == platform::SafeStatus::kBusy ? kErrAlreadyOpenForWriting : kErrFileSystem,
                    why);
    return false;
  }
  return true;
}

bool WriteBack(KmemHandle font, int& savedFd, USNBlock* usn) {
  KolmFontRecord& record = Record(font);
  if (record.sourceKind == kKolmSourceDataFork) return ReplaceSourceFile(font, savedFd, usn);
  if (record.sourceKind != kKolmSourceHandle && record.sourceKind != kKolmSourcePointer)
    return true;  // installed fonts and collection members are never modified
  KmemPtr bytes = nullptr;
  uint32_t size = 0;
  if (!BuildInMemory(font, bytes, size, usn)) return false;
  bool ok = true;
  if (record.sourceKind == kKolmSourceHandle) {
    auto handle = reinterpret_cast<KmemHandle>(record.source);
    KmemSetHandleSize(handle, size, usn);
    ok = !KOLM_FAILED(usn);
    if (ok && size) std::memcpy(*handle, bytes, size);
  } else if (size > record.capacity) {
    KOLM_FAIL(usn, kErrNoMemory);
    ok = false;
  } else if (size) {
    std::memcpy(reinterpret_cast<uint8_t*>(record.source), bytes, size);
  }
  ScratchUSN scratch;
  KmemDisposePtr(bytes, &scratch);
  return ok;
}

// The rebuild and write-back. Afterwards the font describes the rewritten source, so later
// reads, edits, copies and saves work from fresh data.
bool FlushFontData(KmemHandle font, USNBlock* usn) {
  int savedFd = -1;
  if (!WriteBack(font, savedFd, usn)) return false;
  KolmFontRecord& record = Record(font);
  if (record.sourceKind > kKolmSourceDataFork) return true;
  if (!ReloadDirectory(font, savedFd, usn)) return false;
  CloseAppendFile(Record(font));
  Record(font).modified = 0;
  return true;
}

}  // namespace

uint8_t StoreTable(KmemHandle font, uint32_t index, KolmFourCharCode tag, uint32_t length,
                   const void* data, uint32_t* newIndex, USNBlock* usn) {
  if (index) {
    if (index > Directory(font).count) {
      KOLM_FAIL(usn, kErrTableIndex);
      return 0;
    }
    tag = Table(Directory(font).tables[index - 1]).tag;
  }
  if (length && !data) {
    KOLM_FAIL(usn, kErrTableOffset);
    return 0;
  }
  TableParts parts;
  parts.tag = tag;
  if (length) {
    KolmTablePiece piece;
    if (!AppendData(font, data, length, piece, usn)) return 0;
    parts.pieces.push_back(piece);
  }
  uint32_t at = AddReplacePieces(font, parts, usn);
  if (!at) return 0;
  Record(font).modified = 1;
  if (newIndex) *newIndex = at;
  return 1;
}

bool BuildSfnt(KmemHandle font, FTBHandle out, USNBlock* usn) {
  const KolmFontDirectory& dir = Directory(font);
  const uint32_t count = dir.count;
  uint64_t size = 12 + 16 * uint64_t(count);
  for (uint32_t i = 0; i < count; ++i) size += (uint64_t(Table(dir.tables[i]).length) + 3) & ~3ull;
  if (size > UINT32_MAX) {
    KOLM_FAIL(usn, kErrNoMemory);
    return false;
  }
  // The offset table and directory go in last, once the checksums are known.
  std::vector<uint8_t> header(12 + 16 * size_t(count), 0);
  KolmSfntOffsetTable fields = OffsetTableFor(Record(font).sfntVersion, count);
  StoreU32(header.data(), fields.version);
  StoreU16(header.data() + 4, fields.numTables);
  StoreU16(header.data() + 6, fields.searchRange);
  StoreU16(header.data() + 8, fields.entrySelector);
  StoreU16(header.data() + 10, fields.rangeShift);
  FTBAppendData(out, header.data(), uint32_t(header.size()), usn);
  if (BufferFailed(usn)) return false;

  uint32_t offset = uint32_t(header.size());
  uint32_t sum = 0;
  uint32_t adjustmentAt = 0;  // 0: no 'head' or 'bhed' long enough to take the adjustment
  // One buffer for every table, as large as the largest so far: the table's pieces fill it and
  // only its padding is zeroed (zero-filling all of it first would write every byte twice).
  std::unique_ptr<uint8_t[]> buffer;
  size_t room = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const KolmTableRecord& table = Table(dir.tables[i]);
    const uint32_t padded = (table.length + 3) & ~3u;
    if (!buffer || padded > room) {
      room = std::max<size_t>(padded, 64);  // never null, for an empty table too
      buffer.reset(new uint8_t[room]);
    }
    uint8_t* const bytes = buffer.get();
    uint64_t filled = 0;
    for (uint32_t k = 0; k < table.pieceCount; ++k) filled += table.pieces[k].length;
    filled = std::min<uint64_t>(filled, padded);
    std::memset(bytes + filled, 0, padded - filled);
    if (!RetrievePiecesData(dir.tables[i], bytes, usn)) return false;
    if (IsHeadTag(table.tag) && table.length >= kAdjustment.offset + kAdjustment.width) {
      StoreU32(bytes + kAdjustment.offset, 0);  // the checksum is taken with a zero adjustment
      adjustmentAt = offset + kAdjustment.offset;
    }
    const uint32_t checksum = SumWords(bytes, padded);
    FTBAppendData(out, bytes, padded, usn);
    if (BufferFailed(usn)) return false;
    uint8_t* entry = header.data() + 12 + 16 * size_t(i);
    StoreU32(entry, table.tag);
    StoreU32(entry + 4, checksum);
    StoreU32(entry + 8, offset);
    StoreU32(entry + 12, table.length);
    sum += checksum;
    offset += padded;
  }
  FTBSetOffsetData(out, 0, uint32_t(header.size()), header.data(), usn);
  sum += SumWords(header.data(), header.size());
  if (adjustmentAt) FTBSetOffsetLong(out, adjustmentAt, kChecksumMagic - sum, usn);
  return !BufferFailed(usn);
}

}  // namespace kolm::font

using namespace kolm;
using namespace kolm::font;

extern "C" {

uint8_t KolmSetFontTable(KmemHandle font, uint32_t index, KolmFourCharCode tag, uint32_t length,
                         const void* data, uint32_t* newIndex, USNBlock* usn) {
  if (!WritableFont(font, usn)) return 0;
  return StoreTable(font, index, tag, length, data, newIndex, usn);
}

uint8_t KolmSetFontTableParts(KmemHandle font, uint32_t index, KolmFourCharCode tag,
                              uint32_t offset, uint32_t oldLength, uint32_t newLength,
                              const void* data, uint32_t* newIndex, USNBlock* usn) {
  if (!WritableFont(font, usn)) return 0;
  uint32_t at = ResolveTable(font, index, tag, usn);
  if (!at) {
    KOLM_FAIL(usn, kErrTableIndex);
    return 0;
  }
  KmemHandle old = Directory(font).tables[at - 1];
  const uint32_t length = Table(old).length;
  if (uint64_t(offset) + oldLength > length || (newLength && !data) ||
      uint64_t(length) - oldLength + newLength > UINT32_MAX) {
    KOLM_FAIL(usn, kErrTableOffset);
    return 0;
  }
  if (uint64_t(length) - oldLength + newLength == 0) {
    RemoveTable(font, at);
    if (newIndex) *newIndex = 0;
    return 1;
  }
  TableParts parts;
  parts.tag = Table(old).tag;
  auto keep = [&](uint32_t from, uint32_t count) {
    if (!count) return true;
    KmemHandle part = FilterPieces(old, from, count, usn);
    if (!part) return false;
    TableParts kept = PartsOf(part);
    DisposeTableRecord(part);
    parts.pieces.insert(parts.pieces.end(), kept.pieces.begin(), kept.pieces.end());
    return true;
  };
  if (!keep(0, offset)) return 0;
  if (newLength) {
    KolmTablePiece piece;
    if (!AppendData(font, data, newLength, piece, usn)) return 0;
    parts.pieces.push_back(piece);
  }
  if (!keep(offset + oldLength, length - offset - oldLength)) return 0;
  uint32_t placed = AddReplacePieces(font, parts, usn);
  if (!placed) return 0;
  Record(font).modified = 1;
  if (newIndex) *newIndex = placed;
  return 1;
}

uint8_t KolmDeleteFontTable(KmemHandle font, uint32_t index, KolmFourCharCode tag,
                            uint32_t* deletedIndex, USNBlock* usn) {
  if (deletedIndex) *deletedIndex = 0;
  if (!WritableFont(font, usn)) return 0;
  if (index > Directory(font).count) {
    KOLM_FAIL(usn, kErrTableIndex);
    return 0;
  }
  uint32_t at = ResolveTable(font, index, tag, usn);
  if (!at) return 0;
  RemoveTable(font, at);
  if (deletedIndex) *deletedIndex = at;
  return 1;
}

uint8_t KolmFlushFontData(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  if (!Record(font).modified) return 0;
  return FlushFontData(font, usn) ? 1 : 0;
}

KmemHandle KolmCopyFont(KmemHandle font, USNBlock* usn) {
  KolmFlushFontData(font, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  // The copy keeps the font's own version word, so a CFF font stays one.
  Builder builder(NewFTBHandle(1024, usn));
  if (!builder.get()) {
    BufferFailed(usn);
    return nullptr;
  }
  if (!BuildSfnt(font, builder.get(), usn)) return nullptr;
  KmemHandle copy = FTBConvertToHandle(builder.get(), usn);
  if (!copy) {
    BufferFailed(usn);
    return nullptr;
  }
  builder.Release();
  return copy;
}

uint8_t KolmDisposeFont(KmemHandle font, uint8_t save, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  uint8_t wrote = 0;
  if (save && Record(font).modified) {
    if (!FlushFontData(font, usn)) return 0;
    wrote = 1;
  }
  KolmFontRecord& record = Record(font);
  if (record.sourceRefNum > 0) {
    if (platform::CloseBoundFile(record.sourceRefNum) != 0) {
      KOLM_FAIL(usn, kErrFileSystem);
      return 0;
    }
    record.sourceRefNum = 0;
  }
  CloseAppendFile(record);
  ScratchUSN scratch;
  KolmFontDirectory& dir = Directory(font);
  for (uint32_t i = 0; i < dir.count; ++i) DisposeTableRecord(dir.tables[i]);
  KmemDisposeHandle(record.directory, &scratch);
  if (record.sourceKind == kKolmSourceDataFork) KmemDisposePtr(reinterpret_cast<void*>(record.source), &scratch);
  KmemDisposeHandle(font, &scratch);
  return wrote;
}

}  // extern "C"
