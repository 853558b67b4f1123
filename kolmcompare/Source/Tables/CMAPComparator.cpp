// The 'cmap' comparator: the encodings one font has and the other lacks, and for each encoding
// both have with different maps, the codes that gained, lost or changed their glyph.
#include <algorithm>
#include <memory>

#include "ComparatorRegistry.h"
#include "KolmCMAP.h"
#include "KolmCompareErrors.h"
#include "KolmTags.h"
#include "Tables/CodeTexts.h"

namespace kolmcompare {
namespace {

// Compares character maps at two levels: first which encodings each font has, then which codes map
// differently inside an encoding both share. Compare calls ReportMissing twice with the fonts
// swapped, then walks the original font's encodings and looks each one up in the modified font.
// Encodings are counted and looked up through the font handles, while Map reads the mappings from
// the table handles, so an index taken from a font must also hold for its table.
constexpr uint32_t kCmapClassCode = 0x636D6170;  // 'cmap'
// Platforms and encodings as the framework numbers them: the sfnt value plus 1.
constexpr uint32_t kUnicodePlatform = 0 + 1;
constexpr uint32_t kMicrosoftPlatform = 3 + 1;
constexpr uint32_t kMicrosoftUnicodeBMP = 1 + 1;
constexpr uint32_t kMicrosoftUnicodeFull = 10 + 1;

struct Encoding {
  uint32_t platform = 0, script = 0, language = 0;
};

// A char-glyph array with its owner.
struct CharGlyphs {
  // Owns the array; pointers from Find and the iterators die with it. When block is null, count
  // must be 0, so that begin() and end() agree.
  kolm::OwnedPtrOf<KolmCGEntry> block;
  uint32_t count = 0;
  const KolmCGEntry* begin() const { return block.get(); }
  const KolmCGEntry* end() const { return begin() + count; }
  const KolmCGEntry* Find(uint32_t code) const {
    // The binary search needs the entries in ascending charCode. Among the codes 32, 65 and 97, a
    // search for 66 stops at 97 and gives null.
    const KolmCGEntry* found = std::lower_bound(
        begin(), end(), code, [](const KolmCGEntry& entry, uint32_t c) { return entry.charCode < c; });
    return found != end() && found->charCode == code ? found : nullptr;
  }
};

class TCMAPTableComparator : public TTableComparator {
 public:
  TCMAPTableComparator(KmemHandle modified, KmemHandle modifiedFont, KmemHandle original,
                       KmemHandle originalFont, FILE* output)
      : TTableComparator(modified, original, output) {
    SetModifiedFont(modifiedFont);
    SetOriginalFont(originalFont);
  }
  uint32_t GetClassCode() const override { return kCmapClassCode; }

  int32_t Compare() override {
    ReportMissing(GetModifiedFont(), GetOriginalFont(), "### Added cmaps:\n\n", "\n### End added cmaps:\n\n");
    ReportMissing(GetOriginalFont(), GetModifiedFont(), "### Deleted cmaps:\n\n",
                  "\n### End deleted cmaps:\n\n");
    // This heading and its closing one are printed even when nothing changed, unlike the added and
    // deleted ones.
    PutText("### Changed cmaps:\n\n", false);
    uint32_t count = Checked([&](USNBlock* usn) { return KolmCountFontEncodings(GetOriginalFont(), usn); });
    // Encoding indexes start at 1, which leaves 0 free to mean not found in FindEncoding.
    for (uint32_t index = 1; index <= count; ++index) {
      Encoding encoding = GetEncoding(GetOriginalFont(), index);
      uint32_t other = FindEncoding(GetModifiedFont(), encoding);
      if (other == 0) continue;
      // The same encoding can sit at different positions in the two fonts, hence index for one
      // table and other for the second.
      CharGlyphs original = Map(GetOriginalTableHandle(), index);
      CharGlyphs modified = Map(GetTableHandle(), other);
      if (SameMaps(original, modified)) continue;
      PutEncoding(encoding);
      bool unicode = IsUnicode(encoding);
      PutText("\t### Added mappings (in modified font and not original font):\n", true);
      // A code lands in at most one of the three lists. If 65 gives glyph 36 in the original font
      // and 40 in the modified one, both Find calls succeed and only the last list shows it.
      for (const KolmCGEntry& entry : modified) {
        if (original.Find(entry.charCode) == nullptr) PutMapping(entry, unicode);
      }
      PutText("\n\t### Deleted mappings (in original font but not in modified font):\n", true);
      for (const KolmCGEntry& entry : original) {
        if (modified.Find(entry.charCode) == nullptr) PutMapping(entry, unicode);
      }
      PutText("\n\t### Changed mappings (char code ==> original font glyph ==> modified font glyph):\n", true);
      for (const KolmCGEntry& entry : original) {
        const KolmCGEntry* now = modified.Find(entry.charCode);
        // A null result was already listed as deleted, and it must be tested before the glyph is
        // read.
        if (now == nullptr || now->glyph == entry.glyph) continue;
        PutText("\t", false);
        PutCharCodeField(0, "", entry.charCode, unicode, false);
        PutText(" ==> ", false);
        PutGlyphField(0, "", entry.glyph, false, false);
        PutText(" ==> ", false);
        PutGlyphField(0, "", now->glyph, false, true);
        PutText("\n", false);
      }
      PutText("\n", false);
    }
    PutText("\n### End changed cmaps:\n\n", false);
    return 0;
  }

