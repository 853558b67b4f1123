// 'mort': the version and size, each chain's feature entries against 'feat' and its selector
// flags, and each subtable by its type: the state tables, the ligature actions and the
// noncontextual ("swash") lookups. The metamorphosis model reads the chains and subtables; every
// walk stays inside the table copy.
#include <algorithm>
#include <cstdarg>
#include <string>
#include <vector>

#include "KolmMorph.h"
#include "LookupChecks.h"
#include "StateTable.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;
namespace morph = kolm::morph;

constexpr uint16_t kExclusiveSettings = 0x8000;
constexpr uint16_t kAllTypographicFeatures = 0;
constexpr uint16_t kAllTypeFeaturesOff = 1;
constexpr uint16_t kEndGlyph = 0xFFFF;
constexpr size_t kUnitsOffset = 12;
constexpr uint16_t kSegmentUnitSize = 6;
constexpr uint16_t kSingleUnitSize = 4;

std::string ChainPrefix(int chain) { return FormatText("Morph chain %hd: ", short(chain)); }

void ReportChainMessage(int level, int chain, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  ReportMessageV(level, (ChainPrefix(chain) + format).c_str(), arguments);
  va_end(arguments);
}

void ReportSubtableMessage(int level, int chain, int subtable, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::string prefix = FormatText("Morph chain %hd, subtable %hd: ", short(chain), short(subtable));
  ReportMessageV(level, (prefix + format).c_str(), arguments);
  va_end(arguments);
}

// The binary-search header of a lookup (the view starts at its format word). True when every
// field is right.
bool CheckMorphBinSearchHeader(const kolm::ByteView& lookup, uint16_t expectedUnitSize) {
  const LookupHeader header = ReadLookupHeader(lookup);
  const uint32_t n = header.unitCount;
  const kolm::SearchFields expected =
      kolm::ExpectedSearchFields(n, expectedUnitSize, kolm::kNoUnitsSelectorOpenType);
  const kolm::SearchFieldsVerdict verdict = kolm::JudgeSearchFields(header.search, n, expectedUnitSize);
  bool right = true;
  if (header.unitSize != expectedUnitSize) {
    ReportMessage(kError, "lookup segment size is %ld; should be %ld", long(header.unitSize), long(expectedUnitSize));
    right = false;
  }
  if (!verdict.searchRange) {
    ReportMessage(kError, "segment search range is %hu; should be %hu", header.search.searchRange, expected.searchRange);
    right = false;
  }
  if (!verdict.entrySelector) {
    ReportMessage(kError, "segment entry selector is %hu; should be %hu", header.search.entrySelector,
                  expected.entrySelector);
    right = false;
  }
  if (!verdict.rangeShift) {
    ReportMessage(kError, "segment range shift is %hu; should be %hu", header.search.rangeShift, expected.rangeShift);
    right = false;
  }
  return right;
}

// The unit count to walk: the header's, lowered (with the text's Error) by the whole units that
// lie past the room.
uint32_t UnitsInRoom(uint32_t units, uint16_t unitSize, int64_t room, const char* pastEnd) {
  const int64_t excess = int64_t(kUnitsOffset) + int64_t{unitSize} * units - room;
  if (excess <= 0) return units;
  const int64_t past = excess / unitSize;
  ReportMessage(kError, pastEnd, long(past));
  return uint32_t(std::max<int64_t>(int64_t{units} - past, 0));
}

// A word of a unit; 0 when the lookup does not hold it.
uint16_t UnitWord(const kolm::ByteView& lookup, uint16_t unitSize, uint32_t unit, size_t word) {
  uint16_t value = 0;
  return lookup.U16(kUnitsOffset + size_t{unitSize} * unit + 2 * word, value) ? value : 0;
}

// The texts of the two segment formats.
struct SegmentTexts {
  const char* pastEnd;
  const char* missingLast;
  const char* nonexistentLast;
  const char* firstAboveLast;
  const char* overlaps;
  const char* outOfOrder;
  const char* noEnd;
};

