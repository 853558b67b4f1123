// 'vmtx': every advance height and top side bearing against the em.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// Looked up by field name in the shared 'vhea' layout, so the read in TestVmtx moves with that
// layout.
constexpr size_t kLongMetricsOffset = kolm::layout::OffsetOf(kolm::layout::kVhea, "numOfLongVerMetrics");

// A font with only bitmap strikes returns before the opening status line. For other fonts the
// opening and closing status lines bracket the findings.
void TestVmtx(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner vmtx(GetTableCopy(font, tag::vmtx, usn));
  BlockOwner vhea(GetTableCopy(font, tag::vhea, usn));
  if (IsSbitOnly(font, usn)) {
    ReportMessage(kNotice, "'vmtx' table is not required for sbit only font.");
    if (vmtx != nullptr) ReportMessage(kError, "'vmtx' table is redundant for sbit only font and has not been checked. ");
    return;
  }
  PrintTableStatus("vmtx", kTestingOptional);
  // A 'vhea' too short for its long-metric count (its own test says so) is as good as none here.
  uint16_t longMetrics = 0;
  const bool counted = vhea != nullptr && BlockView(vhea.get()).U16(kLongMetricsOffset, longMetrics);
  if (vmtx != nullptr && !counted) ReportMessage(kError, " vhea table is needed for the vmtx test");
  if (vmtx != nullptr && counted) {
    const int16_t em = int16_t(GetUnitsPerEm(font, usn));
    // The product is cut down to a whole number: an em of 1000 gives 400, an em of 2048 gives 819
    // (from 819.2). A bearing equal to the limit is not reported.
    const int16_t limit = int16_t(int32_t(em * 0.4));
    ClearUSN(usn);
    const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
    // Entries the table does not hold are not read.
    const kolm::ByteView view = BlockView(vmtx.get());
    for (uint32_t i = 0; i < longMetrics; ++i) {
      uint16_t advance = 0;
      int16_t bearing = 0;
      // A long entry is four bytes, advance then bearing, so entry 3 is read at bytes 12 and 14.
      // Later entries lie further on, so the first failed read ends the loop.
      if (!view.U16(size_t(i) * 4, advance) || !view.S16(size_t(i) * 4 + 2, bearing)) break;
      if (int32_t(advance) > em) {
        ReportMessage(kNotice, " advance width of entry %d (%d) is bigger than the em (%d)", int(i), int(advance), int(em));
      }
      if (bearing > limit) {
        ReportMessage(kNotice, "top side bearing of entry %d (%d) is bigger than half of em (%d)", int(i), int(bearing),
                      int(limit));
      }
    }
    // Glyphs past the long entries store just a two-byte bearing. With 3 long entries, glyph 5 is
    // j = 2 and is read at 3 * 4 + 2 * 2 = 16.
    for (uint32_t j = 0; longMetrics + j < glyphCount; ++j) {
      int16_t bearing = 0;
      if (!view.S16(size_t(longMetrics) * 4 + size_t(j) * 2, bearing)) break;
      if (bearing > limit) {
        ReportMessage(kNotice, " top side bearing of entry %d (%d) is bigger than (%d)", int(longMetrics + j), int(bearing),
                      int(limit));
      }
    }
  }
  PrintTableStatus("vmtx", vmtx != nullptr ? kTestComplete : kNotPresent);
}

TableTestRegistration registration(tag::vmtx, TestVmtx);

}  // namespace
}  // namespace kolmcheck
