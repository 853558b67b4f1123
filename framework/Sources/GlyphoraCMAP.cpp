// Char-glyph arrays: reading 'cmap' subtables of formats 0, 2, 4, 6, 8, 10, 12 and 13 into them,
// completing them with unreached glyphs, and the checks and conversions of their codes.
#include <algorithm>
#include <cstring>

#include "GlyphoraCMAPInternal.h"
#include "KolmCheckpoint.h"
#include "KolmCodes.h"
#include "KolmFont.h"
#include "KolmTags.h"

// Subtables become arrays of code and glyph entries, which the remaining routines complete, check
// or convert. ReadSubtable finds an encoding record, passes its subtable to the filler for that
// format, and then puts the collected entries in code order with one entry per code. The fillers
// only append to a vector; NewCGArray copies the result into a Kmem block that is handed to the
// caller. The font entry point fetches 'cmap', goes through the table entry point and frees its
// copy. KolmHasRealMap builds no array and reads the encoding records directly.
KOLM_SOURCE_FILE("Sources/GlyphoraCMAP");

namespace kolm::cmap {
namespace {
// No sound subtable maps more codes than the 16-bit codes plus every Unicode scalar (or packed
// pair); a larger count comes from overlapping or wrapped groups and would exhaust memory.
constexpr size_t kMaxEntries = 0x10000 + 0x110000;
constexpr uint32_t kMaxScalar = 0x10FFFF;

bool Malformed(USNBlock* usn) {
  KOLM_FAIL(usn, kErrBadCmap);
  return false;
}

void Emit(CGVector& out, uint32_t code, uint16_t glyph) { out.push_back(KolmCGEntry{code, glyph}); }

// The order of a char-glyph array: by code.
bool CodeBelow(const KolmCGEntry& a, const KolmCGEntry& b) {
  return uint32_t(a.charCode) < uint32_t(b.charCode);
}

// Appends the codes of 32-bit groups (formats 8, 12 and 13) after checking each group's range. A
// group gives its codes consecutive glyphs, or (format 13) all one glyph.
bool FillGroups(ByteView subtable, size_t countOffset, uint32_t maxCode, CGVector& out,
                USNBlock* usn, bool oneGlyph = false) {
  uint32_t groups = 0;
  // Each group is three 32-bit values, 12 bytes, so this check covers the reads in the loop.
  if (!subtable.U32(countOffset, groups) || !subtable.Has(countOffset + 4, size_t(groups) * 12))
    return Malformed(usn);
  Cursor c(subtable, countOffset + 4);
  size_t total = 0;
  for (uint32_t i = 0; i < groups; ++i) {
    uint32_t start = c.U32(), end = c.U32(), glyph = c.U32();
    if (start > end || end > maxCode) return Malformed(usn);
    // The total is raised and tested before the group's codes are appended, so an oversized group
    // is refused before it takes memory.
    total += size_t(end - start) + 1;
    if (total > kMaxEntries) return Malformed(usn);
    // The counter is 64 bits wide because end may be 0xFFFFFFFF in format 8; a 32-bit counter
    // would wrap to 0 and the loop would not end. Codes 0x41 to 0x43 with glyph 10 give 10, 11,
    // 12, or 10 three times when oneGlyph is set.
    for (uint64_t code = start; code <= end; ++code)
      Emit(out, uint32_t(code), uint16_t(oneGlyph ? glyph : glyph + uint32_t(code - start)));
  }
  return true;
}

}  // namespace

// The 256 glyph bytes follow a 6-byte header. Codes mapped to glyph 0 are kept, so success gives
// exactly 256 entries.
bool FillCGFormat0(ByteView subtable, CGVector& out, USNBlock* usn) {
  ByteView glyphs;
  if (!subtable.Sub(6, 256, glyphs)) return Malformed(usn);
  for (uint32_t code = 0; code < 256; ++code) Emit(out, code, glyphs.data()[code]);
  return true;
}

// 256 two-byte keys at offset 6, one for each first byte, select 8-byte subheaders starting at
// 518. Key 0 makes the first byte a complete one-byte code; another key makes it the lead of
// two-byte codes.
bool FillCGFormat2(ByteView subtable, CGVector& out, USNBlock* usn) {
  constexpr size_t kKeys = 6, kSubHeaders = 518;
  if (!subtable.Has(kKeys, 512)) return Malformed(usn);
  for (uint32_t first = 0; first < 256; ++first) {
    uint16_t key = 0;
    if (!subtable.U16(kKeys + 2 * first, key)) return Malformed(usn);
    // A key is already a byte offset, eight times the subheader's index: key 16 leads to 534. The
    // mask drops stray low bits.
    size_t header = kSubHeaders + (key & ~7u);
    Cursor c(subtable, header);
    uint16_t firstCode = c.U16(), entryCount = c.U16();
    int16_t delta = c.S16();
    uint16_t rangeOffset = c.U16();
    if (!c.ok()) return Malformed(usn);
    size_t glyphs = header + 6 + rangeOffset;  // counted from the idRangeOffset field itself
    auto glyphAt = [&](uint32_t second, uint16_t& v) {
      return subtable.U16(glyphs + 2 * size_t(second - firstCode), v);
    };
    if (key == 0) {
      // The entryCount test is needed although it comes last: with firstCode and entryCount both 0
      // the upper bound wraps to 0xFFFFFFFF, and the range tests alone would let the byte through.
      if (first < firstCode || first > uint32_t(firstCode) + entryCount - 1 || entryCount == 0)
        continue;
      uint16_t v = 0;
      if (!glyphAt(first, v)) return Malformed(usn);
      // The delta applies only to a nonzero value, because zero means unmapped. The sum is modulo
      // 65536, so 5 with delta -2 gives 3.
      if (v) Emit(out, first, uint16_t(v + delta));
      continue;
    }
    // The second byte runs over the subheader's own range: lead 0x81 with second 0x40 gives code
    // 0x8140.
    for (uint32_t second = firstCode; second < uint32_t(firstCode) + entryCount; ++second) {
      uint16_t v = 0;
      if (!glyphAt(second, v)) return Malformed(usn);
      if (v) Emit(out, first * 256 + second, uint16_t(v + delta));
    }
  }
  return true;
}

// Segments are described by four parallel arrays of 16-bit values, with a 2-byte pad after the
// first. With two segments the ends lie at 14, the starts at 20, the deltas at 24 and the range
// offsets at 28.
bool FillCGFormat4(ByteView subtable, CGVector& out, USNBlock* usn) {
  uint16_t segCountX2 = 0;
  if (!subtable.U16(6, segCountX2)) return Malformed(usn);
  size_t segCount = segCountX2 / 2;
  size_t ends = 14, starts = ends + 2 * segCount + 2, deltas = starts + 2 * segCount,
         ranges = deltas + 2 * segCount;
  if (segCount == 0 || !subtable.Has(ranges, 2 * segCount)) return Malformed(usn);
  uint16_t lastEnd = 0;
  // The last segment must end at 0xFFFF, or the whole subtable is refused.
  if (!subtable.U16(ends + 2 * (segCount - 1), lastEnd) || lastEnd != 0xFFFF) return Malformed(usn);
  for (size_t i = 0; i < segCount; ++i) {
    uint16_t start = 0, end = 0, delta = 0, rangeOffset = 0;
    if (!subtable.U16(starts + 2 * i, start) || !subtable.U16(ends + 2 * i, end) ||
        !subtable.U16(deltas + 2 * i, delta) || !subtable.U16(ranges + 2 * i, rangeOffset))
      return Malformed(usn);
    // An inverted segment is skipped rather than refused. Code 0xFFFF is never emitted, here or in
    // the loop below.
    if (start == 0xFFFF || start > end) continue;
    for (uint32_t code = start; code <= end && code < 0xFFFF; ++code) {
      uint16_t glyph = 0;
      if (rangeOffset == 0) {
        // The sum wraps at 16 bits by design: code 0x41 with delta 0xFFC2 gives glyph 3.
        glyph = uint16_t(code + delta);
      } else {
        uint16_t v = 0;
        // A range offset counts from its own place in the array. With ranges at 28, segment 0,
        // offset 4 and the fourth code of the segment, the glyph is read at 28 + 0 + 4 + 6 = 38.
        size_t at = ranges + 2 * i + rangeOffset + 2 * size_t(code - start);
        if (!subtable.U16(at, v)) return Malformed(usn);
        glyph = v ? uint16_t(v + delta) : 0;
      }
      if (glyph) Emit(out, code, glyph);
    }
  }
  return true;
}

bool FillCGFormat6(ByteView subtable, CGVector& out, USNBlock* usn) {
  uint16_t firstCode = 0, entryCount = 0;
  if (!subtable.U16(6, firstCode) || !subtable.U16(8, entryCount) ||
      !subtable.Has(10, 2 * size_t(entryCount)))
    return Malformed(usn);
  for (uint32_t i = 0; i < entryCount; ++i) {
    uint16_t glyph = 0;
    if (!subtable.U16(10 + 2 * i, glyph)) return Malformed(usn);
    // Entries for glyph 0 are kept here, whereas formats 2, 4 and 10 drop values that are zero in
    // the table.
    Emit(out, uint16_t(firstCode + i), glyph);
  }
  return true;
}

// The group count is at 8204, past a 12-byte header and the 8192-byte bitmap, which is not
// consulted.
bool FillCGFormat8(ByteView subtable, CGVector& out, USNBlock* usn) {
  // Codes of format 8 are 16-bit units or packed surrogate pairs, so any 32-bit value may occur.
  return FillGroups(subtable, 8204, 0xFFFFFFFF, out, usn);
}

bool FillCGFormat10(ByteView subtable, CGVector& out, USNBlock* usn) {
  uint32_t start = 0, numChars = 0;
  if (!subtable.U32(12, start) || !subtable.U32(16, numChars) ||
      !subtable.Has(20, 2 * size_t(numChars)))
    return Malformed(usn);
  // Written as a subtraction because start + numChars could wrap. A start of 0x10FFFF allows
  // exactly one code. numChars is tested first, since 0 - 1 would wrap too.
  if (numChars && (start > kMaxScalar || numChars - 1 > kMaxScalar - start)) return Malformed(usn);
  for (uint32_t i = 0; i < numChars; ++i) {
    uint16_t glyph = 0;
    if (!subtable.U16(20 + 2 * size_t(i), glyph)) return Malformed(usn);
    if (glyph) Emit(out, start + i, glyph);
  }
  return true;
}

bool FillCGFormat12(ByteView subtable, CGVector& out, USNBlock* usn) {
  return FillGroups(subtable, 12, kMaxScalar, out, usn);
}

bool FillCGFormat13(ByteView subtable, CGVector& out, USNBlock* usn) {
  return FillGroups(subtable, 12, kMaxScalar, out, usn, true);
}

// The sort must be stable: ReadSubtable keeps the first entry of each code, which is the first in
// the table only if equal codes stay in their order. If 0x41 maps to 5 and later to 9, glyph 5
// remains.
void SortCG(KolmCGEntry* array, uint32_t count) {
  std::stable_sort(array, array + count, CodeBelow);
}

// encodingIndex counts from 1. The format is stored before the subtable is read, so it may be set
// even when the call fails. A subtable that yields no entries is an error.
bool ReadSubtable(ByteView cmap, uint32_t encodingIndex, CGVector& out, uint16_t* format,
                  USNBlock* usn) {
  uint16_t numTables = 0;
  if (!cmap.U16(2, numTables) || encodingIndex == 0 || encodingIndex > numTables)
    return Malformed(usn);
  uint32_t offset = 0;
  uint16_t fmt = 0;
  // Encoding records are 8 bytes after a 4-byte header, with the offset in their second half:
  // index 2 reads it at 4 + 8 + 4 = 16.
  if (!cmap.U32(4 + 8 * size_t(encodingIndex - 1) + 4, offset) || !cmap.U16(offset, fmt))
    return Malformed(usn);
  if (format) *format = fmt;
  ByteView subtable = cmap.From(offset);
  bool filled = false;
  // The vector may throw as it grows. Catching that here turns it into a usn error and keeps the
  // exception out of the extern "C" callers.
  try {
    switch (fmt) {
      case 0: filled = FillCGFormat0(subtable, out, usn); break;
      case 2: filled = FillCGFormat2(subtable, out, usn); break;
      case 4: filled = FillCGFormat4(subtable, out, usn); break;
      case 6: filled = FillCGFormat6(subtable, out, usn); break;
      case 8: filled = FillCGFormat8(subtable, out, usn); break;
      case 10: filled = FillCGFormat10(subtable, out, usn); break;
      case 12: filled = FillCGFormat12(subtable, out, usn); break;
      case 13: filled = FillCGFormat13(subtable, out, usn); break;
      default: return Malformed(usn);
    }
  } catch (const std::bad_alloc&) {
    KOLM_FAIL(usn, kErrNoMemory);
    return false;
  }
  if (!filled || KOLM_FAILED(usn)) return false;
  if (out.empty()) return Malformed(usn);
  // Segments and groups may come in any order and overlap, whatever the format says: the array
  // is put in code order whenever it is not, and a code mapped twice keeps the glyph of its first
  // segment or group in the table, as the text mapper finds it. The searches of the array's
  // readers then hold for any font.
  if (!std::is_sorted(out.begin(), out.end(), CodeBelow)) SortCG(out.data(), uint32_t(out.size()));
  out.erase(std::unique(out.begin(), out.end(),
                        [](const KolmCGEntry& a, const KolmCGEntry& b) { return a.charCode == b.charCode; }),
            out.end());
  return true;
}

KolmCGEntry* NewCGArray(const CGVector& entries, USNBlock* usn) {
  auto* array = reinterpret_cast<KolmCGEntry*>(
      KmemNewPtr(uint32_t(entries.size() * sizeof(KolmCGEntry)), usn));
  if (!array) return nullptr;
  if (!entries.empty()) std::memcpy(array, entries.data(), entries.size() * sizeof(KolmCGEntry));
  return array;
}

uint8_t HasTwoByteCharCodes(uint32_t count, const KolmCGEntry* array, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  for (uint32_t i = 0; i < count; ++i)
    if (array[i].charCode > 0xFF) return 1;
  return 0;
}

// A 16-bit value cannot be both a code of its own and the upper half of a 32-bit code. The first
// pass marks the upper halves and the second refuses a 16-bit code that is marked: 0xD800DC00
// together with 0xD800 returns 0. bitmap must have room for 8192 bytes; it is cleared first and
// left filled with the marks.
uint8_t IsValidFormat8Data(uint32_t count, const KolmCGEntry* array, uint8_t* bitmap,
                           USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  std::memset(bitmap, 0, 8192);
  // Bit v is bit (v mod 32) of big-endian word v / 32, which is byte v / 8, bit v mod 8.
  auto bit = [&](uint32_t v) -> uint8_t& { return bitmap[v >> 3]; };
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t upper = array[i].charCode >> 16;
    if (upper) bit(upper) |= uint8_t(1u << (upper & 7));
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode;
    if (code >= 1 && code <= 0xFFFF && (bit(code) & (1u << (code & 7)))) return 0;
  }
  return 1;
}

}  // namespace kolm::cmap

