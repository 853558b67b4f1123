// The 'post' comparator: the header fields, then every glyph whose PostScript name changed, and
// the names of the glyphs one font has beyond the other.
#include <algorithm>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "Tables/KolmTableLayouts.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

using kolm::layout::kPostHeader;
using kolm::layout::OffsetOf;

constexpr uint32_t kPostClassCode = 0x706F7374;  // 'post'

// Covers the fixed header alone. The glyph names that may follow it are compared through
// GlyphNames in Compare, as their storage depends on the format.
constexpr FieldLayout kPostFields[] = {
    {"Format", OffsetOf(kPostHeader, "version"), FieldKind::kPackedVersion},
    {"Italic angle", OffsetOf(kPostHeader, "italicAngle"), FieldKind::kFixed},
    {"Underline position", OffsetOf(kPostHeader, "underlinePosition"), FieldKind::kShort},
    {"Underline thickness", OffsetOf(kPostHeader, "underlineThickness"), FieldKind::kUShort},
    {"Is monospaced", OffsetOf(kPostHeader, "isFixedPitch"), FieldKind::kBoolean},
    {"Minimum memory, type 42", OffsetOf(kPostHeader, "minMemType42"), FieldKind::kULong},
    {"Maximum memory, type 42", OffsetOf(kPostHeader, "maxMemType42"), FieldKind::kULong},
    {"Minimum memory, type 1", OffsetOf(kPostHeader, "minMemType1"), FieldKind::kULong},
    {"Maximum memory, type 1", OffsetOf(kPostHeader, "maxMemType1"), FieldKind::kULong},
};

// A failed count is thrown by ThrowIfFailed, so a returned number can be used without a further
// check.
uint32_t CountGlyphs(KmemHandle font) {
  USNBlock usn;
  ClearUSN(&usn);
  uint32_t count = KolmCountFontGlyphs(font, &usn);
  ThrowIfFailed(usn);
  return count;
}

class TPOSTTableComparator : public TTableComparator {
 public:
  // The base constructor is given just the two tables and the output; the fonts are set here
  // because counting glyphs and looking up their names need them.
  TPOSTTableComparator(KmemHandle modifiedFont, KmemHandle modified, KmemHandle originalFont,
                       KmemHandle original, FILE* output)
      : TTableComparator(modified, original, output) {
    SetModifiedFont(modifiedFont);
    SetOriginalFont(originalFont);
  }

  uint32_t GetClassCode() const override { return kPostClassCode; }

  int32_t Compare() override {
    // Both counts are taken before a line is printed, so a font whose glyphs cannot be counted
    // ends the run ahead of the field report.
    uint32_t originalGlyphs = CountGlyphs(GetOriginalFont());
    uint32_t modifiedGlyphs = CountGlyphs(GetModifiedFont());
    if (CompareFields(kPostFields) != 0) return 1;
    GlyphNames modifiedNames(GetModifiedFont(), GetTableHandle());
    GlyphNames originalNames(GetOriginalFont(), GetOriginalTableHandle());
    uint32_t common = std::min(originalGlyphs, modifiedGlyphs);
    // Names are compared by glyph index, so a glyph inserted in the middle shows up as a changed
    // name at each later index where the names no longer agree.
    for (uint32_t glyph = 0; glyph < common; ++glyph) {
      std::string original = originalNames.Name(static_cast<uint16_t>(glyph));
      std::string modified = modifiedNames.Name(static_cast<uint16_t>(glyph));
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
    // Lists the glyphs of the longer font: with 100 original and 103 modified glyphs, 100 to 102
    // come under the added heading. With equal counts the loop does not run, and no heading was
    // printed either.
    for (uint32_t glyph = common; glyph < std::max(originalGlyphs, modifiedGlyphs); ++glyph) {
      const GlyphNames& names = glyph < originalGlyphs ? originalNames : modifiedNames;
      // The last argument leaves the line open, so the name printed next lands beside the glyph
      // number.
      PutLongField(1, "Glyph", static_cast<int32_t>(glyph), false, false);
      PutText("\t" + names.Name(static_cast<uint16_t>(glyph)), true);
    }
    return 0;
  }
};

std::unique_ptr<TTableComparator> MakePostComparator(ComparatorSource& source) {
  // Taken in a statement of its own because C++ leaves the order of evaluating call arguments
  // open; this way the modified table is taken before the original one.
  KmemHandle modified = source.TakeTable(Side::kModified);
  return std::make_unique<TPOSTTableComparator>(source.Font(Side::kModified), modified,
                                                source.Font(Side::kOriginal),
                                                source.TakeTable(Side::kOriginal), source.output());
}

// Uses its own factory, as the constructor needs the two fonts besides the tables.
const ComparatorRegistration kRegistration({kolm::tag::post}, MakePostComparator, kPostHeader.size);

}  // namespace
}  // namespace kolmcompare
