// 'kern' in its AAT 1.0 layout: subtable headers, the data of the four formats, and the computed
// size of each subtable against its declared length.
#include <algorithm>
#include <cstdarg>
#include <string>
#include <utility>
#include <vector>

#include "StateTable.h"
#include "FontFacts.h"
#include "TableTests.h"
#include "TupleVariations.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr int32_t kKernVersion = 0x00010000;
constexpr size_t kSubtableHeader = 8;
constexpr uint16_t kReservedCoverage = 0x1F00;
constexpr uint16_t kVariationCoverage = 0x2000;
constexpr uint16_t kFormatMask = 0x00FF;
constexpr uint16_t kValueOffsetMask = 0x3FFF;
constexpr uint16_t kLastValue = 0x0001;
constexpr size_t kPairSize = 6;
constexpr size_t kMaxValueOffsets = 4099;
constexpr uint32_t kSimpleArrayHeader = 8;  // rowWidth and the three offsets

enum KernFormat : uint16_t { kOrderedList = 0, kStateTable = 1, kSimpleArray = 2, kIndexArray = 3 };

// The two layouts of the table: the AAT one (version 1.0: 32-bit version, count and subtable
// lengths, the format in the coverage's low byte, a tuple index) and the older one that OpenType
// keeps (version 0: 16-bit version, count and lengths, the format in the coverage's high byte),
// which Apple's and every other reader read as well.
struct KernLayout {
  size_t tableHeader;
  size_t subtableHeader;
  uint16_t reservedCoverage;
  bool variations;  // the coverage's variation bit and the tuple index
};
constexpr KernLayout kAatLayout{8, 8, 0x1F00, true};
constexpr KernLayout kOpenTypeLayout{4, 6, 0x00F0, false};

// One subtable's header as stored.
struct KernSubtableHeader {
  uint32_t length = 0;
  uint16_t coverage = 0;
  uint16_t format = 0;
  int16_t tupleIndex = 0;
};

// The header at offset at; false when the table ends inside it.
bool ReadKernSubtableHeader(const kolm::ByteView& kern, const KernLayout& layout, uint64_t at, KernSubtableHeader& header) {
  if (layout.variations) {
    if (!kern.U32(at, header.length) || !kern.U16(at + 4, header.coverage) || !kern.S16(at + 6, header.tupleIndex)) return false;
    header.format = header.coverage & kFormatMask;
    return true;
  }
  uint16_t length = 0;
  if (!kern.U16(at + 2, length) || !kern.U16(at + 4, header.coverage)) return false;
  header.length = length;
  header.format = header.coverage >> 8;
  return true;
}

void ReportKernStateMessage(int level, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string text = std::string("Kerning state subtable: ") + format + " ";
  ReportMessageV(level, text.c_str(), arguments);
  va_end(arguments);
}

// Size from the data start: 8 + 6 × pairs, and 6 more for an end pair (0xFFFF, 0xFFFF, 0) when
// the subtable holds one after its pairs; a reader needs none, as the count bounds its search.
// Pairs the copy does not hold are left to the caller's size check. The binary search a reader
// makes finds only pairs in order of their two glyphs, and only glyphs of the font are looked up.
uint32_t CheckKernOrderedList(kolm::ByteView data, uint32_t glyphCount, int subtableNumber) {
  uint16_t pairs = 0;
  const bool counted = data.U16(0, pairs);
  const uint32_t size = 8 + uint32_t(pairs) * kPairSize;
  if (!counted || !data.Has(0, size)) return size;
  if (pairs == 0) ReportText("OrderedList kern subTable has zero pairs", 0, kWarning);
  uint16_t previousLeft = 0;
  uint16_t previousRight = 0;
  for (uint32_t k = 0; k < pairs; ++k) {
    kolm::Cursor pair(data, 8 + size_t(k) * kPairSize);  // every pair proved inside above
    const uint16_t left = pair.U16(), right = pair.U16();
    const int16_t value = pair.S16();
    for (const auto& [side, glyph] : {std::pair{"left", left}, std::pair{"right", right}}) {
      if (glyph >= glyphCount) {
        ReportMessage(kError, "'kern' subtable %d, format 0: pair %lu has %s glyph %u, past the font's last glyph (%ld)",
                      subtableNumber, (unsigned long)k, side, unsigned(glyph), long(glyphCount) - 1);
      }
    }
    if (value == 0) ReportText("kern pair.value is zero", k, kNotice);
    if (k > 0 && (left < previousLeft || (left == previousLeft && right < previousRight))) {
      ReportMessage(kError,
                    "'kern' subtable %d, format 0: pair %lu (%u, %u) is out of order after pair %lu (%u, %u): "
                    "a reader's binary search misses pairs not sorted by left and right glyph",
                    subtableNumber, (unsigned long)k, unsigned(left), unsigned(right), (unsigned long)k - 1,
                    unsigned(previousLeft), unsigned(previousRight));
    }
    previousLeft = left;
    previousRight = right;
  }
  uint16_t left = 0, right = 0;
  int16_t value = 1;
  if (data.U16(size, left) && data.U16(size + 2, right) && data.S16(size + 4, value) && left == 0xFFFF &&
      right == 0xFFFF && value == 0) {
    return size + kPairSize;
  }
  return size;
}

