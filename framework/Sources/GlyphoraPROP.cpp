// 'prop' routines: every glyph's property word from a table and the smallest table from the
// words, mirror-pair bits, the floating-glyph search and the whitespace test.
#include <cstring>
#include <vector>

#include "GlyphoraAATInternal.h"
#include "GlyphoraOutlines.h"
#include "KolmCheckpoint.h"
#include "KolmFont.h"
#include "KolmOwners.h"
#include "KolmPROP.h"
#include "KolmSBIT.h"
#include "KolmTags.h"
#include "LookupTables/LookupTables.h"
#include "Tables/KolmTableLayouts.h"

// Turns 'prop' tables into one 16-bit word per glyph and back, and adds bits to such words.
// Reading goes through WordOf, which falls back to the table's default word; writing groups equal
// neighbours into runs and then picks the smaller of two lookup formats. The full build works out
// pair masks and floater flags first, ORs them into the caller's array and hands that array to the
// ordinary table writer. Each exported routine returns at once when its error block already holds
// a failure, so calls can be chained and checked at the end.
KOLM_SOURCE_FILE("Sources/GlyphoraPROP");

namespace {

using namespace kolm::aat;
using kolm::ByteView;

constexpr size_t kHeaderSize = 8;  // version, format, default word; the lookup follows
constexpr uint16_t kFormatWithLookup = 1;
constexpr uint32_t kVersion1 = 0x00010000;
constexpr uint32_t kVersion2 = 0x00020000;
// Matches "WS", entry 10 of the class list used by the bidirectional tag conversions; the two must
// stay in step.
constexpr uint16_t kWhitespaceClass = 10;
constexpr uint16_t kNoGlyph = 0xFFFF;
constexpr uint16_t kSegmentSize = 6;
constexpr uint32_t kLastGlyph = 0xFFFF;  // glyph numbers stop below the end marker

constexpr size_t kHheaSize = kolm::layout::kHhea.size;
constexpr size_t kLongMetricsCountOffset = kolm::layout::OffsetOf(kolm::layout::kHhea, "numberOfHMetrics");
constexpr size_t kHeadSize = kolm::layout::kHead.size;
constexpr size_t kLocFormatOffset = kolm::layout::OffsetOf(kolm::layout::kHead, "indexToLocFormat");
// Bytes of the 8 bitmap metrics: height, width, bearings, then the horizontal advance.
constexpr size_t kBitmapWidth = 1;
constexpr size_t kBitmapAdvance = 4;

// The glyph's word in a table whose header has been checked.
uint16_t WordOf(ByteView prop, uint32_t glyph, USNBlock* usn) {
  kolm::Cursor header(prop, 4);  // inside: the header has been checked
  const uint16_t format = header.U16(), defaultWord = header.U16();
  // The glyph is tested while still 32 bits wide, because the cast for the lookup would turn
  // 0x10000 into glyph 0. Any format other than 1 means there is no lookup to consult, so every
  // glyph gets the default word.
  if (format != kFormatWithLookup || glyph >= kLastGlyph) return defaultWord;
  ByteView lookup = prop.From(kHeaderSize);
  uint8_t found = 0;
  uint16_t value = DoGenericLookup(lookup.data(), uint32_t(lookup.size()), uint16_t(glyph), &found, usn);
  // A glyph the lookup does not cover is no error; it takes the default word.
  return found ? value : defaultWord;
}

bool CheckHeader(ByteView prop, USNBlock* usn) {
  if (prop.size() >= kHeaderSize) return true;
  KOLM_FAIL(usn, kErrReadPastEnd);
  return false;
}

// The words of an array block; false with -49 when it holds fewer than count.
bool ArrayWords(const uint16_t* array, uint32_t count, uint32_t& words, USNBlock* usn) {
  // The length comes from the memory block itself, not from the caller, and an odd last byte is
  // not counted. Passing a count of 0 therefore just asks how many words the block holds, as
  // KolmMakeFullPropTable does.
  ByteView bytes;
  if (!BlockBytes(array, bytes, usn)) return false;
  words = uint32_t(bytes.size() / sizeof(uint16_t));
  if (words >= count) return true;
  KOLM_FAIL(usn, kErrBadGlyphIndex);
  return false;
}

// Writes 10 bytes: the 8-byte table header and the lookup's own format number. Both size formulas
// below count on that. The default word is 0, so a glyph left out of the lookup reads back as 0.
void AppendHeader(FTBHandle ftb, uint8_t version1, uint16_t lookupFormat, USNBlock* usn) {
  FTBAppendLong(ftb, version1 ? kVersion1 : kVersion2, usn);
  FTBAppendShort(ftb, kFormatWithLookup, usn);
  FTBAppendShort(ftb, 0, usn);  // default word
  FTBAppendShort(ftb, lookupFormat, usn);
}

KmemHandle MakeFormat0Table(const uint16_t* words, uint32_t glyphCount, uint8_t version1,
                            USNBlock* usn) {
  // Ten header bytes and one word per glyph, so 100 glyphs take 210 bytes. The callers' limit on
  // glyphCount keeps this sum far from overflow.
  OwnedBuffer buffer = NewBuffer(10 + 2 * glyphCount, usn);
  if (!buffer) return nullptr;
  AppendHeader(buffer.get(), version1, 0, usn);
  for (uint32_t g = 0; g < glyphCount && !KOLM_FAILED(usn); ++g) FTBAppendShort(buffer.get(), words[g], usn);
  if (BufferFailed(usn)) return nullptr;
  return BufferToHandle(buffer, usn);
}

struct Run {
  uint32_t first, last;
};

// Runs come out ascending, without gaps or overlaps, and together cover every glyph; the binary
// search over segments needs that order. Words 5, 5, 0, 5 give the runs 0-1, 2-2 and 3-3: equal
// words that are not neighbours stay apart. No glyphs give no runs.
std::vector<Run> RunsOfEqualWords(const uint16_t* words, uint32_t glyphCount) {
  std::vector<Run> runs;
  for (uint32_t g = 0; g < glyphCount; ++g) {
    if (runs.empty() || words[g] != words[runs.back().last]) runs.push_back({g, g});
    else runs.back().last = g;
  }
  return runs;
}

// The fixed 26 bytes are the 10 from AppendHeader, 10 of search header and 6 for the closing
// segment. Two runs make 26 + 12 = 38, rounded up to 40.
uint32_t Format2Length(size_t runCount) { return RoundUp4(uint32_t(26 + kSegmentSize * runCount)); }

KmemHandle MakeFormat2Table(const uint16_t* words, const std::vector<Run>& runs, uint8_t version1,
                            USNBlock* usn) {
  const uint32_t length = Format2Length(runs.size());
  OwnedBuffer buffer = NewBuffer(length, usn);
  if (!buffer) return nullptr;
  FTBHandle ftb = buffer.get();
  AppendHeader(ftb, version1, 2, usn);
  AppendSearchHeader(ftb, kSegmentSize, uint16_t(runs.size()), usn);
  for (const Run& run : runs) {
    // A segment stores its last glyph before its first, the order the lookup format prescribes.
    // One word serves the whole run, so reading it at run.first is enough.
    FTBAppendShort(ftb, uint16_t(run.last), usn);
    FTBAppendShort(ftb, uint16_t(run.first), usn);
    FTBAppendShort(ftb, words[run.first], usn);
  }
  // The closing segment has 0xFFFF for both ends, which no real run can reach because glyph
  // numbers stop at 0xFFFE. It is not part of the run count given to the search header.
  for (uint16_t field : {kNoGlyph, kNoGlyph, uint16_t(0)}) FTBAppendShort(ftb, field, usn);
  // Pads to the rounded length, so the finished table has exactly the size that was compared with
  // format 0.
  FTBFillChars(ftb, length - BufferLength(buffer), 0, usn);
  if (BufferFailed(usn)) return nullptr;
  return BufferToHandle(buffer, usn);
}

// ---- floating glyphs ----

bool ReadTable(KmemHandle font, KolmFourCharCode tag, std::vector<uint8_t>& bytes, USNBlock* usn) {
  return kolm::outline::ReadWholeTable(font, tag, bytes, usn);
}

// Zero-width flags from 'hmtx': glyphs past the long metrics share the last one's advance.
bool ZeroWidthsFromMetrics(KmemHandle font, std::vector<uint8_t>& zero, USNBlock* usn) {
  std::vector<uint8_t> hhea, hmtx;
  if (!ReadTable(font, kolm::tag::hhea, hhea, usn) || !ReadTable(font, kolm::tag::hmtx, hmtx, usn))
    return false;
  uint16_t longCount = 0;
  // The size must equal the layout's exactly; a longer 'hhea' is refused just like a shorter one.
  if (hhea.size() != kHheaSize || !ByteView(hhea.data(), hhea.size()).U16(kLongMetricsCountOffset, longCount)) {
    KOLM_FAIL(usn, kErrBadHhea);
    return false;
  }
  ByteView metrics(hmtx.data(), hmtx.size());
  // Each long metric is 4 bytes, the advance first. A count of 0 is refused when there are glyphs,
  // since the loop below would otherwise index record longCount - 1, which does not exist.
  if (!metrics.Has(0, 4 * size_t(longCount)) || (longCount == 0 && !zero.empty())) {
    KOLM_FAIL(usn, kErrBadHmtx);
    return false;
  }
  for (size_t g = 0; g < zero.size(); ++g) {
    uint16_t advance = 0;
    // With 3 long metrics, glyph 1 reads its advance at byte 4 and glyph 7 reads the last record's
    // at byte 8.
    if (!metrics.U16(4 * (g < longCount ? g : longCount - 1), advance)) {
      KOLM_FAIL(usn, kErrBadHmtx);
      return false;
    }
    zero[g] = advance == 0;
  }
  return true;
}

// Floaters among the zero-width glyphs: those with outline data whose contour count is not 0.
bool FloatersFromOutlines(KmemHandle font, const std::vector<uint8_t>& zero,
                          std::vector<uint8_t>& floaters, USNBlock* usn) {
  std::vector<uint8_t> head, loca, glyf;
  if (!ReadTable(font, kolm::tag::head, head, usn)) return false;
  uint16_t locFormat = 0;
  if (head.size() != kHeadSize || !ByteView(head.data(), head.size()).U16(kLocFormatOffset, locFormat)) {
    KOLM_FAIL(usn, kErrBadHead);
    return false;
  }
  const bool hasGlyf = KolmFontHasTable(font, kolm::tag::glyf, usn) != 0;
  if (KOLM_FAILED(usn)) return false;
  if (!hasGlyf) {
    KOLM_FAIL(usn, kErrBadGlyf);
    return false;
  }
  if (!ReadTable(font, kolm::tag::glyf, glyf, usn) || !ReadTable(font, kolm::tag::loca, loca, usn))
    return false;
  // Any nonzero format is read as 4-byte offsets.
  const size_t entrySize = locFormat == 0 ? 2 : 4;
  ByteView offsets(loca.data(), loca.size());
  // One entry more than there are glyphs, because a glyph's data ends where the next entry begins
  // and the last glyph needs an end too.
  if (!offsets.Has(0, entrySize * (zero.size() + 1))) {
    KOLM_FAIL(usn, kErrBadLoca);
    return false;
  }
  // Every entry read here was proved inside above.
  auto location = [&](size_t g) {
    uint32_t at = 0;
    return kolm::OffsetArrayEntry(offsets, 0, g, entrySize == 4, at) ? size_t(at) : 0;
  };
  ByteView outlines(glyf.data(), glyf.size());
  for (size_t g = 0; g < zero.size(); ++g) {
    // Two equal neighbouring offsets mean the glyph has no outline data. Its flag keeps the 0 that
    // FindFloaters assigned.
    if (!zero[g] || location(g) == location(g + 1)) continue;
    int16_t contours = 0;
    // The contour count is the first field of the glyph's data. It is negative for a composite
    // glyph, so the test is for nonzero, not for positive. An offset that cannot be read inside
    // 'glyf' leaves the glyph unmarked.
    floaters[g] = outlines.S16(location(g), contours) && contours != 0;
  }
  return true;
}

// Zero widths and floaters from the last strike of the bitmaps: a zero advance, and ink width.
bool FloatersFromBitmaps(KmemHandle font, std::vector<uint8_t>& zero, std::vector<uint8_t>& floaters,
                         USNBlock* usn) {
  const bool hasBitmaps = SBITFontHasBitmaps(font, usn) != 0;
  if (KOLM_FAILED(usn)) return false;
  if (!hasBitmaps) {
    KOLM_FAIL(usn, kErrBadBloc);
    return false;
  }
  SBITEditHandle strikes = NewSBITEditHandle(font, usn);
  if (!strikes) return false;
  const uint32_t count = SBITCountSizes(strikes, usn);
  // An empty strike list becomes a failure here, which also keeps count - 1 on the next line from
  // wrapping below zero.
  if (count == 0 && !KOLM_FAILED(usn)) KOLM_FAIL(usn, kErrBadBloc);
  const uint16_t ppem = KOLM_FAILED(usn) ? 0 : SBITGetIndSize(strikes, count - 1, usn);
  for (size_t g = 0; g < zero.size() && !KOLM_FAILED(usn); ++g) {
    uint8_t metrics[8] = {};
    SBITGetMetrics(strikes, ppem, uint16_t(g), metrics, usn);
    zero[g] = metrics[kBitmapAdvance] == 0;
    floaters[g] = zero[g] && metrics[kBitmapWidth] != 0;
  }
  // From here back to the creation of the handle there is no early return, so the strikes are
  // released on failure as well. Disposal reports into a scratch block and leaves the caller's
  // error as it was.
  kolm::ScratchUSN scratch;
  DisposeSBITEditHandle(strikes, 0, &scratch);
  return !KOLM_FAILED(usn);
}

// One flag per glyph of the font: 1 for a floater. Outlines decide for fonts with 'hmtx',
// bitmaps for fonts with 'bloc' alone.
bool FindFloaters(KmemHandle font, uint32_t glyphCount, std::vector<uint8_t>& floaters, USNBlock* usn) {
  std::vector<uint8_t> zero(glyphCount, 0);
  floaters.assign(glyphCount, 0);
  const bool hasMetrics = KolmFontHasTable(font, kolm::tag::hmtx, usn) != 0;
  const bool hasBloc = KolmFontHasTable(font, kolm::tag::bloc, usn) != 0;
  if (KOLM_FAILED(usn)) return false;
  if (hasMetrics) return ZeroWidthsFromMetrics(font, zero, usn) && FloatersFromOutlines(font, zero, floaters, usn);
  if (hasBloc) return FloatersFromBitmaps(font, zero, floaters, usn);
  KOLM_FAIL(usn, kErrNoMetrics);
  return false;
}

// The font's floaters, for an array that must hold a word for each of its glyphs.
bool FloatersFor(KmemHandle font, const uint16_t* propArray, std::vector<uint8_t>& floaters,
                 USNBlock* usn) {
  // The font's own glyph count sets the size of the flags, so the array is measured against that
  // count and not against one the caller passes. MarkFloaters relies on this check for its bounds.
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  uint32_t words = 0;
  if (KOLM_FAILED(usn) || !ArrayWords(propArray, glyphCount, words, usn)) return false;
  return FindFloaters(font, glyphCount, floaters, usn);
}

// Only sets the floater bit: a glyph that already has it keeps it, even when the search did not
// flag that glyph.
void MarkFloaters(uint16_t* propArray, const std::vector<uint8_t>& floaters) {
  for (size_t g = 0; g < floaters.size(); ++g)
    if (floaters[g]) propArray[g] |= kKolmPropFloater;
}

}  // namespace

