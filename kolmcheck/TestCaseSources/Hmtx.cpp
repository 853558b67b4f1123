// 'hmtx': its size against the header, the advances of glyphs 0 and 1, and every advance and
// side bearing against the em.
#include "FontFacts.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr size_t kLongMetricsOffset = kolm::layout::OffsetOf(kolm::layout::kHhea, "numberOfHMetrics");

void TestHmtx(KmemHandle font, uint32_t, USNBlock* usn) {
  BlockOwner hmtx(GetTableCopy(font, tag::hmtx, usn));
  BlockOwner hhea(GetTableCopy(font, tag::hhea, usn));
  if (IsSbitOnly(font, usn)) {
    ReportMessage(kNotice, "'hmtx' table is not required for sbit only font.");
    if (hmtx != nullptr) ReportMessage(kError, "'hmtx' table is redundant for sbit only font and has not been checked. ");
    return;
  }
  PrintTableStatus("hmtx", kTestingRequired);
  // An 'hhea' too short for its long-metric count is a fault of the font's facts, said once.
  uint16_t longMetrics = 0;
  const bool counted = hhea != nullptr && BlockView(hhea.get()).U16(kLongMetricsOffset, longMetrics);
  if (hmtx != nullptr && hhea == nullptr) ReportMessage(kError, "hhea table is needed for the hmtx test.");
  if (hmtx != nullptr && hhea != nullptr && !counted) Usable(FactsOf(font).horizontalLongMetrics, "'hmtx' metrics");
  if (hmtx == nullptr || !counted) {
    PrintTableStatus("hmtx", hmtx != nullptr ? kTestComplete : kRequiredNotPresent);
    return;
  }
  // The long-metric count is judged once for the font: a count of 0 or above the glyph count
  // places no metric; a table too short for it is reported, and checked as far as it goes.
  Fact<uint16_t>& fact = FactsOf(font).horizontalLongMetrics;
  ClearUSN(usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  if ((longMetrics == 0 || longMetrics > glyphCount) && !Usable(fact, "'hmtx' metrics")) {
    PrintTableStatus("hmtx", kTestComplete);
    return;
  }
  ReportFault(fact);
  const uint32_t unitsPerEm = GetUnitsPerEm(font, usn);
  const int16_t limit = int16_t(int32_t(0.4 * unitsPerEm));
  const int16_t em = int16_t(unitsPerEm);

  KolmLongMetrics metrics{};
  ClearUSN(usn);
  KolmGetHMTXMetrics(font, 0, &metrics, usn);
  if (usn->code != 0) return;
  if (metrics.advance == 0) ReportMessage(kError, " Glyph 0 (missing glyph) has zero advance width");
  KolmGetHMTXMetrics(font, 1, &metrics, usn);
  if (usn->code != 0) return;
  // A zero-width glyph 1 is a convention of older fonts, not something a reader relies on.
  if (metrics.advance != 0) ReportMessage(kNotice, " Glyph 1 (NULL glyph) has non-zero advance width");

  // Entries the table does not hold are not read.
  const kolm::ByteView view = BlockView(hmtx.get());
  for (uint32_t i = 0; i < longMetrics; ++i) {
    uint16_t advance = 0;
    int16_t bearing = 0;
    if (!view.U16(size_t(i) * 4, advance) || !view.S16(size_t(i) * 4 + 2, bearing)) break;
    if (int32_t(advance) > em) {
      ReportMessage(kNotice, " advance width of entry %d (%d) is bigger than the em (%d)", int(i), int(advance), int(em));
    }
    if (bearing > limit) {
      ReportMessage(kNotice, " left side bearing of entry %d (%d) is bigger than the (%d)", int(i), int(bearing), int(limit));
    }
  }
  const uint16_t further = uint16_t(glyphCount - longMetrics);
  for (uint32_t j = 0; j < further; ++j) {
    int16_t bearing = 0;
    if (!view.S16(size_t(longMetrics) * 4 + size_t(j) * 2, bearing)) break;
    if (bearing > limit) {
      ReportMessage(kNotice, " side bearing of entry %d (%d) is bigger than the (%d)", int(longMetrics + j), int(bearing),
                    int(limit));
    }
  }
  PrintTableStatus("hmtx", kTestComplete);
}

TableTestRegistration registration(tag::hmtx, TestHmtx);

}  // namespace
}  // namespace kolmcheck
