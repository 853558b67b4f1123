// The script-specific sections of the default Morph Input File: for each script the data files
// name, when the font has every glyph of the script's glyph list, its Morph Input File templates
// copied with their placeholders replaced by the font's glyph names. The resources folder's
// scripts come first, then the shared folder's.
#ifndef KOLMINSPECT_SCRIPT_MIF_H
#define KOLMINSPECT_SCRIPT_MIF_H

#include <cstdio>

#include "FontAnalysis.h"
#include "Kolm.h"

namespace kolminspect {

// Template lines are read in pieces of at most this many characters, each expanded as a line.
inline constexpr size_t kMaxTemplateLine = 16383;

// The whole section; a failure is left (reported) in the block.
void WriteScriptSpecificMIF(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
void WriteScriptSections(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
void WriteUserScriptSections(TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
void WriteScriptSection(TFontAnalysis& analysis, FILE* stream, const char* script, USNBlock* usn);
void WriteUserScriptSection(TFontAnalysis& analysis, FILE* stream, const char* script,
                            USNBlock* usn);
void WriteTemplate(TFontAnalysis& analysis, FILE* stream, const char* name, USNBlock* usn);
void WriteUserTemplate(TFontAnalysis& analysis, FILE* stream, const char* name, USNBlock* usn);

// Whether the template has no conditional line or one whose condition holds; the template is
// read to its end and rewound.
bool TemplateApplies(TFontAnalysis& analysis, FILE* templateFile, USNBlock* usn);
// Whether every placeholder of the line (after a leading '!') names a database entry whose
// character the font has.
bool ConditionHolds(const char* line, TFontAnalysis& analysis, USNBlock* usn);
// Writes the line with its placeholders replaced; comment lines and conditional lines whose
// condition fails write nothing.
void ExpandTemplateLine(const char* line, TFontAnalysis& analysis, FILE* stream, USNBlock* usn);
// Copies the run of separators (blank, tab, CR, LF) or of other characters that text begins
// with into token; the position after it.
const char* GetToken(const char* text, std::string& token, USNBlock* usn);

}  // namespace kolminspect

#endif
