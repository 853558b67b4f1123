// Feature infos of the 'Zapf' model.
#include "GlyphInfo/FeatureInfo.h"

#include <algorithm>
#include <cstdio>

#include "FontNames.h"
#include "KolmFEAT.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"

namespace kolmxml::zapf {
namespace {

// Converts feature records between XML elements, values in memory and the binary table form. The
// element constructors start from default values, then read attributes through a NodeStatus tied
// to the caller's USNBlock; TFeatureInfo builds its children this way and appends those that
// succeeded. Resurrect reads the context, the feature pairs and the tags, and Flatten writes them
// in the same order. GetFlattenedSize has to agree with Flatten, because TFeatureInfoArray adds up
// those sizes to get record offsets. Glyphs take part in the XML and in lookups by glyph, but not
// in the binary record.
constexpr char kSourceFile[] = "Sources/FeatureInfo";
constexpr char kTagSourceFile[] = "Sources/OTTag";
constexpr size_t kMaxTagValueBytes = 255;

// The font's text of a 'name' code the 'feat' lookups gave; empty when there is none.
std::string NameText(KmemHandle font, int16_t nameCode, const USNBlock& lookup) {
  // The sign is tested before the cast to uint32_t below, which would turn a code of -1 into
  // 4294967295.
  if (lookup.code != 0 || nameCode <= 0) return {};
  USNBlock text;
  ClearUSN(&text);
  std::string name = kolm::tools::FindFontNameUTF8(font, static_cast<uint32_t>(nameCode), 0, 0, 0, &text);
  if (text.code != 0) return {};
  return name.substr(0, 255);
}

}  // namespace

// ---- TAATFeature ----

TAATFeature::TAATFeature(KmemHandle font, const xmlNode* element, USNBlock* usn) : TAATFeature(font) {
  // The delegated constructor has already set both fields to 0, so a node that fails the check
  // leaves the pair 0/0.
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  fType = Get16BitAttribute(element, "type", &status);
  fSetting = Get16BitAttribute(element, "setting", &status);
}

std::string TAATFeature::GetFeatureName() const {
  // The error stays in this local block, so a font without the name gives an empty string and the
  // caller sees no failure.
  USNBlock lookup;
  ClearUSN(&lookup);
  int16_t code = KolmFeatureTypeToName(fFont, fType, &lookup);
  return NameText(fFont, code, lookup);
}

std::string TAATFeature::GetSettingName() const {
  USNBlock lookup;
  ClearUSN(&lookup);
  int16_t code = KolmFeatureTypeSettingToName(fFont, fType, fSetting, &lookup);
  return NameText(fFont, code, lookup);
}

bool TAATFeature::WriteXML(XMLWriter& writer, uint32_t level) const {
  return writer.Write(level, "<aatFeature type=\"" + std::to_string(fType) + "\" setting=\"" +
                                 std::to_string(fSetting) + "\" />\n");
}

void TAATFeature::Flatten(KmemHandle, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  // The type goes first because the pair constructor takes it from the high half: type 3 with
  // setting 1 is read back as 0x00030001.
  FTBAppendShort(builder, fType, usn);
  FTBAppendShort(builder, fSetting, usn);
  BuilderFailed(usn);
}

// ---- TContext ----

void TContext::Flatten(KmemHandle, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  FTBAppendShort(builder, fValue, usn);
  BuilderFailed(usn);
}

// ---- TOTTag ----

TOTTag::TOTTag(KmemHandle font, const xmlNode* element, USNBlock* usn) : TOTTag(font) {
  // Hides the file-wide constant, so that failures in this constructor are reported under the
  // tag's own source name.
  constexpr const char* kSourceFile = kTagSourceFile;
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  // A missing value is no failure: the default tag stays and the status is left alone.
  if (!HasAttribute(element, "value")) return;
  std::string value;
  if (!Get8BitAttribute(element, "value", value, &status)) return;
  // Only values above 255 bytes are refused; one of 5 to 255 bytes is accepted and its first four
  // bytes are used.
  if (value.size() > kMaxTagValueBytes) {
    Fail(&status, ToolCode::kXMLParse, kSourceFile, __LINE__, "value");
    return;
  }
  uint32_t tag = 0;
  // The first byte ends up in the high 8 bits: "ab" becomes 0x61622020, with two spaces as
  // filling.
  for (size_t i = 0; i < 4; ++i) {
    uint8_t byte = i < value.size() ? static_cast<uint8_t>(value[i]) : ' ';
    if (byte < 0x20 || byte >= 0x7F) byte = ' ';
    tag = (tag << 8) | byte;
  }
  fTag = tag;
}

bool TOTTag::WriteXML(XMLWriter& writer, uint32_t level) const {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    char byte = static_cast<char>(fTag >> shift);
    // The text ends at the first zero byte, so 0x61620000 is written as "ab" and a zero tag as an
    // empty value.
    if (byte == '\0') break;
    text.push_back(byte);
  }
  return writer.Write(level, "<otFeatureTag value=\"" + AttributeText(text) + "\" />\n");
}

