// 'kern' routines: the test for state-table subtables, the rewrite of an old-form table in the
// 1.0 form, and a table made from a family resource's kerning pairs.
#include <algorithm>
#include <vector>

#include "GlyphoraAATInternal.h"
#include "GlyphoraAccessInternal.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmKERN.h"
#include "KolmTags.h"
#include "ResourceFork.h"

KOLM_SOURCE_FILE("Sources/GlyphoraKERN");

namespace {

using namespace kolm::aat;
using kolm::ByteView;

constexpr uint32_t kVersion1 = 0x00010000;
constexpr size_t kSubtableHeaderSize = 8;     // 1.0 form: length, coverage, tuple index
constexpr size_t kOldSubtableHeaderSize = 6;  // old form: version, length, coverage
constexpr uint16_t kStateTableFormat = 1;
constexpr uint16_t kPairSize = 6;
constexpr uint16_t kEndMarker = 0xFFFF;

// 'FOND' kerning: the table's offset, and its "no style entries" count.
constexpr size_t kKerningOffsetField = 20;
constexpr uint16_t kNoStyleEntries = 0xFFFF;
constexpr size_t kFamilyPairSize = 4;
// Distances below this are read as a sign bit over a magnitude (0x9000 is -0x1000), the form some
// family resources hold them in; no real kerning moves a glyph by more than two em.
constexpr int32_t kHugeNegativeDistance = -8192;

// Old-form coverages keep the format in the high byte and the flags in the low byte, unless the
// table was written in the other bit order (format in the low byte, flags in the high bits).
bool IsLRBitOrdering(uint16_t coverage) { return coverage == 0x8000 || (coverage >> 8) > 2; }

uint16_t ConvertCoverage(uint16_t c) {
  uint16_t base;
  if (!IsLRBitOrdering(c)) {
    const bool horizontal = c & 0x0001, crossStream = c & 0x0004;
    if (crossStream) base = horizontal ? 0x4000 : 0xC000;
    else base = horizontal ? 0x0000 : 0x8000;
    return uint16_t(base | (c >> 8));
  }
  const bool below = c < 0x8000;
  if (c & 0x2000) base = below ? 0xC000 : 0x4000;
  else base = below ? 0x8000 : 0x0000;
  return uint16_t(base | (c & 0xFF));
}

// The old-form table rewritten; null with -40 for a subtable that does not fit.
KmemHandle ConvertOldForm(ByteView kern, USNBlock* usn) {
  uint16_t count = 0;
  if (!kern.U16(2, count)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return nullptr;
  }
  OwnedBuffer buffer = NewBuffer(uint32_t(kern.size()) + 2 * count + 8, usn);
  if (!buffer) return nullptr;
  FTBHandle ftb = buffer.get();
  FTBAppendLong(ftb, kVersion1, usn);
  FTBAppendLong(ftb, count, usn);
  size_t at = 4;
  for (uint16_t i = 0; i < count && !KOLM_FAILED(usn); ++i) {
    uint16_t length = 0, coverage = 0;
    if (!kern.U16(at + 2, length) || !kern.U16(at + 4, coverage) || length < kOldSubtableHeaderSize ||
        !kern.Has(at, length)) {
      KOLM_FAIL(usn, kErrReadPastEnd);
      return nullptr;
    }
    // The header grows by 2 bytes; the subtable is padded to a multiple of 4.
    const uint32_t newLength = RoundUp4(uint32_t(length) + 2);
    FTBAppendLong(ftb, newLength, usn);
    FTBAppendShort(ftb, ConvertCoverage(coverage), usn);
    FTBAppendShort(ftb, 0, usn);  // tuple index
    FTBAppendData(ftb, kern.data() + at + kOldSubtableHeaderSize, length - uint32_t(kOldSubtableHeaderSize), usn);
    FTBFillChars(ftb, newLength - (uint32_t(length) + 2), 0, usn);
    at += length;
  }
  if (BufferFailed(usn)) return nullptr;
  return BufferToHandle(buffer, usn);
}

struct KernPair {
  uint16_t left, right;
  int16_t value;
};

// The pairs of the style's entry in a family resource's kerning table; false with -40 when the
// resource is too short for what it promises. An empty list means no kerning for the style.
bool FamilyPairs(ByteView family, uint16_t style, ByteView& pairs, USNBlock* usn) {
  pairs = ByteView();
  uint32_t table = 0;
  uint16_t lastEntry = 0;
  if (!family.U32(kKerningOffsetField, table) || (table != 0 && !family.U16(table, lastEntry))) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return false;
  }
  if (table == 0 || lastEntry == kNoStyleEntries) return true;
  kolm::Cursor entries(family, size_t(table) + 2);
  for (uint32_t i = 0; i <= lastEntry; ++i) {
    const uint16_t entryStyle = entries.U16();
    const uint16_t count = entries.U16();
    ByteView entryPairs = entries.Bytes(kFamilyPairSize * size_t(count));
    if (!entries.ok()) {
      KOLM_FAIL(usn, kErrReadPastEnd);
      return false;
    }
    if (entryStyle == style) {
      pairs = entryPairs;
      return true;
    }
  }
  return true;
}

