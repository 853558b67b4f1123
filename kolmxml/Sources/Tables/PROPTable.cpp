// The 'prop' table as a propTable document: the default property word, then one glyphProps line
// for every glyph whose word differs from it, naming only the properties that differ. The fuse
// expands the document to one word per glyph and lets the framework choose the lookup format.
#include <algorithm>
#include <array>
#include <optional>
#include <cstdio>
#include <string>
#include <vector>

#include "DocumentCheck.h"
#include "FontAttributes.h"
#include "GlyphTables.h"
#include "KolmHex.h"
#include "KolmPROP.h"
#include "KolmPOST.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "ValueText.h"
#include "WalkTableDocument.h"
#include "XmlWriter.h"

namespace {

// Converts between the 16-bit property words of 'prop' and their text form. Dumping goes from
// ProcessPROPDump through DumpPROPTableData to AppendGlyphLine, which compares a glyph's word with
// the default. Fusing goes through ParsePROPTable, which has ReadGlyphProps lay the given
// attributes over that default, so the default must be read before the glyph lines. The constexpr
// form tables describe the accepted attributes and also drive the reading of their values.
// Failures travel in the USNBlock, and callers test its code before using a returned word.
constexpr char kSourceFile[] = "Sources/PROPTable";
constexpr char kRootName[] = "propTable";
constexpr uint16_t kFloats = 0x8000;
constexpr uint16_t kHangsLeft = 0x4000;
constexpr uint16_t kHangsRight = 0x2000;
constexpr uint16_t kMirrors = 0x1000;
constexpr uint16_t kDistanceMask = 0x0F00;
constexpr unsigned kDistanceShift = 8;
constexpr uint16_t kAttachesRight = 0x0080;
constexpr uint16_t kClassMask = kKolmPropDirectionalityMask;
// A class by its number: any value of the class bits.
constexpr kolmxml::NumberFormat kClassNumber{kolmxml::NumberForm::kDecimal, 0, kClassMask};
// Marks an array slot that no glyphProps line has filled; the last pass of ParsePROPTable replaces
// it with the default word.
constexpr uint16_t kNotGiven = 0xFFFF;
constexpr uint16_t kNoGlyph = 0xFFFF;
constexpr uint32_t kPostVersion3 = 0x00030000;
// The table's versions as the document writes them. Version 3.0 added attachesRight and the
// classes past ON; a 2.0 table cannot hold them.
constexpr const char* kVersionTexts[] = {"1.0", "2.0", "3.0"};
// Runs parallel to kVersionTexts: one index selects both the text and the version word, so the two
// arrays must keep the same order and length.
constexpr uint32_t kVersions[] = {0x00010000, 0x00020000, 0x00030000};
constexpr size_t kVersion2 = 1, kVersion3 = 2;
constexpr uint16_t kLastVersion2Class = 11;  // ON
constexpr size_t kMaxNameBytes = 255;

using kolmxml::ToolCode;

void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

std::vector<std::string> DTD() {
  std::vector<std::string> lines = {
      "<!DOCTYPE propTable [\n",
      "<!ELEMENT propTable (defaultProps, (glyphProps*))>\n",
      "<!ELEMENT defaultProps (glyphProps)>\n",
      "<!ELEMENT glyphProps EMPTY>\n",
      "<!ATTLIST propTable version CDATA #IMPLIED\n",
      "\tformat CDATA #IMPLIED\n",
      ">\n",
      "<!ATTLIST glyphProps glyphRefID CDATA #REQUIRED\n",
      "\tglyphName CDATA #IMPLIED\n",
  };
  // AppendGlyphLine writes rawData only under gVerbose, so the attribute is declared only then.
  if (gVerbose) lines.emplace_back("\trawData CDATA #IMPLIED\n");
  for (const char* name : {"floats", "hangsLeft", "hangsRight", "mirrors", "mirrorGlyphRefID",
                           "mirrorGlyphName", "attachesRight", "directionalityClass"}) {
    lines.push_back(std::string("\t") + name + " CDATA #IMPLIED\n");
  }
  lines.emplace_back(">\n");
  lines.emplace_back("]>\n\n");
  return lines;
}

// ---- dump ----

void AppendFlag(std::string& text, uint16_t word, uint16_t bit, const char* name) {
  // NO is written as well as YES, so a glyph can switch off a flag that the default word sets.
  kolm::xml::AppendAttribute(text, name, (word & bit) != 0 ? "YES" : "NO");
}

// The class's tag; a reserved class, which has none, by its number.
void AppendClass(std::string& text, uint16_t word) {
  // The bound is tested before the tag function is asked, so it sees only classes up to the last
  // tagged one. A larger value goes out in decimal, which ClassOfText reads back.
  const uint16_t directionality = word & kClassMask;
  kolm::xml::AppendAttribute(text, "directionalityClass",
                             directionality <= kKolmPropLastDirectionalityClass
                                 ? std::string(KolmPropDirectionalityClassToUnicodeTag(directionality))
                                 : std::to_string(directionality));
}

// The tags of the classes, by class; built once.
const std::array<const char*, kKolmPropLastDirectionalityClass + 1>& ClassTags() {
  // The lambda runs on the first call only, and later calls return the same array. It holds the
  // pointers and not copies of the tags, so those strings must stay alive as long as the program
  // uses them.
  static const auto tags = [] {
    std::array<const char*, kKolmPropLastDirectionalityClass + 1> built{};
    for (uint16_t c = 0; c <= kKolmPropLastDirectionalityClass; ++c) {
      built[c] = KolmPropDirectionalityClassToUnicodeTag(c);
    }
    return built;
  }();
  return tags;
}

// The class a directionalityClass value names: a class's tag in any case, or a class's number
// (as a dump writes a reserved class); none for any other text.
std::optional<uint16_t> ClassOfText(const std::string& text) {
  // A tag's position in ClassTags is its class number, so the index found is the result. Only text
  // that matches no tag is tried as a number from 0 to kClassMask.
  if (std::optional<size_t> tag = kolm::values::ReadWord(text, ClassTags())) {
    return static_cast<uint16_t>(*tag);
  }
  int64_t number = 0;
  if (kolmxml::ReadNumber(text, kClassNumber, number)) return static_cast<uint16_t>(number);
  return std::nullopt;
}

// What a directionalityClass value may be.
std::string ClassesAllowed() {
  return kolm::values::DescribeWords(ClassTags()) + ", or " + kolm::values::DescribeNumber(kClassNumber);
}

// Adapts ClassOfText to the callback form the attribute table takes; value is left untouched when
// the text names no class.
bool ReadClass(std::string_view text, int64_t& value) {
  const std::optional<uint16_t> directionality = ClassOfText(std::string(text));
  if (directionality) value = *directionality;
  return directionality.has_value();
}

// ---- the document's form ----

namespace form = kolmxml::form;
// Widens the glyph range down to -1, the glyphRefID that the dump writes inside defaultProps.
constexpr kolmxml::NumberFormat kDefaultGlyph{kolmxml::NumberForm::kDecimal, -1, 0xFFFF};
// glyphRefID must stay the first entry, because DefaultPropsAttributes replaces entry 0 by
// position.
constexpr form::Attribute kPropsAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
    {"rawData", form::Number(kolmxml::kHex16Number, 4, false), form::Presence::kOptional},
    {"floats", form::kYesNo, form::Presence::kOptional},
    {"hangsLeft", form::kYesNo, form::Presence::kOptional},
    {"hangsRight", form::kYesNo, form::Presence::kOptional},
    {"mirrors", form::kYesNo, form::Presence::kOptional},
    {"mirrorGlyphRefID", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"mirrorGlyphName", form::Text(), form::Presence::kOptional},
    {"attachesRight", form::kYesNo, form::Presence::kOptional},
    {"directionalityClass", form::Custom(ReadClass, ClassesAllowed), form::Presence::kOptional},
};
// The default word's element has no glyph of its own: its dump writes the glyph -1.
constexpr auto DefaultPropsAttributes() {
  // Copies the shared list and changes only the glyph's range, so an attribute added to
  // kPropsAttributes is accepted in defaultProps too.
  std::array<form::Attribute, std::size(kPropsAttributes)> attributes{};
  for (size_t i = 0; i < attributes.size(); ++i) attributes[i] = kPropsAttributes[i];
  attributes[0] = {"glyphRefID", form::Number(kDefaultGlyph)};
  return attributes;
}
constexpr auto kDefaultPropsAttributes = DefaultPropsAttributes();
constexpr form::Element kGlyphPropsForm{"glyphProps", kPropsAttributes};
constexpr form::Element kDefaultGlyphPropsForm{"glyphProps", kDefaultPropsAttributes};
constexpr form::Child kDefaultPropsChildren[] = {{&kDefaultGlyphPropsForm}};
constexpr form::Element kDefaultPropsForm{"defaultProps", {}, kDefaultPropsChildren};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
constexpr form::Child kPropChildren[] = {
    {&kDefaultPropsForm},
    {&kGlyphPropsForm, 0, form::kAnyNumber, kGlyphKey},
};
constexpr form::Attribute kPropAttributes[] = {
    {"version", form::Word(kVersionTexts), form::Presence::kOptional},
    {"format", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
};
// The same form serves the registration, the fuse and the reading of the version attribute, so a
// change here affects all three.
constexpr form::Element kPropForm{kRootName, kPropAttributes, kPropChildren};

// The glyph's line: only the properties that differ from the default word.
bool AppendGlyphLine(uint16_t glyph, uint16_t word, uint16_t base, kolmxml::GlyphNames& names,
                     std::string& text, USNBlock* usn) {
  text += "\t<glyphProps";
  kolm::xml::AppendAttribute(text, "glyphRefID", glyph);
  if (!names.AppendAttribute(glyph, text, usn)) return false;
  if (gVerbose) kolm::xml::AppendAttribute(text, "rawData", kolm::hex::Number(word, 4));
  // The exclusive or leaves a 1 where the glyph departs from the default. With base 0x4000 and
  // word 0x8000 it gives 0xC000, so the line gets floats="YES" and hangsLeft="NO".
  const uint16_t differs = word ^ base;
  for (auto [bit, name] : {std::pair{kFloats, "floats"}, std::pair{kHangsLeft, "hangsLeft"},
                           std::pair{kHangsRight, "hangsRight"}, std::pair{kMirrors, "mirrors"}}) {
    if ((differs & bit) != 0) AppendFlag(text, word, bit, name);
  }
  // The distance is tested in the word itself and not in differs: it is relative to its own glyph,
  // and ReadGlyphProps never inherits it from the default.
  if ((word & kDistanceMask) != 0) {
    // The distance is a signed four-bit number: 8..15 stand for -8..-1.
    int distance = (word & kDistanceMask) >> kDistanceShift;
    // For example, bits 0x0E00 shift down to 14, which becomes -2, so glyph 40 has mirror glyph
    // 38.
    if (distance >= 8) distance -= 16;
    const int mirror = glyph + distance;
    kolm::xml::AppendAttribute(text, "mirrorGlyphRefID", mirror);
    // A negative result, such as glyph 2 with distance -5, gets no name lookup, since the cast to
    // unsigned would turn -3 into a huge glyph number.
    if (mirror >= 0) {
      std::string mirrorName;
      if (!names.AppendAttribute(static_cast<uint32_t>(mirror), mirrorName, usn)) return false;
      // The helper writes its text under the name glyphName. Cutting those leading characters, the
      // blank included, leaves the equals sign and the quoted value to follow mirrorGlyphName. An
      // empty result means there is no name to add.
      if (!mirrorName.empty()) text += " mirrorGlyphName" + mirrorName.substr(sizeof(" glyphName") - 1);
    }
  }
  if ((differs & kClassMask) != 0) AppendClass(text, word);
  if ((differs & kAttachesRight) != 0) AppendFlag(text, word, kAttachesRight, "attachesRight");
  text += " />\n";
  return true;
}

void DumpPROPTableData(KmemHandle font, USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  kolmxml::FrameworkHandle prop(KolmGetFontTableHandle(font, kolm::tag::prop, nullptr, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!prop) return Fail(usn, ToolCode::kPropMalformed, __LINE__);
  kolm::ByteView header = kolm::HandleBytes(prop.get());
  uint32_t version = 0;
  uint16_t format = 0, base = 0;
  // The version is at byte 0, the format at byte 4 and the default word at byte 6, so a table
  // shorter than 8 bytes is refused.
  if (!header.U32(0, version) || !header.U16(4, format) || !header.U16(6, base)) {
    return Fail(usn, ToolCode::kPropMalformed, __LINE__);
  }
  uint32_t postVersion = 0;
  {
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    kolmxml::FrameworkHandle post(KolmGetFontTableHandle(font, kolm::tag::post, nullptr, usn));
    if (kolmxml::FrameworkCallFailed(usn)) return;
    if (!post) return Fail(usn, ToolCode::kNoPostTable, __LINE__);
    // Too short for a version: not format 3, so its names are asked for as for any other.
    if (!kolm::HandleBytes(post.get()).U32(0, postVersion)) postVersion = 0;
  }
  kolmxml::GlyphNames names;  // opened only when 'post' has names to give
  if (postVersion != kPostVersion3 && !names.Open(font, usn)) return;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;

  std::string text = "<propTable";
  // Any version word other than 1.0 and 2.0 is written as "3.0", so the attribute always holds one
  // of the three texts that the fuse accepts.
  const size_t versionIndex =
      version == kVersions[0] ? 0 : version == kVersions[kVersion2] ? kVersion2 : kVersion3;
  kolm::xml::AppendAttribute(text, "version", kVersionTexts[versionIndex]);
  kolm::xml::AppendAttribute(text, "format", format);
  text += " >\n\t<defaultProps>\n\t\t<glyphProps glyphRefID=\"-1\"";
  // These attributes are written whatever their value, because the default word has no earlier
  // word to differ from.
  AppendFlag(text, base, kFloats, "floats");
  AppendFlag(text, base, kHangsLeft, "hangsLeft");
  AppendFlag(text, base, kHangsRight, "hangsRight");
  AppendFlag(text, base, kAttachesRight, "attachesRight");
  AppendClass(text, base);
  text += " />\n\t</defaultProps>\n";
  // The opening goes out before the words are expanded, so a failure further down comes after part
  // of the document has been written.
  if (!kolmxml::WriteDocumentText(text, usn)) return;

  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  // Expands the table's lookup into one 16-bit word per glyph, indexed by glyph number, so the
  // loop below need not know the lookup format.
  kolmxml::FrameworkPtr words(
      reinterpret_cast<uint8_t*>(KolmMakeArrayFromPropTable(prop.get(), glyphCount, usn)));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!words) return Fail(usn, ToolCode::kPropMalformed, __LINE__);
  const uint16_t* word = reinterpret_cast<const uint16_t*>(words.get());
  text.clear();
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    // A glyph left out here gets the default word back in the fuse, so skipping it loses nothing.
    if (word[glyph] == base) continue;
    if (!AppendGlyphLine(static_cast<uint16_t>(glyph), word[glyph], base, names, text, usn)) return;
  }
  text += "</propTable>\n\n";
  kolmxml::WriteDocumentText(text, usn);
}