using namespace kolm::cmap;

extern "C" {

// Codes are compared rather than subtracted, since a 32-bit difference does not fit the int
// result. The copies spare the arguments any alignment requirement.
int CharGlyphCompareFunction(const void* a, const void* b) {
  KolmCGEntry x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  uint32_t cx = x.charCode, cy = y.charCode;
  return cx < cy ? -1 : cx > cy ? 1 : 0;
}

// The table stays the caller's, and the array returned is a new block. count is written only on
// success.
KolmCGEntry* KolmMakeCGArrayFromCMAPTable(KmemPtr cmapTable, uint32_t encodingIndex,
                                          uint32_t* count, uint16_t* format, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t length = cmapTable ? KmemGetPtrSize(cmapTable, usn) : 0;
  if (KOLM_FAILED(usn)) return nullptr;
  CGVector entries;
  if (!ReadSubtable(kolm::ByteView(cmapTable, length), encodingIndex, entries, format, usn))
    return nullptr;
  KolmCGEntry* array = NewCGArray(entries, usn);
  if (array && count) *count = uint32_t(entries.size());
  return array;
}

KolmCGEntry* KolmMakeCGArrayFromFont(KmemHandle font, uint32_t encodingIndex, uint32_t* count,
                                     uint16_t* format, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t length = 0;
  KmemPtr cmap = KolmGetFontTablePtr(font, kolm::tag::cmap, &length, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  if (!cmap) {
    KOLM_FAIL(usn, kErrBadCmap);
    return nullptr;
  }
  KolmCGEntry* array = KolmMakeCGArrayFromCMAPTable(cmap, encodingIndex, count, format, usn);
  // The table copy is freed whether or not the array was made. The scratch USN keeps the disposal
  // from touching the result in usn.
  kolm::ScratchUSN scratch;
  KmemDisposePtr(cmap, &scratch);
  return array;
}

// Adds an entry under fillCode for each glyph that no code reaches: with three glyphs, of which 0
// and 2 are mapped, glyph 1 is added. If nothing is missing the same array comes back. Otherwise a
// new one replaces it and the old one is disposed of, so the caller must go on with the returned
// pointer. On failure the result is null, and the old array and count are unchanged.
KolmCGEntry* KolmFleshOutCGArray(KmemHandle font, uint32_t* count, KolmCGEntry* array,
                                 uint32_t fillCode, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t glyphs = KolmCountFontGlyphs(font, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  std::vector<bool> reached(glyphs, false);
  // Glyph numbers beyond the font's count are ignored here, as they would index past the end of
  // reached; their entries still stay in the array.
  for (uint32_t i = 0; i < *count; ++i)
    if (array[i].glyph < glyphs) reached[array[i].glyph] = true;
  CGVector entries(array, array + *count);
  for (uint32_t g = 0; g < glyphs; ++g)
    if (!reached[g]) entries.push_back(KolmCGEntry{fillCode, uint16_t(g)});
  if (entries.size() == *count) return array;
  // As the sort is stable, added entries come after existing ones with the same code, in glyph
  // order.
  SortCG(entries.data(), uint32_t(entries.size()));
  KolmCGEntry* result = NewCGArray(entries, usn);
  if (!result) return nullptr;
  *count = uint32_t(entries.size());
  kolm::ScratchUSN scratch;
  KmemDisposePtr(array, &scratch);
  return result;
}

// The answer is 1, 2 or 4, never 3: the first code above 0xFFFF settles it at 4. An empty array
// gives 1.
uint8_t KolmGetMaximumCharByteCount(uint32_t count, const KolmCGEntry* array, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t width = 1;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode;
    if (code > 0xFFFF) return 4;
    if (code > 0xFF) width = 2;
  }
  return width;
}

// A code above 0xFFFF must be a packed surrogate pair: 0xD83DDE00 passes, the scalar 0x1F600 does
// not. Codes up to 0xFFFF are accepted unchecked, surrogate values included.
uint8_t KolmIsValidUTF16Data(uint32_t count, const KolmCGEntry* array, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode, high = code >> 16, low = code & 0xFFFF;
    if (code > 0xFFFF && !(high >= 0xD800 && high <= 0xDBFF && low >= 0xDC00 && low <= 0xDFFF))
      return 0;
  }
  return 1;
}

// Only the upper limit is tested, so surrogate values pass.
uint8_t KolmIsValidUTF32Data(uint32_t count, const KolmCGEntry* array, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  for (uint32_t i = 0; i < count; ++i)
    if (array[i].charCode > 0x10FFFF) return 0;
  return 1;
}

// Rewrites packed pairs in place and returns 1 if there were any. 0xD83DDE00 becomes 0x3D * 0x400
// + 0x200 + 0x10000 = 0x1F600. A failure part way leaves the earlier entries converted, and its 0
// differs from "nothing to change" only through usn.
uint8_t KolmPairedSurrogatesToUnicodeScalars(uint32_t count, KolmCGEntry* array, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t changed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode, high = code >> 16, low = code & 0xFFFF;
    bool isHigh = high >= 0xD800 && high <= 0xDBFF, isLow = low >= 0xDC00 && low <= 0xDFFF;
    // Both halves must be surrogates or neither; a code with just one matching half is refused.
    if (isHigh != isLow) {
      KOLM_FAIL(usn, kErrBadSurrogatePair);
      return 0;
    }
    if (isHigh) {
      array[i].charCode = (high - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
      changed = 1;
    }
  }
  return changed;
}

// The reverse conversion, also in place and also leaving earlier entries converted on failure.
// Larger scalars give larger pairs, all above 0xFFFF, so an array in code order stays in order.
uint8_t KolmUnicodeScalarsToPairedSurrogates(uint32_t count, KolmCGEntry* array, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint8_t changed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t code = array[i].charCode;
    if (code > 0x10FFFF) {
      KOLM_FAIL(usn, kErrBadUTF32);
      return 0;
    }
    if (code >= 0x10000) {
      // For 0x1F600 the upper half is 0xD800 + 0x3D and the lower 0xDC00 + 0x200, giving
      // 0xD83DDE00. The low ten bits need no subtraction, as 0x10000 is a multiple of 0x400.
      array[i].charCode = ((0xD800 + ((code - 0x10000) >> 10)) << 16) | (0xDC00 + (code & 0x3FF));
      changed = 1;
    }
  }
  return changed;
}

