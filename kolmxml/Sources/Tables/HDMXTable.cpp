// The 'hdmx' table as an hdmxTable element of hdmxDeviceRecord children, one glyphWidth per
// glyph; the fuse computes the record size, the record count and each maximum width itself.
#include <cstdio>
#include <string>
#include <vector>

#include "DocumentCheck.h"
#include "GlyphTables.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"
#include "XmlWriter.h"

namespace {

// Converts a font's 'hdmx' table to XML text and back. The dump checks the header once against the
// glyph count and the table's length, then cuts out, formats and writes one record after another.
// For the fuse, HdmxStream takes the record elements one at a time and appends a zeroed record for
// each to a single buffer; Finish puts the header in front once the number of records is known.
// Both directions take attribute formats from the same form descriptions, and failures are left in
// the USNBlock, which has to be looked at before the next step.
constexpr char kSourceFile[] = "Sources/HDMXTable";
constexpr char kRootName[] = "hdmxTable";
constexpr char kRecordName[] = "hdmxDeviceRecord";
constexpr char kWidthName[] = "glyphWidth";
using kolm::layout::FieldOf;
using kolm::layout::kHdmxHeader;
using kolm::layout::kHdmxRecord;
constexpr size_t kHeaderSize = kHdmxHeader.size;
constexpr size_t kRecordHeaderSize = kHdmxRecord.size;  // pixelsPerEm, maxWidth

using kolmxml::ToolCode;
namespace form = kolmxml::form;

constexpr form::Attribute kWidthAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
    {"pixelWidth", form::Number(kolmxml::kUInt8Number)},
};
constexpr form::Element kWidthForm{kWidthName, kWidthAttributes};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
// There is no upper limit here because it depends on the font: ParseDeviceRecord refuses more
// widths than the font has glyphs.
constexpr form::Child kRecordChildren[] = {{&kWidthForm, 1, form::kAnyNumber, kGlyphKey}};
// The fuse computes the maximum width, the record count and the record size itself.
constexpr form::Attribute kRecordAttributes[] = {
    {"pixelsPerEm", form::Number(kolmxml::kUInt8Number)},
    {"maxWidth", form::Number(kolmxml::kUInt8Number), form::Presence::kOptional},
};
constexpr form::Element kRecordForm{kRecordName, kRecordAttributes, kRecordChildren};
constexpr const char* kSizeKey[] = {"pixelsPerEm"};
// The upper limit on records is likewise left to TooManyRecords, which needs the record size.
constexpr form::Child kHdmxChildren[] = {{&kRecordForm, 1, form::kAnyNumber, kSizeKey}};
// The optional count and size are accepted but not read by the fuse; Finish stores its own. The
// version must be given, and Finish accepts only 0.
constexpr form::Attribute kHdmxAttributes[] = {
    {"formatVersion", form::Number(kolmxml::kUInt16Number)},
    {"deviceRecordCount", form::Number(kolmxml::kUInt16Number), form::Presence::kOptional},
    {"deviceRecordSize", form::Number(kolmxml::kUInt32Number), form::Presence::kOptional},
};
constexpr form::Element kHdmxForm{kRootName, kHdmxAttributes, kHdmxChildren};

// Returns void so that a void function can report and leave with a single "return Fail(...)". The
// line is a parameter because __LINE__ written in here would name this function, not the place of
// the failure.
void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

// ---- dump ----

struct HdmxHeader {
  // 64-bit fields let the count be multiplied by the record size without overflow: a 16-bit count
  // times a 32-bit size stays below 2^48.
  int64_t version = 0;
  int64_t recordCount = 0;
  int64_t recordSize = 0;
};

// False when a record is too short for the glyph count or lies past the table's end.
bool ReadHdmxHeader(kolm::ByteView table, uint32_t glyphCount, HdmxHeader& header) {
  auto read = [&](const char* name, int64_t& value) {
    return kolm::layout::Read(table, FieldOf(kHdmxHeader, name), value);
  };
  // The reads stand first in the chain because the checks after them use their values. A record
  // needs its two leading bytes and one width per glyph, so 5 glyphs need at least 7 bytes and a
  // padded size of 8 passes too. The size is checked even when the count is 0.
  return read("formatVersion", header.version) && read("deviceRecordCount", header.recordCount) &&
         read("deviceRecordSize", header.recordSize) &&
         header.recordSize >= int64_t{kRecordHeaderSize} + glyphCount &&
         table.Has(kHeaderSize, static_cast<uint64_t>(header.recordCount * header.recordSize));
}

