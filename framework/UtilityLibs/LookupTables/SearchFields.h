// The binary-search fields (searchRange, entrySelector, rangeShift) that head a table of units
// searched by halving: the AAT lookups, 'kern' format 0 pairs, 'cmap' format 4 segments and the
// sfnt table directory. The rule lives here alone: the writers take their fields from
// ExpectedSearchFields, and every check judges stored fields with JudgeSearchFields.
#ifndef LOOKUP_TABLES_SEARCH_FIELDS_H
#define LOOKUP_TABLES_SEARCH_FIELDS_H

#include <bit>
#include <cstdint>

namespace kolm {

struct SearchFields {
  uint16_t searchRange = 0;
  uint16_t entrySelector = 0;
  uint16_t rangeShift = 0;
  bool operator==(const SearchFields&) const = default;
};

// What entrySelector holds for zero units, where no reader searches: the AAT lookup writer and
// the sfnt directory store 0xFFFF, the OpenType tables ('kern' pairs) 0.
inline constexpr uint16_t kNoUnitsSelectorAAT = 0xFFFF;
inline constexpr uint16_t kNoUnitsSelectorOpenType = 0;

// The fields of units units of unitSize bytes: entrySelector = floor(log2 units), searchRange =
// unitSize * 2^entrySelector, rangeShift = unitSize * units - searchRange, each kept to 16 bits
// as the table stores it. Zero units give searchRange and rangeShift 0 and the selector given.
constexpr SearchFields ExpectedSearchFields(uint32_t units, uint16_t unitSize,
                                            uint16_t noUnitsSelector = kNoUnitsSelectorAAT) {
  if (units == 0) return {0, noUnitsSelector, 0};
  const uint32_t selector = uint32_t(std::bit_width(units)) - 1;
  const uint32_t range = uint32_t{unitSize} << selector;
  return {uint16_t(range), uint16_t(selector), uint16_t(units * unitSize - range)};
}

// Which stored fields a check takes. Zero units are searched by no reader, and writers disagree
// on them (entrySelector 0 or 0xFFFF; searchRange 0, or one unit as the rule read with
// 2^0 gives): each of those forms is taken, with rangeShift 0.
struct SearchFieldsVerdict {
  bool searchRange = true;
  bool entrySelector = true;
  bool rangeShift = true;
  constexpr bool All() const { return searchRange && entrySelector && rangeShift; }
};

constexpr SearchFieldsVerdict JudgeSearchFields(const SearchFields& found, uint32_t units, uint16_t unitSize) {
  if (units == 0) {
    return {found.searchRange == 0 || found.searchRange == unitSize,
            found.entrySelector == kNoUnitsSelectorOpenType || found.entrySelector == kNoUnitsSelectorAAT,
            found.rangeShift == 0};
  }
  const SearchFields expected = ExpectedSearchFields(units, unitSize);
  return {found.searchRange == expected.searchRange, found.entrySelector == expected.entrySelector,
          found.rangeShift == expected.rangeShift};
}

}  // namespace kolm

#endif
