// 'lcar': the header, the lookup, and every glyph's caret values against its advance width
// (distances) or its point count (control points).
#include <set>
#include <string>

#include "GlyphOutline.h"
#include "LookupChecks.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kLcarVersion = 0x00010000;
constexpr uint16_t kDistanceFormat = 0;
constexpr uint16_t kControlPointFormat = 1;
constexpr size_t kLookupOffset = 6;
constexpr uint16_t kLikelyPartials = 15;

constexpr LookupTexts kLcarTexts{
    "lcar: bad segment lookup size",     "lcar: bad segment lookup count", "lcar: bad segment lookup range",
    "lcar: bad segment lookup selector", "lcar: bad segment lookup shift", "lcar: lookup segment missing 0xFFFF marker",
    "lcar: bad single lookup size",      "lcar: bad single lookup count",  "lcar: bad single lookup range",
    "lcar: bad single lookup selector",  "lcar: bad single lookup shift",  "lcar: lookup single missing 0xFFFF marker",
    "lcar: bad lookup table format",
    "lcar: value in the lookup's 0xFFFF end unit, which no reader reads"};
constexpr RecordOffsetTexts kLcarZeroOffsetTexts{"lcar: lookup 2 segment has zero offset",
                                                 "lcar: lookup 4 segment has zero offset",
                                                 "lcar: lookup single has zero offset"};

struct LcarContext {
  KmemHandle font;
  kolm::ByteView table;
  kolm::ByteView lookup;
  uint32_t glyphCount = 0;
  // The record offsets already reported as running past the table: each is said once.
  mutable std::set<uint16_t> offsetsPastTable;
};

bool CheckLcarLookup(const LcarContext& context, USNBlock* usn) {
  if (!CheckLookupHeader(context.lookup, context.glyphCount, kLcarTexts, usn)) return false;
  if (context.table.size() < LookupTableMinimum(context.lookup, context.glyphCount, {12, 28, 26, 12})) {
    ReportText("lcar: lookup table too small", 0, kError);
    return false;
  }
  return true;
}

// The glyph's caret record (its count first, then its values); empty when the lookup does not
// cover the glyph or its offset is 0, and, after an Error, when the record runs past the table.
kolm::ByteView GetLcarRecord(const LcarContext& context, uint16_t glyph, USNBlock* usn) {
  const uint16_t offset =
      LookupRecordOffset(context.lookup, glyph, kLcarZeroOffsetTexts, ZeroSegmentGlyphs::kCovered, usn);
  if (offset == 0) return {};
  uint16_t count = 0;
  kolm::ByteView record;
  if (!context.table.U16(offset, count) || !context.table.Sub(offset, 2 + 2 * size_t{count}, record)) {
    if (context.offsetsPastTable.insert(offset).second) {
      ReportMessage(kError, "'lcar': the caret record at offset %u (glyph %u's, %u carets) runs past the table (%lu bytes)",
                    unsigned(offset), unsigned(glyph), unsigned(count), (unsigned long)context.table.size());
    }
    return {};
  }
  return record;
}

// How a caret value out of range is told: the table's text, the glyph (as ReportText shows a
// value), then which caret, its value and the glyph's limit.
struct CaretTexts {
  const char* text;
  const char* detail;  // "caret %u is %d, ... %d": the caret's number, its value, the limit
  int level;
};

// Checks every glyph that has a record: the partials count, then each caret value (the values
// the table holds) against the glyph's limit, reported when not below it. limitOf(glyph, limit)
// gives the limit; false ends the check.
template <typename LimitOf>
void CheckCarets(const LcarContext& context, LimitOf limitOf, const CaretTexts& texts, USNBlock* usn) {
  for (uint32_t g = 0; g < context.glyphCount && g <= 0xFFFF; ++g) {
    ClearUSN(usn);
    const kolm::ByteView record = GetLcarRecord(context, uint16_t(g), usn);
    uint16_t count = 0;
    if (!record.U16(0, count)) continue;
    if (count > kLikelyPartials) ReportText("lcar: unlikely partials count for glyph", g, kWarning);
    int32_t limit = 0;
    if (count != 0 && !limitOf(g, limit)) return;
    for (uint32_t i = 0; i < count; ++i) {
      int16_t value = 0;
      if (!record.S16(2 + 2 * size_t(i), value)) break;
      if (value >= limit) {
        const std::string format = std::string("%s 0x%08lX: ") + texts.detail;
        ReportMessage(texts.level, format.c_str(), texts.text, (unsigned long)g, unsigned(i), int(value), int(limit));
      }
    }
  }
}

// Against the advance width; without usable metrics the distances are not checked.
void CheckLcarDistances(const LcarContext& context, USNBlock* usn) {
  const GlyphMetricReader metrics(context.font, tag::hhea, usn);
  auto advance = [&](uint32_t g, int32_t& limit) {
    GlyphMetric metric;
    if (!metrics.Get(g + 1, metric)) {
      metrics.ReportUnread(g + 1, "caret distances");
      return false;
    }
    limit = metric.advance;
    return true;
  };
  CheckCarets(context, advance,
              {"lcar: linear value out of range for glyph", "caret %u is at %d, not before the advance width %d", kWarning},
              usn);
}

void CheckLcarControlPoints(const LcarContext& context, USNBlock* usn) {
  auto points = [&](uint32_t g, int32_t& limit) {
    limit = CountGlyphPoints(context.font, g + 1, usn);
    return true;
  };
  CheckCarets(context, points,
              {"lcar: ctl pt value out of range for glyph", "caret %u is point %d, the glyph has %d points", kError}, usn);
}

void TestLcar(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("lcar", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::lcar, usn));
  if (copy == nullptr) {
    PrintTableStatus("lcar", kNotPresent);
    return;
  }
  const kolm::ByteView table = BlockView(copy.get());
  LcarContext context{font, table, table.From(kLookupOffset), 0, {}};
  ClearUSN(usn);
  if (KolmFindFontTable(font, tag::mort, nullptr, nullptr, usn) == 0) ReportText("lcar: no 'mort' table", 0, kWarning);
  uint32_t version = 0;
  uint16_t format = 0;
  if (!context.table.U32(0, version) || !context.table.U16(4, format)) {
    ReportTableTooShort("lcar", context.table.size(), kLookupOffset);
    PrintTableStatus("lcar", kTestComplete);
    return;
  }
  if (version > kLcarVersion) ReportText("lcar: bad version", version, kError);
  if (format > kControlPointFormat) ReportText("lcar: bad format", format, kError);
  ClearUSN(usn);
  context.glyphCount = KolmCountFontGlyphs(font, usn);
  // A format other than distances or control points says nothing of what its values are.
  if (format <= kControlPointFormat && CheckLcarLookup(context, usn)) {
    if (format != kDistanceFormat) {
      CheckLcarControlPoints(context, usn);
    } else {
      CheckLcarDistances(context, usn);
    }
  }
  PrintTableStatus("lcar", kTestComplete);
}

TableTestRegistration registration(tag::lcar, TestLcar);

}  // namespace
}  // namespace kolmcheck
