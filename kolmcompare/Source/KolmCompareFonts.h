// The comparison of two font files and of one pair of fonts: pairing the fonts by name, the
// pair header, and the lists of added, deleted and changed tables with a section for each
// changed table.
#ifndef KOLMCOMPARE_FONTS_H
#define KOLMCOMPARE_FONTS_H

#include <cstdint>
#include <string>

#include "Kolm.h"

namespace kolmcompare {

// Compares the fonts of two files, the modified one first. 0 on success, 1 after a reported
// failure.
int DiffFontFiles(const char* modifiedPath, const char* originalPath);

// Writes the three table lists for one pair; a failure is reported and leaves -7 in the block.
void DiffFontTables(KmemHandle modifiedFont, KmemHandle originalFont, USNBlock* usn);

// The index of the first font that has name as a full name or a PostScript name; count when none
// does or a framework call failed (the failure has been reported).
uint32_t FindFontByName(const KolmFontList list, uint32_t count, const std::string& name,
                        USNBlock* usn);

// The font's first name record of the code (sfnt ID + 1), any platform, script and language, as
// UTF-8; empty when there is none or a framework call failed (reported; the block keeps it).
std::string GetFontNameUTF8(KmemHandle font, int32_t nameCode, USNBlock* usn);

}  // namespace kolmcompare

#endif
