// The per-operand font operations of kolmxml: list, kill, dump and fuse, on font files and on
// installed fonts. Each returns 0 on success or 1 after reporting its failure.
#ifndef KOLMXML_FONT_OPERATIONS_H
#define KOLMXML_FONT_OPERATIONS_H

#include <cstdint>
#include <string>

#include "Kolm.h"

int ListTablesInFile(const char* path);
int ListTablesOfInstalledFontID(uint32_t fontID);
int ListTablesOfInstalledFontName(const char* name);
int KillTableInFile(const char* path);
int ProcessFontFile(const char* path, bool fuse);
int DumpInstalledFontByID(uint32_t fontID);
int DumpInstalledFontByName(const char* name);

// The font's string of a name code (name ID + 1) for Macintosh, Roman, English, as UTF-8; empty
// when the font has none. With a buffer the text is also copied there, NUL-terminated (the
// buffer must hold the returned length + 1). A framework failure is reported and gives 0.
uint32_t FindNameStringAsUTF8(KmemHandle font, uint32_t nameCode, char* buffer, USNBlock* usn);

namespace kolmxml {
// The same, as a string.
std::string NameStringAsUTF8(KmemHandle font, uint32_t nameCode, USNBlock* usn);
}  // namespace kolmxml

#endif
