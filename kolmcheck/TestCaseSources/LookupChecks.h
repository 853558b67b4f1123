// The lookup-table checks the per-glyph AAT tables share (the header, and the record offset a
// glyph is given); each table names its own texts.
#ifndef KOLMCHECK_LOOKUP_CHECKS_H
#define KOLMCHECK_LOOKUP_CHECKS_H

#include <cstddef>
#include <cstdint>

#include "Kolm.h"
#include "KolmReader.h"
#include "LookupTables/SearchFields.h"

namespace kolmcheck {

enum LookupFormat : uint16_t {
  kLookupSimpleArray = 0,
  kLookupSegmentSingle = 2,
  kLookupSegmentArray = 4,
  kLookupSingle = 6,
  kLookupTrimmedArray = 8,
};

// The texts of one table, in the order: segment size, count, range, selector, shift, marker; the
// same for single tables; then the format text, and the Notice of a value in the end unit.
struct LookupTexts {
  const char* segmentSize;
  const char* segmentCount;
  const char* segmentRange;
  const char* segmentSelector;
  const char* segmentShift;
  const char* segmentMarker;
  const char* singleSize;
  const char* singleCount;
  const char* singleRange;
  const char* singleSelector;
  const char* singleShift;
  const char* singleMarker;
  const char* format;
  const char* endValue;
};

// The binary-search header of a lookup beginning at the view's first byte; fields past the view
// read as 0.
struct LookupHeader {
  uint16_t format = 0;
  uint16_t unitSize = 0;
  uint16_t unitCount = 0;
  kolm::SearchFields search;
  uint16_t firstGlyph = 0;  // format 8
  uint16_t glyphCount = 0;  // format 8
};
LookupHeader ReadLookupHeader(const kolm::ByteView& lookup);

// The units of a binary-search lookup (formats 2, 4 and 6) that its search covers: nUnits, less
// the 0xFFFF end unit when nUnits counts it (the formats allow either, and readers take both).
uint32_t SearchedUnits(const kolm::ByteView& lookup, const LookupHeader& header);

// What a table must hold besides its lookup's entries, by the lookup's format: added to 2 bytes a
// font glyph (format 0), 6 bytes a unit (2 and 4), 4 bytes a unit (6) or 2 bytes a covered glyph
// (8).
struct LookupRoom {
  size_t simpleArray;
  size_t segments;
  size_t singleTable;
  size_t trimmedArray;
};
// The smallest table size the lookup's format and counts allow (the end unit counted once,
// whether nUnits counts it or not); 0 for another format.
size_t LookupTableMinimum(const kolm::ByteView& lookup, uint32_t glyphCount, const LookupRoom& room);

// Checks the binary-search header and end marker of formats 2, 4 and 6 (formats 0 and 8 pass);
// false on a header fault or another format. A missing end marker is reported and passes; a value
// in the end unit, which no reader reads, is a Notice.
bool CheckLookupHeader(const kolm::ByteView& lookup, uint32_t glyphCount, const LookupTexts& texts,
                       USNBlock* usn);

// The Warnings of one table for a glyph whose record offset is 0, by the lookup's format.
struct RecordOffsetTexts {
  const char* segmentSingle;  // format 2: the segment's value
  const char* segmentArray;   // format 4: the segment's own value, where its offsets would lie
  const char* single;         // format 6: the entry's value
};

// Which glyphs of a format 4 segment whose own value is 0 get the Warning: every glyph the
// segment covers, or only those the lookup finds (their word read through offset 0 lies inside
// the lookup).
enum class ZeroSegmentGlyphs { kCovered, kFound };

// The offset of the glyph's record that the lookup of a table of per-glyph records gives; 0 when
// it gives none. A zero offset of format 2 or 6, and a format 4 segment whose own value is 0, are
// reported as a Warning naming the glyph; formats 0 and 8 give 0 to the glyphs without a record.
uint16_t LookupRecordOffset(const kolm::ByteView& lookup, uint16_t glyph, const RecordOffsetTexts& texts,
                            ZeroSegmentGlyphs zeroSegment, USNBlock* usn);

}  // namespace kolmcheck

#endif
