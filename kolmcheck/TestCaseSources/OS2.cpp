// 'OS/2': the version against the table's size and the embedding flags.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint16_t kBadEmbeddingBits = 0xFCF1;
constexpr uint16_t kNoEmbedding = 0x0002;
constexpr uint16_t kPreviewAndPrint = 0x0004;
constexpr uint16_t kEditable = 0x0008;

using kolm::layout::kOS2;
using kolm::layout::OffsetOf;

// Version 0 ends after usWinDescent, or in the first layout after usLastCharIndex; 1 adds the
// code page ranges, 2 to 4 the x-height to usMaxContext fields, 5 the optical size range.
constexpr uint16_t kHighestVersion = 5;
constexpr int kFirstLayoutSize = int(OffsetOf(kOS2, "sTypoAscender"));
static_assert(kolm::layout::OS2Size(kHighestVersion) == kOS2.size);

// A table shorter than its version's fields sends a reader past its end; a longer one only
// carries bytes nobody reads.
void CheckVersionSize(uint16_t version, int length) {
  if (version > kHighestVersion) {
    ReportMessage(kError, "OS/2: incorrect version number");
    return;
  }
  const int versionSize = int(kolm::layout::OS2Size(version));
  const int size = version == 0 && length < versionSize ? kFirstLayoutSize : versionSize;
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
  const bool read = view.U16(OffsetOf(kOS2, "version"), version) && view.U16(OffsetOf(kOS2, "fsType"), fsType);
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
