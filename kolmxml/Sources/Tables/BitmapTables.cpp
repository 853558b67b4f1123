// Embedded bitmaps ('bloc'/'bdat' or 'EBLC'/'EBDT') as one BitmapGlyph document, whichever of the
// four tags is asked for: every strike with its line metrics and every glyph's metrics and image.
// The fuse replaces all strikes of the font by the document's through the framework's bitmap edit
// handle, which decides which of the two table pairs it writes.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "BitmapGlyphDocument.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableClasses.h"
#include "XmlWriter.h"

namespace kolmxml {

// Converts embedded bitmap strikes to text and back. The dumper walks the strike records of the
// location table for sizes and line metrics, but takes glyph images and metrics from a framework
// edit handle. The fuser empties such a handle when it is built, gathers one strike at a time in
// per-glyph records, and adds it to the handle when the strike element ends. The font changes only
// when Fuse closes the handle with saving; every other way out closes it without. The form at the
// end describes the document the fuser accepts.
const char* const kBitmapGlyphDTD[] = {
    "<!DOCTYPE BitmapGlyph [\n",
    "<!ELEMENT BitmapGlyph (bitmapStrike+)>\n",
    "<!ELEMENT bitmapStrike (lineMetrics, lineMetrics, bitmapSubtable)>\n",
    "<!ELEMENT bitmapSubtable (bitmapGlyphData+)>\n",
    "<!ELEMENT lineMetrics EMPTY>\n",
    "<!ATTLIST BitmapGlyph version CDATA #REQUIRED>\n",
    "<!ATTLIST bitmapStrike colorRef CDATA #REQUIRED\n",
    "\tppemX CDATA #REQUIRED\n",
    "\tppemY CDATA #REQUIRED\n",
    "\tbitDepth CDATA #REQUIRED\n",
    "\tbitmapFlags CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST lineMetrics ascender CDATA #REQUIRED\n",
    "\tdescender CDATA #REQUIRED\n",
    "\twidthMax CDATA #REQUIRED\n",
    "\tcaretSlopeNumerator CDATA #REQUIRED\n",
    "\tcaretSlopeDenominator CDATA #REQUIRED\n",
    "\tcaretOffset CDATA #REQUIRED\n",
    "\tminimumWithStreamBearing CDATA #REQUIRED\n",
    "\tminimumWithStreamAdvance CDATA #REQUIRED\n",
    "\tmaximumCrossStreamBearing CDATA #REQUIRED\n",
    "\tmaximumCrossStreamAdvance CDATA #REQUIRED\n",
    ">\n",
    "<!ELEMENT bitMap EMPTY>\n",
    "<!ATTLIST bitMap top CDATA #REQUIRED\n",
    "\tleft CDATA #REQUIRED\n",
    "\tbottom CDATA #REQUIRED\n",
    "\tright CDATA #REQUIRED\n",
    "\trowBytes CDATA #REQUIRED\n",
    "\tdata CDATA #REQUIRED\n",
    ">\n",
    "<!ELEMENT bitmapGlyphData (bitMap)>\n",
    "<!ATTLIST bitmapGlyphData glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    "\theight CDATA #REQUIRED\n",
    "\twidth CDATA #REQUIRED\n",
    "\thoriBearingX CDATA #REQUIRED\n",
    "\thoriBearingY CDATA #REQUIRED\n",
    "\thoriAdvance CDATA #REQUIRED\n",
    "\tvertBearingX CDATA #REQUIRED\n",
    "\tvertBearingY CDATA #REQUIRED\n",
    "\tvertAdvance CDATA #REQUIRED >\n",
    "]\n",
    ">\n",
    "\n",
    nullptr,
};

// Goes row by row through the pixel block, stepping by the image's own row bytes and writing no
// more than writtenBytes of each. An image without rows or without a pixel block gives an empty
// text.
std::string BitmapDataText(const KolmBitMap& bitMap, int32_t writtenBytes, bool compact) {
  std::string text;
  const int32_t rowBytes = bitMap.rowBytes;
  // Widened first, since the difference of two 16-bit bounds may not fit 16 bits.
  const int32_t rows = int32_t(bitMap.bounds.bottom) - bitMap.bounds.top;
  if (rowBytes <= 0 || rows <= 0 || bitMap.baseAddr == nullptr) return text;
  const int32_t width = int32_t(bitMap.bounds.right) - bitMap.bounds.left;
  const int32_t fullBytes = width / 8;
  // Keeps the leading bits of the byte in which the image ends. Width 10 has 1 full byte and 2
  // bits over, and 0xFF00 >> 2 cut to a byte is 0xC0. Width 16 leaves a mask of 0, so a padding
  // byte comes out as 0.
  const uint8_t mask = uint8_t(0xFF00 >> (width - 8 * fullBytes));
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int32_t row = 0; row < rows; ++row) {
    if (!compact) {
      // Every verbose row, the first too, starts with white space. ReadBitmap depends on this: it
      // takes a text beginning with a hexadecimal digit for the compact form.
      text += "\n\t\t\t\t\t";
    } else if (row > 0) {
      // The blank goes between rows only, so a compact text begins with a digit.
      text += ' ';
    }
    // Multiplied as size_t, so that the row offset is not computed in 32-bit signed arithmetic.
    const uint8_t* bytes = bitMap.baseAddr + size_t(row) * size_t(rowBytes);
    for (int32_t column = 0; column < rowBytes && column < writtenBytes; ++column) {
      const uint8_t byte = column >= fullBytes ? uint8_t(bytes[column] & mask) : bytes[column];
      if (compact) {
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
        continue;
      }
      // The highest bit is the leftmost pixel: 0xA0 becomes @_@_____.
      for (int bit = 7; bit >= 0; --bit) text += (byte >> bit) & 1 ? '@' : '_';
    }
  }
  return text;
}

}  // namespace kolmxml

