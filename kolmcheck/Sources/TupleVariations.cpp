// Decoding steps over tuple variation data.
#include "TupleVariations.h"

#include "KolmTags.h"
#include "SupportRoutines.h"

namespace kolmcheck {
namespace {

constexpr uint8_t kWordCount = 0x80;
constexpr uint8_t kPointWords = 0x80;
constexpr uint8_t kPointRunMask = 0x7F;
constexpr uint8_t kDeltasAreZero = 0x80;
constexpr uint8_t kDeltasAreWords = 0x40;
constexpr uint8_t kDeltaRunMask = 0x3F;
constexpr int16_t kOne = 0x4000;  // 1.0 in 2.14
constexpr size_t kGvarFlags = 14;
constexpr size_t kGvarOffsetToData = 16;
constexpr size_t kGvarOffsets = 20;
constexpr uint16_t kLongOffsets = 0x0001;

// The offset after count items of size bytes from offset, or kNoOffset when they leave the data.
size_t Step(kolm::ByteView data, size_t offset, size_t count, size_t size) {
  if (offset == kNoOffset || !data.Has(offset, count * size)) return kNoOffset;
  return offset + count * size;
}

}  // namespace

size_t ReadPackedCount(kolm::ByteView data, size_t offset, uint32_t* count) {
  uint8_t first = 0;
  if (offset == kNoOffset || !data.U8(offset, first)) return kNoOffset;
  if ((first & kWordCount) == 0) {
    if (count != nullptr) *count = first;
    return offset + 1;
  }
  uint8_t second = 0;
  if (!data.U8(offset + 1, second)) return kNoOffset;
  if (count != nullptr) *count = uint32_t(first & ~kWordCount) << 8 | second;
  return offset + 2;
}

size_t SkipPackedPoints(kolm::ByteView data, int32_t count, size_t offset) {
  for (int64_t passed = 0; passed < count && offset != kNoOffset;) {
    uint8_t control = 0;
    if (!data.U8(offset, control)) return kNoOffset;
    const size_t run = size_t(control & kPointRunMask) + 1;
    offset = Step(data, offset + 1, run, (control & kPointWords) != 0 ? 2 : 1);
    passed += int64_t(run);
  }
  return offset;
}

size_t SkipPackedDeltas(kolm::ByteView data, int32_t count, size_t offset) {
  if (count < 0) return kNoOffset;
  int64_t passed = 0;
  while (passed < count && offset != kNoOffset) {
    uint8_t control = 0;
    if (!data.U8(offset, control)) return kNoOffset;
    const size_t run = size_t(control & kDeltaRunMask) + 1;
    const size_t size = (control & kDeltasAreZero) != 0 ? 0 : (control & kDeltasAreWords) != 0 ? 2 : 1;
    offset = Step(data, offset + 1, run, size);
    passed += int64_t(run);
  }
  return passed == count ? offset : kNoOffset;
}

size_t TupleHeaderSize(uint16_t tupleIndex, uint32_t axisCount) {
  size_t size = 4;
  if ((tupleIndex & kEmbeddedPeakTuple) != 0) size += size_t(axisCount) * 2;
  if ((tupleIndex & kIntermediateRegion) != 0) size += size_t(axisCount) * 4;
  return size;
}

size_t NextTupleHeader(kolm::ByteView data, size_t header, uint32_t axisCount) {
  uint16_t index = 0;
  if (header == kNoOffset || !data.U16(header + 2, index)) return kNoOffset;
  return header + TupleHeaderSize(index, axisCount);
}

size_t GetTupleCoordinates(kolm::ByteView data, uint32_t axisCount, size_t sharedTuples, size_t header) {
  uint16_t index = 0;
  if (header == kNoOffset || !data.U16(header + 2, index)) return kNoOffset;
  if ((index & kEmbeddedPeakTuple) != 0) return header + 4;
  if (sharedTuples == kNoOffset) return kNoOffset;
  return sharedTuples + size_t(index & kTupleIndexMask) * axisCount * 2;
}

uint32_t CountInnerCoordinates(kolm::ByteView data, uint32_t axisCount, size_t sharedTuples, size_t header) {
  const size_t peak = GetTupleCoordinates(data, axisCount, sharedTuples, header);
  if (peak == kNoOffset || !data.Has(peak, size_t(axisCount) * 2)) return 0;
  uint32_t inner = 0;
  for (uint32_t axis = 0; axis < axisCount; ++axis) {
    int16_t value = 0;  // inside, as just proved
    if (data.S16(peak + axis * 2, value) && value != 0 && value > -kOne && value < kOne) ++inner;
  }
  return inner;
}

uint32_t GetGlyphVariationData(kolm::ByteView gvar, uint32_t glyphIndex, uint32_t* dataOffset) {
  uint16_t flags = 0;
  uint32_t offsetToData = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  if (!gvar.U16(kGvarFlags, flags) || !gvar.U32(kGvarOffsetToData, offsetToData)) return 0;
  const bool longOffsets = (flags & kLongOffsets) != 0;
  if (!kolm::OffsetArrayEntry(gvar, kGvarOffsets, glyphIndex, longOffsets, start) ||
      !kolm::OffsetArrayEntry(gvar, kGvarOffsets, size_t(glyphIndex) + 1, longOffsets, end)) {
    return 0;
  }
  if (dataOffset != nullptr) *dataOffset = offsetToData + start;
  return end >= start ? end - start : 0;  // reversed offsets hold no data
}

uint32_t GetSharedCoordinates(KmemHandle font, std::vector<int16_t>* coordinates) {
  constexpr uint32_t kHeaderSize = 24;
  USNBlock usn;
  ClearUSN(&usn);
  uint8_t header[kHeaderSize] = {};
  if (KolmFindFontTableParts(font, kolm::tag::gvar, 0, kHeaderSize, header, nullptr, &usn) < kHeaderSize) return 0;
  ClearUSN(&usn);
  const uint32_t length = KolmFindFontTable(font, kolm::tag::gvar, nullptr, nullptr, &usn);
  const kolm::ByteView view(header, kHeaderSize);
  uint16_t axisCount = 0;
  uint16_t count = 0;
  uint32_t offsetToCoord = 0;
  uint32_t offsetToData = 0;
  if (!view.U16(4, axisCount) || !view.U16(6, count) || !view.U32(8, offsetToCoord) || !view.U32(16, offsetToData)) {
    return 0;  // not reached: the header was read whole
  }
  const bool sound = offsetToCoord <= offsetToData && offsetToData <= length;
  const uint32_t span = sound ? offsetToData - offsetToCoord : 0;
  if (span != uint32_t(count) * axisCount * 2) DebugAssert("coordCount", long(count));
  if (coordinates != nullptr) {
    coordinates->clear();
    if (span > 0) {
      std::vector<uint8_t> bytes(span);
      ClearUSN(&usn);
      if (KolmFindFontTableParts(font, kolm::tag::gvar, offsetToCoord, span, bytes.data(), nullptr, &usn) == span) {
        const kolm::ByteView shared(bytes.data(), bytes.size());
        for (size_t at = 0; at + 1 < span; at += 2) {
          int16_t value = 0;
          if (!shared.S16(at, value)) break;  // inside by the loop's bound
          coordinates->push_back(value);
        }
      }
    }
  }
  return count;
}

}  // namespace kolmcheck
