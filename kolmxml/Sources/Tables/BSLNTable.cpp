// The 'bsln' table as a bslnTable document: the 32 baseline deltas or control points and, in the
// formats with a lookup, the baseline class of every glyph the lookup holds. No fuse reads it back.
#include <cstdio>
#include <iterator>
#include <string>

#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "LookupTables/LookupTables.h"
#include "TableClasses.h"
#include "XmlWriter.h"

namespace {

// Prints the baseline table from a view of its bytes. OutputData reads the header, derives from
// the format number whether deltas or control points follow and whether a lookup comes after them,
// and checks the length once for that layout. OutputValues then writes the 32 fixed entries, and
// OutputGlyphBaselines asks the lookup about each glyph of the font. Short data and failed lookups
// end in an exception.
constexpr char kSourceFile[] = "Sources/TBSLNTableDumper";
// Version in 4 bytes, then format and default baseline in 2 bytes each.
constexpr size_t kHeaderSize = 8;
constexpr unsigned kBaselineCount = 32;
// Also the offset of the lookup in format 1.
constexpr size_t kDeltasEnd = kHeaderSize + 2 * kBaselineCount;           // 72
// Two bytes later than for deltas, for the standard glyph in front of the points; the lookup of
// format 3 starts here.
constexpr size_t kControlPointsEnd = kHeaderSize + 2 + 2 * kBaselineCount;  // 74

using kolmxml::ToolCode;

// The null entry at the end stops OutputLines.
const char* const kDTDLines[] = {
    "<!DOCTYPE bslnTable [\n",
    "<!ELEMENT bslnTable ( format0bsln | format1bsln | format2bsln | format3bsln )>\n",
    "<!ELEMENT format0bsln ( bslnDelta+ ) >\n",
    "<!ELEMENT format1bsln ( bslnDelta+, glyphBaseline+ ) >\n",
    "<!ELEMENT format2bsln ( ctlPoint+ ) >\n",
    "<!ELEMENT format3bsln ( ctlPoint+, glyphBaseline+ ) >\n",
    "<!ELEMENT bslnDelta EMPTY>\n",
    "<!ELEMENT glyphBaseline EMPTY>\n",
    "<!ELEMENT stdGlyph EMPTY>\n",
    "<!ELEMENT ctlPoint EMPTY>\n",
    "<!ATTLIST bslnTable version CDATA #REQUIRED\n",
    "\tdefaultBaseline CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST bslnDelta type CDATA #REQUIRED\n",
    "\tdelta CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST glyphBaseline glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    "\tbaselineClass CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST format2bsln glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST format3bsln glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST ctlPoint baselineType CDATA #REQUIRED\n",
    "\tpoint CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

// The name of a baseline class; classes past the named ones are numbered, whatever their value.
std::string BaselineName(uint16_t baselineClass) {
  // Indexed by class number, so the order matters: class 4 is Math, and class 5 is written as
  // Baseline type 5.
  static const char* const kNames[] = {"Roman", "Ideographic centered", "Ideographic low",
                                       "Hanging", "Math"};
  if (baselineClass < std::size(kNames)) return kNames[baselineClass];
  return "Baseline type " + std::to_string(baselineClass);
}

// Keeps no data between calls; every method works on the bytes the base class holds.
class TBSLNTableDumper : public TTableDumper {
 public:
  explicit TBSLNTableDumper(KmemHandle font) : TTableDumper(font, kolm::tag::bsln) {}
  ~TBSLNTableDumper() override = default;

  void OutputDTD(FILE*) override {
    if (kolmxml::OutputLines(kDTDLines) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
  }
  void OutputData(FILE* stream) override;

 private:
  // Makes a fresh view on each call, without copying the table.
  kolm::ByteView Table() const { return kolm::ByteView(GetTableData(), GetTableSize()); }
  void Write(const std::string& text) { OutputASCIIString(text.c_str()); }
  // The 32 values from offset, each as one element line.
  void OutputValues(size_t offset, const char* element, const char* nameAttribute,
                    const char* valueAttribute, bool isSigned);
  void OutputGlyphBaselines(size_t lookupOffset);
};

// Entry i lies at offset + 2 * i, and its index supplies the baseline name. The lines are
// collected and written together, so a read that fails prints none of them.
void TBSLNTableDumper::OutputValues(size_t offset, const char* element, const char* nameAttribute,
                                    const char* valueAttribute, bool isSigned) {
  std::string text;
  for (unsigned i = 0; i < kBaselineCount; ++i) {
    uint16_t value = 0;
    if (!Table().U16(offset + 2 * i, value)) KOLMXML_THROW(ToolCode::kTooFewData, "table shorter than its format needs");
    text += std::string("\t\t<") + element;
    kolm::xml::AppendAttribute(text, nameAttribute, BaselineName(static_cast<uint16_t>(i)));
    // The same 16 bits mean different things: 0xFFF6 is -10 as a delta but 65526 as a point
    // number.
    if (isSigned) {
      kolm::xml::AppendAttribute(text, valueAttribute, static_cast<int16_t>(value));
    } else {
      kolm::xml::AppendAttribute(text, valueAttribute, value);
    }
    text += " />\n";
  }
  Write(text);
}

// Goes by the font's glyphs rather than the lookup's own layout, so it needs no knowledge of the
// lookup format; DoGenericLookup deals with that.
void TBSLNTableDumper::OutputGlyphBaselines(size_t lookupOffset) {
  const kolm::ByteView lookup = Table().From(lookupOffset);
  const uint32_t glyphCount = GetGlyphCount();
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    uint8_t found = 0;
    uint16_t value = DoGenericLookup(lookup.data(), static_cast<uint32_t>(lookup.size()),
                                     static_cast<uint16_t>(glyph), &found, USN());
    // Tested before found and value, which mean nothing after a failure. The framework's code is
    // translated first so that the exception carries the tool's own.
    if (USN()->code != 0) {
      MapFrameworkStatus(USN());
      throw TKolmXmlException(USN()->code, kSourceFile, __LINE__, nullptr);
    }
    // A separate flag is needed because 0 is a valid class, Roman.
    if (found == 0) continue;
    OutputASCIIString("\t\t<glyphBaseline ");
    OutputGlyphRef(static_cast<uint16_t>(glyph));
    std::string rest;
    kolm::xml::AppendAttribute(rest, "baselineClass", BaselineName(value));
    Write(rest + " />\n");
  }
}

void TBSLNTableDumper::OutputData(FILE*) {
  int32_t version = 0;
  uint16_t format = 0, defaultBaseline = 0;
  // All three reads must succeed before the first tag is written.
  if (!Table().S32(0, version) || !Table().U16(4, format) || !Table().U16(6, defaultBaseline)) {
    KOLMXML_THROW(ToolCode::kTooFewData, "table shorter than its header");
  }
  // Rounds the 16.16 version to a whole number: 0x00010000 gives 1 and 0x00018000 gives 2. The
  // 64-bit sum keeps the largest versions from overflowing.
  Write("<bslnTable version=\"" + std::to_string((int64_t{version} + 0x8000) >> 16) +
        ".0\" defaultBaseline=\"" + std::to_string(defaultBaseline) + "\" >\n");
  if (format > 3) KOLMXML_THROW(ToolCode::kBadBaselineFormat, "true");
  // Formats 0 and 1 carry deltas, 2 and 3 a standard glyph and its control points; 1 and 3
  // add a lookup behind them.
  const bool controlPoints = format >= 2;
  const bool hasLookup = format == 1 || format == 3;
  const size_t valuesEnd = controlPoints ? kControlPointsEnd : kDeltasEnd;
  // A lookup must have at least its first 2 bytes, so formats 0 to 3 need 72, 74, 74 and 76 bytes.
  if (Table().size() < valuesEnd + (hasLookup ? 2 : 0)) {
    KOLMXML_THROW(ToolCode::kTooFewData, "table shorter than its format needs");
  }
  // One string for start and end tag, so that the two match, such as format2bsln.
  const std::string element = "format" + std::to_string(format) + "bsln";
  if (controlPoints) {
    uint16_t standardGlyph = 0;
    if (!Table().U16(kHeaderSize, standardGlyph)) KOLMXML_THROW(ToolCode::kTooFewData, "table shorter than its format needs");
    Write("\t<" + element);
    OutputGlyphRef(standardGlyph);
    OutputASCIIString(" >\n");
    OutputValues(kHeaderSize + 2, "ctlPoint", "baselineType", "point", false);
  } else {
    Write("\t<" + element + ">\n");
    OutputValues(kHeaderSize, "bslnDelta", "type", "delta", true);
  }
  // The lookup begins where the fixed values end, so valuesEnd serves both as length limit and as
  // offset.
  if (hasLookup) OutputGlyphBaselines(valuesEnd);
  Write("\t</" + element + ">\n</bslnTable>\n");
}

const kolmxml::TableClassRegistration<TBSLNTableDumper, kolmxml::NoTableFuser> kBSLNClasses{
    kolm::tag::bsln};

}  // namespace
