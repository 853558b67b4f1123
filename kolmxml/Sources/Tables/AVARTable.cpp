// The 'avar' table as an AVARTable document: one AVARSegment per axis, naming the font's own
// 'fvar' axis, with its correspondence pairs. Values are written from double with six decimals,
// which the rounding read of the fuse brings back exactly.
#include <cstdio>
#include <string>

#include "KolmReader.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "TableClasses.h"
#include "TableFusers/AVARTableFuser.h"

namespace {

// Writes the axis segment maps of the table as text and declares the form of that document for the
// fuse. The dumper reads the table front to back through one cursor, checking it after each group
// of reads and throwing when the data ends early. The form constants are built from the innermost
// element outwards, and the registration at the end ties dumper, fuser and form to the tag.
constexpr char kSourceFile[] = "Sources/TAVARTableDumper";
// Version 1.0 as a 16.16 number.
constexpr uint32_t kVersion1 = 0x00010000;
// The raw value of 1.0 with 14 fraction bits, 2 to the power 14.
constexpr double kF2Dot14One = 16384.0;

using kolmxml::ToolCode;

// The closing null ends the list for OutputLines, which is given no count.
const char* const kDTDLines[] = {
    "<!DOCTYPE AVARTable [\n",
    "<!ELEMENT AVARTable (AVARSegment*)>\n",
    "<!ELEMENT AVARSegment (AVARCorrespondence*)>\n",
    "<!ELEMENT AVARCorrespondence EMPTY>\n",
    "<!ATTLIST AVARTable format CDATA #REQUIRED\n",
    "\taxisCount CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST AVARSegment pairCount CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST AVARCorrespondence index CDATA #REQUIRED\n",
    "\tfrom CDATA #REQUIRED\n",
    "\tto CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

// Holds no state of its own; the table bytes come from the base class.
class TAVARTableDumper : public TTableDumper {
 public:
  explicit TAVARTableDumper(KmemHandle font) : TTableDumper(font, kolm::tag::avar) {}
  ~TAVARTableDumper() override = default;

  void OutputDTD(FILE*) override {
    if (kolmxml::OutputLines(kDTDLines) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
  }
  void OutputData(FILE* stream) override;
};

// One raw step is about 0.000061, far coarser than the last decimal. 5461 gives 0.333313, which
// times 16384 is 5461.0002 and rounds back to 5461. The longest text, -2.000000, fits the buffer
// easily.
std::string F2Dot14Text(int16_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", value / kF2Dot14One);
  return text;
}

void TAVARTableDumper::OutputData(FILE*) {
  // Segments vary in length and have no offsets, so each is found by reading through those before
  // it. After the 8-byte header, a segment of 3 pairs takes 2 + 3 * 4 = 14 bytes and the next
  // starts at 22.
  kolm::Cursor in(kolm::ByteView(GetTableData(), GetTableSize()));
  uint32_t version = in.U32();
  uint32_t axisCount = in.U32();
  if (!in.ok()) KOLMXML_THROW(ToolCode::kTooFewData, "iTableSize < sizeof( avarHeader )");
  // A later version lays its table out otherwise than this document.
  if (version != kVersion1) KOLMXML_THROW(ToolCode::kBadAvarFormat, "version != 0x00010000");
  // The format is a fixed text because only version 1.0 gets this far.
  OutputASCIIString(("<AVARTable format=\"1.0\" axisCount=\"" + std::to_string(axisCount) +
                     "\">\n")
                        .c_str());
  // An axis count too large for the table cannot run on: every round consumes at least the 2-byte
  // pair count, and the check below throws once the data is used up.
  for (uint32_t axis = 0; axis < axisCount; ++axis) {
    uint16_t pairCount = in.U16();
    if (!in.ok()) KOLMXML_THROW(ToolCode::kTooFewData, "segment map past the table");
    OutputASCIIString("\t<AVARSegment");
    OutputAxisRef(axis);
    OutputASCIIString((" pairCount=\"" + std::to_string(pairCount) + "\">\n").c_str());
    for (uint16_t pair = 0; pair < pairCount; ++pair) {
      // Two separate statements keep the order of the reads, from before to; inside one expression
      // the order could change.
      int16_t from = in.S16();
      int16_t to = in.S16();
      if (!in.ok()) KOLMXML_THROW(ToolCode::kTooFewData, "correspondence pair past the table");
      OutputASCIIString(("\t\t<AVARCorrespondence index=\"" + std::to_string(pair) + "\" from=\"" +
                         F2Dot14Text(from) + "\" to=\"" + F2Dot14Text(to) + "\" />\n")
                            .c_str());
    }
    OutputASCIIString("\t</AVARSegment>\n");
  }
  OutputASCIIString("</AVARTable>\n");
}

// The document's form: the values 2.14 numbers, each correspondence's index once per segment.
namespace form = kolm::xml::form;
// The limits are raw values: with 14 fraction bits they allow -2.0 up to about 1.99994.
constexpr kolmxml::NumberFormat kF2Dot14{kolmxml::NumberForm::kFixed, INT16_MIN, INT16_MAX, 14};
constexpr form::Attribute kCorrespondenceAttributes[] = {
    {"index", form::Number(kolmxml::kUInt16Number)},
    {"from", form::Number(kF2Dot14)},
    {"to", form::Number(kF2Dot14)},
};
constexpr form::Element kCorrespondenceForm{"AVARCorrespondence", kCorrespondenceAttributes};
// The attribute whose value may not repeat among the correspondences of one segment.
constexpr const char* kIndexKey[] = {"index"};
// A segment may be empty, hence the minimum of 0.
constexpr form::Child kSegmentChildren[] = {
    {&kCorrespondenceForm, 0, form::kAnyNumber, kIndexKey}};
// The axis a segment belongs to is its place; its reference is for the reader.
constexpr form::Attribute kSegmentAttributes[] = {
    {"axisRefID", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"axisTag", form::Text(), form::Presence::kOptional},
    {"axisName", form::Text(), form::Presence::kOptional},
    {"pairCount", form::Number(kolmxml::kUInt16Number)},
};
constexpr form::Element kSegmentForm{"AVARSegment", kSegmentAttributes, kSegmentChildren};
// No key here: segments are told apart by position, so their order in the document matters.
constexpr form::Child kAVARChildren[] = {{&kSegmentForm, 0, form::kAnyNumber}};
constexpr form::Attribute kAVARAttributes[] = {
    {"format", form::Number(kolmxml::kFixedNumber)},
    {"axisCount", form::Number(kolmxml::kUInt16Number)},
};
constexpr form::Element kAVARForm{"AVARTable", kAVARAttributes, kAVARChildren};

// Constructed at start-up, which is when the registration takes place.
const kolmxml::TableClassRegistration<TAVARTableDumper, TAVARTableFuser> kAVARClasses{
    {kolm::tag::avar}, &kAVARForm};

}  // namespace
