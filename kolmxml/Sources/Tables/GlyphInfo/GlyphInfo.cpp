// Glyph infos of the 'Zapf' model and their Unicode values.
#include "GlyphInfo/GlyphInfo.h"

#include <cstdio>

#include "KolmUnicodeName.h"
#include "KolmXmlInput.h"
#include "KolmXmlOutput.h"
#include "XmlWriter.h"
#include "KolmXmlSettings.h"

namespace kolmxml::zapf {
namespace {

// Reads and writes the record that ties a glyph to its Unicode values and kind names. Code points
// are kept whole in memory; Flatten splits them into UTF-16 units and Resurrect joins the units
// again. TGlyphInfo does not store the two offsets at the head of a record: its size counts them,
// Resurrect skips them, and TGlyphInfoArray::FlattenGlyphRecord writes them before it calls
// TGlyphInfo::Flatten. A size function that fails returns 0 and sets the status, so callers test
// usn->code before they use the size.
constexpr char kSourceFile[] = "Sources/GlyphInfo";
constexpr char kUnicodeSourceFile[] = "Sources/Unicode";
constexpr uint32_t kLastCodePoint = 0x10FFFF;
constexpr uint32_t kMaxUnits = 65535;  // the unit count is a 16-bit field

bool IsHighSurrogate(uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

// ---- TUnicode ----

TUnicode::TUnicode(KmemHandle font, const xmlNode* element, USNBlock* usn)
    : TXMLParser(font), fCodePoint(kNoUnicode) {
  // Hides the file-wide constant, so that failures in this constructor are reported under the
  // Unicode source name.
  constexpr const char* kSourceFile = kUnicodeSourceFile;
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  uint32_t value = GetHexAttribute(element, "value", &status);
  if (status.failed()) return;
  // A value past the last code point has no UTF-16 form: refused rather than written wrongly.
  if (value > kLastCodePoint) {
    Fail(&status, ToolCode::kXMLParse, kSourceFile, __LINE__, "value");
    return;
  }
  // Assigned last, so that each failure above leaves kNoUnicode in place.
  fCodePoint = value;
}

bool TUnicode::WriteXML(XMLWriter& writer, uint32_t level) const {
  // Large enough even for eight hexadecimal digits, which matters because the constructor that
  // takes a number does not check its range.
  char text[32];
  std::snprintf(text, sizeof(text), "<unicode value=\"U+%04X\"", fCodePoint);
  std::string line = text;
  if (gIncludeUnicodeNames) {
    USNBlock lookup;
    ClearUSN(&lookup);
    char name[256] = "";
    KolmGetUnicodeScalarName(fCodePoint, name, &lookup);
    // A failed lookup ends the writing only if the writer has a status block to report it in;
    // otherwise the element is written without a name.
    if (lookup.code != 0 && writer.usn() != nullptr) return writer.FrameworkFailure(lookup);
    // Private-use and unassigned code points have placeholder names in angle brackets.
    if (lookup.code == 0 && name[0] != '<') line += " charName=\"" + kolm::xml::Escaped(name) + "\"";
  }
  return writer.Write(level, line + " />\n");
}

void TUnicode::Flatten(KmemHandle, FTBHandle builder, USNBlock* usn) const {
  constexpr const char* kSourceFile = kUnicodeSourceFile;
  KOLMXML_STEP(usn);
  if (fCodePoint > 0xFFFF) {
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits are 0x3D, which gives the high surrogate
    // 0xD83D. The low ten bits are 0x200, which gives 0xDE00. Subtracting 0x10000 does not change
    // the low ten bits, so the second line can leave it out.
    FTBAppendShort(builder, static_cast<uint16_t>(((fCodePoint - 0x10000) >> 10) + 0xD800), usn);
    FTBAppendShort(builder, static_cast<uint16_t>((fCodePoint & 0x3FF) + 0xDC00), usn);
  } else {
    FTBAppendShort(builder, static_cast<uint16_t>(fCodePoint), usn);
  }
  BuilderFailed(usn);
}

// ---- TUnicodeArray ----

TUnicodeArray::TUnicodeArray(KmemHandle font, const xmlNode* element, USNBlock* usn)
    : TRecordArray(font) {
  constexpr const char* kSourceFile = kUnicodeSourceFile;
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  for (const xmlNode* child : ElementChildren(element)) {
    if (!CheckNode(child, kSourceFile, __LINE__, &status)) return;
    if (child->type != XML_ELEMENT_NODE || !NodeNameIs(child, "unicode")) {
      FailUnexpectedNode(child, kSourceFile, __LINE__, &status);
      return;
    }
    TUnicode value(font, child, &status);
    // Returns before the append, so a failed value never enters the list; the values read before
    // it stay.
    if (status.failed()) return;
    Append(value);
  }
}

uint32_t TUnicodeArray::CountUnits() const {
  uint32_t units = 0;
  // The limit has to be the one TUnicode::Flatten uses, or the count written ahead of the units
  // would not match their number.
  for (const TUnicode& value : fElements) units += value.GetValue() > 0xFFFF ? 2 : 1;
  return units;
}

bool TUnicodeArray::WriteXML(XMLWriter& writer, uint32_t level) const {
  // Returns true so that the chain of writes in TGlyphInfo::WriteXML goes on to the kind names.
  if (fElements.empty()) return true;
  return writer.Write(level, "<unicodeList>\n") && WriteElements(writer, level + 1) &&
         writer.Write(level, "</unicodeList>\n");
}

uint32_t TUnicodeArray::GetFlattenedSize(USNBlock* usn) const {
  constexpr const char* kSourceFile = kUnicodeSourceFile;
  uint32_t units = CountUnits();
  // A count the 16-bit field cannot hold would make a corrupt record.
  if (units > kMaxUnits) {
    Fail(usn, ToolCode::kTooManyCodePoints, kSourceFile, __LINE__);
    return 0;
  }
  return 2 + 2 * units;
}

void TUnicodeArray::Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const {
  constexpr const char* kSourceFile = kUnicodeSourceFile;
  KOLMXML_STEP(usn);
  // Zero can only mean too many units, since even an empty list takes 2 bytes. Testing it before
  // the first append keeps a partial list out of the builder and makes the cast to 16 bits below
  // lossless.
  if (GetFlattenedSize(usn) == 0) return;
  FTBAppendShort(builder, static_cast<uint16_t>(CountUnits()), usn);
  if (BuilderFailed(usn)) return;
  FlattenElements(font, builder, usn);
}

// ---- TGlyphInfo ----

TGlyphInfo::TGlyphInfo(KmemHandle font, const xmlNode* element, USNBlock* usn)
    : TGlyphInfo(font, kNoGlyph) {
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  for (const xmlNode* child : ElementChildren(element)) {
    if (!CheckNode(child, kSourceFile, __LINE__, &status)) return;
    ShowNode(child);
    if (child->type != XML_ELEMENT_NODE) {
      FailUnexpectedNode(child, kSourceFile, __LINE__, &status);
      return;
    }
    if (NodeNameIs(child, "fontGlyph")) {
      // A repeated "fontGlyph" or "unicodeList" replaces the earlier one, while kind names add up.
      fGlyph = TGlyphID(font, child, &status);
    } else if (NodeNameIs(child, "unicodeList")) {
      fUnicodes = TUnicodeArray(font, child, &status);
    } else if (std::unique_ptr<TKindName> kindName = KindNameFromElement(font, child, &status)) {
      // A kind name the record has no room for is refused, not dropped.
      if (!status.failed() && !fKindNames.Append(*kindName)) {
        Fail(&status, ToolCode::kXMLParse, kSourceFile, __LINE__, NodeName(child));
      }
    } else {
      FailUnexpectedNode(child, kSourceFile, __LINE__, &status);
    }
    // One test after the branches serves all of them; what was read before the failure stays in
    // the object.
    if (status.failed()) return;
  }
}

bool TGlyphInfo::WriteXML(XMLWriter& writer, uint32_t level) const {
  return writer.Write(level, "<glyphInfo>\n") && fGlyph.WriteXML(writer, level + 1) &&
         fUnicodes.WriteXML(writer, level + 1) && fKindNames.WriteXML(writer, level + 1) &&
         writer.Write(level, "</glyphInfo>\n");
}

void TGlyphInfo::Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) {
  // Stays 0 until the last kind name has been read, so a failure reports no bytes used. The glyph
  // number is not part of the record, so fGlyph keeps its value while both lists are emptied.
  consumed = 0;
  fUnicodes = TUnicodeArray(fFont);
  fKindNames = TKindNameArray(fFont);
  KOLMXML_STEP(usn);
  // Starts behind the two offsets, at the unit count.
  kolm::Cursor cursor(data, kGlyphInfoOffsetsSize);
  uint16_t unitCount = cursor.U16();
  kolm::ByteView units = cursor.Bytes(2u * unitCount);
  uint16_t kindCount = cursor.U16();
  // Has to come before the loops: it shows that the units and the kind count lie within the data.
  if (!cursor.ok()) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  for (uint32_t i = 0; i < unitCount; ++i) {
    uint16_t unit = 0, next = 0;
    if (!units.U16(2 * i, unit)) break;  // sized for unitCount above
    // Joins a high unit with the low unit right after it: 0xD83D and 0xDE00 give 0xF400 + 0x200 +
    // 0x10000 = 0x1F600. The extra step of i skips the low unit. A surrogate without its partner
    // is kept as a value of its own, so Flatten writes the same unit back.
    if (IsHighSurrogate(unit) && i + 1 < unitCount && units.U16(2 * (i + 1), next) &&
        IsLowSurrogate(next)) {
      fUnicodes.Append(TUnicode(fFont, ((unit - 0xD800u) << 10) + (next - 0xDC00u) + 0x10000u));
      ++i;
    } else {
      fUnicodes.Append(TUnicode(fFont, unit));
    }
  }
  if (kindCount > kMaxKindNames) {
    Fail(usn, ToolCode::kXMLParse, kSourceFile, __LINE__, "more than 256 kind names");
    return;
  }
  // Kind names differ in length, so each is read from the rest of the data and returns the size by
  // which the position moves on.
  size_t position = cursor.position();
  for (uint32_t i = 0; i < kindCount; ++i) {
    uint32_t size = 0;
    std::unique_ptr<TKindName> kindName = ReadKindName(fFont, data.From(position), size, usn);
    if (kindName == nullptr) return;
    position += size;
    fKindNames.Append(*kindName);
  }
  consumed = static_cast<uint32_t>(position);
}

uint32_t TGlyphInfo::GetFlattenedSize(USNBlock* usn) const {
  uint32_t unicodes = fUnicodes.GetFlattenedSize(usn);
  // The status has to be clear on entry, because an earlier error would also make the result 0.
  if (usn->code != 0) return 0;
  uint32_t kindNames = fKindNames.GetFlattenedSize(usn);
  if (usn->code != 0) return 0;
  // With 4 bytes of Unicode data, 2 of kind names and 8 of offsets, the sum of 14 is rounded up to
  // 16.
  return (unicodes + kindNames + kGlyphInfoOffsetsSize + 3) & ~3u;
}

void TGlyphInfo::Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  // Writing starts at the unit count, so this method appends 8 bytes fewer than GetFlattenedSize
  // returns. As 8 is a multiple of 4, the fill at the end is the same either way.
  fUnicodes.Flatten(font, builder, usn);
  if (usn->code != 0) return;
  fKindNames.Flatten(font, builder, usn);
  if (usn->code != 0) return;
  FTBForceAlignment(builder, 4, usn);
  BuilderFailed(usn);
}

// ---- TGlyphInfoArray ----

TGlyphInfoArray::TGlyphInfoArray(KmemHandle font) : TRecordArray(font) {
  if (font == nullptr) return;
  // The constructor has no status to report to, so a failed glyph count stays in this block and
  // the array is left empty.
  USNBlock own;
  ClearUSN(&own);
  uint32_t count = KolmCountFontGlyphs(font, &own);
  if (own.code != 0) return;
  fElements.reserve(count);
  for (uint32_t glyph = 0; glyph < count; ++glyph) {
    fElements.emplace_back(font, static_cast<uint16_t>(glyph));
  }
}

const TGlyphInfo* TGlyphInfoArray::Find(uint16_t glyph) const {
  // Compares the stored glyph number instead of using it as an index, since elements may be out of
  // order or missing. The first match wins, and because size and flattening both search here, they
  // use the same element. The pointer is good only until the array changes.
  for (const TGlyphInfo& info : fElements) {
    if (info.GetGlyph() == glyph) return &info;
  }
  return nullptr;
}

uint32_t TGlyphInfoArray::GetGlyphRecordSize(uint16_t glyph, USNBlock* usn) const {
  const TGlyphInfo* info = Find(glyph);
  return info != nullptr ? info->GetFlattenedSize(usn) : kEmptyGlyphRecordSize;
}

void TGlyphInfoArray::FlattenGlyphRecord(KmemHandle font, FTBHandle builder, uint16_t glyph,
                                         uint32_t groupOffset, uint32_t featureOffset,
                                         USNBlock* usn) const {
  KOLMXML_STEP(usn);
  // The offsets come from the caller and stand ahead of the record in this order, group first;
  // TGlyphInfo::Flatten does not write them.
  FTBAppendLong(builder, groupOffset, usn);
  FTBAppendLong(builder, featureOffset, usn);
  if (BuilderFailed(usn)) return;
  if (const TGlyphInfo* info = Find(glyph)) {
    info->Flatten(font, builder, usn);
  } else {
    // Four zero bytes serve as two 16-bit counts. With the 8 bytes of offsets they make up the 12
    // bytes GetGlyphRecordSize gives for such a glyph, so no fill is needed.
    FTBAppendLong(builder, 0, usn);  // no units, no kind names
    BuilderFailed(usn);
  }
}

}  // namespace kolmxml::zapf
