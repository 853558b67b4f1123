// AAT lookup tables: the range builder with its writers of formats 0, 2, 4, 6 and 8, and the
// bounded readers that search tables held in memory.
#include "LookupTables/LookupTables.h"
#include "LookupTables/SearchFields.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCheckpoint.h"
#include "KolmMath.h"
#include "KolmReader.h"

KOLM_SOURCE_FILE("UtilityLibs/LookupTables/LookupTables");

#define LKT_FAIL(usn, code) KOLM_FAIL_IN((usn), (code), kLKTErrorDomain, kLKTErrorCount)

namespace {

constexpr uint16_t kEndMarker = 0xFFFF;
constexpr uint32_t kHeaderSize = 10;   // the binary-search header
constexpr uint16_t kSegmentSize = 6;   // lastGlyph, firstGlyph, value
constexpr uint16_t kSingleSize = 4;    // glyph, value
constexpr uint16_t kFormats[] = {0, 2, 4, 6, 8};

LKTRecord& Rec(LKTHandle lkt) { return **lkt; }
bool IsSet(const LKTRecord& r, uint32_t g) { return g < r.glyphCount && r.setFlags[g]; }
bool IsEmpty(const LKTRecord& r) { return r.lowestGlyph == 0xFFFF && r.highestGlyph == 0; }

struct Run {
  uint16_t first;
  uint16_t last;
};

// Runs of consecutive set glyphs, in glyph order; with sameValue a run also ends where the
// value changes.
std::vector<Run> FindTightRanges(const LKTRecord& r, bool sameValue) {
  std::vector<Run> runs;
  uint32_t g = r.lowestGlyph;
  while (g <= r.highestGlyph) {
    if (!IsSet(r, g)) {
      ++g;
      continue;
    }
    uint32_t last = g;
    while (last + 1 <= r.highestGlyph && IsSet(r, last + 1) &&
           (!sameValue || r.values[last + 1] == r.values[g]))
      ++last;
    runs.push_back({uint16_t(g), uint16_t(last)});
    g = last + 1;
  }
  return runs;
}

uint32_t CountRecords(const LKTRecord& r) {
  uint32_t n = 0;
  if (IsEmpty(r)) return 0;
  for (uint32_t g = r.lowestGlyph; g <= r.highestGlyph; ++g) n += IsSet(r, g);
  return n;
}

// Appends the filled-in binary-search header.
void AppendHeader(FTBHandle ftb, uint16_t unitSize, uint32_t nUnits, USNBlock* usn) {
  LKTBinarySearchHeader h = {unitSize, uint16_t(nUnits), 0, 0, 0};
  LKTFillInBinarySearchHeader(&h, usn);
  for (uint16_t field : {h.unitSize, h.nUnits, h.searchRange, h.entrySelector, h.rangeShift})
    FTBAppendShort(ftb, field, usn);
}

// In one append: formats 0 and 8 write up to 65536 values at a time.
void AppendValues(FTBHandle ftb, const LKTRecord& r, uint32_t first, uint32_t last, USNBlock* usn) {
  if (KOLM_FAILED(usn) || first > last) return;
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(2 * (size_t(last) - first + 1));
  } catch (const std::bad_alloc&) {
    KOLM_FAIL_IN(usn, kFTBErrNoMemory, kFTBErrorDomain, kFTBErrorCount);
    return;
  }
  for (uint32_t g = first; g <= last; ++g) kolm::StoreU16(&bytes[2 * size_t(g - first)], r.values[g]);
  FTBAppendData(ftb, bytes.data(), uint32_t(bytes.size()), usn);
}

// The offset of format 4's last value array, which must fit its 16-bit field.
uint64_t LastArrayOffset(const std::vector<Run>& runs) {
  uint64_t offset = 18 + uint64_t(kSegmentSize) * runs.size();
  for (size_t i = 0; i + 1 < runs.size(); ++i) offset += 2 * (uint64_t(runs[i].last) - runs[i].first + 1);
  return offset;
}

