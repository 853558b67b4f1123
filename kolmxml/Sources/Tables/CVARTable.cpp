// The 'cvar' table as a CVARTable document: one element per tuple with its peak, its region and
// the unpacked deltas of the control values it varies. No fuse reads it back.
#include <cstdio>
#include <string>
#include <vector>

#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableClasses.h"
#include "TupleVariations.h"

namespace {

constexpr char kSourceFile[] = "Sources/TCVARTableDumper";
// The header is a 32-bit version, a 16-bit tuple count with flags and a 16-bit data offset, 8
// bytes in all, so the first tuple header starts at this position.
constexpr size_t kHeaderSize = 8;
constexpr uint16_t kFlagsMask = 0xA000;
constexpr uint16_t kCountMask = 0x3FFF;

using kolmxml::ToolCode;

const char* const kDTDLines[] = {
    "<!DOCTYPE CVARTable [\n",
    "<!ELEMENT CVARTable (glyphData*)>\n",
    "<!ATTLIST CVARTable format CDATA #REQUIRED\n",
    "\taxisCount CDATA #REQUIRED\n",
    "\tglobalCoordCount CDATA #IMPLIED\n",
    "\toffsetToCoord CDATA #IMPLIED\n",
    "\tglyphCount CDATA #REQUIRED\n",
    "\tflags CDATA #REQUIRED\n",
    "\toffsetToData CDATA #IMPLIED\n",
    ">\n",
    "<!ATTLIST CVARTable glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #REQUIRED\n",
    "\toffset CDATA #IMPLIED\n",
    "\tsize CDATA #IMPLIED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

class TCVARTableDumper : public TTableDumper {
 public:
  explicit TCVARTableDumper(KmemHandle font) : TTableDumper(font, kolm::tag::cvar) {}
  ~TCVARTableDumper() override = default;

  void OutputDTD(FILE*) override {
    if (kolmxml::OutputLines(kDTDLines) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
  }
  void OutputData(FILE* stream) override;

 private:
  // The value numbers at offset of data; a count of 0 stands for every control value.
  void UnpackValueNumbers(kolm::ByteView data, size_t& offset, std::vector<uint16_t>& numbers);
  void CalculateDeltas(uint32_t count, kolm::ByteView data, size_t& offset,
                       std::vector<int16_t>& deltas);
  // Throws the mapped code of a framework call that failed.
  void ThrowFrameworkFailure(int line);
  kolm::ByteView Table() const { return kolm::ByteView(GetTableData(), GetTableSize()); }

  // OutputData sets this from the 'cvt ' length before it unpacks any value numbers. It is both
  // the upper bound for those numbers and the size of the full list that a packed count of 0
  // stands for.
  uint32_t fCVTCount = 0;
};

// The status is mapped first because the exception takes the code that mapping leaves in USN().
// The caller passes its own line so that the exception points at the failed call and not at this
// helper.
void TCVARTableDumper::ThrowFrameworkFailure(int line) {
  MapFrameworkStatus(USN());
  throw TKolmXmlException(USN()->code, kSourceFile, line, nullptr);
}

// Reads from offset and leaves it just past the packed numbers, which is where the caller goes on
// to read deltas or the first tuple's data.
void TCVARTableDumper::UnpackValueNumbers(kolm::ByteView data, size_t& offset,
                                          std::vector<uint16_t>& numbers) {
  // Without control values there is nothing a tuple could vary.
  if (fCVTCount == 0) KOLMXML_THROW(ToolCode::kCvarMalformed, "tCVTCount == 0");
  uint32_t count = 0;
  if (!kolmxml::ReadPackedNumberCount(data, offset, count) || count > fCVTCount) {
    KOLMXML_THROW(ToolCode::kCvarMalformed, "(ItemCount) tPrivateValueCount > tCVTCount");
  }
  // The full list is written out so that callers need no special case: with 3 control values,
  // numbers becomes 0, 1, 2 and its size is also the number of deltas to read.
  if (count == 0) {
    numbers.resize(fCVTCount);
    for (uint32_t value = 0; value < fCVTCount; ++value) numbers[value] = static_cast<uint16_t>(value);
    return;
  }
  if (!kolmxml::UnpackPackedNumbers(data, offset, count, numbers)) {
    KOLMXML_THROW(ToolCode::kCvarMalformed, "tValueCount != 0");
  }
  // Numbers index the control values from zero, so with 4 values 3 passes and 4 throws.
  for (uint16_t number : numbers) {
    if (number >= fCVTCount) {
      KOLMXML_THROW(ToolCode::kCvarMalformed, "oValueNumbers[-1] < 0 || oValueNumbers[-1] >= tCVTCount");
    }
  }
}

void TCVARTableDumper::CalculateDeltas(uint32_t count, kolm::ByteView data, size_t& offset,
                                       std::vector<int16_t>& deltas) {
  if (gVerbose) std::fprintf(stderr, "Calling TCVARTableDumper::CalculateDeltas( %u )\n", count);
  // OutputData indexes deltas once for each value number, so a failed unpack must end in an
  // exception before that loop runs.
  if (!kolmxml::UnpackPackedDeltas(data, offset, count, deltas, gVerbose)) {
    KOLMXML_THROW(ToolCode::kCvarMalformed, "tValueCount != 0");
  }
}

// Walks two positions through the table in step, one over the tuple headers and one over their
// data. Elements are written as tuples are read, so a malformed tuple throws after the opening tag
// and earlier tuples have already been output.
void TCVARTableDumper::OutputData(FILE*) {
  kolm::Cursor in(Table());
  KolmFixed version = static_cast<KolmFixed>(in.U32());
  uint16_t tupleCount = in.U16();
  uint16_t offsetToData = in.U16();
  // One check covers all three reads above, and none of their values is used before it.
  if (!in.ok()) KOLMXML_THROW(ToolCode::kCvarMalformed, "iTableSize < sizeof( cvarHeader )");

  uint32_t axisCount = KolmCountFontVariations(GetFont(), USN());
  if (USN()->code != 0) ThrowFrameworkFailure(__LINE__);
  // Tuple headers are sized by the 'fvar' axes: without that table they cannot be read, and the
  // fault is not the 'cvar' table's.
  if ((tupleCount & kCountMask) != 0 && axisCount == 0) {
    // An axis count of 0 does not prove that 'fvar' is absent, so the font is asked directly. If
    // the table exists, the dump goes on with zero axes; a 'cvar' without tuples skips this check
    // altogether.
    const bool hasAxes = KolmFontHasTable(GetFont(), kolm::tag::fvar, USN()) != 0;
    if (USN()->code != 0) ThrowFrameworkFailure(__LINE__);
    if (!hasAxes) {
      TKolmXmlException missing(static_cast<int32_t>(ToolCode::kRequiredTableMissing), kSourceFile,
                                __LINE__, "!KolmFontHasTable( 'fvar' )");
      missing.SetExtraText("fvar");
      throw missing;
    }
  }
  uint32_t cvtLength = KolmFindFontTable(GetFont(), kolm::tag::cvt_, nullptr, nullptr, USN());
  if (USN()->code != 0) ThrowFrameworkFailure(__LINE__);
  // Control values are 2 bytes each, so a 10-byte table gives 5 and an odd last byte is ignored.
  fCVTCount = cvtLength / 2;
  if (gVerbose) std::fprintf(stderr, "The font has %u 'cvt ' values.\n", fCVTCount);

  std::string flags = kolm::hex::Number(tupleCount & kFlagsMask, 4);
  uint32_t count = tupleCount & kCountMask;
  OutputASCIIString(("<CVARTable format=\"" + kolmxml::VersionText(version) + "\" flags=\"" +
                     flags + "\" tupleCount=\"" + std::to_string(count) + "\" offsetToData=\"" +
                     kolm::hex::Number(offsetToData, 8) + "\">\n")
                        .c_str());

  // Shared value numbers stand once, before the first tuple's data.
  size_t dataPosition = offsetToData;
  std::vector<uint16_t> sharedNumbers;
  // With no tuples the flag is ignored, since no data would use the shared numbers.
  bool sharesNumbers = count != 0 && (tupleCount & kolmxml::kTuplesSharePointNumbers) != 0;
  // This moves dataPosition past the shared numbers: with offsetToData 20 and 3 bytes of packed
  // numbers, the first tuple's data starts at 23.
  if (sharesNumbers) UnpackValueNumbers(Table(), dataPosition, sharedNumbers);

  size_t headerPosition = kHeaderSize;
  std::vector<uint16_t> privateNumbers;
  std::vector<int16_t> deltas;
  for (uint32_t tuple = 0; tuple < count; ++tuple) {
    kolmxml::TupleHeader header;
    if (!kolmxml::ReadTupleHeader(Table(), headerPosition, axisCount, header)) {
      KOLMXML_THROW(ToolCode::kCvarMalformed, "tuple header past the table");
    }
    OutputASCIIString(("\t\t<CVARTuple size=\"" + std::to_string(header.dataSize) + "\"" +
                       kolmxml::TupleFlagAttributes(header, "privateValueNumbers") + " >\n")
                          .c_str());
    // The 'cvar' table has no list of shared peaks to refer to, so each tuple must carry its own.
    if ((header.tupleIndex & kolmxml::kTupleEmbeddedPeak) == 0) {
      KOLMXML_THROW(ToolCode::kCvarMalformed,
                    "( tTuple->fTupleIndex & kCVAREmbeddedTupleCoordinate ) == 0");
    }
    bool privateNumbersGiven = (header.tupleIndex & kolmxml::kTuplePrivatePointNumbers) != 0;
    // A tuple needs value numbers from one source or the other; without them its deltas could be
    // neither counted nor assigned.
    if (!privateNumbersGiven && !sharesNumbers) {
      KOLMXML_THROW(ToolCode::kCvarMalformed,
                    "( tTuple->fTupleIndex & kCVARPrivateValueIndices ) == 0");
    }
    kolmxml::OutputTupleCoordinates(*this, header.peak, header);

    kolm::ByteView tupleData;
    // The view is cut to this tuple's declared size, so unpacking works within it and position
    // counts from the tuple's own start.
    if (!Table().Sub(dataPosition, header.dataSize, tupleData)) {
      KOLMXML_THROW(ToolCode::kCvarMalformed, "tuple data past the table");
    }
    size_t position = 0;
    const std::vector<uint16_t>* numbers = &sharedNumbers;
    if (privateNumbersGiven) {
      // Private numbers come before the deltas in the same data and replace the shared ones for
      // this tuple only. When there are none, position stays 0 and the deltas come first.
      UnpackValueNumbers(tupleData, position, privateNumbers);
      numbers = &privateNumbers;
    }
    CalculateDeltas(static_cast<uint32_t>(numbers->size()), tupleData, position, deltas);
    // Entries pair by position, not by value: numbers 2, 5 with deltas -3, 7 give CVTIndex 2 delta
    // -3, then CVTIndex 5 delta 7.
    for (size_t k = 0; k < numbers->size(); ++k) {
      OutputASCIIString(("\t\t\t<tupleValue CVTIndex=\"" + std::to_string((*numbers)[k]) +
                         "\" delta=\"" + std::to_string(deltas[k]) + "\" />\n")
                            .c_str());
    }
    OutputASCIIString("\t</CVARTuple>\n");
    // The step is the declared size, not the bytes consumed, so if 10 of 12 bytes were unpacked
    // the next tuple still starts 12 further on.
    dataPosition += header.dataSize;
    headerPosition += header.length;
  }
  OutputASCIIString("</CVARTable>\n");
}

// Nothing here uses this object by name; its construction ties the 'cvar' tag to the dumper, with
// NoTableFuser filling the fuser's place.
const kolmxml::TableClassRegistration<TCVARTableDumper, kolmxml::NoTableFuser> kCVARClasses{
    kolm::tag::cvar};

}  // namespace