// ---- fuse ----

uint16_t ReadPropFlagAttribute(const xmlNode* element, uint16_t word, uint16_t bit,
                               const char* name, USNBlock* usn) {
  // An absent attribute keeps the bit as inherited, while YES sets it and NO clears it. Over a
  // default of 0x4000, hangsLeft="NO" gives 0x0000 and no hangsLeft at all gives 0x4000.
  std::string text;
  if (!kolm::xml::AttributeText(element, name, text)) return word;
  return kolmxml::GetFormValue(element, form::AttributeOf(kGlyphPropsForm, name), usn) != 0
             ? word | bit
             : word & ~bit;
}

// The property word of one glyphProps element over base; glyph (when wanted) gets its glyph.
uint16_t ReadGlyphProps(const xmlNode* element, KmemHandle font, uint32_t glyphCount,
                        uint16_t base, kolmxml::GlyphReferenceReader* glyphs, uint16_t& glyph,
                        USNBlock* usn) {
  glyph = kNoGlyph;
  // A null reader means the element belongs to defaultProps: its glyphRefID is not read here and
  // glyph stays kNoGlyph.
  if (glyphs != nullptr) {
    glyph = glyphs->Read(element, usn);
    if (usn->code != 0) return 0;
    // The caller uses glyph as an index into its word array, so the bound must be enforced before
    // returning.
    if (glyph >= glyphCount) {
      Fail(usn, ToolCode::kGlyphTooLarge, __LINE__, kolmxml::GlyphPastCountText(element, glyph, glyphCount));
      return 0;
    }
  }
  // The default's distance is dropped because it would point each glyph at a different mirror: +1
  // means 41 for glyph 40 but 51 for glyph 50.
  uint16_t word = base & ~kDistanceMask;
  word = ReadPropFlagAttribute(element, word, kFloats, "floats", usn);
  word = ReadPropFlagAttribute(element, word, kHangsLeft, "hangsLeft", usn);
  word = ReadPropFlagAttribute(element, word, kHangsRight, "hangsRight", usn);
  word = ReadPropFlagAttribute(element, word, kAttachesRight, "attachesRight", usn);
  word = ReadPropFlagAttribute(element, word, kMirrors, "mirrors", usn);
  // One test covers the five flag reads above. The 0 returned on failure is also a valid word, so
  // a caller must look at usn->code and not at the result.
  if (usn->code != 0) return 0;
  std::string text;
  if (kolm::xml::AttributeText(element, "directionalityClass", text)) {
    const int64_t directionality = kolmxml::GetFormValue(
        element, form::AttributeOf(kGlyphPropsForm, "directionalityClass"), usn);
    if (usn->code != 0) return 0;
    // The inherited class is cleared before the new one is merged; otherwise class 1 over class 2
    // would come out as 3.
    word = static_cast<uint16_t>((word & ~kClassMask) | directionality);
  }
  // mirrorGlyphName is looked at only beside a mirrorGlyphRefID; without the number the word is
  // complete here, with a distance of zero.
  if (!kolm::xml::AttributeText(element, "mirrorGlyphRefID", text)) return word;

  const uint16_t byNumber = static_cast<uint16_t>(kolmxml::GetFormValue(
      element, form::AttributeOf(kGlyphPropsForm, "mirrorGlyphRefID"), usn));
  if (usn->code != 0) return 0;
  uint16_t byName = kNoGlyph;
  std::string name;
  const bool named = kolm::xml::AttributeText(element, "mirrorGlyphName", text);
  if (named) {
    if (!kolmxml::ConvertToMacRoman(text.c_str(), kMaxNameBytes, name)) {
      Fail(usn, ToolCode::kXMLParse, __LINE__);
      return 0;
    }
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    byName = KolmFindGlyphIndexFromPSName(font, name.c_str(), usn);
    if (kolmxml::FrameworkCallFailed(usn)) return 0;
    // A disagreement between name and number is not an error: it is only printed under gVerbose,
    // and the choice below decides which one counts.
    if (gVerbose && byName != byNumber) {
      std::fprintf(stderr,
                   "\n##### WARNING:  mirror glyph name (\"%s\") does not correspond to glyph "
                   "number %d, as it should, but to glyph number %d\n",
                   name.c_str(), byNumber, byName);
    }
  }
  uint16_t mirror = kNoGlyph;
  // The number is used unless gGlyphNamesFirst is set or the number is 65535. Then the name's
  // glyph is taken if a name was given and found, and with neither the element is refused.
  if (!gGlyphNamesFirst && byNumber != kNoGlyph) {
    mirror = byNumber;
  } else if (named && byName != kNoGlyph) {
    mirror = byName;
  } else {
    Fail(usn, ToolCode::kXMLParse, __LINE__);
    return 0;
  }
  // The default word belongs to no glyph, so there is nothing to measure a distance from, and a
  // mirror glyph in defaultProps is refused like one past the glyph count.
  if (mirror >= glyphCount || glyphs == nullptr) {
    Fail(usn, ToolCode::kBadMirrorGlyph, __LINE__);
    return 0;
  }
  // The mask is made under its own status block, so that a failure is reported as
  // kMirrorPairTooFar and not under the framework's code. The four-bit field holds -8 to 7, which
  // for glyph 40 means mirrors 32 to 47.
  USNBlock pairStatus;
  ClearUSN(&pairStatus);
  uint16_t mask = KolmMakePairMask(glyph, mirror, 0, &pairStatus);
  if (pairStatus.code != 0) {
    Fail(usn, ToolCode::kMirrorPairTooFar, __LINE__);
    return 0;
  }
  return static_cast<uint16_t>((word & ~kDistanceMask) | mask);
}

