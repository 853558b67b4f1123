// The 'OS/2' table's XML: the dump, and the fuse that reads the document with the callback parser
// and writes each element's value into the table as the element arrives.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "DocumentCheck.h"
#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "OS2Table.h"
#include "SaxParser.h"
#include "TableRegistry.h"

namespace {

constexpr char kSourceFile[] = "Sources/OS2Table";
using kolmxml::ToolCode;
using namespace kolmxml::os2;

// ---------------------------------------------------------------------------------------------
// Dump

// Writes text unless the block already holds an error; a failed write is -4, reported at once.
void Write(const std::string& text, USNBlock* usn) {
  if (usn->code != 0) return;
  if (OutputASCIIString(text.c_str()) != 0) {
    KOLMXML_FAIL(usn, ToolCode::kFileIO);
    ReportError(usn);
  }
}

// Reads of a table whose length was checked; a word the table lacks (the code-page words of the
// 78-byte version-0 form) reads as 0.
struct TableReader {
  kolm::ByteView view;
  uint16_t U16(size_t offset) const {
    uint16_t value = 0;
    return view.U16(offset, value) ? value : 0;
  }
  int16_t S16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint8_t U8(size_t offset) const {
    uint8_t value = 0;
    return view.U8(offset, value) ? value : 0;
  }
  uint32_t U32(size_t offset) const {
    uint32_t value = 0;
    return view.U32(offset, value) ? value : 0;
  }
};

uint32_t BitWord(const TableReader& table, const BitGroup& group, int bit) {
  size_t offset = group.offset + static_cast<size_t>(bit / group.wordBits) * (group.wordBits / 8);
  return group.wordBits == 16 ? table.U16(offset) : table.U32(offset);
}

uint32_t BitValue(const BitGroup& group, int bit) { return uint32_t{1} << (bit % group.wordBits); }

const char* TableComment(uint32_t length) {
  switch (length) {
    case kShortLength: return "<!-- Quorlin-only 'OS/2' data -->\n";
    case kVersion0Length: return "<!-- Microsoft version 0 'OS/2' data -->\n";
    case kVersion1Length: return "<!-- Microsoft version 1 'OS/2' data -->\n";
    case kVersion2Length: return "<!-- Microsoft version 2 'OS/2' data -->\n";
    default: return nullptr;
  }
}

const Field& FieldNamed(const char* name) {
  for (size_t i = 0; i < kFieldCount; ++i) {
    if (std::string_view(kFields[i].name) == name) return kFields[i];
  }
  return kFields[0];  // not reached: every caller names a field of the table
}

// The field's value as the document writes it, by the field's type.
std::string FieldValue(const TableReader& table, const Field& field) {
  int64_t value = table.U16(field.offset);
  if (field.form == FieldForm::kSigned16) value = table.S16(field.offset);
  if (field.form == FieldForm::kByte) value = table.U8(field.offset);
  if (field.form == FieldForm::kVendor) value = table.U32(field.offset);
  return kolm::xml::form::ValueText(FieldType(field.form), value);
}

void OutputField(int tabs, const TableReader& table, const Field& field, USNBlock* usn) {
  std::string line;
  kolm::xml::AppendValueElement(line, tabs, field.name, FieldValue(table, field));
  Write(line, usn);
}

void OutputFieldGroup(int tabs, const TableReader& table, FieldGroup group, USNBlock* usn) {
  for (size_t i = 0; i < kFieldCount; ++i) {
    if (kFields[i].group == group) OutputField(tabs, table, kFields[i], usn);
  }
}

}  // namespace

void OutputBitElement(int tabs, uint32_t word, uint32_t bit, bool writeAlways, const char* name,
                      USNBlock* usn) {
  bool set = (word & bit) != 0;
  if (!writeAlways && !set) return;
  std::string line;
  kolm::xml::AppendValueElement(line, tabs, name, set ? "TRUE" : "FALSE");
  Write(line, usn);
}

