// Kind names of the 'Zapf' model: a glyph's name in another naming system (kinds 0-4, text), its
// CID in a CJK collection (64-67, a 16-bit value) or a 'name' entry with a designer's note about
// it (68-72, a name ID). The kind fixes the element name, the class and the binary form.
#ifndef KOLMXML_ZAPF_KIND_NAME_H
#define KOLMXML_ZAPF_KIND_NAME_H

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "GlyphInfo/XMLParser.h"

namespace kolmxml::zapf {

constexpr uint8_t kLastStringKind = 4;
constexpr uint8_t kFirstValueKind = 64;   // kinds from here on carry a 16-bit value
constexpr uint8_t kFirstNameKind = 68;    // ... which from here on is a 'name' ID
constexpr uint8_t kLastNameKind = 72;
constexpr uint32_t kMaxKindNames = 256;   // per glyph info
constexpr size_t kMaxKindNameText = 255;  // the binary length is one byte

class TKindName : public TXMLParser {
 public:
  explicit TKindName(KmemHandle font = nullptr, uint8_t kind = 0) : TXMLParser(font), fKind(kind) {}
  virtual std::unique_ptr<TKindName> Clone() const { return std::make_unique<TKindName>(*this); }
  // Same class, font, kind and value.
  virtual bool Equals(const TKindName& other) const;
  bool operator==(const TKindName& other) const { return Equals(other); }

  uint8_t GetKind() const { return fKind; }
  void SetKind(uint8_t kind) { fKind = kind; }
  const char* GetKindElementName() const { return ElementNameOfKind(fKind); }
  // "INVALID KIND NAME TYPE" for the kinds without an element.
  static const char* ElementNameOfKind(uint8_t kind);
  // The kind whose element name equals the name (case counts unless ignoreCase); -1 for none.
  static int KindOfElementName(const char* name, bool ignoreCase);

 protected:
  uint8_t fKind;
};

class TStringBasedKindName : public TKindName {
 public:
  explicit TStringBasedKindName(KmemHandle font = nullptr, uint8_t kind = 0, std::string text = {})
      : TKindName(font, kind), fText(std::move(text)) {}
  // From its element: the value attribute in Macintosh Roman, at most 255 bytes (else -63);
  // without one, the empty text.
  TStringBasedKindName(KmemHandle font, const xmlNode* element, uint8_t kind, USNBlock* usn);
  std::unique_ptr<TKindName> Clone() const override {
    return std::make_unique<TStringBasedKindName>(*this);
  }
  bool Equals(const TKindName& other) const override;

  const std::string& GetText() const { return fText; }
  void SetText(const char* text) { fText = text != nullptr ? text : ""; }
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // Kind byte (below 64, else -1), length byte, text; -57 past the data.
  void Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) override;
  using TXMLParser::Resurrect;
  uint32_t GetFlattenedSize(USNBlock*) const override {
    return static_cast<uint32_t>(fText.size()) + 2;
  }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  std::string fText;
};

class TValueBasedKindName : public TKindName {
 public:
  explicit TValueBasedKindName(KmemHandle font = nullptr, uint8_t kind = kFirstValueKind,
                               uint16_t value = 0)
      : TKindName(font, kind), fValue(value) {}
  // From its element: the decimal value attribute, in the 16-bit range (else -63).
  TValueBasedKindName(KmemHandle font, const xmlNode* element, uint8_t kind, USNBlock* usn);
  std::unique_ptr<TKindName> Clone() const override {
    return std::make_unique<TValueBasedKindName>(*this);
  }
  bool Equals(const TKindName& other) const override;

  uint16_t GetValue() const { return fValue; }
  void SetValue(uint16_t value) { fValue = value; }
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  // Kind byte (64 or above, else -1), then the 16-bit value; -57 past the data.
  void Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) override;
  using TXMLParser::Resurrect;
  uint32_t GetFlattenedSize(USNBlock*) const override { return 3; }
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 protected:
  uint16_t fValue;
};

// The 'name' ID is written as the element's "fontName" child, as the document's DTD declares it;
// a value attribute is read as well, and a "fontName" child wins over it.
class TNameBasedKindName : public TValueBasedKindName {
 public:
  explicit TNameBasedKindName(KmemHandle font = nullptr, uint8_t kind = kFirstNameKind,
                              uint16_t value = 0)
      : TValueBasedKindName(font, kind, value) {}
  TNameBasedKindName(KmemHandle font, const xmlNode* element, uint8_t kind, USNBlock* usn);
  std::unique_ptr<TKindName> Clone() const override {
    return std::make_unique<TNameBasedKindName>(*this);
  }
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
};

// A glyph's kind names, each keeping its class; at most 256.
class TKindNameArray : public TXMLParser {
 public:
  using TXMLParser::TXMLParser;
  TKindNameArray(const TKindNameArray& other);
  TKindNameArray& operator=(const TKindNameArray& other);
  bool operator==(const TKindNameArray& other) const;

  uint32_t GetCount() const { return static_cast<uint32_t>(fEntries.size()); }
  const TKindName& GetAt(uint32_t index) const { return *fEntries[index]; }
  // Stores a copy; false (nothing stored) when the array is full.
  bool Append(const TKindName& kindName);
  bool WriteXML(XMLWriter& writer, uint32_t level) const override;
  uint32_t GetFlattenedSize(USNBlock* usn) const override;
  void Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const override;

 private:
  std::vector<std::unique_ptr<TKindName>> fEntries;
};

// Reads the kind name at the start of data by its kind byte: -111 for a kind without a class,
// -57 when it runs past the data (both reported). Null after a failure.
std::unique_ptr<TKindName> ReadKindName(KmemHandle font, kolm::ByteView data, uint32_t& consumed,
                                        USNBlock* usn);
// The kind name an element stands for, built from it; null when its name is no kind's.
std::unique_ptr<TKindName> KindNameFromElement(KmemHandle font, const xmlNode* element,
                                               USNBlock* usn);

}  // namespace kolmxml::zapf

#endif
