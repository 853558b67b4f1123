// 'bsln': the header, the lookup of formats 1 and 3, each glyph's baseline class, and the deltas
// or control points.
#include "GlyphOutline.h"
#include "LookupChecks.h"
#include "LookupTables/LookupTables.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// Checks a font's baseline table and reports each finding as text, changing nothing in the font.
// TestBsln copies the table, reads the header into a BslnContext and hands that context to the
// other checks. CheckBslnLookup has to pass first, because the later checks rely on the size it
// proved. After it come the glyph classes, if the format has a lookup, and then either the deltas
// or the control points. A bad version or default baseline is reported without ending the test.
constexpr uint32_t kBslnVersion = 0x00010000;
constexpr uint16_t kDistanceFormat = 0;
constexpr uint16_t kDistanceLookupFormat = 1;
constexpr uint16_t kControlPointFormat = 2;
constexpr uint16_t kControlPointLookupFormat = 3;
constexpr uint16_t kBaselineCount = 32;
constexpr uint16_t kDefinedBaselines = 5;  // baselines 5 to 31 are reserved
constexpr size_t kDeltasOffset = 8;
constexpr size_t kStandardGlyphOffset = 8;
constexpr size_t kControlPointsOffset = 10;
// The 32 two-byte deltas start at 8, so the lookup follows at 8 + 64 = 72. With control points the
// standard glyph takes two more bytes, which gives 10 + 64 = 74.
constexpr size_t kDistanceLookupOffset = 72;
constexpr size_t kControlPointLookupOffset = 74;
constexpr int16_t kNoControlPoint = -1;  // 0xFFFF: the baseline has no point on the glyph

// The texts are matched to the members of LookupTexts by position, so their order must not change.
constexpr LookupTexts kBslnTexts{
    "bsln: bad segment lookup size",     "bsln: bad segment lookup count",   "bsln: bad segment lookup range",
    "bsln: bad segment lookup selector", "bsln: bad segment lookup shift",   "bsln: lookup segment missing 0xFFFF marker",
    "bsln: bad single lookup size",      "bsln: bad single lookup count",    "bsln: bad single lookup range",
    "bsln: bad single lookup selector",  "bsln: bad single lookup shift",    "bsln: lookup single missing 0xFFFF marker",
    "bsln: bad lookup table format",
    "bsln: value in the lookup's 0xFFFF end unit, which no reader reads"};

struct BslnContext {
  KmemHandle font;
  kolm::ByteView table;
  uint16_t format = 0;
  // Stays 0 until TestBsln sets it, which must happen before CheckBslnLookup and
  // CheckBaselineClasses use it.
  uint32_t glyphCount = 0;
};

bool HasLookup(uint16_t format) {
  return format == kDistanceLookupFormat || format == kControlPointLookupFormat;
}

// Every format other than 1 gets the control point offset, so ask HasLookup first.
size_t LookupOffset(uint16_t format) {
  return format == kDistanceLookupFormat ? kDistanceLookupOffset : kControlPointLookupOffset;
}

kolm::ByteView LookupView(const BslnContext& context) { return context.table.From(LookupOffset(context.format)); }

// Formats 0 and 2 have no lookup: their size is the whole check, and nothing past it is read.
bool CheckBslnLookup(const BslnContext& context, USNBlock* usn) {
  // Indexed by format with no bounds check: the caller must have ruled out formats above 3. For
  // formats 1 and 3 the size includes the lookup's own two-byte format.
  static constexpr size_t kBaseSize[] = {72, 74, 74, 76};
  size_t minimum = kBaseSize[context.format];
  kolm::ByteView lookup;
  if (HasLookup(context.format)) {
    lookup = LookupView(context);
    minimum += LookupTableMinimum(lookup, context.glyphCount, {0, 16, 14, 4});
  }
  if (context.table.size() < minimum) {
    ReportText("bsln: lookup table too small", 0, kError);
    return false;
  }
  return !HasLookup(context.format) || CheckLookupHeader(lookup, context.glyphCount, kBslnTexts, usn);
}

// The glyph's baseline class; 0 when the lookup does not cover it.
uint16_t GetBslnValue(const BslnContext& context, uint16_t glyph, USNBlock* usn) {
  const kolm::ByteView lookup = LookupView(context);
  const LookupHeader header = ReadLookupHeader(lookup);
  if (header.format != kLookupSegmentArray) {
    uint8_t found = 0;
    const uint16_t value = DoGenericLookup(lookup.data(), static_cast<uint32_t>(lookup.size()), glyph, &found, usn);
    return found ? value : 0;
  }
  // Without this the unsigned size() - 2 below would wrap to a huge length.
  if (lookup.size() < 2) return 0;
  const uint8_t* segment =
      FindSegment(lookup.data() + 2, static_cast<uint32_t>(lookup.size() - 2), glyph, usn);
  if (segment == nullptr) return 0;
  // The segment's first glyph is at byte 2 and the offset of its values at byte 4.
  const uint16_t first = kolm::LoadU16(segment + 2);
  const uint16_t offset = kolm::LoadU16(segment + 4);
  if (offset == 0) {
    ReportText("bsln: lookup 4 segment has zero offset", glyph, kWarning);
    return 0;
  }
  uint16_t value = 0;
  // The offset counts from the start of the lookup, its format word included. With first 10 and
  // offset 20, glyph 12 reads its class at 20 + 2 * 2 = 24. A read past the end gives 0.
  return lookup.U16(offset + 2 * size_t(glyph - first), value) ? value : 0;
}

