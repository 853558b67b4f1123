// A font file whose table directory places tables outside the file, opened with the tables that
// lie inside it: for a program that reports on every table it can read (the comparison) rather
// than refuse the whole font. Outside the C interface: C++ callers only.
#ifndef KOLM_READABLE_TABLES_H
#define KOLM_READABLE_TABLES_H

#include <cstdint>
#include <vector>

#include "KolmFont.h"

namespace kolm {

// A directory entry whose table runs past the end of the file, as stored.
struct OutsideEntry {
  uint32_t position = 0;  // its place in the directory, from 0
  uint32_t tag = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// What of a file's directory the font was opened without.
struct OutsideTables {
  std::vector<OutsideEntry> entries;  // in directory order
  uint32_t entriesPastEnd = 0;        // entries numTables counts that the file does not hold
  uint32_t numTables = 0;             // as stored
  uint64_t fileSize = 0;
};

// As KolmNewFontFromFile, read-only, for a single font file (sfnt version 0x00010000, 'true',
// 'OTTO' or 'typ1'; -50 for any other), except that a directory entry whose table runs past the
// end of the file is left out of the font's directory and listed in outside, and a directory cut
// short by the end of the file gives the entries it holds. The font's tables are those that lie
// wholly inside the file, in directory order.
KOLM_EXPORT KmemHandle NewFontOfReadableTables(const KolmFSSpec* file, OutsideTables& outside, USNBlock* usn);

}  // namespace kolm

#endif
