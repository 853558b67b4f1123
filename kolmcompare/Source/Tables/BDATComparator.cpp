// The 'bdat' comparator: each font's glyph images, found through its 'bloc' table and sorted by
// where they lie, compared pair by pair in that order; the images one font has beyond the other
// follow with only the side that has them. Every read of 'bloc' and 'bdat' is bounded.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ComparatorRegistry.h"
#include "KolmCompareErrors.h"
#include "KolmTags.h"

namespace kolmcompare {
namespace {

// Reports how the bitmap images of two fonts differ, using an index built from each font's own
// 'bloc'. The constructor fills one list of entries per font through BuildBitmapIndex and
// ReadSubtable, together with a fault text when 'bloc' cannot be read to its end. Compare then
// locks both tables, notes the faults, walks the two lists by position and prints the differing
// entries with their bytes through PutEntry. Image turns an entry into a view of its table, so
// those views are used only between locking and unlocking.
constexpr uint32_t kBdatClassCode = 0x62646174;  // 'bdat'
// The operating system's code for a bad parameter: an index listing more images than it can.
constexpr int32_t kParameterError = -50;
constexpr size_t kStrikesOffset = 8;
constexpr size_t kStrikeSize = 48;
constexpr size_t kStrikePixelsPerEm = 44;
constexpr size_t kArrayElementSize = 8;
constexpr size_t kSubtableHeaderSize = 8;

enum IndexFormat : uint16_t {
  kLongOffsets = 1,
  kConstantSize = 2,
  kShortOffsets = 3,
};

struct BitmapIndexEntry {
  uint32_t imageOffset = 0;
  uint32_t imageSize = 0;
  uint16_t ppem = 0;
  uint16_t glyph = 0;
  uint16_t indexFormat = 0;
  uint16_t imageFormat = 0;
  uint8_t bigMetrics[8] = {};
};

// Equal index data does not prove equal images, so Compare also compares the bytes. The offset
// counts too: an image that merely moved within 'bdat' is reported even when its bytes are
// unchanged.
bool SameEntry(const BitmapIndexEntry& a, const BitmapIndexEntry& b) {
  return a.ppem == b.ppem && a.glyph == b.glyph && a.imageOffset == b.imageOffset &&
         a.imageSize == b.imageSize && a.indexFormat == b.indexFormat && a.imageFormat == b.imageFormat;
}

// The entries of one index subtable; false when it lies outside the table.
bool ReadSubtable(kolm::ByteView bloc, size_t subtable, uint16_t first, uint16_t last, uint8_t ppem,
                  size_t limit, std::vector<BitmapIndexEntry>& entries) {
  kolm::Cursor header(bloc, subtable);
  uint16_t indexFormat = header.U16();
  uint16_t imageFormat = header.U16();
  uint32_t dataOffset = header.U32();
  if (!header.ok()) return false;
  // The counter is wider than the 16-bit last, so a range ending at 65535 still terminates; a
  // uint16_t would wrap to 0 and loop on.
  for (uint32_t glyph = first; glyph <= last; ++glyph) {
    // limit covers the whole font, not this subtable, and is tested before each append. With 2
    // strikes and 100 glyphs the 201st entry throws, which leaves BuildBitmapIndex by exception
    // instead of giving a fault text.
    if (entries.size() >= limit) throw TKolmCompareOSException(kParameterError);
    size_t k = glyph - first;
    BitmapIndexEntry entry;
    entry.ppem = ppem;
    entry.glyph = static_cast<uint16_t>(glyph);
    entry.indexFormat = indexFormat;
    entry.imageFormat = imageFormat;
    size_t data = subtable + kSubtableHeaderSize;
    bool read = true;
    if (indexFormat == kLongOffsets) {
      uint32_t start = 0, end = 0;
      // An image ends where the next one begins, so the array holds one offset more than there are
      // glyphs. For k = 2 the offsets at data + 8 and data + 12 are read.
      read = bloc.U32(data + 4 * k, start) && bloc.U32(data + 4 * (k + 1), end);
      entry.imageOffset = dataOffset + start;
      // If end is below start, the unsigned difference wraps to a huge size: 10 - 20 gives
      // 4294967286, and Image later yields an empty view for it.
      entry.imageSize = end - start;
    } else if (indexFormat == kShortOffsets) {
      uint16_t start = 0, end = 0;
      read = bloc.U16(data + 2 * k, start) && bloc.U16(data + 2 * (k + 1), end);
      entry.imageOffset = dataOffset + start;
      entry.imageSize = static_cast<uint32_t>(end - start);
    } else if (indexFormat == kConstantSize) {
      read = bloc.U32(data, entry.imageSize) && bloc.Bytes(data + 4, entry.bigMetrics, sizeof entry.bigMetrics);
      // The images share one size and have no offset array, so the place follows from the
      // position: dataOffset 4, size 20 and k = 3 give 64.
      entry.imageOffset = dataOffset + entry.imageSize * static_cast<uint32_t>(k);
    }
    if (!read) return false;
    entries.push_back(entry);
  }
  return true;
}

// The font's image entries in ascending image offset; none without a 'bloc' table. A damaged
// 'bloc' gives the entries read before the damage, and fault says where it is.
std::vector<BitmapIndexEntry> BuildBitmapIndex(KmemHandle font, std::string& fault) {
  uint32_t glyphs = Checked([&](USNBlock* usn) { return KolmCountFontGlyphs(font, usn); });
  uint32_t length = 0;
  kolm::OwnedHandle bloc(Checked([&](USNBlock* usn) {
    return KolmGetFontTableHandle(font, kolm::tag::bloc, &length, usn);
  }));
  std::vector<BitmapIndexEntry> entries;
  if (bloc == nullptr) return entries;
  kolm::ByteView table = kolm::HandleBytes(bloc.get());
  uint32_t strikes = 0;
  if (!table.U32(4, strikes)) {
    fault = "the 'bloc' table is too short for its header";
    return entries;
  }
  size_t limit = size_t{strikes} * glyphs;
  for (uint32_t strike = 0; strike < strikes; ++strike) {
    // Strike 2 starts at 8 + 48 * 2 = 104, and its pixels per em are read at 148. A strike count
    // larger than the table ends the loop at the first record that does not fit.
    kolm::Cursor record(table, kStrikesOffset + kStrikeSize * strike);
    uint32_t arrayOffset = record.U32();
    record.Skip(4);
    uint32_t subtables = record.U32();
    uint8_t ppem = 0;
    if (!record.ok() || !table.U8(kStrikesOffset + kStrikeSize * strike + kStrikePixelsPerEm, ppem)) {
      fault = Format("strike %u of the 'bloc' table lies outside it", strike);
      break;
    }
    for (uint32_t index = 0; index < subtables; ++index) {
      kolm::Cursor element(table, arrayOffset + kArrayElementSize * size_t{index});
      uint16_t first = element.U16();
      uint16_t last = element.U16();
      uint32_t offset = element.U32();
      // The subtable offset counts from the start of the array, so an array at 200 and an offset
      // of 40 lead to 240. An element whose first glyph is above its last is passed over without a
      // fault.
      if (!element.ok() ||
          (first <= last && !ReadSubtable(table, size_t{arrayOffset} + offset, first, last, ppem, limit, entries))) {
        fault = Format("index subtable %u of strike %u of the 'bloc' table lies outside it", index, strike);
        // Leaves only this strike's subtables: the next strike is still read, and a fault found
        // there replaces this text.
        break;
      }
    }
  }
  // Images sharing an offset keep their 'bloc' order, so the pairing by position in Compare is
  // fully determined by the tables.
  std::stable_sort(entries.begin(), entries.end(), [](const BitmapIndexEntry& a, const BitmapIndexEntry& b) {
    return a.imageOffset < b.imageOffset;
  });
  return entries;
}

class TBDATTableComparator : public TTableComparator {
 public:
  TBDATTableComparator(KmemHandle modifiedFont, KmemHandle modified, KmemHandle originalFont,
                       KmemHandle original, FILE* output)
      : TTableComparator(modified, original, output),
        modifiedEntries_(BuildBitmapIndex(modifiedFont, modifiedFault_)),
        originalEntries_(BuildBitmapIndex(originalFont, originalFault_)) {}
  uint32_t GetClassCode() const override { return kBdatClassCode; }

