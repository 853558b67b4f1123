// Legacy 'NFNT' bitmap fonts imported into a strike of an edit handle: each character cut out of
// the font's one wide strike image, trimmed of blank rows and stored at its glyph.
#include <cstring>
#include <vector>

#include "GlyphoraSbitInternal.h"
#include "KolmCheckpoint.h"
#include "ResourceFork.h"

KOLM_SOURCE_FILE("Sources/GlyphoraSbit");

namespace kolm::sbit {
namespace {

constexpr uint32_t kImageStart = 26;
constexpr uint32_t kOffsetWidthLocationField = 16;
constexpr uint16_t kNoCharacter = 0xFFFF;

// The fields of an 'NFNT' the import uses, with its three tables checked against the resource.
struct NFNTFont {
  int16_t first = 0, last = 0, kernMax = 0;
  uint16_t rectWidth = 0, rectHeight = 0;
  int16_t ascent = 0, descent = 0;
  uint32_t rowBytes = 0;
  ByteView image, locations, offsetWidths;
  uint32_t entries = 0;  // last - first + 3: every code, the missing glyph and the closing location

  // Both tables hold `entries` words (ReadNFNT); i is below that.
  uint16_t Location(uint32_t i) const {
    uint16_t v = 0;
    return locations.U16(2 * size_t(i), v) ? v : 0;
  }
  uint16_t OffsetWidth(uint32_t i) const {
    uint16_t v = 0;
    return offsetWidths.U16(2 * size_t(i), v) ? v : 0;
  }
};

bool ReadNFNT(const void* resource, NFNTFont& font, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  const auto* res = static_cast<const platform::Resource*>(resource);
  if (!res) {
    KOLM_FAIL(usn, kErrBadBdat);
    return false;
  }
  ByteView bytes(res->data.data(), res->data.size());
  Cursor header(bytes, 2);
  font.first = header.S16();
  font.last = header.S16();
  header.Skip(2);
  font.kernMax = header.S16();
  header.Skip(2);
  font.rectWidth = header.U16();
  font.rectHeight = header.U16();
  const uint16_t offsetWidthLocation = header.U16();
  font.ascent = header.S16();
  font.descent = header.S16();
  header.Skip(2);
  font.rowBytes = uint32_t(header.U16()) * 2;
  bool ok = header.ok() && font.last >= font.first - 1;
  font.entries = uint32_t(int32_t(font.last) - font.first + 3);
  const size_t imageBytes = size_t(font.rowBytes) * font.rectHeight;
  ok = ok && bytes.Sub(kImageStart, imageBytes, font.image) &&
       bytes.Sub(kImageStart + imageBytes, 2 * size_t(font.entries), font.locations) &&
       bytes.Sub(kOffsetWidthLocationField + 2 * size_t(offsetWidthLocation),
                 2 * size_t(font.entries), font.offsetWidths);
  // Every glyph's column must lie inside a row of the strike image.
  for (uint32_t i = 0; ok && i + 1 < font.entries; ++i)
    ok = font.Location(i) <= font.Location(i + 1) && font.Location(i + 1) <= font.rowBytes * 8;
  if (!ok) KOLM_FAIL(usn, kErrBadBdat);
  return ok;
}

// The line metrics an 'NFNT' gives a strike, each value the low byte of its field.
void MakeNFNTLineMetrics(const NFNTFont& font, uint8_t* hori, uint8_t* vert) {
  std::memset(hori, 0, kLineMetricsSize);
  std::memset(vert, 0, kLineMetricsSize);
  hori[0] = uint8_t(font.ascent);
  hori[1] = uint8_t(-font.descent);
  hori[2] = uint8_t(font.rectWidth);
  hori[3] = 1;  // caretSlopeNumerator
  hori[8] = uint8_t(font.ascent);
  hori[9] = uint8_t(-font.descent);
  vert[0] = uint8_t(font.rectHeight / 2);
  vert[1] = uint8_t(-(font.rectHeight / 2));
  vert[2] = uint8_t(font.rectHeight);
  vert[4] = 1;  // caretSlopeDenominator
}

// One character's image as a new bitmap record; codes outside the font, and characters the font
// lacks, give the missing-character glyph.
KmemHandle GetNFNTBitmap(const NFNTFont& font, uint16_t code, uint8_t& advance, USNBlock* usn) {
  KOLM_CHECKPOINT(usn);
  int32_t c = int16_t(code);
  if (code == kNoCharacter || c > font.last || c < font.first) c = font.last + 1;
  uint32_t i = uint32_t(c - font.first);
  if (font.OffsetWidth(i) == 0xFFFF) i = uint32_t(font.last + 1 - font.first);
  const uint16_t offsetWidth = font.OffsetWidth(i);
  advance = uint8_t(offsetWidth);
  const uint32_t start = font.Location(i), width = font.Location(i + 1) - start;

  KmemHandle bitMap = KmemNewHandleClear(sizeof(KolmBitMap), usn);
  if (!bitMap) return nullptr;
  std::vector<uint8_t> rows;
  int16_t topRemoved = 0, bottomRemoved = 0;
  uint32_t keptRows = 0;
  const uint32_t rowBytes = (width + 7) / 8;
  if (width) {
    rows.assign(size_t(rowBytes) * font.rectHeight, 0);
    for (uint32_t r = 0; r < font.rectHeight; ++r) {
      const uint8_t* row = font.image.data() + size_t(r) * font.rowBytes;
      for (uint32_t x = 0; x < width; ++x) {
        const uint32_t bit = start + x;
        if (row[bit / 8] & (0x80 >> (bit % 8))) rows[r * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
    TightenBits(rows, width, font.rectHeight, topRemoved, bottomRemoved);
    keptRows = uint32_t(rows.size() / rowBytes);
  }
  KmemPtr block = KmemNewPtrClear(uint32_t(std::max<size_t>(rows.size(), 1)), usn);
  if (!block) {
    ScratchUSN scratch;
    KmemDisposeHandle(bitMap, &scratch);
    return nullptr;
  }
  if (!rows.empty()) std::memcpy(block, rows.data(), rows.size());
  KolmBitMap& out = *reinterpret_cast<KolmBitMap*>(*bitMap);
  out.baseAddr = block;
  out.rowBytes = int16_t(rowBytes);
  if (width) {
    out.bounds.left = int16_t(font.kernMax + int8_t(offsetWidth >> 8));
    out.bounds.right = int16_t(out.bounds.left + width);
    out.bounds.top = int16_t(topRemoved - font.ascent);
    // The rows kept, not the font's descent, fix the bottom: the image never promises more rows
    // than it holds.
    out.bounds.bottom = int16_t(out.bounds.top + keptRows);
  }
  return bitMap;
}

// Deletes the strike when asked to and makes it when missing.
bool PrepareStrike(SBITEditHandle h, const NFNTFont& font, uint16_t ppem, bool replace, USNBlock* usn) {
  if (replace && FindPointSize(h, ppem) >= 0) SBITDeleteSize(h, ppem, usn);
  if (!KOLM_FAILED(usn) && FindPointSize(h, ppem) < 0) {
    uint8_t hori[kLineMetricsSize], vert[kLineMetricsSize];
    MakeNFNTLineMetrics(font, hori, vert);
    SBITAddSize(h, ppem, hori, vert, usn);
  }
  return !KOLM_FAILED(usn);
}

// Stores the character's image at the glyph.
bool StoreCharacter(SBITEditHandle h, const NFNTFont& font, uint16_t ppem, uint16_t code,
                    uint16_t glyph, USNBlock* usn) {
  uint8_t advance = 0;
  KmemHandle bitMap = GetNFNTBitmap(font, code, advance, usn);
  if (!bitMap) return false;
  SBITSetBitmap(h, ppem, glyph, bitMap, advance, usn);
  ScratchUSN scratch;
  KimgDisposeBitMapHandle(bitMap, &scratch);
  return !KOLM_FAILED(usn);
}

bool StartImport(SBITEditHandle h, const void* nfnt, NFNTFont& font, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return false;
  KOLM_CHECKPOINT(usn);
  if (!h || !*h) {
    KOLM_FAIL(usn, kErrNoSuchBlocSize);
    return false;
  }
  return ReadNFNT(nfnt, font, usn);
}

}  // namespace
}  // namespace kolm::sbit

using namespace kolm;
using namespace kolm::sbit;

extern "C" {

void SBITAddGlyphNFNT(SBITEditHandle editHandle, const void* nfnt, uint16_t ppem,
                      uint16_t glyphBase, uint8_t useRange, uint16_t rangeStart, uint16_t rangeEnd,
                      uint8_t replace, USNBlock* usn) {
  NFNTFont font;
  if (!StartImport(editHandle, nfnt, font, usn) || !PrepareStrike(editHandle, font, ppem, replace, usn))
    return;
  const int32_t from = useRange ? rangeStart : 0;
  const int32_t to = useRange ? int32_t(rangeEnd) - 1 : font.last;
  for (int32_t code = from; code <= to; ++code)
    if (!StoreCharacter(editHandle, font, ppem, uint16_t(code), uint16_t(glyphBase + code), usn))
      return;
}

void SBITAddMappedNFNT(SBITEditHandle editHandle, const void* nfnt, uint16_t ppem,
                       const uint16_t* codes, uint8_t replace, uint8_t includeUnmapped,
                       uint8_t useRange, uint16_t firstGlyph, uint16_t lastGlyph, USNBlock* usn) {
  NFNTFont font;
  if (!StartImport(editHandle, nfnt, font, usn) || !PrepareStrike(editHandle, font, ppem, replace, usn))
    return;
  const int32_t from = useRange ? firstGlyph : 0;
  const int32_t to = useRange ? int32_t(lastGlyph) : int32_t(Edit(editHandle).glyphCount) - 1;
  for (int32_t g = from; g <= to; ++g) {
    const uint16_t code = codes ? codes[g] : kNoCharacter;  // no array: no glyph has a code
    if (code == kNoCharacter && !includeUnmapped) continue;
    if (!StoreCharacter(editHandle, font, ppem, code, uint16_t(g), usn)) return;
  }
}

}  // extern "C"
