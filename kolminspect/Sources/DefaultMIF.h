// The default Morph Input File (-m): every substitution the analysis can propose for the font,
// in a fixed order of sections, as the text the framework's Morph Input File compiler reads.
#ifndef KOLMINSPECT_DEFAULT_MIF_H
#define KOLMINSPECT_DEFAULT_MIF_H

#include <cstdio>

#include "FontAnalysis.h"
#include "Kolm.h"

namespace kolminspect {

// The whole file; the first failure ends it (reported, left in the block), the text written so
// far stays.
void WriteDefaultMIF(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// The ligatures that compose the precomposed glyphs from their decompositions, of one kind, for
// every length from 10 down to 1, left-to-right before right-to-left.
void WriteUniMIF(TFontAnalysis& analysis, FILE* stream, bool full, USNBlock* usn);
void WriteUniMIFLigatures(TFontAnalysis& analysis, FILE* stream, bool full, bool rightToLeft,
                          uint32_t length, USNBlock* usn);
void WriteUniversalLigatureListHeader(FILE* stream, bool rightToLeft);
// One section per feature of the font's 'GSUB' table.
void WriteGSUBMIF(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// One built-in table, only with -U.
void WriteMagicMIFTable(FILE* stream, const char* const* table);
// The required or optional ligatures of the databases, in a plain pass or one with a zero-width
// joiner between the components.
void WriteLigatureListMIF(TFontAnalysis& analysis, FILE* stream, bool optional,
                          bool zeroWidthJoiner);

}  // namespace kolminspect

#endif
