// What the 'gvar' and 'cvar' dumps share: the packed point (or value) numbers and packed deltas
// of a tuple's serialized data, the tuple header, and the coordinate lines of a tuple element.
#ifndef KOLMXML_TUPLE_VARIATIONS_H
#define KOLMXML_TUPLE_VARIATIONS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kolm.h"
#include "KolmReader.h"

class TTableDumper;

namespace kolmxml {

// Tuple header flags, shared by both tables.
constexpr uint16_t kTupleEmbeddedPeak = 0x8000;
constexpr uint16_t kTupleIntermediateRegion = 0x4000;
constexpr uint16_t kTuplePrivatePointNumbers = 0x2000;
constexpr uint16_t kTupleIndexMask = 0x0FFF;
// In the tuple count of a table or glyph: the tuples share one set of numbers.
constexpr uint16_t kTuplesSharePointNumbers = 0x8000;

// The count that begins packed numbers: one byte, or two when the first has its top bit set.
// False when it does not fit in the data.
bool ReadPackedNumberCount(kolm::ByteView data, size_t& offset, uint32_t& count);

// Unpacks count numbers from runs starting at offset; each is the previous one plus its stored
// difference, modulo 65536. False when a run would go past count (runs must end exactly at it)
// or past the data. offset moves past the numbers.
bool UnpackPackedNumbers(kolm::ByteView data, size_t& offset, uint32_t count,
                         std::vector<uint16_t>& numbers);

// Unpacks count deltas (zero, byte and word runs). False on a run past count or past the data.
// With traceRuns each run's length goes to standard error.
bool UnpackPackedDeltas(kolm::ByteView data, size_t& offset, uint32_t count,
                        std::vector<int16_t>& deltas, bool traceRuns = false);

// The packed forms the readers above take back: the numbers with their count (each run holds
// differences of one width, at most 128 of them; a difference is taken modulo 65536 and needs two
// bytes from 256 on) and the deltas (runs of zeros, bytes or words, at most 64 each).
std::vector<uint8_t> PackNumbers(const std::vector<uint16_t>& numbers);
std::vector<uint8_t> PackDeltas(const std::vector<int16_t>& deltas);

// One tuple header as it stands in the table: the peak and region coordinates it embeds are
// read here; a shared peak is the caller's to fetch.
struct TupleHeader {
  uint16_t dataSize = 0;
  uint16_t tupleIndex = 0;
  std::vector<int16_t> peak;  // embedded only; empty otherwise
  std::vector<int16_t> regionStart, regionEnd;  // empty without a region
  size_t length = 0;  // bytes the header takes
};

// Reads the header at offset for axisCount axes; false when it does not fit in the data.
bool ReadTupleHeader(kolm::ByteView data, size_t offset, uint32_t axisCount, TupleHeader& header);

// The version both roots write: rounded to a whole number ("%d.0").
std::string VersionText(KolmFixed version);

// A 2.14 number as the dumps print it ("%f" of its single-precision value).
std::string F2Dot14Text(int16_t value);

// The tupleCoordinate lines of the axes whose peak is not 0, then, for a region, their
// intermediateCoordinate lines (from the region's start to its end).
void OutputTupleCoordinates(TTableDumper& dumper, const std::vector<int16_t>& peak,
                            const TupleHeader& header);

// A tuple element's attributes after its size: index and the three flags ("TRUE" or "false"),
// the last flag under the given name.
std::string TupleFlagAttributes(const TupleHeader& header, const char* privateNumbersName);

}  // namespace kolmxml

#endif