// The value tables of a format 1 subtable, with the boundaries the state-table check left.
void CheckKernValueTables(kolm::ByteView data, const std::vector<uint32_t>& boundaries) {
  uint16_t entryTable = 0;
  uint16_t valueTable = 0;
  // A header the subtable cannot hold has been reported by the state-table check.
  if (!data.U16(6, entryTable) || !data.U16(8, valueTable)) return;
  const uint32_t entries = (NextBoundary(boundaries, entryTable) - std::min<uint32_t>(entryTable, NextBoundary(boundaries, entryTable))) / 4;
  const uint32_t areaEnd = std::max<uint32_t>(NextBoundary(boundaries, valueTable), valueTable);
  std::vector<uint32_t> offsets;
  for (uint32_t e = 0; e < entries && offsets.size() < kMaxValueOffsets; ++e) {
    uint16_t flags = 0;
    if (!data.U16(size_t(entryTable) + e * 4 + 2, flags)) break;  // the entries end with the subtable
    const uint32_t offset = flags & kValueOffsetMask;
    if (offset == 0) continue;
    if (offset < valueTable) {
      ReportKernStateMessage(kError, "value offset 0x%4.4lx in entry %ld is too small", (unsigned long)offset, long(e));
    } else if (offset >= areaEnd) {
      ReportKernStateMessage(kError, "value offset 0x%4.4lx in entry %ld is too big", (unsigned long)offset, long(e));
    } else {
      AddUniqueValue(offsets, offsets.size(), offset);
    }
  }
  if (offsets.empty()) return ReportKernStateMessage(kWarning, "state entries contain no valid value offsets");
  offsets.push_back(areaEnd);
  SortValues(offsets);
  if (valueTable < offsets.front()) {
    ReportKernStateMessage(kWarning, "first value table is at offset 0x%4.4lx, should be at 0x%4.4hx", (unsigned long)offsets.front(), valueTable);
  }
  for (size_t j = 0; j + 1 < offsets.size(); ++j) {
    uint32_t at = offsets[j];
    for (uint16_t value = 0; data.U16(at, value); ) {
      at += 2;
      if ((value & ~kLastValue) == 0) ReportKernStateMessage(kWarning, "zero kerning value in value table %ld", long(j));
      if ((value & kLastValue) != 0) break;
    }
    if (at < offsets[j + 1]) {
      ReportKernStateMessage(kWarning, "value table %ld has %hu extra bytes", long(j), uint16_t(offsets[j + 1] - at));
    } else if (at > offsets[j + 1]) {
      ReportKernStateMessage(kWarning, "value table %ld extends %hu bytes into next table", long(j), uint16_t(at - offsets[j + 1]));
    }
  }
}

struct ClassTable {
  uint16_t offset = 0;
  uint16_t firstGlyph = 0;
  uint16_t glyphCount = 0;
  std::vector<uint16_t> values;
};

