// 'gvar': the header, its shared coordinates and glyph offsets, then each glyph's tuple
// variations: headers, peaks, intermediate regions and the point and delta streams they carry.
// Every offset is absolute in the table copy; the copy bounds every read.
#include <algorithm>
#include <optional>

#include "GlyphOutline.h"
#include "TableTests.h"
#include "TupleVariations.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kGvarVersion = 0x00010000;
constexpr size_t kGvarHeaderSize = 20;
constexpr uint16_t kLongOffsets = 0x0001;
constexpr uint16_t kUndefinedFlags = 0xFFFE;
constexpr uint32_t kSmallestEntry = 8;  // glyph data of 1 to 8 bytes cannot hold a tuple
constexpr uint16_t kSharedPointNumbers = 0x8000;
constexpr uint16_t kTupleCountMask = 0x0FFF;
constexpr uint16_t kReservedTupleFlag = 0x1000;
constexpr uint32_t kMostPoints = 1000;
constexpr int16_t kSmallestDataOffset = 5;
constexpr int16_t kPhantomPoints = 4;
constexpr int32_t kOne = 0x4000;  // 1.0 in 2.14

uint32_t Extended(int32_t value) { return uint32_t(value); }
uint32_t RoundedUpToEven(int64_t value) { return uint32_t((value + 1) & ~int64_t(1)); }
bool OutOfRange(int16_t coordinate) { return coordinate < -kOne || coordinate > kOne; }

// Reports an Error and answers the finding result of CheckGlyphVariations.
int Finding(const char* text, uint32_t value) {
  ReportText(text, value, kError);
  return 1;
}

struct GvarHeader {
  uint32_t version = 0;
  uint16_t axisCount = 0;
  uint16_t sharedCount = 0;
  uint32_t offsetToCoord = 0;
  uint16_t glyphCount = 0;
  uint16_t flags = 0;
  uint32_t offsetToData = 0;
};

// One glyph's variation data as the checks walk it.
struct GlyphVariations {
  kolm::ByteView gvar;     // the whole table copy
  uint32_t glyphNumber;    // glyph index + 1
  uint32_t axisCount;
  uint32_t sharedCount;    // shared tuples
  size_t sharedTuples;     // offset of the shared tuples
  size_t start;            // offset of the glyph's data
  uint32_t size;           // its length
};

// The peak, and for an intermediate region its bounds, of the tuple whose header is at header;
// 0, or 1 after a finding that ends the glyph's check.
int CheckTupleRegion(const GlyphVariations& glyph, size_t header, uint16_t tupleIndex) {
  const kolm::ByteView& gvar = glyph.gvar;
  const uint32_t g = glyph.glyphNumber;
  size_t bounds = header + 4;
  if ((tupleIndex & kEmbeddedPeakTuple) == 0) {
    if ((tupleIndex & kTupleIndexMask) >= glyph.sharedCount) return Finding("tupleIndex out of range", tupleIndex & kTupleIndexMask);
  } else {
    if ((tupleIndex & kTupleIndexMask) != 0) return Finding("expected tupeIndex == 0", tupleIndex & kTupleIndexMask);
    bool origin = true;
    for (uint32_t axis = 0; axis < glyph.axisCount; ++axis) {
      int16_t coordinate = 0;  // inside: the tuple header was proved
      if (!gvar.S16(bounds + axis * 2, coordinate) || OutOfRange(coordinate)) {
        return Finding("embedded coord out of range", g);
      }
      origin = origin && coordinate == 0;
    }
    if (origin) ReportText("embedded coord is at the origin???", g, kWarning);
    bounds += size_t(glyph.axisCount) * 2;
  }
  // A tuple without an intermediate region spans from 0 to its peak; one with a region may have
  // it around any peak, at 1.0 too: only the bounds themselves can be wrong.
  if ((tupleIndex & kIntermediateRegion) == 0) return 0;
  const size_t peaks = GetTupleCoordinates(gvar, glyph.axisCount, glyph.sharedTuples, header);
  for (uint32_t axis = 0; axis < glyph.axisCount; ++axis) {
    int16_t peak = 0;
    int16_t lower = 0;
    int16_t upper = 0;
    // Inside: the shared coordinates and the tuple header were proved.
    if (!gvar.S16(peaks + axis * 2, peak) || !gvar.S16(bounds + axis * 2, lower) ||
        !gvar.S16(bounds + (size_t(glyph.axisCount) + axis) * 2, upper) || OutOfRange(lower) || lower > peak) return Finding("bad lower bound in intermediate tuple", g);
    if (OutOfRange(upper) || upper < peak) return Finding("bad upper bound in intermediate tuple", g);
    // An axis whose peak is 0 takes no part in the region, whatever its bounds.
    if (lower == upper && peak != 0) ReportText("intermediate domain has a collapsed dimension", g, kWarning);
  }
  return 0;
}

