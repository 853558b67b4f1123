// The 'gvar' table as a GVARTable document: the header, the shared coordinate sets, and for each
// glyph with variation data its tuples with their peaks, regions and unpacked point deltas.
#include <cstdio>
#include <string>
#include <vector>

#include "GVARTableDumper.h"
#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableClasses.h"
#include "TableFusers/GVARTableFuser.h"
#include "TupleVariations.h"

namespace {

// Dumps a variation table as XML and declares the form a fused document must have. OutputData
// drives the dump: ReadHeader fills fHeader, OutputGlobalCoordinates checks and prints the shared
// sets, and OutputGlyph then runs once for each glyph number. That order matters, since the later
// steps read fHeader and SharedPeak counts on the range checked before it. OutputGlyph also sets
// fGlyphPointCount, which UnpackPointNumbers uses as its limit. Malformed input leaves by an
// exception, so elements already written may stay unclosed. The constants at the end tie the
// dumper, the fuser and the form to the table's tag.
constexpr char kSourceFile[] = "Sources/TGVARTableDumper";
// Added to each glyph's own point or component count, so a glyph with 10 points has valid numbers
// 0 to 13.
constexpr uint32_t kPhantomPoints = 4;
constexpr size_t kGlyphNameBytes = 256;

using kolmxml::ToolCode;

// Keep these declarations in step with the form constants near the end of the file: an attribute
// that is #IMPLIED here is kOptional there, and element names and nesting must agree.
const char* const kDTDLines[] = {
    "<!DOCTYPE GVARTable [\n",
    "<!ELEMENT GVARTable ( (axisGlobalCoordinates*), (glyphData*) )>\n",
    "<!ELEMENT axisGlobalCoordinates ( globalCoordinate* )>\n",
    "<!ELEMENT globalCoordinate EMPTY>\n",
    "<!ELEMENT glyphData (tuple*)>\n",
    "<!ELEMENT tuple ((tupleCoordinate*), (intermediateCoordinate*), (tuplePoint*))>\n",
    "<!ELEMENT tupleCoordinate EMPTY>\n",
    "<!ELEMENT intermediateCoordinate EMPTY>\n",
    "<!ELEMENT tuplePoint EMPTY>\n",
    "<!ATTLIST GVARTable format CDATA #REQUIRED\n",
    "\taxisCount CDATA #REQUIRED\n",
    "\tglobalCoordCount CDATA #REQUIRED\n",
    "\toffsetToCoord CDATA #IMPLIED\n",
    "\tglyphCount CDATA #REQUIRED\n",
    "\tflags CDATA #REQUIRED\n",
    "\toffsetToData CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST axisGlobalCoordinates index CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST globalCoordinate axisRefID CDATA #REQUIRED\n",
    "\taxisTag CDATA #IMPLIED\n",
    "\taxisName CDATA #IMPLIED\n",
    "\tvalue CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST glyphData glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #REQUIRED\n",
    "\toffset CDATA #IMPLIED\n",
    "\tsize CDATA #IMPLIED\n",
    "\ttuplesSharePoints CDATA #REQUIRED\n",
    "\ttupleCount CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST tuple size CDATA #REQUIRED\n",
    "\tindex CDATA #IMPLIED\n",
    "\tembeddedTupleCoordinates CDATA #REQUIRED\n",
    "\tintermediateTuple CDATA #REQUIRED\n",
    "\tprivatePointNumbers CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST tupleCoordinate axisRefID CDATA #REQUIRED\n",
    "\taxisTag CDATA #IMPLIED\n",
    "\taxisName CDATA #IMPLIED\n",
    "\tvalue CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST intermediateCoordinate axisRefID CDATA #REQUIRED\n",
    "\taxisTag CDATA #IMPLIED\n",
    "\taxisName CDATA #IMPLIED\n",
    "\tfrom CDATA #REQUIRED\n",
    "\tto CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST tuplePoint number CDATA #REQUIRED\n",
    "\txDelta CDATA #REQUIRED\n",
    "\tyDelta CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

// Gives a whole delta six decimals, so -12 becomes "-12.000000". A float holds every 16-bit
// integer exactly, and the longest result, "-32768.000000", fits the buffer easily.
std::string DeltaText(int16_t delta) {
  char text[32];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(static_cast<float>(delta)));
  return text;
}

}  // namespace

