// Questions about a font's 'bloc'/'bdat' bitmaps that need no edit handle: the strikes' ppems and
// one glyph's advance in one strike.
#include <cstring>
#include <vector>

#include "GlyphoraAccessInternal.h"
#include "GlyphoraSbitInternal.h"
#include "KolmCheckpoint.h"
#include "KolmTags.h"

// Both entry points load the whole 'bloc' table through ReadSizes and work on its 48-byte size
// records. The list call copies one ppem byte out of each record. The advance call picks a record
// by ppem, walks that strike's index subtable array to the first range holding the glyph, and
// takes the advance either from the index subtable itself or, through DataByte, from the glyph's
// metrics in 'bdat'. 'bdat' is never loaded whole: one byte is fetched at the computed offset.
KOLM_SOURCE_FILE("Sources/GlyphoraBDAT");

namespace kolm::sbit {
namespace {

constexpr uint32_t kSizeRecordSize = 48;
constexpr uint32_t kSizesStart = 8;
constexpr size_t kPpemXField = 44;

// The 'bloc' table and its size records; false (and no error) when the font has no 'bloc'.
bool ReadSizes(KmemHandle font, std::vector<uint8_t>& bloc, uint32_t& count, USNBlock* usn) {
  if (!KolmFontHasTable(font, tag::bloc, usn)) return false;
  if (!font::ReadTableByTag(font, tag::bloc, bloc, usn)) return false;
  ByteView view(bloc.data(), bloc.size());
  if (!view.U32(4, count)) {
    KOLM_FAIL(usn, kErrNoBloc);
    return false;
  }
  // The product is taken in 64 bits because a count of 0x05555556 times 48 would wrap to 32 and
  // pass. Both callers index bloc by record without further checks, relying on this one.
  if (!view.Has(kSizesStart, uint64_t(count) * kSizeRecordSize)) {
    KOLM_FAIL(usn, kErrBadBloc);
    return false;
  }
  return true;
}

// The byte of 'bdat' at offset; -35 when the table does not reach it.
bool DataByte(KmemHandle font, uint64_t offset, uint8_t& byte, USNBlock* usn) {
  uint32_t length = KolmFindFontTable(font, tag::bdat, nullptr, nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  // The offset is compared while still 64 bits wide, so the narrowing to uint32_t cannot wrap a
  // large sum back into the table.
  if (offset >= length ||
      KolmFindFontTableParts(font, tag::bdat, uint32_t(offset), 1, &byte, nullptr, usn) != 1) {
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrBadBloc);
    return false;
  }
  return true;
}

uint32_t Malformed(USNBlock* usn) {
  KOLM_FAIL(usn, kErrBadBloc);
  return 0;
}

}  // namespace
}  // namespace kolm::sbit

using namespace kolm;
using namespace kolm::sbit;

extern "C" {

KmemPtr KolmGetBDATPointSizes(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bloc;
  uint32_t count = 0;
  if (!ReadSizes(font, bloc, count, usn)) return nullptr;
  // The block is a 4-byte count in native byte order, then one byte per strike: three strikes take
  // 7 bytes.
  KmemPtr list = KmemNewPtr(4 + count, usn);
  if (!list) return nullptr;
  std::memcpy(list, &count, 4);
  for (uint32_t i = 0; i < count; ++i) list[4 + i] = bloc[kSizesStart + kSizeRecordSize * i + kPpemXField];
  return list;
}

// A result of 0 may be a real advance or a failure, so callers must look at usn. kSBITNoAdvance
// means the strike exists but no index subtable covers the glyph.
uint32_t KolmGetBDATAdvance(KmemHandle font, uint16_t ppem, uint16_t glyph, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bloc;
  uint32_t count = 0;
  if (!ReadSizes(font, bloc, count, usn)) {
    // ReadSizes reports a missing 'bloc' without an error, but here it must become one.
    if (!KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrNoBloc);
    return 0;
  }
  ByteView view(bloc.data(), bloc.size());
  ByteView size;
  uint32_t i = 0;
  while (i < count && bloc[kSizesStart + kSizeRecordSize * i + kPpemXField] != ppem) ++i;
  if (i == count) {
    KOLM_FAIL(usn, kErrNoSuchBlocSize);
    return 0;
  }
  uint32_t arrayOffset = 0, subtableCount = 0;
  if (!view.Sub(kSizesStart + kSizeRecordSize * i, kSizeRecordSize, size) || !size.U32(0, arrayOffset) ||
      !size.U32(8, subtableCount))
    return Malformed(usn);
  // arrayOffset counts from the start of 'bloc', while the subtable offsets below count from the
  // start of this array.
  ByteView array = view.From(arrayOffset);
  if (arrayOffset > view.size() || !array.Has(0, uint64_t(subtableCount) * 8)) return Malformed(usn);

  for (uint32_t s = 0; s < subtableCount; ++s) {
    Cursor element(array, size_t(s) * 8);
    const uint16_t first = element.U16(), last = element.U16();
    const uint32_t subtableOffset = element.U32();
    if (glyph < first || glyph > last) continue;
    Cursor header(array, 0);
    header.Seek(subtableOffset);
    const uint16_t indexFormat = header.U16(), imageFormat = header.U16();
    const uint32_t imageDataOffset = header.U32();
    if (!header.ok()) return Malformed(usn);
    const ByteView subtable = array.From(subtableOffset);
    // Format 2 shares one set of metrics among its glyphs: they start at byte 12, and the advance
    // is their fifth byte, hence 16.
    if (indexFormat == 2) {
      uint8_t advance = 0;
      if (!subtable.Has(0, 20) || !subtable.U8(16, advance)) return Malformed(usn);
      return advance;
    }
    uint32_t offset = 0;
    bool ok = false;
    // Offsets follow the 8-byte header. For glyph 12 in a range starting at 10, format 1 reads at
    // 16 and format 3 at 12.
    if (indexFormat == 1) {
      ok = subtable.U32(8 + 4 * size_t(glyph - first), offset);
    } else if (indexFormat == 3) {
      uint16_t offset16 = 0;
      ok = subtable.U16(8 + 2 * size_t(glyph - first), offset16);
      offset = offset16;
    }
    // These image formats open with metrics whose fifth byte is the advance, hence the 4 added
    // below.
    if (!ok || (imageFormat != 1 && imageFormat != 2 && imageFormat != 6 && imageFormat != 7))
      return Malformed(usn);
    uint8_t advance = 0;
    if (!DataByte(font, uint64_t(imageDataOffset) + offset + 4, advance, usn)) return 0;
    return advance;
  }
  return kSBITNoAdvance;
}

}  // extern "C"