void CheckBslnDeltas(const BslnContext& context, USNBlock* usn) {
  const int32_t unitsPerEm = static_cast<int16_t>(GetUnitsPerEm(context.font, usn));
  for (uint16_t i = 0; i < kBaselineCount; ++i) {
    uint16_t word = 0;
    if (!context.table.U16(kDeltasOffset + 2 * i, word)) return;  // inside: the size was checked
    const int32_t delta = static_cast<int16_t>(word);
    if (i >= kDefinedBaselines) {
      if (delta != 0) ReportText("bsln: nonzero reserved delta", i, kWarning);
    } else if (delta <= -2 * unitsPerEm || delta >= 2 * unitsPerEm) {
      ReportText("bsln: excessive delta", i, kWarning);
    }
  }
}

// The defined baselines' control points must lie on the standard glyph; the reserved ones must be
// unused: 0, or 0xFFFF (no point), which is how fonts mark every baseline they do not set.
void CheckBslnControlPoints(const BslnContext& context, USNBlock* usn) {
  uint16_t standardGlyph = 0;
  if (!context.table.U16(kStandardGlyphOffset, standardGlyph)) return;  // inside: the size was checked
  const int32_t points = CountGlyphPoints(context.font, uint32_t{standardGlyph} + 1, usn);
  for (uint16_t i = 0; i < kBaselineCount; ++i) {
    uint16_t word = 0;
    if (!context.table.U16(kControlPointsOffset + 2 * i, word)) return;
    const int16_t point = static_cast<int16_t>(word);
    if (i >= kDefinedBaselines) {
      if (point != 0 && point != kNoControlPoint) ReportText("bsln: nonzero reserved ctl pt", i, kWarning);
    } else if (point >= points) {
      ReportText("bsln: ctl pt out of range", i, kWarning);
    }
  }
}

void CheckBaselineClasses(const BslnContext& context, USNBlock* usn) {
  // The counter is 32 bits wide so that it can pass 0xFFFF and end the loop; a 16-bit one would
  // wrap to 0. Glyphs the lookup does not cover come back as 0 and pass.
  for (uint32_t g = 0; g < context.glyphCount && g <= 0xFFFF; ++g) {
    if (GetBslnValue(context, static_cast<uint16_t>(g), usn) >= kDefinedBaselines) {
      ReportText("bsln: bad lookup result", g, kError);
    }
  }
}

void TestBsln(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("bsln", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::bsln, usn));
  if (copy == nullptr) {
    PrintTableStatus("bsln", kNotPresent);
    return;
  }
  // The context only views the block that copy owns, so copy must outlive it.
  BslnContext context{font, BlockView(copy.get())};
  uint32_t version = 0;
  uint16_t defaultBaseline = 0;
  if (!context.table.U32(0, version) || !context.table.U16(4, context.format) ||
      !context.table.U16(6, defaultBaseline)) {
    ReportTableTooShort("bsln", context.table.size(), kDeltasOffset);
    PrintTableStatus("bsln", kTestComplete);
    return;
  }
  if (version > kBslnVersion) ReportText("bsln: bad version", version, kError);
  if (context.format > kControlPointLookupFormat) ReportText("bsln: bad format", context.format, kError);
  // 32 and above is an error, 5 to 31 only a notice.
  if (defaultBaseline >= kBaselineCount) {
    ReportText("bsln: default baseline out of range", defaultBaseline, kError);
  } else if (defaultBaseline >= kDefinedBaselines) {
    ReportText("bsln: default baseline seems high", defaultBaseline, kNotice);
  }
  context.glyphCount = KolmCountFontGlyphs(font, usn);
  // The format test must come first, since CheckBslnLookup uses the format as an array index.
  if (context.format <= kControlPointLookupFormat && CheckBslnLookup(context, usn)) {
    if (HasLookup(context.format)) CheckBaselineClasses(context, usn);
    if (context.format == kDistanceFormat || context.format == kDistanceLookupFormat) {
      CheckBslnDeltas(context, usn);
    } else {
      CheckBslnControlPoints(context, usn);
    }
  }
  PrintTableStatus("bsln", kTestComplete);
}

TableTestRegistration registration(tag::bsln, TestBsln);

}  // namespace
}  // namespace kolmcheck
