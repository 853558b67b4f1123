// The layout of the bitmap tables on save: each strike's glyphs cut into ranges, each range
// written as index format 1 with image format 1 (small metrics) or 6 (vertical metrics), or, for a
// run of at least 51 glyphs of equal metrics, index format 2 with image format 5; and the bit-level
// routines that unpack, pack and trim glyph rows.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "GlyphoraSbitInternal.h"
#include "KolmCheckpoint.h"

// Turns one strike's glyph records into index and image bytes in two passes. MakeAnalysis comes
// first: it finds the stretches of consecutive glyphs with records, loads their metrics from the
// work file and splits them by metrics into range entries. AddIndexSubtable then walks those
// entries in order, reads the glyph records again and appends to growing buffers, whose current
// lengths supply the stored offsets. The strike must therefore stay unchanged between the two
// calls. A failure is left in the USNBlock and ends the pass with false or 0.
KOLM_SOURCE_FILE("Sources/GlyphoraSbit");

namespace kolm::sbit {

namespace {

// A run shorter than this (last - first below 50) is not worth a monospace subtable.
constexpr uint32_t kMonospaceSpan = 50;

constexpr char kVariableText[] =
    "\tRetrieving (variable-width) bits for glyph %d, range %d-%d, offset == %d\n";
constexpr char kMonospaceText[] =
    "\tRetrieving (monospace) bits for glyph %d, range %d-%d, offset == %d\n";
// Both values are the addresses of the two buffers, not their sizes.
constexpr char kCompressedText[] = "\t\tBits compressed from 0x%lX into 0x%lX\n";

struct Run {
  uint32_t first;
  uint32_t last;
};

// Only 0xFF in all three vertical bytes means there are none: FF FF 00 still counts as vertical.
bool HasRealVertical(const uint8_t* metrics) {
  return !(metrics[5] == kNoVertical && metrics[6] == kNoVertical && metrics[7] == kNoVertical);
}

// Compares the vertical bytes too, so in a run of equal metrics one glyph's answer about vertical
// metrics holds for all.
bool EqualBigMetrics(const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, kMetricsSize) == 0;
}

// The maximal runs of consecutive glyphs that have a record in the strike.
std::vector<Run> MakeSingleRanges(uint32_t glyphCount, const uint32_t* offsets) {
  // A glyph without a record closes the current run, so no range ever covers a glyph that has
  // nothing to read. With records at glyphs 0, 3, 4 and 5 the runs are 0-0 and 3-5.
  std::vector<Run> runs;
  bool open = false;
  for (uint32_t g = 0; g < glyphCount; ++g) {
    if (offsets[g] == kNoRecord) {
      open = false;
    } else if (open) {
      runs.back().last = g;
    } else {
      runs.push_back({g, g});
      open = true;
    }
  }
  return runs;
}

// The 8 metric bytes of every glyph of the run, in glyph order.
bool MakeMetricsBlock(int fd, const uint32_t* offsets, Run run, std::vector<uint8_t>& block,
                      USNBlock* usn) {
  block.assign(size_t(run.last - run.first + 1) * kMetricsSize, 0);
  for (uint32_t g = run.first; g <= run.last; ++g)
    if (!RetrieveMetrics(fd, offsets[g], block.data() + size_t(g - run.first) * kMetricsSize, usn))
      return false;
  return true;
}

// Reads the metrics block of one run by glyph.
struct MetricsOf {
  // Held by reference: the block must outlive this reader, and g must lie within run, since
  // nothing checks it.
  const std::vector<uint8_t>& block;
  Run run;
  const uint8_t* operator()(uint32_t g) const {
    return block.data() + size_t(g - run.first) * kMetricsSize;
  }
};

// The first run of at least 51 equal-metric glyphs starting at or after start.
std::optional<Run> FindMonospaceBlock(uint32_t start, const MetricsOf& metrics) {
  const uint32_t last = metrics.run.last;
  uint32_t i = start;
  // Each step compares i with i + 1, so the loop stops before last; a single remaining glyph never
  // forms a run.
  while (i < last) {
    if (!EqualBigMetrics(metrics(i), metrics(i + 1))) {
      ++i;
      continue;
    }
    uint32_t end = i + 1;
    while (end < last && EqualBigMetrics(metrics(end), metrics(end + 1))) ++end;
    // The span is one less than the glyph count: equal glyphs 10-60 give 50 and are taken, 10-59
    // give 49 and are passed over.
    if (end - i >= kMonospaceSpan) return Run{i, end};
    // No longer run can begin inside the one just measured, because glyph end + 1 differs from it,
    // so the search resumes there.
    i = end + 1;
  }
  return std::nullopt;
}

// The first run of glyphs with vertical metrics at or after start, cut at stretchEnd.
std::optional<Run> FindVerticalBlock(uint32_t start, uint32_t stretchEnd,
                                     const MetricsOf& metrics) {
  for (uint32_t v = start; v <= stretchEnd; ++v) {
    if (!HasRealVertical(metrics(v))) continue;
    uint32_t end = v;
    while (end < stretchEnd && HasRealVertical(metrics(end + 1))) ++end;
    return Run{v, end};
  }
  return std::nullopt;
}

void Emit(std::vector<RangeEntry>& out, uint32_t first, uint32_t last, bool mono, bool vertical) {
  out.push_back({uint16_t(first), uint16_t(last), uint8_t(mono), uint8_t(vertical)});
}

// Cuts one single range into range entries.
bool MakeRanges(int fd, const uint32_t* offsets, Run run, std::vector<RangeEntry>& out,
                USNBlock* usn) {
  std::vector<uint8_t> block;
  if (!MakeMetricsBlock(fd, offsets, run, block, usn)) return false;
  MetricsOf metrics{block, run};
  // g is the first glyph not yet put in a range, and every pass moves it on, so the entries cover
  // the run in order without gaps or overlaps. For a run 0-99 with equal metrics at 20-79 and
  // vertical metrics at 5-9, the entries are 0-4, 5-9, 10-19, 20-79 and 80-99.
  uint32_t g = run.first;
  while (g <= run.last) {
    std::optional<Run> mono = FindMonospaceBlock(g, metrics);
    if (!mono || mono->first > g) {
      // The stretch before the monospace block, or the whole rest of the run when there is none.
      // The subtraction cannot wrap, as mono->first is above g here.
      const uint32_t stretchEnd = mono ? mono->first - 1 : run.last;
      while (g <= stretchEnd) {
        std::optional<Run> vertical = FindVerticalBlock(g, stretchEnd, metrics);
        if (!vertical) {
          Emit(out, g, stretchEnd, false, false);
          g = stretchEnd + 1;
          break;
        }
        if (vertical->first > g) Emit(out, g, vertical->first - 1, false, false);
        Emit(out, vertical->first, vertical->last, false, true);
        g = vertical->last + 1;
      }
    }
    // Without a monospace block the stretch above reached run.last, so nothing is left.
    if (!mono) break;
    Emit(out, mono->first, mono->last, true, HasRealVertical(metrics(mono->first)));
    g = mono->last + 1;
  }
  return true;
}

// Writes one range's subtable into subtables and its images into data.
bool WriteRange(const SBITStrikeRecord& strike, const RangeEntry& range, FTBHandle data,
                FTBHandle subtables, USNBlock* usn) {
  const int fd = strike.workFileRefNum;
  const uint32_t* offsets = Offsets(strike);
  // Taken before any image is appended: it is where this range's images start in data, and the
  // glyph offsets below count from it.
  const uint32_t imageDataOffset = LengthOf(data);
  std::vector<uint8_t> record;
  if (range.monospace) {
    if (!RetrieveBits(fd, offsets[range.first], record, usn)) return false;
    // Rows are packed without padding between them, so 9 rows of 7 bits make 63 bits, or 8 bytes.
    // Size and metrics come from the first glyph and stand for the whole range; they are written
    // before the loop reuses record.
    const uint32_t imageSize = (uint32_t(record[2]) * record[3] + 7) / 8;
    FTBAppendShort(subtables, 2, usn);
    FTBAppendShort(subtables, 5, usn);
    FTBAppendLong(subtables, imageDataOffset, usn);
    FTBAppendLong(subtables, imageSize, usn);
    FTBAppendData(subtables, record.data() + 2, kMetricsSize, usn);
    if (BufferFailed(usn)) return false;
    for (uint32_t g = range.first; g <= range.last; ++g) {
      Trace(usn, kMonospaceText, int(g), int(range.first), int(range.last), int(offsets[g]));
      if (!RetrieveBits(fd, offsets[g], record, usn)) return false;
      std::vector<uint8_t> packed = CompressBits(record, usn);
      // This subtable stores one image size and no offsets for single glyphs, so each image must
      // take exactly imageSize bytes for the next to be found.
      packed.resize(imageSize, 0);
      FTBAppendData(data, packed.data(), imageSize, usn);
      if (BufferFailed(usn)) return false;
    }
    return true;
  }
  const uint16_t imageFormat = range.vertical ? 6 : 1;
  const uint32_t metricsBytes = range.vertical ? kMetricsSize : kSmallMetricsSize;
  FTBAppendShort(subtables, 1, usn);
  FTBAppendShort(subtables, imageFormat, usn);
  FTBAppendLong(subtables, imageDataOffset, usn);
  for (uint32_t g = range.first; g <= range.last; ++g) {
    if (imageFormat == 1)
      Trace(usn, kVariableText, int(g), int(range.first), int(range.last), int(offsets[g]));
    if (!RetrieveBits(fd, offsets[g], record, usn)) return false;
    // The offset is written before the glyph's bytes go into data, so it points at the metrics
    // that precede the image.
    FTBAppendLong(subtables, LengthOf(data) - imageDataOffset, usn);
    // Small metrics are the first 5 of the record's 8 metric bytes; the vertical 3 are left out.
    FTBAppendData(data, record.data() + 2, metricsBytes, usn);
    FTBAppendData(data, record.data() + kRecordHead, uint32_t(record.size() - kRecordHead), usn);
    if (BufferFailed(usn)) return false;
  }
  // One closing offset beyond the last glyph lets its length be found by subtraction like the
  // others. Two glyphs with 5 metric bytes and images of 10 and 12 bytes give 0, 15 and 32.
  FTBAppendLong(subtables, LengthOf(data) - imageDataOffset, usn);
  return !BufferFailed(usn);
}

}  // namespace

