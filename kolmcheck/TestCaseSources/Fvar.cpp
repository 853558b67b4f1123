// 'fvar': the header, each axis record and each named instance against the 'name' table.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// Reads the header, then walks the axis records and the instance records behind them, checking
// ranges, flags and name IDs. The header check has to pass first, because the record reads rely on
// its size test. An Error ends the walk through a false handed up to the caller, while warnings
// and notices let it go on. Instances are measured against the axis ranges, so they come after the
// axes have passed.
constexpr uint32_t kFvarVersion = 0x00010000;
constexpr uint16_t kCountSizePairs = 2;
constexpr uint16_t kOffsetToData = 16;
constexpr size_t kHeaderSize = 16;
constexpr uint16_t kMaxAxisCount = 16;
constexpr uint16_t kAxisSize = 20;
constexpr uint16_t kMaxInstanceCount = 32;
constexpr uint32_t kFourBlanks = 0x20202020;
constexpr int16_t kLastReservedNameID = 255;

struct FvarHeader {
  uint32_t version = 0;
  uint16_t offsetToData = 0;
  uint16_t countSizePairs = 0;
  uint16_t axisCount = 0;
  uint16_t axisSize = 0;
  uint16_t instanceCount = 0;
  uint16_t instanceSize = 0;
};

struct FvarAxis {
  uint32_t tag = 0;
  // The three limits are 16.16 fixed-point numbers kept as raw integers; they share one scale, so
  // plain comparison orders them. 400.0 is 0x01900000.
  int32_t minimum = 0;
  int32_t defaultValue = 0;
  int32_t maximum = 0;
  uint16_t flags = 0;
  // Signed, so a stored 0x8000 or more reads as negative and falls under the reserved-range
  // finding.
  int16_t nameID = 0;
};

// The records lie inside: the table's size was checked against the header's counts.
FvarAxis ReadAxis(kolm::ByteView fvar, size_t at) {
  // The cursor moves on with each read, so the order below is the stored layout: four 4-byte
  // fields and two 2-byte ones make the 20 bytes of kAxisSize.
  kolm::Cursor in(fvar, at);
  FvarAxis axis;
  axis.tag = in.U32();
  axis.minimum = in.S32();
  axis.defaultValue = in.S32();
  axis.maximum = in.S32();
  axis.flags = in.U16();
  axis.nameID = in.S16();
  return axis;
}

bool Fail(const char* text, uint32_t value) {
  ReportText(text, value, kError);
  return false;
}

bool CheckFvarAxis(KmemHandle font, const FvarAxis& axis) {
  if (axis.tag == 0) return Fail("fvar axis tag is 0", 0);
  if (axis.tag <= kFourBlanks) ReportText("fvar axis tag aint ASCII", axis.tag, kWarning);
  // With this test and the next passed, minimum <= default <= maximum holds, so the range the
  // instances are held to is not empty.
  if (axis.minimum > axis.defaultValue) return Fail("fvar axis min > def", uint32_t(axis.minimum));
  if (axis.maximum < axis.defaultValue) return Fail("fvar axis max < def", uint32_t(axis.maximum));
  if (axis.flags != 0) return Fail("non-zero fvar axis flags", axis.flags);
  if (axis.nameID <= kLastReservedNameID) {
    return Fail("nameID in fvar axis in reserved range", uint32_t(int32_t(axis.nameID)));
  }
  if (!FontHasName(font, axis.nameID)) return Fail("fvar axis nameID not in name table", uint32_t(axis.nameID));
  return true;
}

bool CheckFvarInstance(KmemHandle font, kolm::ByteView fvar, uint16_t axisCount, size_t axes, size_t instance) {
  kolm::Cursor in(fvar, instance);  // inside, as the axes are
  const int16_t nameID = in.S16(), flags = in.S16();
  if (nameID <= kLastReservedNameID) {
    return Fail("nameID in fvar instance in reserved range", uint32_t(int32_t(nameID)));
  }
  if (!FontHasName(font, nameID)) return Fail("fvar instance nameID not in name table", uint32_t(nameID));
  if (flags != 0) return Fail("non-zero fvar instance flags", uint32_t(int32_t(flags)));
  // Coordinates are stored in axis order without tags, so the i-th one belongs to axis i, and each
  // turn must read exactly one.
  for (uint16_t i = 0; i < axisCount; ++i) {
    const FvarAxis axis = ReadAxis(fvar, axes + size_t(i) * kAxisSize);
    const int32_t coordinate = in.S32();
    if (coordinate < axis.minimum || coordinate > axis.maximum) {
      return Fail("fvar instance coord out of range", uint32_t(coordinate));
    }
  }
  return true;
}

