// Glyph references of the 'Zapf' model: the "fontGlyph" element and lists of them.
#ifndef KOLMXML_ZAPF_GLYPH_ID_H
#define KOLMXML_ZAPF_GLYPH_ID_H

#include "GlyphInfo/XMLParser.h"

namespace kolmxml::zapf {

constexpr uint16_t kNoGlyph = 65535;

class TGlyphID : public TXMLParser {
 public:
  explicit TGlyphID(KmemHandle font = nullptr, uint16_t glyph = kNoGlyph)
      : TXMLParser(font), fGlyphIndex(glyph) {}
  // From a "fontGlyph" element (glyphRefID, or glyphName under -G); a failure is reported and
  // gives glyph 0 (a missing node: 65535).
  TGlyphID(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TGlyphID& other) const = default;

  uint16_t GetGlyph() const { return fGlyphIndex; }
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  uint32_t GetFlattenedSize(USNBlock*) const override { return 2; }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  uint16_t fGlyphIndex;
};

class TGlyphIDArray : public TRecordArray<TGlyphID> {
 public:
  using TRecordArray::TRecordArray;
  bool ContainsGlyph(uint16_t glyph) const;
  // A 16-bit count, then the glyphs.
  uint32_t GetFlattenedSize(USNBlock*) const override { return 2 + 2 * GetCount(); }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;
};

}  // namespace kolmxml::zapf

#endif
