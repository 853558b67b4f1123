// The glyph metamorphosis tables 'morx' and 'mort' as one model: the table's chains, their feature
// entries and subtables, and for the finite-state subtables the state-table frame (class table,
// state array, entry table, the kind's extra tables) with the numbers of states and entries
// worked out once. Every field, flag bit and mask of the two layouts is named here and nowhere
// else; the dump, the comparison, the validator and the compilers ask this model what the bytes
// say and differ only in what they print or write.
//
// Each reading proves its counts and offsets where the structure enters and says where and why it
// stopped (a Stop); code below it reads with the counts it was given. Views point into the bytes
// the caller handed in, which must outlive the model.
#ifndef KOLM_MORPH_H
#define KOLM_MORPH_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "KolmReader.h"
#include "KolmTypes.h"

namespace kolm::morph {

// ---- the two layouts ----

enum class Format : uint8_t { kMort, kMorx };

inline constexpr uint32_t kMortVersion = 0x00010000;
inline constexpr uint32_t kMorxVersion = 0x00020000;  // the 16-bit version 2, then an unused word
inline constexpr size_t kTableHeaderSize = 8;         // version, number of chains
inline constexpr size_t kFeatureEntrySize = 12;       // type, setting, enable flags, disable flags

// What tells the layouts apart: 'mort' has 16-bit counts in its chain headers and 16-bit subtable
// lengths and coverages, 16-bit state-table offsets and byte-wide classes and state cells;
// 'morx' 32 bits for all of these and 16-bit cells. The coverage masks are the published ones.
struct FormatLayout {
  size_t chainHeaderSize;     // default flags, length, feature and subtable counts
  size_t subtableHeaderSize;  // length, coverage, sub-feature flags
  size_t fieldSize;           // counts, lengths and coverages, and the fields of a state-table header
  size_t classCellSize;       // 'mort': a class byte; 'morx': a lookup value
  size_t stateCellSize;       // one cell of the state array
  uint32_t vertical;          // coverage: applies to vertical text only
  uint32_t descending;        // coverage: processes the glyphs last to first
  uint32_t allDirections;     // coverage: applies whatever the direction (the vertical bit ignored)
  uint32_t logicalOrder;      // coverage: descending means logical order ('morx' only)
  uint32_t reserved;          // coverage bits the format leaves undefined
  uint32_t typeMask;          // coverage: the subtable type
};

inline constexpr FormatLayout kMortLayout{12, 8, 2, 1, 1, 0x8000, 0x4000, 0x2000, 0, 0x1FF8, 0x0007};
inline constexpr FormatLayout kMorxLayout{16, 12, 4, 2, 2, 0x80000000u, 0x40000000u, 0x20000000u,
                                          0x10000000u, 0x0FFFFF00u, 0x000000FFu};

// The two bytes of a 'mort' coverage as a compiler is given them: the high byte with the
// direction bits, the low byte with the subtable type (and the undefined bits beside each).
inline constexpr uint32_t kMortFlagByte = 0xFF00;
inline constexpr uint32_t kMortTypeByte = 0x00FF;
static_assert((kMortLayout.vertical | kMortLayout.descending | kMortLayout.allDirections) ==
              (kMortFlagByte & ~kMortLayout.reserved));
static_assert(kMortLayout.typeMask == (kMortTypeByte & ~kMortLayout.reserved));

constexpr const FormatLayout& LayoutOf(Format format) {
  return format == Format::kMorx ? kMorxLayout : kMortLayout;
}

// ---- subtable types and their state tables ----

enum SubtableType : uint32_t {
  kRearrangement = 0,
  kContextual = 1,
  kLigature = 2,
  kAttachment = 3,  // named by the formats' history, never given a layout
  kNoncontextual = 4,
  kInsertion = 5,
};

// The types whose data is a state table.
constexpr bool IsStateType(uint32_t type) {
  return type == kRearrangement || type == kContextual || type == kLigature || type == kInsertion;
}

// Classes 0 to 3 are predefined; a subtable's own classes follow.
inline constexpr uint32_t kEndOfTextClass = 0;
inline constexpr uint32_t kOutOfBoundsClass = 1;
inline constexpr uint32_t kDeletedGlyphClass = 2;
inline constexpr uint32_t kEndOfLineClass = 3;
inline constexpr uint32_t kFirstUserClass = 4;
// States 0 and 1 are where a run starts: at the start of the text and at the start of a line.
inline constexpr uint32_t kStartOfTextState = 0;
inline constexpr uint32_t kStartOfLineState = 1;
// The glyph index a deleted glyph takes.
inline constexpr uint16_t kDeletedGlyph = 0xFFFF;
// A 'morx' entry index that selects nothing: no substitution table (contextual), no glyph
// list (insertion).
inline constexpr uint16_t kNoIndex = 0xFFFF;

// Entry flags. Every kind's entry begins with the new state and these flags; the bits from
// 0x2000 down mean different things per kind.
inline constexpr uint16_t kSetMark = 0x8000;       // rearrangement: mark first; ligature: set component
inline constexpr uint16_t kDontAdvance = 0x4000;
inline constexpr uint16_t kMarkLast = 0x2000;      // rearrangement
inline constexpr uint16_t kVerbMask = 0x000F;      // rearrangement
inline constexpr uint16_t kPerformAction = 0x2000;         // 'morx' ligature
inline constexpr uint16_t kMortActionOffsetMask = 0x3FFF;  // 'mort' ligature: byte offset of the actions
inline constexpr uint16_t kCurrentIsKashidaLike = 0x2000;  // insertion
inline constexpr uint16_t kMarkedIsKashidaLike = 0x1000;
inline constexpr uint16_t kCurrentInsertBefore = 0x0800;
inline constexpr uint16_t kMarkedInsertBefore = 0x0400;
inline constexpr uint16_t kCurrentInsertCountMask = 0x03E0;
inline constexpr unsigned kCurrentInsertCountShift = 5;
inline constexpr uint16_t kMarkedInsertCountMask = 0x001F;

constexpr uint32_t CurrentInsertCount(uint16_t flags) {
  return (flags & kCurrentInsertCountMask) >> kCurrentInsertCountShift;
}
constexpr uint32_t MarkedInsertCount(uint16_t flags) { return flags & kMarkedInsertCountMask; }

// A ligature action: the last action of the list, store the ligature made so far, and the
// signed 30-bit component offset ('mort': in 16-bit words; 'morx': an index).
inline constexpr uint32_t kActionLast = 0x80000000u;
inline constexpr uint32_t kActionStore = 0x40000000u;
inline constexpr uint32_t kActionOffsetMask = 0x3FFFFFFFu;

struct LigatureAction {
  uint32_t raw = 0;
  bool last() const { return (raw & kActionLast) != 0; }
  bool store() const { return (raw & kActionStore) != 0; }
  // The component offset, its 30 bits sign-extended.
  int32_t offset() const {
    const int32_t low = int32_t(raw & kActionOffsetMask);
    return (low & 0x20000000) != 0 ? low - 0x40000000 : low;
  }
};

// What a kind's state table looks like in each format: the bytes of one entry, the header's
// offsets after the class table, state array and entry table ones, and the flag bits it defines.
struct KindLayout {
  uint32_t entrySize;
  uint32_t extraOffsets;
  uint16_t definedFlags;
};

// Null when the type has no state table.
KOLM_EXPORT const KindLayout* KindOf(Format format, uint32_t type);

// ---- chains and subtables ----

// Where and why a reading stopped; offset counts from the start of the bytes the reading was
// given (the table, or the state table). No stop: what is null.
struct Stop {
  size_t offset = 0;
  const char* what = nullptr;
  explicit operator bool() const { return what != nullptr; }
};

// How a chain or subtable sits in the room it was read in.
enum class Extent : uint8_t {
  kWhole,  // its length holds its header and lies inside the room
  kCut,    // it runs past the room: its bytes end with the room
  kShort,  // its length is below its header's size: its bytes are the header alone
};

struct FeatureEntry {
  uint16_t type = 0;
  uint16_t setting = 0;
  uint32_t enableFlags = 0;
  uint32_t disableFlags = 0;
};

// A chain's flags once a requested feature setting's entry is applied: the disable mask clears
// first, so that an exclusive setting, whose entry clears every setting of its type, still turns
// its own subtables on.
constexpr uint32_t FlagsWithFeature(uint32_t flags, const FeatureEntry& entry) {
  return (flags & entry.disableFlags) | entry.enableFlags;
}

struct Subtable {
  size_t offset = 0;  // of its header, from the start of the table
  uint32_t length = 0;           // as stored
  uint32_t coverage = 0;         // as stored
  uint32_t subFeatureFlags = 0;  // as stored
  uint32_t type = 0;             // from the coverage by the format's rule, nowhere else
  Extent extent = Extent::kWhole;
  kolm::ByteView bytes;  // the subtable, header included, as far as its room holds it
  kolm::ByteView body;   // after the header
};

struct Chain {
  size_t offset = 0;  // from the start of the table
  uint32_t defaultFlags = 0;  // the header as stored
  uint32_t length = 0;
  uint32_t featureCount = 0;
  uint32_t subtableCount = 0;
  Extent extent = Extent::kWhole;
  kolm::ByteView bytes;  // the chain, header included, as far as the table holds it
  std::vector<FeatureEntry> features;  // every entry the room holds whole, in order
  std::vector<Subtable> subtables;     // in order; after one that is not whole there are no more
  Stop stop;  // where its entries or subtables ended early
};

// Where a chain's feature entries and subtables are looked for. A chain's own length bounds them
// for a reader; the validator measures them against the rest of the table, to say how far the
// stored length is off, and also reads a chain whose length is wrong.
enum class ChainRoom : uint8_t { kChain, kRestOfTable };

struct Table {
  Format format = Format::kMorx;
  uint32_t version = 0;     // as stored
  uint32_t chainCount = 0;  // as stored
  // In order. With ChainRoom::kChain every chain is whole; with kRestOfTable the last one may not be.
  std::vector<Chain> chains;
  Stop stop;  // where the walk over the chains ended early
};

// Reads the header and every chain, with each chain's feature entries and subtable headers. A
// header cut short leaves the fields it does not hold 0. True when no chain was cut off (each
// chain may still carry a stop of its own).
KOLM_EXPORT bool ReadTable(kolm::ByteView bytes, Format format, Table& table,
                           ChainRoom room = ChainRoom::kChain);

// ---- state tables ----

// A state-table header as stored. 'mort' stores a 16-bit state size whose low byte is the
// class count (and the length of a state row in bytes); 'morx' the class count itself.
struct StateHeader {
  uint32_t stateSize = 0;   // the first field, as stored
  uint32_t classCount = 0;  // by the format's rule
  uint32_t classTable = 0;
  uint32_t stateArray = 0;
  uint32_t entryTable = 0;
  uint32_t extras[3] = {0, 0, 0};  // the kind's further offsets, in header order
  uint32_t extraCount = 0;
};

// Reads the header at the start of the state table (the subtable's body) with extraCount further
// offsets. False, with the stop, when the body does not hold it all; the fields it holds are read
// and the others left 0.
KOLM_EXPORT bool ReadStateHeader(kolm::ByteView table, Format format, uint32_t extraCount,
                                 StateHeader& header, Stop& stop);

// A 'mort' class array: the classes of the glyphs first glyph to first glyph + count - 1.
struct ClassArray {
  uint16_t firstGlyph = 0;
  uint16_t glyphCount = 0;
  kolm::ByteView classes;  // one byte per glyph
};
// The class array at offset of the state table; false, with the stop, when it runs past (the first
// glyph and count are still given when they fit, else 0).
KOLM_EXPORT bool ReadClassArray(kolm::ByteView table, size_t offset, ClassArray& array, Stop& stop);

// One entry, its fields by the kind's layout: new state, flags, then the kind's 16-bit words.
struct Entry {
  uint16_t newState = 0;  // 'morx': a state index; 'mort': the byte offset of the state's row
  uint16_t flags = 0;
  uint16_t words[2] = {0, 0};

