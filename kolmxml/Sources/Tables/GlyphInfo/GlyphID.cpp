// Glyph references of the 'Zapf' model.
#include "GlyphInfo/GlyphID.h"

#include <algorithm>

#include "FontAttributes.h"
#include "KolmXmlSettings.h"

namespace kolmxml::zapf {
namespace {
constexpr char kSourceFile[] = "Sources/GlyphID";
}  // namespace

TGlyphID::TGlyphID(KmemHandle font, const xmlNode* element, USNBlock* usn)
    : TXMLParser(font), fGlyphIndex(kNoGlyph) {
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  // The glyph index is not compared with the font's glyph count: the table is flattened glyph by
  // glyph, and a reference past the last glyph matches none.
  fGlyphIndex = GetGlyphIDAttribute(element, font, &status);
}

bool TGlyphID::WriteXML(XMLWriter& writer, uint32_t level) const {
  std::string line = "<fontGlyph glyphRefID=\"" + std::to_string(fGlyphIndex) + "\"";
  if (gIncludePSNames) {
    line += " glyphName=\"" + AttributeText(writer.GlyphName(fFont, fGlyphIndex)) + "\"";
  }
  return writer.Write(level, line + " />\n");
}

void TGlyphID::Flatten(KmemHandle, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  FTBAppendShort(builder, fGlyphIndex, usn);
  BuilderFailed(usn, true);
}

bool TGlyphIDArray::ContainsGlyph(uint16_t glyph) const {
  return std::any_of(fElements.begin(), fElements.end(),
                     [glyph](const TGlyphID& id) { return id.GetGlyph() == glyph; });
}

void TGlyphIDArray::Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  FlattenCount(builder, usn);
  FlattenElements(font, builder, usn);
}

}  // namespace kolmxml::zapf