namespace {

using kolmxml::ToolCode;

// The version and the strike count, 4 bytes each; the strike records follow directly.
constexpr size_t kLocationHeaderSize = 8;
constexpr size_t kStrikeRecordSize = 48;
// Ten metric bytes and 2 of padding. The fuser uses the first padding byte as a marker.
constexpr size_t kLineMetricsSize = 12;
constexpr size_t kGlyphMetricsSize = 8;
constexpr uint16_t kKolmInvalidGlyph = 0xFFFF;

// The position of a name is the byte offset of its field, for the dumper and the fuser alike, so
// the order must not change.
const char* const kLineMetricNames[] = {
    "ascender",    "descender",  "widthMax", "caretSlopeNumerator", "caretSlopeDenominator",
    "caretOffset", "minimumWithStreamBearing", "minimumWithStreamAdvance",
    "maximumCrossStreamBearing", "maximumCrossStreamAdvance"};
// widthMax is the one unsigned field of the line metrics.
constexpr size_t kWidthMaxField = 2;

// In byte order as well: GlyphMetricIsSigned and the advance passed on in EndStrike pick fields by
// these positions.
const char* const kGlyphMetricNames[kGlyphMetricsSize] = {
    "height", "width", "horiBearingX", "horiBearingY", "horiAdvance",
    "vertBearingX", "vertBearingY", "vertAdvance"};
// The signed fields of the glyph metrics: the bearings.
bool GlyphMetricIsSigned(size_t field) { return field == 2 || field == 3 || field == 5 || field == 6; }

// The location table the edit handle would read: 'bloc' unless only 'EBLC' is there.
uint32_t LocationTag(KmemHandle font) {
  // Without a font there is nothing to ask, so the default tag is returned.
  if (font == nullptr) return kolm::tag::bloc;
  // The queries use a status block of their own, so that a failure in them does not end up in the
  // operand's.
  USNBlock scratch;
  ClearUSN(&scratch);
  bool hasBloc = KolmFontHasTable(font, kolm::tag::bloc, &scratch) != 0;
  bool hasEBLC = KolmFontHasTable(font, kolm::tag::EBLC, &scratch) != 0;
  // With both tables or with neither the answer is bloc.
  return hasBloc || !hasEBLC ? kolm::tag::bloc : kolm::tag::EBLC;
}

// ---- dump ----

class TBitmapTableDumper : public TTableDumper {
 public:
  // Leaves its failures in the status block instead of throwing.
  explicit TBitmapTableDumper(KmemHandle font);
  // The edit handle is not copied and stays null in the new object, so no two dumpers close the
  // same one.
  TBitmapTableDumper(const TBitmapTableDumper& other) : TTableDumper(other) {}
  // Assigns the base part alone; each object keeps the edit handle it already had, for the same
  // reason.
  TBitmapTableDumper& operator=(const TBitmapTableDumper& other) {
    TTableDumper::operator=(other);
    return *this;
  }
  ~TBitmapTableDumper() override;

  void OutputDTD(FILE*) override;
  void OutputData(FILE* stream) override;

 private:
  static constexpr char kSourceFile[] = "Sources/TBitmapTableDumper";

  void OutputStrike(FILE* stream, kolm::ByteView record);
  void OutputLineMetrics(FILE* stream, int depth, kolm::ByteView metrics);
  void OutputGlyphData(FILE* stream, uint16_t ppem, uint16_t glyph);
  // Throws the translated code a framework call left in the status record.
  void ThrowFrameworkFailure(int line);

