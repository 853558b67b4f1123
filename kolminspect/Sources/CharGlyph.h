// The font's Unicode mapping as the coverage analyser keeps it: (character, glyph) pairs, held
// in character order and in glyph order so that both lookups are binary searches.
#ifndef KOLMINSPECT_CHAR_GLYPH_H
#define KOLMINSPECT_CHAR_GLYPH_H

#include <cstdint>
#include <vector>

#include "CharacterMaps.h"
#include "Kolm.h"

namespace kolminspect {

inline constexpr uint32_t kNoCharacter = 0xFFFF;
inline constexpr uint16_t kNoGlyph = 0xFFFF;

class TCharGlyph {
 public:
  TCharGlyph() = default;
  TCharGlyph(uint32_t character, uint16_t glyph) : character_(character), glyph_(glyph) {}
  virtual ~TCharGlyph() = default;
  TCharGlyph(const TCharGlyph&) = default;
  TCharGlyph& operator=(const TCharGlyph&) = default;

  virtual bool operator==(const TCharGlyph& other) const { return !(*this != other); }
  virtual bool operator!=(const TCharGlyph& other) const {
    return character_ != other.character_ || glyph_ != other.glyph_;
  }
  virtual bool operator<=(const TCharGlyph& other) const { return other >= *this; }
  virtual bool operator>=(const TCharGlyph& other) const { return *this > other || *this == other; }
  virtual bool operator<(const TCharGlyph& other) const { return other > *this; }
  // Characters first, then glyphs.
  virtual bool operator>(const TCharGlyph& other) const {
    if (character_ != other.character_) return character_ > other.character_;
    return glyph_ > other.glyph_;
  }
  virtual uint32_t GetCharacter() const { return character_; }
  virtual void SetCharacter(uint32_t character) { character_ = character; }
  virtual uint16_t GetGlyph() const { return glyph_; }
  virtual void SetGlyph(uint16_t glyph) { glyph_ = glyph; }

 private:
  uint32_t character_ = kNoCharacter;
  uint16_t glyph_ = kNoGlyph;
};

// The font's 'cmap' subtables and the choice of its Unicode one are the tools' own.
using kolm::tools::CmapSubtable;
using kolm::tools::UnicodeMappingIndex;

// Every subtable of the font's 'cmap', in table order (none without a 'cmap'); throws as the
// array's constructors do for a framework failure or an encoding record outside the table.
std::vector<CmapSubtable> FontCmapSubtables(KmemHandle font);

class TCharGlyphArray {
 public:
  TCharGlyphArray() = default;
  // The font's Unicode mapping (UnicodeMappingIndex). Throws TKolmInspectNULLException for a null font,
  // TKolmInspectKolmException (code mapped) for a framework failure and TKolmInspectException
  // for a font without a Unicode subtable.
  explicit TCharGlyphArray(KmemHandle font);
  // The font's subtable of that 1-based encoding index.
  TCharGlyphArray(KmemHandle font, uint32_t encodingIndex);
  TCharGlyphArray(uint32_t count, const KolmCGEntry* pairs);
  TCharGlyphArray(const TCharGlyphArray& other);
  TCharGlyphArray& operator=(const TCharGlyphArray& other);
  virtual ~TCharGlyphArray() = default;

  // kNoGlyph when the character is absent.
  virtual uint16_t FindGlyph(uint32_t character) const;
  // kNoCharacter when the glyph is absent.
  virtual uint32_t FindCharacter(uint16_t glyph) const;
  virtual uint32_t GetCount() const { return static_cast<uint32_t>(byCharacter_.size()); }
  // A copy of the pair at that position of the character order; a default pair past the end.
  virtual TCharGlyph GetEntry(uint32_t index) const;
  virtual TCharGlyph operator[](uint32_t index) const { return GetEntry(index); }
  // The pair itself; throws TKolmInspectNULLException past the end.
  virtual TCharGlyph& GetEntryRef(uint32_t index);
  virtual void MakeEmpty();
  virtual void Add(const TCharGlyph& pair);
  // Takes one equal pair out of both orders; false when there is none.
  virtual bool Remove(const TCharGlyph& pair);

 private:
  void BuildFromEncoding(KmemHandle font, uint32_t encodingIndex);
  // Stable sorts, so that pairs with equal keys keep their order from build to build.
  void Sort();

  std::vector<TCharGlyph> byCharacter_;
  std::vector<TCharGlyph> byGlyph_;
};

}  // namespace kolminspect

#endif
