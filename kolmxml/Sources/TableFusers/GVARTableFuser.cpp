// The 'gvar' fuser.
#include "GVARTableFuser.h"

#include <cinttypes>
#include <cstdio>

#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlSettings.h"

namespace {

// Turns the parser's callbacks into nodes for a size estimate. The root element sets the header
// and sizes the two node lists; later elements attach themselves to whichever shared set, glyph or
// tuple is current, so the document's nesting order is what the code depends on. Element ends
// close the current tuple or glyph, and the end of the root prints the size summed over the nodes.
// Counts and indices are checked against the header before a list is indexed.
constexpr char kSourceFile[] = "Sources/TableFusers/TGVARTableFuser";
// Cannot collide with a real index: glyphCount is 16 bits wide, so the largest valid glyph is
// 65534.
constexpr uint32_t kKolmInvalidGlyph = 0xFFFF;
constexpr uint32_t kShortOffsetLimit = 0xFFFF;  // a short offset holds half the byte offset

using kolmxml::ToolCode;

}  // namespace

TGVARTableFuser::TGVARTableFuser(KmemHandle font)
    : TTableFuser(font, kolm::tag::gvar), fCurrentGlyph(kKolmInvalidGlyph) {}

// The nodes are held through unique_ptr and have no member-wise copy, so copying ends in an
// internal error once the base part is built.
TGVARTableFuser::TGVARTableFuser(const TGVARTableFuser& other) : TTableFuser(other) {
  KOLMXML_THROW(ToolCode::kInternal, "true");
}

void TGVARTableFuser::Fuse(FILE* stream) {
  // The base parse drives CreateElementNodeType and EndStructure, so the size is printed before
  // the failure below is set.
  TTableFuser::Fuse(stream);
  // The document's end has said that the table was not changed.
  KOLMXML_FAIL(USN(), ToolCode::kAlreadyReported);
}

TTableFuser::StructureHandle TGVARTableFuser::CreateElementNodeType(const SaxNode* node) {
  StructureHandle handle = TTableFuser::CreateElementNodeType(node);
  if (gVerbose) {
    std::string description = handle ? *handle : std::string();
    // The description is printed as it is only when it is short ASCII; anything else appears as
    // question marks.
    bool plain = description.size() < 256;
    for (unsigned char c : description) plain = plain && c < 0x80;
    std::fprintf(gOutputFile, "=====\nCalling TGVARTableFuser::CreateElementNodeType( %s )\n",
                 plain ? description.c_str() : "?????");
  }
  if (NodeIsElement(node, "GVARTable")) {
    StartRoot(node);
  } else if (NodeIsElement(node, "axisGlobalCoordinates")) {
    StartGlobalCoordinates(node);
  } else if (NodeIsElement(node, "globalCoordinate")) {
    StartGlobalCoordinate(node);
  } else if (NodeIsElement(node, "glyphData")) {
    StartGlyph(node);
  } else if (NodeIsElement(node, "tuple")) {
    // Fetched first, so that a tuple outside a glyph throws before a node is built for it.
    TGVARGlyphData* glyph = CurrentGlyph();
    glyph->AddTuple(std::make_unique<TGVARTupleData>(node, fHeader.axisCount));
  } else if (NodeIsElement(node, "tupleCoordinate")) {
    CurrentTuple()->AddTupleCoordinate(node);
  } else if (NodeIsElement(node, "tuplePoint")) {
    CurrentTuple()->AddTuplePoint(node);
  } else if (NodeIsElement(node, "intermediateCoordinate")) {
    CurrentTuple()->AddIntermediateCoordinate(node);
  } else {
    // An element name outside this list fails the parse instead of being skipped.
    KOLMXML_THROW(ToolCode::kXMLParse, "true");
  }
  return handle;
}

