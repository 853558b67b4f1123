// The embedded-bitmap edit handle: every strike of a font's bitmap tables read into a work file of
// uniform glyph records, strikes listed, added and deleted, glyph images and metrics read and
// replaced, and the tables rebuilt from the work files on a save.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GlyphoraAccessInternal.h"
#include "GlyphoraSbitInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCompilers.h"
#include "KolmFontList.h"
#include "KolmTags.h"
#include "PlatformFiles.h"
#include "PlatformPaths.h"

// Gives editing access to a font's embedded bitmap strikes through a handle. Opening copies each
// strike's images into its own temporary work file as uniform records, and a per-glyph offset
// array names each glyph's record, or kNoRecord. The glyph calls find a strike by ppem and then
// read, append or overwrite records. Nothing reaches the font's bitmap tables until
// DisposeSBITEditHandle is called with save set, which rebuilds both tables through disk buffers.
// That same call, saved or not, deletes the work files, so a handle has to be disposed exactly
// once.
KOLM_SOURCE_FILE("Sources/GlyphoraSbit");

namespace kolm::sbit {

namespace {

constexpr uint32_t kTableVersion = 0x00020000;
// The size records follow the location header back to back, so strike i's record starts at 8 + 48
// * i: strike 0 at 8, strike 1 at 56.
constexpr uint32_t kSizeRecordSize = 48;
constexpr uint32_t kLocationHeaderSize = 8;
// An element holds a first glyph and a last glyph of two bytes each, then a four-byte subtable
// offset counted from the start of the strike's index array.
constexpr uint32_t kIndexArrayElementSize = 8;
constexpr uint32_t kIndexSubtableHeaderSize = 8;
constexpr uint32_t kSaveBlockSize = 0x20000;
constexpr uint8_t kBitDepth = 1;
constexpr uint8_t kHorizontalMetricsFlag = 1;

// Size-record fields.
constexpr size_t kArrayOffsetField = 0, kIndexTablesSizeField = 4, kSubtableCountField = 8,
                 kHoriField = 16, kVertField = 28, kPpemXField = 44;

constexpr char kWorkFileText[] = "Path for temporary sbit file %d in file %s, line %d == '%s'\n";
constexpr char kRetrieveText[] = "\t\tRetrieving %d bits ";
constexpr char kBufferText[] = "into buffer at 0x%lX\n";

bool Fail(USNBlock* usn, int32_t code) {
  KOLM_FAIL(usn, code);
  return false;
}

// ---- work files ----

bool MakeOpenWorkFile(int32_t strikeIndex, SBITStrikeRecord& strike, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  if (platform::TempFolder().empty()) return Fail(usn, kErrTempFolder);
  std::string path;
  int fd = platform::MakeTempFile("sbit", path);
  if (fd < 0) return Fail(usn, kErrFileSystem);
  // The comparison is >= because the terminating zero must fit as well. The strike does not know
  // the path yet, so ReleaseStrike could not delete the file; it is closed and unlinked here
  // instead.
  if (path.size() >= sizeof strike.workFile.path) {
    close(fd);
    unlink(path.c_str());
    return Fail(usn, kErrFileSystem);
  }
  std::memcpy(strike.workFile.path, path.c_str(), path.size() + 1);
  // From here the strike owns both the descriptor and the file, and ReleaseStrike is what gives
  // them up.
  strike.workFileRefNum = fd;
  // The index is only for the trace text: SBITAddSize passes -1, since its strike has no place in
  // the handle yet.
  Trace(usn, kWorkFileText, int(strikeIndex), kKolmSourceFile, __LINE__, path.c_str());
  return true;
}

// Closes and deletes the strike's work file and frees its glyph offsets; false when the close or
// the deletion failed (everything is released all the same).
bool ReleaseStrike(SBITStrikeRecord& strike) {
  bool ok = true;
  // Both tests count. A strike whose file was never made has descriptor -1, and a zero-filled
  // record has descriptor 0, which is a real descriptor that must not be closed; its empty path
  // stops that.
  if (strike.workFileRefNum >= 0 && strike.workFile.path[0]) {
    if (close(strike.workFileRefNum) != 0) ok = false;
    if (unlink(strike.workFile.path) != 0) ok = false;
  }
  // Resetting the fields makes a second release of the same record do nothing.
  strike.workFileRefNum = -1;
  strike.workFile.path[0] = 0;
  // The disposal gets its own error block, so cleaning up after a failure does not overwrite the
  // code the caller is about to see.
  ScratchUSN scratch;
  if (strike.glyphOffsets) KmemDisposeHandle(strike.glyphOffsets, &scratch);
  strike.glyphOffsets = nullptr;
  return ok;
}

// Releases every strike and frees the handle.
void DestroyHandle(SBITEditHandle h) {
  SBITEditRecord& edit = Edit(h);
  // Only the first strikeCount records are released, so the count must cover each strike that owns
  // a file and no record that was not yet set up.
  for (uint32_t i = 0; i < edit.strikeCount; ++i) ReleaseStrike(edit.strikes[i]);
  ScratchUSN scratch;
  KmemDisposeHandle(h, &scratch);
}

// One 32-bit work-file position per glyph, all starting as kNoRecord, "no image in this strike". A
// font without glyphs still gets a block of 4 bytes, so that a null result can only mean a
// failure.
KmemHandle NewGlyphOffsets(uint32_t glyphCount, USNBlock* usn) {
  KmemHandle offsets = KmemNewHandle(std::max<uint32_t>(glyphCount, 1) * 4, usn);
  if (!offsets) return nullptr;
  std::fill_n(reinterpret_cast<uint32_t*>(*offsets), glyphCount, kNoRecord);
  return offsets;
}

// The work file's end, where the next record goes; -3 when it cannot be found or has grown past
// what a glyph offset can name.
bool FileEnd(int fd, uint32_t& end, USNBlock* usn) {
  off_t at = lseek(fd, 0, SEEK_END);
  // kNoRecord itself is refused too: a record placed there would read back as a missing glyph.
  if (at < 0 || uint64_t(at) >= kNoRecord) return Fail(usn, kErrFileSystem);
  end = uint32_t(at);
  return true;
}

// Writes bytes at position (a short write is -3).
bool AppendBytes(int fd, uint32_t position, const uint8_t* bytes, size_t count, USNBlock* usn) {
  // The position need not be the file's end: SBITSetBitmap and SBITSetGlyphMetrics use this to
  // overwrite part of an existing record. A count of zero succeeds without touching the file.
  if (count && !platform::PWriteExact(fd, bytes, count, position)) return Fail(usn, kErrFileSystem);
  return true;
}

// Appends a record made of its metrics and image and points the glyph at it.
bool AppendRecord(SBITStrikeRecord& strike, uint16_t glyph, const uint8_t* metrics,
                  const uint8_t* image, uint32_t imageBytes, USNBlock* usn) {
  // Checked before the record's size is narrowed to the 16-bit length field below.
  if (imageBytes > kMaxImageBytes) return Fail(usn, kErrBdatTooLarge);
  std::vector<uint8_t> record(kRecordHead + imageBytes);
  // The length counts itself, the metrics and the image. RetrieveBits relies on it to know how
  // much to read.
  StoreU16(record.data(), uint16_t(record.size()));
  std::memcpy(record.data() + 2, metrics, kMetricsSize);
  if (imageBytes) std::memcpy(record.data() + kRecordHead, image, imageBytes);
  uint32_t end = 0;
  if (!FileEnd(strike.workFileRefNum, end, usn) ||
      !AppendBytes(strike.workFileRefNum, end, record.data(), record.size(), usn))
    return false;
  // The offset changes only after the whole record is written, so a failed write leaves the glyph
  // with its former record. A record that is replaced this way stays in the file, with no offset
  // naming it.
  Offsets(strike)[glyph] = end;
  return true;
}

// ---- reading a strike from the font ----

// The tables a handle is opened from.
struct SourceTables {
  // The views used while filling the work files point into these two vectors, which therefore must
  // stay unchanged until the last strike is read.
  std::vector<uint8_t> location;
  std::vector<uint8_t> data;
};

// One image of the data table as a glyph record (image formats 1, 2, 5, 6 and 7).
bool AppendBitsToFile(SBITStrikeRecord& strike, uint16_t glyph, uint16_t imageFormat,
                      ByteView image, const uint8_t* subtableMetrics, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  uint8_t metrics[kMetricsSize];
  std::vector<uint8_t> rows;
  ByteView bits;
  // Formats 1 and 6 already pad each row to whole bytes and are stored as they are. Formats 2, 5
  // and 7 run the rows together bit by bit and go on to the unpacking below. An image 10 wide and
  // 3 high takes 30 bits, so 4 bytes, when packed, but 2 bytes a row, so 6, in a record.
  switch (imageFormat) {
    case 1:
    case 2:
      if (!image.Bytes(0, metrics, kSmallMetricsSize)) return Fail(usn, kErrBadBdat);
      // Small metrics have five bytes: height, width, two bearings and the advance. The three
      // vertical bytes of the full form are marked as absent.
      metrics[5] = metrics[6] = metrics[7] = kNoVertical;
      if (imageFormat == 1) {
        ByteView rest = image.From(kSmallMetricsSize);
        return AppendRecord(strike, glyph, metrics, rest.data(), uint32_t(rest.size()), usn);
      }
      bits = image.From(kSmallMetricsSize);
      break;
    case 5:
      // Format 5 carries no metrics of its own: only an index subtable of format 2 gives them.
      if (!subtableMetrics) return Fail(usn, kErrBadBdat);
      std::memcpy(metrics, subtableMetrics, kMetricsSize);
      bits = image;
      break;
    case 6:
    case 7:
      if (!image.Bytes(0, metrics, kMetricsSize)) return Fail(usn, kErrBadBdat);
      if (imageFormat == 6) {
        ByteView rest = image.From(kMetricsSize);
        return AppendRecord(strike, glyph, metrics, rest.data(), uint32_t(rest.size()), usn);
      }
      bits = image.From(kMetricsSize);
      break;
    default:
      return Fail(usn, kErrBadBdat);
  }
  // The packed bits cannot be split into rows without the height and width, metrics[0] and
  // metrics[1], which is why each case fills the metrics first.
  if (!DecompressBitAlignedBits(bits, metrics[0], metrics[1], rows, usn)) return false;
  return AppendRecord(strike, glyph, metrics, rows.data(), uint32_t(rows.size()), usn);
}

// Copies the images of one strike's index subtables into its work file. Every subtable, offset and
// glyph range is checked against the strike's index bytes, the glyph count and the data table.
bool FillWorkingFile(SBITStrikeRecord& strike, uint32_t glyphCount, ByteView sizeRecord,
                     const SourceTables& tables, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  ByteView location(tables.location.data(), tables.location.size());
  ByteView data(tables.data.data(), tables.data.size());
  uint32_t arrayOffset = 0, indexBytes = 0, subtableCount = 0;
  ByteView array;
  // The product is taken in 64 bits: 0x20000000 subtables of 8 bytes would come to 0 in 32 bits
  // and pass the check. From here on, array covers just this strike's index bytes, and the
  // subtable offsets are relative to it.
  if (!sizeRecord.U32(kArrayOffsetField, arrayOffset) || !sizeRecord.U32(kIndexTablesSizeField, indexBytes) ||
      !sizeRecord.U32(kSubtableCountField, subtableCount) || !location.Sub(arrayOffset, indexBytes, array) ||
      !array.Has(0, uint64_t(subtableCount) * kIndexArrayElementSize))
    return Fail(usn, kErrBadBloc);

  // Should two subtables name the same glyph, the later one wins, because each appended record
  // replaces the glyph's offset.
  for (uint32_t s = 0; s < subtableCount; ++s) {
    Cursor element(array, size_t(s) * kIndexArrayElementSize);
    uint16_t first = element.U16(), last = element.U16();
    uint32_t subtableOffset = element.U32();
    ByteView subtable = array.From(subtableOffset);
    Cursor header(subtable);
    uint16_t indexFormat = header.U16(), imageFormat = header.U16();
    uint32_t imageDataOffset = header.U32();
    // The bound on last also protects the offset array, which has exactly glyphCount entries and
    // is indexed by the glyph without a further check.
    if (!header.ok() || subtableOffset > array.size() || first > last || last >= glyphCount)
      return Fail(usn, kErrBadBloc);

    uint32_t imageSize = 0;
    uint8_t sharedMetrics[kMetricsSize];
    const uint8_t* subtableMetrics = nullptr;
    // Index format 2 gives all glyphs of its range one image size and one set of metrics, stored
    // right after the 8-byte header: the size at 8, the metrics at 12.
    if (indexFormat == 2) {
      if (!subtable.U32(8, imageSize) || !subtable.Bytes(12, sharedMetrics, kMetricsSize))
        return Fail(usn, kErrBadBloc);
      subtableMetrics = sharedMetrics;
    } else if (indexFormat != 1 && indexFormat != 3) {
      return Fail(usn, kErrBadBloc);
    }

    // The counter is wider than the 16-bit glyph numbers. With last at 65535, a 16-bit counter
    // would wrap to 0 and the loop would not end.
    for (uint32_t g = first; g <= last; ++g) {
      uint64_t start = 0, end = 0;
      uint32_t i = g - first;
      if (indexFormat == 2) {
        // Images lie back to back, so no offsets are stored. With a data offset of 4 and a size of
        // 10, the fourth glyph of the range (i = 3) occupies bytes 34 up to 44.
        start = uint64_t(imageDataOffset) + uint64_t(i) * imageSize;
        end = start + imageSize;
      } else {
        uint32_t from = 0, to = 0;
        bool ok;
        // Formats 1 and 3 keep one offset more than they have glyphs, and an image runs from its
        // own offset to the next. They differ in width, 32 or 16 bits. In format 3 with first =
        // 20, glyph 22 has i = 2 and reads the offsets at bytes 12 and 14 of the subtable.
        if (indexFormat == 1) {
          ok = subtable.U32(kIndexSubtableHeaderSize + 4 * size_t(i), from) &&
               subtable.U32(kIndexSubtableHeaderSize + 4 * size_t(i + 1), to);
        } else {
          uint16_t f16 = 0, t16 = 0;
          ok = subtable.U16(kIndexSubtableHeaderSize + 2 * size_t(i), f16) &&
               subtable.U16(kIndexSubtableHeaderSize + 2 * size_t(i + 1), t16);
          from = f16;
          to = t16;
        }
        if (!ok) return Fail(usn, kErrBadBloc);
        if (to < from) return Fail(usn, kErrBadBdat);
        // Equal offsets are the formats' way of saying the glyph has no image in this strike.
        if (to == from) continue;
        start = uint64_t(imageDataOffset) + from;
        end = uint64_t(imageDataOffset) + to;
      }
      ByteView image;
      // The end is compared in 64 bits before the casts to size_t, so that narrowing cannot turn a
      // far offset into a near one. By now end is not below start, so the length cannot wrap.
      if (end > data.size() || !data.Sub(size_t(start), size_t(end - start), image))
        return Fail(usn, kErrBadBdat);
      if (!AppendBitsToFile(strike, uint16_t(g), imageFormat,
                            image, indexFormat == 2 ? subtableMetrics : nullptr, usn))
        return false;
    }
  }
  return true;
}

// ---- the save ----

// Turns a disk buffer into a file and stores it as the table of the tag; the file is deleted.
bool StoreBuffer(KmemHandle font, KolmFourCharCode tag, Buffer& buffer, USNBlock* usn) {
  KolmFSSpec file{};
  FTBConvertToFile(buffer.get(), &file, usn);
  // On a failure the Buffer still owns its handle and frees it when the caller's variable goes out
  // of scope.
  if (BufferFailed(usn)) return false;
  buffer.release();  // converted: the buffer is gone, its file is ours
  KolmSetFontTableFromFile(font, tag, &file, usn);
  // Deleted whether or not the font took the table, but only after the setter has returned, since
  // it works from this file.
  unlink(file.path);
  return !KOLM_FAILED(usn);
}

// Rebuilds the two tables in three disk buffers: image data, the location table, and the index
// subtables. The index needs a buffer of its own because all size records must precede it in the
// location table, while its lengths are known only strike by strike; it is appended at the end.
bool UpdateFontFromEH(SBITEditHandle h, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  SBITEditRecord& edit = Edit(h);
  // The saved strikes are in ascending ppem order. Sorting moves whole records, descriptors and
  // offset arrays included, so a strike index taken before this line no longer holds.
  std::sort(edit.strikes, edit.strikes + edit.strikeCount,
            [](const SBITStrikeRecord& a, const SBITStrikeRecord& b) { return a.ppem < b.ppem; });

  // Each buffer is requested only if the one before it was made, so a single check after the three
  // covers them all.
  Buffer data(NewFTBDiskHandle(kSaveBlockSize, usn));
  Buffer location(data ? NewFTBDiskHandle(kSaveBlockSize, usn) : nullptr);
  Buffer index(location ? NewFTBDiskHandle(kSaveBlockSize, usn) : nullptr);
  if (BufferFailed(usn)) return false;
  const uint32_t strikeCount = edit.strikeCount;
  FTBAppendLong(data.get(), kTableVersion, usn);
  FTBAppendLong(location.get(), kTableVersion, usn);
  FTBAppendLong(location.get(), strikeCount, usn);
  if (BufferFailed(usn)) return false;

  // Index offsets count from the start of the location table. With two strikes the index begins at
  // 8 + 2 * 48 = 104; if strike 0 adds 40 bytes, strike 1's array offset is 144.
  const uint32_t arrayBase = kLocationHeaderSize + kSizeRecordSize * strikeCount;
  for (uint32_t i = 0; i < strikeCount; ++i) {
    Analysis analysis;
    if (!MakeAnalysis(h, i, analysis, usn)) return false;
    // Taken before AddIndexSubtable extends the index buffer, as this is where the strike's array
    // will begin.
    uint32_t before = LengthOf(index.get());
    uint32_t indexBytes = AddIndexSubtable(h, i, analysis, data.get(), index.get(), usn);
    if (KOLM_FAILED(usn)) return false;
    const SBITStrikeRecord& strike = StrikeAt(h, i);
    // Starting from zeros leaves bytes 12 to 15, the format's colour reference, at zero; the other
    // fields are set below.
    uint8_t record[kSizeRecordSize] = {};
    StoreU32(record + kArrayOffsetField, arrayBase + before);
    StoreU32(record + kIndexTablesSizeField, indexBytes);
    StoreU32(record + kSubtableCountField, uint32_t(analysis.ranges.size()));
    std::memcpy(record + kHoriField, strike.horiLineMetrics, kLineMetricsSize);
    std::memcpy(record + kVertField, strike.vertLineMetrics, kLineMetricsSize);
    StoreU16(record + 40, analysis.firstGlyph);
    StoreU16(record + 42, analysis.lastGlyph);
    record[kPpemXField] = uint8_t(strike.ppem);
    record[kPpemXField + 1] = uint8_t(strike.ppem);
    record[46] = kBitDepth;
    record[47] = kHorizontalMetricsFlag;
    FTBAppendData(location.get(), record, kSizeRecordSize, usn);
    if (BufferFailed(usn)) return false;
  }
  FTBAppendFTBHandle(location.get(), index.get(), usn);
  if (BufferFailed(usn)) return false;
  index.reset();
  return StoreBuffer(edit.font, edit.locationTag, location, usn) &&
         StoreBuffer(edit.font, edit.dataTag, data, usn);
}

// ---- checks shared by the glyph calls ----

bool ValidHandle(SBITEditHandle h, USNBlock* usn) {
  // With a failure already pending the call is refused and the earlier code stays in place. A null
  // handle sets a code of its own.
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  if (!h || !*h) return Fail(usn, kErrNoSuchBlocSize);
  return true;
}

// The strike of the ppem after the glyph check.
bool FindGlyphStrike(SBITEditHandle h, uint16_t ppem, uint16_t glyph, int32_t& strike,
                     USNBlock* usn) {
  if (!ValidHandle(h, usn)) return false;
  // Comes before any use of the offset array, which has one entry per glyph. A bad glyph is
  // therefore reported even when the ppem is unknown too.
  if (glyph >= Edit(h).glyphCount) return Fail(usn, kErrBadGlyphIndex);
  strike = FindPointSize(h, ppem);
  if (strike < 0) return Fail(usn, kErrNoSuchBlocSize);
  return true;
}

// The record of the glyph, or of glyph 0 when it has none; -52 when neither has one.
bool ReadGlyphRecord(SBITEditHandle h, uint16_t ppem, uint16_t glyph, std::vector<uint8_t>& record,
                     USNBlock* usn) {
  int32_t s = -1;
  if (!FindGlyphStrike(h, ppem, glyph, s, usn)) return false;
  const SBITStrikeRecord& strike = StrikeAt(h, uint32_t(s));
  uint32_t position = Offsets(strike)[glyph];
  // Reading falls back to glyph 0, the missing glyph. Entry 0 exists here, because the glyph check
  // has already failed for a font without glyphs. The writing calls do not fall back, or they
  // would change glyph 0 for every glyph that borrows it.
  if (position == kNoRecord) position = Offsets(strike)[0];
  if (position == kNoRecord) return Fail(usn, kErrStrikeWithoutMissingGlyph);
  return RetrieveBits(strike.workFileRefNum, position, record, usn);
}

bool FitsSigned8(int32_t v) { return v >= -128 && v <= 127; }

// Copies glyph 1's image (glyph 0's where glyph 1 has none) to the new last glyph of the strike.
bool AppendEmptyGlyph(SBITEditHandle h, uint32_t strike, USNBlock* usn) {
  const uint16_t ppem = StrikeAt(h, strike).ppem;
  // The caller has already raised glyphCount, so the last glyph is the new one.
  const uint16_t newGlyph = uint16_t(Edit(h).glyphCount - 1);
  uint8_t advance = 0;
  // When the new glyph is itself number 1 it has no image yet, so glyph 0 is asked for directly.
  // If neither glyph has an image in this strike, the read fails and so does the whole append.
  KmemHandle bitMap = SBITGetBitmap(h, ppem, newGlyph > 1 ? 1 : 0, &advance, usn);
  if (!bitMap) return false;
  SBITSetBitmap(h, ppem, newGlyph, bitMap, advance, usn);
  ScratchUSN scratch;
  KimgDisposeBitMapHandle(bitMap, &scratch);
  return !KOLM_FAILED(usn);
}

// Adds the ".notdef" made of glyph 1 after the font's last glyph.
bool AppendOutline(KmemHandle font, USNBlock* usn) {
  constexpr uint16_t kComponent = 1;
  constexpr KolmFixed kAngle = 0x00010000;
  KmemPtr list = QuickMakeAddsList(".notdef", 0, kComponent, 0, 0, usn);
  if (!list) return false;
  AddTrueTypeGlyphs(font, list, kAngle, usn);
  // The list is freed whether or not the glyph was added; the scratch block keeps the adder's
  // error intact for the test below.
  ScratchUSN scratch;
  KmemDisposePtr(list, &scratch);
  return !KOLM_FAILED(usn);
}

}  // namespace

// Formats the text only when the client has set a progress procedure.
void Trace(USNBlock* usn, const char* format, ...) {
  if (!usn->progressProc) return;
  char text[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n < 0) return;
  // vsnprintf returns the length the whole text would have had. A text of 600 characters was cut
  // to 511 in the buffer, so the count passed on is capped at 511.
  usn->progressProc(usn->progressRefCon, reinterpret_cast<const unsigned char*>(text),
                    uint32_t(std::min<int>(n, sizeof text - 1)));
}

void BufferDeleter::operator()(FTBRecord** ftb) const {
  ScratchUSN scratch;
  DisposeFTBHandle(ftb, &scratch);
}

// More than a test: on a failure it also converts the buffer code's error into one of the
// framework's own and reports it. It belongs after buffer calls, not after calls that have set a
// framework code themselves.
bool BufferFailed(USNBlock* usn) {
  if (!KOLM_FAILED(usn)) return false;
  KolmConvertFTBError(usn);
  Report(usn);
  return true;
}

// A linear search, because strikes are in no order between saves: new ones go to the end and a
// deletion moves the last one into the gap. The result is valid only until strikes are deleted or
// sorted.
int32_t FindPointSize(SBITEditHandle h, uint16_t ppem) {
  const SBITEditRecord& edit = Edit(h);
  for (uint32_t i = 0; i < edit.strikeCount; ++i)
    if (edit.strikes[i].ppem == ppem) return int32_t(i);
  return -1;
}

bool RetrieveBits(int fd, uint32_t position, std::vector<uint8_t>& record, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  uint8_t length[2];
  if (!platform::PReadExact(fd, length, 2, position)) return Fail(usn, kErrFileSystem);
  uint16_t size = LoadU16(length);
  if (size < 8) return Fail(usn, kErrBadBdat);
  Trace(usn, kRetrieveText, int(size));
  // A record shorter than the fixed head is padded with zeros, so callers may read all the metrics
  // and subtract kRecordHead from the size without wrapping.
  record.assign(std::max<uint32_t>(size, kRecordHead), 0);
  // Reads the length again along with the rest, so offsets in the vector match those in the file,
  // with the metrics at 2.
  if (!platform::PReadExact(fd, record.data(), size, position)) return Fail(usn, kErrFileSystem);
  Trace(usn, kBufferText, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.data())));
  return true;
}

