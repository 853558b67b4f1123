// The sbit-only probe.
#include "SbitProbe.h"

#include "KolmTags.h"
#include "Report.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr char kInconsistent[] =
    "Font has inconsistent indications of whether or not it is sbit-only font";

// The same index serves this table and the probe's list of which tables are present, and the
// findings are reported in this order.
struct OutlineTable {
  uint32_t tag;
  const char* finding;
};
constexpr OutlineTable kOutlineTables[] = {
    {tag::glyf, "'glyf' table should not present in sbit only font."},
    {tag::head, "'head' table should not present in sbit only font."},
    {tag::hhea, "'hhea' table should not present in sbit only font."},
    {tag::hmtx, "'hmtx' table should not present in sbit only font."},
    {tag::loca, "'loca' table should not present in sbit only font."},
};

// A table counts when the font gives it a length.
bool Present(KmemHandle font, uint32_t tag, USNBlock* usn) {
  // Each lookup starts from a cleared status block, so a failure left by one table does not carry
  // into the next.
  ClearUSN(usn);
  return KolmFindFontTable(font, tag, nullptr, nullptr, usn) != 0;
}

}  // namespace

int IsSbitOnly(KmemHandle font, USNBlock* usn) {
  // The chain stops at the first bitmap table the font lacks.
  const bool bitmaps = Present(font, tag::bloc, usn) && Present(font, tag::bdat, usn) &&
                       Present(font, tag::bhed, usn);
  bool present[std::size(kOutlineTables)];
  bool outlines = false;
  // Unlike the bitmap lookups, this loop does not stop early: each table present needs its own
  // finding below.
  for (size_t i = 0; i < std::size(kOutlineTables); ++i) {
    present[i] = Present(font, kOutlineTables[i].tag, usn);
    outlines = outlines || present[i];
  }
  ClearUSN(usn);
  if (bitmaps && outlines) {
    ReportMessage(kError, "%s", kInconsistent);
    for (size_t i = 0; i < std::size(kOutlineTables); ++i) {
      if (present[i]) ReportMessage(kError, "%s", kOutlineTables[i].finding);
    }
  }
  // A font with all three bitmap tables and also 'head' gets two errors, the general one and the
  // one for 'head', and still answers 0.
  return bitmaps && !outlines ? 1 : 0;
}

}  // namespace kolmcheck
