// The pattern of kolmxml's procedural tables: document frame, table fetch and document walk.
#include "WalkTableDocument.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "DocumentCheck.h"
#include "KolmXmlInput.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"

namespace {

// Moves tables between a font and their XML documents. A dump writes the document frame, fetches
// the table at its exact size and turns its fields into attribute lines; DumpVersionedTable runs
// these steps in that order. A fuse loads the input, checks it against a form and walks the
// top-level nodes, handing the root element to the caller's parser. The steps share the status in
// usn: those that test its code on entry do nothing once it is set, so a failure stops the work
// that follows.
constexpr char kSourceFile[] = "Sources/WalkTableDocument";

}  // namespace

namespace kolmxml {

void FailAndReport(USNBlock* usn, ToolCode code, const char* sourceFile, int line,
                   std::string_view extraText) {
  // The code and location must be set first, because ReportError is handed nothing but usn.
  SetToolError(usn, code, sourceFile, line, extraText);
  ReportError(usn);
}

bool WriteDocumentText(const std::string& text, USNBlock* usn) {
  // Zero means success here. The text goes out as a C string, so it would end at an embedded null
  // character.
  if (OutputASCIIString(text.c_str()) == 0) return true;
  FailAndReport(usn, ToolCode::kFileIO, kSourceFile, __LINE__);
  return false;
}

bool BeginTableDocument(const std::vector<std::string>& dtd, USNBlock* usn) {
  if (usn->code != 0) return false;
  if (OutputXMLDeclaration(gUTF16) != 0) {
    FailAndReport(usn, ToolCode::kFileIO, kSourceFile, __LINE__);
    return false;
  }
  for (const std::string& line : dtd) {
    if (!WriteDocumentText(line, usn)) return false;
  }
  OutputHeaderComment(gOutputFile);  // a broken stream shows at the element's first write
  return true;
}

std::string AttributeLine(std::string_view name, std::string_view value) {
  std::string line = "\t";
  line.append(name);
  line += "=\"";
  line.append(value);
  line += "\"\n";
  return line;
}

FrameworkPtr FetchFixedSizeTable(KmemHandle font, uint32_t tag, uint32_t size, ToolCode wrongSize,
                                 USNBlock* usn) {
  if (usn->code != 0) return nullptr;
  // Recorded before the framework call, because FrameworkCallFailed is given only usn and no line
  // of its own.
  SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  FrameworkPtr table(KolmGetFontTablePtr(font, tag, &length, usn));
  if (FrameworkCallFailed(usn)) return nullptr;
  // Tested after the framework's own error, so that a failed call keeps its code and only a null
  // result without an error counts as a missing table.
  if (!table) {
    FailAndReport(usn, kolmxml::ToolCode::kRequiredTableMissing, kSourceFile, __LINE__);
    return nullptr;
  }
  // The length is not handed back, so callers rely on this test when they view the result as
  // exactly size bytes.
  if (length != size) {
    FailAndReport(usn, wrongSize, kSourceFile, __LINE__);
    return nullptr;
  }
  return table;
}

void TraceNodeName(const xmlNode* node, int depth) {
  if (!gVerbose) return;
  // A negative depth would turn into a huge repeat count in the cast to size_t, hence the floor of
  // 0.
  PrintDiagnostic(std::string(static_cast<size_t>(std::max(depth, 0)), '\t') + NodeName(node) + "\n");
}

uint16_t GetUnsigned16Attribute(const xmlNode* element, const char* name, USNBlock* usn) {
  // The returned number does not tell a failure apart from a real value; callers have to look at
  // usn.
  return static_cast<uint16_t>(GetNumberAttribute(element, name, kUInt16Number, usn));
}

int16_t GetSigned16Attribute(const xmlNode* element, const char* name, USNBlock* usn) {
  return static_cast<int16_t>(GetNumberAttribute(element, name, kInt16Number, usn));
}

std::vector<std::string> VersionedTableDTD(const char* rootName,
                                           const kolm::layout::Layout& layout) {
  std::string root = rootName;
  std::vector<std::string> lines = {"<!DOCTYPE " + root + " [\n", "<!ELEMENT " + root + " EMPTY>\n",
                                    "<!ATTLIST " + root + " versionMajor CDATA #REQUIRED\n",
                                    "\tversionMinor CDATA #REQUIRED\n"};
  for (const kolm::layout::Field& field : layout.fields) {
    // The same filter and field order serve VersionedTableElement, which keeps the declared
    // attributes and the written ones in step. A change to one has to be made in the other.
    if (IsAttributeField(field)) lines.push_back(std::string("\t") + field.name + " CDATA #REQUIRED\n");
  }
  lines.emplace_back(">\n");
  lines.emplace_back("]>\n\n");
  return lines;
}

bool VersionedTableElement(const char* rootName, kolm::ByteView table, const kolm::layout::Layout& layout,
                           std::string& element) {
  int32_t version = 0;
  // The size test covers the whole layout at once, before any field is read.
  if (!table.Has(0, layout.size) || !table.S32(0, version)) return false;
  element = std::string("<") + rootName + "\n";
  // Widened to 64 bits so that adding the rounding half cannot overflow near the top of the 32-bit
  // range. Version 0x00018000 gives (0x18000 + 0x8000) >> 16 = 2 here and 32768 for versionMinor,
  // so the two are not simply the halves of the number.
  element += AttributeLine("versionMajor", std::to_string((int64_t{version} + 0x8000) >> 16));
  element += AttributeLine("versionMinor", std::to_string(static_cast<uint32_t>(version) & 0xFFFF));
  for (const kolm::layout::Field& field : layout.fields) {
    int64_t value = 0;
    if (!IsAttributeField(field)) continue;
    if (!kolm::layout::Read(table, field, value)) return false;
    element += AttributeLine(field.name, std::to_string(value));
  }
  element += "\t/>\n\n";
  return true;
}

void DumpVersionedTable(KmemHandle font, uint32_t tag, const char* rootName,
                        const kolm::layout::Layout& layout, ToolCode wrongSize, USNBlock* usn) {
  if (usn->code != 0) return;
  // The frame goes out before the table is fetched, so a missing or wrongly sized table leaves a
  // document with its declaration and DTD but no element.
  if (!BeginTableDocument(VersionedTableDTD(rootName, layout), usn)) return;
  FrameworkPtr table = FetchFixedSizeTable(font, tag, layout.size, wrongSize, usn);
  if (!table) return;
  std::string element;
  if (!VersionedTableElement(rootName, kolm::ByteView(table.get(), layout.size), layout, element)) {
    return FailAndReport(usn, wrongSize, kSourceFile, __LINE__);
  }
  // The result can be dropped: a failed write has already been set in usn and reported.
  WriteDocumentText(element, usn);
}

void GetTableFields(const xmlNode* element, const kolm::xml::form::Element& form,
                    const kolm::layout::Layout& layout, uint8_t* record, USNBlock* usn) {
  for (const kolm::layout::Field& field : layout.fields) {
    if (usn->code != 0) return;
    if (!IsAttributeField(field)) continue;
    for (const kolm::xml::form::Attribute& attribute : form.attributes) {
      // Matched by name, so the form may list its attributes in another order. A field without a
      // matching attribute is passed over and its bytes in record stay as the caller set them, as
      // do those of version and reserved fields.
      if (std::string_view(attribute.name) != field.name) continue;
      // The store happens even if reading the value failed; the loop over the fields stops only at
      // its next turn. Callers must test usn before using the record.
      kolm::layout::Store(record, field, GetFormValue(element, attribute, usn));
    }
  }
}

bool GetVersionAttributes(const xmlNode* element, const kolm::xml::form::Element& form,
                          int32_t& major, int32_t& minor, USNBlock* usn) {
  // Both outputs are assigned even on failure, so they count only when the result is true.
  major = static_cast<int32_t>(GetFormValue(element, form::AttributeOf(form, "versionMajor"), usn));
  minor = static_cast<int32_t>(GetFormValue(element, form::AttributeOf(form, "versionMinor"), usn));
  return usn->code == 0;
}

}  // namespace kolmxml

