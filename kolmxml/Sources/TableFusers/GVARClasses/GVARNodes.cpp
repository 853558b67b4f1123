// The node classes of the 'gvar' fuser.
#include "GVARNodes.h"

#include "KolmXmlErrors.h"
#include "KolmXmlException.h"
#include "TupleVariations.h"

namespace {

// Holds the variation data of glyphs while a document is read, and works out how many bytes it
// will take. A glyph object owns a fixed number of tuple slots and a cursor, fCurrentTuple, that
// selects the slot being filled; a tuple gathers peak coordinates, point deltas and intermediate
// ranges. Callers place a tuple, add to it through GetCurrentTuple and then call EndTuple to
// advance. Sizes are computed on request from the collected values, with the glyph summing its
// tuples.
constexpr char kSourceFile[] = "Sources/TableFusers/GVARClasses/GVARNodes";
constexpr uint32_t kTupleHeaderSize = 4;
constexpr uint32_t kGlyphHeaderSize = 4;
constexpr int32_t kMaxTupleCount = 0x0FFF;  // what the glyph's tuple count field holds

using kolmxml::ToolCode;

}  // namespace

TGVARGlobalCoordinateSet::TGVARGlobalCoordinateSet(const kolm::xml::SaxNode*, uint32_t axisCount)
    : fAxisCount(axisCount) {}

void TGVARGlobalCoordinateSet::SetCoordinate(uint32_t axis, float value) {
  if (axis >= fAxisCount) KOLMXML_THROW(ToolCode::kGvarAxisIndex, "tAxisIndex >= fAxisCount");
  fCoordinates[axis] = value;
}

TGVARTupleData::TGVARTupleData(const kolm::xml::SaxNode*, uint32_t axisCount)
    : fAxisCount(axisCount) {}

TGVARTupleData::TGVARTupleData(const TGVARTupleData& other) : TXMLNodeParser(other) {
  KOLMXML_THROW(ToolCode::kInternal, "true");
}

// Assignment works although copy construction throws, so the target must already exist. Only the
// collected values are copied; the parser base is not assigned.
TGVARTupleData& TGVARTupleData::operator=(const TGVARTupleData& other) {
  fAxisCount = other.fAxisCount;
  fCoordinates = other.fCoordinates;
  fPoints = other.fPoints;
  fIntermediates = other.fIntermediates;
  return *this;
}

void TGVARTupleData::AddTupleCoordinate(const kolm::xml::SaxNode* node) {
  uint32_t axis = static_cast<uint32_t>(GetValue(node, "axisRefID"));
  if (fAxisCount <= axis) KOLMXML_THROW(ToolCode::kGvarAxisIndex, "fAxisCount <= tAxis");
  // Two more fraction bits are needed, so 0x2000, which is 0.5 in 2.14, becomes 0x8000 in 16.16.
  fCoordinates[axis] = static_cast<int32_t>(GetValue(node, "value")) << 2;  // 2.14 to 16.16
}

void TGVARTupleData::AddTuplePoint(const kolm::xml::SaxNode* node) {
  PointEntry entry;
  entry.number = static_cast<int32_t>(GetValue(node, "number"));
  entry.xDelta = static_cast<int32_t>(GetValue(node, "xDelta"));
  entry.yDelta = static_cast<int32_t>(GetValue(node, "yDelta"));
  fPoints.push_back(entry);
}

void TGVARTupleData::AddIntermediateCoordinate(const kolm::xml::SaxNode* node) {
  IntermediateEntry entry;
  entry.axisRefID = static_cast<int32_t>(GetValue(node, "axisRefID"));
  // Ranges are kept as floats, unlike the 16.16 peaks: a raw 8192 becomes 0.5.
  entry.from = static_cast<float>(GetValue(node, "from")) / 16384.0f;
  entry.to = static_cast<float>(GetValue(node, "to")) / 16384.0f;
  if (entry.axisRefID < 0 || entry.axisRefID >= static_cast<int32_t>(fAxisCount)) {
    KOLMXML_THROW(ToolCode::kGvarIntermediateTuple, "tAxisID < 0 || tAxisID >= (SInt32) fAxisCount");
  }
  // A tuple has one region: one entry per axis at most.
  if (fIntermediates.size() >= fAxisCount) {
    KOLMXML_THROW(ToolCode::kGvarIntermediateTuple, "fIntermediates.size() >= fAxisCount");
  }
  // Both checks come before this, so a refused entry leaves the list as it was.
  fIntermediates.push_back(entry);
}

