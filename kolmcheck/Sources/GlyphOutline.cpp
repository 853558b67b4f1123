// The glyph outline decoder. Every read stays inside the glyph's data and every write inside the
// point count; a glyph whose data runs out is reported and not decoded further.
#include "GlyphOutline.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "FontFacts.h"
#include "KolmReader.h"
#include "KolmTableBytes.h"
#include "KolmTags.h"
#include "Report.h"
#include "SupportRoutines.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;
namespace outline = kolm::outline;


constexpr KolmFixed kFixedOne = 0x00010000;

// The outputs a decoding wrote: a caller's own value stays in an output not written.
enum WrittenOutput : uint8_t {
  kWroteContours = 1,
  kWroteInstructionLength = 2,
  kWroteBox = 4,
  kWroteComponentCount = 8,
};

bool HasTable(KmemHandle font, uint32_t tableTag) {
  USNBlock usn;
  ClearUSN(&usn);
  return KolmFindFontTable(font, tableTag, nullptr, nullptr, &usn) != 0;
}

// A bitmap-only font, asked without reporting: the probe's own findings belong to the tests
// that run it once, not to every glyph decoded.
bool QuietlySbitOnly(KmemHandle font) {
  for (uint32_t outline : {tag::glyf, tag::head, tag::hhea, tag::hmtx, tag::loca}) {
    if (HasTable(font, outline)) return false;
  }
  return HasTable(font, tag::bloc) && HasTable(font, tag::bdat) && HasTable(font, tag::bhed);
}

// The instructions that follow at the cursor, copied into out when it is given.
void CopyInstructions(kolm::Cursor& cursor, uint16_t length, uint8_t* out) {
  const kolm::ByteView code = cursor.Bytes(length);
  if (cursor.ok() && out != nullptr && length != 0) std::memcpy(out, code.data(), length);
}

// A simple glyph's end points, instructions and points; the point count, or -1 when the data ran
// out.
int32_t DecodeSimple(kolm::Cursor& cursor, int16_t contours, const GlyphOutlineOut& out, uint8_t& written) {
  if (out.componentCount != nullptr) *out.componentCount = 0;
  written |= kWroteComponentCount;
  uint16_t lastEnd = 0;
  for (int16_t c = 0; c < contours; ++c) {
    lastEnd = cursor.U16();
    if (out.endPoints != nullptr) out.endPoints[c] = lastEnd;
  }
  const uint16_t instructionLength = cursor.U16();
  if (!cursor.ok()) return -1;
  if (out.instructionLength != nullptr) *out.instructionLength = instructionLength;
  written |= kWroteInstructionLength;
  CopyInstructions(cursor, instructionLength, out.instructions);
  if (!cursor.ok()) return -1;
  // The validator counts the points from the last end point (a list that does not increase is a
  // finding of its own), and a repeat run past that count ends there.
  const int32_t points = int32_t(static_cast<int16_t>(lastEnd)) + 1;
  if (points <= 0 || (out.onCurve == nullptr && out.x == nullptr && out.y == nullptr)) {
    return points;
  }
  // One buffer for every glyph: the walk over a font decodes tens of thousands.
  static thread_local std::vector<uint8_t> flags;
  if (!outline::ReadPointFlags(cursor, uint32_t(points), outline::RepeatPastEnd::kStops, flags)) return -1;
  if (out.onCurve != nullptr) {
    for (size_t i = 0; i < flags.size(); ++i) out.onCurve[i] = flags[i] & outline::kOnCurve;
  }
  outline::ReadCoordinates(cursor, flags, outline::kXShort, outline::kXSameOrPositive, out.x);
  if (out.y != nullptr) outline::ReadCoordinates(cursor, flags, outline::kYShort, outline::kYSameOrPositive, out.y);
  return cursor.ok() ? points : -1;
}

