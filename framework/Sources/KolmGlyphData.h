// Reading a TrueType glyph's data ('glyf') step by step, in the order the format stores it, each
// step through a bounded cursor that fails for good where the data ends. The framework's glyph
// decoders and the programs that walk glyphs themselves (the validator's checks, the comparer's
// listings) read through these steps and name the flag bits from here, each keeping the rule its
// own output needs where the format leaves a choice. C++ callers only.
#ifndef KOLM_GLYPH_DATA_H
#define KOLM_GLYPH_DATA_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KolmGLYF.h"
#include "KolmReader.h"
#include "KolmTypes.h"

namespace kolm::outline {

// numberOfContours and the box come first in every glyph.
inline constexpr size_t kGlyphHeaderSize = 10;

// Simple-glyph point flags.
inline constexpr uint8_t kOnCurve = 0x01;
inline constexpr uint8_t kXShort = 0x02;
inline constexpr uint8_t kYShort = 0x04;
inline constexpr uint8_t kRepeat = 0x08;
inline constexpr uint8_t kXSameOrPositive = 0x10;
inline constexpr uint8_t kYSameOrPositive = 0x20;
inline constexpr uint8_t kOverlapSimple = 0x40;

// Component flags (the first ones as the C interface names them).
inline constexpr uint16_t kArgsAreWords = kKolmComponentArgsAreWords;
inline constexpr uint16_t kArgsAreXY = 0x0002;
inline constexpr uint16_t kRoundXYToGrid = 0x0004;
inline constexpr uint16_t kOneScale = kKolmComponentHasScale;
inline constexpr uint16_t kMoreComponents = kKolmComponentMoreComponents;
inline constexpr uint16_t kXYScale = kKolmComponentHasXYScale;
inline constexpr uint16_t kTwoByTwo = kKolmComponentHasTwoByTwo;
inline constexpr uint16_t kHasInstructions = 0x0100;
inline constexpr uint16_t kUseMyMetrics = 0x0200;
inline constexpr uint16_t kOverlapCompound = 0x0400;
inline constexpr uint16_t kScaledComponentOffset = 0x0800;
inline constexpr uint16_t kUnscaledComponentOffset = 0x1000;  // contradicts kScaledComponentOffset
inline constexpr uint16_t kReservedComponentFlags = 0xE000;

// What a repeat run of point flags that would pass the last point does: fail the read (the
// format's readers) or end at the last point (a walk that goes on as far as it can).
enum class RepeatPastEnd { kFails, kStops };

// The flags of pointCount points, repeat runs expanded, into flags (replaced). When the data ends
// first, or a run breaks the kFails rule, the read fails and so does the cursor; flags holds what
// was read before the data ended (a flag whose repeat count is missing is there once).
KOLM_EXPORT bool ReadPointFlags(Cursor& cursor, uint32_t pointCount, RepeatPastEnd rule,
                                std::vector<uint8_t>& flags);

// One axis's absolute coordinates for the flags, a running 16-bit sum that wraps as the format's
// readers wrap it: one value per flag into out when out is given. When the data ends the cursor
// fails and nothing is written past the value whose read failed (which repeats the one before).
KOLM_EXPORT void ReadCoordinates(Cursor& cursor, const std::vector<uint8_t>& flags, uint8_t shortBit,
                                 uint8_t sameOrPositiveBit, int16_t* out);

// One component record as stored: its flags and glyph index, the two arguments (16-bit words,
// or the bytes as stored, 0 to 255) and the 2.14 scale words its flags call for: four for the
// two-by-two form, else two for the x-and-y form, else one for the single scale.
struct ComponentRecordFields {
  uint16_t flags = 0;
  uint16_t glyph = 0;
  uint16_t argument1 = 0;
  uint16_t argument2 = 0;
  int16_t scales[4] = {};
  uint8_t scaleCount = 0;
};
KOLM_EXPORT bool ReadComponentRecord(Cursor& cursor, ComponentRecordFields& out);

// A simple glyph decoded: its points in full, one entry each in flags, x and y.
struct SimpleGlyph {
  int16_t contourCount = 0;
  std::vector<uint16_t> endPoints;
  ByteView instructions;       // inside the decoded data
  std::vector<uint8_t> flags;  // one per point, repeats expanded
  std::vector<int16_t> x, y;   // absolute coordinates
};

// What keeps a glyph's data from forming a glyph, as a phrase ("shorter than its 10-byte
// header", ...); null when they form one. Empty data form the empty glyph; a simple glyph's end
// points, instructions, flags and coordinates and a composite glyph's components and
// instructions must lie inside the data (a repeat run of flags may pass the last point).
KOLM_EXPORT const char* GlyphDataFault(ByteView glyph);

// Decodes a simple glyph (numberOfContours above 0): as many points as the largest end point
// names, a repeat run past the last point refused. 0, or -29 for anything else or for data that
// ends early. The arrays of out keep their room, so that one SimpleGlyph can serve a whole font.
KOLM_EXPORT int32_t DecodeSimpleGlyph(ByteView glyph, SimpleGlyph& out);

}  // namespace kolm::outline

#endif
