// The 'morx' and 'mort' model: the walk over chains and subtables, the state-table header, class
// array and entries, and the opening of a state-table frame with its counts.
#include "KolmMorph.h"

#include <algorithm>
#include <limits>

namespace kolm::morph {
namespace {

// The kinds' layouts, by type: rearrangement, contextual, ligature, insertion.
constexpr uint16_t kRearrangementFlags = kSetMark | kDontAdvance | kMarkLast | kVerbMask;
constexpr uint16_t kContextualFlags = kSetMark | kDontAdvance;
constexpr uint16_t kAllFlags = 0xFFFF;
// Each row gives the entry size in bytes, the number of table offsets that follow the four fixed
// header fields, and the mask of flag bits. The rows must stay in the order of KindIndex's
// results. A ligature entry is 4 bytes here because its action offset sits inside the flags word.
constexpr KindLayout kMortKinds[] = {{4, 0, kRearrangementFlags},
                                     {8, 1, kContextualFlags},
                                     {4, 3, kSetMark | kDontAdvance | kMortActionOffsetMask},
                                     {8, 0, kAllFlags}};
// Differs from 'mort' in two rows: a ligature entry has a word of its own after the flags, hence 6
// bytes, and an insertion subtable has one extra table offset.
constexpr KindLayout kMorxKinds[] = {{4, 0, kRearrangementFlags},
                                     {8, 1, kContextualFlags},
                                     {6, 3, kSetMark | kDontAdvance | kPerformAction},
                                     {8, 1, kAllFlags}};

// The result is a row number in kMortKinds and kMorxKinds. Types without a state table give -1,
// which KindOf turns into a null pointer.
int KindIndex(uint32_t type) {
  switch (type) {
    case kRearrangement: return 0;
    case kContextual: return 1;
    case kLigature: return 2;
    case kInsertion: return 3;
    default: return -1;
  }
}

// A field of the layout's width: 16 or 32 bits.
uint32_t Field(kolm::Cursor& in, size_t width) { return width == 4 ? in.U32() : in.U16(); }

// Returns false in every case, so a caller can record the reason and fail in one return statement.
// ReadTable passes offsets from the start of the whole table, the state-table functions offsets
// from the start of the subtable body.
bool StopAt(Stop& stop, size_t offset, const char* what) {
  stop = Stop{offset, what};
  return false;
}

// Appends the subtables of the chain found in room (which starts where the chain starts);
// subtables start after the header and the feature entries.
void ReadSubtables(const FormatLayout& layout, kolm::ByteView room, Chain& chain) {
  // Offsets in this loop count from the chain's start. A 'morx' chain has a 16-byte header and 12
  // bytes per feature entry, so with 3 entries the first subtable is at 16 + 36 = 52.
  size_t at = layout.chainHeaderSize + kFeatureEntrySize * size_t{chain.featureCount};
  for (uint32_t s = 0; s < chain.subtableCount; ++s) {
    kolm::Cursor in(room, at);
    Subtable subtable;
    subtable.offset = chain.offset + at;
    subtable.length = Field(in, layout.fieldSize);
    subtable.coverage = Field(in, layout.fieldSize);
    subtable.subFeatureFlags = in.U32();
    if (!in.ok()) {
      chain.stop = Stop{chain.offset + at, "a subtable header runs past the chain"};
      return;
    }
    subtable.type = subtable.coverage & layout.typeMask;
    // Such a length can't lead to the next subtable; a length of 0 would even keep the loop in
    // place. The header's bytes are kept, or what is left of them, and the walk ends.
    if (subtable.length < layout.subtableHeaderSize) {
      subtable.extent = Extent::kShort;
      if (!room.Sub(at, layout.subtableHeaderSize, subtable.bytes)) subtable.bytes = room.From(at);
      chain.stop = Stop{subtable.offset, "a subtable's length is below its header's size"};
    } else if (!room.Sub(at, subtable.length, subtable.bytes)) {
      subtable.extent = Extent::kCut;
      subtable.bytes = room.From(at);
      chain.stop = Stop{subtable.offset, "a subtable runs past its chain"};
    }
    subtable.body = subtable.bytes.From(layout.subtableHeaderSize);
    // A short or cut subtable is added too, marked by its extent, so the chain shows what was
    // found before the stop. Only one whose header could not be read is left out.
    chain.subtables.push_back(subtable);
    if (chain.stop) return;
    at += subtable.length;
  }
}

// The feature entries and subtables of the chain, looked for in room.
void ReadChainContents(const FormatLayout& layout, kolm::ByteView room, Chain& chain) {
  kolm::Cursor in(room, layout.chainHeaderSize);
  for (uint32_t f = 0; f < chain.featureCount; ++f) {
    FeatureEntry entry;
    entry.type = in.U16();
    entry.setting = in.U16();
    entry.enableFlags = in.U32();
    entry.disableFlags = in.U32();
    if (!in.ok()) {
      // Names the start of the entry that didn't fit. Entries read before it stay in the chain,
      // but the subtables are not looked for, as they would start after the last entry.
      chain.stop = Stop{chain.offset + layout.chainHeaderSize + kFeatureEntrySize * size_t{f},
                        "the feature entries run past the chain"};
      return;
    }
    chain.features.push_back(entry);
  }
  ReadSubtables(layout, room, chain);
}

// The entry table must hold entries 0 to count - 1.
bool EntriesFit(const StateFrame& frame, uint64_t count) {
  // The first test keeps size - start from wrapping below zero. With a table of 100 bytes, entries
  // at 60 and 8 bytes each, 5 entries (40 bytes) fit and 6 (48 bytes) don't.
  const uint64_t start = frame.header.entryTable, size = frame.table.size();
  return start <= size && count * frame.kind.entrySize <= size - start;
}

// Finds the states and entries in use: states 0 and 1 (1 only when its row fits) and every state
// and entry their rows and entries name, each row and entry read once. A state row must lie
// between the state array and the entry table (or the end, when the entry table lies before).
bool CountStatesAndEntries(StateFrame& frame, Stop& stop, const CountObserver& observer) {
  const FormatLayout& layout = LayoutOf(frame.format);
  const uint64_t classes = frame.classCount();
  const uint64_t rowSize = classes * layout.stateCellSize;
  const uint64_t start = frame.header.stateArray, entries = frame.header.entryTable;
  const uint64_t size = frame.table.size();
  if (start > size) return StopAt(stop, start, "the state array starts past the subtable");
  const uint64_t end = entries > start && entries < size ? entries : size;
  // With 4 classes of 2-byte cells a row is 8 bytes; a state array from 20 to 60 then holds 5
  // rows, states 0 to 4. A class count of 0 makes rowSize 0 and would divide by zero, so it counts
  // as room for any number of rows.
  const uint64_t rowsThatFit = rowSize == 0 ? std::numeric_limits<uint64_t>::max() : (end - start) / rowSize;
  if (rowsThatFit == 0) return StopAt(stop, start, "no state row fits in the state array");
  uint32_t highestState = rowsThatFit >= 2 ? kStartOfLineState : kStartOfTextState;
  uint32_t highestEntry = 0;
  uint64_t rowsRead = 0, entriesRead = 0;
  // Rows reveal entries and entries reveal further states, so the two are read in turn until a
  // pass raises neither maximum. If rows 0 and 1 name entries up to 3 and one of those leads to
  // state 4, the next pass reads rows 2 to 4. Numbers below a maximum are read even when nothing
  // names them. Both maxima are bounded by 16-bit fields and by the rows that fit, so the loop
  // ends.
  for (;;) {
    const uint32_t statesBefore = highestState, entriesBefore = highestEntry;
    if (observer) observer(CountPass{rowSize, rowsThatFit, highestState, highestEntry, false});
    // Must come before the rows are read: Cell gives 0 outside the table, which would pass for a
    // valid entry number. With 5 rows, state 5 already fails.
    if (highestState >= rowsThatFit) {
      return StopAt(stop, start + rowSize * highestState, "an entry leads to a state past the state array");
    }
    for (; rowsRead <= highestState; ++rowsRead) {
      for (uint64_t c = 0; c < classes; ++c) highestEntry = std::max(highestEntry, frame.Cell(uint32_t(rowsRead), uint32_t(c)));
    }
    if (!EntriesFit(frame, uint64_t{highestEntry} + 1)) {
      return StopAt(stop, entries, "a state row names an entry past the subtable");
    }
    for (; entriesRead <= highestEntry; ++entriesRead) {
      const Entry entry = frame.EntryAt(uint32_t(entriesRead));
      // A 'mort' new state is a byte offset, not a number. NextState turns one before the state
      // array into 0, so the error has to be caught here.
      if (frame.format == Format::kMort && entry.newState < frame.header.stateArray) {
        return StopAt(stop, entries + entriesRead * frame.kind.entrySize, "an entry leads to a state before the state array");
      }
      highestState = std::max(highestState, frame.NextState(entry));
    }
    if (observer) observer(CountPass{rowSize, rowsThatFit, highestState, highestEntry, true});
    if (highestState == statesBefore && highestEntry == entriesBefore) break;
  }
  frame.stateCount = highestState + 1;
  frame.entryCount = highestEntry + 1;
  return true;
}

// The kind's extra tables start inside the subtable; a 'morx' contextual subtable's entries
// select substitution lookups that lie inside.
bool CheckExtraTables(StateFrame& frame, Stop& stop) {
  const StateHeader& h = frame.header;
  for (uint32_t i = 0; i < h.extraCount; ++i) {
    if (h.extras[i] > frame.table.size()) return StopAt(stop, h.extras[i], "an extra table starts past the subtable");
  }
  if (frame.format != Format::kMorx || frame.type != kContextual) return true;
  for (uint32_t e = 0; e < frame.entryCount; ++e) {
    const Entry entry = frame.EntryAt(e);
    for (uint16_t index : {entry.markIndex(), entry.currentIndex()}) {
      if (index != kNoIndex) frame.highestSubstitution = std::max<int32_t>(frame.highestSubstitution, index);
    }
  }
  // Checks each index up to the highest one in use, so an unused index in between must also lead
  // to a lookup inside the subtable.
  for (int32_t index = 0; index <= frame.highestSubstitution; ++index) {
    const uint64_t element = uint64_t{h.extras[0]} + 4 * uint64_t(index);
    uint32_t relative = 0;
    if (!frame.table.U32(size_t(element), relative)) {
      return StopAt(stop, size_t(element), "the substitution table runs past the subtable");
    }
    // The stored offset counts from the substitution table, and the lookup needs at least 2 bytes:
    // with the table at 200 and an offset of 40, the subtable must have 242 bytes or more. The sum
    // is 64 bits wide so that a huge offset can't wrap.
    if (uint64_t{h.extras[0]} + relative + 2 > frame.table.size()) {
      return StopAt(stop, size_t(element), "a substitution lookup lies past the subtable");
    }
  }
  return true;
}

}  // namespace

const KindLayout* KindOf(Format format, uint32_t type) {
  const int index = KindIndex(type);
  if (index < 0) return nullptr;
  return format == Format::kMorx ? &kMorxKinds[index] : &kMortKinds[index];
}

// False means the walk over the chains ended early; table.stop says where, and the chains added
// before stay. Trouble inside a chain goes to that chain's own stop and does not change the
// result, so a caller has to look at both.
bool ReadTable(kolm::ByteView bytes, Format format, Table& table, ChainRoom room) {
  const FormatLayout& layout = LayoutOf(format);
  table = Table{};
  table.format = format;
  kolm::Cursor header(bytes);
  table.version = header.U32();
  table.chainCount = header.U32();
  if (!header.ok()) return StopAt(table.stop, 0, "the table header runs past the table");
  size_t at = kTableHeaderSize;
  for (uint32_t c = 0; c < table.chainCount; ++c) {
    kolm::Cursor in(bytes, at);
    Chain chain;
    chain.offset = at;
    chain.defaultFlags = in.U32();
    chain.length = in.U32();
    chain.featureCount = Field(in, layout.fieldSize);
    chain.subtableCount = Field(in, layout.fieldSize);
    if (!in.ok()) return StopAt(table.stop, at, "a chain header runs past the table");
    const char* notWhole = nullptr;
    if (chain.length < layout.chainHeaderSize) {
      chain.extent = Extent::kShort;
      notWhole = "a chain's length is below its header's size";
      if (!bytes.Sub(at, layout.chainHeaderSize, chain.bytes)) chain.bytes = bytes.From(at);
    } else if (!bytes.Sub(at, chain.length, chain.bytes)) {
      chain.extent = Extent::kCut;
      notWhole = "a chain runs past the table";
      chain.bytes = bytes.From(at);
    }
    // When contents must stay within their chain, a chain that is short or cut is dropped. In the
    // other mode its contents are looked for up to the end of the table and the chain is added
    // before the walk stops.
    if (notWhole != nullptr && room == ChainRoom::kChain) return StopAt(table.stop, at, notWhole);
    ReadChainContents(layout, room == ChainRoom::kChain ? chain.bytes : bytes.From(at), chain);
    table.chains.push_back(std::move(chain));
    if (notWhole != nullptr) return StopAt(table.stop, at, notWhole);
    // Read from the stored chain because the local one has been moved from. The length is at least
    // the header's size here, so the walk moves forward.
    at += table.chains.back().length;
  }
  return true;
}

bool ReadStateHeader(kolm::ByteView table, Format format, uint32_t extraCount, StateHeader& header,
                     Stop& stop) {
  const FormatLayout& layout = LayoutOf(format);
  header = StateHeader{};
  header.extraCount = std::min<uint32_t>(extraCount, 3);
  // Each field on its own, so that a header cut short still gives the fields it holds.
  const size_t width = layout.fieldSize;
  uint32_t* const fields[] = {&header.stateSize, &header.classTable, &header.stateArray, &header.entryTable,
                              &header.extras[0], &header.extras[1], &header.extras[2]};
  bool whole = true;
  for (size_t i = 0; i < 4 + header.extraCount; ++i) {
    // Field i is at i * width, so the first extra offset is at byte 8 in 'mort' and 16 in 'morx'.
    kolm::Cursor in(table, i * width);
    const uint32_t value = Field(in, width);
    if (!in.ok()) {
      whole = false;
      break;
    }
    *fields[i] = value;
  }
  // A 'mort' state size is limited to 8 bits; the field is 16 bits wide for alignment.
  header.classCount = format == Format::kMorx ? header.stateSize : header.stateSize & 0xFF;
  if (!whole) return StopAt(stop, 0, "the state-table header runs past the subtable");
  return true;
}

// The array takes 4 + glyphCount bytes. On failure, fields already read may remain in array, so
// only a true result makes it usable.
bool ReadClassArray(kolm::ByteView table, size_t offset, ClassArray& array, Stop& stop) {
  kolm::Cursor in(table, offset);
  array.firstGlyph = in.U16();
  array.glyphCount = in.U16();
  array.classes = in.Bytes(array.glyphCount);
  if (!in.ok()) return StopAt(stop, offset, "the class table runs past the subtable");
  return true;
}

bool ReadEntry(kolm::ByteView table, size_t entryTable, uint32_t entrySize, uint32_t index, Entry& entry) {
  kolm::ByteView bytes;
  if (!table.Sub(entryTable + size_t{index} * entrySize, entrySize, bytes)) return false;
  kolm::Cursor in(bytes);
  entry.newState = in.U16();
  entry.flags = in.U16();
  // Words past the entry's size become 0 without a failed read: a 4-byte entry fills none, a
  // 6-byte entry only the first.
  for (uint16_t& word : entry.words) word = in.remaining() >= 2 ? in.U16() : 0;
  return in.ok();
}

uint32_t StateFrame::Cell(uint32_t state, uint32_t glyphClass) const {
  const FormatLayout& layout = LayoutOf(format);
  // Rows lie one after another: with 6 classes and 2-byte cells, state 2 and class 3 is at (2 * 6
  // + 3) * 2 = 30 bytes into the state array. A class at or above the class count would land in a
  // later row, so callers must keep it below.
  const size_t at = header.stateArray + (size_t{state} * classCount() + glyphClass) * layout.stateCellSize;
  uint16_t wide = 0;
  uint8_t narrow = 0;
  if (layout.stateCellSize == 2) return table.U16(at, wide) ? wide : 0;
  return table.U8(at, narrow) ? narrow : 0;
}

Entry StateFrame::EntryAt(uint32_t index) const {
  Entry entry;
  if (!ReadEntry(table, header.entryTable, kind.entrySize, index, entry)) return Entry{};
  return entry;
}

uint32_t StateFrame::NextState(const Entry& entry) const {
  if (format == Format::kMorx) return entry.newState;
  // Unsigned division: a new state inside a row names that row's state.
  return entry.newState < header.stateArray ? 0 : (entry.newState - header.stateArray) / classCount();
}

// The result counts from the start of the subtable, and 0 means the element lies outside it.
uint32_t StateFrame::SubstitutionTable(uint16_t index) const {
  uint32_t relative = 0;
  if (!table.U32(size_t{header.extras[0]} + 4 * size_t{index}, relative)) return 0;
  return header.extras[0] + relative;
}

bool OpenStateFrame(kolm::ByteView body, Format format, uint32_t type, StateFrame& frame, Stop& stop,
                    const CountObserver& observer) {
  frame = StateFrame{};
  frame.format = format;
  frame.type = type;
  frame.table = body;
  const KindLayout* kind = KindOf(format, type);
  if (kind == nullptr) return StopAt(stop, 0, "the subtable type has no state table");
  frame.kind = *kind;
  if (!ReadStateHeader(body, format, kind->extraOffsets, frame.header, stop)) return false;
  if (format == Format::kMort) {
    // The class count is also the row size: a count of 0 leaves no row to read.
    if (frame.classCount() == 0) return StopAt(stop, 0, "the class count is 0");
    if (!ReadClassArray(body, frame.header.classTable, frame.classArray, stop)) return false;
  } else {
    // Only the first 2 bytes of the lookup are required here. Its length isn't known yet, so the
    // view below runs to the end of the subtable.
    if (!body.Has(frame.header.classTable, 2)) {
      return StopAt(stop, frame.header.classTable, "the class lookup lies past the subtable");
    }
    frame.classLookup = body.From(frame.header.classTable);
  }
  // The order matters: CheckExtraTables goes through the entries by the entryCount that
  // CountStatesAndEntries sets, and is skipped when counting fails.
  return CountStatesAndEntries(frame, stop, observer) && CheckExtraTables(frame, stop);
}

}  // namespace kolm::morph
