// 'head' (or 'bhed'): header flags and the modification date.
#include <chrono>
#include <vector>

#include "GlyphoraOutlines.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmMetrics.h"
#include "KolmTags.h"
#include "Tables/KolmTableLayouts.h"

// Changes two fields of the font header: it sets bits in the flags, or stamps the present time as
// the modification date. Both entry points read the whole table, patch its bytes in memory and
// store it back under the tag it was found with. A font without a header is left as it is, with no
// error.
KOLM_SOURCE_FILE("Sources/GlyphoraHEAD");

namespace {

using namespace kolm::outline;
using kolm::layout::kHead;
constexpr size_t kHeadSize = kHead.size;
constexpr size_t kFlagsOffset = kolm::layout::OffsetOf(kHead, "flags");
constexpr size_t kModifiedOffset = kolm::layout::OffsetOf(kHead, "modified");
// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kSecondsFrom1904To1970 = 2082844800;

// Reads the header ('head', else 'bhed') for a change; tag 0 when the font has neither.
bool ReadHeader(KmemHandle font, KolmFourCharCode& tag, std::vector<uint8_t>& header,
                USNBlock* usn) {
  tag = 0;
  if (KolmFontHasTable(font, kolm::tag::head, usn))
    tag = kolm::tag::head;
  else if (!KOLM_FAILED(usn) && KolmFontHasTable(font, kolm::tag::bhed, usn))
    tag = kolm::tag::bhed;
  // True with tag 0 is not a failure but leaves header empty, so a caller must test tag before
  // indexing into it.
  if (KOLM_FAILED(usn) || !tag) return !KOLM_FAILED(usn);
  if (!ReadWholeTable(font, tag, header, usn)) return false;
  // The exact size lets the callers write at fixed offsets and StoreHeader pass kHeadSize bytes
  // without looking at the vector again.
  if (header.size() != kHeadSize) {
    KOLM_FAIL(usn, kErrBadHead);
    return false;
  }
  return true;
}

uint8_t StoreHeader(KmemHandle font, KolmFourCharCode tag, const std::vector<uint8_t>& header,
                    USNBlock* usn) {
  return KolmSetFontTable(font, 0, tag, kHeadSize, header.data(), nullptr, usn);
}

}  // namespace

uint8_t KolmAddHeadFlags(KmemHandle font, uint16_t flags, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  KolmFourCharCode tag;
  std::vector<uint8_t> header;
  if (!ReadHeader(font, tag, header, usn) || !tag) return 0;
  // Bits are only set here, never cleared: 0x0003 with 0x0008 added gives 0x000B.
  kolm::StoreU16(&header[kFlagsOffset], kolm::LoadU16(&header[kFlagsOffset]) | flags);
  return StoreHeader(font, tag, header, usn);
}

void KolmUpdateHeadModifiedDate(KmemHandle font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  KolmFourCharCode tag;
  std::vector<uint8_t> header;
  if (!ReadHeader(font, tag, header, usn) || !tag) return;
  // All 64 bits: a date cut to 32 bits would wrap in 2040.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count() +
                      kSecondsFrom1904To1970;
  // The high half goes first. At Unix second 2212122496 the sum is 4294967296, stored as high half
  // 1 and low half 0.
  kolm::StoreU32(&header[kModifiedOffset], static_cast<uint32_t>(uint64_t(now) >> 32));
  kolm::StoreU32(&header[kModifiedOffset + 4], static_cast<uint32_t>(now));
  StoreHeader(font, tag, header, usn);
}
