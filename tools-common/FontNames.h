// A font's name strings as UTF-8, for listings, font selection and data file names.
#ifndef KOLM_TOOLS_FONT_NAMES_H
#define KOLM_TOOLS_FONT_NAMES_H

#include <cstdint>
#include <string>

#include "Kolm.h"

namespace kolm::tools {

// The first 'name' record matching the codes (each the sfnt value + 1, 0 for any), as UTF-8;
// empty when none matches. A framework failure stays in the block (untranslated).
std::string FindFontNameUTF8(KmemHandle font, uint32_t nameCode, uint32_t platform,
                             uint32_t script, uint32_t language, USNBlock* usn);

// The font's full name as UTF-8: Macintosh Roman English, else any Macintosh record, else
// Microsoft, else any platform; empty when the font has none.
std::string FullNameUTF8(KmemHandle font, USNBlock* usn);

}  // namespace kolm::tools

#endif