// 0 when the glyph's variation data passes, 1 after a finding.
int CheckGlyphVariations(KmemHandle font, const GlyphVariations& glyph, USNBlock* usn) {
  const kolm::ByteView& gvar = glyph.gvar;
  const uint32_t g = glyph.glyphNumber;
  const int64_t S = glyph.size;
  uint16_t tupleCount = 0;
  int16_t D = 0;
  // Inside: data of a glyph is more than 8 bytes long, and inside the copy.
  if (!gvar.U16(glyph.start, tupleCount) || !gvar.S16(glyph.start + 2, D)) {
    return Finding("tupleData is beyond glyphVarSize", 0);
  }
  int result = 0;
  if (D < kSmallestDataOffset || (S != 0 && S <= D)) {
    ReportMessage(kError, "glyph (%d) has bad glyphVar->offsetToData: %x; glyphVarSize: %x", int(g), unsigned(int(D)), unsigned(S));
    result = 1;
  }
  // A walk that leaves the copy has left the glyph's data too.
  auto beyondCopy = [] { return Finding("tupleData is beyond glyphVarSize", 0); };
  const size_t dataStart = glyph.start + size_t(std::max<int16_t>(D, 0));
  size_t data = dataStart;
  uint32_t sharedPoints = 0;
  if ((tupleCount & kSharedPointNumbers) != 0) {
    data = ReadPackedCount(gvar, data, &sharedPoints);
    if (data == kNoOffset) return beyondCopy();
    // A count of 0 stands for all the glyph's points, as a tuple's own count does.
    if (sharedPoints > kMostPoints) return Finding("bad globalPointCount", sharedPoints);
    data = SkipPackedPoints(gvar, int32_t(sharedPoints), data);
    if (data == kNoOffset) return beyondCopy();
  }
  // The tuple headers lie between the glyph's 4-byte header and its serialized data: a count that
  // asks for more headers than lie there reads serialized data as headers, and nothing after it.
  if (D >= kSmallestDataOffset) {
    size_t end = glyph.start + 4;
    for (uint16_t t = 0; t < (tupleCount & kTupleCountMask); ++t) {
      uint16_t tupleIndex = 0;
      if (!gvar.U16(end + 2, tupleIndex)) break;  // the walk below says so
      end += TupleHeaderSize(tupleIndex, glyph.axisCount);
      if (end > dataStart) {
        ReportMessage(kError,
                      "'gvar' glyph index %u: tupleVariationCount is %u, but the tuple headers before its serialized "
                      "data (offsetToData %d) hold %u",
                      unsigned(g - 1), unsigned(tupleCount & kTupleCountMask), int(D), unsigned(t));
        return 1;
      }
    }
  }
  // The glyph's points with the phantom points, decoded once for the tuples that name them all.
  std::optional<int32_t> allPoints;
  size_t header = glyph.start + 4;
  for (uint16_t t = 0; t < (tupleCount & kTupleCountMask); ++t) {
    uint16_t tupleSize = 0;
    uint16_t tupleIndex = 0;
    if (!gvar.U16(header, tupleSize) || !gvar.U16(header + 2, tupleIndex) ||
        !gvar.Has(header, TupleHeaderSize(tupleIndex, glyph.axisCount))) {
      return Finding("tuple is beyond glyphVar->offsetToData", Extended(int32_t(header - dataStart)));
    }
    if (tupleSize < 1) return Finding("tupleSize should be > 0", tupleSize);
    if (CheckTupleRegion(glyph, header, tupleIndex) != 0) return 1;
    if ((tupleIndex & kReservedTupleFlag) != 0) return Finding("did not expect reserved_tuple_flag", Extended(int16_t(tupleIndex)));
    int32_t pointCount = int32_t(sharedPoints);
    if ((tupleIndex & kPrivatePointNumbers) != 0) {
      uint32_t privatePoints = 0;
      size_t after = ReadPackedCount(gvar, data, &privatePoints);
      if (after == kNoOffset) return beyondCopy();
      if (privatePoints > kMostPoints) return Finding("bad private tuple pointCount", privatePoints);
      after = SkipPackedPoints(gvar, int32_t(privatePoints), after);
      if (after == kNoOffset) return beyondCopy();
      if (after - data >= tupleSize) return Finding("tupleData is beyond tupleSize", uint32_t(after - data));
      data = after;
      pointCount = int32_t(privatePoints);
    }
    if (pointCount == 0) {
      if (!allPoints) {
        allPoints = CountGlyphPoints(font, g, usn) + kPhantomPoints;
        ClearUSN(usn);
      }
      pointCount = *allPoints;
    }
    if (pointCount < 0) return Finding("Point count is negative", Extended(pointCount));
    data = SkipPackedDeltas(gvar, pointCount, data);
    data = SkipPackedDeltas(gvar, pointCount, data);
    // After a bad offsetToData the data were read from a wrong place: that was the finding.
    if (data == kNoOffset) {
      if (result != 0) return 1;
      ReportMessage(kError, "'gvar' glyph index %u: the deltas of tuple %u are not %d x and %d y deltas inside the table",
                    unsigned(g - 1), unsigned(t), int(pointCount), int(pointCount));
      return 1;
    }
    header = NextTupleHeader(gvar, header, glyph.axisCount);
    if (S != 0) {
      if (header > dataStart) return Finding("tuple is beyond glyphVar->offsetToData", uint32_t(header - dataStart));
      const int64_t walked = int64_t(data - glyph.start);
      if (walked > S) return Finding("tupleData is beyond glyphVarSize", uint32_t(walked - S));
    }
  }
  if (header != dataStart) {
    return Finding("tuple is beyond glyphVar->offsetToData", uint32_t(int64_t(header) - int64_t(dataStart)));
  }
  const uint32_t length = RoundedUpToEven(int64_t(data - glyph.start));
  if (S != 0 && length != RoundedUpToEven(S)) return Finding("bad glyphVarSize", length);
  return result;
}

