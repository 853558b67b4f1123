// 'cvar': the header, each tuple's peak, and its packed control value numbers and deltas against
// the 'cvt ' table.
#include "TableTests.h"
#include "TupleVariations.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kCvarVersion = 0x00010000;
constexpr size_t kFirstTupleHeader = 8;
// The top four bits of tupleCount and tupleIndex are flags and the low twelve a number: a
// tupleCount of 0x8003 means shared cvt numbers and 3 tuples.
constexpr uint16_t kSharedNumbers = 0x8000;
constexpr uint16_t kTupleCountMask = 0x0FFF;
constexpr uint16_t kReservedTupleFlag = 0x1000;
// A control byte keeps its run length less one in its low bits: 0x82 before cvt numbers opens a
// run of 3 words, 0x43 before deltas a run of 4 words.
constexpr uint8_t kWordNumbers = 0x80;
constexpr uint8_t kNumberRunMask = 0x7F;
constexpr uint8_t kDeltaKindMask = 0xC0;
constexpr uint8_t kWordDeltas = 0x40;
constexpr uint8_t kDeltaRunMask = 0x3F;
constexpr int16_t kOne = 0x4000;

// Reports and hands back kNoOffset, so a caller can give up in one statement. Callers that return
// bool compare the result with kNoOffset, which yields false.
size_t Fail(const char* text, uint32_t value) {
  ReportText(text, value, kError);
  return kNoOffset;
}

// The offset after count packed cvt numbers, each below cvtEntries; kNoOffset after an Error.
size_t CheckPackedCvtNumbers(kolm::ByteView cvar, int32_t count, size_t offset, uint32_t cvtEntries) {
  // Each stored value is a step from the number before it, starting at 0: byte steps 5 and 3 stand
  // for cvt numbers 5 and 8.
  int64_t passed = 0;
  uint32_t number = 0;
  while (passed < count) {
    uint8_t control = 0;
    if (!cvar.U8(offset, control)) return Fail("bad cvar tupleSize", 0);
    const bool words = (control & kWordNumbers) != 0;
    const int32_t run = (control & kNumberRunMask) + 1;
    ++offset;
    // A run is walked to its end even when it goes beyond count, so passed can finish too high.
    // With 4 wanted and two runs of 3, it ends at 6 and the test after the loop reports it.
    for (int32_t i = 0; i < run; ++i, ++passed) {
      uint16_t step = 0;
      uint8_t byte = 0;
      if (words ? !cvar.U16(offset, step) : !cvar.U8(offset, byte)) return Fail("bad cvar tupleSize", 0);
      if (!words) step = byte;
      offset += words ? 2 : 1;
      if (words && step == 0) return Fail("cvar pack numbers are not increasing", step);
      number += step;
      // Tested after each step, which keeps number below cvtEntries before the next step is added,
      // so the sum cannot wrap.
      if (number >= cvtEntries) return Fail("cvar bad cvtNumber", number);
    }
  }
  if (passed > count) return Fail("cvar bad run counts in packed cvt numbers", uint32_t(count - passed));
  return offset;
}

// The offset after count packed deltas; kNoOffset after an Error.
size_t CheckPackedCvtDeltas(kolm::ByteView cvar, int32_t count, size_t offset, bool warnAboutZeros) {
  int64_t passed = 0;
  while (passed < count) {
    uint8_t control = 0;
    if (!cvar.U8(offset, control)) return Fail("bad cvar tupleSize", 0);
    ++offset;
    const int32_t run = (control & kDeltaRunMask) + 1;
    const uint8_t kind = control & kDeltaKindMask;
    // A control byte with 0x80 set has no stored deltas: size is 0 and the offset stays just past
    // the control byte, yet the run still counts towards passed.
    const size_t size = kind == 0 ? 1 : kind == kWordDeltas ? 2 : 0;
    if (!cvar.Has(offset, size * size_t(run))) return Fail("bad cvar tupleSize", 0);
    for (int32_t i = 0; size != 0 && i < run; ++i) {
      uint16_t delta = 0;
      uint8_t byte = 0;
      const bool read = size == 2 ? cvar.U16(offset + size_t(i) * 2, delta) : cvar.U8(offset + size_t(i), byte);
      if (read && (size == 2 ? delta : byte) == 0) {  // the run was proved inside just above
        if (warnAboutZeros) ReportText("cvar has a sparse delta = 0", 0, kNotice);
      }
    }
    offset += size * size_t(run);
    passed += run;
  }
  // The difference is negative here and is reported as its 32-bit pattern: 4 wanted and 6 passed
  // gives 0xFFFFFFFE.
  if (passed > count) return Fail("cvar bad run counts in packed cvt deltas", uint32_t(count - passed));
  return offset;
}