// platform and script are one more than the values in the table. Script 0 accepts any script, but
// platform 0 matches nothing. language is compared as stored, and acceptLanguageZero also admits
// subtables whose language is 0.
uint8_t KolmHasRealMap(KmemHandle font, uint32_t platform, uint32_t script, uint32_t language,
                       uint8_t acceptLanguageZero, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  uint32_t length = 0;
  KmemPtr table = KolmGetFontTablePtr(font, kolm::tag::cmap, &length, usn);
  if (!table) return 0;
  kolm::ByteView cmap(table, length);
  uint16_t numTables = 0;
  // A table too short to count its subtables holds no map.
  const bool counted = cmap.U16(2, numTables);
  uint8_t found = 0;
  for (uint32_t i = 0; counted && i < numTables && !found; ++i) {
    uint16_t pid = 0, sid = 0, fmt = 0;
    uint32_t offset = 0, lang = 0;
    size_t record = 4 + 8 * size_t(i);
    // An unreadable record ends the search with no match, and no error is set here.
    if (!cmap.U16(record, pid) || !cmap.U16(record + 2, sid) || !cmap.U32(record + 4, offset) ||
        !cmap.U16(offset, fmt))
      break;
    uint16_t shortLang = 0;
    // Formats from 8 up hold a 32-bit language at byte 8, older ones a 16-bit language at byte 4.
    // The comma expression yields true after the assignment, so a language of 0 still counts as
    // read.
    bool haveLang = fmt >= 8 ? cmap.U32(size_t(offset) + 8, lang)
                             : (cmap.U16(size_t(offset) + 4, shortLang) && ((lang = shortLang), true));
    if (!haveLang) continue;
    bool platformMatch = pid + 1u == platform;
    bool scriptMatch = script == 0 || sid + 1u == script;
    bool languageMatch = lang == language || (lang == 0 && acceptLanguageZero);
    found = platformMatch && scriptMatch && languageMatch;
  }
  kolm::ScratchUSN scratch;
  KmemDisposePtr(table, &scratch);
  return found;
}

}  // extern "C"
