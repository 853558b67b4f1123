// The typed attribute getters of the class-based fusers.
#include "XMLNodeParser.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "DocumentCheck.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"

namespace {

// Reads attributes of a parsed XML node as typed values and throws when a value is refused or a
// required one is absent. Text-based getters fetch the string through AttributeValue, parse it for
// their type and pass what does not parse to Refuse. GetValue works from a form instead: it asks
// the check in gFormCheck for its current element and reads the attribute as that element
// describes it. A FormScope must therefore be alive around each GetValue call.
constexpr char kSourceFile[] = "Sources/XMLNodeParser";
constexpr size_t kMacRomanBufferBytes = 1023;  // a 1024-byte buffer with its terminator

using kolmxml::ToolCode;

// Null outside any FormScope. The pointer is borrowed, so the check has to outlive the scope that
// installs it.
const kolm::xml::form::Check* gFormCheck = nullptr;

}  // namespace

// The previous check is kept so that scopes can nest: while an inner scope lives its check is
// used, and its end brings the outer one back. Scopes must end in the reverse order of their
// creation, as locals do.
TXMLNodeParser::FormScope::FormScope(const kolm::xml::form::Check* check) : outer_(gFormCheck) {
  gFormCheck = check;
}

TXMLNodeParser::FormScope::~FormScope() { gFormCheck = outer_; }

int64_t TXMLNodeParser::GetValue(const kolm::xml::SaxNode* iNode, const char* iString) const {
  if (iNode == nullptr) KOLMXML_THROW(ToolCode::kXMLParse, "iNode == NULL");
  const kolm::xml::form::Element* element = gFormCheck ? gFormCheck->current() : nullptr;
  const kolm::xml::form::Attribute* attribute =
      element != nullptr ? kolm::xml::form::FindAttribute(*element, iString) : nullptr;
  // Having no scope, no current element or no such attribute in the form all end here. It is an
  // internal error because the caller and the form disagree, whatever the document says.
  if (attribute == nullptr) KOLMXML_THROW(ToolCode::kInternal, "no form for the attribute");
  return kolmxml::GetFormValue(iNode, *attribute);
}

