// The pattern of kolmxml's procedural tables: the dump's document frame and table fetch, and the
// fuse's walk of the document down to the table's root element.
#ifndef KOLMXML_WALK_TABLE_DOCUMENT_H
#define KOLMXML_WALK_TABLE_DOCUMENT_H

#include <libxml/tree.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AttributeNumbers.h"
#include "DocumentForm.h"
#include "Kolm.h"
#include "KolmReader.h"
#include "KolmXmlErrors.h"
#include "KolmXmlMemory.h"
#include "Tables/KolmTableLayouts.h"

namespace kolmxml {

// Parses the table's root element (at the given nesting depth) and stores the table.
using TableElementParser =
    std::function<void(KmemHandle font, const xmlNode* element, int depth, USNBlock* usn)>;

// Sets the code with its source location (and extra text) and reports it at once.
void FailAndReport(USNBlock* usn, ToolCode code, const char* sourceFile, int line,
                   std::string_view extraText = {});

// Writes the XML declaration, the DTD lines and the header comment; false, with -4 reported,
// when a write fails.
bool BeginTableDocument(const std::vector<std::string>& dtd, USNBlock* usn);
// Writes text in the document encoding; false, with -4 reported, when the write fails.
bool WriteDocumentText(const std::string& text, USNBlock* usn);
// One attribute line of an empty table element: tab, name, ="value", line feed.
std::string AttributeLine(std::string_view name, std::string_view value);

// A copy of the font's table that must be exactly `size` bytes: a missing table gives -82, any
// other size `wrongSize`; null (reported) on failure.
FrameworkPtr FetchFixedSizeTable(KmemHandle font, uint32_t tag, uint32_t size, ToolCode wrongSize,
                                 USNBlock* usn);

// Under -v: the node's name on standard error, one tab per nesting level before it.
void TraceNodeName(const xmlNode* node, int depth);

// The integer attribute as a 16-bit field holds it; a value outside the field's range fails
// with -63, reported.
uint16_t GetUnsigned16Attribute(const xmlNode* element, const char* name, USNBlock* usn);
int16_t GetSigned16Attribute(const xmlNode* element, const char* name, USNBlock* usn);

// A table whose document carries its 16.16 version as versionMajor and versionMinor and then one
// attribute per integer field of its layout (reserved fields are left out and stay zero).

// The fields a versioned table's document carries one attribute each for.
constexpr bool IsAttributeField(const kolm::layout::Field& field) {
  return field.kind != kolm::layout::Kind::kVersion && field.kind != kolm::layout::Kind::kReserved;
}
template <size_t N>
consteval size_t VersionedAttributeCount(const kolm::layout::Field (&fields)[N]) {
  size_t count = 2;
  for (const kolm::layout::Field& field : fields) count += IsAttributeField(field) ? 1 : 0;
  return count;
}
// The form's attributes of such a table: every one required, each field's number as wide and as
// signed as the field.
template <size_t Count, size_t N>
consteval std::array<kolm::xml::form::Attribute, Count> VersionedAttributes(
    const kolm::layout::Field (&fields)[N]) {
  namespace form = kolm::xml::form;
  std::array<form::Attribute, Count> attributes{};
  attributes[0] = {"versionMajor", form::Number(kUInt16Number)};
  attributes[1] = {"versionMinor", form::Number(kUInt16Number)};
  size_t next = 2;
  for (const kolm::layout::Field& field : fields) {
    if (!IsAttributeField(field)) continue;
    attributes[next++] = {field.name, form::Number(IntegerFormat(field.width, field.isSigned))};
  }
  return attributes;
}

// The DTD of such a table: every attribute required, in the order of the fields.
std::vector<std::string> VersionedTableDTD(const char* rootName, const kolm::layout::Layout& layout);
// The element of such a table: versionMajor (the version rounded to a whole number), versionMinor
// (its low 16 bits), then the fields in decimal; false when the table is shorter than the layout.
bool VersionedTableElement(const char* rootName, kolm::ByteView table, const kolm::layout::Layout& layout,
                           std::string& element);
// The whole dump of such a table of exactly the layout's size (another size: `wrongSize`).
void DumpVersionedTable(KmemHandle font, uint32_t tag, const char* rootName,
                        const kolm::layout::Layout& layout, ToolCode wrongSize, USNBlock* usn);
// Reads every field into record, through the attributes of the form's element.
void GetTableFields(const xmlNode* element, const kolm::xml::form::Element& form,
                    const kolm::layout::Layout& layout, uint8_t* record, USNBlock* usn);
// Reads versionMajor and versionMinor; false (reported) when either is refused.
bool GetVersionAttributes(const xmlNode* element, const kolm::xml::form::Element& form,
                          int32_t& major, int32_t& minor, USNBlock* usn);

}  // namespace kolmxml

// Walks the children of node: the XML declaration is passed over, an element named rootName
// (any case) goes to parser one level deeper, and any other node fails with -78 naming it.
void WalkTableDocument(KmemHandle font, const xmlNode* node, int depth, const char* rootName,
                       const kolmxml::TableElementParser& parser, USNBlock* usn);
// The whole procedural fuse: loads the input, checks it against the table's form (whose root
// names the document's root element), walks it with WalkTableDocument and removes the temporary
// copy on every path; a failure is reported.
void FuseTableDocument(KmemHandle font, const kolm::xml::form::Element& form,
                       const kolmxml::TableElementParser& parser, USNBlock* usn);

#endif
