// The font's Unicode character map as the tools choose and read it: the subtables of its 'cmap'
// by their encoding records, the one that holds its Unicode mapping (the full repertoire first),
// and the nominal glyph of a character through that subtable.
#ifndef KOLM_TOOLS_CHARACTER_MAPS_H
#define KOLM_TOOLS_CHARACTER_MAPS_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Kolm.h"
#include "KolmReader.h"

namespace kolm::tools {

// One subtable of the font's 'cmap', as its encoding record and header give it.
struct CmapSubtable {
  uint32_t index = 0;  // 1-based, as the framework's encoding calls take it
  uint16_t platform = 0, encoding = 0, format = 0;
  uint32_t language = 0;  // as the subtable stores it
  uint32_t offset = 0;    // from the start of the 'cmap' table
  // A subtable of characters to glyphs (not of variation sequences).
  bool MapsCharacters() const;
  // A subtable of Unicode characters.
  bool IsUnicode() const;
  // Codes beyond U+FFFF fit in it.
  bool IsWide() const;
  // "platform 3, encoding 1, format 4", as messages name it.
  std::string Name() const;
};

// Every subtable of the font's 'cmap' in table order (none without a 'cmap'); false, with the
// framework's code or -18 for an encoding record or subtable header outside the table, when it
// cannot be read.
bool ReadCmapSubtables(KmemHandle font, std::vector<CmapSubtable>& subtables, USNBlock* usn);

// The index of the subtable holding the font's Unicode mapping, 0 for none: a subtable of the whole
// repertoire (format 12, 10 or 8 before 13) when the font has one, else a Unicode-platform one of
// encoding 0, then 3, else the first Unicode subtable in table order.
uint32_t UnicodeMappingIndex(const std::vector<CmapSubtable>& subtables);

// The damage that makes a character subtable of the font unfit to map through, as a sentence
// that names the subtable: its segments (format 4) or groups (formats 8, 12, 13) out of order or
// overlapping. Readers then disagree on a character's glyph: a search by halving (as renderers
// search) finds what the order happens to give, a walk in table order the first segment that
// holds it. Empty when they rise, and for the formats without segments or groups. False, with the
// framework's code, when the table cannot be read.
bool SubtableDamage(KmemHandle font, const CmapSubtable& subtable, std::string& damage, USNBlock* usn);
// The same on the table's bytes.
std::string SubtableDamage(kolm::ByteView cmap, const CmapSubtable& subtable);
// Leaves -18 in usn with the damage as its extra text (as much as fits).
void RefuseDamagedSubtable(const std::string& damage, USNBlock* usn);

// The nominal glyphs of a font's Unicode mapping, read once through the framework, which gives
// them in ascending order with one entry per code. A subtable whose segments or groups are out of
// order or overlap (SubtableDamage) is refused rather than read: the tools that take a font's
// characters through its Unicode mapping (the tracer, shapebench, kolminspect) take none from it.
class UnicodeCharacterMap {
 public:
  // Reads the mapping; false, with the framework's code (-18 for a damaged subtable, whose
  // damage() says what is wrong) in usn, when it cannot be read. A font without a Unicode
  // subtable opens as an empty map.
  bool Open(KmemHandle font, USNBlock* usn);
  // Why the subtable was refused (SubtableDamage); empty when it was not.
  const std::string& damage() const { return damage_; }
  // The glyph of a Unicode scalar value; 0 for what the map does not hold.
  uint16_t Glyph(uint32_t scalar) const;
  bool empty() const { return entries_.empty(); }
  // The mapped characters in ascending order, with their glyphs.
  const std::vector<std::pair<uint32_t, uint16_t>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<uint32_t, uint16_t>> entries_;  // strictly ascending by character
  std::vector<uint16_t> basicPlane_;  // the glyphs of the characters up to the highest below 0x10000
  std::string damage_;
};

}  // namespace kolm::tools

#endif