// Converts distances in 4096ths of an em to font units and codes to glyphs, sorted by glyphs.
bool MakeSortedArray(KmemHandle font, ByteView familyPairs, uint32_t encodingIndex,
                     std::vector<KernPair>& pairs, USNBlock* usn) {
  uint8_t codes[256];
  for (int c = 0; c < 256; ++c) codes[c] = uint8_t(c);
  uint16_t glyphOfCode[256] = {};
  uint32_t byteCount = sizeof codes;
  KolmApplyFontEncoding(font, encodingIndex, &byteCount, codes, 256, glyphOfCode, nullptr, usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  const int64_t unitsPerEm = KolmGetFontUnitsPerEm(font, usn);
  if (KOLM_FAILED(usn)) return false;
  pairs.clear();
  for (size_t at = 0; at + kFamilyPairSize <= familyPairs.size(); at += kFamilyPairSize) {
    kolm::Cursor record(familyPairs, at);  // inside by the loop's bound
    const uint8_t first = record.U8(), second = record.U8();
    const int16_t distance = record.S16();
    const KernPair pair{glyphOfCode[first], glyphOfCode[second], 0};
    if (pair.left >= glyphCount || pair.right >= glyphCount) {
      KOLM_FAIL(usn, kErrBadGlyphIndex);
      return false;
    }
    int64_t d = distance;
    if (d < kHugeNegativeDistance) d = -(d & 0x7FFF);
    pairs.push_back({pair.left, pair.right, int16_t((d * unitsPerEm + 2048) >> 12)});
  }
  std::stable_sort(pairs.begin(), pairs.end(), [](const KernPair& a, const KernPair& b) {
    return a.left != b.left ? a.left < b.left : a.right < b.right;
  });
  return true;
}

KmemHandle BuildFormat0Kern(const std::vector<KernPair>& pairs, USNBlock* usn) {
  const uint32_t subtableLength = uint32_t(22 + kPairSize * pairs.size());
  OwnedBuffer buffer = NewBuffer(8 + subtableLength, usn);
  if (!buffer) return nullptr;
  FTBHandle ftb = buffer.get();
  FTBAppendLong(ftb, kVersion1, usn);
  FTBAppendLong(ftb, 1, usn);
  FTBAppendLong(ftb, subtableLength, usn);
  FTBAppendShort(ftb, 0, usn);  // horizontal, format 0
  FTBAppendShort(ftb, 0, usn);  // tuple index
  AppendSearchHeader(ftb, kPairSize, uint16_t(pairs.size()), usn, false);
  for (const KernPair& p : pairs) {
    FTBAppendShort(ftb, p.left, usn);
    FTBAppendShort(ftb, p.right, usn);
    FTBAppendShort(ftb, uint16_t(p.value), usn);
  }
  for (uint16_t field : {kEndMarker, kEndMarker, uint16_t(0)}) FTBAppendShort(ftb, field, usn);
  if (BufferFailed(usn)) return nullptr;
  return BufferToHandle(buffer, usn);
}

// Stores the table as the font's 'kern' and frees it; the changed flag.
uint8_t StoreHandle(KmemHandle font, KmemHandle table, USNBlock* usn) {
  if (!table) return 0;
  const uint32_t length = KmemGetHandleSize(table, usn);
  const uint8_t changed = KOLM_FAILED(usn) ? 0 : KolmSetFontTable(font, 0, kolm::tag::kern, length, *table, nullptr, usn);
  kolm::ScratchUSN scratch;
  KmemDisposeHandle(table, &scratch);
  return changed;
}

}  // namespace

extern "C" {

uint8_t KolmDoesKERNHaveStateTables(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  if (!kolm::font::ReadTableByTag(font, kolm::tag::kern, bytes, usn)) return 0;
  ByteView kern(bytes.data(), bytes.size());
  uint32_t count = 0;
  if (!kern.U32(4, count)) {
    KOLM_FAIL(usn, kErrReadPastEnd);
    return 0;
  }
  size_t at = 8;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    uint16_t coverage = 0;
    if (!kern.U32(at, length) || !kern.U16(at + 4, coverage) || length < kSubtableHeaderSize ||
        !kern.Has(at, length)) {
      KOLM_FAIL(usn, kErrReadPastEnd);
      return 0;
    }
    if ((coverage & 0xFF) == kStateTableFormat) return 1;
    at += length;
  }
  return 0;
}

uint8_t KolmUpdateKERNTable(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> bytes;
  if (!kolm::font::ReadTableByTag(font, kolm::tag::kern, bytes, usn)) return 0;
  ByteView kern(bytes.data(), bytes.size());
  uint16_t version = 0;
  if (!kern.U16(0, version) || version != 0) return 0;
  return StoreHandle(font, ConvertOldForm(kern, usn), usn);
}

uint8_t KolmConvertPennrowKerning(KmemHandle font, int16_t familyID, uint16_t style,
                                  uint32_t encodingIndex, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  namespace platform = kolm::platform;
  platform::ResourceFile* file = platform::ResourceFile::Find(platform::CurrentResourceFile());
  const platform::Resource* family = file ? file->Get(kolm::tag::FOND, familyID) : nullptr;
  if (!family) return 0;
  ByteView familyPairs;
  if (!FamilyPairs(ByteView(family->data.data(), family->data.size()), style, familyPairs, usn) ||
      familyPairs.empty())
    return 0;
  std::vector<KernPair> pairs;
  if (!MakeSortedArray(font, familyPairs, encodingIndex, pairs, usn)) return 0;
  return StoreHandle(font, BuildFormat0Kern(pairs, usn), usn);
}

}  // extern "C"