// Starts from a fresh header and empty lists. It must run before the other handlers, which check
// their indices against these counts.
void TGVARTableFuser::StartRoot(const SaxNode* node) {
  fHeader = kolmxml::GVARHeader();
  fHeader.version = static_cast<int32_t>(GetValue(node, "format"));
  fHeader.axisCount = static_cast<uint16_t>(GetValue(node, "axisCount"));
  fHeader.globalCoordCount = static_cast<uint16_t>(GetValue(node, "globalCoordCount"));
  fHeader.glyphCount = static_cast<uint16_t>(GetValue(node, "glyphCount"));
  // Both counts are compared as 16-bit values, the width of the header field.
  uint16_t fontGlyphs = static_cast<uint16_t>(GetGlyphCount());
  if (gVerbose) {
    std::fprintf(stderr, "The 'gvar' table claims we have %d glyphs (the font actually has %d)\n",
                 fHeader.glyphCount, fontGlyphs);
  }
  if (fHeader.glyphCount != fontGlyphs) {
    KOLMXML_THROW(ToolCode::kGvarGlyphCount, "fHeader.fGlyphCount != (UInt16) GetGlyphCount()");
  }
  if (gVerbose) std::fprintf(stderr, "The 'gvar' table claims we have %d glyphs\n", fHeader.glyphCount);
  fGlyphs.clear();
  // The slots start out null. A glyph the document leaves out stays null and adds no data to the
  // size, but still has its entry in the offset array.
  fGlyphs.resize(fHeader.glyphCount);
  fGlobalCoordinates.clear();
  fGlobalCoordinates.resize(fHeader.globalCoordCount);
  // Leaving the invalid value here is what lets the shared-coordinate handlers run; before a root
  // element they throw.
  fCurrentGlobalCoordinate = 0;
  fCurrentGlyph = kKolmInvalidGlyph;
}

void TGVARTableFuser::StartGlobalCoordinates(const SaxNode* node) {
  if (fCurrentGlobalCoordinate == kInvalidGlobalCoordinateIndex) {
    KOLMXML_THROW(ToolCode::kXMLParse,
                  "fCurrentGlobalCoordinate == (ItemCount) kInvalidGlobalCoordinateIndex");
  }
  // Kept signed so that a negative index is caught before the cast to unsigned.
  int32_t index = static_cast<int32_t>(GetValue(node, "index"));
  if (index < 0 || static_cast<uint32_t>(index) >= fHeader.globalCoordCount) {
    KOLMXML_THROW(ToolCode::kTooManyGvarCoords,
                  "fCurrentGlobalCoordinate >= (ItemCount) fHeader.fGlobalCoordCount");
  }
  fCurrentGlobalCoordinate = index;
}

void TGVARTableFuser::StartGlobalCoordinate(const SaxNode* node) {
  if (fCurrentGlobalCoordinate == kInvalidGlobalCoordinateIndex) {
    KOLMXML_THROW(ToolCode::kXMLParse,
                  "fCurrentGlobalCoordinate == (ItemCount) kInvalidGlobalCoordinateIndex");
  }
  if (static_cast<uint32_t>(fCurrentGlobalCoordinate) >= fHeader.globalCoordCount) {
    KOLMXML_THROW(ToolCode::kTooManyGvarCoords,
                  "fCurrentGlobalCoordinate >= (ItemCount) fHeader.fGlobalCoordCount");
  }
  uint32_t axis = static_cast<uint32_t>(GetValue(node, "axisRefID"));
  if (axis >= fHeader.axisCount) {
    KOLMXML_THROW(ToolCode::kGvarAxisIndex, "tAxisIndex >= fHeader.fAxisCount");
  }
  auto& set = fGlobalCoordinates[static_cast<uint32_t>(fCurrentGlobalCoordinate)];
  // The first coordinate of a set creates it; later ones add to the same object.
  if (!set) set = std::make_unique<TGVARGlobalCoordinateSet>(node, fHeader.axisCount);
  // The document gives the raw 2.14 integer: 8192 becomes 0.5 and -16384 becomes -1.0.
  set->SetCoordinate(axis, static_cast<float>(GetValue(node, "value")) / 16384.0f);
}

