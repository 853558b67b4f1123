// 'avar': one segment map per axis, each from (-1,-1) to (1,1), ascending, not crossing the origin.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kAvarVersion = 0x00010000;
constexpr size_t kAvarAxisCount = 4;
constexpr size_t kFirstSegmentMap = 8;
constexpr int16_t kMinusOne = -0x4000;
constexpr int16_t kPlusOne = 0x4000;
constexpr int32_t kBeforeFirst = -0x4001;

// Reports an Error and answers kNoMap.
constexpr size_t kNoMap = static_cast<size_t>(-1);
size_t Fail(const char* text, int32_t value) {
  ReportText(text, uint32_t(value), kError);
  return kNoMap;
}

bool OppositeSigns(int32_t value, int32_t previous) {
  return value != 0 && previous != 0 && (value < 0) != (previous < 0);
}

// Checks the segment map at offset; the offset after it, or kNoMap after the first Error. A map
// that runs past the table is a table-size Error of its own.
size_t CheckAvarSegment(kolm::ByteView avar, size_t offset) {
  int16_t pairCount = 0;
  if (!avar.S16(offset, pairCount)) return Fail("bad 'avar' table size, difference =", int32_t(offset + 2 - avar.size()));
  if (pairCount < 1) return Fail("bad segment->pairCount in 'avar'", pairCount);
  const size_t pairs = offset + 2;
  const size_t end = pairs + size_t(pairCount) * 4;
  if (!avar.Has(pairs, end - pairs)) return Fail("bad 'avar' table size, difference =", int32_t(end - avar.size()));
  auto coord = [&](size_t pair, size_t which) {  // every pair proved inside just above
    int16_t value = 0;
    return avar.S16(pairs + pair * 4 + which * 2, value) ? int32_t(value) : 0;
  };
  const size_t last = size_t(pairCount) - 1;
  if (coord(0, 0) != kMinusOne) return Fail("bad first fromCoord in 'avar'", coord(0, 0));
  if (coord(0, 1) != kMinusOne) return Fail("bad first toCoord in 'avar'", coord(0, 1));
  if (coord(last, 0) != kPlusOne) return Fail("bad last fromCoord in 'avar'", coord(last, 0));
  if (coord(last, 1) != kPlusOne) return Fail("bad last toCoord in 'avar'", coord(last, 1));
  int32_t previousFrom = kBeforeFirst;
  int32_t previousTo = kBeforeFirst;
  for (size_t pair = 0; pair <= last; ++pair) {
    const int32_t from = coord(pair, 0);
    const int32_t to = coord(pair, 1);
    if (from < kMinusOne || from > kPlusOne) return Fail("bad fromCoord in 'avar'", from);
    if (to < kMinusOne || to > kPlusOne) return Fail("bad toCoord in 'avar'", to);
    if (from <= previousFrom) return Fail("non-ascending fromCoord in 'avar'", from);
    if (to < previousTo) return Fail("unsorted toCoord in 'avar'", to);
    if (OppositeSigns(from, previousFrom)) return Fail("fromCoord range crosses origin in 'avar'", from);
    if (OppositeSigns(to, previousTo)) return Fail("toCoord range crosses origin in 'avar'", to);
    previousFrom = from;
    previousTo = to;
  }
  return end;
}

void CheckAvar(KmemHandle font, kolm::ByteView avar, USNBlock* usn) {
  const uint32_t fontAxes = KolmCountFontVariations(font, usn);
  ClearUSN(usn);
  uint32_t version = 0;
  uint32_t axisCount = 0;
  const bool whole = avar.U32(0, version) && avar.U32(kAvarAxisCount, axisCount);
  if (fontAxes == 0) {
    ReportText("Can't have an 'avar' table without variations", 0, kError);
    return;
  }
  if (!whole) return ReportTableTooShort("avar", avar.size(), kFirstSegmentMap);
  if (version != kAvarVersion) {
    ReportText("bad 'avar' version", version, kError);
    return;
  }
  if (axisCount != fontAxes) {
    ReportText("Bad axisCount in 'avar'", axisCount, kError);
    return;
  }
  size_t offset = kFirstSegmentMap;
  for (uint32_t axis = 0; axis < axisCount; ++axis) {
    offset = CheckAvarSegment(avar, offset);
    if (offset == kNoMap) return;
  }
  if (offset != avar.size()) {
    ReportText("bad 'avar' table size, difference =", uint32_t(int64_t(offset) - int64_t(avar.size())), kError);
  }
}

void TestAvar(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner avar(GetTableCopy(font, tag::avar, usn));
  PrintTableStatus("avar", kTestingOptional);
  if (avar == nullptr) {
    PrintTableStatus("avar", kNotPresent);
    return;
  }
  CheckAvar(font, BlockView(avar.get()), usn);
  PrintTableStatus("avar", kTestComplete);
}

TableTestRegistration registration(tag::avar, TestAvar);

}  // namespace
}  // namespace kolmcheck
