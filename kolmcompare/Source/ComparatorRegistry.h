// Which comparator serves which table: one registry keyed by tag. A table's own file registers
// its maker with one ComparatorRegistration; a tag without one gets the hex comparison.
#ifndef KOLMCOMPARE_COMPARATOR_REGISTRY_H
#define KOLMCOMPARE_COMPARATOR_REGISTRY_H

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>

#include "Kolm.h"
#include "KolmOwners.h"
#include "TableComparator.h"

namespace kolmcompare {

// What a maker may take from the two fonts for one changed table. Everything beyond the two
// table copies is read only when asked for; a framework failure throws TKolmCompareKolmException.
class ComparatorSource {
 public:
  ComparatorSource(KmemHandle modifiedFont, KmemHandle originalFont, FILE* output,
                   kolm::OwnedHandle modifiedTable, kolm::OwnedHandle originalTable);

  KmemHandle Font(Side side) const { return side == Side::kModified ? modifiedFont_ : originalFont_; }
  FILE* output() const { return output_; }
  // The table copy, handed over to the comparator that is being made.
  KmemHandle TakeTable(Side side);
  uint32_t GlyphCount(Side side);
  // A copy of the font's 'post' table, handed over; null when the font has none.
  KmemHandle TakePost(Side side);
  // The long-metrics count at byte 34 of the font's 'hhea' or 'vhea'; false when the font has no
  // such table or it is too short to hold the count.
  bool LongMetricsCount(Side side, uint32_t headerTag, uint16_t& count);
  // The hex comparison of the two copies.
  std::unique_ptr<TTableComparator> MakeHexComparator();

 private:
  KmemHandle modifiedFont_;
  KmemHandle originalFont_;
  FILE* output_;
  kolm::OwnedHandle modifiedTable_;
  kolm::OwnedHandle originalTable_;
};

// Makes the comparator of a table; null for a table that gets no section.
using ComparatorMaker = std::unique_ptr<TTableComparator> (*)(ComparatorSource& source);

// The maker of a comparator built from the two table copies alone.
template <typename Comparator>
std::unique_ptr<TTableComparator> MakeTwoTableComparator(ComparatorSource& source) {
  KmemHandle modified = source.TakeTable(Side::kModified);
  return std::make_unique<Comparator>(modified, source.TakeTable(Side::kOriginal), source.output());
}

// The maker of a metrics comparator ('hmtx', 'vmtx'): the two tables, both fonts' 'post' copies,
// long-metrics counts (from the header table headerTag) and glyph counts. Without a long-metrics
// count in both fonts (the header missing or short) the hex comparison serves.
template <typename Comparator, uint32_t headerTag>
std::unique_ptr<TTableComparator> MakeMetricsComparator(ComparatorSource& source) {
  uint16_t modifiedLongMetrics = 0, originalLongMetrics = 0;
  if (!source.LongMetricsCount(Side::kModified, headerTag, modifiedLongMetrics) ||
      !source.LongMetricsCount(Side::kOriginal, headerTag, originalLongMetrics)) {
    return source.MakeHexComparator();
  }
  uint32_t modifiedGlyphs = source.GlyphCount(Side::kModified);
  uint32_t originalGlyphs = source.GlyphCount(Side::kOriginal);
  kolm::OwnedHandle modifiedPost(source.TakePost(Side::kModified));
  kolm::OwnedHandle originalPost(source.TakePost(Side::kOriginal));
  KmemHandle modified = source.TakeTable(Side::kModified);
  KmemHandle original = source.TakeTable(Side::kOriginal);
  return std::make_unique<Comparator>(modified, modifiedPost.release(), modifiedLongMetrics,
                                      modifiedGlyphs, original, originalPost.release(),
                                      originalLongMetrics, originalGlyphs, source.output());
}

// Bytes of a table that follow from the rest of the file rather than from what the table says
// ('head' checkSumAdjustment changes with any table, with the tables' order and padding).
struct DerivedBytes {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Registers at start-up: `static ComparatorRegistration reg({kolm::tag::maxp}, Make, 32);`.
// A table copy shorter than minimumSize in either font gets the hex comparison instead, so
// that a comparator never reads a field the table does not hold.
struct ComparatorRegistration {
  ComparatorRegistration(std::initializer_list<uint32_t> tags, ComparatorMaker make,
                         uint32_t minimumSize = 0, DerivedBytes derived = {});
};

// True when the two copies of the table differ, and only in the bytes its registration names as
// derived: a difference that is no change of the table, which is then not listed.
bool DifferOnlyInDerivedBytes(uint32_t tag, kolm::ByteView modified, kolm::ByteView original);

// The comparator of a changed table, with its tag and both fonts set; null when either font's
// copy cannot be had or the tag gets no section ('loca'). Framework failures throw.
std::unique_ptr<TTableComparator> MakeTableComparator(KmemHandle modifiedFont,
                                                      KmemHandle originalFont, uint32_t tag,
                                                      FILE* output);

}  // namespace kolmcompare

#endif
