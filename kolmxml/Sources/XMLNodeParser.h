// The typed attribute getters of the class-based fusers: they read one attribute of an element
// node from the callback parser and throw TKolmXmlException when a required one is missing.
#ifndef KOLMXML_XML_NODE_PARSER_H
#define KOLMXML_XML_NODE_PARSER_H

#include <cstdint>

#include "AttributeNumbers.h"
#include "Kolm.h"
#include "SaxParser.h"

class TXMLNodeParser {
 public:
  TXMLNodeParser() = default;
  TXMLNodeParser(const TXMLNodeParser&) = default;
  TXMLNodeParser& operator=(const TXMLNodeParser&) = default;
  virtual ~TXMLNodeParser() = default;

  // YES or TRUE (true), NO or FALSE (false), in any case; an absent attribute gives false and any
  // other text throws -63 with the attribute, its text and the words allowed as extra text.
  virtual bool GetBooleanAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // A number of the format: the whole text, inside the range; anything else throws -63 with the
  // attribute and its text as extra text.
  virtual int64_t GetNumberAttribute(const kolm::xml::SaxNode* iNode, const char* iString,
                                     const kolmxml::NumberFormat& format) const;
  // 16.16, truncated toward zero.
  virtual KolmFixed GetFixedAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // A fixed-point number with the fraction bits, rounded to nearest, so that a value written
  // with six decimals reads back exactly.
  virtual int32_t GetRoundedFixedAttribute(const kolm::xml::SaxNode* iNode, const char* iString,
                                           int fractionBits, int32_t minimum,
                                           int32_t maximum) const;
  // A decimal number that single precision holds.
  virtual float GetFloatAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // The first four Macintosh Roman bytes, padded with zeros.
  virtual uint32_t GetTagAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // 32-bit hexadecimal.
  virtual uint32_t GetHexAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // 32-bit signed decimal.
  virtual int32_t GetLongAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const;
  virtual int32_t GetOptionalLongAttribute(const kolm::xml::SaxNode* iNode, const char* iString,
                                           int32_t iDefault) const;
  // The attribute's value as the document's form types it (the fallback of an optional one left
  // out), for the element the form's check has just taken; a refused text throws -63 naming the
  // element, its line and the text.
  int64_t GetValue(const kolm::xml::SaxNode* iNode, const char* iString) const;

  // While it lives, GetValue reads through this check's forms (a fuser's parse sets it).
  class FormScope {
   public:
    explicit FormScope(const kolm::xml::form::Check* check);
    ~FormScope();
    FormScope(const FormScope&) = delete;
    FormScope& operator=(const FormScope&) = delete;

   private:
    const kolm::xml::form::Check* outer_;
  };

 private:
  // The value text; a missing one throws (unless the attribute may be absent: null then).
  const std::string* AttributeValue(const kolm::xml::SaxNode* iNode, const char* iString,
                                    bool mayBeAbsent) const;
  std::string MacRomanValue(const kolm::xml::SaxNode* iNode, const char* iString) const;
  // Throws -63 naming the element, the attribute, its refused text and what is allowed.
  [[noreturn]] void Refuse(const kolm::xml::SaxNode* iNode, const char* iString,
                           const std::string& value, const std::string& allowed) const;
};

#endif
