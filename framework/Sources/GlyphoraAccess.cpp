// The font object: its records, the constructors that read a source's offset table and directory,
// and the calls that read tables, parts of tables and a few header values.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmMath.h"
#include "KolmReadableTables.h"
#include "KolmTableBytes.h"
#include "KolmTags.h"
#include "LookupTables/SearchFields.h"
#include "PlatformFiles.h"
#include "SafeFiles.h"
#include "Tables/KolmTableLayouts.h"

KOLM_SOURCE_FILE("Sources/GlyphoraAccess");

namespace kolm::font {
namespace {

constexpr uint64_t kUnknownSize = std::numeric_limits<uint64_t>::max();
constexpr uint16_t kDirectoryEntrySize = 16;  // tag, checkSum, offset, length

// Where a directory is read from: a file descriptor or memory, with the size when it is known.
struct SourceReader {
  int fd = -1;
  const uint8_t* memory = nullptr;
  uint64_t size = kUnknownSize;

  // Reads count bytes at offset; a read error gives -3, too few bytes -40 (in err).
  bool Read(uint64_t offset, void* out, size_t count, int32_t& err) const {
    if (size != kUnknownSize && (offset > size || count > size - offset)) {
      err = fd >= 0 ? kErrFileSystem : kErrReadPastEnd;
      return false;
    }
    if (fd < 0) {
      if (count) std::memcpy(out, memory + offset, count);
      return true;
    }
    platform::IoStatus status = platform::PReadFully(fd, out, count, offset);
    if (status == platform::IoStatus::kOk) return true;
    err = status == platform::IoStatus::kError ? kErrFileSystem : kErrReadPastEnd;
    return false;
  }
};

int32_t OpenErrorCode(platform::SafeStatus status) {
  if (status == platform::SafeStatus::kPermission) return kErrLocked;
  if (status == platform::SafeStatus::kBusy) return kErrAlreadyOpenForWriting;
  return kErrFileSystem;
}

// Opens a font file bound for a later save (see SafeFiles.h); a writable open is locked so that
// a second writer of the file is refused as "already open for writing".
int OpenFontFile(const char* path, bool readOnly, int32_t& err) {
  platform::SafeStatus status;
  int fd = platform::OpenBoundFile(path, !readOnly, status);
  if (fd < 0) err = OpenErrorCode(status);
  return fd;
}

void DisposeDirectory(KmemHandle directory) {
  if (!directory) return;
  auto& dir = *reinterpret_cast<KolmFontDirectory*>(*directory);
  for (uint32_t i = 0; i < dir.count; ++i) DisposeTableRecord(dir.tables[i]);
  ScratchUSN scratch;
  KmemDisposeHandle(directory, &scratch);
}

// Reads an offset table and directory at start and makes a directory whose tables are one piece
// each, shaped after the given piece (kind, source, refNum). An entry whose table lies outside a
// source of known size fails the directory with -40, unless outside is given: then it is left
// out and listed there, and a directory cut short gives the entries the source holds.
KmemHandle LoadDirectory(const SourceReader& reader, uint64_t start, const KolmTablePiece& shape,
                         uint32_t& version, USNBlock* usn, OutsideTables* outside = nullptr) {
  uint8_t head[12];
  int32_t err = 0;
  if (!reader.Read(start, head, 6, err)) {
    KOLM_FAIL(usn, err == kErrFileSystem && reader.fd >= 0 ? kErrReadPastEnd : err);
    return nullptr;
  }
  uint16_t numTables = LoadU16(head + 4);
  if (outside != nullptr && reader.size != kUnknownSize) {
    outside->numTables = numTables;
    outside->fileSize = reader.size;
    const uint64_t held = reader.size >= start + 12 ? (reader.size - start - 12) / 16 : 0;
    if (held < numTables) {
      outside->entriesPastEnd = uint32_t(numTables - held);
      numTables = uint16_t(held);
    }
  }
  std::vector<uint8_t> bytes(12 + 16 * size_t(numTables));
  if (!reader.Read(start, bytes.data(), bytes.size(), err)) {
    KOLM_FAIL(usn, reader.fd >= 0 ? kErrFileSystem : kErrReadPastEnd);
    return nullptr;
  }
  ByteView view(bytes.data(), bytes.size());
  if (!view.U32(0, version)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return nullptr;
  }
  KmemHandle directory = KmemNewHandleClear(DirectorySize(numTables), usn);
  if (!directory) return nullptr;
  for (uint32_t i = 0; i < numTables; ++i) {
    TableParts parts;
    KolmTablePiece piece = shape;
    uint32_t base = 12 + 16 * i;
    const bool inside = view.U32(base, parts.tag) && view.U32(base + 8, piece.offset) &&
                        view.U32(base + 12, piece.length);
    const bool pastEnd = inside && reader.size != kUnknownSize &&
                         (piece.offset > reader.size || piece.length > reader.size - piece.offset);
    if (pastEnd && outside != nullptr) {
      outside->entries.push_back({i, parts.tag, piece.offset, piece.length});
      continue;
    }
    if (!inside || pastEnd) {
      KOLM_FAIL(usn, kErrReadPastEnd);
      DisposeDirectory(directory);
      return nullptr;
    }
    parts.pieces.push_back(piece);
    KmemHandle table = NewTableRecord(parts, usn);
    if (!table) {
      DisposeDirectory(directory);
      return nullptr;
    }
    auto& dir = *reinterpret_cast<KolmFontDirectory*>(*directory);
    dir.tables[dir.count++] = table;
  }
  return directory;
}

// A cleared font record filled with what every constructor sets.
KmemHandle NewFontRecord(uint32_t kind, intptr_t source, bool readOnly, USNBlock* usn) {
  KmemHandle font = KmemNewHandleClear(sizeof(KolmFontRecord), usn);
  if (!font) return nullptr;
  KolmFontRecord& record = Record(font);
  record.source = source;
  record.signature = kolm::tag::Kfnt;
  record.sourceKind = kind;
  record.readOnly = readOnly ? 1 : 0;
  return font;
}

// The reader over a memory source: a handle knows its size; a pointer is bounded by its capacity
// when it has one.
SourceReader MemoryReader(const KolmFontRecord& record) {
  SourceReader reader;
  ScratchUSN scratch;
  if (record.sourceKind == kKolmSourceHandle) {
    auto handle = reinterpret_cast<KmemHandle>(record.source);
    reader.memory = *handle;
    reader.size = KmemGetHandleSize(handle, &scratch);
  } else {
    reader.memory = reinterpret_cast<const uint8_t*>(record.source);
    if (record.capacity) reader.size = record.capacity;
  }
  return reader;
}

KmemHandle NewFontFromMemory(uint32_t kind, intptr_t source, bool readOnly, uint32_t capacity,
                             USNBlock* usn) {
  KmemHandle font = NewFontRecord(kind, source, readOnly, usn);
  if (!font) return nullptr;
  Record(font).capacity = capacity;
  KolmTablePiece shape{};
  shape.kind = uint16_t(kind);
  shape.source = source;
  uint32_t version = 0;
  KmemHandle directory = LoadDirectory(MemoryReader(Record(font)), 0, shape, version, usn);
  if (!directory) {
    ScratchUSN scratch;
    KmemDisposeHandle(font, &scratch);
    return nullptr;
  }
  Record(font).directory = directory;
  Record(font).sfntVersion = version;
  return font;
}

uint64_t FileSize(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}

// The table record at a 1-based index, or null with -41.
KmemHandle TableAt(KmemHandle font, uint32_t index, USNBlock* usn) {
  const KolmFontDirectory& dir = Directory(font);
  if (index == 0 || index > dir.count) {
    KOLM_FAIL(usn, kErrTableIndex);
    return nullptr;
  }
  return dir.tables[index - 1];
}

// ---- Table bytes read once
//
// The first read of any part of a table that lies in a file takes the whole table: a large one
// single piece is mapped, anything else is read (every piece, in order) into a copy. The bytes
// are kept with the table's record until the record is disposed (records are never changed in
// place: an edit makes a new record), so every later part is a copy out of memory, not a system
// call. Tables held in memory (handle and pointer sources) are viewed where they lie.

// Below this a table is read into a copy: a mapping costs more than the read.
constexpr uint32_t kMapThreshold = 64 * 1024;

struct HeldTable {
  platform::MappedRegion mapping;
  std::vector<uint8_t> copy;
  ByteView view;
};

struct HeldTables {
  std::mutex mutex;
  std::unordered_map<KmemHandle, std::unique_ptr<HeldTable>> tables;
};

HeldTables& Held() {
  static HeldTables held;
  return held;
}

// A one-piece table in memory, bounded as the piece reader bounds it.
bool MemoryPieceView(const KolmTablePiece& piece, ByteView& view) {
  SourceReader reader;
  if (piece.kind == kKolmSourceHandle) {
    auto handle = reinterpret_cast<KmemHandle>(piece.source);
    ScratchUSN scratch;
    reader.memory = *handle;
    reader.size = KmemGetHandleSize(handle, &scratch);
  } else {
    reader.memory = reinterpret_cast<const uint8_t*>(piece.source);
  }
  if (reader.size != kUnknownSize &&
      (piece.offset > reader.size || piece.length > reader.size - piece.offset)) {
    return false;
  }
  view = ByteView(reader.memory + piece.offset, piece.length);
  return true;
}

// The held bytes of a table already read once; false when none are held.
bool HeldView(KmemHandle table, ByteView& view) {
  HeldTables& held = Held();
  std::lock_guard<std::mutex> lock(held.mutex);
  auto found = held.tables.find(table);
  if (found == held.tables.end()) return false;
  view = found->second->view;
  return true;
}

void ForgetHeld(KmemHandle table) {
  HeldTables& held = Held();
  std::lock_guard<std::mutex> lock(held.mutex);
  held.tables.erase(table);
}

// The whole table's bytes, read once; false (the status untouched) when they cannot be had, and
// the caller reads the parts it wants as before, which reports why.
bool TableView(KmemHandle table, ByteView& view) {
  const KolmTableRecord& record = Table(table);
  view = ByteView();
  if (record.length == 0) return true;
  if (record.pieceCount == 1 && (record.pieces[0].kind == kKolmSourceHandle ||
                                 record.pieces[0].kind == kKolmSourcePointer)) {
    return MemoryPieceView(record.pieces[0], view);
  }
  if (HeldView(table, view)) return true;
  auto bytes = std::make_unique<HeldTable>();
  const KolmTablePiece& first = record.pieces[0];
  if (record.pieceCount == 1 && first.kind == kKolmSourceDataFork &&
      record.length >= kMapThreshold && bytes->mapping.Map(first.refNum, first.offset, first.length)) {
    bytes->view = ByteView(bytes->mapping.data(), bytes->mapping.size());
  } else {
    ScratchUSN scratch;
    bytes->copy.resize(record.length);
    if (!RetrievePiecesData(table, bytes->copy.data(), &scratch)) return false;
    bytes->view = ByteView(bytes->copy.data(), bytes->copy.size());
  }
  // Another reader may have held the table meanwhile: its bytes stay (a view of them may be in
  // use) and these are dropped.
  HeldTables& held = Held();
  std::lock_guard<std::mutex> lock(held.mutex);
  view = held.tables.try_emplace(table, std::move(bytes)).first->second->view;
  return true;
}

// The whole table into destination: out of the held bytes when the table has been read once,
// else straight from its pieces (a whole-table copy is not kept a second time).
bool CopyWholeTable(KmemHandle table, uint8_t* destination, USNBlock* usn) {
  ByteView view;
  if (HeldView(table, view)) {
    if (view.size()) std::memcpy(destination, view.data(), view.size());
    return true;
  }
  return RetrievePiecesData(table, destination, usn);
}

// Copies [offset, offset + length) of a table, cut to its end, into buffer when one is given;
// returns the bytes delivered. An offset at or past the end delivers nothing.
uint32_t CopyTableParts(KmemHandle table, uint32_t offset, uint32_t length, void* buffer,
                        USNBlock* usn) {
  uint32_t tableLength = Table(table).length;
  if (offset >= tableLength) return 0;
  uint32_t count = std::min(length, tableLength - offset);
  if (!buffer || count == 0) return count;
  ByteView view;
  if (TableView(table, view)) {
    std::memcpy(buffer, view.data() + offset, count);
    return count;
  }
  KmemHandle part = FilterPieces(table, offset, count, usn);
  if (!part) return 0;
  bool ok = RetrievePiecesData(part, static_cast<uint8_t*>(buffer), usn);
  DisposeTableRecord(part);
  return ok ? count : 0;
}

// A new pointer block with the bytes the parts calls deliver; sized to them.
KmemPtr NewPieceBlock(KmemHandle font, KolmFourCharCode tag, uint32_t offset, uint32_t length,
                      uint32_t* actual, USNBlock* usn) {
  if (actual) *actual = 0;
  uint32_t index = FindTagInDirectory(Record(font).directory, tag, usn);
  uint32_t count = 0;
  if (index) {
    uint32_t tableLength = Table(Directory(font).tables[index - 1]).length;
    count = offset < tableLength ? std::min(length, tableLength - offset) : 0;
  }
  KmemPtr block = KmemNewPtr(count, usn);
  if (!block) return nullptr;
  if (index && count &&
      CopyTableParts(Directory(font).tables[index - 1], offset, count, block, usn) != count) {
    ScratchUSN scratch;
    KmemDisposePtr(block, &scratch);
    return nullptr;
  }
  if (actual) *actual = count;
  return block;
}

KmemHandle PtrToHandle(KmemPtr block, uint32_t size, USNBlock* usn) {
  KmemHandle handle = KmemNewHandle(size, usn);
  if (handle && size) std::memcpy(*handle, block, size);
  ScratchUSN scratch;
  KmemDisposePtr(block, &scratch);
  return handle;
}

// The 16-bit value at offset of a table; false when the table is absent or too short.
bool TableU16(KmemHandle font, KolmFourCharCode tag, uint32_t offset, uint16_t& value,
              USNBlock* usn) {
  uint8_t bytes[2];
  if (KolmFindFontTableParts(font, tag, offset, 2, bytes, nullptr, usn) != 2) return false;
  value = LoadU16(bytes);
  return true;
}

}  // namespace

bool IsFont(KmemHandle font) {
  if (!font) return false;
  // The size query also tells whether the argument is one of our handles at all.
  ScratchUSN scratch;
  if (KmemGetHandleSize(font, &scratch) != sizeof(KolmFontRecord) || !*font) return false;
  return Record(font).signature == kolm::tag::Kfnt && Record(font).directory;
}

bool ValidFont(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  if (!IsFont(font)) {
    KOLM_FAIL(usn, kErrTableIndex);
    return false;
  }
  return true;
}

bool WritableFont(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return false;
  if (Record(font).readOnly) {
    KOLM_FAIL(usn, kErrReadOnlyFont);
    return false;
  }
  return true;
}

KolmSfntOffsetTable OffsetTableFor(uint32_t version, uint32_t count) {
  KolmSfntOffsetTable table{};
  table.version = version;
  table.numTables = uint16_t(count);
  const kolm::SearchFields fields = kolm::ExpectedSearchFields(count, kDirectoryEntrySize);
  table.searchRange = fields.searchRange;
  table.entrySelector = fields.entrySelector;
  table.rangeShift = fields.rangeShift;
  return table;
}

uint32_t TableParts::Length() const {
  uint64_t total = 0;
  for (const auto& p : pieces) total += p.length;
  return uint32_t(total);
}

TableParts PartsOf(KmemHandle table) {
  TableParts parts;
  const KolmTableRecord& record = Table(table);
  parts.tag = record.tag;
  parts.pieces.assign(record.pieces, record.pieces + record.pieceCount);
  return parts;
}

KmemHandle NewTableRecord(const TableParts& parts, USNBlock* usn) {
  size_t size = sizeof(KolmTableRecord) + parts.pieces.size() * sizeof(KolmTablePiece);
  KmemHandle table = KmemNewHandleClear(uint32_t(size), usn);
  if (!table) return nullptr;
  KolmTableRecord& record = Table(table);
  record.tag = parts.tag;
  record.length = parts.Length();
  record.pieceCount = uint32_t(parts.pieces.size());
  std::copy(parts.pieces.begin(), parts.pieces.end(), record.pieces);
  return table;
}

void DisposeTableRecord(KmemHandle table) {
  ForgetHeld(table);
  ScratchUSN scratch;
  KmemDisposeHandle(table, &scratch);
}

KmemHandle NewFontFromOpenFile(int fd, uint64_t offsetTableStart, uint32_t sourceKind,
                               intptr_t source, bool readOnly, USNBlock* usn, OutsideTables* outside) {
  KmemHandle font = NewFontRecord(sourceKind, source, readOnly, usn);
  if (!font) {
    platform::CloseBoundFile(fd);
    return nullptr;
  }
  SourceReader reader;
  reader.fd = fd;
  reader.size = FileSize(fd);
  KolmTablePiece shape{};
  shape.kind = kKolmSourceDataFork;
  shape.refNum = fd;
  uint32_t version = 0;
  KmemHandle directory = LoadDirectory(reader, offsetTableStart, shape, version, usn, outside);
  if (!directory) {
    platform::CloseBoundFile(fd);
    ScratchUSN scratch;
    KmemDisposeHandle(font, &scratch);
    return nullptr;
  }
  KolmFontRecord& record = Record(font);
  record.directory = directory;
  record.sfntVersion = version;
  record.sourceRefNum = fd;
  return font;
}

bool ReloadDirectory(KmemHandle font, int savedFd, USNBlock* usn) {
  KolmFontRecord& record = Record(font);
  KolmTablePiece shape{};
  SourceReader reader;
  int fd = -1;
  if (record.sourceKind == kKolmSourceDataFork) {
    // A save hands over the file it put in place, bound and locked already.
    fd = savedFd;
    if (fd < 0) {
      const auto* file = reinterpret_cast<const KolmFileRef*>(record.source);
      int32_t err = 0;
      fd = OpenFontFile(file->path, record.readOnly, err);
      if (fd < 0) {
        KOLM_FAIL(usn, err);
        return false;
      }
    }
    reader.fd = fd;
    reader.size = FileSize(fd);
    shape.kind = kKolmSourceDataFork;
    shape.refNum = fd;
  } else {
    reader = MemoryReader(record);
    shape.kind = uint16_t(record.sourceKind);
    shape.source = record.source;
  }
  uint32_t version = 0;
  KmemHandle directory = LoadDirectory(reader, 0, shape, version, usn);
  if (!directory) {
    if (fd >= 0) platform::CloseBoundFile(fd);
    return false;
  }
  DisposeDirectory(Record(font).directory);
  KolmFontRecord& reloaded = Record(font);
  reloaded.directory = directory;
  reloaded.sfntVersion = version;
  if (fd >= 0) {
    if (reloaded.sourceRefNum > 0) platform::CloseBoundFile(reloaded.sourceRefNum);
    reloaded.sourceRefNum = fd;
  }
  return true;
}

uint32_t FindTagInDirectory(KmemHandle directory, KolmFourCharCode tag, USNBlock* usn) {
  const auto& dir = *reinterpret_cast<const KolmFontDirectory*>(*directory);
  for (uint32_t i = 0; i < dir.count; ++i)
    if (Table(dir.tables[i]).tag == tag) return i + 1;
  return 0;
}

bool RetrievePiecesData(KmemHandle table, uint8_t* destination, USNBlock* usn) {
  const KolmTableRecord& record = Table(table);
  size_t at = 0;
  for (uint32_t i = 0; i < record.pieceCount; ++i) {
    const KolmTablePiece& piece = record.pieces[i];
    SourceReader reader;
    int32_t err = 0;
    switch (piece.kind) {
      case kKolmSourceHandle: {
        auto handle = reinterpret_cast<KmemHandle>(piece.source);
        ScratchUSN scratch;
        reader.memory = *handle;
        reader.size = KmemGetHandleSize(handle, &scratch);
        break;
      }
      case kKolmSourcePointer:
        reader.memory = reinterpret_cast<const uint8_t*>(piece.source);
        break;
      case kKolmSourceDataFork:
        reader.fd = piece.refNum;
        break;
      default:
        KOLM_FAIL(usn, kErrFontManagerRead);
        return false;
    }
    if (!reader.Read(piece.offset, destination + at, piece.length, err)) {
      KOLM_FAIL(usn, err);
      return false;
    }
    at += piece.length;
  }
  return true;
}

KmemHandle FilterPieces(KmemHandle table, uint32_t offset, uint32_t length, USNBlock* usn) {
  TableParts whole = PartsOf(table);
  TableParts part;
  part.tag = whole.tag;
  uint64_t start = 0;
  const uint64_t end = uint64_t(offset) + length;
  for (const KolmTablePiece& piece : whole.pieces) {
    uint64_t pieceEnd = start + piece.length;
    if (pieceEnd > offset && start < end && piece.length) {
      KolmTablePiece cut = piece;
      uint64_t front = offset > start ? offset - start : 0;
      uint64_t back = pieceEnd > end ? pieceEnd - end : 0;
      cut.offset = uint32_t(piece.offset + front);
      cut.length = uint32_t(piece.length - front - back);
      part.pieces.push_back(cut);
    }
    start = pieceEnd;
  }
  return NewTableRecord(part, usn);
}

bool ReadTable(KmemHandle font, uint32_t index, std::vector<uint8_t>& out, USNBlock* usn) {
  KmemHandle table = TableAt(font, index, usn);
  if (!table) return false;
  out.assign(Table(table).length, 0);
  return RetrievePiecesData(table, out.data(), usn);
}

bool ReadTableByTag(KmemHandle font, KolmFourCharCode tag, std::vector<uint8_t>& out,
                    USNBlock* usn) {
  out.clear();
  uint32_t index = FindTagInDirectory(Record(font).directory, tag, usn);
  return index && ReadTable(font, index, out, usn);
}

// A font of the data-fork file at the reference's path (KolmNewFontFromFile), its directory read
// as LoadDirectory reads it with outside.
KmemHandle NewFontFromDataFork(const KolmFSSpec* file, bool readOnly, OutsideTables* outside, USNBlock* usn) {
  if (!file || file->path[0] != '/') {
    KOLM_FAIL(usn, kErrFileSystem);
    return nullptr;
  }
  // The font keeps its own copy of the reference, so the caller's record may go away.
  auto* copy = reinterpret_cast<KolmFileRef*>(KmemNewPtrClear(sizeof(KolmFileRef), usn));
  if (!copy) return nullptr;
  std::memcpy(copy->path, file->path, strnlen(file->path, KOLM_PATH_CAPACITY - 1));
  int32_t err = 0;
  int fd = OpenFontFile(copy->path, readOnly, err);
  KmemHandle font = nullptr;
  if (fd < 0) KOLM_FAIL(usn, err);
  else font = NewFontFromOpenFile(fd, 0, kKolmSourceDataFork, intptr_t(copy), readOnly, usn, outside);
  if (!font) {
    ScratchUSN scratch;
    KmemDisposePtr(copy, &scratch);
  }
  return font;
}

}  // namespace kolm::font