// Collects the text of the whole record and writes it in one call at the end. A false result tells
// the caller to stop the dump.
bool DumpDeviceRecord(kolm::ByteView record, uint32_t glyphCount, kolmxml::GlyphNames& names,
                      USNBlock* usn) {
  std::string text = "\t<hdmxDeviceRecord";
  for (const kolm::layout::Field& field : kHdmxRecord.fields) {
    int64_t value = 0;
    if (!kolm::layout::Read(record, field, value)) {  // records were proved inside with the header
      Fail(usn, kolmxml::ToolCode::kTooFewData, __LINE__);
      return false;
    }
    kolm::xml::AppendAttribute(text, field.name, value);
  }
  text += ">\n";
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    text += "\t\t<glyphWidth";
    form::AppendValue(text, form::AttributeOf(kWidthForm, "glyphRefID"), glyph);
    if (!names.AppendAttribute(glyph, text, usn)) return false;
    // This index has no check of its own: it relies on ReadHdmxHeader having refused any record
    // size below the two leading bytes plus the glyph count.
    form::AppendValue(text, form::AttributeOf(kWidthForm, "pixelWidth"),
                      record.data()[kRecordHeaderSize + glyph]);
    text += " />\n";
  }
  text += "\t</hdmxDeviceRecord>\n";
  return kolmxml::WriteDocumentText(text, usn);
}

void DumpHDMXTableData(KmemHandle font, USNBlock* usn) {
  kolmxml::GlyphNames names;
  if (!names.Open(font, usn)) return;
  // FrameworkCallFailed is given no file or line, so the place is put into the block before the
  // framework call.
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t length = 0;
  kolmxml::FrameworkPtr table(KolmGetFontTablePtr(font, kolm::tag::hdmx, &length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return;
  // A null pointer with no failure in the block is a case of its own, reported as a missing table.
  if (!table) return Fail(usn, ToolCode::kTableMissing, __LINE__);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  kolm::ByteView view(table.get(), length);
  HdmxHeader header;
  // Checked before the root element is written, so a table with a bad header does not leave an
  // opened element in the document.
  if (!ReadHdmxHeader(view, glyphCount, header)) return Fail(usn, kolmxml::ToolCode::kTooFewData, __LINE__);
  std::string start = "<hdmxTable";
  for (const kolm::layout::Field& field : kHdmxHeader.fields) {
    int64_t value = 0;
    if (!kolm::layout::Read(view, field, value)) return Fail(usn, kolmxml::ToolCode::kTooFewData, __LINE__);
    kolm::xml::AppendAttribute(start, field.name, value);
  }
  start += ">\n";
  if (!kolmxml::WriteDocumentText(start, usn)) return;
  for (int64_t r = 0; r < header.recordCount; ++r) {
    kolm::ByteView record;
    // Records lie back to back after the header at the table's own record size, which may be
    // larger than RecordSize gives. With an 8-byte header and 12-byte records, record 2 starts at
    // 8 + 2 * 12 = 32.
    if (!view.Sub(kHeaderSize + static_cast<size_t>(r * header.recordSize), static_cast<size_t>(header.recordSize),
                  record)) {
      return Fail(usn, kolmxml::ToolCode::kTooFewData, __LINE__);
    }
    if (!DumpDeviceRecord(record, glyphCount, names, usn)) return;
  }
  kolmxml::WriteDocumentText("</hdmxTable>\n\n", usn);
}

// ---- fuse ----

// Fills one device record (recordSize bytes at record, already zero) from its element.
void ParseDeviceRecord(const xmlNode* element, int depth, uint32_t glyphCount, uint8_t* record,
                       USNBlock* usn) {
  // Fewer widths than glyphs are accepted; the glyphs left out keep the 0 of the cleared record.
  if (kolmxml::CountContentChildren(element) > glyphCount) {
    return Fail(usn, ToolCode::kXMLParse, __LINE__);
  }
  kolm::layout::Store(record, FieldOf(kHdmxRecord, "pixelsPerEm"),
                      kolmxml::GetFormValue(element, form::AttributeOf(kRecordForm, "pixelsPerEm"), usn));
  uint8_t maxWidth = 0;
  for (const xmlNode* child = element->children; child != nullptr && usn->code == 0;
       child = child->next) {
    if (kolmxml::IsIgnorableNode(child)) continue;
    kolmxml::TraceNodeName(child, depth);
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, kWidthName)) {
      return Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(child));
    }
    if (kolmxml::CountContentChildren(child) != 0) return Fail(usn, ToolCode::kXMLParse, __LINE__);
    uint32_t glyph = static_cast<uint32_t>(
        kolmxml::GetFormValue(child, form::AttributeOf(kWidthForm, "glyphRefID"), usn));
    uint8_t width = static_cast<uint8_t>(
        kolmxml::GetFormValue(child, form::AttributeOf(kWidthForm, "pixelWidth"), usn));
    // Both values are used only after this check, since a failed read leaves nothing to store.
    if (usn->code != 0) return;
    // Must come before the store below. With 6 glyphs the record is 8 bytes long, so glyph 6 would
    // land at offset 8, just past its end.
    if (glyph >= glyphCount) return Fail(usn, ToolCode::kXMLParse, __LINE__, "glyphRefID");
    record[kRecordHeaderSize + glyph] = width;
    if (width > maxWidth) maxWidth = width;
  }
  // The maximum comes from the widths stored above, so a maxWidth attribute in the document has no
  // effect; without any width it is 0.
  kolm::layout::Store(record, FieldOf(kHdmxRecord, "maxWidth"), maxWidth);
}