uint32_t TGVARTupleData::GetDataSize() const {
  // The peak costs 2 bytes per axis, and an intermediate region adds a start and an end value per
  // axis, whichever axes were named. With 2 axes that is 8 bytes, or 16 with a region.
  uint32_t size = kTupleHeaderSize + 2 * fAxisCount;
  if (!fIntermediates.empty()) size += 4 * fAxisCount;
  std::vector<uint16_t> numbers;
  std::vector<int16_t> xDeltas, yDeltas;
  for (const PointEntry& point : fPoints) {
    numbers.push_back(static_cast<uint16_t>(point.number));
    xDeltas.push_back(static_cast<int16_t>(point.xDelta));
    yDeltas.push_back(static_cast<int16_t>(point.yDelta));
  }
  // Packed length depends on the values themselves, so the real packers are run and their output
  // measured. The x and y deltas are packed as separate runs.
  size += static_cast<uint32_t>(kolmxml::PackNumbers(numbers).size());
  size += static_cast<uint32_t>(kolmxml::PackDeltas(xDeltas).size());
  size += static_cast<uint32_t>(kolmxml::PackDeltas(yDeltas).size());
  return size;
}

TGVARGlyphData::TGVARGlyphData(const kolm::xml::SaxNode* node) {
  int32_t count = static_cast<int32_t>(GetValue(node, "tupleCount"));
  // The count sizes the glyph's tuple slots; the field holds 12 bits.
  if (count < 0 || count > kMaxTupleCount) {
    KOLMXML_THROW(ToolCode::kXMLParse, "tTupleCount < 0 || tTupleCount > 0x0FFF");
  }
  fTupleCount = static_cast<uint32_t>(count);
  // The slots start out null and stay so until a tuple is placed in them.
  fTuples.resize(fTupleCount);
}

TGVARGlyphData::TGVARGlyphData() : fCurrentTuple(kInvalidTupleIndex) {}

TGVARGlyphData::TGVARGlyphData(const TGVARGlyphData& other) : TXMLNodeParser(other) {
  KOLMXML_THROW(ToolCode::kInternal, "true");
}

uint32_t TGVARGlyphData::GetDataSize() const {
  uint32_t size = 0;
  for (const auto& tuple : fTuples) {
    if (tuple) size += tuple->GetDataSize();
  }
  // A tuple that is present counts at least its 4-byte header, so zero means that no slot is
  // filled, and such a glyph takes no space, not even a glyph header.
  if (size == 0) return 0;
  size += kGlyphHeaderSize;
  // Rounds up to an even length, 31 to 32, which gvar's short offsets need because they store half
  // the byte offset.
  return size + (size & 1);
}

void TGVARGlyphData::SetTuple(uint32_t index, std::unique_ptr<TGVARTupleData> tuple) {
  if (index >= fTupleCount) KOLMXML_THROW(ToolCode::kGvarTupleIndex, "iIndex >= fTupleCount");
  fTuples[index] = std::move(tuple);
  // The cursor follows the placed tuple, so GetCurrentTuple returns it and a later EndTuple moves
  // on from this index.
  fCurrentTuple = static_cast<int32_t>(index);
}

void TGVARGlyphData::CheckCurrentTuple() const {
  if (fCurrentTuple == kInvalidTupleIndex) {
    KOLMXML_THROW(ToolCode::kGvarTupleIndex, "fCurrentTuple == kInvalidTupleIndex");
  }
  if (static_cast<uint32_t>(fCurrentTuple) >= fTupleCount) {
    KOLMXML_THROW(ToolCode::kGvarTupleIndex, "fCurrentTuple >= fTupleCount");
  }
}

void TGVARGlyphData::AddTuple(std::unique_ptr<TGVARTupleData> tuple) {
  CheckCurrentTuple();
  // The cursor stays put until EndTuple. A tuple already in the slot is destroyed, which
  // invalidates pointers to it obtained from GetCurrentTuple.
  fTuples[static_cast<uint32_t>(fCurrentTuple)] = std::move(tuple);
}

TGVARTupleData* TGVARGlyphData::GetCurrentTuple() const {
  // Unlike CheckCurrentTuple this reports a missing position as null instead of throwing; an
  // unfilled slot gives null too. The glyph keeps ownership of the result.
  if (fCurrentTuple == kInvalidTupleIndex) return nullptr;
  if (static_cast<uint32_t>(fCurrentTuple) >= fTupleCount) return nullptr;
  return fTuples[static_cast<uint32_t>(fCurrentTuple)].get();
}

void TGVARGlyphData::EndTuple() {
  CheckCurrentTuple();
  // After the last tuple the cursor equals fTupleCount: GetCurrentTuple then returns null, and
  // another AddTuple or EndTuple throws.
  ++fCurrentTuple;
}