bool MakeAnalysis(SBITEditHandle h, uint32_t strike, Analysis& analysis, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const SBITStrikeRecord& s = StrikeAt(h, strike);
  const uint32_t* offsets = Offsets(s);
  const uint32_t glyphCount = Edit(h).glyphCount;
  // A strike may leave out any glyph, glyph 0 too (a strike of some script's glyphs alone), but
  // one without any glyph has no range to write.
  std::vector<Run> runs = MakeSingleRanges(glyphCount, offsets);
  if (runs.empty()) {
    KOLM_FAIL(usn, kErrStrikeWithoutMissingGlyph);
    return false;
  }
  analysis.ranges.clear();
  // The first and last glyph span the whole strike, including gaps between runs that belong to no
  // range.
  analysis.firstGlyph = uint16_t(runs.front().first);
  analysis.lastGlyph = uint16_t(runs.back().last);
  for (const Run& run : runs)
    if (!MakeRanges(s.workFileRefNum, offsets, run, analysis.ranges, usn)) return false;
  return true;
}

// On failure returns 0, and index and data may already hold part of the strike, so the caller has
// to check usn and not use the buffers.
uint32_t AddIndexSubtable(SBITEditHandle h, uint32_t strike, const Analysis& analysis,
                          FTBHandle data, FTBHandle index, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const SBITStrikeRecord& s = StrikeAt(h, strike);
  const uint32_t before = LengthOf(index);
  const uint32_t arrayBytes = 8 * uint32_t(analysis.ranges.size());
  // Subtables are gathered apart because the array of entries must come before them in index.
  Buffer subtables(NewFTBHandle(1024, usn));
  if (BufferFailed(usn)) return 0;
  for (const RangeEntry& range : analysis.ranges) {
    FTBAppendShort(index, range.first, usn);
    FTBAppendShort(index, range.last, usn);
    // The offset counts from the start of the array and must be taken before WriteRange adds the
    // subtable. With two ranges, the first monospace (20 bytes), the entries hold 16 and 36.
    FTBAppendLong(index, arrayBytes + LengthOf(subtables.get()), usn);
    if (BufferFailed(usn)) return 0;
    if (!WriteRange(s, range, data, subtables.get(), usn)) return 0;
  }
  FTBAppendFTBHandle(index, subtables.get(), usn);
  FTBForceAlignment(index, 4, usn);
  if (BufferFailed(usn)) return 0;
  return LengthOf(index) - before;
}