const std::string* TXMLNodeParser::AttributeValue(const kolm::xml::SaxNode* iNode,
                                                  const char* iString, bool mayBeAbsent) const {
  if (iNode == nullptr) KOLMXML_THROW(ToolCode::kXMLParse, "iNode == NULL");
  if (iString == nullptr) KOLMXML_THROW(ToolCode::kXMLParse, "iString == NULL");
  const std::string* value = iNode->FindAttribute(iString);
  if (value == nullptr) {
    // Null is returned only when the caller allows absence; callers that pass false can use the
    // result without testing it.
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
  // An absent attribute reads as false and is not an error, unlike one whose text is none of the
  // words below.
  if (value == nullptr) return false;
  // Each value as its dump writes it, or its other spelling; no other text stands for either.
  static constexpr const char* kWords[] = {"YES", "NO", "TRUE", "FALSE"};
  const std::optional<size_t> word = kolm::values::ReadWord(*value, kWords);
  // Refuse always throws, so word holds a value on the next line.
  if (!word) Refuse(iNode, iString, *value, kolm::values::DescribeWords(kWords));
  // True words stand at even positions and false ones at odd: TRUE is at 2, so it gives true, and
  // FALSE at 3 gives false. Words added to the list must keep to such pairs.
  return *word % 2 == 0;
}

void TXMLNodeParser::Refuse(const kolm::xml::SaxNode* iNode, const char* iString,
                            const std::string& value, const std::string& allowed) const {
  // Built by hand so that the extra text can be added before the throw. The line recorded is the
  // one here for all callers, so it is the extra text, with the element, attribute and value, that
  // tells refusals apart.
  TKolmXmlException exception(static_cast<int32_t>(ToolCode::kXMLParse), kSourceFile, __LINE__,
                              "!ReadValue( tValueString )");
  exception.SetExtraText(kolm::values::RefusedValue(iNode->name, iString, value, allowed));
  throw exception;
}

int64_t TXMLNodeParser::GetNumberAttribute(const kolm::xml::SaxNode* iNode, const char* iString,
                                           const kolmxml::NumberFormat& format) const {
  const std::string* value = AttributeValue(iNode, iString, false);
  int64_t number = 0;
  if (!kolmxml::ReadNumber(*value, format, number)) {
    Refuse(iNode, iString, *value, kolm::values::DescribeNumber(format));
  }
  return number;
}

KolmFixed TXMLNodeParser::GetFixedAttribute(const kolm::xml::SaxNode* iNode,
                                            const char* iString) const {
  kolmxml::NumberFormat format = kolmxml::kFixedNumber;
  // Changes a local copy of the format, so other users of kFixedNumber keep its own rounding.
  format.rounding = kolmxml::Rounding::kTowardZero;
  return static_cast<KolmFixed>(GetNumberAttribute(iNode, iString, format));
}

int32_t TXMLNodeParser::GetRoundedFixedAttribute(const kolm::xml::SaxNode* iNode,
                                                 const char* iString, int fractionBits,
                                                 int32_t minimum, int32_t maximum) const {
  // No rounding is given here, so the format's default applies, not the rounding toward zero of
  // GetFixedAttribute. The limits are 32-bit themselves, so a number within them fits the cast.
  return static_cast<int32_t>(GetNumberAttribute(
      iNode, iString,
      {kolmxml::NumberForm::kFixed, minimum, maximum, static_cast<uint8_t>(fractionBits)}));
}

float TXMLNodeParser::GetFloatAttribute(const kolm::xml::SaxNode* iNode, const char* iString) const {
  const std::string* value = AttributeValue(iNode, iString, false);
  constexpr double kLargest = std::numeric_limits<float>::max();
  double number = 0;
  // The range is tested in double, before the value is narrowed: 1e39 is above the largest float,
  // about 3.4e38, and is refused here.
  if (!kolm::values::ReadReal(*value, -kLargest, kLargest, number)) {
    Refuse(iNode, iString, *value, kolm::values::DescribeReal(-kLargest, kLargest));
  }
  return static_cast<float>(number);
}

uint32_t TXMLNodeParser::GetTagAttribute(const kolm::xml::SaxNode* iNode,
                                         const char* iString) const {
  std::string roman = MacRomanValue(iNode, iString);
  uint32_t tag = 0;
  for (size_t i = 0; i < 4; ++i) {
    // Short tags are filled with zero bytes and bytes after the fourth are ignored: "ab" gives
    // 0x61620000, and "abcde" the same tag as "abcd". Without the unsigned cast, a byte from 0x80
    // up could extend its sign and overwrite the bytes already shifted in.
    tag = (tag << 8) | (i < roman.size() ? static_cast<unsigned char>(roman[i]) : 0u);
  }
  return tag;
}

uint32_t TXMLNodeParser::GetHexAttribute(const kolm::xml::SaxNode* iNode,
                                         const char* iString) const {
  return static_cast<uint32_t>(GetNumberAttribute(iNode, iString, kolmxml::kHex32Number));
}

int32_t TXMLNodeParser::GetLongAttribute(const kolm::xml::SaxNode* iNode,
                                         const char* iString) const {
  return static_cast<int32_t>(GetNumberAttribute(iNode, iString, kolmxml::kInt32Number));
}

int32_t TXMLNodeParser::GetOptionalLongAttribute(const kolm::xml::SaxNode* iNode,
                                                 const char* iString, int32_t iDefault) const {
  // The default stands in only for an absent attribute; one that is present but does not parse
  // still throws in GetLongAttribute.
  if (AttributeValue(iNode, iString, true) == nullptr) return iDefault;
  // This looks the attribute up a second time, so a verbose run prints its name and value twice.
  return GetLongAttribute(iNode, iString);
}
