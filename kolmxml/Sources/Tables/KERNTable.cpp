// The 'kern' table as a KERNTable document: a header element for every subtable, with the class
// tables and the kerning array of the simple-array format, and the pairs of a version-0 table's
// ordered-pair subtables. Both the 1.0 form and the older version-0 form (16-bit counts and
// subtable headers) are read. The fuse builds a table of ordered-pair subtables back from their
// pairs; the other formats it leaves to the generic form.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "DocumentCheck.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "LookupTables/SearchFields.h"
#include "TableClasses.h"
#include "XmlWriter.h"

namespace {

// Converts 'kern' tables to XML and back with two classes that work independently of each other.
// The dumper reads the table header, then walks the subtables by their lengths, writes each header
// and hands the body to the writer for its format. The fuser is driven by element events: a start
// tag fills the current subtable, the end of a subtable turns it into bytes appended to a shared
// body, and the end of the document puts the table header before that body and stores it. Both
// read the coverage word by the same rules, which differ between the two table versions, so a
// change to one has to be matched in the other.
constexpr char kSourceFile[] = "Sources/TKERNTableDumper";
// In the 1.0 coverage the flags are the top three bits and the format is the low byte: 0x8002 is a
// vertical simple array. A set bit means vertical here, whereas the version-0 bit means horizontal
// when set.
constexpr uint16_t kVertical = 0x8000;
constexpr uint16_t kCrossStream = 0x4000;
constexpr uint16_t kVariation = 0x2000;
constexpr uint16_t kFormatMask = 0x00FF;
// The version-0 coverage: the format in the high byte, the flags in the low one.
constexpr uint16_t kOldHorizontal = 0x0001;
constexpr uint16_t kOldCrossStream = 0x0004;
constexpr uint16_t kOrderedPairsFormat = 0;
constexpr uint16_t kSimpleArrayFormat = 2;
// A 1.0 subtable header is a 32-bit length, the coverage and the tuple index, 4 + 2 + 2 bytes. The
// 1.0 table header has the same size, and the dump uses this constant for it too.
constexpr size_t kHeaderSize = 8;
// The version-0 subtable header holds three 16-bit fields: its version, the length and the
// coverage.
constexpr size_t kOldHeaderSize = 6;
constexpr size_t kPairsHeaderSize = 8;  // nPairs, searchRange, entrySelector, rangeShift
constexpr size_t kPairSize = 6;
constexpr uint32_t kVersion1 = 0x00010000;

using kolmxml::ToolCode;

// The nullptr closes the list.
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

// ---- the document's form ----

// The subtable's coverage decides; its format and flags, when given, must agree with it. The
// lengths and counts are for the reader: the fuse computes them. Of the other formats' bodies
// only the simple array has elements.
namespace form = kolm::xml::form;
// The names are optional because the dump writes them only when names are switched on and the
// glyph has one. The fuse goes by the glyph numbers alone.
constexpr form::Attribute kPairAttributes[] = {
    {"left", form::Number(kolmxml::kUInt16Number)},
    {"leftName", form::Text(), form::Presence::kOptional},
    {"right", form::Number(kolmxml::kUInt16Number)},
    {"rightName", form::Text(), form::Presence::kOptional},
    {"value", form::Number(kolmxml::kInt16Number)},
};
constexpr form::Element kPairForm{"kernPair", kPairAttributes};
// The same two fields, in the same order, that the fuse sorts the pairs by.
constexpr const char* kPairKey[] = {"left", "right"};
constexpr form::Child kPairsChildren[] = {{&kPairForm, 0, form::kAnyNumber, kPairKey}};
constexpr form::Attribute kPairsAttributes[] = {
    {"nPairs", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"searchRange", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"entrySelector", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"rangeShift", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
};
constexpr form::Element kPairsForm{"format0Table", kPairsAttributes, kPairsChildren};

constexpr form::Attribute kGlyphOffsetAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
    {"offset", form::Number(kolmxml::kUInt16Number)},
};
constexpr form::Element kGlyphOffsetForm{"glyphOffset", kGlyphOffsetAttributes};
constexpr form::Child kClassTableChildren[] = {{&kGlyphOffsetForm, 0, form::kAnyNumber}};
constexpr form::Attribute kClassTableAttributes[] = {{"glyphCount", form::Number(kolmxml::kUInt16Number)}};
constexpr form::Element kClassTableForm{"kernOffsetTable", kClassTableAttributes, kClassTableChildren};
constexpr form::Child kSideChildren[] = {{&kClassTableForm}};
constexpr form::Element kLeftForm{"leftOffsetTable", {}, kSideChildren};
constexpr form::Element kRightForm{"rightOffsetTable", {}, kSideChildren};
constexpr form::Attribute kValueAttributes[] = {
    {"col", form::Number(kolmxml::kUInt16Number)},
    {"value", form::Number(kolmxml::kInt16Number)},
};
constexpr form::Element kValueForm{"kernValue", kValueAttributes};
constexpr const char* kColumnKey[] = {"col"};
constexpr form::Child kRowChildren[] = {{&kValueForm, 0, form::kAnyNumber, kColumnKey}};
constexpr form::Attribute kRowAttributes[] = {{"class", form::Number(kolmxml::kUInt16Number)}};
constexpr form::Element kRowForm{"row", kRowAttributes, kRowChildren};
constexpr const char* kClassKey[] = {"class"};
constexpr form::Child kArrayChildren[] = {{&kRowForm, 0, form::kAnyNumber, kClassKey}};
constexpr form::Element kArrayForm{"kernValueArray", {}, kArrayChildren};
constexpr form::Child kSimpleArrayChildren[] = {{&kLeftForm}, {&kRightForm}, {&kArrayForm}};
// The three offsets are 16-bit fields shown with eight hex digits, so an offset of 16 reads
// 0x00000010. The width given here has to match the one OutputSimpleArray writes.
constexpr form::Attribute kSimpleArrayAttributes[] = {
    {"rowWidth", form::Number(kolmxml::kUInt16Number)},
    {"leftOffsetTableOffset", form::Number(kolmxml::kHex16Number, 8)},
    {"rightOffsetTableOffset", form::Number(kolmxml::kHex16Number, 8)},
    {"arrayOffset", form::Number(kolmxml::kHex16Number, 8)},
};
constexpr form::Element kSimpleArrayForm{"simpleArrayTable", kSimpleArrayAttributes,
                                         kSimpleArrayChildren};

constexpr const char* kFormatWords[] = {"0", "1", "2", "3"};
// Both bodies may be absent, since the dump leaves a subtable empty when it has no writer for the
// format.
constexpr form::Child kSubtableChildren[] = {{&kPairsForm, 0, 1}, {&kSimpleArrayForm, 0, 1}};
constexpr form::Attribute kSubtableAttributes[] = {
    {"format", form::Word(kFormatWords), form::Presence::kOptional},
    {"length", form::Number(kolmxml::kUInt32Number), form::Presence::kOptional},
    {"coverage", form::Number(kolmxml::kHex16Number, 4), form::Presence::kOptional},
    {"tupleIndex", form::Number(kolmxml::kInt16Number)},
    {"kernVertical", form::kYesNo},
    {"kernCrossStream", form::kYesNo},
    {"kernVariation", form::kYesNo},
};
constexpr form::Element kSubtableForm{"kernSubtable", kSubtableAttributes, kSubtableChildren};
constexpr form::Child kKernChildren[] = {{&kSubtableForm, 0, form::kAnyNumber}};
// These are the two texts OutputData writes for the version, and the fuse tells the forms apart by
// whether the value is 0.
constexpr const char* kVersionWords[] = {"0", "1.0"};
constexpr form::Attribute kKernAttributes[] = {
    {"version", form::Word(kVersionWords)},
    {"subtableCount", form::Number(kolmxml::kUInt32Number), form::Presence::kOptional},
};
constexpr form::Element kKernForm{"KERNTable", kKernAttributes, kKernChildren};

// One subtable's header as the document shows it, whichever form it came from.
struct SubtableHeader {
  // Tuple index and variation keep their defaults for a version-0 subtable, whose header has
  // neither.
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
  // A view of the base class's table data, made anew for each call and owning nothing.
  kolm::ByteView Table() const { return kolm::ByteView(GetTableData(), GetTableSize()); }
  void Write(const std::string& text) { OutputASCIIString(text.c_str()); }
  void OutputSimpleArray(kolm::ByteView subtable, size_t bodyStart);
  void OutputOrderedPairs(kolm::ByteView subtable, size_t bodyStart);
  void OutputClassTable(kolm::ByteView subtable, uint16_t offset);
};

// The offset counts from the start of the subtable, header included. The table there is a first
// glyph, a count and one 16-bit value for each glyph in a row: a first glyph of 36 with a count of
// 3 covers glyphs 36, 37 and 38.
void TKERNTableDumper::OutputClassTable(kolm::ByteView subtable, uint16_t offset) {
  uint16_t firstGlyph = 0, count = 0;
  // The whole value array is checked before the opening tag is written, so a class table that is
  // too short leaves no partial element behind.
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
  // An array offset equal to the subtable's size passes and gives no rows. A larger one has to be
  // refused, because the subtraction end - array below is unsigned and would wrap.
  if (!subtable.U16(bodyStart, rowWidth) || !subtable.U16(bodyStart + 2, left) ||
      !subtable.U16(bodyStart + 4, right) || !subtable.U16(bodyStart + 6, array) ||
      array > subtable.size()) {
    KOLMXML_THROW(ToolCode::kTooFewData, "simple array header past the subtable");
  }
  // The array runs to the first class table behind it, or to the subtable's end.
  size_t end = subtable.size();
  // Only a class table that starts behind the array can limit it. With the array at 16, the left
  // table at 40, the right one at 60 and a row width of 8, the array ends at 40 and has (40 - 16)
  // / 8 = 3 rows of 4 columns.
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
      // The row width is in bytes and a column takes two, so row 2, column 1 with a width of 8
      // lies 18 bytes into the array.
      if (!subtable.S16(array + row * rowWidth + col * 2, value)) KOLMXML_THROW(ToolCode::kTooFewData, "kerning values past the subtable");
      text += "\t\t\t\t\t<kernValue col=\"" + std::to_string(col) + "\" value=\"" +
              std::to_string(value) + "\" />\n";
    }
    Write(text + "\t\t\t\t</row>\n");
  }
  OutputASCIIString("\t\t\t</kernValueArray>\n\t\t</simpleArrayTable>\n");
}