namespace kolm {

KmemHandle NewFontOfReadableTables(const KolmFSSpec* file, OutsideTables& outside, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  outside = OutsideTables{};
  KmemHandle font = font::NewFontFromDataFork(file, true, &outside, usn);
  if (!font) return nullptr;
  const uint32_t version = font::Record(font).sfntVersion;
  if (version != 0x00010000 && version != tag::true_ && version != tag::OTTO &&
      version != tag::typ1) {
    ScratchUSN scratch;
    KolmDisposeFont(font, 0, &scratch);
    KOLM_FAIL(usn, kErrBadParameter);
    return nullptr;
  }
  return font;
}

}  // namespace kolm

using namespace kolm;
using namespace kolm::font;

extern "C" {

KmemHandle KolmNewFontFromFile(const KolmFSSpec* file, uint8_t readOnly, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  return NewFontFromDataFork(file, readOnly != 0, nullptr, usn);
}

KmemHandle KolmNewFontFromHandle(KmemHandle data, uint8_t readOnly, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  ScratchUSN scratch;
  if (!data || !*data || KmemGetHandleSize(data, &scratch) < 12) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return nullptr;
  }
  return NewFontFromMemory(kKolmSourceHandle, intptr_t(data), readOnly != 0, 0, usn);
}

KmemHandle KolmNewFontFromPtr(void* data, uint8_t readOnly, uint32_t capacity, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (!data) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return nullptr;
  }
  return NewFontFromMemory(kKolmSourcePointer, intptr_t(data), readOnly != 0, capacity, usn);
}

