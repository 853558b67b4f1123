// The validator's support routines.
#include "SupportRoutines.h"

#include <syslog.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "FontFacts.h"
#include "KolmTableBytes.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"
#include "Report.h"

namespace kolmcheck {
namespace {

// A block is its size followed by its bytes; the caller holds the address of the bytes.
constexpr size_t kHeaderSize = alignof(std::max_align_t);

// Only valid for an address that NewBlock or SetBlockSize returned. The size takes up a whole
// maximum alignment unit, so the bytes behind it are aligned as malloc's own result is.
size_t* HeaderOf(uint8_t* block) { return reinterpret_cast<size_t*>(block - kHeaderSize); }

DebugMessageSink& Sink() {
  static DebugMessageSink sink = nullptr;
  return sink;
}

void SendDebugMessage(const std::string& message) {
  // A sink replaces the system log rather than adding to it. The text belongs to the calling
  // function, so a sink that keeps it must copy it.
  if (Sink() != nullptr) {
    Sink()(message.c_str());
    return;
  }
  syslog(LOG_DEBUG, "%s", message.c_str());
}

constexpr uint32_t kUnitsPerEmPostScript = 1000;
constexpr uint32_t kUnitsPerEmBitmap = 4096;
constexpr uint32_t kCollectionFirstCapacity = 50;
constexpr uint32_t kCollectionGrowth = 20;

}  // namespace

// ---- Blocks

uint8_t* NewBlock(size_t size) {
  // Without this test the sum in the malloc below could wrap round to a small number. A size of 0
  // is fine and gives a block that holds only its header.
  if (size > SIZE_MAX - kHeaderSize) return nullptr;
  auto* raw = static_cast<uint8_t*>(std::malloc(kHeaderSize + size));
  if (raw == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(raw) = size;
  return raw + kHeaderSize;
}

uint8_t* NewBlockCopy(size_t size, const void* source) {
  uint8_t* block = NewBlock(size);
  if (block != nullptr && size != 0) std::memcpy(block, source, size);
  return block;
}

size_t GetBlockSize(const uint8_t* block) {
  return block == nullptr ? 0 : *HeaderOf(const_cast<uint8_t*>(block));
}

uint8_t* SetBlockSize(uint8_t* block, size_t newSize) {
  // A null block stays null: unlike realloc, this does not create one.
  if (block == nullptr || newSize > SIZE_MAX - kHeaderSize) return block;
  auto* raw = static_cast<uint8_t*>(std::realloc(block - kHeaderSize, kHeaderSize + newSize));
  // A failed realloc leaves the old memory valid, so the old address is returned with its old
  // size. A caller notices the failure only by comparing GetBlockSize with the size it asked for.
  if (raw == nullptr) return block;
  *reinterpret_cast<size_t*>(raw) = newSize;
  return raw + kHeaderSize;
}

void DisposeBlock(uint8_t* block) {
  // The allocation starts kHeaderSize before the address the caller holds, so a block must be
  // released here and not by a plain free.
  if (block != nullptr) std::free(block - kHeaderSize);
}

uint8_t* ReplaceBlockBytes(uint8_t* block, int64_t offset, int64_t oldLength, int64_t newLength,
                           const void* source) {
  if (oldLength < 0 || newLength < 0) {
    DebugAssert("neg legnth", 0);
    return block;
  }
  const size_t size = GetBlockSize(block);
  // An offset equal to the size is allowed and appends. The old length is compared with what
  // remains behind the offset, since adding the two could overflow.
  if (block == nullptr || offset < 0 || static_cast<uint64_t>(offset) > size ||
      static_cast<uint64_t>(oldLength) > size - static_cast<size_t>(offset)) {
    DebugAssert("range outside the block", static_cast<long>(offset));
    return block;
  }
  const size_t at = static_cast<size_t>(offset);
  const size_t oldCount = static_cast<size_t>(oldLength), newCount = static_cast<size_t>(newLength);
  // Bytes behind the replaced range. With a size of 10, offset 4, old length 2 and new length 5,
  // the tail is 4 bytes and moves from 6 to 9, giving a size of 13.
  const size_t tail = size - at - oldCount;
  // Growing resizes first, so that the tail has room to move into. As this may move the block,
  // source must not point into it.
  if (newCount > oldCount) {
    uint8_t* grown = SetBlockSize(block, size + (newCount - oldCount));
    // An unchanged size means that memory was short. Nothing has been moved yet, so the block goes
    // back intact.
    if (GetBlockSize(grown) != size + (newCount - oldCount)) return block;
    block = grown;
    std::memmove(block + at + newCount, block + at + oldCount, tail);
  } else if (newCount < oldCount) {
    // Shrinking moves the tail down before the resize, which would otherwise cut it off.
    std::memmove(block + at + newCount, block + at + oldCount, tail);
    block = SetBlockSize(block, size - (oldCount - newCount));
  }
  if (source != nullptr && newCount != 0) std::memcpy(block + at, source, newCount);
  return block;
}

uint8_t* InsertBlockBytes(uint8_t* block, int64_t offset, int64_t delta) {
  // With no source, the inserted bytes keep whatever the memory held, so the caller has to fill
  // them.
  if (delta > 0) return ReplaceBlockBytes(block, offset, 0, delta, nullptr);
  return ReplaceBlockBytes(block, offset, -delta, 0, nullptr);
}

kolm::ByteView BlockView(const uint8_t* block) { return kolm::ByteView(block, GetBlockSize(block)); }

// ---- Bytes

int EqualBytes(const void* a, const void* b, int64_t count) {
  // A negative count also answers 1, and neither address is read.
  if (count <= 0) return 1;
  return std::memcmp(a, b, static_cast<size_t>(count)) == 0 ? 1 : 0;
}

void FillBytes(void* address, int64_t count, uint8_t value) {
  if (address == nullptr) {
    DebugAssert("nil memfill ptr", 0);
    return;
  }
  // Converted to size_t, a negative count would become a huge one.
  if (count < 0) {
    DebugAssert("neg memfill count", static_cast<long>(count));
    return;
  }
  std::memset(address, value, static_cast<size_t>(count));
}

void ClearBytes(void* address, int64_t count) { FillBytes(address, count, 0); }

// ---- Table access

uint8_t* GetTableCopy(KmemHandle font, uint32_t tag, USNBlock* usn) {
  ClearUSN(usn);
  // Copied out of the bytes the font holds once read: tests that each take the same table do
  // not read it again.
  kolm::ByteView bytes;
  if (!kolm::FontTableBytes(font, tag, bytes, usn) || usn->code != 0 || bytes.empty()) return nullptr;
  return NewBlockCopy(bytes.size(), bytes.data());
}

std::string TableTooShortText(const char* tag, size_t size, size_t needed) {
  return FormatText("'%s' table is too short: %lu bytes, %lu needed", tag, (unsigned long)size, (unsigned long)needed);
}

void ReportTableTooShort(const char* tag, size_t size, size_t needed) {
  ReportMessage(kError, "%s", TableTooShortText(tag, size, needed).c_str());
}

// Any header tag other than 'vhea' selects the horizontal metrics.
GlyphMetricReader::GlyphMetricReader(KmemHandle font, uint32_t headerTag, USNBlock* usn)
    : font_(font), vertical_(headerTag == kolm::tag::vhea) {
  if (!vertical_) {
    const Fact<uint16_t>& longMetrics = FactsOf(font).horizontalLongMetrics;
    // With no usable count headerRead_ stays false, and Get then fails for each glyph.
    if (!longMetrics.value) return;
    longMetrics_ = *longMetrics.value;
    headerRead_ = true;
    // The result can be ignored: if the table is missing, metrics_ stays empty and Get's bounded
    // reads fail.
    kolm::FontTableBytes(font, kolm::tag::hmtx, metrics_, usn);
    return;
  }
  constexpr uint32_t kLongMetricsOffset = kolm::layout::OffsetOf(kolm::layout::kVhea, "numOfLongVerMetrics");
  kolm::ByteView header;
  if (!kolm::FontTableBytes(font, headerTag, header, usn) || !header.U16(kLongMetricsOffset, longMetrics_)) return;
  headerRead_ = true;
  kolm::FontTableBytes(font, kolm::tag::vmtx, metrics_, usn);
}

void GlyphMetricReader::ReportUnread(uint32_t glyphNumber, const char* unchecked) const {
  Fact<uint16_t>& longMetrics = FactsOf(font_).horizontalLongMetrics;
  // Only a missing horizontal count goes through the fact. A count of 0, or an 'hmtx' that is
  // missing or too short, ends in the Warning below, as the vertical problems do.
  if (!vertical_ && !longMetrics.value) {
    Usable(longMetrics, unchecked);
    return;
  }
  ReportMessage(kWarning, "%s: %s not checked", Problem(glyphNumber).c_str(), unchecked);
}

bool GlyphMetricReader::Get(uint32_t glyphNumber, GlyphMetric& metric) const {
  metric = GlyphMetric();
  if (glyphNumber == 0 || !headerRead_ || longMetrics_ == 0) return false;
  uint16_t advance = 0, bearing = 0;
  // The first longMetrics_ glyphs have 4 bytes each, an advance and a side bearing. Glyph number 3
  // has its advance at 8 and its bearing at 10.
  if (glyphNumber <= longMetrics_) {
    const size_t at = size_t(glyphNumber - 1) * 4;
    if (!metrics_.U16(at, advance) || !metrics_.U16(at + 2, bearing)) return false;
  } else {
    // Later glyphs store only a 2-byte bearing and share the last long advance. With 3 long
    // metrics, glyph number 5 has its bearing at 3 * 4 + 1 * 2 = 14 and takes the advance at 8.
    // The 64-bit sum keeps a large glyph number from wrapping round to a valid offset.
    const uint64_t bearingAt = uint64_t(longMetrics_) * 4 + uint64_t(glyphNumber - 1 - longMetrics_) * 2;
    if (bearingAt > UINT32_MAX - 2 || !metrics_.U16((size_t(longMetrics_) - 1) * 4, advance) ||
        !metrics_.U16(size_t(bearingAt), bearing)) {
      return false;
    }
  }
  // The record is filled only after both reads succeed, so a failure never leaves half a metric.
  metric.advance = advance;
  metric.sideBearing = static_cast<int16_t>(bearing);
  return true;
}

std::string GlyphMetricReader::Problem(uint32_t glyphNumber) const {
  // The tests run from the header to the metrics table, so the text names the first cause. It is
  // empty when Get succeeds, and it gives the glyph index, one less than the glyph number.
  if (!vertical_ && !headerRead_) return FactsOf(font_).horizontalLongMetrics.reason;
  const char* header = vertical_ ? "'vhea'" : "'hhea'";
  const char* table = vertical_ ? "'vmtx'" : "'hmtx'";
  if (!headerRead_) return std::string(header) + " is missing or too short";
  if (longMetrics_ == 0) return std::string(header) + (vertical_ ? " numOfLongVerMetrics" : " numberOfHMetrics") + " is 0";
  if (metrics_.empty()) return std::string(table) + " is missing";
  GlyphMetric metric;
  if (!Get(glyphNumber, metric)) {
    return std::string(table) + " is too short for glyph " + std::to_string(glyphNumber - 1) + " (" +
           std::to_string(metrics_.size()) + " bytes)";
  }
  return {};
}

bool GetGlyphMetric(KmemHandle font, uint32_t glyphNumber, uint32_t headerTag, GlyphMetric& metric,
                    USNBlock* usn) {
  metric = GlyphMetric();
  if (glyphNumber == 0) return false;
  return GlyphMetricReader(font, headerTag, usn).Get(glyphNumber, metric);
}

bool ReadGlyphMetrics(KmemHandle font, uint32_t glyphNumber, GlyphMetric* horizontal,
                      GlyphMetric* vertical, USNBlock* usn) {
  bool read = true;
  if (horizontal != nullptr) read = GetGlyphMetric(font, glyphNumber, kolm::tag::hhea, *horizontal, usn);
  // The call stands before "&& read" so that the vertical record is filled even when the
  // horizontal one failed.
  if (vertical != nullptr) read = GetGlyphMetric(font, glyphNumber, kolm::tag::vhea, *vertical, usn) && read;
  return read;
}

bool FontHasName(KmemHandle font, int32_t nameID) {
  // The lookup takes the ID plus one, so -1 would turn into 0 there.
  if (nameID < 0) return false;
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t index = 0;
  KolmFindFontName(font, uint32_t(nameID) + 1, 0, 0, 0, nullptr, &index, &usn);
  return index != 0;
}

bool HasOnlyCffOutlines(KmemHandle font) {
  // Each lookup uses a status block of its own, so the probe leaves no trace in a caller's.
  auto has = [font](uint32_t tag) {
    USNBlock usn;
    ClearUSN(&usn);
    return KolmFindFontTable(font, tag, nullptr, nullptr, &usn) != 0;
  };
  return (has(kolm::tag::CFF_) || has(kolm::tag::CFF2)) && !has(kolm::tag::glyf);
}

uint32_t GetUnitsPerEm(KmemHandle font, USNBlock* usn) {
  const uint32_t format = KolmGetFontFormat(font, usn);
  if (format == kolm::tag::OTTO || format == kolm::tag::TYP1) return kUnitsPerEmPostScript;
  if (format == kolm::tag::NFNT) return kUnitsPerEmBitmap;
  if (format == kolm::tag::true_) {
    constexpr uint32_t kOffset = kolm::layout::OffsetOf(kolm::layout::kHead, "unitsPerEm");
    uint8_t field[2];
    // A 'head' too short to hold the field gives 0 as well, so callers must expect 0 before
    // dividing by the result.
    if (KolmFindFontTableParts(font, kolm::tag::head, kOffset, 2, field, nullptr, usn) != 2) return 0;
    return kolm::LoadU16(field);
  }
  ReportText("unknown font format", format, kInformation);
  return 0;
}

// ---- Offset collection

OffsetCollection* NewOffsetCollection() {
  auto* collection = new (std::nothrow) OffsetCollection;
  if (collection == nullptr) return nullptr;
  try {
    // If this allocation fails, the collection is still returned, with a capacity of 0. The first
    // value added then tries to grow it to 20.
    collection->values.resize(kCollectionFirstCapacity);
    collection->capacity = kCollectionFirstCapacity;
  } catch (const std::bad_alloc&) {
  }
  return collection;
}

void AddOffsetToCollection(OffsetCollection* collection, uint16_t value) {
  if (collection == nullptr) return;
  uint16_t* begin = collection->values.data();
  uint16_t* end = begin + collection->count;
  uint16_t* place = std::lower_bound(begin, end, value);
  // Repeats leave before the capacity test, so they never make the collection grow.
  if (place != end && *place == value) return;
  // Kept as an index because the resize below may move the values and leave place dangling.
  const size_t at = static_cast<size_t>(place - begin);
  if (collection->count == collection->capacity) {
    try {
      collection->values.resize(collection->capacity + kCollectionGrowth);
      // Raised only once the resize has succeeded. On failure just this value is dropped, and the
      // collection stays as it was.
      collection->capacity += kCollectionGrowth;
    } catch (const std::bad_alloc&) {
      DebugMessage("Required memory not available in AddOffsetToCollection!");
      return;
    }
  }
  uint16_t* values = collection->values.data();
  // Shifts the larger values up by one. Adding 30 to 10, 20, 40 finds index 2, moves 40 to index 3
  // and makes the count 4.
  std::memmove(values + at + 1, values + at, (collection->count - at) * sizeof(uint16_t));
  values[at] = value;
  ++collection->count;
}

void DisposeOffsetCollection(OffsetCollection* collection) { delete collection; }

// ---- Assertion aid

void DebugAssert(const char* text, long value) {
  SendDebugMessage(std::string(text) + ": " + std::to_string(value));
}

void DebugMessage(const char* text) { SendDebugMessage(text); }

void SetDebugMessageSink(DebugMessageSink sink) { Sink() = sink; }

std::string TagText(uint32_t tag) {
  // The high byte comes first: 0x676C7966 gives "glyf". The string has four characters even if a
  // byte is 0.
  return {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag)};
}

}  // namespace kolmcheck