bool RetrieveMetrics(int fd, uint32_t position, uint8_t* metrics, USNBlock* usn) {
  // Skips the two length bytes. The sum is made in 64 bits so that it cannot wrap.
  if (!platform::PReadExact(fd, metrics, kMetricsSize, uint64_t(position) + 2))
    return Fail(usn, kErrFileSystem);
  return true;
}

}  // namespace kolm::sbit

using namespace kolm;
using namespace kolm::sbit;

extern "C" {

uint32_t SBITFontHasBitmaps(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t has = KolmFontHasTable(font, tag::bdat, usn);
  // The second tag is tried only when the first is absent and the lookup itself did not fail. A
  // result of 0 can thus mean a failure as well as no bitmaps, and usn tells which.
  if (!has && !KOLM_FAILED(usn)) has = KolmFontHasTable(font, tag::EBDT, usn);
  return has ? 1 : 0;
}

SBITEditHandle NewSBITEditHandle(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint8_t hasBloc = KolmFontHasTable(font, tag::bloc, usn);
  uint8_t hasEBLC = KolmFontHasTable(font, tag::EBLC, usn);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  // The bloc and bdat pair is preferred when a font has both pairs. A font with neither gets an
  // empty handle under those tags, and strikes added to it are saved there.
  const bool openType = !hasBloc && hasEBLC;
  const KolmFourCharCode locationTag = openType ? tag::EBLC : tag::bloc;
  const KolmFourCharCode dataTag = openType ? tag::EBDT : tag::bdat;

  SourceTables tables;
  // False without an error in usn is not a failure here: the vector is then used as it is, and an
  // empty location table means no strikes.
  if (!font::ReadTableByTag(font, locationTag, tables.location, usn) && KOLM_FAILED(usn))
    return nullptr;
  if (!font::ReadTableByTag(font, dataTag, tables.data, usn) && KOLM_FAILED(usn)) return nullptr;
  ByteView location(tables.location.data(), tables.location.size());
  uint32_t strikeCount = 0;
  if (!location.empty()) {
    if (!location.U32(4, strikeCount) ||
        !location.Has(kLocationHeaderSize, uint64_t(strikeCount) * kSizeRecordSize)) {
      KOLM_FAIL(usn, kErrBadBloc);
      return nullptr;
    }
  }

  // The strikes sit in the same block as the record's fixed fields, so the size is the offset of
  // the first strike plus one record for each.
  SBITEditHandle h = KmemNewHandleClear(
      uint32_t(offsetof(SBITEditRecord, strikes) + sizeof(SBITStrikeRecord) * strikeCount), usn);
  if (!h) return nullptr;
  Edit(h).font = font;
  Edit(h).glyphCount = glyphCount;
  Edit(h).dataTag = dataTag;
  Edit(h).locationTag = locationTag;
  // The count grows strike by strike, so that a failure releases exactly what was made.
  for (uint32_t i = 0; i < strikeCount; ++i) {
    SBITStrikeRecord& strike = StrikeAt(h, i);
    // Set before the count takes this strike in, so that DestroyHandle does not take the zeroed
    // field for an open descriptor.
    strike.workFileRefNum = -1;
    Edit(h).strikeCount = i + 1;
    if (!MakeOpenWorkFile(int32_t(i), strike, usn)) break;
    ByteView sizeRecord;
    uint8_t ppem = 0;
    if (!location.Sub(kLocationHeaderSize + size_t(i) * kSizeRecordSize, kSizeRecordSize, sizeRecord) ||
        !sizeRecord.U8(kPpemXField, ppem) ||
        !sizeRecord.Bytes(kHoriField, strike.horiLineMetrics, kLineMetricsSize) ||
        !sizeRecord.Bytes(kVertField, strike.vertLineMetrics, kLineMetricsSize)) {
      KOLM_FAIL(usn, kErrBadBloc);
      break;
    }
    strike.ppem = ppem;
    strike.glyphOffsets = NewGlyphOffsets(glyphCount, usn);
    if (!strike.glyphOffsets || !FillWorkingFile(strike, glyphCount, sizeRecord, tables, usn))
      break;
  }
  // Each break above leaves its error in usn, so this one test catches them all, and the partly
  // filled handle is released here.
  if (KOLM_FAILED(usn)) {
    DestroyHandle(h);
    return nullptr;
  }
  return h;
}

void DisposeSBITEditHandle(SBITEditHandle editHandle, uint8_t save, USNBlock* usn) {
  if (!editHandle || !*editHandle) return;
  KOLM_CHECKPOINT(usn);
  // An error already in usn suppresses the save, but the handle is destroyed in every case, also
  // when the save itself fails. The caller must not use it again.
  if (save && !KOLM_FAILED(usn)) UpdateFontFromEH(editHandle, usn);
  DestroyHandle(editHandle);
}

uint32_t SBITCountSizes(SBITEditHandle editHandle, USNBlock* usn) {
  if (KOLM_FAILED(usn)) {
    Report(usn);
    return 0;
  }
  if (!ValidHandle(editHandle, usn)) return 0;
  return Edit(editHandle).strikeCount;
}

uint16_t SBITGetIndSize(SBITEditHandle editHandle, uint32_t index, USNBlock* usn) {
  if (!ValidHandle(editHandle, usn)) return 0;
  if (index >= Edit(editHandle).strikeCount) {
    KOLM_FAIL(usn, kErrNoSuchBitmapSize);
    return 0;
  }
  return StrikeAt(editHandle, index).ppem;
}

KmemPtr SBITGetPointSizeList(SBITEditHandle editHandle, uint32_t* count, USNBlock* usn) {
  if (!ValidHandle(editHandle, usn)) return nullptr;
  const uint32_t n = Edit(editHandle).strikeCount;
  // At least one entry is allocated, so an empty handle still yields a list and null means a
  // failure. The caller owns the block; count is written only on success.
  KmemPtr list = KmemNewPtr(std::max<uint32_t>(n, 1) * 2, usn);
  if (!list) return nullptr;
  auto* ppems = reinterpret_cast<uint16_t*>(list);
  for (uint32_t i = 0; i < n; ++i) ppems[i] = StrikeAt(editHandle, i).ppem;
  if (count) *count = n;
  return list;
}

void SBITAddSize(SBITEditHandle editHandle, uint16_t ppem, const uint8_t* horiLineMetrics,
                 const uint8_t* vertLineMetrics, USNBlock* usn) {
  if (!ValidHandle(editHandle, usn)) return;
  if (FindPointSize(editHandle, ppem) >= 0) {
    KOLM_FAIL(usn, kErrDuplicateStrike);
    return;
  }
  // The new strike is made whole first, so that a failure leaves the handle as it was.
  SBITStrikeRecord strike{};
  strike.workFileRefNum = -1;
  strike.ppem = ppem;
  // Line metrics that are not given stay zero from the initialisation.
  if (horiLineMetrics) std::memcpy(strike.horiLineMetrics, horiLineMetrics, kLineMetricsSize);
  if (vertLineMetrics) std::memcpy(strike.vertLineMetrics, vertLineMetrics, kLineMetricsSize);
  if (!MakeOpenWorkFile(-1, strike, usn)) return;
  strike.glyphOffsets = NewGlyphOffsets(Edit(editHandle).glyphCount, usn);
  const uint32_t n = Edit(editHandle).strikeCount;
  if (strike.glyphOffsets)
    KmemSetHandleSize(editHandle,
                      uint32_t(offsetof(SBITEditRecord, strikes) + sizeof(SBITStrikeRecord) * (n + 1)),
                      usn);
  // Catches a failure of the offset array as well as of the resize. The new strike is still only a
  // local, so releasing it is the whole undo.
  if (KOLM_FAILED(usn)) {
    ReleaseStrike(strike);
    return;
  }
  // The record is looked up again after the resize, which can move the block. The copy hands the
  // work file and the offset array to the handle, so the local must not be released.
  StrikeAt(editHandle, n) = strike;
  Edit(editHandle).strikeCount = n + 1;
}

void SBITDeleteSize(SBITEditHandle editHandle, uint16_t ppem, USNBlock* usn) {
  if (!ValidHandle(editHandle, usn)) return;
  int32_t s = FindPointSize(editHandle, ppem);
  if (s < 0) {
    KOLM_FAIL(usn, kErrNoSuchBlocSize);
    return;
  }
  SBITEditRecord& edit = Edit(editHandle);
  bool released = ReleaseStrike(edit.strikes[s]);
  const uint32_t last = edit.strikeCount - 1;
  // The last strike fills the gap, which changes the order: deleting 9 from 9, 12, 18 leaves 18,
  // 12. Code that walks the strikes by index has to allow for this.
  if (uint32_t(s) != last) edit.strikes[s] = edit.strikes[last];
  edit.strikeCount = last;
  ScratchUSN scratch;
  // A failure to shrink does no harm, as the count already excludes the old slot, so its error is
  // dropped.
  KmemSetHandleSize(editHandle,
                    uint32_t(offsetof(SBITEditRecord, strikes) + sizeof(SBITStrikeRecord) * last),
                    &scratch);
  // Reported last: the strike is gone from the handle even when its work file could not be closed
  // or deleted.
  if (!released) KOLM_FAIL(usn, kErrFileSystem);
}

void SBITGetMetrics(SBITEditHandle editHandle, uint16_t ppem, uint16_t glyph, uint8_t* metrics,
                    USNBlock* usn) {
  std::vector<uint8_t> record;
  if (!ReadGlyphRecord(editHandle, ppem, glyph, record, usn)) return;
  // A null pointer is accepted, and the call then only tells whether a record can be read. The
  // metrics may be glyph 0's, by the fallback in ReadGlyphRecord.
  if (metrics) std::memcpy(metrics, record.data() + 2, kMetricsSize);
}

KmemHandle SBITGetBitmap(SBITEditHandle editHandle, uint16_t ppem, uint16_t glyph,
                         uint8_t* advance, USNBlock* usn) {
  std::vector<uint8_t> record;
  if (!ReadGlyphRecord(editHandle, ppem, glyph, record, usn)) return nullptr;
  const uint8_t height = record[2], width = record[3], advanceWidth = record[6];
  const int8_t bearingX = int8_t(record[4]), bearingY = int8_t(record[5]);
  // Rows are padded to whole bytes: a width of 10 gives 17 / 8 = 2 bytes.
  const uint32_t rowBytes = (width + 7u) / 8u;
  const uint32_t stored = uint32_t(record.size()) - kRecordHead;
  // The rows block always covers every row the bounds promise, whatever the record held.
  const uint32_t size = std::max<uint32_t>({stored, rowBytes * height, 1});
  KmemHandle bitMap = KmemNewHandleClear(sizeof(KolmBitMap), usn);
  KmemPtr rows = bitMap ? KmemNewPtrClear(size, usn) : nullptr;
  if (!rows) {
    ScratchUSN scratch;
    KmemDisposeHandle(bitMap, &scratch);
    return nullptr;
  }
  if (stored) std::memcpy(rows, record.data() + kRecordHead, stored);
  KolmBitMap& out = *reinterpret_cast<KolmBitMap*>(*bitMap);
  out.baseAddr = rows;
  out.rowBytes = int16_t(rowBytes);
  // The bounds have y growing downwards from the baseline, while the bearing is measured upwards,
  // hence the sign. A height of 10 with a bearing of 8 gives top -8 and bottom 2; a width of 6
  // with a left bearing of -1 gives left -1 and right 5.
  out.bounds.top = int16_t(-bearingY);
  out.bounds.left = bearingX;
  out.bounds.bottom = int16_t(height - bearingY);
  out.bounds.right = int16_t(width + bearingX);
  if (advance) *advance = advanceWidth;
  return bitMap;
}

void SBITSetBitmap(SBITEditHandle editHandle, uint16_t ppem, uint16_t glyph, KmemHandle bitMap,
                   uint8_t advance, USNBlock* usn) {
  if (!ValidHandle(editHandle, usn)) return;
  if (glyph >= Edit(editHandle).glyphCount) {
    KOLM_FAIL(usn, kErrBadGlyphIndex);
    return;
  }
  if (!bitMap || !*bitMap) {
    KOLM_FAIL(usn, kErrBadParameter);
    return;
  }
  const KolmBitMap& given = *reinterpret_cast<const KolmBitMap*>(*bitMap);
  // Worked out in 32 bits, since the difference of two 16-bit bounds may not fit in 16.
  const int32_t width = int32_t(given.bounds.right) - given.bounds.left;
  const int32_t height = int32_t(given.bounds.bottom) - given.bounds.top;
  // The record holds sizes and bearings in single bytes; anything larger would be cut.
  if (width < 0 || height < 0 || width > 255 || height > 255 || !FitsSigned8(given.bounds.left) ||
      !FitsSigned8(-int32_t(given.bounds.top))) {
    KOLM_FAIL(usn, kErrBadParameter);
    return;
  }
  // The image is taken from baseAddr as rows of exactly this width with no gap between them, the
  // layout SBITGetBitmap produces.
  const uint32_t imageBytes = uint32_t((width + 7) / 8 * height);
  if (imageBytes && !given.baseAddr) {
    KOLM_FAIL(usn, kErrBadParameter);
    return;
  }
  int32_t s = FindPointSize(editHandle, ppem);
  if (s < 0) {
    KOLM_FAIL(usn, kErrNoSuchBlocSize);
    return;
  }
  SBITStrikeRecord& strike = StrikeAt(editHandle, uint32_t(s));
  // The reverse of SBITGetBitmap's bounds: a top of -8 is stored as a bearing of 8. The range
  // check above keeps these casts from losing anything.
  uint8_t metrics[kMetricsSize] = {uint8_t(height), uint8_t(width), uint8_t(given.bounds.left),
                                   uint8_t(-given.bounds.top), advance, kNoVertical, kNoVertical,
                                   kNoVertical};
  const uint32_t position = Offsets(strike)[glyph];
  if (position == kNoRecord) {
    AppendRecord(strike, glyph, metrics, given.baseAddr, imageBytes, usn);
    return;
  }
  std::vector<uint8_t> old;
  if (!RetrieveBits(strike.workFileRefNum, position, old, usn)) return;
  std::memcpy(metrics + 5, old.data() + 7, 3);  // the vertical metrics stay
  // A larger image cannot overwrite the old record, because the next record may follow directly,
  // so it goes to the end of the file and the glyph's offset moves there.
  if (imageBytes > old.size() - kRecordHead) {
    AppendRecord(strike, glyph, metrics, given.baseAddr, imageBytes, usn);
    return;
  }
  // The new image fits: the record is rewritten where it is, shorter.
  std::vector<uint8_t> record(kRecordHead + imageBytes);
  // The shorter length also becomes the limit for later calls: if a 20-byte image is replaced by
  // one of 6, another of 20 is appended rather than put back here.
  StoreU16(record.data(), uint16_t(record.size()));
  std::memcpy(record.data() + 2, metrics, kMetricsSize);
  if (imageBytes) std::memcpy(record.data() + kRecordHead, given.baseAddr, imageBytes);
  AppendBytes(strike.workFileRefNum, position, record.data(), record.size(), usn);
}

void SBITAppendEmptyGlyph(SBITEditHandle editHandle, USNBlock* usn) {
  if (!ValidHandle(editHandle, usn)) return;
  const uint32_t oldCount = Edit(editHandle).glyphCount;
  const uint32_t strikeCount = Edit(editHandle).strikeCount;
  if (oldCount >= 0xFFFF) {  // glyph 65535 means "no glyph"
    KOLM_FAIL(usn, kErrBadGlyphIndex);
    return;
  }
  // The strikes change first and the outlines last: the glyph adder undoes its own work when it
  // fails, and the strikes' steps are undone below, so a failure leaves everything as it was.
  uint32_t grown = 0;
  for (; grown < strikeCount; ++grown) {
    const SBITStrikeRecord& strike = StrikeAt(editHandle, grown);
    // Each offset array must have its entry for the new glyph before glyphCount is raised, since
    // the range checks use the count alone.
    KmemSetHandleSize(strike.glyphOffsets, (oldCount + 1) * 4, usn);
    // Leaves grown at the number of arrays that were enlarged, so the undo below skips the one
    // that failed.
    if (KOLM_FAILED(usn)) break;
    Offsets(strike)[oldCount] = kNoRecord;
  }
  if (!KOLM_FAILED(usn)) {
    // Raised before the images are copied, because SBITSetBitmap refuses a glyph that is not below
    // the count.
    Edit(editHandle).glyphCount = oldCount + 1;
    for (uint32_t s = 0; s < strikeCount && AppendEmptyGlyph(editHandle, s, usn); ++s) {
    }
  }
  // The only successful way out; everything after it is the undo.
  if (!KOLM_FAILED(usn) && AppendOutline(Edit(editHandle).font, usn)) return;
  // Records already appended for the new glyph stay in the work files, but with the count and the
  // arrays cut back no offset leads to them.
  Edit(editHandle).glyphCount = oldCount;
  ScratchUSN scratch;
  for (uint32_t s = 0; s < grown; ++s)
    KmemSetHandleSize(StrikeAt(editHandle, s).glyphOffsets, std::max<uint32_t>(oldCount, 1) * 4,
                      &scratch);
}

void SBITSetGlyphMetrics(SBITEditHandle editHandle, uint16_t glyph, uint16_t ppem,
                         const uint8_t* metrics, USNBlock* usn) {
  int32_t s = -1;
  // This function takes glyph before ppem, the other way round from the other glyph calls. Both
  // are 16-bit, so swapped arguments compile without complaint.
  if (!FindGlyphStrike(editHandle, ppem, glyph, s, usn)) return;
  const SBITStrikeRecord& strike = StrikeAt(editHandle, uint32_t(s));
  const uint32_t position = Offsets(strike)[glyph];
  // Without a record of its own there is nothing to write into (never another glyph's record).
  if (position == kNoRecord) {
    KOLM_FAIL(usn, kErrStrikeWithoutMissingGlyph);
    return;
  }
  if (!metrics) {
    KOLM_FAIL(usn, kErrBadParameter);
    return;
  }
  // Only the metrics bytes after the two-byte length are overwritten; the length and the image
  // stay as they are.
  AppendBytes(strike.workFileRefNum, position + 2, metrics, kMetricsSize, usn);
}

}  // extern "C"