// Rounds the two leading bytes plus the widths up to a multiple of 4: 5 or 6 glyphs give 8 bytes,
// 7 glyphs give 12.
uint32_t RecordSize(uint32_t glyphCount) { return (glyphCount + kRecordHeaderSize + 3) / 4 * 4; }

// Keeps the count within its 16-bit field and the whole table within the 32-bit length handed to
// the framework. Child and Finish share the test, so Child stops collecting exactly where Finish
// will refuse.
bool TooManyRecords(size_t recordCount, uint32_t recordSize) {
  return recordCount > UINT16_MAX || kHeaderSize + uint64_t{recordCount} * recordSize > UINT32_MAX;
}

// The 'hdmx' fuse, one deviceRecord element (with its widths) at a time.
class HdmxStream : public kolmxml::GlyphEntryStream {
 public:
  void Child(KmemHandle font, const xmlNode* child, int depth, USNBlock* usn) override {
    // Finish refuses the count and the version before any failure of the records.
    if (!Admit(font, child, UINT32_MAX, usn) || TooManyRecords(entries(), recordSize_)) return;
    kolmxml::TraceNodeName(child, depth);
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, kRecordName)) {
      return Fail(usn, ToolCode::kXMLBadToken, __LINE__, kolmxml::NodeName(child));
    }
    // Growing the buffer may move it, so the record's address is worked out from data() afterwards
    // and is good for this call only. The new bytes are 0, which covers omitted widths and the
    // padding.
    records_.resize(records_.size() + recordSize_, 0);
    ParseDeviceRecord(child, depth + 1, glyphCount(), records_.data() + records_.size() - recordSize_,
                      usn);
  }

  void Finish(KmemHandle font, const xmlNode* element, int, const kolmxml::StreamedFailure& children,
              USNBlock* usn) override {
    uint32_t glyphCount = 0;
    if (!CountGlyphs(font, element, glyphCount, usn)) return;
    // Worked out again instead of using recordSize_, which is still 0 if Allocate was not called,
    // as may happen when the document has no records.
    uint32_t recordSize = RecordSize(glyphCount);
    if (TooManyRecords(entries(), recordSize)) return Fail(usn, ToolCode::kXMLParse, __LINE__);
    int64_t version =
        kolmxml::GetFormValue(element, form::AttributeOf(kHdmxForm, "formatVersion"), usn);
    if (usn->code != 0) return;
    if (version != 0) return Fail(usn, kolmxml::ToolCode::kBadHdmxVersion, __LINE__);
    if (children.Report(usn)) return;
    // The zeroed header already holds formatVersion 0, the one version accepted above, so only the
    // count and the size are stored.
    std::vector<uint8_t> table(kHeaderSize, 0);
    table.insert(table.end(), records_.begin(), records_.end());
    kolm::layout::Store(table.data(), FieldOf(kHdmxHeader, "deviceRecordCount"),
                        static_cast<int64_t>(entries()));
    kolm::layout::Store(table.data(), FieldOf(kHdmxHeader, "deviceRecordSize"), recordSize);
    if (gVerbose) std::fprintf(stderr, "Fusing data of size %zu bytes into font.\n", table.size());
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    KolmSetFontTable(font, 0, kolm::tag::hdmx, static_cast<uint32_t>(table.size()), table.data(),
                     nullptr, usn);
    if (kolmxml::FrameworkCallFailed(usn)) return;
    if (gVerbose) std::fputs("Cleaning up.\n", stderr);
  }

 private:
  void Allocate(uint32_t glyphCount) override { recordSize_ = RecordSize(glyphCount); }

  uint32_t recordSize_ = 0;
  // The finished records back to back in document order, without the table header.
  std::vector<uint8_t> records_;
};

const kolmxml::TableRegistration kRegistration(kolm::tag::hdmx, ProcessHDMXDump, ProcessHDMXFuse,
                                               &kHdmxForm);

}  // namespace

void ProcessHDMXDump(KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginGlyphTableDocument(kolmxml::kHdmxDTD, usn)) return;
  DumpHDMXTableData(font, usn);
}

void ProcessHDMXFuse(KmemHandle font, USNBlock* usn) {
  // The stream collects the records of one document, so each fuse starts with a new one.
  HdmxStream stream;
  kolmxml::StreamGlyphDocument(font, kHdmxForm, stream, usn);
}