KmemHandle KolmNewFontFromTTC(const KolmFSRef* file, uint32_t fontIndex, uint8_t readOnly,
                              USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (!readOnly) {
    KOLM_FAIL(usn, kErrWriteUnsupported);
    return nullptr;
  }
  if (!file || file->path[0] != '/') {
    KOLM_FAIL(usn, kErrFileSystem);
    return nullptr;
  }
  int32_t err = 0;
  int fd = OpenFontFile(file->path, true, err);
  if (fd < 0) {
    KOLM_FAIL(usn, kErrFileSystem);
    return nullptr;
  }
  SourceReader reader;
  reader.fd = fd;
  reader.size = FileSize(fd);
  uint8_t header[12];
  uint8_t entry[4];
  if (!reader.Read(0, header, sizeof header, err)) {
    platform::CloseBoundFile(fd);
    KOLM_FAIL(usn, kErrReadPastEnd);
    return nullptr;
  }
  // Any collection version is read the same way; the font count bounds the index.
  if (LoadU32(header) != kolm::tag::ttcf || fontIndex >= LoadU32(header + 8)) {
    platform::CloseBoundFile(fd);
    KOLM_FAIL(usn, LoadU32(header) != kolm::tag::ttcf ? kErrReadPastEnd : kErrTableIndex);
    return nullptr;
  }
  if (!reader.Read(12 + 4 * uint64_t(fontIndex), entry, sizeof entry, err)) {
    platform::CloseBoundFile(fd);
    KOLM_FAIL(usn, kErrReadPastEnd);
    return nullptr;
  }
  return NewFontFromOpenFile(fd, LoadU32(entry), kKolmSourceCollection, 0, true, usn);
}