void TGVARTableDumper::OutputDTD(FILE*) {
  if (kolmxml::OutputLines(kDTDLines) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
}

// Reads the fields in file order and tests the cursor once at the end, so no field may be used
// before that test. It must run before any other method that reads fHeader.
void TGVARTableDumper::ReadHeader() {
  kolm::Cursor in(Table());
  fHeader.version = static_cast<KolmFixed>(in.U32());
  fHeader.axisCount = in.U16();
  fHeader.globalCoordCount = in.U16();
  fHeader.offsetToCoord = in.U32();
  fHeader.glyphCount = in.U16();
  fHeader.flags = in.U16();
  fHeader.offsetToData = in.U32();
  if (!in.ok()) KOLMXML_THROW(ToolCode::kGvarMalformed, "iTableSize < sizeof( gvarHeader )");
  // One flag bit chooses 4-byte or 2-byte offsets. The array has one entry more than there are
  // glyphs, because a glyph's data end where the next glyph's begin: 3 glyphs with short offsets
  // need 4 entries, or 8 bytes.
  size_t entrySize = (fHeader.flags & kolmxml::kGVARLongOffsets) != 0 ? 4 : 2;
  if (!Table().Has(kolmxml::kGVARHeaderSize, (size_t{fHeader.glyphCount} + 1) * entrySize)) {
    KOLMXML_THROW(ToolCode::kGvarMalformed, "glyph offsets past the table");
  }
}

// Accepts 0 up to and including glyphCount, the last being the end of the final glyph's data. As
// glyphCount is at most 65535, the last glyph is at most 65534 and a caller's glyph + 1 still fits
// the 16-bit parameter.
uint32_t TGVARTableDumper::GetGlyphOffsetEntry(uint16_t glyph) const {
  // ReadHeader has checked that every entry lies in the table.
  uint32_t offset = 0;
  if (!kolm::OffsetArrayEntry(Table(), kolmxml::kGVARHeaderSize, glyph,
                              (fHeader.flags & kolmxml::kGVARLongOffsets) != 0, offset)) {
    KOLMXML_THROW(ToolCode::kGvarMalformed, "glyph offsets past the table");
  }
  return offset;
}

// The FILE argument is unused; text goes out through OutputASCIIString. The shared sets must come
// before the glyphs, both for the document's form and because their range check serves the tuples
// that refer to them.
void TGVARTableDumper::OutputData(FILE*) {
  ReadHeader();
  std::string flags = kolm::hex::Number(fHeader.flags, 4);
  OutputASCIIString(("<GVARTable format=\"" + kolmxml::VersionText(fHeader.version) +
                     "\" axisCount=\"" + std::to_string(fHeader.axisCount) +
                     "\" globalCoordCount=\"" + std::to_string(fHeader.globalCoordCount) +
                     "\" offsetToCoord=\"" + kolm::hex::Number(fHeader.offsetToCoord, 8) +
                     "\" glyphCount=\"" + std::to_string(fHeader.glyphCount) + "\" flags=\"" +
                     flags + "\" offsetToData=\"" + kolm::hex::Number(fHeader.offsetToData, 8) +
                     "\">\n")
                        .c_str());
  OutputGlobalCoordinates();
  for (uint32_t glyph = 0; glyph < fHeader.glyphCount; ++glyph) {
    if (gVerbose) std::fprintf(stderr, "Calculating data for glyph %u\n", glyph);
    OutputGlyph(static_cast<uint16_t>(glyph));
  }
  OutputASCIIString("</GVARTable>\n");
}

void TGVARTableDumper::OutputGlobalCoordinates() {
  // Computed in 64 bits because 65535 sets of 65535 axes would overflow 32. For 3 sets of 2 axes
  // the result is 12 bytes.
  uint64_t setsSize = 2ull * fHeader.globalCoordCount * fHeader.axisCount;
  uint32_t length = fHeader.offsetToData - fHeader.offsetToCoord;
  // Sets that need more room than the header's offsets leave them get an error code of their own,
  // apart from the general malformed one.
  if (length < setsSize) {
    KOLMXML_THROW(ToolCode::kGvarCoordCount,
                  "tLength < iHeader->fGlobalCoordCount * iHeader->fAxisCount * sizeof( shortFrac )");
  }
  // The offsets come from the file and say nothing about the real table length, so the range is
  // also tested against the table.
  if (!Table().Has(fHeader.offsetToCoord, setsSize)) {
    KOLMXML_THROW(ToolCode::kGvarMalformed, "shared coordinates past the table");
  }
  for (uint16_t set = 0; set < fHeader.globalCoordCount; ++set) {
    OutputASCIIString(("\t<axisGlobalCoordinates index=\"" + std::to_string(set) + "\" >\n").c_str());
    std::vector<int16_t> coordinates = SharedPeak(set);
    // The position within a set is the axis number, so the coordinates must be printed in stored
    // order.
    for (uint32_t axis = 0; axis < coordinates.size(); ++axis) {
      OutputASCIIString("\t\t<globalCoordinate");
      OutputAxisRef(axis);
      OutputASCIIString(
          (" value=\"" + kolmxml::F2Dot14Text(coordinates[axis]) + "\" />\n").c_str());
    }
    OutputASCIIString("\t</axisGlobalCoordinates>\n");
  }
}

// Reads one set of axisCount 2.14 values as raw integers. It serves both the listing of the sets
// and tuples that name a set by index; the latter index comes from glyph data, hence the check
// against globalCoordCount.
std::vector<int16_t> TGVARTableDumper::SharedPeak(uint16_t index) const {
  if (index >= fHeader.globalCoordCount) {
    KOLMXML_THROW(ToolCode::kGvarMalformed, "tTupleIndex >= iHeader->fGlobalCoordCount");
  }
  // OutputGlobalCoordinates has checked that every set lies in the table.
  std::vector<int16_t> coordinates(fHeader.axisCount);
  // Sets lie end to end: with offsetToCoord 100 and 2 axes, set 3 starts at 100 + 2 * 2 * 3 = 112.
  size_t at = fHeader.offsetToCoord + 2 * size_t{fHeader.axisCount} * index;
  for (int16_t& coordinate : coordinates) {
    if (!Table().S16(at, coordinate)) KOLMXML_THROW(ToolCode::kGvarMalformed, "shared coordinates past the table");
    at += 2;
  }
  return coordinates;
}

// Reads a packed list of point numbers and moves offset past it, so that the caller finds whatever
// follows. fGlyphPointCount must already belong to the glyph in hand.
void TGVARTableDumper::UnpackPointNumbers(kolm::ByteView data, size_t& offset,
                                          std::vector<uint16_t>& numbers) {
  uint32_t count = 0;
  if (!kolmxml::ReadPackedNumberCount(data, offset, count)) {
    KOLMXML_THROW(ToolCode::kGvarMalformed, "tTupleData == NULL");
  }
  // A count of zero stands for all points, not for none: the list is filled with 0 to
  // fGlyphPointCount - 1, and no packed numbers follow in the data.
  if (count == 0) {
    numbers.resize(fGlyphPointCount);
    for (uint32_t point = 0; point < fGlyphPointCount; ++point) numbers[point] = static_cast<uint16_t>(point);
    return;
  }
  // A count above the glyph's own is refused before anything is unpacked.
  if (count > fGlyphPointCount || !kolmxml::UnpackPackedNumbers(data, offset, count, numbers)) {
    KOLMXML_THROW(ToolCode::kGvarMalformed, "tTupleData == NULL");
  }
  const int16_t limit = static_cast<int16_t>(fGlyphPointCount);
  for (uint16_t number : numbers) {
    if (gVerbose) {
      std::fprintf(stderr, "*oPointNumbers == %d, fGlyphPointCount == %u\n", number, fGlyphPointCount);
    }
    // Numbers are compared as signed 16-bit values: with 14 points, 13 passes, 14 is refused, and
    // 0xFFFF becomes -1 and is refused too.
    int16_t signedNumber = static_cast<int16_t>(number);
    if (signedNumber < 0 || signedNumber >= limit) {
      KOLMXML_THROW(ToolCode::kGvarMalformed,
                    "oPointNumbers[-1] < 0 || oPointNumbers[-1] >= (SInt16) fGlyphPointCount");
    }
  }
}

// Unpacks one coordinate's run of count deltas and leaves offset behind it. The caller therefore
// calls it twice on the same offset, first for x and then for y.
void TGVARTableDumper::CalculateDeltas(uint32_t count, kolm::ByteView data, size_t& offset,
                                       std::vector<int16_t>& deltas) {
  if (gVerbose) std::fprintf(stderr, "Calling TGVARTableDumper::CalculateDeltas( %u )\n", count);
  if (!kolmxml::UnpackPackedDeltas(data, offset, count, deltas, gVerbose)) {
    KOLMXML_THROW(ToolCode::kGvarMalformed, "tPointCount != 0");
  }
}

// Walks two places in the glyph's data at once: the tuple headers, which follow one another from
// the front, and the tuples' point numbers and deltas, which start at dataOffset. A fault found
// partway throws after earlier elements have been written.
void TGVARTableDumper::OutputGlyph(uint16_t glyph) {
  uint32_t size = GetGlyphDataSize(glyph);
  // A glyph without variation data gets no element, so the document may hold fewer glyphData
  // elements than its glyphCount attribute says.
  if (size == 0) return;
  uint32_t start = GetGlyphDataOffset(glyph);
  kolm::ByteView data;
  // Refuses a pair of offsets that runs backwards, a start before the variation data area, and a
  // range that leaves the table. The view made here bounds the reads of this glyph's data that
  // follow.
  if (GetGlyphOffsetEntry(glyph + 1) < GetGlyphOffsetEntry(glyph) || start < fHeader.offsetToData ||
      !Table().Sub(start, size, data)) {
    KOLMXML_THROW(ToolCode::kGvarMalformed, "glyph variation data past the table");
  }

  uint32_t points = 0, contours = 0, components = 0;
  KolmCountTTGlyphParts(GetFont(), glyph, &points, &contours, &components, USN());
  if (USN()->code != 0) {
    // The mapping must come first, as the exception takes the code that it leaves in the block.
    MapFrameworkStatus(USN());
    throw TKolmXmlException(USN()->code, kSourceFile, __LINE__, nullptr);
  }
  // A composite glyph varies by its components, not by its components' points: its deltas (and
  // an "all points" tuple) number one per component, then the four phantom points.
  fGlyphPointCount = (components != 0 ? components : points) + kPhantomPoints;

  kolm::Cursor in(data);
  uint16_t tupleCount = in.U16();
  uint16_t dataOffset = in.U16();
  if (!in.ok()) KOLMXML_THROW(ToolCode::kGvarMalformed, "glyph variation header past its data");
  // The word holds both this flag and the number of tuples, so every use of it as a count must
  // apply kTupleIndexMask.
  bool sharesPoints = (tupleCount & kolmxml::kTuplesSharePointNumbers) != 0;

  char name[kGlyphNameBytes] = "";
  // The name is turned from Mac Roman into UTF-8 and only then escaped, so that a quote or
  // ampersand in it cannot break the attribute.
  GetGlyphName(glyph, name);
  OutputASCIIString(("\t<glyphData glyphRefID=\"" + std::to_string(glyph) + "\" glyphName=\"" +
                     kolm::xml::Escaped(kolmxml::MacRomanToUTF8(name)) + "\" offset=\"" +
                     kolm::hex::Number(start, 8) + "\" size=\"" + std::to_string(size) +
                     "\" tuplesSharePoints=\"" + (sharesPoints ? "TRUE" : "false") +
                     "\" tupleCount=\"" + std::to_string(tupleCount & kolmxml::kTupleIndexMask) +
                     "\">\n")
                        .c_str());

  // Shared point numbers stand once, before the first tuple's data.
  size_t dataPosition = dataOffset;
  // Stays empty when the glyph shares no points; a tuple without private numbers then prints its
  // coordinates but no tuplePoint.
  std::vector<uint16_t> sharedNumbers;
  // Moves dataPosition past the shared list, which leaves it at the first tuple's data.
  if (sharesPoints) UnpackPointNumbers(data, dataPosition, sharedNumbers);

  // The first tuple header follows the two 16-bit words read above.
  size_t headerPosition = 4;
  std::vector<uint16_t> privateNumbers;
  std::vector<int16_t> xDeltas, yDeltas;
  for (uint32_t tuple = 0; tuple < (tupleCount & kolmxml::kTupleIndexMask); ++tuple) {
    kolmxml::TupleHeader header;
    if (!kolmxml::ReadTupleHeader(data, headerPosition, fHeader.axisCount, header)) {
      KOLMXML_THROW(ToolCode::kGvarMalformed, "tuple header past the glyph's data");
    }
    OutputASCIIString(("\t\t<tuple size=\"" + std::to_string(header.dataSize) + "\"" +
                       kolmxml::TupleFlagAttributes(header, "privatePointNumbers") + " >\n")
                          .c_str());
    // The peak is either in the tuple header itself or in a shared set named by the low bits of
    // tupleIndex. SharedPeak throws when that set does not exist.
    std::vector<int16_t> peak = (header.tupleIndex & kolmxml::kTupleEmbeddedPeak) != 0
                                    ? header.peak
                                    : SharedPeak(header.tupleIndex & kolmxml::kTupleIndexMask);
    kolmxml::OutputTupleCoordinates(*this, peak, header);

    kolm::ByteView tupleData;
    // The view ends with this tuple's declared size, so unpacking cannot run on into the next
    // tuple's bytes.
    if (!data.Sub(dataPosition, header.dataSize, tupleData)) {
      KOLMXML_THROW(ToolCode::kGvarMalformed, "tTupleData == NULL");
    }
    const std::vector<uint16_t>* numbers = &sharedNumbers;
    // Counts from the start of this tuple's own data. With shared numbers the deltas begin at 0;
    // private numbers come first and push it forward.
    size_t position = 0;
    if ((header.tupleIndex & kolmxml::kTuplePrivatePointNumbers) != 0) {
      UnpackPointNumbers(tupleData, position, privateNumbers);
      numbers = &privateNumbers;
    }
    if (!numbers->empty()) {
      uint32_t count = static_cast<uint32_t>(numbers->size());
      // All x deltas precede all y deltas, so both runs are unpacked before any point can be
      // printed.
      CalculateDeltas(count, tupleData, position, xDeltas);
      CalculateDeltas(count, tupleData, position, yDeltas);
      for (uint32_t k = 0; k < count; ++k) {
        OutputASCIIString(("\t\t\t<tuplePoint number=\"" + std::to_string((*numbers)[k]) +
                           "\" xDelta=\"" + DeltaText(xDeltas[k]) + "\" yDelta=\"" +
                           DeltaText(yDeltas[k]) + "\" />\n")
                              .c_str());
      }
    }
    OutputASCIIString("\t\t</tuple>\n");
    // Advances by the declared size, not by the bytes consumed, so unused bytes or an empty point
    // list do not displace the next tuple.
    dataPosition += header.dataSize;
    // Header lengths differ between tuples: with 2 axes, a plain header takes 4 bytes, one with an
    // embedded peak 8, and one with an intermediate region as well 16.
    headerPosition += header.length;
  }
  OutputASCIIString("\t</glyphData>\n");
}

namespace {

// The document's form: coordinates are 2.14 numbers, deltas whole numbers (a dump writes them
// with a fraction of zeros), the offsets, sizes and names for the reader.
namespace form = kolm::xml::form;
// The limits apply to the stored integer, not the written value: 1.0 is stored as 16384, and the
// range runs from -2 to just under 2.
constexpr kolmxml::NumberFormat kF2Dot14{kolmxml::NumberForm::kFixed, INT16_MIN, INT16_MAX, 14};
// No fraction bits are kept and rounding is toward zero, so 12.7 gives 12 and -12.7 gives -12.
constexpr kolmxml::NumberFormat kDelta{kolmxml::NumberForm::kFixed, INT16_MIN, INT16_MAX, 0,
                                       kolmxml::Rounding::kTowardZero};
// Capped at the mask because flags occupy the rest of the 16-bit word. The tuple's index attribute
// has the same limit.
constexpr kolmxml::NumberFormat kTupleCount{kolmxml::NumberForm::kDecimal, 0,
                                            kolmxml::kTupleIndexMask};
constexpr form::Attribute kAxisNames[] = {
    {"axisTag", form::Text(), form::Presence::kOptional},
    {"axisName", form::Text(), form::Presence::kOptional},
};
constexpr form::Attribute kCoordinateAttributes[] = {
    {"axisRefID", form::Number(kolmxml::kUInt16Number)}, kAxisNames[0], kAxisNames[1],
    {"value", form::Number(kF2Dot14)},
};
constexpr form::Attribute kRegionAttributes[] = {
    {"axisRefID", form::Number(kolmxml::kUInt16Number)}, kAxisNames[0], kAxisNames[1],
    {"from", form::Number(kF2Dot14)},
    {"to", form::Number(kF2Dot14)},
};
constexpr form::Attribute kPointAttributes[] = {
    {"number", form::Number(kolmxml::kUInt16Number)},
    {"xDelta", form::Number(kDelta)},
    {"yDelta", form::Number(kDelta)},
};
// The forms are built from the innermost element outwards, since each parent list holds the
// addresses of its children's forms.
constexpr form::Element kGlobalCoordinateForm{"globalCoordinate", kCoordinateAttributes};
constexpr form::Element kTupleCoordinateForm{"tupleCoordinate", kCoordinateAttributes};
constexpr form::Element kIntermediateForm{"intermediateCoordinate", kRegionAttributes};
constexpr form::Element kPointForm{"tuplePoint", kPointAttributes};
// A key names the attribute whose value may not repeat among siblings, so one set or tuple cannot
// give the same axis twice.
constexpr const char* kAxisKey[] = {"axisRefID"};
constexpr const char* kNumberKey[] = {"number"};
constexpr form::Child kTupleChildren[] = {
    {&kTupleCoordinateForm, 0, form::kAnyNumber, kAxisKey},
    {&kIntermediateForm, 0, form::kAnyNumber, kAxisKey,
     static_cast<int32_t>(kolmxml::ToolCode::kGvarIntermediateTuple)},
    {&kPointForm, 0, form::kAnyNumber, kNumberKey},
};
constexpr form::Attribute kTupleAttributes[] = {
    {"size", form::Number(kolmxml::kUInt16Number)},
    {"index", form::Number(kTupleCount), form::Presence::kOptional},
    {"embeddedTupleCoordinates", form::kTrueFalse},
    {"intermediateTuple", form::kTrueFalse},
    {"privatePointNumbers", form::kTrueFalse},
};
constexpr form::Element kTupleForm{"tuple", kTupleAttributes, kTupleChildren};
// Tuples have no key: nothing in their attributes must be unique within a glyph.
constexpr form::Child kGlyphChildren[] = {{&kTupleForm, 0, form::kAnyNumber}};
// The offset's 8 hexadecimal digits match what OutputGlyph writes. Both offset and size may be
// left out, but glyphName is required, as in the DTD.
constexpr form::Attribute kGlyphAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text()},
    {"offset", form::Number(kolmxml::kHex32Number, 8, false), form::Presence::kOptional},
    {"size", form::Number(kolmxml::kUInt32Number), form::Presence::kOptional},
    {"tuplesSharePoints", form::kTrueFalse},
    {"tupleCount", form::Number(kTupleCount)},
};
constexpr form::Element kGlyphForm{"glyphData", kGlyphAttributes, kGlyphChildren};
constexpr form::Child kSetChildren[] = {{&kGlobalCoordinateForm, 0, form::kAnyNumber, kAxisKey}};
constexpr form::Attribute kSetAttributes[] = {{"index", form::Number(kolmxml::kUInt16Number)}};
constexpr form::Element kSetForm{"axisGlobalCoordinates", kSetAttributes, kSetChildren};
constexpr const char* kIndexKey[] = {"index"};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
constexpr form::Child kGVARChildren[] = {
    {&kSetForm, 0, form::kAnyNumber, kIndexKey},
    {&kGlyphForm, 0, form::kAnyNumber, kGlyphKey},
};
constexpr form::Attribute kGVARAttributes[] = {
    {"format", form::Number(kolmxml::kFixedNumber)},
    {"axisCount", form::Number(kolmxml::kUInt16Number)},
    {"globalCoordCount", form::Number(kolmxml::kUInt16Number)},
    {"offsetToCoord", form::Number(kolmxml::kHex32Number, 8, false), form::Presence::kOptional},
    {"glyphCount", form::Number(kolmxml::kUInt16Number)},
    {"flags", form::Number(kolmxml::kHex16Number, 4, false)},
    {"offsetToData", form::Number(kolmxml::kHex32Number, 8, false), form::Presence::kOptional},
};
constexpr form::Element kGVARForm{"GVARTable", kGVARAttributes, kGVARChildren};

// Constructing this object at program start does the registration; no code refers to it by name.
const kolmxml::TableClassRegistration<TGVARTableDumper, TGVARTableFuser> kGVARClasses{
    {kolm::tag::gvar}, &kGVARForm};
}  // namespace
