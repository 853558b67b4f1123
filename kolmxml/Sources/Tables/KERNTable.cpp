// The 'kern' table as a KERNTable document: a header element for every subtable, with the class
// tables and the kerning array of the simple-array format. Both the 1.0 form and the older
// version-0 form (16-bit counts and subtable headers) are read. No fuse reads it back.
#include <cstdio>
#include <string>

#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "TableClasses.h"
#include "XmlWriter.h"

namespace {

constexpr char kSourceFile[] = "Sources/TKERNTableDumper";
constexpr uint16_t kVertical = 0x8000;
constexpr uint16_t kCrossStream = 0x4000;
constexpr uint16_t kVariation = 0x2000;
constexpr uint16_t kFormatMask = 0x00FF;
// The version-0 coverage: the format in the high byte, the flags in the low one.
constexpr uint16_t kOldHorizontal = 0x0001;
constexpr uint16_t kOldCrossStream = 0x0004;
constexpr uint16_t kSimpleArrayFormat = 2;
constexpr size_t kHeaderSize = 8;
constexpr size_t kOldHeaderSize = 6;

using kolmxml::ToolCode;

const char* const kDTDLines[] = {
    "<!DOCTYPE KERNTable [\n",
    "<!ELEMENT KERNTable (kernSubtable*)>\n",
    "<!ELEMENT kernSubtable ( format0Table | format1Table | simpleArrayTable | format3Table )>\n",
    "<!ELEMENT kernHeader EMPTY>\n",
    "<!ATTLIST KERNTable version CDATA #REQUIRED\n",
    "\tsubtableCount CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST kernSubtable format CDATA #IMPLIED\n",
    "\tlength CDATA #IMPLIED\n",
    "\tcoverage CDATA #IMPLIED\n",
    "\ttupleIndex CDATA #REQUIRED\n",
    "\tkernVertical CDATA #REQUIRED\n",
    "\tkernCrossStream CDATA #REQUIRED\n",
    "\tkernVariation CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

// One subtable's header as the document shows it, whichever form it came from.
struct SubtableHeader {
  uint32_t length = 0;
  uint16_t coverage = 0;
  int16_t tupleIndex = 0;
  unsigned format = 0;
  bool vertical = false, crossStream = false, variation = false;
  size_t bodyStart = 0;  // where the format's own fields begin, from the subtable's start
};

const char* YesNo(bool value) { return value ? "yes" : "no"; }

class TKERNTableDumper : public TTableDumper {
 public:
  explicit TKERNTableDumper(KmemHandle font) : TTableDumper(font, kolm::tag::kern) {}
  ~TKERNTableDumper() override = default;

  void OutputDTD(FILE*) override {
    if (kolmxml::OutputLines(kDTDLines) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
  }
  void OutputData(FILE* stream) override;

 private:
  kolm::ByteView Table() const { return kolm::ByteView(GetTableData(), GetTableSize()); }
  void Write(const std::string& text) { OutputASCIIString(text.c_str()); }
  void OutputSimpleArray(kolm::ByteView subtable, size_t bodyStart);
  void OutputClassTable(kolm::ByteView subtable, uint16_t offset);
};

void TKERNTableDumper::OutputClassTable(kolm::ByteView subtable, uint16_t offset) {
  uint16_t firstGlyph = 0, count = 0;
  if (!subtable.U16(offset, firstGlyph) || !subtable.U16(offset + 2, count) ||
      !subtable.Has(offset + 4, size_t{count} * 2)) {
    KOLMXML_THROW(ToolCode::kTooFewData, "class table past the subtable");
  }
  Write("\t\t\t\t<kernOffsetTable glyphCount=\"" + std::to_string(count) + "\" >\n");
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t value = 0;
    if (!subtable.U16(offset + 4 + size_t{i} * 2, value)) KOLMXML_THROW(ToolCode::kTooFewData, "class table past the subtable");
    OutputASCIIString("\t\t\t\t\t<glyphOffset");
    OutputGlyphRef(static_cast<uint16_t>(firstGlyph + i));
    Write(" offset=\"" + std::to_string(value) + "\" />\n");
  }
  OutputASCIIString("\t\t\t\t</kernOffsetTable>\n");
}

void TKERNTableDumper::OutputSimpleArray(kolm::ByteView subtable, size_t bodyStart) {
  uint16_t rowWidth = 0, left = 0, right = 0, array = 0;
  if (!subtable.U16(bodyStart, rowWidth) || !subtable.U16(bodyStart + 2, left) ||
      !subtable.U16(bodyStart + 4, right) || !subtable.U16(bodyStart + 6, array) ||
      array > subtable.size()) {
    KOLMXML_THROW(ToolCode::kTooFewData, "simple array header past the subtable");
  }
  // The array runs to the first class table behind it, or to the subtable's end.
  size_t end = subtable.size();
  if (left > array && left < end) end = left;
  if (right > array && right < end) end = right;
  // A row width of 0 holds no values, so there are no rows.
  const size_t rows = rowWidth == 0 ? 0 : (end - array) / rowWidth;
  const size_t columns = rowWidth / 2;
  std::string start = "\t\t<simpleArrayTable";
  kolm::xml::AppendAttribute(start, "rowWidth", rowWidth);
  kolm::xml::AppendAttribute(start, "leftOffsetTableOffset", "0x" + kolm::hex::Number(left, 8));
  kolm::xml::AppendAttribute(start, "rightOffsetTableOffset", "0x" + kolm::hex::Number(right, 8));
  kolm::xml::AppendAttribute(start, "arrayOffset", "0x" + kolm::hex::Number(array, 8));
  Write(start + " >\n");
  OutputASCIIString("\t\t\t<leftOffsetTable>\n");
  OutputClassTable(subtable, left);
  OutputASCIIString("\t\t\t</leftOffsetTable>\n\t\t\t<rightOffsetTable>\n");
  OutputClassTable(subtable, right);
  OutputASCIIString("\t\t\t</rightOffsetTable>\n\t\t\t<kernValueArray>\n");
  for (size_t row = 0; row < rows; ++row) {
    std::string text = "\t\t\t\t<row class=\"" + std::to_string(row) + "\" >\n";
    for (size_t col = 0; col < columns; ++col) {
      int16_t value = 0;  // the rows were counted inside the subtable
      if (!subtable.S16(array + row * rowWidth + col * 2, value)) KOLMXML_THROW(ToolCode::kTooFewData, "kerning values past the subtable");
      text += "\t\t\t\t\t<kernValue col=\"" + std::to_string(col) + "\" value=\"" +
              std::to_string(value) + "\" />\n";
    }
    Write(text + "\t\t\t\t</row>\n");
  }
  OutputASCIIString("\t\t\t</kernValueArray>\n\t\t</simpleArrayTable>\n");
}

// Reads the header of the subtable at offset; false when it lies past the table.
bool ReadSubtableHeader(kolm::ByteView table, size_t offset, bool oldForm, SubtableHeader& header) {
  if (oldForm) {
    uint16_t length = 0;
    if (!table.U16(offset + 2, length) || !table.U16(offset + 4, header.coverage)) return false;
    header.length = length;
    header.format = header.coverage >> 8;
    header.vertical = (header.coverage & kOldHorizontal) == 0;
    header.crossStream = (header.coverage & kOldCrossStream) != 0;
    header.bodyStart = kOldHeaderSize;
  } else {
    if (!table.U32(offset, header.length) || !table.U16(offset + 4, header.coverage) ||
        !table.S16(offset + 6, header.tupleIndex)) {
      return false;
    }
    header.format = header.coverage & kFormatMask;
    header.vertical = (header.coverage & kVertical) != 0;
    header.crossStream = (header.coverage & kCrossStream) != 0;
    header.variation = (header.coverage & kVariation) != 0;
    header.bodyStart = kHeaderSize;
  }
  return header.length >= header.bodyStart && table.Has(offset, header.length);
}

void TKERNTableDumper::OutputData(FILE*) {
  kolm::ByteView table = Table();
  uint16_t oldVersion = 0, oldCount = 0;
  const bool oldForm = table.U16(0, oldVersion) && table.U16(2, oldCount) && oldVersion == 0 && oldCount != 0;
  uint32_t count = oldCount;
  size_t offset = 4;
  if (!oldForm) {
    if (!table.U32(4, count)) KOLMXML_THROW(ToolCode::kTooFewData, "table shorter than its header");
    offset = kHeaderSize;
  }
  Write(std::string("<KERNTable version=\"") + (oldForm ? "0" : "1.0") + "\" subtableCount=\"" +
        std::to_string(count) + "\" >\n");
  for (uint32_t i = 0; i < count; ++i) {
    SubtableHeader header;
    if (!ReadSubtableHeader(table, offset, oldForm, header)) {
      KOLMXML_THROW(ToolCode::kTooFewData, "subtable past the table");
    }
    std::string start = "\t<kernSubtable";
    kolm::xml::AppendAttribute(start, "format", header.format);
    kolm::xml::AppendAttribute(start, "length", header.length);
    kolm::xml::AppendAttribute(start, "coverage", "0x" + kolm::hex::Number(header.coverage, 4));
    kolm::xml::AppendAttribute(start, "tupleIndex", header.tupleIndex);
    kolm::xml::AppendAttribute(start, "kernVertical", YesNo(header.vertical));
    kolm::xml::AppendAttribute(start, "kernCrossStream", YesNo(header.crossStream));
    kolm::xml::AppendAttribute(start, "kernVariation", YesNo(header.variation));
    Write(start + " >\n");
    if (header.format == kSimpleArrayFormat) {
      kolm::ByteView subtable;
      if (!table.Sub(offset, header.length, subtable)) KOLMXML_THROW(ToolCode::kTooFewData, "subtable past the table");
      OutputSimpleArray(subtable, header.bodyStart);
    }
    OutputASCIIString("\t</kernSubtable>\n");
    offset += header.length;
  }
  OutputASCIIString("</KERNTable>\n");
}

const kolmxml::TableClassRegistration<TKERNTableDumper, kolmxml::NoTableFuser> kKERNClasses{
    kolm::tag::kern};

}  // namespace