void WriteFormat0(FTBHandle ftb, const LKTRecord& r, USNBlock* usn) {
  FTBAppendShort(ftb, 0, usn);
  if (r.glyphCount) AppendValues(ftb, r, 0, r.glyphCount - 1, usn);
}

void WriteFormat2(FTBHandle ftb, const LKTRecord& r, const std::vector<Run>& runs, USNBlock* usn) {
  FTBAppendShort(ftb, 2, usn);
  AppendHeader(ftb, kSegmentSize, uint32_t(runs.size()), usn);
  for (const Run& run : runs) {
    FTBAppendShort(ftb, run.last, usn);
    FTBAppendShort(ftb, run.first, usn);
    FTBAppendShort(ftb, r.values[run.first], usn);
  }
  for (uint16_t field : {kEndMarker, kEndMarker, r.defaultValue}) FTBAppendShort(ftb, field, usn);
}

void WriteFormat4(FTBHandle ftb, const LKTRecord& r, const std::vector<Run>& runs, USNBlock* usn) {
  FTBAppendShort(ftb, 4, usn);
  AppendHeader(ftb, kSegmentSize, uint32_t(runs.size()), usn);
  uint32_t offset = 18 + uint32_t(kSegmentSize * runs.size());
  for (const Run& run : runs) {
    FTBAppendShort(ftb, run.last, usn);
    FTBAppendShort(ftb, run.first, usn);
    FTBAppendShort(ftb, uint16_t(offset), usn);
    offset += 2 * (uint32_t(run.last) - run.first + 1);
  }
  for (uint16_t field : {kEndMarker, kEndMarker, r.defaultValue}) FTBAppendShort(ftb, field, usn);
  FTBHandle arrays = NewFTBHandle(offset - (18 + uint32_t(kSegmentSize * runs.size())), usn);
  for (const Run& run : runs) AppendValues(arrays, r, run.first, run.last, usn);
  FTBAppendFTBHandle(ftb, arrays, usn);
  kolm::ScratchUSN scratch;
  DisposeFTBHandle(arrays, &scratch);
}

void WriteFormat6(FTBHandle ftb, const LKTRecord& r, USNBlock* usn) {
  FTBAppendShort(ftb, 6, usn);
  AppendHeader(ftb, kSingleSize, CountRecords(r), usn);
  for (uint32_t g = r.lowestGlyph; g <= r.highestGlyph && !KOLM_FAILED(usn); ++g) {
    if (!IsSet(r, g)) continue;
    FTBAppendShort(ftb, uint16_t(g), usn);
    FTBAppendShort(ftb, r.values[g], usn);
  }
  FTBAppendShort(ftb, kEndMarker, usn);
  FTBAppendShort(ftb, r.defaultValue, usn);
}

void WriteFormat8(FTBHandle ftb, const LKTRecord& r, USNBlock* usn) {
  FTBAppendShort(ftb, 8, usn);
  FTBAppendShort(ftb, r.lowestGlyph, usn);
  FTBAppendShort(ftb, uint16_t(r.highestGlyph - r.lowestGlyph + 1), usn);
  AppendValues(ftb, r, r.lowestGlyph, r.highestGlyph, usn);
}

// Passes a table-builder failure on in this domain; the builder's only failure, no memory, has
// the same code in both.
void LKTConvertFTBError(USNBlock* usn, const USNBlock& builder, int line) {
  kolm::Fail(usn, kKolmSourceFile, line, builder.code, kLKTErrorDomain, kLKTErrorCount);
}

