// The attribute getters that check a value against the font: name indices and glyphs.
#ifndef KOLMXML_FONT_ATTRIBUTES_H
#define KOLMXML_FONT_ATTRIBUTES_H

#include <libxml/tree.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Kolm.h"

// The "nameIndex" attribute; a "name" attribute beside it that differs from the font's string
// of that name ID gives a warning.
int32_t GetNameIndexAttribute(const xmlNode* element, KmemHandle font, USNBlock* usn);
// The glyph of "glyphRefID" and "glyphName": the ID decides unless -G gives the name precedence.
uint16_t GetGlyphIDAttribute(const xmlNode* element, KmemHandle font, USNBlock* usn);
// The same with the name looked up by findNamed (65535 for no such glyph; a failure leaves its
// code in the block), for callers that keep a faster lookup than the font's 'post' search.
using GlyphNameLookup = std::function<uint16_t(const std::string& name, USNBlock* usn)>;
uint16_t GetGlyphIDAttribute(const xmlNode* element, const GlyphNameLookup& findNamed,
                             USNBlock* usn);

namespace kolmxml {

// The glyph of a fuse element (glyphRefID, or glyphName under -G) as GetGlyphIDAttribute reads
// it, but with one sorted name lookup per fuse instead of a search of 'post' per element.
class GlyphReferenceReader {
 public:
  explicit GlyphReferenceReader(KmemHandle font) : font_(font) {}
  ~GlyphReferenceReader();
  GlyphReferenceReader(const GlyphReferenceReader&) = delete;
  GlyphReferenceReader& operator=(const GlyphReferenceReader&) = delete;
  uint16_t Read(const xmlNode* element, USNBlock* usn);

 private:
  KmemHandle font_;
  KmemHandle lookup_ = nullptr;
};

}  // namespace kolmxml

#endif
