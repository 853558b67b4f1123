// The width-delta part of the 'just' table as a justTable document: per direction, the glyphs
// grouped by the width-delta cluster their lookup value names, each group with every record of
// its cluster. There is no fuse of this document; the dispatch sends a 'just' fuse to the generic
// form.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "GlyphTables.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "LookupTables/LookupTables.h"
#include "TableRegistry.h"
#include "ToolUtilities.h"
#include "WalkTableDocument.h"
#include "XmlWriter.h"

namespace {

// Turns the two direction parts of a 'just' table into XML text, one direction at a time. Control
// runs from the entry function, which begins the document with the DTD, to a routine that opens
// the glyph names and the table, and then to a pass per direction that looks up every glyph, sorts
// the glyphs by value and appends the records of each value. The routines share the table view and
// the caller's usn, and a false result has to stop the caller. A direction's body is gathered in
// one string and written only after all of it has been read.
constexpr char kSourceFile[] = "Sources/JUSTTable";
constexpr uint16_t kNoClass = 0xFFFF;
constexpr size_t kDirectionHeaderSize = 6;
// One 32-bit class, four 32-bit limits and two 16-bit flag words: 4 + 16 + 4 = 24 bytes.
constexpr size_t kRecordSize = 24;
constexpr size_t kRecordCountSize = 4;
constexpr uint16_t kUnlimited = 0x1000;
constexpr uint16_t kPriorityMask = 0x0003;

using kolmxml::ToolCode;

void Fail(USNBlock* usn, ToolCode code, int line) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line);
}

// A direction's widthDeltaTable is optional because a cluster offset of 0 leaves the direction
// element empty. The default of unlimited has to stay false, since the dump writes that attribute
// only when it is true.
const std::vector<std::string> kDTD = {
    "<!DOCTYPE justTable [\n",
    "<!ELEMENT justTable (horizontalJust?, verticalJust?)>\n",
    "<!ELEMENT horizontalJust (widthDeltaTable?)>\n",
    "<!ELEMENT verticalJust (widthDeltaTable?)>\n",
    "<!ELEMENT widthDeltaTable ( widthDeltaEntry* ) >\n",
    "<!ELEMENT widthDeltaEntry ( glyphTable, widthDeltaRecord* ) >\n",
    "<!ELEMENT glyphTable (glyph+) >\n",
    "<!ELEMENT widthDeltaRecord ( growFlags, shrinkFlags ) >\n",
    "<!ELEMENT glyph EMPTY >\n",
    "<!ELEMENT growFlags EMPTY >\n",
    "<!ELEMENT shrinkFlags EMPTY >\n",
    "<!ATTLIST justTable version CDATA #IMPLIED\n",
    "\tformat CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST widthDeltaRecord justClass CDATA #IMPLIED\n",
    "\tbeforeGrowLimit CDATA #IMPLIED\n",
    "\tbeforeShrinkLimit CDATA #IMPLIED\n",
    "\tafterGrowLimit CDATA #IMPLIED\n",
    "\tafterShrinkLimit CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST growFlags unlimited (true|false) \"false\"\n",
    "\tpriority (kashida|whitespace|intercharacter|null) \"intercharacter\"\n",
    ">\n",
    "<!ATTLIST shrinkFlags unlimited (true|false) \"false\"\n",
    "\tpriority (kashida|whitespace|intercharacter|null) \"intercharacter\"\n",
    ">\n",
    "<!ATTLIST glyph glyphID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    ">\n",
    "]>\n\n",
};

// The mask keeps the low two bits, so the index stays within the four words. Flags of 0x1002 give
// unlimited true and the priority intercharacter; 0x0001 gives the priority whitespace alone.
void AppendJustFlags(std::string& text, uint16_t flags) {
  static const char* const kPriorities[] = {"kashida", "whitespace", "intercharacter", "null"};
  if ((flags & kUnlimited) != 0) kolm::xml::AppendAttribute(text, "unlimited", "true");
  kolm::xml::AppendAttribute(text, "priority", kPriorities[flags & kPriorityMask]);
}

