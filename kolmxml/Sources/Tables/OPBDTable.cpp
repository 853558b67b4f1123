// The 'opbd' table as an OPBDTable document: one sideValues element per glyph whose optical
// bounds are not all the default (0 for distances, -1 for "no control point"), each side written
// only when it differs from the default. The fuse collects the glyphs' records and builds the
// table behind a lookup of record offsets.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "KolmOwners.h"
#include "KolmReader.h"
#include "KolmTags.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlOutput.h"
#include "KolmXmlSettings.h"
#include "LookupTables/LookupTables.h"
#include "DocumentCheck.h"
#include "TableClasses.h"
#include "XmlWriter.h"

namespace {

constexpr char kSourceFile[] = "Sources/TOPBDTableFuser";
constexpr uint32_t kVersion1 = 0x00010000;
constexpr size_t kHeaderSize = 6;  // version, format; the lookup follows
constexpr uint32_t kRecordSize = 8;
constexpr uint32_t kMaxOffset = 0xFFFF;
constexpr uint16_t kDistanceFormat = 0;
constexpr uint16_t kControlPointFormat = 1;
constexpr uint16_t kUnsetFormat = 0xFFFF;

using kolmxml::ToolCode;

const char* const kDTDLines[] = {
    "<!DOCTYPE OPBDTable [\n",
    "<!ELEMENT OPBDTable (sideValues*)>\n",
    "<!ELEMENT sideValues EMPTY>\n",
    "<!ATTLIST OPBDTable version CDATA #REQUIRED\n",
    "\tformat CDATA #REQUIRED\n",
    ">\n",
    "<!ATTLIST sideValues glyphRefID CDATA #REQUIRED\n",
    "\tglyphName CDATA #IMPLIED\n",
    "\ttop CDATA #IMPLIED\n",
    "\tleft CDATA #IMPLIED\n",
    "\tbottom CDATA #IMPLIED\n",
    "\tright CDATA #IMPLIED\n",
    ">\n",
    "]>\n\n",
    nullptr,
};

// The document's form: the format is the table's to check; a side left out is the format's
// default.
namespace form = kolm::xml::form;
constexpr form::Attribute kSideAttributes[] = {
    {"glyphRefID", form::Number(kolmxml::kUInt16Number)},
    {"glyphName", form::Text(), form::Presence::kOptional},
    {"top", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
    {"left", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
    {"bottom", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
    {"right", form::Number(kolmxml::kInt16Number), form::Presence::kOptional},
};
constexpr form::Element kSideForm{"sideValues", kSideAttributes};
constexpr const char* kGlyphKey[] = {"glyphRefID"};
constexpr form::Child kOPBDChildren[] = {{&kSideForm, 0, form::kAnyNumber, kGlyphKey}};
constexpr const char* kVersionWords[] = {"1.0"};
constexpr form::Attribute kOPBDAttributes[] = {
    {"version", form::Word(kVersionWords)},
    {"format", form::Number(kolmxml::kUInt16Number)},
};
constexpr form::Element kOPBDForm{"OPBDTable", kOPBDAttributes, kOPBDChildren};

// A side the table leaves out: no distance, or no control point.
int16_t DefaultSide(uint16_t format) { return format == kControlPointFormat ? -1 : 0; }

bool IsDefault(const KolmOpticalBounds& bounds, int16_t side) {
  return bounds.left == side && bounds.top == side && bounds.right == side &&
         bounds.bottom == side;
}

class TOPBDTableDumper : public TTableDumper {
 public:
  explicit TOPBDTableDumper(KmemHandle font) : TTableDumper(font, kolm::tag::opbd) {}
  ~TOPBDTableDumper() override = default;

  void OutputDTD(FILE*) override {
    if (kolmxml::OutputLines(kDTDLines) != 0) KOLMXML_THROW(ToolCode::kFileIO, "OutputDTD");
  }
  void OutputData(FILE* stream) override;
};

void TOPBDTableDumper::OutputData(FILE*) {
  kolm::Cursor in(kolm::ByteView(GetTableData(), GetTableSize()));
  int32_t version = in.S32();
  uint16_t format = in.U16();
  if (!in.ok()) KOLMXML_THROW(ToolCode::kTooFewData, "iTableSize < 6");
  OutputASCIIString(("<OPBDTable version=\"" + std::to_string((int64_t{version} + 0x8000) >> 16) +
                     ".0\" format=\"" + std::to_string(format) + "\" >\n")
                        .c_str());
  const int16_t side = DefaultSide(format);
  const uint32_t glyphCount = GetGlyphCount();
  // All glyphs in one read of the table; a damaged table fails here, before any glyph line, and
  // the failure is reported after the body.
  kolm::OwnedPtrOf<KolmOpticalBounds> bounds(
      glyphCount == 0 ? nullptr : KolmCreateOpticalBoundsArray(GetFont(), USN()));
  if (USN()->code != 0) MapFrameworkStatus(USN());
  for (uint32_t glyph = 0; bounds && glyph < glyphCount; ++glyph) {
    const KolmOpticalBounds& values = bounds.get()[glyph];
    if (IsDefault(values, side)) continue;
    OutputASCIIString("\t<sideValues");
    OutputGlyphRef(static_cast<uint16_t>(glyph));
    std::string rest;
    const std::pair<const char*, int16_t> sides[] = {
        {"top", values.top}, {"left", values.left}, {"bottom", values.bottom}, {"right", values.right}};
    for (const auto& [name, value] : sides) {
      if (value != side) kolm::xml::AppendAttribute(rest, name, value);
    }
    OutputASCIIString((rest + " />\n").c_str());
  }
  OutputASCIIString("</OPBDTable>\n");
}

class TOPBDTableFuser : public TTableFuser {
 public:
  explicit TOPBDTableFuser(KmemHandle font) : TTableFuser(font, kolm::tag::opbd) {}
  TOPBDTableFuser(const TOPBDTableFuser& other) : TTableFuser(other) {
    KOLMXML_THROW(ToolCode::kInternal, "true");
  }
  TOPBDTableFuser& operator=(const TOPBDTableFuser& other) {
    TTableFuser::operator=(other);
    KOLMXML_THROW(ToolCode::kInternal, "true");
  }
  ~TOPBDTableFuser() override = default;

  uint16_t GetFormat() const { return fFormat; }
  // Counted once, on first use: the fuse's failures are thrown inside the parse.
  uint32_t GetGlyphCount() override;
  // A document without an OPBDTable root would otherwise store nothing and report nothing.
  void Fuse(FILE* stream) override {
    TTableFuser::Fuse(stream);
    if (!fRootSeen) KOLMXML_THROW(ToolCode::kXMLBadToken, "no OPBDTable root element");
  }
  StructureHandle CreateElementNodeType(const SaxNode* node) override;
  void EndStructure(const std::string& structure) override;
  void AddChild(const std::string&, const std::string&) override {}

 private:
  struct Entry {
    uint16_t glyph;
    KolmOpticalBounds bounds;
  };

  void CheckFormat() const;
  void AddSideValues(const SaxNode* node);
  // The lookup from each entry's glyph to firstRecord + 8 × its index.
  kolm::OwnedHandle BuildLookup(uint32_t firstRecord);
  void StoreBounds();
  [[noreturn]] void ThrowFrameworkFailure(int line);

  uint16_t fFormat = kUnsetFormat;
  bool fRootSeen = false;
  bool fGlyphCounted = false;
  uint32_t fGlyphCount = 0;
  std::vector<Entry> fEntries;  // in document order
  std::vector<bool> fRecorded;  // per glyph: it has an entry
};

uint32_t TOPBDTableFuser::GetGlyphCount() {
  if (!fGlyphCounted) {
    fGlyphCount = TTableFuser::GetGlyphCount();
    fRecorded.assign(fGlyphCount, false);
    fGlyphCounted = true;
  }
  return fGlyphCount;
}

void TOPBDTableFuser::ThrowFrameworkFailure(int line) {
  MapFrameworkStatus(USN());
  throw TKolmXmlException(USN()->code, kSourceFile, line, nullptr);
}

TTableFuser::StructureHandle TOPBDTableFuser::CreateElementNodeType(const SaxNode* node) {
  StructureHandle handle = TTableFuser::CreateElementNodeType(node);
  if (gVerbose) {
    std::fprintf(gOutputFile, "=====\nCalling TOPBDTableFuser::CreateElementNodeType( %s )\n",
                 handle ? TraceText(*handle) : "?????");
  }
  if (NodeIsElement(node, "OPBDTable")) {
    fRootSeen = true;
    fFormat = static_cast<uint16_t>(kolmxml::GetFormValue(node, form::AttributeOf(kOPBDForm, "format")));
    CheckFormat();
  } else if (NodeIsElement(node, "sideValues")) {
    AddSideValues(node);
  }
  return handle;
}

void TOPBDTableFuser::CheckFormat() const {
  if (fFormat != kDistanceFormat && fFormat != kControlPointFormat) {
    KOLMXML_THROW(ToolCode::kBadOpbdFormat,
                  "GetFormat() != kOPBDDistanceFormat && GetFormat() != kOPBDControlPointFormat");
  }
}

void TOPBDTableFuser::AddSideValues(const SaxNode* node) {
  const int16_t side = DefaultSide(fFormat);
  const uint16_t glyph = GetGlyphIDFromNode(node);
  auto value = [&](const char* name) {
    if (node->FindAttribute(name) == nullptr) return side;
    return static_cast<int16_t>(kolmxml::GetFormValue(node, form::AttributeOf(kSideForm, name)));
  };
  KolmOpticalBounds bounds;
  bounds.top = value("top");
  bounds.left = value("left");
  bounds.bottom = value("bottom");
  bounds.right = value("right");
  if (IsDefault(bounds, side)) return;
  if (glyph >= GetGlyphCount()) KOLMXML_THROW(ToolCode::kGlyphTooLarge, "glyph >= GetGlyphCount()");
  // One record per glyph: a second would leave the first unreachable, and the records could
  // then outnumber the glyphs.
  if (fRecorded[glyph]) KOLMXML_THROW(ToolCode::kXMLParse, "a glyph given twice");
  fRecorded[glyph] = true;
  fEntries.push_back({glyph, bounds});
}

void TOPBDTableFuser::EndStructure(const std::string& structure) {
  if (!StructureEndsElement(structure, "OPBDTable")) return;
  CheckFormat();
  StoreBounds();
}

kolm::OwnedHandle TOPBDTableFuser::BuildLookup(uint32_t firstRecord) {
  LKTHandle builder = NewLKTHandle(GetGlyphCount(), 0, USN());
  for (size_t i = 0; i < fEntries.size(); ++i) {
    uint16_t offset = static_cast<uint16_t>(firstRecord + kRecordSize * i);
    LKTAddRange(builder, fEntries[i].glyph, fEntries[i].glyph, offset, USN());
  }
  KmemHandle lookup = LKTConvertToSmallestLookupTable(builder, USN());
  if (lookup == nullptr) {
    // The conversion frees the builder only when it succeeds.
    USNBlock scratch;
    ClearUSN(&scratch);
    DisposeLKTHandle(builder, &scratch);
    KolmConvertLKTError(USN());
    ThrowFrameworkFailure(__LINE__);
  }
  return kolm::OwnedHandle(lookup);
}

void TOPBDTableFuser::StoreBounds() {
  if (fEntries.empty()) KOLMXML_THROW(ToolCode::kLookupEmpty, "no sideValues with a value");
  // The record offsets are the lookup's values, and the lookup's size sets where the records
  // start: a first pass with stand-in offsets measures it. Both passes hold the same glyphs with
  // pairwise different values, so every format comes out the same size.
  const uint32_t lookupSize = static_cast<uint32_t>(
      kolm::HandleBytes(BuildLookup(kHeaderSize).get()).size());
  const uint32_t firstRecord = static_cast<uint32_t>(kHeaderSize) + lookupSize;
  const uint64_t lastRecord = firstRecord + uint64_t{kRecordSize} * (fEntries.size() - 1);
  if (lastRecord > kMaxOffset) KOLMXML_THROW(ToolCode::kTooFewData, "record offset > 65535");
  kolm::OwnedHandle lookup = BuildLookup(firstRecord);
  kolm::ByteView lookupBytes = kolm::HandleBytes(lookup.get());
  if (lookupBytes.size() != lookupSize) KOLMXML_THROW(ToolCode::kInternal, "lookup size changed");

  std::vector<uint8_t> table(firstRecord + kRecordSize * fEntries.size());
  kolm::StoreU32(&table[0], kVersion1);
  kolm::StoreU16(&table[4], fFormat);
  std::copy(lookupBytes.data(), lookupBytes.data() + lookupSize, table.begin() + kHeaderSize);
  uint8_t* record = &table[firstRecord];
  for (const Entry& entry : fEntries) {
    for (int16_t value : {entry.bounds.left, entry.bounds.top, entry.bounds.right, entry.bounds.bottom}) {
      kolm::StoreU16(record, static_cast<uint16_t>(value));
      record += 2;
    }
  }
  StoreTable(table);
}

const kolmxml::TableClassRegistration<TOPBDTableDumper, TOPBDTableFuser> kOPBDClasses{
    {kolm::tag::opbd}, &kOPBDForm};

}  // namespace
