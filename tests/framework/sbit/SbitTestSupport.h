// Helpers of the embedded-bitmap tests: glyphs in and out of an edit handle, the strikes it
// holds, tables of a font and the files of the temporary folder.
#ifndef KOLM_TEST_SBIT_SUPPORT_H
#define KOLM_TEST_SBIT_SUPPORT_H

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FontTestSupport.h"
#include "Kolm.h"
#include "PlatformPaths.h"
#include "SbitFixtures.h"

namespace sbittest {

// A KolmBitMap handle holding the glyph's rows and bounds.
inline KmemHandle MakeBitMap(const Glyph& g) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle h = KmemNewHandleClear(sizeof(KolmBitMap), &usn);
  KolmBitMap& b = *reinterpret_cast<KolmBitMap*>(*h);
  b.baseAddr = KmemNewPtrClear(uint32_t(std::max<size_t>(g.rows.size(), 1)), &usn);
  if (!g.rows.empty()) std::memcpy(b.baseAddr, g.rows.data(), g.rows.size());
  b.rowBytes = int16_t((g.width() + 7) / 8);
  b.bounds.left = int8_t(g.metrics[2]);
  b.bounds.top = int16_t(-int8_t(g.metrics[3]));
  b.bounds.right = int16_t(b.bounds.left + g.width());
  b.bounds.bottom = int16_t(b.bounds.top + g.height());
  return h;
}

inline void AddStrike(SBITEditHandle h, uint16_t ppem, USNBlock* usn) {
  const uint8_t hori[12] = {uint8_t(ppem), 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const uint8_t vert[12] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, uint8_t(ppem)};
  SBITAddSize(h, ppem, hori, vert, usn);
}

// Sets the image and then every metric, as the bitmap fuser does.
inline void PutGlyph(SBITEditHandle h, uint16_t ppem, uint16_t glyph, const Glyph& g, USNBlock* usn) {
  KmemHandle bitMap = MakeBitMap(g);
  SBITSetBitmap(h, ppem, glyph, bitMap, g.metrics[4], usn);
  SBITSetGlyphMetrics(h, glyph, ppem, g.metrics.data(), usn);
  USNBlock scratch;
  ClearUSN(&scratch);
  KimgDisposeBitMapHandle(bitMap, &scratch);
}

// The glyph as the handle gives it: its metrics and height rows of its bitmap.
inline Glyph ReadGlyph(SBITEditHandle h, uint16_t ppem, uint16_t glyph, USNBlock* usn) {
  Glyph g{};
  SBITGetMetrics(h, ppem, glyph, g.metrics.data(), usn);
  KmemHandle bitMap = SBITGetBitmap(h, ppem, glyph, nullptr, usn);
  if (!bitMap) return g;
  const KolmBitMap& b = *reinterpret_cast<const KolmBitMap*>(*bitMap);
  const size_t height = size_t(b.bounds.bottom - b.bounds.top);
  g.rows.assign(b.baseAddr, b.baseAddr + size_t(b.rowBytes) * height);
  KimgDisposeBitMapHandle(bitMap, usn);
  return g;
}

// The size of the rows block the handle gives for the glyph.
inline size_t ImageBytes(SBITEditHandle h, uint16_t ppem, uint16_t glyph) {
  USNBlock usn;
  ClearUSN(&usn);
  KmemHandle bitMap = SBITGetBitmap(h, ppem, glyph, nullptr, &usn);
  if (!bitMap) return 0;
  size_t size = KmemGetPtrSize(reinterpret_cast<const KolmBitMap*>(*bitMap)->baseAddr, &usn);
  KimgDisposeBitMapHandle(bitMap, &usn);
  return size;
}

inline std::vector<uint16_t> ReadPointSizes(SBITEditHandle h) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = 0;
  KmemPtr list = SBITGetPointSizeList(h, &count, &usn);
  std::vector<uint16_t> out;
  if (!list) return out;
  const auto* ppems = reinterpret_cast<const uint16_t*>(list);
  out.assign(ppems, ppems + count);
  KmemDisposePtr(list, &usn);
  return out;
}

inline uint32_t GlyphOffset(SBITEditHandle h, uint32_t strike, uint16_t glyph) {
  const auto& edit = *reinterpret_cast<const SBITEditRecord*>(*h);
  return reinterpret_cast<const uint32_t*>(*edit.strikes[strike].glyphOffsets)[glyph];
}

using fonttest::TableOf;

inline std::set<std::string> TemporaryFiles() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(kolm::platform::TempFolder(), ec))
    names.insert(entry.path().filename());
  return names;
}

}  // namespace sbittest

#endif
