// The queries of the font analysis that the records call; the analysis implements them, and
// tests stand in for it.
#ifndef KOLMINSPECT_ANALYSIS_QUERIES_H
#define KOLMINSPECT_ANALYSIS_QUERIES_H

#include <cstdint>

namespace kolminspect {

class TAnalysisQueries {
 public:
  virtual ~TAnalysisQueries() = default;
  // The font's glyph for the character; 0xFFFF when it has none.
  virtual uint16_t GetGlyphForCharacter(uint32_t character) = 0;
};

}  // namespace kolminspect

#endif