bool DecompressBitAlignedBits(ByteView bits, uint8_t height, uint8_t width,
                              std::vector<uint8_t>& rows, USNBlock* usn) {
  const uint32_t rowBytes = (width + 7u) / 8u;
  if (rowBytes * height > kMaxImageBytes) {
    KOLM_FAIL(usn, kErrBdatTooLarge);
    return false;
  }
  if (!bits.Has(0, (uint32_t(height) * width + 7) / 8)) {
    KOLM_FAIL(usn, kErrBadBdat);
    return false;
  }
  // Cleared first, since the loop only sets bits. A zero height or width gives empty rows and
  // still succeeds.
  rows.assign(size_t(rowBytes) * height, 0);
  const uint8_t* in = bits.data();
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t x = 0; x < width; ++x) {
      // Input bits run on across rows while output rows start on a byte. At width 10, row 1,
      // column 9 is read from bit 19 (byte 2, mask 0x10) and goes to byte 3, mask 0x40.
      const uint32_t bit = r * width + x;
      if (in[bit / 8] & (0x80 >> (bit % 8))) rows[r * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  return true;
}

std::vector<uint8_t> CompressBits(const std::vector<uint8_t>& record, USNBlock* usn) {
  const uint32_t height = record[2], width = record[3];
  const uint32_t rowBytes = (width + 7) / 8;
  std::vector<uint8_t> packed((height * width + 7) / 8, 0);
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = kRecordHead + size_t(r) * rowBytes + x / 8;
      // A record whose metrics were changed to promise more rows than it holds reads as blank.
      if (at >= record.size() || !(record[at] & (0x80 >> (x % 8)))) continue;
      // The reverse of the unpacking above: at width 5, row 1 begins at bit 5 of the first byte,
      // directly after row 0.
      const uint32_t bit = r * width + x;
      packed[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    }
  Trace(usn, kCompressedText, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(record.data())),
        static_cast<unsigned long>(reinterpret_cast<uintptr_t>(packed.data())));
  return packed;
}

