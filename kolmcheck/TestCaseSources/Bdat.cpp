// 'bdat': the version.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kBitmapVersion = 0x00020000;

void TestBdat(KmemHandle font, uint32_t, USNBlock* usn) {
  const int sbitOnly = IsSbitOnly(font, usn);
  BlockOwner bdat(GetTableCopy(font, tag::bdat, usn));
  PrintTableStatus(" bdat", sbitOnly ? kTestingRequired : kTestingOptional);
  uint32_t version = 0;
  if (bdat != nullptr && (!BlockView(bdat.get()).U32(0, version) || version != kBitmapVersion)) {
    ReportMessage(kError, "bad bdat version");
  }
  PrintTableStatus("bdat", bdat != nullptr ? kTestComplete : kNotPresent);
}

TableTestRegistration registration(tag::bdat, TestBdat);

}  // namespace
}  // namespace kolmcheck
