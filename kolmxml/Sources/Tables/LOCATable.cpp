// The 'loca' table as a locaTable element of glyphLocation children (byte offsets whatever the
// table's form); the fuse patches the font's own 'loca' in the form 'head' names.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "DocumentCheck.h"
#include "GlyphTables.h"
#include "KolmHex.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlInput.h"
#include "KolmXmlMemory.h"
#include "KolmXmlSettings.h"
#include "TableRegistry.h"
#include "WalkTableDocument.h"
#include "XmlWriter.h"

namespace {

constexpr char kSourceFile[] = "Sources/LOCATable";
constexpr char kRootName[] = "locaTable";
constexpr char kEntryName[] = "glyphLocation";

using kolmxml::ToolCode;
namespace form = kolmxml::form;

constexpr form::Attribute kLocationAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
    {"decimal", form::Number(kolmxml::kUInt32Number)},
    {"hex", form::Number(kolmxml::kHex32Number, 8), form::Presence::kOptional},
    {"length", form::Number(kolmxml::kUInt32Number), form::Presence::kOptional},
};
constexpr form::Element kLocationForm{kEntryName, kLocationAttributes};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
constexpr form::Child kLocaChildren[] = {{&kLocationForm, 1, form::kAnyNumber, kGlyphKey}};
constexpr form::Element kLocaForm{kRootName, {}, kLocaChildren};

void Fail(USNBlock* usn, ToolCode code, int line, std::string_view extra = {}) {
  kolmxml::FailAndReport(usn, code, kSourceFile, line, extra);
}

// ---- dump ----

void AppendLocationLine(uint32_t glyph, uint32_t offset, uint32_t length,
                        kolmxml::GlyphNames& names, std::string& line, USNBlock* usn) {
  line = "\t<glyphLocation";
  form::AppendValue(line, form::AttributeOf(kLocationForm, "glyphRefID"), glyph);
  if (!names.AppendAttribute(glyph, line, usn)) return;
  form::AppendValue(line, form::AttributeOf(kLocationForm, "decimal"), offset);
  form::AppendValue(line, form::AttributeOf(kLocationForm, "hex"), offset);
  form::AppendValue(line, form::AttributeOf(kLocationForm, "length"), length);
  line += " />\n";
}

void DumpLocations(KmemHandle font, USNBlock* usn) {
  kolmxml::GlyphNames names;
  if (!names.Open(font, usn)) return;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return;
  std::vector<uint32_t> offsets;
  if (!kolmxml::ReadGlyphOffsets(font, glyphCount, offsets, usn)) return;
  if (!kolmxml::WriteDocumentText("<locaTable>\n", usn)) return;
  std::string line;
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    AppendLocationLine(glyph, offsets[glyph], offsets[glyph + 1] - offsets[glyph], names, line,
                       usn);
    if (usn->code != 0 || !kolmxml::WriteDocumentText(line, usn)) return;
  }
  kolmxml::WriteDocumentText("</locaTable>\n\n", usn);
}

// ---- fuse ----

// The font's 'loca' copy, checked to hold glyph count + 1 entries of the form 'head' names.
struct LocaCopy {
  kolmxml::FrameworkPtr data;
  uint32_t length = 0;
  bool isShort = false;
  uint32_t glyfLength = 0;
};

bool FetchLocaCopy(KmemHandle font, uint32_t glyphCount, LocaCopy& copy, USNBlock* usn) {
  kolmxml::FrameworkPtr head = kolmxml::FetchFixedSizeTable(
      font, kolm::tag::head, kolmxml::kHeadSize, kolmxml::ToolCode::kHeadMalformed, usn);
  if (!head) return false;
  int16_t format = 0;
  if (!kolm::ByteView(head.get(), kolmxml::kHeadSize).S16(kolmxml::kIndexToLocFormatOffset, format)) {
    Fail(usn, kolmxml::ToolCode::kHeadMalformed, __LINE__);
    return false;
  }
  copy.isShort = format == 0;
  kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
  bool hasGlyf = KolmFontHasTable(font, kolm::tag::glyf, usn) != 0;
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  if (!hasGlyf) {
    Fail(usn, kolmxml::ToolCode::kGlyfMalformed, __LINE__);
    return false;
  }
  copy.glyfLength = KolmFindFontTable(font, kolm::tag::glyf, nullptr, nullptr, usn);
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  copy.data.reset(KolmGetFontTablePtr(font, kolm::tag::loca, &copy.length, usn));
  if (kolmxml::FrameworkCallFailed(usn)) return false;
  if (!copy.data) {
    Fail(usn, kolmxml::ToolCode::kRequiredTableMissing, __LINE__, "loca");
    return false;
  }
  // Entries are written at glyphRefID, so the copy must hold every one of them.
  uint64_t expected = (uint64_t{glyphCount} + 1) * (copy.isShort ? 2 : 4);
  if (copy.length != expected) {
    Fail(usn, kolmxml::ToolCode::kTooFewData, __LINE__, "loca");
    return false;
  }
  return true;
}

