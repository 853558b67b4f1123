// The labels of an 'EBSC' scale record, shared by its comparator and its dumper.
#ifndef KOLMCOMPARE_BITMAP_SCALES_H
#define KOLMCOMPARE_BITMAP_SCALES_H

#include <cstdint>

#include "KolmReader.h"
#include "TableDumper.h"

namespace kolmcompare {

inline constexpr uint32_t kScaleHeaderSize = 8;
inline constexpr uint32_t kScaleRecordSize = 28;

// The 28 bytes of a scale record at indent, one line each.
void PutScaleRecord(TTableDumper& out, int indent, kolm::ByteView record);

}  // namespace kolmcompare

#endif
