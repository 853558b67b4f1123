// The attribute getters that check a value against the font: name indices and glyphs.
#include "FontAttributes.h"

#include <cstdio>
#include <string>

#include "FontOperations.h"
#include "KolmPOST.h"
#include "KolmXmlErrors.h"
#include "KolmXmlInput.h"
#include "KolmXmlSettings.h"

namespace {

// Reads name indices and glyph references from XML elements and compares them with the font. The
// glyph getters all end in the overload that takes a lookup function, and GlyphReferenceReader
// supplies one that keeps a lookup handle between elements. A number and a name that disagree only
// cause a warning, while an attribute that cannot be used is reported and gives 0. As 0 is also an
// ordinary result, callers must check the block.
constexpr char kSourceFile[] = "Sources/FontAttributes";
// Counted in bytes, not characters: a name made of three-byte UTF-8 characters may have 85 of
// them.
constexpr size_t kMaxNameBytes = 255;
// Has two uses: as an ID in the document it leaves the choice to the name, and as a lookup result
// it means that no glyph was found.
constexpr uint16_t kNoGlyph = 65535;

using kolmxml::ToolCode;

bool HasAttribute(const xmlNode* element, const char* name) {
  return xmlHasProp(const_cast<xmlNode*>(element), reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

// The attribute's text when it is at most maxBytes of UTF-8; -63, reported, otherwise.
bool LimitedAttribute(const xmlNode* element, const char* name, size_t maxBytes,
                      std::string& value, USNBlock* usn) {
  // libxml2 returns a copy that has to be freed with xmlFree, or null when the attribute is
  // absent; absence ends in the same failure as excess length.
  xmlChar* text = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>(name));
  if (text != nullptr) {
    value = reinterpret_cast<const char*>(text);
    xmlFree(text);
    if (value.size() <= maxBytes) return true;
  }
  KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse, name);
  ReportError(usn);
  return false;
}

}  // namespace

int32_t GetNameIndexAttribute(const xmlNode* element, KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return 0;
  int32_t index = static_cast<int32_t>(GetNumberAttribute(element, "nameIndex", kolmxml::kUInt16Number, usn));
  if (usn->code != 0 || !HasAttribute(element, "name")) return usn->code != 0 ? 0 : index;
  std::string text;
  if (!LimitedAttribute(element, "name", kMaxNameBytes, text, usn)) return 0;
  DecodeXMLEntities(text);
  if (index > 65534) return index;  // no such name ID to compare with
  // Name codes are one above the name ID, so index 4 asks for code 5. The test above keeps the
  // code at 65535 or less.
  std::string fontString = kolmxml::NameStringAsUTF8(font, static_cast<uint32_t>(index) + 1, usn);
  if (usn->code != 0) return 0;
  // A font without this string gives an empty one, so a name in the XML then causes the warning
  // too. The index is returned either way.
  if (fontString != text) {
    std::fprintf(stderr,
                 "\n##### WARNING: 'name' table type %d (\"%s\") doesn't match the name in the XML "
                 "source (\"%s\")\n",
                 index, fontString.c_str(), text.c_str());
  }
  return index;
}

uint16_t GetGlyphIDAttribute(const xmlNode* element, KmemHandle font, USNBlock* usn) {
  return GetGlyphIDAttribute(
      element,
      [font](const std::string& name, USNBlock* lookupUSN) {
        return KolmFindGlyphIndexFromPSName(font, name.c_str(), lookupUSN);
      },
      usn);
}

uint16_t GetGlyphIDAttribute(const xmlNode* element, const GlyphNameLookup& findNamed,
                             USNBlock* usn) {
  if (usn->code != 0) return 0;
  // A glyph ID the 16-bit field cannot hold is refused rather than cut.
  uint16_t id = static_cast<uint16_t>(GetNumberAttribute(element, "glyphRefID", kolmxml::kUInt16Number, usn));
  if (usn->code != 0) return 0;
  std::string name;
  uint16_t named = kNoGlyph;
  if (HasAttribute(element, "glyphName")) {
    if (!kolmxml::Get8BitAttribute(element, "glyphName", name, usn)) return 0;
    if (name.size() > kMaxNameBytes) {
      KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse, "glyphName");
      ReportError(usn);
      return 0;
    }
    named = findNamed(name, usn);
    // A failed lookup must be caught here, before its result is compared or returned as a glyph.
    if (kolmxml::FrameworkCallFailed(usn)) return 0;
  }
  // With glyphRefID 5 and a glyphName found at glyph 36 this warns; the result is then 5, or 36
  // when gGlyphNamesFirst is set.
  if (named != id && id != kNoGlyph && !name.empty()) {
    std::fprintf(stderr,
                 "\n##### WARNING:  glyph name (\"%s\") does not correspond to glyph number %d, as "
                 "it should, but to glyph number %d\n",
                 name.c_str(), id, named);
  }
  // Under gGlyphNamesFirst the ID is not used even when the name is missing or unknown: the
  // element then fails with kBadGlyphName. An ID of 65535 goes on to the name with or without the
  // setting.
  if (!gGlyphNamesFirst && id != kNoGlyph) return id;
  if (!name.empty() && named != kNoGlyph) return named;
  KOLMXML_FAIL_EXTRA(usn, ToolCode::kBadGlyphName, name);
  ReportError(usn);
  return 0;
}

namespace kolmxml {

// The destructor has no caller's block to write to, so disposal gets a scratch one and its status
// is dropped.
GlyphReferenceReader::~GlyphReferenceReader() {
  if (lookup_ == nullptr) return;
  USNBlock scratch;
  ClearUSN(&scratch);
  KolmDisposePostLookupHandle(lookup_, &scratch);
}

uint16_t GlyphReferenceReader::Read(const xmlNode* element, USNBlock* usn) {
  auto findNamed = [this](const std::string& name, USNBlock* lookupUSN) -> uint16_t {
    if (name.empty()) return kNoGlyph;
    // Made at the first name that needs it and kept for later elements, so a document without
    // glyph names never pays for it. A null handle without an error code sends the search to the
    // font itself.
    if (lookup_ == nullptr) lookup_ = KolmNewPostLookupHandle(font_, lookupUSN);
    if (lookupUSN->code != 0) return kNoGlyph;
    // Without a format 2.0 table the names are the standard ones, found without a search.
    return lookup_ != nullptr ? KolmFindGlyphFromPostLookup(lookup_, name.c_str(), lookupUSN)
                              : KolmFindGlyphIndexFromPSName(font_, name.c_str(), lookupUSN);
  };
  return GetGlyphIDAttribute(element, findNamed, usn);
}

}  // namespace kolmxml