constexpr SegmentTexts kSingleSegmentTexts{
    "single segment has %ld segments past end of subtable", "single segment %ld; last glyph is missing glyph (0)",
    "single segment %ld; nonexistent last glyph %hu",       "single segment %ld first glyph %hu, last glyph %hu",
    "single segment %ld overlaps the next segment",         "single segment %ld is out of order",
    "single segment does not contain the 0xFFFF segment at the end"};
constexpr SegmentTexts kArraySegmentTexts{
    "array segment has %ld segments past end of subtable", "array segment %ld; last glyph is missing glyph (0)",
    "array segment %ld; nonexistent last glyph %hu",       "array segment %ld first glyph %hu, last glyph %hu",
    "array segment %ld overlaps the next segment",         "array segment %ld is out of order",
    "array segment does not contain the 0xFFFF segment at the end"};

// Formats 2 and 4; checkTarget checks one segment's value(s) and answers the bytes of its value
// array (0 for format 2).
template <typename CheckTarget>
uint32_t CheckSegments(const kolm::ByteView& lookup, int64_t room, uint32_t glyphCount, const SegmentTexts& texts,
                       CheckTarget checkTarget) {
  // The end unit is looked for after the searched units, whether nUnits counts it or not.
  const uint32_t declared = SearchedUnits(lookup, ReadLookupHeader(lookup));
  const uint32_t units = UnitsInRoom(declared, kSegmentUnitSize, room, texts.pastEnd);
  uint32_t size = uint32_t(kUnitsOffset) + uint32_t{kSegmentUnitSize} * declared;
  uint16_t previousFirst = 0, previousLast = 0;
  for (uint32_t i = 0; i < units; ++i) {
    const uint16_t last = UnitWord(lookup, kSegmentUnitSize, i, 0);
    const uint16_t first = UnitWord(lookup, kSegmentUnitSize, i, 1);
    const uint16_t value = UnitWord(lookup, kSegmentUnitSize, i, 2);
    const bool laterSegment = i > 0;
    const uint16_t priorFirst = previousFirst, priorLast = previousLast;
    previousFirst = first;
    previousLast = last;
    if (last == 0) ReportMessage(kError, texts.missingLast, long(i));
    if (last >= glyphCount) ReportMessage(kError, texts.nonexistentLast, long(i), last);
    if (first > last) {
      ReportMessage(kError, texts.firstAboveLast, long(i), first, last);
      continue;
    }
    size += checkTarget(long(i), first, last, value);
    if (laterSegment) {
      if (first <= priorFirst || first <= priorLast) ReportMessage(kError, texts.overlaps, long(i - 1));
      if (priorLast > last) ReportMessage(kError, texts.outOfOrder, long(i - 1));
    }
  }
  if (UnitWord(lookup, kSegmentUnitSize, units, 0) == kEndGlyph && UnitWord(lookup, kSegmentUnitSize, units, 1) == kEndGlyph) {
    size += kSegmentUnitSize;
  } else {
    ReportMessage(kError, texts.noEnd);
  }
  return size;
}

uint32_t CheckSimpleArray(const kolm::ByteView& lookup, int64_t room, uint32_t glyphCount) {
  const int64_t entries = (room - 2) / 2;
  if (entries > int64_t{glyphCount}) {
    ReportMessage(kWarning, "simple array contains entries for %lu glyphs, font only has %lu", (unsigned long)entries,
                  (unsigned long)glyphCount);
  } else if (entries < int64_t{glyphCount}) {
    ReportMessage(kError, "simple array only contains entries for %lu glyphs, font has &lu", (unsigned long)std::max<int64_t>(entries, 0));
  }
  for (int64_t g = 0; g < std::min<int64_t>(entries, glyphCount); ++g) {
    uint16_t value = 0;
    if (!lookup.U16(2 + 2 * size_t(g), value)) break;
    if (value == 0) ReportMessage(kError, "simple array maps glyph %hu to missing glyph (0)", uint16_t(g));
    if (value >= glyphCount) ReportMessage(kError, "simple array maps glyph %hu to nonexistent glyph &hu", uint16_t(g));
  }
  return uint32_t(std::max<int64_t>(room, 0));
}

