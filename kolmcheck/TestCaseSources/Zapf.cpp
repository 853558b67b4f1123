// 'Zapf': the version, and each glyph's feature info shown as Information findings. Group lists
// and Unicode values are located but not checked.
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

constexpr uint32_t kZapfVersion = 0x00010000;
constexpr uint32_t kNone = 0xFFFFFFFF;
constexpr size_t kGlyphInfoOffsets = 8;

// One labelled value a line: a blank, the label and the value in decimal.
void PrintLabelledValue(const char* label, uint32_t value) {
  ReportMessage(kInformation, " %s%lu", label, static_cast<unsigned long>(value));
}

// The feature info at the offset: its context, feature count and (type, selector) pairs, as far
// as the table holds them.
void ReportFeatureInfo(const kolm::ByteView& zapf, size_t at) {
  uint16_t context = 0;
  uint16_t count = 0;
  if (!zapf.U16(at, context) || !zapf.U16(at + 2, count)) return;
  PrintLabelledValue("  Context of the glyph.", context);
  ReportMessage(kInformation, "The number of AAT features of the glyph: %d.", int(count));
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t type = 0;
    uint16_t selector = 0;
    if (!zapf.U16(at + 4 + 4 * size_t(i), type) || !zapf.U16(at + 6 + 4 * size_t(i), selector)) return;
    PrintLabelledValue("    feature type of the glyph.", type);
    PrintLabelledValue("    feature selector of the glyph.", selector);
  }
}

void CheckGlyphInfos(const kolm::ByteView& zapf, uint32_t glyphCount) {
  uint32_t extraInfo = 0;
  if (!zapf.U32(4, extraInfo)) return ReportTableTooShort("Zapf", zapf.size(), kGlyphInfoOffsets);
  for (uint32_t g = 0; g < glyphCount; ++g) {
    uint32_t infoAt = 0;
    if (!zapf.U32(kGlyphInfoOffsets + 4 * size_t(g), infoAt)) return;
    uint32_t featureInfo = 0;
    uint16_t unicodeCount = 0;
    // A glyph info outside the table is skipped.
    if (!zapf.U32(size_t(infoAt) + 4, featureInfo) || !zapf.U16(size_t(infoAt) + 8, unicodeCount)) continue;
    if (featureInfo != kNone) {
      PrintLabelledValue("Offset to FeatureInfo for the glyph: ", featureInfo);
      ReportFeatureInfo(zapf, size_t(extraInfo) + featureInfo);
    }
    if (unicodeCount == 0) ReportMessage(kInformation, "No Unicode for the glyph. ");
  }
}

void TestZapf(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("Zapf", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::Zapf, usn));
  if (copy == nullptr) {
    PrintTableStatus("Zapf", kNotPresent);
    return;
  }
  const kolm::ByteView zapf = BlockView(copy.get());
  uint32_t version = 0;
  if (!zapf.U32(0, version)) {
    ReportTableTooShort("Zapf", zapf.size(), kGlyphInfoOffsets);
  } else if (version != kZapfVersion) {
    ReportText("bad 'Zapf' version", version, kError);
  } else {
    ClearUSN(usn);
    CheckGlyphInfos(zapf, KolmCountFontGlyphs(font, usn));
  }
  PrintTableStatus("Zapf", kTestComplete);
}

TableTestRegistration registration(tag::Zapf, TestZapf);

}  // namespace
}  // namespace kolmcheck
