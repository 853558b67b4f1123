// Small decoding steps over tuple variation data ('gvar', 'cvar') held in a table copy. Every
// step works on offsets into the copy and reads through the bounded reader: a step that would
// leave the copy answers kNoOffset. None of them reports findings.
#ifndef KOLMCHECK_TUPLE_VARIATIONS_H
#define KOLMCHECK_TUPLE_VARIATIONS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Kolm.h"
#include "KolmReader.h"

namespace kolmcheck {

constexpr size_t kNoOffset = static_cast<size_t>(-1);

// Bits of a tuple variation header's tuple index.
enum TupleIndexFlags : uint16_t {
  kEmbeddedPeakTuple = 0x8000,
  kIntermediateRegion = 0x4000,
  kPrivatePointNumbers = 0x2000,
  kTupleIndexMask = 0x0FFF,
};

// A packed count at offset: one byte below 0x80, else (b & 0x7F) * 256 + the next byte. The
// offset after it (count written when given).
size_t ReadPackedCount(kolm::ByteView data, size_t offset, uint32_t* count);
// The offset after packed point numbers covering count points; a count of 0 or less passes nothing.
size_t SkipPackedPoints(kolm::ByteView data, int32_t count, size_t offset);
// The offset after one run-length-encoded stream of exactly count deltas; kNoOffset when the
// runs overshoot count or count is negative.
size_t SkipPackedDeltas(kolm::ByteView data, int32_t count, size_t offset);
// The size of the tuple variation header with this tuple index.
size_t TupleHeaderSize(uint16_t tupleIndex, uint32_t axisCount);
// The offset of the header after the one at offset; kNoOffset when its index is not readable.
size_t NextTupleHeader(kolm::ByteView data, size_t header, uint32_t axisCount);
// Where the peak of the tuple whose header is at offset header lies: right behind the header's
// four bytes when embedded, else in the shared tuples at sharedTuples.
size_t GetTupleCoordinates(kolm::ByteView data, uint32_t axisCount, size_t sharedTuples, size_t header);
// How many of the tuple's peak coordinates lie strictly between -1.0 and 1.0 and are not 0; 0 when
// the axis count is 0 or the peak is not in the data.
uint32_t CountInnerCoordinates(kolm::ByteView data, uint32_t axisCount, size_t sharedTuples, size_t header);
// The length of glyph index's variation data in a 'gvar' copy; its offset from the table's start
// into dataOffset when given. 0 when the offsets are not in the copy.
uint32_t GetGlyphVariationData(kolm::ByteView gvar, uint32_t glyphIndex, uint32_t* dataOffset);

// The shared tuple count of the font's 'gvar' (0 without one); its coordinates into coordinates
// when given. A span between offsetToCoord and offsetToData that is reversed or runs past the
// table gives no coordinates.
uint32_t GetSharedCoordinates(KmemHandle font, std::vector<int16_t>* coordinates);

}  // namespace kolmcheck

#endif