  uint16_t markIndex() const { return words[0]; }        // contextual: 'morx' index, 'mort' word offset
  uint16_t currentIndex() const { return words[1]; }
  uint16_t actionIndex() const { return words[0]; }      // 'morx' ligature
  uint16_t currentInsert() const { return words[0]; }    // insertion: 'morx' index, 'mort' byte offset
  uint16_t markedInsert() const { return words[1]; }
};
// The entry at index of the entry table at entryTable; false when it runs past the table.
KOLM_EXPORT bool ReadEntry(kolm::ByteView table, size_t entryTable, uint32_t entrySize, uint32_t index,
                           Entry& entry);

// One pass of the count of states and entries, for readers that trace it: the observer hears of
// each pass as it begins and, unless the count stops in it, as it ends.
struct CountPass {
  uint64_t rowSize = 0;      // bytes of a state row
  uint64_t rowsThatFit = 0;  // rows between the state array and the entry table (or the end)
  uint32_t highestState = 0, highestEntry = 0;  // so far
  bool ended = false;
};
using CountObserver = std::function<void(const CountPass&)>;

// A state-table subtable opened: its header, class table, the numbers of states and entries
// (which the table does not store), and the kind's extra tables, all proven to lie inside.
class KOLM_EXPORT StateFrame {
 public:
  Format format = Format::kMorx;
  uint32_t type = 0;
  KindLayout kind{};
  kolm::ByteView table;  // from the state-table header to the end of the subtable
  StateHeader header;
  ClassArray classArray;      // 'mort'
  kolm::ByteView classLookup;  // 'morx': the lookup table, from its offset to the end
  // States 0 to stateCount - 1 are every state reached from states 0 and 1 (state 1 only when
  // its row fits), entries 0 to entryCount - 1 every entry their rows name.
  uint32_t stateCount = 0;
  uint32_t entryCount = 0;

  uint32_t classCount() const { return header.classCount; }
  // The entry index in the state's row for the class (state below stateCount, class below the
  // class count).
  uint32_t Cell(uint32_t state, uint32_t glyphClass) const;
  // Entry index below entryCount.
  Entry EntryAt(uint32_t index) const;
  // The state an entry leads to ('mort': its row offset made a state number).
  uint32_t NextState(const Entry& entry) const;
  // 'morx' contextual: the offset, from the state-table header, of the substitution lookup that
  // an index selects; every index the entries use is proven to select a lookup inside.
  uint32_t SubstitutionTable(uint16_t index) const;
  // The highest substitution index the entries use, -1 when they use none ('morx' contextual).
  int32_t highestSubstitution = -1;
};

// Opens the state table of a subtable of the type (its body). False, with the stop, when a count
// or offset leads outside the subtable, or the type has no state table. The work is bounded by
// the subtable's size: each state row and each entry is read once.
KOLM_EXPORT bool OpenStateFrame(kolm::ByteView body, Format format, uint32_t type, StateFrame& frame,
                                Stop& stop, const CountObserver& observer = nullptr);

}  // namespace kolm::morph

#endif