void TKERNTableDumper::OutputOrderedPairs(kolm::ByteView subtable, size_t bodyStart) {
  kolm::Cursor in(subtable, bodyStart);
  const uint16_t count = in.U16();
  const uint16_t searchRange = in.U16(), entrySelector = in.U16(), rangeShift = in.U16();
  // One test of the cursor covers the four reads above. The pair array is then checked as a whole,
  // so the reads in the loop need no test of their own.
  if (!in.ok() || !subtable.Has(bodyStart + kPairsHeaderSize, size_t{count} * kPairSize)) {
    KOLMXML_THROW(ToolCode::kTooFewData, "pairs past the subtable");
  }
  std::string text = "\t\t<format0Table";
  form::AppendValue(text, form::AttributeOf(kPairsForm, "nPairs"), count);
  form::AppendValue(text, form::AttributeOf(kPairsForm, "searchRange"), searchRange);
  form::AppendValue(text, form::AttributeOf(kPairsForm, "entrySelector"), entrySelector);
  form::AppendValue(text, form::AttributeOf(kPairsForm, "rangeShift"), rangeShift);
  text += " >\n";
  char name[256];
  for (uint16_t i = 0; i < count; ++i) {
    // The three fields are read in their stored order, left, right, value, before any of them is
    // written, because each read moves the cursor on.
    const uint16_t left = in.U16(), right = in.U16();
    const int16_t value = in.S16();
    text += "\t\t\t<kernPair";
    form::AppendValue(text, form::AttributeOf(kPairForm, "left"), left);
    // The glyph number is written in any case; the name is added only when it is wanted and found,
    // and is converted to UTF-8 for the document.
    if (gIncludePSNames && GetGlyphName(left, name)) {
      kolm::xml::AppendAttribute(text, "leftName", kolmxml::MacRomanToUTF8(name));
    }
    form::AppendValue(text, form::AttributeOf(kPairForm, "right"), right);
    if (gIncludePSNames && GetGlyphName(right, name)) {
      kolm::xml::AppendAttribute(text, "rightName", kolmxml::MacRomanToUTF8(name));
    }
    form::AppendValue(text, form::AttributeOf(kPairForm, "value"), value);
    text += " />\n";
  }
  Write(text + "\t\t</format0Table>\n");
}