// The header checks; false after an Error.
bool CheckFvarHeader(kolm::ByteView fvar, const FvarHeader& header) {
  if (header.version != kFvarVersion) return Fail("bad fvar version", header.version);
  // Fonts are opened read-only: the count is reported, never rewritten.
  if (header.countSizePairs != kCountSizePairs) {
    ReportText("bad fvar countSizePairs", header.countSizePairs, kNotice);
  }
  if (header.offsetToData != kOffsetToData) return Fail("bad fvar offsetToData", header.offsetToData);
  if (header.axisCount < 1 || header.axisCount > kMaxAxisCount) {
    ReportText("bad fvar axisCount", header.axisCount, kWarning);
  }
  if (header.axisSize != kAxisSize) return Fail("bad fvar axisSize", header.axisSize);
  if (header.instanceCount > kMaxInstanceCount) {
    ReportText("bad fvar instanceCount", header.instanceCount, kWarning);
  }
  // An instance may end with a PostScript name ID, two bytes more.
  const uint32_t recordSize = uint32_t(header.axisCount) * 4 + 4;
  // The sum is 32 bits wide so that a huge axis count cannot wrap into a match: 16384 axes give
  // 65540, not 4. Two axes allow 12 or 14.
  if (header.instanceSize != recordSize && header.instanceSize != recordSize + 2) {
    return Fail("bad fvar instanceSize", header.instanceSize);
  }
  // Two axes and three instances of 12 bytes need 16 + 40 + 36 = 92 bytes; a longer table fails as
  // a shorter one does.
  const uint32_t expected =
      16 + uint32_t(header.axisCount) * kAxisSize + uint32_t(header.instanceCount) * header.instanceSize;
  if (fvar.size() != expected) return Fail("bad fvar table size, should be", expected);
  return true;
}

void CheckFvar(KmemHandle font, kolm::ByteView fvar) {
  FvarHeader header;
  if (!fvar.U32(0, header.version) || !fvar.U16(4, header.offsetToData) || !fvar.U16(6, header.countSizePairs) ||
      !fvar.U16(8, header.axisCount) || !fvar.U16(10, header.axisSize) || !fvar.U16(12, header.instanceCount) ||
      !fvar.U16(14, header.instanceSize)) {
    return ReportTableTooShort("fvar", fvar.size(), kHeaderSize);
  }
  // The size check comes last in the header: every record below lies inside the copy.
  if (!CheckFvarHeader(fvar, header)) return;
  const size_t axes = header.offsetToData;
  for (uint16_t i = 0; i < header.axisCount; ++i) {
    if (!CheckFvarAxis(font, ReadAxis(fvar, axes + size_t(i) * kAxisSize))) return;
  }
  // With two axes the instances start at 16 + 40 = 56. Their stride is the stored instanceSize,
  // which steps over the optional PostScript name ID.
  const size_t instances = axes + size_t(header.axisCount) * kAxisSize;
  for (uint16_t i = 0; i < header.instanceCount; ++i) {
    if (!CheckFvarInstance(font, fvar, header.axisCount, axes, instances + size_t(i) * header.instanceSize)) return;
  }
}

void TestFvar(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner fvar(GetTableCopy(font, tag::fvar, usn));
  PrintTableStatus("fvar", kTestingOptional);
  if (fvar == nullptr) {
    PrintTableStatus("fvar", kNotPresent);
    return;
  }
  CheckFvar(font, BlockView(fvar.get()));
  // Printed after findings too: it says that the checks ran, not that they passed.
  PrintTableStatus("fvar", kTestComplete);
}

TableTestRegistration registration(tag::fvar, TestFvar);

}  // namespace
}  // namespace kolmcheck
