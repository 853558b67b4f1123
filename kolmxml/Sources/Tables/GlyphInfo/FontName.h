// References to 'name' table entries in the 'Zapf' model: the "fontName" element.
#ifndef KOLMXML_ZAPF_FONT_NAME_H
#define KOLMXML_ZAPF_FONT_NAME_H

#include "GlyphInfo/XMLParser.h"

namespace kolmxml::zapf {

class TFontName : public TXMLParser {
 public:
  explicit TFontName(KmemHandle font = nullptr, int32_t nameID = 0)
      : TXMLParser(font), fNameID(nameID) {}
  // From a "fontName" element: nameRefID, which must fit the 16-bit field (else -63, reported,
  // and 0). nameString is for readers only.
  TFontName(KmemHandle font, const xmlNode* element, USNBlock* usn);
  bool operator==(const TFontName& other) const = default;

  int32_t GetNameID() const { return fNameID; }
  // Nothing for an ID below 1 (no name); -n adds the name's text in a comment.
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  uint32_t GetFlattenedSize(USNBlock*) const override { return 2; }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  int32_t fNameID;
};

// The "nameRefID" of a "fontName" element, in the 16-bit range.
uint16_t ReadNameRefID(const xmlNode* element, USNBlock* usn);

}  // namespace kolmxml::zapf

#endif