extern "C" {

// The returned array belongs to the caller. On any failure the result is null and nothing stays
// allocated.
uint16_t* KolmMakeArrayFromPropTable(KmemHandle propTable, uint32_t glyphCount, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  const uint32_t size = KmemGetHandleSize(propTable, usn);
  if (KOLM_FAILED(usn)) return nullptr;
  ByteView prop(*propTable, size);
  if (!CheckHeader(prop, usn)) return nullptr;
  if (glyphCount > kLastGlyph) {  // glyph numbers are 16 bits
    KOLM_FAIL(usn, kErrBadGlyphIndex);
    return nullptr;
  }
  auto* words = reinterpret_cast<uint16_t*>(KmemNewPtr(glyphCount * uint32_t(sizeof(uint16_t)), usn));
  if (!words) return nullptr;
  // The loop does not stop at a failed lookup; the check after it discards the whole array, so no
  // partly filled result gets out.
  for (uint32_t g = 0; g < glyphCount; ++g) words[g] = WordOf(prop, g, usn);
  if (KOLM_FAILED(usn)) {
    KolmConvertLKTError(usn);
    kolm::ScratchUSN scratch;
    KmemDisposePtr(words, &scratch);
    return nullptr;
  }
  return words;
}

KmemHandle KolmMakePropTableFromArray(const uint16_t* propArray, uint32_t glyphCount,
                                      uint8_t version1, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t words = 0;
  if (!ArrayWords(propArray, glyphCount, words, usn)) return nullptr;
  // Keeps the 16-bit casts of run ends and run counts exact in the format 2 writer.
  if (glyphCount > kLastGlyph) {  // glyph numbers are 16 bits
    KOLM_FAIL(usn, kErrBadGlyphIndex);
    return nullptr;
  }
  const std::vector<Run> runs = RunsOfEqualWords(propArray, glyphCount);
  // A tie goes to format 0. With two runs format 2 takes 40 bytes: 15 glyphs also need 40 in
  // format 0 and stay there, while 16 need 42 and switch to format 2.
  if (Format2Length(runs.size()) < 10 + 2 * glyphCount)
    return MakeFormat2Table(propArray, runs, version1, usn);
  return MakeFormat0Table(propArray, glyphCount, version1, usn);
}

// The mask depends on direction: it holds the distance from glyph to mirrorGlyph, so each member
// of a pair needs its own call with the arguments swapped.
uint16_t KolmMakePairMask(uint16_t glyph, uint16_t mirrorGlyph, uint8_t noMirrorFlag, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return 0;
  KOLM_CHECKPOINT(usn);
  if (glyph == kNoGlyph || mirrorGlyph == kNoGlyph) {
    KOLM_FAIL(usn, kErrBadMirrorGlyph);
    return 0;
  }
  // Four bits hold -8 to 7; -8 is accepted so that every stored distance can be made again.
  const int32_t distance = int32_t(mirrorGlyph) - int32_t(glyph);
  if (distance < -8 || distance > 7) {
    KOLM_FAIL(usn, kErrMirrorPairTooFar);
    return 0;
  }
  // The distance goes into bits 8 to 11 as a four-bit two's complement number. From glyph 40 to 41
  // it is 1, giving 0x0100; from 41 to 40 it is -1, giving 0x0F00. noMirrorFlag drops only the
  // pair bit and the distance is still stored.
  return uint16_t((noMirrorFlag ? 0 : kKolmPropMirrorPair) | ((uint32_t(distance) & 0xF) << 8));
}

// Changes propArray in place. A bad pair or a failed floater search leaves it untouched, but if
// only the final table cannot be made, the new bits are already in it.
KmemHandle KolmMakeFullPropTable(KmemHandle font, uint16_t* propArray, uint32_t glyphCount,
                                 const uint16_t* pairs, uint32_t pairCount, uint8_t noMirrorFlag,
                                 uint8_t version1, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return nullptr;
  KOLM_CHECKPOINT(usn);
  uint32_t words = 0;
  if (!ArrayWords(propArray, 0, words, usn)) return nullptr;
  if (!pairs) pairCount = 0;
  // Every pair is checked before the first word changes.
  std::vector<uint16_t> masks(2 * size_t(pairCount));
  for (uint32_t i = 0; i < pairCount; ++i) {
    const uint16_t a = pairs[2 * i], b = pairs[2 * i + 1];
    masks[2 * i] = KolmMakePairMask(a, b, noMirrorFlag, usn);
    masks[2 * i + 1] = KolmMakePairMask(b, a, noMirrorFlag, usn);
    if (KOLM_FAILED(usn)) return nullptr;
    // Bounds come from the array's real size, since these glyph numbers index it directly in the
    // writing loop.
    if (a >= words || b >= words) {
      KOLM_FAIL(usn, kErrBadGlyphIndex);
      return nullptr;
    }
  }
  std::vector<uint8_t> floaters;
  // Must come before the first write: this is the last step that can fail while the array is still
  // unchanged.
  if (!FloatersFor(font, propArray, floaters, usn)) return nullptr;
  for (uint32_t i = 0; i < pairCount; ++i) {
    propArray[pairs[2 * i]] |= masks[2 * i];
    propArray[pairs[2 * i + 1]] |= masks[2 * i + 1];
  }
  MarkFloaters(propArray, floaters);
  return KolmMakePropTableFromArray(propArray, glyphCount, version1, usn);
}

void KolmPropDoFloaterCheck(KmemHandle font, uint16_t* propArray, USNBlock* usn) {
  if (KOLM_FAILED(usn)) return;
  KOLM_CHECKPOINT(usn);
  std::vector<uint8_t> floaters;
  if (FloatersFor(font, propArray, floaters, usn)) MarkFloaters(propArray, floaters);
}

// A null table answers 0 without raising an error. Other failures also answer 0, so the error
// block is what tells them from a plain no.
uint8_t KolmIsWhitespaceProp(const void* propTable, uint16_t glyph, USNBlock* usn) {
  if (KOLM_FAILED(usn) || !propTable) return 0;
  KOLM_CHECKPOINT(usn);
  ByteView prop;
  if (!BlockBytes(propTable, prop, usn) || !CheckHeader(prop, usn)) return 0;
  const uint16_t word = WordOf(prop, glyph, usn);
  if (KOLM_FAILED(usn)) {
    KolmConvertLKTError(usn);
    return 0;
  }
  // Masking first makes the floater, mirror and distance bits irrelevant to the comparison.
  return (word & kKolmPropDirectionalityMask) == kWhitespaceClass;
}

}  // extern "C"
