// The 'fvar' table as an fvarTable document: its axes, then its named instances with one value
// per axis. Values are written from double with six decimals, which the rounding read of the
// fuse brings back exactly; flags and name IDs are unsigned.
#include <cstdio>
#include <string>

#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "TableClasses.h"
#include "TableFusers/FVARTableFuser.h"
#include "XmlWriter.h"

namespace {

// Prints the 'fvar' table of a font and declares the form its document must have. OutputData
// checks the header's sizes against the table once, then walks axes and instances by plain pointer
// arithmetic that relies on that check. Elements are written piece by piece, since the base class
// adds name and axis references between the attributes. The registration at the end ties the
// dumper, the form and the fuser from TFVARTableFuser's own header to the table's tag.
constexpr char kSourceFile[] = "Sources/TFVARTableDumper";
constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kAxisSize = 20;

using kolmxml::ToolCode;

// The closing nullptr marks the end of the list, as OutputLines is given no count.
const char* const kDTDLines[] = {
    "<!DOCTYPE fvarTable [\n",
    "<!ELEMENT fvarTable ((fvarAxis*), (fvarInstance*))>\n",
    "<!ELEMENT fvarAxis EMPTY>\n",
    "<!ELEMENT fvarInstance (fvarAxisValue*)>\n",
    "<!ELEMENT fvarAxisValue EMPTY>\n",
    "<!ATTLIST fvarTable version CDATA #REQUIRED\n",
    "\toffsetToData CDATA #IMPLIED\n",
    "\tcountSizePairs CDATA #IMPLIED\n",
    "\taxisCount CDATA #REQUIRED\n",
    "\taxisSize CDATA #REQUIRED\n",
    "\tinstanceCount CDATA #REQUIRED\n",
    "\tinstanceSize CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST fvarAxis tag CDATA #REQUIRED\n",
    "\tminValue CDATA #REQUIRED\n",
    "\tdefaultValue CDATA #REQUIRED\n",
    "\tmaxValue CDATA #REQUIRED\n",
    "\tflags CDATA #REQUIRED\n",
    "\tnameRefID CDATA #REQUIRED\n",
    "\tname CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST fvarInstance flags CDATA #REQUIRED\n",
    "\tnameRefID CDATA #REQUIRED\n",
    "\tname CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST fvarAxisValue axisRefID CDATA #REQUIRED\n",
    "\taxisTag CDATA #IMPLIED\n",
    "\taxisName CDATA #IMPLIED\n",
    "\tvalue CDATA #REQUIRED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

// Reads the table through GetTableData and GetTableSize of the base class and reports failures by
// throwing, so neither output method returns a status.
class TFVARTableDumper : public TTableDumper {
 public:
  explicit TFVARTableDumper(KmemHandle font) : TTableDumper(font, kolm::tag::fvar) {}
  ~TFVARTableDumper() override = default;

  void OutputDTD(FILE*) override {
    if (kolmxml::OutputLines(kDTDLines) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
  }
  void OutputData(FILE* stream) override;
};

// Turns a 16.16 value into decimal text: 0x00018000 is 98304 / 65536 and gives 1.500000. The
// smallest step, 1 / 65536, gives 0.000015; times 65536 that is 0.98, which rounds back to 1.
std::string FixedText(int32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%f", value / 65536.0);
  return text;
}

// The value is inserted as it is, so text that may contain markup characters has to be escaped by
// the caller, as is done for the axis tag.
std::string Attribute(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

// Writes the root, the axes and the instances in table order. The stream argument is not used.
void TFVARTableDumper::OutputData(FILE*) {
  kolm::ByteView table(GetTableData(), GetTableSize());
  // The cursor reads the 16 header bytes in order, so these reads cannot be rearranged. Their
  // success is tested once, through in.ok(), after the last of them.
  kolm::Cursor in(table);
  uint32_t version = in.U32();
  uint16_t offsetToData = in.U16();
  uint16_t countSizePairs = in.U16();
  uint16_t axisCount = in.U16();
  uint16_t axisSize = in.U16();
  uint16_t instanceCount = in.U16();
  uint16_t instanceSize = in.U16();
  // An instance has at least a name ID, flags and one 4-byte value per axis; with 2 axes that is
  // 12 bytes.
  uint64_t minimumInstance = 4 + 4ull * axisCount;
  // Computed in 64 bits because 65535 instances of 65535 bytes plus the axes exceed 32 bits. With
  // 2 axes and 3 instances of 14 bytes the table needs 16 + 40 + 42 = 98 bytes.
  uint64_t needed = kHeaderSize + uint64_t{kAxisSize} * axisCount + uint64_t{instanceCount} * instanceSize;
  // The loops below load from raw pointers without further tests, so this check must stay ahead of
  // them.
  if (!in.ok() || instanceSize < minimumInstance || needed > GetTableSize()) {
    KOLMXML_THROW(ToolCode::kTooFewData, "iTableSize < 16 + 20 * axisCount + instanceCount * instanceSize");
  }
  // Rounds the 16.16 version to a whole number by adding one half before the shift: 0x00010000 +
  // 0x8000 shifted by 16 gives 1. The sum is made in 64 bits so that the largest versions do not
  // overflow.
  int32_t wholeVersion = static_cast<int32_t>((static_cast<int64_t>(static_cast<int32_t>(version)) + 0x8000) >> 16);
  OutputASCIIString(("<fvarTable" + Attribute("version", std::to_string(wholeVersion) + ".0") +
                     Attribute("offsetToData", "0x" + kolm::hex::Number(offsetToData, 8)) +
                     Attribute("countSizePairs", std::to_string(countSizePairs)) +
                     Attribute("axisCount", std::to_string(axisCount)) +
                     Attribute("axisSize", std::to_string(axisSize)) +
                     Attribute("instanceCount", std::to_string(instanceCount)) +
                     Attribute("instanceSize", std::to_string(instanceSize)) + " >\n")
                        .c_str());
  for (uint32_t axis = 0; axis < axisCount; ++axis) {
    const uint8_t* record = GetTableData() + kHeaderSize + kAxisSize * axis;
    std::string tag;
    // Copies up to four characters and stops at the first zero byte, so a tag padded with zeros
    // comes out shorter.
    for (int i = 0; i < 4 && record[i] != 0; ++i) tag.push_back(static_cast<char>(record[i]));
    OutputASCIIString(("\t<fvarAxis" + Attribute("tag", kolm::xml::Escaped(kolmxml::MacRomanToUTF8(tag))) +
                       Attribute("minValue", FixedText(static_cast<int32_t>(kolm::LoadU32(record + 4)))) +
                       Attribute("defaultValue", FixedText(static_cast<int32_t>(kolm::LoadU32(record + 8)))) +
                       Attribute("maxValue", FixedText(static_cast<int32_t>(kolm::LoadU32(record + 12)))) +
                       Attribute("flags", kolm::hex::Number(kolm::LoadU16(record + 16), 4)))
                          .c_str());
    // The element is still open here: the name reference is added as further attributes, and the
    // next line closes the tag.
    OutputNameRef(kolm::LoadU16(record + 18));
    OutputASCIIString(" />\n");
  }
  // Instance records that are long enough carry a PostScript name ID after the coordinates.
  bool postScriptNames = instanceSize >= minimumInstance + 2;
  for (uint32_t instance = 0; instance < instanceCount; ++instance) {
    // Records are spaced by the size given in the header, not by the minimum, so extra bytes at
    // the end of a record are stepped over.
    const uint8_t* record = GetTableData() + kHeaderSize + kAxisSize * axisCount + instanceSize * instance;
    // The name ID comes first in the record and the flags second, at offset 2, but the document
    // has them the other way round.
    OutputASCIIString(("\t<fvarInstance" + Attribute("flags", kolm::hex::Number(kolm::LoadU16(record + 2), 4))).c_str());
    OutputNameRef(kolm::LoadU16(record));
    if (postScriptNames) {
      OutputASCIIString(
          Attribute("postScriptNameRefID", std::to_string(kolm::LoadU16(record + minimumInstance))).c_str());
    }
    OutputASCIIString(" >\n");
    for (uint32_t axis = 0; axis < axisCount; ++axis) {
      OutputASCIIString("\t\t<fvarAxisValue");
      OutputAxisRef(axis);
      // The coordinates start behind the name ID and flags, so axis 1 is read at offset 8.
      OutputASCIIString(
          (Attribute("value", FixedText(static_cast<int32_t>(kolm::LoadU32(record + 4 + 4 * axis)))) + " />\n")
              .c_str());
    }
    OutputASCIIString("\t</fvarInstance>\n");
  }
  OutputASCIIString("</fvarTable>\n");
}

// The document's form: an axis's tag four characters of printable ASCII, the values 16.16, the
// flags hexadecimal; the sizes and offsets are for the reader.
namespace form = kolm::xml::form;
// The forms are built from the innermost element upwards, because each parent points to the ones
// below it.
constexpr form::Attribute kAxisValueAttributes[] = {
    {"axisRefID", form::Number(kolmxml::kUInt16Number)},
    {"axisTag", form::Text(), form::Presence::kOptional},
    {"axisName", form::Text(), form::Presence::kOptional},
    {"value", form::Number(kolmxml::kFixedNumber)},
};
constexpr form::Element kAxisValueForm{"fvarAxisValue", kAxisValueAttributes};
constexpr const char* kAxisKey[] = {"axisRefID"};
constexpr form::Child kInstanceChildren[] = {{&kAxisValueForm, 0, form::kAnyNumber, kAxisKey}};
// postScriptNameRefID is optional because the dump writes it only for instance records long enough
// to hold one.
constexpr form::Attribute kInstanceAttributes[] = {
    {"flags", form::Number(kolmxml::kHex16Number, 4, false)},
    {"nameRefID", form::Number(kolmxml::kUInt16Number)},
    {"name", form::Text(), form::Presence::kOptional},
    {"postScriptNameRefID", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
};
constexpr form::Element kInstanceForm{"fvarInstance", kInstanceAttributes, kInstanceChildren};
// The flags have four hexadecimal digits without a prefix, just as the dump writes them, whereas
// offsetToData in the root carries 0x.
constexpr form::Attribute kAxisAttributes[] = {
    {"tag", form::Tag()},
    {"minValue", form::Number(kolmxml::kFixedNumber)},
    {"defaultValue", form::Number(kolmxml::kFixedNumber)},
    {"maxValue", form::Number(kolmxml::kFixedNumber)},
    {"flags", form::Number(kolmxml::kHex16Number, 4, false)},
    {"nameRefID", form::Number(kolmxml::kUInt16Number)},
    {"name", form::Text(), form::Presence::kOptional},
};
constexpr form::Element kAxisForm{"fvarAxis", kAxisAttributes};
constexpr const char* kTagKey[] = {"tag"};
// Axes are identified by their tag; instances are given no key attribute.
constexpr form::Child kFVARChildren[] = {
    {&kAxisForm, 0, form::kAnyNumber, kTagKey},
    {&kInstanceForm, 0, form::kAnyNumber},
};
constexpr form::Attribute kFVARAttributes[] = {
    {"version", form::Number(kolmxml::kFixedNumber)},
    {"offsetToData", form::Number(kolmxml::kHex32Number, 8), form::Presence::kOptional},
    {"countSizePairs", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"axisCount", form::Number(kolmxml::kUInt16Number)},
    {"axisSize", form::Number(kolmxml::kUInt16Number)},
    {"instanceCount", form::Number(kolmxml::kUInt16Number)},
    {"instanceSize", form::Number(kolmxml::kUInt16Number)},
};
constexpr form::Element kFVARForm{"fvarTable", kFVARAttributes, kFVARChildren};

// Constructed during static initialization; it refers to a constexpr form, which is ready by then.
const kolmxml::TableClassRegistration<TFVARTableDumper, TFVARTableFuser> kFVARClasses{
    {kolm::tag::fvar}, &kFVARForm};

}  // namespace