KmemHandle KolmNewEmptyFont(KmemHandle* fontData, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  if (!fontData) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return nullptr;
  }
  static constexpr uint8_t kEmpty[12] = {0, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0};
  KmemHandle data = KmemNewHandle(sizeof kEmpty, usn);
  if (!data) return nullptr;
  std::memcpy(*data, kEmpty, sizeof kEmpty);
  KmemHandle font = NewFontFromMemory(kKolmSourceHandle, intptr_t(data), false, 0, usn);
  if (!font) {
    ScratchUSN scratch;
    KmemDisposeHandle(data, &scratch);
    return nullptr;
  }
  *fontData = data;
  return font;
}

uint32_t KolmCountFontTables(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  return Directory(font).count;
}

uint8_t KolmFontHasTable(KmemHandle font, KolmFourCharCode tag, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  return FindTagInDirectory(Record(font).directory, tag, usn) ? 1 : 0;
}

uint32_t KolmFindFontTable(KmemHandle font, KolmFourCharCode tag, void* buffer, uint32_t* index,
                           USNBlock* usn) {
  if (index) *index = 0;
  if (!ValidFont(font, usn)) return 0;
  uint32_t found = FindTagInDirectory(Record(font).directory, tag, usn);
  if (!found) return 0;
  KmemHandle table = Directory(font).tables[found - 1];
  uint32_t length = Table(table).length;
  if (buffer && !CopyWholeTable(table, static_cast<uint8_t*>(buffer), usn)) return 0;
  if (index) *index = found;
  return length;
}