uint32_t CheckSingleTable(const kolm::ByteView& lookup, int64_t room, uint32_t glyphCount) {
  // The end unit is looked for after the searched units, whether nUnits counts it or not.
  const uint32_t declared = SearchedUnits(lookup, ReadLookupHeader(lookup));
  const uint32_t units = UnitsInRoom(declared, kSingleUnitSize, room, "single table has %ld entries past end of subtable");
  uint32_t size = uint32_t(kUnitsOffset) + uint32_t{kSingleUnitSize} * declared;
  uint16_t previous = 0;
  for (uint32_t i = 0; i < units; ++i) {
    const uint16_t glyph = UnitWord(lookup, kSingleUnitSize, i, 0);
    const uint16_t value = UnitWord(lookup, kSingleUnitSize, i, 1);
    if (glyph == 0) ReportMessage(kWarning, "single table contains an entry for missing glyph (0)");
    if (glyph >= glyphCount) ReportMessage(kError, "single table contains an entry for nonexistent glyph %hu", glyph);
    if (value == 0) ReportMessage(kError, "single table maps glyph %hu to missing glyph (0)", glyph);
    if (value >= glyphCount) ReportMessage(kError, "single table maps glyph %hu to nonexistent glyph %hu", glyph, value);
    if (i > 0 && previous > glyph) ReportMessage(kError, "single table entry %ld is out of order", long(i - 1));
    previous = glyph;
  }
  if (UnitWord(lookup, kSingleUnitSize, units, 0) == kEndGlyph) {
    size += kSingleUnitSize;
  } else {
    ReportMessage(kError, "single table does not contain the 0xFFFF entry at the end");
  }
  return size;
}

uint32_t CheckTrimmedArray(const kolm::ByteView& lookup, int64_t room, uint32_t glyphCount) {
  const LookupHeader header = ReadLookupHeader(lookup);
  int64_t limit = uint16_t(header.firstGlyph + header.glyphCount);
  if (limit > int64_t{glyphCount}) {
    ReportMessage(kError, "trimmed array maps up to glyph %hu, font only goes to %lu", uint16_t(limit), (unsigned long)glyphCount);
  }
  const int64_t excess = 6 + 2 * (limit - header.firstGlyph) - room;
  if (excess > 0) {
    ReportMessage(kError, "limit glyph in trimmed array %ld past end of subtable", long(excess / 2));
    limit -= excess / 2;
  }
  for (int64_t g = header.firstGlyph; g < limit; ++g) {
    uint16_t value = 0;
    if (!lookup.U16(6 + 2 * size_t(g - header.firstGlyph), value)) break;
    if (value >= glyphCount) ReportMessage(kError, "trimmed array maps glyph %hu to nonexistent glyph %hu", uint16_t(g), value);
  }
  return 6 + 2 * uint32_t{header.glyphCount};
}

// The lookup of a noncontextual subtable; room is the subtable's length less its header. The
// size the lookup occupies, 0 for an unknown format.
uint32_t CheckSwashLookup(const kolm::ByteView& lookup, int64_t room, uint32_t glyphCount, USNBlock* usn) {
  const uint16_t format = ReadLookupHeader(lookup).format;
  switch (format) {
    case kLookupSimpleArray:
      return CheckSimpleArray(lookup, room, glyphCount);
    case kLookupSegmentSingle:
      CheckMorphBinSearchHeader(lookup, kSegmentUnitSize);
      return CheckSegments(lookup, room, glyphCount, kSingleSegmentTexts,
                           [&](long i, uint16_t, uint16_t last, uint16_t value) -> uint32_t {
                             const uint16_t target = uint16_t(last + value);
                             if (target == 0) {
                               ReportMessage(kError, "single lookup segment %ld; maps glyph %hu to missing glyph (0)", i, last);
                             } else if (target >= glyphCount) {
                               ReportMessage(kError, "single lookup segment %ld; maps glyph %hu to nonexistent glyph %hu", i, last, target);
                             }
                             return 0;
                           });
    case kLookupSegmentArray:
      CheckMorphBinSearchHeader(lookup, kSegmentUnitSize);
      return CheckSegments(lookup, room, glyphCount, kArraySegmentTexts,
                           [&](long i, uint16_t first, uint16_t last, uint16_t offset) -> uint32_t {
                             const uint32_t bytes = 2 * (uint32_t{last} - first + 1);
                             if (int64_t{offset} + bytes > room) {
                               ReportMessage(kError, "array segment %ld; array at 0x%4.4hx past end of subtable", i, offset);
                               return 0;
                             }
                             for (uint32_t glyph = first; glyph <= last; ++glyph) {
                               uint16_t value = 0;
                               if (!lookup.U16(offset + 2 * size_t(glyph - first), value)) break;
                               if (value == 0) {
                                 ReportMessage(kError, "array segment %ld maps glyph %hu to missing glyph (0)", i, uint16_t(glyph));
                               } else if (value >= glyphCount) {
                                 ReportMessage(kError, "array segment %ld maps glyph %hu to nonexistant glyph %hu", i, uint16_t(glyph), value);
                               }
                             }
                             return bytes;
                           });
    case kLookupSingle:
      CheckMorphBinSearchHeader(lookup, kSingleUnitSize);
      return CheckSingleTable(lookup, room, glyphCount);
    case kLookupTrimmedArray:
      return CheckTrimmedArray(lookup, room, glyphCount);
    default:
      ReportMessage(kError, "swash subtable has uknknown lookup table format %hu", format);
      return 0;
  }
}