// The header and the shared coordinates; false after the finding that ends the test.
bool CheckGvarHeader(const GvarHeader& h, kolm::ByteView gvar, uint32_t fontAxes, uint32_t fontGlyphs) {
  const uint32_t offsetSize = (h.flags & kLongOffsets) != 0 ? 4 : 2;
  const uint64_t sharedBytes = uint64_t(h.sharedCount) * h.axisCount * 2;
  const auto fail = [](const char* text, uint32_t value) { return ReportText(text, value, kError), false; };
  if (h.version != kGvarVersion) return fail("bad gvar version", h.version);
  // Without 'fvar' (said already) there is nothing to agree with.
  if (fontAxes != 0 && h.axisCount != fontAxes) return fail("gvar axisCount does not agree with fvar", h.axisCount);
  if (h.glyphCount != fontGlyphs) return fail("bad gvar glyphCount", h.glyphCount);
  if ((h.flags & kUndefinedFlags) != 0) return fail("bad gvar flags", h.flags);
  if (h.offsetToCoord != (uint32_t(h.glyphCount) + 1) * offsetSize + kGvarHeaderSize) {
    return fail("bad gvar offsetToCoord", h.offsetToCoord);
  }
  if (h.offsetToData != h.offsetToCoord + sharedBytes) return fail("bad gvar offsetToData", h.offsetToData);
  // The shared coordinates and the offsets before them must lie in the copy.
  if (!gvar.Has(h.offsetToCoord, sharedBytes)) {
    return fail("Bad gvar table length, difference =", uint32_t(int64_t(h.offsetToData) - int64_t(gvar.size())));
  }
  for (uint64_t at = 0; at < sharedBytes; at += 2) {
    int16_t coordinate = 0;  // inside, as just proved
    if (!gvar.S16(h.offsetToCoord + at, coordinate) || OutOfRange(coordinate)) return fail("bad gvar global coord", Extended(coordinate));
  }
  return true;
}