// Checks the tuples; false after an Error.
bool CheckCvar(KmemHandle font, kolm::ByteView cvar, USNBlock* usn) {
  const uint32_t axisCount = KolmCountFontVariations(font, usn);
  // usn is shared by the lookups here, so it is cleared after each one. A missing 'fvar' or 'cvt '
  // is judged by its zero count further down, not by usn.
  ClearUSN(usn);
  const uint32_t cvtEntries = KolmFindFontTable(font, tag::cvt_, nullptr, nullptr, usn) / 2;
  ClearUSN(usn);
  const uint32_t sharedTuples = GetSharedCoordinates(font, nullptr);
  uint32_t version = 0;
  uint16_t tupleCount = 0;
  int16_t offsetToData = 0;
  if (!cvar.U32(0, version) || !cvar.U16(4, tupleCount) || !cvar.S16(6, offsetToData)) {
    ReportTableTooShort("cvar", cvar.size(), kFirstTupleHeader);
    return false;
  }
  // A tuple's header holds a coordinate for each of the font's axes: without 'fvar' neither its
  // size nor its region can be read, and that is the one finding.
  if (axisCount == 0) {
    ReportText("'cvar' needs an fvar", 0, kWarning);
    ReportMessage(kNotice, "'cvar' tuples not checked: the font has no 'fvar' to give their axes");
    return true;
  }
  // Fail returns kNoOffset, so this comparison is false: the line reports the Error and makes
  // CheckCvar return false. The other returns of this form work the same way.
  if (version != kCvarVersion) return Fail("bad cvar version", version) != kNoOffset;
  // The field is read as signed, so 0x8000 and above count as negative and fail here. After this
  // test the cast to size_t below cannot produce a huge offset.
  if (offsetToData < int16_t(kFirstTupleHeader)) return Fail("bad cvar offsetToData", uint32_t(int32_t(offsetToData))) != kNoOffset;
  if (cvtEntries == 0) return Fail("cvar present but there is no cvt", 0) != kNoOffset;
  if ((tupleCount & kTupleCountMask) == 0) ReportText("cvar has no tuples", 0, kWarning);

  // Two cursors move through the table: header over the tuple headers from byte 8, data over the
  // packed values from offsetToData. Shared cvt numbers, when flagged, come before the first
  // tuple's data.
  size_t data = size_t(offsetToData);
  uint32_t sharedCount = 0;
  if ((tupleCount & kSharedNumbers) != 0) {
    data = ReadPackedCount(cvar, data, &sharedCount);
    if (data == kNoOffset) return Fail("bad cvar tupleSize", 0) != kNoOffset;
    // Since a flagged count of 0 stops here, a sharedCount of 0 in the tuple loop means that the
    // table has no shared numbers.
    if (sharedCount < 1) return Fail("cvar head wants shared deltas, but count is bad", sharedCount) != kNoOffset;
    data = CheckPackedCvtNumbers(cvar, int32_t(sharedCount), data, cvtEntries);
    if (data == kNoOffset) return false;
  }
  size_t header = kFirstTupleHeader;
  for (uint16_t t = 0; t < (tupleCount & kTupleCountMask); ++t) {
    uint16_t tupleSize = 0;
    uint16_t tupleIndex = 0;
    // tupleIndex has to be read before the Has test, because its flags decide how long the header
    // is.
    if (!cvar.U16(header, tupleSize) || !cvar.U16(header + 2, tupleIndex) ||
        !cvar.Has(header, TupleHeaderSize(tupleIndex, axisCount))) {
      return Fail("bad cvar tupleSize", 0) != kNoOffset;
    }
    if ((tupleIndex & kReservedTupleFlag) != 0) return Fail("cvar reserved tupleIndex set", uint32_t(int32_t(int16_t(tupleIndex)))) != kNoOffset;
    if ((tupleIndex & kEmbeddedPeakTuple) == 0) {
      if ((tupleIndex & kTupleIndexMask) >= sharedTuples) return Fail("bad cvar tupleIndex", tupleIndex & kTupleIndexMask) != kNoOffset;
    } else {
      for (uint32_t axis = 0; axis < axisCount; ++axis) {
        int16_t coordinate = 0;  // the tuple header was proved inside above
        if (!cvar.S16(header + 4 + axis * 2, coordinate)) return Fail("bad cvar tupleSize", 0) != kNoOffset;
        // Coordinates are 2.14 fixed point, so the limits of 0x4000 either way are -1.0 and 1.0.
        if (coordinate < -kOne || coordinate > kOne) return Fail("cvar bad embedded coord", uint32_t(int32_t(coordinate))) != kNoOffset;
      }
      if ((tupleIndex & kTupleIndexMask) != 0) {
        return Fail("cvar embedded coord has tupeIndex bits set", uint32_t(int32_t(int16_t(tupleIndex)))) != kNoOffset;
      }
    }
    size_t end = data;
    if ((tupleIndex & kPrivatePointNumbers) == 0) {
      if (sharedCount == 0) return Fail("cvar tuple wants shared cvt numbers", 0) != kNoOffset;
      end = CheckPackedCvtDeltas(cvar, int32_t(sharedCount), end, true);
    } else {
      uint32_t count = 0;
      end = ReadPackedCount(cvar, end, &count);
      if (end == kNoOffset) return Fail("bad cvar tupleSize", tupleSize) != kNoOffset;
      if (count == 0) {
        // A private count of 0 means a delta for each entry of 'cvt '. Unchanged entries then have
        // to be written as 0, so zeros draw no Notice.
        end = CheckPackedCvtDeltas(cvar, int32_t(cvtEntries), end, false);
      } else {
        end = CheckPackedCvtNumbers(cvar, int32_t(count), end, cvtEntries);
        if (end != kNoOffset) end = CheckPackedCvtDeltas(cvar, int32_t(count), end, true);
      }
    }
    if (end == kNoOffset) return false;
    // The packed data must use exactly tupleSize bytes, or the next tuple's data would be read
    // from the wrong place.
    if (end - data != tupleSize) return Fail("bad cvar tupleSize", tupleSize) != kNoOffset;
    data += tupleSize;
    header = NextTupleHeader(cvar, header, axisCount);
  }
  // Both ends rounded up to even: a table's last byte of data may be followed by its pad byte.
  const int64_t computed = int64_t((data + 1) & ~size_t(1)) - int64_t((cvar.size() + 1) & ~size_t(1));
  // With data at 37 and a size of 38 both ends round to 38 and computed is 0; with data at 34 it
  // is -4, meaning bytes that no tuple uses.
  if (computed != 0) return Fail("bad computed cvar table length", uint32_t(computed)) != kNoOffset;
  return true;
}

void TestCvar(KmemHandle font, uint32_t, USNBlock* usn) {
  // Owns the copy for the whole function; the view given to CheckCvar only borrows its bytes.
  BlockOwner cvar(GetTableCopy(font, tag::cvar, usn));
  PrintTableStatus("cvar", kTestingOptional);
  if (cvar == nullptr) {
    PrintTableStatus("cvar", kNotPresent);
    return;
  }
  // After an Error in CheckCvar the table gets no completion status.
  if (CheckCvar(font, BlockView(cvar.get()), usn)) PrintTableStatus("cvar", kTestComplete);
}

// Constructed at static initialization. TestCvar has internal linkage, so this object is what
// makes it reachable under the 'cvar' tag.
TableTestRegistration registration(tag::cvar, TestCvar);

}  // namespace
}  // namespace kolmcheck