// Reads the header of the subtable at offset; false when it lies past the table.
bool ReadSubtableHeader(kolm::ByteView table, size_t offset, bool oldForm, SubtableHeader& header) {
  if (oldForm) {
    uint16_t length = 0;
    if (!table.U16(offset + 2, length) || !table.U16(offset + 4, header.coverage)) return false;
    header.length = length;
    // The older form has its format in the high byte: a coverage of 0x0201 is format 2, horizontal
    // and not cross-stream.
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
  // A length shorter than the header is refused as well. Each accepted subtable therefore moves
  // the walk on by at least 6 or 8 bytes, and a count that is too large ends in an error at the
  // table's end.
  return header.length >= header.bodyStart && table.Has(offset, header.length);
}

void TKERNTableDumper::OutputData(FILE*) {
  kolm::ByteView table = Table();
  uint16_t oldVersion = 0, oldCount = 0;
  // A 1.0 table starts with 0x00010000, so its first 16 bits are 1 and not 0. Version 0 keeps its
  // count in the next 16 bits, and its subtables follow at byte 4.
  const bool oldForm = table.U16(0, oldVersion) && table.U16(2, oldCount) && oldVersion == 0 && oldCount != 0;
  uint32_t count = oldCount;
  size_t offset = 4;
  // The 1.0 form has a 32-bit count at byte 4, which replaces the 16-bit one, and its subtables
  // start at byte 8.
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
    kolm::ByteView subtable;
    // The view ends with this subtable, so offsets inside the body count from its start and cannot
    // reach into the next one.
    if (!table.Sub(offset, header.length, subtable)) KOLMXML_THROW(ToolCode::kTooFewData, "subtable past the table");
    if (header.format == kSimpleArrayFormat) OutputSimpleArray(subtable, header.bodyStart);
    // The ordered pairs of the older form, whose subtables the 1.0 form's document leaves empty.
    if (oldForm && header.format == kOrderedPairsFormat) OutputOrderedPairs(subtable, header.bodyStart);
    OutputASCIIString("\t</kernSubtable>\n");
    // Subtables stand one behind another, and the stored length is the only link to the next.
    offset += header.length;
  }
  OutputASCIIString("</KERNTable>\n");
}