void TOTTag::Flatten(KmemHandle, FTBHandle builder, USNBlock* usn) const {
  constexpr const char* kSourceFile = kTagSourceFile;
  KOLMXML_STEP(usn);
  FTBAppendLong(builder, fTag, usn);
  BuilderFailed(usn);
}

// ---- TFeatureInfo ----

TFeatureInfo::TFeatureInfo(KmemHandle font, const xmlNode* element, USNBlock* usn)
    : TFeatureInfo(font) {
  NodeStatus status(usn);
  if (!CheckNode(element, kSourceFile, __LINE__, &status)) return;
  uint32_t context = GetHexAttribute(element, "context", &status);
  if (status.failed()) return;
  // Tested before the value is narrowed to 16 bits, where 0x10000 would turn into context 0.
  if (context > 0xFFFF) {
    Fail(&status, ToolCode::kXMLParse, kSourceFile, __LINE__, "context");
    return;
  }
  fContext = TContext(font, static_cast<uint16_t>(context));
  for (const xmlNode* child : ElementChildren(element)) {
    // A child that failed in the previous round ends the loop here. The children appended before
    // it stay in the record, so a caller has to look at the status, not at the contents.
    if (status.failed() || !CheckNode(child, kSourceFile, __LINE__, &status)) return;
    ShowNode(child);
    // From here to the end of the loop body this flag hides the parameter of the same name; the
    // list of children was already taken from the parameter.
    bool element = child->type == XML_ELEMENT_NODE;
    if (element && NodeNameIs(child, "fontGlyph")) {
      TGlyphID glyph(font, child, &status);
      if (!status.failed()) fGlyphs.Append(glyph);
    } else if (element && NodeNameIs(child, "aatFeature")) {
      TAATFeature feature(font, child, &status);
      if (!status.failed()) fAATFeatures.Append(feature);
    } else if (element && NodeNameIs(child, "otFeatureTag")) {
      TOTTag tag(font, child, &status);
      if (!status.failed()) fOTTags.Append(tag);
    } else {
      FailUnexpectedNode(child, kSourceFile, __LINE__, &status);
    }
  }
}

bool TFeatureInfo::WriteXML(XMLWriter& writer, uint32_t level) const {
  // A 16-bit context takes at most four digits, so the line needs 30 bytes with its final zero.
  char start[40];
  std::snprintf(start, sizeof(start), "<featureInfo context=\"%04X\">\n", GetContext());
  return writer.Write(level, start) && fGlyphs.WriteXML(writer, level + 1) &&
         fAATFeatures.WriteXML(writer, level + 1) && fOTTags.WriteXML(writer, level + 1) &&
         writer.Write(level, "</featureInfo>\n");
}