  int32_t Compare() override {
    KmemHandle modifiedTable = GetTableHandle(), originalTable = GetOriginalTableHandle();
    PrepareToLock(modifiedTable);
    LockHandle(modifiedTable);
    PrepareToLock(originalTable);
    LockHandle(originalTable);
    kolm::ByteView modified = Bytes(modifiedTable), original = Bytes(originalTable);
    NoteIndexFault(Side::kModified, modifiedFault_, modified, modifiedEntries_);
    NoteIndexFault(Side::kOriginal, originalFault_, original, originalEntries_);
    uint32_t version = 0;
    if (modified.U32(0, version)) PutFixedField(0, "Table version", static_cast<int32_t>(version));
    else NoteFault(Side::kModified, kHeaderTooShort);
    size_t common = std::min(modifiedEntries_.size(), originalEntries_.size());
    for (size_t i = 0; i < common; ++i) {
      const BitmapIndexEntry& a = originalEntries_[i];
      const BitmapIndexEntry& b = modifiedEntries_[i];
      kolm::ByteView before = Image(original, a), after = Image(modified, b);
      // Images outside their table are empty views, so two such images under equal entries count
      // as unchanged. The empty test keeps a possibly null pointer away from memcmp.
      if (SameEntry(a, b) && before.size() == after.size() &&
          (before.empty() || std::memcmp(before.data(), after.data(), before.size()) == 0)) {
        continue;
      }
      PutLongField(1, "Index", static_cast<int32_t>(i), false, true);
      PutEntry("\t\tOld data:", a, before);
      PutEntry("\t\tNew data:", b, after);
    }
    // common is the smaller size, so at most one of the two loops below runs. With 5 original and
    // 3 modified entries this one prints indexes 3 and 4.
    for (size_t i = common; i < originalEntries_.size(); ++i) {
      PutLongField(1, "Index", static_cast<int32_t>(i), false, true);
      PutEntry("\t\tOld data:", originalEntries_[i], Image(original, originalEntries_[i]));
    }
    for (size_t i = common; i < modifiedEntries_.size(); ++i) {
      PutLongField(1, "Index", static_cast<int32_t>(i), false, true);
      PutEntry("\t\tNew data:", modifiedEntries_[i], Image(modified, modifiedEntries_[i]));
    }
    UnlockHandle(originalTable);
    UnlockHandle(modifiedTable);
    return 0;
  }

