// The analyser's outputs that are not table documents: the default Justification Input File
// (-j), the font proof (-F), the sample text of the decompositions (-s) and the map of the font's
// Unicode coverage (-u); the last two are UTF-16BE text.
#ifndef KOLMINSPECT_TEXT_OUTPUTS_H
#define KOLMINSPECT_TEXT_OUTPUTS_H

#include <cstdio>

#include "FontAnalysis.h"
#include "Kolm.h"

namespace kolminspect {

// The framework's Arabic Justification Input File of the font, copied into the stream; its
// temporary file is deleted whatever happens.
void WriteDefaultJIF(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
void WriteFontProof(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
void WriteFontProofDecompositions(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
void WriteSampleText(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
void WriteUnicodeTable(KmemHandle font, FILE* stream, USNBlock* usn);
// One character as big-endian UTF-16 (a surrogate pair above U+FFFF); nothing for a value whose
// low 16 bits are 0xFFFE or 0xFFFF.
void WriteUTF16Char(uint32_t codePoint, FILE* stream, USNBlock* usn);

}  // namespace kolminspect

#endif
