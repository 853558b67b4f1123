// Internal: what the 'glyf', 'loca' and metrics routines share: whole-table copies, glyph
// locations and bytes, the decoded form of simple and composite glyphs, and long metrics.
#ifndef GLYPHORA_OUTLINES_H
#define GLYPHORA_OUTLINES_H

#include <cstdint>
#include <vector>

#include "KolmCodes.h"
#include "KolmGlyphData.h"
#include "KolmMemory.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"

namespace kolm::outline {

constexpr uint32_t kIndexToLocFormatOffset = layout::OffsetOf(layout::kHead, "indexToLocFormat");

// A copy of a whole table; an absent table gives no bytes. False after a failed read.
bool ReadWholeTable(KmemHandle font, KolmFourCharCode tag, std::vector<uint8_t>& bytes,
                    USNBlock* usn);

// indexToLocFormat of 'head': 0 or 1; anything else, or no such field, fails with -27.
bool ReadLocaFormat(KmemHandle font, int16_t& format, USNBlock* usn);

// Where a glyph lies in 'glyf'. The glyph must lie below the glyph count (-49), and its 'loca'
// entries must be readable and describe a range inside 'glyf' (-30).
struct GlyphSpan {
  uint32_t offset = 0;
  uint32_t length = 0;
};
bool LocateGlyph(KmemHandle font, uint32_t glyph, GlyphSpan& span, USNBlock* usn);

// The glyph's bytes (empty for a glyph of length 0).
bool ReadGlyph(KmemHandle font, uint32_t glyph, std::vector<uint8_t>& bytes, USNBlock* usn);

// Encodes the glyph with its x, y and flags (on-curve and overlap bits kept), without repeats,
// padded to an even length.
std::vector<uint8_t> EncodeSimpleGlyph(const SimpleGlyph& glyph);

struct Component {
  uint16_t flags = 0;
  uint16_t glyph = 0;
  int16_t first = 0;   // as stored: offsets, or point numbers without ARGS_ARE_XY_VALUES
  int16_t second = 0;
  // The 2.14 matrix (xscale, scale01, scale10, yscale); the identity without a scale.
  int16_t transform[4] = {0x4000, 0, 0, 0x4000};
};


// The components of a composite glyph (numberOfContours -1); 0 or -29.
int32_t ReadComponents(ByteView glyph, std::vector<Component>& out);

// One glyph's advance and side bearing from a metrics table and its header ('hmtx' and 'hhea',
// or 'vmtx' and 'vhea'): a header that is not 36 bytes gives headerError, an entry that cannot
// be read entryError.
struct MetricsTables {
  KolmFourCharCode header;
  KolmFourCharCode metrics;
  int32_t headerError;
  int32_t entryError;
};
bool ReadLongMetrics(KmemHandle font, uint32_t glyph, const MetricsTables& tables,
                     uint16_t& advance, int16_t& sideBearing, USNBlock* usn);

}  // namespace kolm::outline

#endif
