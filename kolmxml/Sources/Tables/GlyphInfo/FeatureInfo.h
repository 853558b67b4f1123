// Feature infos of the 'Zapf' model: for a set of glyphs, the AAT feature settings and OpenType
// feature tags that produce them, and in which context.
#ifndef KOLMXML_ZAPF_FEATURE_INFO_H
#define KOLMXML_ZAPF_FEATURE_INFO_H

#include "GlyphInfo/GlyphID.h"

namespace kolmxml::zapf {

class TAATFeature : public TXMLParser {
 public:
  explicit TAATFeature(KmemHandle font = nullptr, uint16_t type = 0, uint16_t setting = 0)
      : TXMLParser(font), fType(type), fSetting(setting) {}
  // The binary pair: the type in the high 16 bits.
  TAATFeature(KmemHandle font, uint32_t pair)
      : TAATFeature(font, static_cast<uint16_t>(pair >> 16), static_cast<uint16_t>(pair)) {}
  // From an "aatFeature" element: type and setting in decimal, each in the 16-bit range.
  TAATFeature(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TAATFeature& other) const = default;

  uint16_t GetType() const { return fType; }
  uint16_t GetSetting() const { return fSetting; }
  // The font's name text (UTF-8) of the feature type or setting; empty when it has none.
  std::string GetFeatureName() const;
  std::string GetSettingName() const;

  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  uint32_t GetFlattenedSize(USNBlock*) const override { return 4; }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  uint16_t fType;
  uint16_t fSetting;
};

class TContext : public TXMLParser {
 public:
  explicit TContext(KmemHandle font = nullptr, uint16_t value = 0) : TXMLParser(font), fValue(value) {}
  bool operator==(const TContext& other) const = default;
  uint16_t GetValue() const { return fValue; }
  uint32_t GetFlattenedSize(USNBlock*) const override { return 2; }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  uint16_t fValue;
};


class TOTTag : public TXMLParser {
 public:
  explicit TOTTag(KmemHandle font = nullptr, uint32_t tag = kolm::tag::unknown) : TXMLParser(font), fTag(tag) {}
  // From an "otFeatureTag" element: the first four Macintosh Roman bytes of value, control and
  // non-ASCII bytes as spaces, filled with spaces; "????" without a value.
  TOTTag(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TOTTag& other) const = default;

  uint32_t GetTag() const { return fTag; }
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  uint32_t GetFlattenedSize(USNBlock*) const override { return 4; }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  uint32_t fTag;
};

// A 16-bit count, then 4 bytes per element; written without a list element.
template <class T>
class TCountedArray : public TRecordArray<T> {
 public:
  using TRecordArray<T>::TRecordArray;
  uint32_t GetFlattenedSize(USNBlock*) const override { return 2 + 4 * this->GetCount(); }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override {
    this->FlattenCount(builder, usn);
    this->FlattenElements(font, builder, usn);
  }
};
using TAATFeatureArray = TCountedArray<TAATFeature>;
using TOTTagArray = TCountedArray<TOTTag>;

class TFeatureInfo : public TXMLParser {
 public:
  explicit TFeatureInfo(KmemHandle font = nullptr)
      : TXMLParser(font), fContext(font, 0), fAATFeatures(font), fOTTags(font), fGlyphs(font) {}
  // From a "featureInfo" element: the hexadecimal context (required; without it the record
  // stays empty), then "fontGlyph", "aatFeature" and "otFeatureTag" children in any order.
  TFeatureInfo(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TFeatureInfo& other) const = default;

  void SetContext(uint16_t value) {
    if (value != GetContext()) fContext = TContext(fFont, value);
  }
  uint16_t GetContext() const { return fContext.GetValue(); }
  const TAATFeatureArray& GetAATFeatures() const { return fAATFeatures; }
  const TOTTagArray& GetOTTags() const { return fOTTags; }
  const TGlyphIDArray& GetGlyphs() const { return fGlyphs; }
  bool ContainsGlyph(uint16_t glyph) const { return fGlyphs.ContainsGlyph(glyph); }
  void AddGlyph(uint16_t glyph) { fGlyphs.Append(TGlyphID(fFont, glyph)); }

  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // Context, AAT feature pairs and tags (not the fill, not the glyphs: the table adds those);
  // -57 when the counts reach past the data.
  void Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) override;
  using TXMLParser::Resurrect;
  // Padded to 4 bytes.
  uint32_t GetFlattenedSize(USNBlock* usn) const override;
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  TContext fContext;
  TAATFeatureArray fAATFeatures;
  TOTTagArray fOTTags;
  TGlyphIDArray fGlyphs;
};

class TFeatureInfoArray : public TRecordArray<TFeatureInfo> {
 public:
  using TRecordArray::TRecordArray;
  // No count in the binary form: the table reaches its feature infos through the glyph infos'
  // offsets.
  uint32_t CountFeatureInfosWithGlyph(uint16_t glyph) const;
  // The offset of the glyph's first feature info from the first record; -1 when it has none.
  int64_t GetFeatureInfoOffset(uint16_t glyph, USNBlock* usn) const;
};

}  // namespace kolmxml::zapf

#endif
