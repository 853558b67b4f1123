// 'bhed': the font header of a bitmap-only font; other fonts are not concerned.
#include "Head.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

void TestBhed(KmemHandle font, uint32_t fontCount, USNBlock* usn) {
  if (!IsSbitOnly(font, usn)) return;
  if (!KolmFontHasTable(font, kolm::tag::bhed, usn)) ReportMessage(kError, "No 'bhed' table present in this font.");
  else CheckFontHeader(font, fontCount, usn);
}

TableTestRegistration registration(kolm::tag::bhed, TestBhed);

}  // namespace
}  // namespace kolmcheck
