// 'opbd': the header, the lookup that gives each glyph's record, and the control points of a
// control-point table against the glyph's outline.
#include <utility>

#include <set>

#include "GlyphOutline.h"
#include "LookupChecks.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kOpbdVersion = 0x00010000;
constexpr uint16_t kDistanceFormat = 0;
constexpr uint16_t kControlPointFormat = 1;
constexpr size_t kLookupOffset = 6;
constexpr size_t kRecordSize = 8;
constexpr int16_t kNoControlPoint = -1;

constexpr LookupTexts kOpbdTexts{
    "opbd: bad segment lookup size",     "opbd: bad segment lookup count",   "opbd: bad segment lookup range",
    "opbd: bad segment lookup selector", "opbd: bad segment lookup shift",   "opbd: lookup segment missing 0xFFFF marker",
    "opbd: bad single lookup size",      "opbd: bad single lookup count",    "opbd: bad single lookup range",
    "opbd: bad single lookup selector",  "opbd: bad single lookup shift",    "opbd: lookup single missing 0xFFFF marker",
    "opbd: bad lookup table format",
    "opbd: value in the lookup's 0xFFFF end unit, which no reader reads"};
constexpr RecordOffsetTexts kOpbdZeroOffsetTexts{"opbd: lookup 2 segment has zero offset",
                                                 "opbd: lookup 4 segment has zero offset",
                                                 "opbd: lookup single has zero offset"};

struct OpbdContext {
  KmemHandle font;
  kolm::ByteView table;
  uint32_t glyphCount = 0;
  // The record offsets already reported as running past the table: each is said once.
  mutable std::set<uint16_t> offsetsPastTable;
};

struct OpbdRecord {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

kolm::ByteView LookupView(const OpbdContext& context) { return context.table.From(kLookupOffset); }

// Every lookup format gives a glyph the offset of its record from the table start, so the lookup
// part of a format 0 or 8 table is one word a glyph; the binary-search formats have room for at
// least one record besides.
bool CheckOpbdLookup(const OpbdContext& context, USNBlock* usn) {
  const kolm::ByteView lookup = LookupView(context);
  if (context.table.size() < LookupTableMinimum(lookup, context.glyphCount, {8, 32, 30, 12})) {
    ReportText("opbd: lookup table too small", 0, kError);
    return false;
  }
  return CheckLookupHeader(lookup, context.glyphCount, kOpbdTexts, usn);
}

// The glyph's record; false when the lookup gives it none, or its record lies past the table.
bool GetOpbdRecord(const OpbdContext& context, uint16_t glyph, OpbdRecord& record, USNBlock* usn) {
  const uint16_t offset =
      LookupRecordOffset(LookupView(context), glyph, kOpbdZeroOffsetTexts, ZeroSegmentGlyphs::kFound, usn);
  if (offset == 0) return false;
  kolm::ByteView bytes;
  if (!context.table.Sub(offset, kRecordSize, bytes)) {
    if (context.offsetsPastTable.insert(offset).second) {
      ReportMessage(kError, "'opbd': the record at offset %u (glyph %u's) runs past the table (%lu bytes)",
                    unsigned(offset), unsigned(glyph), (unsigned long)context.table.size());
    }
    return false;
  }
  kolm::Cursor in(bytes);
  record.left = in.S16();
  record.top = in.S16();
  record.right = in.S16();
  record.bottom = in.S16();
  return in.ok();
}

// Every glyph's record, each inside the table; of a control-point table, the points against the
// glyph's outline: a control point may equal the point count, and -1 names no point. A distance
// table's values are not checked.
void CheckOpbdRecords(const OpbdContext& context, bool controlPoints, USNBlock* usn) {
  for (uint32_t g = 0; g < context.glyphCount && g <= 0xFFFF; ++g) {
    OpbdRecord record;
    if (!GetOpbdRecord(context, static_cast<uint16_t>(g), record, usn) || !controlPoints) continue;
    const int32_t points = CountGlyphPoints(context.font, g + 1, usn);
    const std::pair<int16_t, const char*> sides[] = {
        {record.left, "opbd: left ctl point bad for glyph"},
        {record.right, "opbd: right ctl point bad for glyph"},
        {record.top, "opbd: top ctl point bad for glyph"},
        {record.bottom, "opbd: bottom ctl point bad for glyph"},
    };
    for (const auto& [point, text] : sides) {
      if (point != kNoControlPoint && point > points) ReportText(text, g, kWarning);
    }
  }
}

void TestOpbd(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("opbd", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::opbd, usn));
  if (copy == nullptr) {
    PrintTableStatus("opbd", kNotPresent);
    return;
  }
  OpbdContext context{font, BlockView(copy.get()), 0, {}};
  uint32_t version = 0;
  uint16_t format = 0;
  if (!context.table.U32(0, version) || !context.table.U16(4, format)) {
    ReportTableTooShort("opbd", context.table.size(), kLookupOffset);
    PrintTableStatus("opbd", kTestComplete);
    return;
  }
  if (version > kOpbdVersion) ReportText("opbd: bad version", version, kError);
  if (format > kControlPointFormat) ReportText("opbd: bad format", format, kError);
  context.glyphCount = KolmCountFontGlyphs(font, usn);
  if (CheckOpbdLookup(context, usn)) CheckOpbdRecords(context, format != kDistanceFormat, usn);
  PrintTableStatus("opbd", kTestComplete);
}

TableTestRegistration registration(tag::opbd, TestOpbd);

}  // namespace
}  // namespace kolmcheck
