// What the table tests share: a copy of a table, one glyph's metrics, the units per em, a
// resizable block with byte-range editing, byte helpers, a sorted set of 16-bit values and the
// assertion aid.
#ifndef KOLMCHECK_SUPPORT_ROUTINES_H
#define KOLMCHECK_SUPPORT_ROUTINES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Kolm.h"
#include "KolmReader.h"

namespace kolmcheck {

// ---- Blocks: memory of the validator's own that knows its size. A resize may move a block:
// use the address returned. New bytes are not cleared. Null when memory is short.

uint8_t* NewBlock(size_t size);
uint8_t* NewBlockCopy(size_t size, const void* source);
size_t GetBlockSize(const uint8_t* block);
// Contents up to the smaller size are kept; a failed resize leaves the block as it was.
uint8_t* SetBlockSize(uint8_t* block, size_t newSize);
void DisposeBlock(uint8_t* block);

// Replaces oldLength bytes at offset by newLength bytes (copied from source when given), moving
// the bytes behind them. A negative length, or a range outside the block, is an assertion and
// leaves the block as it was.
uint8_t* ReplaceBlockBytes(uint8_t* block, int64_t offset, int64_t oldLength, int64_t newLength,
                           const void* source);
// A positive delta inserts delta bytes at offset; zero or a negative delta removes -delta bytes.
uint8_t* InsertBlockBytes(uint8_t* block, int64_t offset, int64_t delta);

struct BlockDisposer {
  void operator()(uint8_t* block) const { DisposeBlock(block); }
};
using BlockOwner = std::unique_ptr<uint8_t, BlockDisposer>;
// The block's bytes for the bounded reader; empty for null.
kolm::ByteView BlockView(const uint8_t* block);

// ---- Bytes

// 1 when the first count bytes are equal; a count of 0 answers 1.
int EqualBytes(const void* a, const void* b, int64_t count);
// A null address or a negative count is an assertion, and nothing is written.
void FillBytes(void* address, int64_t count, uint8_t value);
void ClearBytes(void* address, int64_t count);

// ---- Table access

// A copy of the table in a new block, the caller's to free; null when the font has no such
// table, its length is 0 or memory is short. The status block is cleared first.
uint8_t* GetTableCopy(KmemHandle font, uint32_t tag, USNBlock* usn);
// The one finding of a table too short for the fields its test reads, an Error: "'hhea' table is
// too short: 20 bytes, 36 needed". The test then checks nothing it would have read from them.
void ReportTableTooShort(const char* tag, size_t size, size_t needed);
// Its text.
std::string TableTooShortText(const char* tag, size_t size, size_t needed);

struct GlyphMetric {
  uint16_t advance = 0;
  int16_t sideBearing = 0;
};

// The metrics of a glyph numbered from 1 (glyph index + 1) from 'hmtx' (header 'hhea') or 'vmtx'
// (header 'vhea'). False, with the record zeroed, when the header or the metrics table is
// missing or too short for the glyph, or the header counts no long metrics.
bool GetGlyphMetric(KmemHandle font, uint32_t glyphNumber, uint32_t headerTag, GlyphMetric& metric,
                    USNBlock* usn);
// GetGlyphMetric for many glyphs of one font: the header and the metrics table read once. The
// horizontal long-metric count is the font's fact (FontFacts), so that one damaged 'hhea' or
// 'hmtx' is one finding.
class GlyphMetricReader {
 public:
  GlyphMetricReader(KmemHandle font, uint32_t headerTag, USNBlock* usn);
  bool Get(uint32_t glyphNumber, GlyphMetric& metric) const;
  // Why Get fails for the glyph, naming the table and the field: "'hhea' numberOfHMetrics is 0".
  std::string Problem(uint32_t glyphNumber) const;
  // Reports that Get failed for the glyph, so that unchecked is not checked: for the horizontal
  // metrics through the font's fact (its fault once, and a Notice), for the vertical ones as a
  // Warning naming the problem.
  void ReportUnread(uint32_t glyphNumber, const char* unchecked) const;

 private:
  KmemHandle font_ = nullptr;
  bool vertical_ = false;
  bool headerRead_ = false;
  uint16_t longMetrics_ = 0;
  kolm::ByteView metrics_;
};

// Horizontal into the first record, vertical into the second (each when given); false when a
// record asked for could not be read.
bool ReadGlyphMetrics(KmemHandle font, uint32_t glyphNumber, GlyphMetric* horizontal,
                      GlyphMetric* vertical, USNBlock* usn);

// True when 'name' holds a record with the name ID (any platform, script and language); a
// negative ID names none.
bool FontHasName(KmemHandle font, int32_t nameID);

// True when the font's outlines are PostScript charstrings ('CFF ' or 'CFF2') and it has no
// 'glyf': it needs no 'loca' either, and the checks that walk TrueType outlines have nothing to
// walk.
bool HasOnlyCffOutlines(KmemHandle font);

// 1000 for 'OTTO' and 'TYP1', 4096 for 'NFNT', 'head' unitsPerEm for 'true' (0 without 'head');
// any other format is reported (Information) and gives 0.
uint32_t GetUnitsPerEm(KmemHandle font, USNBlock* usn);

// ---- Offset collection: 16-bit values kept ascending without repeats; room for 50 at first,
// 20 more each time it is full.

struct OffsetCollection {
  uint32_t count = 0;
  uint32_t capacity = 0;
  std::vector<uint16_t> values;  // values[0 .. count) are in use
};

OffsetCollection* NewOffsetCollection();
void AddOffsetToCollection(OffsetCollection* collection, uint16_t value);
void DisposeOffsetCollection(OffsetCollection* collection);

// ---- Assertion aid: "text: value" to the system log at debug level; the run goes on. Nothing
// reaches the findings report, standard output or standard error.

void DebugAssert(const char* text, long value);
// The same for a text without a value.
void DebugMessage(const char* text);

// Where the assertion aid's texts go: the system log, unless a test listens in.
using DebugMessageSink = void (*)(const char* message);
void SetDebugMessageSink(DebugMessageSink sink);  // null: the system log again

// A tag's four characters.
std::string TagText(uint32_t tag);

}  // namespace kolmcheck

#endif
