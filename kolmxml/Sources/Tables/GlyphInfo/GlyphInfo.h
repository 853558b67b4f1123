// Glyph infos of the 'Zapf' model: the Unicode values a glyph stands for and its kind names, one
// record per glyph of the font.
#ifndef KOLMXML_ZAPF_GLYPH_INFO_H
#define KOLMXML_ZAPF_GLYPH_INFO_H

#include "GlyphInfo/GlyphID.h"
#include "GlyphInfo/KindName.h"

namespace kolmxml::zapf {

constexpr uint32_t kNoUnicode = 65535;
constexpr uint32_t kGlyphInfoOffsetsSize = 8;  // group and feature offsets before each record
constexpr uint32_t kEmptyGlyphRecordSize = 12;

class TUnicode : public TXMLParser {
 public:
  explicit TUnicode(KmemHandle font = nullptr, uint32_t value = kNoUnicode)
      : TXMLParser(font), fCodePoint(value) {}
  // From a "unicode" element: the hexadecimal value ("U+", "0x" and the like allowed), which
  // must be a code point (else -63).
  TUnicode(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TUnicode& other) const = default;

  uint32_t GetValue() const { return fCodePoint; }
  // "U+" and at least four digits; under -u the character's name.
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // One 16-bit unit, or a surrogate pair above 0xFFFF.
  uint32_t GetFlattenedSize(USNBlock*) const override { return fCodePoint > 0xFFFF ? 4 : 2; }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  uint32_t fCodePoint;
};

class TUnicodeArray : public TRecordArray<TUnicode> {
 public:
  using TRecordArray::TRecordArray;
  // From a "unicodeList" element: one "unicode" child per value (else -78).
  TUnicodeArray(KmemHandle font, const xmlNode* element, USNBlock* usn);
  // The number of 16-bit units the values take.
  uint32_t CountUnits() const;
  // Nothing when empty; else the "unicodeList" element.
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // The 16-bit unit count, then the units; more than 65535 units fail with -52.
  uint32_t GetFlattenedSize(USNBlock* usn) const override;
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;
};

class TGlyphInfo : public TXMLParser {
 public:
  explicit TGlyphInfo(KmemHandle font = nullptr, uint16_t glyph = kNoGlyph)
      : TXMLParser(font), fGlyph(font, glyph), fUnicodes(font), fKindNames(font) {}
  // From a "glyphInfo" element; the first failure is reported and ends the reading.
  TGlyphInfo(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TGlyphInfo& other) const = default;

  uint16_t GetGlyph() const { return fGlyph.GetGlyph(); }
  void SetGlyph(uint16_t glyph) {
    if (glyph != GetGlyph()) fGlyph = TGlyphID(fFont, glyph);
  }
  const TUnicodeArray& GetUnicodes() const { return fUnicodes; }
  const TKindNameArray& GetKindNames() const { return fKindNames; }

  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // data starts at the record's group offset and runs to the end of the table; consumed counts
  // the offsets, the units and the kind names (not the fill). Surrogate pairs become one value.
  void Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) override;
  using TXMLParser::Resurrect;
  // The whole record with its offsets, padded to 4 bytes.
  uint32_t GetFlattenedSize(USNBlock* usn) const override;
  // The record from the unit count on, then the fill.
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  TGlyphID fGlyph;
  TUnicodeArray fUnicodes;
  TKindNameArray fKindNames;
};

// One glyph info per glyph of the font, element i describing glyph i.
class TGlyphInfoArray : public TRecordArray<TGlyphInfo> {
 public:
  // An empty glyph info for every glyph of the font (none without a font or a glyph count).
  explicit TGlyphInfoArray(KmemHandle font = nullptr);
  // The table flattens its glyph infos one glyph at a time.
  void Flatten(KmemHandle, FTBHandle, USNBlock*) const override {}

  // The size of the glyph's record: that of the first element of the glyph, else 12.
  uint32_t GetGlyphRecordSize(uint16_t glyph, USNBlock* usn) const;
  // The glyph's record with its two offsets; a glyph no element describes gets a 32-bit zero.
  void FlattenGlyphRecord(KmemHandle font, FTBHandle builder, uint16_t glyph, uint32_t groupOffset,
                          uint32_t featureOffset, USNBlock* usn) const;

 private:
  const TGlyphInfo* Find(uint16_t glyph) const;
};

}  // namespace kolmxml::zapf

#endif
