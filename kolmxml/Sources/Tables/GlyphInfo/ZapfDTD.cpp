// The internal DTD of the 'Zapf' document, line by line as the dump writes it (the runs of
// blanks are part of the text).
#include "GlyphInfo/ZapfDocument.h"

namespace kolmxml::zapf {

// Supplies the document type declaration that ProcessZAPFDump hands to BeginTableDocument before
// it reads anything from the font. The pieces run from the DOCTYPE opening to the closing bracket,
// and a declaration may span two neighbouring entries, so their order is part of the text. The
// same grammar is stated again in the form tables that the fuse is given, and in the order
// TZapfTable::WriteXML writes its lists, so a change of an element or attribute here has to be
// made there too.
const std::vector<std::string>& ZapfDTD() {
  // Built at the first call and kept until the program ends. Adjacent literals with no comma
  // between them join into one entry, as the glyphInfo declaration does over its four source
  // lines; a comma added inside it would split that entry, and one dropped between two entries
  // would merge them.
  static const std::vector<std::string> lines = {
      "<!DOCTYPE ZapfTable [\n",
      "<!ELEMENT ZapfTable ((glyphInfo*), (namedGroupGroup*), (namedGlyphGroup*), (featureInfo*))>\n",
      "<!ELEMENT glyphInfo (fontGlyph, (unicodeList?), (universalName?), (quorlinName?), (adobeName?), "
      "(AFIIName?), (unicodeLikeName?), (CIDJapanese?), (CIDTraditionalChinese?), (CIDSimplifiedChinese?), "
      "(CIDKorean?), (versionHistoryNote?), (designerShortName?), (designerLongName?), (designerUsageNote?), "
      "(designerHistoricalNote?))>\n",
      "<!ELEMENT namedGlyphGroup ((fontName?), (fontGlyph+))>\n",
      "<!ELEMENT namedGroupGroup ((fontName?), (namedGlyphGroup+))>\n",
      "<!ELEMENT featureInfo ((fontGlyph+), (aatFeature*), (otFeatureTag*))>\n",
      "<!ELEMENT fontGlyph EMPTY>\n",
      "<!ELEMENT unicodeList (unicode+)>\n",
      "<!ELEMENT unicode EMPTY>\n",
      "<!ELEMENT universalName EMPTY>\n",
      "<!ELEMENT quorlinName EMPTY>\n",
      "<!ELEMENT adobeName EMPTY>\n",
      "<!ELEMENT AFIIName EMPTY>\n",
      "<!ELEMENT unicodeLikeName EMPTY>\n",
      "<!ELEMENT CIDJapanese EMPTY>\n",
      "<!ELEMENT CIDTraditionalChinese EMPTY>\n",
      "<!ELEMENT CIDSimplifiedChinese EMPTY>\n",
      "<!ELEMENT CIDKorean EMPTY>\n",
      "<!ELEMENT versionHistoryNote (fontName)>\n",
      "<!ELEMENT designerShortName (fontName)>\n",
      "<!ELEMENT designerLongName (fontName)>\n",
      "<!ELEMENT designerUsageNote (fontName)>\n",
      "<!ELEMENT designerHistoricalNote (fontName)>\n",
      "<!ELEMENT fontName EMPTY>\n",
      "<!ELEMENT aatFeature EMPTY>\n",
      "<!ELEMENT otFeatureTag EMPTY>\n",
      "<!ATTLIST ZapfTable  version CDATA  #REQUIRED >\n",
      "<!ATTLIST unicode  value    CDATA  #REQUIRED\n",
      "\tcharName CDATA  #IMPLIED >\n",
      "<!ATTLIST featureInfo  context CDATA  #REQUIRED >\n",
      "<!ATTLIST universalName  value CDATA  #REQUIRED >\n",
      "<!ATTLIST quorlinName  value CDATA  #REQUIRED >\n",
      "<!ATTLIST adobeName  value CDATA  #REQUIRED >\n",
      "<!ATTLIST AFIIName  value CDATA  #REQUIRED >\n",
      "<!ATTLIST unicodeLikeName  value CDATA  #REQUIRED >\n",
      "<!ATTLIST CIDJapanese  value CDATA  #REQUIRED >\n",
      "<!ATTLIST CIDTraditionalChinese  value CDATA  #REQUIRED >\n",
      "<!ATTLIST CIDSimplifiedChinese  value CDATA  #REQUIRED >\n",
      "<!ATTLIST CIDKorean  value CDATA  #REQUIRED >\n",
      "<!ATTLIST aatFeature  type CDATA  #REQUIRED\n",
      "\t\t\tsetting CDATA #REQUIRED >\n",
      "<!ATTLIST otFeatureTag  value CDATA  #REQUIRED >\n",
      "<!ATTLIST fontGlyph  glyphRefID CDATA  #REQUIRED\n",
      "\tglyphName  CDATA  #IMPLIED >\n",
      "<!ATTLIST fontName  nameRefID  CDATA  #REQUIRED\n",
      "\tnameString CDATA  #IMPLIED >\n",
      "<!ATTLIST namedGroupGroup isAltForms CDATA #REQUIRED>\n",
      "<!ATTLIST namedGlyphGroup isAltForms CDATA #REQUIRED>\n",
      "]>\n",
  };
  // The reference stays valid after the return because the list is static; callers share the one
  // list and cannot change it.
  return lines;
}

}  // namespace kolmxml::zapf