// The table of one format, or null with the block set; the builder stays as it is.
KmemHandle Build(const LKTRecord& r, uint16_t format, USNBlock* usn) {
  std::vector<Run> runs;
  try {
    if (format == 2 || format == 4) runs = FindTightRanges(r, format == 2);
  } catch (const std::bad_alloc&) {
    LKT_FAIL(usn, kLKTErrNoMemory);
    return nullptr;
  }
  // A value array beyond 64 KB cannot be addressed by its segment's 16-bit offset.
  if (format == 4 && LastArrayOffset(runs) > 0xFFFF) {
    LKT_FAIL(usn, kLKTErrBadFormat);
    return nullptr;
  }
  kolm::ScratchUSN builder;
  FTBHandle ftb = NewFTBHandle(18 + uint32_t(kSegmentSize * runs.size()), &builder);
  switch (format) {
    case 0: WriteFormat0(ftb, r, &builder); break;
    case 2: WriteFormat2(ftb, r, runs, &builder); break;
    case 4: WriteFormat4(ftb, r, runs, &builder); break;
    case 6: WriteFormat6(ftb, r, &builder); break;
    default: WriteFormat8(ftb, r, &builder); break;
  }
  KmemHandle table = FTBConvertToHandle(ftb, &builder);
  if (builder.block.code == 0) return table;
  kolm::ScratchUSN scratch;
  DisposeFTBHandle(ftb, &scratch);
  LKTConvertFTBError(usn, builder.block, __LINE__);
  return nullptr;
}

bool CheckConvertible(LKTHandle lkt, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  if (IsEmpty(Rec(lkt))) {
    LKT_FAIL(usn, kLKTErrEmpty);
    return false;
  }
  return true;
}

uint32_t SizeOf(KmemHandle h) {
  kolm::ScratchUSN scratch;
  return KmemGetHandleSize(h, &scratch);
}

// ---- readers --------------------------------------------------------------------------------

// The readers report nothing, but like every call they do no work for a block holding an error.
bool Failed(const USNBlock* usn) { return usn && usn->code != 0; }

// The binary search of formats 2, 4 and 6 over a header and the units behind it, every read
// checked against the view. Answers the byte offset (in the view) of the unit whose key ends
// the walk, or false.
bool Search(kolm::ByteView view, uint16_t glyph, bool segments, size_t& unitAt) {
  uint16_t unitSize, searchRange, entrySelector, rangeShift;
  if (!view.U16(0, unitSize) || !view.U16(4, searchRange) || !view.U16(6, entrySelector) ||
      !view.U16(8, rangeShift))
    return false;
  if (unitSize < (segments ? kSegmentSize : kSingleSize)) return false;
  auto key = [&](size_t probe, uint16_t& k) { return view.U16(kHeaderSize + probe, k); };
  size_t probe = 0;
  uint16_t k;
  if (key(searchRange, k) && k <= glyph) probe += rangeShift;
  size_t span = searchRange;
  int halvings = entrySelector >= 4 && entrySelector <= 15 ? entrySelector - 3 : 0;
  for (int i = 0; i < halvings; ++i) {
    span /= 2;
    if (key(probe + span, k) && (segments ? k < glyph : k <= glyph)) probe += span;
  }
  // Every step moves forward by a whole unit, so the walk ends at the data's end at the latest.
  while (true) {
    if (!key(probe, k)) return false;
    if (k >= glyph) break;
    probe += unitSize;
  }
  unitAt = kHeaderSize + probe;
  return view.Has(unitAt, segments ? kSegmentSize : kSingleSize);
}

// The value in a format 4 segment's array for glyph.
bool Format4Value(kolm::ByteView table, size_t segmentAt, uint16_t glyph, uint16_t& value) {
  uint16_t first, offset;
  if (!table.U16(segmentAt + 2, first) || !table.U16(segmentAt + 4, offset)) return false;
  return table.U16(size_t(offset) + 2 * size_t(glyph - first), value);
}

}  // namespace

