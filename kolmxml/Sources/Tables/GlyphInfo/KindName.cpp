// Kind names of the 'Zapf' model.
#include "GlyphInfo/KindName.h"

#include <strings.h>

#include <cstring>
#include <typeinfo>

#include "GlyphInfo/FontName.h"
#include "KolmXmlInput.h"

namespace kolmxml::zapf {
namespace {

// Reads, compares and writes kind names, in binary and in XML, with the kind number deciding
// everything else. ReadKindName peeks at the kind byte and KindNameFromElement looks up the
// element name; both then build the class for that range of kinds, which parses the rest itself.
// Going out, WriteXML and Flatten produce the forms those two paths accept. TKindNameArray owns
// its entries through pointers to the base, so it copies them with Clone and compares them with
// the virtual Equals. Failures are reported at once and left in the caller's status block, which
// must be clear before a binary read.
constexpr char kSourceFile[] = "Sources/KindName";
constexpr char kInvalidKind[] = "INVALID KIND NAME TYPE";

// Indexed directly by kind, so the order is part of the format: kind 3 is "AFIIName".
const char* const kStringKindNames[] = {"universalName", "quorlinName", "adobeName", "AFIIName",
                                        "unicodeLikeName"};
// Indexed by kind minus 64. It serves the value kinds and the name kinds alike, since 64 to 72 run
// without a gap: kind 70 is entry 6, "designerLongName".
const char* const kValueKindNames[] = {
    "CIDJapanese",        "CIDTraditionalChinese", "CIDSimplifiedChinese",
    "CIDKorean",          "versionHistoryNote",    "designerShortName",
    "designerLongName",   "designerUsageNote",     "designerHistoricalNote"};

// These three tests take an int so that the -1 of KindOfElementName can be passed in and fails
// them all. Kinds 5 to 63 and those above 72 belong to no range.
bool IsStringKind(int kind) { return kind >= 0 && kind <= kLastStringKind; }
bool IsValueKind(int kind) { return kind >= kFirstValueKind && kind < kFirstNameKind; }
bool IsNameKind(int kind) { return kind >= kFirstNameKind && kind <= kLastNameKind; }

// The kind byte of a single kind name, which its class must accept; -1 otherwise.
bool ReadKind(kolm::ByteView data, bool valueKinds, uint8_t& kind, USNBlock* usn) {
  if (!data.U8(0, kind)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return false;
  }
  // This only separates the two halves at 64. A byte such as 10 passes for the text class here; it
  // is ReadKindName that turns down numbers between the ranges.
  if ((kind >= kFirstValueKind) != valueKinds) {
    Fail(usn, ToolCode::kInternal, kSourceFile, __LINE__);
    return false;
  }
  return true;
}

}  // namespace

// ---- TKindName ----

bool TKindName::Equals(const TKindName& other) const {
  // The exact class is compared first because the overrides cast the other object to their own
  // type once this has returned true. Fonts are equal when their handles are.
  return typeid(*this) == typeid(other) && fFont == other.fFont && fKind == other.fKind;
}

const char* TKindName::ElementNameOfKind(uint8_t kind) {
  if (IsStringKind(kind)) return kStringKindNames[kind];
  if (IsValueKind(kind) || IsNameKind(kind)) return kValueKindNames[kind - kFirstValueKind];
  return kInvalidKind;
}

int TKindName::KindOfElementName(const char* name, bool ignoreCase) {
  auto same = [&](const char* known) {
    return ignoreCase ? strcasecmp(name, known) == 0 : std::strcmp(name, known) == 0;
  };
  // With ignoreCase, "afiiname" gives 3; without it, the same text matches nothing and gives -1.
  for (int kind = 0; kind <= kLastStringKind; ++kind) {
    if (same(kStringKindNames[kind])) return kind;
  }
  // Starts again at 64, since kinds 5 to 63 have no names and the second table begins there.
  for (int kind = kFirstValueKind; kind <= kLastNameKind; ++kind) {
    if (same(kValueKindNames[kind - kFirstValueKind])) return kind;
  }
  return -1;
}

// ---- TStringBasedKindName ----

TStringBasedKindName::TStringBasedKindName(KmemHandle font, const xmlNode* element, uint8_t kind,
                                           USNBlock* usn)
    : TKindName(font, kind) {
  // Failures gather in this local status, and its destructor passes them to the caller's block on
  // every way out.
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  if (!HasAttribute(element, "value")) return;
  std::string text;
  if (!Get8BitAttribute(element, "value", text, &status)) return;
  // The limit counts Macintosh Roman bytes, after conversion, because Flatten stores that length
  // in one byte. The check comes before the move, so a text that is too long leaves fText empty.
  if (text.size() > kMaxKindNameText) {
    Fail(&status, ToolCode::kXMLParse, kSourceFile, __LINE__, "value");
    return;
  }
  fText = std::move(text);
}

bool TStringBasedKindName::Equals(const TKindName& other) const {
  // The order matters: the cast is valid only after the base comparison has proved both objects to
  // be of the same class.
  return TKindName::Equals(other) &&
         fText == static_cast<const TStringBasedKindName&>(other).fText;
}

bool TStringBasedKindName::WriteXML(XMLWriter& writer, uint32_t level) const {
  // The text is held in Macintosh Roman, so AttributeText has to convert and escape it before it
  // goes between the quotes.
  return writer.Write(level, std::string("<") + GetKindElementName() + " value=\"" +
                                 AttributeText(fText) + "\" />\n");
}

void TStringBasedKindName::Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) {
  consumed = 0;
  KOLMXML_STEP(usn);
  uint8_t length = 0;
  if (!ReadKind(data, false, fKind, usn)) return;
  kolm::ByteView text;
  // The length byte says how much follows, and both must lie inside data. With kind 2, length 3
  // and "abc", consumed becomes 5; on failure it stays 0.
  if (!data.U8(1, length) || !data.Sub(2, length, text)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  // Assigned by size and not as a C string, so a zero byte inside the text doesn't cut it short.
  fText.assign(reinterpret_cast<const char*>(text.data()), text.size());
  consumed = 2u + length;
}

void TStringBasedKindName::Flatten(KmemHandle, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  FTBAppendChar(builder, fKind, usn);
  FTBAppendChar(builder, static_cast<uint8_t>(fText.size()), usn);
  FTBAppendData(builder, fText.data(), static_cast<uint32_t>(fText.size()), usn);
  // One check covers all three appends; true keeps the builder's own code instead of mapping it.
  BuilderFailed(usn, true);
}

// ---- TValueBasedKindName ----

TValueBasedKindName::TValueBasedKindName(KmemHandle font, const xmlNode* element, uint8_t kind,
                                         USNBlock* usn)
    : TKindName(font, kind), fValue(0) {
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  fValue = Get16BitAttribute(element, "value", &status);
}

bool TValueBasedKindName::Equals(const TKindName& other) const {
  return TKindName::Equals(other) &&
         fValue == static_cast<const TValueBasedKindName&>(other).fValue;
}

bool TValueBasedKindName::WriteXML(XMLWriter& writer, uint32_t level) const {
  return writer.Write(level, std::string("<") + GetKindElementName() + " value=\"" +
                                 std::to_string(fValue) + "\" />\n");
}

void TValueBasedKindName::Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) {
  consumed = 0;
  KOLMXML_STEP(usn);
  // TNameBasedKindName inherits this method, so true has to admit the name kinds, 68 to 72, as
  // well.
  if (!ReadKind(data, true, fKind, usn)) return;
  if (!data.U16(1, fValue)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  consumed = 3;
}

void TValueBasedKindName::Flatten(KmemHandle, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  FTBAppendChar(builder, fKind, usn);
  FTBAppendShort(builder, fValue, usn);
  BuilderFailed(usn, true);
}

// ---- TNameBasedKindName ----

TNameBasedKindName::TNameBasedKindName(KmemHandle font, const xmlNode* element, uint8_t kind,
                                       USNBlock* usn)
    : TValueBasedKindName(font, kind, 0) {
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  // The base was built from a plain 0 and not from the element, because the attribute is optional
  // here: the usual source of the ID is the child element read below.
  if (HasAttribute(element, "value")) fValue = Get16BitAttribute(element, "value", &status);
  for (const xmlNode* child : ElementChildren(element)) {
    // Checked at the top of each round, so a failure in the attribute or in the previous child
    // ends the reading before another node is touched.
    if (status.failed()) return;
    ShowNode(child);
    if (!CheckNode(child, kSourceFile, __LINE__, &status)) return;
    // Anything but a "fontName" element is passed over; a later one wins.
    if (child->type == XML_ELEMENT_NODE && NodeNameIs(child, "fontName")) {
      fValue = ReadNameRefID(child, &status);
    }
  }
}

bool TNameBasedKindName::WriteXML(XMLWriter& writer, uint32_t level) const {
  const std::string name = GetKindElementName();
  // The chain stops at the first write that fails, so nothing more of this element follows it.
  return writer.Write(level, "<" + name + ">\n") &&
         TFontName(fFont, fValue).WriteXML(writer, level + 1) &&
         writer.Write(level, "</" + name + ">\n");
}

// ---- TKindNameArray ----

TKindNameArray::TKindNameArray(const TKindNameArray& other) : TXMLParser(other) {
  // Clone keeps the class of each entry; copying through the base type would cut off its text or
  // value.
  for (const auto& entry : other.fEntries) fEntries.push_back(entry->Clone());
}

TKindNameArray& TKindNameArray::operator=(const TKindNameArray& other) {
  // Without this test, assigning an array to itself would clear the very entries it is about to
  // clone.
  if (this == &other) return *this;
  TXMLParser::operator=(other);
  fEntries.clear();
  for (const auto& entry : other.fEntries) fEntries.push_back(entry->Clone());
  return *this;
}

bool TKindNameArray::operator==(const TKindNameArray& other) const {
  // Equal sizes are settled first, which makes the index below valid in both arrays.
  if (!TXMLParser::operator==(other) || fEntries.size() != other.fEntries.size()) return false;
  for (size_t i = 0; i < fEntries.size(); ++i) {
    if (!(*fEntries[i] == *other.fEntries[i])) return false;
  }
  return true;
}

bool TKindNameArray::Append(const TKindName& kindName) {
  if (fEntries.size() >= kMaxKindNames) return false;
  fEntries.push_back(kindName.Clone());
  return true;
}

bool TKindNameArray::WriteXML(XMLWriter& writer, uint32_t level) const {
  for (const auto& entry : fEntries) {
    if (!entry->WriteXML(writer, level)) return false;
  }
  return true;
}

uint32_t TKindNameArray::GetFlattenedSize(USNBlock* usn) const {
  // Starts with the 2 bytes of the count word. A text entry "abc" (5 bytes) and a CID entry (3
  // bytes) bring it to 10.
  uint32_t size = 2;
  for (const auto& entry : fEntries) {
    size += entry->GetFlattenedSize(usn);
    if (usn->code != 0) return 0;
  }
  return size;
}

void TKindNameArray::Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  // The count fits the word, as Append stops at 256 entries.
  FTBAppendShort(builder, static_cast<uint16_t>(fEntries.size()), usn);
  if (BuilderFailed(usn, true)) return;
  for (const auto& entry : fEntries) {
    entry->Flatten(font, builder, usn);
    if (usn->code != 0) return;
  }
}