std::string GlyphNameOf(KmemHandle font, uint16_t glyph) {
  // Room for 255 name bytes and the terminator. The separate status block keeps a failed lookup,
  // wanted only for a trace line, from stopping the fuse.
  char name[256] = "";
  USNBlock usn;
  ClearUSN(&usn);
  KolmGetGlyphName(font, glyph, name, &usn);
  return name;
}

// Under gVerbose a glyph with its own line is traced twice, once as its line is read and once in
// the final pass, where glyphs that took the default appear too.
void TraceGlyph(KmemHandle font, uint16_t glyph, uint16_t word) {
  std::fprintf(gOutputFile, "Glyph %d (%s), 0x%04X\n", glyph, GlyphNameOf(font, glyph).c_str(),
               word);
}

// The version the document gives (none without a version attribute); false (reported) for a
// version that is none of the table's.
bool ReadDocumentVersion(const xmlNode* element, std::optional<size_t>& version, USNBlock* usn) {
  std::string text;
  if (!kolm::xml::AttributeText(element, "version", text)) return true;
  // The form's value for a word attribute is its index in kVersionTexts, and ParsePROPTable uses
  // the same index for kVersions.
  version = static_cast<size_t>(
      kolmxml::GetFormValue(element, form::AttributeOf(kPropForm, "version"), usn));
  return usn->code == 0;
}

