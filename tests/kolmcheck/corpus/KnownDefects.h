// The real defects of the good-font corpus (the Debian fonts of scripts/packages.txt and the test
// fonts of tests/data/fonts) that kolmcheck -r e reports as Errors, each with its reason. Found by
// running kolmcheck over the corpus and checking each finding against fontTools (its glyph boxes,
// 'hhea' and 'vhea' recalculation and 'post' names) or the font's own tables.
#ifndef KOLMCHECK_CORPUS_KNOWN_DEFECTS_H
#define KOLMCHECK_CORPUS_KNOWN_DEFECTS_H

namespace corpus {

struct KnownDefect {
  const char* fonts;    // file names, shell patterns separated by '|'
  const char* finding;  // a regular expression for the text after "Error: "
  const char* reason;
};

// Test fonts of tests/data/fonts, cut down to the tables their tests need.
#define KOLM_CUT_TEST_FONTS "Test*.ttf|Test*.otf|TRAK.ttf|aat-*.ttf"

inline constexpr KnownDefect kKnownDefects[] = {
    {"DejaVu*|Free*|Liberation*|wqy-zenhei.ttc|prop-sample.ttf", "^Bad bounding box computed for glyph \\d+: ",
     "stored glyph boxes that are off their points' bounds, mostly by one unit; fontTools computes "
     "the same bounds"},
    {"DejaVu*|Free*|wqy-zenhei.ttc|unifont_sample.ttf|DFONT.dfont|TestCMAPMacTurkish.ttf",
     "^ {1,2}(advanceMax|sideBearingMin|otherSideBearingMin|extentMax) \\(-?\\d+\\) is wrong, it should be -?\\d+$",
     "'hhea' or 'vhea' extremes not recomputed after the glyphs changed; fontTools' recalculation "
     "gives the values kolmcheck expects"},
    {"unifont_sample.ttf|TestCMAPMacTurkish.ttf", "^bad bounding box entry [xy]M(in|ax), expected: ",
     "a font box wider than the union of the glyph boxes (a subset that kept the whole font's box)"},
    {"TestCMAPMacTurkish.ttf", "^maxp: maximum contour count should be 7\\.$",
     "a subset that kept the whole font's 'maxp' (84 contours)"},
    {"LiberationSerif-*", "^ name not unique: \"uni00AD\"$", "two glyphs named uni00AD in 'post'"},
    {KOLM_CUT_TEST_FONTS, "^no full name$", "no full name (name ID 4)"},
    {"aat-feat.ttf", "^FATAL: no postscript name$", "no PostScript name (name ID 6)"},
    {"aat-feat.ttf", "^feat: bad nameID 0x[0-9A-F]{8}$",
     "feature and setting names that 'name' does not hold (it keeps IDs 1 and 2 only)"},
    {"aat-feat.ttf", "^  descent \\(0\\) is greater than or equal to zero$", "an 'hhea' descent of 0"},
};

#undef KOLM_CUT_TEST_FONTS

}  // namespace corpus

#endif