std::string FixedText(uint32_t value) {
  char buffer[64] = "";
  FixedToDecimalString(static_cast<KolmFixed>(value), buffer);
  // The return copies the text into a string, so nothing refers to the local buffer afterwards.
  return buffer;
}

// One width-delta record, its fields in their stored order; the caller proved its bytes inside.
void AppendWidthDeltaRecord(kolm::Cursor record, std::string& text) {
  text += "\t\t\t\t<widthDeltaRecord";
  kolm::xml::AppendAttribute(text, "justClass", record.U32());
  for (const char* name :
       {"beforeGrowLimit", "beforeShrinkLimit", "afterGrowLimit", "afterShrinkLimit"}) {
    kolm::xml::AppendAttribute(text, name, FixedText(record.U32()));
  }
  // The cursor moves with every read, and the two initializers run from left to right, so the grow
  // flags take the first word and the shrink flags the second.
  const uint16_t growFlags = record.U16(), shrinkFlags = record.U16();
  text += ">\n\t\t\t\t\t<growFlags";
  AppendJustFlags(text, growFlags);
  text += " />\n\t\t\t\t\t<shrinkFlags";
  AppendJustFlags(text, shrinkFlags);
  text += " />\n\t\t\t\t</widthDeltaRecord>\n";
}

// Every record of the cluster that a lookup value names: its offset from the start of the
// cluster table, where the cluster's record count stands, its records after it. False when the
// cluster goes past the table.
bool AppendWidthDeltaCluster(kolm::ByteView table, size_t clusters, uint16_t value,
                             std::string& text) {
  // The value is a byte offset, not an index. With the cluster table at 200, a value of 28 puts
  // the record count at 228 and the first record at 232.
  const size_t cluster = clusters + value;
  uint32_t count = 0;
  kolm::ByteView records;
  // The count has to be read before it can size the view, and the order of the condition ensures
  // that. Three records need 4 + 72 bytes. Once the view is made, the loop below stays inside it
  // for every index under count.
  if (!table.U32(cluster, count) ||
      !table.Sub(cluster + kRecordCountSize, size_t{count} * kRecordSize, records)) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) AppendWidthDeltaRecord(kolm::Cursor(records, size_t{i} * kRecordSize), text);
  return true;
}