void WalkTableDocument(KmemHandle font, const xmlNode* node, int depth, const char* rootName,
                       const kolmxml::TableElementParser& parser, USNBlock* usn) {
  using kolmxml::ToolCode;
  if (usn->code != 0) return;
  if (node == nullptr) {
    kolmxml::FailAndReport(usn, ToolCode::kXMLParse, kSourceFile, __LINE__);
    return;
  }
  // The code is tested at every turn, so a failure inside parser ends the walk before the next
  // sibling.
  for (const xmlNode* child = node->children; child != nullptr && usn->code == 0;
       child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    if (child->name == nullptr) {
      kolmxml::FailAndReport(usn, ToolCode::kXMLParse, kSourceFile, __LINE__);
      return;
    }
    kolmxml::TraceNodeName(child, depth);
    // Only a processing instruction named xml, in any case, is passed over; one with another name
    // falls through to the bad token failure below.
    if (child->type == XML_PI_NODE && strcasecmp(kolmxml::NodeName(child), "xml") == 0) continue;
    if (child->type == XML_ELEMENT_NODE && kolmxml::NodeNameIs(child, rootName)) {
      parser(font, child, depth + 1, usn);
      continue;
    }
    kolmxml::FailAndReport(usn, ToolCode::kXMLBadToken, kSourceFile, __LINE__,
                           kolmxml::NodeName(child));
  }
}

void FuseTableDocument(KmemHandle font, const kolm::xml::form::Element& form,
                       const kolmxml::TableElementParser& parser, USNBlock* usn) {
  if (usn->code != 0) return;
  kolmxml::XMLTree tree;
  // Nothing reads this local, but it has to stay named: an unnamed result would be destroyed at
  // the end of this statement, before the check and the walk.
  kolmxml::TemporaryInput input = LoadXMLTree(tree, usn);  // removed on every path
  if (usn->code != 0) return;
  // The check comes before the walk, so parser does not run on a document that the form refuses.
  if (!kolmxml::CheckDocument(form, tree.get(), usn)) return;
  // libxml2 gives documents and nodes the same leading fields, children among them, and that is
  // the one field the walk reads from this first node.
  WalkTableDocument(font, reinterpret_cast<const xmlNode*>(tree.get()), 0, form.name, parser, usn);
  kolmxml::ReportIfFailed(usn);
}
