// 'bsln' routines: a format-0 baseline table.
#include "GlyphoraAATInternal.h"
#include "KolmOPBD.h"

namespace {

constexpr uint32_t kVersion = 0x00010000;
constexpr uint16_t kDistanceFormat = 0;
constexpr uint16_t kRomanBaseline = 0;
constexpr uint32_t kBaselineClasses = 32;
// An 8-byte header (version, format, default baseline) and 32 two-byte deltas make 72 bytes.
constexpr uint32_t kTableSize = 8 + 2 * kBaselineClasses;

}  // namespace

// The arguments become the deltas of classes 0 to 4 in that order, and the other 27 classes get
// zero. usn must not be null, and an error already in it returns null.
extern "C" KmemHandle KolmMakeFormat0BaselineTable(int16_t roman, int16_t ideographicCentered,
                                                   int16_t ideographicLow, int16_t hanging,
                                                   int16_t math, USNBlock* usn) {
  using namespace kolm::aat;
  if (usn->code != 0) return nullptr;
  OwnedBuffer buffer = NewBuffer(kTableSize, usn);
  if (!buffer) return nullptr;
  FTBHandle ftb = buffer.get();
  FTBAppendLong(ftb, kVersion, usn);
  FTBAppendShort(ftb, kDistanceFormat, usn);
  FTBAppendShort(ftb, kRomanBaseline, usn);
  const int16_t named[] = {roman, ideographicCentered, ideographicLow, hanging, math};
  for (int16_t delta : named) FTBAppendShort(ftb, uint16_t(delta), usn);
  FTBFillShorts(ftb, kBaselineClasses - 5, 0, usn);
  // The appends are not checked one by one; this single test catches a failure in them.
  if (BufferFailed(usn)) return nullptr;
  return BufferToHandle(buffer, usn);
}
