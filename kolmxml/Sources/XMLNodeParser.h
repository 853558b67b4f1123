// The typed attribute getters of the class-based fusers: they read one attribute of an element
// node from the callback parser and throw TKolmXmlException when a required one is missing.
#ifndef KOLMXML_XML_NODE_PARSER_H
#define KOLMXML_XML_NODE_PARSER_H

#include <cstdint>

#include "Kolm.h"
#include "SaxParser.h"

class TXMLNodeParser {
 public:
  TXMLNodeParser() = default;
  TXMLNodeParser(const TXMLNodeParser&) = default;
  TXMLNodeParser& operator=(const TXMLNodeParser&) = default;
  virtual ~TXMLNodeParser() = default;

  // "yes" or "true" in any case; an absent attribute or any other text gives false.
  virtual bool GetBooleanAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // 16.16, truncated toward zero; values beyond the range are clamped.
  virtual KolmFixed GetFixedAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // A fixed-point number with the fraction bits, rounded to nearest and clamped to the range, so
  // that a value written with six decimals reads back exactly.
  virtual int32_t GetRoundedFixedAttribute(const kolm::xml::SaxNode* iNode, const char* iString,
                                           int fractionBits, int32_t minimum,
                                           int32_t maximum) const;
  virtual float GetFloatAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // The first four Macintosh Roman bytes, padded with zeros.
  virtual uint32_t GetTagAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  virtual uint32_t GetHexAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // The decimal integer the text begins with, clamped to 32 bits.
  virtual int32_t GetLongAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  virtual int32_t GetOptionalLongAttribute(const kolm::xml::SaxNode* iNode, const char* iString,
                                           int32_t iDefault) const;

 private:
  // The value text; a missing one throws (unless the attribute may be absent: null then).
  const std::string* AttributeValue(const kolm::xml::SaxNode* iNode, const char* iString,
                                    bool mayBeAbsent) const;
  std::string MacRomanValue(const kolm::xml::SaxNode* iNode, const char* iString) const;
};

namespace kolmxml {
// The conversions of the getters on the text alone (exposed for tests).
KolmFixed ParseTruncatedFixed(const char* text);
int32_t ParseRoundedFixed(const char* text, int fractionBits, int32_t minimum, int32_t maximum);
float ParseFloat(const char* text);
int32_t ParseClampedLong(const char* text);
}  // namespace kolmxml

#endif