 private:
  // The fault of the font's 'bloc', else the first image that lies outside its 'bdat'.
  void NoteIndexFault(Side side, const std::string& indexFault, kolm::ByteView table,
                      const std::vector<BitmapIndexEntry>& entries) {
    if (!indexFault.empty()) {
      NoteFault(side, indexFault);
      return;
    }
    for (const BitmapIndexEntry& entry : entries) {
      kolm::ByteView image;
      if (table.Sub(entry.imageOffset, entry.imageSize, image)) continue;
      NoteFault(side, Format("the image of glyph %u at %u pixels per em lies outside the table", entry.glyph,
                             entry.ppem));
      return;
    }
  }

  // The image's bytes; empty when it does not lie inside the table.
  static kolm::ByteView Image(kolm::ByteView table, const BitmapIndexEntry& entry) {
    kolm::ByteView image;
    return table.Sub(entry.imageOffset, entry.imageSize, image) ? image : kolm::ByteView();
  }

  void PutEntry(const char* heading, const BitmapIndexEntry& entry, kolm::ByteView image) {
    PutText(heading, true);
    PutUShortField(3, "Point size", entry.ppem, false);
    PutUShortField(3, "Glyph index", entry.glyph, false);
    PutLongField(3, "Offset", static_cast<int32_t>(entry.imageOffset), true, true);
    PutULongField(3, "Size", static_cast<uint32_t>(entry.imageSize), false);
    PutUShortField(3, "Index format", entry.indexFormat, false);
    PutUShortField(3, "Image format", entry.imageFormat, false);
    std::string line = "\t\t\tData:\t";
    for (size_t i = 0; i < image.size(); ++i) line += Format("%02X ", image.data()[i]);
    PutText(line + "\n", false);
  }

  std::string modifiedFault_, originalFault_;  // made before the entries that report them
  std::vector<BitmapIndexEntry> modifiedEntries_;
  std::vector<BitmapIndexEntry> originalEntries_;
};

// This constructor takes each font before its table, while the 'cmap' one takes the table first.
// All four are KmemHandle, so the compiler would not notice a swap.
std::unique_ptr<TTableComparator> MakeBdatComparator(ComparatorSource& source) {
  KmemHandle modified = source.TakeTable(Side::kModified);
  KmemHandle original = source.TakeTable(Side::kOriginal);
  return std::make_unique<TBDATTableComparator>(source.Font(Side::kModified), modified,
                                                source.Font(Side::kOriginal), original, source.output());
}

const ComparatorRegistration kRegistration({kolm::tag::bdat}, MakeBdatComparator);

}  // namespace
}  // namespace kolmcompare