namespace {

// The group's elements in bit order: named bits (always, or when set), and every other bit that
// is set under its reserved name, so that no bit is lost on the way back.
void OutputBitGroup(int tabs, const TableReader& table, const BitGroup& group, USNBlock* usn) {
  size_t next = 0;
  for (int bit = 0; bit < group.bitCount; ++bit) {
    uint32_t word = BitWord(table, group, bit);
    if (next < group.nameCount && BitNumber(group.names[next]) == bit) {
      OutputBitElement(tabs, word, BitValue(group, bit), group.writeAlways, group.names[next++],
                       usn);
    } else {
      OutputBitElement(tabs, word, BitValue(group, bit), false, ReservedBitName(bit).c_str(), usn);
    }
  }
}

struct Layout {
  bool version1Group;
  bool version2Group;
  bool version5Fields;
  uint32_t neededLength;
};

Layout LayoutOf(uint16_t version, uint32_t length) {
  Layout layout{};
  layout.version1Group = version != 0 || length == kVersion0Length;
  layout.version2Group = version > 1;
  layout.version5Fields = version >= 5;
  layout.neededLength = kShortLength;
  if (layout.version1Group) layout.neededLength = version == 0 ? kVersion0Length : kVersion1Length;
  if (layout.version2Group) layout.neededLength = kVersion2Length;
  if (layout.version5Fields) layout.neededLength = kVersion5Length;
  return layout;
}

void OutputVersionGroups(const TableReader& table, const Layout& layout, USNBlock* usn) {
  if (!layout.version1Group) return;
  Write("\t<OS2_Table_version_1>\n", usn);
  OutputFieldGroup(2, table, FieldGroup::kVersion1, usn);
  Write("\t\t<codepage>\n", usn);
  OutputBitGroup(3, table, kBitGroups[3], usn);
  Write("\t\t</codepage>\n", usn);
  if (layout.version2Group) {
    Write("\t\t<OS2_Table_version_2>\n", usn);
    OutputFieldGroup(3, table, FieldGroup::kVersion2, usn);
    if (layout.version5Fields) OutputFieldGroup(3, table, FieldGroup::kVersion5, usn);
    Write("\t\t</OS2_Table_version_2>\n", usn);
  }
  Write("\t</OS2_Table_version_1>\n", usn);
}

void OutputTableElement(const TableReader& table, uint16_t version, const Layout& layout,
                        USNBlock* usn) {
  std::string start = "<OS_2Table";
  kolm::xml::AppendAttribute(start, "version", version);
  Write(start + ">\n", usn);
  OutputField(1, table, FieldNamed("xAvgCharWidth"), usn);
  OutputField(1, table, FieldNamed("usWeightClass"), usn);
  OutputField(1, table, FieldNamed("usWidthClass"), usn);
  if (usn->code != 0) return;
  Write("\t<fsType>\n", usn);
  OutputBitGroup(2, table, kBitGroups[0], usn);
  Write("\t</fsType>\n\t<subscript>\n", usn);
  OutputFieldGroup(2, table, FieldGroup::kSubscript, usn);
  Write("\t</subscript>\n\t<superscript>\n", usn);
  OutputFieldGroup(2, table, FieldGroup::kSuperscript, usn);
  Write("\t</superscript>\n\t<strikeout>\n", usn);
  OutputFieldGroup(2, table, FieldGroup::kStrikeout, usn);
  Write("\t</strikeout>\n", usn);
  OutputField(1, table, FieldNamed("sFamilyClass"), usn);
  Write("\t<PANOSE>\n", usn);
  OutputFieldGroup(2, table, FieldGroup::kPANOSE, usn);
  Write("\t</PANOSE>\n\t<unicodeRange>\n", usn);
  OutputBitGroup(2, table, kBitGroups[1], usn);
  Write("\t</unicodeRange>\n", usn);
  OutputField(2, table, FieldNamed("vendorID"), usn);
  Write("\t<fsSelection>\n", usn);
  OutputBitGroup(2, table, kBitGroups[2], usn);
  Write("\t</fsSelection>\n", usn);
  OutputField(1, table, FieldNamed("usFirstCharIndex"), usn);
  OutputField(1, table, FieldNamed("usLastCharIndex"), usn);
  OutputVersionGroups(table, layout, usn);
}

}  // namespace

