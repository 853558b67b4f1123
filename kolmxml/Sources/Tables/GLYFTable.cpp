// The 'glyf' table as a glyfTable element with each glyph's record in hexadecimal (and, unless
// -c, comments with a hint-free copy and the outline points); the fuse rebuilds 'glyf', 'loca'
// and, when the offset form changes, 'head'.
#include <cstdio>
#include <string>
#include <vector>

#include "DocumentCheck.h"
#include "GlyphTables.h"
#include "KolmGlyphData.h"
#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmTableBytes.h"
#include "KolmTags.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "ValueText.h"
#include "WalkTableDocument.h"

namespace {

constexpr char kSourceFile[] = "Sources/GLYFTable";
constexpr char kRootName[] = "glyfTable";
constexpr char kEntryName[] = "glyphData";
constexpr size_t kGlyphHeaderSize = kolm::outline::kGlyphHeaderSize;
// A new 'glyf' of this size or more needs long 'loca' offsets.
constexpr uint64_t kLongLocaSize = 0x20000;

using kolmxml::ToolCode;
namespace form = kolmxml::form;

// The data are read by the fuse itself (a run of digit pairs, refused with the glyph named); the
// other attributes but the glyph are for the reader.
constexpr form::Attribute kGlyphDataAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
    {"nContours", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
    {"top", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
    {"left", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
    {"bottom", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
    {"right", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
    {"data", form::Text(), form::Presence::kRequired, 0, static_cast<int32_t>(ToolCode::kMissingTag)},
};
constexpr form::Element kGlyphDataForm{kEntryName, kGlyphDataAttributes};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
constexpr form::Child kGlyfChildren[] = {{&kGlyphDataForm, 1, form::kAnyNumber, kGlyphKey,
                                         static_cast<int32_t>(ToolCode::kDuplicateEntry)}};
constexpr form::Element kGlyfForm{kRootName, {}, kGlyfChildren};

void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

// ---- dump ----

// Where a glyph record's parts lie; for a simple glyph with instructions the instructionLength
// field starts at instructionsField and the instructions end at instructionsEnd.
struct GlyphLayout {
  bool empty = true;
  int16_t contours = 0, xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  bool hinted = false;
  size_t instructionsField = 0, instructionsEnd = 0;
};

// False when the record is too short for its header or its instructions.
bool ReadGlyphLayout(kolm::ByteView record, GlyphLayout& layout) {
  layout = GlyphLayout{};
  if (record.empty()) return true;
  layout.empty = false;
  kolm::Cursor in(record);
  layout.contours = in.S16();
  layout.xMin = in.S16();
  layout.yMin = in.S16();
  layout.xMax = in.S16();
  layout.yMax = in.S16();
  if (!in.ok()) return false;
  if (layout.contours <= 0) return true;
  size_t field = kGlyphHeaderSize + 2 * size_t(layout.contours);
  uint16_t length = 0;
  if (!record.U16(field, length) || !record.Has(field + 2, length)) return false;
  layout.hinted = length != 0;
  layout.instructionsField = field;
  layout.instructionsEnd = field + 2 + length;
  return true;
}


// What a glyph's element line or hint-free comment holds besides its name attribute and the
// digits of its bytes: the comment's opening, a glyph number, five header attributes of 16-bit
// numbers, three blanks and the closing.
constexpr size_t kLineBound = 192;
// The longest point comment, "\t\t<!-- %4d (%2d) %04X ( %d, %d ) -->\n" with its numbers.
constexpr size_t kPointLineBound = 80;

using kolmxml::PutDecimal;
using kolmxml::PutText;

char* PutHex(kolm::ByteView record, size_t from, size_t to, char* out) {
  return kolm::hex::PutBytes(record.data() + from, to - from, out);
}

// `<glyphData glyphRefID="…"`, the name attribute (-p) and the header's numbers, then ` data="`.
char* PutElementStart(char* out, uint32_t glyph, std::string_view nameAttribute,
                      const GlyphLayout& layout) {
  out = PutText(out, "<glyphData glyphRefID=\"");
  out = PutDecimal(out, glyph);
  out = PutText(out, "\"");
  out = PutText(out, nameAttribute);
  if (!layout.empty) {
    out = PutText(out, " nContours=\"");
    out = PutDecimal(out, layout.contours);
    out = PutText(out, "\" top=\"");
    out = PutDecimal(out, layout.yMax);
    out = PutText(out, "\" left=\"");
    out = PutDecimal(out, layout.xMin);
    out = PutText(out, "\" bottom=\"");
    out = PutDecimal(out, layout.yMin);
    out = PutText(out, "\" right=\"");
    out = PutDecimal(out, layout.xMax);
    out = PutText(out, "\"");
  }
  return PutText(out, " data=\"");
}

// The glyphData line: the data in three groups when the glyph has instructions.
char* PutElement(char* out, uint32_t glyph, std::string_view nameAttribute,
                 kolm::ByteView record, const GlyphLayout& layout) {
  *out++ = '\t';
  out = PutElementStart(out, glyph, nameAttribute, layout);
  if (layout.hinted) {
    out = PutHex(record, 0, layout.instructionsField, out);
    *out++ = ' ';
    out = PutHex(record, layout.instructionsField, layout.instructionsEnd, out);
    if (layout.instructionsEnd < record.size()) *out++ = ' ';
    out = PutHex(record, layout.instructionsEnd, record.size(), out);
  } else {
    out = PutHex(record, 0, record.size(), out);
  }
  return PutText(out, "\" />\n");
}

// The comment with the glyph's record as it would be without instructions.
char* PutHintFreeComment(char* out, uint32_t glyph, std::string_view nameAttribute,
                         kolm::ByteView record, const GlyphLayout& layout) {
  if (!layout.hinted) return PutText(out, "\t\t<!-- No hints -->\n");
  out = PutText(out, "\t\t<!--\t");
  out = PutElementStart(out, glyph, nameAttribute, layout);
  out = PutHex(record, 0, layout.instructionsField, out);
  out = PutText(out, "0000");
  out = PutHex(record, layout.instructionsEnd, record.size(), out);
  return PutText(out, "\" />\t-->\n");
}

// One comment per outline point: its index, its contour, its on-curve flag (as "%04X") and its
// coordinates.
char* PutPointComments(char* out, const kolm::outline::SimpleGlyph& outline) {
  const std::vector<uint16_t>& ends = outline.endPoints;
  size_t contour = 0;
  for (size_t i = 0; i < outline.x.size(); ++i) {
    out = PutText(out, "\t\t<!-- ");
    out = PutDecimal(out, static_cast<int64_t>(i), 4);
    out = PutText(out, " (");
    out = PutDecimal(out, static_cast<int64_t>(contour), 2);
    out = PutText(out, ") 000");
    *out++ = (outline.flags[i] & kolm::outline::kOnCurve) ? '1' : '0';
    out = PutText(out, " ( ");
    out = PutDecimal(out, outline.x[i]);
    out = PutText(out, ", ");
    out = PutDecimal(out, outline.y[i]);
    out = PutText(out, " ) -->\n");
    if (contour < ends.size() && i == ends[contour]) ++contour;
  }
  return out;
}

// Writes one glyph's lines into the block, formatted in place.
class GlyphWriter {
 public:
  GlyphWriter(kolmxml::GlyphNames& names, kolmxml::OutputBlock& block)
      : names_(names), block_(block) {}

  bool Write(uint32_t glyph, kolm::ByteView record, USNBlock* usn) {
    GlyphLayout layout;
    if (!ReadGlyphLayout(record, layout)) {
      Fail(usn, ToolCode::kGlyfMalformed, __LINE__, "glyph " + std::to_string(glyph));
      return false;
    }
    nameAttribute_.clear();
    if (!names_.AppendAttribute(glyph, nameAttribute_, usn)) return false;
    const size_t lineBound = kLineBound + nameAttribute_.size() + 2 * record.size();
    char* out = block_.Room(2 * lineBound);
    if (out == nullptr) return WriteFailed(usn, __LINE__);
    out = PutElement(out, glyph, nameAttribute_, record, layout);
    if (!gCompact) out = PutHintFreeComment(out, glyph, nameAttribute_, record, layout);
    block_.Take(out);
    if (gCompact || layout.empty || layout.contours <= 0) return true;
    if (int32_t code = kolm::outline::DecodeSimpleGlyph(record, outline_)) {
      kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
      usn->code = code;
      kolmxml::FrameworkCallFailed(usn);
      return false;
    }
    out = block_.Room(kPointLineBound * outline_.x.size());
    if (out == nullptr) return WriteFailed(usn, __LINE__);
    block_.Take(PutPointComments(out, outline_));
    return true;
  }

  static bool WriteFailed(USNBlock* usn, int line) {
    Fail(usn, ToolCode::kFileIO, line);
    return false;
  }

 private:
  kolmxml::GlyphNames& names_;
  kolmxml::OutputBlock& block_;
  std::string nameAttribute_;
  kolm::outline::SimpleGlyph outline_;  // its arrays serve every glyph
};

void DumpGlyphData(KmemHandle font, USNBlock* usn) {
  kolmxml::GlyphNames names;
  if (!names.Open(font, usn)) return;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  kolm::ByteView table;  // mapped when large: the dump reads it once, glyph by glyph
  if (!kolm::FontTableBytes(font, kolm::tag::glyf, table, usn) &&
      kolmxml::FrameworkCallFailed(usn)) {
    return;
  }
  if (table.empty()) return Fail(usn, ToolCode::kGlyfMalformed, __LINE__);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  std::vector<uint32_t> offsets;
  if (!kolmxml::ReadGlyphOffsets(font, glyphCount, offsets, usn)) return;
  kolmxml::OutputBlock block;
  GlyphWriter writer(names, block);
  char* out = block.Room(sizeof "<glyfTable>\n");
  if (out == nullptr) return (void)GlyphWriter::WriteFailed(usn, __LINE__);
  block.Take(PutText(out, "<glyfTable>\n"));
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    kolm::ByteView record;  // every glyph was proved inside the table when the offsets were read
    if (!table.Sub(offsets[glyph], offsets[glyph + 1] - offsets[glyph], record)) {
      return Fail(usn, ToolCode::kGlyfMalformed, __LINE__);
    }
    if (!writer.Write(glyph, record, usn)) return;
  }
  out = block.Room(sizeof "</glyfTable>\n\n");
  if (out != nullptr) block.Take(PutText(out, "</glyfTable>\n\n"));
  if (out == nullptr || !block.Flush()) GlyphWriter::WriteFailed(usn, __LINE__);
}

// ---- fuse ----



// The text of the element's data attribute; null, with -103 reported, when it has none. A value
// made of one text node is read where it lies; any other is assembled in scratch.
const char* DataAttributeText(const xmlNode* element, std::string& scratch, USNBlock* usn) {
  xmlAttr* attribute =
      xmlHasProp(const_cast<xmlNode*>(element), reinterpret_cast<const xmlChar*>("data"));
  if (attribute == nullptr) {
    Fail(usn, kolmxml::ToolCode::kMissingTag, __LINE__, "data");
    return nullptr;
  }
  const xmlNode* value = attribute->children;
  if (value == nullptr) return "";
  if (value->next == nullptr && value->type == XML_TEXT_NODE && value->content != nullptr) {
    return reinterpret_cast<const char*>(value->content);
  }
  xmlChar* text = xmlNodeListGetString(element->doc, attribute->children, 1);
  scratch = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return scratch.c_str();
}

// The refusal of a glyph's data: the element's line, its glyph and the data text, then why.
std::string RefusedData(const xmlNode* element, std::string_view text, std::string_view why) {
  std::string glyph;
  kolm::xml::AttributeText(element, "glyphRefID", glyph);
  return "line " + std::to_string(form::LineOf(element)) + ": glyphData glyphRefID=\"" + glyph +
         "\" data=\"" + kolm::values::ShortenedText(text, 64, 64) + "\": " + std::string(why);
}

// Data that read as bytes but do not form a glyph (shorter than its header, its contours or
// components running past its end) are refused with the glyph named.
bool CheckGlyphRecord(const xmlNode* element, std::string_view text, kolm::ByteView record,
                      USNBlock* usn) {
  const char* fault = kolm::outline::GlyphDataFault(record);
  if (fault == nullptr) return true;
  Fail(usn, kolmxml::ToolCode::kBadDataString, __LINE__,
       RefusedData(element, text, std::string("the data do not form a glyph: ") + fault));
  return false;
}

// Appends the glyph record of the data text to data, padded with zeros to a multiple of 4
// bytes. The text is a run of digit pairs, blanks and tabs allowed between pairs; anything else
// (an odd count of digits, a blank inside a pair, a character that is no digit) is refused, and
// data is left as it was.
bool DecodeGlyphDataAttribute(const xmlNode* element, std::string& scratch,
                              std::vector<uint8_t>& data, USNBlock* usn) {
  const char* text = DataAttributeText(element, scratch, usn);
  if (text == nullptr) return false;
  const size_t start = data.size();
  const std::string_view run(text);
  if (kolm::values::ReadHexRun(run, data) != kolm::values::HexRunFault::kNone) {
    Fail(usn, kolmxml::ToolCode::kBadDataString, __LINE__,
         RefusedData(element, run, kolm::values::DescribeHexRun()));
    return false;
  }
  if (!CheckGlyphRecord(element, run, kolm::ByteView(data.data() + start, data.size() - start), usn)) {
    data.resize(start);
    return false;
  }
  data.resize(start + (data.size() - start + 3) / 4 * 4);
  return true;
}

// Stores the glyph offsets as 'loca' and, when the form changes, 'head' with its new
// indexToLocFormat; head is the font's checked 54-byte 'head'.
void BuildLocaTable(KmemHandle font, const std::vector<uint32_t>& sizes, uint64_t totalSize,
                    uint8_t* head, USNBlock* usn) {
  bool isShort = !gLongLoca && totalSize < kLongLocaSize;
  size_t entrySize = isShort ? 2 : 4;
  std::vector<uint8_t> loca((sizes.size() + 1) * entrySize);
  uint32_t offset = 0;
  for (size_t i = 0; i <= sizes.size(); ++i) {
    if (isShort) {
      kolm::StoreU16(loca.data() + 2 * i, static_cast<uint16_t>(offset / 2));
    } else {
      kolm::StoreU32(loca.data() + 4 * i, offset);
    }
    if (i < sizes.size()) offset += sizes[i];
  }
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  KolmSetFontTable(font, 0, kolm::tag::loca, static_cast<uint32_t>(loca.size()), loca.data(),
                   nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  uint16_t format = isShort ? 0 : 1;
  if (kolm::LoadU16(head + kolmxml::kIndexToLocFormatOffset) == format) return;
  kolm::StoreU16(head + kolmxml::kIndexToLocFormatOffset, format);
  KolmSetFontTable(font, 0, kolm::tag::head, kolmxml::kHeadSize, head, nullptr, usn);
  kolmxml::FrameworkCallFailed(usn);
}

// The 'glyf' fuse, one glyphData element at a time: each record is decoded as it is read into
// one buffer in document order, which is the new table itself when the glyphs come in order.
class GlyfStream : public kolmxml::GlyphEntryStream {
 public:
  explicit GlyfStream(KmemHandle font) : reader_(font) {
    // A document made from this font's dump holds as many bytes as its 'glyf': room for them
    // once, rather than a table copied at every doubling.
    USNBlock scratch;
    ClearUSN(&scratch);
    data_.reserve(KolmFindFontTable(font, kolm::tag::glyf, nullptr, nullptr, &scratch));
  }

  void Child(KmemHandle font, const xmlNode* child, int depth, USNBlock* usn) override {
    // Finish reports too many elements before any failure of the elements themselves.
    if (!Admit(font, child, 0, usn)) return;
    if (child->name == nullptr) return Fail(usn, ToolCode::kXMLParse, __LINE__);
    kolmxml::TraceNodeName(child, depth);
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, kEntryName)) {
      return Fail(usn, ToolCode::kXMLParse, __LINE__, kolmxml::NodeName(child));
    }
    uint16_t glyph = reader_.Read(child, usn);
    if (usn->code != 0) return;
    if (glyph >= glyphCount()) {
      return Fail(usn, kolmxml::ToolCode::kGlyphTooLarge, __LINE__,
                  kolmxml::GlyphPastCountText(child, glyph, glyphCount()));
    }
    // Under -G the name decides, and two elements may name one glyph by their names.
    if (seen_[glyph]) {
      return Fail(usn, kolmxml::ToolCode::kDuplicateEntry, __LINE__,
                  "line " + std::to_string(form::LineOf(child)) + ": glyphData for glyph " +
                      std::to_string(glyph) + " a second time");
    }
    seen_[glyph] = true;
    starts_[glyph] = data_.size();
    if (!DecodeGlyphDataAttribute(child, scratch_, data_, usn)) return;
    sizes_[glyph] = static_cast<uint32_t>(data_.size() - starts_[glyph]);
    inOrder_ = inOrder_ && glyph == entries() - 1;
  }

  void Finish(KmemHandle font, const xmlNode* root, int, const kolmxml::StreamedFailure& children,
              USNBlock* usn) override {
    uint32_t glyphCount = 0;
    if (!CountGlyphs(font, root, glyphCount, usn)) return;
    if (entries() > glyphCount) return Fail(usn, kolmxml::ToolCode::kTooManyEntries, __LINE__);
    if (entries() < glyphCount) return Fail(usn, kolmxml::ToolCode::kTooFewEntries, __LINE__);
    // 'head' is checked before anything is stored, so that a bad one changes nothing.
    kolmxml::FrameworkPtr head = kolmxml::FetchFixedSizeTable(
        font, kolm::tag::head, kolmxml::kHeadSize, kolmxml::ToolCode::kHeadMalformed, usn);
    if (!head || children.Report(usn)) return;
    if (data_.size() > UINT32_MAX) return Fail(usn, ToolCode::kXMLParse, __LINE__, "data");
    if (!inOrder_) {
      std::vector<uint8_t> glyf;
      glyf.reserve(data_.size());
      for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
        glyf.insert(glyf.end(), data_.begin() + starts_[glyph],
                    data_.begin() + starts_[glyph] + sizes_[glyph]);
      }
      data_.swap(glyf);
    }
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    KolmSetFontTable(font, 0, kolm::tag::glyf, static_cast<uint32_t>(data_.size()), data_.data(),
                     nullptr, usn);
    if (kolmxml::FrameworkCallFailed(usn)) return;
    BuildLocaTable(font, sizes_, data_.size(), head.get(), usn);
  }

 private:
  void Allocate(uint32_t glyphCount) override {
    seen_.assign(glyphCount, false);
    starts_.assign(glyphCount, 0);
    sizes_.assign(glyphCount, 0);
  }

  kolmxml::GlyphReferenceReader reader_;
  bool inOrder_ = true;
  std::vector<bool> seen_;
  std::vector<size_t> starts_;
  std::vector<uint32_t> sizes_;
  std::vector<uint8_t> data_;
  std::string scratch_;
};

const kolmxml::TableRegistration kRegistration(kolm::tag::glyf, ProcessGLYFDump, ProcessGLYFFuse,
                                               &kGlyfForm);

}  // namespace

void ProcessGLYFDump(KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginGlyphTableDocument(kolmxml::kGlyfDTD, usn)) return;
  DumpGlyphData(font, usn);
}

void ProcessGLYFFuse(KmemHandle font, USNBlock* usn) {
  GlyfStream stream(font);
  kolmxml::StreamGlyphDocument(font, kGlyfForm, stream, usn);
}
