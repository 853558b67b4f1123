// The 'glyf' comparator: the glyphs whose outline data differ, read through the framework from
// both fonts and printed original first. A glyph with data in one font only is reported too.
#include <algorithm>
#include <cstring>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmGLYF.h"
#include "KolmTags.h"
#include "Tables/GlyphOutline.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kGlyfClassCode = 0x676C7966;  // 'glyf'
constexpr uint32_t kPadding = 4;

class TGLYFTableComparator : public TTableComparator {
 public:
  TGLYFTableComparator(KmemHandle modified, KmemHandle modifiedFont, KmemHandle original,
                       KmemHandle originalFont, FILE* output)
      : TTableComparator(modified, original, output) {
    SetModifiedFont(modifiedFont);
    SetOriginalFont(originalFont);
  }
  uint32_t GetClassCode() const override { return kGlyfClassCode; }

  int32_t Compare() override {
    uint32_t originalCount = Checked([&](USNBlock* usn) { return KolmCountFontGlyphs(GetOriginalFont(), usn); });
    uint32_t modifiedCount = Checked([&](USNBlock* usn) { return KolmCountFontGlyphs(GetModifiedFont(), usn); });
    if (originalCount > modifiedCount) {
      PutText(Format("\nGlyphs %u to %u deleted\n", modifiedCount, originalCount - 1), false);
    } else if (originalCount < modifiedCount) {
      PutText(Format("\nGlyphs %u to %u added\n", originalCount, modifiedCount - 1), false);
    }
    uint32_t common = std::min(originalCount, modifiedCount);
    for (uint32_t glyph = 0; glyph < common; ++glyph) {
      kolm::OwnedPtr original(GlyphData(GetOriginalFont(), glyph));
      kolm::OwnedPtr modified(GlyphData(GetModifiedFont(), glyph));
      if (original == nullptr && modified == nullptr) continue;
      if (original != nullptr && modified != nullptr && !GlyphDataDiffers(original.get(), modified.get())) continue;
      PutGlyphField(0, "Glyph ID", static_cast<uint16_t>(glyph), true, true);
      PutText("\n\t### Original glyph data\n", true);
      PutData(original.get(), Side::kOriginal, glyph);
      PutText("\n\t### Modified glyph data\n", true);
      PutData(modified.get(), Side::kModified, glyph);
    }
    return 0;
  }

  // Up to four bytes of padding after data that ends on a four-byte boundary do not count.
  static bool GlyphDataDiffers(KmemPtr a, KmemPtr b) {
    uint32_t sizeA = Checked([&](USNBlock* usn) { return KmemGetPtrSize(a, usn); });
    uint32_t sizeB = Checked([&](USNBlock* usn) { return KmemGetPtrSize(b, usn); });
    uint32_t larger = std::max(sizeA, sizeB), smaller = std::min(sizeA, sizeB);
    if (larger - smaller > kPadding || (larger != smaller && larger % kPadding != 0)) return true;
    return std::memcmp(a, b, smaller) != 0;
  }

 private:
  static KmemPtr GlyphData(KmemHandle font, uint32_t glyph) {
    return Checked([&](USNBlock* usn) { return KolmGetTTGlyphData(font, static_cast<uint16_t>(glyph), usn); });
  }

  void PutData(KmemPtr data, Side side, uint32_t glyph) {
    if (data == nullptr) {
      PutText("\tNo glyph data", true);
    } else if (!PutGlyphData(*this, data, false)) {
      NoteFault(side, Format("the data of glyph %u end before the glyph does", glyph));
    }
  }
};

std::unique_ptr<TTableComparator> MakeGlyfComparator(ComparatorSource& source) {
  KmemHandle modified = source.TakeTable(Side::kModified);
  KmemHandle original = source.TakeTable(Side::kOriginal);
  return std::make_unique<TGLYFTableComparator>(modified, source.Font(Side::kModified), original,
                                                source.Font(Side::kOriginal), source.output());
}

const ComparatorRegistration kRegistration({kolm::tag::glyf}, MakeGlyfComparator);

}  // namespace
}  // namespace kolmcompare
