// The typed attribute getters of the class-based fusers.
#include "XMLNodeParser.h"

#include <locale.h>
#include <strings.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"

namespace {

constexpr char kSourceFile[] = "Sources/XMLNodeParser";
constexpr size_t kMacRomanBufferBytes = 1023;  // a 1024-byte buffer with its terminator

using kolmxml::ToolCode;

// The decimal number the text begins with (blanks skipped, a sign allowed); 0 for no number.
// Read in the C locale whatever the process's locale; too large a number gives infinity.
double ParseLeadingDouble(const char* text) {
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
  if (!std::isdigit(static_cast<unsigned char>(*digits)) && *digits != '.') return 0;
  // strtod would read "0x..." as hexadecimal; as a decimal number it is just 0.
  if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) return 0;
  static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
  if (cLocale == nullptr) return 0;
  double number = strtod_l(p, nullptr, cLocale);
  return std::isnan(number) ? 0 : number;
}

}  // namespace

namespace kolmxml {

KolmFixed ParseTruncatedFixed(const char* text) {
  double scaled = std::trunc(ParseLeadingDouble(text) * 65536.0);
  if (scaled >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (scaled <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<KolmFixed>(scaled);
}

int32_t ParseRoundedFixed(const char* text, int fractionBits, int32_t minimum, int32_t maximum) {
  double scaled = std::round(std::ldexp(ParseLeadingDouble(text), fractionBits));
  if (scaled >= maximum) return maximum;
  if (scaled <= minimum) return minimum;
  return static_cast<int32_t>(scaled);
}

float ParseFloat(const char* text) {
  double number = ParseLeadingDouble(text);
  constexpr double kMax = std::numeric_limits<float>::max();
  if (number > kMax) return std::numeric_limits<float>::max();
  if (number < -kMax) return std::numeric_limits<float>::lowest();
  return static_cast<float>(number);
}

int32_t ParseClampedLong(const char* text) {
  int64_t value = 0;
  ParseLongText(text, value);  // outside 32 bits it gives a value beyond them, clamped here
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

}  // namespace kolmxml

const std::string* TXMLNodeParser::AttributeValue(const kolm::xml::SaxNode* iNode,
                                                  const char* iString, bool mayBeAbsent) const {
  if (iNode == nullptr) KOLMXML_THROW(ToolCode::kXMLParse, "iNode == NULL");
  if (iString == nullptr) KOLMXML_THROW(ToolCode::kXMLParse, "iString == NULL");
  const std::string* value = iNode->FindAttribute(iString);
  if (value == nullptr) {
    if (mayBeAbsent) return nullptr;
    KOLMXML_THROW(ToolCode::kXMLParse, "iNode->FindAttribute( iString ) == NULL");
  }
  if (gVerbose) std::fprintf(stderr, "%s\n%s\n", iString, value->c_str());
  return value;
}

std::string TXMLNodeParser::MacRomanValue(const kolm::xml::SaxNode* iNode,
                                          const char* iString) const {
  const std::string* value = AttributeValue(iNode, iString, false);
  std::string roman;
  if (!kolmxml::ConvertToMacRoman(value->c_str(), kMacRomanBufferBytes, roman)) {
    KOLMXML_THROW(ToolCode::kXMLParse, "!ConvertToMacRoman( tValueString, 1024 )");
  }
  return roman;
}

bool TXMLNodeParser::GetBooleanAttribute(const kolm::xml::SaxNode* iNode,
                                         const char* iString) const {
  const std::string* value = AttributeValue(iNode, iString, true);
  if (value == nullptr) return false;
  return strcasecmp(value->c_str(), "yes") == 0 || strcasecmp(value->c_str(), "true") == 0;
}

KolmFixed TXMLNodeParser::GetFixedAttribute(const kolm::xml::SaxNode* iNode,
                                            const char* iString) const {
  return kolmxml::ParseTruncatedFixed(AttributeValue(iNode, iString, false)->c_str());
}

int32_t TXMLNodeParser::GetRoundedFixedAttribute(const kolm::xml::SaxNode* iNode,
                                                 const char* iString, int fractionBits,
                                                 int32_t minimum, int32_t maximum) const {
  return kolmxml::ParseRoundedFixed(AttributeValue(iNode, iString, false)->c_str(), fractionBits,
                                    minimum, maximum);
}

float TXMLNodeParser::GetFloatAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const {
  return kolmxml::ParseFloat(AttributeValue(iNode, iString, false)->c_str());
}

uint32_t TXMLNodeParser::GetTagAttribute(const kolm::xml::SaxNode* iNode,
                                         const char* iString) const {
  std::string roman = MacRomanValue(iNode, iString);
  uint32_t tag = 0;
  for (size_t i = 0; i < 4; ++i) {
    tag = (tag << 8) | (i < roman.size() ? static_cast<unsigned char>(roman[i]) : 0u);
  }
  return tag;
}

uint32_t TXMLNodeParser::GetHexAttribute(const kolm::xml::SaxNode* iNode,
                                         const char* iString) const {
  return kolmxml::ParseHexText(MacRomanValue(iNode, iString).c_str());
}

int32_t TXMLNodeParser::GetLongAttribute(const kolm::xml::SaxNode* iNode,
                                         const char* iString) const {
  return kolmxml::ParseClampedLong(AttributeValue(iNode, iString, false)->c_str());
}

int32_t TXMLNodeParser::GetOptionalLongAttribute(const kolm::xml::SaxNode* iNode,
                                                 const char* iString, int32_t iDefault) const {
  const std::string* value = AttributeValue(iNode, iString, true);
  return value == nullptr ? iDefault : kolmxml::ParseClampedLong(value->c_str());
}