void DumpOS2Table(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  uint32_t length = 0;
  kolmxml::FrameworkPtr table(KolmGetFontTablePtr(font, kolm::tag::OS_2, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!table) {
    KOLMXML_FAIL(usn, kolmxml::ToolCode::kRequiredTableMissing);
    ReportError(usn);
    return;
  }
  TableReader reader{kolm::ByteView(table.get(), length)};
  uint16_t version = reader.U16(0);
  Layout layout = LayoutOf(version, length);
  // A table shorter than the fields its version has is refused rather than read past its end.
  if (length < layout.neededLength) {
    KOLMXML_FAIL_EXTRA(usn, kolmxml::ToolCode::kTooFewData, "'OS/2'");
    ReportError(usn);
    return;
  }
  if (const char* comment = TableComment(length)) Write(comment, usn);
  OutputTableElement(reader, version, layout, usn);
  Write("</OS_2Table>\n\n", usn);
}

void ProcessOS2Dump(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  OutputXMLDeclaration(gUTF16);
  OutputASCIIString(DocumentTypeDefinition().c_str());
  OutputHeaderComment(gOutputFile);
  DumpOS2Table(font, usn);
  if (usn->code != 0) ReportError(usn);
}

// ---------------------------------------------------------------------------------------------
// Fuse

namespace {

constexpr const char* kPlainGroups[] = {"OS_2Table", "fsType",       "subscript",
                                        "superscript", "strikeout",  "PANOSE",
                                        "unicodeRange", "fsSelection", "codepage"};

// What the document has said so far. The record is the table image, big-endian; every field no
// element sets stays 0.
struct OS2FuseState {
  std::array<uint8_t, kLongestTable> record{};
  bool sawVersion1 = false;
  bool sawVersion2 = false;
  std::optional<int32_t> rootVersion;
  int rootLine = 0;
  bool elementFailed = false;
  std::vector<std::string> openElements;  // innermost last
};

bool NameIs(const std::string& name, const char* expected) {
  return strcasecmp(name.c_str(), expected) == 0;
}

void Store16(OS2FuseState& state, size_t offset, uint32_t value) {
  kolm::StoreU16(state.record.data() + offset, static_cast<uint16_t>(value));
}

// The element's value as its field's type reads it (the document's form has checked it): the
// weight and width classes by their names or numbers, the vendor's four characters.
int64_t GetValue(const kolm::xml::SaxNode& node, const kolm::xml::form::Type& type, USNBlock* usn) {
  const std::string* value = node.FindAttribute("value");
  int64_t number = 0;
  if (value == nullptr || !kolm::xml::form::ReadValue(type, *value, number)) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse,
                       value == nullptr ? node.name
                                        : kolm::xml::form::RefusedValueText(node.line, node.name,
                                                                           "value", *value, type));
    ReportError(usn);
    return 0;
  }
  return number;
}

}  // namespace

// True when the node is the named bit element with a value. The value is TRUE or FALSE (any
// case), as the dump writes it; any other value is refused with -63 (reported), so that a typo
// never clears a bit.
bool MatchBitElement(const kolm::xml::SaxNode& node, uint32_t bit, const std::string& elementName,
                     uint32_t& bits, USNBlock* usn) {
  bits = 0;
  if (node.name.empty()) {
    KOLMXML_FAIL(usn, ToolCode::kXMLParse);
    ReportError(usn);
    return false;
  }
  if (node.kind != kolm::xml::SaxNodeKind::kElement || !NameIs(node.name, elementName.c_str())) {
    return false;
  }
  if (node.FindAttribute("value") == nullptr) return false;
  if (GetValue(node, kolm::xml::form::kTrueFalse, usn) != 0) bits = bit;
  return usn->code == 0;
}