uint32_t KolmGetFontTable(KmemHandle font, uint32_t index, void* buffer, KolmFourCharCode* tag,
                          USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  KmemHandle table = TableAt(font, index, usn);
  if (!table) return 0;
  if (buffer && !CopyWholeTable(table, static_cast<uint8_t*>(buffer), usn)) return 0;
  if (tag) *tag = Table(table).tag;
  return Table(table).length;
}

uint32_t KolmFindFontTableParts(KmemHandle font, KolmFourCharCode tag, uint32_t offset,
                                uint32_t length, void* buffer, uint32_t* index, USNBlock* usn) {
  if (index) *index = 0;
  if (!ValidFont(font, usn)) return 0;
  uint32_t found = FindTagInDirectory(Record(font).directory, tag, usn);
  if (!found) return 0;
  uint32_t count = CopyTableParts(Directory(font).tables[found - 1], offset, length, buffer, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (index) *index = found;
  return count;
}

uint32_t KolmGetFontTableParts(KmemHandle font, uint32_t index, uint32_t offset, uint32_t length,
                               void* buffer, KolmFourCharCode* tag, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  KmemHandle table = TableAt(font, index, usn);
  if (!table) return 0;
  uint32_t count = CopyTableParts(table, offset, length, buffer, usn);
  if (KOLM_FAILED(usn)) return 0;
  if (tag) *tag = Table(table).tag;
  return count;
}

KmemPtr KolmGetFontTablePtr(KmemHandle font, KolmFourCharCode tag, uint32_t* length,
                            USNBlock* usn) {
  if (length) *length = 0;
  if (!ValidFont(font, usn)) return nullptr;
  uint32_t index = FindTagInDirectory(Record(font).directory, tag, usn);
  if (!index) return nullptr;
  KmemHandle table = Directory(font).tables[index - 1];
  uint32_t size = Table(table).length;
  if (size == 0) return nullptr;
  KmemPtr block = KmemNewPtr(size, usn);
  if (!block) return nullptr;
  if (!CopyWholeTable(table, block, usn)) {
    ScratchUSN scratch;
    KmemDisposePtr(block, &scratch);
    return nullptr;
  }
  if (length) *length = size;
  return block;
}

KmemHandle KolmGetFontTableHandle(KmemHandle font, KolmFourCharCode tag, uint32_t* length,
                                  USNBlock* usn) {
  uint32_t size = 0;
  KmemPtr block = KolmGetFontTablePtr(font, tag, &size, usn);
  if (length) *length = 0;
  if (!block) return nullptr;
  KmemHandle handle = PtrToHandle(block, size, usn);
  if (handle && length) *length = size;
  return handle;
}

KmemPtr KolmGetFontTablePiecePtr(KmemHandle font, KolmFourCharCode tag, uint32_t offset,
                                 uint32_t length, uint32_t* actualLength, USNBlock* usn) {
  if (actualLength) *actualLength = 0;
  if (!ValidFont(font, usn)) return nullptr;
  return NewPieceBlock(font, tag, offset, length, actualLength, usn);
}

KmemHandle KolmGetFontTablePieceHandle(KmemHandle font, KolmFourCharCode tag, uint32_t offset,
                                       uint32_t length, uint32_t* actualLength, USNBlock* usn) {
  uint32_t size = 0;
  if (actualLength) *actualLength = 0;
  if (!ValidFont(font, usn)) return nullptr;
  KmemPtr block = NewPieceBlock(font, tag, offset, length, &size, usn);
  if (!block) return nullptr;
  KmemHandle handle = PtrToHandle(block, size, usn);
  if (handle && actualLength) *actualLength = size;
  return handle;
}

}  // extern "C"