bool ReadClassTable(kolm::ByteView subtable, uint16_t offset, ClassTable& table) {
  table.offset = offset;
  if (!subtable.U16(offset, table.firstGlyph) || !subtable.U16(size_t(offset) + 2, table.glyphCount)) return false;
  if (!subtable.Has(size_t(offset) + 4, size_t(table.glyphCount) * 2)) return false;
  for (uint16_t i = 0; i < table.glyphCount; ++i) {
    uint16_t value = 0;
    if (!subtable.U16(size_t(offset) + 4 + size_t(i) * 2, value)) return false;
    table.values.push_back(value);
  }
  return true;
}

int32_t CountKernClasses(const std::vector<uint16_t>& values, int32_t base, int32_t width) {
  const int32_t maxValue = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
  return width == 0 ? 0 : (maxValue - base) / width + 1;
}

uint32_t SimpleArrayFails(const char* text, uint32_t value) {
  ReportText(text, value, kError);
  return 0;
}

// End of the subtable's last part from its start, or 0 after a finding that stops the check. The
// offsets count from the subtable's start, whose header is headerSize bytes.
uint32_t CheckKernSimpleArray(kolm::ByteView subtable, uint32_t glyphCount, size_t headerSize) {
  uint16_t rowWidth = 0;
  uint16_t leftOffset = 0;
  uint16_t rightOffset = 0;
  uint16_t arrayOffset = 0;
  if (!subtable.U16(headerSize, rowWidth) || !subtable.U16(headerSize + 2, leftOffset) ||
      !subtable.U16(headerSize + 4, rightOffset) || !subtable.U16(headerSize + 6, arrayOffset)) {
    return SimpleArrayFails("kern simpleArray subtable too short for its header", uint32_t(subtable.size()));
  }
  ClassTable left;
  ClassTable right;
  if (!ReadClassTable(subtable, leftOffset, left)) return SimpleArrayFails("kern simpleArray bad left table range", leftOffset);
  if (!ReadClassTable(subtable, rightOffset, right)) return SimpleArrayFails("kern simpleArray bad right table range", rightOffset);
  if (uint32_t(left.firstGlyph) + left.glyphCount > glyphCount) {
    return SimpleArrayFails("kern simpleArray bad left table range", uint32_t(left.firstGlyph) + left.glyphCount);
  }
  if (uint32_t(right.firstGlyph) + right.glyphCount > glyphCount) {
    return SimpleArrayFails("kern simpleArray bad right table range", uint32_t(right.firstGlyph) + right.glyphCount);
  }
  const int32_t rightClasses = CountKernClasses(right.values, 0, 2);
  if (rowWidth != 2 * rightClasses) return SimpleArrayFails("kern simpleArray bad rowWidth", rowWidth);
  const int32_t leftClasses = CountKernClasses(left.values, arrayOffset, rowWidth);
  for (uint16_t value : left.values) {
    if (value < arrayOffset) return SimpleArrayFails("kern simpleArray leftClass too small", value);
    if (value > arrayOffset + (leftClasses - 1) * rowWidth) return SimpleArrayFails("kern simpleArray leftClass too big", value);
    if ((value - arrayOffset) % rowWidth != 0) return SimpleArrayFails("kern simpleArray leftClass bad value", value);
  }
  for (uint16_t value : right.values) {
    if (value > (rightClasses - 1) * 2) return SimpleArrayFails("kern simpleArray rightClass too big", value);
    if (value % 2 != 0) return SimpleArrayFails("kern simpleArray rightClass bad value", value);
  }
  std::vector<std::pair<uint32_t, uint32_t>> parts = {
      {leftOffset, leftOffset + 4u + 2u * left.glyphCount},
      {rightOffset, rightOffset + 4u + 2u * right.glyphCount},
      {arrayOffset, arrayOffset + uint32_t(leftClasses) * uint32_t(rightClasses) * 2},
  };
  std::sort(parts.begin(), parts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  if (parts[0].first != headerSize + kSimpleArrayHeader) return SimpleArrayFails("kern simpleArray bad first offset", parts[0].first);
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].first != parts[i - 1].second) return SimpleArrayFails("kern simpleArray bad offset", parts[i].first);
  }
  return parts[2].second;
}