  // Owned by this object and closed in the destructor. While it is null, OutputGlyphData writes
  // nothing.
  SBITEditHandle fEditHandle = nullptr;
};

// Checks the location table before opening the edit handle. On an early return the handle stays
// null, which the destructor and OutputGlyphData both allow for.
TBitmapTableDumper::TBitmapTableDumper(KmemHandle font) : TTableDumper(font, LocationTag(font)) {
  USNBlock* usn = USN();
  if (GetTableData() == nullptr) {
    // Bitmap data without a location table: there is no strike list to walk.
    KOLMXML_FAIL(usn, ToolCode::kRequiredTableMissing);
    return;
  }
  kolm::ByteView table(GetTableData(), GetTableSize());
  uint32_t strikeCount = 0;
  // The product is formed in 64 bits. In 32 bits, 89478486 strikes of 48 bytes would wrap round to
  // 32 and pass the length check.
  if (!table.U32(4, strikeCount) ||
      !table.Has(kLocationHeaderSize, uint64_t(strikeCount) * kStrikeRecordSize)) {
    KOLMXML_FAIL(usn, ToolCode::kTooFewData);
    return;
  }
  // The code is tested first so that the framework is not called with a failure pending. A font
  // without bitmaps is no error here.
  if (usn->code != 0 || SBITFontHasBitmaps(font, usn) == 0) {
    if (usn->code != 0) MapFrameworkStatus(usn);
    return;
  }
  fEditHandle = NewSBITEditHandle(font, usn);
  if (usn->code != 0) MapFrameworkStatus(usn);
}

TBitmapTableDumper::~TBitmapTableDumper() {
  if (fEditHandle == nullptr) return;
  // Closing without saving must not replace an error being reported.
  USNBlock scratch;
  ClearUSN(&scratch);
  DisposeSBITEditHandle(fEditHandle, 0, &scratch);
}

// The caller passes its own line, so that the exception points at the call that failed and not at
// this helper.
void TBitmapTableDumper::ThrowFrameworkFailure(int line) {
  MapFrameworkStatus(USN());
  throw TKolmXmlException(USN()->code, kSourceFile, line, nullptr);
}

void TBitmapTableDumper::OutputDTD(FILE*) {
  if (kolmxml::OutputLines(kolmxml::kBitmapGlyphDTD) != 0) {
    KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
  }
}

// Walks the records by index: strike 2, for example, is read from 8 + 2 * 48 = 104.
void TBitmapTableDumper::OutputData(FILE* stream) {
  kolm::ByteView table(GetTableData(), GetTableSize());
  // The strike records were proved inside the table when it was opened.
  uint32_t version = 0, strikeCount = 0;
  if (!table.U32(0, version) || !table.U32(4, strikeCount)) KOLMXML_THROW(ToolCode::kTooFewData, "header");
  // Only the integer part of the 16.16 version is written: 0x00020000 gives 2.0.
  OutputASCIIString(("<BitmapGlyph version=\"" + std::to_string(version >> 16) + ".0\">\n").c_str());
  for (uint32_t strike = 0; strike < strikeCount; ++strike) {
    kolm::ByteView record;
    if (!table.Sub(kLocationHeaderSize + size_t(strike) * kStrikeRecordSize, kStrikeRecordSize, record)) {
      KOLMXML_THROW(ToolCode::kTooFewData, "strike record");
    }
    OutputStrike(stream, record);
  }
  OutputASCIIString("</BitmapGlyph>\n");
}

// Reads the fields by their offset in the 48-byte record: color reference at 12, line metrics at
// 16 and 28, glyph range at 40 and 42, then four single bytes from 44.
void TBitmapTableDumper::OutputStrike(FILE* stream, kolm::ByteView record) {
  uint32_t colorRef = 0;
  uint16_t firstGlyph = 0, lastGlyph = 0;
  uint8_t ppemX = 0, ppemY = 0, bitDepth = 0, flags = 0;
  if (!record.U32(12, colorRef) || !record.U16(40, firstGlyph) || !record.U16(42, lastGlyph) ||
      !record.U8(44, ppemX) || !record.U8(45, ppemY) || !record.U8(46, bitDepth) || !record.U8(47, flags)) {
    KOLMXML_THROW(ToolCode::kTooFewData, "strike record");
  }
  std::string text = "\t<bitmapStrike";
  // Written as a signed number, as the form declares it.
  kolm::xml::AppendAttribute(text, "colorRef", int32_t(colorRef));
  kolm::xml::AppendAttribute(text, "ppemX", ppemX);
  kolm::xml::AppendAttribute(text, "ppemY", ppemY);
  kolm::xml::AppendAttribute(text, "bitDepth", bitDepth);
  char flagText[16];
  // Hexadecimal with its prefix, in keeping with the number form the document declares for this
  // attribute.
  std::snprintf(flagText, sizeof flagText, "0x%X", flags);
  kolm::xml::AppendAttribute(text, "bitmapFlags", flagText);
  OutputASCIIString((text + " >\n").c_str());
  // Horizontal metrics come first and vertical second. The elements do not say which they are, so
  // the fuser goes by this order alone.
  OutputLineMetrics(stream, 2, record.From(16));
  OutputLineMetrics(stream, 2, record.From(28));
  OutputASCIIString("\t\t<bitmapSubtable>\n");
  // A 32-bit counter, because a 16-bit one would wrap at a last glyph of 65535 and never end the
  // loop. A range whose first glyph is above its last writes no glyphs.
  for (uint32_t glyph = firstGlyph; glyph <= lastGlyph; ++glyph) {
    // The edit handle finds a strike by its horizontal size, so ppemX is what goes along.
    OutputGlyphData(stream, ppemX, uint16_t(glyph));
  }
  OutputASCIIString("\t\t</bitmapSubtable>\n\t</bitmapStrike>\n");
}

void TBitmapTableDumper::OutputLineMetrics(FILE*, int depth, kolm::ByteView metrics) {
  std::string text(size_t(depth), '\t');
  text += "<lineMetrics";
  for (size_t field = 0; field < std::size(kLineMetricNames); ++field) {
    uint8_t byte = 0;
    if (!metrics.U8(field, byte)) KOLMXML_THROW(ToolCode::kTooFewData, "line metrics");
    // Byte 0xFE is -2 in the other fields but 254 as widthMax.
    int value = field == kWidthMaxField ? int(byte) : int(int8_t(byte));
    kolm::xml::AppendAttribute(text, kLineMetricNames[field], value);
  }
  OutputASCIIString((text + " />\n").c_str());
}

// Whether the glyph has an image of its own in the strike of the ppem. The edit handle reads a
// glyph without one as glyph 0 (the missing glyph); such a glyph is no part of the document, or a
// fuse would give it glyph 0's image. A glyph or a strike the handle does not hold counts as
// having one, so that reading it fails as the handle says.
bool HasOwnImage(SBITEditHandle handle, uint16_t ppem, uint16_t glyph) {
  // A handle points to a pointer, hence the two dereferences to reach the record.
  const SBITEditRecord& edit = *reinterpret_cast<const SBITEditRecord*>(*handle);
  if (glyph >= edit.glyphCount) return true;
  for (uint32_t s = 0; s < edit.strikeCount; ++s) {
    const SBITStrikeRecord& strike = edit.strikes[s];
    // The first strike of the asked size decides; later ones are not looked at.
    if (strike.ppem != ppem) continue;
    return reinterpret_cast<const uint32_t*>(*strike.glyphOffsets)[glyph] != kSBITNoGlyphRecord;
  }
  return true;
}

void TBitmapTableDumper::OutputGlyphData(FILE*, uint16_t ppem, uint16_t glyph) {
  // Ends before any text is written, so a glyph without an image leaves no trace in the document.
  if (fEditHandle == nullptr || !HasOwnImage(fEditHandle, ppem, glyph)) return;
  USNBlock* usn = USN();
  // Given an owner at once, so that the checks below can throw without leaking it.
  kolmxml::FrameworkHandle bitMapHandle(SBITGetBitmap(fEditHandle, ppem, glyph, nullptr, usn));
  if (usn->code != 0) ThrowFrameworkFailure(__LINE__);
  if (!bitMapHandle) KOLMXML_THROW(ToolCode::kNoMemory, "tBitmap == NULL");
  // The record is copied out of the handle; its baseAddr still points to the separate pixel block.
  KolmBitMap bitMap = *reinterpret_cast<const KolmBitMap*>(*bitMapHandle);
  kolmxml::FrameworkPtr rows(bitMap.baseAddr);  // the record's pixel block is ours to free
  uint8_t metrics[kGlyphMetricsSize] = {};
  // Fetched before the first output, so that a failure here does not leave a half-written element.
  SBITGetMetrics(fEditHandle, ppem, glyph, metrics, usn);
  if (usn->code != 0) ThrowFrameworkFailure(__LINE__);

  OutputASCIIString("\t\t\t<bitmapGlyphData");
  // The delta shifts the glyph number in the document only; image and metrics were read with the
  // font's own number.
  OutputGlyphRef(uint16_t(glyph + gGlyphIDDelta));
  std::string text;
  for (size_t field = 0; field < kGlyphMetricsSize; ++field) {
    int value = GlyphMetricIsSigned(field) ? int(int8_t(metrics[field])) : int(metrics[field]);
    kolm::xml::AppendAttribute(text, kGlyphMetricNames[field], value);
  }
  text += " >\n\t\t\t\t<bitMap";
  kolm::xml::AppendAttribute(text, "top", bitMap.bounds.top);
  kolm::xml::AppendAttribute(text, "left", bitMap.bounds.left);
  kolm::xml::AppendAttribute(text, "bottom", bitMap.bounds.bottom);
  kolm::xml::AppendAttribute(text, "right", bitMap.bounds.right);
  kolm::xml::AppendAttribute(text, "rowBytes", bitMap.rowBytes);
  // Whole rows are written, so the data agrees with the rowBytes attribute, from which the fuser
  // computes the expected size. No escaping is needed, as the text holds nothing but hexadecimal
  // digits, blanks, line breaks, tabs, @ and _.
  text += " data=\"" + kolmxml::BitmapDataText(bitMap, bitMap.rowBytes, gCompact) + "\" />";
  text += "\n\t\t\t</bitmapGlyphData>\n";
  OutputASCIIString(text.c_str());
}

// ---- fuse ----

constexpr int8_t kInvalidPadding = -127;
constexpr int32_t kLargestImage = 255;  // height and width are single bytes in a strike
// The first byte behind the ten named metrics. It holds -127 until the metrics have been read and
// 0 afterwards, which is how the fuser knows what is still missing.
constexpr size_t kPaddingByte = 10;

// What the current strike has said about one glyph. The records are reused from strike to strike.
struct GlyphRecord {
  uint8_t metrics[kGlyphMetricsSize] = {};
  // Bounds and row bytes only; baseAddr stays null here and is set on a copy in EndStrike.
  KolmBitMap bitMap = {};
  // An owned copy of the rows in their stored width, without the document's padding bytes.
  std::vector<uint8_t> pixels;  // (width + 7) / 8 bytes per row
  // Separate from pixels, because an image of no width or height is valid and has no bytes.
  bool hasData = false;
};

// Collects one strike at a time: StartStrike clears the state, the readers fill it, and EndStrike
// passes it to the edit handle. Saving to the font is left to Fuse.
class TBitmapTableFuser : public TTableFuser {
 public:
  explicit TBitmapTableFuser(KmemHandle font);
  // A copy would have to share the edit handle and its unsaved changes, so it throws.
  TBitmapTableFuser(const TBitmapTableFuser& other) : TTableFuser(other) {
    KOLMXML_THROW(ToolCode::kInternal, "true");
  }
  // Leaves edit handle and strike state of both objects as they were.
  TBitmapTableFuser& operator=(const TBitmapTableFuser& other) {
    TTableFuser::operator=(other);
    return *this;
  }
  // A fuser that did not complete closes its edit handle without saving.
  ~TBitmapTableFuser() override;

