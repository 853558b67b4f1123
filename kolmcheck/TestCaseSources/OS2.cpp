// 'OS/2': the version against the table's size and the embedding flags.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint16_t kBadEmbeddingBits = 0xFCF1;
constexpr uint16_t kNoEmbedding = 0x0002;
constexpr uint16_t kPreviewAndPrint = 0x0004;
constexpr uint16_t kEditable = 0x0008;

void TestOS2(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner os2(GetTableCopy(font, tag::OS_2, usn));
  PrintTableStatus("OS/2", kTestingOptional);
  if (os2 == nullptr) {
    PrintTableStatus("OS/2", kNotPresent);
    return;
  }
  const kolm::ByteView view = BlockView(os2.get());
  uint16_t version = 0, fsType = 0;
  view.U16(0, version);
  view.U16(8, fsType);
  const int length = int(view.size());
  if (version > 2) ReportMessage(kError, "OS/2: incorrect version number");
  if (version == 1 && length != 86) ReportMessage(kWarning, "OS/2: bad size (%d) for version 1 table", length);
  if (version == 2 && length != 96) ReportMessage(kWarning, "OS/2: bad size (%d) for version 2 table", length);
  if (fsType & kBadEmbeddingBits) ReportMessage(kError, "OS/2: bad embedding flags (0x%04X)", unsigned(fsType));
  if (fsType & kNoEmbedding) ReportMessage(kInformation, "OS/2: font's no embedding flag is set");
  if (fsType & kPreviewAndPrint) ReportMessage(kInformation, "OS/2: font's preview and print flag is set");
  if (fsType & kEditable) ReportMessage(kInformation, "OS/2: font's editable embedding flag is set");
  PrintTableStatus("OS/2", kTestComplete);
}

TableTestRegistration registration(tag::OS_2, TestOS2);

}  // namespace
}  // namespace kolmcheck