// ---- readers ----

std::unique_ptr<TKindName> ReadKindName(KmemHandle font, kolm::ByteView data, uint32_t& consumed,
                                        USNBlock* usn) {
  consumed = 0;
  uint8_t kind = 0;
  // The byte is only looked at here. Resurrect starts again at offset 0 and reads it into the
  // object.
  if (!data.U8(0, kind)) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return nullptr;
  }
  std::unique_ptr<TKindName> kindName;
  if (IsStringKind(kind)) {
    kindName = std::make_unique<TStringBasedKindName>(font);
  } else if (IsValueKind(kind)) {
    kindName = std::make_unique<TValueBasedKindName>(font);
  } else if (IsNameKind(kind)) {
    kindName = std::make_unique<TNameBasedKindName>(font);
  } else {
    Fail(usn, ToolCode::kZapfKindNameType, kSourceFile, __LINE__, std::to_string(kind));
    return nullptr;
  }
  kindName->Resurrect(data, consumed, usn);
  // The object is dropped on any code in usn, so one left over from before the call would also
  // give null.
  if (usn->code != 0) return nullptr;
  return kindName;
}

std::unique_ptr<TKindName> KindNameFromElement(KmemHandle font, const xmlNode* element,
                                               USNBlock* usn) {
  // Case is ignored in element names. An unknown name gives -1, which fails the three tests below
  // and ends in null with no error reported.
  int kind = TKindName::KindOfElementName(NodeName(element), true);
  if (IsStringKind(kind)) {
    // The constructors can't return a failure, so the object comes back even when its element was
    // bad. The caller has to look at usn as well as at the pointer.
    return std::make_unique<TStringBasedKindName>(font, element, static_cast<uint8_t>(kind), usn);
  }
  if (IsValueKind(kind)) {
    return std::make_unique<TValueBasedKindName>(font, element, static_cast<uint8_t>(kind), usn);
  }
  if (IsNameKind(kind)) {
    return std::make_unique<TNameBasedKindName>(font, element, static_cast<uint8_t>(kind), usn);
  }
  return nullptr;
}

}  // namespace kolmxml::zapf
