// The 'feat' table as a featTable document: one featType per feature record with its settings
// as featSelector children and the 'name' strings that label them. The fuse recomputes offsets
// and flags and lays the setting arrays out behind the feature records in document order.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DocumentCheck.h"
#include "FontAttributes.h"
#include "FontOperations.h"
#include "GlyphTables.h"
#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"
#include "XmlWriter.h"

namespace {

// Converts the 'feat' table in both directions and registers both with the tool. The dump checks
// the header and record area, writes the document prologue, then turns one record at a time into
// an element. The fuse hands the document to FuseTableDocument, which is given ParseFEATTable to
// build the table: feature records go into one buffer and settings into another, and the two are
// joined at the end. Failures travel in the USNBlock, so a step that can fail is followed by a
// test of its code or result before more is written.
constexpr char kSourceFile[] = "Sources/FEATTable";
constexpr char kRootName[] = "featTable";
constexpr char kFeatureName[] = "featType";
constexpr char kSettingName[] = "featSelector";
constexpr size_t kHeaderSize = 12;
constexpr size_t kFeatureSize = 12;
constexpr size_t kSettingSize = 4;
constexpr uint32_t kVersion = 0x00010000;
// The flags word holds two switches in its top bits and an index in its low byte. For example
// 0xC003 dumps as isExclusive YES and defaultSelector 3, and the fuse puts it together again as
// 0x8000 | 3 | 0x4000.
constexpr uint16_t kExclusive = 0x8000;
constexpr uint16_t kHasDefault = 0x4000;
constexpr uint16_t kDefaultIndexMask = 0x00FF;
// Both counts are stored in 16-bit fields, so a document with more children than this cannot be
// fused.
constexpr size_t kMaxCount = 0xFFFF;

using kolmxml::ToolCode;
namespace form = kolmxml::form;

// The document's form. The counts, the offset and the flags are for the reader: the fuse
// computes them (a count that differs is a warning). A setting's name index is written signed.
constexpr form::Attribute kSettingAttributes[] = {
    {"selector", form::Number(kolmxml::kUInt16Number)},
    {"nameIndex", form::Number(kolmxml::kInt16Number)},
    {"name", form::Text(), form::Presence::kOptional},
};
// The forms are declared from the innermost element outwards, because each parent refers to the
// arrays and elements below it.
constexpr form::Element kSettingForm{kSettingName, kSettingAttributes};
constexpr const char* kSelectorKey[] = {"selector"};
// A table without features, or a feature without settings, dumps as an element without
// children, and fuses back.
constexpr form::Child kFeatureChildren[] = {{&kSettingForm, 0, form::kAnyNumber, kSelectorKey}};
// settingOffset and flags are written as bare hexadecimal digits, eight and four of them, without
// a 0x prefix.
constexpr form::Attribute kFeatureAttributes[] = {
    {"type", form::Number(kolmxml::kUInt16Number)},
    {"settingCount", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"settingOffset", form::Number(kolmxml::kHex32Number, 8, false), form::Presence::kOptional},
    {"flags", form::Number(kolmxml::kHex16Number, 4, false), form::Presence::kOptional},
    {"isExclusive", form::kYesNo},
    {"defaultSelector", form::Number({kolmxml::NumberForm::kDecimal, 0, kDefaultIndexMask}),
     form::Presence::kOptional},
    {"nameIndex", form::Number(kolmxml::kUInt16Number)},
    {"name", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kFeatureForm{kFeatureName, kFeatureAttributes, kFeatureChildren};
constexpr const char* kTypeKey[] = {"type"};
constexpr form::Child kFeatChildren[] = {{&kFeatureForm, 0, form::kAnyNumber, kTypeKey}};
constexpr form::Attribute kFeatAttributes[] = {
    {"versionMajor", form::Number(kolmxml::kUInt16Number)},
    {"versionMinor", form::Number(kolmxml::kUInt16Number)},
    {"featureCount", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
};
constexpr form::Element kFeatForm{kRootName, kFeatAttributes, kFeatChildren};

// The count an attribute claims, or actual when the document leaves it out.
int32_t ClaimedCount(const xmlNode* element, const form::Element& elementForm, const char* name,
                     size_t actual, USNBlock* usn) {
  std::string text;
  // Presence is tested before the value is read. A missing count then equals the actual one and
  // raises no warning. Both callers have already limited actual to kMaxCount, so the cast to
  // int32_t keeps its value.
  if (!kolm::xml::AttributeText(element, name, text)) return static_cast<int32_t>(actual);
  return static_cast<int32_t>(
      kolmxml::GetFormValue(element, form::AttributeOf(elementForm, name), usn));
}

// Callers pass their own __LINE__, so the report points at the check that failed and not at this
// helper. It returns void, which lets void functions leave with return Fail(...).
void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

const std::vector<std::string> kDTD = {
    "<!DOCTYPE featTable [\n",
    "<!ELEMENT featTable (featType+)>\n",
    "<!ELEMENT featType (featSelector+)>\n",
    "<!ELEMENT featSelector EMPTY>\n",
    "<!ATTLIST featTable versionMajor CDATA #REQUIRED\n",
    "\tversionMinor CDATA #REQUIRED\n",
    "\tfeatureCount CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST featType type CDATA #REQUIRED\n",
    "\tsettingCount CDATA #IMPLIED\n",
    "\tsettingOffset CDATA #IMPLIED\n",
    "\tflags CDATA #IMPLIED\n",
    "\tisExclusive CDATA #REQUIRED\n",
    "\tdefaultSelector CDATA #IMPLIED\n",
    "\tnameIndex CDATA #REQUIRED\n",
    "\tname CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST featSelector selector CDATA #REQUIRED\n",
    "\tnameIndex CDATA #REQUIRED\n",
    "\tname CDATA #IMPLIED\n",
    ">\n",
    "]>\n\n",
};

// ---- dump ----

// Appends the name attribute of a name index (the font's string of name code index + 1), left
// out when the font has none; false when the lookup failed (reported).
bool AppendNameAttribute(KmemHandle font, uint16_t nameIndex, std::string& text, USNBlock* usn) {
  // The index is widened before 1 is added. Index 255 asks for name code 256, and 0xFFFF asks for
  // 65536 where 16-bit arithmetic would wrap to 0.
  std::string name = kolmxml::NameStringAsUTF8(font, uint32_t{nameIndex} + 1, usn);
  // An empty string can simply mean that the font has no such name, so failure is judged by the
  // code and not by the string.
  if (usn->code != 0) return false;
  if (!name.empty()) kolm::xml::AppendAttribute(text, "name", name);
  return true;
}

// Writes one feature and its settings. The whole element is gathered in text and written once at
// the end, so a malformed setting or a failed name lookup leaves no half-written featType behind,
// though earlier features are already out. It returns false on failure, and the caller then stops.
bool DumpFeature(KmemHandle font, kolm::ByteView table, size_t record, USNBlock* usn) {
  uint16_t type = 0, settingCount = 0, flags = 0, nameIndex = 0;
  uint32_t settingOffset = 0;
  // A record is 12 bytes: type at 0, setting count at 2, setting offset at 4, flags at 8 and name
  // index at 10. ParseFeature writes the same order.
  if (!table.U16(record, type) || !table.U16(record + 2, settingCount) || !table.U32(record + 4, settingOffset) ||
      !table.U16(record + 8, flags) || !table.U16(record + 10, nameIndex)) {
    Fail(usn, ToolCode::kFeatMalformed, __LINE__);
    return false;
  }
  std::string text = "\t<featType";
  kolm::xml::AppendAttribute(text, "type", type);
  kolm::xml::AppendAttribute(text, "settingCount", settingCount);
  kolm::xml::AppendAttribute(text, "settingOffset", kolm::hex::Number(settingOffset, 8));
  kolm::xml::AppendAttribute(text, "flags", kolm::hex::Number(flags, 4));
  kolm::xml::AppendAttribute(text, "isExclusive", (flags & kExclusive) != 0 ? "YES" : "NO");
  if ((flags & kHasDefault) != 0) {
    kolm::xml::AppendAttribute(text, "defaultSelector", flags & kDefaultIndexMask);
  }
  kolm::xml::AppendAttribute(text, "nameIndex", nameIndex);
  if (!AppendNameAttribute(font, nameIndex, text, usn)) return false;
  text += ">\n";
  // The offset counts from the start of the table, not from the record. With offset 36 and 3
  // settings, bytes 36 to 47 must exist. The check covers the whole array before the loop computes
  // positions from the offset.
  if (!table.Has(settingOffset, uint64_t{settingCount} * kSettingSize)) {
    Fail(usn, ToolCode::kFeatMalformed, __LINE__);
    return false;
  }
  for (uint32_t s = 0; s < settingCount; ++s) {
    size_t at = settingOffset + size_t{s} * kSettingSize;
    uint16_t selector = 0;
    // Read as signed for the document but looked up as unsigned: stored bytes FF FF appear as
    // nameIndex -1, while the cast below turns them back into 65535 for the name lookup.
    int16_t settingName = 0;
    if (!table.U16(at, selector) || !table.S16(at + 2, settingName)) {
      Fail(usn, ToolCode::kFeatMalformed, __LINE__);
      return false;
    }
    text += "\t\t<featSelector";
    kolm::xml::AppendAttribute(text, "selector", selector);
    kolm::xml::AppendAttribute(text, "nameIndex", settingName);
    if (!AppendNameAttribute(font, static_cast<uint16_t>(settingName), text, usn)) return false;
    text += " />\n";
  }
  text += "\t</featType>\n";
  return kolmxml::WriteDocumentText(text, usn);
}

// ---- fuse ----

uint8_t* Put16(uint8_t* at, uint16_t value) {
  // Stores the high byte first, whatever the byte order of the machine, and returns the address
  // behind the value so that calls can be chained. The caller provides the room; nothing is
  // checked here.
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
  return at + 2;
}

uint8_t* Put32(uint8_t* at, uint32_t value) {
  // The high half goes first, so 0x00010000 becomes the bytes 00 01 00 00.
  return Put16(Put16(at, static_cast<uint16_t>(value >> 16)), static_cast<uint16_t>(value));
}

// Compares a counted number of children with the attribute that claims it; a disagreement is
// only a warning, the counted number wins.
void WarnOnCount(const char* what, size_t actual, int32_t claimed) {
  if (actual == static_cast<size_t>(claimed)) return;
  std::fprintf(stderr,
               "### WARNING:  The actual number of %s in a fused 'feat' table (%zu) is different "
               "from the number in the XML source (%d);\t\tthe former will be used!\n",
               what, actual, claimed);
}

// The element a walk may meet at this place, or -78 naming the node.
bool ExpectElement(const xmlNode* node, const char* name, USNBlock* usn) {
  // Any node that is not an element fails here, which is why callers drop ignorable nodes before
  // they ask.
  if (node->type == XML_ELEMENT_NODE && kolmxml::NodeNameIs(node, name)) return true;
  Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(node));
  return false;
}

// Fills the feature record at record and appends its settings to settings.
void ParseFeature(KmemHandle font, const xmlNode* element, int depth, uint32_t settingBase,
                  uint8_t* record, std::vector<uint8_t>& settings, USNBlock* usn) {
  // The count is needed before the children are read, because it goes into the record ahead of the
  // loop that appends the settings.
  size_t count = kolmxml::CountContentChildren(element);
  if (count > kMaxCount) return Fail(usn, ToolCode::kXMLParse, __LINE__);
  // Errors from these reads collect in usn and are tested once, after the last attribute and
  // before the record is touched.
  auto value = [&](const char* name) {
    return kolmxml::GetFormValue(element, form::AttributeOf(kFeatureForm, name), usn);
  };
  int32_t claimed = ClaimedCount(element, kFeatureForm, "settingCount", count, usn);
  uint16_t type = static_cast<uint16_t>(value("type"));
  uint16_t flags = value("isExclusive") != 0 ? kExclusive : 0;
  // The dump writes a default selector only where the flags say there is one.
  uint16_t index = static_cast<uint16_t>(value("defaultSelector"));
  if (index != 0) flags |= index | kHasDefault;
  int32_t nameIndex = GetNameIndexAttribute(element, font, usn);
  if (usn->code != 0) return;
  WarnOnCount("selectors", count, claimed);
  // The offset is the end of the feature records plus the setting bytes appended so far. With two
  // features settingBase is 12 + 2 * 12 = 36; if the first has 3 settings it gets offset 36 and
  // the second gets 48. This holds only while features are parsed in document order and share one
  // settings buffer. A feature without settings gets the offset at which the next one's settings
  // would begin.
  uint32_t settingOffset = settingBase + static_cast<uint32_t>(settings.size());
  uint8_t* at = Put16(record, type);
  at = Put16(at, static_cast<uint16_t>(count));
  at = Put32(at, settingOffset);
  at = Put16(at, flags);
  Put16(at, static_cast<uint16_t>(nameIndex));
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    kolmxml::TraceNodeName(child, depth);
    if (!ExpectElement(child, kSettingName, usn)) return;
    uint16_t selector = static_cast<uint16_t>(
        kolmxml::GetFormValue(child, form::AttributeOf(kSettingForm, "selector"), usn));
    uint16_t settingName = static_cast<uint16_t>(
        kolmxml::GetFormValue(child, form::AttributeOf(kSettingForm, "nameIndex"), usn));
    // Tested before the append, so a selector or name index that could not be read never reaches
    // the buffer.
    if (usn->code != 0) return;
    uint8_t setting[kSettingSize];
    // The name index keeps its 16 bits through the unsigned cast: -1 in the document is stored as
    // FF FF.
    Put16(Put16(setting, selector), settingName);
    settings.insert(settings.end(), setting, setting + kSettingSize);
  }
}

// Tells ProcessFEATFuse whether ParseFEATTable got as far as handling a root element. It is global
// because the callback has no other way to pass this back.
bool gFeatTableRead = false;

// Builds the complete table from the root element and stores it in the font. Any failure returns
// before KolmSetFontTable, so a partly built table is never handed over.
void ParseFEATTable(KmemHandle font, const xmlNode* element, int depth, USNBlock* usn) {
  if (usn->code != 0) return;
  gFeatTableRead = true;
  int32_t major = 0, minor = 0;
  if (!kolmxml::GetVersionAttributes(element, kFeatForm, major, minor, usn)) return;
  // Only version 1.0 is accepted, which is why the header can be written from the constant
  // kVersion.
  if (major != 1 || minor != 0) return Fail(usn, ToolCode::kBadFeatVersion, __LINE__);
  size_t count = kolmxml::CountContentChildren(element);
  if (count > kMaxCount) return Fail(usn, ToolCode::kXMLParse, __LINE__);
  int32_t claimed = ClaimedCount(element, kFeatForm, "featureCount", count, usn);
  if (usn->code != 0) return;
  WarnOnCount("features", count, claimed);
  const uint32_t settingBase = static_cast<uint32_t>(kHeaderSize + count * kFeatureSize);
  // The buffer has its full size for the header and all records from the start and is not resized
  // inside the loop, so the record pointers given to ParseFeature stay valid. The zero fill also
  // supplies header bytes 6 to 11, which nothing writes later.
  std::vector<uint8_t> features(settingBase, 0);
  Put16(Put32(features.data(), kVersion), static_cast<uint16_t>(count));
  std::vector<uint8_t> settings;
  size_t index = 0;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    kolmxml::TraceNodeName(child, depth);
    if (!ExpectElement(child, kFeatureName, usn)) return;
    // The record count came from the same walk, so index stays below it.
    ParseFeature(font, child, depth + 1, settingBase,
                 features.data() + kHeaderSize + index * kFeatureSize, settings, usn);
    if (usn->code != 0) return;
    ++index;
  }
  // The settings must follow the records directly, since every setting offset was computed from
  // settingBase.
  features.insert(features.end(), settings.begin(), settings.end());
  // The table length is passed on as 32 bits. This also catches setting offsets that wrapped in
  // ParseFeature, because an offset can only wrap when the total exceeds the same limit.
  if (features.size() > UINT32_MAX) return Fail(usn, ToolCode::kXMLParse, __LINE__);
  if (gVerbose) std::fprintf(stderr, "Fusing data of size %zu bytes into font.\n", features.size());
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kolm::tag::feat, static_cast<uint32_t>(features.size()),
                   features.data(), nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (gVerbose) std::fputs("Cleaning up.\n", stderr);
}

}  // namespace

