// The 'hmtx' comparator: every glyph whose advance width or left side bearing changed, read from
// the two fonts, with the glyph's names from their 'post' tables.
#include <algorithm>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kHmtxClassCode = 0x686D7478;  // 'hmtx'

KolmLongMetrics GlyphMetrics(KmemHandle font, uint32_t glyph) {
  KolmLongMetrics metrics{};
  USNBlock usn;
  ClearUSN(&usn);
  KolmGetHMTXMetrics(font, glyph, &metrics, &usn);
  ThrowIfFailed(usn);
  return metrics;
}

class THMTXTableComparator : public TTableComparator {
 public:
  // Takes ownership of the tables and of the 'post' copies (either may be null).
  THMTXTableComparator(KmemHandle modified, KmemHandle modifiedPost, uint16_t modifiedLongMetrics,
                       uint32_t modifiedGlyphs, KmemHandle original, KmemHandle originalPost,
                       uint16_t originalLongMetrics, uint32_t originalGlyphs, FILE* output)
      : TTableComparator(modified, original, output),
        modifiedPost_(modifiedPost),
        modifiedLongMetrics_(modifiedLongMetrics),
        modifiedGlyphs_(modifiedGlyphs),
        originalPost_(originalPost),
        originalLongMetrics_(originalLongMetrics),
        originalGlyphs_(originalGlyphs) {}

  uint32_t GetClassCode() const override { return kHmtxClassCode; }

  int32_t Compare() override {
    GlyphNames modifiedNames(GetModifiedFont(), modifiedPost_.get());
    GlyphNames originalNames(GetOriginalFont(), originalPost_.get());
    uint32_t common = std::min(modifiedGlyphs_, originalGlyphs_);
    for (uint32_t glyph = 0; glyph < common; ++glyph) {
      KolmLongMetrics modified = GlyphMetrics(GetModifiedFont(), glyph);
      KolmLongMetrics original = GlyphMetrics(GetOriginalFont(), glyph);
      if (modified.advance == original.advance && modified.sideBearing == original.sideBearing) continue;
      PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, true);
      PutNames(static_cast<uint16_t>(glyph), modifiedNames, originalNames);
      if (modified.advance != original.advance) {
        PutUShortField(2, Modified("Advance width"), modified.advance, false);
        PutUShortField(2, Original("Advance width"), original.advance, false);
      }
      if (modified.sideBearing != original.sideBearing) {
        PutShortField(2, Modified("Left-side bearing"), modified.sideBearing, false);
        PutShortField(2, Original("Left-side bearing"), original.sideBearing, false);
      }
    }
    if (modifiedGlyphs_ > originalGlyphs_) {
      PutText(Format("\nGlyphs %u through %u are new", originalGlyphs_, modifiedGlyphs_ - 1), true);
    } else if (modifiedGlyphs_ < originalGlyphs_) {
      PutText(Format("\nGlyphs %u through %u were deleted", modifiedGlyphs_, originalGlyphs_ - 1), true);
    }
    return 0;
  }

 private:
  void PutNames(uint16_t glyph, const GlyphNames& modifiedNames, const GlyphNames& originalNames) {
    std::string modified = glyph < modifiedGlyphs_ ? modifiedNames.Name(glyph) : "";
    std::string original = glyph < originalGlyphs_ ? originalNames.Name(glyph) : "";
    PutNameLines(modified, true, original, true, "Name (mod )", "Name (orig)");
  }

  kolm::OwnedHandle modifiedPost_;
  uint16_t modifiedLongMetrics_;  // kept for the record; the metrics come from the fonts
  uint32_t modifiedGlyphs_;
  kolm::OwnedHandle originalPost_;
  uint16_t originalLongMetrics_;
  uint32_t originalGlyphs_;
};

const ComparatorRegistration kRegistration({kolm::tag::hmtx},
    MakeMetricsComparator<THMTXTableComparator, kolm::tag::hhea>);

}  // namespace
}  // namespace kolmcompare