void TGVARTableFuser::StartGlyph(const SaxNode* node) {
  fCurrentGlyph = GetGlyphIDFromNode(node);
  if (fCurrentGlyph >= fHeader.glyphCount) {
    // Reset before throwing, so that CurrentGlyph cannot go on to index with the refused value.
    fCurrentGlyph = kKolmInvalidGlyph;
    KOLMXML_THROW(ToolCode::kGvarGlyphIndex, "fCurrentGlyph >= (ItemCount) fHeader.fGlyphCount");
  }
  // A second glyphData for the same glyph replaces the first one and frees its tuples.
  fGlyphs[fCurrentGlyph] = std::make_unique<TGVARGlyphData>(node);
}

// Returns a borrowed pointer that the list goes on owning; throws rather than returning null, so
// callers use the result unchecked.
TGVARGlyphData* TGVARTableFuser::CurrentGlyph() const {
  if (fCurrentGlyph == kKolmInvalidGlyph || fCurrentGlyph >= fGlyphs.size() ||
      !fGlyphs[fCurrentGlyph]) {
    KOLMXML_THROW(ToolCode::kGvarGlyphIndex, "fCurrentGlyph == (ItemCount) kKolmInvalidGlyph");
  }
  return fGlyphs[fCurrentGlyph].get();
}

// Throws when no glyph or no tuple is open, which spares the coordinate and point branches a null
// test.
TGVARTupleData* TGVARTableFuser::CurrentTuple() const {
  TGVARTupleData* tuple = CurrentGlyph()->GetCurrentTuple();
  if (tuple == nullptr) KOLMXML_THROW(ToolCode::kGvarTupleIndex, "tTupleData == NULL");
  return tuple;
}

// Closing a tuple or glyph goes through CurrentGlyph, so an end without a matching glyph throws.
// Ends of other elements need no action.
void TGVARTableFuser::EndStructure(const std::string& structure) {
  if (StructureEndsElement(structure, "tuple")) {
    CurrentGlyph()->EndTuple();
  } else if (StructureEndsElement(structure, "glyphData")) {
    CurrentGlyph()->EndGlyph();
  } else if (StructureEndsElement(structure, "GVARTable")) {
    std::fputs("About to fuse 'gvar' table...\n", stderr);
    std::fprintf(stderr, "\t%" PRIu64 " bytes needed...\n", GetTableSize());
    std::fputs("The 'gvar' document was checked and its size computed; the font's 'gvar' table "
               "was not changed.\n",
               stderr);
  }
}

// Adds up header, offset array, shared coordinates and glyph data. With 3 glyphs, 2 shared sets
// and 2 axes, short offsets take 4 * 2 = 8 bytes and the coordinates 2 * 2 * 2 = 8.
uint64_t TGVARTableFuser::GetTableSize() const {
  uint64_t total = 0;
  bool shortOffsets = true;
  for (const auto& glyph : fGlyphs) {
    if (glyph) total += glyph->GetDataSize();
    // The running total never falls, so one overrun settles it: 131070 bytes still halve to 65535,
    // while 131072 give 65536 and need 4-byte offsets.
    if (total / 2 > kShortOffsetLimit) shortOffsets = false;
  }
  // One entry more than there are glyphs, so that the last glyph has an end offset too.
  uint64_t offsets = (uint64_t{fHeader.glyphCount} + 1) * (shortOffsets ? 2 : 4);
  // Computed in 64 bits, since two 16-bit counts and the factor 2 can exceed 32 bits.
  uint64_t sharedCoordinates = 2ull * fHeader.globalCoordCount * fHeader.axisCount;
  return kolmxml::kGVARHeaderSize + offsets + sharedCoordinates + total;
}