// Stores a byte offset as entry index; false when the short form cannot hold it.
bool StoreEntry(LocaCopy& copy, uint32_t index, uint32_t offset) {
  if (copy.isShort) {
    if (offset % 2 != 0 || offset > kolmxml::kShortLocaLimit) return false;
    kolm::StoreU16(copy.data.get() + 2 * size_t{index}, static_cast<uint16_t>(offset / 2));
  } else {
    kolm::StoreU32(copy.data.get() + 4 * size_t{index}, offset);
  }
  return true;
}

uint32_t EntryOffset(const LocaCopy& copy, uint32_t index) {
  const uint8_t* at = copy.data.get() + (copy.isShort ? 2 : 4) * size_t{index};
  return copy.isShort ? 2 * ((uint32_t{at[0]} << 8) | at[1])
                      : (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
}

// Every reader rejects a 'loca' whose offsets go back or run past 'glyf': such a table is
// refused here (an older document fused after a 'glyf' fuse would make one).
bool CheckOffsets(const LocaCopy& copy, uint32_t glyphCount, USNBlock* usn) {
  for (uint32_t glyph = 0; glyph < glyphCount; ++glyph) {
    uint32_t offset = EntryOffset(copy, glyph), next = EntryOffset(copy, glyph + 1);
    if (offset > copy.glyfLength || next < offset) {
      Fail(usn, ToolCode::kXMLParse, __LINE__,
           "glyphRefID=\"" + std::to_string(glyph) + "\" decimal=\"" + std::to_string(offset) +
               (offset > copy.glyfLength ? "\" lies past the end of 'glyf'"
                                         : "\" lies after the next glyph's offset"));
      return false;
    }
  }
  return true;
}

// The 'loca' fuse, one glyphLoca element at a time into a copy of the font's table.
class LocaStream : public kolmxml::GlyphEntryStream {
 public:
  explicit LocaStream(KmemHandle font) : font_(font) {}

  void Child(KmemHandle font, const xmlNode* child, int depth, USNBlock* usn) override {
    // Finish refuses too many elements, and a font whose table cannot be read, first.
    if (!Admit(font, child, 1, usn) || !copyRead_) return;
    if (child->name == nullptr) return Fail(usn, ToolCode::kXMLParse, __LINE__);
    kolmxml::TraceNodeName(child, depth);
    if (child->type != XML_ELEMENT_NODE || !kolmxml::NodeNameIs(child, kEntryName)) {
      return Fail(usn, ToolCode::kXMLParse, __LINE__, kolmxml::NodeName(child));
    }
    uint32_t glyph = static_cast<uint32_t>(
        kolmxml::GetFormValue(child, form::AttributeOf(kLocationForm, "glyphRefID"), usn));
    if (usn->code != 0) return;
    if (glyph >= glyphCount()) {
      return Fail(usn, kolmxml::ToolCode::kGlyphTooLarge, __LINE__,
                  kolmxml::GlyphPastCountText(child, glyph, glyphCount()));
    }
    uint32_t offset = static_cast<uint32_t>(
        kolmxml::GetFormValue(child, form::AttributeOf(kLocationForm, "decimal"), usn));
    if (usn->code != 0) return;
    if (!StoreEntry(copy_, glyph, offset)) return Fail(usn, ToolCode::kXMLParse, __LINE__, "decimal");
  }

  void Finish(KmemHandle font, const xmlNode* element, int, const kolmxml::StreamedFailure& children,
              USNBlock* usn) override {
    uint32_t glyphCount = 0;
    if (!CountGlyphs(font, element, glyphCount, usn)) return;
    if (entries() > size_t{glyphCount} + 1) return Fail(usn, ToolCode::kXMLParse, __LINE__);
    // Read again (reported) unless the elements were read into it: a table with no elements, or
    // one that could not be read.
    if (!copyRead_ && !FetchLocaCopy(font, glyphCount, copy_, usn)) return;
    if (children.Report(usn)) return;
    if (!StoreEntry(copy_, glyphCount, copy_.glyfLength)) {
      return Fail(usn, kolmxml::ToolCode::kGlyfMalformed, __LINE__);
    }
    if (!CheckOffsets(copy_, glyphCount, usn)) return;
    kolmxml::SetSourceLocation(usn, kSourceFile, __LINE__);
    KolmSetFontTable(font, 0, kolm::tag::loca, copy_.length, copy_.data.get(), nullptr, usn);
    kolmxml::FrameworkCallFailed(usn);
  }

 private:
  void Allocate(uint32_t glyphCount) override {
    USNBlock scratch;
    ClearUSN(&scratch);
    kolmxml::DeferredReports quiet;  // Finish reads it again and reports what fails
    copyRead_ = FetchLocaCopy(font_, glyphCount, copy_, &scratch);
  }

  KmemHandle font_;
  LocaCopy copy_;
  bool copyRead_ = false;
};

const kolmxml::TableRegistration kRegistration(kolm::tag::loca, ProcessLOCADump, ProcessLOCAFuse,
                                               &kLocaForm);

}  // namespace

void ProcessLOCADump(KmemHandle font, USNBlock* usn) {
  if (!kolmxml::BeginGlyphTableDocument(kolmxml::kLocaDTD, usn)) return;
  DumpLocations(font, usn);
}

void ProcessLOCAFuse(KmemHandle font, USNBlock* usn) {
  LocaStream stream(font);
  kolmxml::StreamGlyphDocument(font, kLocaForm, stream, usn);
}
