// Dump and fuse of the 'Zapf' table through the glyph-info model. The fuse stores nothing when
// any part of the "ZapfTable" element fails to read.
#include "GlyphInfo/ZapfDocument.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "DocumentCheck.h"
#include "GlyphInfo/ZapfTable.h"
#include "KolmTags.h"
#include "KolmXmlMemory.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"

namespace {

using namespace kolmxml::zapf;
using kolmxml::ToolCode;

// Moves the table between a font and its XML document, with TZapfTable as the model in both
// directions. A dump opens the document with the DTD, reads the font's bytes into the model and
// writes the model as XML. A fuse goes through FuseTableDocument, which gets the form tables below
// and calls back FuseZapfElement; that builds the model from the element, flattens it into a
// builder and stores the bytes in the font. Both entry points are registered for the table's tag
// together with the form.
constexpr char kSourceFile[] = "Sources/ProcessZAPF";

// ---- the document's form ----

namespace form = kolmxml::form;
constexpr kolmxml::NumberFormat kU16 = kolmxml::kUInt16Number;
// The upper bound is the last Unicode code point, so 0x10FFFF is in range and 0x110000 is not.
constexpr kolmxml::NumberFormat kCodePoint{kolmxml::NumberForm::kHex, 0, 0x10FFFF};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
constexpr const char* kValueKey[] = {"value"};

constexpr form::Attribute kGlyphAttributes[] = {
    {"glyphRefID", form::Number(kU16)},
    {"glyphName", form::Text(), form::Presence::kOptional},
};
// Children refer to element forms by address, which is why the forms are constants at namespace
// scope, defined from the leaves up to ZapfTable.
constexpr form::Element kGlyphForm{"fontGlyph", kGlyphAttributes};
constexpr form::Attribute kNameAttributes[] = {
    {"nameRefID", form::Number(kU16)},
    {"nameString", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kNameForm{"fontName", kNameAttributes};
constexpr form::Child kOneName[] = {{&kNameForm, 0, 1}};

constexpr form::Attribute kUnicodeAttributes[] = {
    {"value", form::Number(kCodePoint)},
    {"charName", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kUnicodeForm{"unicode", kUnicodeAttributes};
constexpr form::Child kUnicodeChildren[] = {{&kUnicodeForm, 1, form::kAnyNumber, kValueKey}};
constexpr form::Element kUnicodeListForm{"unicodeList", {}, kUnicodeChildren};

// The kind names: a text, a CID, or a 'name' ID (given by a fontName child, which a dump leaves
// out for the ID 0).
constexpr form::Attribute kTextKindAttributes[] = {{"value", form::Text()}};
constexpr form::Attribute kValueKindAttributes[] = {{"value", form::Number(kU16)}};
constexpr form::Attribute kNameKindAttributes[] = {
    {"value", form::Number(kU16), form::Presence::kOptional}};
constexpr form::Element kTextKinds[] = {
    {"universalName", kTextKindAttributes}, {"quorlinName", kTextKindAttributes},
    {"adobeName", kTextKindAttributes},     {"AFIIName", kTextKindAttributes},
    {"unicodeLikeName", kTextKindAttributes},
};
constexpr form::Element kValueKinds[] = {
    {"CIDJapanese", kValueKindAttributes},
    {"CIDTraditionalChinese", kValueKindAttributes},
    {"CIDSimplifiedChinese", kValueKindAttributes},
    {"CIDKorean", kValueKindAttributes},
};
constexpr form::Element kNameKinds[] = {
    {"versionHistoryNote", kNameKindAttributes, kOneName},
    {"designerShortName", kNameKindAttributes, kOneName},
    {"designerLongName", kNameKindAttributes, kOneName},
    {"designerUsageNote", kNameKindAttributes, kOneName},
    {"designerHistoricalNote", kNameKindAttributes, kOneName},
};
// The sixteen entries follow the order of the DTD's glyphInfo content. They pick the kinds by
// index, so reordering kTextKinds, kValueKinds or kNameKinds silently reorders the children
// expected here.
constexpr form::Child kGlyphInfoChildren[] = {
    {&kGlyphForm},           {&kUnicodeListForm, 0, 1}, {&kTextKinds[0], 0, 1},
    {&kTextKinds[1], 0, 1},  {&kTextKinds[2], 0, 1},    {&kTextKinds[3], 0, 1},
    {&kTextKinds[4], 0, 1},  {&kValueKinds[0], 0, 1},   {&kValueKinds[1], 0, 1},
    {&kValueKinds[2], 0, 1}, {&kValueKinds[3], 0, 1},   {&kNameKinds[0], 0, 1},
    {&kNameKinds[1], 0, 1},  {&kNameKinds[2], 0, 1},    {&kNameKinds[3], 0, 1},
    {&kNameKinds[4], 0, 1},
};
constexpr form::Element kGlyphInfoForm{"glyphInfo", {}, kGlyphInfoChildren};

constexpr form::Attribute kGroupAttributes[] = {{"isAltForms", form::kYesNo}};
constexpr form::Child kGlyphGroupChildren[] = {
    {&kNameForm, 0, 1},
    {&kGlyphForm, 1, form::kAnyNumber, kGlyphKey},
};
constexpr form::Element kGlyphGroupForm{"namedGlyphGroup", kGroupAttributes, kGlyphGroupChildren};
constexpr form::Child kGroupGroupChildren[] = {
    {&kNameForm, 0, 1},
    {&kGlyphGroupForm, 1, form::kAnyNumber},
};
constexpr form::Element kGroupGroupForm{"namedGroupGroup", kGroupAttributes, kGroupGroupChildren};

constexpr form::Attribute kAATFeatureAttributes[] = {
    {"type", form::Number(kU16)},
    {"setting", form::Number(kU16)},
};
constexpr form::Element kAATFeatureForm{"aatFeature", kAATFeatureAttributes};
constexpr form::Attribute kOTTagAttributes[] = {{"value", form::Tag()}};
constexpr form::Element kOTTagForm{"otFeatureTag", kOTTagAttributes};
constexpr const char* kFeatureKey[] = {"type", "setting"};
constexpr form::Child kFeatureInfoChildren[] = {
    {&kGlyphForm, 1, form::kAnyNumber, kGlyphKey},
    {&kAATFeatureForm, 0, form::kAnyNumber, kFeatureKey},
    {&kOTTagForm, 0, form::kAnyNumber, kValueKey},
};
constexpr form::Attribute kFeatureInfoAttributes[] = {
    {"context", form::Number(kolmxml::kHex16Number, 4, false)},
};
constexpr form::Element kFeatureInfoForm{"featureInfo", kFeatureInfoAttributes,
                                         kFeatureInfoChildren};

// The same text that TZapfTable::WriteXML puts in the opening tag; the two must change together or
// a dumped document no longer matches its form.
constexpr const char* kVersionWords[] = {"1.0"};
constexpr form::Attribute kZapfAttributes[] = {{"version", form::Word(kVersionWords)}};
constexpr form::Child kZapfChildren[] = {
    {&kGlyphInfoForm, 0, form::kAnyNumber},
    {&kGroupGroupForm, 0, form::kAnyNumber},
    {&kGlyphGroupForm, 0, form::kAnyNumber},
    {&kFeatureInfoForm, 0, form::kAnyNumber},
};
constexpr form::Element kZapfForm{"ZapfTable", kZapfAttributes, kZapfChildren};

// Under -v: the new table as lines of four 32-bit words; a short last line shows only the words
// the table has.
void ShowTableBytes(const std::vector<uint8_t>& table) {
  if (!gVerbose) return;
  std::fprintf(stderr, "\n\n##### Dump of table contents (%zu bytes)\n", table.size());
  for (size_t line = 0; line < table.size(); line += 16) {
    std::fprintf(stderr, "\t0x%08zX\t|\t", line);
    // Stops at the end of the line or at the last whole word: for 24 bytes the second line starts
    // at 16 and shows the words at 16 and 20, then 24 + 4 exceeds the size.
    for (size_t word = line; word < line + 16 && word + 4 <= table.size(); word += 4) {
      uint32_t value = 0;
      if (!kolm::ByteView(table.data(), table.size()).U32(word, value)) break;
      std::fprintf(stderr, word == line ? "%08X" : " %08X", value);
    }
    std::fputc('\n', stderr);
  }
  std::fputs("\n\n##### End of table contents dump\n", stderr);
}

// Builds the new table completely in memory and touches the font only in the last step, so a
// failure anywhere before it leaves the font's table as it was.
void FuseZapfElement(KmemHandle font, const xmlNode* element, int, USNBlock* usn) {
  if (usn->code != 0) return;
  TZapfTable model(font, element, usn);
  if (usn->code != 0) return;  // reported by the model; a partial table is never stored
  if (gVerbose) model.PrintXML(0, stderr);
  KOLMXML_STEP(usn);
  FTBHandle builder = NewFTBHandle(1024, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  model.Flatten(font, builder, usn);
  std::vector<uint8_t> table;
  // A failed Flatten does not return here, because the builder still has to be disposed of; the
  // bytes are copied out only after a success.
  if (usn->code == 0) {
    table.resize((*builder)->currentLength);
    // The builder's data is a handle, hence the second dereference. The copy has to be made before
    // the builder goes away, and an empty vector may have a null data pointer, which memcpy must
    // not be given.
    if (!table.empty()) std::memcpy(table.data(), *(*builder)->data, table.size());
  }
  // Disposal gets a status block of its own, so it cannot overwrite a failure that Flatten left in
  // usn, and a failed disposal does not keep a finished table from being stored.
  USNBlock scratch;
  ClearUSN(&scratch);
  DisposeFTBHandle(builder, &scratch);
  if (usn->code != 0) return;
  ShowTableBytes(table);
  KOLMXML_STEP(usn);
  KolmSetFontTable(font, 0, kolm::tag::Zapf, static_cast<uint32_t>(table.size()), table.data(), nullptr,
                   usn);
  kolmxml::FrameworkCallFailed(usn);
}

// Constructed during static initialization. The form it points to is constexpr and therefore
// complete by then, whatever the order of initialization.
const kolmxml::TableRegistration kRegistration(kolm::tag::Zapf, ProcessZAPFDump, ProcessZAPFFuse,
                                               &kZapfForm);

}  // namespace

void ProcessZAPFDump(KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginTableDocument(ZapfDTD(), usn)) return;
  KOLMXML_STEP(usn);
  uint32_t length = 0;
  // Holds the table's bytes for the rest of the function: the view passed to Resurrect points into
  // them rather than owning a copy.
  kolmxml::FrameworkPtr table(KolmGetFontTablePtr(font, kolm::tag::Zapf, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  // A null pointer without a failure code means the font has no such table; it gets its own code
  // here, since nothing has been reported yet.
  if (!table) {
    kolmxml::FailAndReport(usn, ToolCode::kTableMissing, kSourceFile, __LINE__);
    return;
  }
  TZapfTable model(font);
  uint32_t consumed = 0;
  model.Resurrect(kolm::ByteView(table.get(), length), consumed, usn);
  if (usn->code != 0) {
    kolmxml::ReportIfFailed(usn);
    return;
  }
  // Needs no report afterwards, as OutputXML reports its own first failure and leaves it in usn.
  model.OutputXML(0, usn);
}

void ProcessZAPFFuse(KmemHandle font, USNBlock* usn) {
  FuseTableDocument(font, kZapfForm, FuseZapfElement, usn);
}
