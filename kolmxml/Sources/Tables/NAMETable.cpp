// The 'name' table as a nameTable document: one nameTableEntry per name ID holding one
// localizedName per record, as text where the record's encoding allows and as hexadecimal bytes
// otherwise. The fuse rebuilds the table from the document alone, record by record.
#include <libxml/tree.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "DocumentCheck.h"
#include "KolmTags.h"
#include "KolmHex.h"
#include "ValueText.h"
#include "KolmXmlErrors.h"
#include "KolmXmlInput.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"

void ProcessNAMEDump(KmemHandle font, USNBlock* usn);
void ProcessNAMEFuse(KmemHandle font, USNBlock* usn);

namespace {

constexpr char kSourceFile[] = "Sources/NAMETable";
constexpr char kRootName[] = "nameTable";
constexpr size_t kMaxTextBytes = 65535;
constexpr int32_t kMaxPlatformID = 4;

using kolmxml::ToolCode;
namespace form = kolmxml::form;

// The document's form: a record is its name ID's entry and its codes, given once each.
constexpr kolmxml::NumberFormat kPlatformFormat{kolmxml::NumberForm::kDecimal, 0, kMaxPlatformID};
constexpr form::Attribute kLocalizedNameAttributes[] = {
    {"platformID", form::Number(kPlatformFormat)},
    {"platformName", form::Text(), form::Presence::kOptional},
    {"scriptID", form::Number(kolmxml::kUInt16Number)},
    {"scriptName", form::Text(), form::Presence::kOptional},
    // Optional, language 0, though the DTD has it required: the fuse has always read it so.
    {"languageID", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"languageName", form::Text(), form::Presence::kOptional},
    {"isRawHex", form::kYesNo, form::Presence::kOptional},
};
constexpr form::Element kLocalizedNameForm{"localizedName", kLocalizedNameAttributes, {}, true};
constexpr const char* kCodesKey[] = {"platformID", "scriptID", "languageID"};
constexpr form::Child kEntryChildren[] = {{&kLocalizedNameForm, 1, form::kAnyNumber, kCodesKey}};
constexpr form::Attribute kEntryAttributes[] = {
    {"nameTypeID", form::Number(kolmxml::kUInt16Number)},
    {"nameTypeName", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kEntryForm{"nameTableEntry", kEntryAttributes, kEntryChildren};
constexpr const char* kNameKey[] = {"nameTypeID"};
constexpr form::Child kNameChildren[] = {{&kEntryForm, 1, form::kAnyNumber, kNameKey}};
constexpr form::Attribute kNameAttributes[] = {
    {"fontName", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kNameForm{kRootName, kNameAttributes, kNameChildren};

// The document's DTD, line by line.
constexpr const char* kNameDTD[] = {
    "<!DOCTYPE nameTable [\n",
    "<!ELEMENT nameTable (nameTableEntry+)>\n",
    "<!ELEMENT nameTableEntry (localizedName+)>\n",
    "<!ELEMENT localizedName (#PCDATA)>\n",
    "<!ATTLIST nameTableEntry nameTypeID CDATA #REQUIRED\n",
    "\tnameTypeName CDATA #IMPLIED>\n",
    "<!ATTLIST nameTable fontName CDATA #IMPLIED>\n",
    "<!ATTLIST localizedName platformID CDATA #REQUIRED\n",
    "\tplatformName CDATA #IMPLIED\n",
    "\tscriptID CDATA #REQUIRED\n",
    "\tscriptName CDATA #IMPLIED\n",
    "\tlanguageID CDATA #REQUIRED\n",
    "\tlanguageName CDATA #IMPLIED\n",
    "\tisRawHex CDATA #IMPLIED\n",
    ">\n",
    "]>\n\n",
};

void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

// ---- dump ----

// A record with its codes as the framework gives them (each the sfnt value + 1).
struct NameRecord {
  uint32_t index = 0;
  uint32_t nameCode = 0, platform = 0, script = 0, language = 0;
  std::vector<uint8_t> bytes;
};

bool ReadNameRecord(KmemHandle font, uint32_t index, NameRecord& record, USNBlock* usn) {
  record.index = index;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = KolmGetFontName(font, index, &record.nameCode, &record.platform,
                                    &record.script, &record.language, nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  record.bytes.assign(length, 0);
  if (length > 0) {
    KolmGetFontName(font, index, nullptr, nullptr, nullptr, nullptr, record.bytes.data(), usn);
  }
  return !kolmxml::FrameworkCallFailed(usn);
}

// How a record goes into the document.
enum class NameForm {
  kText,     // its text, which the fuse turns back into the same bytes
  kRawHex,   // its bytes in hexadecimal: text the fuse could not turn back into the same bytes
  kNotText,  // no text a document can hold: its bytes in hexadecimal too
};

// True for a UTF-16 text that XML can carry: no control characters but tab, line feed and
// carriage return, no unpaired surrogates, no U+FFFE or U+FFFF.
bool IsXMLText(const std::u16string& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    char16_t unit = units[i];
    if (unit < 0x20 && unit != 0x09 && unit != 0x0A && unit != 0x0D) return false;
    if (unit == 0xFFFE || unit == 0xFFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// The record's bytes made afresh from its text, as the fuse makes them.
bool ReencodesExactly(const NameRecord& record, const std::u16string& units) {
  USNBlock scratch;  // a text that cannot be encoded is an answer here, not a failure
  ClearUSN(&scratch);
  const auto* text = reinterpret_cast<const uint16_t*>(units.data());
  auto count = static_cast<uint32_t>(units.size());
  auto platform = static_cast<int32_t>(record.platform), script = static_cast<int32_t>(record.script),
       language = static_cast<int32_t>(record.language);
  uint32_t length = ConvertNameFromUnicode(platform, script, language, count, text, nullptr, &scratch);
  if (scratch.code != 0 || length != record.bytes.size()) return false;
  std::vector<uint8_t> bytes(length + 1);
  ConvertNameFromUnicode(platform, script, language, count, text, bytes.data(), &scratch);
  return scratch.code == 0 && std::equal(record.bytes.begin(), record.bytes.end(), bytes.begin());
}

// CanDumpNameAsText, with the checks that every dumped text fuses back: a text that XML cannot
// hold is no text, and one whose encoding does not give back the record's bytes goes as bytes.
bool ClassifyName(KmemHandle font, const NameRecord& record, NameForm& form, USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint8_t convertible =
      KolmCanGetFontNameAsUnicode(font, record.index, nullptr, nullptr, nullptr, nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  if (!convertible) {
    form = NameForm::kNotText;
    return true;
  }
  std::vector<uint16_t> buffer(3 * record.bytes.size() + 1);
  uint32_t count = KolmGetFontNameAsUnicode(font, record.index, nullptr, nullptr, nullptr, nullptr,
                                            buffer.data(), usn);
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  std::u16string units(buffer.begin(), buffer.begin() + count);
  if (!IsXMLText(units)) {
    form = NameForm::kNotText;
  } else {
    form = ReencodesExactly(record, units) ? NameForm::kText : NameForm::kRawHex;
  }
  return true;
}

// The record's UTF-8 text with the XML specials escaped; a carriage return goes as a reference,
// because a parser turns a literal one into a line feed.
bool EscapedNameText(KmemHandle font, const NameRecord& record, std::string& text, USNBlock* usn) {
  std::vector<char> buffer(18 * record.bytes.size() + 1);
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = KolmGetFontNameAsUTF8(font, record.index, nullptr, nullptr, nullptr, nullptr,
                                          buffer.data(), usn);
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  text.clear();
  kolm::xml::AppendEscapedContent(std::string_view(buffer.data(), length), text);
  return true;
}

std::string HexText(const std::vector<uint8_t>& bytes) {
  std::string text;
  kolm::hex::AppendBytes(bytes.data(), bytes.size(), text);
  return text;
}

bool WriteNameAttribute(int32_t result, USNBlock* usn) {
  if (result == 0) return true;
  Fail(usn, ToolCode::kFileIO, __LINE__);
  return false;
}

bool WriteCodeAttributes(const NameRecord& record, USNBlock* usn) {
  auto platform = static_cast<int32_t>(record.platform), script = static_cast<int32_t>(record.script),
       language = static_cast<int32_t>(record.language);
  auto write = [usn](const char* name, int32_t value) {
    std::string attribute;
    kolm::xml::AppendAttribute(attribute, name, value);
    return kolmxml::WriteDocumentText(attribute, usn);
  };
  return write("platformID", platform - 1) &&
         WriteNameAttribute(OutputPlatformNameAttribute(platform), usn) &&
         write("scriptID", script - 1) &&
         WriteNameAttribute(OutputScriptNameAttribute(platform, script), usn) &&
         write("languageID", language - 1) &&
         WriteNameAttribute(OutputLanguageNameAttribute(platform, language), usn);
}

bool DumpLocalizedName(KmemHandle font, uint32_t index, USNBlock* usn) {
  NameRecord record;
  NameForm form = NameForm::kText;
  if (!ReadNameRecord(font, index, record, usn) || !ClassifyName(font, record, form, usn)) {
    return false;
  }
  // A record whose bytes make no text goes as hexadecimal with or without -x: failing the whole
  // dump for it would leave every other record unreadable.
  std::string content;
  if (form == NameForm::kText) {
    if (!EscapedNameText(font, record, content, usn)) return false;
  } else {
    content = HexText(record.bytes);
  }
  return kolmxml::WriteDocumentText("\t\t<localizedName", usn) && WriteCodeAttributes(record, usn) &&
         kolmxml::WriteDocumentText(form == NameForm::kText ? " isRawHex=\"NO\">"
                                                             : " isRawHex=\"YES\">",
                                    usn) &&
         kolmxml::WriteDocumentText(content + "</localizedName>\n", usn);
}

bool DumpNameTableEntries(KmemHandle font, USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t count = KolmCountFontNames(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  std::vector<uint32_t> codes(count);
  for (uint32_t i = 0; i < count; ++i) {
    KolmGetFontName(font, i + 1, &codes[i], nullptr, nullptr, nullptr, nullptr, usn);
    if (kolmxml::FrameworkCallFailed(usn)) return false;
  }
  while (true) {
    uint32_t smallest = 0;
    for (uint32_t code : codes) {
      if (code != 0 && (smallest == 0 || code < smallest)) smallest = code;
    }
    if (smallest == 0) return true;
    std::string start = "\t<nameTableEntry";
    kolm::xml::AppendAttribute(start, "nameTypeID", smallest - 1);
    if (!kolmxml::WriteDocumentText(start, usn) ||
        !WriteNameAttribute(OutputNameTypeNameAttribute(static_cast<int32_t>(smallest)), usn) ||
        !kolmxml::WriteDocumentText(">\n", usn)) {
      return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (codes[i] != smallest) continue;
      codes[i] = 0;
      if (!DumpLocalizedName(font, i + 1, usn)) return false;
    }
    if (!kolmxml::WriteDocumentText("\t</nameTableEntry>\n", usn)) return false;
  }
}

// ---- fuse ----

// The codes of the localizedName being read, each the sfnt value + 1.
struct NameCodes {
  int32_t nameCode = 0, platform = 0, script = 0, language = 0;
};

// The text of a localizedName: its text pieces and the references to the predefined entities.
// Blank pieces count: a name may be all blanks.
bool CollectNameText(const xmlNode* element, std::string& text, int& pieces, USNBlock* usn) {
  text.clear();
  pieces = 0;
  for (const xmlNode* child = element->children; child != nullptr; child = child->next) {
    if (child->type == XML_COMMENT_NODE) continue;
    ++pieces;
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ENTITY_REF_NODE) {
      static const struct {
        const char* name;
        char character;
      } kEntities[] = {{"apos", '\''}, {"quot", '"'}, {"lt", '<'}, {"gt", '>'}, {"amp", '&'}};
      for (const auto& entity : kEntities) {
        if (std::strcmp(kolmxml::NodeName(child), entity.name) == 0) text.push_back(entity.character);
      }
    } else {
      Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(child));
      return false;
    }
    if (text.size() > kMaxTextBytes) {
      Fail(usn, kolmxml::ToolCode::kTextTooLong, __LINE__);
      return false;
    }
  }
  return true;
}

void SetRawHexName(KmemHandle font, const NameCodes& codes, const std::string& text,
                   USNBlock* usn) {
  std::vector<uint8_t> bytes;
  if (kolm::values::ReadHexRun(text, bytes) != kolm::values::HexRunFault::kNone) {
    return Fail(usn, ToolCode::kXMLParse, __LINE__,
                kolm::values::RefusedValue("localizedName isRawHex=\"YES\"", "text", text,
                                           kolm::values::DescribeHexRun()));
  }
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontName(font, static_cast<uint32_t>(codes.nameCode), static_cast<uint32_t>(codes.platform),
                  static_cast<uint32_t>(codes.script), static_cast<uint32_t>(codes.language),
                  static_cast<uint32_t>(bytes.size()), bytes.data(), nullptr, usn);
  kolmxml::FrameworkCallFailed(usn);
}

// Reads the attributes of a localizedName into codes; false (reported) when one is missing or
// outside its field.
bool GetLocalizedNameCodes(const xmlNode* element, NameCodes& codes, USNBlock* usn) {
  auto code = [&](const char* name) {
    return static_cast<int32_t>(
        kolmxml::GetFormValue(element, form::AttributeOf(kLocalizedNameForm, name), usn) + 1);
  };
  codes.platform = code("platformID");
  codes.script = code("scriptID");
  codes.language = code("languageID");
  return usn->code == 0;
}

void ParseLocalizedName(KmemHandle font, const xmlNode* element, int32_t nameCode,
                        USNBlock* usn) {
  NameCodes codes;
  codes.nameCode = nameCode;
  if (!GetLocalizedNameCodes(element, codes, usn)) return;
  bool rawHex =
      kolmxml::GetFormValue(element, form::AttributeOf(kLocalizedNameForm, "isRawHex"), usn) != 0;
  if (usn->code != 0) return;
  std::string text;
  int pieces = 0;
  if (!CollectNameText(element, text, pieces, usn)) return;
  if (rawHex) {
    if (pieces > 1) return Fail(usn, ToolCode::kXMLParse, __LINE__, "isRawHex");
    return SetRawHexName(font, codes, text, usn);
  }
  if (gVerbose && pieces > 1) std::fprintf(stderr, "The string is divided into %d pieces\n", pieces);
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontNameFromUTF8(font, codes.nameCode, codes.platform, codes.script, codes.language,
                          static_cast<uint32_t>(text.size()), text.c_str(), nullptr, usn);
  kolmxml::FrameworkCallFailed(usn);
}

// Text among the elements belongs to no localizedName.
void FailOnStrayNode(const xmlNode* node, USNBlock* usn) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    return Fail(usn, ToolCode::kXMLParse, __LINE__, "text outside a localizedName");
  }
  Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(node));
}

void ParseNameTableEntry(KmemHandle font, const xmlNode* element, int depth, USNBlock* usn) {
  if (element->children == nullptr) return Fail(usn, ToolCode::kXMLParse, __LINE__, "nameTableEntry");
  int32_t nameCode = static_cast<int32_t>(
      kolmxml::GetFormValue(element, form::AttributeOf(kEntryForm, "nameTypeID"), usn) + 1);
  if (usn->code != 0) return;
  for (const xmlNode* child = element->children; child != nullptr && usn->code == 0;
       child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    kolmxml::TraceNodeName(child, depth);
    if (child->type == XML_ELEMENT_NODE && kolmxml::NodeNameIs(child, "localizedName")) {
      ParseLocalizedName(font, child, nameCode, usn);
    } else {
      FailOnStrayNode(child, usn);
    }
  }
}

void ParseNameElement(KmemHandle font, const xmlNode* element, int depth, USNBlock* usn) {
  if (usn->code != 0) return;
  // Nothing of the old table survives: the document alone defines the new one.
  static const uint8_t kEmptyTable[6] = {};
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kolm::tag::name, sizeof(kEmptyTable), kEmptyTable, nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  for (const xmlNode* child = element->children; child != nullptr && usn->code == 0;
       child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    kolmxml::TraceNodeName(child, depth);
    if (child->type == XML_ELEMENT_NODE && kolmxml::NodeNameIs(child, "nameTableEntry")) {
      ParseNameTableEntry(font, child, depth + 1, usn);
    } else {
      FailOnStrayNode(child, usn);
    }
  }
  if (usn->code != 0) return;
  // A 'name' table without records is refused by font readers: the fuse fails, the font stays.
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t records = KolmCountFontNames(font, usn);
  if (kolmxml::FrameworkCallFailed(usn) || records > 0) return;
  Fail(usn, ToolCode::kXMLParse, __LINE__,
       "the document holds no name record; a 'name' table without records is refused by font "
       "readers, so the font is left as it was");
}

const kolmxml::TableRegistration kNameRegistration(kolm::tag::name, ProcessNAMEDump,
                                                   ProcessNAMEFuse, &kNameForm);

}  // namespace

void ProcessNAMEDump(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  if (!kolmxml::BeginTableDocument({std::begin(kNameDTD), std::end(kNameDTD)}, usn)) return;
  if (!kolmxml::WriteDocumentText("<nameTable>\n", usn)) return;
  if (!DumpNameTableEntries(font, usn)) return;
  kolmxml::WriteDocumentText("</nameTable>\n", usn);
}

void ProcessNAMEFuse(KmemHandle font, USNBlock* usn) {
  FuseTableDocument(font, kNameForm, ParseNameElement, usn);
}