 private:
  static Encoding GetEncoding(KmemHandle font, uint32_t index) {
    Encoding encoding;
    encoding.platform = Checked([&](USNBlock* usn) {
      return KolmGetFontEncoding(font, index, &encoding.script, &encoding.language, usn);
    });
    return encoding;
  }

  static uint32_t FindEncoding(KmemHandle font, const Encoding& encoding) {
    return Checked([&](USNBlock* usn) {
      return KolmFindFontEncoding(font, encoding.platform, encoding.script, encoding.language, usn);
    });
  }

  static bool IsUnicode(const Encoding& encoding) {
    // Every encoding of the Unicode platform counts, but of the Microsoft platform only scripts 2
    // and 11. The answer is passed on to PutCharCodeField with each code.
    return encoding.platform == kUnicodePlatform ||
           (encoding.platform == kMicrosoftPlatform &&
            (encoding.script == kMicrosoftUnicodeBMP || encoding.script == kMicrosoftUnicodeFull));
  }

  static bool SameMaps(const CharGlyphs& a, const CharGlyphs& b) {
    // The counts must be tested first: std::equal gets no end for b and would read past a shorter
    // array.
    return a.count == b.count &&
           std::equal(a.begin(), a.end(), b.begin(), [](const KolmCGEntry& x, const KolmCGEntry& y) {
             return x.charCode == y.charCode && x.glyph == y.glyph;
           });
  }

  // The map of one encoding, read from the table copy (its block size bounds the read).
  CharGlyphs Map(KmemHandle table, uint32_t index) {
    CharGlyphs map;
    uint16_t format = 0;
    map.block.reset(Checked([&](USNBlock* usn) {
      return KolmMakeCGArrayFromCMAPTable(*table, index, &map.count, &format, usn);
    }));
    // Keeps begin() and end() equal when there is no array, whatever count the call left behind.
    if (map.block == nullptr) map.count = 0;
    return map;
  }

  // The encodings of from whose triple the other font lacks, between the two headings.
  void ReportMissing(KmemHandle from, KmemHandle other, const char* heading, const char* closing) {
    uint32_t count = Checked([&](USNBlock* usn) { return KolmCountFontEncodings(from, usn); });
    bool any = false;
    for (uint32_t index = 1; index <= count; ++index) {
      Encoding encoding = GetEncoding(from, index);
      if (FindEncoding(other, encoding) != 0) continue;
      // The heading waits for the first missing encoding, so when none is missing neither the
      // heading nor the closing line is printed.
      if (!any) PutText(heading, false);
      any = true;
      PutEncoding(encoding);
    }
    if (any) PutText(closing, false);
  }

  // Script codes are read in terms of their platform, and language codes in terms of both, so each
  // call also gets the codes before it.
  void PutEncoding(const Encoding& encoding) {
    PutStringField(0, "Platform:  ", PlatformText(encoding.platform));
    PutStringField(0, "Script:  ", ScriptText(encoding.platform, encoding.script));
    PutStringField(0, "Language:  ", LanguageText(encoding.platform, encoding.script, encoding.language));
  }

  void PutMapping(const KolmCGEntry& entry, bool unicode) {
    PutText("\t", false);
    PutCharCodeField(0, "", entry.charCode, unicode, false);
    PutText(" ==> ", false);
    PutGlyphField(0, "", entry.glyph, false, true);
    PutText("\n", false);
  }
};

std::unique_ptr<TTableComparator> MakeCmapComparator(ComparatorSource& source) {
  KmemHandle modified = source.TakeTable(Side::kModified);
  KmemHandle original = source.TakeTable(Side::kOriginal);
  return std::make_unique<TCMAPTableComparator>(modified, source.Font(Side::kModified), original,
                                                source.Font(Side::kOriginal), source.output());
}

const ComparatorRegistration kRegistration({kolm::tag::cmap}, MakeCmapComparator);

}  // namespace
}  // namespace kolmcompare