// ---- fuse ----

// Builds the table from the document: each subtable's header from its coverage (or its format
// and flags), and its pairs, sorted for the binary search the format provides. A subtable whose
// data the document does not hold (every format but the ordered pairs, and the ordered pairs of
// a 1.0 table, whose dump leaves them out) is refused with a pointer to the generic form.
class TKERNTableFuser : public TTableFuser {
 public:
  explicit TKERNTableFuser(KmemHandle font) : TTableFuser(font, kolm::tag::kern) {}
  // Copying and assigning both end in an exception, so a fuser has to be handled by pointer or
  // reference.
  TKERNTableFuser(const TKERNTableFuser& other) : TTableFuser(other) {
    KOLMXML_THROW(ToolCode::kInternal, "true");
  }
  TKERNTableFuser& operator=(const TKERNTableFuser& other) {
    TTableFuser::operator=(other);
    KOLMXML_THROW(ToolCode::kInternal, "true");
  }
  ~TKERNTableFuser() override = default;

  StructureHandle CreateElementNodeType(const SaxNode* node) override;
  void EndStructure(const std::string& structure) override;
  void AddChild(const std::string&, const std::string&) override {}

 private:
  struct Pair {
    uint16_t left, right;
    int16_t value;
  };
  struct Subtable {
    int line = 0;
    uint16_t coverage = 0;
    int16_t tupleIndex = 0;
    unsigned format = 0;
    // Set by the format0Table element and not by the pairs, so that an element without pairs still
    // makes a subtable of zero pairs.
    bool hasPairs = false;
    std::vector<Pair> pairs;
  };

