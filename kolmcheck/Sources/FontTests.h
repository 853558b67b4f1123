// The per-font test driver: the family test once per file, then for each font of the file a
// banner and the enabled table tests in the table's order, with the sbit-only probe before each
// and the whole-font checksum test before the test of 'head' (or of 'bhed' for a bitmap-only
// font).
#ifndef KOLMCHECK_FONT_TESTS_H
#define KOLMCHECK_FONT_TESTS_H

#include <cstdint>

#include "Kolm.h"
#include "KolmReader.h"

namespace kolmcheck {

void RunFontTests(const KolmFSSpec* file, KolmFontList list, uint32_t count, USNBlock* usn);

// Compares the stored checkSumAdjustment of the header table with the one the font's own bytes
// give, and warns when they differ.
void TestFontChecksum(const KolmFontListEntry& entry, USNBlock* usn);

// The checksum sum of the font the entry stands for, with the checkSumAdjustment field of the
// header table (headerTag) counted as 0: the whole file for a data-fork font, the 'sfnt'
// resource for a suitcase font, the offset table, directory and tables for a collection member.
// False when those bytes cannot be had.
bool SumFontBytes(const KolmFontListEntry& entry, uint32_t headerTag, uint32_t& sum);

// The wrapping sum of the big-endian 32-bit words of the bytes, a short last word padded with
// zeros.
uint32_t SumWords(kolm::ByteView bytes);

}  // namespace kolmcheck

#endif
