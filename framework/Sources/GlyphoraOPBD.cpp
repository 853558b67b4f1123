// 'opbd' routines: a font's optical-bounds format and the bounds of its glyphs.
#include <vector>

#include "GlyphoraAATInternal.h"
#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmOPBD.h"
#include "KolmTags.h"
#include "LookupTables/LookupTables.h"

// Reads a font's 'opbd' table: its format number, and four signed 16-bit bounds for a glyph. The
// one-glyph call and the whole-font call both load the table's bytes and the glyph count, then
// leave the decoding to BoundsFromTable, which finds a glyph's record through an AAT lookup. That
// helper does not check the glyph against the count, so its callers must. Errors travel in the
// USNBlock, and each public call returns at once when it already holds one.
KOLM_SOURCE_FILE("Sources/GlyphoraOPBD");

namespace {

using namespace kolm::aat;
using kolm::ByteView;

constexpr size_t kFormatField = 4;
constexpr size_t kLookupOffset = 6;
constexpr uint32_t kHeaderPartSize = 24;
constexpr uint16_t kControlPointFormat = 1;
constexpr int16_t kNoControlPoint = -1;
constexpr uint16_t kNoRecord = 0;

// The bounds of a glyph below the glyph count, from the 'opbd' bytes (empty: no table).
bool BoundsFromTable(ByteView opbd, uint16_t glyph, KolmOpticalBounds& bounds, USNBlock* usn) {
  bounds = {0, 0, 0, 0};
  if (opbd.empty()) return true;
  uint16_t format = 0;
  if (!opbd.U16(kFormatField, format)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return false;
  }
  ByteView lookup = opbd.From(kLookupOffset);
  uint8_t found = 0;
  const uint16_t record = DoGenericLookup(lookup.data(), uint32_t(lookup.size()), glyph, &found, usn);
  if (KOLM_FAILED(usn)) {
    KolmConvertLKTError(usn);
    return false;
  }
  // A value of 0 points at the header, never at a record: it is the lookup's default, which the
  // glyphs between listed ones carry in format 0 and 8 lookups.
  if (!found || record == kNoRecord) {
    // In format 1 the values are control point numbers and 0 is a real point, so a glyph without a
    // record gets -1. In any other format the zeros set at the top stand.
    if (format == kControlPointFormat) bounds = {kNoControlPoint, kNoControlPoint, kNoControlPoint, kNoControlPoint};
    return true;
  }
  // The record's offset counts from the start of the table, not from the lookup: 40 reads bytes 40
  // to 47. A braced list is evaluated left to right, which keeps the four reads in table order.
  kolm::Cursor values(opbd, record);
  bounds = {values.S16(), values.S16(), values.S16(), values.S16()};
  if (values.ok()) return true;
  KOLM_FAIL(usn, kErrReadPastEnd);
  return false;
}

bool GlyphCount(KmemHandle font, uint32_t& count, USNBlock* usn) {
  count = KolmCountFontGlyphs(font, usn);
  return !KOLM_FAILED(usn);
}

}  // namespace

extern "C" {

uint8_t KolmGetOpticalBoundsFormat(KmemHandle font, uint16_t* format, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  const bool present = KolmFontHasTable(font, kolm::tag::opbd, usn) != 0;
  if (!present || KOLM_FAILED(usn)) return 0;
  uint8_t head[kHeaderPartSize] = {};
  const uint32_t got = KolmFindFontTableParts(font, kolm::tag::opbd, 0, kHeaderPartSize, head, nullptr, usn);
  if (KOLM_FAILED(usn)) return 0;
  uint16_t value = 0;
  // The view covers just the bytes delivered, so a table under 6 bytes fails here instead of
  // yielding a zero from the cleared buffer.
  if (!ByteView(head, got).U16(kFormatField, value)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return 0;
  }
  if (format) *format = value;
  return 1;
}

void KolmGetGlyphOpticalBounds(KmemHandle font, uint16_t glyph, KolmOpticalBounds* bounds, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  uint32_t count = 0;
  if (!GlyphCount(font, count, usn)) return;
  if (glyph >= count) {
    KOLM_FAIL(usn, kErrBadGlyphIndex);
    return;
  }
  std::vector<uint8_t> bytes;
  kolm::font::ReadTableByTag(font, kolm::tag::opbd, bytes, usn);
  // Decoding into a local leaves the caller's bounds untouched on failure.
  KolmOpticalBounds found;
  if (KOLM_FAILED(usn) || !BoundsFromTable(ByteView(bytes.data(), bytes.size()), glyph, found, usn)) return;
  if (bounds) *bounds = found;
}

KolmOpticalBounds* KolmCreateOpticalBoundsArray(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  if (!kolm::font::ReadTableByTag(font, kolm::tag::opbd, bytes, usn) || !GlyphCount(font, count, usn))
    return nullptr;
  ByteView opbd(bytes.data(), bytes.size());
  auto* array = reinterpret_cast<KolmOpticalBounds*>(KmemNewPtr(count * uint32_t(sizeof(KolmOpticalBounds)), usn));
  if (!array) return nullptr;
  for (uint32_t g = 0; g < count; ++g) {
    if (!BoundsFromTable(opbd, uint16_t(g), array[g], usn)) {
      // Freeing with a scratch block keeps the decoding error in usn. On success the array passes
      // to the caller, indexed by glyph.
      kolm::ScratchUSN scratch;
      KmemDisposePtr(array, &scratch);
      return nullptr;
    }
  }
  return array;
}

}  // extern "C"
