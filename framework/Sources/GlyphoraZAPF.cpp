// 'Zapf' glyph-information records: one glyph's record copied out, and a record's padded size.
#include <cstring>

#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmZAPF.h"

// Both entry points measure a variable-length record by walking its fields with one bounds-checked
// helper. The first follows the table's per-glyph offset and returns a new block holding only that
// record; the second measures such a block again and rounds up.
KOLM_SOURCE_FILE("Sources/GlyphoraZAPF");

namespace {
constexpr uint8_t kFirstNumericKind = 64;

// The unpadded size of the record at the start of the view; 0 when it runs past the view.
size_t RecordSize(kolm::ByteView record) {
  // With one unit and a single kind below 64 carrying 3 bytes, the size is 8+2+2+2+(1+1+3) = 19.
  kolm::Cursor c(record);
  c.Skip(8);  // group and feature offsets
  const uint16_t units = c.U16();
  c.Skip(2 * size_t(units));
  const uint16_t kinds = c.U16();
  for (uint16_t k = 0; k < kinds && c.ok(); ++k) {
    const uint8_t kind = c.U8();
    // Low kinds carry a length byte, then that many bytes; the others have a fixed two-byte value.
    if (kind < kFirstNumericKind) c.Skip(c.U8());
    else c.Skip(2);
  }
  return c.ok() ? c.position() : 0;
}

}  // namespace

extern "C" {

KmemPtr KolmGetZAPFGyphInfo(KmemHandle font, uint16_t glyph, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  if (glyph >= glyphCount) {
    KOLM_FAIL(usn, kErrBadGlyphIndex);
    return nullptr;
  }
  uint32_t length = 0;
  KmemPtr table = KolmGetFontTablePtr(font, kolm::tag::Zapf, &length, usn);
  if (KOLM_FAILED(usn) || !table) return nullptr;
  kolm::ByteView view(table, length);
  uint32_t offset = 0;
  kolm::ByteView record;
  size_t size = 0;
  // Offsets start at byte 8 and count from the table's start; glyph 3 reads its own at byte 20.
  if (view.U32(8 + 4 * size_t(glyph), offset)) {
    record = view.From(offset);
    size = RecordSize(record);
  }
  KmemPtr copy = nullptr;
  // Zero is unambiguous, since even an empty record takes 12 bytes.
  if (size == 0) {
    KOLM_FAIL(usn, kErrReadPastEnd);
  } else if ((copy = KmemNewPtr(uint32_t(size), usn)) != nullptr) {
    std::memcpy(copy, record.data(), size);
  }
  // A separate status block keeps disposal from disturbing the result in usn.
  kolm::ScratchUSN scratch;
  KmemDisposePtr(table, &scratch);
  return copy;
}

uint32_t KolmZAPFGlyphInfoSize(const void* glyphInfo, USNBlock* usn) {
  if (!usn) return 0;
  if (KOLM_FAILED(usn)) {
    kolm::Report(usn);
    return 0;
  }
  KOLM_CHECKPOINT(usn);
  if (!glyphInfo) return 0;
  const uint32_t available = KmemGetPtrSize(glyphInfo, usn);
  if (KOLM_FAILED(usn)) return 0;
  const size_t size = RecordSize(kolm::ByteView(glyphInfo, available));
  if (size == 0) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return 0;
  }
  // Rounds up to a multiple of four: 19 gives 20, though the copied block holds 19.
  return uint32_t((size + 3) & ~size_t(3));
}

}  // extern "C"