// The action offsets of a ligature subtable's entries, against the action area the boundaries
// give (they may be unsorted when the state-table check stopped early).
void CheckLigatureActions(const kolm::ByteView& table, const std::vector<uint32_t>& boundaries) {
  const morph::KindLayout& kind = *morph::KindOf(morph::Format::kMort, morph::kLigature);
  // A header cut short keeps 0 for the offsets it lacks, as the state-table check took them.
  morph::StateHeader header;
  morph::Stop stop;
  [[maybe_unused]] const bool whole = morph::ReadStateHeader(table, morph::Format::kMort, kind.extraOffsets, header, stop);
  const uint32_t entryTable = uint16_t(header.entryTable), actionTable = uint16_t(header.extras[0]);
  const uint32_t entriesEnd = std::max<uint32_t>(NextBoundary(boundaries, entryTable), entryTable);
  const uint32_t areaEnd = std::max<uint32_t>(NextBoundary(boundaries, actionTable), actionTable);
  const uint32_t entries = (entriesEnd - entryTable) / kind.entrySize;
  bool anyValid = false;
  for (uint32_t e = 0; e < entries; ++e) {
    morph::Entry entry;
    if (!morph::ReadEntry(table, entryTable, kind.entrySize, e, entry)) break;
    const uint32_t offset = entry.flags & morph::kMortActionOffsetMask;
    if (offset == 0) continue;
    if (offset < actionTable) {
      ReportMessage(kError, "ligature action offset 0x%4.4lx in entry %ld is too small", (unsigned long)offset, long(e));
    } else if (offset >= areaEnd) {
      ReportMessage(kError, "ligature action offset 0x%4.4lx in entry %ld is too big", (unsigned long)offset, long(e));
    } else {
      anyValid = true;
    }
  }
  if (!anyValid) ReportMessage(kWarning, "ligature state entries contain no valid action offsets");
}

