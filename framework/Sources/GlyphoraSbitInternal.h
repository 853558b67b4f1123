// Internal: what the embedded-bitmap files share: the edit handle's records, the glyph records of
// the work files, the layout of the tables on save and the bit-level routines.
//
// A work file holds glyph records back to back; a record is a big-endian uint16 length (counting
// itself), the 8 bytes of big glyph metrics, then height rows of (width + 7) / 8 bytes. Records
// are never removed: a replaced image that does not fit is appended and the old one left behind.
#ifndef GLYPHORA_SBIT_INTERNAL_H
#define GLYPHORA_SBIT_INTERNAL_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "FontTableBuilder/FontTableBuilder.h"
#include "KolmCodes.h"
#include "KolmReader.h"
#include "KolmSBIT.h"

namespace kolm::sbit {

constexpr uint32_t kNoRecord = kSBITNoGlyphRecord;
constexpr uint32_t kRecordHead = 10;         // length and metrics
constexpr uint32_t kMetricsSize = 8;
constexpr uint32_t kSmallMetricsSize = 5;
constexpr uint32_t kLineMetricsSize = 12;
constexpr uint32_t kMaxImageBytes = 0xFFFF - kRecordHead;  // what a record's length can hold
constexpr uint8_t kNoVertical = 0xFF;

inline SBITEditRecord& Edit(SBITEditHandle h) { return *reinterpret_cast<SBITEditRecord*>(*h); }
inline SBITStrikeRecord& StrikeAt(SBITEditHandle h, uint32_t i) { return Edit(h).strikes[i]; }
inline uint32_t* Offsets(const SBITStrikeRecord& strike) {
  return reinterpret_cast<uint32_t*>(*strike.glyphOffsets);
}

// The index of the strike with the ppem; -1 when none.
int32_t FindPointSize(SBITEditHandle h, uint16_t ppem);

// A whole glyph record read from a work file (-46 for a length of 7 or less, -3 for a read
// failure), with the trace lines of a record read.
bool RetrieveBits(int fd, uint32_t position, std::vector<uint8_t>& record, USNBlock* usn);
// The 8 metric bytes of the record at position.
bool RetrieveMetrics(int fd, uint32_t position, uint8_t* metrics, USNBlock* usn);

// Sends one formatted trace line straight through the block's progress callback.
void Trace(USNBlock* usn, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A table-builder failure in the block, converted and reported in the framework's domain.
bool BufferFailed(USNBlock* usn);

// Owns a table-builder buffer until it is disposed of or converted (release() then).
struct BufferDeleter {
  void operator()(FTBRecord** ftb) const;
};
using Buffer = std::unique_ptr<FTBRecord*, BufferDeleter>;
inline uint32_t LengthOf(FTBHandle ftb) { return (**ftb).currentLength; }

// ---- layout on save ----

struct RangeEntry {
  uint16_t first;
  uint16_t last;
  uint8_t monospace;
  uint8_t vertical;
};

struct Analysis {
  uint16_t firstGlyph = 0;
  uint16_t lastGlyph = 0;
  std::vector<RangeEntry> ranges;
};

// Cuts the strike's glyphs into ranges; -52 when no glyph has a record.
bool MakeAnalysis(SBITEditHandle h, uint32_t strike, Analysis& analysis, USNBlock* usn);
// Appends the strike's index subtable array and subtables (padded to 4) to index and its images
// to data; returns the bytes added to index.
uint32_t AddIndexSubtable(SBITEditHandle h, uint32_t strike, const Analysis& analysis,
                          FTBHandle data, FTBHandle index, USNBlock* usn);

// ---- bits ----

// Rows of width bits one after another from bit 0 of bits, each padded to a byte in rows; -46
// when bits is too short, -47 when the rows pass what a record holds.
bool DecompressBitAlignedBits(ByteView bits, uint8_t height, uint8_t width,
                              std::vector<uint8_t>& rows, USNBlock* usn);
// The record's rows packed bit-aligned, padded to a byte only at the end.
std::vector<uint8_t> CompressBits(const std::vector<uint8_t>& record, USNBlock* usn);
// Removes blank rows at the top and bottom of height rows of width bits (all kept when every row
// is blank) and gives their counts.
void TightenBits(std::vector<uint8_t>& rows, uint32_t width, uint32_t height, int16_t& topRemoved,
                 int16_t& bottomRemoved);
bool AllZeroBytes(const uint8_t* bytes, size_t count);

}  // namespace kolm::sbit

#endif