// A composite glyph's component records and instructions; false when the data ran out.
bool DecodeComposite(kolm::Cursor& cursor, const GlyphOutlineOut& out, uint8_t& written) {
  uint16_t count = 0;
  uint16_t flags = 0;
  bool lengthUnknown = false;
  do {
    outline::ComponentRecordFields fields;
    const bool read = outline::ReadComponentRecord(cursor, fields);
    // With two scale flags the record's length is a guess: the components end with it, and the
    // glyph's own check names the flags rather than the bytes misread after them.
    lengthUnknown = std::popcount(unsigned(fields.flags & (kOneScale | kXYScale | kTwoByTwo))) > 1;
    if (!read && !lengthUnknown) return false;
    flags = fields.flags;
    ComponentRecord record;
    if (flags & kArgsAreWords) {
      record.argument1 = fields.argument1;
      record.argument2 = fields.argument2;
    } else if (flags & kArgsAreXY) {  // offsets are signed bytes, point numbers unsigned
      record.argument1 = uint16_t(int16_t(int8_t(fields.argument1)));
      record.argument2 = uint16_t(int16_t(int8_t(fields.argument2)));
    } else {
      record.argument1 = fields.argument1;
      record.argument2 = fields.argument2;
    }
    if (fields.scaleCount != 0) {
      record.hasScale = 1;
      for (int i = 0; i < 3; ++i) record.matrix[i][i] = kFixedOne;
      auto scale = [&fields](int i) { return KolmFixed(fields.scales[i]) * 4; };  // 2.14 to 16.16
      record.matrix[0][0] = scale(0);
      if (fields.scaleCount == 4) {
        record.matrix[0][1] = scale(1);
        record.matrix[1][0] = scale(2);
        record.matrix[1][1] = scale(3);
      } else if (fields.scaleCount == 2) {
        record.matrix[1][1] = scale(1);
      } else {
        record.matrix[1][1] = record.matrix[0][0];
      }
    }
    record.glyphNumber = uint16_t(fields.glyph + 1);
    record.flags = flags;
    record.argsAreXY = (flags & kArgsAreXY) ? 1 : 0;
    record.roundXYToGrid = (flags & kRoundXYToGrid) ? 1 : 0;
    record.useMyMetrics = (flags & kUseMyMetrics) ? 1 : 0;
    if (out.components != nullptr) out.components[count] = record;
    ++count;
  } while (!lengthUnknown && (flags & kMoreComponents) && count < UINT16_MAX);
  if (out.componentCount != nullptr) *out.componentCount = count;
  written |= kWroteComponentCount;
  if (lengthUnknown) {
    if (out.instructionLength != nullptr) *out.instructionLength = 0;
    written |= kWroteInstructionLength;
    return true;
  }
  const uint16_t instructionLength = (flags & kHasInstructions) ? cursor.U16() : 0;
  if (!cursor.ok()) return false;
  if (out.instructionLength != nullptr) *out.instructionLength = instructionLength;
  written |= kWroteInstructionLength;
  CopyInstructions(cursor, instructionLength, out.instructions);
  return cursor.ok();
}

}  // namespace