namespace {

void OrBits(OS2FuseState& state, const BitGroup& group, int bit, uint32_t bits) {
  size_t offset = group.offset + static_cast<size_t>(bit / group.wordBits) * (group.wordBits / 8);
  uint8_t* word = state.record.data() + offset;
  if (group.wordBits == 16) {
    kolm::StoreU16(word, static_cast<uint16_t>(((word[0] << 8) | word[1]) | bits));
  } else {
    uint32_t old = uint32_t{word[0]} << 24 | uint32_t{word[1]} << 16 | uint32_t{word[2]} << 8 | word[3];
    kolm::StoreU32(word, old | bits);
  }
}

// A reserved bit is named by its number, which only the enclosing group gives a meaning.
const BitGroup* EnclosingBitGroup(const OS2FuseState& state) {
  for (auto open = state.openElements.rbegin(); open != state.openElements.rend(); ++open) {
    for (const BitGroup& group : kBitGroups) {
      if (NameIs(*open, group.element)) return &group;
    }
  }
  return nullptr;
}

bool IsNamedBit(const BitGroup& group, int bit) {
  for (size_t i = 0; i < group.nameCount; ++i) {
    if (BitNumber(group.names[i]) == bit) return true;
  }
  return false;
}

// Tries the named bits of every group, then the reserved bits of the enclosing group; true when
// one matched.
bool ParseBitElement(const kolm::xml::SaxNode& node, OS2FuseState& state, USNBlock* usn) {
  for (const BitGroup& group : kBitGroups) {
    for (size_t i = 0; i < group.nameCount; ++i) {
      int bit = BitNumber(group.names[i]);
      uint32_t bits = 0;
      bool matched = MatchBitElement(node, BitValue(group, bit), group.names[i], bits, usn);
      if (usn->code != 0) return false;
      if (matched) {
        OrBits(state, group, bit, bits);
        return true;
      }
    }
  }
  const BitGroup* group = EnclosingBitGroup(state);
  if (group == nullptr) return false;
  for (int bit = 0; bit < group->bitCount; ++bit) {
    if (IsNamedBit(*group, bit)) continue;
    uint32_t bits = 0;
    if (MatchBitElement(node, BitValue(*group, bit), ReservedBitName(bit), bits, usn)) {
      OrBits(state, *group, bit, bits);
      return true;
    }
    if (usn->code != 0) return false;
  }
  return false;
}

void ParseRootElement(const kolm::xml::SaxNode& node, OS2FuseState& state, USNBlock* usn) {
  if (node.FindAttribute("version") == nullptr) return;  // the version groups decide
  const kolm::xml::form::Type& type = kolm::xml::form::AttributeOf(DocumentForm(), "version").type;
  const std::string* text = node.FindAttribute("version");
  int64_t version = 0;
  if (!kolm::xml::form::ReadValue(type, *text, version)) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse,
                       kolm::xml::form::RefusedValueText(node.line, node.name, "version", *text, type));
    ReportError(usn);
    return;
  }
  state.rootVersion = static_cast<int32_t>(version);
  state.rootLine = node.line;
}

void ParseField(const kolm::xml::SaxNode& node, const Field& field, OS2FuseState& state,
                USNBlock* usn) {
  const int64_t value = GetValue(node, FieldType(field.form), usn);
  switch (field.form) {
    case FieldForm::kByte:
      state.record[field.offset] = static_cast<uint8_t>(value);
      return;
    case FieldForm::kVendor:
      kolm::StoreU32(state.record.data() + field.offset, static_cast<uint32_t>(value));
      return;
    default:
      Store16(state, field.offset, static_cast<uint32_t>(value));
      return;
  }
}

// The element handler: each element's value goes into the record as it arrives. A failure is
// reported here and fails the whole fuse once the parse has ended.
void ParseElementNode(const kolm::xml::SaxNode& node, OS2FuseState& state) {
  USNBlock usn;
  ClearUSN(&usn);
  if (gVerbose) {
    std::fprintf(stderr, "Executing ParseElementNode()\t%s\n",
                 node.name.empty() ? "--" : node.name.c_str());
  }
  if (!node.name.empty()) {
    bool known = false;
    for (const char* group : kPlainGroups) {
      if (NameIs(node.name, group)) known = true;
    }
    if (NameIs(node.name, "OS_2Table")) ParseRootElement(node, state, &usn);
    if (NameIs(node.name, "OS2_Table_version_1")) known = state.sawVersion1 = true;
    if (NameIs(node.name, "OS2_Table_version_2")) known = state.sawVersion2 = true;
    for (size_t i = 0; !known && i < kFieldCount; ++i) {
      if (NameIs(node.name, kFields[i].name)) {
        ParseField(node, kFields[i], state, &usn);
        known = true;
      }
    }
    if (!known && !ParseBitElement(node, state, &usn) && usn.code == 0) {
      KOLMXML_FAIL_EXTRA(&usn, ToolCode::kXMLBadToken, node.name);
    }
  }
  if (usn.code != 0) {
    ReportError(&usn);
    state.elementFailed = true;
  } else if (gVerbose) {
    std::fputs("Exiting ParseElementNode()\n", stderr);
  }
}

// How the verbose trace names a node: its kind line, then the text the node is kept as.
struct NodeTrace {
  const char* kindLine;
  std::string text;
};