bool AllZeroBytes(const uint8_t* bytes, size_t count) {
  return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

void TightenBits(std::vector<uint8_t>& rows, uint32_t width, uint32_t height, int16_t& topRemoved,
                 int16_t& bottomRemoved) {
  topRemoved = bottomRemoved = 0;
  if (width == 0 || height == 0) return;
  const size_t rowBytes = (width - 1) / 8 + 1;
  uint32_t top = 0;
  while (top < height && AllZeroBytes(rows.data() + top * rowBytes, rowBytes)) ++top;
  // Keeping an all-blank image whole also guarantees that the loop below meets a row with ink and
  // stops, as it has no bound of its own.
  if (top == height) return;
  uint32_t bottom = 0;
  while (AllZeroBytes(rows.data() + (height - 1 - bottom) * rowBytes, rowBytes)) ++bottom;
  // The bottom goes first, while row positions still match the original height. Of 5 rows with 0,
  // 1 and 4 blank, row 4 is cut, then the first two, leaving rows 2 and 3.
  rows.erase(rows.begin() + (height - bottom) * rowBytes, rows.end());
  rows.erase(rows.begin(), rows.begin() + top * rowBytes);
  topRemoved = int16_t(top);
  bottomRemoved = int16_t(bottom);
}

}  // namespace kolm::sbit
