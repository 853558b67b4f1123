// 'bloc': version, strike count and the fields of every strike record.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kBitmapVersion = 0x00020000;
constexpr size_t kStrikesOffset = 8;
constexpr size_t kStrikeSize = 48;
constexpr size_t kCountOverhead = 56;
constexpr uint16_t kLargestStartGlyph = 5000;
constexpr uint8_t kLargestPixelsPerEm = 24;
constexpr uint8_t kUndefinedStrikeFlags = 0xFC;

uint32_t CountBlocStrikes(uint32_t size) { return size < kCountOverhead ? 0 : uint32_t((size - kCountOverhead) / kStrikeSize); }

struct LineMetrics {
  int8_t ascender, descender;
  uint8_t widthMax;
  int8_t caretSlopeNumerator, caretSlopeDenominator;
};

LineMetrics ReadLineMetrics(const uint8_t* at) {
  return {int8_t(at[0]), int8_t(at[1]), at[2], int8_t(at[3]), int8_t(at[4])};
}

struct LineTexts {
  const char* ascent;
  const char* descent;
  const char* widthMax;
  const char* sum;
  const char* numerator;
  const char* denominator;
  int8_t expectedNumerator, expectedDenominator;
};

constexpr LineTexts kHorizontal = {"horizontalLineMetricszontal ascent equal or less than zero",
                                   "horizontalLineMetricszontal descent equal or larger than zero",
                                   "horizontalLineMetricszontal maximumWidth equals zero",
                                   "the sum of ascent and descent is not equal to horizontalPixelsPerEm",
                                   "horizontalLineMetrics.caretSlopeNumerator ???",
                                   "horizontalLineMetrics.caretSlopeDenominator ???",
                                   1, 0};
constexpr LineTexts kVertical = {"verticalLineMetricsical ascent equal or less than zero",
                                 "verticalLineMetricsical descent equal or larger than zero",
                                 "verticalLineMetricsical maximumWidth equals zero",
                                 "the sum of ascent and descent is not equal to verticalPixelsPerEm",
                                 "verticalLineMetrics.caretSlopeNumerator ???",
                                 "verticalLineMetrics.caretSlopeDenominator ???",
                                 0, 1};

void CheckLineMetrics(const LineMetrics& m, uint8_t pixelsPerEm, const LineTexts& texts) {
  if (m.ascender <= 0) ReportText(texts.ascent, uint32_t(int32_t(m.ascender)), kError);
  if (m.descender >= 0) ReportText(texts.descent, uint32_t(int32_t(m.descender)), kError);
  if (m.widthMax == 0) ReportText(texts.widthMax, 0, kError);
  if (m.ascender + m.descender != pixelsPerEm && m.ascender - m.descender != pixelsPerEm) {
    ReportText(texts.sum, pixelsPerEm, kWarning);
  }
  if (m.caretSlopeNumerator != texts.expectedNumerator) {
    ReportText(texts.numerator, uint32_t(int32_t(m.caretSlopeNumerator)), kNotice);
  }
  if (m.caretSlopeDenominator != texts.expectedDenominator) {
    ReportText(texts.denominator, uint32_t(int32_t(m.caretSlopeDenominator)), kNotice);
  }
}

void CheckBitmapStrike(const uint8_t* strike) {
  const uint32_t indexOffset = kolm::LoadU32(strike);
  const uint32_t indexSize = kolm::LoadU32(strike + 4);
  const uint32_t indexCount = kolm::LoadU32(strike + 8);
  const uint16_t startGlyph = kolm::LoadU16(strike + 40);
  const uint16_t endGlyph = kolm::LoadU16(strike + 42);
  const uint8_t ppemX = strike[44], ppemY = strike[45], bitDepth = strike[46];
  const int8_t flags = int8_t(strike[47]);
  if (indexOffset == 0) ReportText("bad offsetToIndexSubtables", 0, kWarning);
  if (indexSize == 0) ReportText("bad indexSubtableSize", 0, kWarning);
  if (indexCount == 0) ReportText("bad numIndexSubtables", 0, kWarning);
  for (bool inconsistent : {startGlyph > endGlyph, startGlyph > kLargestStartGlyph}) {
    if (!inconsistent) continue;
    ReportText("the startGlyphIndex and endGlyphIndex are inconsistent", startGlyph, kWarning);
    ReportText("the startGlyphIndex and endGlyphIndex are inconsistent", endGlyph, kWarning);
  }
  if (ppemX > kLargestPixelsPerEm) ReportText("suspect horizontalPixelsPerEm", ppemX, kWarning);
  if (ppemY > kLargestPixelsPerEm) ReportText("suspect verticalPixelsPerEm", ppemY, kWarning);
  if (bitDepth != 1) ReportText("suspect bitDepth, usually '1'", bitDepth, kWarning);
  if (uint8_t(flags) & kUndefinedStrikeFlags) ReportText("bad flags", uint32_t(int32_t(flags)), kWarning);
  CheckLineMetrics(ReadLineMetrics(strike + 16), ppemX, kHorizontal);
  CheckLineMetrics(ReadLineMetrics(strike + 28), ppemY, kVertical);
}

void TestBloc(KmemHandle font, uint32_t, USNBlock* usn) {
  const int sbitOnly = IsSbitOnly(font, usn);
  BlockOwner bloc(GetTableCopy(font, tag::bloc, usn));
  PrintTableStatus(" bloc", sbitOnly ? kTestingRequired : kTestingOptional);
  if (bloc != nullptr) {
    const kolm::ByteView view = BlockView(bloc.get());
    uint32_t version = 0, strikes = 0;
    if (!view.U32(0, version) || !view.U32(4, strikes)) {
      ReportTableTooShort("bloc", view.size(), kStrikesOffset);
      PrintTableStatus("bloc", kTestComplete);
      return;
    }
    if (version != kBitmapVersion) ReportMessage(kError, "bad bloc version");
    if (strikes > CountBlocStrikes(uint32_t(view.size()))) ReportMessage(kError, "bloc is too small for numberSizes &d");
    if (strikes == 0) ReportMessage(kWarning, "zero bloc numSizes");
    // Only the records the table wholly holds are checked.
    for (uint32_t i = 0; i < strikes && view.Has(kStrikesOffset + size_t(i) * kStrikeSize, kStrikeSize); ++i) {
      CheckBitmapStrike(view.data() + kStrikesOffset + size_t(i) * kStrikeSize);
    }
  }
  PrintTableStatus("bloc", bloc != nullptr ? kTestComplete : kNotPresent);
}

TableTestRegistration registration(tag::bloc, TestBloc);

}  // namespace
}  // namespace kolmcheck