namespace {

// What locating a glyph needs from the font, taken once per font (or once per call outside a
// summary scope): whether it is bitmap-only, its glyph count, the 'loca' format, and 'loca' and
// 'glyf' as views of the font's bytes.
struct GlyphTables {
  bool sbitOnly = false;
  uint32_t glyphCount = 0;
  bool noHead = false;       // the font has no 'head' to give the 'loca' format
  bool formatKnown = false;  // the font's facts give the format
  bool longOffsets = false;
  bool hasLoca = false;
  kolm::ByteView loca;
  kolm::ByteView glyf;
};

kolm::ByteView TableView(KmemHandle font, uint32_t tableTag) {
  USNBlock usn;
  ClearUSN(&usn);
  kolm::ByteView view;
  kolm::FontTableBytes(font, tableTag, view, &usn);
  return view;
}

GlyphTables ReadGlyphTables(KmemHandle font, USNBlock* usn) {
  GlyphTables tables;
  tables.sbitOnly = QuietlySbitOnly(font);
  if (tables.sbitOnly) return tables;
  ClearUSN(usn);
  tables.glyphCount = KolmCountFontGlyphs(font, usn);
  const Fact<bool>& locaFormat = FactsOf(font).longLocaOffsets;
  tables.noHead = !locaFormat.value && locaFormat.fault.empty();
  tables.formatKnown = locaFormat.value.has_value();
  tables.longOffsets = locaFormat.value.value_or(false);
  tables.loca = TableView(font, tag::loca);
  tables.hasLoca = !tables.loca.empty();
  tables.glyf = TableView(font, tag::glyf);
  return tables;
}

// What locating or decoding a glyph found to report.
enum GlyphFinding : uint8_t { kNoFinding, kNoHead, kNoLoca, kLocaFormatUnknown, kTruncated };

// Where the glyph's data starts in 'glyf' and its length, with ReadGlyphData's results; finding
// gets a missing 'head' or 'loca' (the caller reports it).
int32_t LocateGlyphData(const GlyphTables& tables, uint32_t glyphNumber, uint32_t& start, GlyphFinding& finding) {
  if (tables.sbitOnly) return 0;
  if (glyphNumber < 1 || glyphNumber > tables.glyphCount) return -1;
  if (tables.noHead) {
    finding = kNoHead;
    return 0;
  }
  if (!tables.formatKnown) {
    finding = kLocaFormatUnknown;
    return 0;
  }
  if (!tables.hasLoca) {
    finding = kNoLoca;
    return 0;
  }
  // A 'loca' too short for the glyph gives an empty glyph.
  uint32_t first = 0, end = 0;
  if (!kolm::OffsetArrayEntry(tables.loca, 0, glyphNumber - 1, tables.longOffsets, first) ||
      !kolm::OffsetArrayEntry(tables.loca, 0, glyphNumber, tables.longOffsets, end)) {
    return 0;
  }
  const int64_t length = int64_t(end) - int64_t(first);
  if (length < 0 || length > INT32_MAX) return -1;
  start = first;
  return int32_t(length);
}

// The glyph's data as far as 'glyf' holds it: a damaged 'loca' entry may claim up to 2 GB for
// every glyph, and a glyph that runs past the table is reported as truncated.
kolm::ByteView HeldGlyphData(const GlyphTables& tables, uint32_t start, int32_t length) {
  const size_t tableLength = tables.glyf.size();
  if (start >= tableLength) return kolm::ByteView();
  return kolm::ByteView(tables.glyf.data() + start, std::min<size_t>(size_t(length), tableLength - start));
}

// What a decoding gave that a later caller asking no more than the counts and the box is given
// again, with the finding the decoding reported.
struct GlyphFacts {
  bool known = false;
  uint8_t written = 0;
  GlyphFinding finding = kNoFinding;
  int16_t contours = 0;
  uint16_t instructionLength = 0;
  uint16_t componentCount = 0;
  int32_t points = 0;
  GlyphBox box;
  bool truncationReported = false;  // said once for the font, whichever test decodes it first
};

// The outlines of the font whose tests run now: its tables taken once, and each glyph's counts,
// box and finding kept from its first decoding.
struct GlyphSummary {
  KmemHandle font = nullptr;
  bool tablesRead = false;
  GlyphTables tables;
  std::vector<GlyphFacts> glyphs;
  bool tablesMissingReported = false;  // a missing 'head' or 'loca' is said once for the font
};

GlyphSummary*& ActiveSummary() {
  static GlyphSummary* summary = nullptr;
  return summary;
}

// summary: the font's, when a scope is open for it.
void ReportFinding(GlyphFinding finding, KmemHandle font, uint32_t glyphNumber, GlyphSummary* summary) {
  // Inside a summary scope a glyph cut short is one fault of the font, however many tests decode
  // it, and a table missing for every glyph is said once.
  if (finding == kTruncated && summary != nullptr && glyphNumber >= 1 && glyphNumber <= summary->glyphs.size()) {
    bool& reported = summary->glyphs[glyphNumber - 1].truncationReported;
    if (reported) return;
    reported = true;
  }
  if ((finding == kNoHead || finding == kNoLoca) && summary != nullptr) {
    if (summary->tablesMissingReported) return;
    summary->tablesMissingReported = true;
  }
  switch (finding) {
    case kNoHead: ReportMessage(kError, "No 'head' table found in font"); break;
    case kNoLoca: ReportMessage(kError, "No 'loca' table found in font"); break;
    case kLocaFormatUnknown: ReportFault(FactsOf(font).longLocaOffsets); break;
    case kTruncated: ReportMessage(kError, "glyph (%d) data is truncated", int(glyphNumber - 1)); break;
    case kNoFinding: break;
  }
}

// Decodes the glyph into out; finding gets what the decoding reports (the caller reports it).
int32_t DecodeGlyph(const GlyphTables& tables, uint32_t glyphNumber, const GlyphOutlineOut& out,
                    GlyphFinding& finding, uint8_t& written) {
  finding = kNoFinding;
  written = 0;
  uint32_t start = 0;
  const int32_t length = LocateGlyphData(tables, glyphNumber, start, finding);
  if (length == 0) {
    if (out.contourCount != nullptr) *out.contourCount = 0;
    if (out.instructionLength != nullptr) *out.instructionLength = 0;
    if (out.componentCount != nullptr) *out.componentCount = 0;
    written = kWroteContours | kWroteInstructionLength | kWroteComponentCount;
    return 0;
  }
  if (length < 0) return 0;
  kolm::Cursor cursor(HeldGlyphData(tables, start, length));
  const int16_t contours = static_cast<int16_t>(cursor.U16());
  GlyphBox box;
  box.xMin = int16_t(cursor.U16());
  box.yMin = int16_t(cursor.U16());
  box.xMax = int16_t(cursor.U16());
  box.yMax = int16_t(cursor.U16());
  if (!cursor.ok()) {
    finding = kTruncated;
    return 0;
  }
  if (out.contourCount != nullptr) *out.contourCount = contours;
  if (out.box != nullptr) *out.box = box;
  written |= kWroteContours | kWroteBox;
  if (contours > 0) {
    const int32_t points = DecodeSimple(cursor, contours, out, written);
    if (points >= 0) return points;
    finding = kTruncated;
    return 0;
  }
  if (contours == -1 && !DecodeComposite(cursor, out, written)) finding = kTruncated;
  return 0;
}

// The first decoding of a glyph asks for every count and the box, and notes which it got.
const GlyphFacts& DecodedGlyph(GlyphSummary& summary, uint32_t glyphNumber) {
  static GlyphFacts outside;  // a glyph number outside the font is not kept
  GlyphFacts& facts = glyphNumber >= 1 && glyphNumber <= summary.glyphs.size() ? summary.glyphs[glyphNumber - 1]
                                                                                 : (outside = GlyphFacts());
  if (facts.known) return facts;
  GlyphOutlineOut out;
  out.contourCount = &facts.contours;
  out.instructionLength = &facts.instructionLength;
  out.box = &facts.box;
  out.componentCount = &facts.componentCount;
  facts.points = DecodeGlyph(summary.tables, glyphNumber, out, facts.finding, facts.written);
  facts.known = true;
  return facts;
}

GlyphSummary* SummaryFor(KmemHandle font, USNBlock* usn) {
  GlyphSummary* summary = ActiveSummary();
  if (summary == nullptr || summary->font != font) return nullptr;
  if (!summary->tablesRead) {
    summary->tables = ReadGlyphTables(font, usn);
    summary->glyphs.assign(summary->tables.glyphCount, GlyphFacts());
    summary->tablesRead = true;
  }
  return summary;
}

// True when out asks for nothing beyond the counts and the box.
bool WantsCountsOnly(const GlyphOutlineOut& out) {
  return out.endPoints == nullptr && out.onCurve == nullptr && out.x == nullptr && out.y == nullptr &&
         out.instructions == nullptr && out.components == nullptr;
}

}  // namespace

