// The whole 'Zapf' glyph-information table of one font: every glyph's info, the groups of glyphs
// and the feature infos, read from and written to the table's bytes and the "ZapfTable" element.
#ifndef KOLMXML_ZAPF_TABLE_H
#define KOLMXML_ZAPF_TABLE_H

#include "GlyphInfo/FeatureInfo.h"
#include "GlyphInfo/GlyphInfo.h"
#include "GlyphInfo/NamedGroup.h"

namespace kolmxml::zapf {

constexpr uint32_t kZapfVersion = 0x00010000;
constexpr uint32_t kZapfHeaderSize = 8;  // version, extra-info offset
constexpr uint32_t kNoOffset = 0xFFFFFFFF;

class TZapfTable : public TXMLParser {
 public:
  // The empty model of the font's table: an empty glyph info per glyph.
  explicit TZapfTable(KmemHandle font = nullptr)
      : TXMLParser(font), fGlyphInfos(font), fGroupGroups(font), fGlyphGroups(font), fFeatureInfos(font) {}
  // From the "ZapfTable" element. The first failure is reported, stops the reading and is left
  // in usn: a caller must not store a table read only in part.
  TZapfTable(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TZapfTable& other) const = default;

  const TGlyphInfoArray& GetGlyphInfos() const { return fGlyphInfos; }
  const TNamedGroupGroupArray& GetGroupGroups() const { return fGroupGroups; }
  const TNamedGlyphGroupArray& GetGlyphGroups() const { return fGlyphGroups; }
  const TFeatureInfoArray& GetFeatureInfos() const { return fFeatureInfos; }

  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // Reads the whole table; every offset and every record it reaches is checked against data
  // (-57). consumed is the bytes the records used.
  void Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) override;
  using TXMLParser::Resurrect;
  // Known only once flattened.
  uint32_t GetFlattenedSize(USNBlock*) const override { return 0; }
  // The whole table, appended to an empty builder.
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

  bool IsGlyphInAltFormsGroup(uint16_t glyph) const;
  uint32_t CountGroupsWithGlyph(uint16_t glyph) const;
  // The size of the glyph's group list: 0 when its group offset can point at its only group.
  uint32_t GetGroupListSize(uint16_t glyph) const;
  void FlattenGroupList(FTBHandle builder, uint16_t glyph, uint32_t groupGroupBase,
                        uint32_t glyphGroupBase, USNBlock* usn) const;

 private:
  TGlyphInfoArray fGlyphInfos;
  TNamedGroupGroupArray fGroupGroups;
  TNamedGlyphGroupArray fGlyphGroups;
  TFeatureInfoArray fFeatureInfos;
};

}  // namespace kolmxml::zapf

#endif
