// The font's Unicode character map as the tools choose and read it: the subtables of its 'cmap'
// by their encoding records, the one that holds its Unicode mapping (the full repertoire first),
// and the nominal glyph of a character through that subtable.
#ifndef KOLM_TOOLS_CHARACTER_MAPS_H
#define KOLM_TOOLS_CHARACTER_MAPS_H

#include <cstdint>
#include <utility>
#include <vector>

#include "Kolm.h"

namespace kolm::tools {

// One subtable of the font's 'cmap', as its encoding record and header give it.
struct CmapSubtable {
  uint32_t index = 0;  // 1-based, as the framework's encoding calls take it
  uint16_t platform = 0, encoding = 0, format = 0;
  uint32_t language = 0;  // as the subtable stores it
  // A subtable of characters to glyphs (not of variation sequences).
  bool MapsCharacters() const;
  // A subtable of Unicode characters.
  bool IsUnicode() const;
  // Codes beyond U+FFFF fit in it.
  bool IsWide() const;
};

// Every subtable of the font's 'cmap' in table order (none without a 'cmap'); false, with the
// framework's code or -18 for an encoding record or subtable header outside the table, when it
// cannot be read.
bool ReadCmapSubtables(KmemHandle font, std::vector<CmapSubtable>& subtables, USNBlock* usn);

// The index of the subtable holding the font's Unicode mapping, 0 for none: a subtable of the whole
// repertoire (format 12, 10 or 8 before 13) when the font has one, else a Unicode-platform one of
// encoding 0, then 3, else the first Unicode subtable in table order.
uint32_t UnicodeMappingIndex(const std::vector<CmapSubtable>& subtables);

// The nominal glyphs of a font's Unicode mapping, read once through the framework, which gives
// them in ascending order with one entry per code (the first segment's, where segments are out
// of order or overlap). An array that breaks that order is refused rather than searched.
class UnicodeCharacterMap {
 public:
  // Reads the mapping; false, with the framework's code (-18 for an array out of order) in
  // usn, when it cannot be read. A font without a Unicode subtable opens as an empty map.
  bool Open(KmemHandle font, USNBlock* usn);
  // The glyph of a Unicode scalar value; 0 for what the map does not hold.
  uint16_t Glyph(uint32_t scalar) const;
  bool empty() const { return entries_.empty(); }
  // The mapped characters in ascending order, with their glyphs.
  const std::vector<std::pair<uint32_t, uint16_t>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<uint32_t, uint16_t>> entries_;  // strictly ascending by character
  std::vector<uint16_t> basicPlane_;  // the glyphs of the characters up to the highest below 0x10000
};

}  // namespace kolm::tools

#endif