// Size from the data start rounded up to even, or 0 after a finding that stops the check. Arrays
// the copy does not hold are left to the caller's size check.
uint32_t CheckKernIndexArray(kolm::ByteView data, uint32_t glyphCount, int subtableNumber) {
  uint16_t glyphField = 0;
  uint8_t valueCount = 0;
  uint8_t leftCount = 0;
  uint8_t rightCount = 0;
  uint8_t flags = 0;
  // A header the subtable cannot hold leaves its arrays to the caller's size check as well.
  const bool headerRead = data.U16(0, glyphField) && data.U8(2, valueCount) && data.U8(3, leftCount) &&
                          data.U8(4, rightCount) && data.U8(5, flags);
  const size_t values = 6;
  const size_t leftClasses = values + size_t(valueCount) * 2;
  const size_t rightClasses = leftClasses + glyphCount;
  const size_t kernIndex = rightClasses + glyphCount;
  const size_t end = kernIndex + size_t(leftCount) * rightCount;
  const uint32_t size = uint32_t((end + 1) & ~size_t(1));
  if (headerRead && glyphField != glyphCount) {
    ReportMessage(kError, "table index (%d) indexArray->glyphCount does not match the total number of glyphs in the font: %d",
                  subtableNumber, int(glyphField));
  }
  if (!headerRead || !data.Has(0, end)) return size;
  if (flags != 0) return ReportText("indexArray->flags should be zero", flags, kError), 0;
  kolm::Cursor valueIn(data, values);  // the arrays were proved inside just above
  int16_t value = valueIn.S16();
  if (valueCount > 0 && value != 0) return ReportText("first kern value in indexArray should be zero", uint32_t(int32_t(value)), kError), 0;
  for (size_t i = 1; i < valueCount; ++i) {
    value = valueIn.S16();
    if (value == 0) ReportText("kern value in indexArray should not be zero", 0, kWarning);
  }
  const struct {
    size_t start;
    size_t count;
    uint8_t limit;
  } arrays[] = {{leftClasses, glyphCount, leftCount}, {rightClasses, glyphCount, rightCount}, {kernIndex, size_t(leftCount) * rightCount, valueCount}};
  for (const auto& array : arrays) {
    for (size_t i = 0; i < array.count; ++i) {
      uint8_t byte = 0;
      if (!data.U8(array.start + i, byte)) break;
      if (byte >= array.limit) return ReportText("bad left class in indexArray kerning table", byte, kError), 0;
    }
  }
  return size;
}

// The size a format 0 subtable of the older layout takes: its 16-bit length cannot hold a
// subtable of more than 10,921 pairs, and readers take the size from nPairs; a length that is
// that size cut to 16 bits is that size.
uint32_t OrderedListLength(const kolm::ByteView& subtable, const KernLayout& layout, uint32_t length) {
  uint16_t pairs = 0;
  if (layout.variations || !subtable.U16(layout.subtableHeader, pairs)) return length;
  const uint32_t size = uint32_t(layout.subtableHeader) + 8 + kPairSize * pairs;
  return size > 0xFFFF && (size & 0xFFFF) == length ? size : length;
}

