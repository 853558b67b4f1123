// The 'post' comparator: the header fields, then every glyph whose PostScript name changed, and
// the names of the glyphs one font has beyond the other.
#include <algorithm>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

constexpr uint32_t kPostHeaderSize = 32;
constexpr uint32_t kPostClassCode = 0x706F7374;  // 'post'

// "Italic angle" prints its two halves unsigned, as the tool always has (-12.0 shows 65524.0).
constexpr FieldLayout kPostFields[] = {
    {"Format", 0, FieldKind::kVersion},
    {"Italic angle", 4, FieldKind::kVersion},
    {"Underline position", 8, FieldKind::kShort},
    {"Underline thickness", 10, FieldKind::kUShort},
    {"Is monospaced", 12, FieldKind::kBoolean},
    {"Minimum memory, type 42", 16, FieldKind::kLong},
    {"Maximum memory, type 42", 20, FieldKind::kLong},
    {"Minimum memory, type 1", 24, FieldKind::kLong},
    {"Maximum memory, type 1", 28, FieldKind::kLong},
};

uint32_t CountGlyphs(KmemHandle font) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = KolmCountFontGlyphs(font, &usn);
  ThrowIfFailed(usn);
  return count;
}

class TPOSTTableComparator : public TTableComparator {
 public:
  TPOSTTableComparator(KmemHandle modifiedFont, KmemHandle modified, KmemHandle originalFont,
                       KmemHandle original, FILE* output)
      : TTableComparator(modified, original, output) {
    SetModifiedFont(modifiedFont);
    SetOriginalFont(originalFont);
  }

  uint32_t GetClassCode() const override { return kPostClassCode; }

  int32_t Compare() override {
    uint32_t originalGlyphs = CountGlyphs(GetOriginalFont());
    uint32_t modifiedGlyphs = CountGlyphs(GetModifiedFont());
    if (CompareFields(kPostFields) != 0) return 1;
    KmemHandle modifiedPost = GetTableHandle(), originalPost = GetOriginalTableHandle();
    uint32_t common = std::min(originalGlyphs, modifiedGlyphs);
    for (uint32_t glyph = 0; glyph < common; ++glyph) {
      std::string original = PostGlyphName(originalPost, static_cast<uint16_t>(glyph));
      std::string modified = PostGlyphName(modifiedPost, static_cast<uint16_t>(glyph));
      if (original == modified) continue;
      PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, true);
      PutText("\t\tname (mod ):\t" + modified, true);
      PutText("\t\tname (orig):\t" + original, true);
    }
    if (originalGlyphs > modifiedGlyphs) {
      PutText("\t### Deleted glyphs:", true);
    } else if (modifiedGlyphs > originalGlyphs) {
      PutText("\t### Added glyphs:", true);
    }
    for (uint32_t glyph = common; glyph < std::max(originalGlyphs, modifiedGlyphs); ++glyph) {
      KmemHandle post = glyph < originalGlyphs ? originalPost : modifiedPost;
      PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, false);
      PutText("\t" + PostGlyphName(post, static_cast<uint16_t>(glyph)), true);
    }
    return 0;
  }
};

std::unique_ptr<TTableComparator> MakePostComparator(ComparatorSource& source) {
  KmemHandle modified = source.TakeTable(Side::kModified);
  return std::make_unique<TPOSTTableComparator>(source.Font(Side::kModified), modified,
                                                source.Font(Side::kOriginal),
                                                source.TakeTable(Side::kOriginal), source.output());
}

const ComparatorRegistration kRegistration({kolm::tag::post}, MakePostComparator, kPostHeaderSize);

}  // namespace
}  // namespace kolmcompare
