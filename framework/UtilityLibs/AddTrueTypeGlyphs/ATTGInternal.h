// Internal: what the glyph adder's source files share: failures in the adder's domain, the
// conversion of callees' failures into it, and a checked view of an AddGlyphInfo block.
#ifndef ATTG_INTERNAL_H
#define ATTG_INTERNAL_H

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KolmCheckpoint.h"
#include "KolmCompilers.h"

#define ATTG_FAIL(usn, code) KOLM_FAIL_IN((usn), (code), kATTGErrorDomain, kATTGErrorCount)
#define ATTG_FAIL_EXTRA(usn, code, extra) \
  ::kolm::Fail((usn), kKolmSourceFile, __LINE__, (code), kATTGErrorDomain, kATTGErrorCount, (extra))

namespace kolm::attg {

// After a call into the framework, the table builder or the tokenizer: true when it succeeded;
// otherwise its code is converted into the adder's domain and the adder's message delivered.
bool KolmSucceeded(USNBlock* usn);
bool FTBSucceeded(USNBlock* usn);
bool PRSSucceeded(USNBlock* usn);

// An AddGlyphInfo block checked against its framework block size: the header, every entry and
// every name (NUL-terminated inside the block). Open fails with -1 for a block that is no list
// and -4 for an entry whose component count is not 1 to 4.
class ListView {
 public:
  bool Open(KmemPtr list, USNBlock* usn);
  uint32_t count() const { return info_->count; }
  AddGlyphEntry& entry(uint32_t i) const { return info_->entries[i]; }
  std::string_view name(uint32_t i) const;
  // The end of the last entry's name (or of the entries when there are none).
  uint32_t usedSize() const { return usedSize_; }

 private:
  AddGlyphInfo* info_ = nullptr;
  uint32_t usedSize_ = 0;
};

// An entry as the parser starts it: no flags, vChar -1, scales 1.0.
void ClearEntry(AddGlyphEntry& e);

// A new list block holding the entries and their names (names[i] is entry i's), nameOffset
// rewritten; null with -2 when memory runs out.
KmemPtr BuildList(const std::vector<AddGlyphEntry>& entries, const std::vector<std::string>& names,
                  USNBlock* usn);

// A point of an outline in font units, transformed but not yet rounded.
struct Point {
  double x = 0, y = 0;
};

struct Box {
  int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  Box Moved(int32_t dx, int32_t dy) const { return {xMin + dx, yMin + dy, xMax + dx, yMax + dy}; }
  Box United(const Box& b) const {
    return {std::min(xMin, b.xMin), std::min(yMin, b.yMin), std::max(xMax, b.xMax),
            std::max(yMax, b.yMax)};
  }
};

// An existing glyph's whole outline: the points of every simple glyph it reaches, each component
// placed by its offset or anchor points and transformed by its scale.
struct GlyphOutline {
  bool empty = true;       // no outline data at all
  bool composite = false;
  std::vector<Point> points;
  uint32_t contours = 0;   // of the simple glyphs reached
  uint32_t depth = 0;      // nesting of composites: 0 for a simple or empty glyph
};

// Reads one glyph's bytes (none for an empty glyph); false with the adder's code in the block.
using GlyphReader = std::function<bool(uint16_t glyph, std::vector<uint8_t>& bytes)>;

// Reads a glyph whole; false with -25 (and the glyph and the fault as extra text) when its data
// cannot be decoded, a component lies beyond the glyph count or the nesting does not end.
bool FlattenGlyph(const GlyphReader& read, uint32_t glyphCount, uint16_t glyph, GlyphOutline& out,
                  USNBlock* usn);

// The box of the points scaled and then moved, each side rounded half up as the bounds of
// fontTools and of the rasterisers are; none for no points.
std::optional<Box> PlacedBox(const std::vector<Point>& points, double xScale, double yScale,
                             int32_t dx, int32_t dy);

}  // namespace kolm::attg

#endif