bool kolm::FontTableBytes(KmemHandle font, KolmFourCharCode tag, ByteView& view, USNBlock* usn) {
  view = ByteView();
  if (!ValidFont(font, usn)) return false;
  uint32_t found = FindTagInDirectory(Record(font).directory, tag, usn);
  if (!found) return false;
  KmemHandle table = Directory(font).tables[found - 1];
  if (TableView(table, view)) return true;
  // Read as a whole copy would be, for the status that says why not.
  std::vector<uint8_t> bytes(Table(table).length);
  RetrievePiecesData(table, bytes.data(), usn);
  if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrReadPastEnd);
  return false;
}

extern "C" {

uint32_t KolmGetFontFormat(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  uint32_t version = Record(font).sfntVersion;
  return version == 0x00010000 ? kolm::tag::true_ : version;
}

void KolmGetFontDirectory(KmemHandle font, KolmSfntOffsetTable* offsetTable, USNBlock* usn) {
  if (!ValidFont(font, usn) || !offsetTable) return;
  *offsetTable = OffsetTableFor(KolmGetFontFormat(font, usn), Directory(font).count);
}

uint32_t KolmCountFontGlyphs(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  uint16_t numGlyphs = 0;
  if (!TableU16(font, kolm::tag::maxp, kolm::layout::OffsetOf(kolm::layout::kMaxp, "numGlyphs"),
                numGlyphs, usn)) {
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrReadPastEnd);
    return 0;
  }
  return numGlyphs;
}

