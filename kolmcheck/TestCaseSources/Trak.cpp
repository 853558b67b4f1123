// 'trak': the header offsets, then each direction's track data, size table and value tables:
// where they lie against one another, and their order.
#include <vector>

#include "StateTable.h"
#include "TableTests.h"

namespace kolmcheck {
namespace {

namespace tag = kolm::tag;

// A 16.16 number, 1.0. The rest of the table is read by this version's layout, so TestTrak stops
// at any other.
constexpr uint32_t kTrakVersion = 0x00010000;
constexpr uint16_t kTrackingFormat = 0;
constexpr uint16_t kPerGlyphFormat = 2;
// Version (4), format, two offsets and a reserved word (2 each) make 12. A part starting lower
// would lie inside the header; an offset of 0 in the header is a separate case and means the
// direction is absent.
constexpr uint32_t kLowestOffset = 12;  // the header's size
// Track count (2), size count (2) and the 32-bit size table offset (4).
constexpr size_t kTrackDataHeaderSize = 8;
// The 16.16 track takes 4 bytes and the value table's offset lies at 6. The word between them, at
// 4, is not read.
constexpr size_t kTrackEntrySize = 8;
constexpr size_t kSizeEntrySize = 4;
constexpr size_t kValueSize = 2;

// Turns 16.16 into a number to print: 0x00018000 is 98304, which gives 1.5, and -65536 gives -1.0.
double Fixed(int32_t value) { return value / 65536.0; }

struct TrackEntry {
  int32_t track = 0;  // 16.16
  // Counts from the start of the 'trak' table, not from the track data. That is why it can be
  // compared with the table's size and kept in one list with the other offsets.
  uint16_t valueTable = 0;
};

// One direction's track data, with the track entries that lie in the table.
struct TrackData {
  uint32_t offset = 0;
  uint16_t trackCount = 0;
  uint16_t sizeCount = 0;
  uint32_t sizeTable = 0;
  // Shorter than trackCount when the table ends within the entries, so loops go by this vector's
  // size.
  std::vector<TrackEntry> tracks;
};

// False when the table ends inside the track data's header.
bool ReadTrackData(const kolm::ByteView& table, uint16_t offset, TrackData& data) {
  data.offset = offset;
  if (!table.U16(offset, data.trackCount) || !table.U16(size_t{offset} + 2, data.sizeCount) ||
      !table.U32(size_t{offset} + 4, data.sizeTable)) {
    return false;
  }
  // An entry that doesn't fit ends the loop without failing the read. trackCount keeps the
  // header's number, so CheckTrackData still measures the full length and reports the overrun: 10
  // tracks at offset 12 need 88 bytes, and in a table of 60 at most 48 are there.
  for (uint32_t i = 0; i < data.trackCount; ++i) {
    // With the track data at 12, entry 1 starts at 12 + 8 + 8 = 28 and its value table offset is
    // read at 34.
    const size_t at = offset + kTrackDataHeaderSize + kTrackEntrySize * i;
    TrackEntry entry;
    if (!table.S32(at, entry.track) || !table.U16(at + 6, entry.valueTable)) break;
    data.tracks.push_back(entry);
  }
  return true;
}

// Adds the direction's offsets to the boundary list; false, reported, when one lies outside the
// table.
bool CheckTrackDataOffsets(std::vector<uint32_t>& boundaries, const kolm::ByteView& table, uint16_t offset,
                           const char* direction) {
  TrackData data;
  if (!ReadTrackData(table, offset, data)) {
    ReportTableTooShort("trak", table.size(), size_t{offset} + kTrackDataHeaderSize);
    return false;
  }
  const uint32_t size = uint32_t(table.size());
  // Offsets can repeat, for instance when two tracks name the same value table, and the list keeps
  // each of them once.
  AddUniqueValue(boundaries, boundaries.size(), data.offset);
  if (data.sizeTable >= size) {
    ReportMessage(kError, "%s size table offset 0x%4.4hx is too big", direction, unsigned(data.sizeTable));
    return false;
  }
  if (data.sizeTable < kLowestOffset) {
    ReportMessage(kError, "%s size table offset 0x%4.4hx is too small", direction, unsigned(data.sizeTable));
    return false;
  }
  AddUniqueValue(boundaries, boundaries.size(), data.sizeTable);
  // One bad offset gives up the direction. Its extent can't be measured, and a list of boundaries
  // lacking it would make the gaps of other parts wrong.
  for (const TrackEntry& entry : data.tracks) {
    if (entry.valueTable > size) {
      ReportMessage(kError, "%s tracking value table offset 0x%4.4hx for track %4.4f is too big", direction,
                    unsigned(entry.valueTable), Fixed(entry.track));
      return false;
    }
    if (entry.valueTable < kLowestOffset) {
      ReportMessage(kError, "%s tracking value table offset 0x%4.4hx for track %4.4f is too small", direction,
                    unsigned(entry.valueTable), Fixed(entry.track));
      return false;
    }
    AddUniqueValue(boundaries, boundaries.size(), entry.valueTable);
  }
  return true;
}

// The gap (positive) or overlap (negative) between a part's end and the next boundary.
long Room(const std::vector<uint32_t>& boundaries, uint32_t start, size_t length) {
  // Each term is made signed before subtracting, since an overlap has to come out negative. A part
  // at 40 with the next boundary at 60 leaves 4 for a length of 16 and -4 for a length of 24.
  return long(NextBoundary(boundaries, start)) - long(start) - long(length);
}

void CheckTrackData(const std::vector<uint32_t>& boundaries, const kolm::ByteView& table, uint16_t offset,
                    const char* direction) {
  TrackData data;
  if (!ReadTrackData(table, offset, data)) return;  // not reached: its offsets were checked first
  if (data.trackCount == 0) ReportMessage(kWarning, "%s track table is empty", direction);
  if (data.sizeCount == 0) ReportMessage(kWarning, "%s size table is empty", direction);

  // The length comes from the counts in the header, not from the entries that could be read, so a
  // count that is too large shows up as an overlap.
  const long trackRoom = Room(boundaries, data.offset, kTrackDataHeaderSize + kTrackEntrySize * data.trackCount);
  if (trackRoom > 0) ReportMessage(kWarning, "%s track table has %ld extra bytes", direction, trackRoom);
  if (trackRoom < 0) ReportMessage(kError, "%s track table extends %ld bytes into the next table", direction, -trackRoom);

  const long sizeRoom = Room(boundaries, data.sizeTable, kSizeEntrySize * data.sizeCount);
  if (sizeRoom > 0) ReportMessage(kWarning, "%s size table has %ld extra bytes", direction, sizeRoom);
  if (sizeRoom < 0) ReportMessage(kError, "%s size table extends %ld bytes into the next table", direction, -sizeRoom);

  int32_t previousSize = 0;
  for (uint32_t i = 0; i < data.sizeCount; ++i) {
    int32_t pointSize = 0;
    if (!table.S32(data.sizeTable + kSizeEntrySize * i, pointSize)) break;
    // Sizes must rise strictly, so an equal neighbour is reported too: 9.0, 12.0, 12.0 fails at
    // size 2. The first size has nothing before it, and previousSize holds no real value yet.
    if (i != 0 && pointSize <= previousSize) {
      ReportMessage(kError, "%s size table is unsorted: size %lu (%1.4f) is not above size %lu (%1.4f)", direction,
                    (unsigned long)i, Fixed(pointSize), (unsigned long)(i - 1), Fixed(previousSize));
      break;
    }
    previousSize = pointSize;
  }

  // Said once, like the size table's order: a track out of place would otherwise be told once for
  // every neighbour it breaks the order with.
  bool unsortedReported = false;
  for (size_t i = 0; i < data.tracks.size(); ++i) {
    const TrackEntry& entry = data.tracks[i];
    // A flag is used here where the size loop breaks, because each track's value table still has
    // to be measured after the order is found wrong.
    if (i != 0 && entry.track <= data.tracks[i - 1].track && !unsortedReported) {
      ReportMessage(kError, "%s track table is unsorted: track %lu (%1.4f) is not above track %lu (%1.4f)", direction,
                    (unsigned long)i, Fixed(entry.track), (unsigned long)(i - 1), Fixed(data.tracks[i - 1].track));
      unsortedReported = true;
    }
    // A value table holds one 16-bit value for each size, not for each track: with 3 sizes it is 6
    // bytes long.
    const long valueRoom = Room(boundaries, entry.valueTable, kValueSize * data.sizeCount);
    if (valueRoom > 0) {
      ReportMessage(kWarning, "%s tracking value table for track %1.4f has %ld extra bytes", direction,
                    Fixed(entry.track), valueRoom);
    }
    if (valueRoom < 0) {
      ReportMessage(kError, "%s tracking value table for track %1.4f extends %ld bytes into the next table", direction,
                    Fixed(entry.track), -valueRoom);
    }
  }
}

// False, reported, when the direction's offset lies outside the table: that ends the test.
bool CheckHeaderOffset(uint16_t offset, uint32_t size, const char* tooBig, const char* tooSmall) {
  // Has to come first: 0 marks a direction the font doesn't have, and the test for too small an
  // offset would report it.
  if (offset == 0) return true;
  if (offset >= size) {
    ReportMessage(kError, tooBig, unsigned(offset));
    return false;
  }
  if (offset < kLowestOffset) {
    ReportMessage(kError, tooSmall, unsigned(offset));
    return false;
  }
  return true;
}

// Works in two passes, because the part that follows a horizontal one may belong to the vertical
// data. The boundaries of both directions are gathered before any gap is measured.
void CheckTracks(const kolm::ByteView& table, uint16_t horizontal, uint16_t vertical) {
  const struct {
    uint16_t offset;
    const char* name;
  } directions[] = {{horizontal, "horizontal"}, {vertical, "vertical"}};
  std::vector<uint32_t> boundaries;
  for (const auto& direction : directions) {
    // Returns without measuring if either direction has a bad offset, as the list would then be
    // incomplete for both.
    if (direction.offset != 0 && !CheckTrackDataOffsets(boundaries, table, direction.offset, direction.name)) return;
  }
  // The table's end closes the list, so the last part has a boundary after it to be measured
  // against.
  boundaries.push_back(uint32_t(table.size()));
  SortValues(boundaries);
  for (const auto& direction : directions) {
    if (direction.offset != 0) CheckTrackData(boundaries, table, direction.offset, direction.name);
  }
}

void TestTrak(KmemHandle font, uint32_t, USNBlock* usn) {
  PrintTableStatus("trak", kTestingOptional);
  BlockOwner copy(GetTableCopy(font, tag::trak, usn));
  if (copy == nullptr) {
    PrintTableStatus("trak", kNotPresent);
    return;
  }
  const kolm::ByteView table = BlockView(copy.get());
  kolm::Cursor header(table);
  const uint32_t version = header.U32();
  const uint16_t format = header.U16();
  const uint16_t horizontal = header.U16();
  const uint16_t vertical = header.U16();
  header.Skip(2);  // reserved
  // One test serves for all the reads above. It comes before any of the values is used, and the
  // skipped reserved word counts too, so a table shorter than 12 bytes ends here.
  if (!header.ok()) {
    ReportTableTooShort("trak", table.size(), kLowestOffset);
    PrintTableStatus("trak", kTestComplete);
    return;
  }
  if (version != kTrakVersion) {
    ReportMessage(kError, "bad trak table version %1.4f", version / 65536.0);
    PrintTableStatus("trak", kTestComplete);
    return;
  }
  // Offsets are 16 bits: the whole size bounds them, so a table past 64 KB gets no false finding.
  const uint32_t size = uint32_t(table.size());
  if (horizontal == 0 && vertical == 0) {
    ReportMessage(kWarning, "tracking table does not have horizontal or vertical tracking");
  }
  // The vertical offset is not looked at when the horizontal one fails, so at most one of these
  // errors is given.
  if (!CheckHeaderOffset(horizontal, size, "horizontal tracking table offset 0x%4.4x is too big",
                         "horizontal tracking table offset 0x%4.4x is too small") ||
      !CheckHeaderOffset(vertical, size, "vertical tracking table offset 0x%4.4x is too big",
                         "vertical tracking table offset 0x%4.4x is too small")) {
    return;
  }
  // CheckTracks knows the layout of format 0 alone. The other formats get a message and their data
  // is not read.
  if (format == kPerGlyphFormat) {
    ReportMessage(kWarning, "per-glyph tracking not supported");
  } else if (format != kTrackingFormat) {
    ReportMessage(kError, "unknown tracking table format 0x%4.4hx", unsigned(format));
  } else if (horizontal != 0 || vertical != 0) {
    CheckTracks(table, horizontal, vertical);
  }
  PrintTableStatus("trak", kTestComplete);
}

TableTestRegistration registration(tag::trak, TestTrak);

}  // namespace
}  // namespace kolmcheck
