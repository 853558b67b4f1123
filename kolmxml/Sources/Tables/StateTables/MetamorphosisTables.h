// The glyph metamorphosis tables 'morx' and 'mort' as morxTable and mortTable documents: every
// chain with its feature entries and subtables. Both are dumps only: the dispatch refuses a
// 'morx' fuse, and a 'mort' fuse takes the generic form.
#ifndef KOLMXML_METAMORPHOSIS_TABLES_H
#define KOLMXML_METAMORPHOSIS_TABLES_H

#include <cstdint>
#include <span>

#include "Kolm.h"

void ProcessMORXDump(KmemHandle font, USNBlock* usn);
void ProcessMORTDump(KmemHandle font, USNBlock* usn);
// Writes a noncontextual subtable's lookup table (length bytes at table) as the replacement of
// every glyph of the font; with valuesAreGlyphs and -p each value is named too.
void OutputNoncontextualLookupTable(KmemHandle font, const uint8_t* table, uint32_t length,
                                    bool valuesAreGlyphs, USNBlock* usn);

namespace kolmxml {

// The DTD lines of each document, every line ending in its line feed (MetamorphosisDTDs.cpp).
extern const std::span<const char* const> kMorxDTD;
extern const std::span<const char* const> kMortDTD;

}  // namespace kolmxml

#endif
