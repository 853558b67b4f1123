// The two one-to-one substitution sections of the default Morph Input File: small capitals and
// old-style figures, each form glyph paired with the glyph it replaces.
#include <string>

#include "FontAnalysis.h"
#include "KolmPOST.h"

namespace kolminspect {
namespace {

// Finds the form glyphs of a font and writes, for each kind of form, a Noncontextual section that
// replaces plain glyphs with their forms. The two entry methods hand a name suffix, a pair table
// and the section's titles to WriteNoncontextualMIF, which walks the glyphs in index order. A
// glyph's name decides first: if it has the suffix, the plain glyph is sought by name, otherwise
// through the glyph's character value in the pair table. A font without a pair gets no output.
constexpr uint32_t kPairTableEnd = 0xFFFF;

// (plain character, value of its small-capital form), in the order the section lists them.
constexpr TFontAnalysis::FormPair kSmallCapPairs[] = {
    {0x0061, 0xF0016}, {0x00E1, 0xF0002}, {0x00E2, 0xF000B}, {0x00B4, 0xF000D},
    {0x00E4, 0xF000F}, {0x00E6, 0xF0001}, {0x00E0, 0xF0010}, {0x0026, 0xFE60},
    {0x3008, 0xF0132}, {0x3009, 0xF0134}, {0x00E5, 0xF0015}, {0x21E9, 0xF0148},
    {0x21D0, 0xF014B}, {0x21E6, 0xF014E}, {0x21E8, 0xF0152}, {0x21E7, 0xF0159},
    {0x002A, 0xFE61},  {0x0040, 0xFE6B},  {0x00E3, 0xF0017}, {0x0062, 0xF0C22},
    {0x3010, 0xF01AD}, {0x3011, 0xF01B0}, {0x007B, 0xFE5B},  {0x007D, 0xFE5C},
    {0x02D8, 0xF001B}, {0x0063, 0xF0028}, {0x02C7, 0xF001E}, {0x00E7, 0xF0020},
    {0x00B8, 0xF0021}, {0x02C6, 0xF0024}, {0x003A, 0xFE55},  {0x002C, 0xFE50},
    {0x0064, 0xF0033}, {0x300A, 0xF0370}, {0x300B, 0xF0372}, {0x21D2, 0xF0374},
    {0xF0375, 0xF0377}, {0x00A8, 0xF002E}, {0x0024, 0xFE69}, {0x02D9, 0xF002F},
    {0x0065, 0xF0044}, {0x00E9, 0xF0034}, {0x00EA, 0xF003D}, {0x00EB, 0xF003E},
    {0x00E8, 0xF003F}, {0x003D, 0xFE66},  {0x00F0, 0xF0045}, {0x0021, 0xFE57},
    {0x00A1, 0xF0442}, {0x0066, 0xF004D}, {0x0067, 0xF0C1C}, {0x0060, 0xF0054},
    {0x003E, 0xFE65},  {0x0068, 0xF0C1B}, {0x02DD, 0xF005B}, {0x002D, 0xFE63},
    {0x0069, 0xF0C1D}, {0x00ED, 0xF005E}, {0x00EE, 0xF0061}, {0x00EF, 0xF0064},
    {0x00EC, 0xF0068}, {0x006A, 0xF0079}, {0x006B, 0xF0081}, {0x006C, 0xF0C23},
    {0x003C, 0xFE64},  {0x0142, 0xF0088}, {0x006D, 0xF008F}, {0x00AF, 0xF008A},
    {0x006E, 0xF0C1E}, {0x00F1, 0xF0097}, {0x0023, 0xFE5F},  {0x006F, 0xF00AB},
    {0x00F3, 0xF0098}, {0x00F4, 0xF00A1}, {0x00F6, 0xF00A3}, {0x0153, 0xF0C1F},
    {0x02DB, 0xF00A4}, {0x00F2, 0xF00A5}, {0x00F8, 0xF00AA}, {0x00F5, 0xF00AC},
    {0x0070, 0xF00B1}, {0x0028, 0xFE59},  {0x0029, 0xFE5A},  {0x0025, 0xFE6A},
    {0x002E, 0xFE52},  {0x002B, 0xFE62},  {0x0071, 0xF00B6}, {0x003F, 0xFE56},
    {0x00BF, 0xF07BF}, {0x0072, 0xF0C20}, {0x02DA, 0xF00BA}, {0x0073, 0xF00C5},
    {0x0161, 0xF00BE}, {0x003B, 0xFE54},  {0x0074, 0xF00D1}, {0x00FE, 0xF00CC},
    {0x02DC, 0xF00CD}, {0x3014, 0xFE5D},  {0x3015, 0xFE5E},  {0x0075, 0xF00DB},
    {0x00FA, 0xF00D2}, {0x00FB, 0xF00D3}, {0x00FC, 0xF00D5}, {0x00F9, 0xF00D6},
    {0x0076, 0xF00E0}, {0x0077, 0xF00E5}, {0x3016, 0xF0BC3}, {0x3017, 0xF0BC5},
    {0x0078, 0xF00EA}, {0x0079, 0xF0C21}, {0x00FD, 0xF00EC}, {0x00FF, 0xF00ED},
    {0x007A, 0xF00F7}, {0x017E, 0xF00F2}, {0, kPairTableEnd},
};

// Ten digits, the cent and the dollar sign, keyed by the value of the old-style form: a glyph of
// value 0xF0C07 replaces the glyph for 0x0030, the digit zero. A new pair must go before the
// closing row, where the search stops.
constexpr TFontAnalysis::FormPair kOldStylePairs[] = {
    {0x00A2, 0xF01F1}, {0x0024, 0xF03B0}, {0x0038, 0xF03DE}, {0x0035, 0xF0460},
    {0x0034, 0xF0474}, {0x0039, 0xF06CD}, {0x0031, 0xF0716}, {0x0037, 0xF084E},
    {0x0036, 0xF0897}, {0x0033, 0xF0914}, {0x0032, 0xF0972}, {0x0030, 0xF0C07},
    {0, kPairTableEnd},
};

// Feature and setting numbers of the two sections.
constexpr int kLetterCaseFeature = 3;
// Printed as Settingcode, while the feature number, also 3, is printed as Namecode; the two are
// separate values.
constexpr int kSmallCapsSetting = 3;
constexpr int kNumberStyleFeature = 21;
constexpr int kOldStyleSetting = 1;

}  // namespace

void TFontAnalysis::WriteSmallCapsMIF(FILE* stream) {
  WriteNoncontextualMIF(stream, ".small", kSmallCapPairs, kLetterCaseFeature, "Letter Case",
                        kSmallCapsSetting, "Small Caps");
}

void TFontAnalysis::WriteOldStyleFiguresMIF(FILE* stream) {
  WriteNoncontextualMIF(stream, ".oldstyle", kOldStylePairs, kNumberStyleFeature,
                        "Numeral Style", kOldStyleSetting, "Old Style");
}

void TFontAnalysis::WriteNoncontextualMIF(FILE* stream, const char* suffix, const FormPair* pairs,
                                          int featureType, const char* featureName, int setting,
                                          const char* settingName) {
  // The header waits for the first pair, so that a font without one gets no empty section.
  bool headerWritten = false;
  for (uint32_t g = 0; g < GetGlyphCount(); ++g) {
    TGlyphData form = GetGlyphData(uint16_t(g));
    uint16_t source = kNoGlyph;
    if (auto plain = form.GetNameWithoutSuffix(suffix)) {
      // A glyph with the suffix is settled by name alone: when the plain name is missing, the pair
      // table is not tried.
      if (GlyphNameExists(*plain)) {
        USNBlock usn;
        ClearUSN(&usn);
        // For "a.small" the name looked up is "a". The status block is local, so a failed lookup
        // drops this one glyph and the walk goes on.
        uint16_t found = KolmFindGlyphIndexFromPSTable(GetPostTable(), plain->c_str(), &usn);
        if (usn.code == 0) source = found;
      }
    } else {
      // Only the form value 0xFFFF ends the search, so no real pair may use it. In the
      // small-capital table a glyph of value 0xF0016 leads to 0x0061, whose glyph becomes the
      // source.
      for (const FormPair* pair = pairs; pair->form != kPairTableEnd; ++pair) {
        if (pair->form == form.GetUnicode()) {
          source = GetGlyphForValue(pair->plain);
          break;
        }
      }
    }
    if (source == kNoGlyph) continue;
    if (!headerWritten) {
      std::fprintf(stream,
                   "\nType\tNoncontextual\nName\t%s\nNamecode\t%d\nSetting\t%s\nSettingcode\t%d\n"
                   "Default\tno\nOrientation\tHV\nForward\tyes\nExclusive\tyes\n",
                   featureName, featureType, settingName, setting);
      headerWritten = true;
    }
    // The replaced glyph stands on the left, its form on the right.
    std::fprintf(stream, "%s\t%s\n", GetGlyphData(source).GetName().c_str(),
                 form.GetName().c_str());
  }
}

}  // namespace kolminspect
