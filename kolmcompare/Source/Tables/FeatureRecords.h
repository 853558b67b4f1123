// The printers that the 'feat' and 'prop' comparators share with their dumpers: one 'feat'
// feature record and one glyph's property word.
#ifndef KOLMCOMPARE_FEATURE_RECORDS_H
#define KOLMCOMPARE_FEATURE_RECORDS_H

#include <cstdint>
#include <string_view>

#include "KolmReader.h"
#include "TableDumper.h"

namespace kolmcompare {

// The number of feature records of a 'feat' table that it holds whole.
uint16_t FeatureCount(kolm::ByteView table);

// Feature index of the table at indent, its settings at indent + 1, then an empty line. Settings
// that lie outside the table end the record.
void PutFeature(TTableDumper& out, int indent, kolm::ByteView table, uint16_t index);

// A property word of the glyph, broken into its fields.
void PutPropertyField(TTableDumper& out, int indent, std::string_view label, uint16_t word, uint16_t glyph);

}  // namespace kolmcompare

#endif
