// 'hdmx': present and readable; nothing of its contents is checked.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// A font that is not TrueType has no 'hdmx' to look at: it ends as not present.
void TestHdmx(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("hdmx", kTestingOptional);
  uint32_t length = 0;
  ClearUSN(usn);
  if (KolmGetFontFormat(font, usn) == tag::true_) {
    ClearUSN(usn);
    length = KolmFindFontTable(font, tag::hdmx, nullptr, nullptr, usn);
    if (length != 0) {
      BlockOwner hdmx(NewBlock(length));
      if (hdmx == nullptr) ReportMessage(kInternalError, "Couldn't allocate memory for '%0.4s' table", "hdmx");
      else KolmFindFontTable(font, tag::hdmx, hdmx.get(), nullptr, usn);
    }
  }
  PrintTableStatus("hdmx", length != 0 ? kTestComplete : kNotPresent);
}

TableTestRegistration registration(tag::hdmx, TestHdmx);

}  // namespace
}  // namespace kolmcheck