uint32_t KolmGetFontUnitsPerEm(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  KolmFourCharCode tag = kolm::tag::head;
  uint32_t index = FindTagInDirectory(Record(font).directory, tag, usn);
  if (!index) {
    tag = kolm::tag::bhed;
    index = FindTagInDirectory(Record(font).directory, tag, usn);
  }
  if (!index || Table(Directory(font).tables[index - 1]).length != 54) {
    KOLM_FAIL(usn, kErrBadHead);
    return 0;
  }
  uint16_t unitsPerEm = 0;
  TableU16(font, tag, kolm::layout::OffsetOf(kolm::layout::kHead, "unitsPerEm"), unitsPerEm, usn);
  return unitsPerEm;
}

uint8_t KolmIsHintedFont(KmemHandle font, USNBlock* usn) {
  if (!ValidFont(font, usn)) return 0;
  for (KolmFourCharCode tag : {kolm::tag::cvar, kolm::tag::cvt_, kolm::tag::fpgm, kolm::tag::prep})
    if (FindTagInDirectory(Record(font).directory, tag, usn)) return 1;
  const KolmFourCharCode maxp = kolm::tag::maxp;
  if (!FindTagInDirectory(Record(font).directory, maxp, usn)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return 0;
  }
  uint16_t maxSizeOfInstructions = 0;
  if (!TableU16(font, maxp, kolm::layout::OffsetOf(kolm::layout::kMaxp, "maxSizeOfInstructions"),
                maxSizeOfInstructions, usn)) return 0;
  return maxSizeOfInstructions ? 1 : 0;
}

uint8_t KolmUpdateChecksums(KmemHandle font, USNBlock* usn) { return 1; }

}  // extern "C"
