/*
 * Reads the header of an AAT lookup table, checks it against the font's glyph count, and turns a
 * glyph into the offset of its record. A caller runs CheckLookupHeader first, then compares its
 * table's size with LookupTableMinimum, and only then asks LookupRecordOffset glyph by glyph. The
 * header is read afresh from the view by each of these, so no state is kept between calls. Formats
 * 2, 4 and 6 share one path, in which SearchedUnits decides where the real units stop and the
 * 0xFFFF end unit begins.
 */
#include "LookupChecks.h"

#include "LookupTables/LookupTables.h"
#include "Report.h"

namespace kolmcheck {
namespace {

constexpr uint16_t kSegmentUnitSize = 6;
constexpr uint16_t kSingleUnitSize = 4;
constexpr uint16_t kEndGlyph = 0xFFFF;
// Six 16-bit words come before the first unit: the format, the unit size, the unit count and the
// three search fields.
constexpr size_t kUnitsOffset = 12;

struct FormatTexts {
  const char* size;
  const char* count;
  const char* range;
  const char* selector;
  const char* shift;
  const char* marker;
};

// Stops at the first fault, so a header gets at most one Error here. The unit size comes first
// because the later steps use it to locate and count units.
bool CheckSearchFields(const kolm::ByteView& lookup, const LookupHeader& header, uint16_t unitSize,
                       uint32_t glyphCount, const FormatTexts& texts) {
  if (header.unitSize != unitSize) {
    ReportText(texts.size, header.unitSize, kError);
    return false;
  }
  const uint32_t n = header.unitCount;
  const uint32_t searched = SearchedUnits(lookup, header);
  // A lookup holding nothing but a counted end unit has 0 searched units and fails here, yet the
  // text shows nUnits as stored, 1.
  if (searched < 1 || searched > glyphCount) {
    ReportText(texts.count, n, kError);
    return false;
  }
  // The search fields are judged against nUnits as stored, which may include the end unit, not
  // against the searched count.
  const kolm::SearchFieldsVerdict verdict = kolm::JudgeSearchFields(header.search, n, unitSize);
  if (!verdict.searchRange) {
    ReportText(texts.range, header.search.searchRange, kError);
    return false;
  }
  if (!verdict.entrySelector) {
    ReportText(texts.selector, header.search.entrySelector, kError);
    return false;
  }
  if (!verdict.rangeShift) {
    ReportText(texts.shift, header.search.rangeShift, kError);
    return false;
  }
  return true;
}

// The 0xFFFF unit ends the units: right after the searched ones (when nUnits counts it, it is
// the last of them). words is the number of 0xFFFF words that open it. Its value word is read by
// no reader: one other than 0 is only noted.
bool HasEndUnit(const kolm::ByteView& lookup, const LookupHeader& header, size_t words, const char* valueText) {
  // With 3 searched units of 6 bytes the end unit starts at 12 + 18 = 30: its marker words are at
  // 30 and 32, its value at 34.
  const size_t end = kUnitsOffset + size_t{header.unitSize} * SearchedUnits(lookup, header);
  for (size_t i = 0; i < words; ++i) {
    uint16_t glyph = 0;
    if (!lookup.U16(end + 2 * i, glyph) || glyph != kEndGlyph) return false;
  }
  uint16_t value = 0;
  if (!lookup.U16(end + 2 * words, value)) return false;
  if (value != 0) ReportText(valueText, value, kNotice);
  return true;
}

}  // namespace

uint32_t SearchedUnits(const kolm::ByteView& lookup, const LookupHeader& header) {
  // Without units the subtraction below would wrap, and a unit under 2 bytes cannot hold the glyph
  // word that is tested.
  if (header.unitCount == 0 || header.unitSize < 2) return header.unitCount;
  uint16_t glyph = 0;
  // For 5 units of 6 bytes the last one starts at 12 + 24 = 36; 0xFFFF there leaves 4 searched
  // units. If that word lies past the view, all 5 count.
  const size_t last = kUnitsOffset + size_t{header.unitSize} * (header.unitCount - 1u);
  return lookup.U16(last, glyph) && glyph == kEndGlyph ? header.unitCount - 1u : header.unitCount;
}

LookupHeader ReadLookupHeader(const kolm::ByteView& lookup) {
  // A field past the view reads as 0: the caller's size check then finds the table too small.
  auto field = [&](size_t at) {
    uint16_t value = 0;
    return lookup.U16(at, value) ? value : uint16_t{0};
  };
  LookupHeader header;
  header.format = field(0);
  // Format 8 keeps its first glyph and glyph count where the binary-search formats keep unit size
  // and count, so those fields stay 0.
  if (header.format == kLookupTrimmedArray) {
    header.firstGlyph = field(2);
    header.glyphCount = field(4);
    return header;
  }
  header.unitSize = field(2);
  header.unitCount = field(4);
  header.search = {field(6), field(8), field(10)};
  return header;
}

size_t LookupTableMinimum(const kolm::ByteView& lookup, uint32_t glyphCount, const LookupRoom& room) {
  const LookupHeader header = ReadLookupHeader(lookup);
  switch (header.format) {
    case kLookupSimpleArray: return 2 * size_t{glyphCount} + room.simpleArray;
    case kLookupSegmentSingle:
    // 'lcar' gives 28 as the room for segments, so 3 searched units need 18 + 28 = 46 bytes.
    case kLookupSegmentArray: return size_t{kSegmentUnitSize} * SearchedUnits(lookup, header) + room.segments;
    case kLookupSingle: return size_t{kSingleUnitSize} * SearchedUnits(lookup, header) + room.singleTable;
    case kLookupTrimmedArray: return 2 * size_t{header.glyphCount} + room.trimmedArray;
    default: return 0;
  }
}

bool CheckLookupHeader(const kolm::ByteView& lookup, uint32_t glyphCount, const LookupTexts& texts,
                       USNBlock* usn) {
  const LookupHeader header = ReadLookupHeader(lookup);
  switch (header.format) {
    case kLookupSimpleArray:
    // These formats have no search fields or end unit to check; their length is left to the
    // caller's size comparison.
    case kLookupTrimmedArray:
      return true;
    case kLookupSegmentSingle:
    case kLookupSegmentArray: {
      const FormatTexts segment{texts.segmentSize,     texts.segmentCount, texts.segmentRange,
                                texts.segmentSelector, texts.segmentShift, texts.segmentMarker};
      if (!CheckSearchFields(lookup, header, kSegmentUnitSize, glyphCount, segment)) return false;
      // A segment opens with two glyph words, a single entry with one, hence the 2 here and the 1
      // below.
      if (!HasEndUnit(lookup, header, 2, texts.endValue)) ReportText(texts.segmentMarker, 0, kError);
      return true;
    }
    case kLookupSingle: {
      const FormatTexts single{texts.singleSize,     texts.singleCount, texts.singleRange,
                               texts.singleSelector, texts.singleShift, texts.singleMarker};
      if (!CheckSearchFields(lookup, header, kSingleUnitSize, glyphCount, single)) return false;
      if (!HasEndUnit(lookup, header, 1, texts.endValue)) ReportText(texts.singleMarker, 0, kError);
      return true;
    }
    default:
      ReportText(texts.format, header.format, kError);
      return false;
  }
}

uint16_t LookupRecordOffset(const kolm::ByteView& lookup, uint16_t glyph, const RecordOffsetTexts& texts,
                            ZeroSegmentGlyphs zeroSegment, USNBlock* usn) {
  const uint16_t format = ReadLookupHeader(lookup).format;
  uint8_t found = 0;
  const uint16_t offset = DoGenericLookup(lookup.data(), static_cast<uint32_t>(lookup.size()), glyph, &found, usn);
  // This comes before the test of found because a segment value of 0 points back at the lookup's
  // own start, where the word read would be header data or unit data, not a record offset.
  if (format == kLookupSegmentArray && (found || zeroSegment == ZeroSegmentGlyphs::kCovered) && lookup.size() >= 2) {
    // The search starts at the unit size, past the format word; the size test above keeps this
    // subtraction from wrapping.
    const uint8_t* segment = FindSegment(lookup.data() + 2, static_cast<uint32_t>(lookup.size() - 2), glyph, usn);
    if (segment != nullptr && kolm::LoadU16(segment + 4) == 0) {
      ReportText(texts.segmentArray, glyph, kWarning);
      return 0;
    }
  }
  if (!found) return 0;
  // A format 4 word of 0 reached through a nonzero segment value also returns 0, without a
  // Warning.
  if (offset == 0) {
    if (format == kLookupSegmentSingle) ReportText(texts.segmentSingle, glyph, kWarning);
    if (format == kLookupSingle) ReportText(texts.single, glyph, kWarning);
  }
  return offset;
}

}  // namespace kolmcheck