// One subtable as the model read it (cut to the table when it runs past); its subfeature flags
// go to flags.
void CheckMorphSubtable(uint32_t glyphCount, int chain, int index, const morph::Subtable& subtable, uint32_t& flags,
                        USNBlock* usn) {
  const morph::FormatLayout& layout = morph::kMortLayout;
  flags = subtable.subFeatureFlags;
  if ((subtable.coverage & layout.reserved) != 0) {
    ReportSubtableMessage(kWarning, chain, index, "undefined coverage flags 0x%hx", uint16_t(subtable.coverage & layout.reserved));
  }
  const uint32_t type = subtable.type;
  if (type > morph::kNoncontextual) {
    return ReportSubtableMessage(kError, chain, index, "undefined subtable type 0x%hx", uint16_t(type));
  }
  const kolm::ByteView& data = subtable.body;
  const int64_t room = int64_t{subtable.length} - int64_t(layout.subtableHeaderSize);
  std::vector<uint32_t> boundaries;
  uint32_t size = 0;
  if (const morph::KindLayout* kind = morph::KindOf(morph::Format::kMort, type)) {
    CheckStateTable(data, glyphCount, 3 + kind->extraOffsets, kind->entrySize, kind->definedFlags, boundaries);
    if (type == morph::kLigature) CheckLigatureActions(data, boundaries);
  } else if (type == morph::kAttachment) {
    ReportSubtableMessage(kWarning, chain, index, "attachment subtables are not supported");
  } else {
    size = CheckSwashLookup(data, room, glyphCount, usn);
  }
  if (size == 0) return;
  const int64_t expected = (int64_t{size} + int64_t(layout.subtableHeaderSize) + 3) & ~int64_t{3};
  if (expected > subtable.length) {
    ReportSubtableMessage(kError, chain, index, "computed size of subtable is %ld bytes larger than actual length",
                          long(expected - subtable.length));
  } else if (expected < subtable.length) {
    ReportSubtableMessage(kWarning, chain, index, "subtable contains %ld extra bytes at the end", long(subtable.length - expected));
  }
}

// Whether 'feat' has the feature entry's type and setting; reports what it lacks. False when
// memory for the settings is short.
bool CheckFeatureEntry(KmemHandle font, int chain, uint16_t type, uint16_t setting, USNBlock* usn) {
  uint32_t featureFlags = 0;
  uint32_t settingCount = 0;
  uint32_t index = 0;
  ClearUSN(usn);
  KolmFindFontFeature(font, type, &featureFlags, &settingCount, nullptr, &index, usn);
  if (usn->code != 0) {
    ReportChainMessage(kWarning, chain, "feature %hd is not in the 'feat' table", short(type));
    return true;
  }
  const uint16_t wanted = (featureFlags & kExclusiveSettings) != 0 ? setting : uint16_t(setting & ~1u);
  BlockOwner block(NewBlock(4 * size_t{settingCount} + 4));
  if (block == nullptr) return false;
  auto* settings = reinterpret_cast<KolmFontFeatureSetting*>(block.get());
  KolmGetFontFeature(font, index, nullptr, &settingCount, settings, nullptr, usn);
  const bool found = usn->code == 0 && std::any_of(settings, settings + settingCount, [&](const KolmFontFeatureSetting& s) {
                       return s.setting == wanted;
                     });
  if (!found) ReportChainMessage(kWarning, chain, "setting %hd for feature %hd is not in the 'feat' table", short(wanted), short(type));
  return true;
}

