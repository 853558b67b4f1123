// 'OS/2': the version against the table's size and the embedding flags.
#include <iterator>

#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint16_t kBadEmbeddingBits = 0xFCF1;
constexpr uint16_t kNoEmbedding = 0x0002;
constexpr uint16_t kPreviewAndPrint = 0x0004;
constexpr uint16_t kEditable = 0x0008;

// The size of each version's fields: version 0 ends after usWinDescent (78 bytes), or in the
// first layout after usLastCharIndex (68 bytes); 1 adds the code page ranges, 2 to 4 the x-height
// to usMaxContext fields, 5 the optical size range.
constexpr int kVersionSizes[] = {78, 86, 96, 96, 96, 100};
constexpr int kFirstLayoutSize = 68;

// A table shorter than its version's fields sends a reader past its end; a longer one only
// carries bytes nobody reads.
void CheckVersionSize(uint16_t version, int length) {
  if (version >= std::size(kVersionSizes)) {
    ReportMessage(kError, "OS/2: incorrect version number");
    return;
  }
  const int size = version == 0 && length < kVersionSizes[0] ? kFirstLayoutSize : kVersionSizes[version];
  if (length == size) return;
  ReportMessage(length < size ? kError : kWarning, "OS/2: bad size (%d) for version %d table", length, int(version));
}

void TestOS2(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner os2(GetTableCopy(font, tag::OS_2, usn));
  PrintTableStatus("OS/2", kTestingOptional);
  if (os2 == nullptr) {
    PrintTableStatus("OS/2", kNotPresent);
    return;
  }
  const kolm::ByteView view = BlockView(os2.get());
  uint16_t version = 0, fsType = 0;
  // Every layout is longer than these fields: a table too short for them is of a bad size for its
  // version (0 when it has none), and has no embedding flags to check.
  const bool read = view.U16(0, version) && view.U16(8, fsType);
  const int length = int(view.size());
  CheckVersionSize(version, length);
  if (!read) return PrintTableStatus("OS/2", kTestComplete);
  if (fsType & kBadEmbeddingBits) ReportMessage(kError, "OS/2: bad embedding flags (0x%04X)", unsigned(fsType));
  if (fsType & kNoEmbedding) ReportMessage(kInformation, "OS/2: font's no embedding flag is set");
  if (fsType & kPreviewAndPrint) ReportMessage(kInformation, "OS/2: font's preview and print flag is set");
  if (fsType & kEditable) ReportMessage(kInformation, "OS/2: font's editable embedding flag is set");
  PrintTableStatus("OS/2", kTestComplete);
}

TableTestRegistration registration(tag::OS_2, TestOS2);

}  // namespace
}  // namespace kolmcheck
