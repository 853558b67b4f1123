// The glyph outline decoder: one glyph of 'glyf' at a time, found through 'head' and 'loca',
// decoded into buffers the caller supplies. Glyphs are named by glyph number, counted from 1
// (glyph index + 1). Outside a summary scope no state is kept between calls.
#ifndef KOLMCHECK_GLYPH_OUTLINE_H
#define KOLMCHECK_GLYPH_OUTLINE_H

#include <cstdint>

#include "Kolm.h"
#include "KolmGlyphData.h"
#include "KolmReader.h"

namespace kolmcheck {

// The glyph header's box as stored: xMin, yMin, xMax, yMax.
struct GlyphBox {
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool operator==(const GlyphBox&) const = default;
};

// The four 16-bit values of a box stored at offset (xMin, yMin, xMax, yMax); false when the view
// ends before them.
inline bool ReadGlyphBox(const kolm::ByteView& view, size_t at, GlyphBox& box) {
  return view.S16(at, box.xMin) && view.S16(at + 2, box.yMin) && view.S16(at + 4, box.xMax) &&
         view.S16(at + 6, box.yMax);
}

// The flags of a component of a composite glyph, named where the glyph data is read.
using kolm::outline::kArgsAreWords;
using kolm::outline::kArgsAreXY;
using kolm::outline::kHasInstructions;
using kolm::outline::kMoreComponents;
using kolm::outline::kOneScale;
using kolm::outline::kReservedComponentFlags;
using kolm::outline::kRoundXYToGrid;
using kolm::outline::kScaledComponentOffset;
using kolm::outline::kTwoByTwo;
using kolm::outline::kUnscaledComponentOffset;
using kolm::outline::kUseMyMetrics;
using kolm::outline::kXYScale;

// One component of a composite glyph.
struct ComponentRecord {
  KolmFixed matrix[3][3] = {};  // 16.16, row by row; meaningful only with hasScale
  uint16_t glyphNumber = 0;     // the stored glyph index + 1
  uint16_t argument1 = 0;
  uint16_t argument2 = 0;
  uint16_t flags = 0;
  uint8_t hasScale = 0;
  uint8_t argsAreXY = 0;
  uint8_t roundXYToGrid = 0;
  uint8_t useMyMetrics = 0;
};

// Where GetGlyphOutline puts what is wanted; a null pointer is not wanted. The point arrays hold
// one value per point of the glyph, the end points one per contour, the components one record
// per component.
struct GlyphOutlineOut {
  int16_t* contourCount = nullptr;
  uint16_t* endPoints = nullptr;
  uint8_t* onCurve = nullptr;
  int16_t* x = nullptr;
  int16_t* y = nullptr;
  uint16_t* instructionLength = nullptr;
  uint8_t* instructions = nullptr;
  GlyphBox* box = nullptr;
  uint16_t* componentCount = nullptr;
  ComponentRecord* components = nullptr;
};

// The length of the glyph's data (0 for an empty glyph, a missing 'head' or 'loca' and every
// bitmap-only font; -1 for a glyph number outside the font); with a buffer the data is copied
// into it.
int32_t ReadGlyphData(KmemHandle font, uint32_t glyphNumber, uint8_t* buffer, USNBlock* usn);

// The point count of a simple glyph; 0 for a composite or empty glyph and every failure. Glyph
// data that runs out before the glyph is decoded is reported once and gives 0.
int32_t GetGlyphOutline(KmemHandle font, uint32_t glyphNumber, const GlyphOutlineOut& out, USNBlock* usn);

// The component count of a composite glyph, else the point count.
int16_t CountGlyphPoints(KmemHandle font, uint32_t glyphNumber, USNBlock* usn);

// While a scope is open the decoder reads the font's glyph count, 'loca' format, 'loca' and 'glyf'
// once, and decodes each glyph once for every call that asks no more than its counts and box
// (the 'head' box, the 'hhea' and 'vhea' extremes, the 'glyf' walk, the point counts): later
// calls are answered from that decoding. A glyph whose data is cut short is reported once while
// the scope is open; the other findings as each call would report them. The font must not change
// while the scope is open; scopes nest.
class GlyphSummaryScope {
 public:
  explicit GlyphSummaryScope(KmemHandle font);
  ~GlyphSummaryScope();
  GlyphSummaryScope(const GlyphSummaryScope&) = delete;
  GlyphSummaryScope& operator=(const GlyphSummaryScope&) = delete;

 private:
  void* previous_;
};

}  // namespace kolmcheck

#endif