void TFeatureInfo::Resurrect(kolm::ByteView data, uint32_t& consumed, USNBlock* usn) {
  // Set first, so that each early return reports no bytes used. The reset that follows also drops
  // the glyphs, which therefore have to be added after this call.
  consumed = 0;
  *this = TFeatureInfo(fFont);
  KOLMXML_STEP(usn);
  kolm::Cursor cursor(data);
  uint16_t context = cursor.U16();
  uint16_t featureCount = cursor.U16();
  if (gVerbose) {
    std::fprintf(stderr,
                 "Calling TFeatureInfo::Resurrect(), iDataLength == %zu, fContext == %d, "
                 "fNumAATFeatures == %d\n",
                 data.size(), context, featureCount);
  }
  // The tag count lies behind the pairs, so its place depends on featureCount. One ok() check
  // after all the reads covers both counts, before anything is appended.
  kolm::ByteView pairs = cursor.Bytes(4u * featureCount);
  uint16_t tagCount = cursor.U16();
  kolm::ByteView tags = cursor.Bytes(4u * tagCount);
  if (!cursor.ok()) {
    Fail(usn, ToolCode::kTooFewData, kSourceFile, __LINE__);
    return;
  }
  fContext = TContext(fFont, context);
  kolm::Cursor pairsIn(pairs), tagsIn(tags);  // each sized for its count above
  for (uint32_t i = 0; i < featureCount; ++i) {
    // The argument has to be a 32-bit value to select the pair constructor; a uint16_t would be
    // taken as a type with setting 0.
    TAATFeature feature(fFont, pairsIn.U32());
    if (gVerbose) {
      // The leading 4 stands for the context and the feature count, so the first feature shows 8
      // bytes.
      std::fprintf(stderr, "\tResurrected AAT feature %u ('%s'/'%s'), tBytesConsumed == %u\n", i,
                   feature.GetFeatureName().c_str(), feature.GetSettingName().c_str(), 4 + 4 * (i + 1));
    }
    fAATFeatures.Append(feature);
  }
  for (uint32_t i = 0; i < tagCount; ++i) fOTTags.Append(TOTTag(fFont, tagsIn.U32()));
  consumed = static_cast<uint32_t>(cursor.position());
}

uint32_t TFeatureInfo::GetFlattenedSize(USNBlock*) const {
  // Two features and one tag take 2 + 10 + 6 = 18 bytes; adding 3 and clearing the two low bits
  // gives 20.
  return (2 + (2 + 4 * fAATFeatures.GetCount()) + (2 + 4 * fOTTags.GetCount()) + 3) & ~3u;
}

void TFeatureInfo::Flatten(KmemHandle font, FTBHandle builder, USNBlock* usn) const {
  KOLMXML_STEP(usn);
  fContext.Flatten(font, builder, usn);
  if (usn->code == 0) fAATFeatures.Flatten(font, builder, usn);
  if (usn->code == 0) fOTTags.Flatten(font, builder, usn);
  if (usn->code != 0) return;
  // Writes the fill that GetFlattenedSize counts; without it the offsets of the records that
  // follow would be wrong.
  FTBForceAlignment(builder, 4, usn);
  BuilderFailed(usn);
}

// ---- TFeatureInfoArray ----

uint32_t TFeatureInfoArray::CountFeatureInfosWithGlyph(uint16_t glyph) const {
  return static_cast<uint32_t>(std::count_if(fElements.begin(), fElements.end(),
                                             [glyph](const TFeatureInfo& f) { return f.ContainsGlyph(glyph); }));
}

int64_t TFeatureInfoArray::GetFeatureInfoOffset(uint16_t glyph, USNBlock* usn) const {
  // The sum of the sizes of the records passed so far, so it holds only if the records are
  // flattened in this same order. After records of 20 and 12 bytes the third one is at 32.
  uint32_t offset = 0;
  for (const TFeatureInfo& info : fElements) {
    if (info.ContainsGlyph(glyph)) return offset;
    offset += info.GetFlattenedSize(usn);
    // Both a failure and a glyph without feature info give -1, and only usn->code tells them
    // apart. It has to be 0 on entry, or the search ends after the first record that does not
    // match.
    if (usn->code != 0) return -1;
  }
  return -1;
}

}  // namespace kolmxml::zapf