// Writes the document for the font's table. A font without the table is reported as an error and
// gives no document.
void ProcessFEATDump(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  kolmxml::FrameworkPtr table(KolmGetFontTablePtr(font, kolm::tag::feat, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!table) return Fail(usn, ToolCode::kRequiredTableMissing, __LINE__);
  // The view only borrows the bytes held by table, so table has to stay alive until the last
  // feature is written.
  kolm::ByteView view(table.get(), length);
  uint16_t count = 0;
  if (length < kHeaderSize || !view.U16(4, count)) return Fail(usn, ToolCode::kFeatMalformed, __LINE__);
  // All feature records are checked before the first output, so a truncated record area is
  // reported without a document being started. Two features need 12 + 24 = 36 bytes. The setting
  // arrays are checked later, one feature at a time.
  if (!view.Has(kHeaderSize, size_t{count} * kFeatureSize)) {
    return Fail(usn, ToolCode::kFeatMalformed, __LINE__);
  }
  // The document is always UTF-8, whatever -U asks of the others.
  if (OutputXMLDeclaration(false) != 0) return Fail(usn, ToolCode::kFileIO, __LINE__);
  for (const std::string& line : kDTD) {
    if (!kolmxml::WriteDocumentText(line, usn)) return;
  }
  OutputHeaderComment(gOutputFile);
  std::string start = "<featTable";
  kolm::xml::AppendAttribute(start, "versionMajor", 1);
  kolm::xml::AppendAttribute(start, "versionMinor", 0);
  kolm::xml::AppendAttribute(start, "featureCount", count);
  if (!kolmxml::WriteDocumentText(start + ">\n", usn)) return;
  for (uint16_t i = 0; i < count; ++i) {
    if (!DumpFeature(font, view, kHeaderSize + size_t{i} * kFeatureSize, usn)) return;
  }
  kolmxml::WriteDocumentText("</featTable>\n\n", usn);
}

void ProcessFEATFuse(KmemHandle font, USNBlock* usn) {
  // Cleared for each run, or the flag of an earlier fuse would hide a document whose root was
  // never handled.
  gFeatTableRead = false;
  FuseTableDocument(font, kFeatForm, ParseFEATTable, usn);
  // A walk that succeeds without reaching ParseFEATTable has stored nothing, so it is turned into
  // an error here.
  if (usn->code == 0 && !gFeatTableRead) Fail(usn, ToolCode::kXMLParse, __LINE__);
}

namespace {
// Constructed during static initialization. The form it points to is constexpr and therefore
// ready, whatever the order in which other objects are set up.
const kolmxml::TableRegistration kRegistration(kolm::tag::feat, ProcessFEATDump, ProcessFEATFuse,
                                               &kFeatForm);
}  // namespace