// The glyph offsets and the table's length; false after the finding that ends the test.
bool CheckGvarOffsets(const GvarHeader& h, kolm::ByteView gvar) {
  const bool longOffsets = (h.flags & kLongOffsets) != 0;
  // Every entry lies inside: the shared coordinates that follow them were proved inside. An odd
  // answer would be a finding of its own.
  auto entry = [&](uint32_t i) -> int64_t {
    uint32_t value = 0;
    return kolm::OffsetArrayEntry(gvar, kGvarHeaderSize, i, longOffsets, value) ? int64_t(h.offsetToData) + value : -1;
  };
  int64_t previous = entry(0);
  for (uint32_t i = 1; i <= h.glyphCount; ++i) {
    const int64_t end = entry(i);
    const int64_t size = end - previous;
    if (end % 2 != 0) return ReportText("bad gvar entry offset", uint32_t(end), kError), false;
    if (size < 0 || (size >= 1 && size <= kSmallestEntry) || end > int64_t(gvar.size())) {
      return ReportText("bad gvar entry size", uint32_t(size), kError), false;
    }
    previous = end;
  }
  if (previous != int64_t(gvar.size())) {
    return ReportText("Bad gvar table length, difference =", uint32_t(previous - int64_t(gvar.size())), kError), false;
  }
  return true;
}

void CheckGvar(KmemHandle font, kolm::ByteView gvar, USNBlock* usn) {
  const uint32_t fontAxes = KolmCountFontVariations(font, usn);
  ClearUSN(usn);
  if (fontAxes == 0) ReportText("'gvar' needs an fvar", 0, kWarning);
  const uint32_t fontGlyphs = KolmCountFontGlyphs(font, usn);
  ClearUSN(usn);
  GvarHeader h;
  if (!gvar.U32(0, h.version) || !gvar.U16(4, h.axisCount) || !gvar.U16(6, h.sharedCount) ||
      !gvar.U32(8, h.offsetToCoord) || !gvar.U16(12, h.glyphCount) || !gvar.U16(14, h.flags) ||
      !gvar.U32(16, h.offsetToData)) {
    ReportText("Bad gvar table length, difference =", uint32_t(int64_t(kGvarHeaderSize) - int64_t(gvar.size())), kError);
    return;
  }
  if (!CheckGvarHeader(h, gvar, fontAxes, fontGlyphs) || !CheckGvarOffsets(h, gvar)) return;
  for (uint32_t i = 0; i < h.glyphCount; ++i) {
    uint32_t start = 0;
    const uint32_t size = GetGlyphVariationData(gvar, i, &start);
    if (size == 0) continue;
    const GlyphVariations glyph{gvar, i + 1, h.axisCount, h.sharedCount, h.offsetToCoord, start, size};
    CheckGlyphVariations(font, glyph, usn);
  }
}

void TestGvar(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner gvar(GetTableCopy(font, tag::gvar, usn));
  PrintTableStatus("gvar", kTestingOptional);
  if (gvar == nullptr) {
    PrintTableStatus("gvar", kNotPresent);
    return;
  }
  CheckGvar(font, BlockView(gvar.get()), usn);
  PrintTableStatus("gvar", kTestComplete);
}

TableTestRegistration registration(tag::gvar, TestGvar);

}  // namespace
}  // namespace kolmcheck
