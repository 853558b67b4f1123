// 'vmtx': one glyph's advance height and top side bearing.
#include "GlyphoraOutlines.h"
#include "KolmCheckpoint.h"
#include "KolmMetrics.h"
#include "KolmTags.h"

KOLM_SOURCE_FILE("Sources/GlyphoraVMTX");

void KolmGetVMTXMetrics(KmemHandle font, uint32_t glyph, KolmLongMetrics* metrics, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  // There is no code of its own for a bad 'vhea'; the 'vmtx' code (missing or badly formatted)
  // stands for the whole vertical pair.
  static constexpr kolm::outline::MetricsTables kVertical = {kolm::tag::vhea, kolm::tag::vmtx,
                                                             kErrBadVmtx, kErrBadVmtx};
  uint16_t advance = 0;
  int16_t bearing = 0;
  if (!kolm::outline::ReadLongMetrics(font, glyph, kVertical, advance, bearing, usn)) return;
  if (metrics) *metrics = {advance, bearing};
}
