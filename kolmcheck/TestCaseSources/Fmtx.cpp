// 'fmtx': the header, then the eight metric points against the outline of the reference glyph.
#include <iterator>
#include <vector>

#include "GlyphOutline.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kOldFmtxVersion = 0x00010000;
constexpr uint32_t kFmtxVersion = 0x00020000;
constexpr size_t kFmtxSize = 16;
constexpr size_t kPointsOffset = 8;

// What a coordinate of a metric point must be.
enum class Rule { kAny, kZero, kPositive, kNegative };

struct CoordinateRule {
  Rule rule;
  int level;  // an Error ends the point checks
  const char* text;
};

struct PointRule {
  CoordinateRule x;
  CoordinateRule y;
};

constexpr CoordinateRule kAny{Rule::kAny, kWarning, nullptr};

// The eight points in their stored order. The horizontal after point's x finding shares its text
// with the vertical after point's.
constexpr PointRule kPointRules[] = {
    {{Rule::kZero, kError, "fmtx: hori before.x"}, {Rule::kPositive, kWarning, "fmtx: hori before.y"}},
    {{Rule::kZero, kError, "fmtx: vert after.x"}, {Rule::kNegative, kWarning, "fmtx: hori after.y"}},
    {kAny, {Rule::kPositive, kWarning, "fmtx: hori head.y"}},
    {kAny, {Rule::kZero, kWarning, "fmtx: hori base.y"}},
    {{Rule::kPositive, kWarning, "fmtx: vert before.x"}, {Rule::kZero, kError, "fmtx: vert before.y"}},
    {{Rule::kNegative, kWarning, "fmtx: vert after.x"}, {Rule::kZero, kError, "fmtx: vert after.y"}},
    {{Rule::kPositive, kWarning, "fmtx: vert head.x"}, {Rule::kZero, kWarning, "fmtx: vert head.y"}},
    {{Rule::kZero, kWarning, "fmtx: vert base.x"}, {Rule::kZero, kWarning, "fmtx: vert base.y"}},
};

bool Holds(Rule rule, int16_t value) {
  switch (rule) {
    case Rule::kZero: return value == 0;
    case Rule::kPositive: return value > 0;
    case Rule::kNegative: return value < 0;
    case Rule::kAny: break;
  }
  return true;
}

// Reports a coordinate that breaks its rule; false when that ends the checks.
bool CheckCoordinate(const CoordinateRule& rule, int16_t value, uint8_t point) {
  if (Holds(rule.rule, value)) return true;
  ReportText(rule.text, point, rule.level);
  return rule.level != kError;
}

// The points against the glyph's outline, up to the first Error.
void CheckFmtxPoints(KmemHandle font, const kolm::ByteView& fmtx, uint32_t glyphNumber, USNBlock* usn) {
  int16_t contours = 0;
  GlyphOutlineOut counts;
  counts.contourCount = &contours;
  const int32_t pointCount = GetGlyphOutline(font, glyphNumber, counts, usn);
  if (contours < 1) {
    ReportText("fmtx glyph has no points", 0, kError);
    return;
  }
  std::vector<int16_t> x(size_t(pointCount > 0 ? pointCount : 0)), y(x.size());
  GlyphOutlineOut coordinates;
  coordinates.x = x.data();
  coordinates.y = y.data();
  GetGlyphOutline(font, glyphNumber, coordinates, usn);
  for (uint8_t i = 0; i < std::size(kPointRules); ++i) {
    uint8_t point = 0;
    if (!fmtx.U8(kPointsOffset + i, point)) return;  // inside: the table's size was checked
    if (point >= x.size()) {
      ReportText("fmtx: point index too big", i, kError);
      return;
    }
    if (!CheckCoordinate(kPointRules[i].x, x[point], point) || !CheckCoordinate(kPointRules[i].y, y[point], point)) {
      return;
    }
  }
}

void CheckFmtx(KmemHandle font, const kolm::ByteView& fmtx, USNBlock* usn) {
  uint32_t version = 0;
  uint32_t glyphIndex = 0;
  // A table too short for these two fields is of the wrong size, the finding below.
  const bool read = fmtx.U32(0, version) && fmtx.U32(4, glyphIndex);
  if (read && version == kOldFmtxVersion) {
    ReportText("fmtx version is too old, rebuild in Ferrowin", version, kWarning);
  } else if (fmtx.size() != kFmtxSize) {
    ReportText("bad fmtx table size", uint32_t(fmtx.size()), kError);
  } else if (version != kFmtxVersion) {
    ReportText("bad fmtx version", version, kError);
  } else if (glyphIndex >= KolmCountFontGlyphs(font, usn)) {
    ReportText("bad fmtx glyph index", glyphIndex, kError);
  } else {
    CheckFmtxPoints(font, fmtx, glyphIndex + 1, usn);
  }
}

void TestFmtx(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("fmtx", kTestingOptional);
  // The table is optional in every font; one that a font has is checked against its outlines.
  BlockOwner copy(GetTableCopy(font, tag::fmtx, usn));
  if (copy == nullptr) {
    PrintTableStatus("fmtx", kNotPresentRecommended);
    return;
  }
  CheckFmtx(font, BlockView(copy.get()), usn);
  PrintTableStatus("fmtx", kTestComplete);
}

TableTestRegistration registration(tag::fmtx, TestFmtx);

}  // namespace
}  // namespace kolmcheck