  void StartSubtable(const SaxNode* node);
  void EndSubtable();
  [[noreturn]] void Refuse(ToolCode code, const std::string& what);

  // Taken from the root element, which starts before any subtable; the coverage rules and both
  // header sizes depend on it.
  bool fOldForm = false;
  // The subtable now being read; it is replaced at each kernSubtable start and turned into bytes
  // at its end.
  Subtable fSubtable;
  uint32_t fCount = 0;
  std::vector<uint8_t> fBody;  // the subtables built so far
};

// Takes the line from the current subtable, so that line has to be set before anything is refused.
void TKERNTableFuser::Refuse(ToolCode code, const std::string& what) {
  TKolmXmlException exception(static_cast<int32_t>(code), kSourceFile, __LINE__, "kernSubtable");
  exception.SetExtraText("line " + std::to_string(fSubtable.line) + ": " + what);
  exception.MarkRefusal();  // the report says what is wrong; no assertion failed
  throw exception;
}

// The base class sees every element first, and its handle is returned whether or not the element
// is handled here.
TTableFuser::StructureHandle TKERNTableFuser::CreateElementNodeType(const SaxNode* node) {
  StructureHandle handle = TTableFuser::CreateElementNodeType(node);
  if (NodeIsElement(node, "KERNTable")) {
    fOldForm = GetValue(node, "version") == 0;
  } else if (NodeIsElement(node, "kernSubtable")) {
    StartSubtable(node);
  } else if (NodeIsElement(node, "format0Table")) {
    fSubtable.hasPairs = true;
  } else if (NodeIsElement(node, "kernPair")) {
    Pair pair{static_cast<uint16_t>(GetValue(node, "left")),
              static_cast<uint16_t>(GetValue(node, "right")),
              static_cast<int16_t>(GetValue(node, "value"))};
    // Glyph numbers start at 0, so a font of 100 glyphs accepts 0 to 99. The check comes before
    // the pair is kept.
    if (pair.left >= GetGlyphCount() || pair.right >= GetGlyphCount()) {
      TKolmXmlException exception(static_cast<int32_t>(ToolCode::kGlyphTooLarge), kSourceFile,
                                  __LINE__, "tGlyph >= GetGlyphCount()");
      exception.SetExtraText("line " + std::to_string(node->line) + ": kernPair left=\"" +
                             std::to_string(pair.left) + "\" right=\"" +
                             std::to_string(pair.right) + "\"");
      throw exception;
    }
    fSubtable.pairs.push_back(pair);
  }
  return handle;
}

