// The generic check of an AAT finite-state table (the 'mort' rearrangement, contextual and ligature
// subtables, 'kern' format 1) and the small list helpers its callers share.
#ifndef KOLMCHECK_STATE_TABLE_H
#define KOLMCHECK_STATE_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "KolmReader.h"

namespace kolmcheck {

// Appends value unless the list already holds it; the new count.
size_t AddUniqueValue(std::vector<uint32_t>& list, size_t count, uint32_t value);
// The first value of the ascending list above offset; the last value when none is (the list ends
// with the table length, so a sound caller always finds one).
uint32_t NextBoundary(const std::vector<uint32_t>& list, uint32_t offset);
void SortValues(std::vector<uint32_t>& list);

// Checks the state table whose header starts the view (the view's size is the table length):
// header offsets, class table, state array, entries and reachability from states 0 and 1.
// offsetCount is the number of 16-bit offsets after the class count, entrySize 4 or 8,
// definedFlags the flag bits the kind defines. boundaries gets the header's offsets and the length,
// sorted once the three basic offsets are in range; the callers read it afterwards.
void CheckStateTable(kolm::ByteView table, uint32_t glyphCount, uint32_t offsetCount, uint32_t entrySize,
                     uint16_t definedFlags, std::vector<uint32_t>& boundaries);

}  // namespace kolmcheck

#endif