// One chain, its feature entries and subtables looked for in the rest of the table. Its stored
// length, or 0 when that is below its header or runs past the table: the walk over the chains
// ends there.
uint32_t CheckMorphChain(KmemHandle font, uint32_t glyphCount, int index, const morph::Chain& chain, size_t tableSize,
                         USNBlock* usn) {
  // Counts higher than the table holds: the entries or subtable headers they promise run past
  // its end (a subtable that is there but runs past is a length fault, said below).
  if (chain.features.size() < chain.featureCount) {
    ReportChainMessage(kError, index, "nFeatureEntries is %lu, but the table ends after %lu feature entries",
                       (unsigned long)chain.featureCount, (unsigned long)chain.features.size());
  } else if (chain.subtables.size() < chain.subtableCount &&
             (chain.subtables.empty() || chain.subtables.back().extent == morph::Extent::kWhole)) {
    ReportChainMessage(kError, index, "nSubtables is %lu, but the table ends after %lu subtables",
                       (unsigned long)chain.subtableCount, (unsigned long)chain.subtables.size());
  }
  // Subtables first; they follow the feature entries.
  uint64_t computed = morph::kMortLayout.chainHeaderSize + morph::kFeatureEntrySize * uint64_t{chain.featureCount};
  uint32_t used = 0;
  for (size_t s = 0; s < chain.subtables.size(); ++s) {
    const morph::Subtable& subtable = chain.subtables[s];
    computed += subtable.length;
    if (subtable.extent == morph::Extent::kShort) break;
    uint32_t flags = 0;
    CheckMorphSubtable(glyphCount, index, int(s), subtable, flags, usn);
    used |= flags;
  }
  uint32_t enabled = chain.defaultFlags;
  bool disableAll = false;
  for (const morph::FeatureEntry& entry : chain.features) {
    enabled |= entry.enableFlags;
    if (entry.type == kAllTypographicFeatures && entry.setting == kAllTypeFeaturesOff) disableAll = true;
    if (!CheckFeatureEntry(font, index, entry.type, entry.setting, usn)) break;
  }
  if (!disableAll) {
    ReportChainMessage(kWarning, index, "the feature array does not contain an entry to disable all typographic features");
  }
  if ((used & ~enabled) != 0) ReportChainMessage(kWarning, index, "subtable selectors 0x%lx are never enabled", (unsigned long)(used & ~enabled));
  if ((enabled & ~used) != 0) {
    ReportChainMessage(kWarning, index, "subtable selectors 0x%lx are enabled but do not select any subtables", (unsigned long)(enabled & ~used));
  }
  const uint32_t defaults = chain.defaultFlags;
  if ((defaults & ~used) != 0) {
    ReportChainMessage(kWarning, index, "subtable selectors 0x%lx are defaults but do not select any subtables", (unsigned long)(defaults & ~used));
  }
  // A length past the table, or below the header, is the chain's fault: what it leaves over or
  // short, and the table's size after it, follow from it and are not told again.
  if (chain.extent == morph::Extent::kCut) {
    ReportChainMessage(kError, index, "chainLength %lu runs past the table: the chain starts at offset %lu, the table ends %lu bytes after it",
                       (unsigned long)chain.length, (unsigned long)chain.offset, (unsigned long)(tableSize - chain.offset));
  } else if (chain.extent == morph::Extent::kShort) {
    ReportChainMessage(kError, index, "chainLength %lu is below the chain header's %lu bytes", (unsigned long)chain.length,
                       (unsigned long)morph::kMortLayout.chainHeaderSize);
  } else if (chain.length > computed) {
    ReportChainMessage(kWarning, index, "there are %ld extra bytes on the end of chain", long(chain.length - computed));
  } else if (chain.length < computed) {
    ReportChainMessage(kError, index, "the computed length of the chain is %ld bytes bigger than the actual length", long(computed - chain.length));
  }
  return chain.extent == morph::Extent::kWhole ? chain.length : 0;
}

void TestMort(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("mort", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::mort, usn));
  if (copy == nullptr) {
    PrintTableStatus("mort", kNotPresent);
    return;
  }
  const kolm::ByteView mort = BlockView(copy.get());
  // The model reads the chains as far as the table holds their headers; the walk below ends with
  // the first chain whose length is wrong.
  morph::Table table;
  morph::ReadTable(mort, morph::Format::kMort, table, morph::ChainRoom::kRestOfTable);
  if (table.version != morph::kMortVersion) return ReportText("bad mort table version", table.version, kError);
  ClearUSN(usn);
  const uint32_t glyphCount = KolmCountFontGlyphs(font, usn);
  uint64_t total = morph::kTableHeaderSize;
  bool lengthReported = false;  // a chain's length was wrong: the table's size follows from it
  for (size_t i = 0; i < table.chains.size(); ++i) {
    const uint32_t length = CheckMorphChain(font, glyphCount, int(i), table.chains[i], mort.size(), usn);
    if (length == 0) {
      lengthReported = true;
      break;
    }
    total += length;
  }
  // A count higher than the table holds: the next chain's header runs past its end (a chain that
  // is there but runs past is a length fault, said with the chain).
  if (table.chains.size() < table.chainCount &&
      (table.chains.empty() || table.chains.back().extent == morph::Extent::kWhole)) {
    ReportMessage(kError, "'mort': nChains is %lu, but the table ends after %lu chains", (unsigned long)table.chainCount,
                  (unsigned long)table.chains.size());
  }
  if (total != mort.size() && !lengthReported) {
    ReportText("bad mort table size, difference = ", uint32_t(mort.size() - total), kError);
  } else {
    PrintTableStatus("mort", kTestComplete);
  }
}

TableTestRegistration registration(tag::mort, TestMort);

}  // namespace
}  // namespace kolmcheck
