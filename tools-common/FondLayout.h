// Where the tables of a font family ('FOND') resource lie, how its 4.12 values scale, and how its
// numbered string lists read. Every read stays inside the resource's bytes.
#ifndef KOLM_TOOLS_FOND_LAYOUT_H
#define KOLM_TOOLS_FOND_LAYOUT_H

#include <cstdint>
#include <optional>
#include <string>

#include "KolmReader.h"

namespace kolm::tools {

inline constexpr uint32_t kFONDAssociationTable = 52;

// Offsets from the start of a 'FOND'; 0 for a table it lacks.
struct FONDTableOffsets {
  uint32_t associationTable = kFONDAssociationTable;
  uint32_t offsetTable = 0;
  uint32_t boundingBoxTable = 0;
  uint32_t widthTable = 0;
  uint32_t kerningTable = 0;
  uint32_t styleMappingTable = 0;
};

// Fields past the end of the resource read as 0.
FONDTableOffsets NewFONDTableOffsets(kolm::ByteView fond);

// The 4.12 value of a 1-point font at the point size, rounded to the nearest whole unit, halves
// upward.
int32_t ScaleOnePointValue(int32_t value, int32_t pointSize);

// String number (from 1) of a list of a 16-bit count and length-prefixed strings; nothing for 0,
// a number above the count, or a string that runs past the list's bytes.
std::optional<std::string> GetFONDString(kolm::ByteView list, uint32_t number);

}  // namespace kolm::tools

#endif