// Walks the subtables; returns when a header finding ends the walk.
void CheckKern(KmemHandle font, kolm::ByteView kern, USNBlock* usn) {
  const uint32_t glyphCount = GlyphLimitFor(font, "'kern' glyph indices");
  const uint32_t sharedCount = GetSharedCoordinates(font, nullptr);
  int32_t version = 0;
  if (!kern.S32(0, version)) return ReportTableTooShort("kern", kern.size(), 8);
  // The older layout's 16-bit version 0 is followed by its 16-bit count: together they read as a
  // 32-bit version below 1.0.
  const bool older = version >= 0 && version < kKernVersion;
  if (version > kKernVersion || version < 0) return ReportText("bad kerning version", uint32_t(version), kError);
  const KernLayout& layout = older ? kOpenTypeLayout : kAatLayout;
  uint32_t subtableCount = 0;
  if (older) {
    subtableCount = uint32_t(version) & 0xFFFF;
  } else if (!kern.U32(4, subtableCount)) {
    return ReportTableTooShort("kern", kern.size(), 8);
  }
  if (subtableCount < 1) return ReportText("bad kerning subTable count", subtableCount, kError);
  uint64_t total = layout.tableHeader;
  int indexArrays = 0;
  for (uint32_t n = 0; n < subtableCount; ++n) {
    KernSubtableHeader header;
    if (!ReadKernSubtableHeader(kern, layout, total, header)) {
      return ReportMessage(kError, "'kern' nTables is %lu, but the table (%lu bytes) ends after %lu subtables",
                           (unsigned long)subtableCount, (unsigned long)kern.size(), (unsigned long)n);
    }
    if ((header.coverage & layout.reservedCoverage) != 0) return ReportText("bad kerning subtable flags", header.coverage, kError);
    if (header.format == kOrderedList) header.length = OrderedListLength(kern.From(size_t(total)), layout, header.length);
    if (header.length < layout.subtableHeader || header.length % 2 != 0) {
      return ReportText("bad kerning subtable length", header.length, kError);
    }
    if (layout.variations && (header.coverage & kVariationCoverage) != 0 && header.tupleIndex >= int32_t(sharedCount)) {
      return ReportText("bad tupleIndex in kern subTable", uint32_t(int32_t(header.tupleIndex)), kError);
    }
    // A subtable that claims more than the table holds is not walked.
    if (total + header.length > kern.size()) {
      return ReportMessage(kError, "'kern' subtable %lu: its length %lu runs past the table: it starts at offset %lu, the table has %lu bytes",
                           (unsigned long)n, (unsigned long)header.length, (unsigned long)total, (unsigned long)kern.size());
    }
    kolm::ByteView subtable;
    if (!kern.Sub(total, header.length, subtable)) return;  // inside, as just checked
    const kolm::ByteView data = subtable.From(std::min(layout.subtableHeader, subtable.size()));
    uint32_t computed = 0;
    const uint32_t headerSize = uint32_t(layout.subtableHeader);
    switch (header.format) {
      case kOrderedList:
        computed = headerSize + CheckKernOrderedList(data, glyphCount, int(n));
        break;
      case kStateTable:
        if (!layout.variations) return ReportText("unknown kerning subtable format", header.format, kError);
        {
          std::vector<uint32_t> boundaries;
          CheckStateTable(data, glyphCount, 4, 4, 0xFFFF, boundaries);
          CheckKernValueTables(data, boundaries);
        }
        break;
      case kSimpleArray:
        computed = CheckKernSimpleArray(subtable, glyphCount, layout.subtableHeader);
        break;
      case kIndexArray:
        if (!layout.variations) return ReportText("unknown kerning subtable format", header.format, kError);
        ++indexArrays;
        // Its class arrays are as long as the glyph count: without one they cannot be found.
        if (glyphCount == kNoGlyphLimit) break;
        if (uint32_t size = CheckKernIndexArray(data, glyphCount, indexArrays); size != 0) computed = headerSize + size;
        break;
      default:
        return ReportText("unknown kerning subtable format", header.format, kError);
    }
    if (computed > header.length) {
      ReportText("computed kern subtable length is too big", computed - header.length, kError);
    } else if (computed != 0 && computed < header.length) {
      ReportText("computed kern subtable length is too small", computed - header.length, kWarning);
    }
    total += header.length;
  }
  if (total != kern.size()) ReportText("bad kerning table size, difference =", uint32_t(kern.size() - total), kError);
}

void TestKern(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("kern", kTestingOptional);
  // Any font may have the table, whatever its outlines: what it holds is what is checked.
  BlockOwner kern(GetTableCopy(font, tag::kern, usn));
  if (kern == nullptr) {
    PrintTableStatus("kern", kNotPresent);
    return;
  }
  CheckKern(font, BlockView(kern.get()), usn);
  PrintTableStatus("kern", kTestComplete);
}

TableTestRegistration registration(tag::kern, TestKern);

}  // namespace
}  // namespace kolmcheck
