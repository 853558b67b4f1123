// Add Lists: the one-glyph list of QuickMakeAddsList, merging lists, filtering them by the
// font's 'addg' record, their size, and the 'addg' update.
#include <cstring>
#include <string>
#include <vector>

#include "ATTGInternal.h"

KOLM_SOURCE_FILE("UtilityLibs/AddTrueTypeGlyphs/AddsLists");

namespace kolm::attg {

constexpr int16_t kUnitScale = 0x4000;  // 1.0 in 2.14

void ClearEntry(AddGlyphEntry& e) {
  std::memset(&e, 0, sizeof e);
  e.vChar = -1;
  for (int k = 0; k < kAddGlyphMaxComponents; ++k) e.xScale[k] = e.yScale[k] = kUnitScale;
}

}  // namespace kolm::attg

using namespace kolm;
using namespace kolm::attg;

extern "C" {

KmemPtr QuickMakeAddsList(const char* glyphName, uint16_t glyphFlags, uint16_t componentGlyph,
                          int16_t componentXOffset, int16_t componentYOffset, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  const std::string_view name = glyphName ? glyphName : "";
  const uint32_t namesOffset = 8 + sizeof(AddGlyphEntry);
  ScratchUSN scratch;
  KmemPtr block = KmemNewPtrClear(uint32_t(namesOffset + name.size() + 1), &scratch);
  if (!block) {
    ATTG_FAIL(usn, kATTGErrNoMemory);
    return nullptr;
  }
  auto* info = reinterpret_cast<AddGlyphInfo*>(block);
  info->count = 1;
  info->namesOffset = namesOffset;
  AddGlyphEntry& e = info->entries[0];
  ClearEntry(e);
  e.componentCount = 1;
  e.glyphFlags = glyphFlags;
  e.componentGlyph[0] = componentGlyph;
  e.deltaX[0] = componentXOffset;
  e.deltaY[0] = componentYOffset;
  std::memcpy(block + namesOffset, name.data(), name.size());
  return block;
}

}  // extern "C"