// The coverage: the document's, which its format and flags must agree with, or the one they make.
void TKERNTableFuser::StartSubtable(const SaxNode* node) {
  // Clears the pairs and flags of the subtable before it, which would otherwise be fused again
  // with this one.
  fSubtable = Subtable();
  fSubtable.line = node->line;
  const bool vertical = GetValue(node, "kernVertical") != 0;
  const bool crossStream = GetValue(node, "kernCrossStream") != 0;
  const bool variation = GetValue(node, "kernVariation") != 0;
  const bool hasFormat = node->FindAttribute("format") != nullptr;
  const unsigned format = static_cast<unsigned>(GetValue(node, "format"));
  // The coverage that format and flags alone would give. Format 0, horizontal, without
  // cross-stream makes 0x0001 in version 0 but 0x0000 in 1.0.
  uint16_t made = 0;
  if (fOldForm) {
    made = static_cast<uint16_t>(format << 8 | (vertical ? 0 : kOldHorizontal) |
                                 (crossStream ? kOldCrossStream : 0));
  } else {
    made = static_cast<uint16_t>(format | (vertical ? kVertical : 0) |
                                 (crossStream ? kCrossStream : 0) | (variation ? kVariation : 0));
  }
  if (node->FindAttribute("coverage") == nullptr) {
    if (!hasFormat) Refuse(ToolCode::kXMLParse, "kernSubtable gives neither format nor coverage");
    // Version 0 has no bit for variation, so made could not show it. When a coverage is given, the
    // comparison further down refuses the same case.
    if (fOldForm && variation) Refuse(ToolCode::kXMLParse, "a version-0 subtable cannot vary");
    fSubtable.coverage = made;
  } else {
    // The document's word is kept whole, so bits that neither the format nor the flags describe
    // survive. A version-0 coverage of 0x0009 stays 0x0009, although only its format and the bits
    // 0x0001 and 0x0004 are compared.
    fSubtable.coverage = static_cast<uint16_t>(GetValue(node, "coverage"));
  }
  SubtableHeader shown;  // what the dump shows of the coverage
  shown.coverage = fSubtable.coverage;
  if (fOldForm) {
    shown.format = shown.coverage >> 8;
    shown.vertical = (shown.coverage & kOldHorizontal) == 0;
    shown.crossStream = (shown.coverage & kOldCrossStream) != 0;
  } else {
    shown.format = shown.coverage & kFormatMask;
    shown.vertical = (shown.coverage & kVertical) != 0;
    shown.crossStream = (shown.coverage & kCrossStream) != 0;
    shown.variation = (shown.coverage & kVariation) != 0;
  }
  // The format is compared only when the document gives it, while the three flags are compared in
  // every case. A coverage made from them above agrees by construction.
  if ((hasFormat && shown.format != format) || shown.vertical != vertical ||
      shown.crossStream != crossStream || shown.variation != variation) {
    Refuse(ToolCode::kXMLParse, "the format and the flags of kernSubtable disagree with its coverage \"0x" +
                                    kolm::hex::Number(shown.coverage, 4) + "\"");
  }
  fSubtable.format = shown.format;
  fSubtable.tupleIndex = static_cast<int16_t>(GetValue(node, "tupleIndex"));
}

