// The comparison of two font files and of one pair of fonts: pairing the fonts by name, the
// pair header, and the lists of added, deleted and changed tables with a section for each
// changed table.
#ifndef KOLMCOMPARE_FONTS_H
#define KOLMCOMPARE_FONTS_H

#include <cstdint>
#include <string>

#include "Kolm.h"
#include "KolmReadableTables.h"

namespace kolmcompare {

// What a comparison of two files came to.
enum DiffStatus : int {
  kDiffComplete = 0,    // the report is whole and every changed table was compared
  kDiffFailed = 1,      // a reported failure ended the run
  kDiffIncomplete = 2,  // the report is whole, but some tables could not be read
  kDiffUnpaired = 3,    // the report is whole, but a font had no partner and was not compared
  kDiffChanged = 4,     // a file changed while it was read (its path in changedPath): no report
};

// Compares the fonts of two files, the modified one first.
DiffStatus DiffFontFiles(const char* modifiedPath, const char* originalPath, std::string& changedPath);
DiffStatus DiffFontFiles(const char* modifiedPath, const char* originalPath);

// One font of a pair, and the directory entries of its file whose tables lie outside the file
// (the font was opened without them); null when there are none.
struct PairFont {
  KmemHandle font = nullptr;
  const kolm::OutsideTables* outside = nullptr;
};

// Writes the three table lists for one pair. A changed table that cannot be read, and a table
// that one font's file places outside the file while the other font has it, get a section that
// says so and the lists go on: false then, and the block stays clear. A failure that ends the
// run (memory, the font's directory) is reported and leaves -7 in the block (false too).
bool DiffFontTables(const PairFont& modified, const PairFont& original, USNBlock* usn);
bool DiffFontTables(KmemHandle modifiedFont, KmemHandle originalFont, USNBlock* usn);

// The font's first non-empty name record of the code (sfnt ID + 1), any platform, script and
// language, that lies inside the table and converts, as UTF-8; empty when there is none.
std::string GetFontNameUTF8(KmemHandle font, int32_t nameCode);

}  // namespace kolmcompare

#endif
