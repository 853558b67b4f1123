// 'loca': where each glyph lies in 'glyf', the long form of the table, and resizing one glyph's
// slot. Every entry is checked against 'glyf' before a glyph's bytes are read through it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "GlyphoraOutlines.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmGLYF.h"
#include "KolmTags.h"

// Turns a glyph index into a byte range of 'glyf' and rewrites the tables when one glyph changes
// size. A lookup takes the entry size from 'head', reads two neighbouring 'loca' entries as start
// and end, and checks them against the length of 'glyf'. Resizing works on whole decoded copies:
// it splices the glyph data, shifts the later offsets, encodes them again and stores the tables.
// Helpers report through the status block and a false result, and the Kolm functions do nothing
// when that block already holds an error.
KOLM_SOURCE_FILE("Sources/GlyphoraLOCA");

namespace kolm::outline {

// Asks for the length with a null buffer first, then fills a buffer of that size. An absent or
// empty result needs no second call: a table of length 0 gives true with empty bytes.
bool ReadWholeTable(KmemHandle font, KolmFourCharCode tag, std::vector<uint8_t>& bytes,
                    USNBlock* usn) {
  uint32_t length = KolmFindFontTable(font, tag, nullptr, nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  bytes.assign(length, 0);
  if (length) KolmFindFontTable(font, tag, bytes.data(), nullptr, usn);
  return !KOLM_FAILED(usn);
}

// The format decides how wide every 'loca' entry is read, so a value other than 0 (short) or 1
// (long) is refused here, before it can select an entry size.
bool ReadLocaFormat(KmemHandle font, int16_t& format, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  uint8_t field[2];
  uint32_t got = KolmFindFontTableParts(font, kolm::tag::head, kIndexToLocFormatOffset, 2, field,
                                        nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  format = static_cast<int16_t>(LoadU16(field));
  if (got != 2 || (format != 0 && format != 1)) {
    KOLM_FAIL(usn, kErrBadHead);
    return false;
  }
  return true;
}

// A glyph's end is the next glyph's start, so two entries are read at once. In the short form,
// entries 0x0010 and 0x0018 are doubled to 32 and 48, giving offset 32 and length 16. The span is
// written only on success.
bool LocateGlyph(KmemHandle font, uint32_t glyph, GlyphSpan& span, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return false;
  if (glyph >= glyphCount) {
    KOLM_FAIL(usn, kErrBadGlyphIndex);
    return false;
  }
  int16_t format = 0;
  if (!ReadLocaFormat(font, format, usn)) return false;

  const uint32_t entrySize = format ? 4 : 2;
  uint8_t entries[8];
  uint32_t got = KolmFindFontTableParts(font, kolm::tag::loca, glyph * entrySize, 2 * entrySize,
                                        entries, nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  if (got != 2 * entrySize) {
    KOLM_FAIL(usn, kErrBadLoca);
    return false;
  }
  uint64_t start = format ? LoadU32(entries) : uint64_t(LoadU16(entries)) * 2;
  uint64_t end = format ? LoadU32(entries + 4) : uint64_t(LoadU16(entries + 2)) * 2;
  uint32_t glyfLength = KolmFindFontTable(font, kolm::tag::glyf, nullptr, nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  // Equal offsets pass and mean a glyph without data. Once this holds, the subtraction below
  // cannot wrap and both values fit 32 bits, being no larger than the table's length.
  if (end < start || end > glyfLength) {
    KOLM_FAIL(usn, kErrBadLoca);
    return false;
  }
  span.offset = static_cast<uint32_t>(start);
  span.length = static_cast<uint32_t>(end - start);
  return true;
}

// An empty glyph is a success with empty bytes, so callers must tell it from failure by the
// result, not by the size.
bool ReadGlyph(KmemHandle font, uint32_t glyph, std::vector<uint8_t>& bytes, USNBlock* usn) {
  GlyphSpan span;
  bytes.clear();
  if (!LocateGlyph(font, glyph, span, usn)) return false;
  if (span.length == 0) return true;
  bytes.resize(span.length);
  uint32_t got = KolmFindFontTableParts(font, kolm::tag::glyf, span.offset, span.length,
                                        bytes.data(), nullptr, usn);
  if (KOLM_FAILED(usn)) return false;
  if (got != span.length) {
    KOLM_FAIL(usn, kErrBadGlyf);
    return false;
  }
  return true;
}

}  // namespace kolm::outline

namespace {

using namespace kolm::outline;

// Gives byte offsets whatever the format. Bytes too few for a last entry are dropped: 7 bytes of
// the short form give 3 offsets.
std::vector<uint32_t> DecodeLoca(const std::vector<uint8_t>& loca, int16_t format) {
  const size_t entrySize = format ? 4 : 2;
  std::vector<uint32_t> offsets(loca.size() / entrySize);
  for (size_t i = 0; i < offsets.size(); ++i) {
    const uint8_t* p = loca.data() + i * entrySize;
    offsets[i] = format ? kolm::LoadU32(p) : uint32_t(kolm::LoadU16(p)) * 2;
  }
  return offsets;
}

// The short form stores half of each offset, so offsets must be even and at most kShortLocaLimit,
// or bits are lost.
std::vector<uint8_t> EncodeLoca(const std::vector<uint32_t>& offsets, int16_t format) {
  const size_t entrySize = format ? 4 : 2;
  std::vector<uint8_t> loca(offsets.size() * entrySize);
  for (size_t i = 0; i < offsets.size(); ++i) {
    uint8_t* p = loca.data() + i * entrySize;
    if (format)
      kolm::StoreU32(p, offsets[i]);
    else
      kolm::StoreU16(p, static_cast<uint16_t>(offsets[i] / 2));
  }
  return loca;
}

// The largest offset the short form can hold.
constexpr uint32_t kShortLocaLimit = 0xFFFF * 2;

}  // namespace

// A result of 0 can be a real offset as well as a failure; only the status tells them apart. On
// failure length is left as it was.
uint32_t KolmGetGlyphLocation(KmemHandle font, uint32_t glyph, uint32_t* length, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  GlyphSpan span;
  if (!LocateGlyph(font, glyph, span, usn)) return 0;
  if (length) *length = span.length;
  return span.offset;
}

// The font is not changed. The block returned belongs to the caller, who frees it with
// KmemDisposePtr.
KmemPtr KolmMakeLongLOCA(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  int16_t format = 0;
  if (!ReadLocaFormat(font, format, usn)) return nullptr;
  std::vector<uint8_t> loca;
  if (!ReadWholeTable(font, kolm::tag::loca, loca, usn)) return nullptr;
  std::vector<uint32_t> offsets = DecodeLoca(loca, format);
  if (offsets.empty()) {
    KOLM_FAIL(usn, kErrBadLoca);
    return nullptr;
  }
  KmemPtr result = KmemNewPtr(static_cast<uint32_t>(offsets.size() * 4), usn);
  if (!result) return nullptr;
  for (size_t i = 0; i < offsets.size(); ++i) kolm::StoreU32(result + i * 4, offsets[i]);
  return result;
}

// Sets the slot's size, keeping as many of the old bytes as fit. All checks on the old tables come
// before the first store, so a refused request leaves the font as it was.
void KolmResetGlyphSize(KmemHandle font, uint16_t glyph, uint32_t newSize, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return;
  if (glyph >= glyphCount) {
    KOLM_FAIL(usn, kErrBadGlyphIndex);
    return;
  }
  int16_t format = 0;
  GlyphSpan span;
  if (!ReadLocaFormat(font, format, usn) || !LocateGlyph(font, glyph, span, usn)) return;

  // Slots keep an even size because the short form cannot express an odd offset: 7 becomes 8. The
  // sum is 64 bits wide, so the largest newSize does not wrap to 0.
  const uint64_t size = uint64_t(newSize) + (newSize & 1);
  if (size == span.length) return;

  std::vector<uint8_t> loca, glyf;
  if (!ReadWholeTable(font, kolm::tag::loca, loca, usn) ||
      !ReadWholeTable(font, kolm::tag::glyf, glyf, usn))
    return;
  std::vector<uint32_t> offsets = DecodeLoca(loca, format);
  // One entry more than there are glyphs is needed for the last glyph's end; the loops below index
  // up to glyphCount.
  if (offsets.size() < size_t(glyphCount) + 1) {
    KOLM_FAIL(usn, kErrBadLoca);
    return;
  }
  // Every later glyph must lie behind this one and inside 'glyf', or moving it is meaningless.
  const uint32_t end = span.offset + span.length;
  for (uint32_t k = glyph + 1u; k <= glyphCount; ++k) {
    if (offsets[k] < end || offsets[k] > glyf.size()) {
      KOLM_FAIL(usn, kErrBadLoca);
      return;
    }
  }
  const uint64_t newGlyfSize = glyf.size() - span.length + size;
  if (newGlyfSize > UINT32_MAX) {
    KOLM_FAIL(usn, kErrBadGlyf);
    return;
  }

  std::vector<uint8_t> newGlyf(glyf.begin(), glyf.begin() + span.offset);
  // With offset 100 and length 20, a size of 12 keeps bytes 100 to 111 and goes on from old byte
  // 120; a size of 28 keeps all 20 and adds 8 zeros.
  newGlyf.insert(newGlyf.end(), glyf.begin() + span.offset,
                 glyf.begin() + span.offset + std::min<uint64_t>(size, span.length));
  newGlyf.resize(span.offset + size, 0);  // a widened slot is the caller's to fill
  newGlyf.insert(newGlyf.end(), glyf.begin() + end, glyf.end());

  // Starts at the next entry, which is this glyph's end; its own start stays put. Each offset is
  // at least span.length by the check above, so the subtraction cannot wrap.
  for (uint32_t k = glyph + 1u; k <= glyphCount; ++k)
    offsets[k] = static_cast<uint32_t>(uint64_t(offsets[k]) - span.length + size);
  // An end offset of 131072 would be halved to 65536, which 16 bits cannot hold, so the whole
  // table changes to the long form.
  const bool widen = format == 0 && offsets[glyphCount] > kShortLocaLimit;
  if (widen) format = 1;
  std::vector<uint8_t> newLoca = EncodeLoca(offsets, format);

  KolmSetFontTable(font, 0, kolm::tag::glyf, static_cast<uint32_t>(newGlyf.size()), newGlyf.data(),
                   nullptr, usn);
  if (KOLM_FAILED(usn)) return;
  KolmSetFontTable(font, 0, kolm::tag::loca, static_cast<uint32_t>(newLoca.size()), newLoca.data(),
                   nullptr, usn);
  if (KOLM_FAILED(usn) || !widen) return;
  // The 'head' field must follow the new entry width, or the next lookup would read long entries
  // as short ones.
  const uint8_t longFormat[2] = {0, 1};
  KolmSetFontTableParts(font, 0, kolm::tag::head, kIndexToLocFormatOffset, 2, 2, longFormat,
                        nullptr, usn);
}