NodeTrace TraceOf(const kolm::xml::SaxNode& node) {
  using kolm::xml::SaxNodeKind;
  switch (node.kind) {
    case SaxNodeKind::kDocument:
      return {"Data Type ID: kTessalyXMLNodeTypeDocument\n", "Document URL: " + node.text};
    case SaxNodeKind::kElement:
      return {"Data Type ID: kTessalyXMLNodeTypeElement\n", "Element: " + node.name};
    case SaxNodeKind::kProcessingInstruction:
      return {"Data Type ID:\tkTessalyXMLNodeTypeProcessingInstruction\n", "PI: " + node.name};
    case SaxNodeKind::kComment:
      return {"Data Type ID: kTessalyXMLNodeTypeComment\n", "Comment: " + node.text};
    case SaxNodeKind::kText:
      return {"Data Type ID: kTessalyXMLNodeTypeText\n", "Text:" + node.text};
    case SaxNodeKind::kCDATASection:
      return {"Data Type ID:\tkTessalyXMLDataTypeCDATASection\n", "CDATA: " + node.text};
    case SaxNodeKind::kEntityReference:
      return {"Data Type ID:\tkTessalyXMLNodeTypeEntityReference\n",
              "Entity reference: " + node.name};
    case SaxNodeKind::kDocumentType:
      return {"Data Type ID: kTessalyXMLNodeTypeDocumentType\n", "DTD: " + node.name};
    case SaxNodeKind::kWhitespace:
      return {"Data Type ID: kTessalyXMLNodeTypeWhitespace\n", "Whitespace: " + node.text};
    default:
      break;
  }
  static int unknownCount = 0;
  return {"Data Type ID: UNKNOWN\n", "Unknown: " + std::to_string(unknownCount++)};
}

// The parser's callbacks for the fuse: elements go to ParseElementNode as they are created; the
// open elements are remembered for the reserved bits.
class OS2FuseEvents : public kolm::xml::SaxHandler {
 public:
  explicit OS2FuseEvents(OS2FuseState& state) : state_(state) {}

  kolm::xml::StructureHandle CreateStructure(kolm::xml::SaxParser&,
                                           const kolm::xml::SaxNode& node) override {
    NodeTrace trace = TraceOf(node);
    bool isElement = node.kind == kolm::xml::SaxNodeKind::kElement;
    if (isElement) ParseElementNode(node, state_);
    if (gVerbose) {
      std::fprintf(stderr, "=====\nCalling XMLCreateStrucure, %s%s\n", trace.kindLine,
                   trace.text.c_str());
    }
    // The document type's declarations are of no interest to the fuse.
    if (node.kind == kolm::xml::SaxNodeKind::kDocumentType) return nullptr;
    if (isElement) {
      open_.push_back(trace.text);
      state_.openElements.push_back(node.name);
    }
    return std::make_unique<std::string>(std::move(trace.text));
  }

  void AddChild(kolm::xml::SaxParser&, const std::string& parent, const std::string& child) override {
    if (gVerbose) {
      std::fprintf(stderr, "=====\nCalling XMLAddChild\n\tParent being added to: %s\n"
                   "\tChild being added: %s\n", parent.c_str(), child.c_str());
    }
  }

  void EndStructure(kolm::xml::SaxParser&, const std::string& structure) override {
    if (gVerbose) std::fprintf(stderr, "=====\nCalling XMLEndStructure\n%s\n", structure.c_str());
    if (!open_.empty() && open_.back() == structure) {
      open_.pop_back();
      state_.openElements.pop_back();
    }
  }

  void ResolveExternalEntity(kolm::xml::SaxParser&, const std::string&) override {
    if (gVerbose) std::fputs("=====\nCalling XMLResolveEntity\n", stderr);
  }

  void HandleError(kolm::xml::SaxParser& parser, const kolm::xml::SaxError& error) override {
    std::fprintf(stderr, "Parse error (%d) %s on line %d, character %d\n", error.code,
                 error.description.c_str(), error.line, error.column);
    parser.Abort();
  }

 private:
  OS2FuseState& state_;
  std::vector<std::string> open_;  // the handles of the open elements
};