// Whether a property word needs a 3.0 table: it attaches on the right or has a class past ON.
bool NeedsVersion3(uint16_t word) {
  // Class 11 still fits a 2.0 table and class 12 does not; the 0x0080 bit needs 3.0 whatever the
  // class.
  return (word & kAttachesRight) != 0 || (word & kClassMask) > kLastVersion2Class;
}

// Works in three stages: the document's lines fill an array with one word per glyph, a second pass
// fills the gaps and settles the version, and the framework then builds the table, whose version
// word is set before it is stored in the font.
void ParsePROPTable(KmemHandle font, const xmlNode* element, int depth, USNBlock* usn) {
  if (usn->code != 0) return;
  std::optional<size_t> documentVersion;
  if (!ReadDocumentVersion(element, documentVersion, usn)) return;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  // Refuses an oversized document before the array is allocated; a font of 100 glyphs allows up to
  // 102 content children.
  if (kolmxml::CountContentChildren(element) > size_t{glyphCount} + 2) {
    return Fail(usn, ToolCode::kXMLParse, __LINE__);
  }
  // The framework measures the array it is given, so it must be one of its own blocks.
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  // Two bytes per glyph, and at least one word, so a font without glyphs does not ask for an empty
  // block.
  kolmxml::FrameworkPtr block(KmemNewPtr(std::max<uint32_t>(glyphCount, 1) * 2, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  uint16_t* words = reinterpret_cast<uint16_t*>(block.get());
  // Every slot starts as not given, because the default word is still unknown at this point.
  std::fill(words, words + glyphCount, kNotGiven);
  uint16_t base = 0;
  bool baseRead = false;
  kolmxml::GlyphReferenceReader glyphs(font);
  int index = 0;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    if (gVerbose) {
      for (int i = 0; i < depth; ++i) std::fputc('\t', stderr);
      std::fprintf(stderr, "%d\t%s\n", index, kolmxml::NodeName(child));
    }
    ++index;
    if (child->type != XML_ELEMENT_NODE) {
      return Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(child));
    }
    uint16_t glyph = kNoGlyph;
    if (kolmxml::NodeNameIs(child, "defaultProps")) {
      const xmlNode* props = nullptr;
      for (const xmlNode* n = child->children; n != nullptr; n = n->next) {
        if (!kolmxml::IsIgnorableNode(n)) props = n;
      }
      // The count is tested first: without a content child props is still null, and the short
      // circuit keeps it from being dereferenced. With exactly one child, props is that child.
      if (kolmxml::CountContentChildren(child) != 1 || props->type != XML_ELEMENT_NODE ||
          !kolmxml::NodeNameIs(props, "glyphProps")) {
        return Fail(usn, ToolCode::kXMLParse, __LINE__);
      }
      // The default word is built over 0, so a flag or class that defaultProps leaves out is zero.
      // A failure is caught by the test at the end of the loop body.
      base = ReadGlyphProps(props, font, glyphCount, 0, nullptr, glyph, usn);
      baseRead = true;
    } else if (kolmxml::NodeNameIs(child, "glyphProps")) {
      // A glyph's word is built over base at once and not revisited, so a line read before the
      // defaults would silently miss them.
      if (!baseRead) return Fail(usn, ToolCode::kPropDefaultsLate, __LINE__);
      uint16_t word = ReadGlyphProps(child, font, glyphCount, base, &glyphs, glyph, usn);
      if (usn->code != 0) return;
      words[glyph] = word;
      if (gVerbose) TraceGlyph(font, glyph, word);
    } else {
      return Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(child));
    }
    if (usn->code != 0) return;
  }
  // The default word counts even when each glyph has its own line, since it is part of the table
  // as well.
  bool needsVersion3 = NeedsVersion3(base);
  for (uint32_t g = 0; g < glyphCount; ++g) {
    // The gap must be filled before the version test: the marker 0xFFFF has the attachesRight bit
    // set and would force version 3.0 on any table with an unlisted glyph.
    if (words[g] == kNotGiven) words[g] = base;
    needsVersion3 = needsVersion3 || NeedsVersion3(words[g]);
    if (gVerbose) TraceGlyph(font, static_cast<uint16_t>(g), words[g]);
  }
  // The table keeps the version it was dumped with (2.0 without one), unless what it holds
  // needs 3.0.
  const size_t version = needsVersion3 ? kVersion3 : documentVersion.value_or(kVersion2);
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  // The third argument is true only for version index 0; for 2.0 and 3.0 alike it is false, and
  // the version word is settled below.
  kolmxml::FrameworkHandle table(KolmMakePropTableFromArray(words, glyphCount, version == 0, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  kolm::ByteView built = kolm::HandleBytes(table.get());
  // The table is copied out of the framework's handle so that its version word can be overwritten;
  // the size test below guards that four-byte store.
  std::vector<uint8_t> bytes(built.data(), built.data() + built.size());
  if (bytes.size() < 4) return Fail(usn, ToolCode::kInternal, __LINE__);
  kolm::StoreU32(bytes.data(), kVersions[version]);  // the framework builds 1.0 and 2.0 only
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kolm::tag::prop, static_cast<uint32_t>(bytes.size()), bytes.data(),
                   nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
}

}  // namespace

// The document type has to be out before any element, so nothing is dumped when writing it fails.
void ProcessPROPDump(KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginTableDocument(DTD(), usn)) return;
  DumpPROPTableData(font, usn);
}

void ProcessPROPFuse(KmemHandle font, USNBlock* usn) {
  FuseTableDocument(font, kPropForm, ParsePROPTable, usn);
}

namespace {
// The constructor runs during static initialization and receives the tag, both entry points and
// the form, so nothing here calls the two functions directly.
const kolmxml::TableRegistration kRegistration(kolm::tag::prop, ProcessPROPDump, ProcessPROPFuse,
                                               &kPropForm);
}  // namespace