  // The parse, then the write-back of the strikes into the font: a failure of either fails the
  // fuse, so that the font is never saved with its old bitmaps as if the fuse had worked.
  void Fuse(FILE* stream) override;
  StructureHandle CreateElementNodeType(const SaxNode* node) override;
  void EndStructure(const std::string& structure) override;
  void AddChild(const std::string&, const std::string&) override {}

 private:
  static constexpr char kSourceFile[] = "Sources/TBitmapTableFuser";

  void StartStrike();
  void ReadLineMetrics(const SaxNode* node);
  void ReadGlyphMetrics(const SaxNode* node, uint16_t glyph);
  void ReadBitmap(const SaxNode* node);
  std::vector<uint8_t> ReadVerboseData(const std::string& text, size_t size);
  std::vector<uint8_t> ReadCompactData(const std::string& text, size_t size);
  void EndStrike();
  void ThrowFrameworkFailure(int line);

  // Open from construction until Fuse takes it over; null afterwards, so that the destructor does
  // not close it again.
  SBITEditHandle fEditHandle = nullptr;
  int32_t fPpemX = -1, fPpemY = -1, fBitDepth = 0, fBitmapFlags = 0;
  // Filled by the first lineMetrics element of a strike, fVMetrics by the second.
  uint8_t fHMetrics[kLineMetricsSize] = {};
  uint8_t fVMetrics[kLineMetricsSize] = {};
  uint32_t fGlyphCount = 0;
  // Names the glyph a bitMap element belongs to; invalid outside a bitmapGlyphData element.
  uint16_t fCurrentGlyph = kKolmInvalidGlyph;
  // Indexed by glyph number, with one record per glyph of the font.
  std::vector<GlyphRecord> fGlyphs;
};

// Opens the edit handle and deletes the strikes it holds, so that the document's strikes replace
// them instead of joining them. A failure throws, so no fuser exists without an open handle.
TBitmapTableFuser::TBitmapTableFuser(KmemHandle font) : TTableFuser(font, kolm::tag::bloc) {
  USNBlock* usn = USN();
  if (font == nullptr) KOLMXML_THROW(ToolCode::kSbitHandler, "iFont == NULL");
  fEditHandle = NewSBITEditHandle(font, usn);
  if (fEditHandle == nullptr || usn->code != 0) {
    KOLMXML_THROW(ToolCode::kSbitHandler, "fEditHandle == NULL || USN()->errorCode != noErr");
  }
  try {
    fGlyphCount = KolmCountFontGlyphs(font, usn);
    if (usn->code != 0) ThrowFrameworkFailure(__LINE__);
    fGlyphs.resize(fGlyphCount);
    // Deletes the strike at index 0 until none is left, so no index has to follow the shrinking
    // list. A status code stops the loop at once, and the check after it reports the failure.
    while (SBITCountSizes(fEditHandle, usn) != 0 && usn->code == 0) {
      uint16_t ppem = SBITGetIndSize(fEditHandle, 0, usn);
      if (usn->code == 0) SBITDeleteSize(fEditHandle, ppem, usn);
    }
    if (usn->code != 0) ThrowFrameworkFailure(__LINE__);
  } catch (...) {
    // The destructor of a half-made object does not run.
    USNBlock scratch;
    // A fresh status block, so that closing does not overwrite the code that led here.
    ClearUSN(&scratch);
    DisposeSBITEditHandle(fEditHandle, 0, &scratch);
    throw;
  }
}

TBitmapTableFuser::~TBitmapTableFuser() {
  if (fEditHandle == nullptr) return;
  USNBlock scratch;
  ClearUSN(&scratch);
  DisposeSBITEditHandle(fEditHandle, 0, &scratch);
}

void TBitmapTableFuser::ThrowFrameworkFailure(int line) {
  MapFrameworkStatus(USN());
  throw TKolmXmlException(USN()->code, kSourceFile, line, nullptr);
}

// Takes the edit handle out of the object before closing it with saving, then turns a failed save
// into an exception.
void TBitmapTableFuser::Fuse(FILE* stream) {
  // If this throws, the handle is still in fEditHandle, and the destructor closes it without
  // saving.
  TTableFuser::Fuse(stream);
  SBITEditHandle handle = fEditHandle;
  fEditHandle = nullptr;  // closed below whatever happens
  USNBlock* usn = USN();
  // The 1 asks for saving; the other calls in this file pass 0.
  DisposeSBITEditHandle(handle, 1, usn);
  if (usn->code == 0) return;
  // The framework's own code says why (-52: a strike without glyph 0), so it goes with the report.
  const int32_t frameworkCode = usn->code;
  // Worked out from the saved code, since setting the failure replaces what the status block
  // holds.
  const ToolCode code = kolmxml::MapFrameworkCode(static_cast<kolmxml::FrameworkCode>(frameworkCode));
  KOLMXML_FAIL_EXTRA(usn, code, "rebuilding the bitmap tables failed with code " + std::to_string(frameworkCode));
  throw TKolmXmlException(usn->code, kSourceFile, __LINE__, "DisposeSBITEditHandle( fEditHandle, true )");
}

// Reads the attributes of the elements that carry data. The root and bitmapSubtable need no work
// here and pass through without an error.
TTableFuser::StructureHandle TBitmapTableFuser::CreateElementNodeType(const SaxNode* node) {
  StructureHandle handle = TTableFuser::CreateElementNodeType(node);
  if (gVerbose) {
    std::string description = handle ? *handle : std::string();
    // Long or non-ASCII descriptions are replaced by question marks in the log.
    bool plain = description.size() < 256;
    for (unsigned char c : description) plain = plain && c < 0x80;
    std::fprintf(gOutputFile, "=====\nCalling TBitmapTableFuser::CreateElementNodeType( %s )\n",
                 plain ? description.c_str() : "?????");
  }
  if (NodeIsElement(node, "bitmapStrike")) {
    fPpemX = int32_t(GetValue(node, "ppemX"));
    fPpemY = int32_t(GetValue(node, "ppemY"));
    fBitDepth = int32_t(GetValue(node, "bitDepth"));
    fBitmapFlags = int32_t(GetValue(node, "bitmapFlags"));
    if (gVerbose) {
      std::fprintf(gOutputFile,
                   "\tAdding a new strike, ppemX == %d, ppemY == %d, bitDepth == %d, "
                   "bitmapFlags == 0x%04X\n",
                   fPpemX, fPpemY, fBitDepth, unsigned(fBitmapFlags));
    }
    // Clears what the strike before has left, so it has to come before the metrics and glyphs of
    // this one.
    StartStrike();
  } else if (NodeIsElement(node, "lineMetrics")) {
    ReadLineMetrics(node);
  } else if (NodeIsElement(node, "bitmapGlyphData")) {
    uint16_t glyph = GetGlyphIDFromNode(node);
    // Checked here because the glyph number is used as an index into fGlyphs from now on.
    if (glyph >= fGlyphCount) KOLMXML_THROW(ToolCode::kGlyphTooLarge, "tGlyphID >= fGlyphCount");
    if (gVerbose) std::fprintf(gOutputFile, "\tAdding data for glyph #%d\n", glyph);
    ReadGlyphMetrics(node, glyph);
  } else if (NodeIsElement(node, "bitMap")) {
    ReadBitmap(node);
  }
  return handle;
}

void TBitmapTableFuser::StartStrike() {
  // Marks both sets of line metrics as not yet read.
  fHMetrics[kPaddingByte] = uint8_t(kInvalidPadding);
  fVMetrics[kPaddingByte] = uint8_t(kInvalidPadding);
  fCurrentGlyph = kKolmInvalidGlyph;
  // Without this, the images of the strike before would be added to this one too, and a glyph
  // present in both would be refused as having two bitmaps.
  for (GlyphRecord& record : fGlyphs) record = GlyphRecord();
}

// Picks its target by the markers: the first element fills the horizontal metrics, the second the
// vertical ones, and a third in the same strike throws.
void TBitmapTableFuser::ReadLineMetrics(const SaxNode* node) {
  uint8_t* metrics = nullptr;
  if (int8_t(fHMetrics[kPaddingByte]) == kInvalidPadding) {
    metrics = fHMetrics;
    if (gVerbose) std::fputs("\tAdding horizontal metrics\n", gOutputFile);
  } else if (int8_t(fVMetrics[kPaddingByte]) == kInvalidPadding) {
    metrics = fVMetrics;
    if (gVerbose) std::fputs("\tAdding vertical metrics\n", gOutputFile);
  } else {
    KOLMXML_THROW(ToolCode::kTooManyBitmapMetrics,
                  "fHMetrics.padding1 != kInvalidPadding && fVMetrics.padding1 != kInvalidPadding");
  }
  // Read into a local record first, so that an exception midway leaves the target marked as
  // unread.
  uint8_t read[kLineMetricsSize] = {};
  for (size_t field = 0; field < std::size(kLineMetricNames); ++field) {
    read[field] = uint8_t(GetValue(node, kLineMetricNames[field]));
  }
  // Copies all 12 bytes. The zeroed padding overwrites the marker, which is what records these
  // metrics as read.
  std::memcpy(metrics, read, kLineMetricsSize);
}

void TBitmapTableFuser::ReadGlyphMetrics(const SaxNode* node, uint16_t glyph) {
  // Opens the glyph for the bitMap element nested inside; EndStructure closes it again.
  fCurrentGlyph = glyph;
  GlyphRecord& record = fGlyphs[glyph];
  for (size_t field = 0; field < kGlyphMetricsSize; ++field) {
    record.metrics[field] = uint8_t(GetValue(node, kGlyphMetricNames[field]));
  }
}

// Checks the described image, reads its data in whichever of the two forms it is written, and
// stores the rows without padding. The record is marked as filled only at the end.
void TBitmapTableFuser::ReadBitmap(const SaxNode* node) {
  if (gVerbose) std::fputs("Calling TBitmapTableFuser::CreateElementNodeType()\n", gOutputFile);
  if (fCurrentGlyph == kKolmInvalidGlyph) {
    KOLMXML_THROW(ToolCode::kBitmapWithoutGlyph, "fCurrentGlyph == kKolmInvalidGlyph");
  }
  GlyphRecord& record = fGlyphs[fCurrentGlyph];
  // The flag is cleared at the start of each strike, so the rule is one image per glyph and
  // strike.
  if (record.hasData) KOLMXML_THROW(ToolCode::kTwoBitmapsForGlyph, "tData->fBitmap.baseAddr != NULL");
  KolmBitMap bitMap = {};
  bitMap.bounds.top = int16_t(GetValue(node, "top"));
  bitMap.bounds.left = int16_t(GetValue(node, "left"));
  bitMap.bounds.bottom = int16_t(GetValue(node, "bottom"));
  bitMap.bounds.right = int16_t(GetValue(node, "right"));
  const int32_t rowBytes = int16_t(GetValue(node, "rowBytes"));
  const int32_t height = int32_t(bitMap.bounds.bottom) - bitMap.bounds.top;
  const int32_t width = int32_t(bitMap.bounds.right) - bitMap.bounds.left;
  // Rounds up to whole bytes: width 10 gives 17 / 8 = 2, width 8 gives 1 and width 0 gives 0.
  const int32_t packedRowBytes = (width + 7) / 8;
  // The rows are stored (width + 7) / 8 bytes wide: a document whose rows are narrower than
  // that, or whose bounds or row bytes are negative, cannot describe its image; nor can a strike
  // hold an image of more than 255 pixels either way.
  if (height < 0 || width < 0 || rowBytes < 0 || height > kLargestImage || width > kLargestImage ||
      (height > 0 && width > 0 && rowBytes < packedRowBytes)) {
    KOLMXML_THROW(ToolCode::kBadBitmapData, "tHeight < 0 || tWidth < 0 || tRowBytes < tMinRowBytes");
  }
  // Counts the document's bytes, padding included. With height 3, width 10 and rowBytes 4 that is
  // 12 bytes, while the stored rows take 3 * 2 = 6.
  const size_t size = size_t(height) * size_t(rowBytes);
  if (gVerbose) std::fprintf(gOutputFile, "\tThe bitmap is %zu bytes in size\n", size);
  record.pixels.assign(size_t(height) * size_t(packedRowBytes), 0);
  // An image of no bytes needs no data attribute, and both readers refuse a size of 0.
  if (size != 0) {
    const std::string* data = node->FindAttribute("data");
    if (data == nullptr) KOLMXML_THROW(ToolCode::kBadBitmapData, "tDataAttribute == NULL");
    for (unsigned char c : *data) {
      if (c >= 0x80) KOLMXML_THROW(ToolCode::kBadBitmapData, "!ConvertToASCII( data )");
    }
    // The first character decides. None of the verbose marks is a hexadecimal digit, and neither
    // is white space, so the two forms cannot be confused there. Empty data goes to the verbose
    // reader and gives a blank image.
    const bool compact = !data->empty() && std::isxdigit(static_cast<unsigned char>((*data)[0]));
    std::vector<uint8_t> rows = compact ? ReadCompactData(*data, size) : ReadVerboseData(*data, size);
    // Repack from the document's row bytes to the stored width; bytes past it are padding. An
    // image of no width keeps no rows at all.
    for (int32_t row = 0; packedRowBytes > 0 && row < height; ++row) {
      std::memcpy(record.pixels.data() + size_t(row) * size_t(packedRowBytes),
                  rows.data() + size_t(row) * size_t(rowBytes), size_t(packedRowBytes));
    }
  }
  // Describes the repacked rows; the row bytes given in the document are not kept.
  bitMap.rowBytes = int16_t(packedRowBytes);
  record.bitMap = bitMap;
  record.hasData = true;
  if (gVerbose) std::fputs("Exiting TBitmapTableFuser::CreateElementNodeType()\n", gOutputFile);
}

// Four marks set a pixel, _ and . leave it clear, and other characters, such as line breaks and
// tabs, are skipped. Pixels are counted across row ends, so each row must be written out to its
// full row bytes. Too many marks throw; missing ones leave the rest of the image clear.
std::vector<uint8_t> TBitmapTableFuser::ReadVerboseData(const std::string& text, size_t size) {
  if (gVerbose) {
    std::fprintf(gOutputFile, "Executing TBitmapTableFuser::ReadVerboseData(), iSize == %zu\n", size);
  }
  if (size == 0) KOLMXML_THROW(ToolCode::kBadBitmapData, "iSize == 0");
  std::vector<uint8_t> bytes(size, 0);
  size_t bit = 0;
  for (char c : text) {
    bool set = c == 'x' || c == 'X' || c == '@' || c == '*';
    if (!set && c != '_' && c != '.') continue;
    // Tested before the write, so that surplus marks cannot reach past the buffer.
    if (bit / 8 >= size) KOLMXML_THROW(ToolCode::kBadBitmapData, "tBytesRead > iSize");
    // Mark number 10, counted from 0, sets 0x80 >> 2 = 0x20 in byte 1.
    if (set) bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
    ++bit;
    if (gVerbose) {
      std::fputc(c, gOutputFile);
      if (bit % 8 == 0) std::fputc('\n', gOutputFile);
    }
  }
  if (gVerbose) std::fputs("Exiting TBitmapTableFuser::ReadVerboseData()\n", gOutputFile);
  return bytes;
}

// Takes the hexadecimal digits in pairs and skips everything else, such as the blanks between
// rows. Unlike the verbose form, it needs exactly two digits for each byte.
std::vector<uint8_t> TBitmapTableFuser::ReadCompactData(const std::string& text, size_t size) {
  if (gVerbose) {
    std::fprintf(gOutputFile, "Calling TBitmapTableFuser::ReadCompactData(), iSize == %zu\n", size);
  }
  if (size == 0) KOLMXML_THROW(ToolCode::kBadBitmapData, "iSize == 0");
  std::vector<uint8_t> bytes(size, 0);
  size_t nibble = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
    if (nibble / 2 >= size) KOLMXML_THROW(ToolCode::kBadBitmapData, "tBytesRead > iSize");
    const uint8_t value = uint8_t(std::isdigit(static_cast<unsigned char>(c))
                                      ? c - '0'
                                      : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    // The first digit of a pair fills the upper half: A5 gives 0xA0, then 0xA5.
    bytes[nibble / 2] |= uint8_t(nibble % 2 == 0 ? value << 4 : value);
    ++nibble;
  }
  // Catches data that is too short, a missing last digit included: for 2 bytes, 3 digits give 3 /
  // 2 = 1. Surplus digits have already thrown in the loop.
  if (nibble / 2 != size) KOLMXML_THROW(ToolCode::kBadBitmapData, "tBytesRead != iSize");
  if (gVerbose) std::fputs("Exiting TBitmapTableFuser::ReadCompactData()\n", gOutputFile);
  return bytes;
}

// The end of a strike is where its collected glyphs go to the edit handle; the end of a glyph
// merely closes it.
void TBitmapTableFuser::EndStructure(const std::string& structure) {
  if (StructureEndsElement(structure, "bitmapStrike")) {
    EndStrike();
  } else if (StructureEndsElement(structure, "bitmapGlyphData")) {
    if (gVerbose) std::fprintf(gOutputFile, "Ending the glyph data for glyph %d\n", fCurrentGlyph);
    // A bitMap element that follows outside a glyph is refused instead of going to the glyph
    // before.
    fCurrentGlyph = kKolmInvalidGlyph;
  } else if (StructureEndsElement(structure, "bitmapSubtable")) {
    if (gVerbose) std::fputs("Ending the bitmapSubtable\n", gOutputFile);
  }
}

// Adds the strike to the edit handle, then the image and metrics of each glyph that has one. A
// framework failure throws and so keeps Fuse from reaching the save.
void TBitmapTableFuser::EndStrike() {
  if (gVerbose) {
    std::fprintf(gOutputFile, "Ending the strike for ppemX == %d, ppemY == %d\n", fPpemX, fPpemY);
    std::fprintf(gOutputFile, "\tfHMetrics.padding1 == %d, fVMetrics.padding1 == %d\n",
                 int8_t(fHMetrics[kPaddingByte]), int8_t(fVMetrics[kPaddingByte]));
  }
  // A marker still in place means that fewer than two lineMetrics elements were read.
  if (int8_t(fHMetrics[kPaddingByte]) == kInvalidPadding ||
      int8_t(fVMetrics[kPaddingByte]) == kInvalidPadding) {
    KOLMXML_THROW(ToolCode::kTooFewBitmapMetrics,
                  "fHMetrics.padding1 == kInvalidPadding || fVMetrics.padding1 == kInvalidPadding");
  }
  USNBlock* usn = USN();
  const uint16_t ppem = uint8_t(fPpemX);
  // Must come before the glyph calls, which refer to the strike by its ppem.
  SBITAddSize(fEditHandle, ppem, fHMetrics, fVMetrics, usn);
  if (usn->code != 0) ThrowFrameworkFailure(__LINE__);
  // One handle serves all glyphs of the strike; its content is overwritten for each of them.
  kolmxml::FrameworkHandle bitMapHandle(KmemNewHandleClear(sizeof(KolmBitMap), usn));
  if (usn->code != 0 || !bitMapHandle) ThrowFrameworkFailure(__LINE__);
  for (uint32_t glyph = 0; glyph < fGlyphCount; ++glyph) {
    if (gVerbose) std::fprintf(gOutputFile, "\tGlyph %u of %u\n", glyph, fGlyphCount);
    GlyphRecord& record = fGlyphs[glyph];
    // Metrics alone do not add a glyph: without a bitMap element it stays out of the strike.
    if (!record.hasData) continue;
    // Works on a copy, so that the address set next does not stay behind in the record.
    KolmBitMap bitMap = record.bitMap;
    // Borrowed from the record, which stays unchanged during the call. An image without pixels
    // gets a null address.
    bitMap.baseAddr = record.pixels.empty() ? nullptr : record.pixels.data();
    std::memcpy(*bitMapHandle, &bitMap, sizeof bitMap);
    // Field 4 is horiAdvance, which this call takes separately from the other metrics.
    SBITSetBitmap(fEditHandle, ppem, uint16_t(glyph), bitMapHandle.get(), record.metrics[4], usn);
    // The full metrics follow only once the image has gone in, and the check below covers both
    // calls.
    if (usn->code == 0) SBITSetGlyphMetrics(fEditHandle, uint16_t(glyph), ppem, record.metrics, usn);
    if (usn->code != 0) ThrowFrameworkFailure(__LINE__);
  }
  if (gVerbose) std::fputs("The strike is ended\n", gOutputFile);
}

// The document's form: a strike's two line metrics (horizontal, then vertical) and its glyphs,
// each glyph's metrics and its one image; every number as wide and as signed as its field.
namespace form = kolm::xml::form;
// One signed byte, from -128 to 127, for bearings and most line metrics.
constexpr form::Type kInt8 = form::Number(kolmxml::IntegerFormat(1, true));
constexpr form::Type kUInt8 = form::Number(kolmxml::kUInt8Number);
constexpr form::Attribute kBitMapAttributes[] = {
    {"top", form::Number(kolmxml::kInt16Number)},
    {"left", form::Number(kolmxml::kInt16Number)},
    {"bottom", form::Number(kolmxml::kInt16Number)},
    {"right", form::Number(kolmxml::kInt16Number)},
    {"rowBytes", form::Number(kolmxml::kInt16Number)},
    {"data", form::Text()},
};
constexpr form::Element kBitMapForm{"bitMap", kBitMapAttributes};
// No counts are given here, so the defaults of form::Child apply.
constexpr form::Child kGlyphDataChildren[] = {{&kBitMapForm}};
constexpr form::Attribute kGlyphDataAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
    {"height", kUInt8},       {"width", kUInt8},        {"horiBearingX", kInt8},
    {"horiBearingY", kInt8},  {"horiAdvance", kUInt8},  {"vertBearingX", kInt8},
    {"vertBearingY", kInt8},  {"vertAdvance", kUInt8},
};
constexpr form::Element kGlyphDataForm{"bitmapGlyphData", kGlyphDataAttributes, kGlyphDataChildren};
// Keeps a glyph from appearing twice in one strike, where the second entry would overwrite the
// metrics of the first.
constexpr const char* kGlyphKey[] = {"glyphRefID"};
// At least one glyph, in line with the plus sign in the DTD.
constexpr form::Child kSubtableChildren[] = {{&kGlyphDataForm, 1, form::kAnyNumber, kGlyphKey}};
constexpr form::Element kSubtableForm{"bitmapSubtable", {}, kSubtableChildren};
constexpr form::Attribute kLineMetricsAttributes[] = {
    {"ascender", kInt8},
    {"descender", kInt8},
    {"widthMax", kUInt8},
    {"caretSlopeNumerator", kInt8},
    {"caretSlopeDenominator", kInt8},
    {"caretOffset", kInt8},
    {"minimumWithStreamBearing", kInt8},
    {"minimumWithStreamAdvance", kInt8},
    {"maximumCrossStreamBearing", kInt8},
    {"maximumCrossStreamAdvance", kInt8},
};
// The same form serves both sets of metrics, as the element does not name its direction.
constexpr form::Element kLineMetricsForm{"lineMetrics", kLineMetricsAttributes};
// Exactly two lineMetrics elements, the number EndStrike insists on, and then the glyphs.
constexpr form::Child kStrikeChildren[] = {{&kLineMetricsForm, 2, 2}, {&kSubtableForm}};
constexpr form::Attribute kStrikeAttributes[] = {
    {"colorRef", form::Number(kolmxml::kInt32Number)},
    {"ppemX", kUInt8},
    {"ppemY", kUInt8},
    {"bitDepth", kUInt8},
    {"bitmapFlags", form::Number(kolmxml::IntegerFormat(1, false, kolmxml::NumberForm::kHex))},
};
constexpr form::Element kStrikeForm{"bitmapStrike", kStrikeAttributes, kStrikeChildren};
// Strikes are keyed by ppemX alone, because EndStrike adds them to the edit handle under that
// number; ppemY does not tell two strikes apart.
constexpr const char* kSizeKey[] = {"ppemX"};
// A document must contain at least one strike.
constexpr form::Child kBitmapChildren[] = {{&kStrikeForm, 1, form::kAnyNumber, kSizeKey}};
constexpr form::Attribute kBitmapAttributes[] = {{"version", form::Number(kolmxml::kFixedNumber)}};
constexpr form::Element kBitmapForm{"BitmapGlyph", kBitmapAttributes, kBitmapChildren};

// All four tags lead to the same two classes and the same form, so a request for any of them
// handles the whole set of bitmaps.
const kolmxml::TableClassRegistration<TBitmapTableDumper, TBitmapTableFuser> kRegistration{
    {kolm::tag::bloc, kolm::tag::bdat, kolm::tag::EBLC, kolm::tag::EBDT}, &kBitmapForm};

}  // namespace
