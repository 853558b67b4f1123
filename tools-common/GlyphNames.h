// Every glyph's PostScript name from one copy of the font's 'post' table, so that a program naming
// tens of thousands of glyphs reads the table once instead of searching it once per glyph.
#ifndef KOLM_TOOLS_GLYPH_NAMES_H
#define KOLM_TOOLS_GLYPH_NAMES_H

#include <cstdint>
#include <string>

#include "Kolm.h"
#include "KolmOwners.h"
#include "KolmReader.h"

namespace kolm::tools {

// The names and the failures are those of KolmFindPSGlyphNameFromTable over the font's 'post'
// copy; only their cost differs. A format 2.0 table is indexed once through the framework's
// index-to-name handle; the other formats name a glyph without a search. Where the index cannot
// be built (a damaged table), each glyph is named on its own, so that every glyph gets exactly
// the answer, and the failure, it would get alone.
class GlyphNameTable {
 public:
  GlyphNameTable() = default;
  GlyphNameTable(const GlyphNameTable&) = delete;
  GlyphNameTable& operator=(const GlyphNameTable&) = delete;

  // Fetches 'post'; false, with the framework's code left in usn (not reported), when it
  // cannot be read. A font without 'post' opens with no table (HasPost() false).
  bool Open(KmemHandle font, USNBlock* usn);
  bool HasPost() const { return post_ != nullptr; }
  // True when there is a table with a readable format word that is not 3.0 (which holds no
  // names).
  bool HoldsNames() const;
  // The 'post' copy (null without one).
  KmemHandle Post() const { return post_.get(); }
  uint32_t PostSize() const { return size_; }

  // The glyph's name in Macintosh Roman bytes; false with the framework's code in usn.
  bool Name(uint16_t glyph, std::string& name, USNBlock* usn) const;
  // The same into a buffer of at least 256 bytes ("" on failure).
  bool Name(uint16_t glyph, char* name, USNBlock* usn) const;

 private:
  kolm::OwnedHandle post_;
  uint32_t size_ = 0;
  kolm::OwnedHandle index_;  // format 2.0 only
  kolm::ByteView indexBytes_;  // its bytes, sized once rather than once per glyph
};

// A font's glyph names exactly as KolmGetGlyphName gives them, read through a GlyphNameTable
// opened on the first name asked for; a font whose 'post' cannot be opened so, or that has none,
// is asked glyph by glyph as before. The font stays the caller's and must outlive the names.
class FontGlyphNames {
 public:
  // Forgets the names read so far; later names come from this font.
  void Reset(KmemHandle font);
  // The glyph's name; false with the framework's code in usn.
  bool Name(uint16_t glyph, std::string& name, USNBlock* usn);

 private:
  KmemHandle font_ = nullptr;
  GlyphNameTable table_;
  bool opened_ = false, indexed_ = false;
};

}  // namespace kolm::tools

#endif