// The version the document gives and the length of that version's table; 0 after a refusal
// (reported). Without a version attribute the groups give the version.
uint32_t StoredLength(const OS2FuseState& state, uint16_t& version, USNBlock* usn) {
  int32_t given = state.rootVersion.value_or(state.sawVersion2 ? 2 : state.sawVersion1 ? 1 : 0);
  bool consistent = given >= 0 && given <= 5 && (given < 1 || state.sawVersion1) &&
                    (given >= 2) == state.sawVersion2;
  if (!consistent) {
    KOLMXML_FAIL_EXTRA(usn, ToolCode::kXMLParse,
                       "line " + std::to_string(state.rootLine) + ": OS_2Table version=\"" +
                           std::to_string(given) + "\": not the version of its version groups");
    ReportError(usn);
    return 0;
  }
  version = static_cast<uint16_t>(given);
  if (!state.sawVersion1) return kShortLength;
  return kolm::layout::OS2Size(version);
}

// The standard length of a version's table; version 0 has two (68 and 78 bytes).
uint32_t StandardLength(uint16_t version) {
  return version == 0 ? kVersion0Length : kolm::layout::OS2Size(std::min<uint16_t>(version, 5));
}

// A font's table longer than its version's standard length carries bytes that no document
// shows: they are kept after the document's table, so that a dump fused back changes nothing.
bool AppendExtraBytes(KmemHandle font, std::vector<uint8_t>& table, USNBlock* usn) {
  KOLMXML_STEP(usn);
  uint32_t length = 0;
  kolmxml::FrameworkPtr old(KolmGetFontTablePtr(font, kolm::tag::OS_2, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  if (!old || length < 2) return true;
  uint16_t oldVersion = kolm::LoadU16(old.get());
  if (length <= StandardLength(oldVersion) || length <= table.size()) return true;
  table.insert(table.end(), old.get() + table.size(), old.get() + length);
  return true;
}

}  // namespace

kolmxml::TemporaryInput ParseOS2Input(OS2FuseState& state, USNBlock* usn) {
  kolmxml::TemporaryInput copy = CopyInputToTemporaryFile(usn);
  if (copy.empty()) return {};
  const std::string& path = copy.path();
  kolm::xml::DocumentFile document(path);
  if (!document.readable()) {
    KOLMXML_FAIL(usn, ToolCode::kXMLRead);
    ReportError(usn);
    return {};
  }
  if (gVerbose) std::fputs("Generated XML data\n", stderr);
  OS2FuseEvents events(state);
  kolm::xml::SaxParser parser(kolm::xml::FileURL(path), events);
  parser.RefuseEntityReferences();
  // The elements reach the element handler only once the form has taken them.
  kolm::xml::form::Check check(DocumentForm());
  parser.SetCheck(&check);
  if (!parser.Parse(document)) {
    // A document not well formed is refused for that, whatever its form.
    if (!parser.failure().seen() && kolmxml::ReportRefusal(check.refusal(), usn)) return {};
    std::fputs("##### ERROR: XML parse failed!\n", stderr);
    kolmxml::ReportParseFailure(parser.failure(), usn);
    return {};
  }
  if (gVerbose) std::fputs("=====\n", stderr);
  return copy;
}

void ProcessOS2Fuse(KmemHandle font, USNBlock* usn) {
  if (usn->code != 0) return;
  KOLMXML_STEP(usn);
  OS2FuseState state;
  kolmxml::TemporaryInput copy = ParseOS2Input(state, usn);
  if (usn->code != 0) return;
  // Any element that failed has been reported; a table with holes in it is not stored.
  if (state.elementFailed) {
    KOLMXML_FAIL(usn, ToolCode::kAlreadyReported);
    return;
  }
  uint16_t version = 0;
  uint32_t length = StoredLength(state, version, usn);
  if (length == 0) return;
  Store16(state, Offset("version"), version);
  std::vector<uint8_t> table(state.record.begin(), state.record.begin() + length);
  if (!AppendExtraBytes(font, table, usn)) return;
  KOLMXML_STEP(usn);
  KolmSetFontTable(font, 0, kolm::tag::OS_2, static_cast<uint32_t>(table.size()), table.data(),
                   nullptr, usn);
  kolmxml::FrameworkCallFailed(usn);
}

namespace {
const kolmxml::TableRegistration kOS2Registration(kolm::tag::OS_2, ProcessOS2Dump, ProcessOS2Fuse,
                                                  &DocumentForm());
}  // namespace