extern "C" {

LKTHandle NewLKTHandle(uint32_t glyphCount, uint16_t defaultValue, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint64_t size = sizeof(LKTRecord) + 2 * uint64_t(glyphCount);
  kolm::ScratchUSN scratch;
  KmemHandle block = size <= UINT32_MAX ? KmemNewHandleClear(uint32_t(size), &scratch) : nullptr;
  KmemPtr flags = block ? KmemNewPtrClear(glyphCount, &scratch) : nullptr;
  if (!flags) {
    KmemDisposeHandle(block, &scratch);
    LKT_FAIL(usn, kLKTErrNoMemory);
    return nullptr;
  }
  auto lkt = reinterpret_cast<LKTHandle>(block);
  LKTRecord& r = Rec(lkt);
  r.setFlags = flags;
  r.glyphCount = glyphCount;
  r.defaultValue = defaultValue;
  r.lowestGlyph = 0xFFFF;
  r.highestGlyph = 0;
  for (uint32_t g = 0; g < glyphCount; ++g) r.values[g] = defaultValue;
  return lkt;
}

// A range whose first glyph lies above its last holds no glyph and changes nothing.
void LKTAddRange(LKTHandle lkt, uint16_t firstGlyph, uint16_t lastGlyph, uint16_t value,
                 USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  LKTRecord& r = Rec(lkt);
  if (firstGlyph > lastGlyph) return;
  for (uint32_t g = firstGlyph; g <= lastGlyph; ++g) {
    if (g >= r.glyphCount) {
      LKT_FAIL(usn, kLKTErrGlyphRange);
      return;
    }
    r.values[g] = value;
    r.setFlags[g] = 1;
  }
  if (firstGlyph < r.lowestGlyph) r.lowestGlyph = firstGlyph;
  if (lastGlyph > r.highestGlyph) r.highestGlyph = lastGlyph;
}

uint16_t LKTGetValue(LKTHandle lkt, uint16_t glyph, uint8_t* found, USNBlock* usn) {
  const LKTRecord& r = Rec(lkt);
  bool set = !KOLM_FAILED(usn) && IsSet(r, glyph);
  if (found) *found = set;
  return set ? r.values[glyph] : 0;
}

KmemHandle LKTConvertToLookupTable(LKTHandle lkt, uint16_t format, USNBlock* usn) {
  if (!CheckConvertible(lkt, usn)) return nullptr;
  if (format != 0 && format != 2 && format != 4 && format != 6 && format != 8) {
    LKT_FAIL(usn, kLKTErrBadFormat);
    return nullptr;
  }
  KmemHandle table = Build(Rec(lkt), format, usn);
  if (table) DisposeLKTHandle(lkt, usn);
  return table;
}

// Ties go to the earlier format; at most two tables exist at a time.
KmemHandle LKTConvertToSmallestLookupTable(LKTHandle lkt, USNBlock* usn) {
  if (!CheckConvertible(lkt, usn)) return nullptr;
  kolm::ScratchUSN scratch;
  KmemHandle kept = nullptr;
  for (uint16_t format : kFormats) {
    KmemHandle table = Build(Rec(lkt), format, &scratch);
    if (!table) {
      // A format 4 too large to address is no candidate; every other failure is the caller's.
      if (format == 4 && scratch.block.code == kLKTErrBadFormat) {
        ClearUSN(&scratch);
        continue;
      }
      int32_t code = scratch.block.code;
      ClearUSN(&scratch);
      KmemDisposeHandle(kept, &scratch);
      LKT_FAIL(usn, code);
      return nullptr;
    }
    if (!kept || SizeOf(table) < SizeOf(kept)) std::swap(kept, table);
    KmemDisposeHandle(table, &scratch);
  }
  DisposeLKTHandle(lkt, usn);
  return kept;
}

void DisposeLKTHandle(LKTHandle lkt, USNBlock* usn) {
  if (!lkt) return;
  KOLM_CHECKPOINT(usn);
  if (*lkt) KmemDisposePtr(Rec(lkt).setFlags, usn);
  KmemDisposeHandle(lkt, usn);
}

uint16_t LKTFillInBinarySearchHeader(LKTBinarySearchHeader* header, USNBlock* usn) {
  const kolm::SearchFields fields = kolm::ExpectedSearchFields(header->nUnits, header->unitSize);
  header->searchRange = fields.searchRange;
  header->entrySelector = fields.entrySelector;
  header->rangeShift = fields.rangeShift;
  return header->entrySelector;
}

const uint8_t* FindSegment(const void* header, uint32_t length, uint16_t glyph, USNBlock* usn) {
  // 0xFFFF is the end marker, never a glyph; its third field is no value.
  size_t at;
  if (Failed(usn) || !header || glyph == kEndMarker ||
      !Search(kolm::ByteView(header, length), glyph, true, at))
    return nullptr;
  const uint8_t* segment = static_cast<const uint8_t*>(header) + at;
  return kolm::LoadU16(segment + 2) <= glyph ? segment : nullptr;
}

const uint8_t* FindSingle(const void* header, uint32_t length, uint16_t glyph, USNBlock* usn) {
  size_t at;
  if (Failed(usn) || !header || glyph == kEndMarker ||
      !Search(kolm::ByteView(header, length), glyph, false, at))
    return nullptr;
  const uint8_t* entry = static_cast<const uint8_t*>(header) + at;
  return kolm::LoadU16(entry) == glyph ? entry : nullptr;
}

uint16_t DoGenericLookup(const void* table, uint32_t tableLength, uint16_t glyph, uint8_t* found,
                         USNBlock* usn) {
  kolm::ByteView view(table, tableLength);
  uint16_t format = 0, value = 0;
  bool hit = false;
  if (!Failed(usn) && view.U16(0, format)) {
    const uint8_t* base = view.data();
    uint32_t rest = tableLength - 2;
    switch (format) {
      case 0:
        // The table's length bounds the glyphs it can hold.
        hit = view.U16(2 + 2 * size_t(glyph), value);
        break;
      case 2:
        if (const uint8_t* s = FindSegment(base + 2, rest, glyph, usn)) {
          value = kolm::LoadU16(s + 4);
          hit = true;
        }
        break;
      case 4:
        if (const uint8_t* s = FindSegment(base + 2, rest, glyph, usn))
          hit = Format4Value(view, size_t(s - base), glyph, value);
        break;
      case 6:
        if (const uint8_t* e = FindSingle(base + 2, rest, glyph, usn)) {
          value = kolm::LoadU16(e + 2);
          hit = true;
        }
        break;
      case 8: {
        uint16_t first, count;
        if (view.U16(2, first) && view.U16(4, count) && glyph >= first && glyph - first < count)
          hit = view.U16(6 + 2 * size_t(glyph - first), value);
        break;
      }
      default:
        break;
    }
  }
  if (!hit) value = 0;
  if (found) *found = hit;
  return value;
}

uint16_t LKTDoLookup32(const void* table, uint32_t tableLength, uint32_t key, uint8_t* found,
                       USNBlock* usn) {
  kolm::ByteView view(table, tableLength);
  uint32_t nUnits = 0, searchRange = 0, entrySelector = 0, rangeShift = 0;
  uint16_t value = 0;
  bool hit = false;
  constexpr size_t kKeys = 20;  // five 32-bit header fields
  if (!Failed(usn) && view.U32(4, nUnits) && view.U32(8, searchRange) && view.U32(12, entrySelector) &&
      view.U32(16, rangeShift) && nUnits > 0 && view.Has(kKeys, 6 * size_t(nUnits))) {
    const size_t last = 4 * (size_t(nUnits) - 1);
    auto unit = [&](size_t probe, uint32_t& k) { return probe <= last && view.U32(kKeys + probe, k); };
    size_t probe = 0;
    uint32_t k;
    if (unit(searchRange, k) && key >= k) probe += rangeShift;
    size_t span = searchRange;
    int halvings = entrySelector >= 4 && entrySelector <= 31 ? int(entrySelector) - 3 : 0;
    for (int i = 0; i < halvings; ++i) {
      span /= 2;
      if (unit(probe + span, k) && key >= k) probe += span;
    }
    while (probe < last && unit(probe, k) && key > k) probe += 4;
    if (probe % 4 == 0 && unit(probe, k) && k == key)
      hit = view.U16(kKeys + 4 * size_t(nUnits) + probe / 2, value);
  }
  if (found) *found = hit;
  return hit ? value : 0;
}

}  // extern "C"
