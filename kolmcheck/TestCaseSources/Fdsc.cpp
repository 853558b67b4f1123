// 'fdsc': the table's size and count, and each descriptor against the standard descriptors.
#include <cstdint>

#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kFdscVersion = 0x00010000;
constexpr size_t kFdscHeaderSize = 8;
constexpr size_t kDescriptorSize = 8;

// A descriptor tag with the inclusive range its value should lie in.
struct StandardDescriptor {
  uint32_t tag;
  int32_t lowest;  // 16.16
  int32_t highest;
};

// In 16.16, 0x00140000 is 20.0 and 0x00000CCC just under 0.05. A range of 0 to 0 accepts only the
// value 0.
constexpr StandardDescriptor kStandardDescriptors[] = {
    {tag::wght, 0x00000CCC, 0x00140000},
    {tag::wdth, 0x00000CCC, 0x00140000},
    {tag::slnt, -45 * 0x10000, 45 * 0x10000},
    {tag::opsz, 0x00010000, 100 * 0x10000},
    {tag::nalf, 0, 0},
};

// The descriptor count the size allows; -1, reported, when the descriptors do not fill it.
int64_t GetFdscCount(size_t size) {
  // The size is compared with the header first, since the unsigned subtraction would wrap for a
  // smaller one. A size of 24 gives 2 descriptors; 28 leaves 4 bytes over and is refused.
  if (size < kFdscHeaderSize || (size - kFdscHeaderSize) % kDescriptorSize != 0) {
    ReportText("bad fdsc table size", static_cast<uint32_t>(size), kError);
    return -1;
  }
  return static_cast<int64_t>((size - kFdscHeaderSize) / kDescriptorSize);
}

void CheckFdscDescriptor(uint32_t descriptorTag, int32_t value) {
  for (const StandardDescriptor& standard : kStandardDescriptors) {
    if (standard.tag != descriptorTag) continue;
    if (value < standard.lowest || value > standard.highest) {
      ReportText("non-standard fdsc value", static_cast<uint32_t>(value), kNotice);
    }
    // Leaves once the tag is found, so the Notice after the loop is kept for tags without a row.
    return;
  }
  ReportText("non-standard fdsc tag", descriptorTag, kNotice);
}

void CheckDescriptors(const kolm::ByteView& fdsc) {
  uint32_t version = 0;
  uint32_t count = 0;
  if (!fdsc.U32(0, version) || !fdsc.U32(4, count)) return ReportTableTooShort("fdsc", fdsc.size(), kFdscHeaderSize);
  if (version != kFdscVersion) {
    ReportText("bad fdsc version", version, kError);
    return;
  }
  // Compared in 64 bits, so the -1 for a bad size cannot equal any stored count. Such a table gets
  // two Errors, one for the size and one for the count.
  if (static_cast<int64_t>(count) != GetFdscCount(fdsc.size())) {
    ReportText("bad fdsc count", count, kError);
    return;
  }
  if (count == 0) {
    ReportText("zero fdsc count", 0, kWarning);
    return;
  }
  // count now agrees with the table's size, so it cannot lead the loop past the end.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t descriptorTag = 0;
    uint32_t value = 0;
    const size_t at = kFdscHeaderSize + kDescriptorSize * i;
    if (!fdsc.U32(at, descriptorTag) || !fdsc.U32(at + 4, value)) return;
    if (descriptorTag == 0) {
      ReportText("fdsc tag is zero", 0, kError);
      // A zero tag ends the check; descriptors after it are not examined.
      return;
    }
    CheckFdscDescriptor(descriptorTag, static_cast<int32_t>(value));
  }
}

void TestFdsc(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner fdsc(GetTableCopy(font, tag::fdsc, usn));
  PrintTableStatus("fdsc", kTestingOptional);
  if (fdsc == nullptr) {
    PrintTableStatus("fdsc", kNotPresentRecommended);
    return;
  }
  CheckDescriptors(BlockView(fdsc.get()));
  PrintTableStatus("fdsc", kTestComplete);
}

// Static initialization registers TestFdsc for the 'fdsc' tag.
TableTestRegistration registration(tag::fdsc, TestFdsc);

}  // namespace
}  // namespace kolmcheck