// Both the direction's offset and the cluster offset stored in it count from the start of the
// whole table. For a direction at 10, the cluster offset is read at 12 and the lookup begins at
// 16, right after the six header bytes.
bool DumpJUSTDirection(KmemHandle font, kolm::ByteView table, size_t direction,
                       uint32_t glyphCount, kolmxml::GlyphNames& names, USNBlock* usn) {
  uint16_t cluster = 0;
  if (!table.Has(direction, kDirectionHeaderSize) || !table.U16(direction + 2, cluster)) {
    Fail(usn, ToolCode::kJustMalformed, __LINE__);
    return false;
  }
  // Without clusters the direction is valid but has no body, so nothing is written and the caller
  // still closes the element.
  if (cluster == 0) return true;
  if (!table.Has(cluster, kRecordCountSize)) {
    Fail(usn, ToolCode::kJustMalformed, __LINE__);
    return false;
  }
  // The lookup's own length is not known here, so the view runs on to the end of the table.
  const kolm::ByteView lookup = table.From(direction + kDirectionHeaderSize);
  // (value, glyph) for every glyph the lookup gives a value; sorted, each value's glyphs stand
  // together in glyph order, the values ascending.
  std::vector<std::pair<uint16_t, uint32_t>> classes;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    uint8_t found = 0;
    uint16_t value = DoGenericLookup(lookup.data(), static_cast<uint32_t>(lookup.size()),
                                     static_cast<uint16_t>(glyph), &found, usn);
    // The error code is tested after every glyph, before the value is used, and the first error
    // ends the direction.
    if (usn->code != 0) {
      MapLookupError(usn);
      kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
      ReportError(usn);
      return false;
    }
    // A value of 0 is a real offset, that of the first cluster, so found tells whether the glyph
    // has a value and 0xFFFF alone marks no class.
    if (found != 0 && value != kNoClass) classes.emplace_back(value, glyph);
  }
  std::sort(classes.begin(), classes.end());
  std::string text = "\t\t<widthDeltaTable>\n";
  // The outer loop has no step of its own: the inner one moves first past every glyph with this
  // value, at least one, so each entry has a glyph and the loop ends.
  for (size_t first = 0; first < classes.size();) {
    const uint16_t value = classes[first].first;
    text += "\t\t\t<widthDeltaEntry>\n\t\t\t\t<glyphTable>\n";
    for (; first < classes.size() && classes[first].first == value; ++first) {
      const uint32_t glyph = classes[first].second;
      text += "\t\t\t\t\t<glyph";
      kolm::xml::AppendAttribute(text, "glyphID", glyph);
      if (!names.AppendAttribute(glyph, text, usn)) return false;
      text += " />\n";
    }
    text += "\t\t\t\t</glyphTable>\n";
    if (!AppendWidthDeltaCluster(table, cluster, value, text)) {
      Fail(usn, ToolCode::kJustMalformed, __LINE__);
      return false;
    }
    text += "\t\t\t</widthDeltaEntry>\n";
  }
  text += "\t\t</widthDeltaTable>\n";
  return kolmxml::WriteDocumentText(text, usn);
}

void DumpJUSTTable(KmemHandle font, USNBlock* usn) {
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  if (KolmFontHasTable(font, kolm::tag::post, usn) == 0) {
    // A result of 0 can mean a failed call as well as an absent table, so the failure is ruled out
    // before the missing 'post' is reported.
    if (kolmxml::FrameworkCallFailed(usn)) return;
    return Fail(usn, ToolCode::kNoPostTable, __LINE__);
  }
  kolmxml::GlyphNames names;
  if (!names.Open(font, usn)) return;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  kolmxml::FrameworkPtr copy(KolmGetFontTablePtr(font, kolm::tag::just, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!copy || length == 0) return Fail(usn, ToolCode::kJustMalformed, __LINE__);
  // The view only refers to the bytes that copy holds, so copy has to live as long as table is
  // used.
  kolm::ByteView table(copy.get(), length);
  uint16_t horizontal = 0, vertical = 0;
  if (!table.U16(6, horizontal) || !table.U16(8, vertical)) {
    return Fail(usn, ToolCode::kJustMalformed, __LINE__);
  }
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  if (!kolmxml::WriteDocumentText("<justTable version=\"1.0\" format=\"0\">\n", usn)) return;
  for (auto [offset, element] : {std::pair{horizontal, "horizontalJust"},
                                 std::pair{vertical, "verticalJust"}}) {
    // An offset of 0 means the font has no data for this direction, and its element is left out.
    if (offset == 0) continue;
    if (!kolmxml::WriteDocumentText(std::string("\t<") + element + ">\n", usn)) return;
    if (!DumpJUSTDirection(font, table, offset, glyphCount, names, usn)) return;
    if (!kolmxml::WriteDocumentText(std::string("\t</") + element + ">\n", usn)) return;
  }
  kolmxml::WriteDocumentText("</justTable>\n\n", usn);
}

}  // namespace

void ProcessJUSTDump(KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginTableDocument(kDTD, usn)) return;
  DumpJUSTTable(font, usn);
}

namespace {
// The fuse stays refused: the dispatch points 'just' to the generic form.
const kolmxml::TableRegistration kRegistration(kolm::tag::just, ProcessJUSTDump, nullptr);
}  // namespace