// Runs when the kernSubtable element ends, once all its pairs are known, since the length and the
// search fields depend on their number.
void TKERNTableFuser::EndSubtable() {
  Subtable& subtable = fSubtable;
  if (subtable.format != kOrderedPairsFormat || !subtable.hasPairs) {
    Refuse(ToolCode::kCannotFuse,
           subtable.format == kOrderedPairsFormat
               ? "kernSubtable of format 0 without a format0Table: the pairs of a version 1.0 "
                 "'kern' table are fused from the generic form (-g)"
               : "kernSubtable of format " + std::to_string(subtable.format) +
                     ": its data are fused from the generic form (-g)");
  }
  // Left and right are joined into one 32-bit key with the left glyph on top: the pair 2, 900
  // gives 0x00020384 and stands before 3, 5 with 0x00030005. Pairs with equal keys keep their
  // document order.
  std::stable_sort(subtable.pairs.begin(), subtable.pairs.end(), [](const Pair& a, const Pair& b) {
    return (uint32_t{a.left} << 16 | a.right) < (uint32_t{b.left} << 16 | b.right);
  });
  const size_t count = subtable.pairs.size();
  const size_t header = fOldForm ? kOldHeaderSize : kHeaderSize;
  // Three pairs take 6 + 8 + 18 = 32 bytes in version 0 and 34 in 1.0. The 16-bit length of
  // version 0 allows 10920 pairs, which make 65534 bytes; in 1.0 the pair count is the limit, at
  // 65535.
  const size_t length = header + kPairsHeaderSize + kPairSize * count;
  // Both counts and the older form's length are 16-bit fields.
  if (count > UINT16_MAX || (fOldForm && length > UINT16_MAX)) {
    Refuse(ToolCode::kXMLParse, "more pairs than a subtable holds (" + std::to_string(count) + ")");
  }
  std::vector<uint8_t> bytes(length);
  uint8_t* at = bytes.data();
  if (fOldForm) {
    kolm::StoreU16(at, 0);  // the subtable's version
    kolm::StoreU16(at + 2, static_cast<uint16_t>(length));
    kolm::StoreU16(at + 4, subtable.coverage);
  } else {
    // The 1.0 header begins with its 32-bit length, with no version field before it, so the
    // coverage stands at byte 4 in both forms.
    kolm::StoreU32(at, static_cast<uint32_t>(length));
    kolm::StoreU16(at + 4, subtable.coverage);
    kolm::StoreU16(at + 6, static_cast<uint16_t>(subtable.tupleIndex));
  }
  at += header;
  // No pairs: all fields 0, as OpenType fonts give them.
  const kolm::SearchFields search =
      kolm::ExpectedSearchFields(uint32_t(count), uint16_t(kPairSize), kolm::kNoUnitsSelectorOpenType);
  kolm::StoreU16(at, static_cast<uint16_t>(count));
  kolm::StoreU16(at + 2, search.searchRange);
  kolm::StoreU16(at + 4, search.entrySelector);
  kolm::StoreU16(at + 6, search.rangeShift);
  at += kPairsHeaderSize;
  for (const Pair& pair : subtable.pairs) {
    kolm::StoreU16(at, pair.left);
    kolm::StoreU16(at + 2, pair.right);
    // The cast keeps the bits of a negative value, so -20 is stored as 0xFFEC and read back as
    // -20.
    kolm::StoreU16(at + 4, static_cast<uint16_t>(pair.value));
    at += kPairSize;
  }
  // Subtables are appended in document order, and the count has to grow with the body because the
  // table header is written from it later.
  fBody.insert(fBody.end(), bytes.begin(), bytes.end());
  ++fCount;
}

// Only two elements matter here. A subtable ends before the root does, so the body is complete
// when the table header is built.
void TKERNTableFuser::EndStructure(const std::string& structure) {
  if (StructureEndsElement(structure, "kernSubtable")) {
    EndSubtable();
  } else if (StructureEndsElement(structure, "KERNTable")) {
    // Version 0 stores the number of subtables in 16 bits, so a larger number is refused before
    // the cast below could cut it.
    if (fOldForm && fCount > UINT16_MAX) {
      KOLMXML_THROW(ToolCode::kXMLParse, "more subtables than a version-0 table holds");
    }
    // The header is 4 or 8 bytes long, the same offsets at which OutputData starts to look for
    // subtables.
    std::vector<uint8_t> table(fOldForm ? 4 : 8);
    if (fOldForm) {
      kolm::StoreU16(&table[0], 0);
      kolm::StoreU16(&table[2], static_cast<uint16_t>(fCount));
    } else {
      kolm::StoreU32(&table[0], kVersion1);
      kolm::StoreU32(&table[4], fCount);
    }
    table.insert(table.end(), fBody.begin(), fBody.end());
    StoreTable(table);
  }
}

// Ties the 'kern' tag to its dumper, its fuser and the form of its document. The form stands for
// both directions, so an attribute the dump adds has to be added there too.
const kolmxml::TableClassRegistration<TKERNTableDumper, TKERNTableFuser> kKERNClasses{
    {kolm::tag::kern}, &kKernForm};

}  // namespace
