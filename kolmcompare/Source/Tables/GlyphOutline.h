// One TrueType glyph's data as readable lines: header, contours, instructions and points of a
// simple glyph, the component records of a composite. The 'glyf' comparator and dumper share it.
#ifndef KOLMCOMPARE_GLYPH_OUTLINE_H
#define KOLMCOMPARE_GLYPH_OUTLINE_H

#include "Kolm.h"
#include "TableDumper.h"

namespace kolmcompare {

// data is a framework pointer block (as KolmGetTTGlyphData returns it); its size bounds every
// read, and data that runs past it ends the glyph's lines there. With pointDetails each point is
// written as four lines (index, on-curve, flag byte, point) instead of one. Framework failures
// throw TKolmCompareKolmException. False when the data ended before the glyph did.
bool PutGlyphData(TTableDumper& out, KmemPtr data, bool pointDetails);

}  // namespace kolmcompare

#endif
