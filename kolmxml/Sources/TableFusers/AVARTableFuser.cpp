// The 'avar' fuser.
#include "AVARTableFuser.h"

#include <cstdio>

#include "KolmReader.h"
#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "KolmXmlSettings.h"

namespace {

// Builds the bytes of an 'avar' table from element events, with one segment map per font axis in
// document order. The root's start checks the version and sizes fSegments, a segment's start sizes
// its pair array, and correspondences fill that array one slot at a time. fIndex, fPairIndex and
// fInSegment carry the position between calls, so a segment or pair that arrives out of place
// throws. End events check the counts and move on, and the table is serialized and stored only
// when the root ends.
constexpr char kSourceFile[] = "Sources/TableFusers/TAVARTableFuser";
constexpr int32_t kVersion1 = 0x00010000;
constexpr int32_t kMaxPairs = 0xFFFF;

using kolmxml::ToolCode;

}  // namespace

TAVARTableFuser::TAVARTableFuser(KmemHandle font) : TTableFuser(font, kolm::tag::avar) {}

TAVARTableFuser::TAVARTableFuser(const TAVARTableFuser& other) : TTableFuser(other) {
  // Copying is refused at run time: the base part is constructed first, then this throws, so no
  // copy comes into being.
  KOLMXML_THROW(ToolCode::kInternal, "true");
}

TTableFuser::StructureHandle TAVARTableFuser::CreateElementNodeType(const SaxNode* node) {
  // The base class chooses the handle and it is returned unchanged; the name matching below only
  // adds side effects, so an element with another name leaves this fuser's state alone.
  StructureHandle handle = TTableFuser::CreateElementNodeType(node);
  if (gVerbose) {
    std::fprintf(gOutputFile, "=====\nCalling TAVARTableFuser::CreateElementNodeType( %s )\n",
                 handle ? TraceText(*handle) : "?????");
  }
  if (NodeIsElement(node, "AVARTable")) {
    StartRoot(node);
  } else if (NodeIsElement(node, "AVARSegment")) {
    StartSegment(node);
  } else if (NodeIsElement(node, "AVARCorrespondence")) {
    AddCorrespondence(node);
  }
  return handle;
}

void TAVARTableFuser::StartRoot(const SaxNode* node) {
  fRootSeen = true;
  fFormat = static_cast<int32_t>(GetValue(node, "format"));
  // Only version 1.0 has the layout this document holds.
  if (fFormat != kVersion1) KOLMXML_THROW(ToolCode::kBadAvarFormat, "fFormat != 0x00010000");
  int32_t axisCount = static_cast<int32_t>(GetValue(node, "axisCount"));
  uint32_t fontAxes = KolmCountFontVariations(GetFont(), USN());
  if (USN()->code != 0) {
    MapFrameworkStatus(USN());
    throw TKolmXmlException(USN()->code, kSourceFile, __LINE__, nullptr);
  }
  // The sign is tested before the cast, otherwise -1 would be compared as 4294967295.
  if (axisCount < 0 || static_cast<uint32_t>(axisCount) != fontAxes) {
    KOLMXML_THROW(ToolCode::kBadAvarAxisCount, "tAxisCount != fAxisCount");
  }
  fAxisCount = fontAxes;
  fSegments.assign(fAxisCount, Segment());
  fIndex = 0;
  fInSegment = false;
}

void TAVARTableFuser::StartSegment(const SaxNode* node) {
  if (!fRootSeen || fInSegment || fIndex >= fAxisCount) {
    KOLMXML_THROW(ToolCode::kBadAvarAxisCount, "fIndex >= fAxisCount");
  }
  int32_t pairCount = static_cast<int32_t>(GetValue(node, "pairCount"));
  if (pairCount < 0 || pairCount > kMaxPairs) {
    KOLMXML_THROW(ToolCode::kBadAvarPairCount, "pairCount < 0 || pairCount > 65535");
  }
  Segment& segment = fSegments[fIndex];
  segment.fPairCount = static_cast<uint16_t>(pairCount);
  // Pairs lie flat as from, to, from, to, so a pairCount of 3 reserves 6 values.
  segment.fPairs.assign(2u * segment.fPairCount, 0);
  fPairIndex = 0;
  fInSegment = true;
  if (gVerbose) std::fprintf(stderr, "fSegments[ %u ].fPairCount == %d\n", fIndex, pairCount);
}

void TAVARTableFuser::AddCorrespondence(const SaxNode* node) {
  if (!fInSegment) {
    KOLMXML_THROW(ToolCode::kBadAvarPairCount, "AVARCorrespondence outside an AVARSegment");
  }
  Segment& segment = fSegments[fIndex];
  if (gVerbose) {
    std::fprintf(stderr, "fSegments[ %u ].fPairCount == %d, fPairIndex == %u\n", fIndex,
                 segment.fPairCount, fPairIndex);
  }
  if (fPairIndex >= segment.fPairCount) {
    KOLMXML_THROW(ToolCode::kBadAvarPairCount, "fPairIndex >= fSegments[ fIndex ].fPairCount");
  }
  for (const char* name : {"from", "to"}) {
    // The first letter of the attribute name picks the slot: for pair 2, "from" goes to index 4
    // and "to" to index 5.
    segment.fPairs[2 * fPairIndex + (name[0] == 't' ? 1 : 0)] =
        static_cast<int16_t>(GetValue(node, name));
  }
  ++fPairIndex;
}

void TAVARTableFuser::EndStructure(const std::string& structure) {
  if (StructureEndsElement(structure, "AVARSegment")) {
    if (!fInSegment) return;
    // Surplus pairs were already refused in AddCorrespondence, so a mismatch here means too few,
    // such as 2 pairs under a pairCount of 3.
    if (fPairIndex != fSegments[fIndex].fPairCount) {
      KOLMXML_THROW(ToolCode::kBadAvarPairCount, "fPairIndex != fSegments[ fIndex ].fPairCount");
    }
    fInSegment = false;
    ++fIndex;
  } else if (StructureEndsElement(structure, "AVARTable")) {
    if (fIndex != fAxisCount) KOLMXML_THROW(ToolCode::kBadAvarAxisCount, "fIndex != fAxisCount");
    BuildTable();
  }
}

void TAVARTableFuser::BuildTable() {
  if (gVerbose) {
    std::fprintf(stderr, "About to fuse an 'avar' table, format == 0x%08X, axisCount == %u\n",
                 static_cast<uint32_t>(fFormat), fAxisCount);
  }
  std::vector<uint8_t> table(8);
  kolm::StoreU32(&table[0], static_cast<uint32_t>(fFormat));
  // For counts below 65536 the upper two bytes are zero, which matches OpenType's reserved field
  // followed by a 16-bit axisCount.
  kolm::StoreU32(&table[4], fAxisCount);
  for (const Segment& segment : fSegments) {
    size_t at = table.size();
    // Growth is 2 bytes for the count plus 4 per pair, so 3 pairs add 14 bytes. The position is
    // kept as an index because resize may move the buffer.
    table.resize(at + 2 + 4u * segment.fPairCount);
    kolm::StoreU16(&table[at], segment.fPairCount);
    for (size_t k = 0; k < segment.fPairs.size(); ++k) {
      kolm::StoreU16(&table[at + 2 + 2 * k], static_cast<uint16_t>(segment.fPairs[k]));
    }
  }
  bool added = StoreTable(table);
  if (gVerbose) std::fputs(added ? "\tTable added!\n" : "\tTable **NOT** added!\n", stderr);
}