GlyphSummaryScope::GlyphSummaryScope(KmemHandle font) : previous_(ActiveSummary()) {
  auto* summary = new GlyphSummary;
  summary->font = font;
  ActiveSummary() = summary;
}

GlyphSummaryScope::~GlyphSummaryScope() {
  delete ActiveSummary();
  ActiveSummary() = static_cast<GlyphSummary*>(previous_);
}

int32_t ReadGlyphData(KmemHandle font, uint32_t glyphNumber, uint8_t* buffer, USNBlock* usn) {
  GlyphSummary* summary = SummaryFor(font, usn);
  const GlyphTables tables = summary != nullptr ? summary->tables : ReadGlyphTables(font, usn);
  uint32_t start = 0;
  GlyphFinding finding = kNoFinding;
  const int32_t length = LocateGlyphData(tables, glyphNumber, start, finding);
  ReportFinding(finding, font, glyphNumber, summary);
  if (buffer != nullptr && length > 0) {
    // What the table does not hold stays zero.
    ClearBytes(buffer, length);
    const kolm::ByteView held = HeldGlyphData(tables, start, length);
    if (held.size() != 0) std::memcpy(buffer, held.data(), held.size());
  }
  return length;
}

int32_t GetGlyphOutline(KmemHandle font, uint32_t glyphNumber, const GlyphOutlineOut& out, USNBlock* usn) {
  GlyphSummary* summary = SummaryFor(font, usn);
  if (summary != nullptr && WantsCountsOnly(out)) {
    const GlyphFacts& facts = DecodedGlyph(*summary, glyphNumber);
    if (out.contourCount != nullptr && (facts.written & kWroteContours)) *out.contourCount = facts.contours;
    if (out.instructionLength != nullptr && (facts.written & kWroteInstructionLength))
      *out.instructionLength = facts.instructionLength;
    if (out.box != nullptr && (facts.written & kWroteBox)) *out.box = facts.box;
    if (out.componentCount != nullptr && (facts.written & kWroteComponentCount))
      *out.componentCount = facts.componentCount;
    ReportFinding(facts.finding, font, glyphNumber, summary);
    return facts.points;
  }
  GlyphFinding finding = kNoFinding;
  uint8_t written = 0;
  const int32_t points = DecodeGlyph(summary != nullptr ? summary->tables : ReadGlyphTables(font, usn),
                                     glyphNumber, out, finding, written);
  ReportFinding(finding, font, glyphNumber, summary);
  return points;
}

int16_t CountGlyphPoints(KmemHandle font, uint32_t glyphNumber, USNBlock* usn) {
  int16_t contours = 0;
  uint16_t components = 0;
  GlyphOutlineOut out;
  out.contourCount = &contours;
  out.componentCount = &components;
  const int32_t points = GetGlyphOutline(font, glyphNumber, out, usn);
  return contours < 0 ? int16_t(components) : int16_t(points);
}

}  // namespace kolmcheck
