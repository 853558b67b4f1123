// The jamo short names of Hangul syllable names, in the order of the Unicode standard's Jamo.txt
// (leading consonants U+1100.., vowels U+1161.., trailing consonants U+11A8.. after the empty one).
#include "GlyphoraUnicodeNameInternal.h"

namespace kolm::unicodenames {

const char* const gJamoLShortNames[19] = {"G", "GG", "N", "D",  "DD", "R", "M", "B", "BB", "S",
                                          "SS", "",  "J", "JJ", "C",  "K", "T", "P", "H"};

const char* const gJamoVShortNames[21] = {"A",  "AE", "YA", "YAE", "EO", "E",  "YEO",
                                          "YE", "O",  "WA", "WAE", "OE", "YO", "U",
                                          "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};

const char* const gJamoTShortNames[28] = {"",   "G",  "GG", "GS", "N",  "NJ", "NH",
                                          "D",  "L",  "LG", "LM", "LB", "LS", "LT",
                                          "LP", "LH", "M",  "B",  "BS", "S",  "SS",
                                          "NG", "J",  "C",  "K",  "T",  "P",  "H"};

}  // namespace kolm::unicodenames
