// The metamorphosis tracer: runs a font's glyph-substitution tables ('morx', or 'mort' when the
// font has no 'morx') on the nominal glyphs of a text exactly as their state machines prescribe,
// and writes every step: chains and subtables, each machine's state, class and actions, every
// substitution, ligature, insertion and rearrangement, and the glyphs after each change. Each run
// of the text in one direction (Unicode bidirectional algorithm) goes through the tables on its
// own, its mirrored characters (rule L4) shown by their mirror glyphs when the font has them; a
// subtable takes its glyphs in logical or in layout order as its coverage asks.
#ifndef KOLM_MORPH_TRACE_H
#define KOLM_MORPH_TRACE_H

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "CharacterMaps.h"
#include "KolmMemory.h"
#include "KolmMorph.h"
#include "KolmOwners.h"
#include "KolmStatus.h"

namespace kolm::trace {

// A requested feature setting.
struct FeaturePair {
  uint16_t type;
  uint16_t selector;
  bool operator==(const FeaturePair&) const = default;
};

// One glyph of the run: its ID, its flags, the offset of its character in the text, and its
// cluster: the offset of the first character of the glyphs it came from together with others
// (ligatures and rearranged glyphs become one cluster; inserted glyphs join the glyph they are
// inserted at). A cluster's characters run from its offset to the next cluster's.
struct GlyphRecord {
  uint16_t glyph = 0;
  uint32_t flags = 0;
  uint32_t charOffset = 0;
  uint32_t cluster = 0;
};

inline constexpr uint16_t kDeletedGlyph = kolm::morph::kDeletedGlyph;
inline constexpr uint16_t kTextEnd = 0xFFFF;  // ends the UTF-16 text
// Glyph record flags.
inline constexpr uint32_t kInsertedKashidaLike = 0x20;
inline constexpr uint32_t kInsertedGlyph = 0x20000;
inline constexpr uint32_t kInsideStateMachine = 0x08000000;  // the machine left its start states

// A font read once for any number of runs: its Unicode character map, its morph table read
// through the metamorphosis model with every state table opened, and, once a trace first names a
// glyph, its glyph names. The font must outlive it and stay unchanged while it is used; one thread
// at a time traces with it (the names are read on first use).
class MorphFont {
 public:
  explicit MorphFont(KmemHandle font);
  ~MorphFont();
  MorphFont(const MorphFont&) = delete;
  MorphFont& operator=(const MorphFont&) = delete;

  // The nominal glyph of a Unicode scalar value through the font's best Unicode subtable; 0 for
  // what the font does not map.
  uint16_t NominalGlyph(uint32_t scalar) const { return characterMap_.Glyph(scalar); }
  // Why the character map could not be read (its subtable's segments out of order or
  // overlapping, or the table damaged); code 0 when it was. A font whose map cannot be read is not
  // traced.
  const USNBlock& characterMapStatus() const { return characterMapStatus_; }
  // The sentence that names a subtable refused for its order (UnicodeCharacterMap::damage);
  // empty otherwise.
  const std::string& characterMapDamage() const { return characterMap_.damage(); }
  // The 'morx' table, or 'mort' when the font has no 'morx'; null when it has neither or the copy
  // failed (then status holds why).
  const uint8_t* table() const { return table_.get(); }
  bool hasMorphTable() const { return hasMorphTable_; }
  const USNBlock& tableStatus() const { return tableStatus_; }

  // The table as the model reads it, with each state subtable's frame; null without a table.
  struct Tables;
  const Tables* tables() const { return tables_.get(); }
  // A glyph as the trace writes it: its number and "/" with its 'post' name when it has one, or
  // "DEL" for the deleted glyph.
  const std::string& GlyphText(uint16_t glyph) const;

 private:
  struct Names;

  KmemHandle font_;
  kolm::tools::UnicodeCharacterMap characterMap_;
  USNBlock characterMapStatus_;
  kolm::OwnedPtr table_;
  bool hasMorphTable_ = false;
  USNBlock tableStatus_;
  std::unique_ptr<Tables> tables_;
  mutable std::unique_ptr<Names> names_;
};

// Writes the whole trace on trace. text is UTF-16 ending with kTextEnd; a surrogate without its
// partner gives -76 in the status block and no trace. A font whose character map cannot be read
// gives its code (-18 for a subtable whose segments are out of order or overlap) and a trace of
// one line that says so.
void TraceMetamorphosis(const MorphFont& font, uint32_t featureCount, const FeaturePair* features,
                        const uint16_t* text, std::ostream& trace, USNBlock* usn);
void TraceMetamorphosis(KmemHandle font, uint32_t featureCount, const FeaturePair* features,
                        const uint16_t* text, std::ostream& trace, USNBlock* usn);

// The same run without a trace: the final glyphs (deleted ones as kDeletedGlyph) in the order
// they are shown, left to right.
std::vector<GlyphRecord> RunMetamorphosis(const MorphFont& font, uint32_t featureCount,
                                          const FeaturePair* features, const uint16_t* text,
                                          USNBlock* usn);
std::vector<GlyphRecord> RunMetamorphosis(KmemHandle font, uint32_t featureCount,
                                          const FeaturePair* features, const uint16_t* text,
                                          USNBlock* usn);

}  // namespace kolm::trace

#endif
